// orvik-cli adjust gps3d / gps2d: GPS baseline networks from vector text files.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "cli/cli_common.h"
#include "engine/gps_net_adjust.h"
#include "projects/networks/network_reports.h"
#include "shell/text_file.h"

namespace orvik::cli {

namespace {

// Registers the gps3d and gps2d adjust subcommands, which share one driver, runGps, templated on
// the network class and given two lambdas that format point i as a CSV line or as a JSON object.
// The driver reads the file, sets the distance weight form, runs a robust or plain adjustment, and
// prints either one JSON document or the text report followed by the point lines and an optional
// quality section. Points are printed only when adjustStatus is positive. Otherwise the failure is
// explained on standard error and the exit status is kExitFailed. Each subcommand's options live
// in a shared_ptr that its callback captures, so the CLI11 bindings stay valid after registration
// returns.
struct GpsOptions {
  std::string file;
  // Only "sqrt" or "linear" pass the CLI11 check, and only "linear" changes distanceErrorForm.
  std::string distWeight = "sqrt";
  bool json = false;
  RobustOptions robust;
  QualityCliOptions quality;
};

// Reads, adjusts and reports one network; `pointLine` and `pointJson` describe point i.
template <class Net, class LineFn, class JsonFn>
void runGps(const GpsOptions& o, LineFn pointLine, JsonFn pointJson) {
  // readObservationLines has already named the file on standard error and set the failure status,
  // so returning is enough.
  const auto read = readObservationLines(o.file);
  if (!read) return;
  const std::vector<std::string>& lines = *read;
  Net net(lines);
  // The form is 1 for the linear a+bS and 0 for the root form √(a²+(bS)²).
  net.distanceErrorForm = o.distWeight == "linear" ? 1 : 0;
  runAdjustment(net, o.robust);
  // Built once and used by both the JSON and the text output.
  const TStringList report = networkReport(net);
  printInputWarnings(net, o.file);
  const bool ok = net.adjustStatus > 0;
  // Evaluated only when needed: always for JSON, and for text only with --quality. Each call runs
  // namedPairs again, which reports a malformed --pair on standard error.
  auto quality = [&] { return networkQuality(net, o.quality.options, namedPairs(o.quality)); };
  if (o.json) {
    nlohmann::json j = adjustmentJson(net, report);
    // update merges the quality keys into the top-level object, so a quality key replaces an
    // adjustment key of the same name.
    j.update(qualityJson(quality()));
    nlohmann::json pts = nlohmann::json::array();
    // A failed adjustment still writes an empty "points" array, so the key is always present.
    if (ok)
      for (int i = 0; i < net.pntSum; ++i) pts.push_back(pointJson(net, i));
    j["points"] = pts;
    std::cout << j.dump(2) << '\n';
  } else {
    printLines(report);
    if (ok)
      for (int i = 0; i < net.pntSum; ++i) std::cout << pointLine(net, i) << '\n';
    if (o.quality.section) printLines(qualityReportLines(quality()));
  }
  // Runs after the output on either path, so the report is printed even for a failed network.
  if (!ok) explainFailure(net, problemLines(net), o.file);
  setExitCode(ok ? kExitOk : kExitFailed);
}

void run3d(const GpsOptions& o) {
  runGps<GpsNetwork3D>(
      o,
      [](const GpsNetwork3D& net, int i) {
        // The text line carries four decimals, while the JSON lambda keeps full precision.
        const coor_3 p = net.point(i);
        return net.netPnts[static_cast<std::size_t>(i)] + "," + fmtFixed(p.x, 4) + "," + fmtFixed(p.y, 4) +
               "," + fmtFixed(p.z, 4);
      },
      [](const GpsNetwork3D& net, int i) {
        const coor_3 p = net.point(i);
        return nlohmann::json{{"name", net.netPnts[static_cast<std::size_t>(i)]},
                              {"x", p.x},
                              {"y", p.y},
                              {"z", p.z},
                              {"known", i >= net.unknownPointSum}};
      });
}

void run2d(const GpsOptions& o) {
  runGps<GpsNetwork2D>(
      o,
      [](const GpsNetwork2D& net, int i) {
        const coor_2 p = net.point(i);
        // The text line converts B and L from degrees to d.mmss with six decimals. The JSON lambda
        // gives the values of point() without that conversion.
        return net.netPnts[static_cast<std::size_t>(i)] + "," + fmtFixed(degToDms(p.x), 6) + "," +
               fmtFixed(degToDms(p.y), 6);
      },
      [](const GpsNetwork2D& net, int i) {
        const coor_2 p = net.point(i);
        return nlohmann::json{{"name", net.netPnts[static_cast<std::size_t>(i)]},
                              {"B", p.x},
                              {"L", p.y},
                              {"known", i >= net.unknownPointSum}};
      });
}

// Binds FILE, --dist-weight, --json and the shared robust and quality options to a fresh
// GpsOptions, then calls the given run function on it when the subcommand is chosen.
void addCommand(CLI::App& adjust, const char* name, const char* help, void (*run)(const GpsOptions&)) {
  auto o = std::make_shared<GpsOptions>();
  CLI::App* cmd = adjust.add_subcommand(name, help);
  cmd->add_option("FILE", o->file, "Vector text file (UTF-8 or GBK)")->required();
  cmd->add_option("--dist-weight", o->distWeight,
                  "Precision at 1 km from a and b: sqrt √(a²+(bS)²) or linear a+bS")
      ->check(CLI::IsMember({"sqrt", "linear"}))
      ->capture_default_str();
  cmd->add_flag("--json", o->json, "Print the results as JSON at full precision");
  addRobustOptions(*cmd, o->robust);
  addQualityOptions(*cmd, o->quality);
  cmd->callback([o, run] { run(*o); });
}

}  // namespace

void registerAdjustGps(CLI::App& adjust) {
  // The help texts describe the input layout the engine expects: which line holds the precisions,
  // the options and the first known point.
  addCommand(adjust, "gps3d",
             "GPS 3-D vector network: line 1 precisions a,b; line 4 options; from line 7 known points "
             "name,X,Y,Z and vectors from,to,dX,dY,dZ[,covariances],session",
             run3d);
  addCommand(adjust, "gps2d",
             "GPS 2-D network: line 1 precisions; line 4 options; from line 5 known points name,B,L (d.mmss) "
             "and vectors from,to,dB,dL[,covariances],session",
             run2d);
}

}  // namespace orvik::cli
