// orvik-cli dxf: a text-graphics command list (.tm) to a DXF drawing.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "cli/cli_common.h"
#include "graphics/dxf_export.h"
#include "shell/text_file.h"

namespace orvik::cli {

namespace {

// Registers "dxf", which checks the layer name, reads the drawing command file, converts its
// commands to DXF lines and saves them to --output. A bad layer name, an unreadable input or a
// failed save stops the run with kExitFailed. Skipped drawing lines are listed only after the save
// has succeeded.
struct DxfOptions {
  std::string file;
  std::string out;
  // By default kDefaultDxfLayer is used, and badLayerNameReason checks it like any other name.
  std::string layer = kDefaultDxfLayer;
};

void runDxf(const DxfOptions& o) {
  // Checked before any file is read, so a bad name writes nothing.
  if (const std::string why = badLayerNameReason(o.layer); !why.empty()) {
    std::cerr << why << '\n';
    setExitCode(kExitFailed);
    return;
  }
  std::vector<std::string> lines;
  try {
    lines = readTextFile(o.file).lines;
  } catch (const TextFileError& e) {
    std::cerr << e.what() << '\n';
    setExitCode(kExitFailed);
    return;
  }
  // Conversion itself does not stop; lines it cannot draw come back as problems alongside the
  // output lines.
  const DxfResult r = drawCommandsToDxf(lines, o.layer);
  try {
    // Catches any std::exception, so every save error ends the run with a message instead of an
    // uncaught exception.
    saveDxfFile(o.out, r.lines);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    setExitCode(kExitFailed);
    return;
  }
  // Each problem is reported as file:line: message against the input file.
  for (const DrawProblem& p : r.problems) std::cerr << o.file << ':' << p.line << ": " << p.message << '\n';
  // The drawing is written either way; skipped lines still make the run fail, so scripts notice.
  setExitCode(r.problems.empty() ? kExitOk : kExitFailed);
}

}  // namespace

void registerDxf(CLI::App& app) {
  auto o = std::make_shared<DxfOptions>();
  CLI::App* cmd = app.add_subcommand(
      "dxf", "Drawing command list (.tm) to a DXF file; skipped lines are listed on stderr (exit 2)");
  cmd->add_option("FILE", o->file, "Drawing command file (UTF-8 or GBK), one command per line")->required();
  cmd->add_option("-o,--output", o->out, "DXF file to write")->required();
  cmd->add_option("--layer", o->layer, "Layer of every entity (letters, digits, $ - _)")
      ->capture_default_str();
  cmd->callback([o] { runDxf(*o); });
}

}  // namespace orvik::cli
