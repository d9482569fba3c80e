/*
 * Reads levelling lines from digital-level record text. cleanLevelRecords drops marker records,
 * repeat and error notes, and the records of any line started again before its end. readLevelLines
 * walks each start record and pairs back and fore readings into stations according to the survey
 * method, summing height differences and distances per line. levelLinesToText writes the lines as
 * comma-separated observations. Each record is split on "|": field 2 is the info block and fields
 * 3 onward are value blocks.
 */
#include "projects/levelling/level_records.h"

#include <cmath>

#include "base/input_check.h"

namespace orvik {

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

bool isStart(const std::string& s) { return contains(s, "|TO  Start-Line"); }
bool isEnd(const std::string& s) { return contains(s, "|TO  End-Line"); }

// One value block: its two-letter code and number ("Rb        1.51790 m   ").
struct Block {
  std::string code;
  std::optional<double> value;
};

// Spaces are collapsed before splitting, so "Rb        1.51790 m   " gives code "Rb" and value
// 1.5179. An empty field gives no code. A second word that parseFloat rejects leaves the value
// unset.
Block readBlock(const std::string& field) {
  Block b;
  TStringList words = splitBy(collapseSpaces(field), " ");
  if (words.empty() || words[0].empty()) return b;
  b.code = words[0];
  if (words.size() >= 2) b.value = parseFloat(words[1]);
  return b;
}

// A point record's reading: Rb or Rf with the point number and, when given, the distance.
struct Reading {
  bool back = false;
  std::string point;
  double value = 0;
  double dist = 0;
};

// Only records with at least five fields and an info type of KD1 or KD2 count as readings. If a
// record holds several Rb/Rf blocks, the last one wins. An HD block is taken only after a reading
// block, so an HD that comes earlier in the record is ignored.
std::optional<Reading> readReading(const std::string& record) {
  TStringList f = splitBy(record, "|");
  if (f.size() < 5) return std::nullopt;
  TStringList info = splitBy(collapseSpaces(f[2]), " ");
  if (info.empty() || (info[0] != "KD1" && info[0] != "KD2")) return std::nullopt;
  std::optional<Reading> r;
  for (std::size_t i = 3; i < f.size(); ++i) {
    Block b = readBlock(f[i]);
    if ((b.code == "Rb" || b.code == "Rf") && b.value) {
      // Without a point number the time follows the record type directly.
      std::string point =
          info.size() >= 2 && info[1].find(':') == std::string::npos ? info[1] : std::string();
      r = Reading{b.code == "Rb", point, *b.value, 0};
    } else if (b.code == "HD" && b.value && r) {
      r->dist = *b.value;
    }
  }
  return r;
}

std::string fmt5(double x) { return fmtFixed(x, 5); }

}  // namespace

// openStart holds the index in out of the unfinished line's start record. A new start cut the
// output back to that index, dropping the earlier start and all its records; for example, Start,
// A, B, Start leaves only the second Start. A start still open at the end of the input is kept
// with its records.
TStringList cleanLevelRecords(const TStringList& raw) {
  TStringList out;
  std::optional<std::size_t> openStart;  // index in out of the start of the line being read
  for (const std::string& line : raw) {
    if (contains(line, "#####") || contains(line, "TO  Station repeated") ||
        contains(line, "TO  Measurement repeated") || contains(line, "TO  Reading E"))
      continue;
    if (isStart(line)) {
      // A line start without an end before it: that line was aborted, its records go.
      if (openStart) out.resize(*openStart);
      openStart = out.size();
    } else if (isEnd(line)) {
      openStart.reset();
    }
    out.push_back(line);
  }
  return out;
}

std::vector<TlevelLine> readLevelLines(const TStringList& rawRecords, MsgLines* messages,
                                       const std::string& source, Progress* progress) {
  // Works on a normalised copy, so the caller's records are left unchanged.
  TStringList records = rawRecords;
  normaliseInputLines(records);
  std::vector<TlevelLine> lines;
  auto report = [&](std::size_t i, const std::string& text) {
    if (messages)
      addMsg(*messages,
             (source.empty() ? std::string() : source + ": ") + "第" + std::to_string(i + 1) + "行 " + text,
             MsgColor::Red);
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!isStart(records[i])) continue;
    // Progress is checked only at start records, as record index over record total; cancelling
    // discards the lines already read.
    if (progress &&
        !progress->step("读取水准仪记录", static_cast<int>(i), static_cast<int>(records.size()))) {
      if (messages) addMsg(*messages, "读取已取消。", MsgColor::Red);
      return {};
    }
    TStringList f = splitBy(records[i], "|");
    TStringList words = f.size() >= 3 ? splitBy(collapseSpaces(f[2]), " ") : TStringList{};
    TlevelLine line;
    line.svyMethod = words.size() >= 3 ? words[2] : "";
    line.lineName = words.size() >= 4 ? words[3] : "";
    const std::string& m = line.svyMethod;
    // Double-reading methods need two back and two fore readings per station; BF and aBF need one
    // of each.
    const bool doubleReading = m == "BFFB" || m == "aBFFB" || m == "BFBF" || m == "aBFBF" || m == "BBFF" ||
                               m == "aBBFF" || m == "FBBF";
    if (m != "BF" && m != "aBF" && !doubleReading) {
      report(i, "未知的测量方法: " + m);
      continue;
    }
    const int perStation = doubleReading ? 2 : 1;
    tlevelStation st;
    int backs = 0, fores = 0;
    bool fault = false;
    std::size_t j = i + 1;
    for (; j < records.size() && !isEnd(records[j]) && !isStart(records[j]); ++j) {
      std::optional<Reading> r = readReading(records[j]);
      if (!r) continue;
      if (r->back) {
        if (backs == perStation && fores == 0) {
          // A repeated back reading replaces the earlier one.
          backs = perStation - 1;
        }
        if (backs >= perStation) {
          report(j, "测站读数顺序不对");
          fault = true;
          break;
        }
        // A back reading without a point number takes the previous station's fore point, which
        // chains the stations. The first station of a line must name its back point.
        if (backs == 0) {
          std::string name = r->point;
          if (name.empty()) name = line.stndata.empty() ? std::string() : line.stndata.back().foreName;
          if (name.empty()) {
            report(j, "未知后视点");
            fault = true;
            break;
          }
          st.backName = name;
          st.readBack = r->value;
          st.distback = r->dist;
        } else {
          st.readBack2 = r->value;
          st.distBack2 = r->dist;
        }
        ++backs;
      } else {
        // With one reading each, a fore before any back is out of order. Double methods may start
        // with a fore reading, as FBBF does.
        if (fores >= perStation || (backs == 0 && perStation == 1)) {
          report(j, "测站读数顺序不对");
          fault = true;
          break;
        }
        if (fores == 0) {
          st.foreName = r->point;
          st.readFore = r->value;
          st.distfore = r->dist;
        } else {
          st.readfore2 = r->value;
          st.distFore2 = r->dist;
        }
        ++fores;
      }
      // Station complete. For example, with BFFB readings Rb 1.500, Rf 1.200, Rf 1.210 and Rb
      // 1.510, diffH = ((1.500 + 1.510) - (1.200 + 1.210)) / 2 = 0.300. distdiffSum and distSum
      // are running totals from the line's first station and use only the first back and fore
      // distances.
      if (backs == perStation && fores == perStation) {
        st.stnSerial = static_cast<int>(line.stndata.size()) + 1;
        // Every double method is stored as BFFB, or as aBFFB when its name starts with 'a'.
        st.levelingType = doubleReading ? (m[0] == 'a' ? TlevelingType::aBFFB : TlevelingType::BFFB)
                                        : (m[0] == 'a' ? TlevelingType::aBF : TlevelingType::BF);
        st.diffH = doubleReading ? ((st.readBack + st.readBack2) - (st.readFore + st.readfore2)) / 2
                                 : st.readBack - st.readFore;
        line.sumDh += st.diffH;
        line.sumDb += st.distback;
        line.sumDf += st.distfore;
        st.distdiffSum = line.sumDb - line.sumDf;
        st.distSum = line.sumDb + line.sumDf;
        line.stndata.push_back(st);
        st = tlevelStation{};
        backs = fores = 0;
      }
    }
    // A station left half read at the end of a line is reported, but the stations before it are
    // kept. A line with no complete station is dropped.
    if (!fault && (backs > 0 || fores > 0))
      report(j < records.size() ? j : records.size() - 1, "测站读数不完整");
    if (!line.stndata.empty()) {
      line.startName = line.stndata.front().backName;
      line.endName = line.stndata.back().foreName;
      lines.push_back(line);
    }
    // Sets i to the record before j so that the loop's ++i lands on record j; a start record that
    // ended the previous line is then read as a new line.
    i = j > i ? j - 1 : i;
  }
  return lines;
}

// Distances are in metres and are written in kilometres with five decimals; for example, sumDb 450
// and sumDf 455 give "0.90500". A per-station line carries 1 in its last field, and a per-line
// line carries the station count.
TStringList levelLinesToText(const std::vector<TlevelLine>& lines, bool perStation) {
  TStringList out;
  for (const TlevelLine& l : lines) {
    if (perStation) {
      for (const tlevelStation& s : l.stndata)
        out.push_back(s.backName + "," + s.foreName + "," + fmt5(s.diffH) + "," +
                      fmt5((s.distback + s.distfore) / 1000) + ",1");
    } else {
      out.push_back(l.startName + "," + l.endName + "," + fmt5(l.sumDh) + "," +
                    fmt5((l.sumDb + l.sumDf) / 1000) + "," + std::to_string(l.stndata.size()));
    }
  }
  return out;
}

}  // namespace orvik
