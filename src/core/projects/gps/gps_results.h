// Result tables derived from a GPS adjustment: geodetic and Gauss coordinates with their
// propagated covariances, the reverse conversions and the zone change, distances, azimuths and
// angles with their precision, the blunder check of the vector residuals, the comparison of
// constrained and free residuals, the engine route with robust estimation and the network result
// file.
#pragma once

#include <string>

#include "projects/gps/gps_project.h"
#include "shell/msg_lines.h"

namespace orvik {

// ADO_XYZ → ADO_BLH on the working ellipsoid (XYZ2BLH); withPrecision also keeps GPSBL and
// carries the geocentric covariances to B, L.
void geocentricToGeodetic(TGPSDM& dm, bool withPrecision);
// ADO_BLH → ADO_XYZ (BLH2XYZ).
void geodeticToGeocentric(TGPSDM& dm);
// ADO_BLH → ado_gxy (BL2XY); withPrecision keeps GPSXY, carries QBL to Qxy and writes the point
// errors and ellipses (outXYError).
void geodeticToGauss(TGPSDM& dm, bool withPrecision);
// ado_gxy → B, L of ADO_BLH (XY2BL).
void gaussToGeodetic(TGPSDM& dm);
// "换带": the points carried to a new central meridian (d.mmss text) and projection height (m text).
MsgLines changeProjectionZone(TGPSDM& dm, const std::string& meridian, const std::string& height);

// One row per distinct (this, that) of the vector table: ADO_gDA from ADO_vct (gauss) or ADO_cDA
// from ado_vct2d (copyPntPairs).
void copyPointPairs(TGPSDM& dm, bool gauss);
// Distances and azimuths of the pairs (gxy2da) from the Gauss (gauss) or independent coordinates;
// withPrecision adds Ms, Ma, K, ppm or, with relative, the relative ellipse E, F, T.
void pairDistancesAzimuths(TGPSDM& dm, bool gauss, bool withPrecision, bool relative);
// The angles of ADO_angle (gxyAngle) with their error.
void pairAngles(TGPSDM& dm, bool gauss, bool withPrecision);
// The captions of derr, aerr, ppm for the two kinds of precision.
void relabelDistanceErrors(Table& t, bool relative);

// "检查粗差" (v3_blunder): residual components beyond k·√(a² + (b·S/1000)²) mm; the heading
// first, then one line per vector marked "×" in v3.
MsgLines checkVectorBlunders(TGPSDM& dm, double a, double b, double k);

// "比较无约束平差同名基线" (compareVctV).
MsgLines compareConstrainedWithFree(GpsProject& p);

// "平差" of the group "稳健估计": the observation text built from the tables and adjusted by the
// engine (robust when the group's box is on); the run information and the points.
TStringList gpsEngineObservationText(const GpsProject& p);
MsgLines runGpsEngineAdjustment(GpsProject& p, bool robust, bool* ok = nullptr);

// "BL", the engine route of the B, L vectors (not shown in the window): the text of the 2-D
// geodetic engine from the sheet's first row, a line "0,0", the sheet's geocentric fixed points as
// B, L (d.mmss; X, Y, Z rows converted on the working ellipsoid) and the rows of ADO_BLHvct; after
// the adjustment every point is written to ADO_BLH (B, L in d.mmss, a row of the same name updated).
TStringList gpsBLObservationText(GpsProject& p);
MsgLines runGpsBLAdjustment(GpsProject& p, bool* ok = nullptr);

// The save dialog's title of the network result file for the current way.
std::string netResultTitle(const GpsProject& p);
// The network result file (names, plane coordinates, covariance in m²) of the last adjustment of
// the chosen way. False with the reason when there is none or the file cannot be written.
bool saveGpsNetResult(const GpsProject& p, const std::string& fname, std::string* error = nullptr);

}  // namespace orvik
