// Every option of the plane network window. The stored ones carry the value name they are kept
// under in the user settings ("\Software\tessan\orvik\XY\options"), in the order they are read;
// the rest are window controls that start from their default each time.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_helpers.h"

namespace orvik {

inline constexpr const char* kPlaneOptionsKey = "\\Software\\tessan\\orvik\\XY\\options";

struct PlaneOptions {
  // --- adjustment ("平差&J") ---
  bool LoadLastOptions = false;                  // "启动程序时使用上次的设置。"
  bool OpenWithExample = false;                  // "启动时打开例子网数据"
  int toleranceOfCoordIteration = 2;             // "坐标迭代限值(mm): "
  int timesOfCoordIteration = 20;                // "坐标迭代次数:"
  bool matching = false;                         // "进行赫尔默特方差匹配迭代"
  double toleranceOfMatchForDistAndAngle = 0.1;  // "边角方差之差限值(%)：" (percent)
  int timesOfMatching = 20;                      // "迭代次数:"
  int methodOfErrorForDist = 0;           // "距离误差计算方式": 0 Ms=√[A*A+B*B*S*S], 1 Ms=A+B*S
  bool preAdjustDistOfBackForth = false;  // "往返距离观测先平差"
  int postOrPastError = 0;                // "精度评定使用": 0 验前精度, 1 验后精度
  int prePrecision = -1;                  // "测角精度等级": −1 none chosen
  int DistPrecision = 100000;             // "测距相对中误差1/"
  int DistRelativePrecision = 40000;      // "全长相对闭合差1/"
  // --- coordinate system and organisation ---
  bool outputcoordSysINfo = false;  // "输出"
  std::string coordSysname = "工程独立坐标系";
  std::string ellipseName = "国家2000椭球";
  std::string ellipseA = "6378137";
  std::string ellipseE = "298.257223563";
  std::string centerLongitude = "112";
  std::string ConstY = "500";
  std::string projectHeight = "0";
  bool outputCompany = false;      // "输出"
  std::string surveryGroup;        // "测量单位："
  std::string surveryTime;         // "测量时间："
  std::string surveryors;          // "测量人员："
  double radiusOfEarth = 6371000;  // "平均地球曲率半径(m):"
  // --- report ("图表&R") ---
  bool outputRawData = false;
  bool outputsimpleCoord = false;
  bool outputdistPredeal = false;
  bool outputMaxErrPnt = false;
  bool outputMaxErrDist = false;
  bool outputfreeNet = false;
  bool outputRltOfAngle = false;
  bool outputRltOfDist = false;
  bool outputRltOfCoord = false;
  bool outputRltOfDistBear = false;
  bool outputRltOfClosure = false;
  bool outputGeneralInfo = false;
  int MsOfficeServer = 0;        // "输出到": 0 Ms Word, 1 Ms Excel
  bool autoFillMeasLine = true;  // "自动添加测边": the adjustment fills the sides table
  // --- drawing ---
  bool cadPntName = true;  // "点名,字高:"
  int cadFontHeightOfPoint = 8;
  bool cadPointAndLine = true;         // "点与线,点尺寸:"
  int cadPointSize = 8;                // its number (not stored)
  bool cadRecalProxiateCoord = false;  // "重新计算近似坐标"
  bool cadValueOfAngle = false;        // "注方向观测值,字高："
  int cadFontHeightOfAngle = 8;
  bool cadValueOfDist = false;      // "注距离观测值"
  bool cadMarkTypeOfValue = false;  // "观测值类型"
  int cadValueOfA = 10;             // symbol parameter "a="
  double cadValueOfB = 5;           // symbol parameter "b=" (kept under its own name)
  // --- screen map ---
  bool scnDrwPntName = true;  // "点名"
  int scnpntNameSize = 9;
  int scnpntNameColor = 0x000000;
  bool scnDrwPntPos = true;  // "点位符号"
  int scnpntSize = 6;
  int scnpntColor = 0x0000FF;
  bool scnDrwLine = true;  // "连线"
  int scnLineColor = 0x808080;
  int scnKnownPntColor = 0xFF0000;  // colour of the sample "已知点" (kept under its own name)
  bool scnDrwPntErr = false;        // "点位误差椭圆"
  bool scnGridCoor = false;         // "采用表格坐标"
  bool scnDrwDataType = false;      // "观测值类型"
  // --- closure search ("闭合差") ---
  bool srchLoop = true;        // "附合导线"
  bool srchConnection = true;  // "闭合环"
  bool maxClosure = false;     // "最大闭合差"
  bool minClosure = false;     // "最小闭合差"
  bool preDistrAngle = false;  // "分配角度闭合差后再计算坐标闭合差"
  // --- CPIII checks ("CPIII网内业限差检查参数"; stored after the window's original values) ---
  double cpiiiPointError = 2;            // "约束平差" "点位精度(mm)"
  double cpiiiRelativeError = 1;         // "约束平差" "相邻点间相对精度(mm)"
  double cpiiiDirectionLimit = 3;        // "与CPIII联测边" direction correction, arc seconds
  double cpiiiDistanceLimit = 2;         // "与CPIII联测边" "距离改正数(mm)"
  double cpiiiKnownDirectionLimit = 4;   // "与CPI、CPII联测边" direction correction, arc seconds
  double cpiiiKnownDistanceLimit = 4;    // "与CPI、CPII联测边" "距离改正数(mm)"
  double cpiiiFreeDirectionLimit = 3;    // "最小约束平差" direction correction, arc seconds
  double cpiiiFreeDistanceLimit = 2;     // "最小约束平差" "距离改正数(mm)"
  std::string cpiiiKnownPrefix = "CPI";  // "已知控制点前缀"
  double cpiiiStationLimit = 1;          // "比较相邻测站" "限差(mm):"

  // --- window controls that are not stored ---
  bool inputApproxCoords = false;        // "输入平面近似坐标"
  bool zeroDirectionConditions = false;  // "零方向定向未知数条件式"
  bool showProcess = false;              // "显示处理过程"
  bool switchToResultPage = false;       // "平差完成后自动切换到此页"
  bool capRelativePrecision = false;     // "精度超过1/100万按1/100万显示"
  bool sameFileName = false;             // "同文件名"
  std::string networkName;               // "测量网名称："
  bool robust = false;                   // the unchecked box of "稳健估计": robust estimation
  double blunderTimes = 1.9;             // "粗差阀值"
  int blunderType = 0;               // "方案": 等价方差-协方差, 丹麦法, Huber函数, IGG方案
  double robustConvergence = 0.1;    // "坐标收敛阀值(mm)"
  bool locateDirectionSide = false;  // "定位到方向边"
  // The dense reference solver in place of the sparse one (tests compare the two).
  bool useDenseSolver = false;
};

// Angle precision grades of "测角精度等级".
struct AnglePrecisionGrade {
  const char* text;
  double seconds;
  int distPrecision;    // "测距相对中误差1/"
  int relativeClosure;  // "全长相对闭合差1/"
};
const std::vector<AnglePrecisionGrade>& anglePrecisionGrades();

// Chooses grade i: sets the two traverse limits and rewrites the first line of the observation
// text (its first field becomes the angle precision/√2 with 2 decimals). An empty text gets a
// line of that field alone. False for an index out of range (nothing changes).
bool chooseAnglePrecisionGrade(PlaneOptions& o, int index, TStringList& text);

// The built-in example network the window starts with when "启动时打开例子网数据" is on.
const TStringList& exampleNetwork();

bool setPlaneOption(PlaneOptions& o, std::string_view name, std::string_view value,
                    std::string* error = nullptr);
std::vector<std::pair<std::string, std::string>> planeOptionValues(const PlaneOptions& o);

class SettingsStore;
// Reads the stored options when the window opens; the first missing value ends reading and
// values that do not fit are ignored (counted in the result).
int loadPlaneOptions(const SettingsStore& store, PlaneOptions& o);
bool savePlaneOptions(SettingsStore& store, const PlaneOptions& o);

}  // namespace orvik
