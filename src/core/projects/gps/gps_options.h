// Every option of the GPS window. The stored ones carry the value name they are kept under in the
// user settings ("\Software\tessan\orvik\GPS\options"); the baseline-import controls start from
// their default each time.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik {

inline constexpr const char* kGpsOptionsKey = "\\Software\\tessan\\orvik\\GPS\\options";

struct GpsOptions {
  int netmethod = 0;             // "GPS网平差方式": 0 "&3维基线平差", 1 "平面&2维基线平差"
  bool toGausCoordinate = true;  // "转换到高斯平面&G"
  bool figureScaleResolutionParam = true;  // "计算缩放与旋转参数&R"
  bool useHMode = false;                   // "&H模型" (hidden)
  int ellipselongRadius = 1;  // "工程椭球长半轴定义": 0 由平均纬度计算, 1 直接外加投影面高程
  std::string lastCenterLongitude;        // d.mmss; empty: never kept
  std::string lastGridHeight0;            // m
  std::string lastGridY0;                 // m
  bool steadyAdjust = true;               // robust estimation ("稳健估计" group box)
  std::string blunderTime = "1.9";        // "粗差阀值"
  std::string convergentValue = "0.1";    // "坐标收敛阀值(mm)"
  int blunderMethod = 0;                  // 等价方差-协方差, 丹麦法, Huber函数, IGG方案
  bool blunderCheck = true;               // vector blunder check after every 3-D adjustment
  std::string maxBlunder = "3";           // that multiple
  std::string fixedError = "5";           // "a(mm)="
  std::string scaleError = "1";           // "b(ppm)="
  std::string vectorSavePath;             // "基线文件保存路径(单击选择)："
  std::string vectorReportPath;           // folder of baseline reports
  bool researchRptLines = true;           // "重新搜索重复边"
  bool chkVctorBranch = false;            // "显示分量"
  bool chksynchro = true;                 // "同步环"
  bool chkasynchro = true;                // "异步环"
  std::string LoopCount = "3";            // "闭合环边数"
  std::string synchroLoopErrtime = "5";   // K of the synchronous-loop limit
  std::string asynchroLoopErrtime = "3";  // K of the asynchronous-loop limit
  bool reseaerchLoops = true;             // "重新搜索环线"
  std::string centerlongtitude;           // central meridian of the zone change, d.mmss
  std::string projectHeight;              // projection height of the zone change, m
  int relaticeErrCompMethod = 0;          // "弦长比较方式"
  int GPSHeithMethod = 0;                 // "拟合模型"

  // --- window controls that are not stored ---
  bool sameProjectName = true;       // "同项目名"
  std::string networkName;           // the network name of the output page
  bool gaussRelativeErrors = false;  // Gauss distance page: "点位相对误差" (off: "距离方位误差")
  bool planeRelativeErrors = false;  // independent distance page: "点位相对误差"
};

// The baseline-import controls (pages "Pinnacle", "LGO", "TGO", "CosaGPS", "天线高度").
struct BaselineImportSettings {
  double covarianceFactor = 10000;    // "协方差单位": "m*m" 1, "cm*cm" 10000
  bool checkFixed = false;            // "固定解(Fixed)"
  bool checkStdDev = false;           // "基线标准差"
  bool checkRdop = false;             // "RDOP <0.4"
  bool checkRatio = false;            // "Ratio >90%"
  double receiverA = 3;               // mm
  double receiverB = 1;               // ppm
  bool lgoSessionsByFile = false;     // "时段号自动按文件添加"
  std::string tgoMarkLine = "[GPS]";  // vectormarkLineStr
  bool tgoSessions = false;           // "区分时段"
  int tgoSynchroMinutes = 10;  // "同步基线开始结束时间差(分钟)" (not used by the extraction)
  bool cosaIndependentOnly = false;  // "仅独立基线向量"
  bool cosaAutoSessions = true;      // "自动添加时段号(s1,s2...)"
  bool overwrite = false;            // "覆盖": a vector with the same ends and session is replaced
};

bool setGpsOption(GpsOptions& o, std::string_view name, std::string_view value, std::string* error = nullptr);
std::vector<std::pair<std::string, std::string>> gpsOptionValues(const GpsOptions& o);

// The import controls by name (covarianceUnit=cm*cm|m*m, checkFixed, checkStdDev, checkRdop,
// checkRatio, receiverA, receiverB, lgoSessionsByFile, tgoMarkLine, tgoSessions,
// cosaIndependentOnly, cosaAutoSessions, overwrite).
bool setImportSetting(BaselineImportSettings& s, std::string_view name, std::string_view value,
                      std::string* error = nullptr);

class SettingsStore;
// Reads the stored options (when the window opens); missing values keep their default, values
// that do not fit are ignored and counted.
int loadGpsOptions(const SettingsStore& store, GpsOptions& o);
bool saveGpsOptions(SettingsStore& store, const GpsOptions& o);

}  // namespace orvik
