/*
 * Prepares observations for the adjustment using the approximate coordinate table, and matches
 * points everywhere by trimmed, upper-cased name. loadDistancePairs fills the distance table from
 * the scanned network, and reduceDistances writes reduced values into forward_ and backward_.
 * loadDirectionReadings copies raw readings into the direction table, and reduceDirections writes
 * the correction v and the reduced direction L. The writeBack functions gather those reduced
 * columns by station and target and rewrite matching lines of the observation text. gyroAzimuths
 * separately fills azimuths from the gyro table's first, reference row.
 */
#include "projects/plane/reduction.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

#include "base/angles.h"
#include "base/input_check.h"
#include "projects/plane/closure.h"

namespace orvik {

namespace {

// Name key: " a " and "A" compare equal.
std::string key(const std::string& a) { return upperCase(trim(a)); }

// An angle as d.mmss with 6 decimals (to 0.01″), the rounding carried into minutes and degrees so
// that no "60" seconds or minutes are written.
std::string dmsText(double rad) {
  // Works in hundredths of arc seconds, so rounding carries upward. Example: 30.5° gives 10980000,
  // which splits into d=30, m=30 and cs=0, giving "30.300000". 59′59.996″ rounds up to the next
  // whole degree. A minus sign is written only when the rounded value is not zero.
  const long long hundredths = std::llround(std::fabs(rad) * 180.0 / kPi * 360000.0);
  const long long d = hundredths / 360000, m = hundredths % 360000 / 6000, cs = hundredths % 6000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld%04lld", rad < 0 && hundredths > 0 ? "-" : "", d, m, cs);
  return buf;
}

// ADO_approxiatecoor by name, ignoring case.
class CoordinateLookup {
 public:
  // When a name appears twice, emplace keeps the first row. The lookup holds a reference to the
  // table, so it must not outlive that table.
  explicit CoordinateLookup(const Table& t) : t_(t) {
    for (std::size_t r = 0; r < t.rowCount(); ++r) rows_.emplace(key(t.asString(r, "name")), r);
  }
  std::optional<coor_2> xy(const std::string& name) const {
    const auto r = row(name);
    if (!r) return std::nullopt;
    const auto x = t_.asFloat(*r, "X"), y = t_.asFloat(*r, "Y");
    // A missing, unreadable or infinite X or Y counts as no coordinate.
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
    return coor_2{*x, *y};
  }
  std::optional<double> height(const std::string& name) const {
    const auto r = row(name);
    if (!r) return std::nullopt;
    const auto h = t_.asFloat(*r, "H");
    if (!h || !std::isfinite(*h)) return std::nullopt;
    return h;
  }

 private:
  std::optional<std::size_t> row(const std::string& name) const {
    const auto it = rows_.find(key(name));
    if (it == rows_.end()) return std::nullopt;
    return it->second;
  }
  const Table& t_;
  std::unordered_map<std::string, std::size_t> rows_;
};

// A positive measured value of a distance field; empty, zero and negative mean not measured.
double measured(const Table& t, std::size_t r, const char* field) {
  const auto v = t.asFloat(r, field);
  return v && std::isfinite(*v) && *v > 0 ? *v : 0.0;
}

// The numbers of the coordinate system a reduction needs; false with the message when one does
// not read.
struct SystemNumbers {
  double R = 0, H0 = 0, Y0 = 0;
};
// A NaN radius fails because the check is written as !(radius > 1000).
bool systemNumbers(const PlaneOptions& o, SystemNumbers& s, MsgLines& out) {
  const auto H0 = parseFloat(trim(o.projectHeight));
  const auto Y0 = parseFloat(trim(o.ConstY));
  if (!H0 || !std::isfinite(*H0)) {
    addMsg(out, "投影面高程(m)无法识别: " + o.projectHeight, MsgColor::Red);
    return false;
  }
  if (!Y0 || !std::isfinite(*Y0)) {
    addMsg(out, "Y坐标加常数(km)无法识别: " + o.ConstY, MsgColor::Red);
    return false;
  }
  if (!(o.radiusOfEarth > 1000) || !std::isfinite(o.radiusOfEarth)) {
    addMsg(out, "平均地球曲率半径(m)不正确: " + fmtFloatShort(o.radiusOfEarth), MsgColor::Red);
    return false;
  }
  // ConstY is read in kilometres and stored in metres, so "500" becomes Y0 = 500000.
  s = {o.radiusOfEarth, *H0, *Y0 * 1000.0};
  return true;
}

// Rewrites the value field of the observation lines of one type ('S' or 'L') whose station and
// target have a new value. Returns how many lines changed.
int rewriteValues(TStringList& text, char type,
                  const std::map<std::pair<std::string, std::string>, std::string>& values) {
  // Skips the first non-blank line as the precision line. Lines with more than one field count as
  // known points until the first single-field line. From then on, single-field lines set the
  // station, and "target,type,value" lines of the given type are rewritten when (station, target)
  // is in values. A rewritten line is rebuilt from its normalised fields.
  int changed = 0;
  std::string station;
  bool first = true, header = true;  // the precision line, then the known-point lines
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string line = normaliseInputLine(text[i]);
    if (trim(line).empty()) continue;
    TStringList f = splitBy(line, ",");
    if (first) {
      first = false;
      continue;
    }
    // Once a single-field line has appeared, header stays false, so later multi-field lines are
    // always treated as observations.
    if (header && f.size() > 1) continue;
    header = false;
    if (f.size() == 1) {
      station = key(f[0]);
      continue;
    }
    if (f.size() < 3 || upperCase(trim(f[1])) != std::string(1, type)) continue;
    const auto it = values.find({station, key(f[0])});
    if (it == values.end()) continue;
    f[2] = it->second;
    text[i] = joinTexts(f, ",");
    ++changed;
  }
  return changed;
}

}  // namespace

// Example: s=1000, H=100, H0=0 and R=6371000 give 1000/1.0000157, about 999.9843.
double heightReduced(double s, double H, double H0, double R) { return s / (1.0 + (H - H0) / R); }

// y1 and y2 are measured from the central meridian, because callers subtract Y0. Example: both at
// 100000 m with R=6371000 give about 1.000123, since the fourth-order term is near 2.5e-9.
double gaussScale(double y1, double y2, double R) {
  const double ym = (y1 + y2) / 2, dy = y2 - y1, R2 = R * R;
  return 1.0 + ym * ym / (2 * R2) + dy * dy / (24 * R2) + ym * ym * ym * ym / (24 * R2 * R2);
}

// The result is in radians; reduceDirections multiplies it by kRho only to write v.
double arcToChordOnSphere(coor_2 p1, coor_2 p2, double Y0, double R) {
  return -(p2.x - p1.x) * (2 * p1.y + p2.y - 3 * Y0) / (6 * R * R);
}

const std::vector<std::string>& ellipsoidChoices() {
  static const std::vector<std::string> items = {"北京1954椭球", "西安1980椭球", "WGS-84椭球",
                                                 "ITRS国际地球", "国家2000椭球", "自定义椭球"};
  return items;
}

// The first five choices map to TEllipse codes 0 to 4 by position. "自定义椭球" or any unknown text
// gives nullopt. The semi-major axis is given with 8 decimals and the inverse flattening with 10.
std::optional<std::pair<std::string, std::string>> builtInEllipsoidAxes(const std::string& choice) {
  const auto& items = ellipsoidChoices();
  for (int code = 0; code < 5; ++code)
    if (items[std::size_t(code)] == trim(choice)) {
      const TEllipse e(code);
      return std::pair{fmtFixed(e.a(), 8), fmtFixed(1.0 / e.f(), 10)};
    }
  return std::nullopt;
}

// The table is cleared first. For each observed positive distance, the first direction met creates
// a row with forward. When the opposite direction is met later, it fills backward of that same
// row.
MsgLines loadDistancePairs(TPDM& dm, const TStringList& text, const PlaneOptions& o) {
  MsgLines out;
  const PlaneNetState net = scanNetworkQuietly(dm, text, o, out);
  Table& t = dm.ADO_distance;
  t.clear();
  std::map<std::pair<std::string, std::string>, std::size_t> rows;
  const auto ix = indexNet(net.Net);
  for (int i = 0; i < net.sumpoint && std::size_t(i) < net.Net.size(); ++i) {
    const tstation& s = net.Net[std::size_t(i)];
    const std::string& here = net.netpoint[std::size_t(i)];
    for (std::size_t k = 0; k < s.aim.size(); ++k) {
      const double d = s.lines[k].distance;
      if (!observed(d) || d <= 0) continue;
      const std::string& there = net.netpoint[std::size_t(ix[std::size_t(i)].aim[k])];
      if (const auto back = rows.find({key(there), key(here)}); back != rows.end()) {
        t.setText(back->second, "backward", fmtFixed(d, 4));
        continue;
      }
      const std::size_t r = t.append();
      t.setValue(r, "this", Value{here});
      t.setValue(r, "that", Value{there});
      t.setText(r, "forward", fmtFixed(d, 4));
      rows.emplace(std::pair{key(here), key(there)}, r);
    }
  }
  addMsg(out, "已读入" + std::to_string(t.rowCount()) + "条边的往返距离。");
  return out;
}

// Only rows with both values measured give ds, in millimetres; other rows keep whatever ds they
// held. Example: ds of 4 and −2 gives √(20/(2·2)) ≈ 2.236. With no pairs at all, the result is 0.
double forwardBackwardCheck(Table& t, bool reduced) {
  const char* fw = reduced ? "forward_" : "forward";
  const char* bw = reduced ? "backward_" : "backward";
  double sum = 0;
  int n = 0;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const double a = measured(t, r, fw), b = measured(t, r, bw);
    if (a == 0 || b == 0) continue;
    const double ds = (a - b) * 1000.0;
    t.setText(r, "ds", fmtFixed(ds, 4));
    sum += ds * ds;
    ++n;
  }
  return n == 0 ? 0.0 : std::sqrt(sum / (2.0 * n));
}

MsgLines reduceDistances(TPDM& dm, const PlaneOptions& o, const DistanceReductionOptions& ro) {
  MsgLines out;
  SystemNumbers sys;
  if (!systemNumbers(o, sys, out)) return out;
  Table& t = dm.ADO_distance;
  // This call fills ds from the unreduced pairs, and its result is discarded. The final call
  // further down may overwrite ds with differences of the reduced pairs.
  forwardBackwardCheck(t, false);
  const CoordinateLookup at(dm.ADO_approxiatecoor);
  int noHeight = 0, noCoordinates = 0;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string here = t.asString(r, "this"), there = t.asString(r, "that");
    const double forward = measured(t, r, "forward"), backward = measured(t, r, "backward");
    // Carried unrounded through both steps and written once. A side whose height is missing is
    // not reduced to the projection surface but still goes to the Gauss plane.
    double forwardReduced = forward, backwardReduced = backward;
    if (ro.heights) {
      const auto Hthis = at.height(here), Hthat = at.height(there);
      // Forward uses the far end's height, or the mean of both ends when forwardIsMean is set; in
      // that case a missing end leaves no height. Backward uses this end's height.
      std::optional<double> H = Hthat;
      if (ro.forwardIsMean) H = Hthis && Hthat ? std::optional((*Hthis + *Hthat) / 2) : std::nullopt;
      if (forward > 0 && H) forwardReduced = heightReduced(forward, *H, sys.H0, sys.R);
      if (backward > 0 && Hthis) backwardReduced = heightReduced(backward, *Hthis, sys.H0, sys.R);
      if ((forward > 0 && !H) || (backward > 0 && !Hthis)) ++noHeight;
    }
    if (ro.gauss) {
      const auto a = at.xy(here), b = at.xy(there);
      if (a && b) {
        // Both directions are scaled by the same factor, which depends only on the two ends' y.
        const double k = gaussScale(a->y - sys.Y0, b->y - sys.Y0, sys.R);
        forwardReduced *= k;
        backwardReduced *= k;
      } else {
        ++noCoordinates;
      }
    }
    // Heights or coordinates far off the Earth give no distance at all.
    if (!std::isfinite(forwardReduced) || !std::isfinite(backwardReduced) || forwardReduced < 0 ||
        backwardReduced < 0) {
      addMsg(out, "第" + std::to_string(r + 1) + "行 " + here + "-" + there + ": 高程或坐标不合理，未改化。",
             MsgColor::Red);
      continue;
    }
    // Zero results are not written, so an unmeasured column keeps its earlier text.
    if (forwardReduced > 0) t.setText(r, "forward_", fmtFixed(forwardReduced, 4));
    if (backwardReduced > 0) t.setText(r, "backward_", fmtFixed(backwardReduced, 4));
  }
  if (noHeight > 0)
    addMsg(out, std::to_string(noHeight) + "条边的端点在近似坐标表中没有高程，未作高程投影。");
  if (noCoordinates > 0)
    addMsg(out, std::to_string(noCoordinates) + "条边的端点在近似坐标表中没有坐标，未作高斯投影改化。");
  const double m = forwardBackwardCheck(t, ro.checkReduced);
  if (m > 0) addMsg(out, "根据往返距离较差计算的平均测距中误差为 " + fmtFixed(m, 2) + "mm.");
  return out;
}

void loadDirectionReadings(TPDM& dm) {
  const Table& raw = dm.ADO_Raw;
  Table& L = dm.ADO_L;
  for (std::size_t r = 0; r < raw.rowCount(); ++r) {
    const std::string stn = trim(raw.asString(r, "stn")), aim = trim(raw.asString(r, "aim"));
    const auto dir = raw.asFloat(r, "direction");
    if (stn.empty() || aim.empty() || !dir) continue;
    const std::size_t row = L.append();
    L.setValue(row, "stn", Value{stn});
    L.setValue(row, "aim", Value{aim});
    L.setValue(row, "direction", raw.value(r, "direction"));
  }
}

// sphere chooses the closed-form correction. Otherwise an ellipsoid is built from the semi-major
// axis and the inverse flattening, after both are checked for range. Corrections larger than one
// degree, or not finite, are rejected for that row.
MsgLines reduceDirections(TPDM& dm, const PlaneOptions& o, bool sphere) {
  MsgLines out;
  SystemNumbers sys;
  if (!systemNumbers(o, sys, out)) return out;
  std::optional<TEllipse> ellipsoid;
  if (!sphere) {
    const auto a = parseFloat(trim(o.ellipseA)), invf = parseFloat(trim(o.ellipseE));
    if (!a || !invf || !(*a > 1000) || !(*invf > 1) || !std::isfinite(*a) || !std::isfinite(*invf)) {
      addMsg(out, "椭球参数不正确: 长半轴(m)=" + o.ellipseA + ", 扁率(分母)=" + o.ellipseE, MsgColor::Red);
      return out;
    }
    ellipsoid.emplace(*a, 1.0 / *invf);
    ellipsoid->changeA(sys.H0, 0.0);
  }
  Table& t = dm.ADO_L;
  const CoordinateLookup at(dm.ADO_approxiatecoor);
  int done = 0;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string stn = t.asString(r, "stn"), aim = t.asString(r, "aim");
    const auto p1 = at.xy(stn), p2 = at.xy(aim);
    const auto reading = t.asFloat(r, "direction");
    if (!p1 || !p2 || !reading) {
      // Clearing v and L keeps a stale earlier result from being written back, because
      // writeBackDirections takes only rows that have an L.
      t.setValue(r, "v", Value{});
      t.setValue(r, "L", Value{});
      addMsg(out,
             "第" + std::to_string(r + 1) + "行 " + stn + "→" + aim + ": " +
                 (!reading ? std::string("没有方向值") : "点名不在近似坐标表中") + "，未改化。",
             MsgColor::Red);
      continue;
    }
    // The ellipsoid's amendment is divided by kRho so that delta is in radians, like the spherical
    // one.
    const double delta = sphere ? arcToChordOnSphere(*p1, *p2, sys.Y0, sys.R)
                                : ellipsoid->directionAmend(*p1, *p2, sys.Y0) / kRho;
    // Coordinates far off the projection's range give no reduction at all.
    if (!std::isfinite(delta) || std::fabs(delta) > kPi / 180) {
      t.setValue(r, "v", Value{});
      t.setValue(r, "L", Value{});
      addMsg(out, "第" + std::to_string(r + 1) + "行 " + stn + "→" + aim + ": 坐标不合理，未改化。",
             MsgColor::Red);
      continue;
    }
    t.setText(r, "v", fmtFixed(delta * kRho, 3));
    t.setText(r, "L", dmsText(dmsToRad(*reading) + delta));
    ++done;
  }
  addMsg(out, "方向改化完成: " + std::to_string(done) + "个方向。");
  return out;
}

MsgLines gyroAzimuths(TPDM& dm) {
  MsgLines out;
  Table& t = dm.ADO_tolodata;
  // With fewer than two rows there is no reference plus target, and nothing is reported.
  if (t.rowCount() < 2) return out;
  const auto A0 = t.asFloat(0, "A"), Y1 = t.asFloat(0, "Y"), T0 = t.asFloat(0, "T"), phi = t.asFloat(0, "r");
  if (!A0 || !Y1 || !T0 || !phi) {
    addMsg(out, "陀螺方位第1行须有测站Y坐标、陀螺方位、当地纬度(子午线收敛角列)和坐标方位角。",
           MsgColor::Red);
    return out;
  }
  // shift is the reference row's known azimuth minus its gyro reading. It is then applied to every
  // later row.
  const double shift = dmsToRad(*A0) - dmsToRad(*T0), tanPhi = std::tan(dmsToRad(*phi));
  for (std::size_t r = 1; r < t.rowCount(); ++r) {
    const auto Y = t.asFloat(r, "Y"), T = t.asFloat(r, "T");
    if (!Y || !T) {
      addMsg(out, "陀螺方位第" + std::to_string(r + 1) + "行缺少测站Y坐标或陀螺方位，未计算。",
             MsgColor::Red);
      continue;
    }
    // Convergence is in arc seconds. Example: latitude 45° and Y1−Y = 1000 m give 32.3″.
    const double convergence = tanPhi * 32.3 * (*Y1 - *Y) / 1000.0;
    t.setText(r, "r", fmtFixed(convergence, 2));
    double azimuth = std::fmod(dmsToRad(*T) + shift + convergence / 206265.0, 2 * kPi);
    if (azimuth < 0) azimuth += 2 * kPi;
    std::string A = dmsText(azimuth);
    // A value just under 2π can round up to 360°, so it is written as 0.
    if (A == "360.000000") A = "0.000000";
    t.setText(r, "A", A);
    addMsg(out, t.asString(r, "pnt") + "→" + t.asString(r, "tagt") + " 坐标方位角 " + A);
  }
  return out;
}

MsgLines writeBackDistances(const TPDM& dm, TStringList& text) {
  MsgLines out;
  const Table& t = dm.ADO_distance;
  std::map<std::pair<std::string, std::string>, std::string> values;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string a = key(t.asString(r, "this")), b = key(t.asString(r, "that"));
    // forward_ goes to the line "that" under station "this"; backward_ goes to the line "this"
    // under station "that".
    if (const double f = measured(t, r, "forward_"); f > 0) values[{a, b}] = fmtFixed(f, 4);
    if (const double g = measured(t, r, "backward_"); g > 0) values[{b, a}] = fmtFixed(g, 4);
  }
  const int n = rewriteValues(text, 'S', values);
  addMsg(out, "已修改" + std::to_string(n) + "个观测距离。");
  return out;
}

MsgLines writeBackDirections(const TPDM& dm, TStringList& text) {
  MsgLines out;
  const Table& t = dm.ADO_L;
  std::map<std::pair<std::string, std::string>, std::string> values;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto L = t.asFloat(r, "L");
    // The d.mmss text of L is read as a number and written with 6 decimals, which keeps it to
    // 0.01″.
    if (L) values[{key(t.asString(r, "stn")), key(t.asString(r, "aim"))}] = fmtFixed(*L, 6);
  }
  const int n = rewriteValues(text, 'L', values);
  addMsg(out, "已修改" + std::to_string(n) + "个方向观测值。");
  return out;
}

}  // namespace orvik
