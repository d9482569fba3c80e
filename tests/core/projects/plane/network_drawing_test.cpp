// The network plan as drawing commands, the layered DXF plan (checked by ezdxf's audit) and the
// batch report (checked by LibreOffice and by reading the spreadsheet back).
#include "projects/plane/network_drawing.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "base/safe_save.h"
#include "graphics/dxf_export.h"
#include "projects/plane/window_adjust.h"
#include "shell/docx_writer.h"
#include "shell/text_file.h"

#include "../../counting_progress.h"
#include "../../graphics/ezdxf_check.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Reads a text file through readTextFile and keeps only its lines.
TStringList readLines(const fs::path& p) { return readTextFile(p.string()).lines; }

// Counts the lines that start with prefix; rfind(prefix, 0) == 0 matches only at position 0, so a
// prefix found later in a line is not counted.
int countPrefix(const TStringList& lines, const std::string& prefix) {
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

fs::path scratch(const std::string& name) {
  // The directory name carries the process id, so concurrent test runs don't share files; it is
  // created on every call, but the returned file itself is not.
  const fs::path dir = fs::temp_directory_path() / ("orvik-drawing-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

// True when the python3 at /usr/bin can import ezdxf; the audit checks skip when it can't.
bool haveEzdxf() { return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0; }

// Runs ezdxf's audit on a DXF file; the errors it reports, or "" when there are none.
std::string ezdxfAudit(const fs::path& dxf) {
  // The script is rewritten on every call; it prints each audit error as code and message and
  // exits 1 when there are any.
  const fs::path script = scratch("audit.py");
  std::ofstream(script) << "import sys, ezdxf\n"
                           "doc = ezdxf.readfile(sys.argv[1])\n"
                           "a = doc.audit()\n"
                           "for e in a.errors: print(e.code, e.message)\n"
                           "sys.exit(1 if a.has_errors else 0)\n";
  const fs::path log = scratch("audit.log");
  // Every path is wrapped in single quotes for the shell, and stdout and stderr both go to the
  // log, so a nonzero rc covers audit errors as well as a file ezdxf cannot read.
  const int rc = std::system(
      ("/usr/bin/python3 '" + script.string() + "' '" + dxf.string() + "' > '" + log.string() + "' 2>&1")
          .c_str());
  if (rc == 0) return "";
  std::ifstream in(log);
  const std::string all(std::istreambuf_iterator<char>(in), {});
  // Only the first 600 characters of the log are kept, followed by the exit status; any non-empty
  // result fails the tests that compare it with "".
  return all.substr(0, 600) + " (exit " + std::to_string(rc) + ")";
}

// The example network adjusted as the window does.
struct Adjusted {
  TPDM dm;
  // Member initializers run before the constructor body, so the example's lines are already read
  // when the adjustment below uses them.
  TStringList text = readLines(fs::path(ORVIK_EXAMPLES_DIR) / "plane" / "example-network.in2");
  PlaneOptions o;
  Adjusted() {
    MsgLines out;
    std::string info;
    // EXPECT rather than ASSERT, since a constructor cannot return from the test; a failed
    // adjustment is reported, and the test goes on with whatever dm then holds.
    EXPECT_TRUE(adjustNetPath(dm, text, o, nullptr, out, info));
  }
};

TEST(NetworkPlan, AdjustedExampleGivesOneLinePerSideAndItsObservations) {
  Adjusted a;
  PlanDrawOptions o;
  o.observationTypes = true;
  // observationTypes is on, so the DS, DR, DO and DA observation lines are written as well as the
  // points and sides.
  const TStringList lines = networkPlanLines(a.dm, a.dm.net, o);
  const std::size_t points = a.dm.ADO_point.rowCount();
  ASSERT_GE(points, 3u);
  // Each adjusted point row gives one symbol line "PN" and one name line "TN".
  EXPECT_EQ(countPrefix(lines, "PN,"), int(points));
  EXPECT_EQ(countPrefix(lines, "TN,"), int(points));
  // Every record and every direction gives one observation line; each side one "BN".
  int records = 0, directions = 0, zeros = 0, azimuths = 0;
  // Sides are stored as ordered pairs through minmax, so A→B and B→A count as one side.
  std::set<std::pair<std::string, std::string>> sides;
  for (std::size_t i = 0; i < a.dm.net.Net.size(); ++i) {
    const tstation& st = a.dm.net.Net[i];
    auto note = [&](const std::string& aim) {
      // The target's name is turned into an index into netpoint through pointNumber, and the
      // station's own name is taken from the same list at index i.
      std::string p = a.dm.net.netpoint[i], q = a.dm.net.netpoint[std::size_t(pointNumber(aim))];
      sides.insert(std::minmax(p, q));
    };
    for (std::size_t j = 0; j < st.aim.size(); ++j, ++records) {
      note(st.aim[j]);
      // Each record counts as one "DS" line, but its azimuth gives a "DA" line only when it is
      // observed.
      azimuths += observed(st.lines[j].azimuth) ? 1 : 0;
    }
    for (std::size_t j = 0; j < st.aim_L.size(); ++j, ++directions) {
      note(st.aim_L[j]);
      // Each direction gives a "DR" line, and a direction whose value is exactly 0 also gives a
      // "DO" line.
      zeros += st.L[j] == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(countPrefix(lines, "DS,"), records);
  EXPECT_EQ(countPrefix(lines, "DR,"), directions);
  EXPECT_EQ(countPrefix(lines, "DO,"), zeros);
  EXPECT_EQ(countPrefix(lines, "DA,"), azimuths);
  EXPECT_EQ(countPrefix(lines, "BN,"), int(sides.size()));
  // Known points "T" in the known colour; A is known, with its given coordinates.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "PN,A,T,6," + std::to_string(o.knownColour)), lines.end());
  const auto def = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    // The point definition is the line that contains ",A," and starts with a digit; this tells it
    // apart from the "PN,A,..." and "TN,A,..." lines.
    return l.find(",A,") != std::string::npos && std::isdigit(static_cast<unsigned char>(l[0]));
  });
  ASSERT_NE(def, lines.end());
  // The definition carries the coordinates with four decimals.
  EXPECT_NE(def->find(",A,32280.0140,21141.7260"), std::string::npos) << *def;
  // The drawing reads back without a complaint and places every point.
  const TDrawing d = parseDrawCommands(lines);
  EXPECT_TRUE(d.problems.empty()) << d.problems.front().message;
  EXPECT_EQ(d.points.size(), points);
}

TEST(NetworkPlan, OptionsLeaveOutTheirParts) {
  Adjusted a;
  PlanDrawOptions o;
  // With names, symbols and lines all off, only the point definitions are left, one per row of
  // ADO_point.
  o.names = o.symbols = o.lines = false;
  const TStringList bare = networkPlanLines(a.dm, a.dm.net, o);
  EXPECT_EQ(bare.size(), a.dm.ADO_point.rowCount());  // the point definitions only
  o.errorEllipses = true;
  const TStringList ellipses = networkPlanLines(a.dm, a.dm.net, o);
  EXPECT_GT(countPrefix(ellipses, "B,"), 0);
  EXPECT_TRUE(parseDrawCommands(ellipses).problems.empty());
  // With ellipses the definitions carry the six precision fields.
  EXPECT_EQ(splitBy(ellipses.front(), ",").size(), 10u);
}

// The samples' sizes and colours, as the window stores them, reach the symbol, name and line
// lines: known points in the known colour, others in the symbol's and the name's own.
TEST(NetworkPlan, StoredSampleColoursAndSizesReachThePlanLines) {
  Adjusted a;
  PlaneOptions po;
  po.scnpntNameSize = 12;
  po.scnpntNameColor = 0x00FF00;
  po.scnpntSize = 7;
  po.scnpntColor = 0x0000FF;
  po.scnLineColor = 0x123456;
  po.scnKnownPntColor = 0xAA00BB;
  // planDrawOptionsOf maps the stored fields: symbol size 7 reaches "PN", name size 12 reaches
  // "TN", and the line colour reaches "BN".
  const TStringList lines = networkPlanLines(a.dm, a.dm.net, planDrawOptionsOf(po));
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  // For the known point A, the known colour replaces both the symbol colour and the name colour.
  EXPECT_TRUE(has("PN,A,T,7," + std::to_string(0xAA00BB)));
  EXPECT_TRUE(has("TN,A,12," + std::to_string(0xAA00BB)));
  const std::string newPoint = a.dm.net.netpoint.front();  // unknown points come first
  // A new point gets type "R" and the symbol's own colour, while its name gets the name colour.
  EXPECT_TRUE(has("PN," + newPoint + ",R,7," + std::to_string(0x0000FF)));
  EXPECT_TRUE(has("TN," + newPoint + ",12," + std::to_string(0x00FF00)));
  const int sides = countPrefix(lines, "BN,");
  EXPECT_GT(sides, 0);
  // Every "BN" line, counted again by prefix, must end in the stored line colour.
  EXPECT_EQ(int(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) {
                                return l.rfind("BN,", 0) == 0 && l.ends_with("," + std::to_string(0x123456));
                              })),
            sides);
}

TEST(NetworkPlan, WithoutResultsDrawsApproximateCoordinatesAsNewPoints) {
  TPDM dm;
  TStringList text = readLines(fs::path(ORVIK_EXAMPLES_DIR) / "plane" / "example-network.in2");
  PlaneOptions po;
  // A fresh model has no approximate coordinates until calcApproxCoordsCommand computes them from
  // the text.
  ASSERT_TRUE(planNeedsApproxCoords(dm));
  calcApproxCoordsCommand(dm, text, po);
  ASSERT_FALSE(planNeedsApproxCoords(dm));
  MsgLines out;
  // planNetwork builds the network from the text alone, without an adjustment.
  const TStringList lines = networkPlanLines(dm, planNetwork(dm, text, po, out), PlanDrawOptions{});
  // One point per approximate-coordinate row, and no line with ",T,", so no point is drawn as
  // known.
  EXPECT_EQ(countPrefix(lines, "PN,"), int(dm.ADO_approxiatecoor.rowCount()));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find(",T,") != std::string::npos; }),
            0);
}

TEST(CadPlan, DxfHasTheFourLayersAndPassesTheAudit) {
  Adjusted a;
  CadPlanOptions o;
  // Both value kinds are switched on, so that cadValueBlocks below has text blocks to produce.
  o.directionValues = o.distanceValues = true;
  const auto layers = cadPlanCommands(a.dm, a.dm.net, o, nullptr);
  // The layers come back as (name, lines) pairs, in a fixed order of four.
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[0].first, "点与线");
  // One symbol per point, names for every point, one value block line per direction.
  EXPECT_EQ(countPrefix(layers[0].second, "0TA,"), a.dm.net.sumunknownpoint);
  EXPECT_EQ(layers[1].second.size(), a.dm.net.netpoint.size());
  EXPECT_GT(layers[2].second.size(), 0u);
  // Without names the symbols stay and the name layer is empty.
  CadPlanOptions nameless = o;
  // Only names are turned off; the symbol layer must come out identical to the full one.
  nameless.names = false;
  const auto bare = cadPlanCommands(a.dm, a.dm.net, nameless, nullptr);
  EXPECT_TRUE(bare[1].second.empty());
  EXPECT_EQ(bare[0].second, layers[0].second);
  // The values are one text block per point with directions: font and height first, lines
  // broken by "\P".
  const auto blocks = cadValueBlocks(a.dm, a.dm.net, o);
  ASSERT_FALSE(blocks.empty());
  // The values travel as text blocks, so layer 3 keeps no lines of its own.
  EXPECT_TRUE(layers[3].second.empty());
  // Each block starts with an inline MTEXT format group for the font at height 8.00 and ends with
  // the closing brace.
  EXPECT_EQ(blocks.front().content.rfind("{\\f宋体|b0|i0|c134|p2|H8.00;", 0), 0u) << blocks.front().content;
  EXPECT_EQ(blocks.front().content.back(), '}');
  // The expected width is 42 × 0.6 × 8 = 201.6 drawing units.
  EXPECT_DOUBLE_EQ(blocks.front().width, 42 * 0.6 * 8);
  TStringList dxf;
  std::string why;
  ASSERT_TRUE(cadPlanDxf(a.dm, a.dm.net, o, dxf, &why)) << why;
  const fs::path file = scratch("plan.dxf");
  saveDxfFile(file.string(), dxf);
  // The skip comes after the file is written, so the generation checks still run where ezdxf is
  // absent.
  if (!haveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_EQ(ezdxfAudit(file), "");
  // Read back by an independent reader: the Chinese layer names, the font and every block on "观测值".
  const auto back = test::ezdxfRead(file);
  ASSERT_TRUE(back.ok) << back.errors;
  for (const char* layer : {"点与线", "点名", "观测值类型", "观测值"})
    EXPECT_NE(back.listing.find(std::string("LAYER ") + layer + "\n"), std::string::npos) << layer;
  EXPECT_NE(back.listing.find("STYLE STANDARD 宋体\n"), std::string::npos) << back.listing;
  EXPECT_NE(back.listing.find("MTEXT 观测值 " + blocks.front().content + "\n"), std::string::npos)
      << back.listing;
  int mtexts = 0;
  // Each search restarts one character past the last hit, so every MTEXT on the value layer is
  // counted once; the count must equal the number of blocks.
  for (std::size_t p = back.listing.find("MTEXT 观测值 "); p != std::string::npos;
       p = back.listing.find("MTEXT 观测值 ", p + 1))
    ++mtexts;
  EXPECT_EQ(mtexts, int(blocks.size()));
}

TEST(CadPlan, NonPositiveSizesAndNetworksWithoutCoordinatesAreRefused) {
  Adjusted a;
  CadPlanOptions o;
  o.b = 0;  // would divide by zero
  std::string why;
  TStringList dxf;
  EXPECT_FALSE(cadPlanDxf(a.dm, a.dm.net, o, dxf, &why));
  // The check on b runs before any lines are made, and the exact message is compared.
  EXPECT_EQ(why, "b必须是正数");
  // An empty model with an empty network is refused with kNoPointsToDraw, and dxf is still empty
  // after both refusals.
  EXPECT_FALSE(cadPlanDxf(TPDM{}, PlaneNetwork{}, CadPlanOptions{}, dxf, &why));
  EXPECT_EQ(why, kNoPointsToDraw);
  EXPECT_TRUE(dxf.empty());
}

TEST(DrawingCommandDxf, EveryCommandListAndTheScreenPlanPassTheAudit) {
  if (!haveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  std::vector<fs::path> lists;
  // Every ".tm" command list under the test data and the examples, searched recursively; at least
  // two are needed so that the loop checks something.
  for (const fs::path& root : {fs::path(ORVIK_TEST_DATA), fs::path(ORVIK_EXAMPLES_DIR)})
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.path().extension() == ".tm") lists.push_back(e.path());
  ASSERT_GE(lists.size(), 2u);
  for (const fs::path& p : lists) {
    // Output files are named by stem, so two lists with the same stem write the same scratch file
    // one after the other.
    const fs::path out = scratch(p.stem().string() + ".dxf");
    saveDxfFile(out.string(), drawCommandsToDxf(readLines(p)).lines);
    EXPECT_EQ(ezdxfAudit(out), "") << p;
  }
  Adjusted a;
  const fs::path plan = scratch("screen-plan.dxf");
  // The screen plan drawn with default options goes through the same DXF conversion and audit.
  saveDxfFile(plan.string(), drawCommandsToDxf(networkPlanLines(a.dm, a.dm.net, PlanDrawOptions{})).lines);
  EXPECT_EQ(ezdxfAudit(plan), "");
}

BatchReportRequest everyPart(ReportTarget target) {
  BatchReportRequest r;
  // Every part is on, and the closure lines, network name and two-line summary give those sections
  // their content.
  r.parts.fill(true);
  r.target = target;
  r.closureLines = {"闭合环 1", "fx=0.001"};
  r.networkName = "示例网";
  r.networkSummary = "第一行\n第二行";
  return r;
}

// Looks for soffice on PATH through the shell.
bool haveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// Converts to PDF in LibreOffice headless; true when a PDF came out.
bool convertsToPdf(const fs::path& file) {
  const fs::path dir = scratch("pdf");
  fs::create_directories(dir);
  // HOME points at the scratch directory so LibreOffice keeps its profile there, and timeout ends
  // a conversion that hangs after 120 seconds.
  const std::string cmd = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                          "' timeout 120 soffice --headless --convert-to pdf --outdir '" + dir.string() +
                          "' '" + file.string() + "' >/dev/null 2>&1";
  // Success needs both a zero exit and a PDF named after the input's stem.
  return std::system(cmd.c_str()) == 0 && fs::exists(dir / (file.stem().string() + ".pdf"));
}

TEST(BatchReport, WordReportHasEveryPartInOrder) {
  Adjusted a;
  const fs::path file = scratch("report.docx");
  std::string error;
  ASSERT_TRUE(writeBatchReport(a.dm, everyPart(ReportTarget::Word), file.string(), nullptr, &error)) << error;
  const std::vector<std::string> paragraphs = docxParagraphTexts(file.string());
  std::vector<std::string> order;
  for (int k = 0; k < kReportPartCount; ++k) order.push_back(reportPartCaption(ReportPart(k)));
  // Index of the first paragraph containing s, or paragraphs.size() when there is none.
  auto at = [&](const std::string& s) {
    return std::find_if(paragraphs.begin(), paragraphs.end(),
                        [&](const std::string& p) { return p.find(s) != std::string::npos; }) -
           paragraphs.begin();
  };
  EXPECT_LT(at("原始观测数据表"), at("闭合差检查结果信息"));
  EXPECT_LT(at("闭合差检查结果信息"), at("控制网平差信息"));
  EXPECT_LT(at("测量网名称：示例网"), at("坐标成果表"));
  // The quality section follows the adjustment's information.
  EXPECT_LT(at("控制网平差信息"), at("粗差检验: 显著水平α0=0.1%"));
  EXPECT_LT(at("粗差检验: 显著水平α0=0.1%"), at("坐标成果表"));
  EXPECT_LT(at("最弱边"), at("自网变换表"));
  // Because a missing text gives paragraphs.size(), this check proves that the last caption is
  // actually present.
  EXPECT_LT(at("自网变换表"), std::ptrdiff_t(paragraphs.size()));
  if (!haveSoffice()) GTEST_SKIP() << "LibreOffice is not installed";
  EXPECT_TRUE(convertsToPdf(file));
}

// The shared strings and the numeric cells of one sheet of a workbook.
std::map<std::string, double> sheetNumbers(const fs::path& xlsx, int sheet) {
  // Cells are keyed by their reference, such as "B2"; a sheet that cannot be read gives an empty
  // map.
  const auto xml = readZipEntry(xlsx.string(), "xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
  std::map<std::string, double> cells;
  if (!xml) return cells;
  // Cells look like <c r="B2" s="3"><v>32280.014</v></c>; shared strings carry t="s".
  for (std::size_t at = xml->find("<c r=\""); at != std::string::npos; at = xml->find("<c r=\"", at + 1)) {
    const std::size_t nameEnd = xml->find('"', at + 6), tagEnd = xml->find('>', at);
    const std::size_t cellEnd = xml->find("</c>", at), value = xml->find("<v>", at);
    // When the next "<v>" lies past this cell's "</c>", it belongs to a later cell, so the current
    // cell is skipped.
    if (tagEnd == std::string::npos || cellEnd == std::string::npos || value == std::string::npos ||
        value > cellEnd)
      continue;
    // Shared-string cells are left out; only the opening tag is searched for t="s".
    if (xml->substr(at, tagEnd - at).find("t=\"s\"") != std::string::npos) continue;
    // std::stod throws if the value text does not start with a number.
    cells[xml->substr(at + 6, nameEnd - at - 6)] =
        std::stod(xml->substr(value + 3, xml->find("</v>", value) - value - 3));
  }
  return cells;
}

TEST(BatchReport, ExcelReportHoldsTablesAsNumbersAndNoTexts) {
  Adjusted a;
  const fs::path file = scratch("report.xlsx");
  std::string error;
  ASSERT_TRUE(writeBatchReport(a.dm, everyPart(ReportTarget::Excel), file.string(), nullptr, &error))
      << error;
  const auto workbook = readZipEntry(file.string(), "xl/workbook.xml");
  ASSERT_TRUE(workbook);
  // The workbook lists its sheet names, and none of them may name the closure text part or the
  // adjustment information part.
  EXPECT_EQ(workbook->find("闭合差"), std::string::npos);
  EXPECT_EQ(workbook->find("网平差信息"), std::string::npos);
  // Sheet 4 is "坐标成果表": row 2 holds the first point's X and Y as numbers; sheet 5 "最弱点" one row.
  ASSERT_NE(workbook->find("坐标成果表"), std::string::npos);
  // Row 1 is the header; row 2, columns B and C, holds the first point's X and Y.
  const auto coords = sheetNumbers(file, 4);
  const Table& t = a.dm.ADO_point;
  ASSERT_TRUE(coords.count("B2") && coords.count("C2"));
  EXPECT_NEAR(coords.at("B2"), *t.asFloat(0, "X"), 1e-4);
  EXPECT_NEAR(coords.at("C2"), *t.asFloat(0, "Y"), 1e-4);
  const auto weakest = sheetNumbers(file, 5);
  EXPECT_TRUE(weakest.count("B2"));
  EXPECT_FALSE(weakest.count("B3"));
  double largest = 0;
  // The largest Mp over every point, with a missing value read as 0; the weakest point's F2 must
  // be within 0.06 of it.
  for (std::size_t r = 0; r < t.rowCount(); ++r) largest = std::max(largest, t.asFloat(r, "Mp").value_or(0));
  EXPECT_NEAR(weakest.at("F2"), largest, 0.06);
  if (!haveSoffice()) GTEST_SKIP() << "LibreOffice is not installed";
  EXPECT_TRUE(convertsToPdf(file));
}

TEST(BatchReport, CancelledHalfWayLeavesNoFile) {
  Adjusted a;
  for (ReportTarget target : {ReportTarget::Word, ReportTarget::Excel}) {
    const fs::path file = scratch(target == ReportTarget::Word ? "cancel.docx" : "cancel.xlsx");
    // Removing the file first keeps a leftover from an earlier run from deciding the check.
    fs::remove(file);
    // A counting progress from the test helpers built with 4; with it, writeBatchReport must stop
    // with kReportCancelled.
    test::CountingProgress progress(4);
    std::string error;
    EXPECT_FALSE(writeBatchReport(a.dm, everyPart(target), file.string(), &progress, &error));
    EXPECT_EQ(error, kReportCancelled);
    EXPECT_FALSE(fs::exists(file));
    // No file in the scratch directory may carry kSaveTempExt, so the save's temporary file must
    // also be gone after a cancel.
    for (const auto& e : fs::directory_iterator(file.parent_path()))
      EXPECT_EQ(e.path().string().find(kSaveTempExt), std::string::npos) << e.path();
  }
}

TEST(BatchReport, NothingChosenIsRefused) {
  TPDM dm;
  std::string error;
  // A default request chooses no part, so it is refused with a message and no file is created.
  EXPECT_FALSE(writeBatchReport(dm, BatchReportRequest{}, scratch("none.docx").string(), nullptr, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(scratch("none.docx")));
}

}  // namespace
}  // namespace orvik
