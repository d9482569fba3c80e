/*
 * Runs the road window's commands on a RoadProject and collects what they report as message lines.
 * Each entry returns its MsgLines and, where it has an ok flag, sets it from its own result and
 * from whether any line came out red. alignmentOf converts the centre line first when the model is
 * not yet elemented, then refreshes the query state before building geometry. profileOf builds the
 * grade profile, and the stake, coordinate and inverse commands chain these two before writing
 * rows into the coordinate table.
 */
#include "projects/road/road_commands.h"

#include <cmath>
#include <optional>

#include "base/text_helpers.h"
#include "graphics/dxf_export.h"
#include "projects/road/road_alignment.h"
#include "projects/road/road_drawing.h"
#include "projects/road/road_hints.h"
#include "projects/road/road_profile.h"

namespace orvik {

// Linear scan that stops at the first red line; an empty list gives false.
bool anyRedLine(const MsgLines& lines) {
  for (const MsgLine& l : lines)
    if (l.color == MsgColor::Red) return true;
  return false;
}

void appendLines(MsgLines& out, const MsgLines& more) { out.insert(out.end(), more.begin(), more.end()); }

namespace {
// Local short names that only forward to the public helpers above.
bool anyRed(const MsgLines& lines) { return anyRedLine(lines); }
void append(MsgLines& out, const MsgLines& more) { appendLines(out, more); }
}  // namespace

std::optional<RoadAlignment> alignmentOf(RoadProject& p, MsgLines& out) {
  // Conversion runs only when the element table is not yet current, and its messages stay in out
  // even if the checks below then fail.
  if (!p.dm.elemented) append(out, p.dm.transform_elmDef(p.page, p.options.ignoreDKPrix));
  // Must follow the conversion so that roadCanQuery reflects the element table just written.
  p.refreshQueryState();
  // When the road cannot be queried an empty alignment is built only so that the size test below
  // gives the same red message.
  RoadAlignment a = p.roadCanQuery ? RoadAlignment::fromElements(p.dm) : RoadAlignment(curves_{});
  // Fewer than two units counts as no line at all.
  if (!p.roadCanQuery || a.units().size() < 2) {
    addMsg(out, "线路没有线元，请先输入中线并转换", MsgColor::Red);
    return std::nullopt;
  }
  if (!a.problems().empty()) {
    append(out, a.problems());
    return std::nullopt;
  }
  return a;
}

std::optional<VerticalProfile> profileOf(RoadProject& p, MsgLines& out) {
  // Heights come from two change points or more; with fewer there is no grade to ask.
  p.refreshQueryState();
  // A road without a queryable grade gives an empty profile, not nothing: callers treat empty as
  // "no heights" and carry on.
  if (!p.slopeCanQuery) return VerticalProfile{};
  VerticalProfile v = VerticalProfile::fromTable(p.dm.ADO_i, &out);
  // calProfile runs only on a non-empty profile, and its failure is the only way to get nothing
  // here.
  if (!v.empty() && !v.calProfile(out)) return std::nullopt;
  return v;
}

namespace {

// A stationing text of a stake range as continuous chainage (chain names ignored); `fallback`
// for an empty text, nothing when no chain holds it.
std::optional<double> rangeEnd(const TroadDM& dm, const std::string& text, double fallback,
                               const char* caption, MsgLines& out) {
  // A blank box means the alignment's start or end chainage passed in as fallback.
  if (trim(text).empty()) return fallback;
  // Without a chain table the text's number is used as it stands; with one, names are always
  // ignored here.
  const double k = dm.ADO_CHNdef.empty() ? parseChainage(text).value : dm.chainageIner(text, true);
  // The chain lookup gives a negative value when no chain holds the text, and non-finite results
  // are refused as well.
  if (k < 0.0 || !std::isfinite(k)) {
    addMsg(out, std::string(caption) + text + " 不在断链表的里程范围内", MsgColor::Red);
    return std::nullopt;
  }
  return k;
}

MsgLines addStakes(RoadProject& p, const StakeRequest& request, bool& good) {
  MsgLines out;
  const auto a = alignmentOf(p, out);
  // The comma expression sets good to false and then returns the messages.
  if (!a) return good = false, out;
  std::optional<VerticalProfile> profile;
  // The profile is needed only when heights are requested; a failed profile stops the command.
  if (request.options.heights && !(profile = profileOf(p, out))) return good = false, out;
  const auto from = rangeEnd(p.dm, request.fromText, a->startChainage(), "从里程：", out);
  const auto to = rangeEnd(p.dm, request.toText, a->endChainage(), "到里程：", out);
  // Both ends are converted before this test, so a bad from and a bad to each get their own red
  // line.
  if (!from || !to) return good = false, out;
  StakeOptions o = request.options;
  o.from = *from;
  o.to = *to;
  // The row count before adding gives the number of rows added for the closing message.
  const std::size_t before = p.dm.ADO_Roadtl.rowCount();
  // An empty profile passes a null pointer, so the rows get no heights.
  append(out, addStakeRows(p.dm, *a, profile && !profile->empty() ? &*profile : nullptr, o));
  // The H column says what it now holds: heights or the tangent azimuths.
  setStakeHeightCaption(p.dm, request.options.heights);
  addMsg(out, "逐桩坐标: 添加" + std::to_string(p.dm.ADO_Roadtl.rowCount() - before) + "行");
  return out;
}

}  // namespace

const std::vector<std::string>& roadCommandNames() {
  // Built once on first use; its order is the order of the commands in runRoadCommand.
  static const std::vector<std::string> names = {"convert",     "recalc",  "chain",  "stakes",
                                                 "coordinates", "inverse", "heights"};
  return names;
}

MsgLines writeRoadDrawing(RoadProject& p, const std::string& path, bool* ok, const RoadCadOptions& options) {
  MsgLines out;
  if (!p.dm.elemented) append(out, p.dm.transform_elmDef(p.page, p.options.ignoreDKPrix));
  TStringList dxf;
  std::string why;
  // roadDxf fills the DXF lines and, on failure, the reason in why.
  bool good = roadDxf(p.dm, dxf, &why, options);
  if (good) {
    // A save that throws turns into the same red reason line as a failed drawing.
    try {
      saveDxfFile(path, dxf);
      addMsg(out, "线路图已保存到:" + path);
    } catch (const std::exception& e) {
      why = e.what();
      good = false;
    }
  }
  if (!good) addMsg(out, why, MsgColor::Red);
  if (ok) *ok = good;
  return out;
}

MsgLines computeProfile(RoadProject& p, bool* ok) {
  MsgLines out;
  Table& t = p.dm.ADO_i;
  // Each grade row's stationing text becomes its continuous chainage; blank rows are skipped and
  // keep whatever Chainage they had.
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string text = t.asString(r, "chnOuter");
    if (trim(text).empty()) continue;
    const double k =
        p.dm.ADO_CHNdef.empty() ? parseChainage(text).value : p.dm.chainageIner(text, p.options.ignoreDKPrix);
    // A negative chainage means no chain holds the text; the row is named in red and its Chainage
    // is left unchanged.
    if (k < 0.0) {
      addMsg(out, "纵坡表第" + std::to_string(r + 1) + "行的里程" + text + "不在断链表的里程范围内",
             MsgColor::Red);
      continue;
    }
    t.setValue(r, "Chainage", k);
  }
  VerticalProfile v = VerticalProfile::fromTable(t, &out);
  const bool computed = v.calProfile(out);
  // The table is written back only when the profile was computed.
  if (computed) v.writeTo(t);
  // ok is false when any row was refused, even if the rest computed.
  if (ok) *ok = computed && !anyRed(out);
  return out;
}

MsgLines runRoadCommand(RoadProject& p, const std::string& command, const StakeRequest& stakes, bool* ok) {
  MsgLines out;
  bool good = true;
  TroadDM& dm = p.dm;
  if (command == "convert") {
    // The conversion's messages replace out; chnStack then recomputes the chain columns and every
    // element row's stationing text.
    out = dm.transform_elmDef(p.page, p.options.ignoreDKPrix);
    dm.chnStack();
    // A line needs at least two element rows, for example one straight and its closing row.
    good = !anyRed(out) && dm.ado_elm.rowCount() >= 2;
    addMsg(out, "积木法定义表: " + std::to_string(dm.ado_elm.rowCount()) + "行");
  } else if (command == "recalc") {
    // Recomputes lengths, angles and chainages from the stored element coordinates, which are not
    // moved.
    dm.recalcElements(false, true);
    good = dm.ado_elm.rowCount() >= 2;
  } else if (command == "chain") {
    dm.chnStack();
    // The chain command counts as done only when the chain table has rows afterwards.
    good = !dm.ADO_CHNdef.empty();
  } else if (command == "stakes") {
    out = addStakes(p, stakes, good);
  } else if (command == "coordinates" || command == "inverse") {
    const auto a = alignmentOf(p, out);
    std::optional<VerticalProfile> profile;
    // The profile is asked for only when an alignment exists and heights are wanted.
    if (a && stakes.options.heights) profile = profileOf(p, out);
    if (!a || (stakes.options.heights && !profile)) {
      good = false;
    } else if (command == "coordinates") {
      append(out, calDetailPntCoor(dm, *a, profile && !profile->empty() ? &*profile : nullptr,
                                   p.options.ignoreDKPrix));
      // The H caption changes only when heights were actually written.
      if (profile && !profile->empty()) setStakeHeightCaption(dm, true);
    } else {
      append(out, reverseDetailTable(dm, *a));
    }
  } else if (command == "heights") {
    out = computeProfile(p, &good);
  } else {
    addMsg(out, "线路项目没有命令: " + command, MsgColor::Red);
    good = false;
  }
  // Red lines from any branch make ok false even when the branch itself succeeded.
  if (ok) *ok = good && !anyRed(out);
  return out;
}

}  // namespace orvik
