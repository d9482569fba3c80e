// TPDM, the plane network project's data: the eleven tables of the window and the working state
// of its network scan and adjustment.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/matrix.h"
#include "base/point_types.h"
#include "base/text_helpers.h"
#include "engine/least_squares.h"
#include "engine/plane_adjustment.h"
#include "engine/plane_network.h"
#include "shell/table.h"

namespace orvik {

// Working state of the window's network scan and adjustment; rebuilt by every scan.
struct PlaneNetState : PlaneNetwork {
  double Ma = 0;   // prior direction error, arc seconds
  double Msa = 0;  // fixed part of the distance error, mm
  double Msb = 0;  // proportional part, mm/km
  int sumstation = 0, sumbear = 0, sumdirection = 0, sumdistance = 0, sumknowndist = 0;
  int sumazimuth = 0, sumknownazim = 0, summeasureline = 0, sumcondition = 0, freedom = 0;
  onearray XX, coor_xx;
  // The equations and the solver of the last solution: cofactors of the unknowns (mm², ″) on
  // demand, never as a whole matrix. Qll: the diagonal of the adjusted observations' cofactors,
  // one row per observation (directions, distances, azimuths).
  std::shared_ptr<LinearModel> model;
  std::shared_ptr<LeastSquaresSolver> solver;
  std::shared_ptr<const PlaneObservations> observations;  // in the order of the model's rows
  twoarray Qll;
  // Cofactor (mm²) of coordinates i and j (2p: x of point p, 2p + 1: y) of a successful
  // adjustment; 0 where a known point takes part.
  double coordinateCofactor(int i, int j) const;
  // Set when a comparison's transformed coordinates were adopted: their cofactors, which
  // coordinateCofactor then answers instead of the solver.
  std::function<double(int, int)> transformedCofactor;
  onearray Pl, Ps, Pa, PP;
  onearray vl, vs, va, VV;
  double Mo = 0, Mop = 0, moR = 0, moL = 0, segma_L = 0, segma_S = 0;
  coor_2s msp;  // per Helmert step: x = Ma²·g at its start, y = distance variance
  int maxpointlength = 0;
  double g = 1;             // distance weight factor
  int coordIterations = 0;  // coordinate iterations of the last adjustment, all matching steps
  bool scanned = false;     // a scan has run (the side computation then uses the network)
  bool adjusted = false;    // the last window adjustment succeeded
  // Set when the user stopped the iteration or the matching before it settled: the results stand
  // but are provisional.
  std::string notConverged;
};

class TPDM {
 public:
  TPDM();

  Table ADO_Raw{"ADO_Raw", "观测数据"};
  Table ADO_distance{"ADO_distance", "往返距离"};
  Table ADO_approxiatecoor{"ADO_approxiatecoor", "近似坐标"};
  Table ADO_DA{"ADO_DA", "测边"};
  Table ADO_distazim{"ADO_distazim", "距离方位"};
  Table ADO_Direction{"ADO_Direction", "方向"};
  Table ADO_point{"ADO_point", "点位"};
  Table ADO_free{"ADO_free", "自由网变换"};
  Table ADO_Cp3{"ADO_Cp3", "CPIII"};
  Table ADO_L{"ADO_L", "方向改化"};
  Table ADO_tolodata{"ADO_tolodata", "陀螺方位"};

  PlaneNetState net;

  // The comparison with an earlier survey: the transformed coordinates of the last stable-point
  // comparison, one per row position, and whether those positions are the network's point order.
  coor_2s freeCoor;
  bool freeCoorByNetwork = false;

  // The seven tables stored in a project file, in block order.
  std::vector<Table*> adosToSave();
  // Sets the display width of the name columns of the result tables (longest name + 4).
  void setNameWidths(int maxpointlength);
};

}  // namespace orvik
