// Digital-level records: clean-up of a raw record file, reading the levelling lines and their
// stations, and conversion to observation text.
//
// The record layout is the M5 format of the DiNi digital levels, as described in the
// instrument's published format description: every record is
//   "For M5|Adr nnnnn|<info block>|<value block 1>|<value block 2>|<value block 3>|"
// where the info block starts with its type ("KD1"/"KD2" point records, "TO" text records
// such as "TO  Start-Line  BF  1" and "TO  End-Line") followed, for point records, by the point
// number; each value block is a two-letter code ("Rb", "Rf" staff readings, "HD" horizontal
// distance, "Z" height, ...) followed by the value and its unit.
#pragma once

#include <string>
#include <vector>

#include "base/progress.h"
#include "base/text_helpers.h"
#include "shell/msg_lines.h"

namespace orvik {

enum class TlevelingType { BF, aBF, BFFB, aBFFB };

struct tlevelStation {
  int stnSerial = 0;
  std::string foreName, backName;
  double readBack = 0, readFore = 0, readBack2 = 0, readfore2 = 0;
  double distback = 0, distfore = 0, distBack2 = 0, distFore2 = 0;
  double diffH = 0, altitute = 0, distdiffSum = 0, distSum = 0;
  bool ofBranchLine = false;
  TlevelingType levelingType = TlevelingType::BF;
};

struct TlevelLine {
  std::string lineName, svyMethod;
  std::string startName, endName;
  std::vector<tlevelStation> stndata;
  double sumDh = 0, sumDb = 0, sumDf = 0;
};

// Removes the records that are not measurements of a finished line (see the .cpp).
TStringList cleanLevelRecords(const TStringList& raw);
// Reads the levelling lines of cleaned records. A line stops at its first fault; messages name
// source and record line. Cancelled through progress, it reads nothing ("读取已取消。").
std::vector<TlevelLine> readLevelLines(const TStringList& records, MsgLines* messages = nullptr,
                                       const std::string& source = "", Progress* progress = nullptr);
// Observation lines: one per station (perStation) or one per levelling line.
TStringList levelLinesToText(const std::vector<TlevelLine>& lines, bool perStation);

}  // namespace orvik
