// What the GPS window keeps of its last adjustment for the result tables: the point lists, the
// positions in the three coordinate forms and the cofactors of the solution, asked for entry by
// entry from the sparse solver (never held as a whole matrix).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/point_types.h"
#include "base/text_helpers.h"

namespace orvik {

class LinearModel;
class LeastSquaresSolver;

// A solution whose coordinate cofactors are read from its solver: unknowns `dim`·j … `dim`·j +
// dim − 1 belong to point j of the list; points at or beyond `unknownPoints` are fixed (zero).
struct GpsSolution {
  std::shared_ptr<LinearModel> model;
  std::shared_ptr<LeastSquaresSolver> solver;
  int dim = 3;
  int unknownPoints = 0;
  double factor = 0;  // cofactor → covariance (m² in 3-D, mm² in 2-D)
  // For the quality figures: the rows' residuals (cm), the degrees of freedom and the σ0 of the
  // weights (cm).
  std::vector<double> residuals;
  int degreesOfFreedom = 0;
  double priorSigma0 = 0;
  bool valid() const { return solver != nullptr; }
  // Covariance of coordinates i and j (rows of the point list's layout); 0 for fixed points.
  double covariance(int i, int j) const;
};

// One row of the vector table as the adjustment uses it (GPS3Dvector).
struct GpsVectorRecord {
  int start = 0, end = 0;              // indexes in the point list
  std::array<double, 3> delta{};       // DX, DY, DZ, m
  std::array<double, 6> covariance{};  // Dxx, Dyy, Dzz, Dxy, Dxz, Dyz in the table's unit
  std::string session;                 // first 5 characters
  std::string status;                  // first character
  std::size_t row = 0;                 // row of ADO_vct
};

struct GpsNetState {
  // The geocentric adjustment: point list (unknown points first, fixed ones last), positions.
  TStringList points3D;  // GPS3Dpnts
  int fixed3D = 0;       // GPS3dknwnpntSum
  bool sheetHadFixed3D = false;
  std::vector<GpsVectorRecord> vectors3D;  // GPS3Dvcts
  std::vector<coor_3> positions;           // GPS3dXYZ, m
  std::vector<coor_2> geodetic;            // GPSBL, radians
  std::vector<coor_2> gauss;               // GPSXY, m
  GpsSolution solution3D;                  // Qxx3, m²
  // Jacobians per point: ∂(B, L)/∂(X, Y, Z) and ∂(x, y)/∂(B, L) where the covariances were
  // carried (QBL and Qxy).
  std::vector<std::array<double, 6>> toGeodetic;
  std::vector<std::array<double, 4>> toGauss;
  bool geodeticPropagated = false;
  bool gaussPropagated = false;

  // The plane adjustment.
  TStringList points2D;  // GPS2dpnts
  int fixed2D = 0;
  std::vector<coor_2> plane;  // GPS2dXY, m
  GpsSolution solution2D;     // Qxx2, mm²

  bool adjusted3D = false;     // _3DAdjusted
  bool adjusted2D = false;     // _2DAdjusted
  bool lastRunFailed = false;  // redundancy below 1 or no solution
  double sigma0Posterior = 0;  // cm

  // Covariance (m²) of the Gauss coordinates, entries 2a, 2a + 1 of point a (Qxy).
  double gaussCovariance(int i, int j) const;
  // Covariance (m², radians²) of B, L (QBL).
  double geodeticCovariance(int i, int j) const;
  // 3 × 3 covariance block (m²) of points a and b of the geocentric solution.
  std::array<double, 9> positionBlock(int a, int b) const;
};

}  // namespace orvik
