/*
 * Saves and opens the plane project. Saving writes every table that adosToSave returns as one
 * block each, in that order, then the observation text as the last block. Opening reads back the
 * same order, so block i lands in the same table, and block 7 is the text. An ".in2" file is
 * different: it replaces only the observation text.
 */
#include "projects/plane/plane_project.h"

#include <filesystem>

#include "engine/plane_net_adjust.h"
#include "shell/project_file.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// Opening indexes blocks 0 to 6 as tables and block 7 as the text.
constexpr std::size_t kBlockCount = 8;  // seven tables, then the observation text

// The extension is upper-cased so that ".in2" and ".IN2" match the same way.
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
  // A table that fails to write stops the save before the file is written, so any existing project
  // file is left as it was.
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
  // fileName changes only after the file has been written.
  fileName = target;
  addMsg(out, "平面边角网项目已保存到:" + target);
  return true;
}

bool PlaneProject::openPrjFile(const std::string& fname, MsgLines& out) {
  auto fail = [&](const std::string& why) { return addOpenFailure(out, kPlaneOpenFailed, fname, why); };
  const std::string ext = upperExtension(fname);
  // The tables and the network state are not touched here; only the text and the file name change.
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
  // The tables are replaced only after every block has been parsed. The network state is then
  // reset, so results of the previous network do not stay attached to the new data.
  for (std::size_t i = 0; i < target.size(); ++i) *target[i] = std::move(*loaded[i]);
  dm.net = PlaneNetState{};
  in2 = std::move(text);
  fileName = fname;
  if (options.sameFileName) options.networkName = networkNameOf(fname);
  addMsg(out, "平面边角网项目已成功打开:" + fname);
  return true;
}

}  // namespace orvik
