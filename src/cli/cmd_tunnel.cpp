// orvik-cli tunnel breakthrough: the breakthrough-error estimate of a tunnel driven from both
// portals, from a road project's centre line and the result file of the adjusted control network;
// the results on standard output (or as JSON) and the XML report with -o.
#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "base/angles.h"
#include "cli/cli_common.h"
#include "projects/tunnel/breakthrough.h"
#include "projects/tunnel/breakthrough_report.h"

namespace orvik::cli {

namespace {

// Collects everything the breakthrough command parses. The state's own fields are bound straight
// to CLI options, so they arrive holding either the command-line values or the state's initial
// defaults. The outer value and the precision are optionals so that runBreakthrough can pass "not
// given" on to the estimate.
struct BreakthroughOptions {
  std::string net, road, output, method;
  bool json = false;
  std::optional<double> outerUsed, precision;
  BreakthroughState state;
};

// Red messages go to standard error and every other colour goes to standard output, so JSON on
// stdout is not mixed with error lines.
void printMessages(const MsgLines& lines) {
  for (const MsgLine& l : lines) (l.color == MsgColor::Red ? std::cerr : std::cout) << l.text << '\n';
}

// An unset value becomes JSON null, so each key is present whether or not the estimate produced
// it.
nlohmann::json optionalJson(const std::optional<double>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json();
}

// Dereferences s.position without a check; it runs only after estimateBreakthrough has returned
// true.
nlohmann::json resultJson(const BreakthroughState& s) {
  nlohmann::json j;
  const TunnelPosition& p = *s.position;
  j["breakthrough"] = {{"chainage", p.breakthrough},
                       {"x", p.point.x},
                       {"y", p.point.y},
                       {"planeAzimuthDms", radToDms(p.planeAzimuth)},
                       {"entranceLength", p.entranceLength},
                       {"exitLength", p.exitLength},
                       {"totalLength", p.totalLength}};
  j["sightDistance"] = optionalJson(s.sightDistance);
  // Both portals are written with the same six keys, so the entrance and exit objects have the
  // same shape.
  for (const auto& [key, side] : {std::pair{"entrance", &s.entrance}, std::pair{"exit", &s.exit}})
    j[key] = {{"point", side->point},
              {"backsight", side->backsight},
              {"distanceToBreakthrough", side->distanceToBreakthrough},
              {"backsightLength", side->backsightLength},
              {"azimuthErrorSec", side->azimuthErrorSec},
              {"adoptedAzimuthErrorSec", side->adoptedAzimuthErrorSec}};
  j["method"] = s.method == OuterMethod::rigorous ? "rigorous" : "approximate";
  j["lateralMm"] = optionalJson(s.lateralMm);
  j["longitudinalMm"] = optionalJson(s.longitudinalMm);
  j["outerUsedMm"] = optionalJson(s.outerUsedMm);
  j["innerMm"] = optionalJson(s.innerMm);
  // Only the count of traverse points is exported, not the points.
  j["traversePoints"] = s.traverse.size();
  // The sums and the traverse precisions are nulls when the estimate left them unset.
  j["sumRx2"] = s.sums ? nlohmann::json(s.sums->sumRx2) : nlohmann::json();
  j["sumDy2"] = s.sums ? nlohmann::json(s.sums->sumDy2) : nlohmann::json();
  j["singleTraverseSec"] = s.precision ? nlohmann::json(s.precision->singleSec) : nlohmann::json();
  j["doubleTraverseSec"] = s.precision ? nlohmann::json(s.precision->doubleSec) : nlohmann::json();
  return j;
}

// Steps run in a fixed order: check the numbers, load the road, open the network, choose the
// method, estimate, print, then write the report. Every failure sets kExitFailed and returns, so
// no later step runs.
void runBreakthrough(BreakthroughOptions& o) {
  BreakthroughState& s = o.state;
  // A NaN or infinite option value stops the run before any file is read.
  for (const double v : {s.coordinateErrorMm, s.entrance.adoptedAzimuthErrorSec,
                         s.exit.adoptedAzimuthErrorSec, s.totalMm, s.sides.straight, s.sides.curve,
                         s.distanceDenominator, s.tunnelWidth, s.wallClearance, s.curveRadius})
    if (!std::isfinite(v)) {
      std::cerr << "数值选项不是有限数\n";
      setExitCode(kExitFailed);
      return;
    }
  MsgLines out;
  TunnelRoad road;
  // On failure the road file name is printed first, as a prefix to the first loader message.
  if (!road.loadRoadProject(o.road, out)) {
    std::cerr << o.road << ": ";
    printMessages(out);
    std::cerr << "没有载入数据\n";
    setExitCode(kExitFailed);
    return;
  }
  // Cleared so that the road loader's messages are not printed again with the estimate's.
  out.clear();
  std::optional<ControlNetworkFile> net;
  // Without --net the optional stays empty, and the estimate and the report both get a null
  // network.
  if (!o.net.empty()) {
    std::string error;
    net = ControlNetworkFile::open(o.net, &error);
    if (!net) {
      std::cerr << kNetworkReadFailed << '\n' << error << '\n';
      setExitCode(kExitFailed);
      return;
    }
  }
  s.roadFile = o.road;
  s.networkFile = o.net;
  // The rigorous default needs all four point names: both portal points and both backsights.
  const bool allPoints = !s.entrance.point.empty() && !s.entrance.backsight.empty() &&
                         !s.exit.point.empty() && !s.exit.backsight.empty();
  // An explicit --method always wins. With no --method, the network plus all four points gives
  // rigorous; for example, no --net gives approximate.
  s.method = o.method == "rigorous" || (o.method.empty() && net && allPoints) ? OuterMethod::rigorous
                                                                              : OuterMethod::approximate;
  s.outerUsedMm = o.outerUsed;
  s.adoptedPrecisionSec = o.precision;
  // The estimate's messages are printed whether it succeeds or fails.
  const bool ok = estimateBreakthrough(s, road, net ? &*net : nullptr, out);
  printMessages(out);
  if (!ok) {
    setExitCode(kExitFailed);
    return;
  }
  // JSON replaces the text summary.
  if (o.json)
    std::cout << resultJson(s).dump(2) << '\n';
  else
    printMessages(breakthroughSummary(s));
  if (!o.output.empty()) {
    std::string error;
    if (!saveXmlReport(o.output, breakthroughReport(s, net ? &*net : nullptr), &error)) {
      std::cerr << o.output << ": " << error << '\n';
      setExitCode(kExitFailed);
      return;
    }
    // Skipped with --json so that standard output stays a single JSON document.
    if (!o.json) std::cout << "报告: " << o.output << '\n';
  }
  setExitCode(kExitOk);
}

}  // namespace

// The options sit in a shared_ptr captured by the callback, so they outlive this function. CLI11
// writes into them during parsing and calls the callback afterwards.
void registerTunnel(CLI::App& app) {
  CLI::App* tunnel = app.add_subcommand("tunnel", "Tunnel surveys: the breakthrough-error estimate");
  // Naming "tunnel" alone, without "breakthrough", is a parse error.
  tunnel->require_subcommand(1);
  auto o = std::make_shared<BreakthroughOptions>();
  BreakthroughState& s = o->state;
  CLI::App* cmd = tunnel->add_subcommand(
      "breakthrough",
      "隧道测量贯通误差预计: the breakthrough point, the outside estimate, the inside traverse design");
  cmd->add_option("--road", o->road, "Road project (.rd) whose centre line runs through the tunnel")
      ->required();
  cmd->add_option("--net", o->net, "Network result file (保存控制网数据 of a plane or GPS project)");
  cmd->add_option("--entrance", s.entranceChainage, "进口里程 (e.g. K13+800)")->required();
  cmd->add_option("--exit", s.exitChainage, "出口里程")->required();
  cmd->add_option("--at", s.breakthroughChainage, "贯通点里程")->required();
  cmd->add_option("--entrance-point", s.entrance.point, "进口进洞点 (a point of the network)");
  cmd->add_option("--entrance-backsight", s.entrance.backsight, "进口后视");
  cmd->add_option("--exit-point", s.exit.point, "出口进洞点");
  cmd->add_option("--exit-backsight", s.exit.backsight, "出口后视");
  // An empty string means "not given". The check limits any given value to the two names.
  cmd->add_option("--method", o->method,
                  "rigorous (严密, the default with --net and all four points) or approximate (近似)")
      ->check(CLI::IsMember({"rigorous", "approximate"}));
  cmd->add_option("--m0", s.coordinateErrorMm, "洞外测量坐标误差取值(mm), approximate method (default 20)");
  cmd->add_option("--entrance-azimuth-error", s.entrance.adoptedAzimuthErrorSec,
                  "取用值(″) of the entrance side (default 1.0)");
  cmd->add_option("--exit-azimuth-error", s.exit.adoptedAzimuthErrorSec,
                  "取用值(″) of the exit side (default 1.0)");
  cmd->add_option("--total", s.totalMm, "总误差Mq (mm, default 65)");
  cmd->add_option("--outer", o->outerUsed, "洞外使用值Mo (mm, default the estimated My)");
  cmd->add_option("--straight", s.sides.straight, "直线段 side length (m, default 400)");
  cmd->add_option("--curve", s.sides.curve, "曲线段 side length (m, default 300)");
  cmd->add_option("--denominator", s.distanceDenominator, "采用测距精度(1/K) (default 20000)");
  cmd->add_option("--width", s.tunnelWidth, "隧道宽度 (m, default 8)");
  cmd->add_option("--clearance", s.wallClearance, "测量视线侧离隧道壁最小 (m, default 0.2)");
  cmd->add_option("--radius", s.curveRadius, "曲线半径 (m, default 1000)");
  cmd->add_option("--name", s.tunnelName, "隧道名称 for the report");
  cmd->add_option("--precision", o->precision, "采用精度值 (″, default the single traverse precision)");
  cmd->add_option("-o,--output", o->output, "Write the XML report (报告) to this file");
  cmd->add_flag("--json", o->json, "Print the results as JSON at full precision");
  cmd->callback([o] { runBreakthrough(*o); });
}

}  // namespace orvik::cli
