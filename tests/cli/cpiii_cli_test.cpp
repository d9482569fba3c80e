// orvik-cli run FILE cpiii: the tolerance check of a CPIII strip, the comparison of neighbouring
// free stations, and the example's re-survey compared with the earlier survey.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "cli_run.h"

namespace orvik::test {
namespace {

const std::string kExamples = std::string(ORVIK_EXAMPLES_DIR) + "/plane/";
const std::string kStrip = kExamples + "cpiii-strip.in2";

TEST(CpiiiCli, ExampleStripPassesAndBlundersAreNamed) {
  const CliResult good = runCli("run " + kStrip + " cpiii");
  ASSERT_EQ(good.status, 0) << good.err << good.out;
  EXPECT_NE(good.out.find("\n没有发现超限值！\n"), std::string::npos) << good.out;

  // The same strip with a direction at S00007 10″ off and a distance at S00004 6 mm long.
  const CliResult bad = runCli("run " + std::string(ORVIK_TEST_DATA) + "/plane/cpiii-blunders.in2 cpiii");
  ASSERT_EQ(bad.status, 0) << bad.err << bad.out;
  for (const char* line : {"\n测站 S00007 方向观测值改正数超限：\n    方向C00014L V=",
                           "\n测站 S00004 距离观测值改正数超限：\n    方向C00008R V="})
    EXPECT_NE(bad.out.find(line), std::string::npos) << line << "\n" << bad.out;
  EXPECT_EQ(bad.out.find("没有发现超限值！"), std::string::npos);
}

TEST(CpiiiCli, NeighbouringStationsFillTheTable) {
  const CliResult r = runCli("run " + kStrip + " cpiii --stations s00003,S00004 --station-limit 5 --json");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const auto rows = nlohmann::json::parse(r.out)["tables"]["ADO_Cp3"];
  // Four pairs ahead and behind each station: the two share six pairs.
  ASSERT_EQ(rows.size(), 12u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k]["num"], k + 1);
    const double dx = rows[k]["dx"], dy = rows[k]["dy"], dp = rows[k]["dp"];
    EXPECT_NEAR(dp, std::hypot(dx, dy), 1e-9);
    EXPECT_EQ(rows[k]["cx"], dp <= 5.0);
  }
  EXPECT_EQ(rows[0]["pntname"], "C00006L");

  const CliResult text = runCli("run " + kStrip + " cpiii --all-stations");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("测站 S00000 与 S00001 比较，有"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n序   点名"), std::string::npos) << text.out;

  const CliResult unknown = runCli("run " + kStrip + " cpiii --stations S00003,S99");
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(unknown.err.find("测站S99不在观测数据中"), std::string::npos) << unknown.err;
}

// The re-survey of the example moved C00005R and C00016L: those two, and only they, differ from
// the earlier survey by more than 3 mm.
TEST(CpiiiCli, ResurveyReportsTheTwoMovedPointsAndOnlyThem) {
  const CliResult r = runCli("run " + kExamples + "cpiii-resurvey.in2 compare --earlier " + kExamples +
                             "cpiii-strip-coordinates.csv --json");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const auto doc = nlohmann::json::parse(r.out);
  std::vector<std::string> moved;
  int compared = 0;
  for (const auto& row : doc["tables"]["ADO_free"]) {
    if (row["dx"].is_null()) continue;
    ++compared;
    if (std::hypot(row["dx"].get<double>(), row["dy"].get<double>()) > 3.0) moved.push_back(row["name"]);
  }
  EXPECT_EQ(compared, 52);
  EXPECT_EQ(moved, (std::vector<std::string>{"C00005R", "C00016L"}));
  bool listed = false;
  for (const auto& m : doc["messages"])
    listed = listed || m["text"] == "点位较差超过3.0mm的点(2个): C00005R,C00016L";
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace orvik::test
