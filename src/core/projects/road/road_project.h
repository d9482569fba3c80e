// The road centre-line project as the window keeps it: the data module and the options, saved as
// one ".rd" project file.
#pragma once

#include <string>

#include "projects/road/road_dm.h"
#include "projects/road/road_options.h"
#include "shell/msg_lines.h"

namespace orvik {

inline constexpr const char* kRoadProjectExt = ".rd";
inline constexpr const char* kRoadOpenFailed = "打开线路项目文件出现异常！";

class RoadProject {
 public:
  TroadDM dm;
  RoadOptions options;
  std::string fileName;
  CenterLineDef page = CenterLineDef::intersectionPoints;  // the definition page shown

  // What may be asked of the project now, refreshed by refreshQueryState after every change.
  bool roadCanQuery = false;      // the element table has more than one row
  bool slopeCanQuery = false;     // the grade table has more than one row
  coor_2 inerChnPlane{0.0, 0.0};  // continuous chainage range of the element table
  coor_2 inerChnSlope{0.0, 0.0};  // and of the grade table
  void refreshQueryState();
  // The folder of the route list ("线路管理"), kept with the options; a project opened while none
  // is set makes its own folder the route folder.
  const std::string& rdpath() const { return options.rdpath; }
  void setRdpath(const std::string& folder) { options.rdpath = folder; }

  // Stores the six tables as ".rd" (the name's extension is replaced), via a temporary file.
  bool saveContent(const std::string& fname, MsgLines& out);
  // Opens a ".rd" project, shows the page its data came from, converts the alignment into the
  // element table and completes the chain table. On failure nothing changes.
  bool openPrjFile(const std::string& fname, MsgLines& out);
};

}  // namespace orvik

namespace orvik {

// The element table as text: a header line, then one line per element; nothing for an empty table.
TStringList elem2Txt(const TroadDM& dm);
// "保存线路平面数据": converts the alignment and saves the element table as ".elm".
bool saveElem(RoadProject& prj, const std::string& fname, MsgLines& out);
// "保存线路纵坡数据": recomputes the grade table and saves it as ".i".
bool saveSlope(RoadProject& prj, const std::string& fname, MsgLines& out);

}  // namespace orvik
