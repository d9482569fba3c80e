// orvik-cli adjust plane: the plane network window's engine adjustment of an observation text file.
#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/text_helpers.h"
#include "cli/cli_common.h"
#include "engine/plane_net_adjust.h"
#include "engine/plane_precision.h"
#include "engine/prompter.h"
#include "projects/networks/network_reports.h"
#include "projects/plane/plane_questions.h"
#include "shell/text_file.h"

namespace orvik::cli {

namespace {

// An unattended --yes run gives up after this many Yes answers rather than iterate for ever.
constexpr int kMaxYesAnswers = 25;

// Registers "adjust plane". runAdjustPlane turns --prior into priorPrecisionType (0 for ma, -1 for
// dist, otherwise the positive value given) and connects the engine's questions to a FixedPrompter
// built from --yes and kMaxYesAnswers. It then adjusts and prints JSON or text. planeJson adds the
// iteration count, the convergence flag and, for each new point, standard deviations and error
// ellipse figures taken from the coordinate cofactors scaled by postUnitWeight. A run counts as a
// success only when adjustStatus is positive and the iteration converged. Results of an iteration
// the questions stopped are printed, but the run exits with kExitFailed. explainPlaneFailure
// checks three sources in turn: the text problems, then the problem lines, then a detail text.
struct PlaneOptions {
  std::string file;
  bool helmert = false;
  std::string distWeight = "sqrt";
  bool noDistAverage = false;
  // Kept as text because it may be a keyword or a number; it is parsed at the start of
  // runAdjustPlane.
  std::string prior = "ma";
  // Once this many iterations have run, the engine asks whether to go on.
  int maxIter = 40;
  // In millimetres. A run converges when its largest coordinate correction falls to this limit.
  double iterLimitMm = 2.0;
  bool yes = false;
  bool json = false;
  RobustOptions robust;
  QualityCliOptions quality;
};

// The lines the window shows: the engine's report, then every point with its coordinates.
std::vector<std::string> planeReport(const TplaneNetAdjust& net) {
  std::vector<std::string> out = networkReport(net);
  // Coordinates are listed whenever the network was prepared, even if the adjustment itself
  // failed.
  if (net.prepared)
    for (int i = 0; i < net.pntSum; ++i) {
      const coor_2 p = net.coor(i);
      out.push_back(net.netPnts[std::size_t(i)] + "," + fmtFixed(p.x, 4) + "," + fmtFixed(p.y, 4));
    }
  return out;
}

nlohmann::json planeJson(const TplaneNetAdjust& net, const QualityCliOptions& quality) {
  nlohmann::json j = adjustmentJson(net, networkReport(net));
  j.update(qualityJson(networkQuality(net, quality.options, namedPairs(quality))));
  j["iterations"] = net.iterations;
  // A converged flag is never reported for a failed adjustment.
  j["converged"] = net.adjustStatus > 0 && net.convergence == PlaneConvergence::converged;
  nlohmann::json points = nlohmann::json::array();
  if (net.adjustStatus > 0) {
    // Every precision figure below is the posterior sigma0 times the square root of a cofactor.
    const double s0 = net.postUnitWeight;
    for (int i = 0; i < net.pntSum; ++i) {
      const coor_2 p = net.coor(i);
      nlohmann::json pt = {
          {"name", net.netPnts[std::size_t(i)]}, {"x", p.x}, {"y", p.y}, {"known", !net.isNewPoint(i)}};
      if (net.isNewPoint(i)) {
        // Each point has two cofactor rows: 2i for x and 2i+1 for y. Point 3, for example, uses
        // rows 6 and 7.
        const int r = 2 * i;
        const double qxx = net.coordinateCofactor(r, r), qyy = net.coordinateCofactor(r + 1, r + 1),
                     qxy = net.coordinateCofactor(r, r + 1);
        // A negative diagonal cofactor gives 0 here rather than the NaN that sqrt would return.
        const double mx = s0 * std::sqrt(std::max(0.0, qxx)), my = s0 * std::sqrt(std::max(0.0, qyy));
        const ErrorEllipse e = errorEllipse(s0, qxy, qyy, qxx);
        pt["mx"] = mx;
        pt["my"] = my;
        // The point error is √(mx²+my²). For example, mx = 3 mm and my = 4 mm give mp = 5 mm.
        pt["mp"] = std::hypot(mx, my);
        pt["E"] = e.E;
        pt["F"] = e.F;
        pt["T"] = e.T;
        // The 95% semi-axes are the E and F axes scaled by kEllipse95.
        pt["E95"] = kEllipse95 * e.E;
        pt["F95"] = kEllipse95 * e.F;
      }
      points.push_back(pt);
    }
  }
  j["points"] = points;
  return j;
}

// Why the adjustment did not succeed, naming the file (and the line where it is known).
void explainPlaneFailure(const TplaneNetAdjust& net, const std::string& file) {
  // Text problems are reported alone. The problem lines and the detail text are then skipped.
  if (!net.textProblems.empty()) {
    for (const std::string& p : net.textProblems) std::cerr << file << ": " << p << '\n';
    return;
  }
  const TStringList problem = problemLines(net);
  cli::explainFailure(net, problem, file);
  // The detail text is printed only when neither the input problems nor the problem lines have
  // explained the failure.
  if (net.inputProblems.empty() && problem.empty())
    if (const std::string detail = planeFailureDetail(net); !detail.empty())
      std::cerr << file << ": " << detail << '\n';
}

void runAdjustPlane(const PlaneOptions& o) {
  const auto read = readObservationLines(o.file);
  if (!read) return;
  const std::vector<std::string>& lines = *read;
  // 0 selects the direction sigma (ma).
  double prior = 0.0;
  if (o.prior == "dist") {
    // -1 selects the 1 km distance sigma.
    prior = -1.0;
  } else if (o.prior != "ma") {
    const auto v = parseFloat(o.prior);
    // A value that does not parse, or one that is zero or negative, stops the run before any
    // network is built. For example, "0" is refused.
    if (!v || *v <= 0) {
      std::cerr << "--prior: expected ma, dist or a positive number, got \"" << o.prior << "\"\n";
      setExitCode(kExitFailed);
      return;
    }
    prior = *v;
  }

  // Declared before net, so the prompter outlives the network whose ask function points at it.
  FixedPrompter prompter(o.yes, kMaxYesAnswers);
  TplaneNetAdjust net(lines);
  net.ask = askThrough(&prompter);
  net.HelmertIterate = o.helmert;
  net.distWeightType = o.distWeight == "linear" ? 1 : 0;
  net.distAverage = !o.noDistAverage;
  net.priorPrecisionType = prior;
  net.maxIterateTime = o.maxIter;
  net.maxIteratevalue = o.iterLimitMm;
  runAdjustment(net, o.robust);

  if (o.json) {
    std::cout << planeJson(net, o.quality).dump(2) << '\n';
  } else {
    printLines(planeReport(net));
    if (o.quality.section)
      printLines(qualityReportLines(networkQuality(net, o.quality.options, namedPairs(o.quality))));
  }
  // Each question the engine asked is echoed on standard error with the fixed answer it received.
  for (const std::string& q : prompter.asked) std::cerr << q << (o.yes ? " -> 是" : " -> 否") << '\n';
  if (net.adjustStatus <= 0) explainPlaneFailure(net, o.file);
  // Results of an iteration the questions stopped are printed, but they are no success.
  const bool settled = net.convergence == PlaneConvergence::converged;
  // Here the adjustment succeeded but the iteration did not settle, so the reason is given.
  if (net.adjustStatus > 0 && !settled)
    std::cerr << o.file << ": " << notConvergedText(net.convergence) << '\n';
  setExitCode(net.adjustStatus > 0 && settled ? kExitOk : kExitFailed);
}

}  // namespace

void registerAdjustPlane(CLI::App& adjust) {
  auto o = std::make_shared<PlaneOptions>();
  CLI::App* cmd = adjust.add_subcommand(
      "plane",
      "Plane network from an .IN2 text (precision line, known points, station blocks of L/S/A lines)");
  cmd->add_option("FILE", o->file, "Observation text file (UTF-8 or GBK)")->required();
  cmd->add_flag("--helmert", o->helmert,
                "Balance direction and distance weights by Helmert variance components");
  cmd->add_option("--dist-weight", o->distWeight, "Distance sigma: sqrt = √(a²+(b·S)²), linear = a+b·S")
      ->check(CLI::IsMember({"sqrt", "linear"}))
      ->capture_default_str();
  cmd->add_flag("--no-dist-average", o->noDistAverage,
                "Keep a distance measured from both ends as two observations");
  cmd->add_option("--prior", o->prior,
                  "A-priori sigma0: ma (direction sigma), dist (1 km distance sigma) or a value")
      ->capture_default_str();
  cmd->add_option("--max-iter", o->maxIter, "Iterations before asking whether to go on")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cmd->add_option("--iter-limit", o->iterLimitMm,
                  "Largest coordinate correction that counts as converged, mm")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  // The help text's limit of 25 matches kMaxYesAnswers.
  cmd->add_flag("--yes", o->yes,
                "Answer Yes to the questions of the iteration (at most 25 times); default No");
  cmd->add_flag("--json", o->json, "Print the results as JSON at full precision");
  addRobustOptions(*cmd, o->robust);
  addQualityOptions(*cmd, o->quality);
  cmd->callback([o] { runAdjustPlane(*o); });
}

}  // namespace orvik::cli
