// orvik-cli run FILE.rd COMMAND: the road window's commands on the example highway project.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../core/graphics/ezdxf_check.h"
#include "base/angles.h"
#include "base/text_helpers.h"
#include "cli_run.h"
#include "projects/road/road_input.h"

namespace orvik {
namespace {

using test::runCli;
namespace fs = std::filesystem;

// Alignment from K12+000; the stationing jumps from K16+500 to K16+560; nine grade points.
const std::string kHighway = std::string(ORVIK_EXAMPLES_DIR) + "/road/highway.rd";

nlohmann::json runJson(const std::string& args, int expectedStatus = 0) {
  const auto r = runCli("run " + args + " --json");
  EXPECT_EQ(r.status, expectedStatus) << r.err;
  return nlohmann::json::parse(r.out);
}

fs::path tempRd(const std::string& name) {
  return fs::temp_directory_path() / ("orvik_road_run_" + std::to_string(::getpid()) + "_" + name + ".rd");
}

// The stake rows match `road stakes` at the same continuous chainages, across the chain break.
TEST(RoadRunCli, StakeTableAcrossTheChainBreak) {
  const auto doc =
      runJson(kHighway + " stakes --stake-from K16+480 --stake-to K16+600 --step 20 --heights --drop-zeros");
  ASSERT_TRUE(doc["ok"]) << doc.dump();
  const auto& rows = doc["tables"]["ADO_Roadtl"];
  // K16+480, K16+500 (= K16+560), then K16+580 … on the chain after the break.
  ASSERT_EQ(rows.size(), 4u) << rows.dump();
  EXPECT_EQ(rows[0]["chainage"], "K16480");
  EXPECT_EQ(rows[2]["chainage"], "K16580");
  const double first = rows[0]["chnIner"];
  EXPECT_NEAR(first, 16480.0, 1e-9);
  const auto csv = runCli("road stakes " + kHighway + " --from 16480 --to 16540 --step 20");
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream in(csv.out);
  std::string line;
  std::getline(in, line);
  for (const auto& row : rows) {
    ASSERT_TRUE(std::getline(in, line));
    const TStringList f = splitBy(line, ",");
    EXPECT_NEAR(row["X"].get<double>(), std::stod(f[1]), 1e-4);
    EXPECT_NEAR(row["Y"].get<double>(), std::stod(f[2]), 1e-4);
    EXPECT_NEAR(row["H"].get<double>(), std::stod(f[4]), 1e-5);
  }
}

// Side stakes saved, then "反算" gives back chainage and offset; "计算坐标" gives back X, Y.
TEST(RoadRunCli, InverseAndRecomputationOfTheSavedTable) {
  const fs::path rd = tempRd("sides");
  const auto made = runCli("run " + kHighway + " stakes --stake-from K14+000 --stake-to K14+500 --step 100 " +
                           "--offset 3.75 --both-sides --save " + rd.string());
  ASSERT_EQ(made.status, 0) << made.err;
  const auto inverse = runJson(rd.string() + " inverse");
  ASSERT_TRUE(inverse["ok"]) << inverse.dump();
  const auto& rows = inverse["tables"]["ADO_Roadtl"];
  ASSERT_EQ(rows.size(), 18u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double expectedOffset = k % 3 == 0 ? 0.0 : k % 3 == 1 ? 3.75 : -3.75;
    EXPECT_NEAR(rows[k]["e"].get<double>(), expectedOffset, 1e-3) << k;
    EXPECT_NEAR(rows[k]["chnIner"].get<double>(), 14000.0 + 100.0 * static_cast<double>(k / 3), 1e-3) << k;
    // The stationing before the inverse goes to the remark.
    EXPECT_FALSE(rows[k]["memo"].get<std::string>().empty());
  }
  const auto before = runJson(rd.string() + " coordinates");
  // Unchanged coordinates: the table is not listed as changed, or lists the same X, Y.
  if (before["tables"].contains("ADO_Roadtl")) {
    for (std::size_t k = 0; k < rows.size(); ++k)
      EXPECT_NEAR(before["tables"]["ADO_Roadtl"][k]["X"].get<double>(), rows[k]["X"].get<double>(), 1e-4);
  }
  fs::remove(rd);
}

// "计算高程" on a grade table with only its change points: grades and the circular vertical curve.
TEST(RoadRunCli, ProfileConversionAndChainCommands) {
  RoadProject prj;
  setIntersectionPoints(prj.dm, {{"QD", 0, 0}, {"JD1", 1200, 400, 800, 150, 100}, {"ZD", 2000, -300}}, 0.0);
  // The chain table made on opening has no chain name: bare numbers match it.
  const char* outer[] = {"0", "500", "1000"};
  const double heights[] = {100, 105, 100};
  for (int k = 0; k < 3; ++k) {
    const std::size_t r = prj.dm.ADO_i.append();
    prj.dm.ADO_i.setValue(r, "chnOuter", std::string(outer[k]));
    prj.dm.ADO_i.setValue(r, "Height", heights[k]);
    if (k == 1) prj.dm.ADO_i.setValue(r, "R", 10000.0);
  }
  const fs::path rd = tempRd("profile");
  MsgLines saved;
  ASSERT_TRUE(prj.saveContent(rd.string(), saved));
  const auto doc = runJson(rd.string() + " heights");
  ASSERT_TRUE(doc["ok"]) << doc.dump();
  const auto& grades = doc["tables"]["ADO_i"];
  ASSERT_EQ(grades.size(), 3u) << doc.dump();
  EXPECT_NEAR(grades[0]["i"].get<double>(), 0.01, 1e-12);
  EXPECT_NEAR(grades[1]["i"].get<double>(), -0.01, 1e-12);
  EXPECT_NEAR(grades[1]["CS"].get<double>(), 400.005, 1e-3);
  EXPECT_NEAR(grades[1]["CE"].get<double>(), 599.995, 1e-3);
  EXPECT_NEAR(grades[1]["Hc"].get<double>(), -9895.49999, 1e-5);
  fs::remove(rd);

  for (const char* method : {"highway", "jd", "elements"}) {
    const auto r = runCli(std::string("run ") + kHighway + " convert --method " + method);
    // The example has only the highway table: the others are empty or fall back to it.
    if (std::string(method) == "jd") {
      EXPECT_NE(r.status, 0) << method;
    } else {
      EXPECT_EQ(r.status, 0) << method << r.err;
      EXPECT_NE(r.out.find("积木法定义表: "), std::string::npos) << r.out;
    }
  }
  const auto chain = runJson(kHighway + " chain");
  EXPECT_TRUE(chain["ok"]);
  EXPECT_EQ(runCli("run " + kHighway + " recalc").status, 0);
}

// "CAD绘图": the eight layers by their Chinese names with the centre line (spirals as splines), the
// tangent polygon, the control points, the curve data and a station, read back and audited by ezdxf.
TEST(RoadRunCli, DrawingAuditsInEzdxf) {
  const fs::path dxf = test::ezdxfTempDir() / "highway.dxf";
  const auto r = runCli("run " + kHighway + " drawing -o " + dxf.string() + " --station 3400,1200");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("线路图已保存到:" + dxf.string()), std::string::npos) << r.out;
  EXPECT_NE(runCli("run " + kHighway + " drawing").status, 0);
  if (!test::ezdxfAvailable()) GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3";
  const auto back = test::ezdxfRead(dxf);
  ASSERT_TRUE(back.ok) << back.errors;
  for (const char* layer : {"LAYER 中线", "LAYER 切线", "LAYER 交点", "LAYER 曲控点", "LAYER 细部点",
                            "LAYER 里程", "LAYER 曲线资料", "LAYER 控制点", "STYLE STANDARD 宋体", "TEXT ZH",
                            "TEXT HZ", "MTEXT 曲线资料 JD1", "SPLINE", "TEXT 测站"})
    EXPECT_NE(back.listing.find(layer), std::string::npos) << layer << "\n" << back.listing;
}

// "单点查询" both ways against `road stakes` at the same chainage, "作承台中心", "放样" over the
// table, and "批量报表" to both office formats; bad input named.
TEST(RoadRunCli, PointCalculatorsAndReports) {
  const auto csv = runCli("road stakes " + kHighway + " --from 13000 --to 13000 --offset 4");
  ASSERT_EQ(csv.status, 0) << csv.err;
  const TStringList f = splitBy(splitBy(csv.out, "\n")[1], ",");
  const auto forward = runCli("run " + kHighway + " point --chainage K13+000 --offset 4");
  ASSERT_EQ(forward.status, 0) << forward.err;
  const std::string want = "X:" + fmtFixed(std::stod(f[1]), 4) + " Y:" + fmtFixed(std::stod(f[2]), 4);
  EXPECT_NE(forward.out.find(want), std::string::npos) << forward.out << want;
  const auto back = runCli("run " + kHighway + " point --xy " + f[1] + "," + f[2]);
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_NE(back.out.find("里程:K13000.0000 偏距:4.0000"), std::string::npos) << back.out;

  const auto cap = runJson(kHighway + " pile-cap --chainage K13+000 --cap-length 12 --cap-width 8");
  ASSERT_TRUE(cap["ok"]) << cap.dump();
  const auto& rows = cap["tables"]["ADO_Roadtl"];
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["chainage"], "1号承台-左前");
  const double diagonal = std::hypot(rows[0]["X"].get<double>() - rows[3]["X"].get<double>(),
                                     rows[0]["Y"].get<double>() - rows[3]["Y"].get<double>());
  EXPECT_NEAR(diagonal, std::hypot(12.0, 8.0), 1e-9);

  // Stakes saved, then every row staked out from the offset point with a backsight due north.
  const fs::path rd = tempRd("stakeout");
  ASSERT_EQ(runCli("run " + kHighway + " stakes --stake-from K13+000 --stake-to K13+040 --step 20 --save " +
                   rd.string())
                .status,
            0);
  const double sx = std::stod(f[1]), sy = std::stod(f[2]);
  const auto stakeOut = runJson(rd.string() + " stakeout --station " + f[1] + "," + f[2] + " --backsight " +
                                fmtFixed(sx + 100, 4) + "," + f[2]);
  ASSERT_TRUE(stakeOut["ok"]) << stakeOut.dump();
  for (const auto& row : stakeOut["tables"]["ADO_Roadtl"]) {
    const double dx = row["X"].get<double>() - sx, dy = row["Y"].get<double>() - sy;
    double az = std::atan2(dy, dx) * 180 / kPi;
    if (az < 0) az += 360;
    EXPECT_NEAR(row["e"].get<double>(), std::hypot(dx, dy), 1e-9);
    EXPECT_NEAR(dmsToDeg(row["H"].get<double>()), az, 1e-6);
  }
  fs::remove(rd);
  const struct {
    std::string args, message;
  } bad[] = {{"stakeout --station 1", "1: 坐标应为 X,Y"},
             {"stakeout --station 1,2", "放样: 需要测站和后视坐标"},
             {"point --chainage K99+000", "不在线路范围内"},
             {"report", "report: 需要 -o 输出文件"},
             {"report -o x.pdf", "报表应输出为 .docx 或 .xlsx 文件"},
             {"report -o x.docx --tables jd,bogus", "没有这个表格: bogus"}};
  for (const auto& b : bad) {
    const auto r = runCli("run " + kHighway + " " + b.args);
    EXPECT_NE(r.status, 0) << b.args;
    EXPECT_NE((r.out + r.err).find(b.message), std::string::npos) << b.args << "\n" << r.out << r.err;
  }
  for (const char* ext : {".docx", ".xlsx"}) {
    const fs::path report = test::ezdxfTempDir() / (std::string("road") + ext);
    const auto r = runCli("run " + kHighway + " report -o " + report.string() + " --tables elements,grades");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(fs::file_size(report), 1000u) << ext;
  }
}

TEST(RoadRunCli, StakesOffTheLineAreRefused) {
  const auto r = runCli("run " + kHighway + " stakes --stake-from K99+000");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("从里程：K99+000 不在断链表的里程范围内"), std::string::npos) << r.err;
  const auto negative = runCli("run " + kHighway + " stakes --step -1");
  EXPECT_NE(negative.status, 0);
  EXPECT_NE(negative.err.find("间距不能为负"), std::string::npos) << negative.err;
  const auto tiny = runCli("run " + kHighway + " stakes --step 0.000001");
  EXPECT_NE(tiny.status, 0);
  EXPECT_NE(tiny.err.find("间距太小"), std::string::npos) << tiny.err;
}

}  // namespace
}  // namespace orvik
