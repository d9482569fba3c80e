/*
 * Produces the plane window's outputs: the screen plan as text drawing commands, the CAD plan as a
 * layered DXF drawing, and the batch report as a .docx or .xlsx file. Point coordinates come from
 * ADO_point when it has rows, otherwise from ADO_approxiatecoor. The CAD plan also falls back,
 * point by point, to the network's own coordinates. cadPlanDxf turns the layers of cadPlanCommands
 * into DXF and hangs the text blocks of cadValueBlocks on the last layer. The report looks up each
 * ReportPart's caption, option flag and table source by index in three parallel arrays, so all
 * three must follow the enum's order.
 */
#include "projects/plane/network_drawing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "base/angles.h"
#include "projects/plane/closure.h"
#include "projects/plane/plane_project.h"
#include "projects/plane/window_adjust.h"
#include "shell/docx_writer.h"
#include "shell/xlsx_export.h"
#include "xlsxwriter.h"

namespace orvik {

namespace {

// Every coordinate and size written into a drawing command goes through this, with four decimals.
std::string num(double v) { return fmtFixed(v, 4); }

// Both X and Y must be numeric; a row with only one of them is skipped by every drawer below.
bool hasCoordinates(const Table& t, std::size_t row) {
  return t.asFloat(row, "X").has_value() && t.asFloat(row, "Y").has_value();
}

// The table the plan's points come from.
const Table& planPointTable(const TPDM& dm) {
  // An empty ADO_point falls back to the approximate coordinates. networkPlanLines compares the
  // returned address with &dm.ADO_point to learn which table it got.
  return dm.ADO_point.empty() ? dm.ADO_approxiatecoor : dm.ADO_point;
}

// Coordinates of a network point: the tables first, then the network's known and placed points.
std::optional<coor_2> pointCoordinates(const TPDM& dm, const PlaneNetwork& net, int i) {
  // A name found in a table without both coordinates falls through to the next table. Points
  // numbered from sumunknownpoint on then take netcoor, and names listed in knownpoint take
  // approxiatecoor. The size checks keep shorter vectors from being indexed past their end.
  const std::string& name = net.netpoint[std::size_t(i)];
  for (const Table* t : {&dm.ADO_point, &dm.ADO_approxiatecoor}) {
    if (const auto row = t->find("name", Value{name}); row && hasCoordinates(*t, *row))
      return coor_2{*t->asFloat(*row, "X"), *t->asFloat(*row, "Y")};
  }
  if (i >= net.sumunknownpoint && std::size_t(i) < net.netcoor.size()) return net.netcoor[std::size_t(i)];
  const bool placed = std::find(net.knownpoint.begin(), net.knownpoint.end(), name) != net.knownpoint.end();
  if (placed && std::size_t(i) < net.approxiatecoor.size()) return net.approxiatecoor[std::size_t(i)];
  return std::nullopt;
}

// A negative or out-of-range point number gives an empty name, which every caller treats as "no
// target".
std::string targetName(const PlaneNetwork& net, const std::string& aim) {
  const int t = pointNumber(aim);
  return t >= 0 && std::size_t(t) < net.netpoint.size() ? net.netpoint[std::size_t(t)] : std::string();
}

// A scale 1, 2 or 5 times a power of ten, at most `limit` (at least 1).
double roundScale(double limit) {
  // Limits not above 1, and NaN, give 1. Example: limit 37 gives p = 10; 50 is too large and 20
  // fits, so the scale is 20.
  if (!(limit > 1)) return 1;
  const double p = std::pow(10.0, std::floor(std::log10(limit)));
  for (double m : {5.0, 2.0, 1.0})
    if (m * p <= limit) return m * p;
  return p;
}

// Draws the ellipse as 36 chords. Semi-axis e lies along azimuth, measured from x toward y. Step
// 36 lands on the same point as step 0, so the outline closes.
void ellipseLines(TStringList& out, coor_2 c, double e, double f, double azimuth, long long colour) {
  constexpr int kSteps = 36;
  auto at = [&](int k) {
    const double t = 2 * kPi * k / kSteps;
    const double u = e * std::cos(t), v = f * std::sin(t);
    return coor_2{c.x + u * std::cos(azimuth) - v * std::sin(azimuth),
                  c.y + u * std::sin(azimuth) + v * std::cos(azimuth)};
  };
  for (int k = 0; k < kSteps; ++k) {
    const coor_2 p = at(k), q = at(k + 1);
    out.push_back("B," + num(p.x) + "," + num(p.y) + "," + num(q.x) + "," + num(q.y) + "," +
                  std::to_string(colour));
  }
}

void addErrorEllipses(const Table& t, const std::vector<std::size_t>& rows, long long colour,
                      TStringList& out) {
  // Starts from extreme values, so the first row sets every bound.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300, maxAxis = 0;
  for (std::size_t r : rows) {
    const double x = *t.asFloat(r, "X"), y = *t.asFloat(r, "Y");
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    maxAxis = std::max(maxAxis, t.asFloat(r, "E").value_or(0));
  }
  const double extent = std::max(maxX - minX, maxY - minY);
  // Nothing is drawn when every axis is zero or missing, or when the points span no extent; an
  // empty row list gives a negative extent.
  if (!(maxAxis > 0) || !(extent > 0)) return;
  // The largest ellipse about a twentieth of the network.
  const double scale = roundScale(extent / 20 / (maxAxis / 1000));
  for (std::size_t r : rows) {
    const double e = t.asFloat(r, "E").value_or(0), f = t.asFloat(r, "F").value_or(0);
    // Rows with a non-positive or non-finite axis get no ellipse, but their coordinates still
    // count in the extent and caption placement.
    if (!(e > 0) || !std::isfinite(e) || !std::isfinite(f)) continue;
    ellipseLines(out, {*t.asFloat(r, "X"), *t.asFloat(r, "Y")}, e / 1000 * scale, f / 1000 * scale,
                 dmsToRad(t.asFloat(r, "T").value_or(0)), colour);
  }
  // The scale caption sits left of the network by a fifteenth of the extent, at text height
  // extent/60.
  out.push_back("T," + num(minX - extent / 15) + "," + num(minY) + ",误差椭圆放大" + fmtFixed(scale, 0) +
                "倍," + num(extent / 60) + "," + std::to_string(colour));
}

// Where the CAD plan places each network point, in point order.
std::vector<std::optional<coor_2>> cadPointCoordinates(const TPDM& dm, const PlaneNetwork& net) {
  // Holds one entry per netpoint, so index i matches net.Net[i] and the numbers pointNumber
  // returns.
  std::vector<std::optional<coor_2>> at;
  for (std::size_t i = 0; i < net.netpoint.size(); ++i) at.push_back(pointCoordinates(dm, net, int(i)));
  return at;
}

}  // namespace

PlanDrawOptions planDrawOptionsOf(const PlaneOptions& o) {
  PlanDrawOptions p;
  p.names = o.scnDrwPntName;
  p.symbols = o.scnDrwPntPos;
  p.lines = o.scnDrwLine;
  p.errorEllipses = o.scnDrwPntErr;
  p.observationTypes = o.scnDrwDataType;
  // Sizes are stored as absolute values; networkPlanLines applies abs again when writing.
  p.nameSize = std::abs(o.scnpntNameSize);
  p.symbolSize = std::abs(o.scnpntSize);
  p.nameColour = o.scnpntNameColor;
  p.symbolColour = o.scnpntColor;
  p.lineColour = o.scnLineColor;
  p.knownColour = o.scnKnownPntColor;
  return p;
}

bool planNeedsApproxCoords(const TPDM& dm) {
  // Only when both tables have fewer than two rows.
  return dm.ADO_point.rowCount() < 2 && dm.ADO_approxiatecoor.rowCount() < 2;
}

PlaneNetwork planNetwork(TPDM& dm, const TStringList& text, const PlaneOptions& o, MsgLines& out) {
  // Returns a copy of the window's scanned network. Otherwise a fresh scan gets approximate
  // coordinates, and dm.net is left untouched either way.
  if (dm.net.scanned && !dm.net.netpoint.empty()) return dm.net;
  PlaneNetwork net = scanNetworkQuietly(dm, text, o, out);
  approximateCoordinates(net, nullptr);
  return net;
}

// The first pass writes "row number (1-based), name, X, Y" for each drawable row. With error
// ellipses on a results table, it appends the six precision fields as the grid displays them.
TStringList networkPlanLines(const TPDM& dm, const PlaneNetwork& net, const PlanDrawOptions& o) {
  TStringList out;
  const Table& t = planPointTable(dm);
  const bool fromResults = &t == &dm.ADO_point;
  std::set<std::string> defined;
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string name = t.asString(r, "name");
    // A row without a name or coordinates cannot be drawn; the first definition of a name wins.
    if (name.empty() || !hasCoordinates(t, r) || !defined.insert(upperCase(name)).second) continue;
    rows.push_back(r);
    std::string line =
        std::to_string(r + 1) + "," + name + "," + num(*t.asFloat(r, "X")) + "," + num(*t.asFloat(r, "Y"));
    if (fromResults && o.errorEllipses)
      for (const char* f : {"Mx", "My", "Mp", "E", "F", "T"}) line += "," + t.displayText(r, t.fieldIndex(f));
    out.push_back(line);
  }
  // Symbol and name lines are written in reverse row order.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const std::size_t r = *it;
    const std::string name = t.asString(r, "name");
    // With results, a point counts as known when Mx and My are both zero or missing. The
    // approximate table marks no point known, so every symbol there is "R".
    const bool known =
        fromResults && t.asFloat(r, "Mx").value_or(0) == 0 && t.asFloat(r, "My").value_or(0) == 0;
    const std::string symbolColour = std::to_string(known ? o.knownColour : o.symbolColour);
    const std::string nameColour = std::to_string(known ? o.knownColour : o.nameColour);
    if (o.symbols)
      out.push_back("PN," + name + (known ? ",T," : ",R,") + std::to_string(std::abs(o.symbolSize)) + "," +
                    symbolColour);
    if (o.names) out.push_back("TN," + name + "," + std::to_string(std::abs(o.nameSize)) + "," + nameColour);
  }
  // Ellipses and their caption use the ordinary symbol colour, even for known points.
  if (fromResults && o.errorEllipses) addErrorEllipses(t, rows, o.symbolColour, out);

  // The pair set is checked in both orders, so a side observed from both ends is drawn once.
  std::set<std::pair<std::string, std::string>> joined;
  auto side = [&](const std::string& a, const std::string& b) {
    if (!o.lines) return;
    if (joined.count({upperCase(b), upperCase(a)}) || !joined.insert({upperCase(a), upperCase(b)}).second)
      return;
    out.push_back("BN," + a + "," + b + "," + std::to_string(o.lineColour));
  };
  for (std::size_t i = 0; i < net.Net.size() && i < net.netpoint.size(); ++i) {
    const std::string& from = net.netpoint[i];
    if (!defined.count(upperCase(from))) continue;
    const tstation& st = net.Net[i];
    // Distance targets give "DS", plus "DA" when the azimuth is observed. Type lines are written
    // before the duplicate-side check applies, so each observation gets its own type line.
    for (std::size_t j = 0; j < st.aim.size() && j < st.lines.size(); ++j) {
      const std::string to = targetName(net, st.aim[j]);
      if (to.empty() || !defined.count(upperCase(to))) continue;
      side(from, to);
      if (!o.observationTypes) continue;
      out.push_back("DS," + from + "," + to + ",0");
      if (observed(st.lines[j].azimuth)) out.push_back("DA," + from + "," + to);
    }
    for (std::size_t j = 0; j < st.aim_L.size() && j < st.L.size(); ++j) {
      const std::string to = targetName(net, st.aim_L[j]);
      if (to.empty() || !defined.count(upperCase(to))) continue;
      side(from, to);
      if (!o.observationTypes) continue;
      out.push_back("DR," + from + "," + to + ",0");
      // A direction reading of exactly zero adds "DO".
      if (st.L[j] == 0) out.push_back("DO," + from + "," + to);
    }
  }
  return out;
}

CadPlanOptions cadPlanOptionsOf(const PlaneOptions& o) {
  CadPlanOptions c;
  c.names = o.cadPntName;
  c.nameHeight = o.cadFontHeightOfPoint;
  c.linesAndTypes = o.cadPointAndLine;
  c.symbolSize = o.cadPointSize;
  c.directionValues = o.cadValueOfAngle;
  c.valueHeight = o.cadFontHeightOfAngle;
  c.distanceValues = o.cadValueOfDist;
  c.a = o.cadValueOfA;
  c.b = o.cadValueOfB;
  return c;
}

std::vector<std::pair<std::string, TStringList>> cadPlanCommands(const TPDM& dm, const PlaneNetwork& net,
                                                                 const CadPlanOptions& o, std::string* why) {
  // Builds the message from the size's caption; the first failing size in the list below is the
  // one reported.
  auto refuse = [&](const std::string& what) {
    if (why) *why = what + "必须是正数";
    return std::vector<std::pair<std::string, TStringList>>{};
  };
  for (auto [value, what] : {std::pair{o.nameHeight, "点名字高"},
                             {o.symbolSize, "点尺寸"},
                             {o.valueHeight, "观测值字高"},
                             {o.a, "a"},
                             {o.b, "b"}}) {
    // The negated comparison also rejects NaN; the isfinite test rejects infinity.
    if (!(value > 0) || !std::isfinite(value)) return refuse(what);
  }
  TStringList shapes, names, types, values;  // the values are text blocks (cadValueBlocks)
  const double r = o.symbolSize / 2, hn = o.nameHeight;
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  auto segment = [](TStringList& to, coor_2 p, coor_2 q) {
    to.push_back("B," + num(p.x) + "," + num(p.y) + "," + num(q.x) + "," + num(q.y) + ",0");
  };
  auto text = [](TStringList& to, coor_2 p, const std::string& s, double h) {
    to.push_back("T," + num(p.x) + "," + num(p.y) + "," + s + "," + num(h) + ",0");
  };
  const std::vector<std::optional<coor_2>> at = cadPointCoordinates(dm, net);
  // Refuses only when no point at all has coordinates; single points without coordinates are
  // skipped below.
  if (std::none_of(at.begin(), at.end(), [](const auto& c) { return c.has_value(); })) {
    if (why) *why = kNoPointsToDraw;
    return {};
  }
  auto target = [&](const std::string& aim) -> std::optional<std::pair<int, coor_2>> {
    const int t = pointNumber(aim);
    if (t < 0 || std::size_t(t) >= at.size() || !at[std::size_t(t)]) return std::nullopt;
    return std::pair{t, *at[std::size_t(t)]};
  };
  for (std::size_t i = 0; i < net.netpoint.size(); ++i) {
    if (!at[i]) continue;
    const coor_2 p = *at[i];  // x north, y east
    // Points from sumunknownpoint on get an equilateral triangle with circumradius r, one vertex r
    // north of the point. The other points get a 360° arc command of radius r about the point.
    if (int(i) >= net.sumunknownpoint) {
      const coor_2 a{p.x - r * s30, p.y - r * c30}, b{p.x + r, p.y}, c{p.x - r * s30, p.y + r * c30};
      segment(shapes, a, b), segment(shapes, b, c), segment(shapes, c, a);
    } else {
      shapes.push_back("0TA,-," + num(p.x) + "," + num(p.y) + "," + num(p.x + r) + "," + num(p.y) +
                       ",360,-,0");
    }
    // The name starts r north and r·cos30° east of the point.
    if (o.names) text(names, {p.x + r, p.y + r * c30}, net.netpoint[i], hn);
  }
  if (o.linesAndTypes) {
    // The distance mark is a short segment across the side, at distance g from the station and
    // spanning ±delta about its azimuth. Example: a = 10, b = 2 give delta = atan(0.4/3) ≈ 0.133
    // rad and g = hypot(15, 2) ≈ 15.13.
    const double delta = std::atan(o.b / 5 / (o.b + 1));
    const double g = std::hypot((1 / o.b + 1) * o.a, o.a / 5);
    for (std::size_t i = 0; i < net.Net.size() && i < at.size(); ++i) {
      if (!at[i]) continue;
      const coor_2 p = *at[i];
      const tstation& st = net.Net[i];
      for (std::size_t j = 0; j < st.aim.size() && j < st.lines.size(); ++j) {
        const auto t = target(st.aim[j]);
        if (!t || !observed(st.lines[j].distance)) continue;
        segment(shapes, p, t->second);
        // atan2(east, north) measures the azimuth from x toward y, the same frame as the triangle.
        const double az = std::atan2(t->second.y - p.y, t->second.x - p.x);
        segment(types, {p.x + g * std::cos(az - delta), p.y + g * std::sin(az - delta)},
                {p.x + g * std::cos(az + delta), p.y + g * std::sin(az + delta)});
      }
      // Direction sides get an arrowhead at distance a from the station: two barbs of length a/b,
      // each atan(0.25) off the reversed azimuth.
      for (std::size_t j = 0; j < st.aim_L.size(); ++j) {
        const auto t = target(st.aim_L[j]);
        if (!t) continue;
        segment(shapes, p, t->second);
        const double az = std::atan2(t->second.y - p.y, t->second.x - p.x);
        const coor_2 tip{p.x + o.a * std::cos(az), p.y + o.a * std::sin(az)};
        for (double side : {-1.0, 1.0}) {
          const double w = az + kPi + side * std::atan(0.25);
          segment(types, {tip.x + o.a / o.b * std::cos(w), tip.y + o.a / o.b * std::sin(w)}, tip);
        }
      }
    }
  }
  // The layer order fixes which colour cadPlanDxf gives each layer, and that the values layer
  // comes last.
  return {{kCadLayerPointsLines, shapes},
          {kCadLayerNames, names},
          {kCadLayerTypes, types},
          {kCadLayerValues, values}};
}

std::vector<DxfTextBlock> cadValueBlocks(const TPDM& dm, const PlaneNetwork& net, const CadPlanOptions& o) {
  std::vector<DxfTextBlock> blocks;
  // Returns no blocks when neither value kind is chosen.
  if (!o.directionValues && !o.distanceValues) return blocks;
  const std::vector<std::optional<coor_2>> at = cadPointCoordinates(dm, net);
  const double r = o.symbolSize / 2, hn = o.nameHeight, hv = o.valueHeight;
  for (std::size_t i = 0; i < net.Net.size() && i < at.size(); ++i) {
    if (!at[i]) continue;
    const tstation& st = net.Net[i];
    std::vector<std::pair<std::string, std::string>> lines;  // target, text
    // Directions in radians become degrees and then degree-minute-second text, one line per
    // target.
    if (o.directionValues)
      for (std::size_t j = 0; j < st.aim_L.size() && j < st.L.size(); ++j)
        lines.push_back(
            {st.aim_L[j], targetName(net, st.aim_L[j]) + ":" + degToDmsText(st.L[j] * 180 / kPi)});
    if (o.distanceValues) {
      for (std::size_t j = 0; j < st.aim.size() && j < st.lines.size(); ++j) {
        if (!observed(st.lines[j].distance)) continue;
        const std::string d = fmtFixed(st.lines[j].distance, 4);
        // A distance whose raw aim string matches a direction line is appended to that line;
        // otherwise it starts a new line.
        auto it =
            std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == st.aim[j]; });
        if (it != lines.end())
          it->second += " " + d;
        else
          lines.push_back({st.aim[j], targetName(net, st.aim[j]) + ":" + d});
      }
    }
    if (lines.empty()) continue;
    DxfTextBlock b;
    const coor_2 p = *at[i];
    // The block starts 2·hv north of the point. It sits east of the name by r plus 0.6·hn per
    // character of the name, plus a 0.6·hv gap.
    b.at = {p.x + 2 * hv, p.y + r + 0.6 * hn * double(utf8CharCount(net.netpoint[i])) + 0.6 * hv};
    b.height = hv;
    b.width = 42 * 0.6 * hv;
    // MTEXT inline codes set the font and height; "\P" below starts a new paragraph for each
    // target.
    b.content = "{\\f宋体|b0|i0|c134|p2|H" + fmtFixed(hv, 2) + ";";
    for (std::size_t k = 0; k < lines.size(); ++k) b.content += (k == 0 ? "" : "\\P") + lines[k].second;
    b.content += "}";
    blocks.push_back(std::move(b));
  }
  return blocks;
}

bool cadPlanDxf(const TPDM& dm, const PlaneNetwork& net, const CadPlanOptions& o, TStringList& dxf,
                std::string* why) {
  const auto layers = cadPlanCommands(dm, net, o, why);
  if (layers.empty()) return false;
  // Layers take these colours by index, cycling every four.
  static constexpr long long kLayerColours[] = {0xFFFFFF, 0x0000FF, 0x00FFFF, 0x00FF00};
  std::vector<DxfLayer> drawn;
  for (std::size_t k = 0; k < layers.size(); ++k)
    drawn.push_back({layers[k].first, kLayerColours[k % 4], parseDrawCommands(layers[k].second), {}});
  // The text blocks go on the last layer, "观测值", whose command list is empty.
  drawn.back().textBlocks = cadValueBlocks(dm, net, o);
  // Chinese layer names, texts and the font are stored as they are in a Unicode file.
  DxfResult r = layeredDrawingToDxf(drawn, {DxfFormat::Unicode, kCadTextFont});
  if (!r.problems.empty()) {
    // Only the first DXF problem is reported.
    if (why) *why = r.problems.front().message;
    return false;
  }
  dxf = std::move(r.lines);
  return true;
}

// --- batch report ---

namespace {

// Both arrays must follow the order of ReportPart, since each is indexed by the part's value.
constexpr const char* kPartCaptions[kReportPartCount] = {
    "原始观测数据表", "近似坐标表",   "距离改化表",   "闭合差",         "网平差信息", "坐标成果表",
    "最弱点",         "方向观测值表", "距离观测值表", "测边距离方位表", "最弱边",     "自网变换表"};

// The options that keep the check boxes, in part order.
constexpr bool PlaneOptions::*kPartOptions[kReportPartCount] = {
    &PlaneOptions::outputRawData,       &PlaneOptions::outputsimpleCoord, &PlaneOptions::outputdistPredeal,
    &PlaneOptions::outputRltOfClosure,  &PlaneOptions::outputGeneralInfo, &PlaneOptions::outputRltOfCoord,
    &PlaneOptions::outputMaxErrPnt,     &PlaneOptions::outputRltOfAngle,  &PlaneOptions::outputRltOfDist,
    &PlaneOptions::outputRltOfDistBear, &PlaneOptions::outputMaxErrDist,  &PlaneOptions::outputfreeNet};

// Where a part's table comes from (none: a text part); the weakest point and side keep only the
// row with the largest value of largestOf.
struct PartSource {
  Table TPDM::*table;
  const char* largestOf;
};
// The two null tables are Closures and NetworkInfo, the parts reportPartIsText names as text.
constexpr PartSource kPartSources[kReportPartCount] = {{&TPDM::ADO_Raw, nullptr},
                                                       {&TPDM::ADO_approxiatecoor, nullptr},
                                                       {&TPDM::ADO_distance, nullptr},
                                                       {nullptr, nullptr},
                                                       {nullptr, nullptr},
                                                       {&TPDM::ADO_point, nullptr},
                                                       {&TPDM::ADO_point, "Mp"},
                                                       {&TPDM::ADO_Direction, nullptr},
                                                       {&TPDM::ADO_distazim, nullptr},
                                                       {&TPDM::ADO_DA, nullptr},
                                                       {&TPDM::ADO_DA, "ppm"},
                                                       {&TPDM::ADO_free, nullptr}};

// The table of a part, rounded as its rounding list says.
std::optional<Table> partTable(const TPDM& dm, ReportPart part) {
  // Text parts have no table and return nullopt. Tables are copied and their filter cleared, so
  // every row is reported.
  const PartSource& source = kPartSources[static_cast<int>(part)];
  if (!source.table) return std::nullopt;
  Table t = dm.*source.table;
  t.clearFilter();
  if (source.largestOf) {
    // Sorts on largestOf and keeps the view's first row, and only when that row has a numeric
    // value. An emptied copy of the table takes the row field by field.
    t.sort({{source.largestOf, true}});
    const std::vector<std::size_t> order = t.viewRows();
    Table one = t;
    one.clear();
    if (!order.empty() && t.asFloat(order.front(), source.largestOf)) {
      const std::size_t r = one.append();
      for (int f = 0; f < t.fieldCount(); ++f) one.setValue(r, f, t.value(order.front(), f));
    }
    t = std::move(one);
  }
  // Rounding comes last, so the kept row is rounded too.
  t.applyRounding();
  return t;
}

std::vector<std::string> partText(const BatchReportRequest& r, ReportPart part) {
  std::vector<std::string> lines;
  if (part == ReportPart::Closures) {
    lines.push_back("                        闭合差检查结果信息");
    lines.insert(lines.end(), r.closureLines.begin(), r.closureLines.end());
  } else if (part == ReportPart::NetworkInfo) {
    lines.push_back("                        控制网平差信息");
    lines.push_back("测量网名称：" + r.networkName);
    // The summary is split on both line feeds and carriage returns, so each piece becomes its own
    // report line.
    for (const std::string& l : splitBy(r.networkSummary, "\n"))
      for (const std::string& piece : splitBy(l, "\r")) lines.push_back(piece);
  }
  return lines;
}

}  // namespace

const char* reportPartCaption(ReportPart part) { return kPartCaptions[static_cast<int>(part)]; }

bool reportPartIsText(ReportPart part) {
  return part == ReportPart::Closures || part == ReportPart::NetworkInfo;
}

BatchReportRequest batchReportRequestOf(const PlaneOptions& o) {
  BatchReportRequest r;
  for (int k = 0; k < kReportPartCount; ++k) r.parts[std::size_t(k)] = o.*kPartOptions[k];
  // MsOfficeServer 1 means Excel; any other value means Word.
  r.target = o.MsOfficeServer == 1 ? ReportTarget::Excel : ReportTarget::Word;
  r.networkName = o.networkName;
  return r;
}

void storeBatchReportParts(const BatchReportRequest& r, PlaneOptions& o) {
  for (int k = 0; k < kReportPartCount; ++k) o.*kPartOptions[k] = r.parts[std::size_t(k)];
  o.MsOfficeServer = r.target == ReportTarget::Excel ? 1 : 0;
}

bool writeBatchReport(const TPDM& dm, const BatchReportRequest& r, const std::string& path,
                      Progress* progress, std::string* error) {
  std::vector<ReportPart> parts;
  for (int k = 0; k < kReportPartCount; ++k) {
    const auto part = static_cast<ReportPart>(k);
    // Excel drops the text parts, so a choice of only text parts fails there as an empty
    // selection.
    if (r.parts[std::size_t(k)] && (r.target == ReportTarget::Word || !reportPartIsText(part)))
      parts.push_back(part);
  }
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (parts.empty()) return fail("没有选择要输出的表格或信息");
  int done = 0;
  // Reports the step before counting it. A false answer from progress cancels the report.
  auto proceed = [&](ReportPart part) {
    return !progress ||
           progress->step(std::string("输出") + reportPartCaption(part), done++, int(parts.size()));
  };
  if (r.target == ReportTarget::Word) {
    DocxContent doc;
    for (ReportPart part : parts) {
      if (!proceed(part)) return fail(kReportCancelled);
      // A chosen table with no rows still gets its caption and kReportNoRows, so it appears in the
      // document.
      if (auto t = partTable(dm, part); t && t->empty()) {
        doc.paragraph(reportPartCaption(part), true, true);
        doc.paragraph(kReportNoRows, false, true);
      } else if (t) {
        Ttable_info info = tableInfo(*t);
        info.caption = reportPartCaption(part);
        doc.table(*t, info);
      } else {
        doc.reportLines(partText(r, part));
        // The adjustment's quality follows its information.
        if (part == ReportPart::NetworkInfo) addQualitySection(doc, planeWindowQuality(dm));
      }
    }
    // A last step with done equal to the part count shows completion before the file is written.
    if (progress && !progress->step("输出", done, int(parts.size()))) return fail(kReportCancelled);
    return writeDocx(path, doc, error);
  }
  bool cancelled = false;
  const bool written = writeXlsxAtomic(
      path,
      [&](lxw_workbook* wb, std::string& why) {
        for (ReportPart part : parts) {
          if (!proceed(part)) {
            cancelled = true;
            why = kReportCancelled;
            return false;
          }
          // partTable is dereferenced directly because text parts were filtered out above for
          // Excel.
          if (!addTableSheet(wb, *partTable(dm, part), reportPartCaption(part), why)) return false;
        }
        if (progress && !progress->step("输出", done, int(parts.size()))) {
          cancelled = true;
          why = kReportCancelled;
          return false;
        }
        return true;
      },
      error);
  // On cancel, the error becomes kReportCancelled whatever writeXlsxAtomic left in it.
  if (cancelled && error) *error = kReportCancelled;
  return written;
}

MsgLines runPlaneOutputCommand(PlaneProject& p, const std::string& command, const std::string& path,
                               Progress* progress, bool* ok) {
  // ok starts false, so every early return below reports failure.
  MsgLines out;
  *ok = false;
  auto endsWith = [&](const char* ext) {
    const std::string e = ext;
    // The extension test ignores case.
    return path.size() >= e.size() && upperCase(path.substr(path.size() - e.size())) == upperCase(e);
  };
  if (command == "drawing") {
    if (!endsWith(".dxf")) {
      addMsg(out, path + ": 网图应输出为 .dxf 文件", MsgColor::Red);
      return out;
    }
    // The option recomputes approximate coordinates in dm before the plan is scanned.
    if (p.options.cadRecalProxiateCoord) calcApproxCoordsCommand(p.dm, p.in2, p.options);
    const PlaneNetwork net = planNetwork(p.dm, p.in2, p.options, out);
    TStringList dxf;
    std::string why;
    if (!cadPlanDxf(p.dm, net, cadPlanOptionsOf(p.options), dxf, &why)) {
      addMsg(out, why, MsgColor::Red);
      return out;
    }
    try {
      // saveDxfFile reports failure by throwing; the message is shown and ok stays false.
      saveDxfFile(path, dxf);
    } catch (const std::exception& e) {
      addMsg(out, e.what(), MsgColor::Red);
      return out;
    }
    addMsg(out, "网图已输出到 " + path);
    *ok = true;
    return out;
  }
  BatchReportRequest r = batchReportRequestOf(p.options);
  // The extension decides the target, overriding the stored MsOfficeServer choice.
  if (endsWith(".xlsx")) {
    r.target = ReportTarget::Excel;
  } else if (endsWith(".docx")) {
    r.target = ReportTarget::Word;
  } else {
    addMsg(out, path + ": 报表应输出为 .docx 或 .xlsx 文件", MsgColor::Red);
    return out;
  }
  if (std::none_of(r.parts.begin(), r.parts.end(), [](bool b) { return b; })) r.parts.fill(true);
  // A project read from a file has tables but no adjustment of this run, hence no summary: the
  // report is of the network adjusted now (questions answered No), as the window reports it.
  if (!p.dm.net.adjusted && !p.in2.empty()) {
    std::string info;
    MsgLines adjusted;
    // netInfo changes only when the adjustment succeeds; otherwise the earlier summary is used.
    if (adjustNetPath(p.dm, p.in2, p.options, nullptr, adjusted, info, progress)) p.netInfo = info;
  }
  r.networkSummary = p.netInfo;
  // A project without a network name takes one derived from its file name.
  if (r.networkName.empty()) r.networkName = PlaneProject::networkNameOf(p.fileName);
  // Closures are computed only for Word, since Excel drops the text parts.
  if (r.parts[std::size_t(ReportPart::Closures)] && r.target == ReportTarget::Word) {
    FigureClosures closures;
    closureCommand(p.dm, p.in2, p.options, &closures);
    r.closureLines = closureListText(closures.lines, closures.angleError);
  }
  std::string error;
  if (!writeBatchReport(p.dm, r, path, progress, &error)) {
    addMsg(out, error, MsgColor::Red);
    return out;
  }
  addMsg(out, "报表已输出到 " + path);
  *ok = true;
  return out;
}

}  // namespace orvik
