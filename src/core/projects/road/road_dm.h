// TroadDM, the road centre-line project's data: the three ways of entering the horizontal
// alignment (intersection points, highway intersection points, chained elements), the element
// table every computation works on, the chain breaks, the grade table and the stake table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "alignment/curve_elements.h"
#include "base/point_types.h"
#include "shell/msg_lines.h"
#include "shell/table.h"

namespace orvik {

// Stationing text: an optional chain name ending in "K", then metres, with or without one "+".
struct ParsedChainage {
  std::string name;  // up to and including the last "K" (at most 5 characters)
  double value = 0.0;
};
ParsedChainage parseChainage(std::string_view text);
// The chain name followed by the metres with 4 decimals.
std::string formatChainage(const std::string& name, double metres);

// Continuous chainage of a stationing text over a chain table; −1 when no chain holds it (or,
// names compared, no chain of that name does).
double innerChainage(const Table& chains, std::string_view text, bool ignoreNames);
// Stationing text of a continuous chainage.
std::string outerChainage(const Table& chains, double x);

// Which table the element table came from.
enum class CenterLineDef { elements = 0, intersectionPoints = 1, highway = 2 };

class TroadDM {
 public:
  TroadDM();

  Table ADO_i{"ADO_i", "纵坡表"};
  Table ado_RoadJD{"ado_RoadJD", "交点法定义表"};
  Table ado_roadcal{"ado_roadcal", "交点法计算表"};
  Table ADO_hwjd{"ADO_hwjd", "公路交点法定义表"};
  Table ado_elm{"ado_elm", "积木法定义表"};
  Table ADO_Roadtl{"ADO_Roadtl", "逐桩表"};
  Table ADO_CHNdef{"ADO_CHNdef", "断链表"};

  CenterLineDef CenterLineDefType = CenterLineDef::elements;
  bool workCalculated = false;  // ado_roadcal is current
  bool elemented = false;       // the element table has been produced
  tPointBear calFirstPnt;       // ends of the tangent polygon for drawing
  tPointBear callastPnt;
  coor_2 inerChainageRange;

  // --- intersection-point method ---
  void buildJDCalTable();
  void calJDAngles();
  void calJDCurves();
  void calJDChainages();
  void jdToElements();

  // --- highway intersection-point method ---
  void calHwjd(bool autoA);
  void hwjdToElements();

  // Spiral angles and lengths, arc lengths, then points, azimuths, chainages and control point
  // names of the element table.
  void recalcElements(bool setCoordinates, bool writeAngles);
  // Converts the chosen input table into the element table and recomputes it. The checks of the
  // input come back as red lines; the element table is still produced where it can be.
  MsgLines transform_elmDef(CenterLineDef source, bool ignoreNames);

  // Checks the curve groups of the intersection-point table: radius, spirals that turn more than
  // the JD, curves that overlap their neighbours, coincident points.
  MsgLines checkJDCurves();
  MsgLines checkHwjdCurves();

  // --- chainage ---
  coor_2 prepairCHNDef();
  double chainageIner(std::string_view chn, bool ignorCap) const {
    return innerChainage(ADO_CHNdef, chn, ignorCap);
  }
  std::string chainageOuter(double chn) const { return outerChainage(ADO_CHNdef, chn); }
  // −1 before the first row, 0 inside, 1 beyond the end (element table when plane, else grades).
  int chnValid(double inerChn, bool plane) const;
  // "断链推算": completes the chain table, then the grade table's continuous chainages and the
  // element table's stationing texts.
  void chnStack();

  // The element row as an element record.
  TCurveUnit rowToUnit(std::size_t row) const;
  // "左" −1, anything else +1; an empty LR inherits the nearest earlier one.
  int turnOfRow(std::size_t row) const;

  // The six stored tables in file order.
  std::vector<Table*> adosToSave();
};

// An azimuth in radians brought into [0, 2π).
double oneTurn(double a);

// Control-point letter of an element kind: Z straight, Y arc, H spiral.
const char* controlLetter(Tcurvetype t);

}  // namespace orvik
