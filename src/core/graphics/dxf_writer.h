// A DXF writer: sections, the VPORT, LTYPE, LAYER and STYLE tables and the entities POINT, LINE,
// ARC, TEXT, MTEXT and POLYLINE, as a list of text lines alternating group code and value. Coordinates here
// are drawing coordinates (X east, Y north); angles are degrees counter-clockwise from east.
#pragma once

#include <string>
#include <string_view>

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
// Screen line style ("实线", "虚线", "点线", "点划线", "双点划线") → line-type name.
std::string lineTypeName(std::string_view screenStyle);

// The file's layout. Classic: no header, plain ASCII, other characters escaped (read alike by every
// program, but layer and style names must be ASCII). Unicode: an AutoCAD 2007 file (AC1021), UTF-8
// throughout, with a header naming the Chinese code page and a handle on every table and entity,
// so that Chinese layer names, texts and fonts are stored as they are; MTEXT needs this layout.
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

  void beginSection(std::string_view name);
  void endSection();
  void beginTable(std::string_view name);
  void endTable();
  // Unicode only: the HEADER section ($ACADVER, $DWGCODEPAGE, $HANDSEED, filled in by eof()).
  void header();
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

 private:
  void entity(std::string_view kind);  // group 0, then the handle in a Unicode file
  void handle();
  DxfFormat format_;
  unsigned nextHandle_ = 0x20;
  std::size_t handseedLine_ = 0;  // index of the $HANDSEED value, 0: none
};

}  // namespace orvik
