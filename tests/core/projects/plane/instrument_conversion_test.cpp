// The instrument converters on small files written from the record layouts: clean files give
// exactly the expected observation lines, bad records give their finding and lose nothing else.
#include "projects/plane/instrument_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/text_helpers.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

// Converter fixtures and the shipped examples, both given as directory prefixes that end in a
// slash.
const std::string kData = std::string(ORVIK_TEST_DATA) + "/plane/convert/";
const std::string kExamples = std::string(ORVIK_EXAMPLES_DIR) + "/plane/";

// Reads the file as raw bytes, so GBK files reach the decoder unchanged; a missing file yields an
// empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Joins lines with \n for failure messages and for writing mutated text.
std::string joinLines(const TStringList& l) { return joinTexts(l, "\n"); }

// Every finding, one per line, to show in the message of a failed expectation.
std::string findingsText(const ConversionResult& r) {
  std::string s;
  for (const ConversionFinding& f : r.findings) s += describeFinding(f) + "\n";
  return s;
}

// A file that should convert without rejections, together with the exact lines it must give.
struct CleanCase {
  const char* name;
  InstrumentFormat format;
  std::string path;
  ConversionOptions options;
  TStringList expected;
};

// Builds options from defaults with one change; a lambda without captures converts to the function
// pointer it takes.
ConversionOptions with(void (*set)(ConversionOptions&)) {
  ConversionOptions o;
  set(o);
  return o;
}

// Each format is exercised on a fixture and on an example file, and options that change the output
// get their own case. The expected lines are the converter's observation text: a station name
// line, then target lines with L, S and H fields.
std::vector<CleanCase> cleanCases() {
  using F = InstrumentFormat;
  return {
      {"fsdi",
       F::Fsdi,
       kData + "fsdi-clean.txt",
       {},
       {"S1", "CP01,L,0.000000", "CP01,S,50.1229", "CP02,L,45.301731", "CP02,S,80.5671", "CP03,L,120.150411",
        "CP03,S,65.4221"}},
      {"fsdi with heights",
       F::Fsdi,
       kData + "fsdi-clean.txt",
       with([](ConversionOptions& o) { o.fsdiWithHeights = true; }),
       {"S1", "CP01,L,0.000000", "CP01,S,50.1229", "CP01,H,-0.21851,0.0501", "CP02,L,45.301731",
        "CP02,S,80.5671", "CP02,H,0.34037,0.0806", "CP03,L,120.150411", "CP03,S,65.4221",
        "CP03,H,-1.14482,0.0654"}},
      // Coded numbers, one round, no closing repeat: both targets kept.
      {"fsdi coded",
       F::Fsdi,
       kData + "fsdi-coded.txt",
       {},
       {"S7", "A7,L,0.000000", "A7,S,30.0000", "B7,L,90.000100", "B7,S,40.0000"}},
      {"fsdi example",
       F::Fsdi,
       kExamples + "fsdi-station.txt",
       with([](ConversionOptions& o) { o.fsdiWithHeights = true; }),
       {"CPIII-ST05", "CPIII-01,L,0.000000", "CPIII-01,S,62.3432", "CPIII-01,H,-0.54376,0.0623",
        "CPIII-02,L,32.091205", "CPIII-02,S,41.1999", "CPIII-02,H,-0.08624,0.0412", "CPIII-03,L,147.240429",
        "CPIII-03,S,40.9830", "CPIII-03,H,0.57232,0.0410", "CPIII-04,L,181.132373", "CPIII-04,S,63.0071",
        "CPIII-04,H,0.60384,0.0630", "CP-J12,L,270.030800", "CP-J12,S,180.3528", "CP-J12,H,5.35154,0.1804"}},
      {"tcas plane",
       F::Tcas,
       kData + "tcas-clean.pg0",
       {},
       {"1.00,2,2", "A", "B,L,0.000000", "B,S,235.1151", "C,L,75.253000", "C,S,188.2004", "D", "C,L,0.000000",
        "C,S,150.0076", "A,L,120.300000", "A,S,260.0588"}},
      {"tcas heights",
       F::Tcas,
       kData + "tcas-clean.pg0",
       with([](ConversionOptions& o) { o.tcasPlane = false; }),
       {"A,B,2.1562,0.2351", "A,C,-3.9538,0.1882", "D,C,-0.2100,0.1500", "D,A,4.9487,0.2601"}},
      {"tcas example",
       F::Tcas,
       kExamples + "tcas-stations.pg0",
       {},
       {"0.50,2,2", "TCAS-01", "TCAS-02,L,0.000000", "TCAS-02,S,610.2363", "CPI-31,L,64.073918",
        "CPI-31,S,845.9954", "CPI-32,L,152.300000", "CPI-32,S,512.1264", "TCAS-02", "TCAS-01,L,0.000000",
        "TCAS-01,S,610.2550", "TCAS-03,L,181.150000", "TCAS-03,S,702.4954"}},
      // GBK; the station with a single direction gets no L line.
      {"pingchayi plane",
       F::Pingchayi,
       kData + "pingchayi-clean.txt",
       {},
       {"2.5,3,2", "K1,3000.000,5000.000", "K2,3100.000,5200.000", "K1", "K2,L,0", "N1,L,45.3020",
        "N1,S,123.456", "K2", "N1,L,0", "K1,L,300.1510", "N1,S,210.000", "H1,S,456.000", "N1"}},
      {"pingchayi heights",
       F::Pingchayi,
       kData + "pingchayi-clean.txt",
       with([](ConversionOptions& o) { o.pingchayiHeights = true; }),
       {"K2,50.000", "H1,12.345", "K2,H1,1.234,0.456"}},
      {"pingchayi setups",
       F::Pingchayi,
       kData + "pingchayi-clean.txt",
       with([](ConversionOptions& o) { o.pingchayiHeights = o.pingchayiSetups = true; }),
       {"K2,50.000", "H1,12.345", "K2,H1,1.234,,456.000"}},
      {"pingchayi example",
       F::Pingchayi,
       kExamples + "pingchayi-network.txt",
       {},
       {"1.8,2,2",
        "GPS01,3512345.678,512345.678",
        "GPS02,3513345.120,512845.330",
        "GPS01",
        "GPS02,L,0",
        "D1,L,87.25136",
        "D1,S,645.2310",
        "GPS02",
        "D1,L,0",
        "GPS01,L,312.14252",
        "D2,L,48.30045",
        "GPS01,S,1118.1020",
        "D2,S,712.4455",
        "D1",
        "GPS01,L,0",
        "D2,L,115.42304",
        "GPS01,S,645.2298",
        "D2,S,530.0105",
        "D2",
        "D1,L,0",
        "GPS02,L,224.10552",
        "D1,S,530.0111",
        "GPS02,S,712.4460"}},
      {"suc",
       F::Suc,
       kData + "suc-clean.txt",
       {},
       {"G01", "G02,L,0.000000", "G03,L,78.180371", "G04,L,201.091566", "G02,S,412.3450", "G02,H,-0.6543",
        "G03,S,380.0792", "G03,H,3.9437", "G04,S,290.4960", "G04,H,-1.6624"}},
      {"suc without heights",
       F::Suc,
       kData + "suc-clean.txt",
       with([](ConversionOptions& o) { o.sucDropHeights = true; }),
       {"G01", "G02,L,0.000000", "G03,L,78.180371", "G04,L,201.091566", "G02,S,412.3450", "G03,S,380.0792",
        "G04,S,290.4960"}},
      // One station in two GBK blocks with different targets: referred to N2, common to both.
      {"suc two blocks",
       F::Suc,
       kData + "suc-two-blocks-gbk.txt",
       {},
       {"测站K", "N1,L,299.595935", "N2,L,0.000000", "N3,L,309.595960", "N4,L,139.595917", "N1,S,100.0000",
        "N1,H,0.0008", "N2,S,120.0000", "N2,H,0.0011", "N3,S,90.0000", "N3,H,0.0006", "N4,S,80.0000",
        "N4,H,0.0005"}},
      {"suc example",
       F::Suc,
       kExamples + "suc-multiround.txt",
       {},
       {"GPS07", "GPS08,L,0.000000", "GPS09,L,95.060778", "CPI-22,L,230.264387", "GPS08,S,1524.8753",
        "GPS08,H,-1.2690", "GPS09,S,986.0860", "GPS09,H,8.5732", "CPI-22,S,2210.4350", "CPI-22,H,-7.7023"}},
  };
}

// Every clean case must match line for line and reject nothing; the findings are printed if it
// does.
TEST(InstrumentConversion, CleanFilesGiveExactlyTheExpectedLines) {
  for (const CleanCase& c : cleanCases()) {
    const ConversionResult r = convertFile(c.format, c.path, c.options);
    EXPECT_EQ(r.lines, c.expected) << c.name;
    EXPECT_FALSE(r.anyRejected()) << c.name << "\n" << findingsText(r);
  }
}

// The same SUC file, as GBK bytes and as decoded UTF-8, converts to the same lines, so the
// converter handles either encoding itself.
TEST(InstrumentConversion, GbkAndUtf8ReadAlike) {
  const std::string gbk = slurp(kData + "suc-two-blocks-gbk.txt");
  const std::string utf8 = decodeText(gbk).text;
  ASSERT_NE(gbk, utf8);
  const ConversionResult a = convertBytes(InstrumentFormat::Suc, gbk, "a", {});
  const ConversionResult b = convertBytes(InstrumentFormat::Suc, utf8, "b", {});
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.lines.front(), "测站K");
}

// One line of a clean file replaced, removed, or the file cut before it.
struct BadCase {
  const char* name;
  InstrumentFormat format;
  const char* file;
  // The 1-based line of the clean file to change; for kCut, the first line that is dropped.
  int line;
  const char* replacement;
  // The line the finding must name, which can differ from the changed line (a removed face is
  // reported at the round's other face); 0 marks findings about the whole file, such as a missing
  // START line or a short header.
  int findingLine;
  std::string message;
  TStringList kept;  // lines the good records still give
};

// Marker replacements: instead of text, the line is erased, or the file is cut before it.
const char* const kRemove = "<remove>";
const char* const kCut = "<cut>";  // the file ends before the line

std::string mutate(const std::string& text, int line, const std::string& replacement) {
  std::vector<std::string> lines = splitLines(text);
  if (replacement == kCut)
    lines.resize(line - 1);
  else if (replacement == kRemove)
    lines.erase(lines.begin() + line - 1);
  else
    lines[line - 1] = replacement;
  return joinLines(lines);
}

// One mutation per case. Each expects its finding, given by file, line and exact message, and
// lists some lines that the untouched records must still give.
std::vector<BadCase> badCases() {
  using F = InstrumentFormat;
  return {
      {"fsdi truncated record",
       F::Fsdi,
       "fsdi-clean.txt",
       6,
       "CP02,45.3020",
       6,
       "记录不完整：应有点名、水平方向、天顶距、斜距，该观测未采用",
       {"CP01,S,50.1229", "CP03,L,120.150411"}},
      {"fsdi non-numeric field",
       F::Fsdi,
       "fsdi-clean.txt",
       7,
       "CP03,120.15060,9O.00081,65.4325",
       7,
       "天顶距“9O.00081”不是数值",
       {"CP01,S,50.1229", "CP02,S,80.5671"}},
      {"fsdi missing face",
       F::Fsdi,
       "fsdi-clean.txt",
       11,
       kRemove,
       6,
       "第1测回CP02缺少盘右观测，本测回未采用",
       {"S1", "CP03,S,65.4221", "CP02,L,45.301605"}},
      {"fsdi missing face in the first round",
       F::Fsdi,
       "fsdi-clean.txt",
       7,
       kRemove,
       9,
       "第1测回CP03缺少盘左观测，本测回未采用",
       {"CP03,L,120.150515"}},
      {"fsdi 2C out of tolerance",
       F::Fsdi,
       "fsdi-clean.txt",
       11,
       "CP02,225.30360,270.14321,80.5681",
       4,
       "第1测回方向2C互差19.0″，超过限差9″，本测回方向未采用",
       {"CP02,L,45.301605", "CP02,S,80.5671"}},
      {"fsdi half-round closure",
       F::Fsdi,
       "fsdi-clean.txt",
       8,
       "CP01,0.00131,90.15020,50.1235",
       8,
       "第1测回盘左半测回归零差11.1″，超过限差6″，本测回方向未采用",
       {"CP03,L,120.150515", "CP01,S,50.1229"}},
      {"fsdi half-round distances",
       F::Fsdi,
       "fsdi-clean.txt",
       7,
       "CP03,120.15060,91.00081,65.4355",
       10,
       "第1测回CP03半测回间距离较差3.8mm，超过限差1mm，本测回该距离未采用",
       {"CP03,L,120.150411"}},
      {"fsdi rounds missing",
       F::Fsdi,
       "fsdi-clean.txt",
       13,
       kCut,
       12,
       "记录只有1个测回，少于给出的2个测回(记录不完整)",
       {"CP03,S,65.4221"}},
      {"fsdi no start line",
       F::Fsdi,
       "fsdi-clean.txt",
       3,
       "BEGIN",
       0,
       "没有找到START行，无法确定观测记录的起点",
       {}},
      {"suc truncated record",
       F::Suc,
       "suc-clean.txt",
       5,
       "G03,78.18083,89.24020",
       5,
       "记录不完整：应有点名、水平方向、天顶距、斜距、目标高，该观测未采用",
       {"G04,S,290.4960"}},
      {"suc non-numeric field",
       F::Suc,
       "suc-clean.txt",
       14,
       "G03,138.18132,89.24020,380.1003,1.6x0",
       14,
       "目标高“1.6x0”不是数值",
       {"G02,S,412.3450", "G04,S,290.4960"}},
      {"suc missing face",
       F::Suc,
       "suc-clean.txt",
       9,
       kRemove,
       6,
       "第1测回G04缺少盘右观测，本测回未采用",
       {"G01"}},
      {"suc 2C out of tolerance",
       F::Suc,
       "suc-clean.txt",
       10,
       "G03,258.18223,270.36020,380.1003,1.600",
       3,
       "第1测回方向2C互差19.0″，超过限差9″，本测回方向未采用",
       {"G03,S,380.0792"}},
      {"suc face swapped",
       F::Suc,
       "suc-clean.txt",
       10,
       "G03,258.18023,89.24020,380.1003,1.600",
       10,
       "第1测回G03盘右天顶距89.4006°不在180°～360°之间(盘位不符)，该观测未采用",
       {"G04,S,290.4960"}},
      {"suc without end line",
       F::Suc,
       "suc-clean.txt",
       21,
       kCut,
       20,
       "测站记录没有以End,行结束(记录不完整)",
       {"G03,L,78.180371", "G04,H,-1.6624"}},
      {"tcas fewer than nine lines",
       F::Tcas,
       "tcas-clean.pg0",
       6,
       kCut,
       0,
       "TCAS文件少于9行，文件头不完整，未转换",
       {}},
      {"tcas non-numeric field",
       F::Tcas,
       "tcas-clean.pg0",
       14,
       "-,B,1013.225,235.12x4,0",
       14,
       "斜距“235.12x4”不是数值",
       {"B,L,0.000000", "C,S,188.2004"}},
      {"tcas truncated record",
       F::Tcas,
       "tcas-clean.pg0",
       17,
       "-,B,1.500,0",
       17,
       "记录不完整：观测行应有5个字段，未采用",
       {"C,S,188.2004"}},
      {"tcas distance without zenith",
       F::Tcas,
       "tcas-clean.pg0",
       17,
       "-,B,1.500,0",
       14,
       "A至B的斜距没有天顶距，无法化为平距，未转换",
       {"C,S,188.2004"}},
      {"tcas unknown kind",
       F::Tcas,
       "tcas-clean.pg0",
       19,
       "@,D,1.550,701,0",
       19,
       "观测类型代码“701”无效(应以4方向、5距离、6天顶距开头)，其后的观测未采用",
       {"D", "C,S,150.0076", "A,S,260.0588"}},
      {"tcas zenith of the other face",
       F::Tcas,
       "tcas-clean.pg0",
       18,
       "-,C,1.450,0,268.75",
       18,
       "天顶距268.75°不在0°～180°之间，未采用",
       {"B,S,235.1151"}},
      {"pingchayi non-numeric field",
       F::Pingchayi,
       "pingchayi-clean.txt",
       8,
       "K1,10,30O0.000,5000.000",
       8,
       "X坐标“30O0.000”不是数值",
       {"K2,3100.000,5200.000", "N1,S,123.456"}},
      {"pingchayi truncated record",
       F::Pingchayi,
       "pingchayi-clean.txt",
       14,
       "K1,N1",
       14,
       "观测记录不完整：应有测站、照准点、方向值[、距离]，未转换",
       {"K1", "N1,S,210.000"}},
      {"pingchayi bad direction",
       F::Pingchayi,
       "pingchayi-clean.txt",
       16,
       "K2,K1,300.7510,",
       16,
       "方向值“300.751”的分或秒不小于60(应为度.分秒)",
       {"N1,S,210.000", "H1,S,456.000"}},
      {"pingchayi precision missing",
       F::Pingchayi,
       "pingchayi-clean.txt",
       6,
       "XR:2",
       0,
       "[PARA]节中没有完整的MO:、MS:、MR:先验精度，未写精度行",
       {"K1,3000.000,5000.000"}},
  };
}

// Decodes before mutating so GBK fixtures are edited as text, then converts with the fixture name
// as the file. Each case must reject something, produce the exact finding, and still contain every
// kept line.
TEST(InstrumentConversion, BadRecordsAreNamedAndTheRestIsKept) {
  for (const BadCase& c : badCases()) {
    // Decoding first means replacement strings and line numbers apply to the decoded text.
    const std::string text = mutate(decodeText(slurp(kData + c.file)).text, c.line, c.replacement);
    const ConversionResult r = convertText(c.format, text, c.file, {});
    EXPECT_TRUE(r.anyRejected()) << c.name;
    // The file, line and message must all match on one finding; other findings may appear as well.
    const bool found = std::any_of(r.findings.begin(), r.findings.end(), [&](const ConversionFinding& f) {
      return f.file == c.file && f.line == c.findingLine && f.message == c.message;
    });
    EXPECT_TRUE(found) << c.name << "\n" << findingsText(r);
    for (const std::string& k : c.kept)
      EXPECT_THAT(r.lines, testing::Contains(k)) << c.name << "\n" << joinLines(r.lines);
  }
}

// Height differences between consecutive H targets of one station: CP02−CP01 = 0.34037−(−0.21851)
// = 0.55888, with distance sqrt(0.0501²+0.0806²) ≈ 0.0949. No pair spans stations S1 and S2, even
// though both see CP03.
TEST(HeightDifferences, BetweenConsecutiveHeightTargetsOfAStation) {
  const TStringList converted{"S1",
                              "CP01,L,0.000000",
                              "CP01,H,-0.21851,0.0501",
                              "CP02,H,0.34037,0.0806",
                              "CP03,H,-1.14482,0.0654",
                              "S2",
                              "CP03,H,1.00000,0.0300",
                              "CP04,H,0.50000,0.0400",
                              "CP05,H,abc,0.0400"};
  // The unreadable height of CP05 becomes a finding for the 9th input line, and the lines already
  // paired are kept.
  const ConversionResult r = separateHeightDifferences(converted);
  EXPECT_EQ(r.lines, (TStringList{"CP01,CP02,0.55888,0.0949", "CP02,CP03,-1.48519,0.1038",
                                  "CP03,CP04,-0.50000,0.0500"}));
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(describeFinding(r.findings[0]), "第9行:高差“abc”不是数值");
}

// Each foresight is referred to the station's first H target: CP01 to CP02 gives 0.55888, and the
// third field is the sum of the two distances over 1000 (50.1229+80.5671 → 0.131). CP03 has no S
// line, so its distance field is empty, and the trailing // comment is ignored.
TEST(HeightDifferences, FromTheBackSightToEachForeSight) {
  const TStringList converted{"S1",
                              "CP01,L,0",
                              "CP01,S,50.1229",
                              "CP01,H,-0.21851",
                              "CP02,S,80.5671 // 前视",
                              "CP02,H,0.34037",
                              "CP03,H,-1.14482",
                              "S2",
                              "A,S,10",
                              "A,H,1.5",
                              "B,S,20",
                              "B,H,1.25"};
  // In S2, B−A = 1.25−1.5 = −0.25, and the distances 10+20 give 0.030.
  const ConversionResult r = extractForeBackHeights(converted);
  EXPECT_EQ(r.lines,
            (TStringList{"CP01,CP02,0.55888,0.131,", "CP01,CP03,-0.92631,,", "A,B,-0.25000,0.030,"}));
  EXPECT_TRUE(r.findings.empty());
}

// H lines are matched with spaces around the code and in either case, but the first line stays
// even when it is one.
TEST(HeightDifferences, DeletingHeightLinesKeepsTheFirstLine) {
  EXPECT_EQ(removeHeightLines({"X,H,1", "S1", "CP01,H,1", "A,L,0", "CP02, h ,2"}),
            (TStringList{"X,H,1", "S1", "A,L,0"}));
}

// The box is read as a list of paths, with blank lines skipped; a missing path gives a finding
// under that name, and the other files still convert.
TEST(InstrumentConversion, InputBoxTakesFilesOrTheTextItself) {
  const std::string path = kData + "fsdi-coded.txt";
  const ConversionResult files =
      convertInputBox(InstrumentFormat::Fsdi, path + "\n\n/no/such/file.txt\n", false, {});
  EXPECT_EQ(files.lines.front(), "S7");
  ASSERT_EQ(files.findings.size(), 1u);
  EXPECT_EQ(files.findings[0].file, "/no/such/file.txt");
  // In text mode the box content is converted directly and gives the same lines as the file.
  const ConversionResult direct = convertInputBox(InstrumentFormat::Fsdi, slurp(path), true, {});
  EXPECT_EQ(direct.lines, files.lines);
  EXPECT_TRUE(direct.findings.empty());
}

// Reduced to A, B reads −1″ in round 1 on both faces and +1″ in round 2, so the mean is 0 rather
// than a value near 180°.
TEST(InstrumentConversion, DirectionsEitherSideOfZeroAverageAcrossIt) {
  // Two rounds whose second target reads just below and just above the zero direction.
  const std::string text =
      "Z1,2,2\nSTART\nR1\nA,0.0000,90.0000,10.0000\nB,359.5959,90.0000,20.0000\n"
      "B,179.5959,270.0000,20.0000\nA,180.0000,270.0000,10.0000\nR2\nA,10.0000,90.0000,10.0000\n"
      "B,10.0001,90.0000,20.0000\nB,190.0001,270.0000,20.0000\nA,190.0000,270.0000,10.0000\n";
  // The direction rounds must average across the zero direction for B's line to read 0.000000.
  const ConversionResult r = convertFsdi(text, "z", {});
  EXPECT_THAT(r.lines, testing::Contains("B,L,0.000000")) << joinLines(r.lines);
}

// The 2 mm in field 5 is added on each face, so 30.0000 becomes 30.0020, and B without the field
// keeps 40.0000.
TEST(InstrumentConversion, FsdiDistanceCorrectionOnEitherFace) {
  // Field 5 (mm) is added to the distance of the line that carries it, on both faces alike.
  const std::string text =
      "K1,1,2\nSTART\nR1\nA,0.0000,90.0000,30.0000,x,2\nB,90.0000,90.0000,40.0000\n"
      "B,270.0000,270.0000,40.0000\nA,180.0000,270.0000,30.0000,x,2\n";
  const ConversionResult r = convertFsdi(text, "k", {});
  EXPECT_EQ(r.lines, (TStringList{"K1", "A,L,0.000000", "A,S,30.0020", "B,L,90.000000", "B,S,40.0000"}));
  EXPECT_TRUE(r.findings.empty()) << findingsText(r);
}

TEST(InstrumentConversion, CodedFsdiNumbers) {
  // 3729273630 is 80.71 (codes 37, 29, 27, 36, 30); 292729292929 is 0.0000, 38292729292929 90.0000.
  const std::string text =
      "FSDI,Q1,1,2\nSTART\nR1\nA,292729292929,38292729292929,3729273630\n"
      "B,38292729292929,38292729292929,3429272929\nB,3136292729292929,3136292729292929,3429272929\n"
      "A,3037292729292929,3136292729292929,3729273630\n";
  // With a leading format field in the header, the station name is still taken as Q1, and the
  // coded values read as plain numbers.
  const ConversionResult r = convertFsdi(text, "q", {});
  EXPECT_EQ(r.lines, (TStringList{"Q1", "A,L,0.000000", "A,S,80.7100", "B,L,90.000000", "B,S,50.0000"}));
  EXPECT_TRUE(r.findings.empty()) << findingsText(r);
}

// Directions are referred to the set's first target: C gives 50.3−10.0 = 40.3, and D gives
// 5.0−10.0, brought to 355. The precision line is MO, MS, MR in that order, and only C carries a
// distance.
TEST(InstrumentConversion, PingchayiSetDirectionsAreReducedToTheFirst) {
  const std::string text =
      "[PARA]\nMO:1\nMS:2\nMR:3\n[STATION]\n[OBSER]\nA,B,10.0000\nA,C,50.3000,100\nA,D,5.0000\n";
  const ConversionResult r = convertPingchayi(text, "p", {});
  EXPECT_EQ(r.lines, (TStringList{"1,2,3", "A", "B,L,0", "C,L,40.300000", "D,L,355.000000", "C,S,100"}));
}

// Names match regardless of case ("SUC" and "pingchayi" are both accepted), and an unknown name
// returns false.
TEST(InstrumentConversion, FormatNames) {
  InstrumentFormat f;
  ASSERT_TRUE(formatFromName("pingchayi", f));
  EXPECT_EQ(f, InstrumentFormat::Pingchayi);
  ASSERT_TRUE(formatFromName("SUC", f));
  EXPECT_STREQ(formatCaption(f), "SUC");
  EXPECT_FALSE(formatFromName("gsi", f));
}

}  // namespace
}  // namespace orvik
