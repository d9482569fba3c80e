/*
 * Builds the vertical profile from the grade table and computes it. fromTable keeps each usable
 * row together with its table row number. calProfile checks the chainage order, then computes
 * grades and then vertical curves; only after it succeeds do heightAt and writeTo give computed
 * results. The kept row numbers let messages and writeTo name the table's own rows even when rows
 * were skipped.
 */
#include "projects/road/road_profile.h"

#include <algorithm>
#include <cmath>

#include "base/angles.h"
#include "base/text_helpers.h"

namespace orvik {

namespace {
int signOf(double v) { return (v > 0) - (v < 0); }
}  // namespace

VerticalProfile VerticalProfile::fromTable(const Table& t, MsgLines* out) {
  VerticalProfile p;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto c = t.asFloat(r, "Chainage"), h = t.asFloat(r, "Height");
    if (!c || !h) {
      if (out)
        addMsg(
            *out,
            "纵坡表第" + std::to_string(r + 1) + "行缺少" + (!c ? "连续里程" : "高程") + "，该行未参与计算",
            MsgColor::Red);
      continue;
    }
    GradePoint g;
    g.chainage = *c;
    g.height = *h;
    // A negative radius counts as positive, and a missing one as 0, a sharp break.
    g.R = std::fabs(t.asFloat(r, "R").value_or(0.0));
    p.points_.push_back(g);
    p.rows_.push_back(r);
  }
  return p;
}

MsgLines VerticalProfile::checkOrder() const {
  MsgLines out;
  for (std::size_t k = 1; k < points_.size(); ++k) {
    if (points_[k].chainage > points_[k - 1].chainage) continue;
    // Points built directly from a vector have no row list, so the point index is reported
    // instead.
    const std::size_t row = rows_.empty() ? k : rows_[k];
    addMsg(out,
           "纵坡表第" + std::to_string(row + 1) + "行的连续里程" + fmtFixed(points_[k].chainage, 4) +
               "不大于上一变坡点的" + fmtFixed(points_[k - 1].chainage, 4) + "，变坡点必须按里程递增排列",
           MsgColor::Red);
  }
  return out;
}

void VerticalProfile::calGrades() {
  const std::size_t n = points_.size();
  for (std::size_t k = 0; k + 1 < n; ++k) {
    GradePoint& g = points_[k];
    // Needs strictly growing chainages, or slope is 0 and the division fails; calProfile checks
    // that first. Example: 100 m at 10.0 to 300 m at 14.0 gives slope 200 and i 0.02. The last
    // point keeps 0 for both.
    g.slope = points_[k + 1].chainage - g.chainage;
    g.i = (points_[k + 1].height - g.height) / g.slope;
  }
  for (std::size_t k = 1; k + 1 < n; ++k) points_[k].di = points_[k].i - points_[k - 1].i;
}

void VerticalProfile::calVerticalCurves() {
  const std::size_t n = points_.size();
  for (std::size_t k = 0; k < n; ++k) {
    GradePoint& g = points_[k];
    g.Hc = g.height;
    g.Cc = g.CS = g.CE = g.chainage;
    if (k == 0 || k + 1 == n || g.R <= 0.0) continue;
    // In the plane of chainage and height, angles from the +H axis towards +C.
    const double theta0 = kPi / 2.0 - std::atan(points_[k - 1].i);
    const double theta1 = kPi / 2.0 - std::atan(g.i);
    const double delta = theta1 - theta0;
    // Tangent length from the deflection: grades 0.02 then -0.01 give delta ≈ 0.03, and with R =
    // 10000 T ≈ 150, so CS ≈ chainage − 149.97.
    const double T = std::fabs(std::tan(delta / 2.0)) * g.R;
    // With no grade change the centre stays at the point and T is 0, so CS and CE equal the
    // chainage.
    if (delta != 0.0) {
      const double phi = signOf(delta) * kPi / 2.0 + theta0 + delta / 2.0;
      const double toCentre = g.R / std::cos(delta / 2.0);
      g.Hc = g.height + toCentre * std::cos(phi);
      g.Cc = g.chainage + toCentre * std::sin(phi);
    }
    g.CS = g.chainage - T * std::sin(theta0);
    g.CE = g.chainage + T * std::sin(theta1);
  }
  // A suffix minimum of CS, which never decreases along the points and so can be binary-searched
  // by heightAt.
  lowestCSAfter_.assign(n, 0.0);
  for (std::size_t k = n; k-- > 0;)
    lowestCSAfter_[k] = k + 1 == n ? points_[k].CS : std::min(points_[k].CS, lowestCSAfter_[k + 1]);
}

bool VerticalProfile::calProfile(MsgLines& out) {
  MsgLines order = checkOrder();
  if (!order.empty()) {
    out.insert(out.end(), order.begin(), order.end());
    // Cleared so that heightAt gives only the first height until a profile is computed
    // successfully.
    lowestCSAfter_.clear();
    return false;
  }
  calGrades();
  calVerticalCurves();
  return true;
}

double VerticalProfile::heightAt(double x) const {
  if (points_.empty()) return 0.0;
  if (points_.size() < 2 || lowestCSAfter_.size() != points_.size()) return points_.front().height;
  // The last point whose CS is not beyond x: the last k whose lowest CS from k on is ≤ x.
  const auto it = std::upper_bound(lowestCSAfter_.begin(), lowestCSAfter_.end(), x);
  const std::size_t k =
      it == lowestCSAfter_.begin() ? 0 : static_cast<std::size_t>(it - lowestCSAfter_.begin()) - 1;
  const GradePoint& g = points_[k];
  const bool last = k + 1 == points_.size();
  if (last || x >= g.chainage + g.slope) return g.height;
  if (x >= g.CE) return g.height + (x - g.chainage) * g.i;
  // Inside the curve: the height on the circle around (Cc, Hc). It lies above the centre when the
  // change point is above it (a crest) and below it otherwise.
  if (x >= g.CS) {
    const double dx = x - g.Cc;
    return g.Hc + signOf(g.height - g.Hc) * std::sqrt(std::max(0.0, g.R * g.R - dx * dx));
  }
  return g.height;
}

void VerticalProfile::writeTo(Table& t) const {
  for (std::size_t k = 0; k < points_.size() && k < rows_.size(); ++k) {
    const GradePoint& g = points_[k];
    const std::size_t r = rows_[k];
    const bool last = k + 1 == points_.size();
    // The last point has no next point, so its grade and length are left empty. di is empty at
    // both ends, where no grade change is defined.
    if (last) {
      t.setValue(r, "i", Value{});
      t.setValue(r, "slope", Value{});
    } else {
      t.setValue(r, "i", g.i);
      t.setValue(r, "slope", g.slope);
    }
    if (k == 0 || last)
      t.setValue(r, "di", Value{});
    else
      t.setValue(r, "di", g.di);
    t.setValue(r, "CS", g.CS);
    t.setValue(r, "CE", g.CE);
    t.setValue(r, "Hc", g.Hc);
    t.setValue(r, "Cc", g.Cc);
  }
}

}  // namespace orvik
