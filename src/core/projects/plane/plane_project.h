// The plane network project as the window keeps it: the data module, the observation text, the
// network summary and the options; saved as one ".pxy" project file.
#pragma once

#include <string>

#include "base/progress.h"
#include "engine/prompter.h"
#include "projects/plane/pdm.h"
#include "projects/plane/plane_options.h"
#include "shell/msg_lines.h"

namespace orvik {

inline constexpr const char* kPlaneProjectExt = ".pxy";
inline constexpr const char* kPlaneOpenFailed = "打开平面网平差项目文件出现异常！";
inline constexpr const char* kPlaneFileFilter = "观测文件*.in2|*.in2|近似坐标*.xyh|*.xyh|所有文件*.*|*.*";

class PlaneProject {
 public:
  TPDM dm;
  TStringList in2;      // the observation text
  std::string netInfo;  // the network summary of the last adjustment
  PlaneOptions options;
  std::string fileName;

  // Stores the project as ".pxy" (the name's extension is replaced) via a temporary file. True
  // when stored; a failure is reported, never swallowed.
  bool saveContent(const std::string& fname, MsgLines& out);
  // Opens a ".pxy" or ".xy" project, or an ".in2" file as observation text. On failure
  // "打开平面网平差项目文件出现异常！" is reported with the reason and the open project stays.
  bool openPrjFile(const std::string& fname, MsgLines& out);
  // The network name a "同文件名" window takes from a file name (the base name without extension).
  static std::string networkNameOf(const std::string& fname);
};

// Commands of the command line and the main window's routed commands: "adjust" (the window
// path), "robust-adjust" ("稳健估计平差": the window path with robust re-weighting; its old name
// "engine-adjust" is still taken), "approx" (计算近似坐标), "sides" (载入方向边, 载入距离边, 整理, 计算),
// "to-table" (=>), "to-text" (<=), "check" (数据行检查). ok is false for a failed or unknown command.
MsgLines runPlaneCommand(PlaneProject& p, const std::string& command, Prompter* prompter, bool* ok = nullptr,
                         Progress* progress = nullptr);

}  // namespace orvik
