// Route and loop closures of a levelling network: routes between benchmarks and independent
// closed loops found in the graph of paired segments, each with its length, station count,
// closure and tolerance, and the per-kilometre error they imply.
#pragma once

#include <string>
#include <vector>

#include "projects/levelling/hdm.h"
#include "projects/levelling/level_options.h"
#include "projects/levelling/level_project.h"
#include "shell/msg_lines.h"

namespace orvik {

struct ClosureItem {
  bool loop = false;
  TStringList points;    // a loop ends with its first point again
  double S = 0;          // km
  int n = 0;             // stations
  double sumDh = 0;      // observed height difference along the points (m)
  double fh = 0;         // closure (mm)
  double tolerance = 0;  // mm
  bool ok = true;
};

struct ClosureResult {
  MsgLines messages;
  std::vector<ClosureItem> items;  // routes first, then loops
  int routes = 0;
  int loops = 0;
  double mu = 0;       // per-km standard deviation (mm), 0 without items
  std::string muText;  // mu with 4 decimals
  std::string label;   // "<" or ">" and 2·k(grade)
  MsgColor labelColor = MsgColor::Green;
  std::string caption;  // "由…闭合差计算的高差全中误差(mm)="
};

// Pairs the runs (chkPairs), then forms the routes (option "附合水准路线", restricted by
// "仅相邻水准点", copied to ADO_dhr with "添加到复测比较表格") and loops ("闭合环"). The entries
// replace what tree held. With nothing to check, the caption says so and no verdict is given.
ClosureResult chkLoopClosure(THDM& dm, const LevelOptions& o, LevelTree& tree);

}  // namespace orvik
