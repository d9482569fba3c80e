// orvik-cli convert: total-station and adjustment-program records to observation lines.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "cli/cli_common.h"
#include "projects/plane/instrument_conversion.h"

namespace orvik::cli {

namespace {

// Registers "convert", which converts each FILE in turn with one shared set of ConversionOptions.
// Every converted line goes to stdout and every finding to stderr as file:line: message, with the
// line number omitted when it is zero or less. The boolean flags are mapped onto format-specific
// fields just before conversion. The tolerance and tcas error options are bound directly into the
// conversion options held in the shared_ptr. The exit status is kExitFailed when any file had a
// rejected record, and kExitOk otherwise.
struct ConvertOptions {
  std::string format;
  std::vector<std::string> files;
  // One flag drives fsdi, tcas and pingchayi in different ways; see runConvert.
  bool heights = false;
  bool setups = false;
  bool noHeights = false;
  ConversionOptions conversion;
};

void runConvert(ConvertOptions& o) {
  InstrumentFormat format{};
  // FORMAT has already passed the IsMember check, with case ignored, so only the four known names
  // reach this call.
  formatFromName(o.format, format);
  ConversionOptions& c = o.conversion;
  c.fsdiWithHeights = o.heights;
  // tcas gives plane observations unless --heights is set, and height differences when it is.
  c.tcasPlane = !o.heights;
  c.pingchayiHeights = o.heights;
  c.pingchayiSetups = o.setups;
  // --no-heights applies only to suc.
  c.sucDropHeights = o.noHeights;
  bool rejected = false;
  for (const std::string& file : o.files) {
    const ConversionResult r = convertFile(format, file, c);
    for (const std::string& l : r.lines) std::cout << l << '\n';
    for (const ConversionFinding& f : r.findings) {
      std::cerr << f.file << ':';
      if (f.line > 0) std::cerr << f.line << ':';
      std::cerr << ' ' << f.message << '\n';
    }
    // Once a file has a rejected record the flag stays set, but the remaining files are still
    // converted.
    rejected = rejected || r.anyRejected();
  }
  std::cout.flush();
  setExitCode(rejected ? kExitFailed : kExitOk);
}

}  // namespace

void registerConvert(CLI::App& app) {
  auto o = std::make_shared<ConvertOptions>();
  CLI::App* cmd = app.add_subcommand(
      "convert",
      "Instrument records (UTF-8 or GBK) to observation lines on stdout; findings on stderr, exit 2 when a "
      "record was left out");
  cmd->add_option("FORMAT", o->format, "fsdi, tcas, pingchayi or suc")
      ->required()
      ->check(CLI::IsMember({"fsdi", "tcas", "pingchayi", "suc"}, CLI::ignore_case));
  // Takes one or more files. Their output is concatenated in the order given.
  cmd->add_option("FILE", o->files, "Files to convert in turn")->required();
  cmd->add_flag("--heights", o->heights,
                "fsdi: also height-difference lines (带高程); tcas: height differences instead of plane "
                "observations; pingchayi: heights (高程数据)");
  cmd->add_flag("--setups", o->setups, "pingchayi heights: field 3 is the number of set-ups (测站数)");
  cmd->add_flag("--no-heights", o->noHeights, "suc: no height-difference lines (不取高差数据)");
  ConversionOptions& c = o->conversion;
  cmd->add_option("--fixed-error", c.tcasFixedError, "tcas: fixed distance error, mm")->capture_default_str();
  cmd->add_option("--scale-error", c.tcasScaleError, "tcas: proportional distance error, ppm")
      ->capture_default_str();
  RoundTolerances& t = c.tolerances;
  cmd->add_option("--half-round-closure", t.halfRoundClosure, "半测回归零差, seconds")->capture_default_str();
  cmd->add_option("--two-c", t.twoCollimation, "方向2C互差, seconds")->capture_default_str();
  cmd->add_option("--round-directions", t.roundDirections, "各测回归零后方向差, seconds")
      ->capture_default_str();
  cmd->add_option("--half-round-distance", t.halfRoundDistance, "半测回间距离较差, mm")
      ->capture_default_str();
  cmd->add_option("--round-distances", t.roundDistances, "测回间距离较差, mm")->capture_default_str();
  cmd->callback([o] { runConvert(*o); });
}

}  // namespace orvik::cli
