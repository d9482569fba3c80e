#include "engine/gps_net_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "projects/networks/network_reports.h"

namespace orvik {
namespace {

// A small 3-D network with exact vectors: three known points, four new ones.
struct Truth {
  std::string name;
  double x, y, z;
};
const Truth kPoints[] = {
    {"K1", -1331580.4775, 5327801.2956, 3233901.1936}, {"K2", -1338290.4289, 5323710.1796, 3237813.2327},
    {"K3", -1342912.0820, 5327071.3315, 3230425.3279}, {"N1", -1334917.9934, 5325860.1602, 3235701.3127},
    {"N2", -1337484.1664, 5326675.6370, 3233305.2265}, {"N3", -1334844.0354, 5328246.4491, 3231829.9065},
    {"N4", -1340337.4464, 5323874.7927, 3236708.7941}};
const std::pair<int, int> kVectors[] = {{0, 3}, {0, 5}, {3, 5}, {3, 4}, {4, 5}, {1, 3},
                                        {1, 6}, {6, 4}, {2, 4}, {5, 2}, {6, 2}, {0, 4}};

std::string num(double v) { return fmtFixed(v, 4); }

// The text of the network; `known` points get coordinate lines, `blunder` (m) is added to ΔX of
// the vector with that index, `noise` shifts each vector by a few millimetres in a fixed pattern.
TStringList network3d(int known, int blunderVector = -1, double blunder = 0.0, bool noise = true,
                      const std::string& options = "0,0") {
  TStringList t{"5,1", "", "", options, "", ""};
  for (int i = 0; i < known; ++i)
    t.push_back(kPoints[i].name + "," + num(kPoints[i].x) + "," + num(kPoints[i].y) + "," +
                num(kPoints[i].z));
  int k = 0;
  for (auto [a, b] : kVectors) {
    const Truth &p = kPoints[a], &q = kPoints[b];
    const double n = noise ? 0.002 * std::sin(1.7 * k + 0.3) : 0.0;
    const double dx = q.x - p.x + n + (k == blunderVector ? blunder : 0.0);
    const double dy = q.y - p.y - n / 2, dz = q.z - p.z + n / 3;
    t.push_back(p.name + "," + q.name + "," + num(dx) + "," + num(dy) + "," + num(dz) +
                ",0.09,0.09,0.09,0.02,-0.01,-0.03,S" + std::to_string(k / 3 + 1));
    ++k;
  }
  return t;
}

std::map<std::string, coor_3> adjusted(const GpsNetwork3D& net) {
  std::map<std::string, coor_3> out;
  for (int i = 0; i < net.pntSum; ++i) out[net.netPnts[static_cast<std::size_t>(i)]] = net.point(i);
  return out;
}

TEST(Gps3d, ExactVectorsGiveTheTrueCoordinates) {
  GpsNetwork3D net(network3d(3, -1, 0.0, false));
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  EXPECT_EQ(net.unknownPointSum, 4);
  EXPECT_EQ(net.surveySum, 36);
  EXPECT_EQ(net.freedoms, 36 - 12);
  EXPECT_EQ(net.sessions, (TStringList{"S1", "S2", "S3", "S4"}));
  const auto pts = adjusted(net);
  for (const Truth& t : kPoints) {
    EXPECT_NEAR(pts.at(t.name).x, t.x, 1e-6) << t.name;
    EXPECT_NEAR(pts.at(t.name).y, t.y, 1e-6) << t.name;
    EXPECT_NEAR(pts.at(t.name).z, t.z, 1e-6) << t.name;
  }
  // σ0 from "5,1": √(5² + 1²) mm at 1 km, in cm.
  EXPECT_NEAR(net.priorUnitWeight, std::sqrt(26.0) / 10, 1e-15);
  const TStringList netReport = networkReport(net);
  EXPECT_EQ(netReport[0], "网精度：5.00mm + 1.00ppm");
  EXPECT_EQ(netReport[1], "弦长误差计算方式：√[A×A+BS×BS]");
  EXPECT_EQ(netReport[2], "控制点总数:7 = 已知点总数:3 + 未知点总数:4");
  EXPECT_EQ(netReport[3], "三维基线向量观测数量:12条");
  EXPECT_EQ(netReport[4], "观测值总数:36 - 未知数总数:12 + 条件总数:0 = 自由度:24");
}

TEST(Gps3d, PrecisionLineForms) {
  struct Case {
    std::string line;
    int distanceErrorForm;
    double sigma0Cm, aR, bR;
  };
  const Case cases[] = {{"5,1", 0, std::sqrt(26.0) / 10, 5, 1},
                        {"5,1", 1, 0.6, 5, 1},
                        {"5,1,3", 0, 0.3, 5, 1},
                        {"5,1,2,0.5", 0, std::sqrt(26.0) / 10, 2, 0.5},
                        {"5,1,2,0.5,8", 0, 0.8, 2, 0.5}};
  for (const Case& c : cases) {
    TStringList t = network3d(3);
    t[0] = c.line;
    GpsNetwork3D net(t);
    net.distanceErrorForm = static_cast<std::uint8_t>(c.distanceErrorForm);
    net.prepareAdjust();
    EXPECT_NEAR(net.priorUnitWeight, c.sigma0Cm, 1e-15) << c.line;
    EXPECT_EQ(net.vectorA, c.aR) << c.line;
    EXPECT_EQ(net.vectorB, c.bR) << c.line;
  }
}

TEST(Gps3d, ScaleAndRotationsAreSwitchedByKnownPoints) {
  GpsNetwork3D two(network3d(2, -1, 0.0, true, "1,1"));
  two.adjust();
  ASSERT_EQ(two.adjustStatus, 1);
  EXPECT_FALSE(two.estimateRotations);
  EXPECT_TRUE(two.estimateScale);
  EXPECT_EQ(two.unknwnsum, 3 * 5 + 1);

  // A scale of 10 ppm put into every vector is found again with three known points.
  TStringList scaled = network3d(3, -1, 0.0, false, "1,1");
  for (std::size_t i = 9; i < scaled.size(); ++i) {
    TStringList f = splitBy(scaled[i], ",");
    for (int c = 2; c < 5; ++c)
      f[static_cast<std::size_t>(c)] = fmtFixed(textToFloat(f[static_cast<std::size_t>(c)]) * (1 - 10e-6), 4);
    scaled[i] = joinTexts(f, ",");
  }
  GpsNetwork3D three(scaled);
  three.adjust();
  ASSERT_EQ(three.adjustStatus, 1);
  EXPECT_TRUE(three.estimateRotations);
  // The scale column maps the computed vector onto the observed one: shorter vectors, −10 ppm.
  EXPECT_NEAR(three.scalePpm(), -10.0, 0.1);
  EXPECT_NEAR(three.rotationsSec().x, 0.0, 0.01);
  const TStringList threeReport = networkReport(three);
  EXPECT_EQ(threeReport[4], "平差时加上未知数比例缩放参数、旋转参数");
}

TEST(Gps3d, FreeNetworkIsHeldAtItsLastPoint) {
  GpsNetwork3D net(network3d(0, -1, 0.0, false));
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  EXPECT_EQ(net.netPnts.back(), "N4");
  EXPECT_EQ(net.unknownPointSum, 6);
  const coor_3 last = net.point(net.pntSum - 1);
  EXPECT_EQ(last.x, 0.0);
  const coor_3 k1 = net.point(0);  // K1, relative to N4
  EXPECT_NEAR(k1.x, kPoints[0].x - kPoints[6].x, 1e-6);
}

TEST(Gps3d, ShortLinesAndDefaultCovariance) {
  TStringList t = network3d(3);
  t.push_back("N1,N4,-5419.4530,-1985.3675,1007.4814");  // no session, no covariance
  GpsNetwork3D net(t);
  net.prepareAdjust();
  ASSERT_EQ(net.adjustStatus, 0);
  const GpsVector3D& v = net.vectors.back();
  const double s = std::sqrt(5419.4530 * 5419.4530 + 1985.3675 * 1985.3675 + 1007.4814 * 1007.4814);
  const double sigmaCm = (5 + 1 * s / 1000) / (10 * std::sqrt(3.0));
  EXPECT_NEAR(v.cxx, sigmaCm * sigmaCm, 1e-12);
  EXPECT_EQ(v.cxy, 0.0);
  EXPECT_EQ(v.session, -1);

  TStringList bad = network3d(3);
  bad.push_back("N1,N4,-5419.4530");
  GpsNetwork3D broken(bad);
  broken.adjust();
  EXPECT_EQ(broken.adjustStatus, -3);
  ASSERT_EQ(broken.inputProblems.size(), 1u);
  EXPECT_EQ(broken.inputProblems[0].line, static_cast<int>(bad.size()));
}

TEST(Gps3d, BadInputStatusAndMessages) {
  TStringList covText = network3d(3);
  covText[8] = "K1,N3,1,2,3,0.09,x,0.09,0,0,0,S1";
  TStringList singular = network3d(3);
  singular[8] = "K1,N3,1,2,3,1,1,1,1,1,1,S1";  // rank one
  TStringList precision = network3d(3);
  precision[0] = "five";
  TStringList zeroLength = network3d(3);
  zeroLength[0] = "0,1";
  zeroLength.push_back("N1,N4,0,0,0,S9");  // a = 0 and S = 0: no precision
  TStringList unconnected = network3d(3);
  unconnected.push_back("X1,X2,1,1,1,S9");
  struct Case {
    const char* name;
    TStringList text;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"covariance", covText, -3, "第9行:协方差“x”不是数值"},
      {"singular", singular, -1, "第9行:基线K1-N3的协方差阵不正定（奇异），无法定权"},
      {"precision", precision, -3, "第1行:精度行应为 a(mm),b(ppm)[,σ0(mm)] 或 a,b,aR,bR[,σ0(mm)]"},
      {"zero length", zeroLength, -1, "第22行:基线N1-N4的协方差阵不正定（奇异），无法定权"},
      {"unconnected", unconnected, -3, "X2"},
  };
  for (const Case& c : cases) {
    GpsNetwork3D net(c.text);
    net.adjust();
    EXPECT_EQ(net.adjustStatus, c.status) << c.name;
    EXPECT_EQ(problemLines(net).back(), c.message) << c.name;
    // The report of a stopped network is written without fault.
    EXPECT_FALSE(networkReport(net).empty()) << c.name;
  }
}

TEST(Gps2d, KnownPointsVectorsAndSwitches) {
  TStringList t{"5,1", "BL network",          "-",
                "1,1", "K1,30.1530,104.0000", "N1,K1,0.0030,0.0045,2e-15,3e-15,1e-16"};
  GpsNetwork2D net(t);
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  EXPECT_NEAR(net.point(1).x, 30.2583333333333, 1e-12);
  EXPECT_EQ(net.point(1).y, 104.0);
  EXPECT_FALSE(net.estimateRotations);
  EXPECT_FALSE(net.estimateScale);
  EXPECT_EQ(net.vectors[0].cBB, 2e-15);
  EXPECT_EQ(net.vectors[0].session, -1);
  EXPECT_TRUE(net.sessions.empty());
  EXPECT_NEAR(net.point(0).x, 30.2583333333333 - dmsToDeg(0.003), 1e-12);
  EXPECT_NEAR(net.point(0).y, 104.0 - dmsToDeg(0.0045), 1e-12);
  const TStringList netReport = networkReport(net);
  EXPECT_EQ(netReport[1], "弦长误差计算方式：√[A×A+BS×BS])");
  EXPECT_EQ(netReport[3], "二维基线向量观测数量:1条");
}

TEST(Gps2d, DefaultCovarianceIsTheVectorPrecisionInDegrees) {
  // Two exact vectors of about 1 km to one new point: σ̂0 is 0 and the variances follow a + b·S.
  TStringList t{"5,1",
                "BL network",
                "-",
                "0,0",
                "K1,30.0000,104.0000",
                "K2,30.0100,104.0000",
                "K1,N1,0.0032,0.0020,S1",
                "K2,N1,-0.0028,0.0020,S1"};
  GpsNetwork2D net(t);
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  const GpsVector2D& v = net.vectors[0];
  const double degPerM = 180.0 / (kPi * 6371000.0);
  const double sB = dmsToDeg(0.0032) / degPerM, sL = dmsToDeg(0.0020) / degPerM * std::cos(30.0 * kPi / 180);
  const double m = (5 + std::hypot(sB, sL) / 1000) / std::sqrt(2.0);
  EXPECT_NEAR(std::sqrt(v.cBB) / degPerM * 1000, m, 1e-9);
  EXPECT_NEAR(std::sqrt(v.cLL) / degPerM * 1000 * std::cos(30.0 * kPi / 180), m, 1e-9);
  EXPECT_EQ(net.ErrUnit, "mm");
}

TEST(Gps2d, NoKnownPointIsReported) {
  GpsNetwork2D net(
      TStringList{"5,1", "BL network", "-", "0,0", "A,B,0.0030,0.0045,S1", "B,C,0.0030,0.0045,S1"});
  net.adjust();
  EXPECT_EQ(net.adjustStatus, -3);
  ASSERT_FALSE(net.inputProblems.empty());
  EXPECT_EQ(net.inputProblems[0].message, "没有已知点：二维网需要至少一个已知点的经纬度");
  const TStringList netReport = networkReport(net);
  EXPECT_NE(std::find(netReport.begin(), netReport.end(), "数据不足无法计算"), netReport.end());
}

// Robust estimation: a 5 cm blunder on one vector is found by every scheme and its effect removed.
TEST(Gps3dRobust, EverySchemeFindsTheBlunder) {
  GpsNetwork3D clean(network3d(3));
  clean.adjust();
  ASSERT_EQ(clean.adjustStatus, 1);
  const auto reference = adjusted(clean);

  GpsNetwork3D plain(network3d(3, 3, 0.05));
  plain.adjust();
  double plainShift = 0.0;
  for (const auto& [name, p] : adjusted(plain))
    plainShift = std::max(plainShift, std::fabs(p.x - reference.at(name).x));
  ASSERT_GT(plainShift, 0.005);

  const char* names[] = {"等价方差-协方差法", "丹麦法", "Huber函数法", "IGG方案", "残差和最小法"};
  for (std::uint8_t scheme = 0; scheme < 5; ++scheme) {
    GpsNetwork3D net(network3d(3, 3, 0.05));
    net.blunderType = scheme;
    net.adjustRobust(scheme == 0 ? 2.0 : 1.5);
    ASSERT_EQ(net.adjustStatus, 1) << int(scheme);
    double shift = 0.0;
    for (const auto& [name, p] : adjusted(net))
      shift = std::max(shift, std::fabs(p.x - reference.at(name).x));
    EXPECT_LT(shift, plainShift / 3) << int(scheme);
    // ΔX of vector 3 (N1-N2, row 9) carries the blunder: its variance grew most.
    std::size_t worst = 0;
    for (std::size_t i = 0; i < net.variances.size(); ++i)
      if (net.variances[i] / net.firstVariances[i] > net.variances[worst] / net.firstVariances[worst])
        worst = i;
    EXPECT_EQ(worst, 9u) << int(scheme);
    const TStringList netReport = networkReport(net);
    const std::string head = std::string("按") + names[scheme] + "稳健估计(粗差剔除阀值：";
    const auto it = std::find_if(netReport.begin(), netReport.end(),
                                 [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    ASSERT_NE(it, netReport.end()) << int(scheme);
    EXPECT_NE(it->find("个可能存在粗差的观测值进行了方差修正:"), std::string::npos);
    EXPECT_NE(std::find_if(it, netReport.end(),
                           [](const std::string& l) { return l.find("N1-N2,DX=") != std::string::npos; }),
              netReport.end())
        << int(scheme);
  }
}

TEST(Gps3dRobust, CorrelationsAreKeptWhileVariancesChange) {
  GpsNetwork3D net(network3d(3, 4, 0.05));
  net.blunderType = 0;
  net.adjustRobust(2.0);
  ASSERT_EQ(net.adjustStatus, 1);
  // Rows 12-14 are the blundered vector; its ΔX variance changed, the correlation with ΔY did not.
  const double r0 = 0.02 / 0.09;
  ASSERT_EQ(net.correlatedRows.size(), 12u);
  EXPECT_EQ(net.correlatedRows[4].first, 12);
  EXPECT_NEAR(net.correlatedRows[4].correlation[1], r0, 1e-12);
  EXPECT_GT(net.variances[12], 0.09);
  // The weight block of the vector is σ0²·C⁻¹ of the changed covariance: C·W = σ0²·I.
  const double s = std::sqrt(net.variances[12] * net.variances[13]) * r0;
  const auto& w = net.model.blocks()[4].weight;
  const double s2 = net.priorUnitWeight * net.priorUnitWeight;
  EXPECT_NEAR(net.variances[12] * w[0] + s * w[3] +
                  (-0.01 / 0.09) * std::sqrt(net.variances[12] * net.variances[14]) * w[6],
              s2, 1e-9 * s2);
}

// A strip of `points` points, each tied by vectors to the two before it, with three known points
// (both ends and the second); the vectors carry a few millimetres of noise in a fixed pattern.
TStringList strip3d(int points) {
  TStringList t{"5,1", "", "", "0,0", "", ""};
  auto position = [](int i) {
    return coor_3{-1331580.0 + 300.0 * i + 40.0 * std::sin(0.7 * i),
                  5327801.0 + 40.0 * i + 30.0 * std::cos(1.3 * i),
                  3233901.0 - 150.0 * i + 20.0 * std::sin(2.1 * i)};
  };
  for (int k : {0, 1, points - 1}) {
    const coor_3 p = position(k);
    t.push_back("P" + std::to_string(k) + "," + num(p.x) + "," + num(p.y) + "," + num(p.z));
  }
  int k = 0;
  for (int i = 1; i < points; ++i)
    for (int back = 1; back <= std::min(i, 2); ++back, ++k) {
      const coor_3 a = position(i - back), b = position(i);
      const double n = 0.003 * std::sin(1.7 * k + 0.3);
      t.push_back("P" + std::to_string(i - back) + ",P" + std::to_string(i) + "," + num(b.x - a.x + n) + "," +
                  num(b.y - a.y - n / 2) + "," + num(b.z - a.z + n / 3) +
                  ",0.09,0.09,0.09,0.02,-0.01,-0.03,S" + std::to_string(k / 3 + 1));
    }
  return t;
}

// Adjusts one network with the sparse core and its copy with the dense reference.
template <class Network>
void adjustWithBothSolvers(Network& sparse, Network& dense) {
  dense.useDenseSolver = true;
  sparse.adjust();
  dense.adjust();
  ASSERT_EQ(sparse.adjustStatus, 1);
  ASSERT_EQ(dense.adjustStatus, 1);
  EXPECT_NEAR(sparse.postUnitWeight, dense.postUnitWeight, 1e-9);
}

// The sparse core and the dense reference agree, with scale and rotations, in 3-D and 2-D.
TEST(GpsSolvers, SparseAndDenseAgree) {
  TStringList three = strip3d(40);
  three[3] = "1,1";
  GpsNetwork3D sparse(three), dense(three);
  adjustWithBothSolvers(sparse, dense);
  EXPECT_TRUE(sparse.estimateScale && sparse.estimateRotations);
  EXPECT_GT(sparse.freedoms, 0);
  for (int i = 0; i < sparse.pntSum; ++i) {
    EXPECT_NEAR(sparse.point(i).x, dense.point(i).x, 1e-6);
    EXPECT_NEAR(sparse.point(i).y, dense.point(i).y, 1e-6);
    EXPECT_NEAR(sparse.point(i).z, dense.point(i).z, 1e-6);
  }
  EXPECT_NEAR(sparse.scalePpm(), dense.scalePpm(), 1e-6);

  const TStringList two{"5,1",
                        "BL network",
                        "-",
                        "1,1",
                        "K1,30.0000,104.0000",
                        "K2,30.0100,104.0200",
                        "K1,N1,0.0032,0.0020,S1",
                        "K2,N1,-0.0028,-0.0140,S1",
                        "N1,N2,0.0015,0.0031,S2",
                        "K1,N2,0.0047,0.0051,S2",
                        "K2,N2,-0.0013,-0.0109,S2"};
  GpsNetwork2D sparse2(two), dense2(two);
  adjustWithBothSolvers(sparse2, dense2);
  for (int i = 0; i < sparse2.pntSum; ++i) {
    EXPECT_NEAR(sparse2.point(i).x, dense2.point(i).x, 1e-11);  // degrees: 1e-11° ≈ 1 µm
    EXPECT_NEAR(sparse2.point(i).y, dense2.point(i).y, 1e-11);
  }
}

// Thousands of points adjust in linear memory (the n × n covariance of 9,000 rows alone would be
// 650 MB) and come out where the vectors put them.
TEST(GpsSolvers, LargeStripAdjusts) {
  const int points = 3000;
  GpsNetwork3D net(strip3d(points));
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  EXPECT_EQ(net.surveySum, 3 * (2 * points - 3));
  EXPECT_EQ(net.unknwnsum, 3 * (points - 3));
  EXPECT_LT(net.postUnitWeight, 1.0);
  const int middle = net.pointIndex("P1500");
  ASSERT_GE(middle, 0);
  EXPECT_NEAR(net.point(middle).x, -1331580.0 + 300.0 * 1500 + 40.0 * std::sin(0.7 * 1500), 0.05);
}

// A rotation about the line of three collinear known points is not determined by the vectors:
// the failure names what is undetermined and nothing is moved by a broken solution.
TEST(GpsSolvers, UndeterminedUnknownIsNamed) {
  TStringList t{"5,1", "", "", "1,0", "", ""};
  t.push_back("K1,1000.0000,2000.0000,3000.0000");
  t.push_back("K2,1100.0000,2200.0000,3300.0000");
  t.push_back("K3,1300.0000,2600.0000,3900.0000");
  t.push_back("K1,K2,100.0000,200.0000,300.0000,0.09,0.09,0.09,0,0,0,S1");
  t.push_back("K2,K3,200.0000,400.0000,600.0000,0.09,0.09,0.09,0,0,0,S1");
  t.push_back("K1,N1,50.0000,-20.0000,10.0000,0.09,0.09,0.09,0,0,0,S1");
  t.push_back("K3,N1,-250.0000,-620.0000,-890.0000,0.09,0.09,0.09,0,0,0,S1");
  GpsNetwork3D net(t);
  net.adjust();
  EXPECT_EQ(net.adjustStatus, -1);
  ASSERT_EQ(net.problem.kind, NetworkProblemKind::undeterminedUnknown);
  const std::string undetermined = problemLines(net).back();
  EXPECT_TRUE(undetermined == "N1" || undetermined == "旋转参数") << undetermined;
  EXPECT_EQ(net.problem.rotationUndetermined, undetermined == "旋转参数");
  EXPECT_EQ(net.point(0).x, 1000.0 + 50.0);
}

}  // namespace
}  // namespace orvik
