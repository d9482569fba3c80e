// Alignments for batch work: an intersection-point list in CSV ("name,x,y,R,Ls1,Ls2") or a ".rd"
// project, read into a road project and converted into its element table.
#pragma once

#include <string>
#include <vector>

#include "base/point_types.h"
#include "projects/road/road_project.h"
#include "shell/msg_lines.h"

namespace orvik {

struct IntersectionPoint {
  std::string name;
  double x = 0.0;
  double y = 0.0;
  double R = 0.0;    // curve radius (interior points)
  double Ls1 = 0.0;  // entry spiral length, 0 for none
  double Ls2 = 0.0;  // exit spiral length, 0 for none
};

// The rows of the CSV: first the start point, last the end point, interior rows with R > 0 and
// spiral lengths ≥ 0. Every fault is one red line "source:line: reason"; false when any.
bool readIntersectionCsv(const TStringList& lines, const std::string& source,
                         std::vector<IntersectionPoint>& out, MsgLines& errors);
// Fills the table of the method: the highway table (curves solved exactly, the default for batch
// work) or the intersection-point table (classic tangent formulas; row 1's R holds the start
// chainage).
void setIntersectionPoints(TroadDM& dm, const std::vector<IntersectionPoint>& points, double startChainage,
                           CenterLineDef method = CenterLineDef::highway);
// Reads a ".rd" project or an intersection-point CSV (UTF-8 or GBK) and converts it into the
// element table. The input's faults and the conversion's checks are red lines; false when any.
bool loadAlignmentSource(const std::string& path, double startChainage, RoadProject& prj, MsgLines& out);

}  // namespace orvik
