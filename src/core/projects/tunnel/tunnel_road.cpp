/*
 * Loads the element table, grade table and chain breaks of a road project into dm, turns them into
 * a cached alignment and vertical profile in prepare, and answers coordinate, chainage, offset and
 * height queries from those caches. prepare must run after the tables change. Until it has built
 * an alignment, every geometric query returns nothing.
 */
#include "projects/tunnel/tunnel_road.h"

#include <cmath>

#include "projects/road/road_commands.h"
#include "projects/road/road_project.h"

namespace orvik {

bool TunnelRoad::loadRoadProject(const std::string& path, MsgLines& out) {
  RoadProject p;
  MsgLines opened;
  // On failure the tables and both caches are emptied, so later queries return nothing instead of
  // answering from the previous project.
  if (!p.openPrjFile(path, opened)) {
    dm.ado_elm.clear();
    dm.ADO_i.clear();
    dm.ADO_CHNdef.clear();
    alignment_.reset();
    profile_.reset();
    appendLines(out, opened);
    addMsg(out, kRoadLoadFailed, MsgColor::Red);
    return false;
  }
  // Only the three tables are copied into a fresh record, so any other state of the previous dm is
  // dropped.
  TroadDM fresh;
  fresh.ado_elm = p.dm.ado_elm;
  fresh.ADO_i = p.dm.ADO_i;
  fresh.ADO_CHNdef = p.dm.ADO_CHNdef;
  dm = std::move(fresh);
  return prepare(out);
}

bool TunnelRoad::prepare(MsgLines& out) {
  alignment_.reset();
  profile_.reset();
  // The stored element table is the input: converting it again recomputes points and chainages.
  appendLines(out, dm.transform_elmDef(CenterLineDef::elements, false));
  dm.chnStack();
  // alignmentOf and profileOf work on a project, so a temporary one carries a copy of the tables
  // on the elements page.
  RoadProject p;
  p.dm = dm;
  p.page = CenterLineDef::elements;
  MsgLines why;
  alignment_ = alignmentOf(p, why);
  profile_ = profileOf(p, why);
  appendLines(out, why);
  if (profile_) profile_->writeTo(dm.ADO_i);
  // The result depends only on the alignment: without a profile this still returns true, and
  // queryRoadHeight then returns nothing.
  return alignment_.has_value();
}

std::optional<coor_3> TunnelRoad::queryRoadCoor(double chainage, double offset) const {
  if (!alignment_ || chainage < alignment_->startChainage() || chainage > alignment_->endChainage())
    return std::nullopt;
  const tPointBear centre = alignment_->elementPoint(chainage);
  const tPointBear p = offset == 0.0 ? centre : alignment_->elementPoint(chainage, offset);
  // z is always the centre line's tangent azimuth, even when the point is offset.
  return coor_3{p.x, p.y, centre.b};
}

std::optional<RoadLocation> TunnelRoad::locate(coor_2 p) const {
  if (!alignment_) return std::nullopt;
  return alignment_->locate(p);
}

std::optional<coor_2> TunnelRoad::queryRoadChainage(coor_2 p) const {
  const auto l = locate(p);
  if (!l) return std::nullopt;
  // The sign of the offset is dropped, so points left and right of the line give the same second
  // value.
  return coor_2{l->chainage, std::fabs(l->offset)};
}

std::optional<double> TunnelRoad::queryRoadHeight(double chainage) const {
  if (!profile_ || profile_->empty()) return std::nullopt;
  return profile_->heightAt(chainage);
}

double TunnelRoad::chainageOf(const std::string& text) const {
  return dm.ADO_CHNdef.empty() ? parseChainage(text).value : dm.chainageIner(text, false);
}

}  // namespace orvik
