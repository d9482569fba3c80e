/*
 * Keeps the GPS window's project and its import command. newProject and rememberPlaneSystem move
 * the plane system between the stored options and the parameter sheet. saveContent writes every
 * table adosToSave lists into one project container, and openPrjFile reads them back by the same
 * index. A ".VCT" file is read instead into a new project. Opening loads into a separate TGPSDM
 * and moves the tables over only after every block has read. runGpsImport sends vector text or a
 * library straight into ADO_vct. Report formats first pass through extraction and an optional
 * antenna-height correction.
 */
#include "projects/gps/gps_project.h"

#include <filesystem>

#include "shell/project_file.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// openPrjFile reads this many blocks and loads block i into the i-th table of adosToSave, so the
// blocks keep the order of that list.
constexpr std::size_t kBlockCount = 13;

// Passes parseFloat's optional result on, so text that does not read reaches createADOS as no
// value instead of a number.
std::optional<double> optionalNumber(const std::string& text) { return parseFloat(text); }

// The extension keeps its dot and is upper-cased, so "a.vct" and "b.VCT" both compare equal to
// ".VCT".
std::string upperExtension(const std::string& fname) {
  return upperCase(std::filesystem::path(fname).extension().string());
}

}  // namespace

// The file name without folder and last extension: "D:/w/net1.GA" gives "net1".
std::string GpsProject::networkNameOf(const std::string& fname) {
  return std::filesystem::path(fname).stem().string();
}

void GpsProject::newProject() {
  // Rebuilds the tables with the plane system last kept in the options. EllipseAMethod is set
  // after createADOS, so the stored option is what the new project uses. The cleared fileName
  // leaves the project unnamed until it is saved.
  dm.createADOS(optionalNumber(options.lastCenterLongitude), optionalNumber(options.lastGridHeight0),
                optionalNumber(options.lastGridY0));
  dm.EllipseAMethod = options.ellipselongRadius;
  fileName.clear();
}

void GpsProject::rememberPlaneSystem() {
  // Without a plane-system row in the sheet the options keep what they had. Fields X, Y and Z are
  // copied as text, the form loadGpsOptions and saveGpsOptions keep.
  const auto r = dm.sheetRow(kSheetPlaneSystem);
  if (!r) return;
  auto text = [&](const char* f) { return dm.ADO_knwnpnt.asText(*r, dm.ADO_knwnpnt.fieldIndex(f)); };
  options.lastCenterLongitude = text("X");
  options.lastGridHeight0 = text("Y");
  options.lastGridY0 = text("Z");
}

bool GpsProject::saveContent(const std::string& fname, MsgLines& out) {
  // Whatever extension fname has becomes ".GA"; fileName and the network name are taken from this
  // target, not from fname.
  const std::string target = withExtension(fname, kGpsProjectExt);
  ProjectWriter w;
  try {
    // The vector filters are off while the tables are written, so every row is stored.
    dm.ADO_vct.clearFilter();
    dm.ado_vct2d.clearFilter();
    // Tables are added in adosToSave order, which openPrjFile relies on. A TableError from any of
    // them ends the save before anything reaches the disk.
    for (Table* t : dm.adosToSave()) w.table(*t);
  } catch (const TableError& e) {
    addMsg(out, "保存GPS项目失败: " + std::string(e.what()), MsgColor::Red);
    return false;
  }
  ContainerResult r = w.save(target);
  if (!r) {
    addMsg(out, "保存GPS项目失败: " + r.error, MsgColor::Red);
    return false;
  }
  // fileName changes only after the container was written.
  fileName = target;
  if (options.sameProjectName) options.networkName = networkNameOf(target);
  addMsg(out, "GPS项目已保存到:" + target);
  return true;
}

bool GpsProject::openPrjFile(const std::string& fname, MsgLines& out) {
  // Reports kGpsOpenFailed with the file and reason and returns what addOpenFailure returns.
  auto fail = [&](const std::string& why) { return addOpenFailure(out, kGpsOpenFailed, fname, why); };
  const std::string ext = upperExtension(fname);
  if (ext == ".VCT") {
    TStringList lines;
    try {
      lines = readTextFile(fname).lines;
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    // newProject runs only after the text was read, so a file that cannot be read leaves the open
    // project as it was. Overwrite is off because the vectors go into a fresh table.
    newProject();
    const VectorTableImport imported = appendVectorLines(dm.ADO_vct, lines, fname, false);
    addFindingLines(out, imported.findings);
    addMsg(out, "从" + fname + "导入" + std::to_string(imported.appended) + "条基线。");
    return true;
  }
  const ContainerBlocks c = readProjectBlocks(fname, kBlockCount);
  if (!c.ok) return fail(c.error);
  // Everything is read into a fresh module first, so a damaged file leaves the open project alone.
  TGPSDM fresh;
  try {
    std::vector<Table*> tables = fresh.adosToSave();
    for (std::size_t i = 0; i < tables.size(); ++i) {
      // Cleared first so each fresh table holds only the rows of its block.
      tables[i]->clear();
      tables[i]->loadJson(c.blocks[i], fname);
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // Resets the module, then move-assigns each loaded table onto the table at the same position.
  // The loaded vectors are marked as not sorted by points.
  dm.createADOS();
  std::vector<Table*> target = dm.adosToSave();
  std::vector<Table*> loaded = fresh.adosToSave();
  for (std::size_t i = 0; i < target.size(); ++i) *target[i] = std::move(*loaded[i]);
  dm.VctPntsSorted = false;
  fileName = fname;
  if (options.sameProjectName) options.networkName = networkNameOf(fname);
  addMsg(out, "GPS项目已成功打开:" + fname);
  return true;
}

MsgLines runGpsImport(GpsProject& p, const GpsImportRequest& request, bool* ok) {
  MsgLines out;
  bool success = true;
  auto report = [&](const std::vector<ImportFinding>& findings) { addFindingLines(out, findings); };
  // The format is trimmed and upper-cased before matching, so " lgo " is taken as "LGO".
  const std::string format = upperCase(trim(request.format));
  TStringList lines;
  if (format == "VCT" || format == "TEXT" || format == "LIBRARY") {
    for (const std::string& file : request.inputs) {
      try {
        TStringList more = readTextFile(file).lines;
        if (format == "LIBRARY") {
          std::vector<ImportFinding> findings;
          // A library only updates vectors already in ADO_vct. Its findings make the command fail,
          // but the file's updates still count and nothing is appended.
          const int n = updateVctLib(p.dm.ADO_vct, more, false, &findings, file);
          report(findings);
          if (!findings.empty()) success = false;
          addMsg(out, "从基线库" + file + "中取出" + std::to_string(n) + "条基线更新。");
          continue;
        }
        // Appended with the overwrite setting. A replaced count appears only when it is not zero,
        // for example "从a.vct导入12条基线，覆盖3条。".
        const VectorTableImport imported =
            appendVectorLines(p.dm.ADO_vct, more, file, p.importSettings.overwrite);
        report(imported.findings);
        if (!imported.findings.empty()) success = false;
        addMsg(out, "从" + file + "导入" + std::to_string(imported.appended) + "条基线" +
                        (imported.replaced ? "，覆盖" + std::to_string(imported.replaced) + "条" : "") +
                        "。");
      } catch (const std::exception& e) {
        // A file that cannot be read is reported and the loop goes on with the next file.
        addMsg(out, e.what(), MsgColor::Red);
        success = false;
      }
    }
    // The text formats end here; the lines variable is used only by the report formats below.
    if (ok) *ok = success;
    return out;
  }
  const auto f = reportFormatFromName(format);
  if (!f) {
    addMsg(out, "未知的基线格式: " + request.format + "（pinnacle, lgo, tgo, cosa, vct, library）",
           MsgColor::Red);
    if (ok) *ok = false;
    return out;
  }
  SessionAsker asker;
  // A session given with the request answers every session question. Otherwise the asker is left
  // default-constructed.
  if (!request.session.empty())
    asker = [&](const std::string&, const std::string&) { return request.session; };
  ExtractionResult extracted = extractReports(*f, request.inputs, p.importSettings, asker);
  out.insert(out.end(), extracted.messages.begin(), extracted.messages.end());
  report(extracted.findings);
  // Unattended, a record left out is a failure of the command even though the rest was taken.
  if (!extracted.findings.empty()) success = false;
  lines = std::move(extracted.lines);
  // The heights and the optional instrument library are read, and their findings reported, before
  // the correction replaces the lines.
  if (!request.antennaHeightFile.empty()) {
    try {
      std::vector<ImportFinding> findings;
      const auto heights = readAntennaHeights(readTextFile(request.antennaHeightFile).lines, &findings,
                                              request.antennaHeightFile);
      std::vector<AntennaInstrument> instruments;
      if (!request.instrumentFile.empty())
        instruments = readInstrumentLibrary(readTextFile(request.instrumentFile).lines, &findings,
                                            request.instrumentFile);
      report(findings);
      AntennaCorrection corrected = correctAntennaHeights(lines, heights, instruments);
      report(corrected.findings);
      out.insert(out.end(), corrected.messages.begin(), corrected.messages.end());
      lines = std::move(corrected.lines);
    } catch (const std::exception& e) {
      // Any exception during the correction ends the command with ok false, and none of the
      // extracted lines are appended.
      addMsg(out, e.what(), MsgColor::Red);
      if (ok) *ok = false;
      return out;
    }
  }
  // No file name is passed because the lines come from all the reports together.
  const VectorTableImport imported = appendVectorLines(p.dm.ADO_vct, lines, "", p.importSettings.overwrite);
  report(imported.findings);
  if (!imported.findings.empty()) success = false;
  addMsg(out, "导入到表" + std::to_string(imported.appended) + "条基线" +
                  (imported.replaced ? "，覆盖" + std::to_string(imported.replaced) + "条" : "") + "。");
  if (ok) *ok = success;
  return out;
}

}  // namespace orvik
