// orvik-cli run FILE COMMAND [--set NAME=VALUE]… [--save OUT]: opens a project as the main window
// does (its type by the file's extension), sets window options by their stored value names, runs
// one of the window's routed commands and prints the message-pane lines.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "cli/cli_common.h"
#include "engine/text_helpers.h"
#include "projects/levelling/level_commands.h"
#include "shell/docx_writer.h"
#include "shell/project_types.h"

namespace orvik::cli {

namespace {

struct RunOptions {
  std::string file;
  std::string command;
  std::vector<std::string> sets;
  std::string save;
};

void printMsgs(const MsgLines& lines) {
  for (const MsgLine& l : lines) std::cout << l.text << '\n';
}

bool endsWithNoCase(const std::string& s, const std::string& ext) {
  return s.size() >= ext.size() && upperCase(s.substr(s.size() - ext.size())) == upperCase(ext);
}

void runLevelling(const RunOptions& o) {
  LevelProject p;
  for (const std::string& s : o.sets) {
    const std::size_t eq = s.find('=');
    std::string error;
    if (eq == std::string::npos) {
      std::cerr << "--set " << s << ": 应为 NAME=VALUE\n";
      setExitCode(kExitFailed);
      return;
    }
    if (!setLevelOption(p.options, trim(s.substr(0, eq)), trim(s.substr(eq + 1)), &error)) {
      std::cerr << "--set " << s << ": " << error << '\n';
      setExitCode(kExitFailed);
      return;
    }
  }
  MsgLines opened;
  if (!p.openPrjFile(o.file, opened)) {
    printMsgs(opened);
    for (const MsgLine& l : opened) std::cerr << l.text << '\n';
    setExitCode(kExitFailed);
    return;
  }
  if (endsWithNoCase(o.file, ".IN1")) {
    // A text file has no tables yet: they are imported from it, as the window's import does.
    printMsgs(p.dm.readDataFromIn1ToDataset(p.in1, p.options.overwriteData, o.file));
  }
  bool ok = false;
  MsgLines lines = runLevelCommand(p, o.command, &ok);
  printMsgs(lines);
  if (!o.save.empty()) {
    if (o.command == "report" && endsWithNoCase(o.save, ".docx")) {
      std::vector<std::string> text;
      for (const MsgLine& l : lines) text.push_back(l.text);
      std::string error;
      if (!DocxOutput(o.save).sendReport(text, &error)) {
        std::cerr << o.save << ": " << error << '\n';
        setExitCode(kExitFailed);
        return;
      }
    } else {
      MsgLines saved;
      const bool stored = p.saveContent(o.save, saved);
      printMsgs(saved);
      if (!stored) {
        for (const MsgLine& l : saved) std::cerr << l.text << '\n';
        setExitCode(kExitFailed);
        return;
      }
    }
  }
  setExitCode(ok ? kExitOk : kExitFailed);
}

void runProject(const RunOptions& o) {
  const ProjectType t = projectTypeForFile(o.file);
  if (t != ProjectType::Levelling) {
    std::cerr << o.file << ": 项目类型\"" << projectTypeInfo(t).titlePrefix << "\"("
              << projectTypeInfo(t).windowClass << ")暂不支持 run 命令\n";
    setExitCode(kExitFailed);
    return;
  }
  runLevelling(o);
}

}  // namespace

void registerRun(CLI::App& app) {
  auto o = std::make_shared<RunOptions>();
  CLI::App* cmd =
      app.add_subcommand("run", "Open a project, run one of its window's commands, print the messages");
  cmd->add_option("FILE", o->file, "Project file (its type by the extension; .IN1 opens as levelling text)")
      ->required();
  cmd->add_option("COMMAND", o->command,
                  "adjust (处理), closure (闭合差), pairs (重复检查), report (输出报告); "
                  "levelling also engine-adjust (平差)")
      ->required()
      ->check(CLI::IsMember({"adjust", "closure", "pairs", "report", "engine-adjust"}));
  cmd->add_option("--set", o->sets, "Window option by its stored value name, NAME=VALUE (repeatable)");
  cmd->add_option("--save", o->save, "Save the project afterwards (report: a .docx gets the report)");
  cmd->callback([o] { runProject(*o); });
}

}  // namespace orvik::cli
