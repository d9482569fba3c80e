/*
 * Turns comma-separated command lines into a TDrawing of named points, drawing primitives and
 * per-line problems. parseDrawCommands splits each line, pads it to nine fields and dispatches on
 * the upper-cased first field. CommandLine reads and checks fields, reporting each bad one into
 * the drawing's problem list, and emit drops any figure with non-finite values. Named points enter
 * the drawing as their lines are read, so a command can only use points defined on earlier lines.
 */
#include "graphics/draw_commands.h"

#include <cmath>
#include <optional>

#include "base/angles.h"
#include "base/input_check.h"

namespace orvik {

const NamedPoint* TDrawing::find(std::string_view name) const {
  // The first match wins. The returned pointer points into points, so appending another point can
  // leave it dangling.
  const std::string key = trim(name);
  for (const NamedPoint& p : points)
    if (sameText(p.name, key)) return &p;
  return nullptr;
}

double azimuthToDrawingAngle(double az) {
  const double twoPi = 2.0 * kPi;
  // a = π/2 − az, reduced into [0, 2π): az 0 gives π/2 and az π gives 3π/2. The second check
  // catches a tiny negative that rounds to exactly 2π once 2π is added.
  double a = std::fmod(kPi / 2.0 - az, twoPi);
  if (a < 0.0) a += twoPi;
  if (a >= twoPi) a -= twoPi;
  return a;
}

// One thousandth of the length but at least 1, so a 5000-unit curve is stepped every 5 units and a
// 300-unit one every 1.
double spiralDrawStep(double length) { return std::max(1.0, length / 1000.0); }

namespace {

// Fields 0–8 of one command line with the line's problem reporting.
class CommandLine {
 public:
  // Holds references to the fields and the problem list, so it must not outlive one pass of the
  // parser's loop. Indexes up to 8 are valid because the parser pads every line to nine fields.
  CommandLine(const std::vector<std::string>& f, int line, std::vector<DrawProblem>& problems)
      : f_(f), line_(line), problems_(problems) {}

  const std::string& field(std::size_t i) const { return f_[i]; }

  // Empty or blank text reads as 0; anything else must be a number.
  std::optional<double> number(std::size_t i, const char* what) {
    if (trim(f_[i]).empty()) return 0.0;
    const auto v = parseFloat(f_[i]);
    if (!v)
      report(std::string("第") + std::to_string(i + 1) + "个字段（" + what + "）不是数：“" + f_[i] + "”");
    return v;
  }

  // An angle in d.mmss: a number whose minutes and seconds are below 60.
  std::optional<double> angle(std::size_t i, const char* what) {
    const auto v = number(i, what);
    if (!v) return v;
    // checkDms begins its message with the description; that prefix is cut off so the field number
    // can lead instead.
    if (const std::string why = checkDms(what, *v); !why.empty()) {
      report(std::string("第") + std::to_string(i + 1) + "个字段（" + what + "）" +
             why.substr(std::string(what).size()));
      return std::nullopt;
    }
    return v;
  }

  std::optional<long long> colour(std::size_t i) {
    if (trim(f_[i]).empty()) return 0;
    const auto v = parseInt(f_[i]);
    if (!v) report(std::string("第") + std::to_string(i + 1) + "个字段（颜色）不是整数：“" + f_[i] + "”");
    return v;
  }

  const NamedPoint* point(const TDrawing& d, std::size_t i) {
    const NamedPoint* p = d.find(f_[i]);
    if (!p) report("点“" + trim(f_[i]) + "”未定义");
    return p;
  }

  void report(const std::string& why) { problems_.push_back({line_, why + "，此行未绘出"}); }

 private:
  const std::vector<std::string>& f_;
  int line_;
  std::vector<DrawProblem>& problems_;
};

// The arc of radius r about centre c from azimuth a0 turning clockwise (azimuths growing) by
// sweep ≥ 0, as a counter-clockwise drawing arc.
DrawPrimitive clockwiseArc(coor_2 c, double r, double a0, double sweep) {
  DrawPrimitive d;
  d.kind = PrimitiveKind::Arc;
  d.pts = {c};
  d.radius = r;
  // Clockwise in azimuth from a0 to a0 + sweep is counter-clockwise from angle(a0 + sweep) to angle(a0).
  d.startAngle = azimuthToDrawingAngle(a0 + sweep);
  d.endAngle = azimuthToDrawingAngle(a0);
  d.fullCircle = sweep >= 2.0 * kPi;
  if (d.fullCircle) d.startAngle = d.endAngle = 0.0;
  return d;
}

// Turn of the clothoid from its origin to the sharp end of a spiral from r1 to r2 over L.
double clothoidEndTurn(double r1, double r2, double L) {
  // A clothoid turns by l/(2R) from its origin to the point of radius R at length l. A radius of 0
  // stands for a straight end, where the origin lies: r1 = 0, r2 = 100, L = 50 give 0.25 rad.
  if (r1 == 0.0) return L / (2.0 * r2);
  if (r2 == 0.0) return L / (2.0 * r1);
  // Otherwise the origin lies off the curve, at distance l1 from the wider end, found from r1·d1 =
  // r2·d2 with the distances differing by L. For example, r1 = 200, r2 = 100, L = 50 give l1 = 50
  // and a turn of (50 + 50)/200 = 0.5 rad.
  const double l1 = r2 * L / std::fabs(r1 - r2);
  return r1 > r2 ? (l1 + L) / (2.0 * r2) : l1 / (2.0 * r1);
}

bool beginsWithDigitOrPoint(const std::string& s) {
  return !s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.');
}

}  // namespace

DrawPrimitive linePrimitive(coor_2 a, coor_2 b, long long colour) {
  DrawPrimitive d;
  d.kind = PrimitiveKind::Line;
  d.pts = {a, b};
  d.colour = colour;
  return d;
}

DrawPrimitive textPrimitive(coor_2 at, const std::string& text, double height, const std::string& font,
                            long long colour) {
  DrawPrimitive d;
  d.kind = PrimitiveKind::Text;
  d.pts = {at};
  d.text = text;
  d.height = height;
  d.font = font;
  d.colour = colour;
  return d;
}

TDrawing parseDrawCommands(const TStringList& lines) {
  TDrawing d;
  PointDefinitions definedPoints;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    std::vector<std::string> f = splitBy(normaliseInputLine(lines[li]), ",");
    // Lines with fewer than four fields are skipped silently. Missing fields then read as "0",
    // which number fields take as 0 and text fields keep as text.
    if (f.size() < 4) continue;
    while (f.size() < 9) f.push_back("0");
    // Blanks around the command name would otherwise hide a whole line without a word.
    const std::string cmd = upperCase(trim(f[0]));
    const int lineNo = static_cast<int>(li) + 1;
    CommandLine c(f, lineNo, d.problems);

    DrawPrimitive item;
    item.line = lineNo;
    auto emit = [&](DrawPrimitive&& p, long long colour) {
      // Figures far outside what the numbers can carry (a spiral radius near 0, say) come out as
      // infinities; they must not reach a drawing.
      bool finite = std::isfinite(p.radius) && std::isfinite(p.startAngle) && std::isfinite(p.endAngle);
      for (const coor_2& q : p.pts) finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
      if (!finite) {
        c.report("图形超出可计算的范围");
        return;
      }
      p.line = lineNo;
      p.colour = colour;
      d.items.push_back(std::move(p));
    };

    if (cmd == "0RB" || cmd == "0RA" || cmd == "0RS") {
      // Fields: x 2, y 3, azimuth (d.mmss) 4, length 5, radii 6 and 7, colour 8. All fields are
      // read before the check, so one line can report several problems.
      const auto x = c.number(2, "x"), y = c.number(3, "y"), az = c.angle(4, "方位角"),
                 s = c.number(5, "长度");
      const auto r1 = c.number(6, "半径"),
                 r2 = cmd == "0RS" ? c.number(7, "半径") : std::optional<double>(0.0);
      const auto col = c.colour(8);
      if (!x || !y || !az || !s || !r1 || !r2 || !col) continue;
      const tPointBear start{*x, *y, dmsToRad(*az)};
      if (cmd == "0RB") {
        const tPointBear e = linePnt(start, *s);
        item.kind = PrimitiveKind::Line;
        item.pts = {{*x, *y}, {e.x, e.y}};
        emit(std::move(item), *col);
      } else if (cmd == "0RA") {
        const double R = std::fabs(*r1);
        if (R == 0.0 || *s <= 0.0) {
          c.report(R == 0.0 ? "圆弧半径为0" : "圆弧长度不大于0");
          continue;
        }
        // A positive radius turns right, with the centre a quarter turn clockwise from the
        // heading; R = 100 and s = 50 sweep 0.5 rad.
        const bool right = *r1 > 0.0;
        const double toCentre = start.b + (right ? kPi / 2.0 : -kPi / 2.0);
        const coor_2 centre = polarPoint({*x, *y}, R, toCentre);
        const double fromCentre = toCentre + kPi;  // azimuth from the centre to the start
        const double sweep = *s / R;
        // Turning right the azimuth from the centre grows along the arc, turning left it falls.
        emit(right ? clockwiseArc(centre, R, fromCentre, sweep)
                   : clockwiseArc(centre, R, fromCentre - sweep, sweep),
             *col);
      } else {
        if (*s <= 0.0) {
          c.report("缓和曲线长度不大于0");
          continue;
        }
        // A negative sign on either radius turns the curve left; a radius of 0 stands for a
        // straight end, as in clothoidEndTurn.
        const int k = (*r1 < 0.0 || *r2 < 0.0) ? -1 : 1;
        const double a = std::fabs(*r1), b = std::fabs(*r2);
        if (a != b && clothoidEndTurn(a, b, *s) > kPi / 2.0) {
          c.report("缓和曲线太急（回旋线转角超过90°），级数公式不再适用");
          continue;
        }
        item.kind = PrimitiveKind::Polyline;
        if (a == b && a != 0.0)
          item.pts = arcPoints(start, k, a, *s, spiralDrawStep(*s));  // equal radii: an arc
        else if (a == b)
          item.pts = {{*x, *y}, {linePnt(start, *s).x, linePnt(start, *s).y}};
        else
          item.pts = spiralPoints(start, k, a, b, *s, spiralDrawStep(*s));
        emit(std::move(item), *col);
      }
    } else if (cmd == "0TA") {
      const auto x1 = c.number(2, "x1"), y1 = c.number(3, "y1"), x2 = c.number(4, "x2"),
                 y2 = c.number(5, "y2");
      const auto alpha = c.angle(6, "角度");
      const auto col = c.colour(8);
      if (!x1 || !y1 || !x2 || !y2 || !alpha || !col) continue;
      // About (x1, y1), from (x2, y2), turning clockwise by α (counter-clockwise when negative).
      const auto [r, az] = inverseProblem({*x1, *y1}, {*x2, *y2});
      const double a = dmsToRad(*alpha);
      if (r == 0.0 || a == 0.0) {
        c.report(r == 0.0 ? "两点重合，圆弧半径为0" : "圆弧角度为0");
        continue;
      }
      emit(a > 0 ? clockwiseArc({*x1, *y1}, r, az, a) : clockwiseArc({*x1, *y1}, r, az + a, -a), *col);
    } else if (beginsWithDigitOrPoint(cmd)) {
      const std::string name = trim(f[1]);
      const auto x = c.number(2, "x"), y = c.number(3, "y");
      if (!x || !y) continue;
      if (name.empty()) {
        c.report("点名为空");
        continue;
      }
      // A repeated name is reported only when it conflicts; either way this line adds no point.
      if (const auto repeat = definedPoints.add("点", name, lineNo, {*x, *y})) {
        if (repeat->conflicting) c.report(repeat->message);
        continue;
      }
      if (!d.find(name)) d.points.push_back({name, {*x, *y}, lineNo});
    } else if (cmd == "P" || cmd == "B") {
      // P and B take plain coordinates from field 1 on, with no name field; the colour is field 5.
      const auto x1 = c.number(1, "x"), y1 = c.number(2, "y");
      const auto x2 = cmd == "B" ? c.number(3, "x2") : std::optional<double>(0.0);
      const auto y2 = cmd == "B" ? c.number(4, "y2") : std::optional<double>(0.0);
      const auto col = c.colour(5);
      if (!x1 || !y1 || !x2 || !y2 || !col) continue;
      item.kind = cmd == "P" ? PrimitiveKind::Point : PrimitiveKind::Line;
      item.pts = {{*x1, *y1}};
      if (cmd == "B") item.pts.push_back({*x2, *y2});
      emit(std::move(item), *col);
    } else if (cmd == "BN" || cmd == "BU" || cmd == "BD") {
      const NamedPoint* a = c.point(d, 1);
      // The second name is looked up only once the first is found, so a line reports at most one
      // missing point.
      const NamedPoint* b = a ? c.point(d, 2) : nullptr;
      const auto col = c.colour(3);
      const auto dx = cmd == "BN" ? std::optional<double>(0.0) : c.number(5, "偏移");
      if (!a || !b || !col || !dx) continue;
      // BU moves both ends by the offset along x, BD by its negative and BN not at all; y never
      // moves.
      const double shift = cmd == "BD" ? -*dx : *dx;
      item.kind = PrimitiveKind::Line;
      item.pts = {{a->p.x + shift, a->p.y}, {b->p.x + shift, b->p.y}};
      emit(std::move(item), *col);
    } else if (cmd == "T") {
      const auto x = c.number(1, "x"), y = c.number(2, "y"), h = c.number(4, "字高");
      const auto col = c.colour(5);
      if (!x || !y || !h || !col) continue;
      item.kind = PrimitiveKind::Text;
      item.pts = {{*x, *y}};
      item.text = f[3];
      item.height = *h;
      // A missing font field reads as the padding text "0".
      item.font = f[6];
      emit(std::move(item), *col);
    } else if (cmd == "TN" || cmd == "PN") {
      const NamedPoint* p = c.point(d, 1);
      const std::size_t sizeField = cmd == "TN" ? 2 : 3;
      // TN has height in field 2 and colour in 3. PN has a symbol letter in 2 ('T', anything else
      // becoming 'R'), size in 3 and colour in 4. Each read waits on the previous one, so only the
      // first problem is reported.
      const auto h = p ? c.number(sizeField, cmd == "TN" ? "字高" : "符号大小") : std::nullopt;
      const auto col = h ? c.colour(sizeField + 1) : std::nullopt;
      if (!p || !h || !col) continue;
      item.kind = cmd == "TN" ? PrimitiveKind::Text : PrimitiveKind::Symbol;
      item.pts = {p->p};
      item.text = p->name;
      item.height = *h;
      if (cmd == "PN") item.symbolKind = upperCase(trim(f[2])) == "T" ? 'T' : 'R';
      emit(std::move(item), *col);
    }
    // Any other command (observation lines "DS", "DA", "DR", "DO", …) is kept but draws nothing.
  }
  return d;
}

}  // namespace orvik
