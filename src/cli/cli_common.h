// Shared pieces of the orvik-cli commands.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

#include "projects/networks/quality_report.h"

namespace orvik {
class TNetAdjust;
}

namespace orvik::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 2;  // bad input, or a computation that did not succeed

// The exit status the command that ran has chosen.
void setExitCode(int code);
int exitCode();

// Reads an observation text file (UTF-8 or GBK) and removes "//" comments; one entry per line
// of the file, so that index + 1 is the file's line number. A file that cannot be read is named
// on standard error with the reason, the exit status becomes a failure and nothing is returned.
std::optional<std::vector<std::string>> readObservationLines(const std::string& path);

void printLines(const std::vector<std::string>& lines);

// --robust SCHEME [--robust-k K], shared by every adjust command.
struct RobustOptions {
  std::string scheme;  // empty: plain adjustment
  double k = 0.0;      // 0: the network type's default factor
};
void addRobustOptions(CLI::App& cmd, RobustOptions& o);
// adjustRobust with the chosen scheme, or adjust when none was chosen.
void runAdjustment(TNetAdjust& net, const RobustOptions& o);
// status, sigma0, prior_sigma0, unit, freedoms, interval, residuals (when adjusted) and the report
// lines of an adjustment, at full precision; each command adds its points.
nlohmann::json adjustmentJson(const TNetAdjust& net, const std::vector<std::string>& report);
// --quality, --alpha0 P and --snoop, shared by every adjust command.
struct QualityCliOptions {
  bool section = false;  // the quality section after the text report
  QualityOptions options;
  std::vector<std::string> pairs;  // --pair A,B
};
// The --pair texts as name pairs; a text without a comma is named on standard error and left out.
std::vector<std::pair<std::string, std::string>> namedPairs(const QualityCliOptions& o);
void addQualityOptions(CLI::App& cmd, QualityCliOptions& o);
// The quality figures of a successful adjustment: every observation (model row) with its
// description, residual, redundancy number, standardised residual w, minimal detectable bias
// (null where no other observation checks it) and the MDB's largest effect on a point, and
// `flagged`, the rows data snooping flags in order. Empty for an adjustment that did not succeed.
nlohmann::json qualityJson(const NetworkQuality& q);
// Why an adjustment did not succeed, on standard error, naming the file (and line where known):
// the lines that could not be read, the problem lines of the network, or its status.
void explainFailure(const TNetAdjust& net, const std::vector<std::string>& problem, const std::string& file);
// The doubtful lines of the input (read, but worth a look), on standard error.
void printInputWarnings(const TNetAdjust& net, const std::string& file);

void registerAdjustLevel(CLI::App& adjust);
void registerAdjustGps(CLI::App& adjust);
// orvik-cli geo …: registers the "geo" command and its subcommands on the top-level app.
void registerGeo(CLI::App& app);
void registerProject(CLI::App& app);
void registerAdjustPlane(CLI::App& adjust);
// orvik-cli dxf FILE.tm -o OUT.dxf [--layer NAME].
void registerDxf(CLI::App& app);
// orvik-cli run FILE COMMAND [--set NAME=VALUE]… [--save OUT].
void registerRun(CLI::App& app);
// orvik-cli convert fsdi|tcas|pingchayi|suc FILE… [options].
void registerConvert(CLI::App& app);
// orvik-cli road stakes|locate ALIGN [options].
void registerRoad(CLI::App& app);
void registerPreanalyse(CLI::App& app);
// orvik-cli tunnel breakthrough --road ROAD.rd --net NET --entrance K --exit K --at K [options].
void registerTunnel(CLI::App& app);

}  // namespace orvik::cli
