// THDM, the levelling project's data: single runs, forward/backward pairs, point heights and the
// repeat-survey tables, the import of observation text into them, the pairing of runs and the
// table-based least-squares adjustment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/matrix.h"
#include "base/progress.h"
#include "base/text_helpers.h"
#include "engine/least_squares.h"
#include "projects/levelling/level_options.h"
#include "projects/networks/quality_report.h"
#include "shell/msg_lines.h"
#include "shell/table.h"

namespace orvik {

// Decimal places used when the user cuts the decimals of a table.
struct THOptions {
  std::uint8_t hDec = 4;
  std::uint8_t MhDec = 2;
  std::uint8_t dhDec = 5;
  std::uint8_t dhAdjDec = 5;
  std::uint8_t distKmDec = 3;
  std::uint8_t Vdhdec = 5;
};

// One segment of the network; this/that index pnt. row is the source table row it came from.
struct HSegment {
  int this_ = 0;
  int that = 0;
  int n = 0;
  double dh = 0;
  double s = 0;
  double mh = 0;
  std::size_t row = 0;
};

struct PairResult {
  MsgLines messages;
  int pairCount = 0;  // pairs with a backward run
  double modh = 0;    // mm per km from the pair differences; 0 without pairs
};

class THDM {
 public:
  THDM();

  Table ADO_D{"ADO_D", "单程高差"};
  Table ADO_WF{"ADO_WF", "往返高差"};
  Table ADO_H{"ADO_H", "高程"};
  Table ADO_dhr{"ADO_dhr", "复测高差"};
  Table ADO_hr{"ADO_hr", "复测高程"};

  double preMh1km = 5;  // a-priori standard deviation per km (mm)
  double mo = 0;
  double modh = 0;
  std::vector<HSegment> hdata;
  TStringList pnt;
  int sumknwnpnt = 0;
  int sumpnt = 0;
  int sumdh = 0;
  onearray H, mh, lineSX;
  std::vector<char> heightGiven;  // per point of pnt: H holds a height from ADO_H (readHFromADO_H)
  std::uint8_t Qtype = 2;         // weights: 1 = 1/n, 2 = 1/S, 3 = 1/S²
  std::uint8_t maxPntLen = 0;
  TStringList AdjustingInfo;
  THOptions hoptions;

  // Writes the rounding lists of hoptions to the tables (the "cut decimals" of the grids).
  void cutDecimals();

  // Imports observation text (lines as read from a file). source names the file in messages.
  // Lines whose numbers do not read are skipped with a red message naming source and line.
  // Cancelled through progress, the tables stay as they were ("导入已取消，数据未改变。").
  MsgLines readDataFromIn1ToDataset(const TStringList& lines, bool overwrite, const std::string& source = "",
                                    Progress* progress = nullptr);
  // The same from a text file (UTF-8 or GBK); an unreadable file gives a red line naming it.
  MsgLines readDataFromIn1File(const std::string& in1file, bool overwrite, Progress* progress = nullptr);
  void addPntintoADO_H(const std::string& p, std::optional<double> m = std::nullopt);

  // pnt, sumpnt, sumknwnpnt from ADO_D (fromPairs false) or ADO_WF: unknown points first in order
  // of appearance, then the known points in ADO_H order.
  MsgLines collectPoints(bool fromPairs = false);
  // collectPoints, then hdata from ADO_D (rawDH) or ADO_WF, then the known heights (readHFromADO_H).
  // Rows whose names or numbers are missing are skipped with a message.
  MsgLines readdata(bool rawDH);
  void readHFromADO_H();
  bool isKnownRow(std::size_t row) const;

  // Pairs the single runs of ADO_D into ADO_WF and sets modh.
  PairResult chkPairs(const LevelOptions& o);

  // The table-based adjustment. dataResource 0 uses ADO_D, otherwise ADO_WF; preMo > 0 replaces
  // the a-posteriori error for the precisions. False when it stopped on an error. Solved on the
  // sparse least-squares core (the dense reference with useDenseSolver). Cancelled through
  // progress, it says "平差已取消！" and leaves the tables unchanged.
  bool hadjust(int dataResource, double preMo, MsgLines& out, Progress* progress = nullptr);
  bool useDenseSolver = false;
  // The last successful hadjust: its equations (one row per segment of hdata), solver and
  // residuals (m), for the quality figures; no solver before one.
  struct LastSolution {
    std::shared_ptr<LinearModel> model;
    std::shared_ptr<LeastSquaresSolver> solver;
    std::vector<double> residuals;
    int degreesOfFreedom = 0;
    double priorSigma0 = 0.0;  // σ0 of the weights, m per km (or per station)
    int unknownPoints = 0;
  } last;

  // Repeat-survey comparisons. comPdh: dh (mm), tolerance torK·√n·preMh1km (Qtype 1) or
  // torK·√s·preMh1km, and "超限"/"合限" (empty instead of "合限" with okNoDisplay).
  void comPdh(double torK, bool okNoDisplay);
  // Height differences of the two epochs; with transform the weighted mean shift of the
  // quasi-stable points (all points when none is marked) is removed first.
  void compH(bool transform);
  // ADO_H heights as the repeat heights H1 of ADO_hr; with existspnt only for listed points,
  // otherwise missing points are appended.
  void copyHtoComp(bool existspnt);
  // "整理点": keeps only the ADO_hr points with both heights and numbers them again.
  void tidyComparePoints();

  std::vector<Table*> adosToSave();

 private:
  // The red line for a solution that failed: the point it leaves undetermined, the table row
  // that cannot be used, or the old words for any other failure.
  std::string solveFailureText(const LeastSquaresResult& failure, const Table& source) const;
};

// The message for a point whose height the segments do not tie to a known height.
std::string undeterminedHeightText(const std::string& point);

// The table-based adjustment as the window runs it: header lines, Qtype from the options, hadjust.
MsgLines adjustNet(THDM& dm, const LevelOptions& o, Progress* progress = nullptr);

// "质量控制": the quality section of the last table adjustment (redundancy, the blunder test with
// the flagged segment in red, MDB and its effect on the heights); "请先平差！" without one.
MsgLines levelQualityCommand(const THDM& dm, const QualityOptions& options = {});
// The figures behind it (empty without an adjustment).
NetworkQuality levelQuality(const THDM& dm, const QualityOptions& options = {});

}  // namespace orvik
