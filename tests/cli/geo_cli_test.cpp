// End-to-end runs of orvik-cli geo: CSV in, CSV or report lines out, bad rows named by line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "geodesy/ellipse.h"

namespace orvik {
namespace {

// Factor from degrees to radians for the library calls that check the CLI output.
constexpr double kDeg = kPi / 180.0;
const std::string kData = std::string(ORVIK_TEST_DATA) + "/geo/";

// code stays -1 when the process did not exit normally; out holds stdout split into lines.
struct CliRun {
  int code = -1;
  std::vector<std::string> out;
  std::string err;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs orvik-cli with the arguments given and `input` on stdin.
CliRun geo(const std::string& args, const std::string& input = "") {
  // The counter separates calls within one process, and the process id separates processes.
  static int counter = 0;
  // ctest runs every test in its own process, several at once: the process id keeps them apart.
  const std::string base =
      testing::TempDir() + "orvik_geo_cli_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  {
    std::ofstream in(base + ".in", std::ios::binary);
    in << input;
  }
  // The arguments go to the shell unquoted, so options in `args` are split by the shell; stdin,
  // stdout and stderr are redirected to the three temporary files.
  const std::string cmd = std::string(ORVIK_CLI) + " geo " + args + " < '" + base + ".in' > '" + base +
                          ".out' 2> '" + base + ".err'";
  const int status = std::system(cmd.c_str());
  CliRun r;
  // std::system returns a wait status: WEXITSTATUS gives the exit code only when WIFEXITED holds,
  // otherwise -1 is kept.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = splitBy(slurp(base + ".out"), "\n");
  // Output ending in a newline splits into a last empty field; dropping it makes out.size() equal
  // the number of printed lines.
  if (!r.out.empty() && r.out.back().empty()) r.out.pop_back();
  r.err = slurp(base + ".err");
  for (const char* ext : {".in", ".out", ".err"}) std::remove((base + ext).c_str());
  return r;
}

// Parses each comma field as a number; a field that is not a number records a test failure and
// becomes NAN, so the row keeps its length.
std::vector<double> numbers(const std::string& line) {
  std::vector<double> v;
  for (const std::string& f : splitBy(line, ",")) {
    const auto d = parseFloat(f);
    EXPECT_TRUE(d.has_value()) << line;
    v.push_back(d.value_or(NAN));
  }
  return v;
}

// The output is compared for exact equality with the library projection, so the text must carry
// every digit; the EXPECT_NEAR checks then pin the values themselves.
TEST(GeoCli, ProjectionAtFullPrecision) {
  const CliRun r = geo("bl2xy --ellipsoid 2000 --l0 114", "30,115\n");
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u);
  const std::vector<double> xy = numbers(r.out[0]);
  // A false easting of 500000 matches what the CLI uses when no --y0 is given.
  const coor_2 expect = TEllipse(2000).BL2xy({30 * kDeg, 115 * kDeg}, 114 * kDeg, 500000.0);
  EXPECT_EQ(xy[0], expect.x);  // every digit survives the text
  EXPECT_EQ(xy[1], expect.y);
  EXPECT_NEAR(xy[0], 3320534.436, 0.0005);
  EXPECT_NEAR(xy[1], 596488.748, 0.0005);

  // The inverse is run under the name CGCS2000 and must return the input to within 1e-9 degrees.
  const CliRun back = geo("xy2bl --ellipsoid CGCS2000 --l0 114", r.out[0] + "\n");
  EXPECT_EQ(back.code, 0) << back.err;
  ASSERT_EQ(back.out.size(), 1u);
  const std::vector<double> bl = numbers(back.out[0]);
  EXPECT_NEAR(bl[0], 30.0, 1e-9);
  EXPECT_NEAR(bl[1], 115.0, 1e-9);
}

// --utm is checked against planeprojectType = 1 on the same ellipsoid and meridian.
TEST(GeoCli, ProjectionOptions) {
  TEllipse utm(1984);
  utm.planeprojectType = 1;
  const coor_2 u = utm.BL2xy({30 * kDeg, 115 * kDeg}, 117 * kDeg, 500000.0);
  CliRun r = geo("bl2xy --ellipsoid WGS84 --l0 117 --utm", "30,115\n");
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_EQ(numbers(r.out[0]), (std::vector<double>{u.x, u.y}));

  TEllipse raised(1954);
  // The test expects --height 400 --b0 30.3 to give the same result as changeA(400.0, 30.3), and
  // --ellipsoid 0 the same as TEllipse(1954), with --y0 0.
  raised.changeA(400.0, 30.3);
  const coor_2 h = raised.BL2xy({30.5 * kDeg, 114.25 * kDeg}, 114 * kDeg, 0.0);
  r = geo("bl2xy --ellipsoid 0 --l0 114 --y0 0 --height 400 --b0 30.3", "30.5,114.25\n");
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_EQ(numbers(r.out[0]), (std::vector<double>{h.x, h.y}));
}

// Bad rows are named by file and line while the good rows are still converted; any bad row makes
// the exit code 2. A y of exactly 500000 means the second converted row lies on the central
// meridian.
TEST(GeoCli, BadRowsAreNamedAndTheRestConverted) {
  const CliRun r = geo("bl2xy --ellipsoid 2000 --l0 114 --in " + kData + "bl_rows.csv");
  EXPECT_EQ(r.code, 2);
  ASSERT_EQ(r.out.size(), 3u);
  EXPECT_NE(r.err.find("bl_rows.csv:4: field 2 is not a number: \"abc\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bl_rows.csv:5: too few fields"), std::string::npos) << r.err;
  EXPECT_EQ(numbers(r.out[1])[1], 500000.0);

  // On stdin the rows are named "stdin" and counted from 1: row 1 is 11° from the meridian, row 2
  // has latitude 91, and only row 3 converts.
  const CliRun far = geo("bl2xy --ellipsoid 2000 --l0 114", "30,125\n91,114\n30,114.5\n");
  EXPECT_EQ(far.code, 2);
  EXPECT_EQ(far.out.size(), 1u);
  EXPECT_NE(far.err.find("stdin:1: longitude 125 is more than 6° from the central meridian"),
            std::string::npos);
  EXPECT_NE(far.err.find("stdin:2: latitude 91"), std::string::npos);
}

// The round trip through geocentric coordinates must keep the sign of a western longitude and of a
// southern latitude.
TEST(GeoCli, Geocentric) {
  const CliRun r = geo("blh2xyz --ellipsoid 1984", "30,-75,100\n-33.5,151.25,25\n");
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.size(), 2u);
  const CliRun back = geo("xyz2blh --ellipsoid WGS84", r.out[0] + "\n" + r.out[1] + "\n");
  EXPECT_EQ(back.code, 0) << back.err;
  ASSERT_EQ(back.out.size(), 2u);
  const std::vector<double> w = numbers(back.out[0]), s = numbers(back.out[1]);
  EXPECT_NEAR(w[0], 30.0, 1e-8);
  EXPECT_NEAR(w[1], -75.0, 1e-12);  // west of Greenwich stays west
  EXPECT_NEAR(w[2], 100.0, 1e-4);
  EXPECT_NEAR(s[0], -33.5, 1e-8);
  EXPECT_NEAR(s[1], 151.25, 1e-12);
  EXPECT_NEAR(s[2], 25.0, 1e-4);

  // The centre of the earth has no latitude, so that row is refused and the run ends with status
  // 2.
  const CliRun centre = geo("xyz2blh --ellipsoid 1984", "0,0,0\n");
  EXPECT_EQ(centre.code, 2);
  EXPECT_NE(centre.err.find("stdin:1:"), std::string::npos);
}

// A name the tool does not know, and a number it does not accept as an ellipsoid code, both end
// with status 2 and no output.
TEST(GeoCli, UnknownEllipsoidIsRefused) {
  for (const char* name : {"Bessel", "7"}) {
    const CliRun r = geo(std::string("bl2xy --ellipsoid ") + name + " --l0 114", "30,114\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("unknown ellipsoid name"), std::string::npos) << r.err;
  }
  // "54" is a name (Krassovsky), not an unknown code.
  const CliRun k = geo("bl2xy --ellipsoid 54 --l0 114 --y0 0", "30,114\n");
  // With --y0 0 and a point on the central meridian, x equals the meridian arc length to 30°.
  ASSERT_EQ(k.out.size(), 1u);
  EXPECT_EQ(numbers(k.out[0])[0], TEllipse(1954).meridianArc(30 * kDeg));
}

// Bursa gives 9 output lines and Molodensky 13, the extra ones holding the centre of rotation;
// fit4 gives 6. Fewer than three common points are refused with no output.
TEST(GeoCli, SevenAndFourParameters) {
  const std::string in = "--in " + kData + "common_points.csv";
  CliRun r = geo("fit7 --model bursa " + in);
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.size(), 9u);
  EXPECT_EQ(r.out[0], "布尔莎模型7参数转换结果：");
  EXPECT_EQ(r.out[1].rfind("尺度：4.5", 0), 0u) << r.out[1];
  EXPECT_EQ(r.out[8].rfind("单位权中误差：0.0000m", 0), 0u) << r.out[8];

  r = geo("fit7 --model mb " + in);
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.size(), 13u);
  EXPECT_EQ(r.out[0], "莫洛金斯基模型7参数转换结果：");
  EXPECT_EQ(r.out[1].rfind("尺度：4.5", 0), 0u) << r.out[1];
  EXPECT_EQ(r.out[9], "旋转中心(网重心)坐标：");
  EXPECT_EQ(r.out[10], "Xr=-2257833.3333");

  r = geo("fit4 " + in);
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.size(), 6u);
  EXPECT_EQ(r.out[0], "4参数转换结果:");

  const std::string two = "A,1,2,3,4,5,6\nB,7,8,9,10,11,12\n";
  for (const char* cmd : {"fit7", "fit4"}) {
    r = geo(cmd, two);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("坐标转换的公共点数不足（至少需要3个）!"), std::string::npos) << r.err;
  }
}

TEST(GeoCli, Similarity) {
  // x2 = x1 + 10, y2 = y1 − 20 with a 90° turn about the origin: (x, y) → (−y + 10, x − 20).
  const std::string rows = "P1,100,200,-190,80\nP2,300,250,-240,280\nP3,150,500,-490,130\nbad row\n";
  const CliRun r = geo("similarity", rows);
  EXPECT_EQ(r.code, 2);  // the bad row
  EXPECT_NE(r.err.find("stdin:4: too few fields"), std::string::npos) << r.err;
  ASSERT_EQ(r.out.size(), 8u);
  // Each output row is "name,value"; the second field holds the fitted value.
  EXPECT_NEAR(numbers(splitBy(r.out[0], ",")[1])[0], 10.0, 1e-6);
  EXPECT_EQ(splitBy(r.out[0], ",")[0], "dx");
  EXPECT_NEAR(numbers(splitBy(r.out[1], ",")[1])[0], -20.0, 1e-6);
  // The rotation is printed in radians, so 90° appears as π/2.
  EXPECT_NEAR(numbers(splitBy(r.out[2], ",")[1])[0], kPi / 2, 1e-12);
  EXPECT_NEAR(numbers(splitBy(r.out[3], ",")[1])[0], 0.0, 1e-6);
  EXPECT_EQ(r.out[5].rfind("P1,", 0), 0u);
}

// The expected GCJ-02 values are checked to 1e-12; the way back reaches the WGS-84 input only to
// within 2e-5 degrees.
TEST(GeoCli, Webmap) {
  CliRun r = geo("webmap --from wgs84 --to gcj02", "39.915,116.404\n");
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u);
  const std::vector<double> g = numbers(r.out[0]);
  EXPECT_NEAR(g[0], 39.91640428150164, 1e-12);
  EXPECT_NEAR(g[1], 116.41024449916938, 1e-12);

  r = geo("webmap --from gcj02 --to wgs84", r.out[0] + "\n");
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_NEAR(numbers(r.out[0])[0], 39.915, 2e-5);

  // With --from omitted, a latitude of 90 and a longitude of 200 are both reported as "not a
  // latitude", and only the middle row converts.
  r = geo("webmap --to bd09", "90,116.404\n39.915,116.404\n39.9,200\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out.size(), 1u);
  EXPECT_NE(r.err.find("stdin:1: not a latitude"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stdin:3: not a latitude"), std::string::npos) << r.err;

  // The same system on both sides is refused with status 2 and no output.
  r = geo("webmap --from bd09 --to bd09", "39.915,116.404\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace orvik
