/*
 * Fits or reads transformation parameters and applies them to the rows of ADO_coordTranverse, and
 * loads common-point text into that table. transformCoordinates checks the choice first. It then
 * takes the parameters either from the boxes (givenParameters) or from a fit over the rows whose
 * cyd is true, and reports the fitted values back into the outcome's boxes. applyTransform then
 * writes X, Y, Z and the millimetre residuals of each row. A failure before applyTransform leaves
 * the table untouched.
 */
#include "projects/gps/coordinate_transform.h"

#include <cmath>
#include <optional>

#include "base/text_helpers.h"
#include "geodesy/transform.h"

namespace orvik {

namespace {

// Nothing when any of the three cells does not read as a number or is infinite or NaN.
std::optional<coor_3> rowPoint(const Table& t, std::size_t r, const char* x, const char* y, const char* z) {
  const auto a = t.asFloat(r, x), b = t.asFloat(r, y), c = t.asFloat(r, z);
  if (!a || !b || !c || !std::isfinite(*a) || !std::isfinite(*b) || !std::isfinite(*c)) return std::nullopt;
  return coor_3{*a, *b, *c};
}

std::string rowName(const Table& t, std::size_t r) {
  return "坐标转换表第" + std::to_string(r + 1) + "行(" + t.asString(r, "pname") + ")";
}

// Only a stored bool true marks a common point; an empty cell or any other value type counts as
// not common.
bool isCommonPoint(const Table& t, std::size_t r) {
  const Value& v = t.value(r, "cyd");
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  return false;
}

bool badekas(char model) { return model == 'M' || model == 'm'; }

// The parameter vector of the boxes; nothing, with the reason, when a needed box does not read.
std::optional<twoarray> givenParameters(const TransformChoice& c, MsgLines& out) {
  // Box indices read: 4 parameters use 0–3 (p has 5 rows); 7 Bursa uses 0–6 (8 rows); 7 with 'M'
  // or 'm' uses 0–9 (11 rows). The last row stays unfilled.
  const bool seven = c.paramsum == 7, mb = seven && badekas(c.model);
  std::vector<std::size_t> used = {0, 1, 2, 3};
  if (seven) used.insert(used.end(), {4, 5, 6});
  if (mb) used.insert(used.end(), {7, 8, 9});
  twoarray p(used.size() + 1, 1);  // σ̂0 last, unknown here
  for (std::size_t i = 0; i < used.size(); ++i) {
    const auto x = parseFloat(trim(c.fields[used[i]]));
    if (!x || !std::isfinite(*x)) {
      addMsg(out, std::string("参数") + kTransformFieldNames[used[i]] + "不是数值: " + c.fields[used[i]],
             MsgColor::Red);
      return std::nullopt;
    }
    p[i][0] = *x;
  }
  return p;
}

}  // namespace

void applyTransform(TGPSDM& dm, const twoarray& params, int paramsum, char model, MsgLines& out) {
  Table& t = dm.ADO_coordTranverse;
  std::optional<coor_3> base1, base2;
  // The base points come from row 0 once. transformCoordinates refuses four parameters unless row
  // 0 has both coordinate sets.
  if (paramsum == 4 && !t.empty()) {
    base1 = rowPoint(t, 0, "X1", "Y1", "Z1");
    base2 = rowPoint(t, 0, "X2", "Y2", "Z2");
  }
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto p = rowPoint(t, r, "X1", "Y1", "Z1");
    if (!p) {
      addMsg(out, rowName(t, r) + ": X1, Y1, Z1 不全，未转换", MsgColor::Red);
      continue;
    }
    const coor_3 q =
        paramsum == 7 ? applySevenParam(*p, params, model) : applyFourParam3D(*p, *base1, *base2, params);
    t.setValue(r, "X", Value{q.x});
    t.setValue(r, "Y", Value{q.y});
    t.setValue(r, "Z", Value{q.z});
    const auto target = rowPoint(t, r, "X2", "Y2", "Z2");
    // Residuals are written only when X2 has text and all three target cells read; otherwise dx,
    // dy, dz are cleared so no earlier result stays in the row.
    if (!trim(t.asString(r, "X2")).empty() && target) {
      t.setValue(r, "dx", Value{(q.x - target->x) * 1000});
      t.setValue(r, "dy", Value{(q.y - target->y) * 1000});
      t.setValue(r, "dz", Value{(q.z - target->z) * 1000});
    } else {
      for (const char* f : {"dx", "dy", "dz"}) t.setValue(r, f, Value{});
    }
  }
}

TransformOutcome transformCoordinates(TGPSDM& dm, const TransformChoice& c) {
  TransformOutcome o;
  o.fields = c.fields;
  const Table& t = dm.ADO_coordTranverse;
  // Returns a copy of o whose lines end with kTransformFailed. An empty why adds only that line,
  // because givenParameters has already written its reason.
  auto fail = [&](const std::string& why) {
    if (!why.empty()) addMsg(o.lines, why, MsgColor::Red);
    addMsg(o.lines, kTransformFailed, MsgColor::Red);
    return o;
  };
  if (c.paramsum != 7 && c.paramsum != 4) return fail("转换参数只能是7或4");
  if (c.paramsum == 7 && !badekas(c.model) && c.model != 'B' && c.model != 'b')
    return fail(std::string("未知的转换模型: ") + c.model);
  // Four parameters work about the first row: it needs both systems.
  if (c.paramsum == 4 &&
      (t.empty() || !rowPoint(t, 0, "X1", "Y1", "Z1") || !rowPoint(t, 0, "X2", "Y2", "Z2")))
    return fail("4参数转换以第一行为基点，第一行需要两套坐标");
  twoarray params;
  // With given parameters, o.fields keeps the boxes exactly as typed.
  if (c.useGiven) {
    const auto given = givenParameters(c, o.lines);
    if (!given) return fail("");
    params = *given;
  } else {
    std::vector<coor_3> source, target;
    for (std::size_t r = 0; r < t.rowCount(); ++r) {
      if (!isCommonPoint(t, r)) continue;
      const auto a = rowPoint(t, r, "X1", "Y1", "Z1"), b = rowPoint(t, r, "X2", "Y2", "Z2");
      if (!a || !b) return fail(rowName(t, r) + ": 采样点需要 X1, Y1, Z1 和 X2, Y2, Z2");
      source.push_back(*a);
      target.push_back(*b);
    }
    const SpatialFit fit = fitSpatialTransform(source, target, c.paramsum, c.model);
    if (fit.params.empty()) return fail(fit.message);
    params = fit.params;
    for (const std::string& line : spatialTransformReport(params, c.paramsum, c.model)) addMsg(o.lines, line);
    const bool seven = c.paramsum == 7, mb = seven && badekas(c.model);
    // Boxes the model has no parameter for are blanked. With 4 parameters, boxes 0–3 get 9-decimal
    // values and 4–9 become empty; with 7 Bursa, 0–6 are filled.
    for (std::size_t i = 0; i < o.fields.size(); ++i) {
      const bool shown = i < 4 || (seven && i < 7) || mb;
      o.fields[i] = shown ? fmtFixed(params[i][0], 9) : "";
    }
  }
  applyTransform(dm, params, c.paramsum, c.model, o.lines);
  o.ok = true;
  return o;
}

int loadCommonPoints(Table& t, const TStringList& lines, const std::string& source, MsgLines& out) {
  int appended = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = trim(stripComment(lines[i]));
    if (line.empty()) continue;
    // The full-width comma is 3 bytes in UTF-8, so it is replaced by one ','.
    for (std::size_t at = 0; (at = line.find("，", at)) != std::string::npos;) line.replace(at, 3, ",");
    TStringList parts;
    std::string part;
    // The appended "," flushes the last token, and runs of separators add no empty parts. For
    // example, "A, 1  2,3" gives A, 1, 2, 3.
    for (char ch : line + ",") {
      if (ch == ',' || ch == ' ' || ch == '\t') {
        if (!part.empty()) parts.push_back(part);
        part.clear();
      } else {
        part += ch;
      }
    }
    const std::string where = source + ":第" + std::to_string(i + 1) + "行:";
    if (parts.size() != 4 && parts.size() != 7) {
      addMsg(out, where + "需要 点名,X1,Y1,Z1[,X2,Y2,Z2]，已跳过", MsgColor::Red);
      continue;
    }
    std::vector<double> xs;
    for (std::size_t k = 1; k < parts.size(); ++k)
      if (const auto x = parseFloat(parts[k]); x && std::isfinite(*x)) xs.push_back(*x);
    // A single unreadable coordinate makes the counts differ, so the whole line is skipped.
    if (xs.size() + 1 != parts.size()) {
      addMsg(out, where + "坐标不是数值，已跳过", MsgColor::Red);
      continue;
    }
    const std::size_t r = t.append();
    // num is the row's position in the whole table, not the count of points appended by this call.
    t.setValue(r, "num", Value{static_cast<long long>(r + 1)});
    t.setValue(r, "pname", Value{parts[0]});
    // Only a 7-part line, with the target coordinates, becomes a common point.
    t.setValue(r, "cyd", Value{xs.size() == 6});
    const char* const fields[] = {"X1", "Y1", "Z1", "X2", "Y2", "Z2"};
    for (std::size_t k = 0; k < xs.size(); ++k) t.setValue(r, fields[k], Value{xs[k]});
    ++appended;
  }
  return appended;
}

}  // namespace orvik
