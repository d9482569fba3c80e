// Height network adjustment from levelled height differences.
//
// Input lines: "name,H" for a known height, "from,to,dh[,S[,n]]" for a levelled segment with its
// height difference (m), length (km, default 1) and station count (default 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/net_adjust.h"

namespace orvik {

// One adjusted segment. When forward and backward runs are combined, dh, s and n hold the
// combination and the *f / *b fields the runs it was made from.
struct hdata_ {
  int this_ = -1;       // netPnts index of the start point
  int that = -1;        // netPnts index of the end point
  double n = 1.0;       // station count (a combined count is kept unrounded where rounding gives 0)
  double dh = 0.0;      // height difference end minus start, m
  double s = 1.0;       // length, km
  double dhb = 0.0;     // backward run as read (measured from end to start), m
  double sb = 0.0;      // backward run length, km
  double nb = 0.0;      // backward run station count
  double dhf = 0.0;     // forward run, m
  double sf = 0.0;      // forward run length, km
  double nf = 0.0;      // forward run station count
  bool paired = false;  // a backward run has been combined in
  int line = 0;         // text line (from 1) the forward run came from
};

// Adds the observation equation of a levelled height difference H[to] − H[from] = reduced + v to
// `model`: points at or above `unknowns` are known heights and take no column (a segment between
// two known points keeps an empty row). Returns the row.
int addHeightDifferenceRow(LinearModel& model, int from, int to, int unknowns, double reduced, double weight);

class TlevelNetAdjust : public TNetAdjust {
 public:
  TlevelNetAdjust();
  explicit TlevelNetAdjust(const TStringList& data);

  std::vector<hdata_> hdata;
  std::uint8_t weightType = 1;   // 0 = 1/n, 1 = 1/S, 2 = 1/S²
  std::uint8_t useDataType = 1;  // 0 raw lines, 1 weighted mean of runs, 2 plain mean of runs
  double precisionType = 1.0;    // −1 from run differences, 0 from closures, else given (report only)
  bool overwriteRaw = true;      // a repeated run replaces the earlier one

  void setDefaults() override;
  void collectPoints() override;
  void readObservations() override;
  int computeApproximateCoordinates() override;
  void buildModel() override;
  void adjust() override;

  // Standard deviation of one kilometre of levelling (m/√km) from the forward/backward
  // discrepancies of the paired segments: √([ΔΔ/R] / (4·count)); 0 when nothing is paired.
  double errPerkm() const;

  // Height of point i after adjustment (or the approximate height before).
  double height(int i) const { return approximateCoor[static_cast<std::size_t>(i)][0]; }
  // Qxx[i][i] of unknown point i after a successful adjustment (0 otherwise, and for known points).
  double heightCofactor(int i) const;
  // Standard deviation of the adjusted height of point i (m): σ̂0·√Qxx[i][i].
  double heightError(int i) const;
  // Residuals of the last adjustment, one per segment of hdata (empty before one succeeded).
  const std::vector<double>& residuals() const;

 private:
  void combineRuns(hdata_& seg) const;
};

}  // namespace orvik
