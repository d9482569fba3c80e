/*
 * Builds the field layouts of every table the GPS project keeps, fills the parameter sheet with
 * its six default rows, and turns that sheet into the working ellipsoid, projection constants and
 * network precision. The constructor defines the fields once and then resets the rows through
 * createADOS. Sheet rows are found by the text of descr. createEllipse calls standardEllipse and
 * then setCenterLongitudeAndAverageLatitude, and both read those rows. Text import and export of
 * fixed points use the same descr kinds.
 */
#include "projects/gps/gdm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "base/angles.h"

namespace orvik {

namespace {

// Every float column is added through here; an empty caption or format is passed on unchanged.
void addFloat(Table& t, const char* name, const char* caption = "", const char* format = "") {
  t.addField(name, FieldType::Float, caption, format);
}

// One shared format for a run of float columns, all with empty captions.
void addFloats(Table& t, std::initializer_list<const char*> names, const char* format) {
  for (const char* n : names) addFloat(t, n, "", format);
}

// The parameter sheet: descr holds the row kind (one of the kSheet texts), pName a name, and X, Y,
// Z three numbers whose meaning depends on the kind, as sheetHint spells out.
void defineSheet(Table& t) {
  t.addField(makeField("descr", FieldType::String, "参数").withWidth(20));
  t.addField(makeField("pName", FieldType::String, "名称").withWidth(20));
  addFloat(t, "X");
  addFloat(t, "Y");
  addFloat(t, "Z");
}

// The fields of a 3-D vector table; `withResults` adds the residuals and quality texts.
void defineVectors(Table& t, bool withResults) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("this", FieldType::String, "起点").withWidth(20));
  t.addField(makeField("that", FieldType::String, "终点").withWidth(20));
  addFloats(t, {"DX", "DY", "DZ"}, "0.0000");
  addFloats(t, {"Dxx", "Dyy", "Dzz", "Dxy", "Dxz", "Dyz"}, "");
  t.addField(makeField("sessn", FieldType::String, "时段").withWidth(5));
  // Only ADO_vctLib is defined without results, so the library gets status right after the session
  // and has no residual columns.
  if (!withResults) {
    t.addField(makeField("status", FieldType::String).withWidth(1));
    return;
  }
  addFloat(t, "Vdx", "Vdx(mm)", "0.0");
  addFloat(t, "Vdy", "Vdy(mm)", "0.0");
  addFloat(t, "Vdz", "Vdz(mm)", "0.0");
  t.addField(makeField("v3", FieldType::String).withWidth(2));
  t.addField(makeField("status", FieldType::String).withWidth(1));
  for (const char* f : {"ms", "rlp", "ppm"})
    t.addField(makeField(f, FieldType::String).withWidth(10).withHidden());
}

// Plane vectors add a length S and keep only the 2 × 2 covariance (Dxx, Dyy, Dxy), with residuals
// Vdx and Vdy always present.
void defineVectors2D(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("this", FieldType::String, "起点").withWidth(20));
  t.addField(makeField("that", FieldType::String, "终点").withWidth(20));
  addFloats(t, {"DX", "DY"}, "0.0000");
  addFloat(t, "S", "长度", "0.0000");
  addFloats(t, {"Dxx", "Dyy", "Dxy"}, "");
  t.addField(makeField("sessn", FieldType::String, "时段").withWidth(5));
  t.addField(makeField("status", FieldType::String).withWidth(1));
  addFloat(t, "Vdx", "Vdx(mm)", "0.0");
  addFloat(t, "Vdy", "Vdy(mm)", "0.0");
}

// Geocentric coordinates with standard deviations mx, my, mz and the point error mp, which
// adjustNetwork3D writes to two decimals.
void defineXYZ(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("pntName", FieldType::String, "点名").withWidth(20));
  addFloats(t, {"X", "Y", "Z"}, "0.0000");
  addFloats(t, {"mx", "my", "mz", "mp"}, "0.0");
}

void defineBLH(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("pntName", FieldType::String, "点名").withWidth(20));
  // Wide enough for a longitude of three degree digits and ten decimals of d.mmss.
  for (const char* n : {"B", "L"})
    t.addField(makeField(n, FieldType::Float, "", "0.0000000000").withWidth(15));
  addFloat(t, "H", "", "0.0000");
}

// Shared by ado_gxy and ADO_cxy: plane x, y, the precisions Mx, My, Mp, and the error-ellipse
// values E, F and T, T being written by adjustNetwork2D in d.mmss.
void definePlane(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("pntName", FieldType::String, "点名").withWidth(20));
  addFloats(t, {"x", "y"}, "0.0000");
  addFloats(t, {"Mx", "My", "Mp", "E", "F"}, "0.0");
  addFloat(t, "T", "", "0.0000");
}

// Shared by ADO_gDA and ADO_cDA.
void defineDistAzim(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("this", FieldType::String, "起点").withWidth(20));
  t.addField(makeField("that", FieldType::String, "终点").withWidth(20));
  addFloat(t, "dist", "距离(m)", "0.0000");
  addFloat(t, "derr", "Ms(mm)", "0.0");
  addFloat(t, "azim", "方位(d.ms)", "0.000000");
  addFloat(t, "aerr", "", "0.00");
  addFloat(t, "K", "相对精度", "'1/'0");
  addFloat(t, "ppm", "", "0.00");
}

void defineCompare(Table& t) {
  t.addField(makeField("name", FieldType::String, "点名").withWidth(20));
  addFloat(t, "XD", "原X", "0.0000");
  addFloat(t, "YD", "原Y", "0.0000");
  addFloat(t, "XF", "复测X", "0.0000");
  addFloat(t, "YF", "复测Y", "0.0000");
  addFloat(t, "X", "复X", "0.0000");
  addFloat(t, "Y", "复Y", "0.0000");
  t.addField("pf", FieldType::Boolean, "拟稳点", "√;");
  addFloat(t, "dx", "Δx(mm)", "0.0");
  addFloat(t, "dy", "Δy(mm)", "0.0");
  addFloat(t, "T", "纵向差(mm)", "0.0");
  addFloat(t, "N", "横向差(mm)", "0.0");
  addFloat(t, "Sd", "原测距离", "0.0000");
  addFloat(t, "ddx", "ΔΔx(mm)", "0.0");
  addFloat(t, "ddy", "ΔΔy(mm)", "0.0");
  addFloat(t, "relpre", "相对精度(1/K)", "0");
  t.addField(makeField("cx", FieldType::String, "合限").withWidth(6));
}

void defineCompareDA(Table& t) {
  t.addField(makeField("this", FieldType::String, "起点").withWidth(20));
  t.addField(makeField("that", FieldType::String, "终点").withWidth(20));
  addFloat(t, "Sd", "原测距离", "0.0000");
  addFloat(t, "Sc", "复测距离", "0.0000");
  addFloat(t, "ds", "距离较差(mm)", "0.0");
  addFloat(t, "Ad", "原测方位", "0.000000");
  addFloat(t, "Ac", "复测方位", "0.000000");
  addFloat(t, "da", "方位较差(\")", "0.00");
  addFloat(t, "relpre", "相对精度(1/K)", "0");
  t.addField(makeField("cx", FieldType::String, "合限").withWidth(4));
  addFloat(t, "dxd", "原△X", "0.0000");
  addFloat(t, "dyd", "原△Y", "0.0000");
  addFloat(t, "dxc", "复△X", "0.0000");
  addFloat(t, "dyc", "复△Y", "0.0000");
  addFloat(t, "ddx", "d△x", "0.0000");
  addFloat(t, "ddy", "d△y", "0.0000");
}

// Adds string columns prefix1 to prefixN, so ("p", 6) gives p1 to p6; a count of 0 or less adds
// nothing.
void addNames(Table& t, const char* prefix, int count) {
  for (int i = 1; i <= count; ++i)
    t.addField(makeField(prefix + std::to_string(i), FieldType::String).withWidth(8));
}

// A loop row: up to six names in p1 to p6, then the floats wx, wy, wz, ws, s and the two limits dx
// and ds.
void defineClosure(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  addNames(t, "p", 6);
  addFloats(t, {"wx", "wy", "wz", "ws"}, "0.0");
  addFloat(t, "s", "", "0.000");
  addFloat(t, "dx", "分量限差(mm)", "0.0");
  addFloat(t, "ds", "弦长限差(mm)", "0.0");
  t.addField(makeField("tor", FieldType::String, "合格").withWidth(10));
  addFloat(t, "ppm", "", "0.0");
}

// The names here are s1 to s6, which sit beside a float field named s without clashing with it.
void defineClosureDetail(Table& t) {
  addNames(t, "s", 6);
  addFloats(t, {"wx", "wy", "wz", "ws"}, "0.0");
  addFloat(t, "s", "", "0.000");
  t.addField(makeField("tor", FieldType::String, "合限状态").withWidth(10));
  t.addField(makeField("LoopType", FieldType::String).withWidth(10));
}

// A label column w and one text column per band, with the band texts themselves used as field
// names.
void defineClosureStatistics(Table& t) {
  t.addField(makeField("w", FieldType::String).withWidth(4));
  for (const char* c : {"0≤w≤σ", "σ<w≤2σ", "2σ<w≤3σ", ">3σ"})
    t.addField(makeField(c, FieldType::String).withWidth(16));
}

void defineRepeatLine(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("p1", FieldType::String).withWidth(20));
  t.addField(makeField("p2", FieldType::String).withWidth(20));
  addFloat(t, "ws", "较差(mm)", "0.0");
  addFloat(t, "ds", "限差(mm)", "0.0");
  t.addField(makeField("tor", FieldType::String, "合限").withWidth(6));
  addFloat(t, "s", "长度", "0.000");
  addFloats(t, {"wx", "wy", "wz"}, "0.0");
  addFloat(t, "dx", "分量限差(mm)", "0.0");
  addNames(t, "s", 6);
}

void defineRepeatDetail(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("p1", FieldType::String).withWidth(20));
  t.addField(makeField("p2", FieldType::String).withWidth(20));
  addFloats(t, {"dx", "dy", "dz"}, "0.0000");
  addFloat(t, "S", "弦长", "0.0000");
  t.addField(makeField("health", FieldType::String).withWidth(10));
}

// A Boolean cyd column, then three coordinate triples (X1.., X2.., X..) and the differences dx,
// dy, dz.
void defineTransform(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("pname", FieldType::String, "点名").withWidth(20));
  t.addField("cyd", FieldType::Boolean, "采样点", "√;");
  addFloats(t, {"X1", "Y1", "Z1", "X2", "Y2", "Z2", "X", "Y", "Z"}, "0.0000");
  addFloats(t, {"dx", "dy", "dz"}, "0.0");
}

void defineAngles(Table& t) {
  t.addField(makeField("back", FieldType::String, "后视").withWidth(20));
  t.addField(makeField("stn", FieldType::String, "测站").withWidth(20));
  t.addField(makeField("fore", FieldType::String, "前视").withWidth(20));
  addFloat(t, "angle", "角度(dms)", "0.000000");
  addFloat(t, "ma", "", "0.00");
}

void defineHeightFit(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("pname", FieldType::String, "点名").withWidth(20));
  t.addField("cyd", FieldType::Boolean, "采样点", "√;");
  addFloat(t, "H", "大地高", "0.0000");
  addFloats(t, {"x", "y"}, "0.0000");
  addFloat(t, "H1", "正常高", "0.0000");
  addFloat(t, "dh", "残差(mm)", "0.0");
  addFloat(t, "S", "", "0.0000");
  addFloat(t, "H2", "拟合高程", "0.0000");
}

// The code of a built-in ellipsoid the sheet names, compared upper-cased; nothing for custom names.
std::optional<int> builtInEllipsoidCode(std::string_view pName) {
  // Example: " bj54 " trims and upper-cases to BJ54 and gives 1954.
  const std::string name = upperCase(trim(pName));
  if (name == "1954" || name == "BJ54") return 1954;
  if (name == "1980" || name == "GDZ80") return 1980;
  if (name == "2000" || name == "2000国家大地") return 2000;
  if (name == "1984" || name == "WGS84") return 1984;
  if (name == "1990" || name == "ITRF") return 1990;
  return std::nullopt;
}

// Semi-major axis and inverse flattening of a built-in code, as the sheet writes them.
std::pair<double, double> builtInAxes(int code) {
  // Code 1984 and every unknown code fall to the default, the WGS 84 pair; each pair equals what
  // ellipsoidAxes returns for the matching name.
  switch (code) {
    case 1954:
      return {6378245.0, 298.3};
    case 1980:
      return {6378140.0, 298.257};
    case 1990:
      return {6378136.49, 298.25645};
    case 2000:
      return {6378137.0, 298.257222101};
    default:
      return {6378137.0, 298.257223563};
  }
}

std::optional<double> cellNumber(const Table& t, std::size_t row, const char* field) {
  return t.asFloat(row, field);
}

}  // namespace

// A function-local static built on first call; each entry is name, fixed error a (mm) and
// proportional error b (ppm). Only 铁路四等 (5, 2) and 铁路五等 (10, 2) differ from 5 mm + 1 ppm.
const std::vector<NetworkGrade>& networkGrades() {
  static const std::vector<NetworkGrade> g = {
      {"国家B级", 5, 1},  {"国家C级", 5, 1},  {"国家D级", 5, 1},  {"国家E级", 5, 1},   {"铁路一等", 5, 1},
      {"铁路二等", 5, 1}, {"铁路三等", 5, 1}, {"铁路四等", 5, 2}, {"铁路五等", 10, 2}, {"自定义等级", 5, 1},
  };
  return g;
}

// Exact, case-sensitive match against the list; a miss returns an empty name with 5 mm + 1 ppm, so
// the caller always gets usable numbers.
NetworkGrade networkGrade(std::string_view name) {
  for (const NetworkGrade& g : networkGrades())
    if (name == g.name) return g;
  return {"", 5, 1};
}

const std::vector<std::string>& gpsEllipsoidChoices() {
  static const std::vector<std::string> c = {"WGS84", "BJ54", "GDZ80", "ITRF", "2000国家大地", "自定义"};
  return c;
}

const std::vector<std::string>& gpsPlaneSystemChoices() {
  static const std::vector<std::string> c = {"国家3度带坐标系", "国家6度带坐标系", "独立坐标系"};
  return c;
}

std::optional<std::pair<double, double>> ellipsoidAxes(std::string_view name) {
  // The tests run in this order and the first substring found decides: WGS84 hits "84", GDZ80 hits
  // "80", and 2000国家大地 passes the first four tests and falls to "2000". The custom choice matches
  // none.
  if (name.find("84") != std::string_view::npos) return std::pair{6378137.0, 298.257223563};
  if (name.find("54") != std::string_view::npos) return std::pair{6378245.0, 298.3};
  if (name.find("80") != std::string_view::npos) return std::pair{6378140.0, 298.257};
  if (name.find("ITRF") != std::string_view::npos) return std::pair{6378136.49, 298.25645};
  if (name.find("2000") != std::string_view::npos) return std::pair{6378137.0, 298.257222101};
  return std::nullopt;
}

// std::to_chars in fixed form without a precision writes the shortest digits that read back to x,
// e.g. 6378137.0 → "6378137". If 64 bytes are too few for a very large magnitude, it falls back to
// the general shortest form. A negative zero prints as "0".
std::string shortestNumberText(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, x);
  std::string s(buf, r.ptr);
  return s == "-0" ? "0" : s;
}

// The fields must exist before createADOS appends the default sheet rows, which write descr,
// pName, X, Y and Z.
TGPSDM::TGPSDM() {
  defineTables();
  createADOS();
}

void TGPSDM::defineTables() {
  defineSheet(ADO_knwnpnt);
  defineVectors(ADO_vct, true);
  defineVectors2D(ado_vct2d);
  defineXYZ(ADO_XYZ);
  defineBLH(ADO_BLH);
  definePlane(ado_gxy);
  definePlane(ADO_cxy);
  defineDistAzim(ADO_gDA);
  defineDistAzim(ADO_cDA);
  defineCompare(ADO_compare);
  defineCompareDA(ADO_compDA);
  defineClosure(ADO_closure);
  defineClosureDetail(ADO_cloDetail);
  defineClosureStatistics(ADO_closstatic);
  defineRepeatLine(ADO_rptLine);
  defineRepeatDetail(ADO_rptDetail);
  defineTransform(ADO_coordTranverse);
  defineAngles(ADO_angle);
  defineHeightFit(ADO_GPSH);
  defineVectors(ADO_vctLib, false);
  defineVectors(ADO_BLHvct, true);
}

void TGPSDM::createADOS(std::optional<double> lastCenterLongitude, std::optional<double> lastGridHeight0,
                        std::optional<double> lastGridY0) {
  // All 21 tables lose their filter and rows.
  for (Table* t : {&ADO_knwnpnt,
                   &ADO_vct,
                   &ado_vct2d,
                   &ADO_XYZ,
                   &ADO_BLH,
                   &ado_gxy,
                   &ADO_cxy,
                   &ADO_gDA,
                   &ADO_cDA,
                   &ADO_compare,
                   &ADO_compDA,
                   &ADO_closure,
                   &ADO_cloDetail,
                   &ADO_closstatic,
                   &ADO_rptLine,
                   &ADO_rptDetail,
                   &ADO_coordTranverse,
                   &ADO_angle,
                   &ADO_GPSH,
                   &ADO_vctLib,
                   &ADO_BLHvct}) {
    t->clearFilter();
    t->clear();
  }
  // Appends one sheet row; an empty name or a missing number leaves that cell unwritten.
  auto row = [this](const char* descr, const char* name, std::optional<double> x, std::optional<double> y,
                    std::optional<double> z = std::nullopt) {
    const std::size_t r = ADO_knwnpnt.append();
    ADO_knwnpnt.setValue(r, "descr", std::string(descr));
    if (*name) ADO_knwnpnt.setValue(r, "pName", std::string(name));
    if (x) ADO_knwnpnt.setValue(r, "X", *x);
    if (y) ADO_knwnpnt.setValue(r, "Y", *y);
    if (z) ADO_knwnpnt.setValue(r, "Z", *z);
  };
  // The grade row must be row 0, because netPrecision reads row 0 without checking descr; its 5
  // and 1 match 铁路三等 in networkGrades.
  row(kSheetGrade, "铁路三等", 5.0, 1.0);
  row(kSheetEllipsoid, "WGS84", 6378137.0, 298.257223563);
  // Here X, Y, Z are the central meridian (d.mmss), projection height and y-constant, each left
  // empty when not given.
  row(kSheetPlaneSystem, "独立坐标系", lastCenterLongitude, lastGridHeight0, lastGridY0);
  row(kSheetAdjustment, "3RGB", std::nullopt, std::nullopt);
  // Placeholder fixed rows with empty names; checkNetwork3D skips rows whose name is empty.
  row(kSheetFixed3D, "", std::nullopt, std::nullopt);
  row(kSheetFixed2D, "", std::nullopt, std::nullopt);
  ADO_knwnpnt.first();
  // The vector table is empty again, so its start/end order is no longer known to be sorted;
  // checkNetwork3D sets this flag back.
  VctPntsSorted = false;
}

// Linear scan comparing the trimmed descr exactly; when a kind appears twice, the first row wins.
std::optional<std::size_t> TGPSDM::sheetRow(std::string_view descr) const {
  for (std::size_t r = 0; r < ADO_knwnpnt.rowCount(); ++r)
    if (trim(ADO_knwnpnt.asString(r, "descr")) == descr) return r;
  return std::nullopt;
}

void TGPSDM::sheetNameChanged(std::size_t row) {
  // Only the grade and ellipsoid kinds react to a new name; other rows are left alone.
  const std::string descr = trim(ADO_knwnpnt.asString(row, "descr"));
  const std::string name = trim(ADO_knwnpnt.asString(row, "pName"));
  if (descr == kSheetGrade) {
    const NetworkGrade g = networkGrade(name);
    ADO_knwnpnt.setValue(row, "X", g.a);
    ADO_knwnpnt.setValue(row, "Y", g.b);
  } else if (descr == kSheetEllipsoid) {
    // A built-in name shows its own axes; a custom one keeps what the user typed.
    if (const auto code = builtInEllipsoidCode(name)) {
      const auto axes = builtInAxes(*code);
      ADO_knwnpnt.setValue(row, "X", axes.first);
      ADO_knwnpnt.setValue(row, "Y", axes.second);
    }
    // Rebuilt for custom names too, so the working ellipsoid follows whatever axes sit in X and Y.
    ellipse = standardEllipse();
  }
}

std::string TGPSDM::sheetHint(std::size_t row, std::string_view field) const {
  const std::string descr = trim(ADO_knwnpnt.asString(row, "descr"));
  // The row kind is the leading digit of descr, e.g. 3平面坐标系参数 gives 3. An empty descr, or anything
  // outside 1 to 6, gets no hint.
  int kind = descr.empty() ? 0 : descr[0] - '0';
  if (kind < 1 || kind > 6) return "";
  const std::string f = upperCase(field);
  if (f == "DESCR") {
    static const char* const kHints[] = {"网精度", "椭球参数", "平面坐标系参数", "平差参数",
                                         "三位地心固定坐标或二维平面固定坐标"};
    // Kinds 5 and 6 share the last text through min(kind, 5).
    return kHints[std::min(kind, 5) - 1];
  }
  if (f == "PNAME") {
    static const char* const kHints[] = {"GPS网精度等级", "椭球名称", "平面坐标系名称", ""};
    // Kinds 5 and 6 both ask for a point name, and the adjustment row has an empty hint.
    return kind <= 4 ? kHints[kind - 1] : "点名";
  }
  const std::string name = trim(ADO_knwnpnt.asString(row, "pName"));
  // Only kind 2 uses these axes, where pName is the ellipsoid name; a custom name leaves the
  // number after the colon empty.
  const auto axes = ellipsoidAxes(name);
  if (f == "X") {
    if (kind == 1) return "GPS网弦长固定误差(mm)";
    if (kind == 2) return "长半轴a:" + (axes ? shortestNumberText(axes->first) : std::string());
    if (kind == 3) return "中央子午线经度(d.mmss)，不填表示自动取平均值";
    if (kind == 4) return "";
    return kind == 5 ? "X坐标/纬度/N/B" : "X坐标";
  }
  if (f == "Y") {
    if (kind == 1) return "GPS网弦长比例误差(ppm)";
    if (kind == 2) return "扁率分母:" + (axes ? shortestNumberText(axes->second) : std::string());
    if (kind == 3) return "投影面大地高(m)";
    if (kind == 4) return "";
    return kind == 5 ? "Y坐标/经度/E/L" : "Y坐标";
  }
  if (f == "Z") {
    if (kind == 1) return "指定先验单位权中误差(mm),可以不填";
    if (kind == 2) return "平均纬度(d.mmss)，不填表示取平均值";
    if (kind == 3) return "Y(东西)坐标加常数(m)";
    if (kind == 4) return "";
    return kind == 5 ? "Z坐标/大地高" : "不需填";
  }
  return "";
}

TEllipse TGPSDM::standardEllipse() const {
  // Without an ellipsoid row the result is WGS 84; a built-in name ignores the X and Y cells and
  // uses its code.
  const auto r = sheetRow(kSheetEllipsoid);
  if (!r) return TEllipse(1984);
  if (const auto code = builtInEllipsoidCode(ADO_knwnpnt.asString(*r, "pName"))) return TEllipse(*code);
  const auto a = cellNumber(ADO_knwnpnt, *r, "X");
  const auto inverseF = cellNumber(ADO_knwnpnt, *r, "Y");
  // A broken custom row (no axis, no or absurd flattening) gives WGS 84.
  if (!a || !inverseF || !(*a > 6.0e6 && *a < 7.0e6) || !(*inverseF > 1.0) || !std::isfinite(*inverseF))
    return TEllipse(1984);
  // TEllipse takes the flattening itself, so the inverse is turned round: 298.257 gives f ≈
  // 0.0033528.
  return TEllipse(*a, 1.0 / *inverseF);
}

void TGPSDM::setCenterLongitudeAndAverageLatitude(bool calAverageValue) {
  bool meansDone = false;
  double meanB = 0, meanL = 0;
  // The means are computed lazily and at most once per call, so ADO_XYZ is read once even when
  // both the meridian and the latitude need them. Rows lacking a coordinate, or giving a
  // non-finite B or L, are skipped; with no usable row both means stay 0.
  auto computeMeans = [&] {
    if (meansDone) return;
    meansDone = true;
    const TEllipse wgs(1984);
    std::size_t n = 0;
    for (std::size_t r = 0; r < ADO_XYZ.rowCount(); ++r) {
      const auto x = ADO_XYZ.asFloat(r, "X"), y = ADO_XYZ.asFloat(r, "Y"), z = ADO_XYZ.asFloat(r, "Z");
      if (!x || !y || !z) continue;
      // Always converted on WGS 84, not on the ellipsoid the sheet names.
      const coor_3 blh = wgs.XYZ2BLH({*x, *y, *z});
      if (!std::isfinite(blh.x) || !std::isfinite(blh.y)) continue;
      meanB += blh.x;
      meanL += blh.y;
      ++n;
    }
    if (n > 0) {
      meanB /= static_cast<double>(n);
      meanL /= static_cast<double>(n);
    }
  };
  // Without a plane-system row, the previous centerLongitude, gridHeight0 and gridY0 are kept.
  if (const auto r = sheetRow(kSheetPlaneSystem)) {
    if (const auto x = cellNumber(ADO_knwnpnt, *r, "X")) {
      // A filled X wins, read as d.mmss: 114.30 means 114°30', i.e. 114.5° in radians.
      centerLongitude = dmsToRad(*x);
    } else if (calAverageValue) {
      computeMeans();
      centerLongitude = meanL;
    } else {
      // Fallback meridian of 112° when averages are not wanted.
      centerLongitude = 112.0 * kPi / 180.0;
    }
    // An empty projection height or y-constant counts as 0.
    gridHeight0 = cellNumber(ADO_knwnpnt, *r, "Y").value_or(0.0);
    gridY0 = cellNumber(ADO_knwnpnt, *r, "Z").value_or(0.0);
  }
  if (const auto r = sheetRow(kSheetEllipsoid)) {
    const double z = cellNumber(ADO_knwnpnt, *r, "Z").value_or(0.0);
    // A latitude of exactly 0 is treated like a blank cell: recomputed from the points or left at
    // 0.
    if (z != 0.0) {
      averageLantitude = dmsToRad(z);
    } else if (calAverageValue) {
      computeMeans();
      averageLantitude = meanB;
    } else {
      averageLantitude = 0;
    }
  }
}

// The meridian and latitude must be set before the radius change, since method 0 uses
// averageLantitude and both methods use gridHeight0. Method 0 adds h·√(1 − e² sin² B0), so at B0 =
// 0 with h = 500 m, a grows by 500 m, and by slightly less at higher latitudes. Method 1 adds h
// outright, and any other value rebuilds the same ellipsoid. The flattening is kept in every case.
void TGPSDM::createEllipse(bool modifyRadius) {
  ellipse = standardEllipse();
  setCenterLongitudeAndAverageLatitude(true);
  if (modifyRadius) {
    double a = ellipse.a();
    if (EllipseAMethod == 0) {
      const double s = std::sin(averageLantitude);
      a += gridHeight0 * std::sqrt(1.0 - ellipse.e2() * s * s);
    } else if (EllipseAMethod == 1) {
      a += gridHeight0;
    }
    ellipse = TEllipse(a, ellipse.f());
  }
  // Set after the last reassignment of ellipse above.
  ellipse.planeprojectType = static_cast<unsigned char>(planeProjectType);
}

NetworkPrecision TGPSDM::netPrecision() {
  NetworkPrecision p;
  std::string name, xText, yText;
  // Reads row 0, which createADOS makes the grade row; with an empty sheet the defaults below
  // apply and name, xText and yText stay empty.
  if (!ADO_knwnpnt.empty()) {
    name = ADO_knwnpnt.asString(0, "pName");
    xText = ADO_knwnpnt.asText(0, ADO_knwnpnt.fieldIndex("X"));
    yText = ADO_knwnpnt.asText(0, ADO_knwnpnt.fieldIndex("Y"));
    p.a = ADO_knwnpnt.asFloat(0, "X").value_or(0.0);
    p.b = ADO_knwnpnt.asFloat(0, "Y").value_or(0.0);
    p.sigma0 = ADO_knwnpnt.asFloat(0, "Z").value_or(0.0);
  }
  // Missing, non-positive or NaN values of a and b become 5 mm and 1 ppm. σ0 defaults to √(a² +
  // b²), so 5 and 1 give √26 ≈ 5.099 mm, which adjustGpsNetwork divides by 10.
  if (!(p.a > 0)) p.a = 5;
  if (!(p.b > 0)) p.b = 1;
  if (!(p.sigma0 > 0)) p.sigma0 = std::sqrt(p.a * p.a + p.b * p.b);
  GPSNetPrecise = p;
  // The line quotes the cell texts as shown, not the corrected a and b.
  adjustingInfo.push_back("GPS网精度为 " + name + ":弦长精度为" + xText + "mm + " + yText + "ppm, " +
                          "先验精度为" + fmtFixed(p.sigma0, 3) + "mm");
  return p;
}

int TGPSDM::loadTextKnownCoordinates(const TStringList& lines) {
  int added = 0;
  for (const std::string& raw : lines) {
    std::string line = raw;
    // A full-width comma is three bytes in UTF-8, hence the replace length of 3. After this, one
    // ASCII comma anywhere makes the line comma-separated; otherwise blanks separate the fields.
    for (std::size_t at; (at = line.find("，")) != std::string::npos;) line.replace(at, 3, ",");
    const TStringList f = splitTrimmed(line, line.find(',') != std::string::npos ? "," : " ");
    // Two numbers make a plane point and three a geocentric one; any other field count skips the
    // line.
    if (f.size() != 3 && f.size() != 4) continue;
    std::vector<double> values;
    for (std::size_t k = 1; k < f.size(); ++k)
      if (auto v = parseFloat(f[k])) values.push_back(*v);
    // A name without usable numbers is no fixed point (it would silently sit at 0, 0).
    if (f[0].empty() || values.size() + 1 != f.size()) continue;
    const std::size_t r = ADO_knwnpnt.append();
    // Example: "P1，100.5，200.25" becomes a kSheetFixed2D row with X 100.5 and Y 200.25.
    ADO_knwnpnt.setValue(r, "descr", std::string(f.size() == 3 ? kSheetFixed2D : kSheetFixed3D));
    ADO_knwnpnt.setValue(r, "pName", f[0]);
    ADO_knwnpnt.setValue(r, "X", values[0]);
    ADO_knwnpnt.setValue(r, "Y", values[1]);
    if (f.size() == 4) ADO_knwnpnt.setValue(r, "Z", values[2]);
    ++added;
  }
  return added;
}

TStringList TGPSDM::knownPointsText() const {
  const Table& t = ADO_knwnpnt;
  auto text = [&t](std::size_t r, const char* f) { return t.asText(r, t.fieldIndex(f)); };
  // head keeps four fixed slots (grade, ellipsoid, plane system, adjustment); a slot stays an
  // empty line when its kind is missing, and the last row wins when a kind repeats. Fixed points
  // follow, 3-D before 2-D.
  TStringList head(4), fixed3D, fixed2D;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string descr = trim(t.asString(r, "descr"));
    const std::string name = t.asString(r, "pName");
    if (descr == kSheetGrade || descr == kSheetAdjustment) {
      head[descr == kSheetGrade ? 0 : 3] =
          name + "," + text(r, "X") + "," + text(r, "Y") + "," + text(r, "Z");
    } else if (descr == kSheetEllipsoid) {
      // Only the name and a are exported for the ellipsoid; the inverse flattening and latitude
      // are not.
      head[1] = name + "," + text(r, "X");
    } else if (descr == kSheetPlaneSystem) {
      head[2] = name + "," + text(r, "X") + "," + text(r, "Y");
    } else if (descr == kSheetFixed3D) {
      // Each is inserted at line 5, so they come out in reverse table order.
      fixed3D.insert(fixed3D.begin(), name + "," + text(r, "X") + "," + text(r, "Y") + "," + text(r, "Z"));
    } else if (descr == kSheetFixed2D) {
      // Plane points keep their table order.
      fixed2D.push_back(name + "," + text(r, "X") + "," + text(r, "Y"));
    }
  }
  TStringList out = head;
  out.insert(out.end(), fixed3D.begin(), fixed3D.end());
  out.insert(out.end(), fixed2D.begin(), fixed2D.end());
  return out;
}

std::vector<Table*> TGPSDM::adosToSave() {
  // 13 of the 21 tables; the closure details and statistics, repeat details, transformation,
  // angles, height fit, vector library and BL vectors are not in the list.
  return {&ADO_knwnpnt, &ADO_vct,     &ADO_XYZ,    &ADO_BLH,   &ado_gxy,     &ADO_gDA,    &ADO_cxy,
          &ADO_cDA,     &ADO_compare, &ADO_compDA, &ado_vct2d, &ADO_rptLine, &ADO_closure};
}

TStringList allPnts(const Table& vectors) {
  // std::set drops duplicates and sorts the upper-cased names by bytes, and empty names are
  // skipped: rows A-b and B-C give A, B, C.
  std::set<std::string> names;
  for (std::size_t r = 0; r < vectors.rowCount(); ++r)
    for (const char* f : {"this", "that"}) {
      const std::string n = upperCase(trim(vectors.asString(r, f)));
      if (!n.empty()) names.insert(n);
    }
  return {names.begin(), names.end()};
}

}  // namespace orvik
