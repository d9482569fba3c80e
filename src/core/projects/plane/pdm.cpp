/*
 * Builds the field layouts of TPDM's eleven tables, one define function per table called once from
 * the constructor. Each adds typed, captioned fields with optional display and edit formats, and
 * usually a rounding list of field:digits pairs. The rest of TPDM chooses which tables a project
 * file stores, sizes the name columns of result tables, and answers coordinate cofactors from the
 * last adjustment.
 */
#include "projects/plane/pdm.h"

namespace orvik {

namespace {

// Float field whose display and edit formats default to empty.
FieldDef floatField(const char* name, const char* caption, const char* display = "", const char* edit = "") {
  return makeField(name, FieldType::Float, caption, display).withEdit(edit);
}

// ADO_Raw also holds the precision row (Ml, Md, Ma only) and known-point rows (coordinates in dist
// and direction, no aim), as obs_text reads and writes them.
void defineRaw(Table& t) {
  t.addField("num", FieldType::Integer, "序");
  t.addField(makeField("stn", FieldType::String, "测站名").withWidth(12));
  t.addField(makeField("aim", FieldType::String, "方向点").withWidth(12));
  t.addField(floatField("dist", "距离(m)", "### ### ###.######", "##########.####"));
  t.addField(floatField("direction", "方向值(dd.mmss)", "", "####.##########"));
  t.addField(floatField("azim", "方位(dd.mmss)", "", "####.######"));
  t.addField("Ml", FieldType::Float, "方向误差(\")");
  t.addField("Md", FieldType::Float, "距离误差(mm)");
  t.addField("Ma", FieldType::Float, "方位误差(\")");
  t.setRoundingList("dist:4;direction:6;azim:6;ml:2;md:1;ma:1");
}

// Forward and backward lengths, their reduced values, and a difference column; rounded to 4
// digits, the difference to 2.
void defineDistance(Table& t) {
  t.addField("this", FieldType::String, "测站");
  t.addField("that", FieldType::String, "目标");
  t.addField(floatField("forward", "往测(m)", "", "#####.####"));
  t.addField(floatField("backward", "返测(m)", "", "#####.####"));
  t.addField(floatField("forward_", "往测改化(m)", "", "#####.####"));
  t.addField(floatField("backward_", "返测改化(m)", "", "#####.####"));
  t.addField(floatField("ds", "较差(mm)", "", "####.####"));
  t.setRoundingList("forward:4;backward:4;forward_:4;backward_:4;ds:2");
}

// ADO_approxiatecoor, filled by loadAdjustedCoords and updated by importHeights and loadHeights
// through name and H.
void defineApprox(Table& t) {
  t.addField("name", FieldType::String, "点名");
  t.addField("X", FieldType::Float, "X(m)", "########.####");
  t.addField("Y", FieldType::Float, "Y(m)", "########.####");
  t.addField("H", FieldType::Float, "H(m)", "###.####");
  t.setRoundingList("X:4;Y:4;H:4");
}

// Field names here mix case (Azimuth, MS); the rounding list spells them in lower case.
void defineDA(Table& t) {
  t.addField("station", FieldType::String, "起点");
  t.addField("target", FieldType::String, "终点");
  t.addField(floatField("distance", "距离(m)", "", "######.####"));
  t.addField("MS", FieldType::Float, "距离误差(mm)");
  t.addField("Mk", FieldType::Integer, "相对精度(1/K)");
  t.addField(floatField("Azimuth", "方位(d.ms)", "", "####.-##-##.##"));
  t.addField("Ma", FieldType::Float, "方位误差(\")");
  t.addField("ppm", FieldType::Float, "ppm", "#.##");
  t.setRoundingList("distance:4;ms:1;mk:-2;azimuth:6;ma:1;ppm:2");
}

void defineDistAzim(Table& t) {
  // Both end points are required and 16 wide until setNameWidths resizes them.
  t.addField(makeField("this", FieldType::String, "起点").withWidth(16).withRequired());
  t.addField(makeField("that", FieldType::String, "终点").withWidth(16).withRequired());
  t.addField("distance", FieldType::Float, "距离(m)", "######.####");
  t.addField("azimuth", FieldType::Float, "方位(d.ms)", "####.-##-##.##");
  t.addField("Ms", FieldType::Float, "观测误差Ms(Ma)", "####.##");
  t.addField("Ps", FieldType::Float, "权", "#0.###");
  t.addField("Vs", FieldType::Float, "改正数Vs(Va)", "####.##");
  t.addField("Value", FieldType::Float, "平差值(m/d.ms)", "######.####");
  t.addField("accuracy", FieldType::Float, "精度(mm)", "####.##");
  t.addField("Relative_accuracy", FieldType::Float, "相对精度(1/K)", "### ####.#");
  t.setRoundingList("distance:4;azimuth:6;ms:1;ps:1;vs:1;value:6;accuracy:2;relative_accuracy:-2");
}

void defineDirection(Table& t) {
  t.addField(makeField("station", FieldType::String, "测站").withWidth(16).withRequired());
  t.addField(makeField("aim", FieldType::String, "方向点").withWidth(16).withRequired());
  t.addField("L", FieldType::Float, "方向值(d.ms)");
  t.addField("ML", FieldType::Float, "观测误差(\")", "###.##");
  t.addField("PL", FieldType::Float, "权", "###.###");
  t.addField("VL", FieldType::Float, "改正数(\")", "##0.##");
  t.addField("Value", FieldType::Float, "平差值(d.ms)", "##0.0000##");
  t.addField("accurace", FieldType::Float, "精度(\")", "##0.##");
  t.setRoundingList("L:6;ml:1;pl:1;Vl:2;value:6;accurace:2");
}

// name is the key; the loop adds five millimetre fields captioned by their own name plus "(mm)".
void definePoint(Table& t) {
  t.addField(makeField("name", FieldType::String, "点名").withKey().withRequired());
  t.addField(floatField("X", "X(m)", "### ### ##0.##0#", "#########.####"));
  t.addField(floatField("Y", "Y(m)", "### ### ##0.##0#", "#########.####"));
  for (const char* f : {"Mx", "My", "Mp", "E", "F"}) {
    t.addField(floatField(f, (std::string(f) + "(mm)").c_str(), "0.00", "###.###"));
  }
  t.addField(floatField("T", "T(d.ms)", "0.###0", "####.-##-##.##"));
  t.setRoundingList("x:4;y:4;mx:1;my:1;mp:1;e:1;f:1");
}

// Six float fields are captioned by their own names, all shown with four decimals.
void defineFree(Table& t) {
  t.addField(makeField("name", FieldType::String, "点名").withWidth(12));
  t.addField("pf", FieldType::Boolean, "拟稳点", "√;");
  for (const char* f : {"xd", "yd", "xf", "yf", "x", "y"}) t.addField(f, FieldType::Float, f, "0.0000");
  t.addField("dx", FieldType::Float, "dx(mm)", "0.00");
  t.addField("dy", FieldType::Float, "dy(mm)", "0.00");
  t.addField("N", FieldType::Float, "横向差(mm)", "0.00");
  t.addField("T", FieldType::Float, "纵向差(mm)", "0.00");
  t.setRoundingList("xd:4;yd:4;xf:4;yf:4;x:4;y:4;dx:2;dy:2;N:2;T:2");
}

// No rounding list is set for this table.
void defineCp3(Table& t) {
  t.addField(makeField("num", FieldType::Integer, "序").withWidth(4));
  t.addField("pntname", FieldType::String, "点名");
  t.addField("dx", FieldType::Float, "dx(mm)", "0.00");
  t.addField("dy", FieldType::Float, "dy(mm)", "0.00");
  t.addField("dp", FieldType::Float, "dp(mm)", "0.00");
  t.addField("cx", FieldType::Boolean, "合限", ";※");
}

void defineL(Table& t) {
  t.addField("stn", FieldType::String, "测站名");
  t.addField("aim", FieldType::String, "方向点");
  t.addField(floatField("direction", "方向值(dd.mmss)", "", "####.##########"));
  t.addField("v", FieldType::Float, "改化值(\")");
  t.addField("L", FieldType::Float, "方向改化值", "0.000000#");
  t.setRoundingList("direction:7;V:3;L:7");
}

// No rounding list is set for this table either.
void defineGyro(Table& t) {
  t.addField("pnt", FieldType::String, "测站点名");
  t.addField("Y", FieldType::Float, "测站Y坐标");
  t.addField("tagt", FieldType::String, "目标点");
  t.addField("T", FieldType::Float, "陀螺方位");
  t.addField("r", FieldType::Float, "子午线收敛角(\")", "####.##");
  t.addField("A", FieldType::Float, "坐标方位角", "####.######");
}

}  // namespace

// The tables already carry their names from member initialisers; here each gets its fields, once.
TPDM::TPDM() {
  defineRaw(ADO_Raw);
  defineDistance(ADO_distance);
  defineApprox(ADO_approxiatecoor);
  defineDA(ADO_DA);
  defineDistAzim(ADO_distazim);
  defineDirection(ADO_Direction);
  definePoint(ADO_point);
  defineFree(ADO_free);
  defineCp3(ADO_Cp3);
  defineL(ADO_L);
  defineGyro(ADO_tolodata);
}

// The order is the block order of a project file. ADO_Raw, ADO_distance, ADO_Cp3 and ADO_L are not
// saved.
std::vector<Table*> TPDM::adosToSave() {
  return {&ADO_point, &ADO_Direction, &ADO_distazim, &ADO_DA, &ADO_approxiatecoor, &ADO_free, &ADO_tolodata};
}

// E.g. maxpointlength 8 gives width 12 on seven name columns, those of ADO_point, ADO_Direction,
// ADO_distazim and ADO_DA.
void TPDM::setNameWidths(int maxpointlength) {
  const int w = maxpointlength + 4;
  ADO_point.field("name").width = w;
  ADO_Direction.field("station").width = w;
  ADO_Direction.field("aim").width = w;
  ADO_distazim.field("this").width = w;
  ADO_distazim.field("that").width = w;
  ADO_DA.field("station").width = w;
  ADO_DA.field("target").width = w;
}

// Valid indices run 0..2·sumunknownpoint-1: with 3 unknown points, 0..5, and 6 returns 0. Without
// a successful adjustment or a solver it returns 0. Adopted transformed cofactors take precedence
// over the solver's.
double PlaneNetState::coordinateCofactor(int i, int j) const {
  const int n = 2 * sumunknownpoint;
  if (!adjusted || !solver || i < 0 || j < 0 || i >= n || j >= n) return 0.0;
  return transformedCofactor ? transformedCofactor(i, j) : solver->cofactor(i, j);
}

}  // namespace orvik
