/*
 * Shared helpers for the command-line subcommands: reading an observation file with comments
 * stripped, running a network adjustment (plain or robust) with terminal progress, turning
 * adjustment and quality results into JSON, and writing warnings and failures to stderr prefixed
 * with the file name and, when known, the line. The options that addRobustOptions and
 * addQualityOptions register fill structures that are later handed to runAdjustment, namedPairs
 * and the JSON builders. A process-wide exit code starts at kExitOk; helpers here set kExitFailed
 * when a file cannot be read, and exitCode() reads it back.
 */
#include "cli/cli_common.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <map>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "cli/terminal_progress.h"
#include "engine/net_adjust.h"
#include "projects/networks/network_reports.h"
#include "shell/text_file.h"

namespace orvik::cli {

namespace {
// Only setExitCode changes this value, so any failure recorded by a helper stays until something
// sets it again.
int g_exitCode = kExitOk;
}

void setExitCode(int code) { g_exitCode = code; }
int exitCode() { return g_exitCode; }

// On a read error the message goes to stderr, the exit code becomes kExitFailed and nullopt is
// returned; otherwise every line comes back with its comment removed, and the line count is kept.
std::optional<std::vector<std::string>> readObservationLines(const std::string& path) {
  std::vector<std::string> lines;
  try {
    lines = readTextFile(path).lines;
  } catch (const TextFileError& e) {
    std::cerr << e.what() << '\n';
    setExitCode(kExitFailed);
    return std::nullopt;
  }
  for (std::string& line : lines) line = stripComment(line);
  return lines;
}

void printLines(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) std::cout << l << '\n';
}

void addRobustOptions(CLI::App& cmd, RobustOptions& o) {
  cmd.add_option("--robust", o.scheme, "Robust estimation: equivalent, danish, huber, igg or l1")
      ->check(CLI::IsMember({"equivalent", "danish", "huber", "igg", "l1"}));
  cmd.add_option("--robust-k", o.k, "Robust threshold factor k")->check(CLI::PositiveNumber);
}

// The names here must match the IsMember list in addRobustOptions: at() throws on an unknown name,
// and that check is what keeps such names out. An empty scheme selects the plain adjustment.
void runAdjustment(TNetAdjust& net, const RobustOptions& o) {
  static const std::map<std::string, std::uint8_t> kSchemes = {
      {"equivalent", 0}, {"danish", 1}, {"huber", 2}, {"igg", 3}, {"l1", 4}};
  TerminalProgress progress;
  net.progress = &progress;
  if (o.scheme.empty()) {
    net.adjust();
  } else {
    net.blunderType = kSchemes.at(o.scheme);
    net.adjustRobust(o.k);
  }
  // The progress object is local and dies on return, so the adjustment must not keep pointing at
  // it.
  net.progress = nullptr;
}

nlohmann::json adjustmentJson(const TNetAdjust& net, const std::vector<std::string>& report) {
  nlohmann::json j;
  j["status"] = net.adjustStatus;
  j["sigma0"] = net.postUnitWeight;
  j["prior_sigma0"] = net.priorUnitWeight;
  j["unit"] = net.ErrUnit;
  j["freedoms"] = net.freedoms;
  j["interval"] = {{"lower", net.MoL}, {"upper", net.MoR}};
  nlohmann::json v = nlohmann::json::array();
  // Residuals are reported only for a positive status; otherwise the array stays empty.
  if (net.adjustStatus > 0)
    for (double r : net.solution.residuals) v.push_back(r);
  j["residuals"] = v;
  j["report"] = report;
  return j;
}

void addQualityOptions(CLI::App& cmd, QualityCliOptions& o) {
  cmd.add_flag("--quality", o.section,
               "After the report: redundancy, blunder test, minimal detectable bias of every observation");
  cmd.add_option("--alpha0", o.options.test.alpha0, "Significance level of the blunder test (default 0.001)")
      ->check(CLI::Range(1e-9, 0.5));
  cmd.add_flag("--snoop", o.options.iterative,
               "Leave the flagged observation out and test again until none is flagged");
  cmd.add_option(
      "--pair", o.pairs,
      "Plane and GPS networks: relative precision of the points A,B besides the observed pairs");
}

// An entry without a comma is only warned about; all entries, including that one, still go to
// readPointPairs.
std::vector<std::pair<std::string, std::string>> namedPairs(const QualityCliOptions& o) {
  for (const std::string& p : o.pairs)
    if (p.find(',') == std::string::npos) std::cerr << "--pair: expected A,B, got \"" << p << "\"\n";
  return readPointPairs(o.pairs);
}

nlohmann::json qualityJson(const NetworkQuality& q) {
  nlohmann::json j = nlohmann::json::object();
  // Without quality rows the result is an empty object rather than null.
  if (q.figures.rows.empty()) return j;
  // JSON has no NaN or infinity, so a non-finite w, MDB or external effect is written as null.
  auto number = [](double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); };
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t i = 0; i < q.figures.rows.size(); ++i) {
    const ObservationQuality& o = q.figures.rows[i];
    nlohmann::json row = {{"row", i},
                          {"observation", q.observations[i]},
                          {"unit", q.units[i]},
                          {"residual", q.residuals[i]},
                          {"redundancy", o.redundancy},
                          {"w", number(o.w)},
                          {"mdb", number(o.mdb)}};
    if (q.externalComputed) {
      row["external"] = number(o.externalEffect);
      // A negative externalPoint means no point was found, written as null.
      row["external_point"] = o.externalPoint >= 0
                                  ? nlohmann::json(q.pointNames[static_cast<std::size_t>(o.externalPoint)])
                                  : nullptr;
    }
    rows.push_back(row);
  }
  j["observations"] = rows;
  j["quality"] = {{"alpha0", q.options.test.alpha0},
                  {"beta0", q.options.test.beta0},
                  {"critical_w", q.figures.factors.critical},
                  {"external_unit", q.coordinateUnit}};
  nlohmann::json flagged = nlohmann::json::array();
  // With iterative snooping the rows are listed in the order they were left out; otherwise the
  // single flagged row is listed if there is one (index 0 or more).
  if (q.options.iterative) {
    for (const SnoopingStep& s : q.snooping.steps) flagged.push_back(s.row);
  } else if (q.figures.flagged >= 0) {
    flagged.push_back(q.figures.flagged);
  }
  j["flagged"] = flagged;
  nlohmann::json pairs = nlohmann::json::array();
  for (const PairPrecision& p : q.pairs) {
    const RelativePrecision& r = p.precision;
    pairs.push_back({{"from", p.from},
                     {"to", p.to},
                     {"observed", p.observed},
                     {"relative",
                      {{"a", r.ellipse.E},
                       {"b", r.ellipse.F},
                       {"azimuth", r.ellipse.T * 180.0 / kPi},
                       {"a95", kEllipse95 * r.ellipse.E},
                       {"b95", kEllipse95 * r.ellipse.F},
                       {"distance", r.distance / 1000.0},
                       {"sigma_distance", r.distanceSigma},
                       {"k", r.ratio}}}});
  }
  if (!q.pairs.empty()) j["pairs"] = pairs;
  if (!q.unknownPairPoints.empty()) j["unknown_pair_points"] = q.unknownPairPoints;
  return j;
}

void printInputWarnings(const TNetAdjust& net, const std::string& file) {
  for (const InputProblem& p : net.inputWarnings)
    std::cerr << file << (p.line > 0 ? ":" + std::to_string(p.line) : "") << ": 警告: " << p.message << '\n';
}

// Input problems win over everything else. Next comes the problem list: its first item, then a
// space before the second and ", " before each later one, so {"A","B","C"} prints "file: A B, C".
// Only when both are empty does the status text explain the failure.
void explainFailure(const TNetAdjust& net, const std::vector<std::string>& problem, const std::string& file) {
  if (!net.inputProblems.empty()) {
    for (const InputProblem& p : net.inputProblems)
      std::cerr << file << (p.line > 0 ? ":" + std::to_string(p.line) : "") << ": " << p.message << '\n';
    return;
  }
  if (!problem.empty()) {
    std::cerr << file << ": " << problem.front();
    for (std::size_t i = 1; i < problem.size(); ++i) std::cerr << (i == 1 ? " " : ", ") << problem[i];
    std::cerr << '\n';
    return;
  }
  std::cerr << file << ": " << statusText(net.adjustStatus) << '\n';
}

}  // namespace orvik::cli
