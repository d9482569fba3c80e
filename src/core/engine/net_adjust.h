// The frame every network type shares: observation text in, least-squares problem out, a fixed
// order of preparation and solution, and the network report.
#pragma once

#include <cstdint>
#include <string>

#include "engine/adjusting_data.h"

namespace orvik {

class TNetAdjust : public TadjustingData {
 public:
  TNetAdjust() = default;
  ~TNetAdjust() override = default;

  TStringList surveydata;  // observation text, one item per line
  TStringList netPnts;     // point names: unknown points first (sorted), known points last (sorted)
  int pntSum = 0;
  twoarray approximateCoor;  // approximate (after adjustment: adjusted) values, in netPnts order
  twoarray Dtb;              // first variances, kept by robust estimation
  std::uint8_t blunderType = 0;
  double blunderTimes = 1.5;
  double maxBLDVdiff = 0.0;
  bool needBuildDt = false;
  bool prepared = false;

  // Appends lines of observation text.
  void addSurveyData(const TStringList& data);

  // Moves the known points that observations use to the end of netPnts (unknown points first),
  // both groups sorted; returns the number of unknown points.
  int orderPoints(const TStringList& known);
  // Index of a point name in netPnts (case-insensitive), −1 when absent.
  int pointIndex(std::string_view name) const;

  virtual void setDefaults() = 0;
  virtual void buildPnt() = 0;
  virtual void readNetData() = 0;
  // Returns how many points are still without an approximate value (0 = success).
  virtual int calApproxiteCoor() = 0;
  virtual void buildBDL() = 0;
  virtual void adjust() = 0;
  virtual void prepareAdjust();
  // One-line description of observation index, for the robust report.
  virtual std::string ReadableInputData(int index) const = 0;

  void outinfo() override;

 protected:
  // Opens a block of problem lines in runInfo (first line `head`).
  void beginProblemBlock(const std::string& head);
  // Adds a line to the open problem block.
  void addProblemLine(const std::string& line);
};

}  // namespace orvik
