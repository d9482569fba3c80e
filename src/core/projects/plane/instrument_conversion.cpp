/*
 * Converts total-station and adjustment records in four text formats, chosen by InstrumentFormat,
 * into plane-adjustment lines. The output is a station name line followed by "target,L,dms",
 * "target,S,distance" and, where asked, "target,H,..." lines, together with findings that either
 * reject input or warn. Each converter splits the text into numbered, normalised lines and parses
 * fields through a Reporter, which appends findings straight to the result. For convertFsdi and
 * readSucBlock, a RoundReader pairs face-left and face-right lines into rounds and checks their
 * tolerances, and per-target series are then meaned. convertFile, convertBytes and convertInputBox
 * add reading and decoding around convertText, and the last two functions turn converted H lines
 * into height differences.
 */
#include "projects/plane/instrument_conversion.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "base/angles.h"
#include "base/input_check.h"
#include "base/text_helpers.h"
#include "shell/temp_files.h"
#include "shell/text_file.h"

namespace orvik {

// Only findings with rejected set count, so a result that has warnings but no rejections gives
// false.
bool ConversionResult::anyRejected() const {
  return std::any_of(findings.begin(), findings.end(), [](const ConversionFinding& f) { return f.rejected; });
}

// Lines and findings are appended in order, so convertInputBox can gather several files into one
// result without mixing their lines.
void ConversionResult::append(const ConversionResult& more) {
  lines.insert(lines.end(), more.lines.begin(), more.lines.end());
  findings.insert(findings.end(), more.findings.begin(), more.findings.end());
}

std::string describeFinding(const ConversionFinding& f) {
  std::string s = f.file.empty() ? "" : f.file + ":";
  if (f.line > 0) s += "第" + std::to_string(f.line) + "行:";
  return s + f.message;
}

// The empty string after the switch is reached only by a value outside the four enumerators.
const char* formatCaption(InstrumentFormat f) {
  switch (f) {
    case InstrumentFormat::Fsdi:
      return "FSDI";
    case InstrumentFormat::Tcas:
      return "TCAS";
    case InstrumentFormat::Pingchayi:
      return "南方平差易";
    case InstrumentFormat::Suc:
      return "SUC";
  }
  return "";
}

// The name is trimmed and upper-cased and compared with each caption, also upper-cased, so "fsdi "
// selects Fsdi. The ASCII spelling is a second way to select Pingchayi, whose caption is not
// ASCII. On false, f is left as it was.
bool formatFromName(std::string_view name, InstrumentFormat& f) {
  const std::string n = upperCase(trim(name));
  for (InstrumentFormat g :
       {InstrumentFormat::Fsdi, InstrumentFormat::Tcas, InstrumentFormat::Pingchayi, InstrumentFormat::Suc})
    if (n == upperCase(formatCaption(g))) {
      f = g;
      return true;
    }
  if (n == "PINGCHAYI") {
    f = InstrumentFormat::Pingchayi;
    return true;
  }
  return false;
}

namespace {

// The curvature term of a trigonometric height uses the mean Earth radius.
constexpr double kEarthRadius = 6371000.0;

// One kept input line: text is the trimmed, normalised line and fields are its comma-split parts,
// so text is never empty.
struct TextLine {
  int number = 0;  // 1-based line of the input
  std::string text;
  TStringList fields;
};

// The non-empty lines of text with their line numbers, full-width forms read as ASCII, split at commas.
std::vector<TextLine> textLines(std::string_view text) {
  // Line numbers count the raw lines, blanks included, so findings point at the file's own line.
  // For example, the text "a\n\nb" gives entries numbered 1 and 3.
  std::vector<TextLine> out;
  const std::vector<std::string> raw = splitLines(text);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::string t = trim(normaliseInputLine(raw[i]));
    if (t.empty()) continue;
    TStringList fields = splitTrimmed(t, ",");
    out.push_back({static_cast<int>(i) + 1, std::move(t), std::move(fields)});
  }
  return out;
}

// A missing field reads as empty text, which Reporter::number then reports as missing rather than
// failing on an index.
std::string field(const TStringList& f, std::size_t i) { return i < f.size() ? f[i] : std::string(); }

std::string inQuotes(std::string_view s) { return "“" + std::string(s) + "”"; }

// These helpers build the numbers and phrases of the finding messages: seconds and millimetres to
// one decimal, a limit-exceeded suffix and a round label.
std::string seconds(double s) { return fmtFixed(s, 1) + "″"; }
std::string millimetres(double mm) { return fmtFixed(mm, 1) + "mm"; }
std::string limit(double v, const char* unit) { return "，超过限差" + fmtFloatShort(v) + unit; }
std::string roundName(int r) { return "第" + std::to_string(r) + "测回"; }

// Distances and counts: above zero, and at most 1e9 (no distance is meant beyond, and sums of such
// values overflow).
std::string checkDistance(std::string_view what, double v) {
  // The positivity reason comes first, and the 1e9 bound is tested only for values that passed it.
  std::string why = checkPositive(what, v);
  if (why.empty() && v > 1e9) why = std::string(what) + "超出1e9";
  return why;
}

// Binds a file name to a findings vector it does not own, so the vector must outlive the Reporter;
// every converter passes its own result's findings. Each parsing helper reports its own failure
// and returns nothing, so callers only need to test the optional.
class Reporter {
 public:
  Reporter(std::string file, std::vector<ConversionFinding>& out) : file_(std::move(file)), out_(out) {}
  void reject(int line, std::string message) { out_.push_back({file_, line, std::move(message), true}); }
  void warn(int line, std::string message) { out_.push_back({file_, line, std::move(message), false}); }

  // A number field; empty or other text is a finding and gives nothing.
  std::optional<double> number(int line, std::string_view what, std::string_view text) {
    // Text made only of spaces is trimmed to empty and reported as missing, not as a non-number.
    const std::string t = trim(text);
    if (t.empty()) {
      reject(line, "缺少" + std::string(what));
      return std::nullopt;
    }
    const auto v = parseFloat(t);
    // A parse failure is reported here, and the empty optional is then returned unchanged.
    if (!v) reject(line, std::string(what) + inQuotes(t) + "不是数值");
    return v;
  }
  // A number that must also pass check (one of the input checks: "" or the reason).
  std::optional<double> checked(int line, std::string_view what, std::string_view text,
                                std::string (*check)(std::string_view, double)) {
    const auto v = number(line, what, text);
    if (!v) return std::nullopt;
    // The check returns "" when the value passes; otherwise its reason becomes the whole message
    // of the rejection.
    if (const std::string why = check(what, *v); !why.empty()) {
      reject(line, why);
      return std::nullopt;
    }
    return v;
  }
  // A d.mmss field, as decimal degrees.
  std::optional<double> angle(int line, std::string_view what, std::string_view text) {
    // The raw d.mmss value is range-checked by checkDms before conversion; for example, 12.3000
    // read as 12°30′ becomes 12.5.
    const auto v = checked(line, what, text, checkDms);
    return v ? std::optional<double>(dmsToDeg(*v)) : std::nullopt;
  }
  std::optional<double> positive(int line, std::string_view what, std::string_view text) {
    return checked(line, what, text, checkDistance);
  }
  // Instrument and target heights, height differences.
  std::optional<double> height(int line, std::string_view what, std::string_view text) {
    return checked(line, what, text, checkHeight);
  }
  // Accepts only whole numbers from 1 to 10000. A non-integer, zero or a value above the bound
  // each give one rejection that quotes the trimmed text.
  std::optional<int> count(int line, std::string_view what, std::string_view text) {
    const auto v = parseInt(text);
    if (!v || *v < 1 || *v > 10000) {
      reject(line, std::string(what) + inQuotes(trim(text)) + "不是正整数");
      return std::nullopt;
    }
    return static_cast<int>(*v);
  }

 private:
  std::string file_;
  std::vector<ConversionFinding>& out_;
};

// Mean of two directions in degrees, taken across 0°/360° the short way; result in [0, 360).
double meanDirection(double a, double b) { return normDeg(a + normHalfTurn(true, b - a) / 2.0); }

// Mean of angles (degrees) about the first value, so that values either side of 0° stay together.
double meanAbout(const std::vector<double>& v) {
  // Each value becomes a signed offset from the first, the offsets are averaged and the result is
  // added back. For example, {359, 1} gives offsets 0 and 2, a mean of 1 and a result of 0 after
  // normDeg. v must not be empty.
  double sum = 0;
  for (double x : v) sum += normHalfTurn(true, x - v.front());
  return normDeg(v.front() + sum / static_cast<double>(v.size()));
}

// Every caller first checks that the vector has values, since an empty one would divide by zero.
double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// Largest minus smallest difference from the first value (angles: the short way round).
double spread(const std::vector<double>& v, bool angles) {
  // lo and hi start at 0, the first value's own offset. For example, {10, 12, 9} gives offsets 0,
  // 2 and −1 and a spread of 3.
  double lo = 0, hi = 0;
  for (double x : v) {
    const double d = angles ? normHalfTurn(true, x - v.front()) : x - v.front();
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return hi - lo;
}

// ---------------------------------------------------------------------------------------------
// Multi-round stations (FSDI and SUC): a round is one head line, the face-left lines in observing
// order and the face-right lines in reverse order.

struct Face {
  // Converted from the record: direction and zenith are in decimal degrees, and distance includes
  // any added constant.
  double direction = 0;  // degrees
  double zenith = 0;     // degrees
  double distance = 0;   // slope distance, m
  double targetHeight = 0;
  // Source line number, used to place findings about this face.
  int line = 0;
};

// One target in one round: an optional face-left and face-right reading, either of which can be
// dropped by readFace. direction, zenith and slopeDistance need both faces, so call complete()
// first.
struct Sighting {
  std::string name;
  std::optional<Face> left, right;
  // Cleared by RoundReader::check when the two faces' distances differ beyond tolerance; the
  // directions of the sighting are still used.
  bool distanceUsable = true;
  bool complete() const { return left && right; }
  // The face-right reading minus 180° is meaned with the face-left one, the short way across 0°.
  double direction() const { return meanDirection(left->direction, right->direction - 180.0); }
  // Example: L = 88° and R = 272° give (88 + 360 − 272) / 2 = 88°.
  double zenith() const { return (left->zenith + 360.0 - right->zenith) / 2.0; }
  double slopeDistance() const { return (left->distance + right->distance) / 2.0; }
};

struct Round {
  // Counted from 1 in reading order, and a broken stretch also uses up a number.
  int number = 0;                   // from 1
  std::vector<Sighting> sightings;  // targets in observing order, then the closing repeat
  // Cleared when a half-round closure or the 2C spread is beyond tolerance. The round's directions
  // are then skipped while its distances and zeniths are kept.
  bool directionsUsable = true;
};

struct RoundLayout {
  int rounds = 0;
  int targets = 0;
  int closing = 0;  // 1 when every half-round ends on its first target again
  // The minimum number of fields per observation line: name, direction, zenith and distance, plus
  // target height for SUC.
  std::size_t fields = 4;
  bool coded = false;            // FSDI numbers written as two-digit codes
  bool hasTargetHeight = false;  // SUC: field 4
  // The head line plus a left and a right line for each target and the closing repeat. For
  // example, 3 targets with a closing repeat give 1 + 2·4 = 9 lines.
  int perRound() const { return 1 + 2 * (targets + closing); }
};

// "3729273630" → "80.71": codes 29… are the digits 0…, 27 the point; anything else cannot be read.
std::optional<std::string> decodeNumber(std::string_view coded) {
  // Text of odd length, or any pair that is not two digits, cannot be read. Each pair is read as a
  // two-digit code; for example, "36" gives 36 − 29 = 7.
  const std::string t = trim(coded);
  if (t.empty() || t.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < t.size(); i += 2) {
    if (!std::isdigit(static_cast<unsigned char>(t[i])) ||
        !std::isdigit(static_cast<unsigned char>(t[i + 1])))
      return std::nullopt;
    const int c = (t[i] - '0') * 10 + (t[i + 1] - '0');
    // Codes below 29 other than 27 give "**", which then fails number parsing in readFace and is
    // reported there.
    if (c >= 29)
      out += std::to_string(c - 29);
    else if (c == 27)
      out += '.';
    else
      out += "**";
  }
  return out;
}

// Holds references to the lines, tolerances and reporter, which must outlive it; the layout is
// copied. read() is the entry point and fills order_, which shapeAt then compares names against.
class RoundReader {
 public:
  RoundReader(const std::vector<TextLine>& lines, const RoundLayout& layout, const RoundTolerances& tol,
              Reporter& rep)
      : lines_(lines), layout_(layout), tol_(tol), rep_(rep) {}

  std::vector<Round> read(std::size_t start) {
    std::vector<Round> rounds;
    // The target order comes from the first complete round, even when an earlier one is broken.
    for (std::size_t q = start; q < lines_.size() && order_.empty(); ++q)
      if (shapeAt(q))
        for (int i = 0; i < layout_.targets; ++i) order_.push_back(nameAt(q + 1 + i));
    // p moves by a whole round when a round fits. Otherwise p jumps to the next line where a round
    // does fit, and the skipped stretch is reported under round number r.
    std::size_t p = start;
    int r = 0;
    while (r < layout_.rounds && p < lines_.size()) {
      ++r;
      if (shapeAt(p)) {
        rounds.push_back(readRound(p, r));
        p += layout_.perRound();
        continue;
      }
      std::size_t q = p + 1;
      while (q < lines_.size() && !shapeAt(q)) ++q;
      explainBroken(p, q, r);
      p = q;
    }
    if (r < layout_.rounds)
      rep_.reject(lines_.empty() ? 0 : lines_.back().number,
                  "记录只有" + std::to_string(r) + "个测回，少于给出的" + std::to_string(layout_.rounds) +
                      "个测回(记录不完整)");
    return rounds;
  }

 private:
  // The name is the first field, and textLines never yields a line without fields.
  const std::string& nameAt(std::size_t i) const { return lines_[i].fields.front(); }

  // Whether a complete round starts at line index p: face-right names mirror the face-left ones,
  // the closing repeat names the first target, and the names are those of the first round.
  bool shapeAt(std::size_t p) const {
    const std::size_t half = static_cast<std::size_t>(layout_.targets + layout_.closing);
    if (p + 2 * half >= lines_.size()) return false;
    for (std::size_t i = 0; i < half; ++i) {
      const std::string& left = nameAt(p + 1 + i);
      if (!sameText(left, nameAt(p + 2 * half - i))) return false;
      if (i < order_.size() && !sameText(left, order_[i])) return false;
      if (left.empty()) return false;
    }
    if (layout_.closing && !sameText(nameAt(p + 1), nameAt(p + half))) return false;
    return true;
  }

  // Lines p … q−1 do not form a round: name the target whose face is missing where that can be told.
  void explainBroken(std::size_t p, std::size_t q, int r) {
    // A target should appear twice in a round, face left and face right. The first target should
    // appear four times when there is a closing repeat, because the repeat also names it.
    const std::size_t half = static_cast<std::size_t>(layout_.targets + layout_.closing);
    TStringList names = order_;
    // Before any complete round has been seen, the names come from the first half-round's lines of
    // this stretch.
    if (names.empty())
      for (std::size_t i = p + 1; i < q && i <= p + half; ++i) names.push_back(nameAt(i));
    bool named = false;
    for (std::size_t t = 0; t < names.size(); ++t) {
      const int expected = (t == 0 && layout_.closing) ? 4 : 2;
      std::vector<std::size_t> at;
      for (std::size_t i = p + 1; i < q; ++i)
        if (sameText(nameAt(i), names[t])) at.push_back(i);
      if (static_cast<int>(at.size()) >= expected) continue;
      named = true;
      if (at.empty()) {
        // The index is clamped to the last line because p can lie at the end of the lines.
        rep_.reject(lines_[std::min(p, lines_.size() - 1)].number,
                    roundName(r) + "缺少" + names[t] + "的观测，本测回未采用");
      } else {
        // If the last occurrence lies in the first half after the head, only face-left lines were
        // found, so the face-right reading is the missing one.
        const bool leftOnly = at.back() - (p + 1) < half;
        rep_.reject(
            lines_[at.back()].number,
            roundName(r) + names[t] + (leftOnly ? "缺少盘右观测" : "缺少盘左观测") + "，本测回未采用");
      }
    }
    // Every target occurred often enough, so the stretch fails only on the order of its lines.
    if (!named)
      rep_.reject(lines_[std::min(p, lines_.size() - 1)].number,
                  roundName(r) + "的观测行与盘左、盘右的记录次序不符，本测回未采用");
  }

  std::optional<Face> readFace(const TextLine& l, bool left, int r) {
    // Short lines are rejected before any field is indexed.
    if (l.fields.size() < layout_.fields) {
      rep_.reject(l.number, std::string("记录不完整：应有点名、水平方向、天顶距、斜距") +
                                (layout_.hasTargetHeight ? "、目标高" : "") + "，该观测未采用");
      return std::nullopt;
    }
    TStringList f = l.fields;
    // Fields 1 to 3 are decoded when decodeNumber can read them; otherwise they are left as
    // written, and the number checks below report them.
    if (layout_.coded)
      for (std::size_t i = 1; i <= 3; ++i)
        if (const auto plain = decodeNumber(f[i])) f[i] = *plain;
    Face face;
    face.line = l.number;
    const auto dir = rep_.angle(l.number, "水平方向", f[1]);
    const auto zen = rep_.angle(l.number, "天顶距", f[2]);
    const auto dist = rep_.positive(l.number, "斜距", f[3]);
    if (!dir || !zen || !dist) return std::nullopt;
    face.direction = *dir;
    face.zenith = *zen;
    face.distance = *dist;
    if (layout_.hasTargetHeight) {
      const auto h = rep_.height(l.number, "目标高", f[4]);
      if (!h) return std::nullopt;
      face.targetHeight = *h;
    } else if (f.size() > 5 && !trim(f[5]).empty()) {
      // An added constant (mm) written after the distance.
      const auto mm = rep_.number(l.number, "距离改正数(mm)", f[5]);
      if (!mm) return std::nullopt;
      face.distance += *mm / 1000.0;
    }
    // A face-left zenith must lie strictly between 0° and 180°, and a face-right one strictly
    // between 180° and 360°. A reading on the wrong face is rejected.
    const bool faceFits =
        left ? face.zenith > 0 && face.zenith < 180 : face.zenith > 180 && face.zenith < 360;
    if (!faceFits) {
      rep_.reject(l.number, roundName(r) + l.fields[0] + (left ? "盘左" : "盘右") + "天顶距" +
                                fmtFixed(*zen, 4) + "°不在" + (left ? "0°～180°" : "180°～360°") +
                                "之间(盘位不符)，该观测未采用");
      return std::nullopt;
    }
    return face;
  }

  Round readRound(std::size_t p, int r) {
    // Sightings follow the face-left order, so with a closing repeat the last sighting (index
    // targets) is the repeat of the first target.
    const std::size_t half = static_cast<std::size_t>(layout_.targets + layout_.closing);
    Round round;
    round.number = r;
    for (std::size_t i = 0; i < half; ++i) {
      Sighting s;
      s.name = nameAt(p + 1 + i);
      s.left = readFace(lines_[p + 1 + i], true, r);
      s.right = readFace(lines_[p + 2 * half - i], false, r);
      round.sightings.push_back(std::move(s));
    }
    // The checks run only after both faces of every sighting have been read, because they compare
    // sightings with each other.
    check(round, lines_[p].number);
    return round;
  }

  void check(Round& round, int headLine) {
    std::vector<Sighting>& s = round.sightings;
    const int r = round.number;
    // For each face, the closing repeat is compared with the first reading in arc seconds. For
    // example, a difference of 0.001° is 3.6″. The 1e-9 lets a value exactly at the limit pass.
    if (layout_.closing) {
      const Sighting &first = s.front(), &last = s.back();
      for (bool left : {true, false}) {
        const auto& a = left ? first.left : first.right;
        const auto& b = left ? last.left : last.right;
        if (!a || !b) continue;
        const double closure = normHalfTurn(true, b->direction - a->direction) * 3600.0;
        if (std::fabs(closure) > tol_.halfRoundClosure + 1e-9) {
          rep_.reject(b->line, roundName(r) + (left ? "盘左" : "盘右") + "半测回归零差" + seconds(closure) +
                                   limit(tol_.halfRoundClosure, "″") + "，本测回方向未采用");
          round.directionsUsable = false;
        }
      }
    }
    std::vector<double> twoC;
    for (const Sighting& x : s)
      if (x.complete()) twoC.push_back(normHalfTurn(true, x.left->direction - (x.right->direction - 180.0)));
    if (twoC.size() > 1) {
      const double c = spread(twoC, false) * 3600.0;
      if (c > tol_.twoCollimation + 1e-9) {
        rep_.reject(headLine, roundName(r) + "方向2C互差" + seconds(c) + limit(tol_.twoCollimation, "″") +
                                  "，本测回方向未采用");
        round.directionsUsable = false;
      }
    }
    for (Sighting& x : s) {
      if (!x.complete()) continue;
      // The difference between face-left and face-right slope distance, in millimetres. A failure
      // marks only that sighting's distance.
      const double d = (x.left->distance - x.right->distance) * 1000.0;
      if (std::fabs(d) > tol_.halfRoundDistance + 1e-9) {
        rep_.reject(x.right->line, roundName(r) + x.name + "半测回间距离较差" + millimetres(d) +
                                       limit(tol_.halfRoundDistance, "mm") + "，本测回该距离未采用");
        x.distanceUsable = false;
      }
    }
  }

  const std::vector<TextLine>& lines_;
  RoundLayout layout_;
  const RoundTolerances& tol_;
  Reporter& rep_;
  // Filled once by read() and never changed afterwards, so every later round must repeat these
  // names in this order.
  TStringList order_;  // target names of the first complete round
};

// The values of one target over the rounds of a station.
struct TargetSeries {
  std::string name;
  // Filled by convertFsdi and readSucBlock; the zero target's entries are always 0.
  std::vector<double> directions;  // degrees, reduced to the zero direction
  std::vector<double> zeniths;     // degrees
  std::vector<double> slopeDistances;
  std::vector<double> horizontal, heights;  // per round (FSDI)
  // Set from the first complete sighting; for targets that never have one it stays empty and is
  // read as 0.
  std::optional<double> heightOffset;       // instrument height − target height (SUC)
  int firstLine = 0;
};

// The checks over the rounds: one reduced direction, one distance.
void checkAcrossRounds(const std::vector<TargetSeries>& targets, const RoundTolerances& tol, Reporter& rep) {
  // Breaches across rounds are only warnings, and the values still go into the means.
  for (const TargetSeries& t : targets) {
    if (t.directions.size() > 1) {
      const double d = spread(t.directions, true) * 3600.0;
      if (d > tol.roundDirections + 1e-9)
        rep.warn(t.firstLine, t.name + "各测回归零后方向差" + seconds(d) + limit(tol.roundDirections, "″"));
    }
    if (t.slopeDistances.size() > 1) {
      const double d = spread(t.slopeDistances, false) * 1000.0;
      if (d > tol.roundDistances + 1e-9)
        rep.warn(t.firstLine, t.name + "测回间距离较差" + millimetres(d) + limit(tol.roundDistances, "mm"));
    }
  }
}

// The horizontal distance is slope·sin(z). heightOf adds the curvature term d²/2R to slope·cos(z).
// For example, slope 1000 m at z = 90° gives d = 1000 m and a curvature term of about 0.0785 m.
double horizontalOf(double slope, double zenithDeg) { return slope * std::sin(zenithDeg * kPi / 180.0); }
double heightOf(double slope, double zenithDeg) {
  const double d = horizontalOf(slope, zenithDeg);
  return slope * std::cos(zenithDeg * kPi / 180.0) + d * d / (2.0 * kEarthRadius);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FSDI

ConversionResult convertFsdi(std::string_view text, const std::string& file, const ConversionOptions& o) {
  // Reads a header (station, round count, target count), finds the START line and reads rounds
  // from the line after it. Per target it writes the meaned reduced direction, horizontal distance
  // and, when asked, height lines.
  ConversionResult res;
  Reporter rep(file, res.findings);
  const std::vector<TextLine> lines = textLines(text);
  if (lines.empty()) {
    rep.reject(0, "没有数据");
    return res;
  }
  const TextLine& head = lines.front();
  // A first field "FSDI" marks coded numbers, and the header's fields then start one place later.
  const bool coded = upperCase(field(head.fields, 0)) == "FSDI";
  const std::size_t off = coded ? 1 : 0;
  const std::string station = field(head.fields, off);
  if (station.empty()) {
    rep.reject(head.number, "文件头缺少测站名");
    return res;
  }
  const auto rounds = rep.count(head.number, "测回数", field(head.fields, off + 1));
  const auto targets = rep.count(head.number, "目标数", field(head.fields, off + 2));
  if (!rounds || !targets) return res;
  // The search starts after the header line and matches "START" anywhere in the first field,
  // ignoring case.
  std::size_t s = 1;
  while (s < lines.size() && upperCase(lines[s].fields.front()).find("START") == std::string::npos) ++s;
  if (s >= lines.size()) {
    rep.reject(0, "没有找到START行，无法确定观测记录的起点");
    return res;
  }
  RoundLayout layout;
  layout.rounds = *rounds;
  layout.targets = *targets;
  layout.coded = coded;
  const std::size_t k = static_cast<std::size_t>(*targets);
  // lines[s+1] is the first round's head and lines[s+2] its first face-left line. A closing repeat
  // would then sit k lines later. For example, with k = 3 the comparison is between s+2 and s+5.
  if (s + 2 + k < lines.size() && sameText(lines[s + 2].fields.front(), lines[s + 2 + k].fields.front()))
    layout.closing = 1;

  RoundReader reader(lines, layout, o.tolerances, rep);
  const std::vector<Round> read = reader.read(s + 1);
  // When no round could be read, the result has findings only.
  if (read.empty()) return res;

  // Names and first lines come from the first round that was read. Each of its sightings has a
  // name even where a face was rejected.
  std::vector<TargetSeries> series(k);
  for (std::size_t j = 0; j < k; ++j) {
    series[j].name = read.front().sightings[j].name;
    series[j].firstLine = read.front().sightings[j].left ? read.front().sightings[j].left->line : 0;
  }
  for (const Round& round : read) {
    struct Value {
      std::optional<double> direction, slope, horizontal, height;
    };
    std::vector<Value> v(round.sightings.size());
    for (std::size_t j = 0; j < v.size(); ++j) {
      const Sighting& x = round.sightings[j];
      // An incomplete sighting adds nothing. An unusable distance still leaves the direction in
      // use.
      if (!x.complete()) continue;
      v[j].direction = x.direction();
      if (!x.distanceUsable) continue;
      v[j].slope = x.slopeDistance();
      v[j].horizontal = horizontalOf(*v[j].slope, x.zenith());
      v[j].height = heightOf(*v[j].slope, x.zenith());
    }
    if (layout.closing) {
      // The first target's direction and distance: the mean with its closing repeat.
      const Value& c = v[k];
      Value& f = v[0];
      if (f.direction && c.direction)
        f.direction = meanDirection(*f.direction, *c.direction);
      else if (c.direction)
        f.direction = c.direction;
      if (f.slope && c.slope) {
        f.slope = (*f.slope + *c.slope) / 2;
        f.horizontal = (*f.horizontal + *c.horizontal) / 2;
        f.height = (*f.height + *c.height) / 2;
      } else if (c.slope) {
        f = Value{f.direction, c.slope, c.horizontal, c.height};
      }
    }
    // Reduction needs the round's directions to be usable and the first target to have a
    // direction.
    const bool directions = round.directionsUsable && v[0].direction;
    for (std::size_t j = 0; j < k; ++j) {
      if (directions && v[j].direction) {
        // Example: v0 = 359.5° and vj = 10.2° give −349.3, and adding 360 gives 10.7°.
        double reduced = *v[j].direction - *v[0].direction;
        if (reduced < 0) reduced += 360.0;
        series[j].directions.push_back(j == 0 ? 0.0 : reduced);
      }
      if (v[j].slope) {
        series[j].slopeDistances.push_back(*v[j].slope);
        series[j].horizontal.push_back(*v[j].horizontal);
        series[j].heights.push_back(*v[j].height);
      }
    }
  }
  checkAcrossRounds(series, o.tolerances, rep);

  // The station line comes first, then each target's L, S and optional H lines; targets with no
  // values write nothing.
  res.lines.push_back(station);
  for (const TargetSeries& t : series) {
    if (!t.directions.empty())
      res.lines.push_back(t.name + ",L," + fmtFixed(degToDms(meanAbout(t.directions)), 6));
    if (t.horizontal.empty()) continue;
    const double d = mean(t.horizontal);
    res.lines.push_back(t.name + ",S," + fmtFixed(d, 4));
    if (o.fsdiWithHeights)
      res.lines.push_back(t.name + ",H," + fmtFixed(mean(t.heights), 5) + "," + fmtFixed(d / 1000.0, 4));
  }
  // If only the station line was written, the result is left without lines.
  if (res.lines.size() == 1) res.lines.clear();
  return res;
}

// ---------------------------------------------------------------------------------------------
// TCAS PG0

namespace {

struct TcasTarget {
  std::string name;
  std::optional<double> direction;  // degrees
  std::optional<double> zenith;     // degrees
  // Stays 0 until a zenith record for the target has been read.
  double heightOffset = 0;          // instrument height − target height
  std::optional<double> slope;
  // The packed pressure and temperature value of the distance record, unpacked in convertTcas.
  double pressureTemperature = 0;
  int distanceLine = 0;
};

struct TcasStation {
  std::string name;
  std::vector<TcasTarget> targets;
  // Finds a target by sameText or appends a new one. Because appending can move the vector,
  // callers use the returned reference before the next call.
  TcasTarget& target(const std::string& n) {
    for (TcasTarget& t : targets)
      if (sameText(t.name, n)) return t;
    targets.emplace_back().name = n;
    return targets.back();
  }
};

}  // namespace

// The first nine raw lines form a header of correction parameters. After it, "@" lines open a
// station with a record type, and "-" lines give readings of that type. Targets are collected per
// station, then corrected and written as plane or height lines.
ConversionResult convertTcas(std::string_view text, const std::string& file, const ConversionOptions& o) {
  ConversionResult res;
  Reporter rep(file, res.findings);
  const std::vector<std::string> raw = splitLines(text);
  if (raw.size() < 9) {
    rep.reject(0, "TCAS文件少于9行，文件头不完整，未转换");
    return res;
  }
  const auto headerField = [&](std::size_t line, std::size_t index) {
    return field(splitTrimmed(normaliseInputLine(raw[line]), ","), index);
  };
  const auto precision = rep.number(1, "方向观测精度", headerField(0, 2));
  const auto constant = rep.number(2, "棱镜常数(mm)", headerField(1, 3));
  const auto scale = rep.number(2, "比例改正(ppm)", headerField(1, 4));
  const auto a = rep.number(8, "气象改正常数A", headerField(7, 3));
  const auto b = rep.number(8, "气压系数B", headerField(7, 4));
  const auto radius = rep.positive(9, "地球曲率半径R", headerField(8, 3));
  if (!precision || !constant || !scale || !a || !b || !radius) {
    rep.reject(0, "TCAS文件头参数有误，未转换");
    return res;
  }

  std::vector<TcasStation> stations;
  TcasStation* current = nullptr;
  int kind = 0;
  double instrumentHeight = 0;
  for (const TextLine& l : textLines(text)) {
    // Body lines are those numbered above 9, matching the header's nine raw lines.
    if (l.number <= 9) continue;
    const std::string& first = l.fields[0];
    if (l.fields.size() <= 4) {
      if (first == "@" || first == "-")
        rep.reject(l.number, std::string("记录不完整：") + (first == "@" ? "测站行" : "观测行") +
                                 "应有5个字段，未采用");
      continue;
    }
    // The type code's first character selects what the following "-" lines hold: 4 for directions,
    // 5 for distances, 6 for zenith angles. The choice lasts until the next "@" line.
    if (first == "@") {
      // current is cleared first, so a station line that fails any check makes its following
      // observations be skipped.
      current = nullptr;
      const std::string name = l.fields[1];
      const auto ih = rep.height(l.number, "仪器高", l.fields[2]);
      const std::string code = l.fields[3];
      const char c = code.empty() ? '0' : code[0];
      if (name.empty()) {
        rep.reject(l.number, "测站行缺少测站名，其后的观测未采用");
        continue;
      }
      if (c != '4' && c != '5' && c != '6') {
        rep.reject(l.number,
                   "观测类型代码" + inQuotes(code) + "无效(应以4方向、5距离、6天顶距开头)，其后的观测未采用");
        continue;
      }
      if (!ih) continue;
      kind = c - '0';
      instrumentHeight = *ih;
      const auto at = std::find_if(stations.begin(), stations.end(),
                                   [&](const TcasStation& s) { return sameText(s.name, name); });
      // A repeated station name reuses the earlier station, so its targets from several setups
      // merge.
      current = at != stations.end() ? &*at : &stations.emplace_back(TcasStation{name, {}});
      continue;
    }
    // Any other kind of line ends the current station, so "-" lines after it are ignored until the
    // next "@".
    if (first != "-") {
      current = nullptr;
      continue;
    }
    if (!current) continue;
    const std::string& name = l.fields[1];
    if (name.empty()) {
      rep.reject(l.number, "观测行缺少目标名，未采用");
      continue;
    }
    if (kind == 4) {
      const auto dir = rep.number(l.number, "方向值", l.fields[2]);
      if (dir && std::isfinite(*dir)) current->target(name).direction = *dir;
    } else if (kind == 5) {
      const auto tp = rep.number(l.number, "气压温度", l.fields[2]);
      const auto sd = rep.positive(l.number, "斜距", l.fields[3]);
      if (!tp || !sd) continue;
      TcasTarget& t = current->target(name);
      t.slope = *sd;
      t.pressureTemperature = *tp;
      t.distanceLine = l.number;
    } else {
      const auto th = rep.height(l.number, "目标高", l.fields[2]);
      const auto v = rep.number(l.number, "天顶距", field(l.fields, 4));
      if (!th || !v) continue;
      if (!(*v > 0 && *v < 180)) {
        rep.reject(l.number, "天顶距" + fmtFloatShort(*v) + "°不在0°～180°之间，未采用");
        continue;
      }
      TcasTarget& t = current->target(name);
      t.zenith = *v;
      // The offset uses the instrument height of the station line that opened this zenith record.
      t.heightOffset = instrumentHeight - *th;
    }
  }

  // In plane mode, a precision line comes first: the header's direction precision and the option's
  // fixed and scale errors.
  if (o.tcasPlane)
    res.lines.push_back(fmtFixed(*precision, 2) + "," + std::to_string(o.tcasFixedError) + "," +
                        std::to_string(o.tcasScaleError));
  for (const TcasStation& st : stations) {
    if (st.targets.empty()) continue;
    if (o.tcasPlane) res.lines.push_back(st.name);
    for (const TcasTarget& t : st.targets) {
      if (o.tcasPlane && t.direction)
        res.lines.push_back(t.name + ",L," + fmtFixed(degToDms(*t.direction), 6));
      if (!t.slope) continue;
      if (!t.zenith) {
        rep.reject(t.distanceLine, st.name + "至" + t.name + "的斜距没有天顶距，无法化为平距，未转换");
        continue;
      }
      // Pressure and temperature packed as PPPP.TTT; a pressure above 9000 marks a negative temperature.
      const double packed = std::round(t.pressureTemperature * 10.0 * 1e6) / 1e6;
      double pressure = std::trunc(packed) / 10.0;
      double temperature = std::round((packed - std::trunc(packed)) * 100.0 * 1e6) / 1e6;
      if (pressure > 9000) {
        pressure -= 9000;
        temperature = -temperature;
      }
      // Scale error in ppm and prism constant in mm. For example, 500 m with 10 ppm and −30 mm
      // gives 500 + 0.005 − 0.030 = 499.975 m.
      const double s1 = *t.slope + *t.slope * *scale / 1e6 + *constant / 1000.0;
      // The meteorological correction in ppm is A − B·P/10000/(1 + T/273.16), applied to the
      // already corrected distance.
      const double s2 = s1 + s1 * (*a - *b * pressure / 10000.0 / (1.0 + temperature / 273.16)) / 1e6;
      const double v = *t.zenith * kPi / 180.0;
      const double d = s2 * std::sin(v);
      // The height adds the instrument-minus-target offset and the curvature term with the
      // header's radius R.
      const double h = s2 * std::cos(v) + t.heightOffset + d * d / (2.0 * *radius);
      // Checked because unusual header parameters can make the corrections non-finite.
      if (!std::isfinite(d) || !std::isfinite(h)) {
        rep.reject(t.distanceLine,
                   st.name + "至" + t.name + "的距离改正后不是有限数值(检查文件头参数)，未转换");
        continue;
      }
      if (o.tcasPlane)
        res.lines.push_back(t.name + ",S," + fmtFixed(d, 4));
      else
        res.lines.push_back(st.name + "," + t.name + "," + fmtFixed(h, 4) + "," + fmtFixed(d / 1000.0, 4));
    }
  }
  return res;
}

// ---------------------------------------------------------------------------------------------
// 南方平差易

namespace {

// Compares upper-cased text, so keys match in any case and anywhere in a line. Returns
// lines.size() when nothing is found from `from` onward.
std::size_t findLine(const std::vector<TextLine>& lines, std::size_t from, std::string_view key) {
  const std::string k = upperCase(key);
  for (std::size_t i = from; i < lines.size(); ++i)
    if (upperCase(lines[i].text).find(k) != std::string::npos) return i;
  return lines.size();
}

struct PcyReading {
  // text keeps the field exactly as written, so unchanged values can be written back without
  // reformatting.
  std::string target, text;
  double degrees = 0;
};

struct PcyStation {
  std::string name;
  std::vector<PcyReading> directions, distances;
};

}  // namespace

// Reads the [STATION] and [OBSER] sections. In height mode it writes known heights and height
// differences. Otherwise it writes a precision line from [PARA], known coordinates, and
// per-station direction and distance lines.
ConversionResult convertPingchayi(std::string_view text, const std::string& file,
                                  const ConversionOptions& o) {
  ConversionResult res;
  Reporter rep(file, res.findings);
  const std::vector<TextLine> lines = textLines(text);
  const std::size_t stationAt = findLine(lines, 0, "[STATION]");
  const std::size_t firstObser = findLine(lines, 0, "[OBSER]");
  // The station section ends at the first [OBSER] after it, or at the end. When a section is
  // missing, its index is lines.size() and the loops below run zero times.
  const std::size_t stationEnd = std::min(lines.size(), findLine(lines, stationAt, "[OBSER]"));
  if (stationAt == lines.size()) rep.warn(0, "文件中没有[STATION]节，没有已知点");
  if (firstObser == lines.size()) rep.warn(0, "文件中没有[OBSER]节，没有观测值");

  if (o.pingchayiHeights) {
    for (std::size_t i = stationAt + 1; i < stationEnd; ++i) {
      const TextLine& l = lines[i];
      // Height mode takes known points whose second field is "01" or "11", with the height in
      // field 4.
      if (l.fields.size() < 2 || (l.fields[1] != "01" && l.fields[1] != "11")) continue;
      if (l.fields.size() < 5) {
        rep.reject(l.number, "已知点记录不完整：缺少高程，未转换");
        continue;
      }
      if (rep.height(l.number, "高程", l.fields[4])) res.lines.push_back(l.fields[0] + "," + l.fields[4]);
    }
    for (std::size_t i = firstObser + 1; i < lines.size(); ++i) {
      const TextLine& l = lines[i];
      // Header lines of sections and lines without a height difference in field 4 are skipped.
      if (l.fields.size() < 5 || l.fields[4].empty() || l.text.front() == '[') continue;
      const auto dh = rep.height(l.number, "高差", l.fields[4]);
      if (!dh) continue;
      // With no distance field, only "from,to,dh" is written. Otherwise field 3 is written as a
      // setup count, or as a distance converted from metres to kilometres.
      if (l.fields[3].empty()) {
        res.lines.push_back(l.fields[0] + "," + l.fields[1] + "," + l.fields[4]);
      } else if (o.pingchayiSetups) {
        if (rep.positive(l.number, "测站数", l.fields[3]))
          res.lines.push_back(l.fields[0] + "," + l.fields[1] + "," + l.fields[4] + ",," + l.fields[3]);
      } else if (const auto s = rep.positive(l.number, "距离", l.fields[3])) {
        res.lines.push_back(l.fields[0] + "," + l.fields[1] + "," + l.fields[4] + "," +
                            fmtFixed(*s / 1000.0, 3));
      }
    }
    return res;
  }

  const std::size_t para = findLine(lines, 0, "[PARA]");
  std::string precision;
  if (para < lines.size()) {
    std::size_t from = para;
    TStringList values;
    // The keys are searched in order, each from the line of the one before, so they must appear in
    // that order.
    for (const char* key : {"MO:", "MS:", "MR:"}) {
      from = findLine(lines, from, key);
      if (from == lines.size()) break;
      const std::string& t = lines[from].text;
      // Each key is three characters, so the match position + 2 is its colon and the value is the
      // text after it.
      const std::size_t colon = upperCase(t).find(key) + 2;
      const std::string value = trim(t.substr(colon + 1));
      if (!rep.number(lines[from].number, key, value)) break;
      values.push_back(value);
    }
    // The precision line is written only when all three values parsed.
    if (values.size() == 3) precision = joinTexts(values, ",");
  }
  if (precision.empty())
    rep.reject(0, "[PARA]节中没有完整的MO:、MS:、MR:先验精度，未写精度行");
  else
    res.lines.push_back(precision);

  for (std::size_t i = stationAt + 1; i < stationEnd; ++i) {
    const TextLine& l = lines[i];
    // Plane mode takes known points coded "10" or "11", with X in field 2 and Y in field 3.
    if (l.fields.size() < 3 || (l.fields[1] != "10" && l.fields[1] != "11")) continue;
    if (l.fields.size() < 4) {
      rep.reject(l.number, "已知点记录不完整：缺少Y坐标，未转换");
      continue;
    }
    const auto x = rep.checked(l.number, "X坐标", l.fields[2], checkCoordinate);
    const auto y = rep.checked(l.number, "Y坐标", l.fields[3], checkCoordinate);
    if (x && y) res.lines.push_back(l.fields[0] + "," + l.fields[2] + "," + l.fields[3]);
  }

  std::vector<PcyStation> stations;
  // Observation lines are grouped by station name across the rest of the file, in order of first
  // appearance. Any later section headers are skipped.
  for (std::size_t i = firstObser + 1; i < lines.size(); ++i) {
    const TextLine& l = lines[i];
    if (l.text.front() == '[') continue;
    if (l.fields.size() < 3 || l.fields[0].empty() || l.fields[1].empty()) {
      rep.reject(l.number, "观测记录不完整：应有测站、照准点、方向值[、距离]，未转换");
      continue;
    }
    auto at = std::find_if(stations.begin(), stations.end(),
                           [&](const PcyStation& s) { return sameText(s.name, l.fields[0]); });
    PcyStation& st = at != stations.end() ? *at : stations.emplace_back(PcyStation{l.fields[0], {}, {}});
    if (!l.fields[2].empty())
      if (const auto deg = rep.angle(l.number, "方向值", l.fields[2]))
        st.directions.push_back({l.fields[1], l.fields[2], *deg});
    // Distances are checked for being positive and then written as the original text.
    if (l.fields.size() > 3 && !l.fields[3].empty())
      if (rep.positive(l.number, "距离", l.fields[3])) st.distances.push_back({l.fields[1], l.fields[3], 0});
  }
  for (const PcyStation& st : stations) {
    if (st.directions.empty() && st.distances.empty()) continue;
    res.lines.push_back(st.name);
    // A station with a single direction gets a warning and no L lines, since it has nothing to
    // reduce.
    if (st.directions.size() == 1) rep.warn(0, "测站" + st.name + "只有一个方向，未写方向值");
    if (st.directions.size() > 1) {
      const double zero = st.directions.front().degrees;
      res.lines.push_back(st.directions.front().target + ",L,0");
      for (std::size_t j = 1; j < st.directions.size(); ++j) {
        const PcyReading& d = st.directions[j];
        // Directions of a set that does not start at zero are reduced to its first direction.
        const std::string value = zero == 0 ? d.text : fmtFixed(degToDms(normDeg(d.degrees - zero)), 6);
        res.lines.push_back(d.target + ",L," + value);
      }
    }
    for (const PcyReading& d : st.distances) res.lines.push_back(d.target + ",S," + d.text);
  }
  return res;
}

// ---------------------------------------------------------------------------------------------
// SUC multi-round records

namespace {

// One target of one block: means over the block's rounds.
struct SucTarget {
  std::string name;
  std::optional<double> direction;  // degrees from the block's zero target
  int directionCount = 0;
  std::optional<double> zenith;
  int zenithCount = 0;
  std::optional<double> distance;
  int distanceCount = 0;
  double heightOffset = 0;
  std::optional<double> horizontal, height;  // from the mean distance and zenith angle
};

struct SucBlock {
  std::string station;
  std::vector<SucTarget> targets;  // in observing order of the first round
};

// A block runs from its head line (station, rounds, targets, instrument height) to its End line.
// Rounds are read from the third line, and the End line is left out. Per target the result holds
// means over the rounds and counts of what went into them.
std::optional<SucBlock> readSucBlock(const std::vector<TextLine>& block, const RoundTolerances& tol,
                                     Reporter& rep) {
  const TextLine& head = block.front();
  SucBlock out;
  out.station = field(head.fields, 0);
  if (out.station.empty()) {
    rep.reject(head.number, "测站记录的第一行缺少测站名，该测站未转换");
    return std::nullopt;
  }
  const auto rounds = rep.count(head.number, "测回数", field(head.fields, 1));
  const auto targets = rep.count(head.number, "目标数", field(head.fields, 2));
  const auto instrument = rep.height(head.number, "仪器高", field(head.fields, 3));
  if (!rounds || !targets || !instrument) return std::nullopt;
  RoundLayout layout;
  layout.rounds = *rounds;
  layout.targets = *targets;
  // SUC rounds always end on a closing repeat and carry a target height in field 4.
  layout.closing = 1;
  layout.fields = 5;
  layout.hasTargetHeight = true;
  // The last line carries the end time: rounds stop before it.
  std::vector<TextLine> body(block.begin(), block.end() - 1);
  RoundReader reader(body, layout, tol, rep);
  const std::vector<Round> read = reader.read(2);
  if (read.empty()) return std::nullopt;

  const std::size_t k = static_cast<std::size_t>(*targets);
  std::vector<TargetSeries> series(k);
  for (std::size_t j = 0; j < k; ++j) {
    series[j].name = read.front().sightings[j].name;
    series[j].firstLine = read.front().sightings[j].left ? read.front().sightings[j].left->line : 0;
  }
  // The zero target: most direction records over all rounds (the closing repeat counts for the first).
  std::vector<int> records(k, 0);
  for (const Round& r : read)
    if (r.directionsUsable)
      for (std::size_t j = 0; j <= k; ++j)
        if (r.sightings[j].complete()) ++records[j % k];
  const std::size_t zero =
      static_cast<std::size_t>(std::max_element(records.begin(), records.end()) - records.begin());
  for (const Round& r : read) {
    std::vector<double> zeroReadings;
    // When the zero target is the first target, its closing repeat is meaned in as a second
    // reading.
    for (std::size_t j = 0; j <= k; ++j)
      if (j % k == zero && r.sightings[j].complete()) zeroReadings.push_back(r.sightings[j].direction());
    // A round without usable directions, or without a zero reading, still adds its zeniths and
    // distances.
    const bool directions = r.directionsUsable && !zeroReadings.empty();
    const double zeroDirection = directions ? meanAbout(zeroReadings) : 0;
    for (std::size_t j = 0; j <= k; ++j) {
      const Sighting& x = r.sightings[j];
      TargetSeries& t = series[j % k];
      if (!x.complete()) continue;
      if (directions) t.directions.push_back(j % k == zero ? 0.0 : normDeg(x.direction() - zeroDirection));
      t.zeniths.push_back(x.zenith());
      if (x.distanceUsable) t.slopeDistances.push_back(x.slopeDistance());
      // The offset is taken once, from the first complete sighting's face-left target height.
      if (!t.heightOffset) t.heightOffset = *instrument - x.left->targetHeight;
    }
  }
  checkAcrossRounds(series, tol, rep);
  for (const TargetSeries& t : series) {
    SucTarget s;
    s.name = t.name;
    s.directionCount = static_cast<int>(t.directions.size());
    if (s.directionCount) s.direction = meanAbout(t.directions);
    s.zenithCount = static_cast<int>(t.zeniths.size());
    if (s.zenithCount) s.zenith = mean(t.zeniths);
    s.distanceCount = static_cast<int>(t.slopeDistances.size());
    if (s.distanceCount) s.distance = mean(t.slopeDistances);
    s.heightOffset = t.heightOffset.value_or(0);
    // horizontal and height are set only when a target has both a mean zenith and a mean distance;
    // height includes the offset.
    if (s.zenith && s.distance) {
      s.horizontal = horizontalOf(*s.distance, *s.zenith);
      s.height = heightOf(*s.distance, *s.zenith) + s.heightOffset;
    }
    out.targets.push_back(s);
  }
  return out;
}

// Several blocks of one station merged: directions referred to the target present in most
// blocks, weighted 2·n0·ni/(n0 + ni); distances and heights weighted by their counts.
std::vector<SucTarget> mergeBlocks(const std::vector<SucBlock>& blocks) {
  // A single block is returned unchanged, so its directions stay referred to that block's own zero
  // target.
  if (blocks.size() == 1) return blocks.front().targets;
  std::vector<SucTarget> merged;
  std::vector<int> present;
  const auto indexOf = [&](const std::string& name) {
    for (std::size_t i = 0; i < merged.size(); ++i)
      if (sameText(merged[i].name, name)) return i;
    merged.emplace_back().name = name;
    present.push_back(0);
    return merged.size() - 1;
  };
  // present counts how many blocks list each name; merged keeps the order of first appearance.
  for (const SucBlock& b : blocks)
    for (const SucTarget& t : b.targets) ++present[indexOf(t.name)];
  const std::size_t zero =
      static_cast<std::size_t>(std::max_element(present.begin(), present.end()) - present.begin());
  struct Sums {
    std::vector<double> values, weights;
    double distance = 0, height = 0;
    int distanceCount = 0, heightCount = 0;
  };
  std::vector<Sums> sums(merged.size());
  for (const SucBlock& b : blocks) {
    const SucTarget* z = nullptr;
    // A block without a direction for the chosen zero target adds no directions to the merge.
    for (const SucTarget& t : b.targets)
      if (sameText(t.name, merged[zero].name) && t.direction) z = &t;
    for (const SucTarget& t : b.targets) {
      const std::size_t i = indexOf(t.name);
      Sums& s = sums[i];
      if (z && t.direction) {
        const double n0 = z->directionCount, ni = t.directionCount;
        s.values.push_back(i == zero ? 0.0 : normDeg(*t.direction - *z->direction));
        // Example: n0 = 4 and ni = 2 give 16/6 ≈ 2.67. The zero target itself gets 2·n0·n0/(2·n0)
        // = n0.
        s.weights.push_back(2.0 * n0 * ni / (n0 + ni));
      }
      if (t.horizontal) {
        // Horizontal distances are weighted by distance counts and heights by zenith counts.
        s.distance += *t.horizontal * t.distanceCount;
        s.distanceCount += t.distanceCount;
        s.height += *t.height * t.zenithCount;
        s.heightCount += t.zenithCount;
      }
    }
  }
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const Sums& s = sums[i];
    SucTarget& t = merged[i];
    if (!s.values.empty()) {
      double sw = 0, swv = 0;
      for (std::size_t j = 0; j < s.values.size(); ++j) {
        sw += s.weights[j];
        // The values are averaged as offsets from the first value, so directions on either side of
        // 0° stay together. Weights come from direction counts of at least 1, so sw is above zero.
        swv += s.weights[j] * normHalfTurn(true, s.values[j] - s.values.front());
      }
      t.direction = normDeg(s.values.front() + swv / sw);
      t.directionCount = static_cast<int>(s.values.size());
    }
    // A target ends with a distance and a height only when some block gave both.
    if (s.distanceCount && s.heightCount) {
      t.horizontal = s.distance / s.distanceCount;
      t.height = s.height / s.heightCount;
    }
  }
  return merged;
}

}  // namespace

// The text is split into blocks, each ending after a line starting "END," in any case. Blocks are
// read into means, grouped by station name, merged per station and written as all L lines, then S
// and H lines.
ConversionResult convertSuc(std::string_view text, const std::string& file, const ConversionOptions& o) {
  ConversionResult res;
  Reporter rep(file, res.findings);
  const std::vector<TextLine> lines = textLines(text);
  std::vector<std::vector<TextLine>> blocks(1);
  for (const TextLine& l : lines) {
    blocks.back().push_back(l);
    if (upperCase(l.text.substr(0, 4)) == "END,") blocks.emplace_back();
  }
  // A final block with no End line is reported, then given an End line so readSucBlock can drop it
  // as it drops every block's last line.
  if (!blocks.back().empty()) {
    rep.reject(blocks.back().back().number, "测站记录没有以End,行结束(记录不完整)");
    blocks.back().push_back(TextLine{blocks.back().back().number, "End,", {"End"}});
  }
  std::vector<std::pair<std::string, std::vector<SucBlock>>> stations;
  for (const std::vector<TextLine>& b : blocks) {
    // A block of 4 lines or fewer cannot hold a head, a skipped line, a round and an End line; an
    // empty last block is passed over silently.
    if (b.size() <= 4) {
      if (!b.empty()) rep.reject(b.front().number, "测站记录不足5行，未转换");
      continue;
    }
    auto block = readSucBlock(b, o.tolerances, rep);
    if (!block) continue;
    auto at = std::find_if(stations.begin(), stations.end(),
                           [&](const auto& s) { return sameText(s.first, block->station); });
    if (at == stations.end()) at = stations.insert(stations.end(), {block->station, {}});
    at->second.push_back(std::move(*block));
  }
  for (const auto& [station, list] : stations) {
    const std::vector<SucTarget> targets = mergeBlocks(list);
    res.lines.push_back(station);
    for (const SucTarget& t : targets)
      if (t.direction) res.lines.push_back(t.name + ",L," + fmtFixed(degToDms(*t.direction), 6));
    for (const SucTarget& t : targets) {
      if (!t.horizontal) continue;
      res.lines.push_back(t.name + ",S," + fmtFixed(*t.horizontal, 4));
      res.lines.push_back(t.name + ",H," + fmtFixed(*t.height, 4));
    }
  }
  // The option drops lines whose second field is H, after all stations have been written.
  if (o.sucDropHeights) {
    TStringList kept;
    for (const std::string& l : res.lines)
      if (upperCase(field(splitTrimmed(l, ","), 1)) != "H") kept.push_back(l);
    res.lines = std::move(kept);
  }
  return res;
}

// ---------------------------------------------------------------------------------------------

ConversionResult convertText(InstrumentFormat f, std::string_view text, const std::string& file,
                             const ConversionOptions& o) {
  // Picks the converter for the format; a value outside the enumerators gives an empty result.
  switch (f) {
    case InstrumentFormat::Fsdi:
      return convertFsdi(text, file, o);
    case InstrumentFormat::Tcas:
      return convertTcas(text, file, o);
    case InstrumentFormat::Pingchayi:
      return convertPingchayi(text, file, o);
    case InstrumentFormat::Suc:
      return convertSuc(text, file, o);
  }
  return {};
}

ConversionResult convertBytes(InstrumentFormat f, std::string_view bytes, const std::string& file,
                              const ConversionOptions& o) {
  try {
    return convertText(f, decodeText(bytes, file).text, file, o);
  } catch (const TextFileError& e) {
    ConversionResult r;
    r.findings.push_back({file, 0, e.what(), true});
    return r;
  }
}

ConversionResult convertFile(InstrumentFormat f, const std::string& path, const ConversionOptions& o) {
  // Size is checked before reading. A "path: " prefix is removed from the reason, because the
  // finding already carries the path.
  if (std::string why = inputFileTooLarge(path); !why.empty()) {
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);  // the finding names the file
    ConversionResult r;
    r.findings.push_back({path, 0, why, true});
    return r;
  }
  const auto bytes = readBinaryFile(path);
  if (!bytes) {
    ConversionResult r;
    r.findings.push_back({path, 0, "无法读取文件", true});
    return r;
  }
  return convertBytes(f, *bytes, path, o);
}

// With direct set, the box text itself is converted under an empty file name. Otherwise each
// non-empty trimmed line is a path to convert, and results are appended in order.
ConversionResult convertInputBox(InstrumentFormat f, std::string_view boxText, bool direct,
                                 const ConversionOptions& o) {
  if (direct) return convertText(f, boxText, "", o);
  ConversionResult all;
  for (const std::string& line : splitLines(boxText)) {
    const std::string path = trim(line);
    if (path.empty()) continue;
    std::error_code ec;
    // u8path reads the line as UTF-8. The error_code form makes a failed check give false instead
    // of throwing, and that case is reported as a missing file.
    if (std::filesystem::is_regular_file(std::filesystem::u8path(path), ec))
      all.append(convertFile(f, path, o));
    else
      all.findings.push_back({path, 0, "文件不存在，未转换(要转换框中的文字本身，请选中“直接提取”)", true});
  }
  return all;
}

// ---------------------------------------------------------------------------------------------
// Height differences from the converted lines

TStringList removeHeightLines(const TStringList& lines) {
  TStringList out;
  // The first line is always kept, so a leading precision or station line survives whatever its
  // second field holds.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (i == 0 || upperCase(field(splitTrimmed(lines[i], ","), 1)) != "H") out.push_back(lines[i]);
  return out;
}

// Walks converted lines station by station. Each H line after the first in a station gives a
// height difference from the previous H target. Its distance is the hypotenuse of the two
// distances; an absent distance counts as 0.
ConversionResult separateHeightDifferences(const TStringList& converted) {
  ConversionResult res;
  Reporter rep("", res.findings);
  struct Sight {
    std::string name;
    double height, distance;
  };
  std::optional<Sight> previous;
  for (std::size_t i = 0; i < converted.size(); ++i) {
    // n is the 1-based position in the list and is used for findings.
    const TStringList f = splitTrimmed(normaliseInputLine(converted[i]), ",");
    const int n = static_cast<int>(i) + 1;
    if (f.size() == 1 && !f[0].empty()) {
      previous.reset();  // the next station
      continue;
    }
    // Lines that are neither station lines nor H lines are skipped without breaking the chain, so
    // L and S lines between H lines do no harm.
    if (f.size() < 3 || upperCase(f[1]) != "H") continue;
    const auto h = rep.height(n, "高差", f[2]);
    const std::string d = field(f, 3);
    const auto dist = d.empty() ? std::optional<double>(0.0) : rep.positive(n, "距离", d);
    if (!h || !dist) continue;
    const Sight q{f[0], *h, *dist};
    // Example: A with h = 1.2 and d = 0.3, then B with h = −0.4 and d = 0.4, give
    // "A,B,-1.60000,0.5000".
    if (previous)
      res.lines.push_back(previous->name + "," + q.name + "," + fmtFixed(q.height - previous->height, 5) +
                          "," + fmtFixed(std::hypot(previous->distance, q.distance), 4));
    previous = q;
  }
  return res;
}

ConversionResult extractForeBackHeights(const TStringList& converted) {
  ConversionResult res;
  Reporter rep("", res.findings);
  // Per target, the last valid H and S values seen in the current group.
  struct Point {
    std::string name;
    std::optional<double> height, distance;
  };
  // points[0] stands for the station. The first later point with a height becomes the back sight,
  // and every later point with a height is differenced against it. The distance field is the back
  // and fore distances summed in kilometres, or empty if either is missing.
  const auto flush = [&](std::vector<Point>& points) {
    const Point* back = nullptr;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const Point& p = points[i];
      if (!p.height) continue;
      if (!back) {
        back = &p;
        continue;
      }
      const std::string dist = back->distance && p.distance
                                   ? fmtFixed((*back->distance + *p.distance) / 1000.0, 3)
                                   : std::string();
      res.lines.push_back(back->name + "," + p.name + "," + fmtFixed(*p.height - *back->height, 5) + "," +
                          dist + ",");
    }
    points.clear();
  };
  std::vector<Point> points;
  int collected = 0;
  for (std::size_t i = 0; i < converted.size(); ++i) {
    const std::string l = stripComment(normaliseInputLine(converted[i]));
    const int n = static_cast<int>(i) + 1;
    if (l.empty()) continue;
    if (l.find(',') == std::string::npos) {
      // A new name line ends the group only once at least three lines (the station line and two
      // observations) were collected. Otherwise the group continues under its earlier station.
      if (collected >= 3) flush(points);
      if (points.empty()) {
        collected = 0;
        points.push_back({l, {}, {}});
      }
      ++collected;
      continue;
    }
    ++collected;
    const TStringList f = splitTrimmed(l, ",", 4);
    // Observation lines before any station line are collected under a station with an empty name.
    if (points.empty()) points.push_back({"", {}, {}});
    auto at = std::find_if(points.begin() + 1, points.end(),
                           [&](const Point& p) { return sameText(p.name, f[0]); });
    // Lines naming the same target update one point, so a later H or S line replaces an earlier
    // value.
    Point& p = at != points.end() ? *at : points.emplace_back(Point{f[0], {}, {}});
    const std::string type = upperCase(f[1]);
    if (type == "H") {
      if (const auto h = rep.height(n, "高差", f[2])) p.height = *h;
    } else if (type == "S") {
      if (const auto s = rep.positive(n, "距离", f[2])) p.distance = *s;
    }
  }
  // The last group is flushed whatever its size.
  flush(points);
  return res;
}

}  // namespace orvik
