/*
 * Stores the road project's tables as blocks of one project file and reads them back, then picks
 * the definition page, converts the alignment and refreshes what may be queried. Saving and
 * opening both take the table list from adosToSave, so the block order on disk is that list's
 * order. The free functions export the element table as text and save the element and grade tables
 * on their own, each recomputing its table first.
 */
#include "projects/road/road_project.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/text_helpers.h"
#include "projects/road/road_profile.h"
#include "shell/project_file.h"

namespace orvik {

namespace {

// The caption a stored table gave a field ("" when none): the stake table's H column says whether
// it holds heights or tangent azimuths, and says it again after opening. Only the field list is
// read; the rows are skipped while parsing.
std::string storedCaption(const std::string& block, const std::string& field) {
  using json = nlohmann::json;
  // Returning false for the top-level "rows" key makes the parser drop its value, so only the
  // field list is built. Parsing without exceptions turns bad text into a non-object, which yields
  // "".
  const json::parser_callback_t skipRows = [](int depth, json::parse_event_t event, json& parsed) {
    return !(depth == 1 && event == json::parse_event_t::key && parsed == "rows");
  };
  const json j = json::parse(block, skipRows, false);
  if (!j.is_object() || !j.contains("fields") || !j["fields"].is_array()) return "";
  for (const json& f : j["fields"])
    if (f.is_object() && f.value("name", "") == field && f.contains("caption") && f["caption"].is_string())
      return f["caption"].get<std::string>();
  return "";
}

}  // namespace

bool RoadProject::saveContent(const std::string& fname, MsgLines& out) {
  ProjectWriter w;
  for (Table* t : dm.adosToSave()) w.table(*t);
  const std::string target = withExtension(fname, kRoadProjectExt);
  const ContainerResult r = w.save(target);
  if (!r) {
    addMsg(out, "保存线路项目失败: " + r.error, MsgColor::Red);
    return false;
  }
  // The file name changes only once the write has succeeded.
  fileName = target;
  addMsg(out, "线路项目已保存到:" + target);
  return true;
}

bool RoadProject::openPrjFile(const std::string& fname, MsgLines& out) {
  auto fail = [&](const std::string& why) { return addOpenFailure(out, kRoadOpenFailed, fname, why); };
  // Everything is read into a fresh data module and moved into dm only after every block has
  // loaded, so a failure leaves the open project untouched.
  TroadDM fresh;
  std::vector<Table*> tables = fresh.adosToSave();
  const ContainerBlocks c = readProjectBlocks(fname, tables.size());
  if (!c.ok) return fail(c.error);
  try {
    for (std::size_t i = 0; i < tables.size(); ++i) tables[i]->loadJson(c.blocks[i], fname);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // The stake table's block is found by its position in the same list the blocks were read by.
  const std::size_t stakeBlock =
      static_cast<std::size_t>(std::find(tables.begin(), tables.end(), &fresh.ADO_Roadtl) - tables.begin());
  fresh.ADO_Roadtl.field("H").caption = storedCaption(c.blocks[stakeBlock], "H");
  dm = std::move(fresh);
  fileName = fname;
  // The first table with at least two rows decides the page, checked in the order intersection
  // points, elements, highway. With none, the intersection-point page is used.
  if (dm.ado_RoadJD.rowCount() >= 2)
    page = CenterLineDef::intersectionPoints;
  else if (dm.ado_elm.rowCount() >= 2)
    page = CenterLineDef::elements;
  else if (dm.ADO_hwjd.rowCount() >= 2)
    page = CenterLineDef::highway;
  else
    page = CenterLineDef::intersectionPoints;
  // An element table entered by hand already carries its closing row when it was saved after a
  // conversion; the stored element table is the input only on the element page.
  MsgLines checks = dm.transform_elmDef(page, options.ignoreDKPrix);
  out.insert(out.end(), checks.begin(), checks.end());
  dm.chnStack();
  refreshQueryState();
  if (options.rdpath.empty()) options.rdpath = std::filesystem::path(fname).parent_path().string();
  return true;
}

void RoadProject::refreshQueryState() {
  auto rangeOf = [](const Table& t, const char* length) {
    const std::size_t n = t.rowCount();
    // An empty table gives (0, 0). Otherwise the range runs from the first row's chainage to the
    // last row's chainage plus its length, e.g. 1000 to 2500 + 300 = 2800. Missing values count as
    // 0.
    if (n == 0) return coor_2{0.0, 0.0};
    return coor_2{t.asFloat(0, "Chainage").value_or(0.0),
                  t.asFloat(n - 1, "Chainage").value_or(0.0) + t.asFloat(n - 1, length).value_or(0.0)};
  };
  roadCanQuery = dm.ado_elm.rowCount() > 1;
  slopeCanQuery = dm.ADO_i.rowCount() > 1;
  inerChnPlane = rangeOf(dm.ado_elm, "S");
  inerChnSlope = rangeOf(dm.ADO_i, "slope");
}

}  // namespace orvik

namespace orvik {

TStringList elem2Txt(const TroadDM& dm) {
  const Table& t = dm.ado_elm;
  TStringList out;
  if (t.empty()) return out;
  out.push_back(
      "num,curvename,chn(里程),x,y,b(切线方位dms),s(长度),line(线型:直线/圆曲/缓曲,B/R/H),turn（转向:左/右,L/"
      "R）,"
      "半径R,终点半径R2,转角(rad)");
  auto text = [&](std::size_t r, const char* f) { return t.asText(r, t.fieldIndex(f)); };
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    std::string line = text(r, "num") + "," + text(r, "crvname") + "," + text(r, "Chainage") + "," +
                       text(r, "X") + "," + text(r, "Y") + "," + text(r, "b") + "," + text(r, "S");
    // Kind 0 writes only "B". A curve writes R for kind 1 and H otherwise, then the turn as L, R
    // or empty, the radius, an always empty end radius and the angle, e.g. "…,R,L,500,,angle".
    const int kind = curveTypeOf(t.asString(r, "linetype"));
    if (kind == 0) {
      line += ",B";
    } else {
      line += kind == 1 ? ",R," : ",H,";
      const std::string lr = trim(t.asString(r, "LR"));
      line += lr == "左" ? "L," : lr == "右" ? "R," : ",";
      line += text(r, "R") + ",," + text(r, "angle");
    }
    out.push_back(line);
  }
  return out;
}

bool saveElem(RoadProject& prj, const std::string& fname, MsgLines& out) {
  // The conversion runs for the current page before saving, and the file is written even when its
  // checks add red lines.
  MsgLines checks = prj.dm.transform_elmDef(prj.page, prj.options.ignoreDKPrix);
  out.insert(out.end(), checks.begin(), checks.end());
  try {
    prj.dm.ado_elm.saveToFile(withExtension(fname, ".elm"));
  } catch (const std::exception& e) {
    addMsg(out, std::string("保存线路平面数据失败: ") + e.what(), MsgColor::Red);
    return false;
  }
  return true;
}

bool saveSlope(RoadProject& prj, const std::string& fname, MsgLines& out) {
  VerticalProfile p = VerticalProfile::fromTable(prj.dm.ADO_i, &out);
  // An out-of-order grade table stops here, before the table or file is touched. After this the
  // computed columns are written into the project's own table, which keeps them even if the file
  // cannot be written.
  if (!p.calProfile(out)) return false;
  p.writeTo(prj.dm.ADO_i);
  try {
    prj.dm.ADO_i.saveToFile(withExtension(fname, ".i"));
  } catch (const std::exception& e) {
    addMsg(out, std::string("保存线路纵坡数据失败: ") + e.what(), MsgColor::Red);
    return false;
  }
  return true;
}

}  // namespace orvik
