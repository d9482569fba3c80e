/*
 * Models a reference ellipsoid by its semi-major axis a, flattening f and the derived e² and e′²,
 * chosen from axes, a year or short code, or a name. It converts between geocentric XYZ, geodetic
 * B, L, H and transverse Mercator plane coordinates about a central meridian Lo with a false
 * easting. The plane coordinates are Gauss–Krüger, or scaled by 0.9996 when planeprojectType is 1.
 * Series and roots are evaluated in long double. It also gives Jacobians for error propagation and
 * a plane direction reduction. TengEllipse adds a central meridian, a projection height and a
 * false easting, and lengthens a for that height through changeA.
 */
#include "geodesy/ellipse.h"

#include <cmath>

#include "base/angles.h"

namespace orvik {

namespace {

using ld = long double;

// Width of the latitude bracket below which the bisection stops: 1e-15 rad, 6 nm on the ground, so
// that a round trip through B, L, H keeps every printed digit of X, Y, Z and x, y (a bracket of one
// arc second / 100000 left up to 0.15 mm). About 52 steps, done in extended precision.
constexpr double kBisectionWidth = 1e-15;

// UTM central-meridian scale; applied in BL2xy and removed in xy2BL only when planeprojectType is
// 1.
constexpr double kUtmScale = 0.9996;

// Substring search that folds only ASCII capitals in `text`, so `word` must already be lower case.
bool containsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool hit = true;
    for (std::size_t j = 0; j < word.size() && hit; ++j) {
      char c = text[i + j];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      hit = c == word[j];
    }
    if (hit) return true;
  }
  return false;
}

}  // namespace

EllipsoidNameError::EllipsoidNameError(const std::string& name)
    : std::invalid_argument("unknown ellipsoid name \"" + name +
                            "\" (expected one naming 84, 54, Krassovsky, 80, 90 or 2000)"),
      name_(name) {}

TEllipse::TEllipse(double aa, double af) { setAxes(aa, af); }

TEllipse::TEllipse(int Year) { setYear(Year); }

// B0 is in degrees-minutes-seconds form; changeAdds H0·W(B0) to the axis set by the year.
TEllipse::TEllipse(int Year, double H0, double B0) {
  setYear(Year);
  changeA(H0, B0);
}

TEllipse::TEllipse(std::string_view nameStr) {
  const int code = codeFromName(nameStr);
  // An unrecognised name throws instead of falling back to the default ellipsoid.
  if (code < 0) throw EllipsoidNameError(std::string(nameStr));
  setYear(code);
}

// The checks run in order and the first hit wins, so "84" beats every later pattern; for example
// "GRS80" gives 1980 and a name with both "84" and "2000" gives 1984. An empty name gives 1984,
// and anything else unmatched gives −1.
int TEllipse::codeFromName(std::string_view nameStr) {
  if (nameStr.find("84") != std::string_view::npos) return 1984;
  if (nameStr.find("54") != std::string_view::npos) return 1954;
  if (containsNoCase(nameStr, "krassovsky")) return 1954;
  if (nameStr.find("80") != std::string_view::npos) return 1980;
  if (nameStr.find("90") != std::string_view::npos) return 1990;
  if (nameStr.find("2000") != std::string_view::npos) return 2000;
  if (nameStr.empty()) return 1984;
  return -1;
}

void TEllipse::setAxes(double aa, double af) {
  _a = aa;
  _f = af;
  // e² = 1 − (1 − f)² and e′² = 1/(1 − f)² − 1, written so that no digits cancel.
  const double b = 1.0 - af;
  _e2 = af * (2.0 - af);
  _e2_ = _e2 / (b * b);
  // Choosing axes always resets the projection to Gauss–Krüger, so a UTM setting must be made
  // after setAxes or setYear.
  planeprojectType = 0;
}

void TEllipse::setYear(int Year) {
  // Accepts either the year or the short code 0–4 shown beside it.
  switch (Year) {
    case 1954:
    case 0:
      setAxes(6378245.0, 1.0 / 298.3);
      break;
    case 1980:
    case 1:
      setAxes(6378140.0, 1.0 / 298.257);
      break;
    case 1990:
    case 3:
      setAxes(6378136.49, 1.0 / 298.25645);
      break;
    case 2000:
    case 4:
      setAxes(6378137.0, 1.0 / 298.257222101);
      break;
    default:  // 1984, 2 and every unknown code
      setAxes(6378137.0, 1.0 / 298.257223563);
      break;
  }
}

// W = √(1 − e²sin²B); N = a/W is the prime-vertical radius and M = N/V² the meridian radius.
double TEllipse::W(double B) const {
  const ld s = std::sin(static_cast<ld>(B));
  return static_cast<double>(std::sqrt(1.0L - _e2 * s * s));
}

double TEllipse::V(double B) const {
  const ld c = std::cos(static_cast<ld>(B));
  return static_cast<double>(std::sqrt(1.0L + _e2_ * c * c));
}

double TEllipse::N(double B) const { return static_cast<double>(static_cast<ld>(_a) / W(B)); }

double TEllipse::M(double B) const {
  const ld v = V(B);
  return static_cast<double>(N(B) / (v * v));
}

// η² = e′²cos²B, the term that the projection series use.
double TEllipse::yinta2(double B) const {
  const ld c = std::cos(static_cast<ld>(B));
  return static_cast<double>(_e2_ * c * c);
}

// Shared by meridianArc and footLatitude so that the arc and its inverse use the same e⁸-truncated
// rectifying scale.
long double TEllipse::arcFactorA() const {
  const ld e2 = _e2, e4 = e2 * e2, e6 = e2 * e4, e8 = e4 * e4;
  return 1.0L + 3.0L / 4 * e2 + 45.0L / 64 * e4 + 175.0L / 256 * e6 + 11025.0L / 16384 * e8;
}

// Meridian arc length from the equator to latitude B; for B = 0 every sine vanishes and the result
// is 0.
double TEllipse::meridianArc(double B) const {
  const ld e2 = _e2, e4 = e2 * e2, e6 = e2 * e4, e8 = e4 * e4;
  const ld A = arcFactorA();
  const ld B2 = 3.0L / 4 * e2 + 15.0L / 16 * e4 + 525.0L / 512 * e6 + 2205.0L / 2048 * e8;
  const ld B4 = 15.0L / 64 * e4 + 105.0L / 256 * e6 + 2205.0L / 4096 * e8;
  const ld B6 = 35.0L / 512 * e6 + 315.0L / 2048 * e8;
  const ld B8 = 315.0L / 16384 * e8;
  const ld b = B;
  const ld sum = A * b - B2 / 2 * std::sin(2 * b) + B4 / 4 * std::sin(4 * b) - B6 / 6 * std::sin(6 * b) +
                 B8 / 8 * std::sin(8 * b);
  return static_cast<double>(static_cast<ld>(_a) * (1.0L - e2) * sum);
}

// Inverse of meridianArc: β = x / (a(1 − e²)A) is the rectifying latitude, corrected by a series
// in sin 2β. The series is odd in β, so negative x gives southern latitudes.
double TEllipse::footLatitude(double x) const {
  const ld e2 = _e2, e4 = e2 * e2, e6 = e2 * e4, e8 = e4 * e4;
  const ld beta = x / (static_cast<ld>(_a) * (1.0L - e2) * arcFactorA());
  const ld C1 = (3.0L / 4 * e2 + 45.0L / 64 * e4 + 175.0L / 256 * e6 + 11025.0L / 16384 * e8) / 2;
  const ld C2 = -(63.0L / 64 * e4 + 277.0L / 128 * e6 + 58239.0L / 16384 * e8) / 3;
  const ld C3 = (151.0L / 128 * e6 + 17121.0L / 4096 * e8) / 3;
  const ld C4 = -(3291.0L / 2048 * e8) / 3;
  const ld sb = std::sin(beta);
  const ld s = sb * sb;
  return static_cast<double>(beta + std::sin(2 * beta) * (C1 + s * (C2 + s * (C3 + s * C4))));
}

// Solves for B as the root of g(B) = Z/p + N·e²·sin B/p − tan B, where k·s/√(1 − e²s²) equals
// N·e²·sin B/p. g falls as B rises, so a negative g moves the upper bound down.
coor_3 TEllipse::XYZ2BLH(const coor_3& XYZ) const {
  const ld X = XYZ.x, Y = XYZ.y, Z = XYZ.z;
  const ld p = std::sqrt(X * X + Y * Y);
  if (p == 0.0L) {
    // On the polar axis the latitude is a pole (the centre itself counts as the north pole)
    // and the longitude is arbitrary; the height is measured from the pole.
    const double B = Z < 0 ? -kPi / 2 : kPi / 2;
    const ld b = static_cast<ld>(_a) * std::sqrt(1.0L - _e2);
    return {B, 0.0, static_cast<double>(std::fabs(Z) - b)};
  }
  // The longitude from both signs: points with Y < 0 lie west of the zero meridian.
  const double L = static_cast<double>(std::atan2(Y, X));
  const ld k = _a * static_cast<ld>(_e2) / p;
  auto g = [&](ld B) {
    const ld s = std::sin(B);
    return Z / p + k * s / std::sqrt(1.0L - _e2 * s * s) - std::tan(B);
  };
  // The first split point is the geocentric latitude; after that each step bisects the bracket.
  ld B = std::atan(Z / p);
  ld upper = kPi / 2, lower = -kPi / 2;
  // The step limit only guards against coordinates that are not finite.
  for (int step = 0; step < 200; ++step) {
    if (g(B) < 0)
      upper = B;
    else
      lower = B;
    B = (upper + lower) / 2;
    // B is the midpoint of the last bracket, at most half of kBisectionWidth from the root.
    if (upper - lower < kBisectionWidth) break;
  }
  const double Bd = static_cast<double>(B);
  // The height along the normal, p·cos B + Z·sin B − a·W(B), equals p/cos B − N(B) but stays
  // well conditioned towards the poles.
  const ld sB = std::sin(B);
  const ld H = p * std::cos(B) + Z * sB - static_cast<ld>(_a) * std::sqrt(1.0L - _e2 * sB * sB);
  return {Bd, L, static_cast<double>(H)};
}

// N(1 − e²) in Z reflects the shorter polar offset; with H = 0 and B = 0 the point is (a cos L, a
// sin L, 0).
coor_3 TEllipse::BLH2XYZ(const coor_3& BLH) const {
  const ld B = BLH.x, L = BLH.y, H = BLH.z;
  const ld n = N(BLH.x);
  return {static_cast<double>((n + H) * std::cos(B) * std::cos(L)),
          static_cast<double>((n + H) * std::cos(B) * std::sin(L)),
          static_cast<double>((n * (1.0L - _e2) + H) * std::sin(B))};
}

// l = L − Lo in radians. x is the meridian arc plus even powers of l up to l⁶, and y is odd powers
// up to l⁵. On the central meridian x = meridianArc(B) and y = YOffSet.
coor_2 TEllipse::BL2xy(const coor_2& BL, double Lo, double YOffSet) const {
  const ld B = BL.x;
  const ld l = static_cast<ld>(BL.y) - Lo;
  const ld t = std::tan(B), c = std::cos(B), t2 = t * t;
  const ld n2 = yinta2(BL.x), n = N(BL.x);
  // The η² terms of the l⁶ coefficient enter only for UTM.
  const ld u = planeprojectType == 1 ? 1.0L : 0.0L;
  const ld l2 = l * l, c2 = c * c;
  ld x =
      meridianArc(BL.x) + n / 2 * t * c2 * l2 +
      n / 24 * t * c2 * c2 * (5 - t2 + 9 * n2 + 4 * n2 * n2) * l2 * l2 +
      n / 720 * t * c2 * c2 * c2 * (61 - 58 * t2 + t2 * t2 + u * (270 * n2 - 330 * n2 * t2)) * l2 * l2 * l2;
  ld y = n * c * l + n / 6 * c * c2 * (1 - t2 + n2) * l * l2 +
         n / 120 * c * c2 * c2 * (5 - 18 * t2 + t2 * t2 + 14 * n2 - 58 * n2 * t2) * l * l2 * l2;
  if (planeprojectType == 1) {
    x *= kUtmScale;
    y *= kUtmScale;
  }
  // The false easting is added after the UTM scale, so it is never scaled.
  y += YOffSet;
  return {static_cast<double>(x), static_cast<double>(y)};
}

// Ignores the height; only B and L enter the projection.
coor_2 TEllipse::BL2XY(const coor_3& BLH, double Lo, double YOffSet) const {
  return BL2xy({BLH.x, BLH.y}, Lo, YOffSet);
}

// Reverses BL2xy in the opposite order: the false easting comes off first, then the scale. The
// footpoint latitude from x seeds the series in y.
coor_2 TEllipse::xy2BL(const coor_2& xy, double Lo, double YOffSet) const {
  ld x = xy.x;
  ld y = static_cast<ld>(xy.y) - YOffSet;
  if (planeprojectType == 1) {
    x /= kUtmScale;
    y /= kUtmScale;
  }
  const double Bf = footLatitude(static_cast<double>(x));
  const ld t = std::tan(static_cast<ld>(Bf)), t2 = t * t;
  const ld m = M(Bf), n = N(Bf), n2 = yinta2(Bf), c = std::cos(static_cast<ld>(Bf));
  const ld y2 = y * y, N2 = n * n;
  const ld B = Bf - t * y2 / (2 * m * n) + t * y2 * y2 / (24 * m * n * N2) * (5 + 3 * t2 + n2 - 9 * n2 * t2) -
               t * y2 * y2 * y2 / (720 * m * n * N2 * N2) * (61 + 90 * t2 + 45 * t2 * t2);
  const ld L = Lo + y / (n * c) - y * y2 / (6 * n * N2 * c) * (1 + 2 * t2 + n2) +
               y * y2 * y2 / (120 * n * N2 * N2 * c) * (5 + 28 * t2 + 24 * t2 * t2 + 6 * n2 + 8 * n2 * t2);
  return {static_cast<double>(B), static_cast<double>(L)};
}

coor_2 TEllipse::XYZ2xy(const coor_3& XYZ, double Lo, double YOffSet) const {
  return BL2XY(XYZ2BLH(XYZ), Lo, YOffSet);
}

// Rows are x and y, and columns are B and L in radians, so J[0][0] ≈ M and J[1][1] ≈ N·cos B near
// the central meridian.
twoarray TEllipse::ErrFactorBL2xy(const coor_2& cBL, double Lo) const {
  const ld B = cBL.x, l = static_cast<ld>(cBL.y) - Lo, l2 = l * l;
  const ld w = W(cBL.x), W2 = w * w, n = N(cBL.x), n2 = yinta2(cBL.x), V2 = 1 + n2;
  const ld t = std::tan(B), s = std::sin(B), c = std::cos(B), c2 = c * c, t2 = t * t;
  const ld e2 = _e2;
  twoarray J(2, 2);
  J[0][0] = static_cast<double>(n * ((1 - e2) / W2 + l2 / 2 * (e2 * s * s * c2 / W2 + 1 - 2 * s * s)));
  J[0][1] = static_cast<double>(n * s * c * l * (1 + (V2 + 4 * V2 * V2 - t2) * c2 * l2 / 6));
  J[1][0] = static_cast<double>(-n * s * l *
                                ((1 - e2) / W2 + (5 + 9 * n2 + 4 * n2 * n2 - t2) * c2 * l2 / (6 * V2)));
  J[1][1] = static_cast<double>(n * c * (1 + (2 * c2 + n2 * c2 - 1) * l2 / 2));
  return J;
}

// Rows are B, L and H, and columns are X, Y and Z; the height row is the unit ellipsoid normal at
// the point.
twoarray TEllipse::ErrFactorXYZ2BLH(const coor_3& cXYZ) const {
  const coor_3 blh = XYZ2BLH(cXYZ);
  const ld m = M(blh.x), n = N(blh.x), H = blh.z;
  const ld sB = std::sin(static_cast<ld>(blh.x)), cB = std::cos(static_cast<ld>(blh.x));
  const ld sL = std::sin(static_cast<ld>(blh.y)), cL = std::cos(static_cast<ld>(blh.y));
  twoarray J(3, 3);
  J[0][0] = static_cast<double>(-sB * cL / (m + H));
  J[0][1] = static_cast<double>(-sB * sL / (m + H));
  J[0][2] = static_cast<double>(cB / (m + H));
  J[1][0] = static_cast<double>(-sL / ((n + H) * cB));
  J[1][1] = static_cast<double>(cL / ((n + H) * cB));
  J[1][2] = 0.0;
  J[2][0] = static_cast<double>(cB * cL);
  J[2][1] = static_cast<double>(cB * sL);
  J[2][2] = static_cast<double>(sB);
  return J;
}

// The reduction is computed from the midpoint's latitude. The midpoint's easting is taken relative
// to Y0, so xy2BL is called with zero offsets. R² = M·N uses the mean radius at that latitude, and
// the result is scaled by kRho.
double TEllipse::directionAmend(const coor_2& c1, const coor_2& c2, double Y0) const {
  const ld x1 = c1.x, y1 = c1.y, x2 = c2.x, y2 = c2.y, y0 = Y0;
  const ld xm = (x1 + x2) / 2, ym = (y1 + y2) / 2 - y0;
  const double Bm = xy2BL({static_cast<double>(xm), static_cast<double>(ym)}, 0.0, 0.0).x;
  const ld R2 = static_cast<ld>(M(Bm)) * N(Bm), R = std::sqrt(R2);
  const ld n2 = yinta2(Bm), t = std::tan(static_cast<ld>(Bm));
  const ld d = -(x2 - x1) * (2 * y1 + y2 - 3 * y0 - ym * ym * ym / R2) / (6 * R2) -
               n2 * t * ym * ym * (y2 - y1) / (R2 * R);
  return static_cast<double>(kRho * d);
}

// Lengthens a by h0·W(B0) for a reference surface at height h0. For example, h0 = 500 m at B0 = 0
// gives W = 1, so a grows by 500 m.
void TEllipse::changeA(double h0, double b0) { _a += h0 * W(dmsToRad(b0)); }

TengEllipse::TengEllipse(int Year, double H0, double B0) : TEllipse(Year, H0, B0) {}

TengEllipse::TengEllipse(std::string_view namestr, double cL, double H0, double Yoff)
    : TEllipse(namestr), l0(cL), prjHeight(H0), Y0(Yoff) {
  // B0 = 0 makes W = 1, so the axis grows by exactly H0.
  changeA(H0, 0.0);
}

// Copies the projection parameters only and converts the false easting from km to metres; it
// leaves a and planeprojectType unchanged.
void TengEllipse::putCoordSysParam(const TcoordSysDef& coordDef) {
  l0 = coordDef.longitute;
  prjHeight = coordDef.prjHeight;
  Y0 = coordDef.YOffsetkm * 1000.0;
}

}  // namespace orvik
