/*
 * Answers what each project type's window, titles, extensions and dialog captions are, from one
 * static table indexed by the enum value. It also picks a type from a file name's extension and
 * decides what closing a project window must ask.
 */
#include "shell/project_types.h"

#include <stdexcept>

namespace orvik {

namespace {
// Rows are listed in enum order, so row i describes the type whose value is i; both
// projectTypeInfo overloads rely on this. Text and TunnelBreakthrough list no extensions, so a
// file name never selects them by lookup; Text is only the fallback.
const std::array<ProjectTypeInfo, kProjectTypeCount>& table() {
  static const std::array<ProjectTypeInfo, kProjectTypeCount> t = {{
      {ProjectType::Gps, "TGPSmainForm", "GPS网平差", {"GA", "VCT"}, "GPS网项目&GA", "打开GPS项目"},
      {ProjectType::Plane,
       "Tpmainform",
       "平面边角网平差",
       {"PXY", "XY", "IN2"},
       "导线网项目px&y",
       "打开导线平面网项目"},
      {ProjectType::Levelling, "THtform", "水准网平差", {"HTR", "IN1"}, "水准网项目&Htr", "打开水准网项目"},
      {ProjectType::Text, "Ttoolform", "", {}, "工具", "打开文本"},
      {ProjectType::Road, "TroadForm", "线路计算", {"RD"}, "线路中线项目&Rd", "打开道路中线项目"},
      {ProjectType::TunnelBreakthrough, "TTTEform", "", {}, "隧道贯通设计Tt&E", "打开隧道贯通误差估算项目"},
      {ProjectType::TunnelSection,
       "Ttpmainform",
       "隧道断面测量分析",
       {"TP"},
       "隧道断面分析&Tp",
       "打开隧道断面分析项目"},
      {ProjectType::TextGraphics, "TquabermapFrm", "图形", {"TM"}, "图形T&M", "打开图形文件项目"},
  }};
  return t;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

// No range check: the enum value is used directly as the row index.
const ProjectTypeInfo& projectTypeInfo(ProjectType t) { return table()[static_cast<std::size_t>(t)]; }

const ProjectTypeInfo& projectTypeInfo(int index) {
  if (index < 0 || index >= kProjectTypeCount) throw std::out_of_range("project type index");
  return table()[static_cast<std::size_t>(index)];
}

ProjectType projectTypeForFile(std::string_view fileName) {
  // Example: "net.pxy" gives "PXY" (Plane), "a.ga" gives ".ga", then "GA" after the point is
  // dropped (Gps), and "x.xy" gives "XY" (Plane); "notes.txt" gives "TXT", which is listed
  // nowhere, so the result is Text.
  std::string ext(fileName.size() > 3 ? fileName.substr(fileName.size() - 3) : fileName);
  for (char& c : ext) c = upper(c);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (const ProjectTypeInfo& info : table())
    for (const char* e : info.extensions)
      if (ext == e) return info.type;
  return ProjectType::Text;
}

CloseAction closeActionFor(bool contentSaved, bool modified, const std::string& savingName) {
  // Unmodified content closes at once when it was stored or never had a name; unmodified content
  // with a name that was not stored asks to save, as does modified content with a name; modified
  // content without a name asks for "Save as".
  if (!modified && (contentSaved || savingName.empty())) return CloseAction::Close;
  if (!savingName.empty()) return CloseAction::AskSave;
  return CloseAction::AskSaveAs;
}

}  // namespace orvik
