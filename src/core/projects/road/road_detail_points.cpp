/*
 * Single-point calculations over the road's alignment and coordinate table, plus a dispatcher for
 * their batch forms. The forward point, its inverse and the pile cap need an alignment and a grade
 * profile from alignmentOf and profileOf; the traverse step, the point-name stepping and the
 * stake-out values work on plain coordinates. stakeOutTable writes distances into the e column and
 * angles into the H column of the coordinate table, and runRoadDetailCommand routes each batch
 * command to these and sets ok from its result and the red lines.
 */
#include "projects/road/road_detail_points.h"

#include <cmath>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "projects/road/road_commands.h"
#include "projects/road/road_stakes.h"

namespace orvik {

namespace {

// Points closer than this are one point for the stake-out directions.
constexpr double kSamePoint = 1e-6;

// Row numbers in messages are one-based.
std::string rowName(std::size_t r) { return "第" + std::to_string(r + 1) + "行"; }

}  // namespace

double continuousChainageOf(const TroadDM& dm, std::string_view text, bool ignoreNames) {
  // Without a chain table there is no range test and an unparsable text gives 0.
  return dm.ADO_CHNdef.empty() ? parseChainage(text).value : dm.chainageIner(text, ignoreNames);
}

std::optional<SinglePoint> singlePointForward(const TroadDM& dm, const RoadAlignment& a,
                                              const VerticalProfile* profile, std::string_view text,
                                              double offset, double offsetAngleDms, bool ignoreNames,
                                              std::string* why) {
  // Records the reason only when the caller passed a place for it.
  auto fail = [&](const std::string& reason) -> std::optional<SinglePoint> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (trim(text).empty()) return fail("请输入里程");
  if (!std::isfinite(offset) || !std::isfinite(offsetAngleDms)) return fail("偏距或夹角不是数值");
  // A negative value here is the marker for "no chain holds this text"; the 1e-9 slack lets the
  // exact ends of the line count as inside.
  const double c = continuousChainageOf(dm, text, ignoreNames);
  // Beyond the ends the point is left empty rather than extrapolated.
  if (c < 0.0 || c < a.startChainage() - 1e-9 || c > a.endChainage() + 1e-9)
    return fail("里程" + std::string(text) + "不在线路范围内(" + fmtFixed(a.startChainage(), 4) + " – " +
                fmtFixed(a.endChainage(), 4) + ")");
  SinglePoint p;
  p.chainage = c;
  // The offset angle arrives in d.mmss and is turned into radians for the element geometry.
  p.point = a.elementPoint(c, offset, dmsToRad(offsetAngleDms));
  // The tangent azimuth is folded into [0, 2π) before anyone reads it.
  p.point.b = oneTurn(p.point.b);
  // Heights come only from a non-empty profile, otherwise height stays unset.
  if (profile && !profile->empty()) p.height = profile->heightAt(c);
  return p;
}

SinglePointInverse singlePointInverse(const TroadDM& dm, const RoadAlignment& a, coor_2 p) {
  SinglePointInverse r;
  const auto loc = a.locate(p);
  // When locate finds no element the result keeps chainage 0 and offset 0, and the text below is
  // the stationing of 0.
  if (loc) {
    r.found = true;
    r.chainage = loc->chainage;
    r.offset = loc->offset;
  }
  r.chainageText = dm.chainageOuter(r.chainage);
  return r;
}

void pileCapAtPoint(TroadDM& dm, const SinglePoint& centre, double offsetAngleDms, double length,
                    double width, const std::string& name) {
  // The cap's long axis is the tangent azimuth turned by the offset angle.
  pileCapCorners(dm, {centre.point.x, centre.point.y}, centre.point.b + dmsToRad(offsetAngleDms), length,
                 width, name);
}

std::optional<TraverseStep> detailTraverse(std::string_view x, std::string_view y,
                                           std::string_view azimuthDms, std::string_view turnDms,
                                           std::string_view distance) {
  const auto px = parseFloat(x), py = parseFloat(y), az = parseFloat(azimuthDms), turn = parseFloat(turnDms),
             d = parseFloat(distance);
  // Any box that is not a number gives nothing and no partial result.
  if (!px || !py || !az || !turn || !d) return std::nullopt;
  // Azimuth and turn are added in decimal degrees; for example 350.0000 plus 20.0000 is 370,
  // folded to 10 and written back as d.mmss.
  double deg = dmsToDeg(*az) + dmsToDeg(*turn);
  // One fold each way, as a turn is at most a full circle.
  if (deg < 0.0) deg += 360.0;
  if (deg > 360.0) deg -= 360.0;
  TraverseStep s;
  s.azimuthDms = degToDms(deg);
  const double rad = deg * kPi / 180.0;
  // X takes the cosine and Y the sine, so the azimuth is measured from the X axis.
  s.target = {*px + *d * std::cos(rad), *py + *d * std::sin(rad)};
  return s;
}

std::string nextPointName(const std::string& name) {
  if (name.empty()) return name;
  // The last code point of the UTF-8 text: its lead byte and the continuation bytes after it.
  std::size_t lead = name.size() - 1;
  while (lead > 0 && (static_cast<unsigned char>(name[lead]) & 0xC0) == 0x80) --lead;
  const std::string last = name.substr(lead);
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(last[k]); };
  char32_t cp = 0;
  // Decodes the last code point by its byte count; "A1" ends in the single byte 0x31, which
  // becomes 0x32, so the result is "A2".
  if (last.size() == 1) {
    cp = b(0);
  } else if (last.size() == 2) {
    cp = (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  } else if (last.size() == 3) {
    cp = (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  } else {
    cp = (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
         (b(3) & 0x3F);
  }
  ++cp;
  // Surrogates are no characters: step over them.
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xE000;
  // Everything before the last code point is kept as it was.
  std::string out = name.substr(0, lead);
  // Re-encoding may need more bytes than before: 0x7F stepped to 0x80 takes two bytes.
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
  return out;
}

StakeOutValues stakeOutValues(coor_2 station, coor_2 backsight, coor_2 foresight) {
  // inverseProblem gives distance and azimuth from the first point to the second.
  const auto [d, toFore] = inverseProblem(station, foresight);
  const double toBack = inverseProblem(station, backsight).second;
  // Backsight at 350° and foresight at 10° give −340°, which the fold turns into 20° clockwise.
  double angle = std::fmod(toFore - toBack, 2.0 * kPi);
  if (angle < 0.0) angle += 2.0 * kPi;
  return {d, radToDms(angle)};
}

MsgLines stakeOutTable(TroadDM& dm, coor_2 station, coor_2 backsight, StakeOutRows rows,
                       std::optional<coor_2> foresight, std::size_t currentRow) {
  MsgLines out;
  // A backsight on the station has no direction, so nothing is computed and the table is left as
  // it was.
  if (pointDistance(station, backsight) < kSamePoint) {
    addMsg(out, "后视点与测站点重合，无法计算放样角度", MsgColor::Red);
    return out;
  }
  Table& t = dm.ADO_Roadtl;
  // Writes distance into e and the d.mmss angle into H; a foresight on the station is named in red
  // and its row is left unchanged.
  auto compute = [&](std::size_t r, coor_2 f) {
    if (pointDistance(station, f) < kSamePoint) {
      addMsg(out, rowName(r) + "的前视点与测站点重合，未计算", MsgColor::Red);
      return;
    }
    const StakeOutValues v = stakeOutValues(station, backsight, f);
    t.setValue(r, "e", v.distance);
    t.setValue(r, "H", v.angleDms);
  };
  auto fromRow = [&](std::size_t r) {
    // Rows without both X and Y are named in red and skipped.
    const auto x = t.asFloat(r, "X"), y = t.asFloat(r, "Y");
    if (!x || !y) {
      addMsg(out, rowName(r) + "没有坐标，未计算", MsgColor::Red);
      return;
    }
    compute(r, {*x, *y});
  };
  if (rows == StakeOutRows::newRow) {
    if (!foresight) {
      addMsg(out, "请输入前视点坐标", MsgColor::Red);
      return out;
    }
    // The typed foresight is appended as a new row with its coordinates before its values are
    // computed.
    const std::size_t r = t.append();
    t.setValue(r, "X", foresight->x);
    t.setValue(r, "Y", foresight->y);
    compute(r, *foresight);
  } else if (rows == StakeOutRows::currentRow) {
    if (currentRow >= t.rowCount()) {
      addMsg(out, "坐标表中没有当前行", MsgColor::Red);
      return out;
    }
    fromRow(currentRow);
  } else {
    // An empty table gives the red line and the loop below then runs zero times.
    if (t.empty()) addMsg(out, "坐标表中没有点", MsgColor::Red);
    for (std::size_t r = 0; r < t.rowCount(); ++r) fromRow(r);
  }
  return out;
}

bool isRoadDetailCommand(const std::string& command) {
  return command == "point" || command == "pile-cap" || command == "stakeout";
}

MsgLines runRoadDetailCommand(RoadProject& p, const std::string& command, const DetailPointRequest& r,
                              bool* ok) {
  MsgLines out;
  // Starts false; only a branch that finishes its work sets it true.
  bool good = false;
  if (command == "stakeout") {
    if (!r.station || !r.backsight) {
      addMsg(out, "放样: 需要测站和后视坐标", MsgColor::Red);
    } else {
      // The batch form always uses every row of the coordinate table as a foresight.
      appendLines(out, stakeOutTable(p.dm, *r.station, *r.backsight, StakeOutRows::allRows));
      // The count is of all rows, including rows that were skipped in red.
      addMsg(out, "放样: 计算" + std::to_string(p.dm.ADO_Roadtl.rowCount()) + "行");
      good = true;
    }
  } else if (command == "point" || command == "pile-cap") {
    const auto a = alignmentOf(p, out);
    // The profile is always asked for; an empty profile is fine, but a failed one stops both
    // commands.
    const auto profile = a ? profileOf(p, out) : std::nullopt;
    if (a && profile) {
      // An empty profile is passed on as null, so the forward point gets no height.
      const VerticalProfile* v = profile->empty() ? nullptr : &*profile;
      // "point" with coordinates runs the inverse; without them it runs the forward calculation.
      if (command == "point" && r.xy) {
        const SinglePointInverse inv = singlePointInverse(p.dm, *a, *r.xy);
        addMsg(out, "里程:" + inv.chainageText + " 偏距:" + fmtFixed(inv.offset, 4));
        if (!inv.found) addMsg(out, "点不在线路范围内", MsgColor::Red);
        good = inv.found;
      } else {
        std::string why;
        const auto sp = singlePointForward(p.dm, *a, v, r.chainageText, r.offset, r.offsetAngleDms,
                                           p.options.ignoreDKPrix, &why);
        if (!sp) {
          addMsg(out, why, MsgColor::Red);
        } else if (command == "point") {
          addMsg(out, "X:" + fmtFixed(sp->point.x, 4) + " Y:" + fmtFixed(sp->point.y, 4) +
                          " 切向:" + fmtFixed(radToDms(sp->point.b), 6) +
                          (sp->height ? " H:" + fmtFixed(*sp->height, 4) : std::string()));
          good = true;
        } else if (!(r.capLength > 0.0) || !(r.capWidth > 0.0)) {
          addMsg(out, "承台的长度和宽度必须大于0", MsgColor::Red);
        } else {
          pileCapAtPoint(p.dm, *sp, r.offsetAngleDms, r.capLength, r.capWidth, r.capName);
          addMsg(out, r.capName + ": 添加4个角点");
          good = true;
        }
      }
    }
  } else {
    addMsg(out, "线路项目没有命令: " + command, MsgColor::Red);
  }
  if (ok) *ok = good && !anyRedLine(out);
  return out;
}

}  // namespace orvik
