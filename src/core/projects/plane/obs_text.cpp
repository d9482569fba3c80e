/*
 * Converts between the plane network's observation text and the ADO_Raw table, rewrites that text
 * for the editor's tools, and fills or reorders point and approximate-coordinate tables from
 * pasted or typed lines. The text has a precision line, known-point lines, then station blocks of
 * "target,type,value,error" lines. textToTable and tableToText are inverse views of the same rows:
 * known points sit in the dist and direction columns with an empty target. StationTargetRows lets
 * repeated station/target pairs merge into one row. Each tool reports through the MsgLines it
 * returns.
 */
#include "projects/plane/obs_text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "base/angles.h"
#include "base/input_check.h"
#include "engine/plane_net_adjust.h"
#include "shell/table_exchange.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// First entry of every filter list; filterRaw treats it like an empty name and clears the filter.
constexpr const char* kAll = "全部";

// Fields of a line; full-width punctuation and digits read as ASCII.
TStringList commaFields(std::string_view line) { return splitTrimmed(normaliseInputLine(line), ","); }

// Line numbers are 1-based as passed in; a non-empty source is put in front, e.g. "a.txt: " before
// the line part.
std::string lineRef(const std::string& source, std::size_t line) {
  return (source.empty() ? std::string("第") : source + ": 第") + std::to_string(line) + "行";
}

// Stores a number typed in the text; an empty field leaves the cell empty (an error left out is
// not an error of 0, which would fix the observation). False for text that is not a number.
bool putNumber(Table& t, std::size_t row, const char* field, const std::string& text) {
  // Returns true and leaves the cell null, so a blank error field keeps its null meaning.
  if (trim(text).empty()) return true;
  auto v = parseFloat(text);
  if (!v) return false;
  t.setValue(row, field, *v);
  return true;
}

// The rows of an observation table by station and target, names compared as Table::find does
// (blanks trimmed, ASCII case ignored), so that filling a table from a long text stays linear.
class StationTargetRows {
 public:
  // Indexes only rows that accepts() lets through and whose station and target are both set; on a
  // duplicate key emplace keeps the earlier row.
  explicit StationTargetRows(Table& t) : t_(t) {
    for (std::size_t r = 0; r < t.rowCount(); ++r)
      if (t.accepts(r) && !isNull(t.value(r, "stn")) && !isNull(t.value(r, "aim")))
        rows_.emplace(key(t.asString(r, "stn"), t.asString(r, "aim")), r);  // the first row stands
  }

  // The candidate index is the row count before append, which is the index the appended row gets;
  // when the key already exists the stored row is returned and nothing is written. Station and
  // target are stored as given, untrimmed.
  std::size_t findOrAppend(const std::string& station, const std::string& target) {
    const auto [it, fresh] = rows_.emplace(key(station, target), t_.rowCount());
    if (fresh) {
      t_.append();
      t_.setValue(it->second, "stn", station);
      t_.setValue(it->second, "aim", target);
    }
    return it->second;
  }

 private:
  // The 0x1f separator keeps "AB"+"C" apart from "A"+"BC"; only ASCII letters are lowered, e.g. "
  // A1 ","b" gives "a1\x1fb".
  static std::string key(const std::string& station, const std::string& target) {
    std::string k = trim(station) + '\x1f' + trim(target);
    for (char& c : k)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
  }

  // Must outlive this object; rows appended through findOrAppend go into it.
  Table& t_;
  // Key from key() to row index of t_.
  std::unordered_map<std::string, std::size_t> rows_;
};

// Dedup is exact on trimmed text, case kept, so "p1" and "P1" both appear; order is first
// appearance.
TStringList distinctNames(const Table& raw, const char* field) {
  TStringList out{kAll};
  std::set<std::string> seen;
  for (std::size_t r = 0; r < raw.rowCount(); ++r) {
    std::string n = trim(raw.asString(r, field));
    if (!n.empty() && seen.insert(n).second) out.push_back(n);
  }
  return out;
}

// The field index is resolved once, outside the predicate, so filtering does not look the column
// up by name per row.
void filterRaw(Table& raw, const char* field, const std::string& name) {
  if (name.empty() || name == kAll) {
    raw.clearFilter();
    return;
  }
  const int f = raw.fieldIndexOrThrow(field);
  raw.setFilter([f, name](const Table& t, std::size_t r) { return sameNameText(t.asText(r, f), name); });
}

// Replaces the rows of t by copies of the given rows, in that order.
void keepRowsInOrder(Table& t, const std::vector<std::size_t>& order) { t.keepRows(order); }

// Plain (uncoloured) message lines, one per text line.
void appendLines(MsgLines& out, const TStringList& lines) {
  for (const std::string& l : lines) addMsg(out, l);
}

}  // namespace

// Clears filter and table first, so any earlier rows are lost even when parsing fails. Lines are
// comment-stripped, upper-cased and split; blank lines are dropped but keep their editor number
// for messages. fail empties the table again and reports the offending line in red.
MsgLines textToTable(TPDM& dm, const TStringList& text, bool* ok) {
  MsgLines out;
  Table& t = dm.ADO_Raw;
  t.clearFilter();
  t.clear();
  struct Line {
    TStringList f;
    std::size_t no;  // line number in the editor, from 1
  };
  std::vector<Line> lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Comments are not observations: they would be read as station names.
    const std::string s = stripComment(text[i]);
    if (!s.empty()) lines.push_back({commaFields(upperCase(s)), i + 1});
  }
  auto fail = [&](const Line& l, const std::string& why) {
    t.clear();
    addMsg(out, lineRef("", l.no) + ": " + why + ": " + joinTexts(l.f, ","), MsgColor::Red);
    if (ok) *ok = false;
    return out;
  };
  // An empty text is a success with an empty table.
  if (lines.empty()) {
    if (ok) *ok = true;
    return out;
  }
  // A text that starts directly with a station gets a precision line and that station as a known
  // point at the origin.
  if (lines[0].f.size() == 1) {
    // Both inserted lines carry the station line's number, so errors on them point at it. "P1"
    // becomes "1,1,1", "P1,0,0", "P1".
    const std::size_t no = lines[0].no;
    lines.insert(lines.begin(), Line{{lines[0].f[0], "0", "0"}, no});
    lines.insert(lines.begin(), Line{{"1", "1", "1"}, no});
  }
  std::size_t i = 0;
  // Whatever its field count, the first line is skipped afterwards by ++i; only with three or more
  // fields does it produce the precision row (stn and aim null).
  if (lines[0].f.size() > 2) {
    const std::size_t r = t.append();
    for (int k = 0; k < 3; ++k) {
      // Precision fields in text order: direction, distance, azimuth error.
      static const char* const kErr[] = {"Ml", "Md", "Ma"};
      if (!putNumber(t, r, kErr[k], lines[0].f[static_cast<std::size_t>(k)]))
        return fail(lines[0], "先验精度不是数值");
    }
  }
  ++i;
  // Known-point lines: two or more fields, stopping at the first one-field (station) line. The
  // last line is never read as a known point. The two coordinates go into dist and direction.
  while (i + 1 < lines.size() && lines[i].f.size() >= 2) {
    const Line& l = lines[i];
    const std::size_t r = t.append();
    t.setValue(r, "stn", l.f[0]);
    if (!putNumber(t, r, "dist", l.f[1]) || (l.f.size() > 2 && !putNumber(t, r, "direction", l.f[2])))
      return fail(l, "已知点坐标不是数值");
    ++i;
  }
  TStringList stations, targets;
  std::string station;
  // Built after the known-point rows, which have no target and so are never matched. "P3,L,10" and
  // "P3,S,100" under one station land in one row.
  StationTargetRows rows(t);
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.f.size() == 1) {
      station = l.f[0];
      stations.push_back(station);
      continue;
    }
    if (station.empty()) return fail(l, "观测值前没有测站行");
    const std::size_t r = rows.findOrAppend(station, l.f[0]);
    targets.push_back(l.f[0]);
    // Only the first character counts, upper-cased earlier, so "l" or "Lx" read as L. An unknown
    // type still creates the row but stores nothing.
    const char type = l.f[1].empty() ? ' ' : l.f[1][0];
    const std::string value = l.f.size() > 2 ? l.f[2] : "";
    const std::string error = l.f.size() > 3 ? l.f[3] : "";
    bool good = true;
    if (type == 'A') {
      good = putNumber(t, r, "azim", value) && putNumber(t, r, "Ma", error);
    } else if (type == 'L') {
      good = putNumber(t, r, "direction", value) && putNumber(t, r, "Ml", error);
    } else if (type == 'S') {
      good = putNumber(t, r, "dist", value) && putNumber(t, r, "Md", error);
    }
    if (!good) return fail(l, "观测值不是数值");
  }
  // Numbers every row 1..n, the precision and known-point rows included, in table order.
  for (std::size_t r = 0; r < t.rowCount(); ++r) t.setValue(r, "num", static_cast<long long>(r + 1));
  t.first();
  if (ok) *ok = true;
  return out;
}

// Replaces text with lines built from ADO_Raw and echoes the old text into the messages first.
// Filter is cleared so every row is written.
MsgLines tableToText(TPDM& dm, TStringList& text) {
  MsgLines out;
  Table& t = dm.ADO_Raw;
  t.clearFilter();
  auto has = [&](std::size_t r, const char* f) { return !isNull(t.value(r, f)); };
  auto txt = [&](std::size_t r, const char* f) { return t.asText(r, t.fieldIndexOrThrow(f)); };
  auto blank = [&](std::size_t r, const char* f) { return trim(t.asString(r, f)).empty(); };
  TStringList lines;
  bool precision = false;
  // Only the first row with neither station nor target becomes the precision line; a missing one
  // is reported, but the rest is still written.
  for (std::size_t r = 0; r < t.rowCount() && !precision; ++r) {
    if (blank(r, "stn") && blank(r, "aim")) {
      lines.push_back(txt(r, "Ml") + "," + txt(r, "Md") + "," + txt(r, "Ma"));
      precision = true;
    }
  }
  if (!precision) addMsg(out, "表中没有测量误差数据！", MsgColor::Red);
  // Known points: station set, target blank, coordinates read back from dist and direction as
  // textToTable stored them.
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    if (!blank(r, "stn") && blank(r, "aim"))
      lines.push_back(trim(t.asString(r, "stn")) + "," + txt(r, "dist") + "," + txt(r, "direction"));
  }
  TStringList stations;
  // Stations in order of first appearance, compared trimmed and case-sensitive.
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string s = trim(t.asString(r, "stn"));
    if (!s.empty() && std::find(stations.begin(), stations.end(), s) == stations.end()) stations.push_back(s);
  }
  for (const std::string& s : stations) {
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < t.rowCount(); ++r) {
      if (trim(t.asString(r, "stn")) == s && !blank(r, "aim")) rows.push_back(r);
    }
    // A station with only known-point rows gets no block.
    if (rows.empty()) continue;
    lines.push_back(s);
    for (std::size_t r : rows) {
      const std::string aim = trim(t.asString(r, "aim"));
      // One line per filled field, error appended only when set, in order L, S, A. A row with
      // direction and dist yields "P2,L,<direction>,<Ml>" then "P2,S,<dist>".
      auto obs = [&](const char* field, const char* type, const char* err) {
        if (!has(r, field)) return;
        std::string l = aim + "," + type + "," + txt(r, field);
        if (has(r, err)) l += "," + txt(r, err);
        lines.push_back(l);
      };
      obs("direction", "L", "Ml");
      obs("dist", "S", "Md");
      obs("azim", "A", "Ma");
    }
  }
  addMsg(out, "以下是修改前的观测数据：");
  appendLines(out, text);
  text = std::move(lines);
  return out;
}

TStringList stationFilterItems(const Table& raw) { return distinctNames(raw, "stn"); }
TStringList targetFilterItems(const Table& raw) { return distinctNames(raw, "aim"); }

// Each list starts with kAll, skipped by begin()+1. The set sorts bytewise and merges names
// appearing as both station and target.
TStringList rawPickList(const Table& raw) {
  std::set<std::string> names;
  for (const char* f : {"stn", "aim"}) {
    TStringList l = distinctNames(raw, f);
    names.insert(l.begin() + 1, l.end());
  }
  return TStringList(names.begin(), names.end());
}

void filterRawByStation(Table& raw, const std::string& name) { filterRaw(raw, "stn", name); }
void filterRawByTarget(Table& raw, const std::string& name) { filterRaw(raw, "aim", name); }

// Any non-empty problem list gives a red alarm followed by each problem line, and false.
bool checkStations(const TStringList& text, MsgLines& out) {
  const TStringList problems = TplaneNetAdjust::checkObservationText(text);
  if (problems.empty()) return true;
  addAlarm(out, "观测值文件中发现重复设站，请手动合并测站数据.", MsgColor::Red);
  appendLines(out, problems);
  return false;
}

// Lines whose trimmed text starts with "//" are left alone. Every other non-blank line is
// rewritten in place even when the check later fails, e.g. "P2 , L , 10" becomes "P2,L,10".
MsgLines dataLineCheck(TStringList& text) {
  for (std::string& line : text) {
    const std::string s = trim(line);
    if (s.empty() || s.rfind("//", 0) == 0) continue;
    line = joinTexts(commaFields(s), ",");
  }
  MsgLines out;
  if (checkStations(text, out)) addMsg(out, "数据行检查完成，没有发现重复设站和无法读取的数据行。");
  return out;
}

std::optional<int> autoDistanceLine(TStringList& text, int caretLine) {
  // caretLine 0 has no line before it to copy from.
  if (caretLine < 1 || caretLine >= static_cast<int>(text.size())) return std::nullopt;
  // Enter in the middle of a line carries text onto the new line; that text is never replaced.
  std::string& line = text[static_cast<std::size_t>(caretLine)];
  if (!trim(line).empty()) return std::nullopt;
  const TStringList f = commaFields(text[static_cast<std::size_t>(caretLine) - 1]);
  // Nothing is added after a station line (one field) or after a line that already is a distance.
  if (f.size() < 2 || upperCase(f[1]) == "S") return std::nullopt;
  // The target is copied as typed; "P3,L,45.3000" before gives "P3,S," and caret column 5, counted
  // in UTF-8 characters.
  line = f[0] + ",S,";
  return static_cast<int>(utf8CharCount(line));
}

// Each line reads name, leg length, angle, length error, angle error. Separators are ';' when
// present, else ','; missing numbers stay 0. The text is normalised in place before reading, so an
// unreadable number returns with that normalised text but no conversion.
MsgLines singleTraverse(TStringList& text) {
  normaliseInputLines(text);
  MsgLines out;
  struct Row {
    std::string name;
    double dist = 0, angle = 0, distErr = 0, angleErr = 0;
  };
  std::vector<Row> rows;
  TStringList input;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string s = trim(text[i]);
    if (s.empty()) continue;
    input.push_back(s);
    const TStringList f = splitTrimmed(s, s.find(';') != std::string::npos ? ";" : ",");
    Row r;
    r.name = f[0];
    double* const nums[] = {&r.dist, &r.angle, &r.distErr, &r.angleErr};
    for (std::size_t k = 1; k < f.size() && k <= 4; ++k) {
      if (f[k].empty()) continue;
      auto v = parseFloat(f[k]);
      if (!v) {
        addMsg(out, lineRef("", i + 1) + ": 数值无法读取: " + s, MsgColor::Red);
        return out;
      }
      *nums[k - 1] = *v;
    }
    rows.push_back(r);
  }
  addAlarm(out, "单导线数据转换完成，这是输入的单导线数据:");
  appendLines(out, input);
  // An angle is the difference of two directions, so each direction line gets angleErr/√2, e.g.
  // 2.0 → "1.41"; omitted when 0.
  auto angleSuffix = [](const Row& r) {
    return r.angleErr != 0 ? "," + fmtFixed(r.angleErr / std::sqrt(2.0), 2) : std::string();
  };
  auto distLine = [](const std::string& target, const Row& r) {
    std::string l = target + ",S," + fmtFixed(r.dist, 4);
    if (r.distErr > 0) l += "," + fmtFixed(r.distErr, 2);
    return l;
  };
  TStringList result;
  // Only interior points become stations, each with backsight rows[i-1] at 0 and foresight
  // rows[i+1]. Fewer than three lines give an empty result, which still replaces the text.
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
    const Row& r = rows[i];
    result.push_back(r.name);
    result.push_back(rows[i - 1].name + ",L,0" + angleSuffix(r));
    // Row 0's length is the first leg, written once from the first station back to rows[0].
    if (i == 1 && rows[0].dist > 0) result.push_back(distLine(rows[0].name, rows[0]));
    double a = r.angle;
    // Angles are dd.mmss: -90.3000 is -90.5°, +360 gives 269.5° = 269.3000. An angle of exactly 0
    // also passes here and returns to 0.
    if (a <= 0) {
      // A right angle (entered negative) becomes the left angle; a full turn reads as 0.
      a = degToDms(dmsToDeg(a) + 360);
      if (std::abs(a - 360) < 1e-9) a = 0;
    }
    result.push_back(rows[i + 1].name + ",L," + fmtFixed(a, 6) + angleSuffix(r));
    // A leg without a measured length gives no distance line (a 0 m side cannot be adjusted).
    if (r.dist > 0) result.push_back(distLine(rows[i + 1].name, r));
  }
  text = std::move(result);
  return out;
}

// Blank lines are always removed. The first line without a comma is taken as the station line; its
// first observation's target becomes a known point at 0,0 with an azimuth line of 0. Only a
// station at index 0 or 1 is handled; otherwise the text is just compacted.
void onePointOneDirection(TStringList& text) {
  TStringList l;
  for (const std::string& s : text) {
    if (!trim(s).empty()) l.push_back(s);
  }
  auto station =
      std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.find(',') == std::string::npos; });
  if (station == l.end()) {
    text = l;
    return;  // no station line: nothing to fix
  }
  const std::size_t n = static_cast<std::size_t>(station - l.begin());
  auto firstField = [&](std::size_t i) { return trim(splitBy(l[i], ",")[0]); };
  if (n == 0 && l.size() > 1 && l[1].find(',') != std::string::npos) {
    const std::string t = firstField(1);
    // The later position is inserted first so that the inserts before it do not shift it.
    // "P1","P2,L,0" becomes "1,1,1","P2,0,0","P1","P2,L,0","P2,A,0".
    l.insert(l.begin() + 2, t + ",A,0");
    l.insert(l.begin(), t + ",0,0");
    l.insert(l.begin(), "1,1,1");
  } else if (n == 1 && l.size() > 2 && l[2].find(',') != std::string::npos) {
    const std::string t = firstField(2);
    l.insert(l.begin() + 3, t + ",A,0");
    // A precision line already leads, so only the known point goes after it.
    l.insert(l.begin() + 1, t + ",0,0");
  }
  text = l;
}

// Neither clears the table nor its filter; rows are found case-insensitively among the accepted
// rows or appended. Each good line is counted, so a repeated pair counts twice and its last
// distance stays. Bad lines are reported with their clipboard line number and skipped.
MsgLines importDistances(TPDM& dm, const std::string& clipboard) {
  MsgLines out;
  Table& t = dm.ADO_Raw;
  const TStringList lines = splitLines(normaliseInputLine(clipboard));
  int count = 0;
  StationTargetRows rows(t);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    const TStringList f = splitAutoTrimmed(trim(lines[i]), 3);
    auto d = parseFloat(f[2]);
    if (f[0].empty() || f[1].empty() || !d) {
      addMsg(out, "剪贴板" + lineRef("", i + 1) + ": 应为 测站,方向点,距离: " + lines[i], MsgColor::Red);
      continue;
    }
    const std::size_t r = rows.findOrAppend(f[0], f[1]);
    t.setValue(r, "dist", *d);
    ++count;
  }
  addMsg(out, "导入距离" + std::to_string(count) + "条");
  return out;
}

// Substring match ignoring case, first hit in table order: "P1" finds "P10" when that row comes
// first.
std::optional<std::size_t> findPoint(Table& points, const std::string& text) {
  const std::string wanted = upperCase(trim(text));
  if (wanted.empty()) return std::nullopt;
  for (std::size_t r = 0; r < points.rowCount(); ++r) {
    if (upperCase(points.asString(r, "name")).find(wanted) != std::string::npos) {
      points.setCurrent(r);
      return r;
    }
  }
  return std::nullopt;
}

// Each listed name takes the first row not yet taken, so a name listed twice takes two same-named
// rows. Unknown or blank names are skipped. Without onlyListed the rest follow in their old order;
// with it they are dropped.
void orderPoints(Table& points, const TStringList& names, bool onlyListed) {
  std::vector<std::size_t> order;
  std::vector<bool> taken(points.rowCount(), false);
  for (const std::string& n : names) {
    const std::string name = trim(n);
    if (name.empty()) continue;
    for (std::size_t r = 0; r < points.rowCount(); ++r) {
      if (!taken[r] && sameNameText(trim(points.asString(r, "name")), name)) {
        taken[r] = true;
        order.push_back(r);
        break;
      }
    }
  }
  if (!onlyListed) {
    for (std::size_t r = 0; r < points.rowCount(); ++r) {
      if (!taken[r]) order.push_back(r);
    }
  }
  keepRowsInOrder(points, order);
}

MsgLines renamePoints(Table& points, const TStringList& pairs) {
  return renameByMapping(points, {"name"}, pairs);
}

// Rows are matched by Table::find; a new row gets only name and H, with X and Y left null. Bad
// lines are reported and skipped.
MsgLines importHeights(TPDM& dm, const std::string& clipboard) {
  MsgLines out;
  Table& t = dm.ADO_approxiatecoor;
  const TStringList lines = splitLines(normaliseInputLine(clipboard));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    const TStringList f = splitAutoTrimmed(trim(lines[i]), 2);
    auto h = parseFloat(f[1]);
    if (f[0].empty() || !h) {
      addMsg(out, "剪贴板" + lineRef("", i + 1) + ": 应为 点名,高程: " + lines[i], MsgColor::Red);
      continue;
    }
    std::optional<std::size_t> r = t.find("name", f[0]);
    if (!r) {
      r = t.append();
      t.setValue(*r, "name", f[0]);
    }
    t.setValue(*r, "H", *h);
  }
  return out;
}

// Rebuilds the table from ADO_point: earlier rows, their H included, are dropped and only name, X
// and Y are copied.
void loadAdjustedCoords(TPDM& dm) {
  Table& a = dm.ADO_approxiatecoor;
  const Table& p = dm.ADO_point;
  a.clearFilter();
  a.clear();
  for (std::size_t r = 0; r < p.rowCount(); ++r) {
    const std::size_t n = a.append();
    for (const char* f : {"name", "X", "Y"}) a.setValue(n, f, p.value(r, f));
  }
  if (!a.empty()) a.first();
}

// Unlike importHeights this never appends: lines with fewer than three fields or an unknown name
// are skipped silently. The first field is ignored. A line containing a blank is split on blank
// runs, otherwise on commas.
MsgLines loadHeights(TPDM& dm, const TStringList& lines, const std::string& source) {
  MsgLines out;
  Table& t = dm.ADO_approxiatecoor;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string s = trim(normaliseInputLine(lines[i]));
    if (s.empty()) continue;
    const TStringList f =
        s.find(' ') != std::string::npos ? splitTrimmed(collapseSpaces(s), " ") : splitTrimmed(s, ",");
    if (f.size() < 3) continue;
    auto r = t.find("name", f[1]);
    if (!r) continue;
    auto h = parseFloat(f[2]);
    if (!h) {
      addMsg(out, lineRef(source, i + 1) + ": 高程不是数值: " + s, MsgColor::Red);
      continue;
    }
    t.setValue(*r, "H", *h);
  }
  return out;
}

}  // namespace orvik
