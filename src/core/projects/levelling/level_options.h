// Every option of the levelling window, each with the value name it is stored under in the
// user settings ("\Software\tessan\orvik\heightor\options").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

inline constexpr const char* kLevelOptionsKey = "\\Software\\tessan\\orvik\\heightor\\options";

struct LevelOptions {
  int methodOfWeight = 1;  // RadioGroup2 "定权方式": 0 p=1/n, 1 p=1/S, 2 p=1/SS
  int adjustDataType = 0;  // RadioGroupAdjustDataType "平差数据": 0 single runs, 1 weighted mean, 2 mean
  int distanceType = 0;    // RadioGroup5 "加权高差的距离": 0 forward, 1 weighted, 2 mean
  int netType = 0;         // RadioGroup1 "控制网类型": 0 几何水准网, 1 三角高程网
  int netGrade = 2;        // RadioGroup4 "等级": 二等, 城市二等, 三等, 四等, 五等, 其它
  bool overwriteData = false;  // CheckBox9 "覆盖相同测段观测值"
  double GradePrecision = 1;   // LabeledEdit1 "每千米水准测量的偶然中误差M(mm)"
  int Heightfrac = 4;          // decimals cut: heights
  int diffHfrac = 5;           // height differences
  int diffHadjustedfrac = 5;   // adjusted height differences
  int distancefrac = 3;        // distances (km)
  int dhvfrac = 5;             // residuals
  bool Cp3H = false;           // CheckBox6: robust estimation
  int cp3ClosureMaxvalue = 0;  // RadioGroup3 "方案": 等价方差-协方差, 丹麦法, Huber函数, IGG方案
  double cp3HErr = 1.9;        // Edit27: robust factor
  double fhCLosure = 0.1;      // Edit7: convergence (mm)
  bool nearestPnt = false;     // CheckBox17 "仅相邻水准点"
  bool closure = true;         // CheckBox11 "闭合环"
  bool copyTocompare = false;  // CheckBox1 "添加到复测比较表格"
  bool jcValueL = true;        // CheckBox10 "附合水准路线"
  bool jcValueN = false;       // CheckBox24 "清除以前结果"
  bool instType = false;       // CheckBox16 "评定精度时使用"
  double drawDatatype = 1;     // LabeledEdit16: the unit-weight error (mm) used with CheckBox16
  std::string prjname;         // field book: "项目名称:"
  std::string surveyCompany;   // "测量单位:"
  std::string surveyors;       // "测量人员:"
  std::string instName;        // "仪器:"
  std::string weather;
  std::string imaging;
  std::string roading;
  int stnCountperpage = 20;
  int outputType = 0;
};

// Grade constant k used by the closure check; "其它" takes M.
double gradeConstant(const LevelOptions& o);
const char* gradeName(int grade);

// Sets one option by its stored value name. False (and nothing changed) for an unknown name or
// a value that does not fit; error then says why.
bool setLevelOption(LevelOptions& o, std::string_view name, std::string_view value,
                    std::string* error = nullptr);
// Name/value pairs of every option, in stored form.
std::vector<std::pair<std::string, std::string>> levelOptionValues(const LevelOptions& o);

class SettingsStore;
// Reads the stored options (when the window opens); values that are missing keep their default,
// values that do not fit are ignored and counted.
int loadLevelOptions(const SettingsStore& store, LevelOptions& o);
// Writes every option (when the window closes); false when the store refused a write.
bool saveLevelOptions(SettingsStore& store, const LevelOptions& o);

}  // namespace orvik
