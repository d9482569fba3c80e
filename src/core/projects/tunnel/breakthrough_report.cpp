/*
 * Turns a BreakthroughState into text in two forms. One is an XmlNode tree that xmlText serialises
 * with pugixml and saveXmlReport writes through writeFileAtomic; the other is the message lines of
 * breakthroughSummary. Both format computed numbers through boxText, so each value shows with the
 * decimals or angle form of its box, and typed inputs through plainNumber. The report's portal
 * sections look up coordinates and covariance blocks in the optional ControlNetworkFile, converted
 * from m² to mm². Values the state or network lacks become empty elements in the report, while the
 * summary drops those lines.
 */
#include "projects/tunnel/breakthrough_report.h"

#include <cmath>
#include <pugixml.hpp>
#include <sstream>

#include "base/angles.h"
#include "base/safe_save.h"
#include "base/text_helpers.h"

namespace orvik {

namespace {
// A value the user typed, as typed: up to 6 decimals, trailing zeros dropped.
std::string plainNumber(double x) {
  // Example: 1.250000 loses its trailing zeros to become 1.25, and 3.000000 loses all six zeros
  // and then the point, giving 3.
  std::string t = fmtFixed(x, 6);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t;
}
}  // namespace

// Each box has a fixed form; planeAzimuth and portalAzimuth take a radian value and write it as
// d.mmss with 5 or 6 decimals. The return after the switch covers a value outside the enumerators,
// which gets 3 decimals.
std::string boxText(BreakthroughBox box, double value) {
  switch (box) {
    case BreakthroughBox::coordinate:
    case BreakthroughBox::portalDistance:
      return fmtFixed(value, 4);
    case BreakthroughBox::planeAzimuth:
      return fmtRadAsDms(5, value);
    case BreakthroughBox::portalAzimuth:
      return fmtRadAsDms(6, value);
    case BreakthroughBox::tunnelLength:
    case BreakthroughBox::sightDistance:
    case BreakthroughBox::backsightLength:
    case BreakthroughBox::azimuthError:
    case BreakthroughBox::rigorousError:
      return fmtFixed(value, 3);
    case BreakthroughBox::approximateError:
    case BreakthroughBox::allocation:
    case BreakthroughBox::anglePrecision:
      return fmtFixed(value, 2);
    case BreakthroughBox::traverseSum:
      return fmtFixed(value, 1);
  }
  return fmtFixed(value, 3);
}

// Rows of the projection computation hold dy and Rx; every other computation is captioned as a
// left angle and a forward distance.
std::pair<std::string, std::string> traverseColumnCaptions(TraverseComputation what) {
  if (what == TraverseComputation::projection) return {"dy(在贯通面上的投影长度)", "Rx(到贯通面的距离)"};
  return {"L(左角dms)", "D(前视距离)"};
}

std::pair<std::string, std::string> traverseCells(const TraverseRow& row, TraverseComputation what) {
  std::pair<std::string, std::string> cells;
  // L is a radian angle only for the angles computation and is then shown as d.mmss; otherwise it
  // is a length with 3 decimals. An absent value stays an empty cell.
  if (row.L) cells.first = what == TraverseComputation::angles ? fmtRadAsDms(6, *row.L) : fmtFixed(*row.L, 3);
  if (row.D) cells.second = fmtFixed(*row.D, 3);
  return cells;
}

namespace {
// A leaf has only text and a group only children; neither gets attributes here, so callers add
// them afterwards.
XmlNode leaf(std::string name, std::string text) { return {std::move(name), {}, std::move(text), {}}; }
XmlNode group(std::string name, std::vector<XmlNode> children) {
  return {std::move(name), {}, {}, std::move(children)};
}
std::string optionalText(BreakthroughBox box, const std::optional<double>& v) {
  return v ? boxText(box, *v) : "";
}

// The network's covariance (mm²) of two points, when both are in it.
std::optional<std::array<double, 4>> covarianceMm(const ControlNetworkFile* net, const std::string& a,
                                                  const std::string& b) {
  // Returns nothing without a network, when either name is not in it, or when the block cannot be
  // read. No error pointer is passed, so the report simply leaves those cells empty.
  if (!net) return std::nullopt;
  const auto i = net->find(a), j = net->find(b);
  if (!i || !j) return std::nullopt;
  auto block = net->covarianceBlock(*i, *j);
  // The factor is 10⁶ because 1 m² is 10⁶ mm².
  if (block)
    for (double& v : *block) v *= 1e6;
  return block;
}

// Always yields three leaves in the order XX, YY, XY, taken from block entries 0, 3 and 1. Without
// a block the leaves are empty but still carry the mm² unit.
std::vector<XmlNode> covarianceLeaves(const std::string& prefix,
                                      const std::optional<std::array<double, 4>>& q) {
  std::vector<XmlNode> out;
  const std::pair<const char*, std::size_t> parts[] = {{"XX", 0}, {"YY", 3}, {"XY", 1}};
  for (const auto& [suffix, at] : parts) {
    XmlNode n = leaf(prefix + suffix, q ? fmtFixed((*q)[at], 3) : "");
    n.attributes.emplace_back("单位", "mm²");
    out.push_back(std::move(n));
  }
  return out;
}

XmlNode portalNode(const char* name, const char* angleName, const PortalSide& side,
                   const ControlNetworkFile* net) {
  // Coordinates come only from the network; with no network, or a point it does not contain, both
  // cells are empty.
  const auto xy = [&](const std::string& point) -> std::pair<std::string, std::string> {
    const auto i = net ? net->find(point) : std::nullopt;
    if (!i) return {"", ""};
    const coor_2 c = net->coordinates(*i);
    return {fmtFixed(c.x, 4), fmtFixed(c.y, 4)};
  };
  const auto [px, py] = xy(side.point);
  const auto [bx, by] = xy(side.backsight);
  std::vector<XmlNode> lead{leaf("点名", side.point), leaf("X", px), leaf("Y", py)};
  for (XmlNode& n : covarianceLeaves("坐标协方差", covarianceMm(net, side.point, side.point)))
    lead.push_back(std::move(n));
  lead.push_back(
      leaf("引测点到贯通点距离", boxText(BreakthroughBox::portalDistance, side.distanceToBreakthrough)));
  std::vector<XmlNode> back{leaf("定向点名", side.backsight), leaf("X", bx), leaf("Y", by)};
  for (XmlNode& n : covarianceLeaves("坐标协方差", covarianceMm(net, side.backsight, side.backsight)))
    back.push_back(std::move(n));
  std::vector<XmlNode> relation =
      covarianceLeaves("坐标互协方差", covarianceMm(net, side.point, side.backsight));
  // Gives the angle from the backsight azimuth to the breakthrough azimuth, brought into [0, 2π).
  // fmod keeps the sign of the difference, so 0.5 − 6.0 = −5.5 becomes −5.5 + 2π ≈ 0.783 rad.
  double angle = std::fmod(side.azimuthToBreakthrough - side.backsightAzimuth, 2.0 * kPi);
  if (angle < 0.0) angle += 2.0 * kPi;
  relation.push_back(leaf("后视方位", boxText(BreakthroughBox::portalAzimuth, side.backsightAzimuth)));
  relation.push_back(leaf("后视距离", boxText(BreakthroughBox::backsightLength, side.backsightLength)));
  relation.push_back(leaf(angleName, boxText(BreakthroughBox::portalAzimuth, angle)));
  XmlNode error = leaf("后视方位误差", boxText(BreakthroughBox::azimuthError, side.azimuthErrorSec));
  error.attributes.emplace_back("单位", "sec");
  relation.push_back(std::move(error));
  relation.push_back(leaf("后视方位误差取用值", plainNumber(side.adoptedAzimuthErrorSec)));
  relation.push_back(leaf("长度误差", "0"));
  return group(name, {group("引测点", std::move(lead)), group("后视定向", std::move(back)),
                      group("相对关系", std::move(relation))});
}

// Copies the tree into pugixml depth-first: attributes in order, then the text as one
// character-data child only when non-empty, then the children. An empty leaf therefore becomes an
// empty element.
void writeNode(pugi::xml_node parent, const XmlNode& n) {
  pugi::xml_node e = parent.append_child(n.name.c_str());
  for (const auto& [name, value] : n.attributes) e.append_attribute(name.c_str()).set_value(value.c_str());
  if (!n.text.empty()) e.append_child(pugi::node_pcdata).set_value(n.text.c_str());
  for (const XmlNode& c : n.children) writeNode(e, c);
}
}  // namespace

// Builds four top-level children in a fixed order: the overview, the road file name, the outside
// estimate with both portals and the error, and the inside traverse design. Missing values become
// empty text, so the tree keeps the same shape apart from the error group and the traverse rows.
XmlNode breakthroughReport(const BreakthroughState& s, const ControlNetworkFile* net) {
  const auto& p = s.position;
  // The pointer to member picks which of the position's lengths to format, so one lambda serves
  // the total, entrance and exit lengths. With no position it gives an empty string.
  const auto length = [&](double TunnelPosition::*field) {
    return p ? boxText(BreakthroughBox::tunnelLength, (*p).*field) : std::string();
  };
  XmlNode plane = leaf("贯通面方位", p ? boxText(BreakthroughBox::planeAzimuth, p->planeAzimuth) : "");
  plane.attributes.emplace_back("单位", "dms");
  XmlNode overview = group(
      "隧道概况",
      {group("工程概况", {leaf("隧道名称", s.tunnelName)}),
       group("隧道位置", {leaf("进口里程", s.entranceChainage), leaf("出口里程", s.exitChainage),
                          leaf("隧道长度", length(&TunnelPosition::totalLength)),
                          leaf("贯通点里程", s.breakthroughChainage),
                          leaf("进口到贯通点长度", length(&TunnelPosition::entranceLength)),
                          leaf("出口到贯通点长度", length(&TunnelPosition::exitLength))}),
       group("贯通点", {group("坐标", {leaf("X", p ? boxText(BreakthroughBox::coordinate, p->point.x) : ""),
                                       leaf("Y", p ? boxText(BreakthroughBox::coordinate, p->point.y) : "")}),
                        std::move(plane)}),
       group(
           "隧道结构概况",
           {leaf("隧道宽度", plainNumber(s.tunnelWidth)), leaf("最小曲线半径", plainNumber(s.curveRadius)),
            leaf("导线视线距隧道壁最小距离", plainNumber(s.wallClearance)),
            leaf("曲线地段的最大实现长度", optionalText(BreakthroughBox::sightDistance, s.sightDistance))})});

  // The method sets both the decimals of the errors (3 for rigorous, 2 for approximate) and which
  // children appear. Only the approximate estimate has the coordinate-error input, and only the
  // rigorous one has the longitudinal error.
  const bool rigorous = s.method == OuterMethod::rigorous;
  const BreakthroughBox errorBox =
      rigorous ? BreakthroughBox::rigorousError : BreakthroughBox::approximateError;
  XmlNode error{"贯通误差", {{"单位", "mm"}, {"计算方式", rigorous ? "严密估算" : "传统估算"}}, {}, {}};
  if (!rigorous) error.children.push_back(leaf("坐标定位误差", plainNumber(s.coordinateErrorMm)));
  error.children.push_back(leaf("横向误差", optionalText(errorBox, s.lateralMm)));
  if (rigorous) error.children.push_back(leaf("纵向误差", optionalText(errorBox, s.longitudinalMm)));
  error.children.push_back(leaf("横向误差取用值", optionalText(BreakthroughBox::allocation, s.outerUsedMm)));
  XmlNode outside =
      group("洞外误差估算", {portalNode("进口端", "后视与贯通点的角度", s.entrance, net),
                             portalNode("出口端", "后视与贯通点角度", s.exit, net), std::move(error)});

  XmlNode route = group("洞内贯通路线", {});
  // Element names take the short captions, because the window captions from traverseColumnCaptions
  // contain parentheses, which XML names do not allow.
  const auto [lCaption, dCaption] = s.computation == TraverseComputation::projection
                                        ? std::pair<std::string, std::string>{"dy", "Rx"}
                                        : std::pair<std::string, std::string>{"左角", "前视距离"};
  // Writes one 点 group per row in the state's order; the row number is written as stored, not
  // recounted.
  for (const TraverseRow& r : s.traverse) {
    const auto [l, d] = traverseCells(r, s.computation);
    route.children.push_back(
        group("点", {leaf("序", std::to_string(r.num)), leaf("点名", r.name), leaf("X", fmtFixed(r.x, 4)),
                     leaf("Y", fmtFixed(r.y, 4)), leaf(lCaption, l), leaf(dCaption, d)}));
  }
  const auto& sums = s.sums;
  const auto& precision = s.precision;
  XmlNode inside = group(
      "洞内导线测量设计",
      {group("贯通误差分配",
             {leaf("总允许误差", plainNumber(s.totalMm)),
              leaf("扣除洞外影响后洞内剩余误差值", optionalText(BreakthroughBox::allocation, s.innerMm))}),
       group(
           "洞内导线",
           {group("导线边长度", {leaf("直线段", plainNumber(s.sides.straight)),
                                 leaf("曲线段", plainNumber(s.sides.curve))}),
            std::move(route),
            group("总影响因素",
                  {leaf("ΣRxRx", sums ? boxText(BreakthroughBox::traverseSum, sums->sumRx2) : ""),
                   leaf("Σdydy", sums ? boxText(BreakthroughBox::traverseSum, sums->sumDy2) : "")}),
            group(
                "精度设计",
                {group("测边精度", {leaf("相对精度分母", plainNumber(s.distanceDenominator))}),
                 group("测角精度",
                       {leaf("计算出的单导线精度",
                             precision ? boxText(BreakthroughBox::anglePrecision, precision->singleSec) : ""),
                        leaf("双导线的精度",
                             precision ? boxText(BreakthroughBox::anglePrecision, precision->doubleSec) : ""),
                        leaf("采用精度值",
                             optionalText(BreakthroughBox::anglePrecision, s.adoptedPrecisionSec))})})})});

  XmlNode root{"Orvik隧道贯通预计", {{"version", "1.0"}}, {}, {}};
  root.children = {std::move(overview), leaf("线路中线", s.roadFile), std::move(outside), std::move(inside)};
  return root;
}

// Puts an XML declaration for version 1.0 and UTF-8 ahead of the root, then serialises the
// document into a string with two-space indentation.
std::string xmlText(const XmlNode& root) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  writeNode(doc, root);
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// The whole document is built in memory first and handed to writeFileAtomic, which reports a
// failure through *error.
bool saveXmlReport(const std::string& path, const XmlNode& root, std::string* error) {
  return writeFileAtomic(path, xmlText(root), error);
}

}  // namespace orvik

namespace orvik {

// Unlike the report, this emits a line only for what the state holds. A missing position, sight
// distance, error result, traverse, sums or precision each drop their line, and a portal with an
// empty point name is skipped.
MsgLines breakthroughSummary(const BreakthroughState& s) {
  MsgLines out;
  if (const auto& p = s.position) {
    addMsg(out, "贯通点坐标：X=" + boxText(BreakthroughBox::coordinate, p->point.x) +
                    " Y=" + boxText(BreakthroughBox::coordinate, p->point.y));
    addMsg(out, "贯通面方位(dd.mmss)：" + boxText(BreakthroughBox::planeAzimuth, p->planeAzimuth));
    addMsg(out, "进口到贯通面长度：" + boxText(BreakthroughBox::tunnelLength, p->entranceLength) +
                    " 出口到贯通面长度：" + boxText(BreakthroughBox::tunnelLength, p->exitLength) +
                    " 贯通总长度：" + boxText(BreakthroughBox::tunnelLength, p->totalLength));
  }
  if (s.sightDistance)
    addMsg(out, "洞内曲线最大通视距离(m):" + boxText(BreakthroughBox::sightDistance, *s.sightDistance));
  const std::pair<const char*, const PortalSide*> sides[] = {{"进口", &s.entrance}, {"出口", &s.exit}};
  for (const auto& [name, side] : sides) {
    if (side->point.empty()) continue;
    addMsg(out,
           std::string(name) + "进洞点：" + side->point + " " + name + "后视：" + side->backsight +
               " 到贯通点距离(m):" + boxText(BreakthroughBox::portalDistance, side->distanceToBreakthrough) +
               " 后视方位(d.ms):" + boxText(BreakthroughBox::portalAzimuth, side->azimuthToBreakthrough) +
               " 后视长度(m):" + boxText(BreakthroughBox::backsightLength, side->backsightLength) +
               " 方位误差(″):" + boxText(BreakthroughBox::azimuthError, side->azimuthErrorSec) +
               " 取用值(“)：" + plainNumber(side->adoptedAzimuthErrorSec));
  }
  const bool rigorous = s.method == OuterMethod::rigorous;
  const BreakthroughBox errorBox =
      rigorous ? BreakthroughBox::rigorousError : BreakthroughBox::approximateError;
  // Mx is appended only when a longitudinal value exists; the method changes only the wording and
  // the decimals of the line.
  if (s.lateralMm)
    addMsg(out, std::string("估算方法：") +
                    (rigorous ? "严密：按贯通路线点的坐标协方差" : "近似：按坐标、方位误差") +
                    " 横向My=" + boxText(errorBox, *s.lateralMm) +
                    (s.longitudinalMm ? " 纵向Mx=" + boxText(errorBox, *s.longitudinalMm) : ""));
  // The allocation line appears once Mo exists, with Mi left blank while there is no inner value.
  if (s.outerUsedMm)
    addMsg(out, "总误差Mq=" + plainNumber(s.totalMm) +
                    " 洞外使用值Mo=" + boxText(BreakthroughBox::allocation, *s.outerUsedMm) +
                    " 洞内剩余值Mi=" + (s.innerMm ? boxText(BreakthroughBox::allocation, *s.innerMm) : ""));
  // Rows are written comma-separated under a header built from the same captions as the window's
  // table.
  if (!s.traverse.empty()) {
    const auto [l, d] = traverseColumnCaptions(s.computation);
    addMsg(out, "洞内导线：序,点名,X,Y," + l + "," + d);
    for (const TraverseRow& r : s.traverse) {
      const auto [lc, dc] = traverseCells(r, s.computation);
      addMsg(out, std::to_string(r.num) + "," + r.name + "," + fmtFixed(r.x, 4) + "," + fmtFixed(r.y, 4) +
                      "," + lc + "," + dc);
    }
  }
  if (s.sums)
    addMsg(out, "∑Rx²=" + boxText(BreakthroughBox::traverseSum, s.sums->sumRx2) +
                    " ∑dy²=" + boxText(BreakthroughBox::traverseSum, s.sums->sumDy2));
  if (s.precision)
    addMsg(out,
           "采用测距精度(1/K):" + plainNumber(s.distanceDenominator) +
               " 测角精度(″)=" + boxText(BreakthroughBox::anglePrecision, s.precision->singleSec) +
               " 采用双导线的精度(″)=" + boxText(BreakthroughBox::anglePrecision, s.precision->doubleSec));
  return out;
}

}  // namespace orvik
