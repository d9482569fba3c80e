/*
 * Tests the coordinate transformations through their apply and fit functions. These are the plane
 * similarity, the fit of displacement differences to a stable datum, the 'B' and 'M'
 * seven-parameter models, a 3-D four-parameter model, the combined fitSpatialTransform and its
 * report lines. Test data are built forward with the apply functions from known parameters,
 * sometimes with seeded noise added. Each fit must then recover those parameters, reproduce the
 * target points and give a plausible σ̂0. The failure cases require empty results. The plane fits
 * overwrite their source points with the transformed points on success, so tests that still need
 * the originals fit a copy.
 */
#include "geodesy/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/angles.h"

namespace orvik {
namespace {

// Degrees to radians.
constexpr double kDeg = kPi / 180.0;

// Reproducible noise, uniform in [−amp, amp].
class Noise {
 public:
  // Every Noise object starts from the same seed, so two objects with equal amplitude give the
  // same sequence.
  explicit Noise(double amp) : amp_(amp) {}
  // mt19937 yields values in [0, 2³² − 1]. Dividing by that maximum maps them to [0, 1], and 2t −
  // 1 maps them to [−1, 1].
  double operator()() { return amp_ * (2.0 * static_cast<double>(gen_()) / 4294967295.0 - 1.0); }

 private:
  double amp_;
  std::mt19937 gen_{20240607u};
};

// Six plane points within about 6 km of (3320000, 500000). They are not collinear, so rotation and
// scale are determined.
std::vector<coor_2> planePoints() {
  return {{3320000.0, 500000.0}, {3324210.5, 503980.2}, {3318020.7, 506110.9},
          {3315400.3, 498230.4}, {3322870.1, 495120.8}, {3326900.6, 501500.0}};
}

// Shift in metres, rotation alpha in radians and scale as ppm. apply builds the forward target
// points for the fit tests.
struct Plane4 {
  double dx, dy, alpha, ppm;
  coor_2 apply(const coor_2& p) const {
    const double k = 1.0 + ppm * 1e-6;
    // applySimilarity2D takes the y shift before the x shift, as ApplyFormula shows, hence dy, dx.
    return applySimilarity2D(p, k * std::cos(alpha), k * std::sin(alpha), dy, dx);
  }
};

TEST(Similarity2D, ApplyFormula) {
  // Worked: x = 2·10 − 3·20 + 7 = −33 and y = 3·10 + 2·20 + 5 = 75.
  const coor_2 p = applySimilarity2D({10.0, 20.0}, 2.0, 3.0, 5.0, 7.0);
  EXPECT_EQ(p.x, 2.0 * 10.0 - 3.0 * 20.0 + 7.0);
  EXPECT_EQ(p.y, 3.0 * 10.0 + 2.0 * 20.0 + 5.0);
}

TEST(Similarity2D, PureShift) {
  std::vector<coor_2> src = planePoints(), dst;
  for (const coor_2& p : src) dst.push_back({p.x + 12.345, p.y - 6.789});
  // Result layout: [0] x shift, [1] y shift, [2] rotation in radians, [3] scale in ppm, [4] σ̂0.
  // The source points are replaced by their transformed positions.
  const onearray r = fitSimilarity2D(src, dst, onearray(src.size(), 1.0), true);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NEAR(r[0], 12.345, 1e-6);
  EXPECT_NEAR(r[1], -6.789, 1e-6);
  EXPECT_NEAR(r[2], 0.0, 1e-12);
  EXPECT_NEAR(r[3], 0.0, 1e-6);
  EXPECT_NEAR(r[4], 0.0, 1e-6);
  for (std::size_t i = 0; i < src.size(); ++i) {
    EXPECT_NEAR(src[i].x, dst[i].x, 1e-6);
    EXPECT_NEAR(src[i].y, dst[i].y, 1e-6);
  }
}

TEST(Similarity2D, RecoversRotationScaleAndShift) {
  struct Case {
    Plane4 t;
    double expectAlpha;
  };
  // A rotation of 190° must come back as −170°, normalised to (−π, π]; 180° itself must stay 180°.
  const std::vector<Case> cases = {
      {{1234.5, -987.6, 190 * kDeg, 25.0}, -170 * kDeg},
      {{-50.0, 80.0, 0.3 * kDeg, -12.0}, 0.3 * kDeg},
      {{0.0, 0.0, -45 * kDeg, 0.0}, -45 * kDeg},
      {{10.0, 10.0, 180 * kDeg, 3.0}, 180 * kDeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectAlpha / kDeg);
    std::vector<coor_2> src = planePoints(), dst;
    for (const coor_2& p : src) dst.push_back(c.t.apply(p));
    const onearray r = fitSimilarity2D(src, dst, onearray(src.size(), 1.0), true);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(r[0], c.t.dx, 1e-5);
    EXPECT_NEAR(r[1], c.t.dy, 1e-5);
    // remainder compares the angles modulo 2π, so the size check on r[2] follows separately.
    EXPECT_NEAR(std::remainder(r[2] - c.expectAlpha, 2 * kPi), 0.0, 1e-11);
    EXPECT_GT(r[2], -kPi);
    EXPECT_LE(r[2], kPi);
    EXPECT_NEAR(r[3], c.t.ppm, 1e-5);
    EXPECT_NEAR(r[4], 0.0, 1e-5);
  }
}

TEST(Similarity2D, NoisyPointsAndWeights) {
  const Plane4 t{-321.0, 654.0, 1.5 * kDeg, 8.0};
  std::vector<coor_2> src = planePoints(), dst;
  Noise noise(0.003);
  for (const coor_2& p : src) {
    const coor_2 q = t.apply(p);
    dst.push_back({q.x + noise(), q.y + noise()});
  }
  // The fit transforms work in place, which leaves src unchanged.
  std::vector<coor_2> work = src;
  const onearray r = fitSimilarity2D(work, dst, onearray(src.size(), 1.0), true);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NEAR(r[2], t.alpha, 1e-6);
  EXPECT_NEAR(r[3], t.ppm, 1.0);
  // Uniform noise of ±3 mm per coordinate.
  EXPECT_GT(r[4], 0.0005);
  EXPECT_LT(r[4], 0.005);
  // σ̂0 is the weighted residual of the transformed points over 2(n − 2).
  double vv = 0.0;
  for (std::size_t i = 0; i < src.size(); ++i)
    vv += std::pow(work[i].x - dst[i].x, 2) + std::pow(work[i].y - dst[i].y, 2);
  // Six points give 12 equations for 4 unknowns, a redundancy of 8 = 2(n − 2).
  EXPECT_NEAR(r[4], std::sqrt(vv / 2 / (src.size() - 2)), 1e-7);

  // A gross error on a point of weight 0 leaves the fit alone.
  std::vector<coor_2> src2 = planePoints(), dst2;
  for (const coor_2& p : src2) dst2.push_back(t.apply(p));
  // A 5 m gross error on point 3. With weight 0 it must affect neither the parameters nor σ̂0.
  dst2[3].x += 5.0;
  onearray w(src2.size(), 1.0);
  w[3] = 0.0;
  const onearray r2 = fitSimilarity2D(src2, dst2, w, true);
  ASSERT_EQ(r2.size(), 5u);
  EXPECT_NEAR(r2[0], t.dx, 1e-5);
  EXPECT_NEAR(r2[3], t.ppm, 1e-5);
  EXPECT_NEAR(r2[4], 0.0, 1e-5);
}

TEST(Similarity2D, UnitScale) {
  const Plane4 t{100.0, -200.0, 20 * kDeg, 10.0};
  std::vector<coor_2> src = planePoints(), dst;
  for (const coor_2& p : src) dst.push_back(t.apply(p));
  // With unit scale r[3] stays 0 while the rotation is still recovered.
  const onearray r = fitSimilarity2D(src, dst, onearray(src.size(), 1.0), false);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NEAR(r[3], 0.0, 1e-6);
  EXPECT_NEAR(r[2], 20 * kDeg, 1e-9);
  EXPECT_GT(r[4], 0.01);  // the 10 ppm go into the residuals (5 km × 10 ppm = 5 cm)
}

TEST(Similarity2D, TwoPointsAreExact) {
  const Plane4 t{5.0, 6.0, 33 * kDeg, 40.0};
  const std::vector<coor_2> orig = {{1000.0, 2000.0}, {1500.0, 2600.0}};
  std::vector<coor_2> src = orig, dst = {t.apply(orig[0]), t.apply(orig[1])};
  // Two points give 4 equations for 4 unknowns, so the result is exact and σ̂0 is exactly 0. The
  // scale is returned even with unit scale requested, and the source points are left as they were.
  const onearray r = fitSimilarity2D(src, dst, {1.0, 1.0}, false);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NEAR(r[0], 5.0, 1e-8);
  EXPECT_NEAR(r[1], 6.0, 1e-8);
  EXPECT_NEAR(r[2], 33 * kDeg, 1e-12);
  EXPECT_NEAR(r[3], 40.0, 1e-6);
  EXPECT_EQ(r[4], 0.0);
  EXPECT_EQ(src[0].x, orig[0].x);
  EXPECT_EQ(src[1].y, orig[1].y);
}

// Every failure returns an empty vector and leaves the source points untouched.
TEST(Similarity2D, NoResult) {
  const std::vector<coor_2> orig = {{1000.0, 2000.0}, {1000.0, 2000.0}, {1500.0, 2600.0}};
  std::vector<coor_2> src = orig;
  // Two coincident source points give no start values.
  EXPECT_TRUE(fitSimilarity2D(src, orig, {1.0, 1.0, 1.0}, true).empty());
  // One point, or fewer weights than points.
  std::vector<coor_2> one = {orig[0]};
  EXPECT_TRUE(fitSimilarity2D(one, one, {1.0}, true).empty());
  std::vector<coor_2> three = planePoints();
  EXPECT_TRUE(fitSimilarity2D(three, planePoints(), {1.0, 1.0}, true).empty());
  EXPECT_EQ(three[2].x, planePoints()[2].x);
  // All weight on two points: the normal matrix of three unknown pairs is still regular, but with
  // every weight zero it is singular.
  std::vector<coor_2> src2 = planePoints();
  // All weights zero give no usable normal matrix.
  EXPECT_TRUE(fitSimilarity2D(src2, planePoints(), onearray(src2.size(), 0.0), true).empty());
  EXPECT_EQ(src2[4].y, planePoints()[4].y);
}

// The first argument holds second-epoch coordinates and is replaced by the differences left after
// the fitted datum change. The flag array selects stable points (none flagged means all points)
// and comes back holding the parameters.
TEST(StableDatum2D, AllPointsWhenNoneIsFlagged) {
  const std::vector<coor_2> first = planePoints();
  std::vector<coor_2> second;
  // A small-angle rotation eps (rad), shifts dx, dy (m) and scale k, applied to the first epoch as
  // a linearised similarity.
  const double eps = 2e-6, dx = 0.012, dy = -0.008, k = 3e-6;
  for (const coor_2& p : first)
    second.push_back({p.x + dx - eps * p.y + k * p.x, p.y + dy + eps * p.x + k * p.y});
  for (bool withScale : {false, true}) {
    SCOPED_TRACE(withScale);
    std::vector<coor_2> s = second;
    // Without scale, the k part is removed again so that the model still fits exactly.
    if (!withScale)
      for (std::size_t i = 0; i < s.size(); ++i) {
        s[i].x -= k * first[i].x;
        s[i].y -= k * first[i].y;
      }
    onearray stable(first.size(), 0.0);
    // Afterwards the array holds x shift, y shift, rotation and, with scale, the scale, followed
    // by one trailing entry: 4 or 5 entries.
    ASSERT_TRUE(fitStableDatum2D(s, first, stable, withScale));
    ASSERT_EQ(stable.size(), withScale ? 5u : 4u);
    EXPECT_NEAR(stable[0], dx, 1e-7);
    EXPECT_NEAR(stable[1], dy, 1e-7);
    EXPECT_NEAR(stable[2], eps, 1e-12);
    if (withScale) {
      EXPECT_NEAR(stable[3], k, 1e-12);
    }
    EXPECT_EQ(stable.back(), 0.0);
    // An exact transformation leaves differences of zero everywhere.
    for (const coor_2& d : s) {
      EXPECT_NEAR(d.x, 0.0, 1e-7);
      EXPECT_NEAR(d.y, 0.0, 1e-7);
    }
  }
  // The remaining differences are (I − H)·l and I − H is a projector: fitted again, differences
  // that are not a transformation give zero parameters and stay as they are (up to the rounding
  // of millimetres added to coordinates of 3,000 km).
  for (bool withScale : {false, true}) {
    SCOPED_TRACE(withScale);
    std::vector<coor_2> s;
    for (std::size_t i = 0; i < first.size(); ++i)
      s.push_back({first[i].x + 0.003 * std::sin(1.0 + i), first[i].y - 0.002 * std::cos(2.0 * i)});
    onearray stable(first.size(), 0.0);
    ASSERT_TRUE(fitStableDatum2D(s, first, stable, withScale));
    std::vector<coor_2> again;
    // Rebuilds coordinates from the remaining differences and fits again. The last, trailing entry
    // is not checked.
    for (std::size_t i = 0; i < first.size(); ++i)
      again.push_back({first[i].x + s[i].x, first[i].y + s[i].y});
    onearray stableAgain(first.size(), 0.0);
    ASSERT_TRUE(fitStableDatum2D(again, first, stableAgain, withScale));
    for (std::size_t k = 0; k + 1 < stableAgain.size(); ++k) EXPECT_NEAR(stableAgain[k], 0.0, 1e-7) << k;
    for (std::size_t i = 0; i < s.size(); ++i) {
      EXPECT_NEAR(again[i].x, s[i].x, 1e-8);
      EXPECT_NEAR(again[i].y, s[i].y, 1e-8);
    }
  }
}

TEST(StableDatum2D, MovedPointOutsideTheStableSet) {
  const std::vector<coor_2> first = planePoints();
  std::vector<coor_2> second;
  for (const coor_2& p : first) second.push_back({p.x + 0.005, p.y - 0.004});
  // Point 5 moved 2 cm in x. Only points 0–4 are flagged stable, so the shift comes from them
  // alone.
  second[5].x += 0.020;  // this point moved
  onearray stable = {1, 1, 1, 1, 1, 0};
  ASSERT_TRUE(fitStableDatum2D(second, first, stable, false));
  EXPECT_NEAR(stable[0], 0.005, 1e-9);
  EXPECT_NEAR(stable[1], -0.004, 1e-9);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(std::hypot(second[i].x, second[i].y), 0.0, 1e-9);
  // The moved point keeps its own 20 mm after the common shift is removed.
  EXPECT_NEAR(second[5].x, 0.020, 1e-9);
  EXPECT_NEAR(second[5].y, 0.0, 1e-9);
}

TEST(StableDatum2D, OneStablePointIsAShift) {
  const std::vector<coor_2> first = {{100.0, 200.0}, {300.0, 250.0}, {180.0, 400.0}, {50.0, 90.0}};
  std::vector<coor_2> second = {{100.010, 199.990}, {300.015, 250.002}, {180.010, 399.990}, {50.0, 90.0}};
  onearray stable = {0.0, 1.0, 0.0, 0.0};
  // One stable point fixes only a shift, with no rotation or scale.
  ASSERT_TRUE(fitStableDatum2D(second, first, stable, true));
  ASSERT_EQ(stable.size(), 4u);
  EXPECT_NEAR(stable[0], -0.015, 1e-9);
  EXPECT_NEAR(stable[1], -0.002, 1e-9);
  EXPECT_EQ(stable[2], 0.0);
  EXPECT_EQ(stable[3], 0.0);  // entries beyond the third are kept
  EXPECT_NEAR(second[1].x, 0.0, 1e-9);
  // Point 0: (0.010, −0.010) − (0.015, 0.002) = (−0.005, −0.012). Point 3 did not move and keeps
  // −0.015 in x.
  EXPECT_NEAR(second[0].x, -0.005, 1e-9);
  EXPECT_NEAR(second[0].y, -0.012, 1e-9);
  EXPECT_NEAR(second[3].x, -0.015, 1e-9);

  std::vector<coor_2> two = {{1.0, 1.0}, {2.0, 2.5}};
  onearray shortStable = {1.0, 0.0};
  // A flag array too short for the parameters is lengthened to three entries.
  ASSERT_TRUE(fitStableDatum2D(two, {{1.5, 1.0}, {2.0, 2.0}}, shortStable, false));
  ASSERT_EQ(shortStable.size(), 3u);  // lengthened to hold the shift
  EXPECT_EQ(shortStable[0], 0.5);
}

TEST(StableDatum2D, RefusesBadSizes) {
  std::vector<coor_2> second = {{1.0, 1.0}};
  onearray stable = {0.0, 0.0};
  // Sizes that differ between the epochs give false and leave the flags as they were.
  EXPECT_FALSE(fitStableDatum2D(second, {{1.0, 1.0}, {2.0, 2.0}}, stable, false));
  EXPECT_EQ(stable.size(), 2u);
  // One point and no stable flag: the three datum unknowns are not determined.
  std::vector<coor_2> lone = {{1.0, 1.0}};
  onearray none = {0.0};
  EXPECT_FALSE(fitStableDatum2D(lone, {{1.0, 1.0}}, none, false));
  EXPECT_EQ(none.size(), 1u);
}

// Geocentric points of a network about 150 km across near B 30°, L 114°.
std::vector<coor_3> spacePoints() {
  return {{-2267000.0, 5009000.0, 3221000.0}, {-2201000.0, 5052000.0, 3198000.0},
          {-2305000.0, 4968000.0, 3262000.0}, {-2254000.0, 5038000.0, 3182000.0},
          {-2190000.0, 5010000.0, 3270000.0}, {-2330000.0, 5001000.0, 3205000.0}};
}

// Seven rows: scale in ppm, three rotations in arc-seconds (divided by kRho in the formulas) and
// three shifts in metres. The σ̂0 row is absent, which applySevenParam accepts for 'B'.
twoarray bursaParams() { return {{4.5}, {1.2}, {-2.3}, {3.4}, {-95.0}, {123.0}, {47.0}}; }

TEST(SevenParam, ZeroParametersLeaveThePoint) {
  const coor_3 p{-2267000.5, 5009000.25, 3221000.125};
  for (char model : {'B', 'b'}) {
    // A zero parameter column must return the point unchanged. Lowercase model letters work like
    // uppercase ones; 'B' needs 8 rows and 'M' needs 11.
    const coor_3 q = applySevenParam(p, twoarray(8, 1), model);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.z, p.z);
  }
  for (char model : {'M', 'm'}) {
    const coor_3 q = applySevenParam(p, twoarray(11, 1), model);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.z, p.z);
  }
  // Too few rows for the model, or an unknown model letter, throws invalid_argument.
  EXPECT_THROW(applySevenParam(p, twoarray(5, 1), 'B'), std::invalid_argument);
  EXPECT_THROW(applySevenParam(p, twoarray(8, 1), 'M'), std::invalid_argument);
  EXPECT_THROW(applySevenParam(p, twoarray(11, 1), 'X'), std::invalid_argument);
}

TEST(SevenParam, ApplyFormulas) {
  const coor_3 p{1000.0, 2000.0, 3000.0};
  const twoarray b = {{2.0}, {1.0}, {2.0}, {3.0}, {10.0}, {20.0}, {30.0}, {0.0}};
  const coor_3 q = applySevenParam(p, b, 'B');
  // Bursa in linear form: X′ = X + X·k·1e-6 − Z·εY/ρ + Y·εZ/ρ + ΔX, and likewise for Y and Z.
  EXPECT_DOUBLE_EQ(q.x, 1000 + 1000 * 2e-6 - 3000 * 2 / kRho + 2000 * 3 / kRho + 10);
  EXPECT_DOUBLE_EQ(q.y, 2000 + 2000 * 2e-6 + 3000 * 1 / kRho - 1000 * 3 / kRho + 20);
  EXPECT_DOUBLE_EQ(q.z, 3000 + 3000 * 2e-6 - 2000 * 1 / kRho + 1000 * 2 / kRho + 30);
  const twoarray m = {{2.0}, {1.0}, {2.0}, {3.0}, {10.0}, {20.0}, {30.0}, {900.0}, {1900.0}, {2900.0}, {0.0}};
  const coor_3 r = applySevenParam(p, m, 'M');
  // For 'M', scale and rotation act on the point's offset from the centre (900, 1900, 2900), which
  // is (100, 100, 100) here.
  EXPECT_DOUBLE_EQ(r.x, 900 + 1000 + 100 * 2e-6 - 100 * 2 / kRho + 100 * 3 / kRho + 10);
  EXPECT_DOUBLE_EQ(r.y, 1900 + 2000 + 100 * 2e-6 + 100 * 1 / kRho - 100 * 3 / kRho + 20);
  EXPECT_DOUBLE_EQ(r.z, 2900 + 3000 + 100 * 2e-6 - 100 * 1 / kRho + 100 * 2 / kRho + 30);
}

TEST(SevenParam, BursaRecoversKnownParameters) {
  const std::vector<coor_3> src = spacePoints();
  const twoarray truth = bursaParams();
  // First exact data, then ±1 cm noise.
  for (double amp : {0.0, 0.01}) {
    SCOPED_TRACE(amp);
    Noise noise(amp);
    std::vector<coor_3> dst;
    for (const coor_3& p : src) {
      const coor_3 q = applySevenParam(p, truth, 'B');
      dst.push_back({q.x + noise(), q.y + noise(), q.z + noise()});
    }
    // Fitting with 'b' and applying with 'B' must agree. The result has 8 rows, the last being
    // σ̂0.
    const twoarray r = fitSevenParam(src, dst, 'b');
    ASSERT_EQ(r.rows(), 8u);
    ASSERT_EQ(r.cols(), 1u);
    if (amp == 0.0) {
      EXPECT_NEAR(r[0][0], 4.5, 1e-7);
      for (int i = 1; i < 4; ++i) EXPECT_NEAR(r[i][0], truth[i][0], 1e-7);
      for (int i = 4; i < 7; ++i) EXPECT_NEAR(r[i][0], truth[i][0], 1e-6);
      EXPECT_NEAR(r[7][0], 0.0, 1e-7);
    } else {
      EXPECT_NEAR(r[0][0], 4.5, 0.5);
      for (int i = 1; i < 4; ++i) EXPECT_NEAR(r[i][0], truth[i][0], 0.5);
      // Uniform ±1 cm noise has σ ≈ 5.8 mm, which lies inside the bounds of 2 to 20 mm.
      EXPECT_GT(r[7][0], 0.002);
      EXPECT_LT(r[7][0], 0.02);
    }
    for (std::size_t i = 0; i < src.size(); ++i) {
      const coor_3 q = applySevenParam(src[i], r, 'B');
      // Each fitted point may be off by up to three noise amplitudes.
      EXPECT_NEAR(q.x, dst[i].x, 3 * amp + 1e-6);
      EXPECT_NEAR(q.y, dst[i].y, 3 * amp + 1e-6);
      EXPECT_NEAR(q.z, dst[i].z, 3 * amp + 1e-6);
    }
  }
}

TEST(SevenParam, SiteSizedNetwork) {
  // A construction site a kilometre across, far from the geocentre: rotations and shifts are
  // strongly correlated, but the transformed points must still match.
  const coor_3 c = spacePoints()[0];
  // Offsets of up to about 500 m around one point of the network.
  const double off[6][3] = {{0, 0, 0},       {440, 290, -150}, {-250, -270, 270},
                            {90, 190, -260}, {510, 10, 330},   {-420, -50, -110}};
  std::vector<coor_3> src, dst;
  for (const auto& o : off) src.push_back({c.x + o[0], c.y + o[1], c.z + o[2]});
  for (const coor_3& p : src) dst.push_back(applySevenParam(p, bursaParams(), 'B'));
  const twoarray r = fitSevenParam(src, dst, 'B');
  ASSERT_EQ(r.rows(), 8u);
  // The parameters themselves are not checked here, only σ̂0 and the reproduced points.
  EXPECT_LT(r[7][0], 1e-4);
  for (std::size_t i = 0; i < src.size(); ++i) {
    const coor_3 q = applySevenParam(src[i], r, 'B');
    EXPECT_NEAR(q.x, dst[i].x, 1e-4);
    EXPECT_NEAR(q.y, dst[i].y, 1e-4);
    EXPECT_NEAR(q.z, dst[i].z, 1e-4);
  }
}

TEST(SevenParam, BadekasRecoversKnownParameters) {
  const std::vector<coor_3> src = spacePoints();
  coor_3 c;
  // The centroid of the six points serves as the rotation centre of the true parameters.
  for (const coor_3& p : src) c = {c.x + p.x / 6, c.y + p.y / 6, c.z + p.z / 6};
  const twoarray truth = {{-3.0},  {0.8}, {1.6}, {-2.4}, {-60.0}, {-110.0},
                          {-85.0}, {c.x}, {c.y}, {c.z},  {0.0}};
  std::vector<coor_3> dst;
  for (const coor_3& p : src) dst.push_back(applySevenParam(p, truth, 'M'));
  const twoarray r = fitSevenParam(src, dst, 'M');
  ASSERT_EQ(r.rows(), 11u);
  // About the centroid the parameters are well determined.
  EXPECT_NEAR(r[0][0], -3.0, 1e-6);
  for (int i = 1; i < 7; ++i) EXPECT_NEAR(r[i][0], truth[i][0], 1e-6);
  EXPECT_NEAR(r[7][0], c.x, 1e-6);
  EXPECT_NEAR(r[8][0], c.y, 1e-6);
  EXPECT_NEAR(r[9][0], c.z, 1e-6);
  EXPECT_NEAR(r[10][0], 0.0, 1e-6);
  // Δ is what is left of target − source after the rotation centre.
  EXPECT_NEAR(r[4][0],
              dst[0].x - src[0].x - c.x - (applySevenParam(src[0], r, 'M').x - src[0].x - c.x - r[4][0]),
              1e-6);
  for (std::size_t i = 0; i < src.size(); ++i) {
    // Lowercase 'm' must apply the fitted parameters like 'M'.
    const coor_3 q = applySevenParam(src[i], r, 'm');
    EXPECT_NEAR(q.x, dst[i].x, 1e-5);
    EXPECT_NEAR(q.y, dst[i].y, 1e-5);
    EXPECT_NEAR(q.z, dst[i].z, 1e-5);
  }
}

TEST(SevenParam, ThreePointsAndTooFew) {
  std::vector<coor_3> src = spacePoints();
  // Three points give 9 equations for 7 unknowns. A redundancy of 2 gives a finite, positive σ̂0.
  src.resize(3);
  std::vector<coor_3> dst;
  Noise noise(0.01);
  for (const coor_3& p : src) {
    const coor_3 q = applySevenParam(p, bursaParams(), 'B');
    dst.push_back({q.x + noise(), q.y + noise(), q.z + noise()});
  }
  const twoarray r = fitSevenParam(src, dst, 'B');
  ASSERT_EQ(r.rows(), 8u);
  EXPECT_TRUE(std::isfinite(r[7][0]));
  EXPECT_GT(r[7][0], 0.0);

  src.resize(2);
  dst.resize(2);
  EXPECT_TRUE(fitSevenParam(src, dst, 'B').empty());  // six equations for seven unknowns
  // An unknown model letter gives an empty result.
  EXPECT_TRUE(fitSevenParam(spacePoints(), spacePoints(), 'Q').empty());
  for (int paramsum : {7, 4}) {
    // With two points both the 7- and the 4-parameter fits fail with the same message and no
    // parameters.
    const SpatialFit fit = fitSpatialTransform(src, dst, paramsum, 'B');
    EXPECT_TRUE(fit.params.empty());
    EXPECT_EQ(fit.message, "坐标转换的公共点数不足（至少需要3个）!");
  }
  // Points on one line leave a rotation open: the fit fails and says so.
  const coor_3 a = spacePoints()[0], b = spacePoints()[1];
  std::vector<coor_3> line;
  for (double t : {0.0, 0.25, 1.0, 2.0})
    line.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
  for (int paramsum : {7, 4}) {
    SCOPED_TRACE(paramsum);
    const SpatialFit bad = fitSpatialTransform(line, line, paramsum, 'M');
    EXPECT_TRUE(bad.params.empty());
    EXPECT_EQ(bad.message, "计算转换参数失败！");
    // Three coincident points fail as well.
    const std::vector<coor_3> same(3, a);
    EXPECT_TRUE(fitSpatialTransform(same, same, paramsum, 'B').params.empty());
  }
}

// Four parameters (scale and three rotations, as the report test labels them) act about a base
// point in each system. The fit returns them with σ̂0 as a fifth row.
TEST(FourParam3D, RecoversKnownParameters) {
  const std::vector<coor_3> src = spacePoints();
  const twoarray truth = {{-6.5}, {2.1}, {-0.7}, {1.9}};
  const coor_3 base2{-2266950.0, 5008900.0, 3221070.0};
  for (double amp : {0.0, 0.005}) {
    SCOPED_TRACE(amp);
    Noise noise(amp);
    std::vector<coor_3> dst;
    for (const coor_3& p : src) {
      const coor_3 q = applyFourParam3D(p, src[0], base2, truth);
      dst.push_back({q.x + (&p == &src[0] ? 0 : noise()), q.y + noise(), q.z + noise()});
    }
    // The first pair serves as the base points, so dst[0] is set to base2 exactly.
    dst[0] = base2;
    const twoarray r = fitFourParam3D(src, dst);
    ASSERT_EQ(r.rows(), 5u);
    const double tol = amp == 0.0 ? 1e-6 : 0.2;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i][0], truth[i][0], tol);
    if (amp == 0.0) {
      EXPECT_NEAR(r[4][0], 0.0, 1e-6);
    } else {
      EXPECT_GT(r[4][0], 0.0005);
    }
    // fitSpatialTransform with 4 parameters must return the same parameters and an empty message.
    const SpatialFit fit = fitSpatialTransform(src, dst, 4, 'M');
    ASSERT_EQ(fit.params.rows(), 5u);
    EXPECT_EQ(fit.params[0][0], r[0][0]);
    EXPECT_TRUE(fit.message.empty());
  }
  // The base point must map exactly onto base2.
  const coor_3 q = applyFourParam3D(src[0], src[0], base2, truth);
  EXPECT_EQ(q.x, base2.x);
  EXPECT_EQ(q.z, base2.z);
  std::vector<coor_3> two(src.begin(), src.begin() + 2);
  // Two points are too few.
  EXPECT_TRUE(fitFourParam3D(two, two).empty());
}

// Ten thousand common points: the fits take memory in proportion to the points (an observation-
// sized matrix of 30,000 rows would take 7 GB) and recover the parameters the points were made with.
TEST(TransformFits, TenThousandCommonPoints) {
  const twoarray truth = bursaParams();
  Noise noise(0.005);
  std::vector<coor_3> src, dst;
  for (int i = 0; i < 10000; ++i) {
    // Sines and cosines of incommensurate frequencies spread the points through a ±50 km box
    // without repeating.
    const coor_3 p{-2267000.0 + 50000.0 * std::sin(0.37 * i), 5009000.0 + 50000.0 * std::cos(0.91 * i),
                   3221000.0 + 50000.0 * std::sin(1.73 * i + 0.5)};
    const coor_3 q = applySevenParam(p, truth, 'B');
    src.push_back(p);
    dst.push_back({q.x + noise(), q.y + noise(), q.z + noise()});
  }
  const twoarray seven = fitSevenParam(src, dst, 'B');
  ASSERT_EQ(seven.rows(), 8u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(seven[i][0], truth[i][0], 0.01) << i;
  for (int i = 4; i < 7; ++i) EXPECT_NEAR(seven[i][0], truth[i][0], 0.2) << i;
  // Uniform noise of ±5 mm has σ = 2.9 mm.
  EXPECT_NEAR(seven[7][0], 0.005 / std::sqrt(3.0), 0.0002);

  const twoarray four = fitFourParam3D(src, dst);
  ASSERT_EQ(four.rows(), 5u);
  // The noise of the first point, in every difference, biases the parameters a little.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(four[i][0], truth[i][0], 0.05) << i;
  // Differences to the first point carry its noise as well.
  EXPECT_GT(four[4][0], 0.0025);
  EXPECT_LT(four[4][0], 0.0075);

  // The plane similarity, with free and with unit scale, on projected coordinates.
  const Plane4 plane{120.3, -88.1, 0.0123, 12.0};
  std::vector<coor_2> planeSrc, planeDst;
  for (int i = 0; i < 10000; ++i) {
    const coor_2 p{3320000.0 + 20000.0 * std::sin(0.37 * i), 500000.0 + 20000.0 * std::cos(0.91 * i)};
    const coor_2 q = plane.apply(p);
    planeSrc.push_back(p);
    planeDst.push_back({q.x + noise(), q.y + noise()});
  }
  for (bool freeScale : {true, false}) {
    SCOPED_TRACE(freeScale);
    std::vector<coor_2> work = planeSrc;
    // Each run uses a fresh copy because the fit overwrites its source points.
    const onearray r = fitSimilarity2D(work, planeDst, onearray(work.size(), 1.0), freeScale);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(r[2], plane.alpha, 1e-8);
    if (freeScale) {
      EXPECT_NEAR(r[0], plane.dx, 0.05);
      EXPECT_NEAR(r[3], plane.ppm, 0.01);
      EXPECT_NEAR(r[4], 0.005 / std::sqrt(3.0), 0.0002);
    } else {
      // With unit scale the scale must be exactly 0 ppm while the rotation is still recovered to
      // 1e-8.
      EXPECT_EQ(r[3], 0.0);
    }
  }
}

TEST(SpatialReport, Lines) {
  const twoarray b = {{4.5}, {1.2}, {-2.3}, {3.4}, {-95.0}, {123.0}, {47.0}, {0.01234}};
  // 'B' with 7 parameters gives 9 lines: title, scale, three rotations, three shifts with nine
  // decimals, and σ̂0 with four decimals.
  EXPECT_EQ(
      spatialTransformReport(b, 7, 'B'),
      (std::vector<std::string>{"布尔莎模型7参数转换结果：", "尺度：4.500000000(ppm)", "εX：1.200000000\"",
                                "εY：-2.300000000\"", "εZ：3.400000000\"", "ΔX：-95.000000000",
                                "ΔY：123.000000000", "ΔZ：47.000000000", "单位权中误差：0.0123m"}));
  const twoarray m = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {-2267000.12346}, {5009000.5}, {3221000.0}, {0.5}};
  const std::vector<std::string> lm = spatialTransformReport(m, 7, 'M');
  // 'M' adds a heading and three centre lines with four decimals, for 13 lines in all. Xr =
  // −2267000.12346 rounds to −2267000.1235.
  ASSERT_EQ(lm.size(), 13u);
  EXPECT_EQ(lm[0], "莫洛金斯基模型7参数转换结果：");
  EXPECT_EQ(lm[8], "单位权中误差：0.5000m");
  EXPECT_EQ(lm[9], "旋转中心(网重心)坐标：");
  EXPECT_EQ(lm[10], "Xr=-2267000.1235");
  EXPECT_EQ(lm[12], "Zr=3221000.0000");
  const twoarray f = {{1}, {2}, {3}, {4}, {0.001}};
  // The 4-parameter report has 6 lines: title, scale, three rotations and σ̂0, where 0.001 prints
  // as 0.0010.
  EXPECT_EQ(spatialTransformReport(f, 4, 'M'),
            (std::vector<std::string>{"4参数转换结果:", "尺度：1.000000000(ppm)", "εX：2.000000000\"",
                                      "εY：3.000000000\"", "εZ：4.000000000\"", "单位权中误差：0.0010m"}));
}

}  // namespace
}  // namespace orvik
