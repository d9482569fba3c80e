/*
 * Saves and opens the levelling project as one container of seven blocks: the data module's
 * tables, then the observation text, then the route/loop tree. openPrjFile reads the blocks back
 * by position, so the table order from adosToSave and the indices 5 and 6 must stay in step with
 * saveContent. The tree goes to and from text as one "level<TAB>text" line per node. A ".IN1" name
 * skips the container and loads only the observation text.
 */
#include "projects/levelling/level_project.h"

#include <filesystem>

#include "shell/project_file.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// Passed to readProjectBlocks; it must equal the number of tables plus the two text blocks that
// saveContent writes.
constexpr std::size_t kBlockCount = 7;  // ADO_H, ADO_D, ADO_WF, ADO_hr, ADO_dhr, in1, tree

// upperCase makes the test case-insensitive, so "a.in1" matches. A name shorter than four
// characters never matches.
bool endsWithIn1(const std::string& name) {
  return name.size() >= 4 && upperCase(name.substr(name.size() - 4)) == ".IN1";
}

}  // namespace

std::string treeToText(const LevelTree& t) {
  std::string out;
  for (const LevelTreeNode& n : t) out += std::to_string(n.level) + "\t" + n.text + "\n";
  return out;
}

// Blank lines are skipped. Everything after the first tab is kept as text, so "1\tA-B" gives
// {"A-B", 1}. A missing tab, a non-number or a level outside 0..16 aborts the whole tree with
// TableError.
LevelTree treeFromText(const std::string& text) {
  LevelTree t;
  for (const std::string& line : splitLines(text)) {
    if (line.empty()) continue;
    std::size_t tab = line.find('\t');
    std::optional<long long> level = tab == std::string::npos ? std::nullopt : parseInt(line.substr(0, tab));
    if (!level || *level < 0 || *level > 16) throw TableError("闭合差树的行无法读取: " + line);
    t.push_back({line.substr(tab + 1), static_cast<int>(*level)});
  }
  return t;
}

bool LevelProject::saveContent(const std::string& fname, MsgLines& out) {
  ProjectWriter w;
  try {
    // A TableError from any table makes the function return before w.save, so no file is written.
    for (Table* t : dm.adosToSave()) w.table(*t);
  } catch (const TableError& e) {
    addMsg(out, "保存水准项目失败: " + std::string(e.what()), MsgColor::Red);
    return false;
  }
  w.text(joinTexts(in1, "\n"));
  w.text(treeToText(tree));
  const std::string target = withExtension(fname, kLevelProjectExt);
  ContainerResult r = w.save(target);
  if (!r) {
    addMsg(out, "保存水准项目失败: " + r.error, MsgColor::Red);
    return false;
  }
  fileName = target;
  addMsg(out, "水准项目已保存到:" + target);
  return true;
}

bool LevelProject::openPrjFile(const std::string& fname, MsgLines& out) {
  auto fail = [&](const std::string& why) { return addOpenFailure(out, kLevelOpenFailed, fname, why); };
  if (endsWithIn1(fname)) {
    try {
      in1 = readTextFile(fname).lines;
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    fileName = fname;
    return true;
  }
  const ContainerBlocks c = readProjectBlocks(fname, kBlockCount);
  if (!c.ok) return fail(c.error);
  // Everything is read into a fresh module first, so a damaged file leaves the open project alone.
  THDM fresh;
  LevelTree newTree;
  TStringList newIn1;
  try {
    std::vector<Table*> tables = fresh.adosToSave();
    // Block i fills table i, which relies on adosToSave returning the tables in the order they
    // were saved.
    for (std::size_t i = 0; i < tables.size(); ++i) tables[i]->loadJson(c.blocks[i], fname);
    DecodedText text = decodeText(c.blocks[5], fname);
    newIn1 = splitLines(text.text);
    newTree = treeFromText(c.blocks[6]);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // These values are not in the file; they are carried over from the open module so that opening a
  // project keeps them.
  fresh.preMh1km = dm.preMh1km;
  fresh.Qtype = dm.Qtype;
  fresh.hoptions = dm.hoptions;
  dm = std::move(fresh);
  dm.cutDecimals();
  in1 = std::move(newIn1);
  tree = std::move(newTree);
  fileName = fname;
  return true;
}

}  // namespace orvik
