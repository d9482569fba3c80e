/*
 * Converts between packed d.mmss, decimal degrees and radians, parses and formats angle text,
 * reduces angles into fixed ranges, and solves the plane inverse and polar problems. The
 * sexagesimal conversions split digits through fixed-decimal text, so a value stored a hair off
 * its written digits still splits as written.
 */
#include "base/angles.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/text_helpers.h"

namespace orvik {

namespace {
std::string fixedText(double x, int d) { return fmtFixed(x, d); }

// The whole part of x as it reads when x is written with 12 decimals, so that a value a hair
// below a whole number counts as that number.
double wholePart12(double x) { return std::trunc(textToFloat(fixedText(x, 12))); }
}  // namespace

double dmsToDeg(double x) {
  if (!std::isfinite(x)) return x;
  const double s = x < 0 ? -1.0 : 1.0;
  // Nine decimals give two minute digits, two whole-second digits and five second decimals:
  // 30.153045 gives 30 + 15/60 + 30.45/3600 ≈ 30.258458.
  const std::string t = fixedText(std::fabs(x), 9);
  const std::size_t p = t.find('.');
  const double d = textToFloat(t.substr(0, p));
  const std::string frac = t.substr(p + 1);  // nine digits
  const double m = textToFloat(frac.substr(0, 2));
  const double sec = textToFloat(frac.substr(2, 2) + "." + frac.substr(4));
  return s * (d + m / 60.0 + sec / 3600.0);
}

double dmsToRad(double x) { return dmsToDeg(x) * kPi / 180.0; }

double degToDms(double x) {
  if (!std::isfinite(x)) return x;
  const double a = std::fabs(x);
  const double d = wholePart12(a);
  const double m = (a - d) * 60.0;
  const double mm = wholePart12(m);
  const double s = (m - mm) * 60.0;
  const double r = (x < 0 ? -1.0 : 1.0) * (d + mm / 100.0 + s / 10000.0);
  // A result of exactly 360 is written as 0.
  return r == 360.0 ? 0.0 : r;
}

double radToDms(double x) { return degToDms(x * 180.0 / kPi); }

std::string fmtRadAsDms(int d, double x) { return fmtFloat(12, d, radToDms(x)); }

std::string degToDmsText(double x) {
  const double a = std::fabs(x);
  const double d = wholePart12(a);
  const double m = (a - d) * 60.0;
  long long mm = static_cast<long long>(wholePart12(m));
  std::string sec = fixedText((m - static_cast<double>(mm)) * 60.0, 2);
  // Seconds that round to 60.00 carry into the minutes, and a tiny negative remainder prints as
  // 0.00.
  if (sec == "60.00") {
    sec = "00.00";
    ++mm;
  }
  if (sec[0] == '-') sec = "0.00";
  return std::string(x < 0 ? "-" : "") + fixedText(d, 0) + "-" + std::to_string(mm) + "-" + sec;
}

double parseAngleText(std::string_view text) {
  std::string t = trim(text);
  double sign = 1.0;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    if (t[0] == '-') sign = -1.0;
    t.erase(0, 1);
  }
  const std::string degreeSign = "\xC2\xB0";  // °
  const std::size_t deg = t.find(degreeSign);
  // Degree-sign form: the minutes run up to the apostrophe and the seconds follow it, with an
  // optional trailing double quote. Both are packed into d.mmss by dividing by 100 and 10000.
  if (deg != std::string::npos) {
    const double d = std::trunc(textToFloat(t.substr(0, deg)));
    const std::string rest = t.substr(deg + degreeSign.size());
    const std::size_t q = rest.find('\'');
    std::string minutes = rest, seconds;
    if (q != std::string::npos) {
      minutes = rest.substr(0, q);
      seconds = rest.substr(q + 1);
    }
    seconds = trim(seconds);
    if (!seconds.empty() && seconds.back() == '"') seconds.pop_back();
    return sign * (d + textToFloat(minutes) / 100.0 + textToFloat(seconds) / 10000.0);
  }
  const TStringList g = splitBy(t, ".", 4);
  const double frac = g.size() > 3 && !trim(g[3]).empty() ? textToFloat("0." + trim(g[3])) : 0.0;
  return sign *
         (textToFloat(g[0]) + textToFloat(g[1]) / 100.0 + textToFloat(g[2]) / 10000.0 + frac / 10000.0);
}

double normDeg(double x) {
  // −30 adds (1 − 0)·360 and gives 330; positive values only drop whole turns.
  if (x < 0) return x + (1.0 - std::trunc(x / 360.0)) * 360.0;
  return x - std::trunc(x / 360.0) * 360.0;
}

double normRad(double x) {
  const double twoPi = 2.0 * kPi;
  if (x <= 0) return x + (1.0 - std::trunc(x / twoPi)) * twoPi;
  return x - std::trunc(x / twoPi) * twoPi;
}

double normHalfTurn(bool inDegrees, double x) {
  double d = normDeg(inDegrees ? x : x * 180.0 / kPi);
  if (d > 180.0) d -= 360.0;
  return inDegrees ? d : d * kPi / 180.0;
}

double radToSec(double x) { return x * kRho; }

double meanAngle(int unit, double a, double b) {
  auto toRad = [unit](double v) {
    if (unit == 0) return dmsToRad(v);
    if (unit == 1) return v * kPi / 180.0;
    return v;
  };
  const double ra = toRad(a), rb = toRad(b);
  // rb + (ra − rb)/2 is the plain average, which is then reduced into (0, 2π].
  return normRad(rb + (ra - rb) / 2.0);
}

std::pair<double, double> inverseProblem(coor_2 p1, coor_2 p2) {
  const double dx = p2.x - p1.x, dy = p2.y - p1.y;
  const double d = std::sqrt(dx * dx + dy * dy);
  if (d == 0.0) return {0.0, 0.0};
  // acos of the north component gives 0…π, and a westward dy < 0 mirrors it, so (0, −1) gives
  // 3π/2. The clamp keeps rounding from pushing dx/d past ±1.
  double az = std::acos(std::clamp(dx / d, -1.0, 1.0));
  if (dy < 0) az = 2.0 * kPi - az;
  return {d, az};
}

coor_2 polarPoint(coor_2 p, double d, double az) { return {p.x + d * std::cos(az), p.y + d * std::sin(az)}; }

double pointDistance(coor_2 p1, coor_2 p2) { return std::hypot(p2.x - p1.x, p2.y - p1.y); }

double distanceError(bool linear, double S, double b, double a) {
  const double prop = b * S / 1000.0;
  // a = 2, b = 2 and S = 1000 give 4 mm when linear and √8 ≈ 2.83 mm otherwise.
  return linear ? a + prop : std::sqrt(a * a + prop * prop);
}

}  // namespace orvik
