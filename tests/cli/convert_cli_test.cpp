// End-to-end runs of orvik-cli convert: record files in, observation lines out, findings on stderr.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_run.h"

namespace orvik {
namespace {

using test::runCli;
using test::slurp;
using testing::HasSubstr;
using testing::StartsWith;

const std::string kData = std::string(ORVIK_TEST_DATA) + "/plane/convert/";
const std::string kExamples = std::string(ORVIK_EXAMPLES_DIR) + "/plane/";

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Two files given in one run are converted in argument order: the first file's station opens the
// output, the second file's station appears in the middle, and the output ends with the second
// file's last height line. With --heights each point gets an H line after its L and S lines, and a
// clean run prints nothing on stderr.
TEST(ConvertCli, CleanFilesInTurn) {
  const auto r = runCli("convert fsdi " + quoted(kData + "fsdi-clean.txt") + " " +
                        quoted(kExamples + "fsdi-station.txt") + " --heights");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, StartsWith("S1\nCP01,L,0.000000\nCP01,S,50.1229\nCP01,H,-0.21851,0.0501\n"));
  EXPECT_THAT(r.out, HasSubstr("\nCPIII-ST05\nCPIII-01,L,0.000000\n"));
  EXPECT_THAT(r.out, testing::EndsWith("CP-J12,H,5.35154,0.1804\n"));
}

// Each case is run separately; the format name is streamed into every failure message so a failing
// case can be told apart from the others in the loop.
TEST(ConvertCli, EveryFormatReadsItsExample) {
  const struct {
    const char* format;
    const char* file;
    const char* first;
  } cases[] = {{"tcas", "tcas-stations.pg0", "0.50,2,2\nTCAS-01\n"},
               {"pingchayi", "pingchayi-network.txt", "1.8,2,2\nGPS01,3512345.678,512345.678\n"},
               {"suc", "suc-multiround.txt", "GPS07\nGPS08,L,0.000000\n"}};
  for (const auto& c : cases) {
    const auto r = runCli(std::string("convert ") + c.format + " " + quoted(kExamples + c.file));
    EXPECT_EQ(r.status, 0) << c.format << r.err;
    EXPECT_THAT(r.out, StartsWith(c.first)) << c.format;
  }
}

// The input is GBK-encoded, yet the station and point names must appear in the output as the same
// characters; --no-heights must keep every ",H," line out of the output.
TEST(ConvertCli, GbkFile) {
  const auto r = runCli("convert suc " + quoted(kData + "suc-two-blocks-gbk.txt") + " --no-heights");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("测站K\nN1,L,299.595935\n"));
  EXPECT_THAT(r.out, testing::Not(HasSubstr(",H,")));
}

TEST(ConvertCli, ARejectedRecordIsNamedAndFailsTheRun) {
  // The face-right line of CP02 in the first round is missing; the second round still converts.
  std::string text = slurp(kData + "fsdi-clean.txt");
  // The exact line, CRLF included, must occur in the data file; if find returns npos, erase throws
  // std::out_of_range and the test fails before anything runs.
  const std::string missing = "CP02,225.30160,270.14321,80.5681\r\n";
  text.erase(text.find(missing), missing.size());
  // The process id keeps the file apart from other test processes running at the same time.
  const auto path =
      std::filesystem::temp_directory_path() / ("orvik_convert_" + std::to_string(getpid()) + ".txt");
  std::ofstream(path, std::ios::binary) << text;
  const auto r = runCli("convert fsdi " + quoted(path.string()));
  std::filesystem::remove(path);
  // A rejected record makes the run end with status 2, yet the rest of the file is still written:
  // the round that is complete still yields CP02's L line.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, path.string() + ":6: 第1测回CP02缺少盘右观测，本测回未采用\n");
  EXPECT_THAT(r.out, HasSubstr("CP02,L,45.301605\n"));
}

// A file that cannot be read and a format name the tool does not know both end with status 2; the
// unknown format produces no output at all.
TEST(ConvertCli, MissingFileAndUnknownFormat) {
  auto r = runCli("convert tcas /no/such/file.pg0");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "/no/such/file.pg0: 无法读取文件\n");
  r = runCli("convert gsi " + quoted(kData + "fsdi-clean.txt"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace orvik
