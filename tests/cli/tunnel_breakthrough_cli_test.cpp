// orvik-cli tunnel breakthrough on the tunnel example: the estimate as the core makes it, the XML
// report, and the reasons a bad network file or point is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "../core/projects/tunnel/breakthrough_example.h"
#include "cli_run.h"
#include "projects/tunnel/breakthrough.h"

namespace orvik {
namespace {

using test::runCli;
using test::slurp;

// Ends with a slash, so the example file names below are appended to it directly.
const std::string kDir = std::string(ORVIK_EXAMPLES_DIR) + "/tunnel/";
const std::string kRoad = std::string(ORVIK_EXAMPLES_DIR) + "/road/highway.rd";
// Starts with a space because it is appended straight after the network path. It sets the entrance
// and exit chainages on the road, the breakthrough chainage K14+650, and the two network points
// with their backsights at each portal.
const std::string kPortals =
    " --entrance K13+200 --exit K16+100 --at K14+650 --entrance-point JK1 --entrance-backsight JK2 "
    "--exit-point CK1 --exit-backsight CK2";

// Only the network file differs between invocations. The road project and the portal options stay
// the same, so every case below starts from one shared command.
std::string command(const std::string& net) {
  return "tunnel breakthrough --road " + kRoad + " --net " + net + kPortals;
}

// The CLI result is compared with EXPECT_DOUBLE_EQ against an estimate made in-process from the
// same road, the same network and test::exampleTunnel(). Any change to the CLI's defaults that is
// not mirrored in that example state breaks the exact match.
TEST(TunnelBreakthroughCli, TheExampleEstimateIsTheCoresAndItsReportIsWritten) {
  const std::string xml = testing::TempDir() + "breakthrough.xml";
  const auto r = runCli(command(kDir + "tunnel-control.dat") + " --json -o " + xml);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);

  TunnelRoad road;
  MsgLines out;
  ASSERT_TRUE(road.loadRoadProject(kRoad, out));
  const auto net = ControlNetworkFile::open(kDir + "tunnel-control.dat");
  ASSERT_TRUE(net);
  BreakthroughState s = test::exampleTunnel();
  // The millimetre values and the precision below are only dereferenced after this returns true;
  // the ASSERT stops the test before a failed estimate could leave them unset.
  ASSERT_TRUE(estimateBreakthrough(s, road, &*net, out));
  EXPECT_EQ(j["method"], "rigorous");
  EXPECT_DOUBLE_EQ(j["lateralMm"].get<double>(), *s.lateralMm);
  EXPECT_DOUBLE_EQ(j["longitudinalMm"].get<double>(), *s.longitudinalMm);
  EXPECT_DOUBLE_EQ(j["innerMm"].get<double>(), *s.innerMm);
  EXPECT_DOUBLE_EQ(j["singleTraverseSec"].get<double>(), s.precision->singleSec);
  EXPECT_EQ(j["traversePoints"], s.traverse.size());
  // A tunnel of 2.9 km from a network of 1″ directions: a lateral error of some millimetres.
  EXPECT_GT(*s.lateralMm, 2.0);
  EXPECT_LT(*s.lateralMm, 30.0);

  // The XML report written by -o is reopened. The entrance point name is read through the element
  // path from the root down to the point name.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(xml.c_str()));
  EXPECT_STREQ(doc.first_element_by_path("Orvik隧道贯通预计/洞外误差估算/进口端/引测点/点名").text().get(),
               "JK1");

  // Without --json the same estimate comes out as text. It carries the lateral error label and the
  // header of the inside-tunnel traverse listing.
  const auto text = runCli(command(kDir + "tunnel-control.dat"));
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("横向My="), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("洞内导线：序,点名,X,Y,dy(在贯通面上的投影长度),Rx(到贯通面的距离)"),
            std::string::npos);
}

// Every case must exit with status 2 and name its reason on standard error.
TEST(TunnelBreakthroughCli, RefusesBadNetworkFilesAndPointsWithTheReason) {
  const std::string cut = testing::TempDir() + "cut-network.dat";
  const std::string bytes = slurp(kDir + "tunnel-control.dat");
  // Dropping the last 100 bytes cuts the example network off inside its covariance matrix. The
  // expected message names row 20, so it depends on the example file's layout.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 100);
  struct Case {
    std::string args, message;
  };
  // In order: the truncated network, a backsight point XX that the network lacks, an entrance
  // chainage K1+000 off the centre line, and a --total of 5 that is smaller than the
  // outside-tunnel value.
  const Case cases[] = {
      {command(cut), cut + ": 文件在协方差阵第20行处结束"},
      {"tunnel breakthrough --road " + kRoad + " --net " + kDir +
           "tunnel-control.dat --entrance K13+200 --exit K16+100 --at K14+650 --entrance-point JK1 "
           "--entrance-backsight XX",
       "控制网中没有点XX"},
      {"tunnel breakthrough --road " + kRoad + " --net " + kDir +
           "tunnel-control.dat --entrance K1+000 --exit K16+100 --at K14+650",
       "进口里程“K1+000”不在中线上"},
      {command(kDir + "tunnel-control.dat") + " --total 5", "洞外使用值Mo大于总误差Mq"},
  };
  for (const Case& c : cases) {
    const auto r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// Rebuilds the network file from the example observations with run net-result. It then checks that
// the names and order match the shipped file, the coordinates agree to 1e-6, and every covariance
// block agrees to 1e-12.
TEST(TunnelBreakthroughCli, TheExampleNetworkIsTheAdjustmentOfItsObservations) {
  const std::string fresh = testing::TempDir() + "tunnel-control.dat";
  const auto r = runCli("run " + kDir + "tunnel-control.in2 net-result -o " + fresh);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto a = ControlNetworkFile::open(fresh), b = ControlNetworkFile::open(kDir + "tunnel-control.dat");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->names(), b->names());
  for (std::size_t i = 0; i < a->size(); ++i) {
    EXPECT_NEAR(a->coordinates(i).x, b->coordinates(i).x, 1e-6);
    EXPECT_NEAR(a->coordinates(i).y, b->coordinates(i).y, 1e-6);
    // Each pair of points (i, k) has its own block of four entries, so all size × size blocks are
    // compared, not only the diagonal.
    for (std::size_t k = 0; k < a->size(); ++k)
      for (std::size_t e = 0; e < 4; ++e)
        EXPECT_NEAR((*a->covarianceBlock(i, k))[e], (*b->covarianceBlock(i, k))[e], 1e-12);
  }
}

}  // namespace
}  // namespace orvik
