/*
 * Holds the road's tables and turns either intersection-point definition into the element table,
 * then walks the elements to give coordinates, azimuths, chainages and stationing.
 * transform_elmDef is the entry point: it picks the source, runs its checks, converts, appends a
 * closing row, recalculates every element and rewrites the stationing texts. The intersection path
 * runs buildJDCalTable, calJDAngles, calJDCurves and calJDChainages in that order into
 * ado_roadcal, guarded by workCalculated; the highway path runs calHwjd, its checks and then
 * hwjdToElements. The chain table turns stationing texts into continuous chainage and back, and
 * prepairCHNDef derives its length, dk and kin columns.
 */
#include "projects/road/road_dm.h"

#include <cmath>
#include <optional>

#include "alignment/jd_curve.h"
#include "base/angles.h"
#include "base/text_helpers.h"

namespace orvik {

namespace {

// Texts written into the element table's linetype and LR columns.
constexpr const char* kStraight = "直线";
constexpr const char* kArc = "圆曲";
constexpr const char* kSpiral = "缓曲";
constexpr const char* kLeft = "左";
constexpr const char* kRight = "右";

FieldDef floatField(const char* name, const char* caption, const char* display = "") {
  return makeField(name, FieldType::Float, caption, display);
}

std::optional<double> cell(const Table& t, std::size_t row, std::string_view field) {
  return t.asFloat(row, field);
}
// An empty cell reads as the fallback, 0 unless given.
double cellOr(const Table& t, std::size_t row, std::string_view field, double fallback = 0.0) {
  return t.asFloat(row, field).value_or(fallback);
}
// A length or radius counts as given only when it is there and not 0.
bool given(const Table& t, std::size_t row, std::string_view field) {
  // A 0 counts as missing, so a zero length is recomputed from the angle rather than kept.
  const std::optional<double> v = t.asFloat(row, field);
  return v && *v != 0.0;
}

double azimuthOf(coor_2 a, coor_2 b) { return inverseProblem(a, b).second; }

// Decimal degrees into (−180°, 180°].
double halfTurnDeg(double a) {
  // 350 becomes −10, −190 becomes 170, and 180 stays 180.
  a = std::fmod(a, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  return a;
}

Tcurvetype kindOfRow(const Table& elm, std::size_t row) {
  // Any code other than 1 or 2 reads as a straight.
  switch (curveTypeOf(elm.asString(row, "linetype"))) {
    case 2:
      return Tcurvetype::spiral;
    case 1:
      return Tcurvetype::arc;
    default:
      return Tcurvetype::beeline;
  }
}

std::string rowName(const Table& t, std::size_t row, std::string_view field) {
  const std::string n = t.asString(row, field);
  // Unnamed rows are called by their one-based row number.
  return n.empty() ? "第" + std::to_string(row + 1) + "行" : n;
}

}  // namespace

double oneTurn(double a) {
  // fmod keeps the sign of the input, so negative angles are shifted up by a full turn.
  a = std::fmod(a, 2.0 * kPi);
  if (a < 0.0) a += 2.0 * kPi;
  // Adding 2π to a tiny negative value can round to exactly 2π, which is mapped to 0 so the range
  // stays [0, 2π).
  return a >= 2.0 * kPi ? 0.0 : a;
}

const char* controlLetter(Tcurvetype t) {
  switch (t) {
    case Tcurvetype::arc:
      return "Y";
    case Tcurvetype::spiral:
      return "H";
    case Tcurvetype::beeline:
      break;
  }
  // Straights and anything unknown give "Z".
  return "Z";
}

ParsedChainage parseChainage(std::string_view text) {
  const std::string t = trim(text);
  ParsedChainage p;
  // The name is everything up to and including the last K, in either case; for example
  // "DK12+345.6" gives the name "DK" and the rest "12+345.6".
  const std::size_t k = t.find_last_of("Kk");
  std::string rest = t;
  if (k != std::string::npos) {
    p.name = t.substr(0, k + 1);
    // Longer prefixes keep only their last five characters.
    if (p.name.size() > 5) p.name = p.name.substr(p.name.size() - 5);
    rest = t.substr(k + 1);
  }
  // Only the first '+' is removed, so "12+345.6" reads as 12345.6.
  if (const std::size_t plus = rest.find('+'); plus != std::string::npos) rest.erase(plus, 1);
  // A rest that is not a number gives 0.
  p.value = parseFloat(rest).value_or(0.0);
  return p;
}

// No '+' is put back: the name "K" with 12345.6 gives "K12345.6000".
std::string formatChainage(const std::string& name, double metres) { return name + fmtFixed(metres, 4); }

double innerChainage(const Table& chains, std::string_view text, bool ignoreNames) {
  const ParsedChainage p = parseChainage(text);
  // The first chain whose after-break range [K2, K2 + length] holds the value wins; with K2 1000,
  // length 500 and kin 980, "K1200" gives 980 + 200 = 1180.
  for (std::size_t r = 0; r < chains.rowCount(); ++r) {
    const double k2 = cellOr(chains, r, "K2"), length = cellOr(chains, r, "length");
    if (p.value < k2 || p.value > k2 + length) continue;
    // Unless names are ignored, the chain name must match the text's name as well.
    if (!ignoreNames && !sameText(chains.asString(r, "K2C"), p.name)) continue;
    return cellOr(chains, r, "kin") + p.value - k2;
  }
  // −1 means no chain holds the text; callers test for a negative result.
  return -1.0;
}

std::string outerChainage(const Table& chains, double x) {
  // Without chains the continuous chainage is shown as a plain number.
  if (chains.empty()) return fmtFixed(x, 4);
  // A chainage outside every chain is extrapolated from the last chain.
  std::size_t use = chains.rowCount() - 1;
  for (std::size_t r = 0; r < chains.rowCount(); ++r) {
    const double kin = cellOr(chains, r, "kin"), length = cellOr(chains, r, "length");
    // Both ends are inclusive, so a chainage on a break goes to the earlier chain.
    if (x >= kin && x <= kin + length) {
      use = r;
      break;
    }
  }
  return formatChainage(chains.asString(use, "K2C"),
                        x + cellOr(chains, use, "K2") - cellOr(chains, use, "kin"));
}

// The field names set here are the names every reader and writer in this code looks up.
TroadDM::TroadDM() {
  ADO_i.addField("num", FieldType::Integer, "序");
  ADO_i.addField(makeField("chnOuter", FieldType::String, "里程").withWidth(16));
  ADO_i.addField(floatField("Chainage", "连续里程", "###0.0000"));
  ADO_i.addField(floatField("Height", "高程", "###0.0000"));
  ADO_i.addField(floatField("R", "竖曲线半径"));
  ADO_i.addField(floatField("i", "坡度", "0.00000"));
  ADO_i.addField(floatField("slope", "坡长", "###0.0000"));
  ADO_i.addField(floatField("di", "", "0.00000"));
  for (const char* f : {"CS", "CE", "Hc", "Cc"}) ADO_i.addField(floatField(f, "", "###0.0000"));
  // Columns that are not used or only scratch space are kept in the file but not shown.
  ADO_i.addField(floatField("ds", "").withHidden());

  ado_RoadJD.addField("num", FieldType::Integer, "序");
  ado_RoadJD.addField(makeField("jdName", FieldType::String, "交点名").withWidth(12));
  ado_RoadJD.addField(floatField("X", "交点X", "###0.0000"));
  ado_RoadJD.addField(floatField("Y", "交点Y", "###0.0000"));
  ado_RoadJD.addField(floatField("R", "曲线半径"));
  ado_RoadJD.addField(floatField("L1", "缓曲"));
  ado_RoadJD.addField(floatField("L2", "第二缓曲"));
  ado_RoadJD.addField(floatField("ds", "").withHidden());

  ado_roadcal.addField(makeField("jdName", FieldType::String, "交点名").withWidth(12));
  ado_roadcal.addField(floatField("X", "交点X", "###0.0000"));
  ado_roadcal.addField(floatField("Y", "交点Y", "###0.0000"));
  ado_roadcal.addField(floatField("direction", "首切方位", "##0.000000"));
  ado_roadcal.addField(floatField("angle", "转角", "##0.000000"));
  ado_roadcal.addField(floatField("R", "曲线半径"));
  ado_roadcal.addField(floatField("L1", "缓曲"));
  ado_roadcal.addField(floatField("T", "切线长", "###0.0000"));
  ado_roadcal.addField(floatField("L", "曲线长", "###0.0000"));
  ado_roadcal.addField(floatField("L2", "第二缓曲"));
  ado_roadcal.addField(floatField("T2", "第二切线长", "###0.0000"));
  for (const char* f : {"zhX", "zhY", "hzX", "hzY"}) ado_roadcal.addField(floatField(f, "", "###0.0000"));
  ado_roadcal.addField(floatField("zhC", "ZH内链", "###0.0000"));
  ado_roadcal.addField(floatField("hzC", "HZ内链", "###0.0000"));

  ADO_hwjd.addField("num", FieldType::Integer, "序");
  ADO_hwjd.addField(makeField("JDname", FieldType::String, "交点号").withWidth(12));
  ADO_hwjd.addField(floatField("JDX", "交点坐标X(N)", "###0.0000"));
  ADO_hwjd.addField(floatField("JDY", "交点坐标Y(E)", "###0.0000"));
  ADO_hwjd.addField(makeField("JDCOuter", FieldType::String, "交点桩号K").withWidth(16));
  ADO_hwjd.addField(floatField("angle", "转角", "##0.000000"));
  ADO_hwjd.addField(floatField("R", "半径R"));
  ADO_hwjd.addField(floatField("LS1", "缓曲Ls1"));
  ADO_hwjd.addField(floatField("LS2", "缓曲Ls2"));
  ADO_hwjd.addField(floatField("A1", "缓曲参数A1"));
  ADO_hwjd.addField(floatField("A2", "缓曲参数A2"));
  ADO_hwjd.addField(floatField("T1", "切线长T1", "###0.0000"));
  ADO_hwjd.addField(floatField("T2", "切线长T2", "###0.0000"));
  ADO_hwjd.addField(floatField("L", "曲线长L", "###0.0000"));
  ADO_hwjd.addField(floatField("BL", "夹直线长度", "###0.0000"));
  ADO_hwjd.addField(floatField("TS", "第一缓曲起点T.S.", "###0.0000"));
  ADO_hwjd.addField(floatField("SC", "缓终或圆起S.C.", "###0.0000"));
  ADO_hwjd.addField(floatField("CS", "第二缓曲起点C.S.", "###0.0000"));
  ADO_hwjd.addField(floatField("ST", "第二缓曲终点S.T.", "###0.0000"));
  ADO_hwjd.addField(floatField("JDL", "交点间距", "###0.0000"));
  ADO_hwjd.addField(floatField("azimuth", "计算方位角", "##0.000000"));
  ADO_hwjd.addField(floatField("Xa", "ZHx", "###0.0000"));
  ADO_hwjd.addField(floatField("Ya", "ZHy", "###0.0000"));
  ADO_hwjd.addField(floatField("Xb", "HYx", "###0.0000"));
  ADO_hwjd.addField(floatField("Yb", "HYy", "###0.0000"));
  ADO_hwjd.addField(floatField("AzimB", "HY方位", "##0.000000"));
  ADO_hwjd.addField(floatField("Xc", "YHx", "###0.0000"));
  ADO_hwjd.addField(floatField("Yc", "YHy", "###0.0000"));
  ADO_hwjd.addField(floatField("azimC", "YH方位", "##0.000000"));
  ADO_hwjd.addField(floatField("Xd", "HZx", "###0.0000"));
  ADO_hwjd.addField(floatField("Yd", "HZy", "###0.0000"));
  ADO_hwjd.addField(floatField("Schn", "里程").withHidden());
  ADO_hwjd.addField(floatField("Se", "偏距").withHidden());
  ADO_hwjd.addField(makeField("RightE", FieldType::String, "左右侧").withHidden());
  ADO_hwjd.addField(floatField("JDC", "交点连续桩号K", "###0.0000"));

  ado_elm.addField("num", FieldType::Integer, "序");
  ado_elm.addField(makeField("crvname", FieldType::String, "曲线名称").withWidth(12));
  ado_elm.addField(makeField("Tp", FieldType::String, "曲控点"));
  ado_elm.addField(floatField("X", "", "###0.0000"));
  ado_elm.addField(floatField("Y", "", "###0.0000"));
  ado_elm.addField(floatField("b", "切线方位", "##0.000000"));
  ado_elm.addField(floatField("R", "半径"));
  ado_elm.addField(floatField("S", "曲线长度", "###0.0000"));
  ado_elm.addField(makeField("chnOuter", FieldType::String, "里程").withWidth(16));
  ado_elm.addField(makeField("linetype", FieldType::String, "线形"));
  ado_elm.addField(makeField("LR", FieldType::String, "转向"));
  ado_elm.addField(floatField("angle", "转角", "##0.000000"));
  ado_elm.addField(floatField("Schn", "").withHidden());
  ado_elm.addField(floatField("Se", "").withHidden());
  ado_elm.addField(makeField("Side", FieldType::String, "").withHidden());
  ado_elm.addField(floatField("Chainage", "连续里程", "###0.0000"));

  ADO_Roadtl.addField(makeField("chainage", FieldType::String, "里程").withWidth(16));
  ADO_Roadtl.addField(floatField("e", "偏距", "###0.0000"));
  ADO_Roadtl.addField(floatField("X", "", "###0.0000"));
  ADO_Roadtl.addField(floatField("Y", "", "###0.0000"));
  ADO_Roadtl.addField(floatField("H", "", "###0.0000"));
  ADO_Roadtl.addField(floatField("chnIner", "连续里程", "###0.0000"));
  ADO_Roadtl.addField(makeField("memo", FieldType::String, "备注").withWidth(20));

  ADO_CHNdef.addField("num", FieldType::Integer, "断链桩");
  ADO_CHNdef.addField(floatField("K1", "断前里程", "###0.0000"));
  ADO_CHNdef.addField(makeField("K2C", FieldType::String, "断后链名"));
  ADO_CHNdef.addField(floatField("K2", "断后里程", "###0.0000"));
  ADO_CHNdef.addField(floatField("dk", "断链长度", "###0.0000"));
  ADO_CHNdef.addField(floatField("kin", "连续里程", "###0.0000"));
  ADO_CHNdef.addField(floatField("length", "后链长度", "###0.0000"));
}

std::vector<Table*> TroadDM::adosToSave() {
  // ado_roadcal is absent from the list; buildJDCalTable clears and rebuilds it from ado_RoadJD.
  return {&ADO_i, &ado_RoadJD, &ado_elm, &ADO_hwjd, &ADO_Roadtl, &ADO_CHNdef};
}

// ---------------------------------------------------------------- intersection-point method

void TroadDM::buildJDCalTable() {
  // Row k of the working table holds intersection point k + 1 and the azimuth of the leg arriving
  // at it, in d.mmss.
  ado_roadcal.clear();
  if (ado_RoadJD.empty()) return;
  coor_2 prev{cellOr(ado_RoadJD, 0, "X"), cellOr(ado_RoadJD, 0, "Y")};
  for (std::size_t r = 1; r < ado_RoadJD.rowCount(); ++r) {
    const coor_2 p{cellOr(ado_RoadJD, r, "X"), cellOr(ado_RoadJD, r, "Y")};
    const std::size_t c = ado_roadcal.append();
    ado_roadcal.setValue(c, "jdName", ado_RoadJD.asString(r, "jdName"));
    ado_roadcal.setValue(c, "X", p.x);
    ado_roadcal.setValue(c, "Y", p.y);
    for (const char* f : {"R", "L1"})
      if (auto v = cell(ado_RoadJD, r, f)) ado_roadcal.setValue(c, f, *v);
    const std::optional<double> l2 = cell(ado_RoadJD, r, "L2");
    // A blank second spiral length takes the first one's, which gives a symmetric curve.
    if (auto v = l2 ? l2 : cell(ado_RoadJD, r, "L1")) ado_roadcal.setValue(c, "L2", *v);
    ado_roadcal.setValue(c, "direction", radToDms(azimuthOf(prev, p)));
    prev = p;
  }
}

void TroadDM::calJDAngles() {
  // Runs from the last row down; each row gets the turn between its arriving leg and the next one.
  // Legs at 350° and 10° give −340°, folded to 20°. The last row gets no angle.
  for (std::size_t r = ado_roadcal.rowCount(); r-- > 1;) {
    const double a =
        dmsToDeg(cellOr(ado_roadcal, r, "direction")) - dmsToDeg(cellOr(ado_roadcal, r - 1, "direction"));
    ado_roadcal.setValue(r - 1, "angle", degToDms(halfTurnDeg(a)));
  }
}

void TroadDM::calJDCurves() {
  // The last row is the end point and has no curve, so it is dropped when there is more than one
  // row.
  if (ado_roadcal.rowCount() > 1) ado_roadcal.deleteRow(ado_roadcal.rowCount() - 1);
  for (std::size_t r = 0; r < ado_roadcal.rowCount(); ++r) {
    TJDTangent t;
    t.alpha = dmsToRad(cellOr(ado_roadcal, r, "angle"));
    t.R = cellOr(ado_roadcal, r, "R");
    t.l1 = cellOr(ado_roadcal, r, "L1");
    t.l2 = cellOr(ado_roadcal, r, "L2");
    // Rows that jdTangents refuses keep blank T, L and T2 and no ZH or HZ points.
    if (!jdTangents(t)) continue;
    ado_roadcal.setValue(r, "T", t.T1);
    ado_roadcal.setValue(r, "L", t.L);
    ado_roadcal.setValue(r, "T2", t.T2);
    const double dir = dmsToRad(cellOr(ado_roadcal, r, "direction"));
    const double out = dir + dmsToRad(cellOr(ado_roadcal, r, "angle"));
    const coor_2 jd{cellOr(ado_roadcal, r, "X"), cellOr(ado_roadcal, r, "Y")};
    // ZH lies T1 back along the arriving leg and HZ lies T2 forward along the leaving leg, whose
    // azimuth is the arriving one plus the turn.
    ado_roadcal.setValue(r, "zhX", jd.x - t.T1 * std::cos(dir));
    ado_roadcal.setValue(r, "zhY", jd.y - t.T1 * std::sin(dir));
    ado_roadcal.setValue(r, "hzX", jd.x + t.T2 * std::cos(out));
    ado_roadcal.setValue(r, "hzY", jd.y + t.T2 * std::sin(out));
  }
  // Ends of the tangent polygon: the start and end points unless they lie off the tangents.
  if (ado_RoadJD.empty() || ado_roadcal.empty()) return;
  const coor_2 start{cellOr(ado_RoadJD, 0, "X"), cellOr(ado_RoadJD, 0, "Y")};
  const std::size_t lastJD = ado_RoadJD.rowCount() - 1;
  const coor_2 end{cellOr(ado_RoadJD, lastJD, "X"), cellOr(ado_RoadJD, lastJD, "Y")};
  const double dir0 = dmsToRad(cellOr(ado_roadcal, 0, "direction"));
  const coor_2 zh{cellOr(ado_roadcal, 0, "zhX"), cellOr(ado_roadcal, 0, "zhY")};
  calFirstPnt = {start.x, start.y, dir0};
  // asin(sin(·)) folds the angle between the tangent and the direction to ZH into [−π/2, π/2];
  // from 0.5 rad (about 28.6°) up, the first point is put 100 m behind ZH on the tangent instead.
  if (std::fabs(std::asin(std::sin(azimuthOf(start, zh) - dir0))) >= 0.5)
    calFirstPnt = {zh.x - 100.0 * std::cos(dir0), zh.y - 100.0 * std::sin(dir0), dir0};
  const std::size_t last = ado_roadcal.rowCount() - 1;
  const double dirN =
      dmsToRad(cellOr(ado_roadcal, last, "direction")) + dmsToRad(cellOr(ado_roadcal, last, "angle"));
  const coor_2 hz{cellOr(ado_roadcal, last, "hzX"), cellOr(ado_roadcal, last, "hzY")};
  callastPnt = {end.x, end.y, dirN};
  // The same test at the end: an end point off the last tangent is replaced by a point 100 m past
  // HZ.
  if (std::fabs(std::asin(std::sin(azimuthOf(hz, end) - dirN))) >= 0.5)
    callastPnt = {hz.x + 100.0 * std::cos(dirN), hz.y + 100.0 * std::sin(dirN), dirN};
}

void TroadDM::calJDChainages() {
  // The first ZH sits at 10000; each curve adds its length L and each straight adds the distance
  // from the previous HZ. With L 200 and 150 m to the next ZH, the chainages run 10000, 10200,
  // 10350.
  double zhC = 10000.0;
  coor_2 prevHz;
  for (std::size_t r = 0; r < ado_roadcal.rowCount(); ++r) {
    const coor_2 zh{cellOr(ado_roadcal, r, "zhX"), cellOr(ado_roadcal, r, "zhY")};
    if (r > 0) zhC += pointDistance(prevHz, zh);
    const double hzC = zhC + cellOr(ado_roadcal, r, "L");
    ado_roadcal.setValue(r, "zhC", zhC);
    ado_roadcal.setValue(r, "hzC", hzC);
    prevHz = {cellOr(ado_roadcal, r, "hzX"), cellOr(ado_roadcal, r, "hzY")};
    zhC = hzC;
  }
  // Marks the working table as current, so jdToElements and checkJDCurves do not rebuild it.
  workCalculated = true;
}

void TroadDM::jdToElements() {
  // transform_elmDef clears the flag before converting, so a conversion always starts from fresh
  // values.
  if (!workCalculated) {
    buildJDCalTable();
    calJDAngles();
    calJDCurves();
    calJDChainages();
  }
  ado_elm.clear();
  // Needs a start and an end point and at least one curve row.
  if (ado_RoadJD.rowCount() < 2 || ado_roadcal.empty()) return;
  const coor_2 start{cellOr(ado_RoadJD, 0, "X"), cellOr(ado_RoadJD, 0, "Y")};
  const double dir0 = dmsToRad(cellOr(ado_roadcal, 0, "direction"));
  const coor_2 zh1{cellOr(ado_roadcal, 0, "zhX"), cellOr(ado_roadcal, 0, "zhY")};
  const double toZh = pointDistance(start, zh1);
  // The start lies behind ZH when ZH is ahead of it along the tangent; with ZH 120 m ahead the
  // start chainage is 10000 − 120 = 9880.
  const bool behind = std::cos(azimuthOf(start, zh1) - dir0) >= 0.0;
  double p = cellOr(ado_roadcal, 0, "zhC") + (behind ? -toZh : toZh);
  int num = 0;
  // Rows are numbered in order of adding; R and S are written only when given.
  auto add = [&](const std::string& name, const char* type, std::optional<double> R,
                 std::optional<double> S) {
    const std::size_t e = ado_elm.append();
    ado_elm.setValue(e, "num", static_cast<long long>(++num));
    ado_elm.setValue(e, "crvname", name);
    ado_elm.setValue(e, "linetype", std::string(type));
    if (R) ado_elm.setValue(e, "R", *R);
    if (S) ado_elm.setValue(e, "S", *S);
    return e;
  };
  coor_2 hz = start;
  for (std::size_t r = 0; r < ado_roadcal.rowCount(); ++r) {
    const std::string name = ado_roadcal.asString(r, "jdName");
    const double R = cellOr(ado_roadcal, r, "R");
    const double angle = dmsToRad(cellOr(ado_roadcal, r, "angle"));
    // The straight from the start or the previous HZ up to this ZH.
    const std::size_t line = add(name, kStraight, std::nullopt, cellOr(ado_roadcal, r, "zhC") - p);
    if (r == 0) {
      ado_elm.setValue(line, "X", start.x);
      ado_elm.setValue(line, "Y", start.y);
      ado_elm.setValue(line, "b", radToDms(oneTurn(dir0)));
      ado_elm.setValue(line, "Chainage", cellOr(ado_RoadJD, 0, "R"));
    }
    // The entry spiral starts at radius 0; its LR cell carries the turn side, which later rows of
    // the group take over through turnOfRow.
    const std::size_t entry = add(name, kSpiral, 0.0, cellOr(ado_roadcal, r, "L1"));
    ado_elm.setValue(entry, "LR", std::string(angle < 0.0 ? kLeft : kRight));
    const std::size_t arc = add(name, kArc, R, std::nullopt);
    // The arc gets no length and the whole group's turn as a negative angle, from which
    // recalcElements takes off the spirals' share to find the arc length.
    ado_elm.setValue(arc, "angle", -std::fabs(radToDms(angle)));
    // The exit spiral carries the arc radius at its start.
    add(name, kSpiral, R, cellOr(ado_roadcal, r, "L2"));
    p = cellOr(ado_roadcal, r, "hzC");
    hz = {cellOr(ado_roadcal, r, "hzX"), cellOr(ado_roadcal, r, "hzY")};
  }
  const std::size_t lastJD = ado_RoadJD.rowCount() - 1;
  const coor_2 end{cellOr(ado_RoadJD, lastJD, "X"), cellOr(ado_RoadJD, lastJD, "Y")};
  // The closing straight runs from the last HZ to the end point.
  add(ado_RoadJD.asString(lastJD, "jdName"), kStraight, std::nullopt, pointDistance(hz, end));
}

MsgLines TroadDM::checkJDCurves() {
  MsgLines out;
  const std::size_t n = ado_RoadJD.rowCount();
  // With fewer than two points there is nothing to check or convert.
  if (n < 2) {
    addMsg(out, "交点法定义表至少需要起点和终点两行", MsgColor::Red);
    return out;
  }
  for (std::size_t r = 1; r < n; ++r) {
    const coor_2 a{cellOr(ado_RoadJD, r - 1, "X"), cellOr(ado_RoadJD, r - 1, "Y")};
    const coor_2 b{cellOr(ado_RoadJD, r, "X"), cellOr(ado_RoadJD, r, "Y")};
    if (pointDistance(a, b) < 1e-6)
      addMsg(out, "交点" + rowName(ado_RoadJD, r, "jdName") + "与前一点重合", MsgColor::Red);
  }
  // Coincident points stop the checks before any azimuth of a zero-length leg is used.
  if (!out.empty()) return out;
  if (!workCalculated) {
    buildJDCalTable();
    calJDAngles();
    calJDCurves();
    calJDChainages();
  }
  for (std::size_t r = 0; r < ado_roadcal.rowCount(); ++r) {
    const std::string name = rowName(ado_roadcal, r, "jdName");
    const double R = cellOr(ado_roadcal, r, "R"), l1 = cellOr(ado_roadcal, r, "L1"),
                 l2 = cellOr(ado_roadcal, r, "L2");
    const double alpha = std::fabs(dmsToRad(cellOr(ado_roadcal, r, "angle")));
    // A radius that is not above 0, NaN included, skips the remaining checks for that curve.
    if (!(R > 0.0)) {
      addMsg(out, "交点" + name + "的曲线半径必须大于0", MsgColor::Red);
      continue;
    }
    if (l1 < 0.0 || l2 < 0.0) addMsg(out, "交点" + name + "的缓和曲线长不能为负", MsgColor::Red);
    if (alpha < 1e-12) {
      addMsg(out, "交点" + name + "的转角为0，无法设置曲线", MsgColor::Red);
      continue;
    }
    // Each spiral turns by its length over 2R; with R 100 and both spirals 60 m that is 0.6 rad
    // (about 34.4°), so a turn of 30° leaves a negative arc.
    if ((l1 + l2) / (2.0 * R) > alpha)
      addMsg(out, "交点" + name + "的缓和曲线切线角之和大于转角，圆曲线长度为负", MsgColor::Red);
    if (r + 1 < ado_roadcal.rowCount()) {
      const coor_2 jd{cellOr(ado_roadcal, r, "X"), cellOr(ado_roadcal, r, "Y")};
      const coor_2 next{cellOr(ado_roadcal, r + 1, "X"), cellOr(ado_roadcal, r + 1, "Y")};
      // Two curves overlap when this curve's T2 plus the next curve's T1 is longer than the
      // distance between their points.
      if (pointDistance(jd, next) < cellOr(ado_roadcal, r, "T2") + cellOr(ado_roadcal, r + 1, "T") - 1e-6)
        addMsg(out,
               "交点" + name + "与交点" + rowName(ado_roadcal, r + 1, "jdName") +
                   "的曲线重叠（切线长之和大于交点间距）",
               MsgColor::Red);
    }
  }
  if (!ado_roadcal.empty()) {
    const coor_2 start{cellOr(ado_RoadJD, 0, "X"), cellOr(ado_RoadJD, 0, "Y")};
    // The start must lie at least the first tangent length before the first curve's point.
    if (pointDistance(start, {cellOr(ado_roadcal, 0, "X"), cellOr(ado_roadcal, 0, "Y")}) <
        cellOr(ado_roadcal, 0, "T") - 1e-6)
      addMsg(out, "起点位于第一条曲线的切线长之内", MsgColor::Red);
    const std::size_t last = ado_roadcal.rowCount() - 1, end = n - 1;
    // Likewise the end must lie at least T2 past the last curve's point.
    if (pointDistance({cellOr(ado_RoadJD, end, "X"), cellOr(ado_RoadJD, end, "Y")},
                      {cellOr(ado_roadcal, last, "X"), cellOr(ado_roadcal, last, "Y")}) <
        cellOr(ado_roadcal, last, "T2") - 1e-6)
      addMsg(out, "终点位于最后一条曲线的切线长之内", MsgColor::Red);
  }
  return out;
}

// ---------------------------------------------------------------- highway method

namespace {

// Radii at A and D of an incomplete spiral: a spiral parameter that does not belong to a full
// spiral joins the neighbouring curve's radius.
double hwjdSpiralRadius(double ls, double A, double R, double neighbourR) {
  // No spiral means no change of radius; a spiral whose A²/R matches its length within 0.01, or
  // with no A, is full and starts at radius 0. With R 400, ls 100 and A 200, A²/R is 100, so 0.
  if (ls <= 0.0) return R;
  if (A <= 0.0 || std::fabs(A * A / R - ls) <= 0.01) return 0.0;
  // Otherwise the spiral joins the neighbouring curve and starts at that curve's radius.
  return neighbourR;
}

}  // namespace

void TroadDM::calHwjd(bool autoA) {
  Table& t = ADO_hwjd;
  const std::size_t n = t.rowCount();
  if (n < 2) return;
  auto jd = [&](std::size_t r) { return coor_2{cellOr(t, r, "JDX"), cellOr(t, r, "JDY")}; };
  // Row r gets the azimuth and length of the leg from point r to point r + 1.
  for (std::size_t r = n - 1; r-- > 0;) {
    const auto [d, az] = inverseProblem(jd(r), jd(r + 1));
    t.setValue(r, "azimuth", radToDms(az));
    t.setValue(r, "JDL", d);
  }
  // Turns exist only at the inner points; the first and last rows get none.
  for (std::size_t r = 1; r + 1 < n; ++r)
    t.setValue(
        r, "angle",
        degToDms(halfTurnDeg(dmsToDeg(cellOr(t, r, "azimuth")) - dmsToDeg(cellOr(t, r - 1, "azimuth")))));
  // The first inner point's chainage is the start's chainage plus the first leg.
  double q = cellOr(t, 0, "JDC") + cellOr(t, 0, "JDL");
  for (std::size_t r = 1; r + 1 < n; ++r) {
    t.setValue(r, "JDC", q);
    const double R = cellOr(t, r, "R"), ls1 = cellOr(t, r, "LS1"), ls2 = cellOr(t, r, "LS2");
    double a1 = cellOr(t, r, "A1"), a2 = cellOr(t, r, "A2");
    // With autoA only blank or zero parameters are filled, as A = √(ls·R).
    if (autoA && ls1 >= 0.0 && a1 <= 0.0) {
      a1 = std::sqrt(ls1 * R);
      t.setValue(r, "A1", a1);
    }
    if (autoA && ls2 >= 0.0 && a2 <= 0.0) {
      a2 = std::sqrt(ls2 * R);
      t.setValue(r, "A2", a2);
    }
    const double rA = hwjdSpiralRadius(ls1, a1, R, cellOr(t, r - 1, "R"));
    const double rD = hwjdSpiralRadius(ls2, a2, R, cellOr(t, r + 1, "R"));
    const double angle = dmsToRad(cellOr(t, r, "angle"));
    const double azimuth = dmsToRad(cellOr(t, r, "azimuth"));
    // The arriving azimuth is the leaving leg's azimuth minus the turn.
    const TJDCurve c(jd(r), angle, R, ls1, ls2, rA, rD, azimuth - angle, q, t.asString(r, "JDname"));
    t.setValue(r, "T1", c.T1);
    t.setValue(r, "T2", c.T2);
    t.setValue(r, "L", c.curveLength);
    // TS lies T1 before the point's chainage; SC, CS and ST follow by adding the entry spiral, the
    // arc and the exit spiral.
    const double ts = q - c.T1;
    t.setValue(r, "TS", ts);
    t.setValue(r, "SC", ts + ls1);
    t.setValue(r, "CS", ts + ls1 + c.ARCLength);
    t.setValue(r, "ST", ts + ls1 + c.ARCLength + ls2);
    t.setValue(r, "Xa", c.curveAB.startPnt.x);
    t.setValue(r, "Ya", c.curveAB.startPnt.y);
    t.setValue(r, "Xb", c.curveBC.startPnt.x);
    t.setValue(r, "Yb", c.curveBC.startPnt.y);
    t.setValue(r, "AzimB", radToDms(oneTurn(c.curveBC.startPnt.b)));
    t.setValue(r, "Xc", c.curveCD.startPnt.x);
    t.setValue(r, "Yc", c.curveCD.startPnt.y);
    t.setValue(r, "azimC", radToDms(oneTurn(c.curveCD.startPnt.b)));
    t.setValue(r, "Xd", jd(r).x + c.T2 * std::cos(azimuth));
    t.setValue(r, "Yd", jd(r).y + c.T2 * std::sin(azimuth));
    // The next point's chainage follows the curve, not the polygon: with T1 = T2 = 100, L 190 and
    // a next leg of 500, q grows by 490.
    q = q - c.T1 + c.curveLength - c.T2 + cellOr(t, r, "JDL");
  }
  t.setValue(n - 1, "JDC", q);
  for (std::size_t r = n - 1; r-- > 1;) {
    // The straight after each curve runs to the next curve's TS, or for the last curve to the end
    // point's chainage.
    const double next = r + 2 == n ? cellOr(t, n - 1, "JDC") : cellOr(t, r + 1, "TS");
    t.setValue(r, "BL", next - cellOr(t, r, "ST"));
  }
  // The first straight runs from the start to the first TS, or to the end point when there are no
  // curves.
  t.setValue(0, "BL", (n > 2 ? cellOr(t, 1, "TS") : cellOr(t, 1, "JDC")) - cellOr(t, 0, "JDC"));
}

MsgLines TroadDM::checkHwjdCurves() {
  MsgLines out;
  const Table& t = ADO_hwjd;
  const std::size_t n = t.rowCount();
  if (n < 2) {
    addMsg(out, "公路交点法定义表至少需要起点和终点两行", MsgColor::Red);
    return out;
  }
  // JDL of the row before is the leg length, so calHwjd must have run before these checks.
  for (std::size_t r = 1; r < n; ++r)
    if (cellOr(t, r - 1, "JDL") < 1e-6)
      addMsg(out, "交点" + rowName(t, r, "JDname") + "与前一点重合", MsgColor::Red);
  if (!out.empty()) return out;
  for (std::size_t r = 1; r + 1 < n; ++r) {
    const std::string name = rowName(t, r, "JDname");
    if (!(cellOr(t, r, "R") > 0.0)) {
      addMsg(out, "交点" + name + "的曲线半径必须大于0", MsgColor::Red);
      continue;
    }
    if (cellOr(t, r, "LS1") < 0.0 || cellOr(t, r, "LS2") < 0.0)
      addMsg(out, "交点" + name + "的缓和曲线长不能为负", MsgColor::Red);
    if (cellOr(t, r, "CS") < cellOr(t, r, "SC") - 1e-9 || cellOr(t, r, "T1") < 0.0 ||
        cellOr(t, r, "T2") < 0.0)
      addMsg(out, "交点" + name + "的缓和曲线切线角之和大于转角，圆曲线长度为负", MsgColor::Red);
    // A negative straight between two curves is an overlap; the last curve's negative straight is
    // reported as the end inside the tangent below.
    if (cellOr(t, r, "BL") < -1e-6 && r + 2 < n)
      addMsg(out,
             "交点" + name + "与交点" + rowName(t, r + 1, "JDname") + "的曲线重叠（切线长之和大于交点间距）",
             MsgColor::Red);
  }
  if (n > 2 && cellOr(t, 0, "BL") < -1e-6) addMsg(out, "起点位于第一条曲线的切线长之内", MsgColor::Red);
  if (n > 2 && cellOr(t, n - 2, "BL") < -1e-6) addMsg(out, "终点位于最后一条曲线的切线长之内", MsgColor::Red);
  return out;
}

void TroadDM::hwjdToElements() {
  // Recomputes the highway table itself, so it does not depend on a call made before.
  calHwjd(false);
  Table& t = ADO_hwjd;
  const std::size_t n = t.rowCount();
  if (n < 2) return;
  ado_elm.clear();
  int num = 0;
  auto add = [&](const std::string& name, const char* type, std::optional<double> R, double S,
                 const char* lr) {
    const std::size_t e = ado_elm.append();
    ado_elm.setValue(e, "num", static_cast<long long>(++num));
    ado_elm.setValue(e, "crvname", name);
    ado_elm.setValue(e, "linetype", std::string(type));
    if (R) ado_elm.setValue(e, "R", *R);
    ado_elm.setValue(e, "S", S);
    if (lr) ado_elm.setValue(e, "LR", std::string(lr));
    return e;
  };
  const std::size_t first =
      add(t.asString(0, "JDname"), kStraight, std::nullopt, cellOr(t, 0, "BL"), nullptr);
  ado_elm.setValue(first, "X", cellOr(t, 0, "JDX"));
  ado_elm.setValue(first, "Y", cellOr(t, 0, "JDY"));
  // The azimuth column is already d.mmss and is copied as it is.
  ado_elm.setValue(first, "b", cellOr(t, 0, "azimuth"));
  ado_elm.setValue(first, "Chainage", cellOr(t, 0, "JDC"));
  ado_elm.setValue(first, "Tp", std::string("起点"));
  for (std::size_t r = 1; r + 1 < n; ++r) {
    const std::string name = t.asString(r, "JDname");
    const double R = cellOr(t, r, "R"), ls1 = cellOr(t, r, "LS1"), ls2 = cellOr(t, r, "LS2");
    const char* lr = cellOr(t, r, "angle") > 0.0 ? kRight : kLeft;
    // Spirals and straights of zero length get no rows.
    if (ls1 > 0.0) {
      const double rA = hwjdSpiralRadius(ls1, cellOr(t, r, "A1"), R, cellOr(t, r - 1, "R"));
      // A spiral joining a neighbour starts at that radius; a full spiral gets no R and starts
      // from a straight.
      add(name, kSpiral, rA > 0.0 ? std::optional<double>(rA) : std::nullopt, ls1, lr);
    }
    // The arc is what remains of the curve length after both spirals.
    add(name, kArc, R, cellOr(t, r, "L") - ls1 - ls2, lr);
    if (ls2 > 0.0) add(name, kSpiral, R, ls2, lr);
    double bl = cellOr(t, r, "BL");
    // The final straight is kept at 0.0001 m when it would be zero or negative, so the table
    // always ends in a straight.
    if (r + 2 == n && bl <= 0.0) bl = 0.0001;
    if (bl > 0.0) add(name, kStraight, std::nullopt, bl, lr);
  }
  elemented = true;
}

// ---------------------------------------------------------------- element table

int TroadDM::turnOfRow(std::size_t row) const {
  // Looks back from this row to the nearest row with an LR mark; "左" gives −1, any other mark +1,
  // and no mark at all counts as right.
  for (std::size_t r = row + 1; r-- > 0;) {
    const std::string lr = trim(ado_elm.asString(r, "LR"));
    if (!lr.empty()) return lr == kLeft ? -1 : 1;
  }
  return 1;
}

TCurveUnit TroadDM::rowToUnit(std::size_t row) const {
  TCurveUnit u;
  u.startpnt = {cellOr(ado_elm, row, "X"), cellOr(ado_elm, row, "Y"), dmsToRad(cellOr(ado_elm, row, "b"))};
  u.startchainage = cellOr(ado_elm, row, "Chainage");
  u.curvetype = kindOfRow(ado_elm, row);
  u.r1 = cellOr(ado_elm, row, "R");
  u.s0 = cellOr(ado_elm, row, "S");
  // A spiral's end radius is the next row's radius; the last row has none.
  if (u.curvetype == Tcurvetype::spiral && row + 1 < ado_elm.rowCount()) u.r2 = cellOr(ado_elm, row + 1, "R");
  u.kLR = turnOfRow(row);
  return u;
}

void TroadDM::recalcElements(bool setCoordinates, bool writeAngles) {
  Table& t = ado_elm;
  const std::size_t n = t.rowCount();
  if (n == 0) return;
  // A neighbour counts only if it is an arc turning the same way as this row.
  auto joinsArc = [&](std::size_t row, std::size_t other) {
    return kindOfRow(t, other) == Tcurvetype::arc && turnOfRow(other) == turnOfRow(row);
  };
  // Spirals: radii at both ends, then the turning angle from the length or the length from it.
  for (std::size_t r = 0; r < n; ++r) {
    if (kindOfRow(t, r) != Tcurvetype::spiral) continue;
    double r1 = cellOr(t, r, "R");
    // An exit spiral with no radius takes the arc before it.
    if (r1 == 0.0 && r > 0 && joinsArc(r, r - 1)) r1 = cellOr(t, r - 1, "R");
    t.setValue(r, "R", r1);
    const double r2 = r + 1 < n && joinsArc(r, r + 1) ? cellOr(t, r + 1, "R") : 0.0;
    // The spiral's turn is S·(1/r1 + 1/r2)/2; S 60 from a straight into radius 300 gives 0.1 rad.
    const double inv = (r1 != 0.0 ? 1.0 / r1 : 0.0) + (r2 != 0.0 ? 1.0 / r2 : 0.0);
    if (given(t, r, "S")) {
      if (writeAngles) t.setValue(r, "angle", radToDms(cellOr(t, r, "S") * inv / 2.0));
    } else {
      const double a = dmsToRad(cellOr(t, r, "angle"));
      double s = 0.0;
      // The inverse of the formula above; with one radius it is 2Ra, and with none the length is
      // 0.
      if (r1 != 0.0 && r2 != 0.0)
        s = 2.0 * r1 * r2 * a / (r1 + r2);
      else if (r1 != 0.0 || r2 != 0.0)
        s = 2.0 * (r1 != 0.0 ? r1 : r2) * a;
      t.setValue(r, "S", s);
    }
  }
  // Arcs: the angle from the length, or the length from the angle; a negative angle is the whole
  // curve group's, the neighbouring spirals' share taken off.
  for (std::size_t r = 0; r < n; ++r) {
    if (kindOfRow(t, r) != Tcurvetype::arc) continue;
    const double R = cellOr(t, r, "R");
    if (given(t, r, "S")) {
      if (writeAngles && R != 0.0) t.setValue(r, "angle", radToDms(cellOr(t, r, "S") / R));
      continue;
    }
    double a = dmsToRad(cellOr(t, r, "angle"));
    // A group turn of −40° (0.698 rad) with two spirals of 0.1 rad each leaves 0.498 rad for the
    // arc, so R 300 gives S 149.4.
    if (a < 0.0) {
      auto share = [&](std::size_t o) {
        // A spiral's stored angle is used when present, otherwise its length over 2R.
        if (auto v = cell(t, o, "angle")) return dmsToRad(*v);
        return R != 0.0 ? cellOr(t, o, "S") / (2.0 * R) : 0.0;
      };
      a = std::fabs(a) - (r > 0 ? share(r - 1) : 0.0) - (r + 1 < n ? share(r + 1) : 0.0);
    }
    t.setValue(r, "S", R * a);
  }
  // Points, azimuths, chainages and control-point names from the first row on.
  tPointBear run{cellOr(t, 0, "X"), cellOr(t, 0, "Y"), dmsToRad(cellOr(t, 0, "b"))};
  double chainage = cellOr(t, 0, "Chainage");
  int dir = 1;
  const char* before = "Z";
  for (std::size_t r = 0; r < n; ++r) {
    // With setCoordinates every row's X and Y are overwritten with the walked point; without it
    // the stored points are kept and only azimuth and chainage are carried on from row to row.
    if (setCoordinates) {
      t.setValue(r, "X", run.x);
      t.setValue(r, "Y", run.y);
    } else {
      run.x = cellOr(t, r, "X");
      run.y = cellOr(t, r, "Y");
    }
    run.b = oneTurn(run.b);
    t.setValue(r, "b", radToDms(run.b));
    t.setValue(r, "Chainage", chainage);
    const std::string lr = trim(t.asString(r, "LR"));
    // The turn side holds until the next row that sets LR.
    if (lr == kLeft) dir = -1;
    if (lr == kRight) dir = 1;
    const Tcurvetype kind = kindOfRow(t, r);
    // A blank control-point name becomes the previous letter plus this one, so a spiral after a
    // straight gives "ZH"; the first row gets "Z" plus its own letter.
    if (trim(t.asString(r, "Tp")).empty()) t.setValue(r, "Tp", std::string(before) + controlLetter(kind));
    before = controlLetter(kind);
    const double S = cellOr(t, r, "S"), R = cellOr(t, r, "R");
    if (kind == Tcurvetype::arc) {
      if (R != 0.0) run = arcPnt(run, dir, S, R);
    } else if (kind == Tcurvetype::spiral) {
      // A spiral on the last row has no end radius, so the walk stops there without adding its
      // length.
      if (r + 1 == n) break;
      const double r2 = cellOr(t, r + 1, "R");
      // Equal radii at both ends walk as a straight or an arc, not a spiral.
      if (R == r2)
        run = R == 0.0 ? linePnt(run, S) : arcPnt(run, dir, S, R);
      else
        run = spiralPnt(run, dir, S, S, r2, R);
    } else {
      run = linePnt(run, S);
    }
    chainage += S;
  }
}

MsgLines TroadDM::transform_elmDef(CenterLineDef source, bool ignoreNames) {
  MsgLines out;
  if (source == CenterLineDef::elements) {
    // Elements asked for directly give way to an intersection table of two rows or more, and then
    // to a highway table.
    if (ado_RoadJD.rowCount() >= 2)
      source = CenterLineDef::intersectionPoints;
    else if (ADO_hwjd.rowCount() >= 2)
      source = CenterLineDef::highway;
  }
  try {
    if (source == CenterLineDef::intersectionPoints) {
      // Forces the working table to be rebuilt from the current intersection points.
      workCalculated = false;
      // The check messages are kept but the conversion goes ahead whatever they say.
      out = checkJDCurves();
      jdToElements();
    } else if (source == CenterLineDef::highway) {
      if (!ADO_hwjd.empty()) {
        // The start stationing becomes the first point's continuous chainage; with a chain table a
        // text no chain holds gives a red line.
        const double k = chainageIner(ADO_hwjd.asString(0, "JDCOuter"), ignoreNames);
        if (!ADO_CHNdef.empty() && k < 0.0)
          addMsg(out, "起点桩号" + ADO_hwjd.asString(0, "JDCOuter") + "不在断链表的里程范围内",
                 MsgColor::Red);
        ADO_hwjd.setValue(0, "JDC",
                          ADO_CHNdef.empty() ? parseChainage(ADO_hwjd.asString(0, "JDCOuter")).value : k);
      }
      // Runs before the checks because they read the computed columns.
      calHwjd(false);
      const MsgLines checks = checkHwjdCurves();
      out.insert(out.end(), checks.begin(), checks.end());
      hwjdToElements();
    }
    CenterLineDefType = source;
    if (ado_elm.empty()) return out;
    // Only for elements entered directly: a start stationing that a chain holds sets the first
    // continuous chainage, otherwise the stored one stays.
    if (source == CenterLineDef::elements && !ADO_CHNdef.empty() &&
        !ado_elm.asString(0, "chnOuter").empty()) {
      const double k = chainageIner(ado_elm.asString(0, "chnOuter"), false);
      if (k >= 0.0) ado_elm.setValue(0, "Chainage", k);
    }
    const std::size_t last = ado_elm.rowCount() - 1;
    // The closing row's number follows the last row's number, or its position when that cell is
    // blank.
    const long long lastNum = ado_elm.asFloat(last, "num")
                                  ? static_cast<long long>(*ado_elm.asFloat(last, "num"))
                                  : static_cast<long long>(last + 1);
    // A table converted before already ends in its closing row.
    const bool closed = source == CenterLineDef::elements &&
                        kindOfRow(ado_elm, last) == Tcurvetype::beeline && cellOr(ado_elm, last, "S") == 0.0;
    if (!closed) {
      // A straight of length 0 receives the line's end point and end chainage from the walk below.
      const std::size_t close = ado_elm.append();
      ado_elm.setValue(close, "num", lastNum + 1);
      ado_elm.setValue(close, "linetype", std::string(kStraight));
      ado_elm.setValue(close, "S", 0.0);
    }
    // Coordinates are walked again from the first row, so every later row's point follows from the
    // definition.
    recalcElements(true, true);
    // Stationing follows from the continuous chainage; converting each row's text back instead
    // would make the later rows depend on texts computed before their chainages.
    for (std::size_t r = 0; r < ado_elm.rowCount(); ++r)
      ado_elm.setValue(r, "chnOuter", chainageOuter(cellOr(ado_elm, r, "Chainage")));
    elemented = true;
  } catch (const std::exception& e) {
    // Any exception becomes a red line; elemented is then left as it was.
    addMsg(out, std::string("中线转换失败: ") + e.what(), MsgColor::Red);
  }
  return out;
}

// ---------------------------------------------------------------- chain breaks

coor_2 TroadDM::prepairCHNDef() {
  Table& c = ADO_CHNdef;
  // Without a chain table, one chain covering the element table from its first to its end chainage
  // is made as two rows.
  if (c.empty()) {
    if (ado_elm.empty()) return {};
    const std::size_t last = ado_elm.rowCount() - 1;
    const double first = cellOr(ado_elm, 0, "Chainage");
    const double end = cellOr(ado_elm, last, "Chainage") + cellOr(ado_elm, last, "S");
    const std::size_t a = c.append();
    c.setValue(a, "num", 1LL);
    c.setValue(a, "K1", first);
    c.setValue(a, "K2", first);
    c.setValue(a, "kin", first);
    const std::size_t b = c.append();
    c.setValue(b, "num", 2LL);
    c.setValue(b, "K1", end);
    c.setValue(b, "K2", end);
  }
  const std::size_t n = c.rowCount();
  // Blank outer ends take the value on the other side of the break.
  if (!cell(c, 0, "K1")) c.setValue(0, "K1", cellOr(c, 0, "K2"));
  if (!cell(c, n - 1, "K2")) c.setValue(n - 1, "K2", cellOr(c, n - 1, "K1"));
  double p = cellOr(c, n - 1, "K1");
  // Each chain runs from its K2 to the next row's K1; the last row has length 0 when its K1 equals
  // its K2. Rows (0, 0), (1000, 1050), (2000, 2000) give lengths 1000, 950, 0, dk 0, −50, 0 and
  // kin 0, 1000, 1950.
  for (std::size_t r = n; r-- > 0;) {
    c.setValue(r, "length", p - cellOr(c, r, "K2"));
    c.setValue(r, "dk", cellOr(c, r, "K1") - cellOr(c, r, "K2"));
    p = cellOr(c, r, "K1");
  }
  // A given first kin is kept; otherwise it starts at the first K2.
  if (!cell(c, 0, "kin")) c.setValue(0, "kin", cellOr(c, 0, "K2"));
  for (std::size_t r = 1; r < n; ++r)
    c.setValue(r, "kin", cellOr(c, r - 1, "kin") + cellOr(c, r - 1, "length"));
  // The first and last continuous chainages as a pair.
  return {cellOr(c, 0, "kin"), cellOr(c, n - 1, "kin")};
}

void TroadDM::chnStack() {
  // Grade rows then get continuous chainage with names matched, and element rows get their
  // stationing texts.
  inerChainageRange = prepairCHNDef();
  for (std::size_t r = 0; r < ADO_i.rowCount(); ++r)
    if (!trim(ADO_i.asString(r, "chnOuter")).empty())
      ADO_i.setValue(r, "Chainage", chainageIner(ADO_i.asString(r, "chnOuter"), false));
  for (std::size_t r = 0; r < ado_elm.rowCount(); ++r)
    ado_elm.setValue(r, "chnOuter", chainageOuter(cellOr(ado_elm, r, "Chainage")));
}

int TroadDM::chnValid(double inerChn, bool plane) const {
  const Table& t = plane ? ado_elm : ADO_i;
  // An empty table gives 1; plane chooses the element table, otherwise the grade table.
  if (t.empty()) return 1;
  const std::size_t last = t.rowCount() - 1;
  if (inerChn < cellOr(t, 0, "Chainage")) return -1;
  // The range ends at the last row's chainage plus its length (S) or its grade length (slope); −1
  // is before the start, 0 inside, 1 past the end.
  if (inerChn <= cellOr(t, last, "Chainage") + cellOr(t, last, plane ? "S" : "slope")) return 0;
  return 1;
}

}  // namespace orvik
