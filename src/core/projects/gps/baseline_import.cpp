/*
 * Turns GPS baseline-processing reports of four formats into comma-separated vector lines that
 * begin with from, to, DX, DY, DZ and six covariance terms, usually followed by session, status
 * and start coordinates. extractReports reads each file and hands it to the extractor for its
 * format; unreadable records are collected as findings and skipped instead of ending the file. The
 * lines can then be corrected for antenna heights, using an instrument library and a height list.
 * The lines are then loaded into the tables: appendVectorLines fills the 3-D table and can replace
 * matching vectors, while appendPlaneVectors and appendBLHVectors project each vector on the
 * working ellipsoid with propagated covariance. updateVctLib synchronises the 3-D table with a
 * text library in either direction.
 */
#include "projects/gps/baseline_import.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <map>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "geodesy/ellipse.h"
#include "projects/gps/gdm.h"
#include "shell/table_exchange.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// A record that cannot be read: the 1-based line in the report and the reason.
struct BadRecord {
  // Thrown as a plain value, not a std::exception, and caught per record by the extractors, so one
  // bad record is skipped while the rest of the report is still read.
  int line;
  std::string why;
};

// Fields split at blanks and tabs, runs counting as one.
TStringList blankFields(std::string_view line) {
  std::string s(line);
  for (char& c : s)
    if (c == '\t') c = ' ';
  s = collapseSpaces(s);
  // A blank line yields no fields at all rather than one empty field, which lets callers skip it
  // with f.empty().
  if (s.empty()) return {};
  return splitBy(s, " ");
}

// Field `index` (1-based) of `f`, or "" when missing.
std::string field1(const TStringList& f, std::size_t index) { return index <= f.size() ? f[index - 1] : ""; }

double numberOrThrow(const std::string& text, int line, const std::string& what) {
  if (auto v = parseFloat(text)) return *v;
  // what names the field in the finding, for example "DX不是数值: \"abc\"".
  throw BadRecord{line, what + "不是数值: \"" + text + "\""};
}

bool containsText(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}

// An angle of a report in one of the forms parseAngleText reads; it must start with a digit.
double angleOrThrow(const std::string& text, int line, const std::string& what, double limit) {
  std::string_view t = text;
  // The sign is skipped only for the digit test, and parseAngleText still reads the whole text, so
  // "-31.1530" passes while "N31" fails.
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  const double v = parseAngleText(text);
  // Also rejected is a non-finite result, or one whose magnitude exceeds limit; the callers pass
  // 90 for latitude and 360 for longitude.
  if (t.empty() || t[0] < '0' || t[0] > '9' || !std::isfinite(v) || std::fabs(v) > limit)
    throw BadRecord{line, what + "不是角度: \"" + text + "\""};
  return v;
}

void addCountMessage(ExtractionResult& r, const std::string& file, std::size_t count) {
  addMsg(r.messages, file + ":共提取到" + std::to_string(count) + "条基线。", MsgColor::Blue);
}

void addBadRecord(ExtractionResult& r, const std::string& file, const BadRecord& b) {
  r.findings.push_back({file, b.line, "基线记录无法读取，已跳过：" + b.why});
}

std::string joinLine(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) {
    // A comma goes before every part but the first, even when earlier parts are empty, so field
    // positions hold: {"", "B"} gives ",B".
    if (!s.empty() || &p != parts.begin()) s += ",";
    s += p;
  }
  return s;
}

// The Pinnacle marks in their fixed order, as the warning writes them.
struct PinnacleMarks {
  bool partial = false, rdop = false, ratio = false, ms = false;
};

std::string pinnacleWarning(const PinnacleMarks& m) {
  std::string text;
  if (m.partial) text += ",仅部分解";
  if (m.rdop) text += ",Rdop超限";
  if (m.ratio) text += ",ratio超限";
  if (m.ms) text += ",MS超限";
  // Each set mark adds a comma and its text, and the leading comma becomes a space that is
  // trimmed: partial with ratio gives "仅部分解,ratio超限".
  if (!text.empty() && text[0] == ',') text[0] = ' ';
  return trim(text);
}

// One 12-line Pinnacle block starting at lines[at] (0-based); throws BadRecord.
std::string readPinnacleBlock(const TStringList& lines, std::size_t at, const std::string& session,
                              const BaselineImportSettings& s, PinnacleMarks& marks) {
  // lines is 0-based, so block line k sits at lines[at + k − 1] and its 1-based file line is at +
  // k.
  auto lineNo = [at](int k) { return static_cast<int>(at) + k; };  // block line k (1-based) as file line
  auto blk = [&](int k) { return blankFields(lines[at + static_cast<std::size_t>(k) - 1]); };
  const TStringList l2 = blk(2), l3 = blk(3), l7 = blk(7), l10 = blk(10), l11 = blk(11), l12 = blk(12);
  const std::string from = field1(l2, 1), to = field1(l3, 1);
  if (from.empty()) throw BadRecord{lineNo(2), "缺少起点名"};
  if (to.empty()) throw BadRecord{lineNo(3), "缺少终点名"};
  const double B = angleOrThrow(field1(l2, 2), lineNo(2), "纬度", 90);
  const double L = angleOrThrow(field1(l2, 3), lineNo(2), "经度", 360);
  const double H = numberOrThrow(field1(l2, 4), lineNo(2), "大地高");
  const bool partial = containsText(upperCase(lines[at + 4]), "PARTIAL");
  const double ms = numberOrThrow(field1(l7, 6), lineNo(7), "基线标准差MS");
  const TStringList l8 = splitBy(lines[at + 7], ":");
  const TStringList l9 = splitBy(lines[at + 8], ":");
  const double rdop = numberOrThrow(field1(blankFields(field1(l8, 3)), 1), lineNo(8), "RDOP");
  const double ratio = numberOrThrow(field1(blankFields(field1(l9, 2)), 1), lineNo(9), "Ratio");
  const double dx = numberOrThrow(field1(l10, 2), lineNo(10), "DX");
  const double sx = numberOrThrow(field1(l10, 3), lineNo(10), "σX");
  const double dy = numberOrThrow(field1(l11, 2), lineNo(11), "DY");
  const double rxy = numberOrThrow(field1(l11, 3), lineNo(11), "ρXY");
  const double sy = numberOrThrow(field1(l11, 4), lineNo(11), "σY");
  const double D = numberOrThrow(field1(l11, 6), lineNo(11), "基线长度");
  const double dz = numberOrThrow(field1(l12, 2), lineNo(12), "DZ");
  const double rxz = numberOrThrow(field1(l12, 3), lineNo(12), "ρXZ");
  const double ryz = numberOrThrow(field1(l12, 4), lineNo(12), "ρYZ");
  const double sz = numberOrThrow(field1(l12, 5), lineNo(12), "σZ");

  // Each mark is set only when its check is enabled in the settings.
  marks.partial = s.checkFixed && partial;
  marks.rdop = s.checkRdop && rdop > 0.4;
  marks.ratio = s.checkRatio && ratio < 0.9;
  // ms and receiverA are divided by 1000 and receiverB·D by 1e6, so both sides compare in the same
  // unit. receiverA 5, receiverB 1 and D 10000 give a limit of 0.015, so an ms of 15 or more is
  // marked.
  marks.ms = s.checkStdDev && ms / 1000.0 >= s.receiverA / 1000.0 + s.receiverB * D / 1e6;

  const double f = s.covarianceFactor;
  // Deviations are squared, divided by 1e6 and scaled by covarianceFactor, so σX 2 with factor 1
  // gives Dxx 0.000004. Each covariance is the correlation times the product of the two scaled
  // deviations.
  const double dxx = sx * sx / 1e6 * f, dyy = sy * sy / 1e6 * f, dzz = sz * sz / 1e6 * f;
  const double dxy = std::sqrt(dxx * dyy) * rxy, dxz = std::sqrt(dxx * dzz) * rxz,
               dyz = std::sqrt(dyy * dzz) * ryz;
  // Status is fixed at "3", and the start point goes out as read: B and L to 9 decimals, H to 4.
  return joinLine({from, to, fmtFixed(dx, 4), fmtFixed(dy, 4), fmtFixed(dz, 4), fmtFixed(dxx, 13),
                   fmtFixed(dyy, 13), fmtFixed(dzz, 13), fmtFixed(dxy, 13), fmtFixed(dxz, 13),
                   fmtFixed(dyz, 13), session, "3", fmtFixed(B, 9), fmtFixed(L, 9), fmtFixed(H, 4)});
}

}  // namespace

// A start point at least 6371000 from the origin is taken as X, Y, Z. Anything nearer, such as
// 31.2, 121.3, 10, is read elsewhere as B, L in d.mmss and H.
bool isGeocentric(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z) >= 6371000.0; }

// Fields 0–1 are the ends, 2–10 the deltas and covariance terms, 11 the session and 13–15 the
// start coordinates. An empty numeric field leaves its member as constructed. Field 12 is ignored
// and status always becomes "3". A failure fills *why when why is given.
std::optional<VectorLine> parseVectorLine(std::string_view line, std::string* why) {
  const TStringList f = splitTrimmed(line, ",", 16);
  auto fail = [why](std::string w) -> std::optional<VectorLine> {
    if (why) *why = std::move(w);
    return std::nullopt;
  };
  VectorLine v;
  v.from = f[0];
  v.to = f[1];
  if (v.from.empty() || v.to.empty()) return fail("缺少起点或终点名");
  // kNames and targets run in parallel, so index i names the member it fills.
  static const char* const kNames[] = {"DX", "DY", "DZ", "Dxx", "Dyy", "Dzz", "Dxy", "Dxz", "Dyz"};
  double* const targets[] = {&v.dx, &v.dy, &v.dz, &v.dxx, &v.dyy, &v.dzz, &v.dxy, &v.dxz, &v.dyz};
  for (std::size_t i = 0; i < 9; ++i) {
    const std::string& t = f[i + 2];
    if (t.empty()) continue;
    auto x = parseFloat(t);
    if (!x) return fail(std::string(kNames[i]) + "不是数值: \"" + t + "\"");
    *targets[i] = *x;
  }
  v.session = f[11];
  v.status = "3";
  double* const start[] = {&v.x, &v.y, &v.z};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& t = f[i + 13];
    if (t.empty()) continue;
    auto x = parseFloat(t);
    if (!x) return fail("起点坐标不是数值: \"" + t + "\"");
    *start[i] = *x;
  }
  return v;
}

// Writes the 16-field layout that parseVectorLine reads, with the start's x and y to 9 decimals
// and z to 4.
std::string formatVectorLine(const VectorLine& v) {
  return joinLine({v.from, v.to, fmtFixed(v.dx, 4), fmtFixed(v.dy, 4), fmtFixed(v.dz, 4), fmtFixed(v.dxx, 13),
                   fmtFixed(v.dyy, 13), fmtFixed(v.dzz, 13), fmtFixed(v.dxy, 13), fmtFixed(v.dxz, 13),
                   fmtFixed(v.dyz, 13), v.session, v.status, fmtFixed(v.x, 9), fmtFixed(v.y, 9),
                   fmtFixed(v.z, 4)});
}

std::string describeFinding(const ImportFinding& f) {
  std::string s = f.file.empty() ? "" : f.file + ":";
  if (f.line > 0) s += "第" + std::to_string(f.line) + "行:";
  return s + f.message;
}

void addFindingLines(MsgLines& out, const std::vector<ImportFinding>& findings) {
  for (const ImportFinding& f : findings) addMsg(out, describeFinding(f), MsgColor::Red);
}

void ExtractionResult::append(const ExtractionResult& more) {
  // Appends in order, so the results of several files keep file order.
  lines.insert(lines.end(), more.lines.begin(), more.lines.end());
  findings.insert(findings.end(), more.findings.begin(), more.findings.end());
  messages.insert(messages.end(), more.messages.begin(), more.messages.end());
}

std::optional<ReportFormat> reportFormatFromName(std::string_view name) {
  // Compares the trimmed, upper-cased name, so " leica" reads as Leica.
  const std::string n = upperCase(trim(name));
  if (n == "PINNACLE") return ReportFormat::Pinnacle;
  if (n == "LGO" || n == "LEICA") return ReportFormat::Leica;
  if (n == "TGO" || n == "TRIMBLE") return ReportFormat::Trimble;
  if (n == "COSA" || n == "COSAGPS") return ReportFormat::Cosa;
  return std::nullopt;
}

std::string proposedSession(const std::string& file) {
  const std::string stem = std::filesystem::path(file).stem().string();
  // Count characters, not bytes, so that a Chinese name is not cut inside a character.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < stem.size(); ++i)
    if ((static_cast<unsigned char>(stem[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts.size() <= 5 ? stem : stem.substr(starts[starts.size() - 5]);
}

ExtractionResult extractPinnacle(const TStringList& text, const std::string& file, const std::string& session,
                                 const BaselineImportSettings& s) {
  ExtractionResult r;
  // text is 0-based and each block is 12 lines long; the loop runs while a full block remains.
  std::size_t at = 1;  // blocks start at line 2
  bool first = true;
  while (at + 12 <= text.size()) {
    // A later block that begins with the repeated page header is shifted on by one line; the first
    // block is never shifted.
    if (!first && containsText(text[at], "Program: PINNACLE,")) {
      ++at;  // a repeated page header
      if (at + 12 > text.size()) break;
    }
    const std::size_t end = text[at - 1].find("PROCESSED VECTORS");
    // The scan stops once the line before the block contains PROCESSED VECTORS after its first
    // column.
    if (end != std::string::npos && end > 0) break;
    first = false;
    PinnacleMarks marks;
    try {
      r.lines.push_back(readPinnacleBlock(text, at, session, s, marks));
      const std::string warning = pinnacleWarning(marks);
      if (!warning.empty()) addMsg(r.messages, file + ":数据超标：" + warning, MsgColor::Red);
    } catch (const BadRecord& b) {
      // A bad block becomes a finding, and at still advances by 12 so that the next block stays in
      // step.
      addBadRecord(r, file, b);
    }
    at += 12;
  }
  addCountMessage(r, file, r.lines.size());
  return r;
}

ExtractionResult extractLeica(const TStringList& text, const std::string& file, const std::string& session,
                              const BaselineImportSettings& s) {
  ExtractionResult r;
  const TEllipse wgs(1984);
  // rfind from position 0 tests whether the line starts with the tag.
  auto startsWith = [&text](std::size_t i, const char* tag) { return text[i].rfind(tag, 0) == 0; };
  std::size_t i = 0;
  while (i + 3 <= text.size()) {
    // Lines outside an @+, @-, @= triple are passed one at a time; a triple, good or bad, consumes
    // three lines.
    if (!(startsWith(i, "@+") && startsWith(i + 1, "@-") && startsWith(i + 2, "@="))) {
      ++i;
      continue;
    }
    try {
      // 1-based number of the @+ line; the @- and @= lines are n + 1 and n + 2.
      const int n = static_cast<int>(i) + 1;
      const TStringList a = blankFields(text[i]), b = blankFields(text[i + 1]), c = blankFields(text[i + 2]);
      // The first field is the tag joined to the name, so dropping two characters leaves the name.
      const std::string from = trim(field1(a, 1).substr(2)), to = trim(field1(b, 1).substr(2));
      if (from.empty()) throw BadRecord{n, "缺少起点名"};
      if (to.empty()) throw BadRecord{n + 1, "缺少终点名"};
      const coor_3 xyz{numberOrThrow(field1(a, 2), n, "X"), numberOrThrow(field1(a, 3), n, "Y"),
                       numberOrThrow(field1(a, 4), n, "Z")};
      // The start must be geocentric and lie between 6371000 and 7.0e6 from the origin.
      if (!isGeocentric(xyz.x, xyz.y, xyz.z) ||
          std::sqrt(xyz.x * xyz.x + xyz.y * xyz.y + xyz.z * xyz.z) > 7.0e6)
        throw BadRecord{n, "起点坐标不在地球表面附近"};
      // The deltas are checked as numbers but written out in their original text.
      std::string delta[3];
      for (std::size_t k = 0; k < 3; ++k) {
        delta[k] = field1(b, k + 2);
        numberOrThrow(delta[k], n + 1, std::string(1, static_cast<char>('X' + k)) + "增量");
      }
      const double s0 = numberOrThrow(field1(c, 2), n + 2, "单位权中误差");
      double q[6];  // qxx, qxy, qxz, qyy, qyz, qzz
      for (std::size_t k = 0; k < 6; ++k) q[k] = numberOrThrow(field1(c, k + 3), n + 2, "协因数");
      // Each cofactor times the squared unit-weight error and covarianceFactor gives a covariance.
      const double f = s0 * s0 * s.covarianceFactor;
      const coor_3 blh = wgs.XYZ2BLH(xyz);
      // Cofactors arrive as qxx, qxy, qxz, qyy, qyz, qzz and go out as Dxx, Dyy, Dzz, Dxy, Dxz,
      // Dyz, hence indices 0, 3, 5, 1, 2, 4. The start goes out as B, L in d.mmss and H.
      r.lines.push_back(joinLine(
          {from, to, delta[0], delta[1], delta[2], fmtFixed(q[0] * f, 9), fmtFixed(q[3] * f, 9),
           fmtFixed(q[5] * f, 9), fmtFixed(q[1] * f, 9), fmtFixed(q[2] * f, 9), fmtFixed(q[4] * f, 9),
           session, "3", fmtFixed(radToDms(blh.x), 9), fmtFixed(radToDms(blh.y), 9), fmtFixed(blh.z, 4)}));
    } catch (const BadRecord& b) {
      addBadRecord(r, file, b);
    }
    i += 3;
  }
  addCountMessage(r, file, r.lines.size());
  return r;
}

ExtractionResult extractTrimble(const TStringList& text, const std::string& file,
                                const BaselineImportSettings& s) {
  ExtractionResult r;
  std::size_t i = 0;
  std::string sep;
  // The separator is the rest of the first line that starts with "Separator=".
  for (; i < text.size(); ++i) {
    if (text[i].rfind("Separator=", 0) == 0) {
      sep = text[i].substr(10);
      break;
    }
  }
  if (sep.empty()) {
    r.findings.push_back({file, 0, "没有找到分隔符行\"Separator=\"，未提取基线"});
    addCountMessage(r, file, 0);
    return r;
  }
  // Advances to the mark line, compared after trimming, which must come after the separator line.
  for (++i; i < text.size() && trim(text[i]) != s.tgoMarkLine; ++i) {
  }
  if (i >= text.size()) {
    r.findings.push_back({file, 0, "没有找到基线标记行\"" + s.tgoMarkLine + "\"，未提取基线"});
    addCountMessage(r, file, 0);
    return r;
  }
  // Without sessions fields 0–12 are needed; with them 23 fields, because fields 21 and 22 are
  // read.
  const std::size_t need = s.tgoSessions ? 23 : 13;
  for (++i; i < text.size(); ++i) {
    const std::string line = trim(text[i]);
    if (line.empty()) continue;
    // Blank lines are skipped, and a line starting with '[' ends the data.
    if (line[0] == '[') break;  // the next section of the report
    const int n = static_cast<int>(i) + 1;
    try {
      const TStringList f = splitTrimmed(text[i], sep);
      if (f.size() < need)
        throw BadRecord{n, "字段数" + std::to_string(f.size()) + "少于" + std::to_string(need)};
      // Fields 0 and 1 are not used; the ends are fields 2 and 3.
      if (f[2].empty() || f[3].empty()) throw BadRecord{n, "缺少起点或终点名"};
      std::string out = f[2] + "," + f[3];
      static const char* const kDelta[] = {"DX", "DY", "DZ"};
      for (std::size_t k = 4; k <= 6; ++k) {
        numberOrThrow(f[k], n, kDelta[k - 4]);
        out += "," + f[k];
      }
      // The report gives Dxx, Dxy, Dxz, Dyy, Dyz, Dzz in fields 7–12, reordered here to the output
      // order.
      for (std::size_t k : {7u, 10u, 12u, 8u, 9u, 11u}) {  // Dxx, Dyy, Dzz, Dxy, Dxz, Dyz
        const double v = numberOrThrow(f[k], n, "协方差");
        // With factor 1 the text is kept as written; otherwise the scaled value goes out with 9
        // decimals.
        out += "," + (s.covarianceFactor == 1 ? f[k] : fmtFixed(v * s.covarianceFactor, 9));
      }
      if (s.tgoSessions) {
        const TStringList w21 = blankFields(f[21]), w22 = blankFields(f[22]);
        // The session joins the first word of field 21 and the first two words of field 22 with no
        // separator.
        out += "," + field1(w21, 1) + field1(w22, 1) + field1(w22, 2);
      }
      // Trimble lines carry no status or start coordinates.
      r.lines.push_back(out);
    } catch (const BadRecord& b) {
      addBadRecord(r, file, b);
    }
  }
  addCountMessage(r, file, r.lines.size());
  return r;
}

ExtractionResult extractCosa(const TStringList& text, const std::string& file,
                             const BaselineImportSettings& s, int& sessionCounter) {
  ExtractionResult r;
  // The counter is shared by all COSA files of one extraction, so sessions keep counting from file
  // to file; lines before a file's first header use the current value.
  std::string session = "s" + std::to_string(sessionCounter);
  for (std::size_t i = 0; i < text.size(); ++i) {
    TStringList f = blankFields(text[i]);
    if (f.empty()) continue;
    const int n = static_cast<int>(i) + 1;
    // A line with 10 or fewer fields, or whose first field is not the flag 0 or 1, starts a new
    // session. With the counter at 0, data lines get "s0" until such a line makes it "s1".
    if (f.size() <= 10 || (f[0] != "0" && f[0] != "1")) {
      session = "s" + std::to_string(++sessionCounter);
      continue;
    }
    if (f.size() == 11) {
      addBadRecord(r, file, {n, "字段数11少于12"});
      continue;
    }
    try {
      // Fields 3–11, the deltas and covariance terms, must be numeric; fields 1 and 2 hold the
      // ends.
      for (std::size_t k = 3; k <= 11; ++k) numberOrThrow(f[k], n, "增量或协方差");
    } catch (const BadRecord& b) {
      addBadRecord(r, file, b);
      continue;
    }
    const bool independent = f[0] == "0";
    // The session is appended after the last field, even on a line with more than 12 fields;
    // dropping the flag then leaves the ends first.
    if (s.cosaAutoSessions) f.push_back(session);
    f.erase(f.begin());
    // Dependent baselines pass the checks and are then dropped when only independent ones are
    // wanted.
    if (s.cosaIndependentOnly && !independent) continue;
    r.lines.push_back(joinTexts(f, ","));
  }
  addCountMessage(r, file, r.lines.size());
  return r;
}

ExtractionResult extractReports(ReportFormat f, const TStringList& files, const BaselineImportSettings& s,
                                const SessionAsker& askSession) {
  ExtractionResult all;
  // Starts at 0 on every call, so COSA session names restart with each extraction.
  int cosaSessions = 0;
  for (const std::string& raw : files) {
    const std::string file = trim(raw);
    if (file.empty()) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      all.findings.push_back({file, 0, file + " 文件不存在"});
      continue;
    }
    TStringList text;
    try {
      text = readTextFile(file).lines;
    } catch (const std::exception& e) {
      all.findings.push_back({file, 0, e.what()});
      continue;
    }
    // Pinnacle always asks for a session; Leica asks only with lgoSessionsByFile and otherwise
    // gets an empty session. Without an askSession callback the proposed name is taken. Trimble
    // and COSA take their sessions from the report.
    auto sessionOf = [&](bool ask) {
      if (!ask) return std::string();
      const std::string proposal = proposedSession(file);
      return askSession ? askSession(file, proposal) : proposal;
    };
    switch (f) {
      case ReportFormat::Pinnacle:
        all.append(extractPinnacle(text, file, sessionOf(true), s));
        break;
      case ReportFormat::Leica:
        all.append(extractLeica(text, file, sessionOf(s.lgoSessionsByFile), s));
        break;
      case ReportFormat::Trimble:
        all.append(extractTrimble(text, file, s));
        break;
      case ReportFormat::Cosa:
        all.append(extractCosa(text, file, s, cosaSessions));
        break;
    }
  }
  return all;
}

// --- antenna heights ---

namespace {

coor_3 ellipsoidNormal(const coor_3& blh) {
  // Unit normal from B (x) and L (y) in radians: (cos B cos L, cos B sin L, sin B).
  return {std::cos(blh.x) * std::cos(blh.y), std::cos(blh.x) * std::sin(blh.y), std::sin(blh.x)};
}

}  // namespace

std::vector<AntennaInstrument> readInstrumentLibrary(const TStringList& lines,
                                                     std::vector<ImportFinding>* findings,
                                                     const std::string& file) {
  std::vector<AntennaInstrument> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A usable line is serial, antenna name, horizontal offset and vertical offset; extra fields
    // are ignored.
    const TStringList f = blankFields(lines[i]);
    if (f.empty()) continue;
    const auto r = f.size() >= 4 ? parseFloat(f[2]) : std::nullopt;
    const auto h = f.size() >= 4 ? parseFloat(f[3]) : std::nullopt;
    // Fewer than four fields, or an offset that does not parse, skips the line, with a finding
    // when findings is given.
    if (!r || !h) {
      if (findings)
        findings->push_back(
            {file, static_cast<int>(i) + 1, "仪器库行应为：仪器号 天线名 水平偏移 垂直偏移，已跳过"});
      continue;
    }
    out.push_back({f[0], f[1], *r, *h});
  }
  return out;
}

std::vector<AntennaHeight> readAntennaHeights(const TStringList& lines, std::vector<ImportFinding>* findings,
                                              const std::string& file) {
  std::vector<AntennaHeight> out;
  std::string session;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TStringList f = blankFields(lines[i]);
    if (f.empty()) continue;
    // A one-field line sets the session for the lines after it; heights before the first such line
    // get an empty session.
    if (f.size() == 1) {
      session = f[0];
      continue;
    }
    const auto slope = parseFloat(f[1]);
    if (!slope) {
      if (findings)
        findings->push_back({file, static_cast<int>(i) + 1, "天线斜高不是数值: \"" + f[1] + "\"，已跳过"});
      continue;
    }
    // The fields are point, slant height and, when present, the instrument serial from field 3.
    out.push_back({f[0], *slope, field1(f, 3), session});
  }
  return out;
}

std::optional<double> verticalAntennaHeight(const std::vector<AntennaHeight>& heights,
                                            const std::vector<AntennaInstrument>& instruments,
                                            const std::string& session, const std::string& point) {
  // Only the first entry matching both session and point is used.
  for (const AntennaHeight& a : heights) {
    if (!sameText(a.sessn, session) || !sameText(a.pname, point)) continue;
    double offR = 0, offH = 0;
    // An unknown serial leaves both offsets at zero, so the slant height is taken as vertical.
    for (const AntennaInstrument& ins : instruments) {
      if (ins.serial == a.serial) {
        offR = ins.offR;
        offH = ins.offH;
        break;
      }
    }
    const double square = a.antslope * a.antslope - offR * offR;
    if (square < 0) return std::nullopt;  // a slant height shorter than the offset: no height
    // Slant 1.5 with horizontal offset 0.1 and vertical offset 0.05 gives √(2.25 − 0.01) − 0.05 ≈
    // 1.4467.
    const double h = std::sqrt(square) - offH;
    // A negative slant height gives a negated height.
    return a.antslope < 0 ? -h : h;
  }
  return std::nullopt;
}

AntennaCorrection correctAntennaHeights(const TStringList& vectorLines,
                                        const std::vector<AntennaHeight>& heights,
                                        const std::vector<AntennaInstrument>& instruments) {
  AntennaCorrection out;
  const TEllipse wgs(1984);
  for (std::size_t i = 0; i < vectorLines.size(); ++i) {
    const std::string& line = vectorLines[i];
    if (trim(line).empty()) continue;
    std::string why;
    std::optional<VectorLine> v =
        splitBy(line, ",").size() >= 16 ? parseVectorLine(line, &why) : std::nullopt;
    if (v && v->x == 0 && v->y == 0 && v->z == 0) why = "没有起点坐标";
    if (!v || !why.empty()) {
      out.findings.push_back({"", static_cast<int>(i) + 1,
                              (why.empty() ? std::string("没有起点坐标") : why) + "，天线高未改正"});
      out.lines.push_back(line);
      continue;
    }
    const double hs = verticalAntennaHeight(heights, instruments, v->session, v->from).value_or(0.0);
    const double he = verticalAntennaHeight(heights, instruments, v->session, v->to).value_or(0.0);
    // A height that is not found counts as 0 and the vector is listed as missing; a height that
    // really is 0 is listed too.
    if (hs == 0.0 || he == 0.0) out.missing.push_back(v->session + "," + v->from + "," + v->to);
    // The start is needed in both forms: B, L, H for its normal, and X, Y, Z to place the end of
    // the vector.
    coor_3 startBLH = isGeocentric(v->x, v->y, v->z) ? wgs.XYZ2BLH({v->x, v->y, v->z})
                                                     : coor_3{dmsToRad(v->x), dmsToRad(v->y), v->z};
    const coor_3 startXYZ = isGeocentric(v->x, v->y, v->z) ? coor_3{v->x, v->y, v->z} : wgs.BLH2XYZ(startBLH);
    const coor_3 endBLH = wgs.XYZ2BLH({startXYZ.x + v->dx, startXYZ.y + v->dy, startXYZ.z + v->dz});
    // Lowering a point by h moves it by h along its ellipsoid normal. Applying that directly equals
    // converting both ends to B, L, H and back, without the round trip's sub-millimetre error.
    const coor_3 ns = ellipsoidNormal(startBLH), ne = ellipsoidNormal(endBLH);
    // Lowering the start by hs and the end by he changes the vector by hs·ns − he·ne.
    v->dx += hs * ns.x - he * ne.x;
    v->dy += hs * ns.y - he * ne.y;
    v->dz += hs * ns.z - he * ne.z;
    // The start is written back as B, L in d.mmss with H lowered by hs, even when it came as X, Y,
    // Z.
    startBLH.z -= hs;
    v->x = radToDms(startBLH.x);
    v->y = radToDms(startBLH.y);
    v->z = startBLH.z;
    out.lines.push_back(formatVectorLine(*v));
  }
  // Reported even when no line was changed.
  addMsg(out.messages, "计入天线高度，已修改提取的向量！");
  if (!out.missing.empty()) {
    addMsg(out.messages, "好像有些天线高度没有查到：", MsgColor::Red);
    addMsg(out.messages, "时段，起点，终点", MsgColor::Red);
    for (const std::string& m : out.missing) addMsg(out.messages, m, MsgColor::Red);
  }
  return out;
}

// --- the 3-D vector table ---

namespace {

// Same order as the deltas and covariance terms of a vector line.
constexpr const char* kVectorFields[] = {"DX", "DY", "DZ", "Dxx", "Dyy", "Dzz", "Dxy", "Dxz", "Dyz"};

// Rows of the vector table by their ends (in either direction) and session, upper case: a vector
// turned round by a check is still the one a new extraction of the same report replaces.
class VectorIndex {
 public:
  // Duplicate keys keep the first row, since map::emplace does not replace an existing key.
  explicit VectorIndex(const Table& t) {
    for (std::size_t r = 0; r < t.rowCount(); ++r)
      add(t.asString(r, "this"), t.asString(r, "that"), t.asString(r, "sessn"), r);
  }
  std::optional<std::size_t> find(const std::string& from, const std::string& to,
                                  const std::string& session) const {
    const auto it = rows_.find(key(from, to, session));
    if (it != rows_.end()) return it->second;
    return std::nullopt;
  }
  void add(const std::string& from, const std::string& to, const std::string& session, std::size_t row) {
    rows_.emplace(key(from, to, session), row);
  }

 private:
  static std::string key(const std::string& from, const std::string& to, const std::string& session) {
    std::string a = upperCase(trim(from)), b = upperCase(trim(to));
    // Ordering the ends makes A→B and B→A one key; the newline separators keep "AB" + "C" apart
    // from "A" + "BC".
    if (b < a) std::swap(a, b);
    return a + '\n' + b + '\n' + upperCase(trim(session));
  }
  std::map<std::string, std::size_t> rows_;
};

}  // namespace

VectorTableImport appendVectorLines(Table& vectors, const TStringList& lines, const std::string& file,
                                    bool overwrite) {
  VectorTableImport out;
  std::optional<VectorIndex> index;
  // Without overwrite there is no index, so every line appends a row.
  if (overwrite) index.emplace(vectors);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = stripComment(lines[i]);
    if (line.empty()) continue;
    TStringList f = splitImportLine(line);
    for (std::string& x : f) x = trim(x);
    // Lines of 10 or fewer fields are skipped without a finding.
    if (f.size() <= 10) continue;
    const int n = static_cast<int>(i) + 1;
    if (f[0].empty() || f[1].empty()) {
      out.findings.push_back({file, n, "缺少起点或终点名，未导入"});
      continue;
    }
    double values[9];
    std::string bad;
    for (std::size_t k = 0; k < 9 && bad.empty(); ++k) {
      // A missing or empty numeric field reads as 0.
      if (k + 2 >= f.size() || f[k + 2].empty()) {
        values[k] = 0;
        continue;
      }
      if (auto v = parseFloat(f[k + 2])) {
        values[k] = *v;
      } else {
        bad = std::string(kVectorFields[k]) + "不是数值: \"" + f[k + 2] + "\"";
      }
    }
    if (!bad.empty()) {
      out.findings.push_back({file, n, bad + "，未导入"});
      continue;
    }
    const std::string session = f.size() > 11 ? f[11] : "";
    std::optional<std::size_t> row = index ? index->find(f[0], f[1], session) : std::nullopt;
    if (row) {
      ++out.replaced;
    } else {
      // A new row continues the numbering: a last num of 7 gives 8, a non-numeric last num gives
      // the row count + 1, and an empty table starts at 1.
      long long num = 1;
      if (!vectors.empty()) {
        if (auto last = vectors.asFloat(vectors.rowCount() - 1, "num"))
          num = static_cast<long long>(*last) + 1;
        else
          num = static_cast<long long>(vectors.rowCount()) + 1;
      }
      row = vectors.append();
      vectors.setValue(*row, "num", num);
      // Indexing the new row lets a later line of the same vector in this batch replace it.
      if (index) index->add(f[0], f[1], session, *row);
      ++out.appended;
    }
    // A replaced row keeps its num but takes this line's direction of ends.
    vectors.setValue(*row, "this", f[0]);
    vectors.setValue(*row, "that", f[1]);
    for (std::size_t k = 0; k < 9; ++k) vectors.setValue(*row, kVectorFields[k], values[k]);
    if (f.size() > 11) vectors.setValue(*row, "sessn", session);
    // Session and status are set only when the line has them, and status keeps only its first
    // character.
    if (f.size() > 12) vectors.setValue(*row, "status", f[12].substr(0, 1));
  }
  return out;
}

namespace {

// A vector line's ends on the working ellipsoid: B, L, H of both, the Jacobian of the end's B, L, H
// by X, Y, Z, and the line's 3 × 3 covariance.
struct GeodeticEnds {
  VectorLine line;
  // B, L in radians and H of both ends; the Jacobian is taken at the end point only.
  coor_3 start, end;
  twoarray jacobian;
  double covariance[3][3];
};

using EndsHandler = std::function<void(const GeodeticEnds&)>;

// Parses each non-blank line, places start and end on e, and hands them to handle. A line that
// does not parse, or has an all-zero start, gets a 1-based finding and is not handled. appended
// counts the lines that were handled.
VectorTableImport forEachGeodeticVector(const TEllipse& e, const TStringList& lines, const std::string& file,
                                        const EndsHandler& handle) {
  VectorTableImport out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    std::string why;
    const auto v = parseVectorLine(lines[i], &why);
    if (v && v->x == 0 && v->y == 0 && v->z == 0) why = "没有起点坐标";
    if (!v || !why.empty()) {
      out.findings.push_back({file, static_cast<int>(i) + 1, why + "，未导入"});
      continue;
    }
    GeodeticEnds g{*v, {}, {}, {}, {}};
    const bool geocentric = isGeocentric(v->x, v->y, v->z);
    // The start is used as given when geocentric; otherwise it is converted from B, L in d.mmss
    // and H.
    const coor_3 s =
        geocentric ? coor_3{v->x, v->y, v->z} : e.BLH2XYZ({dmsToRad(v->x), dmsToRad(v->y), v->z});
    const coor_3 end{s.x + v->dx, s.y + v->dy, s.z + v->dz};
    // Both ends through the same conversion, so that its sub-millimetre error cancels in the vector.
    g.start = e.XYZ2BLH(s);
    g.end = e.XYZ2BLH(end);
    // The Jacobian at the end point carries the vector's covariance into B, L, H.
    g.jacobian = e.ErrFactorXYZ2BLH(end);
    const double d[3][3] = {{v->dxx, v->dxy, v->dxz}, {v->dxy, v->dyy, v->dyz}, {v->dxz, v->dyz, v->dzz}};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) g.covariance[a][b] = d[a][b];
    handle(g);
    ++out.appended;
  }
  return out;
}

// J·D·Jᵀ of the 3 × 3 covariance.
std::array<std::array<double, 3>, 3> propagate(const twoarray& j, const double (&d)[3][3]) {
  // Zero-initialised because the loops below accumulate into it.
  std::array<std::array<double, 3>, 3> q{};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) q[a][b] += j[a][k] * d[k][l] * j[b][l];
  return q;
}

void appendVectorRow(Table& t, const VectorLine& v,
                     std::initializer_list<std::pair<const char*, double>> values) {
  const std::size_t r = t.append();
  // num is the row's 1-based position after the append, not a continuation of the last num as in
  // appendVectorLines.
  t.setValue(r, "num", static_cast<long long>(t.rowCount()));
  t.setValue(r, "this", v.from);
  t.setValue(r, "that", v.to);
  for (const auto& [field, value] : values) t.setValue(r, field, value);
  t.setValue(r, "sessn", v.session);
}

}  // namespace

VectorTableImport appendPlaneVectors(TGPSDM& dm, const TStringList& lines, const std::string& file) {
  // The ellipse is set up before its reference is taken and then used for every line.
  dm.createEllipse(true);
  const TEllipse& e = dm.ellipse;
  return forEachGeodeticVector(e, lines, file, [&](const GeodeticEnds& g) {
    const coor_2 p1 = e.BL2xy({g.start.x, g.start.y}, dm.centerLongitude, 0);
    const coor_2 p2 = e.BL2xy({g.end.x, g.end.y}, dm.centerLongitude, 0);
    const auto qbl = propagate(g.jacobian, g.covariance);
    // The plane covariance J2·Q·J2ᵀ uses only the B, L part of the propagated 3 × 3 matrix, with
    // the projection's Jacobian taken at the end point.
    const twoarray j2 = e.ErrFactorBL2xy({g.end.x, g.end.y}, dm.centerLongitude);
    double q[2][2] = {};
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        for (int k = 0; k < 2; ++k)
          for (int l = 0; l < 2; ++l) q[a][b] += j2[a][k] * qbl[k][l] * j2[b][l];
    // DX, DY are plane differences of the projected ends and S is their length: 3 and 4 give S =
    // 5.
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    appendVectorRow(dm.ado_vct2d, g.line,
                    {{"DX", dx},
                     {"DY", dy},
                     {"Dxx", q[0][0]},
                     {"Dyy", q[1][1]},
                     {"Dxy", q[0][1]},
                     {"S", std::sqrt(dx * dx + dy * dy)}});
  });
}

VectorTableImport appendBLHVectors(TGPSDM& dm, const TStringList& lines, const std::string& file) {
  dm.createEllipse(true);
  return forEachGeodeticVector(dm.ellipse, lines, file, [&](const GeodeticEnds& g) {
    const auto q = propagate(g.jacobian, g.covariance);
    // DX and DY are the B and L differences in d.mmss and DZ is the height difference, with the
    // full propagated covariance.
    appendVectorRow(dm.ADO_BLHvct, g.line,
                    {{"DX", radToDms(g.end.x - g.start.x)},
                     {"DY", radToDms(g.end.y - g.start.y)},
                     {"DZ", g.end.z - g.start.z},
                     {"Dxx", q[0][0]},
                     {"Dyy", q[1][1]},
                     {"Dzz", q[2][2]},
                     {"Dxy", q[0][1]},
                     {"Dxz", q[0][2]},
                     {"Dyz", q[1][2]}});
  });
}

void orderVctNum(Table& vectors) {
  // Renumbers num from 1 in the current row order.
  for (std::size_t r = 0; r < vectors.rowCount(); ++r)
    vectors.setValue(r, "num", static_cast<long long>(r) + 1);
}

int updateVctLib(Table& vectors, TStringList& library, bool toLibrary, std::vector<ImportFinding>* findings,
                 const std::string& libraryFile) {
  struct LibraryRow {
    std::size_t line;
    TStringList fields;
  };
  std::vector<LibraryRow> rows;
  for (std::size_t i = 0; i < library.size(); ++i) {
    if (trim(library[i]).empty()) continue;
    TStringList f = splitTrimmed(library[i], ",");
    // A library line needs both ends and nine numbers in fields 2–10; any other line becomes a
    // finding and is skipped.
    bool numbers = f.size() >= 11;
    for (std::size_t k = 2; numbers && k < 11; ++k) numbers = !f[k].empty() && parseFloat(f[k]).has_value();
    if (!numbers || f[0].empty() || f[1].empty()) {
      if (findings)
        findings->push_back({libraryFile, static_cast<int>(i) + 1,
                             "基线库行应为：起点,终点,dx,dy,dz,dxx,dyy,dzz,dxy,dxz,dyz,时段，已跳过"});
      continue;
    }
    // Padding to 12 fields gives every row a session field, empty when the line had none.
    if (f.size() < 12) f.resize(12);
    rows.push_back({i, std::move(f)});
  }
  int changed = 0;
  for (std::size_t r = 0; r < vectors.rowCount(); ++r) {
    const std::string from = trim(vectors.asString(r, "this")), to = trim(vectors.asString(r, "that"));
    const std::string session = trim(vectors.asString(r, "sessn"));
    LibraryRow* match = nullptr;
    bool swapped = false;
    // The same direction is tried across all library rows first, and then the reversed one.
    for (LibraryRow& l : rows)
      if (sameText(l.fields[0], from) && sameText(l.fields[1], to) && sameText(l.fields[11], session)) {
        match = &l;
        break;
      }
    if (!match) {
      for (LibraryRow& l : rows)
        if (sameText(l.fields[0], to) && sameText(l.fields[1], from) && sameText(l.fields[11], session)) {
          match = &l;
          swapped = true;
          break;
        }
    }
    if (!match) continue;
    bool any = false;
    for (std::size_t k = 0; k < 9; ++k) {
      // On a reversed match only DX, DY, DZ change sign; the covariances are kept.
      const double sign = swapped && k < 3 ? -1.0 : 1.0;
      // Fields 2–10 were checked to parse when the library was read, so a value is present.
      const double inLibrary = *parseFloat(match->fields[k + 2]) * sign;
      const double inTable = vectors.asFloat(r, kVectorFields[k]).value_or(0.0);
      // Values are compared for exact equality, and a value missing from the table counts as 0.
      if (inLibrary == inTable) continue;
      any = true;
      if (toLibrary)
        match->fields[k + 2] = shortestNumberText(inTable * sign);
      else
        vectors.setValue(r, kVectorFields[k], inLibrary);
    }
    if (!any) continue;
    ++changed;
    // The library line is rebuilt from its trimmed fields, padded to at least 12.
    if (toLibrary) library[match->line] = joinTexts(match->fields, ",");
  }
  // changed counts the table rows with any difference; several rows may match and update the same
  // library line.
  return changed;
}

}  // namespace orvik
