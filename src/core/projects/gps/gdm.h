// TGPSDM, the GPS project's data: the parameter sheet with its grades, ellipsoid and coordinate
// system rows, the vector, coordinate, distance/azimuth, comparison, closure and transformation
// tables, and the working ellipsoid and projection derived from the sheet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/point_types.h"
#include "base/text_helpers.h"
#include "geodesy/ellipse.h"
#include "projects/gps/gps_net_state.h"
#include "shell/table.h"

namespace orvik {

// The kinds of parameter-sheet rows, by the text of `descr`.
inline constexpr const char* kSheetGrade = "1网精度";
inline constexpr const char* kSheetEllipsoid = "2椭球参数";
inline constexpr const char* kSheetPlaneSystem = "3平面坐标系参数";
inline constexpr const char* kSheetAdjustment = "4平差参数";
inline constexpr const char* kSheetFixed3D = "5三维地心固定坐标";
inline constexpr const char* kSheetFixed2D = "6二维平面固定坐标";

struct NetworkGrade {
  const char* name;
  double a;  // fixed chord error, mm
  double b;  // proportional chord error, ppm
};
// The grade pick list, in order.
const std::vector<NetworkGrade>& networkGrades();
// a and b of a grade name; any name not in the list gives 5 mm and 1 ppm.
NetworkGrade networkGrade(std::string_view name);

// The ellipsoid and plane-system pick lists.
const std::vector<std::string>& gpsEllipsoidChoices();
const std::vector<std::string>& gpsPlaneSystemChoices();
// Semi-major axis and inverse flattening the sheet shows for an ellipsoid name (matched by
// substring: "84", "54", "80", "ITRF", "2000"); nothing for other names.
std::optional<std::pair<double, double>> ellipsoidAxes(std::string_view name);

// The network precision of the grade row ("GPSNetPrecise").
struct NetworkPrecision {
  double a = 5;       // mm
  double b = 1;       // ppm
  double sigma0 = 0;  // a-priori standard deviation of unit weight, mm
};

class TGPSDM {
 public:
  TGPSDM();

  Table ADO_knwnpnt{"ADO_knwnpnt", "参数"};
  Table ADO_vct{"ADO_vct", "3维基线"};
  Table ado_vct2d{"ado_vct2d", "2维基线"};
  Table ADO_XYZ{"ADO_XYZ", "空间直角坐标"};
  Table ADO_BLH{"ADO_BLH", "大地坐标"};
  Table ado_gxy{"ado_gxy", "高斯平面坐标"};
  Table ADO_cxy{"ADO_cxy", "二维平差坐标"};
  Table ADO_gDA{"ADO_gDA", "高斯平面边长方位"};
  Table ADO_cDA{"ADO_cDA", "二维平差边长方位"};
  Table ADO_compare{"ADO_compare", "复测坐标比较"};
  Table ADO_compDA{"ADO_compDA", "复测边长方位比较"};
  Table ADO_closure{"ADO_closure", "闭合环"};
  Table ADO_cloDetail{"ADO_cloDetail", "闭合环明细"};
  Table ADO_closstatic{"ADO_closstatic", "闭合差统计"};
  Table ADO_rptLine{"ADO_rptLine", "重复基线"};
  Table ADO_rptDetail{"ADO_rptDetail", "重复基线明细"};
  Table ADO_coordTranverse{"ADO_coordTranverse", "坐标转换"};
  Table ADO_angle{"ADO_angle", "角度"};
  Table ADO_GPSH{"ADO_GPSH", "高程拟合"};
  Table ADO_vctLib{"ADO_vctLib", "基线库"};
  Table ADO_BLHvct{"ADO_BLHvct", "BL基线"};

  // The working ellipsoid and projection (set by createEllipse).
  TEllipse ellipse{1984};
  int EllipseAMethod = 1;       // 0: a raised by h·W(B0), 1: a raised by h, other: a kept
  double centerLongitude = 0;   // radians
  double averageLantitude = 0;  // radians
  double gridHeight0 = 0;       // projection surface height, m
  double gridY0 = 0;            // false easting, m
  int planeProjectType = 0;     // 0 Gauss-Krüger, 1 UTM
  NetworkPrecision GPSNetPrecise;
  bool VctPntsSorted = false;
  bool deleteSame3DVct = true;
  TStringList adjustingInfo;
  GpsNetState net;  // the last adjustment

  // Every table emptied, then the six default sheet rows; the plane-system row takes the
  // central meridian (d.mmss), projection height and y-constant kept from the last window
  // (empty when never kept).
  void createADOS(std::optional<double> lastCenterLongitude = std::nullopt,
                  std::optional<double> lastGridHeight0 = std::nullopt,
                  std::optional<double> lastGridY0 = std::nullopt);

  // The sheet row of a kind (first match of `descr`); nothing when missing.
  std::optional<std::size_t> sheetRow(std::string_view descr) const;
  // A changed `pName` on row `row`: the grade row takes a, b; the ellipsoid row a, 1/f.
  void sheetNameChanged(std::size_t row);
  // The hint a grid cell shows for (row, field) of the sheet ("" for none).
  std::string sheetHint(std::size_t row, std::string_view field) const;

  // The ellipsoid the sheet names; WGS 84 for a broken row.
  TEllipse standardEllipse() const;
  // Central meridian, projection height, y-constant and average latitude from the sheet; means
  // of the ADO_XYZ points where the sheet leaves them empty and calAverageValue is set.
  void setCenterLongitudeAndAverageLatitude(bool calAverageValue);
  // ellipse := standardEllipse, raised to the projection surface when modifyRadius is set.
  void createEllipse(bool modifyRadius);
  // GPSNetPrecise from the grade row; appends its line to adjustingInfo.
  NetworkPrecision netPrecision();

  // Fixed points from lines "name,X,Y[,Z]" (full-width commas allowed, or blanks); returns how
  // many rows were appended.
  int loadTextKnownCoordinates(const TStringList& lines);
  // The sheet as text lines ("导出").
  TStringList knownPointsText() const;

  // Tables stored in the project file, in block order.
  std::vector<Table*> adosToSave();

 private:
  void defineTables();
};

// The shortest fixed-point text that reads back as exactly x ("298.257223563").
std::string shortestNumberText(double x);

// Sorted distinct start and end names of a vector table, trimmed and upper-cased.
TStringList allPnts(const Table& vectors);

}  // namespace orvik
