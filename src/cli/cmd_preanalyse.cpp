// orvik-cli preanalyse plane|level|gps3d FILE --design POINTS: the precision and reliability a planned
// network will have, from its design coordinates and planned observations.
#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "cli/cli_common.h"
#include "engine/gps_net_adjust.h"
#include "engine/level_net_adjust.h"
#include "engine/plane_net_adjust.h"
#include "engine/plane_precision.h"
#include "projects/networks/network_reports.h"
#include "projects/networks/preanalysis.h"

namespace orvik::cli {

namespace {

// Parsed command-line values; runPreanalysis takes its own copy, so the quality options it sets
// during a run (preanalysis, sigma0) never touch the object that the registered callback keeps.
struct PreanalysisOptions {
  std::string kind;  // plane, level or gps3d
  std::string file;
  std::string design;
  bool json = false;
  QualityCliOptions quality;
};

void reportProblems(const std::string& file, const std::vector<InputProblem>& problems) {
  for (const InputProblem& p : problems)
    std::cerr << file << (p.line > 0 ? ":" + std::to_string(p.line) : "") << ": " << p.message << '\n';
}

// The point precision with the a-priori σ0: plane mx, my, mp and the ellipse (1σ and 95 %, mm),
// levelling mH (mm).
struct PointPrecisionRow {
  std::string name;
  std::vector<double> values;
};

// Point i's x and y unknowns sit at rows 2i and 2i+1 of the coordinate cofactor matrix. Negative
// diagonals are clamped to 0 so that sqrt gives 0, not NaN. mp is the hypotenuse, so mx 3 and my 4
// give mp 5. The 95 % axes are the 1σ axes E and F scaled by kEllipse95, and T is written through
// radToDms.
std::vector<PointPrecisionRow> planePrecision(const TplaneNetAdjust& net, double s0) {
  std::vector<PointPrecisionRow> rows;
  for (int i = 0; i < net.sumunknownpoint; ++i) {
    const int r = 2 * i;
    const double qxx = net.coordinateCofactor(r, r), qyy = net.coordinateCofactor(r + 1, r + 1),
                 qxy = net.coordinateCofactor(r, r + 1);
    const double mx = s0 * std::sqrt(std::max(0.0, qxx)), my = s0 * std::sqrt(std::max(0.0, qyy));
    const ErrorEllipse e = errorEllipse(s0, qxy, qyy, qxx);
    rows.push_back(
        {net.netPnts[std::size_t(i)],
         {mx, my, std::hypot(mx, my), e.E, e.F, radToDms(e.T), kEllipse95 * e.E, kEllipse95 * e.F}});
  }
  return rows;
}

// One value per unknown height, read from the solver's cofactor diagonal at index i. The factor
// 1000 turns the result into the mm that runPreanalysis divided out of the prior σ0. For example,
// σ0 0.002 and Qii 0.25 give 0.002 · 0.5 · 1000 = 1.0.
std::vector<PointPrecisionRow> levelPrecision(const TlevelNetAdjust& net, double s0) {
  std::vector<PointPrecisionRow> rows;
  for (int i = 0; i < net.unknwnsum; ++i)
    rows.push_back(
        {net.netPnts[std::size_t(i)], {s0 * std::sqrt(std::max(0.0, net.solver->cofactor(i, i))) * 1000.0}});
  return rows;
}

// GPS: mX, mY, mZ and mP (mm) of the geocentric coordinates; the unknowns are in cm.
std::vector<PointPrecisionRow> gpsPrecision(const GpsNetwork3D& net, double s0) {
  std::vector<PointPrecisionRow> rows;
  for (int i = 0; i < net.unknownPointSum; ++i) {
    std::vector<double> m;
    // Point i's X, Y and Z unknowns are at 3i, 3i+1 and 3i+2. The factor 10 turns their cm into
    // mm, and negative diagonals are clamped to 0.
    for (int c = 0; c < 3; ++c)
      m.push_back(10.0 * s0 * std::sqrt(std::max(0.0, net.solver->cofactor(3 * i + c, 3 * i + c))));
    // mP is the spatial length of the three values, so mX 1, mY 2 and mZ 2 give mP 3.
    m.push_back(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]));
    rows.push_back({net.netPnts[std::size_t(i)], m});
  }
  return rows;
}

// Adjusts the planned network and prints what it will give; false (with the reasons printed) when
// it cannot be adjusted.
template <class Net>
bool adjustPlanned(Net& net, const std::string& file) {
  // Runs the adjustment with default options. An adjustStatus above 0 counts as success. Otherwise
  // the failure is explained with the lines from problemLines and the exit code is set to failed,
  // so the caller only has to return.
  runAdjustment(net, {});
  if (net.adjustStatus > 0) return true;
  explainFailure(net, problemLines(net), file);
  setExitCode(kExitFailed);
  return false;
}

// Each row's values must come in the same order and count as columns. JSON output pairs them by
// column index and adds the prior σ0, the degrees of freedom and the point list to the quality
// object. Text output writes a comma-separated table, giving T 4 decimals (a radToDms value) and
// every other column 2, followed by the quality report.
template <class Net>
void printResult(const PreanalysisOptions& o, const Net& net, const NetworkQuality& q,
                 const std::vector<PointPrecisionRow>& points, const std::vector<std::string>& columns) {
  if (o.json) {
    nlohmann::json j = qualityJson(q);
    j["prior_sigma0"] = net.priorUnitWeight;
    j["freedoms"] = net.freedoms;
    nlohmann::json pts = nlohmann::json::array();
    for (const PointPrecisionRow& p : points) {
      nlohmann::json pt = {{"name", p.name}};
      for (std::size_t k = 0; k < columns.size(); ++k) pt[columns[k]] = p.values[k];
      pts.push_back(pt);
    }
    j["points"] = pts;
    std::cout << j.dump(2) << '\n';
    return;
  }
  std::cout << "平差前精度预估: 观测值由设计坐标算得，精度按验前单位权中误差"
            << fmtFixed(net.priorUnitWeight, 4) << "计算，多余观测数" << net.freedoms << '\n';
  std::string head = "点名";
  for (const std::string& c : columns) head += "," + c;
  std::cout << head << '\n';
  for (const PointPrecisionRow& p : points) {
    std::string line = p.name;
    for (std::size_t k = 0; k < p.values.size(); ++k)
      line += "," + fmtFixed(p.values[k], columns[k] == "T" ? 4 : 2);
    std::cout << line << '\n';
  }
  printLines(qualityReportLines(q));
}

// Both files are read first, and the design is parsed with 2 coordinates for plane, 3 for gps3d
// and 1 otherwise. Problems from both files are printed before stopping, so one run shows every
// input fault.
void runPreanalysis(PreanalysisOptions o) {
  const auto text = readObservationLines(o.file);
  if (!text) return;
  const auto designLines = readObservationLines(o.design);
  if (!designLines) return;
  const bool plane = o.kind == "plane", gps = o.kind == "gps3d";
  // Any KIND other than plane or gps3d is read as levelling; the option check at registration
  // admits only "level" here.
  const DesignPoints design = readDesignPoints(*designLines, plane ? 2 : gps ? 3 : 1);
  reportProblems(o.design, design.problems);
  const PlannedNetwork planned = plane ? plannedPlaneText(*text, design)
                                 : gps ? plannedGps3DText(*text, design)
                                       : plannedLevelText(*text, design);
  reportProblems(o.file, planned.problems);
  if (!design.problems.empty() || !planned.problems.empty()) {
    setExitCode(kExitFailed);
    return;
  }
  // Set before networkQuality so the quality figures are worked out as a preanalysis.
  o.quality.options.preanalysis = true;
  if (plane) {
    TplaneNetAdjust net(planned.text);
    if (!adjustPlanned(net, o.file)) return;
    // Quality figures use the a-priori σ0 that the planned network carries, read after the
    // adjustment has run.
    o.quality.options.sigma0 = net.priorUnitWeight;
    const NetworkQuality q = networkQuality(net, o.quality.options, namedPairs(o.quality));
    printResult(o, net, q, planePrecision(net, net.priorUnitWeight),
                {"mx", "my", "mp", "E", "F", "T", "E95", "F95"});
  } else if (gps) {
    GpsNetwork3D net(planned.text);
    if (!adjustPlanned(net, o.file)) return;
    o.quality.options.sigma0 = net.priorUnitWeight;
    const NetworkQuality q = networkQuality(net, o.quality.options, namedPairs(o.quality));
    printResult(o, net, q, gpsPrecision(net, net.priorUnitWeight), {"mX", "mY", "mZ", "mP"});
  } else {
    TlevelNetAdjust net(planned.text);
    // For levelling, the prior unit weight is the first line of the observation text, parsed as a
    // number and divided by 1000. It is set before the adjustment runs. The levelling quality call
    // takes no named pairs, so --pair has no effect here.
    net.priorUnitWeight = textToFloat(text->empty() ? "" : text->front()) / 1000.0;
    if (!adjustPlanned(net, o.file)) return;
    const NetworkQuality q = networkQuality(net, o.quality.options);
    printResult(o, net, q, levelPrecision(net, net.priorUnitWeight), {"mH"});
  }
  // Reached only when one of the three branches printed its result; every early return has already
  // set a failure code.
  setExitCode(kExitOk);
}

}  // namespace

// The options live in a shared_ptr that the callback captures, so they outlive this function.
// CLI11 fills them while parsing and runs the callback afterwards. KIND is restricted to the three
// names, and --alpha0 must lie in [1e-9, 0.5].
void registerPreanalyse(CLI::App& app) {
  auto o = std::make_shared<PreanalysisOptions>();
  CLI::App* cmd = app.add_subcommand(
      "preanalyse",
      "Precision and reliability of a planned network: its observation text with any values and the "
      "design coordinates of its points");
  cmd->add_option("KIND", o->kind, "plane, level or gps3d")
      ->required()
      ->check(CLI::IsMember({"plane", "level", "gps3d"}));
  cmd->add_option("FILE", o->file, "Planned observation text (the values are computed from the design)")
      ->required();
  cmd->add_option("--design", o->design,
                  "Design points: name,x,y (plane), name,H (level) or name,X,Y,Z (gps3d, geocentric), m")
      ->required();
  cmd->add_flag("--json", o->json, "Print the results as JSON at full precision");
  cmd->add_option("--pair", o->quality.pairs,
                  "Plane and gps3d: relative precision of the points A,B besides the observed pairs");
  cmd->add_option("--alpha0", o->quality.options.test.alpha0, "Significance level of the blunder test (MDB)")
      ->check(CLI::Range(1e-9, 0.5));
  cmd->callback([o] { runPreanalysis(*o); });
}

}  // namespace orvik::cli
