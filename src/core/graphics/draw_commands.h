// The drawing command language: one command per text line, comma-separated fields, x north and
// y east in metres, angles as d.mmss azimuths. A command list is read once into drawable
// primitives in world coordinates, which both the DXF writer and the screen map use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "alignment/curve_elements.h"
#include "base/text_helpers.h"

namespace orvik {

struct NamedPoint {
  std::string name;
  coor_2 p;
  int line = 0;  // defining line, from 1
};

enum class PrimitiveKind {
  Point,     // pts[0]
  Line,      // pts[0] → pts[1]
  Arc,       // centre pts[0], radius, counter-clockwise from startAngle to endAngle
  Text,      // insertion point pts[0], text, height
  Polyline,  // pts (a transition curve)
  Symbol,    // point symbol of a "PN" line at pts[0]: symbolKind 'T' known point, 'R' other
};

struct DrawPrimitive {
  PrimitiveKind kind = PrimitiveKind::Point;
  int line = 0;          // source line, from 1
  long long colour = 0;  // the command's colour number (a Windows RGB value)
  coor2s pts;            // world coordinates, x north, y east
  double radius = 0.0;   // Arc
  // Arc angles in radians counter-clockwise from east (the drawing's own angles), in [0, 2π);
  // equal angles with fullCircle set draw the whole circle.
  double startAngle = 0.0;
  double endAngle = 0.0;
  bool fullCircle = false;
  std::string text;       // Text: the text; Symbol: the point name
  double height = 0.0;    // Text height, Symbol size
  std::string font;       // Text font name (screen only)
  char symbolKind = 'R';  // Symbol
};

// Something in a line that could not be drawn as written.
struct DrawProblem {
  int line = 0;  // from 1
  std::string message;
};

struct TDrawing {
  std::vector<NamedPoint> points;  // definition order; the first definition of a name wins
  std::vector<DrawPrimitive> items;
  std::vector<DrawProblem> problems;

  // Case-insensitive; nullptr when the name is not defined.
  const NamedPoint* find(std::string_view name) const;
};

// The primitives the drawings build in code: a line from a to b; a text with its foot at `at`.
DrawPrimitive linePrimitive(coor_2 a, coor_2 b, long long colour = 0);
DrawPrimitive textPrimitive(coor_2 at, const std::string& text, double height, const std::string& font,
                            long long colour = 0);

// Commands (fields from 0; missing fields up to 8 read as "0"; colours are whole numbers):
//   k,name,x,y                      named point (a first field starting with a digit or "."); the
//                                   first definition of a name wins; draws nothing
//   P,x,y,-,-,colour                point          B,x1,y1,x2,y2,colour       line
//   BN,name1,name2,colour           line between named points; BU/BD (…,colour,-,d) moved by ±d north
//   T,x,y,text,h,colour,font        text           TN,name,h,colour           the point's name
//   PN,name,kind,size,colour        point symbol (screen only): kind "T" known, others "R"
//   0RB,-,x,y,az,s,-,-,colour       line from (x, y) along azimuth az (d.mmss) for s
//   0RA,-,x,y,az,s,R,-,colour       arc from (x, y) with tangent az, length s, radius |R|; R > 0 right
//   0TA,-,x1,y1,x2,y2,α,-,colour    arc about (x1, y1) from (x2, y2) through α (d.mmss, + clockwise)
//   0RS,-,x,y,az,s,R1,R2,colour     transition curve from radius |R1| to |R2| (0 = straight), left
//                                   when either is negative; a polyline along the spiral
// Every line of the list, in order. Lines with fewer than 4 fields and unknown commands draw
// nothing without comment; a line that names an undefined point, has a number field that is not
// a number or a colour field that is not a whole number, or describes an impossible figure is
// reported and skipped.
TDrawing parseDrawCommands(const TStringList& lines);

// Azimuth (radians, clockwise from north) → drawing angle (radians, counter-clockwise from east),
// in [0, 2π).
double azimuthToDrawingAngle(double az);

// Steps of the polyline that stands for a transition curve: 1 m, at most 1000 steps.
double spiralDrawStep(double length);

}  // namespace orvik
