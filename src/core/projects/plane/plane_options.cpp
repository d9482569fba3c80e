/*
 * Binds each stored PlaneOptions field to the value name it is kept under, with limits for
 * numbers. One shared table then drives setting an option by name, listing all values, loading and
 * saving. Rows are read in table order, and reading stops at the first missing value. Fields that
 * have no row, such as cadPointSize and the window controls, are never stored. The file also holds
 * the angle precision grades, which fill the traverse limits and the first observation line, and
 * the built-in example network text.
 */
#include "projects/plane/plane_options.h"

#include <cmath>

#include "shell/option_bindings.h"

namespace orvik {

namespace {

using Binding = OptionBinding<PlaneOptions>;
using O = PlaneOptions;
// These makers are fixed to PlaneOptions, so each binding row gives only its value name, its
// member and its limits or flag.
constexpr auto intOpt = intOption<PlaneOptions>;
constexpr auto boolOpt = boolOption<PlaneOptions>;
constexpr auto floatOpt = floatOption<PlaneOptions>;
constexpr auto textOpt = textOption<PlaneOptions>;

// Upper bound for integer options with no practical limit; for example, DistPrecision accepts any
// value from 1 to 1000000000.
constexpr int kBig = 1000000000;

// In the order the window reads them: the first missing value ends reading.
const std::vector<Binding>& bindings() {
  // Built once on first use. Row order is the stored order, so moving a row changes which values a
  // load still reads before it reaches a missing one. Every function below goes through this same
  // vector, so names and limits always agree between setting, listing, loading and saving.
  static const std::vector<Binding> b = {
      boolOpt("LoadLastOptions", &O::LoadLastOptions),
      boolOpt("OpenWithExample", &O::OpenWithExample),
      intOpt("toleranceOfCoordIteration", &O::toleranceOfCoordIteration, 0, kBig),
      intOpt("timesOfCoordIteration", &O::timesOfCoordIteration, 1, 100000),
      boolOpt("matching", &O::matching),
      floatOpt("toleranceOfMatchForDistAndAngle", &O::toleranceOfMatchForDistAndAngle, true),
      intOpt("timesOfMatching", &O::timesOfMatching, 1, 100000),
      intOpt("methodOfErrorForDist", &O::methodOfErrorForDist, 0, 1),
      boolOpt("preAdjustDistOfBackForth", &O::preAdjustDistOfBackForth),
      intOpt("postOrPastError", &O::postOrPastError, 0, 1),
      intOpt("prePrecision", &O::prePrecision, -1, 6),
      intOpt("DistPrecision", &O::DistPrecision, 1, kBig),
      intOpt("DistRelativePrecision", &O::DistRelativePrecision, 1, kBig),
      boolOpt("outputcoordSysINfo", &O::outputcoordSysINfo),
      textOpt("coordSysname", &O::coordSysname),
      textOpt("ellipseName", &O::ellipseName),
      textOpt("ellipseA", &O::ellipseA),
      textOpt("ellipseE", &O::ellipseE),
      textOpt("centerLongitude", &O::centerLongitude),
      textOpt("ConstY", &O::ConstY),
      textOpt("projectHeight", &O::projectHeight),
      boolOpt("outputCompany", &O::outputCompany),
      textOpt("surveryGroup", &O::surveryGroup),
      textOpt("surveryTime", &O::surveryTime),
      textOpt("surveryors", &O::surveryors),
      floatOpt("radiusOfEarth", &O::radiusOfEarth, true),
      boolOpt("outputRawData", &O::outputRawData),
      boolOpt("outputsimpleCoord", &O::outputsimpleCoord),
      boolOpt("outputdistPredeal", &O::outputdistPredeal),
      boolOpt("outputMaxErrPnt", &O::outputMaxErrPnt),
      boolOpt("outputMaxErrDist", &O::outputMaxErrDist),
      boolOpt("outputfreeNet", &O::outputfreeNet),
      boolOpt("outputRltOfAngle", &O::outputRltOfAngle),
      boolOpt("outputRltOfDist", &O::outputRltOfDist),
      boolOpt("outputRltOfCoord", &O::outputRltOfCoord),
      boolOpt("outputRltOfDistBear", &O::outputRltOfDistBear),
      boolOpt("outputRltOfClosure", &O::outputRltOfClosure),
      boolOpt("outputGeneralInfo", &O::outputGeneralInfo),
      intOpt("MsOfficeServer", &O::MsOfficeServer, 0, 1),
      boolOpt("autoFillMeasLine", &O::autoFillMeasLine),
      boolOpt("cadPntName", &O::cadPntName),
      intOpt("cadFontHeightOfPoint", &O::cadFontHeightOfPoint, 1, 1000),
      boolOpt("cadPointAndLine", &O::cadPointAndLine),
      boolOpt("cadRecalProxiateCoord", &O::cadRecalProxiateCoord),
      boolOpt("cadValueOfAngle", &O::cadValueOfAngle),
      intOpt("cadFontHeightOfAngle", &O::cadFontHeightOfAngle, 1, 1000),
      boolOpt("cadValueOfDist", &O::cadValueOfDist),
      boolOpt("cadMarkTypeOfValue", &O::cadMarkTypeOfValue),
      intOpt("cadValueOfA", &O::cadValueOfA, 1, 1000),
      boolOpt("scnDrwPntName", &O::scnDrwPntName),
      intOpt("scnpntNameSize", &O::scnpntNameSize, 1, 200),
      intOpt("scnpntNameColor", &O::scnpntNameColor, 0, 0xFFFFFF),
      boolOpt("scnDrwPntPos", &O::scnDrwPntPos),
      intOpt("scnpntSize", &O::scnpntSize, 1, 200),
      intOpt("scnpntColor", &O::scnpntColor, 0, 0xFFFFFF),
      boolOpt("scnDrwLine", &O::scnDrwLine),
      intOpt("scnLineColor", &O::scnLineColor, 0, 0xFFFFFF),
      boolOpt("scnDrwPntErr", &O::scnDrwPntErr),
      boolOpt("scnGridCoor", &O::scnGridCoor),
      boolOpt("scnDrwDataType", &O::scnDrwDataType),
      boolOpt("srchLoop", &O::srchLoop),
      boolOpt("srchConnection", &O::srchConnection),
      boolOpt("maxClosure", &O::maxClosure),
      boolOpt("minClosure", &O::minClosure),
      boolOpt("preDistrAngle", &O::preDistrAngle),
      // Not among the window's original values: stored last, so older settings still read fully.
      floatOpt("cadValueOfB", &O::cadValueOfB, true),
      floatOpt("cpiiiPointError", &O::cpiiiPointError, true),
      floatOpt("cpiiiRelativeError", &O::cpiiiRelativeError, true),
      floatOpt("cpiiiDirectionLimit", &O::cpiiiDirectionLimit, true),
      floatOpt("cpiiiDistanceLimit", &O::cpiiiDistanceLimit, true),
      floatOpt("cpiiiKnownDirectionLimit", &O::cpiiiKnownDirectionLimit, true),
      floatOpt("cpiiiKnownDistanceLimit", &O::cpiiiKnownDistanceLimit, true),
      floatOpt("cpiiiFreeDirectionLimit", &O::cpiiiFreeDirectionLimit, true),
      floatOpt("cpiiiFreeDistanceLimit", &O::cpiiiFreeDistanceLimit, true),
      textOpt("cpiiiKnownPrefix", &O::cpiiiKnownPrefix),
      floatOpt("cpiiiStationLimit", &O::cpiiiStationLimit, true),
      intOpt("scnKnownPntColor", &O::scnKnownPntColor, 0, 0xFFFFFF),
  };
  return b;
}

}  // namespace

// The position in this list is what prePrecision stores. Its range of −1 to 6 in the bindings
// matches these seven grades, with −1 meaning none chosen.
const std::vector<AnglePrecisionGrade>& anglePrecisionGrades() {
  static const std::vector<AnglePrecisionGrade> g = {
      {"二等(1.0\")", 1.0, 250000, 100000}, {"三等(1.8\")", 1.8, 150000, 55000},
      {"四等(2.5\")", 2.5, 100000, 40000},  {"五等(4.0\")", 4.0, 50000, 20000},
      {"5\"级", 5.0, 40000, 20000},         {"7.5\"级", 7.5, 25000, 10000},
      {"10\"级", 10.0, 20000, 10000},
  };
  return g;
}

// Worked example for index 1 ("三等(1.8\")"): prePrecision becomes 1, DistPrecision becomes 150000
// and DistRelativePrecision becomes 55000. The first field becomes 1.8/√2 written as "1.27", so
// the line "1.8,5,5" turns into "1.27,5,5".
bool chooseAnglePrecisionGrade(PlaneOptions& o, int index, TStringList& text) {
  const auto& grades = anglePrecisionGrades();
  // The range check comes before any assignment, so a bad index leaves both the options and the
  // text untouched.
  if (index < 0 || index >= static_cast<int>(grades.size())) return false;
  const AnglePrecisionGrade& g = grades[static_cast<std::size_t>(index)];
  o.prePrecision = index;
  o.DistPrecision = g.distPrecision;
  o.DistRelativePrecision = g.relativeClosure;
  // A direction is the difference of two pointings, so its error is the angle error/√2.
  const std::string first = fmtFixed(g.seconds / std::sqrt(2.0), 2);
  if (text.empty()) {
    text.push_back(first);
    return true;
  }
  // Only the first comma field is replaced; the remaining fields of the line are rejoined
  // unchanged.
  TStringList f = splitBy(text[0], ",");
  f[0] = first;
  text[0] = joinTexts(f, ",");
  return true;
}

// Follows the layout that rewriteValues reads. The first line holds precisions, then come known
// points as "name,X,Y". After that, each single-field line names a station and is followed by
// "target,L,direction" or "target,S,distance" lines.
const TStringList& exampleNetwork() {
  static const TStringList lines = {
      "1.8,5,5",
      "A,32280.014,21141.726",
      "B,33985.162,21649.359",
      "C,32171.583,27448.021",
      "A",
      "B,L,0",
      "B,S,1779.105",
      "H,L,38.0616",
      "H,S,2580.004",
      "E,L,79.1050",
      "E,S,1865.773",
      "D,L,132.4843",
      "D,S,2070.115",
      "B",
      "J,L,0",
      "J,S,2021.912",
      "H,L,49.1312",
      "H,S,1611.787",
      "E,L,96.0726",
      "A,L,148.1052",
      "C",
      "L,L,0",
      "L,S,2023.033",
      "F,L,255.1425",
      "F,S,3419.103",
      "G,L,291.2058",
      "G,S,2408.179",
      "D",
      "A,L,0",
      "E,L,57.1910",
      "E,S,1784.942",
      "F,L,114.0559",
      "F,S,2159.703",
      "E",
      "H,L,0",
      "G,L,66.4059",
      "F,L,126.4156",
      "D,L,198.1644",
      "A,L,267.1936",
      "B,L,316.0526",
      "B,S,2323.792",
      "G",
      "H,L,0",
      "K,L,58.5446",
      "L,L,111.3556",
      "C,L,160.0109",
      "F,L,259.5913",
      "E,L,313.4308",
      "H",
      "B,L,0",
      "J,L,79.1354",
      "K,L,158.3450",
      "G,L,203.4640",
      "E,L,270.4851",
      "A,L,317.0357",
      "I",
      "L,L,0",
      "K,L,45.0501",
      "J,L,105.3017",
      "M",
      "D,L,0",
      "D,S,2128.225",
      "N,L,142.3420",
      "N,S,2005.289",
      "N",
      "M,L,0",
      "P,L,139.1732",
      "P",
      "N,L,0",
      "N,S,1568.102",
      "C,L,146.1725",
      "C,S,1698.808",
      "L",
      "G,S,2518.876",
      "K,S,2003.958",
      "I,S,2826.712",
      "K",
      "H,S,1904.045",
      "J,S,2226.511",
      "I,S,2091.059",
  };
  return lines;
}

// Unknown names and values that do not fit come back as false, with the reason in error when it is
// given.
bool setPlaneOption(PlaneOptions& o, std::string_view name, std::string_view value, std::string* error) {
  return setBoundOption(bindings(), o, name, value, error);
}

std::vector<std::pair<std::string, std::string>> planeOptionValues(const PlaneOptions& o) {
  return boundOptionValues(bindings(), o);
}

int loadPlaneOptions(const SettingsStore& store, PlaneOptions& o) {
  return loadBoundOptions(bindings(), store, kPlaneOptionsKey, o, true);
}

bool savePlaneOptions(SettingsStore& store, const PlaneOptions& o) {
  return saveBoundOptions(bindings(), store, kPlaneOptionsKey, o);
}

}  // namespace orvik
