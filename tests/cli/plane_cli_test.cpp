// End-to-end runs of `orvik-cli adjust plane`.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Result of one CLI run. exitCode stays -1 when popen fails or the child does not exit normally,
// and out and err are then empty or partial.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Starts ORVIK_CLI through the shell with popen. It reads stdout from the pipe and sends stderr to
// a temporary file named with this process's id. That file is read back after the child ends and
// is then removed.
CliRun runCli(const std::string& args) {
  const std::string errFile =
      (std::filesystem::temp_directory_path() / ("orvik_plane_cli_" + std::to_string(::getpid()) + ".err"))
          .string();
  // The shell redirects stderr into errFile so that only stdout comes through the pipe, letting
  // tests check the two streams apart.
  const std::string cmd = std::string(ORVIK_CLI) + " " + args + " 2>" + errFile;
  CliRun r;
  FILE* p = popen(cmd.c_str(), "r");
  // On popen failure the run returns with exitCode -1 and the error file is never created.
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  // Reads until fread returns 0 and appends only the n bytes read each time, so output longer than
  // the 4096-byte buffer is kept whole.
  for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
  const int status = pclose(p);
  // pclose gives a wait status. WEXITSTATUS is taken only for a normal exit, so a run ended by a
  // signal reports -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The error file is read only after pclose, when the child has finished writing to it.
  std::ifstream e(errFile);
  std::stringstream ss;
  ss << e.rdbuf();
  r.err = ss.str();
  std::filesystem::remove(errFile);
  return r;
}

// Splits at '\n' and drops the terminators. A last line without a newline is kept, and an empty
// text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

// Whole-line match, so a line with trailing spaces or a '\r' does not count.
bool contains(const std::vector<std::string>& ls, const std::string& l) {
  return std::find(ls.begin(), ls.end(), l) != ls.end();
}

// Both paths are built from ORVIK_EXAMPLES_DIR and ORVIK_TEST_DATA, which must be defined when
// this file is compiled.
const std::string kExample = std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2";
const std::string kData = std::string(ORVIK_TEST_DATA) + "/plane/";

TEST(PlaneCli, ReportThenOneLinePerPoint) {
  const CliRun r = runCli("adjust plane " + kExample);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto ls = lines(r.out);
  // The text report is 9 summary lines followed by one "name,x,y" line for each of the 15 points,
  // so point lines start at index 9.
  ASSERT_EQ(ls.size(), 9u + 15u);
  EXPECT_EQ(ls[0], "控制点总数:15 = 未知点数:12 + 已知点数:3");
  // Degrees of freedom are checked as an equation in the text: 63 observations - 35 unknowns + 0
  // conditions = 28.
  EXPECT_EQ(ls[5], "观测值总数:63 - 未知数总数:35 + 条件总数:0 = 自由度:28");
  EXPECT_EQ(ls[9], "D,30498.3492,22195.7985");
  EXPECT_EQ(ls[20], "P,30511.4976,27087.3658");
  EXPECT_EQ(ls[21], "A,32280.0140,21141.7260");
  // A successful run writes nothing to stderr.
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(PlaneCli, JsonCarriesPrecisionOfNewPoints) {
  const CliRun r = runCli("adjust plane --json " + kExample);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // parse throws on output that is not JSON, which fails the test.
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["status"], 1);
  EXPECT_EQ(j["freedoms"], 28);
  // The a posteriori sigma0 must be within 5e-5 of 1.1872, and the interval bounds must be
  // ordered.
  EXPECT_NEAR(j["sigma0"].get<double>(), 1.1872, 5e-5);
  EXPECT_LT(j["interval"]["lower"].get<double>(), j["interval"]["upper"].get<double>());
  ASSERT_EQ(j["points"].size(), 15u);
  int known = 0;
  for (const auto& p : j["points"]) {
    // Known points carry no error ellipse, so "E" must be absent. They are counted so that exactly
    // 3 are found.
    if (p["known"].get<bool>()) {
      ++known;
      EXPECT_FALSE(p.contains("E"));
      continue;
    }
    // The fields of a new point are tied together. mp is the root sum of squares of mx and my (mx
    // 3, my 4 gives mp 5). E and F share the same total (E²+F² = 25 there), with E the larger. T
    // is an angle in (0, π].
    const double mx = p["mx"], my = p["my"], mp = p["mp"], E = p["E"], F = p["F"], T = p["T"];
    EXPECT_NEAR(mp, std::hypot(mx, my), 1e-12);
    EXPECT_NEAR(E * E + F * F, mp * mp, 1e-9);  // the axes share the point's variance
    EXPECT_GE(E, F);
    EXPECT_GT(T, 0.0);
    EXPECT_LE(T, M_PI);
  }
  EXPECT_EQ(known, 3);
}

// The quality figures in --json: redundancy numbers adding up to the degrees of freedom, and a
// distance of a reference network held back by 5 σ (25 mm) as the one observation data snooping
// flags, named by its two points. Without it nothing is flagged.
TEST(PlaneCli, JsonFlagsAHeldBackBlunder) {
  // The reference network is read whole so that one distance can be changed in memory.
  const std::string reference = std::string(ORVIK_REFERENCE_DIR) + "/gama-local.IN2";
  std::ifstream in(reference);
  ASSERT_TRUE(in) << reference;
  std::stringstream text;
  text << in.rdbuf();
  std::string blundered = text.str();
  // The newlines on both sides anchor the match to a whole line. The distance goes from 388.562 to
  // 388.587, 25 mm longer.
  const std::string line = "\n407,S,388.562,5\n";
  const std::size_t at = blundered.find(line);
  // If this line is not found, the test stops rather than comparing two identical networks.
  ASSERT_NE(at, std::string::npos);
  blundered.replace(at, line.size(), "\n407,S,388.587,5\n");
  const auto file =
      std::filesystem::temp_directory_path() / ("orvik_blunder_" + std::to_string(::getpid()) + ".in2");
  // The temporary ofstream flushes and closes at the end of this statement, before the CLI opens
  // the file.
  std::ofstream(file) << blundered;
  // The first pass runs the unchanged reference and the second the blundered copy. The redundancy
  // check applies to both.
  for (const bool withBlunder : {false, true}) {
    const CliRun r = runCli("adjust plane --json " + (withBlunder ? file.string() : reference));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    double sum = 0.0;
    // The redundancy numbers of all observations must sum to the degrees of freedom within 1e-6.
    for (const auto& o : j.at("observations")) sum += o.at("redundancy").get<double>();
    EXPECT_NEAR(sum, j.at("freedoms").get<double>(), 1e-6);
    if (!withBlunder) {
      EXPECT_TRUE(j.at("flagged").empty()) << j.at("flagged");
      continue;
    }
    // "flagged" holds indices into "observations". Exactly one index is allowed, and it must point
    // at the changed distance, shown with its new value.
    ASSERT_EQ(j.at("flagged").size(), 1u);
    const auto& o = j.at("observations").at(j.at("flagged")[0].get<std::size_t>());
    EXPECT_EQ(o.at("observation").get<std::string>(), "407→2的距离:388.5870");
    // The flagged observation's |w| must exceed quality.critical_w, and its mdb must be positive.
    EXPECT_GT(std::fabs(o.at("w").get<double>()), j.at("quality").at("critical_w").get<double>());
    EXPECT_GT(o.at("mdb").get<double>(), 0.0);
  }
  std::filesystem::remove(file);
}

// Pre-analysis of a planned network (gama-local's observations without values, its adjusted
// points as design) equals the adjustment of the same network with error-free observations
// computed here: redundancy, MDB and ellipses (σ0 a priori) to 1e-9.
TEST(PlaneCli, PreanalysisEqualsTheAdjustmentOfErrorFreeObservations) {
  const std::string dir = std::string(ORVIK_REFERENCE_DIR) + "/";
  // Maps a point name to (x, y). It is filled from the reference CSV first; known points from the
  // IN2 file are added only if their names are not yet present.
  std::map<std::string, std::pair<double, double>> design;
  std::ifstream ref(dir + "gama-local.ref.csv");
  std::string designText;
  for (std::string l; std::getline(ref, l);) {
    // Skips blank lines, '#' comments and the "name," header row.
    if (l.empty() || l[0] == '#' || l.rfind("name,", 0) == 0) continue;
    std::stringstream ss(l);
    std::string name, x, y;
    std::getline(ss, name, ',');
    std::getline(ss, x, ',');
    std::getline(ss, y, ',');
    design[name] = {std::stod(x), std::stod(y)};
    // designText keeps the coordinates exactly as written in the CSV, so the design file passed to
    // the CLI has the same digits as the map.
    designText += name + "," + x + "," + y + "\n";
  }
  // Fewer than 6 points means the CSV was missing or empty.
  ASSERT_GT(design.size(), 5u);
  std::ifstream in(dir + "gama-local.IN2");
  std::string planned, errorFree, station;
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> f;
    std::stringstream ss(l);
    for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
    // A three-field line whose second field does not start with a letter is a known point
    // "name,x,y". emplace leaves any coordinates already taken from the CSV in place.
    if (f.size() == 3 && std::isalpha(static_cast<unsigned char>(f[1][0])) == 0) {
      design.emplace(f[0], std::pair{std::stod(f[1]), std::stod(f[2])});  // a known point
    } else if (f.size() == 1) {
      station = f[0];
    } else if (f.size() >= 3 && (f[1] == "L" || f[1] == "S")) {
      // design.at throws when the station or target has no coordinates, failing the test.
      const auto [x0, y0] = design.at(station);
      const auto [x1, y1] = design.at(f[0]);
      // Angle of the line from station to target, measured from the x axis towards y. Negative
      // results are moved into [0, 360).
      double az = std::atan2(y1 - y0, x1 - x0) * 180.0 / 3.14159265358979323846;
      if (az < 0) az += 360.0;
      // Decimal degrees to d.mmss.
      const double d = std::floor(az), m = std::floor((az - d) * 60.0), sec = ((az - d) * 60.0 - m) * 60.0;
      char value[64];
      std::snprintf(value, sizeof value, "%.10f",
                    f[1] == "S" ? std::hypot(x1 - x0, y1 - y0) : d + m / 100.0 + sec / 10000.0);
      std::string exact = f[0] + "," + f[1] + "," + value;
      for (std::size_t k = 3; k < f.size(); ++k) exact += "," + f[k];
      errorFree += exact + "\n";
      f[2] = "*";
      std::string line = f[0];
      for (std::size_t k = 1; k < f.size(); ++k) line += "," + f[k];
      planned += line + "\n";
      continue;
    }
    // Header, known-point and station lines go unchanged into both files.
    planned += l + "\n";
    errorFree += l + "\n";
  }
  const auto tmp = std::filesystem::temp_directory_path();
  const std::string id = std::to_string(::getpid());
  const auto plannedFile = tmp / ("orvik_planned_" + id + ".in2"),
             designFile = tmp / ("orvik_design_" + id + ".csv"),
             exactFile = tmp / ("orvik_exact_" + id + ".in2");
  std::ofstream(plannedFile) << planned;
  // The design file gets a "name,x,y" header because the CSV's own header row was skipped above.
  std::ofstream(designFile) << "name,x,y\n" << designText;
  std::ofstream(exactFile) << errorFree;
  const CliRun pre =
      runCli("preanalyse plane " + plannedFile.string() + " --design " + designFile.string() + " --json");
  ASSERT_EQ(pre.exitCode, 0) << pre.err;
  const CliRun adj = runCli("adjust plane --json " + exactFile.string());
  ASSERT_EQ(adj.exitCode, 0) << adj.err;
  const auto p = nlohmann::json::parse(pre.out), a = nlohmann::json::parse(adj.out);
  // Observations are compared by index, so both runs must list them in the same order.
  ASSERT_EQ(p.at("observations").size(), a.at("observations").size());
  for (std::size_t i = 0; i < p.at("observations").size(); ++i) {
    const auto &po = p["observations"][i], &ao = a["observations"][i];
    EXPECT_NEAR(po["redundancy"].get<double>(), ao["redundancy"].get<double>(), 1e-9) << i;
    // The MDB tolerance is relative: 1e-9 of the adjustment's value.
    EXPECT_NEAR(po["mdb"].get<double>(), ao["mdb"].get<double>(), 1e-9 * ao["mdb"].get<double>()) << i;
  }
  // The adjustment's ellipses are scaled by its σ̂0 (next to 0 here), the pre-analysis's by σ0.
  const double scale = a["prior_sigma0"].get<double>() / a["sigma0"].get<double>();
  std::size_t compared = 0;
  // Pre-analysis points are matched in order against the adjustment's unknown points, with known
  // points skipped. Their names must agree at every step.
  for (const auto& ap : a["points"]) {
    if (ap["known"].get<bool>()) continue;
    const auto& pp = p["points"][compared++];
    ASSERT_EQ(pp["name"], ap["name"]);
    EXPECT_NEAR(pp["E"].get<double>(), ap["E"].get<double>() * scale, 1e-9 * pp["E"].get<double>());
    EXPECT_NEAR(pp["F"].get<double>(), ap["F"].get<double>() * scale, 1e-9 * pp["F"].get<double>());
  }
  // Every pre-analysis point must have been matched.
  EXPECT_EQ(compared, p["points"].size());
  for (const auto& f : {plannedFile, designFile, exactFile}) std::filesystem::remove(f);
}

// A planned observation to a point without design coordinates is named with its file and line;
// a levelling plan gives the heights' precision.
TEST(PlaneCli, PreanalysisNamesPointsWithoutDesignAndTakesLevelling) {
  const auto tmp = std::filesystem::temp_directory_path();
  const std::string id = std::to_string(::getpid());
  const auto text = tmp / ("orvik_plan_" + id + ".in2"), design = tmp / ("orvik_plan_" + id + ".csv");
  std::ofstream(text) << "1.8,2,2\nA,0,0\nB,0,100\nA\nB,L,*\nP,L,*\nP,S\nB\nA,L,*\nQ,L,*\n";
  std::ofstream(design) << "P,50,50\n";
  CliRun r = runCli("preanalyse plane " + text.string() + " --design " + design.string());
  // The failure exits with 2, and the message carries the plan's path and the line number.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(text.string() + ":10: 点Q没有设计坐标，无法计算观测值"), std::string::npos) << r.err;

  // Levelling plan: header, benchmark BM1 at 10.0, then four height differences between BM1, P1
  // and P2, each with "*" as its value.
  std::ofstream(text) << "1.0\nBM1,10.0\nBM1,P1,*,1.2\nP1,P2,*,0.8\nP2,BM1,*,1.5\nP1,BM1,*,1.1\n";
  std::ofstream(design) << "P1,12.5\nP2,11.0\n";
  r = runCli("preanalyse level " + text.string() + " --design " + design.string() + " --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  // Only P1 and P2 are new. Four runs become three observations after averaging, and three
  // observations minus two unknown heights leaves the 1 checked below.
  ASSERT_EQ(j.at("points").size(), 2u);
  EXPECT_GT(j["points"][0]["mH"].get<double>(), 0.0);
  EXPECT_EQ(j.at("freedoms"), 1);  // P1→BM1 is averaged with BM1→P1 as its backward run
  std::filesystem::remove(text);
  std::filesystem::remove(design);
}

TEST(PlaneCli, OptionsReachTheReport) {
  struct Case {
    std::string args;
    std::string line;
  };
  // Each option must add its exact line to the report; the match is by whole line through
  // contains.
  const std::vector<Case> cases{
      {"--dist-weight linear", "距离定权方式:A+BS,往返观测距离先平差"},
      {"--no-dist-average", "距离定权方式:√[A×A+BS×BS])"},
      {"--prior dist", "先验权中误差按距离标称误差(1km)确定。"},
      {"--prior 2.5", "先验权中误差按指定值确定。"},
  };
  for (const Case& c : cases) {
    const CliRun r = runCli("adjust plane " + c.args + " " + kExample);
    EXPECT_EQ(r.exitCode, 0) << c.args << r.err;
    EXPECT_TRUE(contains(lines(r.out), c.line)) << c.args << "\n" << r.out;
  }
  // For --helmert only a substring of the report is checked, and the exit code is not.
  const CliRun h = runCli("adjust plane --helmert " + kExample);
  EXPECT_NE(h.out.find("边角观测值按赫尔默特方差估计方法进行匹配,边角方差之差的限差为0.10%,"),
            std::string::npos);
}

TEST(PlaneCli, QuestionsAreAnsweredNoUnlessYesIsGiven) {
  // Stopped before it settled: the results are printed, but the run is no success.
  const CliRun no = runCli("adjust plane --max-iter 1 --iter-limit 0.0000001 " + kExample);
  EXPECT_EQ(no.exitCode, 2);
  EXPECT_NE(no.err.find("example-network.in2: 坐标迭代未收敛，平差结果仅供参考！"), std::string::npos)
      << no.err;
  EXPECT_NE(no.err.find("坐标迭代次数已超过1次，坐标差达到："), std::string::npos) << no.err;
  EXPECT_NE(no.err.find("-> 否"), std::string::npos);
  // With --yes the same question is answered "是" and the run exits 0.
  const CliRun yes = runCli("adjust plane --yes --max-iter 1 --iter-limit 0.0000001 " + kExample);
  EXPECT_EQ(yes.exitCode, 0);
  EXPECT_NE(yes.err.find("-> 是"), std::string::npos) << yes.err;
}

TEST(PlaneCli, BadInputNamesTheFileAndFails) {
  struct Case {
    std::string file;
    std::string message;
  };
  // Each case pairs a data file with a substring that stderr must contain. For missing.in2 only
  // the file name is required.
  const std::vector<Case> cases{
      {kData + "unknown-type.in2", "unknown-type.in2: 6行,观测值类型未知:C,X,45"},
      {kData + "zero-distance.in2", "zero-distance.in2:8: 距离必须大于0:C,S,0"},
      {kData + "no-path.in2", "no-path.in2: 有不能计算出近似坐标的点: D"},
      {kData + "missing.in2", "missing.in2"},
  };
  for (const Case& c : cases) {
    const CliRun r = runCli("adjust plane " + c.file);
    EXPECT_EQ(r.exitCode, 2) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A failing run must not print NaN values to stdout.
    EXPECT_EQ(r.out.find("nan"), std::string::npos);
  }
  // In JSON mode a failure still writes a JSON document, with status -3 when a point has no
  // approximate coordinates.
  const CliRun j = runCli("adjust plane --json " + kData + "no-path.in2");
  EXPECT_EQ(j.exitCode, 2);
  EXPECT_EQ(nlohmann::json::parse(j.out)["status"], -3);
  // --prior rejects a non-number and a negative value with exit code 2.
  EXPECT_EQ(runCli("adjust plane --prior abc " + kExample).exitCode, 2);
  EXPECT_EQ(runCli("adjust plane --prior -1 " + kExample).exitCode, 2);
}

}  // namespace
