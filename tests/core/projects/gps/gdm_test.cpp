/*
 * Tests the known-parameter sheet ADO_knwnpnt and the other tables of TGPSDM. A new model holds
 * six sheet rows: grade, ellipsoid, plane system, adjustment, 3D fixed and 2D fixed. A row's pName
 * selects the values that sheetNameChanged writes into X and Y. standardEllipse,
 * setCenterLongitudeAndAverageLatitude, createEllipse and netPrecision read these rows to derive
 * the working ellipsoid, central meridian, average latitude and network precision. Text import and
 * export of known points, cell hints, field captions and the GpsOptions store round trip are
 * tested as well.
 */
#include "projects/gps/gdm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "base/angles.h"
#include "projects/gps/gps_options.h"
#include "shell/settings_store.h"

namespace orvik {
namespace {

// Dereferences sheetRow's result unchecked; it is called only for kinds a new sheet holds.
std::size_t rowOf(const TGPSDM& dm, const char* descr) { return *dm.sheetRow(descr); }

TEST(GpsSheet, NewSheetHoldsTheSixDefaultRowsInOrder) {
  TGPSDM dm;
  const Table& t = dm.ADO_knwnpnt;
  ASSERT_EQ(t.rowCount(), 6u);
  const char* kinds[] = {kSheetGrade,      kSheetEllipsoid, kSheetPlaneSystem,
                         kSheetAdjustment, kSheetFixed3D,   kSheetFixed2D};
  const char* names[] = {"铁路三等", "WGS84", "独立坐标系", "3RGB", "", ""};
  for (std::size_t r = 0; r < 6; ++r) {
    EXPECT_EQ(t.asString(r, "descr"), kinds[r]);
    EXPECT_EQ(t.asString(r, "pName"), names[r]);
  }
  EXPECT_EQ(t.asFloat(0, "X"), 5.0);
  EXPECT_EQ(t.asFloat(0, "Y"), 1.0);
  // The grade row has only two values, chord fixed error and ppm, so Z stays empty.
  EXPECT_FALSE(t.asFloat(0, "Z"));
  EXPECT_EQ(t.asFloat(1, "X"), 6378137.0);
  EXPECT_EQ(t.asFloat(1, "Y"), 298.257223563);
  EXPECT_FALSE(t.asFloat(2, "X"));  // never kept: the mean longitude is taken
  EXPECT_EQ(t.field("descr").caption, "参数");
  EXPECT_EQ(t.field("pName").caption, "名称");

  // createADOS puts its three arguments into the plane-system row as X, Y and Z.
  dm.createADOS(114.3, 500.0, 50000.0);
  EXPECT_EQ(dm.ADO_knwnpnt.asFloat(2, "X"), 114.3);
  EXPECT_EQ(dm.ADO_knwnpnt.asFloat(2, "Y"), 500.0);
  EXPECT_EQ(dm.ADO_knwnpnt.asFloat(2, "Z"), 50000.0);
}

// Each case sets one name and expects the X/Y pair written for it. An unknown grade name gets 5
// and 1, the same as the default grade.
TEST(GpsSheet, ChangingNamesWritesGradeAndEllipsoidValues) {
  struct Case {
    const char* descr;
    const char* name;
    double x, y;
  } cases[] = {
      {kSheetGrade, "铁路五等", 10, 2},
      {kSheetGrade, "铁路四等", 5, 2},
      {kSheetGrade, "国家B级", 5, 1},
      {kSheetGrade, "某个等级", 5, 1},
      {kSheetEllipsoid, "GDZ80", 6378140, 298.257},
      {kSheetEllipsoid, "BJ54", 6378245, 298.3},
      {kSheetEllipsoid, "2000国家大地", 6378137, 298.257222101},
      {kSheetEllipsoid, "ITRF", 6378136.49, 298.25645},
  };
  for (const Case& c : cases) {
    TGPSDM dm;
    const std::size_t r = rowOf(dm, c.descr);
    dm.ADO_knwnpnt.setValue(r, "pName", std::string(c.name));
    // The name is looked up here, after pName has been set.
    dm.sheetNameChanged(r);
    EXPECT_EQ(dm.ADO_knwnpnt.asFloat(r, "X"), c.x) << c.name;
    EXPECT_EQ(dm.ADO_knwnpnt.asFloat(r, "Y"), c.y) << c.name;
  }
  std::vector<std::string> grades;
  for (const NetworkGrade& g : networkGrades()) grades.push_back(g.name);
  EXPECT_EQ(grades.front(), "国家B级");
  EXPECT_EQ(grades.back(), "自定义等级");
  // Ten grades in all, from the national B grade first to the custom grade last.
  EXPECT_EQ(grades.size(), 10u);
  EXPECT_EQ(gpsEllipsoidChoices().size(), 6u);
  EXPECT_EQ(gpsPlaneSystemChoices()[2], "独立坐标系");
}

TEST(GpsSheet, CustomAndBrokenEllipsoids) {
  TGPSDM dm;
  const std::size_t r = rowOf(dm, kSheetEllipsoid);
  // A custom ellipsoid takes a from X and the flattening denominator from Y.
  dm.ADO_knwnpnt.setValue(r, "pName", std::string("自定义"));
  dm.ADO_knwnpnt.setValue(r, "X", 6378000.0);
  dm.ADO_knwnpnt.setValue(r, "Y", 300.0);
  TEllipse e = dm.standardEllipse();
  EXPECT_EQ(e.a(), 6378000.0);
  EXPECT_DOUBLE_EQ(e.f(), 1.0 / 300);
  // standardEllipse divides by Y, so zero falls back to the WGS 84 pair.
  dm.ADO_knwnpnt.setValue(r, "Y", 0.0);  // no flattening: WGS 84
  e = dm.standardEllipse();
  EXPECT_EQ(e.a(), 6378137.0);
  EXPECT_DOUBLE_EQ(e.f(), 1 / 298.257223563);
  dm.ADO_knwnpnt.setValue(r, "pName", std::string("gdz80"));  // compared upper-cased
  EXPECT_EQ(dm.standardEllipse().a(), 6378140.0);
}

TEST(GpsSheet, CentralMeridianAndAverageLatitude) {
  TGPSDM dm;
  // With true and no XYZ rows, both values come out 0.
  dm.setCenterLongitudeAndAverageLatitude(true);  // no points: 0
  EXPECT_EQ(dm.centerLongitude, 0.0);
  EXPECT_EQ(dm.averageLantitude, 0.0);
  // With false the points are not used, and the longitude comes out as 112°.
  dm.setCenterLongitudeAndAverageLatitude(false);
  EXPECT_DOUBLE_EQ(dm.centerLongitude, 112.0 * kPi / 180.0);

  // Two points: the means of their WGS 84 latitudes and longitudes.
  const TEllipse wgs(1984);
  // dmsToRad takes degrees.minutes form. 30.0 is 30°, and the expected mean 104.3 is 104°30′,
  // halfway between 104° and 105°.
  const coor_3 blh[] = {{dmsToRad(30.0), dmsToRad(104.0), 500}, {dmsToRad(31.0), dmsToRad(105.0), 600}};
  for (const coor_3& p : blh) {
    const coor_3 xyz = wgs.BLH2XYZ(p);
    const std::size_t r = dm.ADO_XYZ.append();
    dm.ADO_XYZ.setValue(r, "X", xyz.x);
    dm.ADO_XYZ.setValue(r, "Y", xyz.y);
    dm.ADO_XYZ.setValue(r, "Z", xyz.z);
  }
  // Latitudes 30° and 31° average to 30°30′, which is dmsToRad(30.3).
  dm.setCenterLongitudeAndAverageLatitude(true);
  EXPECT_NEAR(dm.centerLongitude, dmsToRad(104.3), 1e-10);
  EXPECT_NEAR(dm.averageLantitude, dmsToRad(30.3), 1e-10);

  const std::size_t p = rowOf(dm, kSheetPlaneSystem);
  // A central longitude typed into the plane-system row overrides the mean longitude. Its Y and Z
  // become gridHeight0 and gridY0.
  dm.ADO_knwnpnt.setValue(p, "X", 114.3);
  dm.ADO_knwnpnt.setValue(p, "Y", 500.0);
  dm.ADO_knwnpnt.setValue(p, "Z", 50000.0);
  // The ellipsoid row's Z, when set, gives the average latitude in place of the points' mean.
  dm.ADO_knwnpnt.setValue(rowOf(dm, kSheetEllipsoid), "Z", 30.0);
  dm.setCenterLongitudeAndAverageLatitude(true);
  EXPECT_DOUBLE_EQ(dm.centerLongitude, dmsToRad(114.3));
  EXPECT_DOUBLE_EQ(dm.averageLantitude, dmsToRad(30.0));
  EXPECT_EQ(dm.gridHeight0, 500.0);
  EXPECT_EQ(dm.gridY0, 50000.0);

  // Method 1 adds the projection height straight onto a: 6378137 + 500.
  dm.EllipseAMethod = 1;
  dm.createEllipse(true);
  EXPECT_EQ(dm.ellipse.a(), 6378137.0 + 500.0);
  // Method 0 scales the height by √(1 − e²/4) before adding it.
  dm.EllipseAMethod = 0;
  dm.createEllipse(true);
  const double e2 = TEllipse(1984).e2();
  EXPECT_DOUBLE_EQ(dm.ellipse.a(), 6378137.0 + 500.0 * std::sqrt(1 - e2 / 4));
  // Method 2 keeps a unchanged and still carries planeProjectType into the ellipse.
  dm.EllipseAMethod = 2;
  dm.planeProjectType = 1;
  dm.createEllipse(true);
  EXPECT_EQ(dm.ellipse.a(), 6378137.0);
  EXPECT_EQ(dm.ellipse.planeprojectType, 1);
}

TEST(GpsSheet, NetworkPrecisionDefaultsAndLine) {
  TGPSDM dm;
  // With the grade row's values zeroed, netPrecision still gives a = 5 and b = 1. σ0 = √(5² + 1²)
  // = 5.099 mm, while the info line shows the sheet's 0 mm + 0 ppm.
  dm.ADO_knwnpnt.setValue(0, "X", 0.0);
  dm.ADO_knwnpnt.setValue(0, "Y", 0.0);
  const NetworkPrecision p = dm.netPrecision();
  EXPECT_EQ(p.a, 5);
  EXPECT_EQ(p.b, 1);
  EXPECT_DOUBLE_EQ(p.sigma0, std::sqrt(26.0));
  EXPECT_EQ(dm.adjustingInfo.back(), "GPS网精度为 铁路三等:弦长精度为0mm + 0ppm, 先验精度为5.099mm");
}

// Two coordinates make a 2D fixed row and three make a 3D one. A name alone, or four numbers, is
// rejected, so 2 of 4 lines load. New rows come after the six default rows.
TEST(GpsSheet, FixedPointsFromTextAndSheetAsText) {
  TGPSDM dm;
  EXPECT_EQ(
      dm.loadTextKnownCoordinates({"K1，3500000.123,500000.456", "K2 -1331580.4775 5327801.2956 3233901.1936",
                                   "just a name", "K3,1,2,3,4"}),
      2);
  ASSERT_EQ(dm.ADO_knwnpnt.rowCount(), 8u);
  EXPECT_EQ(dm.ADO_knwnpnt.asString(6, "descr"), kSheetFixed2D);
  EXPECT_EQ(dm.ADO_knwnpnt.asString(6, "pName"), "K1");
  EXPECT_EQ(dm.ADO_knwnpnt.asFloat(6, "Y"), 500000.456);
  EXPECT_EQ(dm.ADO_knwnpnt.asString(7, "descr"), kSheetFixed3D);
  EXPECT_EQ(dm.ADO_knwnpnt.asFloat(7, "Z"), 3233901.1936);
  dm.loadTextKnownCoordinates({"K4,1,2,3"});
  // 3D rows are written with three coordinate fields and 2D rows with two, so the empty default
  // rows come out as ",,," and ",,".
  EXPECT_EQ(dm.knownPointsText(), (TStringList{"铁路三等,5,1,", "WGS84,6378137", "独立坐标系,,", "3RGB,,,",
                                               "K4,1,2,3", "K2,-1331580.4775,5327801.2956,3233901.1936",
                                               ",,,", ",,", "K1,3500000.123,500000.456"}));
}

TEST(GpsSheet, HintsFollowTheRowKind) {
  TGPSDM dm;
  // Hints depend on both the row's kind and the column asked for.
  EXPECT_EQ(dm.sheetHint(0, "X"), "GPS网弦长固定误差(mm)");
  EXPECT_EQ(dm.sheetHint(1, "X"), "长半轴a:6378137");
  EXPECT_EQ(dm.sheetHint(1, "Y"), "扁率分母:298.257223563");
  EXPECT_EQ(dm.sheetHint(2, "Z"), "Y(东西)坐标加常数(m)");
  EXPECT_EQ(dm.sheetHint(4, "descr"), "三位地心固定坐标或二维平面固定坐标");
  EXPECT_EQ(dm.sheetHint(4, "X"), "X坐标/纬度/N/B");
  EXPECT_EQ(dm.sheetHint(5, "Z"), "不需填");
  EXPECT_EQ(dm.sheetHint(5, "pName"), "点名");
}

TEST(GpsTables, FieldsAndLabels) {
  TGPSDM dm;
  EXPECT_EQ(dm.ADO_vct.field("this").caption, "起点");
  EXPECT_EQ(dm.ADO_vct.field("Vdx").caption, "Vdx(mm)");
  EXPECT_FALSE(dm.ADO_vct.field("rlp").visible);
  EXPECT_EQ(dm.ado_vct2d.field("S").caption, "长度");
  EXPECT_EQ(dm.ado_vct2d.field("sessn").caption, "时段");
  EXPECT_EQ(dm.ADO_gDA.field("K").caption, "相对精度");
  EXPECT_EQ(dm.ADO_coordTranverse.field("cyd").type, FieldType::Boolean);
  EXPECT_EQ(dm.ADO_coordTranverse.field("cyd").displayFormat, "√;");
  EXPECT_EQ(dm.ADO_GPSH.field("H2").caption, "拟合高程");
  EXPECT_EQ(dm.ADO_compDA.field("da").caption, "方位较差(\")");
  // fieldIndex gives -1 for a field the table lacks.
  EXPECT_EQ(dm.ADO_vctLib.fieldIndex("Vdx"), -1);
  std::vector<std::string> order;
  // adosToSave gives the tables in this fixed order.
  for (Table* t : dm.adosToSave()) order.push_back(t->name());
  EXPECT_EQ(order, (std::vector<std::string>{"ADO_knwnpnt", "ADO_vct", "ADO_XYZ", "ADO_BLH", "ado_gxy",
                                             "ADO_gDA", "ADO_cxy", "ADO_cDA", "ADO_compare", "ADO_compDA",
                                             "ado_vct2d", "ADO_rptLine", "ADO_closure"}));
}

// GpsOptions holds 30 stored values, netmethod first. The test covers the defaults, rejection of
// bad values, and a save/load round trip through an in-memory settings store.
TEST(GpsOptionsTest, DefaultsStoredNamesAndRoundTrip) {
  GpsOptions o;
  const auto values = gpsOptionValues(o);
  ASSERT_EQ(values.size(), 30u);
  EXPECT_EQ(values.front(), (std::pair<std::string, std::string>{"netmethod", "0"}));
  EXPECT_EQ(values.back().first, "GPSHeithMethod");
  EXPECT_EQ(o.blunderTime, "1.9");
  EXPECT_EQ(o.LoopCount, "3");
  EXPECT_EQ(o.ellipselongRadius, 1);
  // Stored defaults by value name.
  const std::map<std::string, std::string> stored(values.begin(), values.end());
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"toGausCoordinate", "1"},
                                                        {"figureScaleResolutionParam", "1"},
                                                        {"blunderCheck", "1"},
                                                        {"maxBlunder", "3"},
                                                        {"steadyAdjust", "1"},
                                                        {"convergentValue", "0.1"}})
    EXPECT_EQ(stored.at(name), value) << name;
  std::string error;
  // netmethod 2 is refused, as is a non-numeric maxBlunder.
  EXPECT_FALSE(setGpsOption(o, "netmethod", "2", &error));
  EXPECT_FALSE(setGpsOption(o, "maxBlunder", "x", &error));
  EXPECT_TRUE(setGpsOption(o, "lastCenterLongitude", "114.3"));
  EXPECT_TRUE(setGpsOption(o, "chksynchro", "0"));

  MemorySettingsStore store;
  ASSERT_TRUE(saveGpsOptions(store, o));
  GpsOptions back;
  // Loading back what was just saved returns 0 here and reproduces every stored value.
  EXPECT_EQ(loadGpsOptions(store, back), 0);
  EXPECT_EQ(gpsOptionValues(back), gpsOptionValues(o));

  BaselineImportSettings s;
  EXPECT_EQ(s.covarianceFactor, 10000);
  // A covariance unit of m*m sets the factor to 1. The default factor is 10000, and "mm" is not
  // accepted.
  EXPECT_TRUE(setImportSetting(s, "covarianceUnit", "m*m"));
  EXPECT_EQ(s.covarianceFactor, 1);
  EXPECT_FALSE(setImportSetting(s, "covarianceUnit", "mm"));
}

}  // namespace
}  // namespace orvik
