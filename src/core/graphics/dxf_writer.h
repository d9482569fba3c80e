// A DXF writer: sections, the VPORT, LTYPE, LAYER and STYLE tables and the entities POINT, LINE,
// ARC, TEXT, MTEXT, POLYLINE and SPLINE, as a list of text lines alternating group code and value.
// Coordinates here are drawing coordinates (X east, Y north); angles are degrees counter-clockwise from east.
#pragma once

#include <map>

#include <string>
#include <string_view>
#include <vector>

#include "alignment/curve_elements.h"
#include "base/text_helpers.h"

namespace orvik {

// Colour number (a Windows RGB value) → DXF colour index.
int dxfColour(long long colour);

// Text for a DXF string value: every character outside ASCII becomes "\U+XXXX" (UTF-16 code
// units, upper-case hex), so that Chinese reads back the same in any CAD program whatever code
// page the reader assumes. Invalid UTF-8 bytes become U+FFFD.
std::string dxfText(std::string_view utf8);

// A line-type definition: the header line ("*NAME,description") and the pattern line ("A,…").
struct LineTypeDef {
  std::string header;
  std::string pattern;
};
// The built-in definition for a line-type name (DASHED, DOT, DASHDOT, DIVIDE; others solid).
LineTypeDef lineTypeDef(std::string_view name);
// The simple line types of a line-type library file (".lin": "*NAME,description" followed by
// "A,dash,gap,…"), by upper-case name. Comments (";;"), complex types (shapes or texts in
// brackets) and patterns that do not read as numbers are left out.
std::map<std::string, LineTypeDef> readLineTypeFile(const TStringList& lines);
// Screen line style ("实线", "虚线", "点线", "点划线", "双点划线") → line-type name.
std::string lineTypeName(std::string_view screenStyle);

// The file's layout. Classic: no header, plain ASCII, other characters escaped (read alike by every
// program, but layer and style names must be ASCII). Unicode: an AutoCAD 2007 file (AC1021), UTF-8
// throughout, so that Chinese layer names, texts and fonts are stored as they are; MTEXT needs
// this layout. A Unicode file holds the whole structure such a file must have for a strict
// reader: every symbol table with its standard entries, the model and paper space blocks, the
// root dictionary, a handle, an owner and the subclass markers on every record.
enum class DxfFormat { Classic, Unicode };

class TDxfWriter {
 public:
  TStringList lines;

  explicit TDxfWriter(DxfFormat format = DxfFormat::Classic) : format_(format) {}
  DxfFormat format() const { return format_; }
  // A string value as the format stores it (Classic: dxfText; Unicode: valid UTF-8).
  std::string stored(std::string_view utf8) const;

  void pair(int code, std::string_view value);
  void pair(int code, double value, int decimals = 4);

  // In a Unicode file, ending the TABLES section adds the tables not written, and beginning the
  // ENTITIES section writes the BLOCKS section first.
  void beginSection(std::string_view name);
  void endSection();
  // In a Unicode file, ending a table adds its standard entries not written (layer "0", the line
  // types ByBlock, ByLayer and Continuous, the style and dimension style Standard, the application
  // ACAD, the model and paper space block records).
  void beginTable(std::string_view name);
  void endTable();
  // Unicode only: the HEADER section ($ACADVER, $DWGCODEPAGE, $HANDSEED, filled in by eof()) and an
  // empty CLASSES section.
  void header();
  // Unicode: the OBJECTS section (the root dictionary) first.
  void eof();

  // The active viewport centred on (cx, cy) with view height h.
  void vport(double cx, double cy, double h);
  void ltype(const LineTypeDef& def);
  void layer(std::string_view name, long long colour, std::string_view lineType);
  // A text style with its font (file or face name).
  void style(std::string_view name, std::string_view font);

  // POINT, LINE and ARC write group 62 only for a nonzero colour number.
  void point(std::string_view layer, long long colour, double X, double Y);
  void line(std::string_view layer, long long colour, double X1, double Y1, double X2, double Y2);
  void arc(std::string_view layer, long long colour, double cX, double cY, double r, double startDeg,
           double endDeg);
  // TEXT always writes its colour.
  void text(std::string_view layer, long long colour, double X, double Y, double height,
            std::string_view text);
  // Multi-line text (Unicode files) with its top left corner at (X, Y), content in MTEXT codes
  // ("\\P" breaks a line); long contents are split into chunks as the format requires.
  void mtext(std::string_view layer, long long colour, double X, double Y, double height, double width,
             std::string_view content);
  // Vertices in drawing coordinates: .x is X (east), .y is Y (north).
  void polyline(std::string_view layer, long long colour, const coor2s& vertices, double lineTypeScale = 1.0);
  // Unicode files: a cubic SPLINE made of Bézier segments joined end to end, 3n + 1 control points
  // in drawing coordinates (every third one lies on the curve).
  void bezierSpline(std::string_view layer, long long colour, const coor2s& controlPoints);

 private:
  bool unicode() const { return format_ == DxfFormat::Unicode; }
  // Group 0, then in a Unicode file the handle, the owner (0: the model space) and "AcDbEntity";
  // returns the handle (0 in a classic file).
  unsigned entity(std::string_view kind, unsigned owner = 0);
  // A table entry: group 0, then in a Unicode file the handle (the standard entry's own for a
  // standard name), the table as owner and the record's subclass markers.
  void tableEntry(std::string_view kind, std::string_view name);
  void subclass(std::string_view marker);  // Unicode only
  // Unicode only: a handle in group `code`, a new one unless `fixed` is given.
  unsigned handle(unsigned fixed = 0, int code = 5);
  void standardEntries(const std::string& table);
  void blocks();
  void objects();
  DxfFormat format_;
  unsigned nextHandle_ = 0x20;
  std::size_t handseedLine_ = 0;  // index of the $HANDSEED value, 0: none
  std::string section_, table_;   // the open section and table
  unsigned tableHandle_ = 0;
  std::size_t tableCountLine_ = 0;  // index of the open table's entry count
  int tableEntries_ = 0;
  std::vector<std::string> tableNames_;  // upper-cased names of the open table's entries
  std::vector<std::string> tablesWritten_;
  bool blocksWritten_ = false;
};

}  // namespace orvik
