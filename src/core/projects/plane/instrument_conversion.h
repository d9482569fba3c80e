// Total-station and adjustment-program records turned into observation lines ("测站数据"): the
// four source formats, the checks of rounds, faces and tolerances made on the way, and the
// height-difference lines derived from the converted text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/point_types.h"

namespace orvik {

// One thing a converter found in its input: where (file, 1-based line; 0 = the file as a whole)
// and what. A rejected finding means something of the input was left out of the output.
struct ConversionFinding {
  std::string file;
  int line = 0;
  std::string message;
  bool rejected = true;
};

struct ConversionResult {
  TStringList lines;  // observation lines
  std::vector<ConversionFinding> findings;
  bool anyRejected() const;
  void append(const ConversionResult& more);
};

// "file:第N行: message" as the window lists a finding.
std::string describeFinding(const ConversionFinding& f);

// The group "外业测量数据检查": limits of the checks of a multi-round station.
struct RoundTolerances {
  double halfRoundClosure = 6;   // 半测回归零差(") — a half-round back on its first target
  double twoCollimation = 9;     // 方向2C互差(") — spread of 2C within a round
  double roundDirections = 6;    // 各测回归零后方向差(") — one reduced direction over the rounds
  double halfRoundDistance = 1;  // 半测回间距离较差(mm) — face left against face right
  double roundDistances = 1;     // 测回间距离较差(mm) — one distance over the rounds
};

enum class InstrumentFormat { Fsdi, Tcas, Pingchayi, Suc };
// "FSDI", "TCAS", "南方平差易", "SUC" (tab captions) and the command-line names fsdi, tcas,
// pingchayi, suc.
const char* formatCaption(InstrumentFormat f);
bool formatFromName(std::string_view name, InstrumentFormat& f);

struct ConversionOptions {
  RoundTolerances tolerances;
  bool fsdiWithHeights = false;   // FSDI "带高程"
  bool tcasPlane = true;          // TCAS "转换数据": 1 "平面观测数据", 0 "高差观测数据"
  int tcasFixedError = 2;         // TCAS "固定误差(mm)"
  int tcasScaleError = 2;         // TCAS "比例误差(ppm)"
  bool pingchayiHeights = false;  // 南方平差易 "高程数据" (else "平面数据")
  bool pingchayiSetups = false;   // 南方平差易 "观测边长": "测站数" (else "距离")
  bool sucDropHeights = false;    // SUC "不取高差数据"
};

// Each converter reads the decoded (UTF-8) text of one input; `file` names it in the findings.
ConversionResult convertFsdi(std::string_view text, const std::string& file, const ConversionOptions& o);
ConversionResult convertTcas(std::string_view text, const std::string& file, const ConversionOptions& o);
ConversionResult convertPingchayi(std::string_view text, const std::string& file, const ConversionOptions& o);
ConversionResult convertSuc(std::string_view text, const std::string& file, const ConversionOptions& o);
ConversionResult convertText(InstrumentFormat f, std::string_view text, const std::string& file,
                             const ConversionOptions& o);
// The bytes of a file in UTF-8 or GBK; bytes that are neither give one finding.
ConversionResult convertBytes(InstrumentFormat f, std::string_view bytes, const std::string& file,
                              const ConversionOptions& o);
ConversionResult convertFile(InstrumentFormat f, const std::string& path, const ConversionOptions& o);
// The input box: with "直接提取" its text is the input, otherwise each non-empty line names a
// file to convert in turn (a name that is no file is a finding).
ConversionResult convertInputBox(InstrumentFormat f, std::string_view boxText, bool direct,
                                 const ConversionOptions& o);

// "删H": every line after the first whose second field is "H" removed.
TStringList removeHeightLines(const TStringList& lines);
// "分离高差数据": height differences between consecutive H targets of each station block.
ConversionResult separateHeightDifferences(const TStringList& converted);
// "提取前后视高差": trigonometric height differences from the back sight to each fore sight.
ConversionResult extractForeBackHeights(const TStringList& converted);

}  // namespace orvik
