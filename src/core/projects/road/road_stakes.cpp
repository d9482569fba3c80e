/*
 * Fills and recomputes the stake table ADO_Roadtl against an alignment: new rows at a fixed step,
 * coordinates and heights for rows given by chainage, chainage and offset for rows given by
 * coordinates, and the four corners of a pile cap. All of them work on the same columns: chainage,
 * e, X, Y, chnIner, H and memo.
 */
#include "projects/road/road_stakes.h"

#include <cmath>

#include "base/angles.h"
#include "base/text_helpers.h"

namespace orvik {

namespace {

constexpr double kMaxStakeRows = 1e7;

void setPoint(Table& t, std::size_t r, double x, double y) {
  t.setValue(r, "X", x);
  t.setValue(r, "Y", y);
}

}  // namespace

std::string dropTrailingZeros(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return text;
  // Example: "12.3400" keeps "12.34" and "12.000" becomes "12"; text with no point, such as "100",
  // is kept whole.
  std::size_t end = text.find_last_not_of('0');
  if (end == dot) --end;  // nothing after the point: the point goes too
  return text.substr(0, end + 1);
}

MsgLines addStakeRows(TroadDM& dm, const RoadAlignment& a, const VerticalProfile* profile,
                      const StakeOptions& o) {
  MsgLines out;
  // A step of 0 is allowed and gives a single stake at from.
  if (o.step < 0.0 || !std::isfinite(o.step)) {
    addMsg(out, "间距不能为负", MsgColor::Red);
    return out;
  }
  if (o.step > 0.0 && (o.to - o.from) / o.step > kMaxStakeRows) {
    addMsg(out, "间距太小：桩数将超过一千万", MsgColor::Red);
    return out;
  }
  Table& t = dm.ADO_Roadtl;
  int outside = 0;
  const long count =
      o.step > 0.0 && o.to >= o.from ? static_cast<long>(std::floor((o.to - o.from) / o.step + 1e-9)) : 0;
  for (long k = 0; k <= count; ++k) {
    const double c = o.from + static_cast<double>(k) * o.step;
    // Chainages off the alignment are counted and reported in one line at the end.
    if (c < a.startChainage() - 1e-9 || c > a.endChainage() + 1e-9) {
      ++outside;
      continue;
    }
    std::string text = dm.chainageOuter(c);
    if (o.dropTrailingZeros) text = dropTrailingZeros(text);
    auto row = [&](double e) {
      const tPointBear p = a.elementPoint(c, e);
      const std::size_t r = t.append();
      t.setValue(r, "chainage", text);
      t.setValue(r, "e", e);
      setPoint(t, r, p.x, p.y);
      t.setValue(r, "chnIner", c);
      // H holds the design height when heights are asked for and a profile exists. Otherwise
      // centre rows get the tangent azimuth in dms and offset rows leave H empty.
      if (o.heights && profile)
        t.setValue(r, "H", profile->heightAt(c));
      else if (e == 0.0)
        t.setValue(r, "H", radToDms(oneTurn(p.b)));
    };
    // Up to three rows per chainage: the centre, the offset and the mirrored offset.
    if (o.centre) row(0.0);
    if (o.side) row(o.offset);
    if (o.bothSides) row(-o.offset);
  }
  if (outside > 0)
    addMsg(out,
           std::to_string(outside) + "个里程不在线路范围内(" + fmtFixed(a.startChainage(), 4) + " – " +
               fmtFixed(a.endChainage(), 4) + ")，未计算",
           MsgColor::Red);
  return out;
}

MsgLines calDetailPntCoor(TroadDM& dm, const RoadAlignment& a, const VerticalProfile* profile,
                          bool ignoreNames) {
  MsgLines out;
  Table& t = dm.ADO_Roadtl;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    // Without a chain-definition table the text is parsed directly; otherwise it goes through the
    // chain table.
    const double c = dm.ADO_CHNdef.empty() ? parseChainage(t.asString(r, "chainage")).value
                                           : dm.chainageIner(t.asString(r, "chainage"), ignoreNames);
    if (c < a.startChainage() - 1e-9 || c > a.endChainage() + 1e-9) {
      t.setValue(r, "X", Value{});
      t.setValue(r, "Y", Value{});
      addMsg(out, "第" + std::to_string(r + 1) + "行的里程" + t.asString(r, "chainage") + "不在线路范围内",
             MsgColor::Red);
      continue;
    }
    const tPointBear p = a.elementPoint(c, t.asFloat(r, "e").value_or(0.0));
    setPoint(t, r, p.x, p.y);
    t.setValue(r, "chnIner", c);
    // Without a profile, any H already in the row stays.
    if (profile) t.setValue(r, "H", profile->heightAt(c));
  }
  return out;
}

MsgLines reverseDetailTable(TroadDM& dm, const RoadAlignment& a) {
  MsgLines out;
  Table& t = dm.ADO_Roadtl;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto x = t.asFloat(r, "X"), y = t.asFloat(r, "Y");
    if (!x || !y) continue;
    const std::string old = t.asString(r, "chainage");
    // The old chainage text is appended to memo before it is replaced, even when the point cannot
    // be located.
    if (!old.empty()) t.setValue(r, "memo", t.asString(r, "memo") + old);
    const auto loc = a.locate({*x, *y});
    if (!loc) {
      addMsg(out, "第" + std::to_string(r + 1) + "行的点不在线路范围内", MsgColor::Red);
      continue;
    }
    t.setValue(r, "chainage", dm.chainageOuter(loc->chainage));
    t.setValue(r, "chnIner", loc->chainage);
    t.setValue(r, "e", loc->offset);
  }
  return out;
}

void pileCapCorners(TroadDM& dm, coor_2 centre, double axis, double length, double width,
                    const std::string& name) {
  const double l = length / 2.0, w = width / 2.0;
  const struct {
    const char* corner;
    double along, right;
  } corners[] = {{"左前", l, -w}, {"右前", l, w}, {"左后", -l, -w}, {"右后", -l, w}};
  Table& t = dm.ADO_Roadtl;
  for (const auto& c : corners) {
    const std::size_t r = t.append();
    t.setValue(r, "chainage", name + "-" + c.corner);
    setPoint(t, r, centre.x + c.along * std::cos(axis) + c.right * std::cos(axis + kPi / 2.0),
             centre.y + c.along * std::sin(axis) + c.right * std::sin(axis + kPi / 2.0));
  }
}

}  // namespace orvik
