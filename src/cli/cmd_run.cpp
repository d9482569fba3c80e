// orvik-cli run FILE COMMAND [--set NAME=VALUE]… [--save OUT]: opens a project as the main window
// does (its type by the file's extension), sets window options by their stored value names, runs
// one of the window's routed commands and prints the message-pane lines; with --json, the tables
// the command filled and the lines as one JSON document.
#include <CLI/CLI.hpp>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "base/text_helpers.h"
#include "cli/cli_common.h"
#include "cli/terminal_progress.h"
#include "engine/prompter.h"
#include "projects/gps/gps_adjust.h"
#include "projects/gps/gps_checks.h"
#include "projects/gps/gps_compare.h"
#include "projects/gps/gps_project.h"
#include "projects/gps/gps_quality.h"
#include "projects/gps/gps_report.h"
#include "projects/gps/gps_results.h"
#include "projects/gps/gps_update.h"
#include "projects/levelling/level_commands.h"
#include "projects/levelling/level_report.h"
#include "projects/plane/cpiii_checks.h"
#include "projects/plane/network_comparison.h"
#include "projects/plane/network_drawing.h"
#include "projects/plane/plane_project.h"
#include "projects/plane/window_adjust.h"
#include "projects/road/road_commands.h"
#include "projects/road/road_detail_points.h"
#include "projects/road/road_reports.h"
#include "projects/tunnel/section_tools.h"
#include "projects/tunnel/tunnel_project.h"
#include "shell/docx_writer.h"
#include "shell/project_types.h"
#include "shell/text_file.h"

namespace orvik::cli {

namespace {

// Every flag of the run subcommand. registerRun binds the fields to CLI11 options on one shared
// instance, runProject hands it to the runner for the file's project type, and most fields are
// read by only one of the runners.
struct RunOptions {
  std::string file;
  std::string command;
  std::vector<std::string> sets;
  std::string save;
  std::string output;  // -o: the drawing or report file of a plane project
  // FixedPrompter in runPlane answers the iteration's questions with this value, at most 25 times;
  // without --yes every question is answered no.
  bool yes = false;
  // When set, runProject points jsonLines at a local list, so the message lines are collected
  // instead of printed.
  bool json = false;
  ComparisonRequest compare;  // plane "compare"
  // Comma list of point names. runPlaneComparison and runGpsCompareCommand split and trim it and
  // drop empty names, so "P1, ,P2" gives P1 and P2.
  std::string stableList;
  // Set by the --limit option's each-callback. runGpsCompareCommand copies compare.limitMm only
  // when this is true; otherwise GpsComparisonRequest keeps its own default.
  bool limitGiven = false;    // GPS "compare" has its own default limit
  CpiiiRequest cpiii;         // plane "cpiii"
  QualityCliOptions quality;  // plane and GPS "quality": --alpha0, --snoop, --pair
  // The "A,B" text of --stations. runPlaneCpiii checks it and splits it into request.stationA and
  // request.stationB.
  std::string stationPair;
  // Its inputs also hold the positional INPUT files, which runTunnel reads as survey text.
  GpsImportRequest gpsImport;  // GPS "import": --from FORMAT, the INPUT files
  // GPS "transform": --points, --model, --param-count, --given
  GpsTransformRequest gpsTransform;
  StakeRequest roadStakes;                         // road "stakes", "coordinates"
  std::string roadMethod;                          // road "convert": the input method's page
  DetailPointRequest roadPoint;                    // road "point", "pile-cap", "stakeout"
  // runRoad parses each non-empty text as two numbers into the detail-point request's xy, station
  // and backsight.
  std::string roadXY, roadStation, roadBacksight;  // "X,Y" texts of --xy, --station, --backsight
  std::string roadReportTables;                    // road "report": --tables
  bool gpsFree = false;                            // GPS adjust3d/adjust2d: without the fixed points
  std::string gpsFixed;              // GPS adjustment: fixed points added to the sheet from a text file
  std::string tunnelRoad;            // tunnel "analyse": --road ROAD.rd instead of the project's centre line
  bool tunnelIndependent = false;  // tunnel: "独立断面", each section on a line fitted through its points
  // Each value must be repeats, loops or adjust; runGpsUpdateCommand rejects any other value
  // before anything runs.
  std::vector<std::string> gpsSkip;  // GPS "update": steps left out (repeats, loops, adjust)
};

// With --json every message line is kept for the document printed at the end.
MsgLines* jsonLines = nullptr;

// With --json the lines, colours included, go into jsonLines for printJson; otherwise only their
// text reaches standard output and the colour is dropped.
void printMsgs(const MsgLines& lines) {
  if (jsonLines) {
    jsonLines->insert(jsonLines->end(), lines.begin(), lines.end());
    return;
  }
  for (const MsgLine& l : lines) std::cout << l.text << '\n';
}

// Converts one table cell to JSON by the variant's alternative. NaN and infinite doubles have no
// JSON number, so they become null, and so does any alternative not listed here.
nlohmann::json cellJson(const Value& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<long long>(&v)) return *i;
  // e.g. a cell holding 1.5 becomes the number 1.5, while a NaN left by a failed computation
  // becomes null instead of invalid JSON.
  if (auto d = std::get_if<double>(&v)) return std::isfinite(*d) ? nlohmann::json(*d) : nlohmann::json();
  if (auto b = std::get_if<bool>(&v)) return *b;
  return nullptr;
}

// Table name → rows of field name → value, numbers as numbers.
nlohmann::json tableJson(const Table& t) {
  // An empty table still yields an empty array, so a changed table that was cleared shows as [].
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    nlohmann::json row = nlohmann::json::object();
    // Rows are keyed by field name; if two fields shared a name, the later field's value would be
    // the one kept.
    for (int f = 0; f < t.fieldCount(); ++f) row[t.fieldAt(f).name] = cellJson(t.value(r, f));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The tables a command changed: their stored form before it ran, compared afterwards.
class ChangedTables {
 public:
  // Takes each table's toJson text at construction, so it must be built after the project opens
  // but before the command runs. The Table pointers belong to the project and must stay valid
  // until json() is called.
  explicit ChangedTables(std::vector<Table*> tables) : tables_(std::move(tables)) {
    for (const Table* t : tables_) before_.push_back(t->toJson());
  }
  // Lists only the tables whose current toJson text differs from the snapshot, keyed by name(),
  // each converted by tableJson; if nothing changed it returns an empty object.
  nlohmann::json json() const {
    nlohmann::json out = nlohmann::json::object();
    for (std::size_t i = 0; i < tables_.size(); ++i)
      if (tables_[i]->toJson() != before_[i]) out[tables_[i]->name()] = tableJson(*tables_[i]);
    return out;
  }

 private:
  std::vector<Table*> tables_;
  std::vector<std::string> before_;
};

// Any colour other than red, green or blue, normal included, is written as "normal".
const char* colourName(MsgColor c) {
  switch (c) {
    case MsgColor::Red:
      return "red";
    case MsgColor::Green:
      return "green";
    case MsgColor::Blue:
      return "blue";
    default:
      return "normal";
  }
}

// Requires jsonLines to be set; every caller checks it first. update() merges the extra keys
// (tree, sections) over file, command, ok and tables, and messages is assigned afterwards so extra
// cannot replace it.
void printJson(const RunOptions& o, bool ok, nlohmann::json tables, nlohmann::json extra = {}) {
  nlohmann::json doc;
  doc["file"] = o.file;
  doc["command"] = o.command;
  doc["ok"] = ok;
  doc["tables"] = std::move(tables);
  if (!extra.is_null()) doc.update(extra);
  nlohmann::json messages = nlohmann::json::array();
  for (const MsgLine& l : *jsonLines) messages.push_back({{"text", l.text}, {"color", colourName(l.color)}});
  doc["messages"] = std::move(messages);
  std::cout << doc.dump(2) << '\n';
}

// The length check comes first because s.size() - ext.size() would wrap round for a short s, and
// substr would then throw. e.g. "a.in1" against ".IN1" compares ".IN1" with ".IN1" and matches.
bool endsWithNoCase(const std::string& s, const std::string& ext) {
  return s.size() >= ext.size() && upperCase(s.substr(s.size() - ext.size())) == upperCase(ext);
}

// Why a command did not succeed: its red lines (the last line when none is red), on standard error.
void explainFailedCommand(const RunOptions& o, const MsgLines& lines) {
  // Tracks whether any red line was printed; only if none was does the fallback line below run.
  bool any = false;
  for (const MsgLine& l : lines) {
    if (l.color != MsgColor::Red) continue;
    // rfind with position 0 is a prefix test: a line that already starts with the file name is
    // printed as it is, any other line gets "FILE: " in front.
    std::cerr << (l.text.rfind(o.file, 0) == 0 ? "" : o.file + ": ") << l.text << '\n';
    any = true;
  }
  // With no red line the last message is taken as the reason; with no messages at all, "<command>
  // 未完成".
  if (!any)
    std::cerr << o.file << ": " << (lines.empty() ? o.command + " 未完成" : lines.back().text) << '\n';
}

// Prints the lines to standard output only without --json (printJson reports them with --json),
// and always to standard error. Sets the failure exit code and returns false, so a caller can
// write `stored || fail(...)`.
bool fail(const MsgLines& lines) {
  if (!jsonLines) printMsgs(lines);
  for (const MsgLine& l : lines) std::cerr << l.text << '\n';
  setExitCode(kExitFailed);
  return false;
}

// A project that does not open: the reason on standard error, and with --json a document that
// says so too.
void failOpening(const RunOptions& o, const MsgLines& lines) {
  // With --json the opening messages are added to the collection and a document with ok false and
  // an empty tables object is printed, so the caller still gets one JSON document.
  fail(lines);
  if (!jsonLines) return;
  jsonLines->insert(jsonLines->end(), lines.begin(), lines.end());
  printJson(o, false, nlohmann::json::object());
}

// The options given with --set, by their stored value names.
template <class Options, class Setter>
bool applySets(const RunOptions& o, Options& options, Setter set) {
  // Applies each --set in order, splitting at the first '=' and trimming both sides: "name = a=b"
  // sets name to "a=b". A text with no '=', or a pair the setter rejects, reports the setter's
  // error, sets the failure exit code and stops, so later --set values are not applied. Every
  // runner calls this before opening the project file.
  for (const std::string& s : o.sets) {
    const std::size_t eq = s.find('=');
    std::string error;
    if (eq == std::string::npos) {
      error = "应为 NAME=VALUE";
    } else if (set(options, trim(s.substr(0, eq)), trim(s.substr(eq + 1)), &error)) {
      continue;
    }
    std::cerr << "--set " << s << ": " << error << '\n';
    setExitCode(kExitFailed);
    return false;
  }
  return true;
}

// Local time to the minute, used as the levelling report's date. The 32-byte buffer holds the 16
// characters this format produces.
std::string nowText() {
  const std::time_t now = std::time(nullptr);
  char text[32] = "";
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&now));
  return text;
}

// Saves the project after its command: a report into a .docx, otherwise the project file.
template <class Project>
bool saveAfter(const RunOptions& o, Project& p, const MsgLines& lines) {
  // Without --save nothing is written and the run counts as saved.
  if (o.save.empty()) return true;
  // A report command saved to a .docx file writes the report: levelling builds it from the
  // project, its messages, the file's name and nowText(); other project types write the message
  // texts as the report. A report saved to any other extension falls through and saves the project
  // file.
  if (o.command == "report" && endsWithNoCase(o.save, ".docx")) {
    std::string error;
    bool written = false;
    if constexpr (std::is_same_v<Project, LevelProject>) {
      written = writeDocx(o.save,
                          levelReport(p, lines, std::filesystem::path(o.file).filename().string(), nowText()),
                          &error);
    } else {
      std::vector<std::string> text;
      for (const MsgLine& l : lines) text.push_back(l.text);
      written = DocxOutput(o.save).sendReport(text, &error);
    }
    // A failed write prints the error and sets the failure exit code; because false is returned,
    // the caller leaves that exit code as it is.
    if (written) return true;
    std::cerr << o.save << ": " << error << '\n';
    setExitCode(kExitFailed);
    return false;
  }
  MsgLines saved;
  // saveContent's own messages are printed in both cases, and fail() is reached only when saving
  // failed.
  const bool stored = p.saveContent(o.save, saved);
  printMsgs(saved);
  return stored || fail(saved);
}

// Order of the steps: option sets, opening, table snapshot, import when the file is .IN1 text, the
// command, printing, saving and then JSON. The exit code follows both the command and the save.
void runLevelling(const RunOptions& o) {
  LevelProject p;
  // The generic lambda forwards (options, name, value, error) unchanged to setLevelOption.
  if (!applySets(o, p.options, [](auto&&... a) { return setLevelOption(a...); })) return;
  MsgLines opened;
  if (!p.openPrjFile(o.file, opened)) {
    failOpening(o, opened);
    return;
  }
  // The snapshot is taken before the .IN1 import, so in --json the tables filled by the import
  // count as changed, together with those the command changed.
  const ChangedTables tables(p.dm.adosToSave());
  if (endsWithNoCase(o.file, ".IN1")) {
    // A text file has no tables yet: they are imported from it, as the window's import does.
    const MsgLines imported = [&] {
      TerminalProgress importing;  // its line is cleared before the messages are printed
      return p.dm.readDataFromIn1ToDataset(p.in1, p.options.overwriteData, o.file, &importing);
    }();
    printMsgs(imported);
    // Unattended, a line that could not be imported stops a command on the tables: its result
    // would lack that line. The engine's adjustment reads the text itself and says so itself.
    bool skipped = false;
    // Any red import line counts as a line that could not be imported.
    for (const MsgLine& l : imported) skipped = skipped || l.color == MsgColor::Red;
    if (skipped && o.command != "engine-adjust") {
      explainFailedCommand(o, imported);
      setExitCode(kExitFailed);
      return;
    }
  }
  // A copy of the closure tree, compared after the command to decide whether --json lists it.
  const LevelTree treeBefore = p.tree;
  bool ok = false;
  // The TerminalProgress lives only inside this lambda, so it is gone before printMsgs prints the
  // command's lines.
  MsgLines lines = [&] {
    TerminalProgress progress;
    return runLevelCommand(p, o.command, &ok, &progress);
  }();
  printMsgs(lines);
  // The project is still saved after a failed command when --save is given; only the exit code and
  // ok report the failure.
  if (!ok) explainFailedCommand(o, lines);
  const bool saved = saveAfter(o, p, lines);
  if (jsonLines) {
    // The closures are a tree of lines, not a table: listed when the command changed it.
    nlohmann::json extra;
    // The tree is added only when the command changed it, as an array of {level, text} in the
    // tree's order.
    if (p.tree != treeBefore) {
      extra["tree"] = nlohmann::json::array();
      for (const LevelTreeNode& n : p.tree) extra["tree"].push_back({{"level", n.level}, {"text", n.text}});
    }
    printJson(o, ok && saved, tables.json(), extra);
  }
  // When saving failed, saveAfter has already set the failure code and it is not overwritten here.
  if (saved) setExitCode(ok ? kExitOk : kExitFailed);
}

// Builds the comparison request from --earlier, --similarity, --split and the parsed --stable
// names; without --earlier it returns one red line with ok false and the comparison is not
// started.
MsgLines runPlaneComparison(const RunOptions& o, PlaneProject& p, Prompter& prompter, bool& ok) {
  ComparisonRequest request = o.compare;
  for (const std::string& name : splitBy(o.stableList, ","))
    if (!trim(name).empty()) request.stable.push_back(trim(name));
  if (request.earlierFile.empty()) {
    MsgLines out;
    addMsg(out, "compare 需要 --earlier 原测坐标文件", MsgColor::Red);
    ok = false;
    return out;
  }
  return runComparisonCommand(p, request, &prompter, ok);
}

// --stations must name exactly two non-blank stations: "CP12, CP13" gives stationA CP12 and
// stationB CP13, while "CP12", "CP12," or "A,B,C" gives a red line and ok false. Without
// --stations the request is passed on as parsed (for example --all-stations).
MsgLines runPlaneCpiii(const RunOptions& o, PlaneProject& p, Prompter& prompter, bool& ok) {
  CpiiiRequest request = o.cpiii;
  if (!o.stationPair.empty()) {
    const TStringList pair = splitBy(o.stationPair, ",");
    if (pair.size() != 2 || trim(pair[0]).empty() || trim(pair[1]).empty()) {
      MsgLines out;
      addMsg(out, "--stations 应为两个测站名 A,B: " + o.stationPair, MsgColor::Red);
      ok = false;
      return out;
    }
    request.stationA = trim(pair[0]);
    request.stationB = trim(pair[1]);
  }
  return runCpiiiCommand(p, request, &prompter, ok);
}

// "质量控制" of the plane window: the window's adjustment ("平差"), then its quality section.
MsgLines runPlaneQuality(const RunOptions& o, PlaneProject& p, Prompter& prompter, Progress* progress,
                         bool& ok) {
  // Quality control needs a finished adjustment, so it runs only when the adjustment succeeded,
  // and its lines follow the adjustment's lines.
  MsgLines out = runPlaneCommand(p, "adjust", &prompter, &ok, progress);
  if (!ok) return out;
  const MsgLines q = qualityCommand(p.dm, o.quality.options, namedPairs(o.quality));
  out.insert(out.end(), q.begin(), q.end());
  return out;
}

// "保存控制网数据" of the plane window: the window's adjustment, then the network result file the
// tunnel breakthrough estimate reads.
MsgLines runPlaneNetResult(const RunOptions& o, PlaneProject& p, Prompter& prompter, Progress* progress,
                           bool& ok) {
  // The missing -o is reported before adjusting, so no adjustment runs for nothing. After a
  // successful adjustment, ok becomes the result of saveNetResult and its error text becomes the
  // red line.
  MsgLines out;
  if (o.output.empty()) {
    addMsg(out, "net-result 需要 -o 输出文件", MsgColor::Red);
    ok = false;
    return out;
  }
  out = runPlaneCommand(p, "adjust", &prompter, &ok, progress);
  if (!ok) return out;
  std::string error;
  ok = saveNetResult(p.dm, o.output, &error);
  addMsg(out, ok ? "保存控制网数据: " + o.output : error, ok ? MsgColor::Normal : MsgColor::Red);
  return out;
}

// Same order as runLevelling, with the FixedPrompter answering the questions, an -o check for the
// output commands, and the questions listed on standard error.
void runPlane(const RunOptions& o) {
  PlaneProject p;
  if (!applySets(o, p.options, [](auto&&... a) { return setPlaneOption(a...); })) return;
  MsgLines opened;
  if (!p.openPrjFile(o.file, opened)) {
    failOpening(o, opened);
    return;
  }
  // Unattended, a question is answered with --yes at most 25 times so an iteration cannot run for ever.
  FixedPrompter prompter(o.yes, 25);
  // Three more tables are tracked besides adosToSave, so --json also reports changes to
  // ADO_distance, ADO_L and ADO_Cp3.
  std::vector<Table*> tracked = p.dm.adosToSave();
  tracked.push_back(&p.dm.ADO_distance);
  tracked.push_back(&p.dm.ADO_L);
  tracked.push_back(&p.dm.ADO_Cp3);
  const ChangedTables tables(tracked);
  bool ok = false;
  // drawing and report write to -o. Without it the run stops before any command runs, and no JSON
  // document is printed.
  const bool output = o.command == "drawing" || o.command == "report";
  if (output && o.output.empty()) {
    std::cerr << o.command << ": 需要 -o 输出文件\n";
    setExitCode(kExitFailed);
    return;
  }
  // compare, cpiii, quality and net-result need their own requests or sequences; drawing and
  // report go to the output command; every other command goes to runPlaneCommand with the
  // prompter.
  MsgLines lines = [&] {
    TerminalProgress progress;
    if (o.command == "compare") return runPlaneComparison(o, p, prompter, ok);
    if (o.command == "cpiii") return runPlaneCpiii(o, p, prompter, ok);
    if (o.command == "quality") return runPlaneQuality(o, p, prompter, &progress, ok);
    if (o.command == "net-result") return runPlaneNetResult(o, p, prompter, &progress, ok);
    return output ? runPlaneOutputCommand(p, o.command, o.output, &progress, &ok)
                  : runPlaneCommand(p, o.command, &prompter, &ok, &progress);
  }();
  // Each question asked during the run is shown with the answer given: 是 with --yes, 否 without it.
  for (const std::string& q : prompter.asked)
    std::cerr << "问: " << q << (o.yes ? " 答: 是" : " 答: 否") << '\n';
  printMsgs(lines);
  if (!ok) explainFailedCommand(o, lines);
  const bool saved = saveAfter(o, p, lines);
  if (jsonLines) printJson(o, ok && saved, tables.json());
  if (saved) setExitCode(ok ? kExitOk : kExitFailed);
}

// A GPS option by its stored value name, or one of the baseline-import controls.
bool setGpsRunOption(GpsProject& p, std::string_view name, std::string_view value, std::string* error) {
  std::string ignored;
  if (setGpsOption(p.options, name, value, &ignored)) return true;
  std::string importError;
  if (setImportSetting(p.importSettings, name, value, &importError)) return true;
  std::string loopError;
  if (setLoopPageControl(p.loopControls, name, value, &loopError)) return true;
  if (error)
    *error = ignored.rfind("未知选项", 0) != 0     ? ignored
             : loopError.rfind("未知选项", 0) != 0 ? loopError
                                                   : importError;
  return false;
}

// GPS adjustment and its results: "adjust3d"/"adjust2d" (处理 in that way), "results" (处理, then the
// result tables as text), "robust" (稳健估计: 平差), "bl-adjust" (BL), "net-result -o FILE" (保存控制网数据)
// and "report -o OUT.docx" (输出报告); every one but "robust" and "bl-adjust" adjusts first.
MsgLines runGpsAdjustCommand(const RunOptions& o, GpsProject& p, bool& ok) {
  MsgLines lines;
  // A --fixed file that cannot be read ends the command with a red line and ok false, before any
  // adjustment. Otherwise the number of points loaded is reported.
  if (!o.gpsFixed.empty()) {
    TStringList fixedLines;
    try {
      fixedLines = readTextFile(o.gpsFixed).lines;
    } catch (const std::exception& e) {
      addMsg(lines, o.gpsFixed + ": " + e.what(), MsgColor::Red);
      ok = false;
      return lines;
    }
    addMsg(lines, "参数表添加" + std::to_string(p.dm.loadTextKnownCoordinates(fixedLines)) + "个固定点");
  }
  if (o.command == "robust" || o.command == "bl-adjust") {
    const MsgLines engine =
        o.command == "robust" ? runGpsEngineAdjustment(p, true, &ok) : runGpsBLAdjustment(p, &ok);
    lines.insert(lines.end(), engine.begin(), engine.end());
    return lines;
  }
  // Only adjust3d and adjust2d change netmethod (0 for the 3-D adjustment, 1 for the plane one, as
  // the results branch reads it); the other commands use the project's stored value.
  if (o.command == "adjust3d") p.options.netmethod = 0;
  if (o.command == "adjust2d") p.options.netmethod = 1;
  // report and net-result ask the adjustment for its quiet form, since their own file output
  // follows.
  const bool quiet = o.command == "report" || o.command == "net-result";
  const MsgLines adjusted = o.gpsFree ? adjustGpsNetworkFree(p, &ok, quiet) : adjustGpsNetwork(p, &ok, quiet);
  lines.insert(lines.end(), adjusted.begin(), adjusted.end());
  if (o.command == "quality" && ok) {
    const MsgLines q =
        gpsQualityCommand(p.dm, p.options.netmethod == 1, o.quality.options, namedPairs(o.quality));
    lines.insert(lines.end(), q.begin(), q.end());
  }
  // The tables are listed even when the adjustment failed: the plane set for netmethod 1,
  // otherwise the 3-D set. Empty tables are skipped; each of the others gives a [title] line, a
  // comma header of its visible field titles and one comma line of display text per row.
  if (o.command == "results") {
    const bool plane = p.options.netmethod == 1;
    for (const Table* t : plane ? std::vector<const Table*>{&p.dm.ado_vct2d, &p.dm.ADO_cxy, &p.dm.ADO_cDA}
                                : std::vector<const Table*>{&p.dm.ADO_vct, &p.dm.ADO_XYZ, &p.dm.ADO_BLH,
                                                            &p.dm.ado_gxy, &p.dm.ADO_gDA}) {
      if (t->empty()) continue;
      addMsg(lines, "[" + t->title() + "]");
      const std::vector<int> fields = t->visibleFields();
      std::string head;
      for (int f : fields) head += (head.empty() ? "" : ",") + t->fieldAt(f).title();
      addMsg(lines, head);
      for (std::size_t r = 0; r < t->rowCount(); ++r) {
        std::string row;
        for (std::size_t k = 0; k < fields.size(); ++k) row += (k ? "," : "") + t->displayText(r, fields[k]);
        addMsg(lines, row);
      }
    }
  } else if (o.command == "report" || o.command == "net-result") {
    // Unlike in runPlane, the -o check comes after the adjustment, so the adjustment's messages
    // are still printed.
    if (o.output.empty()) {
      addMsg(lines, o.command + " 需要 -o 输出文件", MsgColor::Red);
      ok = false;
    } else if (o.command == "report") {
      // When the project has no network name and sameProjectName is set, the name is taken from
      // the project file's name.
      if (p.options.networkName.empty() && p.options.sameProjectName)
        p.options.networkName = GpsProject::networkNameOf(o.file);
      bool written = false;
      const MsgLines r = writeGpsReport(p, o.output, {}, &written);
      lines.insert(lines.end(), r.begin(), r.end());
      // A report that was written does not turn a failed adjustment into success; ok needs both.
      ok = ok && written;
    } else {
      std::string error;
      if (saveGpsNetResult(p, o.output, &error)) {
        addMsg(lines, netResultTitle(p) + ": " + o.output);
      } else {
        addMsg(lines, error, MsgColor::Red);
        ok = false;
      }
    }
  }
  return lines;
}

// Copies --earlier, --similarity, --split and the --stable names. limitMm is copied only when
// --limit was given, because the request's own default differs from the plane one.
MsgLines runGpsCompareCommand(const RunOptions& o, GpsProject& p, bool* ok) {
  GpsComparisonRequest request;
  request.earlierFile = o.compare.earlierFile;
  request.similarity = o.compare.similarity;
  request.split = o.compare.split;
  if (o.limitGiven) request.limitMm = o.compare.limitMm;
  for (const std::string& name : splitBy(o.stableList, ","))
    if (!trim(name).empty()) request.stable.push_back(trim(name));
  return runGpsComparison(p, request, ok);
}

// "一键更新": the inputs extracted into the 3-D vector table (re-extracted vectors replaced), then
// the repeated baselines, the loops and the adjustment, less the steps named by --skip.
MsgLines runGpsUpdateCommand(const RunOptions& o, GpsProject& p, bool& ok) {
  // A missing --from or INPUT returns a red line and leaves ok as the caller set it (false).
  MsgLines lines;
  if (o.gpsImport.format.empty() || o.gpsImport.inputs.empty()) {
    addMsg(lines, "update 需要 --from FORMAT 和输入文件", MsgColor::Red);
    return lines;
  }
  GpsUpdateSteps steps;
  // Each --skip turns one step off; repeating a value has no further effect. An unknown value
  // stops the update with a red line before anything is imported.
  for (const std::string& s : o.gpsSkip) {
    if (s == "repeats") {
      steps.repeats = false;
    } else if (s == "loops") {
      steps.loops = false;
    } else if (s == "adjust") {
      steps.adjust = false;
    } else {
      addMsg(lines, "--skip " + s + ": 只能是 repeats, loops 或 adjust", MsgColor::Red);
      return lines;
    }
  }
  // The progress lives until runGpsUpdate returns; the caller prints the lines after it is gone.
  TerminalProgress progress;
  return runGpsUpdate(p, o.gpsImport, steps, &ok, &progress);
}

void runGps(const RunOptions& o) {
  GpsProject p;
  // The setter receives the whole GpsProject, because some names belong to the import settings or
  // loop controls instead of the options.
  if (!applySets(o, p, setGpsRunOption)) return;
  p.newProject();
  MsgLines opened;
  if (!p.openPrjFile(o.file, opened)) {
    failOpening(o, opened);
    return;
  }
  // Unlike levelling and plane, the GPS opening messages are printed.
  printMsgs(opened);
  const ChangedTables tables(p.dm.adosToSave());
  bool ok = false;
  MsgLines lines;
  // An import without --from or INPUT leaves ok false, so the run exits with the failure code
  // after the red line.
  if (o.command == "import") {
    if (o.gpsImport.format.empty() || o.gpsImport.inputs.empty()) {
      addMsg(lines, "import 需要 --from FORMAT 和输入文件", MsgColor::Red);
    } else {
      lines = runGpsImport(p, o.gpsImport, &ok);
    }
  } else if (o.command == "update") {
    lines = runGpsUpdateCommand(o, p, ok);
  } else if (o.command == "loops") {
    TerminalProgress progress;
    lines = runGpsLoops(p, &ok, &progress);
  } else if (o.command == "repeats") {
    lines = runGpsRepeats(p, &ok);
  } else if (o.command == "transform") {
    lines = runGpsTransform(p, o.gpsTransform, &ok);
  } else if (o.command == "adjust3d" || o.command == "adjust2d" || o.command == "results" ||
             o.command == "report" || o.command == "robust" || o.command == "net-result" ||
             o.command == "bl-adjust" || o.command == "quality") {
    lines = runGpsAdjustCommand(o, p, ok);
  } else if (o.command == "compare") {
    lines = runGpsCompareCommand(o, p, &ok);
  } else {
    // COMMAND's allowed set covers every project type, so a plane or road command can reach this
    // branch and fails here.
    addMsg(lines, "GPS项目暂不支持 run 命令 " + o.command, MsgColor::Red);
  }
  printMsgs(lines);
  if (!ok) explainFailedCommand(o, lines);
  const bool saved = saveAfter(o, p, lines);
  if (jsonLines) printJson(o, ok && saved, tables.json());
  if (saved) setExitCode(ok ? kExitOk : kExitFailed);
}

// ---------------------------------------------------------------------------------------------
// Road centre-line projects (.rd)

void runRoad(const RunOptions& o) {
  // Same order as the other runners, plus the input page chosen by --method, the -o check and the
  // parsing of the X,Y texts before dispatch.
  RoadProject p;
  if (!applySets(o, p.options, [](auto&&... a) { return setRoadOption(a...); })) return;
  MsgLines opened;
  if (!p.openPrjFile(o.file, opened)) {
    failOpening(o, opened);
    return;
  }
  printMsgs(opened);
  // CLI11 limits --method to jd, highway or elements, so any value other than jd or highway means
  // elements. Without --method the page stays as the project opened.
  if (!o.roadMethod.empty())
    p.page = o.roadMethod == "jd"        ? CenterLineDef::intersectionPoints
             : o.roadMethod == "highway" ? CenterLineDef::highway
                                         : CenterLineDef::elements;
  std::vector<Table*> tracked = p.dm.adosToSave();
  // ado_roadcal is tracked too, so --json shows the rows the calculations wrote.
  tracked.push_back(&p.dm.ado_roadcal);
  const ChangedTables tables(tracked);
  bool ok = false;
  if ((o.command == "drawing" || o.command == "report") && o.output.empty()) {
    std::cerr << o.command << ": 需要 -o 输出文件\n";
    setExitCode(kExitFailed);
    return;
  }
  MsgLines lines;
  // The detail-point request takes its offset from the stakes' --offset, so one flag serves both
  // the stakes and the point commands.
  DetailPointRequest r = o.roadPoint;
  r.offset = o.roadStakes.options.offset;
  // Pairs each X,Y text with the request field it fills, so the loop below parses all three the
  // same way.
  const std::pair<const std::string*, std::optional<coor_2>*> points[] = {
      {&o.roadXY, &r.xy}, {&o.roadStation, &r.station}, {&o.roadBacksight, &r.backsight}};
  for (const auto& [text, point] : points) {
    if (text->empty()) continue;
    // Exactly two numbers are needed: "3500.25,812.5" gives coor_2{3500.25, 812.5}; "3500.25" or
    // "a,812.5" prints an error, sets the failure exit code and stops before any command runs.
    const TStringList xy = splitBy(*text, ",");
    const auto x = xy.size() == 2 ? parseFloat(xy[0]) : std::nullopt;
    const auto y = xy.size() == 2 ? parseFloat(xy[1]) : std::nullopt;
    if (!x || !y) {
      std::cerr << *text << ": 坐标应为 X,Y\n";
      setExitCode(kExitFailed);
      return;
    }
    *point = coor_2{*x, *y};
  }
  if (o.command == "drawing") {
    // The stake-out station and backsight, when given, go on the layer "控制点".
    RoadCadOptions cad;
    if (r.station) cad.surveyPoints.push_back({"测站", *r.station});
    if (r.backsight) cad.surveyPoints.push_back({"后视", *r.backsight});
    lines = writeRoadDrawing(p, o.output, &ok, cad);
  } else if (o.command == "report") {
    lines = roadReportCommand(p, o.output, o.roadReportTables, &ok);
  } else if (isRoadDetailCommand(o.command)) {
    // Commands that isRoadDetailCommand accepts go to the detail commands with the parsed points.
    lines = runRoadDetailCommand(p, o.command, r, &ok);
  } else {
    // All other road commands (convert, stakes and the rest) receive the stake request from the
    // --stake-* options.
    lines = runRoadCommand(p, o.command, o.roadStakes, &ok);
  }
  printMsgs(lines);
  if (!ok) explainFailedCommand(o, lines);
  const bool saved = saveAfter(o, p, lines);
  if (jsonLines) printJson(o, ok && saved, tables.json());
  if (saved) setExitCode(ok ? kExitOk : kExitFailed);
}

// Binds the road flags to fields of o, so o must outlive the parse; registerRun passes the object
// held by its shared_ptr.
void addRoadRunOptions(CLI::App* cmd, RunOptions& o) {
  StakeOptions& s = o.roadStakes.options;
  cmd->add_option(
         "--method", o.roadMethod,
         "road convert: the input method to convert (jd 交点法, highway 公路交点法, elements 积木法; "
         "default the page the project opens on)")
      ->check(CLI::IsMember({"jd", "highway", "elements"}));
  cmd->add_option("--stake-from", o.roadStakes.fromText,
                  "road stakes: 从里程 (stationing, default the start)");
  cmd->add_option("--stake-to", o.roadStakes.toText, "road stakes: 到里程 (stationing, default the end)");
  cmd->add_option("--step", s.step, "road stakes: 间距(m) (default 20; 0: one row)");
  cmd->add_option_function<double>(
      "--offset",
      [&s](double v) {
        // Giving --offset also turns the side-stake rows on, so the offset alone is enough to
        // request them.
        s.offset = v;
        s.side = true;
      },
      "road stakes: 边桩坐标 at this 偏距(m), right positive");
  cmd->add_flag("--both-sides", s.bothSides, "road stakes: 两侧 (also a row at -offset)");
  // CLI11's {false} default makes this flag store false into s.centre when given.
  cmd->add_flag("--no-centre{false}", s.centre, "road stakes: without the 中桩坐标 rows");
  cmd->add_flag("--heights", s.heights, "road stakes, coordinates: 中桩高程H from the grade table");
  cmd->add_flag("--drop-zeros", s.dropTrailingZeros, "road stakes: 里程不保留小数点后的零");
  DetailPointRequest& d = o.roadPoint;
  cmd->add_option("--chainage", d.chainageText,
                  "road point, pile-cap: the stationing (断链里程), e.g. K12+345.6");
  cmd->add_option("--offset-angle", d.offsetAngleDms,
                  "road point, pile-cap: 与法向顺时针方向的夹角 (d.mmss; with --offset, right positive)");
  cmd->add_option("--xy", o.roadXY, "road point: X,Y of a point to locate (↑: 里程 and 偏距)");
  cmd->add_option("--cap-length", d.capLength, "road pile-cap: 承台纵向长度(m) (default 10)");
  cmd->add_option("--cap-width", d.capWidth, "road pile-cap: 承台横向宽度(m) (default 10)");
  cmd->add_option("--cap-name", d.capName, "road pile-cap: 承台号 (default 1号承台)");
  cmd->add_option("--station", o.roadStation, "road stakeout, drawing: 测站 X,Y");
  cmd->add_option("--backsight", o.roadBacksight, "road stakeout, drawing: 后视 X,Y");
  cmd->add_option(
      "--tables", o.roadReportTables,
      "road report: jd,highway,elements,grades,stakes (交点法定义表, 公路交点法定义表, 积木法定义表, "
      "纵坡表, 逐桩表; default all)");
}

// ---------------------------------------------------------------------------------------------
// Tunnel cross-section projects (.tp)

nlohmann::json tunnelSectionJson(const SectionAnalysis& a) {
  nlohmann::json points = nlohmann::json::array();
  for (const AnalysedPoint& p : a.points) {
    nlohmann::json j = {
        {"num", p.point.name}, {"X", p.point.X}, {"Y", p.point.Y}, {"H", p.point.H}, {"S", p.plane.S}};
    if (a.areas) {
      j["a"] = p.result.value;
      j["element"] = p.result.element;
      j["footAzimuth"] = p.result.footAzimuth;
    }
    points.push_back(std::move(j));
  }
  nlohmann::json j = {{"chainage", a.name},
                      {"continuousChainage", a.chainage},
                      {"designFile", a.designFile},
                      {"reversed", a.reversed},
                      {"points", std::move(points)}};
  if (a.designHeight) j["designHeight"] = *a.designHeight;
  if (a.areas) {
    j["maxOver"] = a.summary.maxOver;
    j["maxUnder"] = a.summary.maxUnder;
    j["meanOver"] = a.summary.meanOver;
    j["meanUnder"] = a.summary.meanUnder;
    j["overArea"] = a.areas->over;
    j["underArea"] = a.areas->under;
    nlohmann::json crossings = nlohmann::json::array();
    for (const SectionCrossing& c : a.areas->crossings)
      crossings.push_back(
          {{"S", c.at.S}, {"H", c.at.H}, {"M_n", c.surveyPoint}, {"D_belt", c.designElement}});
    j["crossings"] = std::move(crossings);
  }
  return j;
}

// The analysis page's figures of one section as message lines.
MsgLines tunnelSectionLines(const SectionAnalysis& a) {
  // Without areas, the lines are just the chainage, the design height if any and the analysis
  // messages. Otherwise a table with 1-based row numbers follows, then the maxima, means and
  // areas.
  MsgLines out;
  addMsg(out, "断面里程:" + a.name, MsgColor::Blue);
  if (a.designHeight) addMsg(out, "设计标高: " + fmtFixed(*a.designHeight, 4));
  out.insert(out.end(), a.messages.begin(), a.messages.end());
  if (!a.areas) return out;
  addMsg(out, "序,点号,S,H,超欠值,设计线元");
  for (std::size_t i = 0; i < a.points.size(); ++i) {
    const AnalysedPoint& p = a.points[i];
    addMsg(out, std::to_string(i + 1) + "," + p.point.name + "," + fmtFixed(p.plane.S, 4) + "," +
                    fmtFixed(p.plane.H, 4) + "," + fmtFixed(p.result.value, 4) + "," +
                    std::to_string(p.result.element));
  }
  addMsg(out,
         "最大超挖(m): " + fmtFixed(a.summary.maxOver, 3) + "  平均: " + fmtFixed(a.summary.meanOver, 3));
  addMsg(out,
         "最大欠挖(m): " + fmtFixed(a.summary.maxUnder, 3) + "  平均: " + fmtFixed(a.summary.meanUnder, 3));
  addMsg(out, "超挖面积(平米): " + fmtFixed(a.areas->over, 4));
  addMsg(out, "欠挖面积(平米): " + fmtFixed(a.areas->under, 4));
  return out;
}

void runTunnel(const RunOptions& o) {
  // The commands are checked before the project is opened, so a wrong command costs no file
  // reading.
  if (o.command != "analyse" && o.command != "drawing") {
    std::cerr << o.command << ": 隧道断面项目只有 analyse 和 drawing 命令\n";
    setExitCode(kExitFailed);
    return;
  }
  if (o.command == "drawing" && o.output.empty()) {
    std::cerr << o.command << ": 需要 -o 输出文件\n";
    setExitCode(kExitFailed);
    return;
  }
  TpProject p;
  // Set before the options and the file are applied, so the sections are analysed in the chosen
  // mode.
  p.independentSections = o.tunnelIndependent;
  if (!applySets(o, p.options, [](auto&&... a) { return setTpOption(a...); })) return;
  MsgLines opened;
  if (!p.openPrjFile(o.file, opened)) {
    failOpening(o, opened);
    return;
  }
  // --road is loaded after the project, into the same message list; a failure is reported as a
  // failure to open.
  if (!o.tunnelRoad.empty() && !p.road.loadRoadProject(o.tunnelRoad, opened)) {
    failOpening(o, opened);
    return;
  }
  printMsgs(opened);
  const std::vector<std::string>& inputs = o.gpsImport.inputs;
  if (inputs.empty()) {
    std::cerr << o.command << ": 需要实测断面的文本数据文件 (INPUT)\n";
    setExitCode(kExitFailed);
    return;
  }
  MsgLines lines;
  std::vector<SurveyedSection> sections;
  // Each INPUT file is parsed in turn, and its messages are prefixed with the file name. A file
  // that cannot be read adds a red line and the other files are still read.
  for (const std::string& in : inputs) {
    try {
      const TextFile f = readTextFile(in);
      MsgLines parsed;
      std::vector<SurveyedSection> more = parseSurveyText(f.lines, parsed);
      for (MsgLine& l : parsed) l.text = in + ": " + l.text;
      appendLines(lines, parsed);
      sections.insert(sections.end(), more.begin(), more.end());
    } catch (const std::exception& e) {
      addMsg(lines, e.what(), MsgColor::Red);
    }
  }
  // ok needs at least one section and no red line so far. Each section whose analysis produced no
  // areas then turns ok false.
  bool ok = !sections.empty() && !anyRedLine(lines);
  if (sections.empty()) addMsg(lines, "没有可分析的实测断面", MsgColor::Red);
  nlohmann::json results = nlohmann::json::array();
  std::vector<SectionAnalysis> analysed;
  for (const SurveyedSection& s : sections) {
    SectionAnalysis a = analyseSection(p, s);
    ok = ok && a.areas.has_value();
    appendLines(lines, tunnelSectionLines(a));
    results.push_back(tunnelSectionJson(a));
    analysed.push_back(std::move(a));
  }
  // The call comes before `&& ok`, so the drawing is written even when some section already
  // failed.
  if (o.command == "drawing") ok = writeSectionsDxf(analysed, {}, o.output, lines) && ok;
  printMsgs(lines);
  if (!ok) explainFailedCommand(o, lines);
  const bool saved = saveAfter(o, p, lines);
  // A tunnel run tracks no tables; its JSON carries the analysed sections under "sections".
  if (jsonLines) printJson(o, ok && saved, nlohmann::json::object(), {{"sections", std::move(results)}});
  if (saved) setExitCode(ok ? kExitOk : kExitFailed);
}

void runProject(const RunOptions& o) {
  // The collection lives until runProject returns, which covers every printMsgs and printJson of
  // the run.
  MsgLines collected;
  if (o.json) jsonLines = &collected;
  // projectTypeForFile picks the project type from the file name. Types without a runner are
  // reported by their title prefix and window class, with the failure exit code.
  const ProjectType t = projectTypeForFile(o.file);
  if (t == ProjectType::Levelling) {
    runLevelling(o);
  } else if (t == ProjectType::Plane) {
    runPlane(o);
  } else if (t == ProjectType::Gps) {
    runGps(o);
  } else if (t == ProjectType::Road) {
    runRoad(o);
  } else if (t == ProjectType::TunnelSection) {
    runTunnel(o);
  } else {
    std::cerr << o.file << ": 项目类型\"" << projectTypeInfo(t).titlePrefix << "\"("
              << projectTypeInfo(t).windowClass << ")暂不支持 run 命令\n";
    setExitCode(kExitFailed);
  }
}

}  // namespace

void registerRun(CLI::App& app) {
  // The options live in a shared_ptr captured by the callbacks, so the fields bound below stay
  // valid after registerRun returns. CLI11 fills them while parsing and then calls runProject.
  auto o = std::make_shared<RunOptions>();
  CLI::App* cmd =
      app.add_subcommand("run", "Open a project, run one of its window's commands, print the messages");
  cmd->add_option("FILE", o->file,
                  "Project file (its type by the extension; .IN1 and .IN2 open as observation text)")
      ->required();
  // The allowed set is the union of every project type's commands. Whether a command fits the
  // file's type is decided later by the runner (GPS and tunnel reject others explicitly).
  cmd->add_option(
         "COMMAND", o->command,
         "levelling: adjust (处理), closure (闭合差), pairs (重复检查), report (输出报告), "
         "engine-adjust (平差); plane: adjust (平差), robust-adjust (稳健估计平差; also engine-adjust), "
         "net-result -o FILE (保存控制网数据), approx (计算近似坐标), sides (测边: 载入方向边, 载入距离边, "
         "整理, 计算), "
         "to-table (=>), to-text (<=), check (数据行检查), closure (闭合差), reduce-distances (距离改化: "
         "读入往返距离, 投影改化, 修改观测距离), reduce-directions (方向改化: 载入, 改化, 修改方向观测值), "
         "quality (质量控制: --alpha0, --snoop, --pair), "
         "gyro (陀螺方位), compare (自由网变换: --earlier, --stable, --similarity), cpiii (CPIII网: 检查, "
         "--stations A,B or --all-stations: 比较相邻测站), drawing (C&AD网图, -o "
         "OUT.dxf), report (输出: -o OUT.docx|OUT.xlsx); GPS (.GA, .vct): import (提取/导入到表: --from "
         "pinnacle|lgo|tgo|cosa|vct|library INPUT…), update (一键更新: import with re-extracted vectors "
         "replaced, then repeats, loops and the adjustment; --skip repeats|loops|adjust), loops (闭合环: "
         "检查), repeats (重复基线: 检查), "
         "transform (坐标转换: --points …), adjust3d|adjust2d [--free] (处理: 3维/平面2维基线平差), results "
         "(处理, then "
         "the result tables), quality (处理, then 质量控制: --alpha0, --snoop, --pair), robust (稳健估计: "
         "平差), bl-adjust (BL: the B, L vectors by the 2-D geodetic engine), net-result -o FILE "
         "(保存控制网数据), report -o "
         "OUT.docx|OUT.xlsx (输出报告; Ms Excel: the tables, the adjustment information to OUT.docx), "
         "compare "
         "(复测比较: --earlier, --stable, --similarity); road "
         "(.rd): convert (转换), recalc (重新计算积木中线), "
         "chain (断链推算), stakes (逐桩坐标: 添加计算), coordinates (计算坐标), inverse (反算), heights "
         "(纵坡: 计算高程), drawing (CAD绘图, -o OUT.dxf), point (单点查询: --chainage [--offset] or --xy), "
         "pile-cap (作承台中心), stakeout (放样: every row, --station, --backsight), report (批量报表, -o "
         "OUT.docx|OUT.xlsx); tunnel sections (.tp): analyse (分析: the text survey files INPUT…, "
         "--road ROAD.rd for the centre line), drawing (输出到CAD: the analysed sections to -o OUT.dxf)")
      ->required()
      // clang-format off
      ->check(CLI::IsMember({"adjust", "closure", "pairs", "report", "engine-adjust", "robust-adjust",
                             "approx", "sides", "to-table", "to-text", "check", "reduce-distances",
                             "reduce-directions", "gyro", "compare", "cpiii", "quality", "drawing", "import",
                             "loops", "repeats", "transform", "update", "adjust3d", "adjust2d", "results", "robust",
                             "bl-adjust",
                             "net-result", "convert", "recalc", "chain", "stakes", "coordinates", "inverse",
                             "heights", "point", "pile-cap", "stakeout", "analyse"}));
  // clang-format on
  cmd->add_option("INPUT", o->gpsImport.inputs,
                  "GPS import: the report or vector text files; tunnel analyse: the text survey files");
  cmd->add_flag(
      "--independent", o->tunnelIndependent,
      "tunnel analyse/drawing: independent sections (独立断面), each on a line fitted through its points");
  cmd->add_option(
      "--road", o->tunnelRoad,
      "tunnel analyse: the road project (.rd) whose centre line and grade line replace the project's");
  cmd->add_option(
      "--from", o->gpsImport.format,
      "GPS import: pinnacle, lgo, tgo, cosa (baseline reports), vct (vector text or clipboard text), "
      "library (从库: update the vectors from a baseline library file)");
  cmd->add_option(
      "--session", o->gpsImport.session,
      "GPS import: the session of Pinnacle/LGO vectors (default: the last 5 characters of the file name)");
  cmd->add_option(
      "--antenna", o->gpsImport.antennaHeightFile,
      "GPS import: antenna heights (session lines, then point slant-height instrument) to reduce the "
      "vectors to the marks (修改向量天线高度)");
  cmd->add_option("--instruments", o->gpsImport.instrumentFile,
                  "GPS import: instrument library (serial antenna offR offH) for --antenna");
  cmd->add_option("--points", o->gpsTransform.pointsFile,
                  "GPS transform: common points, lines of name,X1,Y1,Z1[,X2,Y2,Z2] (UTF-8 or GBK)");
  cmd->add_option("--model", o->gpsTransform.model, "GPS transform: B (布尔莎, default) or M (莫洛金斯基)");
  // Only 7 or 4 parameters are accepted.
  cmd->add_option("--param-count", o->gpsTransform.paramsum, "GPS transform: 7 (default) or 4 parameters")
      ->check(CLI::IsMember({7, 4}));
  cmd->add_option(
      "--given", o->gpsTransform.given,
      "GPS transform: use these parameters (使用下列参数转换坐标): dk,εX,εY,εZ[,△X,△Y,△Z][,Xr,Yr,Zr]");
  cmd->add_flag("--free", o->gpsFree,
                "GPS adjust3d/adjust2d: a free network (the sheet's fixed points left out)");
  cmd->add_option(
      "--fixed", o->gpsFixed,
      "GPS adjustment: fixed points name,X,Y,Z (三维地心) or name,x,y (二维平面) added to the sheet");
  cmd->add_option("--skip", o->gpsSkip,
                  "GPS update: leave out a step: repeats, loops or adjust (repeatable)");
  cmd->add_option("--set", o->sets, "Window option by its stored value name, NAME=VALUE (repeatable)");
  cmd->add_option("-o,--output", o->output,
                  "plane and road drawing: the DXF file; plane report: the .docx or .xlsx file");
  cmd->add_option("--save", o->save, "Save the project afterwards (report: a .docx gets the report)");
  cmd->add_flag("--json", o->json,
                "Print the tables the command filled (name → rows of field → value) and the message "
                "lines as JSON");
  cmd->add_option("--earlier", o->compare.earlierFile,
                  "compare: the earlier survey's coordinates, lines of name,x,y (UTF-8 or GBK)");
  cmd->add_option("--stable", o->stableList, "compare: quasi-stable points P1,P2,… for the datum fit");
  cmd->add_flag("--similarity", o->compare.similarity,
                "compare: fit a similarity on the quasi-stable points (all common points without --stable)");
  cmd->add_flag("--split", o->compare.split, "compare: split the differences along the rows' line (纵横向)");
  // The significance level must lie between 1e-9 and 0.5.
  cmd->add_option("--alpha0", o->quality.options.test.alpha0,
                  "plane and GPS quality: significance level of the blunder test (default 0.001)")
      ->check(CLI::Range(1e-9, 0.5));
  cmd->add_flag(
      "--snoop", o->quality.options.iterative,
      "plane and GPS quality: leave the flagged observation out and test again until none is flagged");
  cmd->add_option("--pair", o->quality.pairs,
                  "plane and GPS quality: relative precision of the points A,B too");
  // The each-callback sets limitGiven whenever --limit appears, which is how the GPS comparison
  // tells a given limit from its default.
  cmd->add_option("--limit", o->compare.limitMm,
                  "compare: list points whose difference exceeds this (mm; plane default 3, GPS 15)")
      ->check(CLI::PositiveNumber)
      ->each([o](const std::string&) { o->limitGiven = true; });
  cmd->add_option("--stations", o->stationPair, "cpiii: compare the common points of the stations A,B");
  cmd->add_flag("--all-stations", o->cpiii.allNeighbours,
                "cpiii: compare every pair of neighbouring stations (全部相邻测站)");
  cmd->add_option("--station-limit", o->cpiii.limitMm,
                  "cpiii: the limit of the station comparison, mm (default: the stored cpiiiStationLimit)")
      ->check(CLI::PositiveNumber);
  addRoadRunOptions(cmd, *o);
  // Only the plane runner asks questions; the other project types ignore this flag.
  cmd->add_flag("--yes", o->yes, "Answer Yes to the questions of an iteration (at most 25 times)");
  // Runs after a successful parse, with all options filled.
  cmd->callback([o] { runProject(*o); });
}

}  // namespace orvik::cli
