#include "projects/road/road_drawing.h"

#include "alignment/curve_elements.h"
#include "base/text_helpers.h"
#include "graphics/dxf_export.h"

namespace orvik {

TStringList centreLineMapLines(const TroadDM& dm, long long colour) {
  const Table& t = dm.ado_elm;
  TStringList out;
  auto text = [&](std::size_t r, const char* f) { return t.asText(r, t.fieldIndex(f)); };
  const std::string col = std::to_string(colour);
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string head = text(r, "Chainage") + "," + text(r, "X") + "," + text(r, "Y") + "," +
                             text(r, "b") + "," + text(r, "S") + ",";
    const std::string sign = dm.turnOfRow(r) < 0 ? "-" : "";
    switch (curveTypeOf(t.asString(r, "linetype"))) {
      case 1:
        out.push_back("0RA," + head + sign + text(r, "R") + ",," + col);
        break;
      case 2: {
        const std::string r2 = r + 1 < t.rowCount() ? text(r + 1, "R") : "0";
        out.push_back("0RS," + head + sign + text(r, "R") + "," + sign + (r2.empty() ? "0" : r2) + "," + col);
        break;
      }
      default:
        // The colour stands in the ninth field, where the drawing commands read it.
        out.push_back("0RB," + head + ",," + col);
        break;
    }
  }
  return out;
}

TStringList tangentPolygonMapLines(const TroadDM& dm, long long colour) {
  const bool highway = dm.CenterLineDefType == CenterLineDef::highway;
  if (!highway && dm.CenterLineDefType != CenterLineDef::intersectionPoints) return {};
  const Table& t = highway ? dm.ADO_hwjd : dm.ado_RoadJD;
  const char* xf = highway ? "JDX" : "X";
  const char* yf = highway ? "JDY" : "Y";
  TStringList out;
  for (std::size_t r = 1; r < t.rowCount(); ++r) {
    const auto x1 = t.asFloat(r - 1, xf), y1 = t.asFloat(r - 1, yf), x2 = t.asFloat(r, xf),
               y2 = t.asFloat(r, yf);
    if (!x1 || !y1 || !x2 || !y2) continue;
    out.push_back("B," + fmtFixed(*x1, 4) + "," + fmtFixed(*y1, 4) + "," + fmtFixed(*x2, 4) + "," +
                  fmtFixed(*y2, 4) + "," + std::to_string(colour));
  }
  return out;
}

TStringList controlPointMapLines(const TroadDM& dm, long long colour, double textHeight) {
  const Table& t = dm.ado_elm;
  TStringList out;
  const std::string col = std::to_string(colour);
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string name = trim(t.asString(r, "Tp"));
    const auto x = t.asFloat(r, "X"), y = t.asFloat(r, "Y");
    if (name.empty() || !x || !y) continue;
    const std::string at = fmtFixed(*x, 4) + "," + fmtFixed(*y, 4);
    out.push_back("P," + at + ",,," + col);
    out.push_back("T," + at + "," + name + "," + fmtFloatShort(textHeight) + "," + col + ",宋体");
  }
  return out;
}

bool roadDxf(const TroadDM& dm, TStringList& dxf, std::string* why) {
  const TStringList centre = centreLineMapLines(dm, 0x0000FF);
  if (centre.empty()) {
    if (why) *why = "线路没有线元，请先输入中线并转换";
    return false;
  }
  const std::vector<DxfLayer> layers = {
      {"CENTRE_LINE", 0x0000FF, parseDrawCommands(centre), {}},
      {"TANGENTS", 0x00FF00, parseDrawCommands(tangentPolygonMapLines(dm, 0x00FF00)), {}},
      {"CONTROL_POINTS", 0xFFFFFF, parseDrawCommands(controlPointMapLines(dm, 0xFFFFFF, 5.0)), {}}};
  DxfResult r = layeredDrawingToDxf(layers);
  if (!r.problems.empty()) {
    if (why) *why = r.problems.front().message;
    return false;
  }
  dxf = std::move(r.lines);
  return true;
}

}  // namespace orvik
