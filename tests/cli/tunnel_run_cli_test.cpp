// orvik-cli run FILE.tp analyse: the tunnel example's sections, as the core analyses them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "../core/graphics/ezdxf_check.h"
#include "cli_run.h"
#include "projects/tunnel/tunnel_project.h"

namespace orvik {
namespace {

using test::runCli;

const std::string kDir = std::string(ORVIK_EXAMPLES_DIR) + "/tunnel/";

// The JSON sections are checked against the core run directly. The test opens the .tp project,
// parses sections.txt with parseSurveyText and calls analyseSection on each section. The name, the
// over and under areas, the point count and the sixth point's value must match exactly.
TEST(TunnelRunCli, AnalyseGivesEveryPointAndSectionAsTheCoreDoes) {
  const auto r = runCli("run " + kDir + "tunnel.tp analyse " + kDir + "sections.txt --road " +
                        ORVIK_EXAMPLES_DIR + "/road/highway.rd --json");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  ASSERT_TRUE(doc["ok"]);
  const auto& sections = doc["sections"];

  TpProject p;
  MsgLines out;
  ASSERT_TRUE(p.openPrjFile(kDir + "tunnel.tp", out));
  std::ifstream f(kDir + "sections.txt");
  TStringList lines;
  // parseSurveyText takes a list of lines, so the whole file is read into one first.
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  const auto parsed = parseSurveyText(lines, out);
  ASSERT_EQ(sections.size(), parsed.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const SectionAnalysis a = analyseSection(p, parsed[i]);
    EXPECT_EQ(sections[i]["chainage"], a.name);
    EXPECT_DOUBLE_EQ(sections[i]["overArea"].get<double>(), a.areas->over);
    EXPECT_DOUBLE_EQ(sections[i]["underArea"].get<double>(), a.areas->under);
    ASSERT_EQ(sections[i]["points"].size(), a.points.size());
    EXPECT_DOUBLE_EQ(sections[i]["points"][5]["a"].get<double>(), a.points[5].result.value);
  }

  // Text mode without --road still succeeds. It prints the over-excavation area label and the
  // section chainage K14250.
  const auto text = runCli("run " + kDir + "tunnel.tp analyse " + kDir + "sections.txt");
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("超挖面积(平米): "), std::string::npos);
  EXPECT_NE(text.out.find("断面里程:K14250"), std::string::npos) << text.out.substr(0, 400);
}

TEST(TunnelRunCli, MissingSurveyDataAndBadLinesFail) {
  const auto none = runCli("run " + kDir + "tunnel.tp analyse");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("INPUT"), std::string::npos);
  const std::string bad = testing::TempDir() + "tunnel_bad_sections.txt";
  std::ofstream(bad) << "0,,,,CHA-K14+250\n1,a,b,c\n";
  const auto r = runCli("run " + kDir + "tunnel.tp analyse " + bad);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("第2行"), std::string::npos) << r.err;
}

// "输出到CAD" of every section: drawing -o OUT.dxf, audited by ezdxf; a .tp project has no other
// commands, and drawing needs its file.
TEST(TunnelRunCli, DrawingWritesTheSectionsAsDxf) {
  const std::string dxf = (test::ezdxfTempDir() / "sections.dxf").string();
  const auto r = runCli("run " + kDir + "tunnel.tp drawing " + kDir + "sections.txt -o " + dxf);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("断面图已保存到:" + dxf), std::string::npos) << r.out;
  // Three further runs follow. Drawing without -o fails with status 2, and adjust is refused
  // because a .tp project only has analyse and drawing. The --independent analysis reports 独立断面.
  EXPECT_EQ(runCli("run " + kDir + "tunnel.tp drawing " + kDir + "sections.txt").status, 2);
  EXPECT_EQ(runCli("run " + kDir + "tunnel.tp adjust " + kDir + "sections.txt").status, 2);
  const auto independent = runCli("run " + kDir + "tunnel.tp analyse --independent " + kDir + "sections.txt");
  EXPECT_NE(independent.out.find("独立断面"), std::string::npos) << independent.out.substr(0, 300);
  // Reached only after all the CLI checks have run, so only the ezdxf read-back is skipped when
  // ezdxf is missing.
  if (!test::ezdxfAvailable()) GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3";
  const auto back = test::ezdxfRead(dxf);
  ASSERT_TRUE(back.ok) << back.errors;
  for (const char* want : {"LAYER 设计线", "LAYER 实测线", "TEXT 断面里程:K14"})
    EXPECT_NE(back.listing.find(want), std::string::npos) << want;
}

}  // namespace
}  // namespace orvik
