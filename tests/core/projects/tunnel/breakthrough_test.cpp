// The breakthrough-error estimate: the outside error (rigorous against the hand propagation and
// the approximate formula), the network result file, the inside traverse and the report.
#include "projects/tunnel/breakthrough.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>

#include "base/angles.h"
#include "breakthrough_example.h"
#include "projects/tunnel/breakthrough_report.h"
#include "shell/net_result_file.h"

namespace orvik {
namespace {

// Road loaded by the BreakthroughOnTheRoad fixture; ORVIK_EXAMPLES_DIR has to be defined at build
// time for this line to compile.
const std::string kRoad = std::string(ORVIK_EXAMPLES_DIR) + "/road/highway.rd";

std::string tempFile(const std::string& name) { return testing::TempDir() + name; }

// A network result file of the points with a covariance given in m².
std::string writeNetwork(const std::string& file, const std::vector<std::string>& names,
                         const std::vector<coor_2>& xy, const std::vector<std::vector<double>>& q) {
  // saveNetData takes the coordinates as separate x and y vectors; a failed write fails the test
  // through EXPECT_TRUE, yet the path is still returned.
  std::vector<double> x, y;
  for (const coor_2& c : xy) {
    x.push_back(c.x);
    y.push_back(c.y);
  }
  std::string error;
  const std::string path = tempFile(file);
  EXPECT_TRUE(saveNetData(path, names, x, y, q, 1.0, &error)) << error;
  return path;
}

// Covariance of 2n rows with σ² on the x and y diagonal entries of each point and zero elsewhere:
// sigmas {0.01, 0.02} give diag(1e-4, 1e-4, 4e-4, 4e-4).
std::vector<std::vector<double>> diagonal(const std::vector<double>& sigmas) {
  std::vector<std::vector<double>> q(2 * sigmas.size(), std::vector<double>(2 * sigmas.size()));
  for (std::size_t i = 0; i < sigmas.size(); ++i)
    q[2 * i][2 * i] = q[2 * i + 1][2 * i + 1] = sigmas[i] * sigmas[i];
  return q;
}

// The Jacobian rows of the exit-side minus the entrance-side position of G, written out from the
// formula, and A·Q·Aᵀ by plain loops.
std::array<double, 4> handPropagation(const std::array<coor_2, 4>& pts, coor_2 g,
                                      const std::vector<double>& q) {
  const coor_2 p1 = pts[0], b1 = pts[1], p2 = pts[2], b2 = pts[3];
  const double F = std::hypot(b1.x - p1.x, b1.y - p1.y), H = std::hypot(b2.x - p2.x, b2.y - p2.y);
  const double J = std::atan2(b1.y - p1.y, b1.x - p1.x), I = std::atan2(b2.y - p2.y, b2.x - p2.x);
  const double dY1 = g.y - p1.y, dX1 = g.x - p1.x, dY2 = g.y - p2.y, dX2 = g.x - p2.x;
  // Row 0 is the x and row 1 the y of the difference; the eight columns are the x and y of P1, B1,
  // P2, B2, matching the row-major 8 × 8 layout of q.
  const double a[2][8] = {
      {dY1 * std::sin(J) / F - 1, -dY1 * std::cos(J) / F, -dY1 * std::sin(J) / F, dY1 * std::cos(J) / F,
       1 - dY2 * std::sin(I) / H, dY2 * std::cos(I) / H, dY2 * std::sin(I) / H, -dY2 * std::cos(I) / H},
      {-dX1 * std::sin(J) / F, dX1 * std::cos(J) / F - 1, dX1 * std::sin(J) / F, -dX1 * std::cos(J) / F,
       dX2 * std::sin(I) / H, 1 - dX2 * std::cos(I) / H, -dX2 * std::sin(I) / H, dX2 * std::cos(I) / H}};
  // d holds A·Q·Aᵀ row-major: d[0] is xx, d[1] and d[2] the two cross terms, d[3] yy.
  std::array<double, 4> d{};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
          d[std::size_t(2 * r + c)] += a[r][i] * q[std::size_t(8 * i + j)] * a[c][j];
  return d;
}

// G carried from a portal: the angle from the backsight and the distance kept as designed.
coor_2 carried(coor_2 p, coor_2 b, coor_2 g, coor_2 pMoved, coor_2 bMoved) {
  // The angle at the portal from backsight to G and the portal-to-G distance are kept, so moving
  // portal or backsight swings and shifts G rigidly; G carried from each end separately differs by
  // the breakthrough error.
  const double angle = std::atan2(g.y - p.y, g.x - p.x) - std::atan2(b.y - p.y, b.x - p.x);
  const double d = std::hypot(g.x - p.x, g.y - p.y);
  const double az = std::atan2(bMoved.y - pMoved.y, bMoved.x - pMoved.x) + angle;
  return {pMoved.x + d * std::cos(az), pMoved.y + d * std::sin(az)};
}

TEST(BreakthroughOuterError, RigorousEqualsHandPropagationAndTheCarriedPointsDerivative) {
  const std::array<coor_2, 4> pts{coor_2{3000.0, 5000.0}, coor_2{2650.0, 5180.0}, coor_2{4450.0, 6320.0},
                                  coor_2{4700.0, 6010.0}};
  const coor_2 g{3720.0, 5700.0};
  const double alpha = dmsToRad(132.2510);
  // A full symmetric positive definite covariance (m²): L·Lᵀ of a lower-triangular L in mm.
  std::vector<double> L(64, 0.0), q(64, 0.0);
  // L has diagonal 4 to 11 mm, all nonzero, so L·Lᵀ is symmetric positive definite; the factor
  // 1e-6 turns mm² into m².
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j <= i; ++j)
      L[std::size_t(8 * i + j)] = i == j ? 4.0 + i : 0.7 * std::sin(1.0 + i * 3 + j);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 8; ++k)
        q[std::size_t(8 * i + j)] += L[std::size_t(8 * i + k)] * L[std::size_t(8 * j + k)] * 1e-6;

  const auto r = outerErrorStrict(PortalPoints{pts}, q, g, alpha);
  ASSERT_TRUE(r);
  const auto d = handPropagation(pts, g, q);
  // u lies along alpha and v across it; along(e) is √(eᵀ·d·e) in mm, with d[1] + d[2] taking both
  // cross terms.
  const double u[2] = {std::cos(alpha), std::sin(alpha)}, v[2] = {-std::sin(alpha), std::cos(alpha)};
  const auto along = [&](const double* e) {
    return 1000.0 * std::sqrt(e[0] * e[0] * d[0] + e[0] * e[1] * (d[1] + d[2]) + e[1] * e[1] * d[3]);
  };
  EXPECT_NEAR(r->lateralMm, along(u), 1e-9);
  EXPECT_NEAR(r->longitudinalMm, along(v), 1e-9);

  // The formula's rows are the derivative of the two carried positions' difference.
  double numeric[2][8];
  // Central differences with h = 0.1 mm on each of the eight coordinates: k / 2 picks the point
  // and k % 2 whether its y or its x moves.
  for (int k = 0; k < 8; ++k) {
    const double h = 1e-4;
    std::array<coor_2, 4> plus = pts, minus = pts;
    (k % 2 ? plus[std::size_t(k / 2)].y : plus[std::size_t(k / 2)].x) += h;
    (k % 2 ? minus[std::size_t(k / 2)].y : minus[std::size_t(k / 2)].x) -= h;
    const auto diff = [&](const std::array<coor_2, 4>& m) {
      // Both carriers take the design positions for the kept angle and distance and the moved
      // positions m for the new G, so only the movement shows in the difference.
      const coor_2 e = carried(pts[0], pts[1], g, m[0], m[1]), x = carried(pts[2], pts[3], g, m[2], m[3]);
      return coor_2{x.x - e.x, x.y - e.y};
    };
    const coor_2 a = diff(plus), b = diff(minus);
    numeric[0][k] = (a.x - b.x) / (2 * h);
    numeric[1][k] = (a.y - b.y) / (2 * h);
  }
  double lateral = 0.0;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      lateral += (u[0] * numeric[0][i] + u[1] * numeric[1][i]) * q[std::size_t(8 * i + j)] *
                 (u[0] * numeric[0][j] + u[1] * numeric[1][j]);
  // The tolerance is looser than above because the numeric derivative carries truncation and
  // rounding error.
  EXPECT_NEAR(r->lateralMm, 1000.0 * std::sqrt(lateral), 1e-4);
}

TEST(BreakthroughOuterError, OneUncertainPointGivesTheTextbookValues) {
  struct Case {
    int uncertain;  // 0 = P1, 1 = B1
    double lateral, longitudinal;
  };
  // All points lie on the x axis, G 1000 m from P1 with B1 100 m behind it, and alpha = π/2 makes
  // lateral mean y. B1 moved 10 mm across turns the entrance direction by 1e-4 rad, so G moves 100
  // mm laterally and not lengthwise; P1 moved 10 mm across adds its own 10 mm to that turn, 110,
  // and 10 mm along gives 10 longitudinal.
  for (const Case c : {Case{1, 100.0, 0.0}, Case{0, 110.0, 10.0}}) {
    std::vector<double> q(64, 0.0);
    // Index 18·c is the diagonal entry of the point's x, since 18 = 2·8 + 2 steps one point down
    // the diagonal; +9 is that of its y.
    q[std::size_t(18 * c.uncertain)] = q[std::size_t(18 * c.uncertain + 9)] = 1e-4;  // 10 mm, uncorrelated
    const PortalPoints pts{{coor_2{0, 0}, coor_2{-100, 0}, coor_2{2000, 0}, coor_2{2100, 0}}};
    const auto r = outerErrorStrict(pts, q, {1000, 0}, kPi / 2.0);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->lateralMm, c.lateral, 1e-9) << c.uncertain;
    EXPECT_NEAR(r->longitudinalMm, c.longitudinal, 1e-9) << c.uncertain;
  }
}

TEST(BreakthroughOuterError, ApproximateAgreesWithRigorousOnADiagonalCovariance) {
  // Backsights across the tunnel: the lateral shift of a portal and the turn of its backsight
  // side are then independent, which is what the approximate formula assumes.
  const std::vector<std::string> names{"P1", "B1", "P2", "B2"};
  // Each backsight sits straight across from its portal, 300 m and 400 m away, with the portals
  // 2000 m apart along x.
  const std::vector<coor_2> xy{{0, 0}, {0, -300}, {2000, 10}, {2000, 410}};
  const std::vector<double> sigmas{0.010, 0.008, 0.012, 0.006};
  const std::string file = writeNetwork("diagonal.dat", names, xy, diagonal(sigmas));
  std::string error;
  const auto net = ControlNetworkFile::open(file, &error);
  ASSERT_TRUE(net) << error;
  const coor_2 g{1000, 30};
  const double alpha = kPi / 2.0;

  ApproximateInput in;
  // The coordinate error combines the two portals' sigmas: hypot(10, 12) mm ≈ 15.62 mm.
  in.coordinateErrorMm = 1000.0 * std::hypot(sigmas[0], sigmas[2]);
  in.planeAzimuth = alpha;
  const auto entrance = portalValues(*net, 0, 1, g), exit = portalValues(*net, 2, 3, g);
  ASSERT_TRUE(entrance && exit);
  // The entrance azimuth error is the combined sigma of P1 and B1 over their 300 m distance,
  // turned into seconds through kRho.
  EXPECT_NEAR(*entrance->azimuthErrorSec, std::hypot(0.010, 0.008) / 300.0 * kRho, 1e-9);
  in.entranceDistance = *entrance->distanceToBreakthrough;
  in.entranceAzimuth = *entrance->azimuthToBreakthrough;
  in.entranceAzimuthErrorSec = *entrance->azimuthErrorSec;
  in.exitDistance = *exit->distanceToBreakthrough;
  in.exitAzimuth = *exit->azimuthToBreakthrough;
  in.exitAzimuthErrorSec = *exit->azimuthErrorSec;

  const auto rigorous = outerErrorStrict(*net, {0, 1, 2, 3}, g, alpha, &error);
  ASSERT_TRUE(rigorous) << error;
  EXPECT_NEAR(outerErrorApprox(in), rigorous->lateralMm, 1e-9);

  // No azimuth error: the coordinate error alone.
  in.entranceAzimuthErrorSec = in.exitAzimuthErrorSec = 0.0;
  // With both azimuth errors zero, the approximate formula returns the coordinate error exactly.
  EXPECT_DOUBLE_EQ(outerErrorApprox(in), in.coordinateErrorMm);
}

TEST(BreakthroughOuterError, RefusesCoincidentPortalAndBacksight) {
  std::string error;
  const PortalPoints pts{{coor_2{0, 0}, coor_2{0, 0}, coor_2{2000, 0}, coor_2{2100, 0}}};
  EXPECT_FALSE(outerErrorStrict(pts, std::vector<double>(64, 0.0), {1000, 0}, 0.0, &error));
  EXPECT_EQ(error, "进口进洞点与进口后视点重合");
  // Mo beyond Mq leaves nothing inside.
  EXPECT_FALSE(innerRemainder(65.0, 70.0));
  // √(65² − 25²) = 60: what remains of 65 once 25 is taken away in quadrature.
  EXPECT_NEAR(*innerRemainder(65.0, 25.0), 60.0, 1e-12);
}

TEST(BreakthroughGeometry, SightDistanceOnACurve) {
  // 246.577 matches 2·√(2·1000·7.6), with 7.6 = 8 − 2·0.2; with 0.4 that difference is zero and no
  // value is returned.
  EXPECT_NEAR(*maxSightOnCurve(8.0, 0.2, 1000.0), 246.577, 5e-4);
  EXPECT_FALSE(maxSightOnCurve(0.4, 0.2, 1000.0));  // no room between the clearances
}

// The network file: one case per fault, each naming the file and the record.
std::string networkBytes(int count, const std::vector<std::string>& names, std::size_t matrixSide,
                         bool trailer) {
  // The bytes are a 4-byte count in host byte order, 25 bytes per name (length byte, then up to 24
  // bytes, zero-padded), 16 bytes of x and y per point, matrixSide² doubles, and an optional
  // 4-byte zero trailer.
  std::string b(4, '\0');
  std::memcpy(b.data(), &count, 4);
  for (const std::string& n : names) {
    std::string field(25, '\0');
    // The length byte holds the real size even above 24 while only 24 bytes are copied, so a
    // 30-character name shows length 30.
    field[0] = char(n.size());
    std::memcpy(field.data() + 1, n.data(), std::min<std::size_t>(n.size(), 24));
    b += field;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const double xy[2] = {100.0 * double(i), 50.0};
    b.append(reinterpret_cast<const char*>(xy), 16);
  }
  for (std::size_t i = 0; i < matrixSide * matrixSide; ++i) {
    // Indices that are multiples of matrixSide + 1 are the diagonal, 0, 5, 10 and 15 for side 4,
    // which get 1e-6.
    const double v = i % (matrixSide + 1) == 0 ? 1e-6 : 0.0;
    b.append(reinterpret_cast<const char*>(&v), 8);
  }
  if (trailer) b.append(4, '\0');
  return b;
}

TEST(BreakthroughNetworkFile, BadFilesNameTheFileAndTheRecord) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::string nanCoordinate = networkBytes(2, {"A", "B"}, 4, true);
  const double nan = std::nan("");
  // Offset 4 + 50 + 16 = 70 skips the count, both names and the first point, landing on the x of
  // B, the 71st byte in the message.
  std::memcpy(nanCoordinate.data() + 4 + 50 + 16, &nan, 8);
  std::string badTrailer = networkBytes(2, {"A", "B"}, 4, true);
  badTrailer.back() = 1;
  // Messages count bytes from 1: the second name starts at offset 29 (byte 30) and the trailer at
  // 4 + 50 + 32 + 128 = 214 (byte 215); the 40-byte cut ends inside the second name, and 40 matrix
  // bytes hold row 1 and one value of row 2.
  const Case cases[] = {
      {"short", "ab", "文件太短，没有点数"},
      {"count", networkBytes(-3, {}, 0, true), "点数-3不是有效的点数"},
      {"cut in the names", networkBytes(3, {"A", "B"}, 0, false).substr(0, 40), "文件在第2个点名处结束"},
      {"cut in the matrix", networkBytes(2, {"A", "B"}, 4, false).substr(0, 4 + 50 + 32 + 40),
       "文件在协方差阵第2行处结束"},
      {"name length", networkBytes(2, {"A", std::string(30, 'x')}, 4, true),
       "第2个点名（第30字节起）：长度30不在1～24之间"},
      {"empty name", networkBytes(2, {"A", ""}, 4, true), "第2个点名（第30字节起）：长度0"},
      {"duplicate", networkBytes(2, {"K1", "k1"}, 4, true), "第2个点名（第30字节起）：点名k1与第1个点名重复"},
      {"coordinate", nanCoordinate, "第2个点B的坐标（第71字节起）不是有限数"},
      {"trailer", badTrailer, "结束标志（第215字节起）不是0"},
  };
  // Every case rewrites the same file, and its error message must begin with that path and a
  // colon.
  for (const Case& c : cases) {
    const std::string path = tempFile("bad_network.dat");
    std::ofstream(path, std::ios::binary) << c.bytes;
    std::string error;
    EXPECT_FALSE(ControlNetworkFile::open(path, &error)) << c.what;
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }

  // A covariance that is not finite is found when the block is read.
  std::string nanMatrix = networkBytes(2, {"A", "B"}, 4, false);
  // Offset 8·(4·2 + 3) is row 2, column 3 from 0, reported as row 3, column 4; it lies in block
  // (1,1), rows and columns 2–3, so open and block (0,0) succeed and only that block fails.
  std::memcpy(nanMatrix.data() + 4 + 50 + 32 + 8 * (4 * 2 + 3), &nan, 8);
  const std::string path = tempFile("nan_matrix.dat");
  std::ofstream(path, std::ios::binary) << nanMatrix;
  std::string error;
  const auto net = ControlNetworkFile::open(path, &error);
  ASSERT_TRUE(net) << error;  // the closing 0 is optional
  EXPECT_TRUE(net->covarianceBlock(0, 0));
  EXPECT_FALSE(net->covarianceBlock(1, 1, &error));
  EXPECT_NE(error.find(path + ": 协方差阵第3行第4列"), std::string::npos) << error;
}

TEST(BreakthroughNetworkFile, ReadsTheBlocksTheWriterStored) {
  std::vector<std::vector<double>> q(6, std::vector<double>(6));
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 6; ++j) q[i][j] = double(10 * i + j) * 1e-6;
  const std::string file = writeNetwork("blocks.dat", {"甲1", "B", "C"}, {{1, 2}, {3, 4}, {5, 6}}, q);
  const auto net = ControlNetworkFile::open(file);
  ASSERT_TRUE(net);
  EXPECT_EQ(net->names(), (std::vector<std::string>{"甲1", "B", "C"}));
  // Lookup ignores case: "b" finds B at index 1, just as the duplicate case above rejects "k1"
  // after "K1".
  EXPECT_EQ(*net->find("b"), 1u);
  const auto block = net->covarianceBlock(2, 1);
  ASSERT_TRUE(block);
  EXPECT_EQ(*block, (std::array<double, 4>{q[4][2], q[4][3], q[5][2], q[5][3]}));
}

class BreakthroughOnTheRoad : public testing::Test {
 protected:
  // The road is loaded anew for each test; a failed ASSERT here stops the test before its body
  // runs.
  void SetUp() override {
    MsgLines out;
    ASSERT_TRUE(road.loadRoadProject(kRoad, out));
  }
  TunnelRoad road;
};

TEST_F(BreakthroughOnTheRoad, LocatesGOnAStraightAcrossTheLine) {
  const RoadAlignment& line = *road.alignment();
  // The middle of the first long straight.
  double at = -1.0;
  for (std::size_t i = 0; i + 1 < line.units().size(); ++i) {
    const TCurveUnit& u = line.units()[i];
    // A straight qualifies when the next unit starts more than 300 m after it, leaving room for
    // ends 100 m either side of its middle.
    if (u.curvetype == Tcurvetype::beeline && line.units()[i + 1].startchainage - u.startchainage > 300.0) {
      at = (u.startchainage + line.units()[i + 1].startchainage) / 2.0;
      break;
    }
  }
  ASSERT_GT(at, 0.0);
  MsgLines out;
  const auto p = locateBreakthrough(road, road.outerChainage(at - 100.0), road.outerChainage(at + 100.0),
                                    road.outerChainage(at), out);
  ASSERT_TRUE(p);
  const coor_3 a = *road.queryRoadCoor(at - 50.0), b = *road.queryRoadCoor(at + 50.0);
  const double lineAzimuth = std::atan2(b.y - a.y, b.x - a.x);
  // remainder folds the difference into (−π, π], so the plane azimuth must be the line's direction
  // plus π/2, not minus.
  EXPECT_NEAR(std::remainder(p->planeAzimuth - lineAzimuth - kPi / 2.0, 2.0 * kPi), 0.0, 1e-9);
  EXPECT_NEAR(p->entranceLength, 100.0, 1e-6);
  EXPECT_NEAR(p->totalLength, 200.0, 1e-6);

  EXPECT_FALSE(locateBreakthrough(road, "K0+000", "K14+000", "K13+000", out));
  EXPECT_EQ(out.back().text, "进口里程“K0+000”不在中线上");
}

TEST_F(BreakthroughOnTheRoad, SimulatedTraverseAndItsFactors) {
  MsgLines out;
  const auto p = locateBreakthrough(road, "K13+200", "K16+100", "K14+600", out);
  ASSERT_TRUE(p);
  // The portals are off the line, at offsets −30 at the entrance and 25 at the exit.
  const coor_2 entrance{road.queryRoadCoor(p->entrance, -30.0)->x, road.queryRoadCoor(p->entrance, -30.0)->y};
  const coor_2 exit{road.queryRoadCoor(p->exit, 25.0)->x, road.queryRoadCoor(p->exit, 25.0)->y};
  auto rows = simulateTraverse(road, *p, {}, "J1", entrance, "J2", exit, out);
  ASSERT_TRUE(rows);
  ASSERT_GE(rows->size(), 10u);
  EXPECT_EQ(rows->front().num, 0);
  EXPECT_EQ(rows->front().name, "J1");
  EXPECT_EQ(rows->back().name, "J2");
  EXPECT_EQ((*rows)[1].name, road.outerChainage(p->entrance));
  // Numbers rise strictly along the rows and no leg exceeds 400 m.
  for (std::size_t i = 1; i < rows->size(); ++i) {
    EXPECT_LT((*rows)[i - 1].num, (*rows)[i].num);
    EXPECT_LE(std::hypot((*rows)[i].x - (*rows)[i - 1].x, (*rows)[i].y - (*rows)[i - 1].y), 400.0 + 1e-6);
  }
  // G is on the table; the distance to the plane by plain geometry: |(P − G)·t| with t along the axis.
  const auto g = std::find_if(rows->begin(), rows->end(), [&](const TraverseRow& r) {
    return r.name == road.outerChainage(p->breakthrough);
  });
  ASSERT_NE(g, rows->end());
  const TraverseSums sums =
      traverseFactors(*rows, TraverseComputation::projection, p->point, p->planeAzimuth);
  // t points along the axis, a quarter turn back from the plane azimuth; rx is each point's
  // distance from the plane through G, and dy is the part of each leg lying along the plane.
  const double tx = std::cos(p->planeAzimuth - kPi / 2.0), ty = std::sin(p->planeAzimuth - kPi / 2.0);
  double rx2 = 0.0, dy2 = 0.0;
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const TraverseRow& r = (*rows)[i];
    const double rx = std::fabs((r.x - p->point.x) * tx + (r.y - p->point.y) * ty);
    EXPECT_NEAR(*r.D, rx, 1e-6) << r.name;
    rx2 += rx * rx;
    if (i > 0) {
      const double dy = std::fabs((r.x - (*rows)[i - 1].x) * ty - (r.y - (*rows)[i - 1].y) * tx);
      dy2 += dy * dy;
    }
  }
  EXPECT_NEAR(sums.sumRx2, rx2, 1e-6 * rx2);
  // The added 1e-9 lets the check pass when the legs run almost along the axis and dy² is near
  // zero.
  EXPECT_NEAR(sums.sumDy2, dy2, 1e-6 * dy2 + 1e-9);

  // Computing with angles rewrites L and D: the end rows get no angle and the last row no
  // distance.
  traverseFactors(*rows, TraverseComputation::angles, p->point, p->planeAzimuth);
  EXPECT_FALSE(rows->front().L);
  EXPECT_FALSE(rows->back().L);
  EXPECT_FALSE(rows->back().D);
  for (std::size_t i = 1; i + 1 < rows->size(); ++i) {
    const TraverseRow &a = (*rows)[i - 1], &b = (*rows)[i], &c = (*rows)[i + 1];
    // atan2 of the cross and dot products of fore and back sights gives the signed angle between
    // them; remainder then drops whole turns.
    const double turn = std::atan2((c.x - b.x) * (a.y - b.y) - (c.y - b.y) * (a.x - b.x),
                                   (c.x - b.x) * (a.x - b.x) + (c.y - b.y) * (a.y - b.y));
    // The left angle turns clockwise from the back to the fore sight.
    EXPECT_NEAR(std::remainder(*b.L + turn, 2.0 * kPi), 0.0, 1e-9) << b.name;
    EXPECT_NEAR(*b.D, std::hypot(c.x - b.x, c.y - b.y), 1e-9);
  }

  TunnelPosition reversed = *p;
  std::swap(reversed.entrance, reversed.exit);
  // Swapping the ends puts G outside the span from entrance to exit, which is refused.
  EXPECT_FALSE(simulateTraverse(road, reversed, {}, "J1", entrance, "J2", exit, out));
  EXPECT_EQ(out.back().text, "贯通点里程应在进口里程与出口里程之间");
}

TEST(BreakthroughInside, RequiredAnglePrecision) {
  std::string error;
  const auto p = requiredAnglePrecision(50.0, 20000.0, {1.0e6, 1.0e5}, &error);
  ASSERT_TRUE(p) << error;
  // 0.0025 equals 0.05² and 4e8 equals 20000²; ΣDy² = 1e5 leaves 0.00225 under the root. With ΣDy²
  // = 4e6 the term is 0.01, above 0.0025, and zero sums leave nothing to divide by, so both give
  // no value.
  const double single = kRho * std::sqrt((0.0025 - 1.0e5 / 4.0e8) / 1.0e6);
  EXPECT_NEAR(p->singleSec, single, 1e-9);
  EXPECT_NEAR(p->doubleSec, std::sqrt(2.0) * single, 1e-9);
  EXPECT_FALSE(requiredAnglePrecision(50.0, 20000.0, {1.0e6, 4.0e6}, &error));
  EXPECT_FALSE(requiredAnglePrecision(50.0, 20000.0, {0.0, 0.0}, &error));
}

TEST_F(BreakthroughOnTheRoad, TheWholeEstimateAndItsReport) {
  const std::vector<std::string> names{"JK1", "JK2", "CK1", "CK2"};
  // JK1 lies at K13+200, 20 m to one side, with its backsight 400 m back; CK1 lies at K16+100 with
  // its backsight 400 m on, matching the names of exampleTunnel.
  const coor_3 a = *road.queryRoadCoor(13200.0, -20.0), b = *road.queryRoadCoor(12800.0, 40.0);
  const coor_3 c = *road.queryRoadCoor(16100.0, 15.0), d = *road.queryRoadCoor(16500.0, -60.0);
  const std::string file = writeNetwork("whole.dat", names, {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}},
                                        diagonal({0.006, 0.008, 0.007, 0.009}));
  const auto net = ControlNetworkFile::open(file);
  ASSERT_TRUE(net);
  BreakthroughState s = test::exampleTunnel();
  s.tunnelName = "试验隧道";
  MsgLines out;
  ASSERT_TRUE(estimateBreakthrough(s, road, &*net, out)) << (out.empty() ? "" : out.back().text);
  ASSERT_TRUE(s.lateralMm && s.longitudinalMm && s.innerMm && s.precision);
  // The inside share is what remains of 65 mm once the outside lateral error is taken away in
  // quadrature.
  EXPECT_NEAR(*s.innerMm, std::sqrt(65.0 * 65.0 - *s.lateralMm * *s.lateralMm), 1e-9);

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xmlText(breakthroughReport(s, &*net)).c_str()));
  const pugi::xml_node root = doc.child("Orvik隧道贯通预计");
  EXPECT_STREQ(root.attribute("version").value(), "1.0");
  EXPECT_STREQ(root.first_element_by_path("隧道概况/贯通点/贯通面方位").attribute("单位").value(), "dms");
  EXPECT_STREQ(root.first_element_by_path("隧道概况/工程概况/隧道名称").text().get(), "试验隧道");
  const pugi::xml_node error = root.first_element_by_path("洞外误差估算/贯通误差");
  EXPECT_STREQ(error.attribute("计算方式").value(), "严密估算");
  EXPECT_STREQ(error.attribute("单位").value(), "mm");
  EXPECT_STREQ(error.child("横向误差").text().get(),
               boxText(BreakthroughBox::rigorousError, *s.lateralMm).c_str());
  EXPECT_TRUE(root.first_element_by_path("洞外误差估算/进口端/相对关系/后视与贯通点的角度"));
  EXPECT_TRUE(root.first_element_by_path("洞外误差估算/出口端/相对关系/后视与贯通点角度"));
  EXPECT_STREQ(
      root.first_element_by_path("洞外误差估算/进口端/相对关系/后视方位误差").attribute("单位").value(),
      "sec");
  // 36.000 is (6 mm)², JK1's variance from the diagonal covariance, written in mm².
  EXPECT_STREQ(root.first_element_by_path("洞外误差估算/进口端/引测点/坐标协方差XX").text().get(), "36.000");
  // The route holds one child element per traverse row.
  EXPECT_EQ(std::distance(root.first_element_by_path("洞内导线测量设计/洞内导线/洞内贯通路线").begin(),
                          root.first_element_by_path("洞内导线测量设计/洞内导线/洞内贯通路线").end()),
            std::ptrdiff_t(s.traverse.size()));
  EXPECT_TRUE(root.first_element_by_path("洞内导线测量设计/洞内导线/总影响因素/ΣRxRx"));
  EXPECT_TRUE(root.first_element_by_path("洞内导线测量设计/洞内导线/精度设计/测角精度/双导线的精度"));
}

}  // namespace
}  // namespace orvik
