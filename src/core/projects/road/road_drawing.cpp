#include "projects/road/road_drawing.h"

#include "alignment/curve_elements.h"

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

}  // namespace orvik
