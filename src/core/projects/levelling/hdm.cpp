/*
 * Keeps a levelling network in tables: points with heights (ADO_H), single runs (ADO_D), paired
 * forward and backward runs (ADO_WF), and two re-survey comparison tables (ADO_dhr, ADO_hr). Text
 * import fills ADO_H and ADO_D. chkPairs pairs the runs into ADO_WF and checks each pair against
 * its tolerance. hadjust reads one of these tables into index arrays (pnt, hdata, H), carries
 * approximate heights out from the known points, solves a least-squares model, writes adjusted
 * heights and residuals back, and keeps the solution in last for levelQuality. A point is known
 * exactly when its mh in ADO_H is 0. Known points come after all unknowns in pnt, so indices 0 to
 * nu-1 are the model's unknowns.
 */
#include "projects/levelling/hdm.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

#include "base/input_check.h"
#include "engine/level_net_adjust.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// The height of a point without one; whether a point has a height is kept apart (heightGiven),
// since a height below sea level is a height too.
constexpr double kNoHeight = -10000;
// More stations than any levelling segment has.
constexpr long long kMaxStations = 1000000;
// Lines of observation text imported between two reports of progress.
constexpr std::size_t kLinesPerProgressStep = 2000;

// Declares the fields of each table. The rest of the file reads and writes cells by these field
// names, so renaming a field here means renaming every use.
void defineTables(THDM& d) {
  Table& t = d.ADO_D;
  t.addField(makeField("this", FieldType::String, "起点").withRequired());
  t.addField(makeField("that", FieldType::String, "终点").withRequired());
  t.addField("dh", FieldType::Float, "高差", "###0.#####");
  t.addField("s", FieldType::Float, "距离(km)", "###0.###");
  t.addField("n", FieldType::Integer, "测站数");
  t.addField("v", FieldType::Float, "改正数", "##0.#####");
  t.addField("dh_", FieldType::Float, "平差值", "###0.#####");
  t.addField("mh_", FieldType::Float, "精度(mm)", "##0.#0");

  Table& w = d.ADO_WF;
  w.addField(makeField("this", FieldType::String, "起点").withRequired());
  w.addField(makeField("that", FieldType::String, "终点").withRequired());
  w.addField("fore", FieldType::Float, "往测", "####0.#####");
  w.addField("back", FieldType::Float, "返测", "####0.#####");
  w.addField("dh", FieldType::Float, "均值", "####0.#####");
  w.addField("s", FieldType::Float, "距离(km)", "####0.###0");
  w.addField("n", FieldType::Integer, "测站数");
  w.addField("diff", FieldType::Float, "较差(mm)", "##0.#####");
  w.addField(makeField("cx", FieldType::String, "合限").withWidth(2));
  w.addField("xa", FieldType::Float, "限差(mm)", "###0.#0");
  w.addField("v", FieldType::Float, "改正数", "##0.#####");
  w.addField("dh_", FieldType::Float, "平差值", "####0.#####");
  w.addField("mh_", FieldType::Float, "精度(mm)", "##0.#0");

  Table& h = d.ADO_H;
  h.addField(makeField("pntname", FieldType::String, "点名").withRequired());
  h.addField("H", FieldType::Float, "高程", "###0.####");
  h.addField("mh", FieldType::Float, "误差mm", "##0.##");
  h.addField("memo", FieldType::String, "备注");

  Table& r = d.ADO_dhr;
  r.addField("this", FieldType::String, "起点");
  r.addField("that", FieldType::String, "终点");
  r.addField("s", FieldType::Float, "距离(km)", "###0.###");
  r.addField("dh0", FieldType::Float, "原测高差", "###0.####0");
  r.addField("dh1", FieldType::Float, "复测高差", "###0.####0");
  r.addField("dh", FieldType::Float, "dh(mm)", "0.00");
  r.addField("tor", FieldType::Float, "限差(mm)", "##0.#0");
  r.addField(makeField("cx", FieldType::String, "合限").withWidth(4));
  r.addField("n", FieldType::Integer, "测站数");

  Table& p = d.ADO_hr;
  p.addField("num", FieldType::Integer, "序");
  p.addField("pntname", FieldType::String, "点名");
  p.addField("pf", FieldType::Boolean, "拟稳点", "√;");
  p.addField("H0", FieldType::Float, "原测高程", "###0.###0");
  p.addField("H1", FieldType::Float, "复测高程", "###0.###0");
  p.addField("dh", FieldType::Float, "较差(mm)", "0.00");
  p.addField("hr", FieldType::Float, "变换高程", "0.0000");
  p.addField(makeField("tor", FieldType::Float, "限差(mm)", "##0.#0").withHidden());
  p.addField(makeField("cx", FieldType::Boolean, "合限", ";×").withHidden());
}

// Builds the location text of an input line. Callers pass a 1-based line number (i + 1), and the
// source prefix is left out when no file name is known.
std::string where(const std::string& source, std::size_t line) {
  return (source.empty() ? std::string("第") : source + ": 第") + std::to_string(line) + "行";
}

std::string num(int v) { return std::to_string(v); }

}  // namespace

// The tables must exist before cutDecimals, because the rounding lists refer to their fields.
THDM::THDM() {
  defineTables(*this);
  cutDecimals();
}

// Builds each table's rounding list as "field:decimals;…" from hoptions. The mm-valued columns
// diff, xa, tor and the comparison dh are fixed at 2 decimals.
void THDM::cutDecimals() {
  const THOptions& o = hoptions;
  auto d = [](std::uint8_t v) { return std::to_string(static_cast<int>(v)); };
  ADO_H.setRoundingList("H:" + d(o.hDec) + ";mh:" + d(o.MhDec));
  ADO_D.setRoundingList("dh:" + d(o.dhDec) + ";s:" + d(o.distKmDec) + ";v:" + d(o.Vdhdec) +
                        ";dh_:" + d(o.dhDec) + ";mh_:" + d(o.MhDec));
  ADO_WF.setRoundingList("fore:" + d(o.dhDec) + ";back:" + d(o.dhDec) + ";dh:" + d(o.dhDec) +
                         ";s:" + d(o.distKmDec) + ";diff:2;xa:2;v:" + d(o.Vdhdec) + ";dh_:" + d(o.dhDec) +
                         ";mh_:" + d(o.MhDec));
  ADO_dhr.setRoundingList("s:" + d(o.distKmDec) + ";dh0:" + d(o.dhDec) + ";dh1:" + d(o.dhDec) +
                          ";dh:2;tor:2");
  ADO_hr.setRoundingList("h0:" + d(o.dhDec) + ";h1:" + d(o.dhDec) + ";dh:2;hr:" + d(o.dhDec) + ";tor:2");
}

// Does nothing for an empty name or a name already in the table. Passing m = 0 makes the point
// known, as isKnownRow reads it.
void THDM::addPntintoADO_H(const std::string& p, std::optional<double> m) {
  if (p.empty() || ADO_H.find("pntname", Value{p})) return;
  std::size_t r = ADO_H.append();
  ADO_H.setValue(r, "pntname", Value{p});
  if (m) ADO_H.setValue(r, "mh", Value{*m});
}

// Reads comma-separated lines. Before the first observation, a one-field line sets preMh1km (a
// later one overrides an earlier one) and a two-field line is a known point with its height. A
// line of four or more fields is an observation "from,to,dh,distance[,stations]". Once an
// observation has been read, one- and two-field lines are rejected. Bad lines are skipped with a
// red message, and the others still load.
MsgLines THDM::readDataFromIn1ToDataset(const TStringList& lines, bool overwrite, const std::string& source,
                                        Progress* progress) {
  MsgLines out;
  // A cancelled import leaves the tables as they were, not half filled.
  const Table pointsBefore = progress ? ADO_H : Table();
  const Table segmentsBefore = progress ? ADO_D : Table();
  const double preMh1kmBefore = preMh1km;
  bool inObservations = false;
  // Points and segments already in the tables, found by name once: searching the tables again for
  // every line would make reading a large network quadratic. Names compare as the tables do
  // (trimmed, ASCII case ignored); the first row of a name counts, as in Table::find.
  auto key = [](const std::string& name) { return upperCase(trim(name)); };
  std::unordered_map<std::string, std::size_t> pointRow;
  for (std::size_t r = 0; r < ADO_H.rowCount(); ++r)
    if (!isNull(ADO_H.value(r, "pntname"))) pointRow.emplace(key(ADO_H.asString(r, "pntname")), r);
  // Without overwrite, every observation appends a row, so repeated runs of a segment stay apart
  // for pairing. With it, the first row of each (from, to) is the one updated.
  std::map<std::pair<std::string, std::string>, std::size_t> segmentRow;
  if (overwrite)
    for (std::size_t r = 0; r < ADO_D.rowCount(); ++r)
      if (!isNull(ADO_D.value(r, "this")) && !isNull(ADO_D.value(r, "that")))
        segmentRow.emplace(std::pair{key(ADO_D.asString(r, "this")), key(ADO_D.asString(r, "that"))}, r);
  auto addPoint = [&](const std::string& name) {
    // emplace fails for a name already present. The row index stored is the one the following
    // append creates.
    if (name.empty() || !pointRow.emplace(key(name), ADO_H.rowCount()).second) return;
    ADO_H.setValue(ADO_H.append(), "pntname", Value{name});
  };
  PointDefinitions knownHeights;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (progress && i % kLinesPerProgressStep == 0 &&
        !progress->step("导入观测数据", static_cast<int>(i), static_cast<int>(lines.size()))) {
      ADO_H = pointsBefore;
      ADO_D = segmentsBefore;
      preMh1km = preMh1kmBefore;
      MsgLines cancelled;
      addMsg(cancelled, "导入已取消，数据未改变。", MsgColor::Red);
      return cancelled;
    }
    // The line is upper-cased before splitting, so point names are stored in upper case.
    std::string line = stripComment(upperCase(trim(normaliseInputLine(lines[i]))));
    if (line.empty()) continue;
    const TStringList f = splitTrimmed(line, ",");
    if (f.size() >= 4) {
      inObservations = true;
      std::optional<double> dh = parseFloat(f[2]);
      std::optional<double> s = parseFloat(f[3]);
      std::optional<long long> n;
      // An empty or missing fifth field leaves the station count null rather than failing the
      // line.
      if (f.size() >= 5 && !f[4].empty()) {
        n = parseInt(f[4]);
        if (!n) {
          // Beyond any count of stations the number would not even convert.
          if (auto nf = parseFloat(f[4]); nf && *nf == std::floor(*nf) && std::fabs(*nf) <= kMaxStations)
            n = static_cast<long long>(*nf);
        }
      }
      // For example, "A,B,1.2,x" is rejected for its distance, and "A,B,1.2,0.5,abc" is rejected
      // because a count was given but could not be read.
      if (f[0].empty() || f[1].empty() || !dh || !s || (f.size() >= 5 && !f[4].empty() && !n)) {
        addMsg(out, where(source, i + 1) + "观测值无法读取,已跳过: " + trim(lines[i]), MsgColor::Red);
        continue;
      }
      std::string why = checkHeight("高差", *dh);
      // checkPositive is reached only for a negative distance, so a distance of 0 is accepted
      // here.
      if (why.empty() && *s < 0) why = checkPositive("距离", *s);
      if (why.empty() && n && (*n < 0 || *n > kMaxStations))
        why = "测站数为" + std::to_string(*n) + "，应在0到" + std::to_string(kMaxStations) + "之间";
      if (!why.empty()) {
        addMsg(out, where(source, i + 1) + why + ",已跳过: " + trim(lines[i]), MsgColor::Red);
        continue;
      }
      std::size_t r = ADO_D.rowCount();
      if (overwrite) {
        // A reversed segment (to, from) is a different key, so a backward run never overwrites its
        // forward run.
        const auto [it, added] = segmentRow.emplace(std::pair{key(f[0]), key(f[1])}, r);
        r = it->second;
        if (added) ADO_D.append();
      } else {
        ADO_D.append();
      }
      ADO_D.setValue(r, "this", Value{f[0]});
      ADO_D.setValue(r, "that", Value{f[1]});
      ADO_D.setValue(r, "dh", Value{*dh});
      ADO_D.setValue(r, "s", Value{*s});
      // A missing count is stored as null, not as 0.
      ADO_D.setValue(r, "n", n ? Value{*n} : Value{});
      addPoint(f[0]);
      addPoint(f[1]);
    } else if (!inObservations && f.size() == 1) {
      if (auto m = parseFloat(f[0])) {
        preMh1km = *m;
      } else {
        addMsg(out, where(source, i + 1) + "每千米中误差无法读取: " + trim(lines[i]), MsgColor::Red);
      }
    } else if (!inObservations && f.size() == 2) {
      std::optional<double> h = parseFloat(f[1]);
      if (f[0].empty() || !h) {
        addMsg(out, where(source, i + 1) + "已知点无法读取: " + trim(lines[i]), MsgColor::Red);
        continue;
      }
      if (const std::string why = checkHeight("已知点" + f[0] + "的高程", *h); !why.empty()) {
        addMsg(out, where(source, i + 1) + why + ",已跳过", MsgColor::Red);
        continue;
      }
      // add reports a point already given earlier in this file. Both a conflicting and a matching
      // repeat skip the line; only the message colour differs.
      if (const auto repeat = knownHeights.add("已知点", f[0], static_cast<int>(i + 1), {*h})) {
        // Within one file a second value for a point is a keying error, not a correction.
        const std::string at = source.empty() ? std::string() : source + ": ";
        if (repeat->conflicting)
          addMsg(out, at + repeat->message + ",已跳过第" + std::to_string(i + 1) + "行", MsgColor::Red);
        else
          addMsg(out, at + "警告: " + repeat->message);
        continue;
      }
      // A repeated known point corrects the earlier one instead of doubling it.
      const auto [it, added] = pointRow.emplace(key(f[0]), ADO_H.rowCount());
      if (added) ADO_H.append();
      const std::size_t r = it->second;
      ADO_H.setValue(r, "pntname", Value{f[0]});
      ADO_H.setValue(r, "H", Value{*h});
      // mh 0 marks the point as known, for isKnownRow and so for adjustment.
      ADO_H.setValue(r, "mh", Value{0.0});
    } else {
      addMsg(out,
             where(source, i + 1) +
                 "无法识别(已知点应在观测值之前,观测值应为 起点,终点,高差,距离[,测站数]),已跳过: " +
                 trim(lines[i]),
             MsgColor::Red);
    }
  }
  return out;
}

// Errors thrown while reading the file become one red message prefixed with the file name.
MsgLines THDM::readDataFromIn1File(const std::string& in1file, bool overwrite, Progress* progress) {
  try {
    return readDataFromIn1ToDataset(readTextFile(in1file).lines, overwrite, in1file, progress);
  } catch (const std::exception& e) {
    MsgLines out;
    addMsg(out, in1file + ": " + e.what(), MsgColor::Red);
    return out;
  }
}

// A null mh, or any non-zero mh such as one written by an adjustment, makes the row an unknown
// point.
bool THDM::isKnownRow(std::size_t row) const {
  std::optional<double> m = ADO_H.asFloat(row, "mh");
  return m && *m == 0.0;
}

// Rebuilds pnt from the segments of ADO_WF or ADO_D. Unknown points come first in first-seen
// order, then the known points of ADO_H. Names are deduplicated case-insensitively and the first
// spelling is kept. For example, segments A-B and B-K with K known give pnt = A, B, K and
// sumknwnpnt = 1. A known point used by no segment is still appended, with a note.
MsgLines THDM::collectPoints(bool fromPairs) {
  MsgLines out;
  const Table& src = fromPairs ? ADO_WF : ADO_D;
  pnt.clear();
  std::map<std::string, int> seen;
  auto add = [&](const std::string& name) {
    std::string key = upperCase(name);
    if (name.empty() || seen.count(key)) return;
    seen[key] = static_cast<int>(pnt.size());
    pnt.push_back(name);
  };
  for (std::size_t r = 0; r < src.rowCount(); ++r) {
    add(trim(src.asString(r, "this")));
    add(trim(src.asString(r, "that")));
  }
  TStringList known;
  std::unordered_map<std::string, int> knownNames;  // ASCII upper case
  for (std::size_t r = 0; r < ADO_H.rowCount(); ++r) {
    if (!isKnownRow(r)) continue;
    std::string name = trim(ADO_H.asString(r, "pntname"));
    if (name.empty()) continue;
    if (knownNames.emplace(upperCase(name), 0).second) known.push_back(name);
  }
  TStringList ordered;
  for (const std::string& p : pnt)
    if (!knownNames.count(upperCase(p))) ordered.push_back(p);
  for (const std::string& k : known) {
    if (!seen.count(upperCase(k))) addMsg(out, "已知点" + k + "不在测段中");
    ordered.push_back(k);
  }
  pnt = ordered;
  sumpnt = static_cast<int>(pnt.size());
  sumknwnpnt = static_cast<int>(known.size());
  maxPntLen = 0;
  for (const std::string& p : pnt)
    maxPntLen = static_cast<std::uint8_t>(std::max<std::size_t>(maxPntLen, p.size()));
  return out;
}

// rawDH true reads single runs from ADO_D; false reads pairs from ADO_WF. A pair uses its mean dh
// only when a backward run exists, otherwise its forward value. A missing distance or station
// count becomes 0. Every name found here was added by collectPoints with the same trimming, so the
// index lookups find it.
MsgLines THDM::readdata(bool rawDH) {
  MsgLines out = collectPoints(!rawDH);
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < pnt.size(); ++i) index[upperCase(pnt[i])] = static_cast<int>(i);
  const Table& src = rawDH ? ADO_D : ADO_WF;
  hdata.clear();
  for (std::size_t r = 0; r < src.rowCount(); ++r) {
    std::string a = trim(src.asString(r, "this"));
    std::string b = trim(src.asString(r, "that"));
    std::optional<double> dh;
    if (rawDH) {
      dh = src.asFloat(r, "dh");
    } else {
      dh = src.asFloat(r, "back") ? src.asFloat(r, "dh") : src.asFloat(r, "fore");
    }
    if (a.empty() || b.empty() || !dh) {
      addMsg(out, src.title() + " 第" + std::to_string(r + 1) + "行缺少点名或高差,未参与计算", MsgColor::Red);
      continue;
    }
    HSegment s;
    s.this_ = index[upperCase(a)];
    s.that = index[upperCase(b)];
    s.dh = *dh;
    s.s = src.asFloat(r, "s").value_or(0);
    s.n = static_cast<int>(std::lround(src.asFloat(r, "n").value_or(0)));
    s.row = r;
    hdata.push_back(s);
  }
  sumdh = static_cast<int>(hdata.size());
  readHFromADO_H();
  return out;
}

// All heights reset to kNoHeight and heightGiven to 0 first. A known row without a readable H
// leaves its point unset, which hadjust then reports.
void THDM::readHFromADO_H() {
  H.assign(pnt.size(), kNoHeight);
  heightGiven.assign(pnt.size(), 0);
  mh.assign(pnt.size(), 0.0);
  // Point names are unique in ASCII upper case (collectPoints).
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < pnt.size(); ++i) index.emplace(upperCase(pnt[i]), i);
  for (std::size_t r = 0; r < ADO_H.rowCount(); ++r) {
    if (!isKnownRow(r)) continue;
    const auto at = index.find(upperCase(trim(ADO_H.asString(r, "pntname"))));
    std::optional<double> h = ADO_H.asFloat(r, "H");
    if (at != index.end() && h) {
      H[at->second] = *h;
      heightGiven[at->second] = 1;
    }
  }
}

// Rebuilds ADO_WF from ADO_D. A run with no open reverse partner opens a new row as its forward
// run, and a later run the other way fills that row's back value. A backward run carries the
// opposite sign, so diff = (fore + back)·1000 is the mismatch in mm. For example, fore 1.2345 and
// back -1.2339 give diff 0.6 mm and mean 1.2342.
PairResult THDM::chkPairs(const LevelOptions& o) {
  PairResult res;
  ADO_WF.clear();
  const double M = o.GradePrecision;
  // For a trigonometric net, the limit per √km depends on the grade. Otherwise it is 0.8·M·√n when
  // weighting by stations, or 4·M·√S. For example, M = 3 and S = 4 km give 24 mm.
  auto tolerance = [&](double s, int n) {
    double rs = std::sqrt(std::max(0.0, s));
    if (o.netType == 1) {
      switch (o.netGrade) {
        case 0:
          return 12 * M * rs;
        case 1:
          return 25 * rs;
        case 2:
          return 30 * rs;
        default:
          return 50 * rs;
      }
    }
    if (o.methodOfWeight == 0) return 0.8 * M * std::sqrt(std::max(0, n));
    return 4 * M * rs;
  };
  // Forward runs still without their backward run, by (from, to) in ASCII upper case, oldest
  // first: looking them up instead of scanning the pairs keeps pairing linear in the rows.
  std::map<std::pair<std::string, std::string>, std::deque<std::size_t>> unpaired;
  for (std::size_t r = 0; r < ADO_D.rowCount(); ++r) {
    std::string a = trim(ADO_D.asString(r, "this"));
    std::string b = trim(ADO_D.asString(r, "that"));
    std::optional<double> dh = ADO_D.asFloat(r, "dh");
    if (a.empty() || b.empty() || !dh) {
      addMsg(res.messages, "单程高差第" + std::to_string(r + 1) + "行缺少点名或高差,未参与配对",
             MsgColor::Red);
      continue;
    }
    double s = ADO_D.asFloat(r, "s").value_or(0);
    std::optional<double> n = ADO_D.asFloat(r, "n");
    // The backward run pairs with the first forward run (b, a) that has no backward run yet.
    std::optional<std::size_t> pair;
    // The lookup key is reversed. For runs A→B, A→B, B→A, the B→A run pairs with the first A→B and
    // the second stays unpaired.
    if (auto open = unpaired.find({upperCase(b), upperCase(a)});
        open != unpaired.end() && !open->second.empty()) {
      pair = open->second.front();
      open->second.pop_front();
    }
    if (!pair) {
      std::size_t w = ADO_WF.append();
      unpaired[{upperCase(a), upperCase(b)}].push_back(w);
      ADO_WF.setValue(w, "this", Value{a});
      ADO_WF.setValue(w, "that", Value{b});
      ADO_WF.setValue(w, "fore", Value{*dh});
      ADO_WF.setValue(w, "dh", Value{*dh});
      ADO_WF.setValue(w, "s", Value{s});
      if (n) ADO_WF.setValue(w, "n", Value{static_cast<long long>(std::lround(*n))});
      continue;
    }
    std::size_t w = *pair;
    double fore = *ADO_WF.asFloat(w, "fore");
    double sf = ADO_WF.asFloat(w, "s").value_or(0);
    double back = *dh;
    double sb = s;
    ADO_WF.setValue(w, "back", Value{back});
    double diff = (fore + back) * 1000;
    ADO_WF.setValue(w, "diff", Value{diff});
    double mean = (fore - back) / 2;
    bool weighted = sf > 0 && sb > 0;  // lengths of zero cannot weigh: plain mean then
    // Each run is weighted by the inverse of its length. For example, fore 1.000 over 1 km and
    // back -1.002 over 2 km give (1 + 0.501)/(1 + 0.5) = 1.00067, closer to the shorter run.
    if (o.adjustDataType == 1 && weighted) mean = (fore / sf - back / sb) / (1 / sb + 1 / sf);
    ADO_WF.setValue(w, "dh", Value{mean});
    double spair = sf;
    // With lengths 1 and 2 km, type 1 gives 1/(1 + 0.5) = 0.667 km and type 2 gives 1.5 km. Any
    // other type, or type 1 with a zero length, keeps the forward length.
    if (o.distanceType == 1 && weighted) {
      spair = 1 / (1 / sf + 1 / sb);
    } else if (o.distanceType == 2) {
      spair = (sf + sb) / 2;
    }
    ADO_WF.setValue(w, "s", Value{spair});
    // The tolerance uses the forward run's station count only.
    int nf = static_cast<int>(std::lround(ADO_WF.asFloat(w, "n").value_or(0)));
    double xa = tolerance(spair, nf);
    ADO_WF.setValue(w, "xa", Value{xa});
    ADO_WF.setValue(w, "cx", Value{std::string(std::fabs(diff) > xa ? "×" : "")});
  }
  // modh = √(Σ(diff²/S) / (4·count)) in mm per km, over pairs with a backward run and a positive
  // length. For example, one pair with diff 2 mm over 1 km gives √(4/4) = 1.
  double sum = 0;
  int count = 0;
  for (std::size_t w = 0; w < ADO_WF.rowCount(); ++w) {
    std::optional<double> diff = ADO_WF.asFloat(w, "diff");
    double s = ADO_WF.asFloat(w, "s").value_or(0);
    if (!diff || s <= 0) continue;
    sum += *diff * *diff / s;
    ++count;
  }
  modh = count > 0 ? std::sqrt(sum / 4 / count) : 0;
  res.modh = modh;
  res.pairCount = count;
  if (count == 0) {
    // No pair was compared, so no pair passed either.
    addMsg(res.messages, "没有往返测段,无往返高差可检查!");
    return res;
  }
  // The message turns red when the observed value exceeds the prior preMh1km.
  addMsg(res.messages,
         "往返测高差每千米偶然中误差:" + fmtFixed(modh, 2) + (modh > preMh1km ? ">" : "<") +
             fmtFixed(preMh1km, 2) + "mm",
         modh > preMh1km ? MsgColor::Red : MsgColor::Green);
  return res;
}

// Adjusts the table chosen by dataResource (0 for single runs, otherwise pairs). Every check runs
// before the first table is written, so a false return leaves the tables unchanged apart from the
// arrays reread by readdata. preMo > 0 scales the reported precisions; otherwise the posterior Mo
// is used.
bool THDM::hadjust(int dataResource, double preMo, MsgLines& out, Progress* progress) {
  // Cancelling is possible up to the moment results are written; the tables then stay as they were.
  auto goOn = [&](const char* stage) {
    if (!progress || progress->step(stage, 0, 0)) return true;
    addMsg(out, "平差已取消！", MsgColor::Red);
    return false;
  };
  if (!goOn("读取观测数据")) return false;
  MsgLines rd = readdata(dataResource == 0);
  out.insert(out.end(), rd.begin(), rd.end());
  const int points = static_cast<int>(pnt.size());
  // Known points are the tail of pnt, so nu is also the number of model columns.
  const int nu = points - sumknwnpnt;
  const int m = static_cast<int>(hdata.size());
  if (m == 0) {
    addMsg(out, "没有观测数据!", MsgColor::Red);
    return false;
  }
  // Every known point needs a height, and a height that passes checkHeight, before anything is
  // derived from it.
  for (int k = nu; k < points; ++k) {
    const double h = H[static_cast<std::size_t>(k)];
    if (!heightGiven[static_cast<std::size_t>(k)]) {
      addMsg(out, "已知点" + pnt[static_cast<std::size_t>(k)] + "没有高程!", MsgColor::Red);
      return false;
    }
    if (const std::string why = checkHeight("已知点" + pnt[static_cast<std::size_t>(k)] + "的高程", h);
        !why.empty()) {
      addMsg(out, ADO_H.title() + ": " + why + ",平差失败!", MsgColor::Red);
      return false;
    }
  }
  const Table& source = dataResource == 0 ? ADO_D : ADO_WF;
  for (const HSegment& s : hdata) {
    std::string why = checkHeight("高差", s.dh);
    if (why.empty()) why = checkFinite("距离", s.s);
    if (!why.empty()) {
      addMsg(out, source.title() + " 第" + std::to_string(s.row + 1) + "行: " + why + ",平差失败!",
             MsgColor::Red);
      return false;
    }
  }
  if (!goOn("计算近似高程")) return false;
  // Approximate heights carried along the segments outward from the known points, each segment
  // looked at once from either end: passes over the whole table would be quadratic in a long
  // line listed from its far end.
  std::vector<char> set = heightGiven;
  std::vector<std::vector<std::size_t>> segmentsAt(pnt.size());
  for (std::size_t i = 0; i < hdata.size(); ++i) {
    segmentsAt[static_cast<std::size_t>(hdata[i].this_)].push_back(i);
    segmentsAt[static_cast<std::size_t>(hdata[i].that)].push_back(i);
  }
  std::deque<std::size_t> reached;
  for (std::size_t k = 0; k < pnt.size(); ++k)
    if (set[k]) reached.push_back(k);
  while (!reached.empty()) {
    const std::size_t u = reached.front();
    reached.pop_front();
    for (std::size_t i : segmentsAt[u]) {
      const HSegment& s = hdata[i];
      const auto a = static_cast<std::size_t>(s.this_), b = static_cast<std::size_t>(s.that);
      const std::size_t v = a == u ? b : a;
      if (set[v]) continue;
      // Going along the segment, H[that] = H[this] + dh; going against it, subtract. For example,
      // H[a] = 10 and dh = 1.5 give H[b] = 11.5. A point takes its height from the first segment
      // that reaches it, and the other segments' mismatch goes into the misclosures below.
      H[v] = v == b ? H[a] + s.dh : H[b] - s.dh;
      set[v] = 1;
      reached.push_back(v);
    }
  }
  // Points never reached belong to a part of the network with no known point. They are listed five
  // per line.
  TStringList missing;
  for (int k = 0; k < nu; ++k) {
    if (!set[static_cast<std::size_t>(k)]) missing.push_back(pnt[static_cast<std::size_t>(k)]);
  }
  if (!missing.empty()) {
    addMsg(out, "近似高程尚未计算完:", MsgColor::Red);
    for (std::size_t i = 0; i < missing.size(); i += 5) {
      TStringList five(missing.begin() + static_cast<long>(i),
                       missing.begin() + static_cast<long>(std::min(missing.size(), i + 5)));
      addMsg(out, joinTexts(five, ","), MsgColor::Red);
    }
    return false;
  }
  // This check comes after the approximate heights, so a network of only known points is still
  // checked for reachability.
  if (nu == 0) {
    addMsg(out, "没有未知点,无需平差!", MsgColor::Red);
    return false;
  }
  const auto U = static_cast<std::size_t>(nu);
  const auto Mz = static_cast<std::size_t>(m);
  auto modelHeld = std::make_shared<LinearModel>(nu);
  LinearModel& model = *modelHeld;
  bool warnedN = false, warnedS = false;
  for (std::size_t i = 0; i < Mz; ++i) {
    const HSegment& s = hdata[i];
    // Qtype 1 weights by 1/n, 2 by 1/S and 3 by 1/S². A zero count or length keeps weight 1 and
    // warns once, and the adjustment then stops before solving.
    double w = 1;
    if (Qtype == 1) {
      if (s.n == 0) {
        if (!warnedN) addMsg(out, "错误:测站数为零,但要求以测站数定权!", MsgColor::Red);
        warnedN = true;
      } else {
        w = 1.0 / s.n;
      }
    } else {
      if (s.s == 0) {
        if (!warnedS) addMsg(out, "错误:距离为零,但要求以距离定权!", MsgColor::Red);
        warnedS = true;
      } else {
        w = Qtype == 3 ? 1 / (s.s * s.s) : 1 / s.s;
      }
    }
    // The observation is the misclosure dh − (H[that] − H[this]) of the approximate heights, so
    // the solution x holds corrections to H.
    addHeightDifferenceRow(
        model, s.this_, s.that, nu,
        s.dh - (H[static_cast<std::size_t>(s.that)] - H[static_cast<std::size_t>(s.this_)]), w);
  }
  // A segment without its weight cannot be adjusted: stop before any result is written.
  if (warnedN || warnedS) return false;
  if (!goOn("解算法方程")) return false;
  std::shared_ptr<LeastSquaresSolver> solver;
  // Both solvers share the LeastSquaresSolver interface, which the later cofactor calls and
  // levelQuality rely on.
  if (useDenseSolver)
    solver = std::make_shared<DenseLeastSquares>();
  else
    solver = std::make_shared<SparseLeastSquares>();
  const LeastSquaresResult solution = solver->solve(model);
  if (!solution.ok()) {
    addMsg(out, solveFailureText(solution, dataResource == 0 ? ADO_D : ADO_WF), MsgColor::Red);
    return false;
  }
  // dof is observations minus unknowns. For example, 10 segments, 6 points and 2 known points give
  // 10 + 2 − 6 = 6. With no redundancy, Mo falls back to modh.
  const int dof = m + sumknwnpnt - points;
  const double newMo = dof > 0 ? std::sqrt(solution.weightedSquareSum / dof) * 1000 : modh;
  // All results are checked to be finite before anything is written, so an overflow leaves the
  // tables as they were.
  bool finite = std::isfinite(newMo);
  for (std::size_t j = 0; j < U && finite; ++j) finite = std::isfinite(H[j] + solution.x[j]);
  for (double v : solution.residuals) finite = finite && std::isfinite(v);
  if (!finite) {
    addMsg(out, "平差结果溢出(不是有限数值),请检查高差与距离!", MsgColor::Red);
    return false;
  }
  if (!goOn("精度评定")) return false;
  mo = newMo;
  addMsg(out, "水准平差完成!");
  addMsg(out, "水准点数(已知/未知):" + num(sumknwnpnt) + "/" + num(nu) + "  观测数:" + num(m));
  addMsg(out, "验后单位权中误差:Mo=" + fmtFixed(mo, 4) + "mm/" + (Qtype == 1 ? "站" : "km"));
  const double mop = preMo > 0 ? preMo : mo;

  // Only the known points stay; the results are written after them.
  ADO_H.deleteRows([this](std::size_t r) { return !isKnownRow(r); });
  for (std::size_t j = 0; j < U; ++j) {
    H[j] += solution.x[j];
    // Each point's error is mop·√Qjj from the solver's inverse of the normal matrix.
    mh[j] = mop * std::sqrt(std::max(0.0, solver->cofactor(static_cast<int>(j), static_cast<int>(j))));
    std::size_t r = ADO_H.append();
    ADO_H.setValue(r, "pntname", Value{pnt[j]});
    ADO_H.setValue(r, "H", Value{H[j]});
    ADO_H.setValue(r, "mh", Value{mh[j]});
  }
  Table& src = dataResource == 0 ? ADO_D : ADO_WF;
  for (std::size_t i = 0; i < Mz; ++i) {
    const HSegment& s = hdata[i];
    const int row = static_cast<int>(i);
    // Cofactor of the adjusted height difference: bᵢ·Qxx·bᵢᵀ.
    const double q =
        solver->cofactorOf(model.rowIndex(row), model.rowCoef(row), model.rowIndex(row), model.rowCoef(row));
    const double v = solution.residuals[i];
    // Residuals go back to each segment's own source row (s.row), not to position i, because rows
    // skipped by readdata have no segment.
    src.setValue(s.row, "v", Value{v});
    src.setValue(s.row, "dh_", Value{s.dh + v});
    src.setValue(s.row, "mh_", Value{roundTo(2, mop * std::sqrt(std::max(0.0, q)))});
  }
  // The shared pointers keep the model and solver alive for levelQuality. The prior sigma is
  // stored in metres.
  last = {modelHeld, solver, solution.residuals, dof, (preMo > 0 ? preMo : preMh1km) / 1000.0, nu};
  return true;
}

// Returns only the options when nothing has been solved. Observation labels and point names are
// read from the current pnt and hdata, so they match the stored solution only while those are the
// arrays of the last hadjust.
NetworkQuality levelQuality(const THDM& dm, const QualityOptions& options) {
  const THDM::LastSolution& l = dm.last;
  if (!l.solver || !l.model) {
    NetworkQuality empty;
    empty.options = options;
    return empty;
  }
  NetworkQuality q = solvedModelQuality(*l.model, *l.solver, l.residuals, l.degreesOfFreedom, l.priorSigma0,
                                        options, consecutiveUnknowns(l.unknownPoints, 1));
  for (const HSegment& s : dm.hdata) {
    q.observations.push_back(dm.pnt[static_cast<std::size_t>(s.this_)] + "-" +
                             dm.pnt[static_cast<std::size_t>(s.that)] + ",dh=" + fmtFixed(s.dh, 5));
    q.units.push_back("m");
  }
  for (int i = 0; i < l.unknownPoints; ++i) q.pointNames.push_back(dm.pnt[static_cast<std::size_t>(i)]);
  q.coordinateUnit = "m";
  return q;
}

MsgLines levelQualityCommand(const THDM& dm, const QualityOptions& options) {
  return qualityMessages(levelQuality(dm, options));
}

// A datum defect names the undetermined point, and bad input names the segment with its source
// row. Anything else gets the generic inversion message.
std::string THDM::solveFailureText(const LeastSquaresResult& failure, const Table& source) const {
  if (failure.failure == SolveFailure::datumDefect && failure.unknown >= 0 &&
      static_cast<std::size_t>(failure.unknown) < pnt.size())
    return undeterminedHeightText(pnt[static_cast<std::size_t>(failure.unknown)]);
  if (failure.failure == SolveFailure::badInput && failure.row >= 0 &&
      static_cast<std::size_t>(failure.row) < hdata.size()) {
    const HSegment& s = hdata[static_cast<std::size_t>(failure.row)];
    return source.title() + " 第" + std::to_string(s.row + 1) + "行测段" +
           pnt[static_cast<std::size_t>(s.this_)] + "-" + pnt[static_cast<std::size_t>(s.that)] +
           "的高差或权无效(距离、测站数须为正),平差失败!";
  }
  return "矩阵求逆失败!";
}

// dh is the re-survey minus the original in mm. The tolerance is torK·√base·preMh1km, where base
// is the station count for Qtype 1 and the km length otherwise. For example, torK 2, 4 km and
// preMh1km 2 give 8 mm. Rows missing either height difference are left untouched, and okNoDisplay
// leaves passing rows blank.
void THDM::comPdh(double torK, bool okNoDisplay) {
  for (std::size_t r = 0; r < ADO_dhr.rowCount(); ++r) {
    std::optional<double> dh0 = ADO_dhr.asFloat(r, "dh0"), dh1 = ADO_dhr.asFloat(r, "dh1");
    if (!dh0 || !dh1) continue;
    const double dh = (*dh1 - *dh0) * 1000;
    const double base =
        Qtype == 1 ? ADO_dhr.asFloat(r, "n").value_or(0) : ADO_dhr.asFloat(r, "s").value_or(0);
    const double tor = torK * std::sqrt(std::max(0.0, base)) * preMh1km;
    ADO_dhr.setValue(r, "dh", Value{dh});
    ADO_dhr.setValue(r, "tor", Value{tor});
    ADO_dhr.setValue(r, "cx", Value{std::string(std::fabs(dh) > tor ? "超限" : (okNoDisplay ? "" : "合限"))});
  }
}

// Uses only rows that have both heights. Without transform, hr is H1 and dh the plain difference
// in mm. With transform, shift is the mean H1 − H0 over stable points, or over all points when
// none is marked. For example, stable differences of 3 and 5 mm give a shift of 4 mm, so a point
// with 10 mm gets dh 6 and hr = H0 + 0.006.
void THDM::compH(bool transform) {
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < ADO_hr.rowCount(); ++r)
    if (ADO_hr.asFloat(r, "H0") && ADO_hr.asFloat(r, "H1")) rows.push_back(r);
  auto isStable = [&](std::size_t r) {
    const Value& v = ADO_hr.value(r, "pf");
    return std::holds_alternative<bool>(v) && std::get<bool>(v);
  };
  double shift = 0;
  if (transform) {
    bool anyStable = false;
    for (std::size_t r : rows) anyStable = anyStable || isStable(r);
    double sw = 0, swd = 0;
    for (std::size_t r : rows) {
      const double w = !anyStable || isStable(r) ? 1 : 0;
      sw += w;
      swd += w * (*ADO_hr.asFloat(r, "H1") - *ADO_hr.asFloat(r, "H0"));
    }
    shift = sw > 0 ? swd / sw : 0;
  }
  for (std::size_t r : rows) {
    const double h0 = *ADO_hr.asFloat(r, "H0"), h1 = *ADO_hr.asFloat(r, "H1");
    if (!transform) {
      ADO_hr.setValue(r, "hr", Value{h1});
      ADO_hr.setValue(r, "dh", Value{(h1 - h0) * 1000});
    } else {
      const double dh = roundTo(2, (h1 - h0 - shift) * 1000);
      ADO_hr.setValue(r, "dh", Value{dh});
      ADO_hr.setValue(r, "hr", Value{roundTo(4, h0 + dh / 1000)});
    }
  }
}

// Copies each height of ADO_H into H1 of the row with the same name. With existspnt, only rows
// already present are updated. A new row is numbered with the row count after it is appended.
void THDM::copyHtoComp(bool existspnt) {
  for (std::size_t r = 0; r < ADO_H.rowCount(); ++r) {
    const std::string name = trim(ADO_H.asString(r, "pntname"));
    std::optional<double> h = ADO_H.asFloat(r, "H");
    if (name.empty() || !h) continue;
    std::optional<std::size_t> row = ADO_hr.find("pntname", Value{name});
    if (!row) {
      if (existspnt) continue;
      row = ADO_hr.append();
      ADO_hr.setValue(*row, "num", Value{static_cast<long long>(ADO_hr.rowCount())});
      ADO_hr.setValue(*row, "pntname", Value{name});
    }
    ADO_hr.setValue(*row, "H1", Value{*h});
  }
}

// Drops rows lacking either height, then renumbers the rest from 1.
void THDM::tidyComparePoints() {
  ADO_hr.deleteRows([this](std::size_t r) { return !ADO_hr.asFloat(r, "H0") || !ADO_hr.asFloat(r, "H1"); });
  for (std::size_t r = 0; r < ADO_hr.rowCount(); ++r)
    ADO_hr.setValue(r, "num", Value{static_cast<long long>(r + 1)});
}

std::vector<Table*> THDM::adosToSave() { return {&ADO_H, &ADO_D, &ADO_WF, &ADO_hr, &ADO_dhr}; }

std::string undeterminedHeightText(const std::string& point) {
  return "点" + point + "的高程无法由已知点确定,平差失败!";
}

// The indices are clamped so the name tables cannot be read out of range. Qtype becomes w + 1,
// which is the 1/2/3 coding hadjust reads. The outcome of hadjust shows only in the messages, and
// their texts are also copied to AdjustingInfo.
MsgLines adjustNet(THDM& dm, const LevelOptions& o, Progress* progress) {
  MsgLines out;
  static const char* const kWeights[] = {"1/n", "1/S", "1/S/S"};
  static const char* const kData[] = {"单程高差", "往返测高差加权平均值", "往返测高差平均值"};
  int w = std::clamp(o.methodOfWeight, 0, 2);
  int d = std::clamp(o.adjustDataType, 0, 2);
  addMsg(out, std::string("水准网等级：") + gradeName(o.netGrade));
  addMsg(out, std::string("水准网类型：") + (o.netType == 1 ? "三角高程网" : "几何水准网"));
  addMsg(out, std::string("定权方式：") + kWeights[w]);
  addMsg(out, std::string("平差数据采用") + kData[d]);
  dm.Qtype = static_cast<std::uint8_t>(w + 1);
  dm.AdjustingInfo.clear();
  double preMo = o.instType ? o.drawDatatype : 0;
  dm.hadjust(d, preMo, out, progress);
  for (const MsgLine& l : out) dm.AdjustingInfo.push_back(l.text);
  return out;
}

}  // namespace orvik
