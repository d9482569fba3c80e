#include "projects/plane/plane_project.h"

#include <filesystem>

#include "engine/plane_net_adjust.h"
#include "shell/project_file.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

constexpr std::size_t kBlockCount = 8;  // seven tables, then the observation text

std::string upperExtension(const std::string& fname) {
  return upperCase(std::filesystem::path(fname).extension().string());
}

}  // namespace

std::string PlaneProject::networkNameOf(const std::string& fname) {
  return std::filesystem::path(fname).stem().string();
}

bool PlaneProject::saveContent(const std::string& fname, MsgLines& out) {
  const std::string target = withExtension(fname, kPlaneProjectExt);
  if (options.sameFileName) options.networkName = networkNameOf(target);
  ProjectWriter w;
  try {
    for (Table* t : dm.adosToSave()) w.table(*t);
  } catch (const TableError& e) {
    addMsg(out, "保存平面边角网项目失败: " + std::string(e.what()), MsgColor::Red);
    return false;
  }
  w.text(joinTexts(in2, "\n"));
  ContainerResult r = w.save(target);
  if (!r) {
    addMsg(out, "保存平面边角网项目失败: " + r.error, MsgColor::Red);
    return false;
  }
  fileName = target;
  addMsg(out, "平面边角网项目已保存到:" + target);
  return true;
}

bool PlaneProject::openPrjFile(const std::string& fname, MsgLines& out) {
  auto fail = [&](const std::string& why) { return addOpenFailure(out, kPlaneOpenFailed, fname, why); };
  const std::string ext = upperExtension(fname);
  if (ext == ".IN2") {
    try {
      in2 = readTextFile(fname).lines;
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    fileName = fname;
    return true;
  }
  const ContainerBlocks c = readProjectBlocks(fname, kBlockCount);
  if (!c.ok) return fail(c.error);
  // Everything is read into a fresh module first, so a damaged file leaves the open project alone.
  TPDM fresh;
  TStringList text;
  try {
    std::vector<Table*> tables = fresh.adosToSave();
    for (std::size_t i = 0; i < tables.size(); ++i) tables[i]->loadJson(c.blocks[i], fname);
    text = splitLines(decodeText(c.blocks[7], fname).text);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // The tables that are not stored are rebuilt from the text by the commands that fill them.
  std::vector<Table*> target = dm.adosToSave();
  std::vector<Table*> loaded = fresh.adosToSave();
  for (std::size_t i = 0; i < target.size(); ++i) *target[i] = std::move(*loaded[i]);
  dm.net = PlaneNetState{};
  in2 = std::move(text);
  fileName = fname;
  if (options.sameFileName) options.networkName = networkNameOf(fname);
  addMsg(out, "平面边角网项目已成功打开:" + fname);
  return true;
}

MsgLines engineAdjust(const TStringList& in2, const PlaneOptions& o, Prompter* prompter, bool* ok) {
  MsgLines out;
  TStringList lines;
  lines.reserve(in2.size());
  // Comments go, but every line keeps its place so that messages name the right line.
  for (const std::string& l : in2) lines.push_back(stripComment(l));
  TplaneNetAdjust net(lines);
  net.HelmertIterate = o.matching;
  net.distAverage = o.preAdjustDistOfBackForth;
  net.distWeightType = static_cast<std::uint8_t>(std::clamp(o.methodOfErrorForDist, 0, 1));
  net.blunderTimes = o.blunderTimes;
  net.blunderType = static_cast<std::uint8_t>(std::clamp(o.blunderType, 0, 3));
  net.maxIteratevalue = o.toleranceOfCoordIteration;
  net.prompter = prompter;
  bool ran = true;
  try {
    if (o.robust) {
      net.maxBLDVdiff = o.robustConvergence;  // mm, the unit of the plane network's state
      net.adjustRobust(o.blunderTimes);
    } else {
      net.adjust();
    }
  } catch (const std::exception&) {
    ran = false;
  }
  // Results of an iteration the questions stopped are shown, but they are no success.
  const bool good = ran && net.adjustStatus > 0 && net.notConverged.empty();
  for (const InputProblem& p : net.inputProblems)
    addMsg(out, (p.line > 0 ? "第" + std::to_string(p.line) + "行: " : std::string()) + p.message,
           MsgColor::Red);
  if (ran) {
    net.outinfo();
    for (int i = 0; i < net.pntSum; ++i) {
      const coor_2 c = net.coor(i);
      net.runInfo.push_back(net.netPnts[static_cast<std::size_t>(i)] + "," + fmtFixed(c.x, 4) + "," +
                            fmtFixed(c.y, 4));
    }
    for (const std::string& l : net.runInfo) addMsg(out, l, good ? MsgColor::Normal : MsgColor::Red);
  }
  if (ok) *ok = good;
  return out;
}

}  // namespace orvik
