/*
 * Maps a clicked cell of the road tables to a hint string and sets the captions of two columns.
 * roadGridHint picks one helper by the table's stored name. Each helper first handles the fields
 * whose hint depends on whether the row is the first or the last, then falls back to a
 * field-to-text map through lookup. The grade functions share one three-entry display table, used
 * both for the column caption and for the scaled copy that the grid shows.
 */
#include "projects/road/road_hints.h"

#include <map>
#include <utility>

namespace orvik {

namespace {

constexpr const char* kComputed = "不用输入，程序自动计算";
constexpr const char* kChainComputed = "断链长度、连续里程、后链长度不用输入，程序自动计算";

using Hints = std::map<std::string, std::string>;

// Returns fallback when the field has no entry, so a table whose computed columns all share one
// hint passes that hint here instead of listing every column.
std::string lookup(const Hints& hints, const std::string& field, const std::string& fallback = "") {
  const auto it = hints.find(field);
  return it == hints.end() ? fallback : it->second;
}

std::string intersectionHint(const std::string& f, bool first, bool last) {
  // In this table the first row's R column holds the start chainage, not a radius. In a one-row
  // table first is tested before last, so first wins.
  if (f == "R") return first ? "首行输入起点的里程" : last ? "终点不用输入" : "输入曲线半径";
  if (f == "L1") return first || last ? "起终点不用输入" : "输入缓和曲线长";
  if (f == "L2")
    return first || last ? "起终点不用输入" : "输入第二缓和曲线长,如果与第一缓曲等长可以不用输入,为0时输入0";
  return lookup({{"jdName", "输入交点名称"}, {"X", "输入交点坐标X"}, {"Y", "输入交点坐标Y"}}, f);
}

std::string elementHint(const std::string& f, bool first) {
  // Gives, for example, "X:输入起点坐标" on the first row and "X:" followed by the computed notice on
  // every later row.
  if (f == "X" || f == "Y") return f + ":" + (first ? "输入起点坐标" : kComputed);
  if (f == "b") return first ? "输入起点处的切线方位" : kComputed;
  if (f == "chnOuter") return first ? "输入起点处的里程" : kComputed;
  return lookup({{"crvname", "输入这段曲线的名称，可以不用输入"},
                 {"Tp", kComputed},
                 {"R", "输入曲线起点处的半径，直线处的半径为0"},
                 {"S", "输入该段曲线的长度"},
                 {"linetype", "下拉选择 直线/圆曲/缓曲"},
                 {"LR", "下拉选择 左/右，不输入表示与上段相同"},
                 {"angle", "输入该段曲线的转角(度.分秒)，如果输入了曲线长则被忽略"}},
                f);
}

std::string highwayHint(const std::string& f) {
  return lookup({{"JDname", "输入交点名"},
                 {"JDX", "输入交点坐标X或北坐标N"},
                 {"JDY", "输入交点坐标Y或东坐标E"},
                 {"JDCOuter", "只需要输入起点的里程桩号（第一行），其余的交点桩号不用输入(自动计算)"},
                 {"R", "输入曲线半径R"},
                 {"LS1", "输入第一段回旋曲线长度"},
                 {"LS2", "输入第二段回旋曲线长度"},
                 {"A1", "输入第一段回旋曲线参数,若为完整回旋曲线可以不输入"},
                 {"A2", "输入第二段回旋曲线参数,若为完整回旋曲线可以不输入"}},
                f, kComputed);
}

std::string chainHint(const std::string& f, bool first) {
  // Only the first row's kin is entered; on later rows kin has no map entry, so it gets the
  // chain-computed fallback.
  if (f == "kin" && first) return "输入起点的连续里程,与起点的断后里程可以不同";
  return lookup({{"num", "输入断链桩序号表示先后顺序（如起点为1）"},
                 {"K1", "输入断链前的里程"},
                 {"K2", "输入断链后的里程"},
                 {"K2C", "输入断链后的链名称，如DK"}},
                f, kChainComputed);
}

std::string gradeHint(const std::string& f, bool first, bool last) {
  if (f == "R")
    return first ? "起点不用输入竖曲线半径" : last ? " 终点不用输入竖曲线半径" : "输入竖曲线半径（m）";
  return lookup({{"chnOuter", "输入变坡点里程(比如DK123456.000)"}, {"Height", "输入变坡点高程（m）"}}, f,
                "坡度、坡长、di不用输入，程序自动计算");
}

std::string stakeHint(const std::string& f) {
  return lookup({{"chainage", "计算或反算出的逐桩细部点里程桩号"},
                 {"e", "要计算或反算出的点距线路中心的法向距离，右侧为正，对高程计算无效"},
                 {"X", "计算出的或需要反算的坐标X"},
                 {"Y", "计算出的或需要反算的坐标Y"},
                 {"H", "计算出的逐桩高程"}},
                f);
}

}  // namespace

std::string roadGridHint(const Table& t, const std::string& field, std::size_t row) {
  const std::string& name = t.name();
  // The order column is the same in every grid, except the chain table's, which numbers breaks.
  if (field == "num" && name != "ADO_CHNdef") return "序：用数字大小来调整各行记录的先后顺序";
  // The rowCount guard keeps an empty table from ever marking a row as last.
  const bool first = row == 0, last = t.rowCount() > 0 && row + 1 == t.rowCount();
  if (name == "ado_RoadJD") return intersectionHint(field, first, last);
  if (name == "ado_elm") return elementHint(field, first);
  if (name == "ADO_hwjd") return highwayHint(field);
  if (name == "ADO_CHNdef") return chainHint(field, first);
  if (name == "ADO_i") return gradeHint(field, first, last);
  if (name == "ADO_Roadtl") return stakeHint(field);
  return "";
}

void setStakeHeightCaption(TroadDM& dm, bool heights) {
  dm.ADO_Roadtl.field("H").caption = heights ? "H" : "切线方位(dms)";
}

GradeDisplay gradeDisplay(int slopeType) {
  static const GradeDisplay kinds[] = {{"坡度", 1.0, 5}, {"坡度:％", 100.0, 4}, {"坡度:‰", 1000.0, 3}};
  // A slopeType of 1 or 2 picks percent or per mille; any other value, negative ones included,
  // reads index 0, so the array is never indexed out of range.
  return kinds[slopeType == 1 || slopeType == 2 ? slopeType : 0];
}

void setGradeDisplay(TroadDM& dm, int slopeType) {
  dm.ADO_i.field("i").caption = gradeDisplay(slopeType).caption;
}

Table shownGradeTable(const Table& ADO_i, int slopeType) {
  const GradeDisplay d = gradeDisplay(slopeType);
  // Works on a copy, so the stored ratios in ADO_i stay unscaled.
  Table t = ADO_i;
  FieldDef& f = t.field("i");
  f.caption = d.caption;
  // With 3 decimals this builds "0.000".
  f.displayFormat = "0." + std::string(static_cast<std::size_t>(d.decimals), '0');
  for (std::size_t r = 0; r < t.rowCount(); ++r)
    if (const auto v = t.asFloat(r, "i")) t.setValue(r, "i", *v * d.scale);
  return t;
}

}  // namespace orvik
