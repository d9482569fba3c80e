// orvik-cli: the Orvik computations for batch work, without a display.
#include <CLI/CLI.hpp>

#include <iostream>
#include <new>

#include "cli/cli_common.h"

// Each register call adds its subcommands to the app. The real work happens inside their callbacks
// during parse, which record their outcome through setExitCode.
int main(int argc, char** argv) {
  CLI::App app{"Orvik engineering surveying: batch computations"};
  app.require_subcommand(1);

  CLI::App* adjust = app.add_subcommand("adjust", "Adjust a network from an observation text file");
  adjust->require_subcommand(1);
  orvik::cli::registerAdjustLevel(*adjust);
  orvik::cli::registerAdjustGps(*adjust);
  orvik::cli::registerGeo(app);
  orvik::cli::registerProject(app);
  orvik::cli::registerAdjustPlane(*adjust);
  orvik::cli::registerDxf(app);
  orvik::cli::registerRun(app);
  orvik::cli::registerConvert(app);
  orvik::cli::registerRoad(app);
  orvik::cli::registerPreanalyse(app);
  orvik::cli::registerTunnel(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or error text. A zero result, as for --help, stays 0, and any other
    // result becomes kExitFailed.
    const int rc = app.exit(e);
    return rc == 0 ? 0 : orvik::cli::kExitFailed;
  } catch (const std::bad_alloc&) {
    // Input beyond what memory holds is refused, not a crash.
    std::cerr << "内存不足:输入太大,无法计算\n";
    return orvik::cli::kExitFailed;
  }
  // Returns the code that the subcommand callback set.
  return orvik::cli::exitCode();
}
