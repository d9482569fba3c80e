// The levelling project as the window keeps it: the data module, the observation text, the tree
// of routes and loops and the options; saved as one ".htr" project file.
#pragma once

#include <string>
#include <vector>

#include "projects/levelling/hdm.h"
#include "projects/levelling/level_options.h"
#include "shell/msg_lines.h"

namespace orvik {

// One entry of the route/loop tree, in display order; level 0 is a route or loop, 1 its points
// and result line.
struct LevelTreeNode {
  std::string text;
  int level = 0;
  friend bool operator==(const LevelTreeNode&, const LevelTreeNode&) = default;
};
using LevelTree = std::vector<LevelTreeNode>;

// The tree as stored in the project: one line per entry, "level<TAB>text".
std::string treeToText(const LevelTree& t);
// Throws TableError for a line that is not "level<TAB>text".
LevelTree treeFromText(const std::string& text);

class LevelProject {
 public:
  THDM dm;
  TStringList in1;  // the observation text
  LevelTree tree;
  LevelOptions options;
  std::string fileName;

  // Stores the project as ".htr" (the name's extension is replaced). True when stored; a failure
  // is reported, never swallowed.
  bool saveContent(const std::string& fname, MsgLines& out);
  // Opens a ".htr" project, or a ".IN1" file as observation text. On failure nothing changes and
  // "打开水准平差项目出现异常！" is reported with the reason.
  bool openPrjFile(const std::string& fname, MsgLines& out);
  // Sets the observation text (what opening a text file into the window does).
  void openTxtFile(const TStringList& txt) { in1 = txt; }
};

inline constexpr const char* kLevelProjectExt = ".htr";
inline constexpr const char* kLevelOpenFailed = "打开水准平差项目出现异常！";

}  // namespace orvik
