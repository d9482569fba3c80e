// Tunnel design cross-sections: a chain of straight and circular elements in the section plane
// (S right of the centre line, H up; azimuths clockwise from +H towards +S), computed from what the
// user types, placed at the design elevation of a chainage, mirrored from a right half, and the
// library that says which design file applies from which chainage on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/msg_lines.h"
#include "shell/table.h"

namespace orvik {

enum class DesignKind { None, Point, Line, DeltaLine, Arc, TangentArc };

// "L", "DL", "R", "TR", "P" (case ignored); None for anything else.
DesignKind designKindOf(const std::string& type);
const char* designKindText(DesignKind k);
// The kind the space key moves the type column to: "L", "DL", "R", "TR", "P", then "L" again
// (anything else gives "L").
const char* nextDesignKindText(const std::string& type);

// One row of a design profile. For arcs (H, S) is the centre, R the radius and a the clockwise
// sweep in radians; for "DL" R and a hold the typed increments dS and dH.
struct DesignElement {
  int num = 0;
  DesignKind kind = DesignKind::None;
  double H = 0.0, S = 0.0;
  double R = 0.0, a = 0.0;
  double H_ = 0.0, S_ = 0.0;  // start point: the previous element's end
  bool isArc() const { return kind == DesignKind::Arc || kind == DesignKind::TangentArc; }
  bool isStraight() const { return kind == DesignKind::Line || kind == DesignKind::DeltaLine; }
};

// A row as typed: for arcs a is the sweep in radians, for "DL" the increment dH.
DesignElement designRow(int num, DesignKind kind, double S, double H, double R = 0.0, double a = 0.0);

struct SectionPoint {
  double S = 0.0;
  double H = 0.0;
};

// Azimuth in the section plane from a to b, clockwise from +H, in [0, 2π).
double sectionAzimuth(SectionPoint a, SectionPoint b);

// A profile: row 1 is the starting "P", whose R and a hold the translation applied to the whole
// profile (R = dH, a = dS), not element data.
struct DesignProfile {
  std::vector<DesignElement> rows;

  // The element's end point: its defining point, or for arcs the end of the sweep.
  SectionPoint endPoint(std::size_t row) const;
  // Start points, "DL" end points, arc radii and "TR" centres from what was typed. With keepShift
  // the translation stored in row 1 is applied again; designH below 10000 places the profile at
  // that height (dS = 0, dH = designH).
  void compute(bool keepShift, double designH);
  // Moves every defining point; absolute removes the stored translation first.
  void shift(bool absolute, double dS, double dH);
  double storedShiftH() const { return rows.empty() ? 0.0 : rows.front().R; }
  double storedShiftS() const { return rows.empty() ? 0.0 : rows.front().a; }
  // Rows in num order (the grid's order).
  void sortByNum();

  // The design table: num, type, H, S, R, a (d.mmss for arcs), H_, S_. Rows with an unknown type
  // are kept as points; a row without num takes its position.
  static DesignProfile fromTable(const Table& t);
  void writeTo(Table& t) const;
};

// The design profile table (ADO_designprofile, ADO_DCal), fields defined, no rows.
Table makeDesignProfileTable(const std::string& name = "ADO_designprofile");
// The design library (ADO_g): mile "里程", filename "文件名".
Table makeDesignLibraryTable();
// A design file dropped on the library: a new row with its name (the chainage left to the user).
void appendDesignFile(Table& library, const std::string& fileName);

// "左侧对称": the typed right half becomes the full profile from the left end over the top to the
// right end; undoMirror ("取消对称") brings the right half back.
class ProfileMirror {
 public:
  bool pending() const { return rightHalf_.has_value(); }
  // Mirrors p about S = 2·S of row 1 (computed first); nothing for fewer than two rows.
  bool mirror(DesignProfile& p);
  void undo(DesignProfile& p);
  // "确定": keeps the full profile.
  void accept() { rightHalf_.reset(); }

 private:
  std::optional<DesignProfile> rightHalf_;
};

// The chain table decides how a library row's stationing text becomes continuous chainage.
struct DesignLibraryLookup {
  bool useDirectly = false;     // "直接使用": the profile being edited, no lookup
  std::string directFile;       // where that profile was saved
  std::string defaultPath;      // "默认路径:"
  bool fallbackToFirst = true;  // before the first row take row 1
};
// The design file in force at a continuous chainage: the last library row whose chainage is not
// greater; "" when none applies. Relative names are joined to the default path when that names an
// existing file.
std::string designFileOf(const Table& library, const Table& chains, double chainage,
                         const DesignLibraryLookup& how);

inline constexpr const char* kDesignNotFound = "没找到设计断面";
inline constexpr const char* kDesignFileCaption = "设计断面:";

// Loads a ".DES" file into a profile; nothing, with "没找到设计断面" in red, when missing or unreadable.
std::optional<DesignProfile> loadDesignFile(const std::string& path, MsgLines& out);

}  // namespace orvik
