// GPS baseline networks: 3-D vectors (ΔX, ΔY, ΔZ with 3 × 3 covariance blocks) and 2-D vectors
// (ΔB, ΔL with 2 × 2 blocks), optionally with a scale factor and rotations between the vectors
// and the known coordinates. Each vector is a group of observation rows of the model with its
// covariance as one weight block.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/input_check.h"
#include "engine/net_adjust.h"

namespace orvik {

// What the 3-D and 2-D types share: the precision line, sessions, the known/unknown split, the
// carrying of coordinates along the vectors and the model rows of a vector.
class GpsNetworkBase : public TNetAdjust {
 public:
  double networkA = 0.0;  // fixed part a of the network precision, mm
  double networkB = 0.0;  // proportional part b, ppm
  double vectorA = 0.0;   // a and b of the default vector covariances
  double vectorB = 0.0;
  TStringList sessions;  // session names
  int unknownPointSum = 0;
  std::uint8_t distanceErrorForm = 0;  // 0: √(a² + (b·S)²), 1: a + b·S
  bool estimateScale = false;          // a scale factor (ppm) between vectors and known points
  bool estimateRotations = false;      // rotations (arc seconds): three in 3-D, one in 2-D

 protected:
  // Reads the precision line (fields 2 to 5) and returns σ0 before any unit division.
  bool readPrecisionLine(const std::string& line, int lineNo, double& sigma0);
  // A known point's values checked against the points before it (a repeat, another point at the
  // same position) and for range; false when the line is not to be used.
  bool checkKnownPoint(PointDefinitions& known, int lineNo, const std::string& name,
                       const std::vector<double>& values);
  // "" when every component is a usable number of metres, otherwise the reason.
  static std::string checkVectorComponents(const std::vector<double>& components);
  // Ends reading: the network stops with its input errors when something was wrong or nothing was read. A
  // singular covariance block alone is a failure of the computation (−1), anything else missing data (−3).
  void closeInput(std::size_t vectors);
  void reportSingularCovariance(int line, const std::string& from, const std::string& to);
  std::size_t singularCovariances_ = 0;
  // Carries coordinates of `dim` components along the vectors (from, to, components) from the
  // known points; returns the number of points left without (the network's problem lists them).
  int carryCoordinates(int dim, const std::vector<std::array<int, 2>>& ends,
                       const std::vector<std::array<double, 3>>& deltas, std::vector<bool>& set);
  int sessionIndex(const std::string& name);
  void clearSessions();
  // Positive definiteness of a small symmetric block (Cholesky without square roots).
  static bool positiveDefinite(const std::vector<std::vector<double>>& block);

  // Model rows of one vector of `dim` components between points from and to: component c reads
  // x[to] − x[from] + Σ extraCoef[c][e]·x[extraColumns[e]] = reduced[c] + v. Only unknown points
  // (index < unknownPointSum) have columns. With needBuildDt the covariance (dim × dim, row by
  // row) becomes the rows' variances and correlations.
  void addVectorRows(int dim, int from, int to, const std::vector<int>& extraColumns,
                     const std::vector<std::vector<double>>& extraCoef, const double* reduced,
                     const double* covariance);
  // Solves the model and moves the unknown points by the corrections times `toCoordinates`; on a
  // failure names the unknown the vectors leave undetermined.
  void solveAndMovePoints(int dim, double toCoordinates);
  // The estimated extra unknown at `column` of the last solution (0 when none).
  double solvedValue(std::size_t column) const;

 private:
  std::unordered_map<std::string, int> sessionLookup_;
};

struct GpsVector3D {
  int from = -1;
  int to = -1;
  int session = -1;
  double dx = 0.0, dy = 0.0, dz = 0.0;                                      // m
  double cxx = 0.0, cyy = 0.0, czz = 0.0, cxy = 0.0, cxz = 0.0, cyz = 0.0;  // covariance, cm²
  int line = 0;                                                             // text line, from 1
};

class GpsNetwork3D : public GpsNetworkBase {
 public:
  GpsNetwork3D();
  explicit GpsNetwork3D(const TStringList& data);

  std::vector<GpsVector3D> vectors;

  void setDefaults() override;
  void collectPoints() override;
  void readObservations() override;
  int computeApproximateCoordinates() override;
  void buildModel() override;
  void adjust() override;

  coor_3 point(int i) const;
  twoarray robustState() const override { return matScale(approximateCoor, 100.0); }  // cm
  // Estimated scale (ppm) and rotations (arc seconds) of the last solution, when estimated.
  double scalePpm() const;
  coor_3 rotationsSec() const;
};

struct GpsVector2D {
  int from = -1;
  int to = -1;
  int session = -1;
  double dB = 0.0, dL = 0.0;  // decimal degrees
  double cBB = 0.0, cLL = 0.0, cBL = 0.0;
  bool defaultCovariance = false;
  int line = 0;
};

class GpsNetwork2D : public GpsNetworkBase {
 public:
  GpsNetwork2D();
  explicit GpsNetwork2D(const TStringList& data);

  std::vector<GpsVector2D> vectors;

  void setDefaults() override;
  void collectPoints() override;
  void readObservations() override;
  int computeApproximateCoordinates() override;
  void buildModel() override;
  void adjust() override;

  twoarray robustState() const override { return approximateCoor; }  // degrees, as the unknowns
  // B, L of point i in decimal degrees.
  coor_2 point(int i) const;

 private:
  // The lines in use: trimmed, upper-cased, empty ones left out, each with its line in the text.
  std::vector<std::pair<int, std::string>> usedLines() const;
};

}  // namespace orvik
