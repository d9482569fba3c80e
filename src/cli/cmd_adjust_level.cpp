// orvik-cli adjust level: the levelling window's engine adjustment of an observation text file.
#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/text_helpers.h"
#include "cli/cli_common.h"
#include "engine/level_net_adjust.h"
#include "projects/levelling/level_commands.h"
#include "projects/networks/network_reports.h"
#include "shell/text_file.h"

namespace orvik::cli {

namespace {

// Registers "adjust level", which maps the --weight and --data names to engine codes, turns
// --sigma from millimetres into the prior unit weight, adjusts, and prints either JSON or the
// levelling window's text report. levelReport lists the heights, then the residuals, then the
// engine's report. levelJson merges the adjustment figures, the quality figures and the point
// heights. On failure, the engine's solve failure text takes precedence over explainFailure. The
// exit status is kExitOk only for a positive adjustStatus.
struct LevelOptions {
  std::string file;
  // Weights 1/S by default, with 1/n and 1/S² as the alternatives.
  std::string weight = "length";
  // By default forward and backward runs are combined by their weighted mean.
  std::string data = "weighted";
  double sigmaMm = 1.0;  // a-priori standard deviation of 1 km of levelling, mm
  // The default false leaves overwriteRaw true, so a later run in the same direction replaces an
  // earlier one.
  bool noOverwrite = false;
  bool json = false;
  RobustOptions robust;
  QualityCliOptions quality;
};

// The report lines the levelling window shows after its engine adjustment.
std::vector<std::string> levelReport(const TlevelNetAdjust& net) {
  std::vector<std::string> out;
  out.push_back("坐标:");
  // Heights are printed with four decimals, whatever adjustStatus is.
  for (int i = 0; i < net.pntSum; ++i)
    out.push_back(net.netPnts[static_cast<std::size_t>(i)] + ":" + fmtFixed(net.height(i), 4));
  out.push_back("改正数:");
  // Residuals are printed as the engine returns them, without checking adjustStatus.
  for (double v : net.residuals()) out.push_back(fmtFixed(v, 4));
  const TStringList report = networkReport(net);
  out.insert(out.end(), report.begin(), report.end());
  return out;
}

nlohmann::json levelJson(const TlevelNetAdjust& net, const QualityOptions& quality) {
  nlohmann::json j = adjustmentJson(net, networkReport(net));
  // networkQuality is called here without name pairs, so --pair texts play no part in the JSON.
  j.update(qualityJson(networkQuality(net, quality)));
  nlohmann::json points = nlohmann::json::array();
  if (net.adjustStatus > 0) {
    for (int i = 0; i < net.pntSum; ++i)
      points.push_back({{"name", net.netPnts[static_cast<std::size_t>(i)]},
                        {"height", net.height(i)},
                        {"known", i >= net.unknwnsum}});
  }
  j["points"] = points;
  return j;
}

void runAdjustLevel(const LevelOptions& o) {
  const auto read = readObservationLines(o.file);
  if (!read) return;
  const std::vector<std::string>& lines = *read;
  // The keys are exactly the names the IsMember checks allow, so the at() calls below cannot miss.
  static const std::map<std::string, std::uint8_t> kWeight = {{"stations", 0}, {"length", 1}, {"length2", 2}};
  static const std::map<std::string, std::uint8_t> kData = {{"raw", 0}, {"weighted", 1}, {"mean", 2}};

  TlevelNetAdjust net(lines);
  net.weightType = kWeight.at(o.weight);
  net.useDataType = kData.at(o.data);
  // The engine takes metres, so the default 1.0 mm becomes 0.001.
  net.priorUnitWeight = o.sigmaMm / 1000.0;
  net.overwriteRaw = !o.noOverwrite;
  runAdjustment(net, o.robust);
  printInputWarnings(net, o.file);

  if (o.json) {
    std::cout << levelJson(net, o.quality.options).dump(2) << '\n';
  } else {
    printLines(levelReport(net));
    // The quality figures are computed only when --quality asks for the section.
    if (o.quality.section) printLines(qualityReportLines(networkQuality(net, o.quality.options)));
  }
  // Any solve failure text is printed, even with a positive status. explainFailure runs only when
  // that text is empty and the adjustment failed.
  if (const std::string why = levelSolveFailureText(net); !why.empty()) {
    std::cerr << o.file << ": " << why << '\n';
  } else if (net.adjustStatus <= 0) {
    explainFailure(net, problemLines(net), o.file);
  }
  // The status depends only on adjustStatus, not on whether a failure text was printed.
  setExitCode(net.adjustStatus > 0 ? kExitOk : kExitFailed);
}

}  // namespace

void registerAdjustLevel(CLI::App& adjust) {
  auto o = std::make_shared<LevelOptions>();
  CLI::App* cmd =
      adjust.add_subcommand("level", "Levelling network from an .IN1 text (from,to,dh[,S km[,n]])");
  cmd->add_option("FILE", o->file, "Observation text file (UTF-8 or GBK)")->required();
  cmd->add_option("--weight", o->weight, "Weights: 1/n (stations), 1/S (length) or 1/S² (length2)")
      ->check(CLI::IsMember({"stations", "length", "length2"}))
      ->capture_default_str();
  cmd->add_option("--data", o->data, "Forward/backward runs: raw lines, weighted mean or plain mean")
      ->check(CLI::IsMember({"raw", "weighted", "mean"}))
      ->capture_default_str();
  // PositiveNumber rejects zero and negatives, so the prior unit weight is never zero.
  cmd->add_option("--sigma", o->sigmaMm, "A-priori standard deviation of 1 km of levelling, mm")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cmd->add_flag("--no-overwrite", o->noOverwrite, "Keep the first of two runs in the same direction");
  cmd->add_flag("--json", o->json, "Print the results as JSON at full precision");
  addRobustOptions(*cmd, o->robust);
  addQualityOptions(*cmd, o->quality);
  cmd->callback([o] { runAdjustLevel(*o); });
}

}  // namespace orvik::cli
