// The project types the main window knows: which window class, title, extensions, chooser button
// and open-dialog title each has, and how a file name picks its type.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

enum class ProjectType : int {
  Gps = 0,
  Plane = 1,
  Levelling = 2,
  Text = 3,
  Road = 4,
  TunnelBreakthrough = 5,
  TunnelSection = 6,
  TextGraphics = 7,
};
inline constexpr int kProjectTypeCount = 8;

struct ProjectTypeInfo {
  ProjectType type;
  const char* windowClass;
  const char* titlePrefix;              // "" where the window has none
  std::vector<const char*> extensions;  // upper-case, without the point
  const char* chooserCaption;
  const char* openDialogTitle;
};

const ProjectTypeInfo& projectTypeInfo(ProjectType t);
const ProjectTypeInfo& projectTypeInfo(int index);

// The last three characters of the name, upper-cased, a leading "." dropped, looked up among the
// extensions; any other name is a text file.
ProjectType projectTypeForFile(std::string_view fileName);

// Filter of the main window's save dialog.
inline constexpr const char* kSaveDialogFilter =
    "GPS项目(.ga)|*.GA|平面导线网项目(.pxy)|*.pxy|水准网项目(.htr)|*.htr|道路项目(.rd)|*.rd|隧道断面项目(.tp)"
    "|*.tp|"
    "文本图形(.tm)|*.tm|文本文件(*.TXT)|*.TXT|所有文件(.*)|*.*";
inline constexpr const char* kOpenAnyDialogTitle = "打开Orvik项目";

// What closing a project window asks for. `modified` says whether its content changed since it
// was last stored or opened.
enum class CloseAction {
  Close,  // nothing to keep
  AskSave,  // "项目内容已更改，是否保存？" Yes: save to savingName and close; No: close; Cancel: stay
  AskSaveAs,  // a new project with content: ask whether to keep it; Yes runs "Save as" and closes
              // only when that stored it; No closes; Cancel stays
};
CloseAction closeActionFor(bool contentSaved, bool modified, const std::string& savingName);

}  // namespace orvik
