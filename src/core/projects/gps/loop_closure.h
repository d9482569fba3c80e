// Checks of the baseline vectors before adjustment: closures of loops formed by vectors
// ("同步环" when all vectors of a loop come from one session, "异步环" otherwise) and the
// agreement of repeated baselines, against limits from the chord precision.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/point_types.h"
#include "projects/gps/gdm.h"

namespace orvik {

class Progress;
struct GpsOptions;

// "弦长精度": 0 "σ=√(a×a + bD×bD)", 1 "σ=a + bD".
enum class ChordFormula { Quadratic = 0, Linear = 1 };

struct ChordPrecision {
  double a = 5;  // mm ("a(mm)=")
  double b = 1;  // ppm ("b(ppm)=")
  ChordFormula formula = ChordFormula::Quadratic;
  // σ (mm) of a vector of `km` kilometres.
  double sigma(double km) const;
};

enum class ClosureSortKey { Wx = 0, Wy = 1, Wz = 2, Ws = 3 };

struct LoopCheckSettings {
  bool threeD = true;  // "GPS网平差方式" first item: the 3-D vectors, otherwise the 2-D ones
  ChordPrecision chord;
  double kSynchronous = 5;                      // K of "同步环限差："
  double kAsynchronous = 3;                     // K of "异步环限差："
  int loopVectors = 3;                          // "闭合环边数": the most vectors a loop may have (3..6)
  bool synchronous = true;                      // "同步环"
  bool asynchronous = true;                     // "异步环"
  bool searchAgain = true;                      // "重新搜索环线"
  ClosureSortKey sortKey = ClosureSortKey::Ws;  // "排序"
  bool descending = true;                       // "降序"
  bool showPassed = false;                      // "显示合限"
  bool clearStatistics = true;                  // "清除上次统计结果"
  // Repeated baselines.
  bool searchPairsAgain = true;  // "重新搜索重复边"
  bool showComponents = false;   // "显示分量"
  bool showOverLimit = false;    // "显示超限"
};

// The controls of the closure and repeated-baseline pages that are not kept in the options.
struct LoopPageControls {
  ChordFormula chordFormula = ChordFormula::Quadratic;
  ClosureSortKey sortKey = ClosureSortKey::Ws;
  bool descending = true;
  bool showPassed = false;
  bool clearStatistics = true;
  bool showOverLimit = false;
};
// By name: chordFormula (0 quadratic, 1 linear), loopSort (Wx|Wy|Wz|Ws), descending, showPassed,
// clearStatistics, showOverLimit. False with a reason for an unknown name or a bad value.
bool setLoopPageControl(LoopPageControls& c, std::string_view name, std::string_view value,
                        std::string* error = nullptr);

// The settings from the window's stored options (K factors, a, b, loop length, switches) and the
// page controls.
LoopCheckSettings loopCheckSettings(const GpsOptions& o, const LoopPageControls& c = {});

// Turns every vector round whose start sorts after its end (components negated, covariances
// kept) and gives every vector without a session the next free "S1", "S2", …; sets VctPntsSorted.
void orientVectors(TGPSDM& dm, bool threeD);

// The loops found: each a closed sequence of point names (upper case), the first the smallest
// name and the second smaller than the last.
struct LoopSearchResult {
  std::vector<TStringList> loops;
  int independentLoops = 0;  // distinct point pairs − points + connected parts
  int tooLong = 0;           // independent loops that need more vectors than allowed
};
// A set of independent loops of at most maxVectors vectors (3..6): a breadth-first spanning
// tree, then for each other pair of joined points the shortest way back through the tree and
// the pairs already taken; each loop holds a pair no earlier loop holds, so they are independent.
LoopSearchResult searchLoops(const Table& vectors, int maxVectors);

struct LimitSet {
  double synchronousComponent = 0, synchronousChord = 0;  // mm
  double asynchronousComponent = 0, asynchronousChord = 0;
};
LimitSet loopLimits(double sigmaLoop, const LoopCheckSettings& s);

struct LoopCheckResult {
  int loops = 0;
  int overLimit = 0;     // loops whose chord closure exceeds its limit
  TStringList findings;  // vectors left out and why, loops that could not be held
  TStringList notes;     // for information: independent loops longer than the search's length
  std::string message;   // "闭合环超限" + g + "条" or empty
  bool cancelled = false;
};

// "检查" of the closure page (chkLoopClosure): orients the vectors when needed, searches the
// loops (or re-evaluates the rows of ADO_closure), fills ADO_closure and ADO_closstatic.
LoopCheckResult checkLoopClosures(TGPSDM& dm, const LoopCheckSettings& s, Progress* progress = nullptr);

// Clicking a loop row: ADO_cloDetail gets the heading row and the loop's instances, sorted.
// False when the row names fewer than three points or a pair without vectors.
bool showLoopInstances(TGPSDM& dm, const LoopCheckSettings& s, std::size_t loopRow);

// "删除" with "合格项" (passed = true) or "不合格项"; returns the rows removed.
int deleteLoopRows(TGPSDM& dm, bool passed);

struct RepeatCheckResult {
  int pairs = 0;
  int overLimit = 0;
  std::string summary;  // "共有" n "条,其中 " …
  std::string message;  // "重复边有超限！" or empty
  TStringList findings;
};

// "检查" of the repeated-baseline page (chkPairs): fills ADO_rptLine, one row per pair of points
// measured more than once.
RepeatCheckResult checkRepeatedBaselines(TGPSDM& dm, const LoopCheckSettings& s);

// Clicking a pair row: ADO_rptDetail gets the limits and the pair's vectors with their marks.
bool showRepeatedVectors(TGPSDM& dm, const LoopCheckSettings& s, std::size_t pairRow);

}  // namespace orvik
