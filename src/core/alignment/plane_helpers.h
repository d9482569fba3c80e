// Small plane-geometry helpers of the road, tunnel and screen-map code (x north, y east).
#pragma once

#include "alignment/curve_elements.h"

namespace orvik {

// Area of a circular segment of central angle theta and radius R.
double segmentArea(double theta, double R);
// Signed area, positive when the polygon turns from the x axis towards the y axis.
double polygonArea(const coor2s& points);
// Foot of the perpendicular from P on the line through (line.x, line.y) with azimuth line.b.
coor_2 footPoint(coor_2 P, tPointBear line);
// +1 when P lies right of the directed line, −1 left, 0 on it.
int sideOf(tPointBear line, coor_2 P);
// P lies in the box spanned by the corners A and B, boundaries included.
bool pntInRect(coor_2 A, coor_2 B, coor_2 P);
// Whether the segment P1–P2, an arc, or an element meets the box A–B. They never report a miss
// for an element that is visible; a near miss may count as a hit.
bool segInRect(coor_2 A, coor_2 B, coor_2 P1, coor_2 P2);
bool arcInRect(coor_2 A, coor_2 B, tPointBear start, TValueSign kLR, double R, double length);
bool crvInRect(coor_2 A, coor_2 B, const TCurveUnit& u);

}  // namespace orvik
