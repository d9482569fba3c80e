/*
 * Works with tunnel design cross-sections in the S–H plane. Each DesignElement row is a start
 * point, a line, a relative line, an arc given by its centre, or an arc tangent to the previous
 * row, and DesignProfile::compute chains them so that each row starts where the one before it
 * ends. Rows travel to and from a Table, where arc sweeps are d.mmss while in memory they are
 * radians. Row 1's R and a fields hold the translation that shift maintains. ProfileMirror builds
 * a symmetric section and can restore the half, and designFileOf with loadDesignFile picks and
 * loads a profile for a chainage.
 */
#include "projects/tunnel/design_section.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "projects/road/road_dm.h"

namespace orvik {

// Matching is trimmed and case-insensitive, so " tr " is TangentArc; any other text, empty
// included, is None.
DesignKind designKindOf(const std::string& type) {
  const std::string t = upperCase(trim(type));
  if (t == "L") return DesignKind::Line;
  if (t == "DL") return DesignKind::DeltaLine;
  if (t == "R") return DesignKind::Arc;
  if (t == "TR") return DesignKind::TangentArc;
  if (t == "P") return DesignKind::Point;
  return DesignKind::None;
}

// Cycles L → DL → R → TR → P and back to L; None and P both lead to L.
const char* nextDesignKindText(const std::string& type) {
  switch (designKindOf(type)) {
    case DesignKind::Line:
      return "DL";
    case DesignKind::DeltaLine:
      return "R";
    case DesignKind::Arc:
      return "TR";
    case DesignKind::TangentArc:
      return "P";
    default:
      return "L";
  }
}

const char* designKindText(DesignKind k) {
  switch (k) {
    case DesignKind::Line:
      return "L";
    case DesignKind::DeltaLine:
      return "DL";
    case DesignKind::Arc:
      return "R";
    case DesignKind::TangentArc:
      return "TR";
    case DesignKind::Point:
      return "P";
    default:
      return "";
  }
}

DesignElement designRow(int num, DesignKind kind, double S, double H, double R, double a) {
  DesignElement e;
  e.num = num;
  e.kind = kind;
  e.S = S;
  e.H = H;
  e.R = R;
  e.a = a;
  return e;
}

// Measures the azimuth from the +H axis toward +S, in [0, 2π): b straight toward +S from a gives
// π/2, and straight toward −H gives π. The final check turns a tiny negative angle that rounds to
// exactly 2π after adding 2π into 0.
double sectionAzimuth(SectionPoint a, SectionPoint b) {
  double az = std::atan2(b.S - a.S, b.H - a.H);
  if (az < 0.0) az += 2.0 * kPi;
  return az >= 2.0 * kPi ? 0.0 : az;
}

// An arc row stores its centre in S, H, its start in S_, H_ and its sweep a in radians; the end is
// the start rotated by a about the centre at radius R. Example: centre (0, 0), start S 0, H 2
// (azimuth 0), a = π/2, R = 2 ends at S 2, H 0. Other rows end at their own S, H.
SectionPoint DesignProfile::endPoint(std::size_t row) const {
  const DesignElement& e = rows[row];
  if (!e.isArc()) return {e.S, e.H};
  const double theta = sectionAzimuth({e.S, e.H}, {e.S_, e.H_}) + e.a;
  return {e.S + e.R * std::sin(theta), e.H + e.R * std::cos(theta)};
}

// Row 1's a holds the accumulated S translation and its R the H translation. An absolute move
// first takes the stored translation off every row and zeroes it, then applies (dS, dH) like a
// relative move. Example: stored S 2, H 5 with an absolute (0, 3) moves every row by (−2, −2) and
// leaves row 1 storing S 0, H 3.
void DesignProfile::shift(bool absolute, double dS, double dH) {
  if (rows.empty()) return;
  DesignElement& first = rows.front();
  if (absolute) {
    const double oldS = first.a, oldH = first.R;
    for (DesignElement& e : rows) {
      e.S -= oldS;
      e.H -= oldH;
    }
    first.R = first.a = 0.0;
  }
  // A relative move adds to the stored translation so that it always says where the profile is.
  first.R += dH;
  first.a += dS;
  for (DesignElement& e : rows) {
    e.S += dS;
    e.H += dH;
  }
}

// Rows must already be in num order, because each row starts at the previous row's computed end.
// With keepShift the stored translation is taken off and put back by the same amounts. A designH
// below 10000 then sets the translation to S 0, H designH, while 10000 or more leaves it as it is.
void DesignProfile::compute(bool keepShift, double designH) {
  if (rows.empty()) return;
  if (keepShift && (rows.front().R != 0.0 || rows.front().a != 0.0))
    shift(true, rows.front().a, rows.front().R);
  if (designH < 10000.0) shift(true, 0.0, designH);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    DesignElement& e = rows[i];
    // Row 1 and every P row begin a new piece at their own point.
    if (i == 0 || e.kind == DesignKind::Point) {
      e.H_ = e.H;
      e.S_ = e.S;
      continue;
    }
    const SectionPoint start = endPoint(i - 1);
    e.S_ = start.S;
    e.H_ = start.H;
    // A DL row's R and a are the S and H increments from its start: start S 1, H 2 with R 3 and a
    // −1 ends at S 4, H 1.
    if (e.kind == DesignKind::DeltaLine) {
      e.S = e.S_ + e.R;
      e.H = e.H_ + e.a;
    } else if (e.kind == DesignKind::Arc) {
      // An R row keeps its typed centre; the radius becomes the distance from that centre to the
      // inherited start.
      e.R = std::hypot(e.S - e.S_, e.H - e.H_);
    } else if (e.kind == DesignKind::TangentArc) {
      const DesignElement& prev = rows[i - 1];
      double theta;
      if (prev.isArc()) {
        // The previous centre, the joint and the new centre on one line: no kink.
        theta = sectionAzimuth({prev.S, prev.H}, {prev.S_, prev.H_}) + prev.a;
      } else {
        // After a straight the centre lies square to it, on the side the sweep turns to.
        const double forward = sectionAzimuth({prev.S_, prev.H_}, {prev.S, prev.H});
        theta = forward + (e.a >= 0.0 ? -kPi / 2.0 : kPi / 2.0);
      }
      // The centre is placed R back along θ from the joint, so the azimuth from the centre to the
      // joint is θ, which matches how endPoint measures arcs.
      e.H = e.H_ - e.R * std::cos(theta);
      e.S = e.S_ - e.R * std::sin(theta);
    }
  }
}

// The sort is stable, so rows sharing a num keep their table order.
void DesignProfile::sortByNum() {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const DesignElement& a, const DesignElement& b) { return a.num < b.num; });
}

namespace {

// A missing field, an empty or unreadable cell, and a non-finite number all read as 0.
double cell(const Table& t, std::size_t r, const char* f) {
  if (t.fieldIndex(f) < 0) return 0.0;
  const auto v = t.asFloat(r, f);
  return v && std::isfinite(*v) ? *v : 0.0;
}

}  // namespace

// A row without a num takes its 1-based position, arc sweeps are converted from d.mmss to radians,
// and the rows are sorted by num before use.
DesignProfile DesignProfile::fromTable(const Table& t) {
  DesignProfile p;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    DesignElement e;
    const auto num = t.asFloat(r, "num");
    e.num = num ? static_cast<int>(*num) : static_cast<int>(r + 1);
    e.kind = designKindOf(t.asString(r, "type"));
    e.H = cell(t, r, "H");
    e.S = cell(t, r, "S");
    e.R = cell(t, r, "R");
    e.a = cell(t, r, "a");
    e.H_ = cell(t, r, "H_");
    e.S_ = cell(t, r, "S_");
    if (e.isArc()) e.a = dmsToRad(e.a);
    p.rows.push_back(e);
  }
  p.sortByNum();
  return p;
}

// Clears the table and writes every row back, turning arc sweeps into d.mmss again; the hidden T1,
// T2, Z1 and Z2 fields are not set.
void DesignProfile::writeTo(Table& t) const {
  t.clear();
  for (const DesignElement& e : rows) {
    const std::size_t r = t.append();
    t.setValue(r, "num", static_cast<long long>(e.num));
    t.setValue(r, "type", std::string(designKindText(e.kind)));
    t.setValue(r, "H", e.H);
    t.setValue(r, "S", e.S);
    t.setValue(r, "R", e.R);
    t.setValue(r, "a", e.isArc() ? radToDms(e.a) : e.a);
    t.setValue(r, "H_", e.H_);
    t.setValue(r, "S_", e.S_);
  }
}

Table makeDesignProfileTable(const std::string& name) {
  Table t(name, "设计断面");
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("type", FieldType::String, "类型").withWidth(2));
  for (const char* f : {"H", "S", "R"}) t.addField(f, FieldType::Float, "", "0.0000");
  t.addField("a", FieldType::Float, "α", "0.0000");
  for (const char* f : {"H_", "S_", "T1", "T2", "Z1", "Z2"})
    t.addField(makeField(f, FieldType::Float, "", "0.0000").withHidden());
  return t;
}

Table makeDesignLibraryTable() {
  Table t("ADO_g", "设计断面应用");
  t.addField(makeField("mile", FieldType::String, "里程").withWidth(15));
  t.addField(makeField("filename", FieldType::String, "文件名").withWidth(80));
  return t;
}

// The filter is cleared first so the row is appended to the whole table; its mile is left empty.
void appendDesignFile(Table& library, const std::string& fileName) {
  library.clearFilter();
  const std::size_t r = library.append();
  library.setValue(r, "filename", fileName);
}

// Needs at least two rows. The profile is sorted, recomputed and kept for undo, then reflected in
// the vertical line through row 1's S: with m = 2·S₁, S becomes m − S, so for row 1 at S 3, S 5
// maps to 1. The mirrored half runs from the reflection of the profile's end back toward row 1,
// numbered from 1, and the original rows after row 1 follow it.
bool ProfileMirror::mirror(DesignProfile& p) {
  if (p.rows.size() < 2) return false;
  p.sortByNum();
  p.compute(true, 10000.0);
  rightHalf_ = p;
  const double m = 2.0 * p.rows.front().S;
  const SectionPoint end = p.endPoint(p.rows.size() - 1);
  // step is the smallest power of ten above the last num: a last num of 37 gives 100, so original
  // row 2 becomes 102.
  const int last = std::max(1, std::abs(p.rows.back().num));
  int step = 1;
  for (int n = last; n > 0; n /= 10) step *= 10;
  std::vector<DesignElement> left;
  DesignElement start;
  start.kind = DesignKind::Point;
  start.H = end.H;
  start.S = m - end.S;
  left.push_back(start);
  // Walking backwards, a line's old start becomes the new line's end, and arcs become R rows with
  // the mirrored centre and the same sweep. DL and TR rows thereby turn into plain lines and arcs
  // with their computed values. The loop ends after i = 1, which is safe because there are at
  // least two rows.
  for (std::size_t i = p.rows.size() - 1; i >= 1; --i) {
    const DesignElement& e = p.rows[i];
    DesignElement l;
    if (e.isArc()) {
      // Running the arc backwards and mirroring the plane cancel out in the sweep's sign.
      l.kind = DesignKind::Arc;
      l.H = e.H;
      l.S = m - e.S;
      l.R = e.R;
      l.a = e.a;
    } else {
      l.kind = DesignKind::Line;
      l.H = e.H_;
      l.S = m - e.S_;
    }
    left.push_back(l);
  }
  for (std::size_t i = 0; i < left.size(); ++i) left[i].num = static_cast<int>(i + 1);
  std::vector<DesignElement> right(p.rows.begin() + 1, p.rows.end());
  for (DesignElement& e : right) e.num += step;
  left.front().R = p.rows.front().R;  // the translation stays with row 1
  left.front().a = p.rows.front().a;
  left.insert(left.end(), right.begin(), right.end());
  p.rows = std::move(left);
  // Chains the new rows without touching the translation copied into row 1.
  p.compute(false, 10000.0);
  return true;
}

// Restores the profile saved by the last mirror; a second undo, or one without a mirror, does
// nothing.
void ProfileMirror::undo(DesignProfile& p) {
  if (!rightHalf_) return;
  p = *rightHalf_;
  rightHalf_.reset();
}

// With useDirectly the library is not consulted. Otherwise rows are scanned from the last one up,
// and the first whose mile, as a chainage, lies between 0 and the wanted chainage wins, so later
// rows take precedence. The mile goes through innerChainage when chains is not empty and is parsed
// directly otherwise.
std::string designFileOf(const Table& library, const Table& chains, double chainage,
                         const DesignLibraryLookup& how) {
  std::string name;
  if (how.useDirectly) {
    name = how.directFile;
  } else {
    for (std::size_t r = library.rowCount(); r-- > 0;) {
      const std::string mile = library.asString(r, "mile");
      const double k = chains.empty() ? parseChainage(mile).value : innerChainage(chains, mile, false);
      if (k >= 0.0 && k <= chainage) {
        name = library.asString(r, "filename");
        break;
      }
    }
    // When no row qualifies, the first row's file is used only if fallbackToFirst allows it.
    if (name.empty() && how.fallbackToFirst && !library.empty()) name = library.asString(0, "filename");
  }
  name = trim(name);
  if (name.empty()) return name;
  // A name counts as absolute if it has a drive letter ("D:...") or a leading slash or backslash.
  // A relative name is joined to defaultPath only when the joined file exists; otherwise the name
  // is returned as it is.
  const bool absolute = (name.size() > 1 && name[1] == ':') || name.front() == '/' || name.front() == '\\';
  if (!absolute && !how.defaultPath.empty()) {
    const std::filesystem::path joined = std::filesystem::path(how.defaultPath) / name;
    std::error_code ec;
    if (std::filesystem::exists(joined, ec)) return joined.string();
  }
  return name;
}

// An empty path, a missing or non-regular file, and a load exception all produce the same red
// not-found message. On success the path is reported before the rows are converted.
std::optional<DesignProfile> loadDesignFile(const std::string& path, MsgLines& out) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    addMsg(out, kDesignNotFound, MsgColor::Red);
    return std::nullopt;
  }
  Table t = makeDesignProfileTable("ADO_DCal");
  try {
    t.loadFromFile(path);
  } catch (const std::exception&) {
    addMsg(out, kDesignNotFound, MsgColor::Red);
    return std::nullopt;
  }
  addMsg(out, std::string(kDesignFileCaption) + path);
  return DesignProfile::fromTable(t);
}

}  // namespace orvik
