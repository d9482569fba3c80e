// orvik-cli run FILE COMMAND [--set NAME=VALUE]… [--save OUT]: opens a project as the main window
// does (its type by the file's extension), sets window options by their stored value names, runs
// one of the window's routed commands and prints the message-pane lines.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "base/text_helpers.h"
#include "cli/cli_common.h"
#include "engine/prompter.h"
#include "projects/levelling/level_commands.h"
#include "projects/plane/plane_project.h"
#include "shell/docx_writer.h"
#include "shell/project_types.h"

namespace orvik::cli {

namespace {

struct RunOptions {
  std::string file;
  std::string command;
  std::vector<std::string> sets;
  std::string save;
  bool yes = false;
};

void printMsgs(const MsgLines& lines) {
  for (const MsgLine& l : lines) std::cout << l.text << '\n';
}

bool endsWithNoCase(const std::string& s, const std::string& ext) {
  return s.size() >= ext.size() && upperCase(s.substr(s.size() - ext.size())) == upperCase(ext);
}

// Why a command did not succeed: its red lines (the last line when none is red), on standard error.
void explainFailedCommand(const RunOptions& o, const MsgLines& lines) {
  bool any = false;
  for (const MsgLine& l : lines) {
    if (l.color != MsgColor::Red) continue;
    std::cerr << (l.text.rfind(o.file, 0) == 0 ? "" : o.file + ": ") << l.text << '\n';
    any = true;
  }
  if (!any)
    std::cerr << o.file << ": " << (lines.empty() ? o.command + " 未完成" : lines.back().text) << '\n';
}

bool fail(const MsgLines& lines) {
  printMsgs(lines);
  for (const MsgLine& l : lines) std::cerr << l.text << '\n';
  setExitCode(kExitFailed);
  return false;
}

// The options given with --set, by their stored value names.
template <class Options, class Setter>
bool applySets(const RunOptions& o, Options& options, Setter set) {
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

// Saves the project after its command: a report into a .docx, otherwise the project file.
template <class Project>
bool saveAfter(const RunOptions& o, Project& p, const MsgLines& lines) {
  if (o.save.empty()) return true;
  if (o.command == "report" && endsWithNoCase(o.save, ".docx")) {
    std::vector<std::string> text;
    for (const MsgLine& l : lines) text.push_back(l.text);
    std::string error;
    if (DocxOutput(o.save).sendReport(text, &error)) return true;
    std::cerr << o.save << ": " << error << '\n';
    setExitCode(kExitFailed);
    return false;
  }
  MsgLines saved;
  const bool stored = p.saveContent(o.save, saved);
  printMsgs(saved);
  return stored || fail(saved);
}

void runLevelling(const RunOptions& o) {
  LevelProject p;
  if (!applySets(o, p.options, [](auto&&... a) { return setLevelOption(a...); })) return;
  MsgLines opened;
  if (!p.openPrjFile(o.file, opened)) {
    fail(opened);
    return;
  }
  if (endsWithNoCase(o.file, ".IN1")) {
    // A text file has no tables yet: they are imported from it, as the window's import does.
    const MsgLines imported = p.dm.readDataFromIn1ToDataset(p.in1, p.options.overwriteData, o.file);
    printMsgs(imported);
    // Unattended, a line that could not be imported stops a command on the tables: its result
    // would lack that line. The engine's adjustment reads the text itself and says so itself.
    bool skipped = false;
    for (const MsgLine& l : imported) skipped = skipped || l.color == MsgColor::Red;
    if (skipped && o.command != "engine-adjust") {
      explainFailedCommand(o, imported);
      setExitCode(kExitFailed);
      return;
    }
  }
  bool ok = false;
  MsgLines lines = runLevelCommand(p, o.command, &ok);
  printMsgs(lines);
  if (!ok) explainFailedCommand(o, lines);
  if (saveAfter(o, p, lines)) setExitCode(ok ? kExitOk : kExitFailed);
}

void runPlane(const RunOptions& o) {
  PlaneProject p;
  if (!applySets(o, p.options, [](auto&&... a) { return setPlaneOption(a...); })) return;
  MsgLines opened;
  if (!p.openPrjFile(o.file, opened)) {
    fail(opened);
    return;
  }
  // Unattended, a question is answered with --yes at most 25 times so an iteration cannot run for ever.
  FixedPrompter prompter(o.yes, 25);
  bool ok = false;
  MsgLines lines = runPlaneCommand(p, o.command, &prompter, &ok);
  for (const std::string& q : prompter.asked)
    std::cerr << "问: " << q << (o.yes ? " 答: 是" : " 答: 否") << '\n';
  printMsgs(lines);
  if (!ok) explainFailedCommand(o, lines);
  if (saveAfter(o, p, lines)) setExitCode(ok ? kExitOk : kExitFailed);
}

void runProject(const RunOptions& o) {
  const ProjectType t = projectTypeForFile(o.file);
  if (t == ProjectType::Levelling) {
    runLevelling(o);
  } else if (t == ProjectType::Plane) {
    runPlane(o);
  } else {
    std::cerr << o.file << ": 项目类型\"" << projectTypeInfo(t).titlePrefix << "\"("
              << projectTypeInfo(t).windowClass << ")暂不支持 run 命令\n";
    setExitCode(kExitFailed);
  }
}

}  // namespace

void registerRun(CLI::App& app) {
  auto o = std::make_shared<RunOptions>();
  CLI::App* cmd =
      app.add_subcommand("run", "Open a project, run one of its window's commands, print the messages");
  cmd->add_option("FILE", o->file,
                  "Project file (its type by the extension; .IN1 and .IN2 open as observation text)")
      ->required();
  cmd->add_option("COMMAND", o->command,
                  "levelling: adjust (处理), closure (闭合差), pairs (重复检查), report (输出报告), "
                  "engine-adjust (平差); plane: adjust (平差), engine-adjust (稳健估计的平差), "
                  "approx (计算近似坐标), sides (测边: 载入方向边, 载入距离边, 整理, 计算), "
                  "to-table (=>), to-text (<=), check (数据行检查)")
      ->required()
      ->check(CLI::IsMember({"adjust", "closure", "pairs", "report", "engine-adjust", "approx", "sides",
                             "to-table", "to-text", "check"}));
  cmd->add_option("--set", o->sets, "Window option by its stored value name, NAME=VALUE (repeatable)");
  cmd->add_option("--save", o->save, "Save the project afterwards (report: a .docx gets the report)");
  cmd->add_flag("--yes", o->yes, "Answer Yes to the questions of an iteration (at most 25 times)");
  cmd->callback([o] { runProject(*o); });
}

}  // namespace orvik::cli
