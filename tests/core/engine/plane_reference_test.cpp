// The plane networks of the reference folder, adjusted by an independent program, against ours.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "base/text_helpers.h"
#include "engine/plane_net_adjust.h"

#include "../reference_result.h"
#include "projects/networks/network_reports.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

using test::readReference;
using test::Reference;

TStringList readLines(const fs::path& p) {
  std::ifstream in(p);
  TStringList lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Networks whose points our approximation cannot place: distances alone on two known points fit
// on either side of the line through them equally well (the text can tell the side by a "B" line).
const std::set<std::string> kUnplaceable{"krumm-2D-Benning82_Distance_fix",
                                         "krumm-2D-Ghilani14_5_Distance_fix"};

// Every plane network of the reference folder; a missing folder fails the test.
std::vector<fs::path> planeNetworks() {
  std::vector<fs::path> out;
  const fs::path dir(ORVIK_REFERENCE_DIR);
  EXPECT_TRUE(fs::is_directory(dir)) << "no reference networks at " << ORVIK_REFERENCE_DIR;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".IN2") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

double sigmaTolerance(const Reference& r) {
  // The reference's own notes: σ0 agrees to 1e-5 relative, 5e-4 where m0'/m0 is tiny.
  return std::stod(r.meta.at("sigma0_ratio")) < 0.01 ? 1e-3 : 1e-4;
}

TEST(PlaneReference, EveryLineItsOwnObservation) {
  const auto nets = planeNetworks();
  ASSERT_FALSE(nets.empty());
  int compared = 0;
  for (const fs::path& p : nets) {
    const std::string name = p.stem().string();
    SCOPED_TRACE(name);
    const Reference ref = readReference(fs::path(p).replace_extension(".ref.csv"));
    TplaneNetAdjust net(readLines(p));
    net.distAverage = false;
    net.adjust();
    if (kUnplaceable.count(name)) {
      EXPECT_EQ(net.adjustStatus, kNotEnoughData);
      EXPECT_EQ(problemLines(net).front(), "有不能计算出近似坐标的点:");
      continue;
    }
    ASSERT_EQ(net.adjustStatus, 1) << joinTexts(networkReport(net), "\n");
    EXPECT_EQ(std::to_string(net.freedoms), ref.meta.at("dof_expected"));
    if (net.freedoms > 0) {
      const double s0 = std::stod(ref.meta.at("sigma0_expected"));
      EXPECT_NEAR(net.postUnitWeight / s0, 1.0, sigmaTolerance(ref));
    }
    for (int i = 0; i < net.sumunknownpoint; ++i) {
      const std::string& n = net.netPnts[std::size_t(i)];
      ASSERT_TRUE(ref.points.count(n)) << n;
      EXPECT_NEAR(net.coor(i).x, ref.points.at(n).x, 1e-5) << n;  // 0.01 mm
      EXPECT_NEAR(net.coor(i).y, ref.points.at(n).y, 1e-5) << n;
    }
    ++compared;
  }
  EXPECT_GE(compared, 30);
}

TEST(PlaneReference, DistancesFromBothEndsCombinedFirst) {
  const auto nets = planeNetworks();
  ASSERT_FALSE(nets.empty());
  int compared = 0;
  for (const fs::path& p : nets) {
    const std::string name = p.stem().string();
    const Reference ref = readReference(fs::path(p).replace_extension(".ref.csv"));
    const auto dof = ref.meta.find("dof_expected_merged");
    if (kUnplaceable.count(name) || dof == ref.meta.end() || dof->second == "n/a") continue;
    SCOPED_TRACE(name);
    TplaneNetAdjust net(readLines(p));
    net.adjust();
    ASSERT_EQ(net.adjustStatus, 1);
    EXPECT_EQ(std::to_string(net.freedoms), dof->second);
    if (net.freedoms > 0) {
      EXPECT_NEAR(net.postUnitWeight / std::stod(ref.meta.at("sigma0_expected_merged")), 1.0,
                  sigmaTolerance(ref));
    }
    for (int i = 0; i < net.sumunknownpoint; ++i) {
      const std::string& n = net.netPnts[std::size_t(i)];
      EXPECT_NEAR(net.coor(i).x, ref.points.at(n).x, 1e-5) << n;
      EXPECT_NEAR(net.coor(i).y, ref.points.at(n).y, 1e-5) << n;
    }
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// Directions that fit almost exactly drive the Helmert components apart until the weights no
// longer solve: the matching then ends with the weights of the last solution.
TEST(PlaneReference, HelmertMatchingEndsBeforeTheWeightsBreakTheSolution) {
  const fs::path p = fs::path(ORVIK_REFERENCE_DIR) / "bug-2019-08-13-traverse-knin_male.IN2";
  ASSERT_TRUE(fs::exists(p)) << p;
  const Reference ref = readReference(fs::path(p).replace_extension(".ref.csv"));
  TplaneNetAdjust net(readLines(p));
  net.HelmertIterate = true;
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1) << joinTexts(networkReport(net), "\n");
  EXPECT_GT(net.helmertSteps, 0);
  // Other weights than the reference's: within a few millimetres of its points.
  for (int i = 0; i < net.sumunknownpoint; ++i) {
    const std::string& n = net.netPnts[std::size_t(i)];
    EXPECT_NEAR(net.coor(i).x, ref.points.at(n).x, 0.01) << n;
    EXPECT_NEAR(net.coor(i).y, ref.points.at(n).y, 0.01) << n;
  }
}

// The sparse solver against the dense reference solver on every network both can adjust:
// coordinates to 1e-6 m, σ̂0 to 1e-9, and the point cofactors alike. The dense solver is cubic in
// the unknowns; the one network of several hundred points (a minute under the sanitizers) is
// checked against the reference results above and left out here.
constexpr int kDenseComparisonPointLimit = 300;

TEST(PlaneReference, SparseAndDenseSolversAgree) {
  const auto nets = planeNetworks();
  ASSERT_FALSE(nets.empty());
  int compared = 0;
  for (const fs::path& p : nets) {
    const std::string name = p.stem().string();
    if (kUnplaceable.count(name)) continue;
    SCOPED_TRACE(name);
    TplaneNetAdjust sparse(readLines(p)), dense(readLines(p));
    sparse.distAverage = dense.distAverage = false;
    dense.useDenseSolver = true;
    sparse.adjust();
    if (sparse.sumunknownpoint > kDenseComparisonPointLimit) continue;
    dense.adjust();
    ASSERT_EQ(sparse.adjustStatus, 1);
    ASSERT_EQ(dense.adjustStatus, 1);
    EXPECT_NEAR(sparse.postUnitWeight, dense.postUnitWeight, 1e-9);
    for (int i = 0; i < sparse.sumunknownpoint; ++i) {
      EXPECT_NEAR(sparse.coor(i).x, dense.coor(i).x, 1e-6);
      EXPECT_NEAR(sparse.coor(i).y, dense.coor(i).y, 1e-6);
      for (int k = 2 * i; k < 2 * i + 2; ++k)
        EXPECT_NEAR(sparse.coordinateCofactor(k, k), dense.coordinateCofactor(k, k),
                    1e-9 * std::max(1.0, dense.coordinateCofactor(k, k)));
    }
    ++compared;
  }
  EXPECT_GE(compared, 30);
}

}  // namespace
}  // namespace orvik
