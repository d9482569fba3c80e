// End-to-end runs of orvik-cli dxf: command files in, DXF files out, skipped lines named on stderr.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../core/graphics/ezdxf_check.h"
#include "cli_run.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

using test::ezdxfAvailable;
using test::ezdxfRead;
using test::ezdxfTempDir;
using test::runCli;
using test::slurp;

const std::string kData = std::string(ORVIK_TEST_DATA) + "/graphics/";
const std::string kExample = std::string(ORVIK_EXAMPLES_DIR) + "/graphics/road_centre_line.tm";

// Every output file goes under ezdxfTempDir(), so the tests leave nothing beside the data files.
std::string outPath(const std::string& name) { return (ezdxfTempDir() / name).string(); }

// The file exists, loads and audits in ezdxf; returns ezdxf's listing of layers and entities.
std::string readBack(const std::string& path) {
  // Existence is checked even without ezdxf; the empty listing returned in that case means each
  // caller must call GTEST_SKIP after readBack, not before, or the file checks would be lost.
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  if (!ezdxfAvailable()) return "";
  const auto r = ezdxfRead(path);
  EXPECT_TRUE(r.ok) << path << ": " << r.errors;
  return r.listing;
}

// Counts the lines of the listing that start with `line`: a match counts only at the start of the
// listing or right after a newline. Matching is by prefix, so "TEXT" also counts "TEXT 终点", and
// "POLYLINE" is not counted as "LINE" because 'Y' precedes it.
int count(const std::string& listing, const std::string& line) {
  int n = 0;
  // Each search restarts one character past the last match, so every occurrence is visited, not
  // only the first.
  for (std::size_t p = listing.find(line); p != std::string::npos; p = listing.find(line, p + 1))
    if (p == 0 || listing[p - 1] == '\n') ++n;
  return n;
}

TEST(DxfCli, TheExampleDrawing) {
  const std::string out = outPath("example.dxf");
  const auto r = runCli("dxf '" + kExample + "' -o '" + out + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string dxf = slurp(out);
  // The raw bytes are checked before the ezdxf skip: group codes and values sit on CRLF lines, the
  // file opens with the TABLES section and closes with EOF.
  EXPECT_THAT(dxf, testing::StartsWith("0\r\nSECTION\r\n2\r\nTABLES\r\n"));
  EXPECT_THAT(dxf, testing::EndsWith("0\r\nEOF\r\n"));
  const std::string listing = readBack(out);
  if (!ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  // Expected entity counts of the example drawing; the TEXT total of 10 includes the three named
  // texts checked below.
  EXPECT_EQ(count(listing, "POLYLINE"), 2);
  EXPECT_EQ(count(listing, "ARC"), 1);
  EXPECT_EQ(count(listing, "LINE"), 4);
  EXPECT_EQ(count(listing, "POINT"), 1);
  EXPECT_EQ(count(listing, "TEXT"), 10);
  EXPECT_EQ(count(listing, "TEXT 控制点K1"), 1);
  EXPECT_EQ(count(listing, "TEXT 终点"), 1);
  EXPECT_EQ(count(listing, "TEXT 某某公路中线示意图"), 1);
  EXPECT_EQ(count(listing, "LAYER MyLayer99"), 1);
}

TEST(DxfCli, SkippedLinesAreNamedAndTheRestIsWritten) {
  const std::string out = outPath("bad_lines.dxf");
  // A file with bad lines ends with status 2, and each skipped line is named on stderr as
  // file:line followed by the reason, yet the DXF file is still written with the given layer.
  const auto r = runCli("dxf '" + kData + "bad_lines.tm' -o '" + out + "' --layer ROAD_1");
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, testing::HasSubstr("bad_lines.tm:3: "));
  EXPECT_THAT(r.err, testing::HasSubstr("“1.5”"));
  EXPECT_THAT(r.err, testing::HasSubstr("bad_lines.tm:4: 点“C”未定义"));
  EXPECT_THAT(r.err, testing::HasSubstr("bad_lines.tm:6: "));
  const std::string listing = readBack(out);
  if (!ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_THAT(listing, testing::HasSubstr("LAYER ROAD_1\n"));
  // Of the seven lines only the text and the last line draw.
  EXPECT_THAT(listing, testing::EndsWith("\nTEXT 测试文字\nLINE\n"));
}

TEST(DxfCli, GbkInputGivesTheSameCharacters) {
  const std::string in = outPath("gbk.tm");
  // encodeGbk turns the UTF-8 command text into GBK bytes: a point definition, a TN line naming
  // that point and a T line with its own text.
  std::ofstream(in, std::ios::binary) << encodeGbk("1,甲,10,20\r\nTN,甲,2,0\r\nT,0,0,乙丙,1,0\r\n");
  const std::string out = outPath("gbk.dxf");
  const auto r = runCli("dxf '" + in + "' -o '" + out + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // Non-ASCII text is written into the DXF as \U+ escapes after group code 1; 甲 is U+7532.
  EXPECT_THAT(slurp(out), testing::HasSubstr("\r\n1\r\n\\U+7532\r\n"));
  const std::string listing = readBack(out);
  if (!ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  // ezdxf reads the escapes back as the same characters the GBK input held.
  EXPECT_THAT(listing, testing::HasSubstr("TEXT 甲\nTEXT 乙丙\n"));
}

// Four refusals in turn: a layer name the tool rejects, an input file that does not exist, no -o
// option, and an output path inside a directory that does not exist. Each ends with status 2, and
// in the first two cases no output file is created.
TEST(DxfCli, RefusesBadLayersMissingFilesAndMissingOutput) {
  const std::string out = outPath("refused.dxf");
  auto r = runCli("dxf '" + kExample + "' -o '" + out + "' --layer '点与线'");
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, testing::HasSubstr("图层名"));
  EXPECT_FALSE(std::filesystem::exists(out));
  r = runCli("dxf '" + kData + "no_such.tm' -o '" + out + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, testing::HasSubstr("no_such.tm"));
  EXPECT_FALSE(std::filesystem::exists(out));
  r = runCli("dxf '" + kExample + "'");
  EXPECT_EQ(r.status, 2);
  r = runCli("dxf '" + kExample + "' -o '" + outPath("no_dir") + "/x.dxf'");
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, testing::HasSubstr("x.dxf"));
}

}  // namespace
}  // namespace orvik
