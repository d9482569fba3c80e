// GPS baseline networks: 3-D vectors (ΔX, ΔY, ΔZ with 3 × 3 covariance blocks) and 2-D vectors
// (ΔB, ΔL with 2 × 2 blocks), optionally with a scale factor and rotations between the vectors
// and the known coordinates.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/net_adjust.h"

namespace orvik {

// What the 3-D and 2-D types share: the precision line, sessions, the known/unknown split and the
// carrying of coordinates along the vectors.
class TGPSNetBase : public TNetAdjust {
 public:
  double msa = 0.0;   // fixed part a of the network precision, mm
  double msb = 0.0;   // proportional part b, ppm
  double msaR = 0.0;  // a and b of the default vector covariances
  double msbR = 0.0;
  TStringList sessn;  // session names
  int unknownPointSum = 0;
  std::uint8_t distWeightType = 0;  // 0: √(a² + (b·S)²), 1: a + b·S

 protected:
  // Reads the precision line (fields 2 to 5) and returns σ0 before any unit division.
  bool readPrecisionLine(const std::string& line, int lineNo, double& sigma0);
  // Ends reading: the problem block when something was wrong or nothing was read. A singular
  // covariance block alone is a failure of the computation (−1), anything else missing data (−3).
  void closeInput(std::size_t vectors);
  void reportSingularCovariance(int line, const std::string& from, const std::string& to);
  std::size_t singularCovariances_ = 0;
  // Carries coordinates of `dim` components along the vectors (from, to, components) from the
  // known points; returns the number of points left without, listed under `head`.
  int carryCoordinates(int dim, const std::vector<std::array<int, 2>>& ends,
                       const std::vector<std::array<double, 3>>& deltas, std::vector<bool>& set,
                       const std::string& head);
  int sessionIndex(const std::string& name);
  // The header of the report (precision, distance-error form, point counts, vectors, extra
  // unknowns), then the robust and statistics lines.
  void gpsInfo(const char* rootForm, const std::string& vectorLine, bool scale, bool rotation);
  // Positive definiteness of a small symmetric block (Cholesky without square roots).
  static bool positiveDefinite(const std::vector<std::vector<double>>& block);
};

struct GPS3Dvectordata_ {
  int this_ = -1;
  int that = -1;
  int ssn = -1;
  double Dx = 0.0, Dy = 0.0, DZ = 0.0;                                      // m
  double Dxx = 0.0, Dyy = 0.0, Dzz = 0.0, Dxy = 0.0, Dxz = 0.0, Dyz = 0.0;  // cm²
  int line = 0;                                                             // text line, from 1
};

class TGPSNetAdjust : public TGPSNetBase {
 public:
  TGPSNetAdjust();
  explicit TGPSNetAdjust(const TStringList& data);

  std::vector<GPS3Dvectordata_> GPSvctdata;
  std::uint8_t adjustType = 3;
  bool AP3DR = false;  // estimate three rotations (arc seconds)
  bool AP3DS = false;  // estimate a scale factor (ppm)

  void setDefaults() override;
  void buildPnt() override;
  void readNetData() override;
  int calApproxiteCoor() override;
  void buildBDL() override;
  void prepareAdjust() override;
  void adjust() override;
  std::string ReadableInputData(int index) const override;
  void outinfo() override;

  coor_3 point(int i) const;
  twoarray robustState() const override { return matScale(approximateCoor, 100.0); }  // cm
  // Estimated scale (ppm) and rotations (arc seconds) of the last solution, when estimated.
  double scalePpm() const;
  coor_3 rotationsSec() const;
};

struct GPS2Dvectordata_ {
  int this_ = -1;
  int that = -1;
  int ssn = -1;
  double Dx = 0.0, Dy = 0.0;  // ΔB, ΔL, decimal degrees
  double Dxx = 0.0, Dyy = 0.0, Dxy = 0.0;
  bool defaultCovariance = false;
  int line = 0;
};

class TGPSBLNetAdjust : public TGPSNetBase {
 public:
  TGPSBLNetAdjust();
  explicit TGPSBLNetAdjust(const TStringList& data);

  std::vector<GPS2Dvectordata_> GPSvctdata;
  bool AP2DR = false;
  bool AP2DS = false;

  void setDefaults() override;
  void buildPnt() override;
  void readNetData() override;
  int calApproxiteCoor() override;
  void buildBDL() override;
  void adjust() override;
  std::string ReadableInputData(int index) const override;
  void outinfo() override;

  twoarray robustState() const override { return approximateCoor; }  // degrees, as the unknowns
  // B, L of point i in decimal degrees.
  coor_2 point(int i) const;

 private:
  // The lines in use: trimmed, upper-cased, empty ones left out, each with its line in the text.
  std::vector<std::pair<int, std::string>> usedLines() const;
};

}  // namespace orvik
