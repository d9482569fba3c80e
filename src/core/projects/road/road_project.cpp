#include "projects/road/road_project.h"

#include "shell/project_file.h"

namespace orvik {

bool RoadProject::saveContent(const std::string& fname, MsgLines& out) {
  ProjectWriter w;
  for (Table* t : dm.adosToSave()) w.table(*t);
  const std::string target = withExtension(fname, kRoadProjectExt);
  const ContainerResult r = w.save(target);
  if (!r) {
    addMsg(out, "保存线路项目失败: " + r.error, MsgColor::Red);
    return false;
  }
  fileName = target;
  addMsg(out, "线路项目已保存到:" + target);
  return true;
}

bool RoadProject::openPrjFile(const std::string& fname, MsgLines& out) {
  auto fail = [&](const std::string& why) { return addOpenFailure(out, kRoadOpenFailed, fname, why); };
  TroadDM fresh;
  std::vector<Table*> tables = fresh.adosToSave();
  const ContainerBlocks c = readProjectBlocks(fname, tables.size());
  if (!c.ok) return fail(c.error);
  try {
    for (std::size_t i = 0; i < tables.size(); ++i) tables[i]->loadJson(c.blocks[i], fname);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  dm = std::move(fresh);
  fileName = fname;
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
  return true;
}

}  // namespace orvik
