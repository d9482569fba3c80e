// orvik-cli road: stakes along a road centre line and the chainage and offset of points, for
// batch work and for checking. The alignment is a ".rd" project or an intersection-point CSV.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "base/angles.h"
#include "base/input_check.h"
#include "base/text_helpers.h"
#include "cli/cli_common.h"
#include "projects/road/road_alignment.h"
#include "projects/road/road_input.h"
#include "projects/road/road_profile.h"
#include "shell/text_file.h"

namespace orvik::cli {

namespace {

// More stakes than this are surely a mistaken step.
constexpr double kMaxStakes = 1e7;

// step, from and to are optional because their defaults (20 m, the alignment's start and its end)
// are known only after the alignment is loaded.
struct RoadOptions {
  std::string align;
  double startChainage = 0.0;
  std::optional<double> step, from, to;
  double offset = 0.0;
};

// Prints the message and sets the failure exit code; callers return right after it.
void fail(const std::string& message) {
  std::cerr << message << '\n';
  setExitCode(kExitFailed);
}

void printMessages(const MsgLines& lines) {
  for (const MsgLine& l : lines) std::cerr << l.text << '\n';
}

// The alignment and, from a project with a grade table, the profile; nothing after a message.
struct LoadedRoad {
  RoadProject project;
  std::unique_ptr<RoadAlignment> alignment;
  VerticalProfile profile;
};

// The checks run in order: the start chainage, reading the source (with a generic message when the
// reader gives none), building the alignment from the project's elements, requiring at least two
// units, and rejecting alignment problems. Last comes the profile from the grade table. It is
// computed only when not empty, so a road without grades loads with an empty profile.
std::unique_ptr<LoadedRoad> load(const RoadOptions& o) {
  if (const std::string why = checkCoordinate("--start-chainage", o.startChainage); !why.empty()) {
    fail(why);
    return nullptr;
  }
  auto road = std::make_unique<LoadedRoad>();
  MsgLines out;
  if (!loadAlignmentSource(o.align, o.startChainage, road->project, out)) {
    printMessages(out);
    if (out.empty()) std::cerr << o.align << ": 无法读取线路\n";
    setExitCode(kExitFailed);
    return nullptr;
  }
  road->alignment = std::make_unique<RoadAlignment>(RoadAlignment::fromElements(road->project.dm));
  if (road->alignment->units().size() < 2) {
    fail(o.align + ": 线路没有线元");
    return nullptr;
  }
  if (!road->alignment->problems().empty()) {
    for (const MsgLine& l : road->alignment->problems()) std::cerr << o.align << ": " << l.text << '\n';
    setExitCode(kExitFailed);
    return nullptr;
  }
  MsgLines profileOut;
  road->profile = VerticalProfile::fromTable(road->project.dm.ADO_i, &profileOut);
  if (!road->profile.empty() && !road->profile.calProfile(profileOut)) {
    for (const MsgLine& l : profileOut) std::cerr << o.align << ": " << l.text << '\n';
    setExitCode(kExitFailed);
    return nullptr;
  }
  return road;
}

// snprintf returns the length it wanted, which can exceed the buffer, so at most 63 characters are
// appended. For example, 12.5 with 4 decimals appends "12.5000".
void appendNumber(std::string& out, double v, int decimals) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (n > 0) out.append(buf, static_cast<std::size_t>(std::min(n, 63)));
}

void runStakes(const RoadOptions& o) {
  const auto road = load(o);
  if (!road) return;
  const RoadAlignment& a = *road->alignment;
  const double start = a.startChainage(), end = a.endChainage();
  const double from = o.from.value_or(start), to = o.to.value_or(end), step = o.step.value_or(20.0);
  const std::string range = "(" + fmtFixed(start, 4) + " – " + fmtFixed(end, 4) + ")";
  for (const auto& [name, v] :
       {std::pair<const char*, double>{"--from", from}, {"--to", to}, {"--step", step}})
    if (const std::string why = checkCoordinate(name, v); !why.empty()) return fail(why);
  // Written as !(step > 0) so that NaN is rejected along with zero and negative steps.
  if (!(step > 0.0)) return fail("--step 必须大于0");
  // The 1e-9 tolerance admits ends that differ from the alignment's chainages only by rounding.
  if (from < start - 1e-9 || from > end + 1e-9)
    return fail("--from " + fmtFloatShort(from) + " 不在线路里程范围内" + range);
  if (to < start - 1e-9 || to > end + 1e-9)
    return fail("--to " + fmtFloatShort(to) + " 不在线路里程范围内" + range);
  if (to < from) return fail("--to 小于 --from");
  // Guards the stake count, so 1000 m at a step of 0.00001 (1e8 intervals) fails here.
  if ((to - from) / step > kMaxStakes) return fail("间距太小：桩数将超过一千万");
  const std::string bad = checkCoordinate("--offset", o.offset);
  if (!bad.empty()) return fail(bad);
  const bool heights = !road->profile.empty();
  std::string out = "chainage,x,y,azimuth,elevation\n";
  // The stake count is floor((to − from) / step + 1e-9). From 0 to 100 at a step of 20 gives 5, so
  // stakes fall at 0, 20, …, 100. The 1e-9 keeps a quotient like 4.9999999 from dropping the last
  // stake. To 90 gives floor(4.5) = 4, so the last stake is at 80, not at --to.
  const long count = static_cast<long>(std::floor((to - from) / step + 1e-9));
  out.reserve(static_cast<std::size_t>(count + 1) * 64);
  for (long k = 0; k <= count; ++k) {
    const double c = from + static_cast<double>(k) * step;
    const tPointBear p = a.elementPoint(c, o.offset);
    appendNumber(out, c, 4);
    out += ',';
    appendNumber(out, p.x, 4);
    out += ',';
    appendNumber(out, p.y, 4);
    out += ',';
    // The azimuth is normalised with oneTurn and written in degrees to 8 decimals. The elevation
    // field stays empty when there is no profile.
    appendNumber(out, oneTurn(p.b) * 180.0 / kPi, 8);
    out += ',';
    if (heights) appendNumber(out, road->profile.heightAt(c), 6);
    out += '\n';
  }
  // The whole CSV is built in memory and written with one fwrite.
  std::fwrite(out.data(), 1, out.size(), stdout);
  setExitCode(kExitOk);
}

// Reads all of stdin, decodes it, and handles one point per line after normalising it and
// stripping comments. Blank lines and lines starting with '#' are skipped.
void runLocate(const RoadOptions& o) {
  const auto road = load(o);
  if (!road) return;
  const RoadAlignment& a = *road->alignment;
  TStringList lines;
  try {
    const std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    lines = splitLines(decodeText(bytes, "stdin").text);
  } catch (const TextFileError& e) {
    return fail(e.what());
  }
  bool faults = false;
  std::string out = "x,y,chainage,offset\n";
  out.reserve(lines.size() * 64);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string text = trim(stripComment(normaliseInputLine(lines[i])));
    if (text.empty() || text[0] == '#') continue;
    const TStringList f = splitTrimmed(text, ",");
    const std::string where = "stdin:" + std::to_string(i + 1) + ": ";
    if (f.size() < 2) {
      std::cerr << where << "字段太少（需要 x,y）\n";
      faults = true;
      continue;
    }
    const std::optional<double> x = parseFloat(f[0]), y = parseFloat(f[1]);
    if (!x || !y) {
      // A header line is allowed before the first point.
      if (sameText(f[0], "x") && sameText(f[1], "y")) continue;
      std::cerr << where << (x ? "y" : "x") << "不是数值: \"" << (x ? f[1] : f[0]) << "\"\n";
      faults = true;
      continue;
    }
    // Only the coordinate with the larger magnitude is checked, so x 3e6 and y −5e8 check −5e8.
    if (std::string why = checkCoordinate("坐标", std::fabs(*x) > std::fabs(*y) ? *x : *y); !why.empty()) {
      std::cerr << where << why << '\n';
      faults = true;
      continue;
    }
    appendNumber(out, *x, 4);
    out += ',';
    appendNumber(out, *y, 4);
    out += ',';
    // A point that locate cannot place still gets a row "x,y,," with empty chainage and offset,
    // and a message on stderr. It does not set faults, so it alone leaves the exit code OK.
    if (const auto loc = a.locate({*x, *y})) {
      appendNumber(out, loc->chainage, 4);
      out += ',';
      appendNumber(out, loc->offset, 4);
    } else {
      std::cerr << where << "点不在线路范围内（法线到达不了任何线元）\n";
      out += ',';
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  setExitCode(faults ? kExitFailed : kExitOk);
}

// Both subcommands share the alignment argument and --start-chainage through this helper.
void addAlignment(CLI::App* cmd, RoadOptions& o) {
  cmd->add_option("ALIGN", o.align, "A .rd road project or an intersection-point CSV (name,x,y,R,Ls1,Ls2)")
      ->required();
  cmd->add_option("--start-chainage", o.startChainage, "Chainage of the CSV's start point (m)");
}

}  // namespace

// "road" requires exactly one of stakes or locate, and each subcommand gets its own RoadOptions
// for its callback.
void registerRoad(CLI::App& app) {
  CLI::App* road = app.add_subcommand("road", "Road centre line: stakes and chainage/offset of points");
  road->require_subcommand(1);

  auto s = std::make_shared<RoadOptions>();
  CLI::App* stakes = road->add_subcommand("stakes", "CSV chainage,x,y,azimuth,elevation of stakes");
  addAlignment(stakes, *s);
  stakes->add_option("--step", s->step, "Stake interval (m, default 20)");
  stakes->add_option("--from", s->from, "First chainage (m, default the start)");
  stakes->add_option("--to", s->to, "Last chainage (m, default the end)");
  stakes->add_option("--offset", s->offset,
                     "Offset, right of the direction of increasing chainage positive (m)");
  stakes->callback([s] { runStakes(*s); });

  auto l = std::make_shared<RoadOptions>();
  CLI::App* locate = road->add_subcommand("locate", "Rows x,y on standard input to x,y,chainage,offset");
  addAlignment(locate, *l);
  locate->callback([l] { runLocate(*l); });
}

}  // namespace orvik::cli
