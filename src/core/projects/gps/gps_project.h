// The GPS project as the window keeps it: the data module and the options; saved as one ".GA"
// project file. ".VCT" vector text opens as a new project with its vectors.
#pragma once

#include <string>

#include "projects/gps/baseline_import.h"
#include "projects/gps/gdm.h"
#include "projects/gps/gps_options.h"
#include "projects/gps/loop_closure.h"
#include "shell/msg_lines.h"

namespace orvik {

inline constexpr const char* kGpsProjectExt = ".GA";
inline constexpr const char* kGpsOpenFailed = "打开GPS项目文件出现异常！";
inline constexpr const char* kGpsWindowCaption = "GPS网平差";
inline constexpr const char* kGpsSaveAsFilter = "*.GA";
inline constexpr const char* kGpsSaveAsTitle = "选择一个文件名";

class GpsProject {
 public:
  TGPSDM dm;
  GpsOptions options;
  BaselineImportSettings importSettings;
  LoopPageControls loopControls;  // the closure and repeated-baseline page controls not kept
  std::string fileName;

  // A new project's sheet keeps the plane system of the last window (the stored options).
  void newProject();
  // Stores the project as ".GA" (the name's extension is replaced) via a temporary file. True when
  // stored; a failure is reported, never swallowed.
  bool saveContent(const std::string& fname, MsgLines& out);
  // Opens a ".GA" project, or a ".VCT" file as the vectors of a new project. On failure
  // "打开GPS项目文件出现异常！" is reported with the reason and the open project stays as it was.
  bool openPrjFile(const std::string& fname, MsgLines& out);
  // Keeps the plane system of the sheet in the options (what closing the window stores).
  void rememberPlaneSystem();
  // The network name a "同项目名" window takes from a file name.
  static std::string networkNameOf(const std::string& fname);
};

// "import": report files (or vector text) into the result lines, optionally corrected for antenna
// heights, then appended to ADO_vct ("导入到表" "3维").
struct GpsImportRequest {
  std::string format;             // pinnacle, lgo, tgo, cosa, vct (vector text), library (从库)
  TStringList inputs;             // report or text files
  std::string session;            // the session of Pinnacle/LGO vectors; empty: the proposal
  std::string antennaHeightFile;  // "天线高度" text; empty: no correction
  std::string instrumentFile;     // "仪器库" text
};
MsgLines runGpsImport(GpsProject& p, const GpsImportRequest& request, bool* ok = nullptr);

}  // namespace orvik
