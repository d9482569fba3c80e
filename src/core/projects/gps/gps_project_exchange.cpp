/*
 * Converts a GPS project to and from one text, and saves extracted baseline reports as vector
 * files. Export writes the parameter sheet through the table-to-text conversion, then the 3-D
 * vectors as vector lines. Import sorts each line into sheet or vector by its first field, builds
 * both into copies, and assigns them to the module only at the end. extractAndSaveReports wraps
 * extractReports and writes the resulting lines with writeFileAtomic, collecting the paths and the
 * messages.
 */
#include "projects/gps/gps_project_exchange.h"

#include <filesystem>

#include "base/safe_save.h"
#include "projects/gps/vector_edit.h"
#include "shell/table_exchange.h"

namespace orvik {

namespace {

namespace fs = std::filesystem;

// The first field must equal one of the six sheet row kinds exactly.
bool isSheetKind(const std::string& text) {
  for (const char* kind :
       {kSheetGrade, kSheetEllipsoid, kSheetPlaneSystem, kSheetAdjustment, kSheetFixed3D, kSheetFixed2D})
    if (text == kind) return true;
  return false;
}

// The vector file of a report: its name with the extension ".vct", in the folder.
std::string vectorFileFor(const std::string& folder, const std::string& report) {
  // For example folder "D:/out" and report "C:/r/day1.txt" give "D:/out/day1.vct".
  return (fs::path(folder) / fs::path(report).filename().replace_extension(".vct")).string();
}

}  // namespace

std::string exportProjectText(const TGPSDM& dm, const std::string& sep) {
  std::string text = tableToText(dm.ADO_knwnpnt, tableInfo(dm.ADO_knwnpnt), sep);
  // An empty separator falls back to "," for the vector lines only; the sheet is written with sep
  // as given.
  for (const std::string& line : vctOut(dm.ADO_vct, VectorExportFormat::Orvik, sep.empty() ? "," : sep))
    text += line + "\n";
  return text;
}

MsgLines importProjectText(TGPSDM& dm, const TStringList& lines, const std::string& file, bool* ok) {
  MsgLines out;
  if (ok) *ok = false;
  // Copies keep the field definitions of the module's tables; clear drops their rows.
  Table sheet = dm.ADO_knwnpnt;
  sheet.clear();
  // Sized like the input so that position i still matches line i + 1 for the findings. Sheet rows
  // and blank lines leave empty entries.
  TStringList vectorLines(lines.size());
  std::vector<ImportFinding> findings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = trim(lines[i]);
    if (line.empty()) continue;
    const TStringList f = splitImportLine(line);
    if (f.empty() || !isSheetKind(f[0])) {
      vectorLines[i] = lines[i];
      continue;
    }
    const std::size_t r = sheet.append();
    sheet.setValue(r, "descr", Value{f[0]});
    if (f.size() > 1) sheet.setValue(r, "pName", Value{f[1]});
    const char* numbers[] = {"X", "Y", "Z"};
    // Fields 2 to 4 are X, Y and Z, and a short line sets only those it has. A blank field is
    // skipped. A field that is not a number adds a finding with the 1-based line and leaves that
    // value unset, but the row stays.
    for (std::size_t k = 0; k < 3 && k + 2 < f.size(); ++k) {
      if (trim(f[k + 2]).empty()) continue;
      const std::optional<double> v = parseFloat(f[k + 2]);
      if (!v)
        findings.push_back({file, int(i + 1), std::string("参数") + numbers[k] + "不是数值: " + f[k + 2]});
      else
        sheet.setValue(r, numbers[k], Value{*v});
    }
  }
  Table vectors = dm.ADO_vct;
  vectors.clear();
  const VectorTableImport imported = appendVectorLines(vectors, vectorLines, file, false);
  findings.insert(findings.end(), imported.findings.begin(), imported.findings.end());
  addFindingLines(out, findings);
  // With neither sheet rows nor vectors the module is unchanged and ok stays false.
  if (sheet.empty() && vectors.empty()) {
    addMsg(out, file + ": 没有项目参数和基线，项目未改变", MsgColor::Red);
    return out;
  }
  // The sheet is replaced only when the text had sheet rows. The vectors are replaced in every
  // case that gets here, so a text with only sheet rows leaves ADO_vct empty.
  if (!sheet.empty()) dm.ADO_knwnpnt = std::move(sheet);
  dm.ADO_vct = std::move(vectors);
  addMsg(out, "已导入项目：参数" + std::to_string(dm.ADO_knwnpnt.rowCount()) + "行，基线" +
                  std::to_string(dm.ADO_vct.rowCount()) + "条。");
  if (ok) *ok = true;
  return out;
}

bool isVectorSaveFolder(const std::string& folder) {
  std::error_code ec;
  // The error_code form keeps is_directory from throwing; blank or whitespace-only text is
  // rejected first.
  return !trim(folder).empty() && fs::is_directory(folder, ec);
}

SavedExtraction extractAndSaveReports(ReportFormat f, const TStringList& files,
                                      const BaselineImportSettings& s, const SessionAsker& askSession,
                                      bool eachFile, const std::string& folder) {
  SavedExtraction saved;
  auto save = [&](const std::string& report, const TStringList& lines) {
    // An empty result and CosaGPS vectors are never written.
    if (lines.empty() || f == ReportFormat::Cosa) return;
    if (!isVectorSaveFolder(folder)) {
      addMsg(saved.messages, "基线文件保存路径无效，未保存: " + folder, MsgColor::Red);
      return;
    }
    const std::string path = vectorFileFor(folder, report);
    std::string error;
    if (!writeFileAtomic(path, joinTexts(lines, "\n") + "\n", &error)) {
      addMsg(saved.messages, path + ": " + error, MsgColor::Red);
      return;
    }
    saved.savedFiles.push_back(path);
    addMsg(saved.messages, "已保存提取的基线文件：" + path);
  };
  TStringList reports;
  // Blank names are dropped and the others trimmed before extraction.
  for (const std::string& file : files)
    if (!trim(file).empty()) reports.push_back(trim(file));
  // One extraction of all reports, saved once under the first name that is an existing regular
  // file; when none is, nothing is saved. CosaGPS always takes this path.
  if (!eachFile || f == ReportFormat::Cosa) {
    saved.result = extractReports(f, reports, s, askSession);
    for (const std::string& report : reports)
      if (fs::is_regular_file(report)) {
        save(report, saved.result.lines);
        break;
      }
    return saved;
  }
  for (const std::string& report : reports) {
    // Each report is extracted and saved on its own, and its result is appended to the combined
    // result in input order.
    ExtractionResult one = extractReports(f, {report}, s, askSession);
    save(report, one.lines);
    saved.result.append(one);
  }
  return saved;
}

}  // namespace orvik
