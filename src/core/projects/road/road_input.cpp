/*
 * Reads intersection points from CSV text, writes them into an intersection table and loads an
 * alignment from either a project file or such a CSV. readIntersectionCsv collects the rows and
 * adds a red message for each fault. setIntersectionPoints fills the table and marks the work as
 * not calculated. loadAlignmentSource chains the two, converts the result to elements with the
 * highway definition and judges success by whether any red message appeared since it began.
 */
#include "projects/road/road_input.h"

#include <cmath>

#include "base/input_check.h"
#include "base/text_helpers.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// The extension test ignores case; a path shorter than three characters never counts as a project
// file.
bool endsWithRd(const std::string& path) {
  return path.size() >= 3 && upperCase(path.substr(path.size() - 3)) == ".RD";
}

}  // namespace

bool readIntersectionCsv(const TStringList& lines, const std::string& source,
                         std::vector<IntersectionPoint>& out, MsgLines& errors) {
  // Faults are counted from this size, so messages already in the list don't fail this file.
  const std::size_t before = errors.size();
  auto fault = [&](std::size_t line, const std::string& why) {
    addMsg(errors, source + ":" + std::to_string(line) + ": " + why, MsgColor::Red);
  };
  std::vector<std::size_t> lineOf;
  bool header = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string text = trim(stripComment(normaliseInputLine(lines[i])));
    // Blank lines, lines emptied by comment stripping and lines starting with '#' are skipped,
    // before the header as well.
    if (text.empty() || text[0] == '#') continue;
    const TStringList f = splitTrimmed(text, ",");
    // The first remaining line must be the header. A wrong header stops reading at once, because
    // every column would be misread.
    if (!header) {
      if (f.size() < 6 || !sameText(f[0], "name") || !sameText(f[1], "x") || !sameText(f[2], "y") ||
          !sameText(f[3], "R") || !sameText(f[4], "Ls1") || !sameText(f[5], "Ls2")) {
        fault(i + 1, "表头应为 name,x,y,R,Ls1,Ls2");
        return false;
      }
      header = true;
      continue;
    }
    // A short row is reported and skipped, but reading goes on so that all bad rows are listed in
    // one pass.
    if (f.size() < 3) {
      fault(i + 1, "字段太少（至少需要 name,x,y）");
      continue;
    }
    IntersectionPoint p;
    p.name = f[0];
    bool ok = true;
    // An empty optional field leaves the member as p was built. A non-numeric or out-of-range
    // value marks the row bad, and the other fields are still checked.
    auto number = [&](std::size_t k, const char* what, double& v, bool optional) {
      if (k >= f.size() || f[k].empty()) {
        if (!optional) {
          fault(i + 1, std::string(what) + "不能为空");
          ok = false;
        }
        return;
      }
      const std::optional<double> x = parseFloat(f[k]);
      if (!x) {
        fault(i + 1, std::string(what) + "不是数值: \"" + f[k] + "\"");
        ok = false;
      } else if (const std::string why = checkCoordinate(what, *x); !why.empty()) {
        fault(i + 1, why);
        ok = false;
      } else {
        v = *x;
      }
    };
    number(1, "x", p.x, false);
    number(2, "y", p.y, false);
    number(3, "R", p.R, true);
    number(4, "Ls1", p.Ls1, true);
    number(5, "Ls2", p.Ls2, true);
    // A row with any bad field is dropped. lineOf stays parallel to out, so the later checks can
    // report the source line.
    if (!ok) continue;
    out.push_back(p);
    lineOf.push_back(i + 1);
  }
  if (!header) {
    addMsg(errors, source + ": 没有数据（表头应为 name,x,y,R,Ls1,Ls2）", MsgColor::Red);
    return false;
  }
  // This message is added only when no earlier fault exists, so a file whose rows all failed
  // reports those faults instead.
  if (out.size() < 2 && errors.size() == before) {
    addMsg(errors, source + ": 至少需要起点和终点两行", MsgColor::Red);
    return false;
  }
  // Only inner rows are curve vertices. With four rows, rows 1 and 2 need R > 0, and the negated
  // test rejects zero and negative values.
  for (std::size_t k = 1; k + 1 < out.size(); ++k) {
    if (!(out[k].R > 0.0)) fault(lineOf[k], "交点" + out[k].name + "的曲线半径R必须大于0");
    if (out[k].Ls1 < 0.0 || out[k].Ls2 < 0.0) fault(lineOf[k], "交点" + out[k].name + "的缓和曲线长不能为负");
  }
  // With one row both indices are 0, so that row is checked twice. With no rows, size()-1 wraps
  // around and the k < size() test skips it.
  for (std::size_t k : {std::size_t{0}, out.size() - 1})
    if (k < out.size() && (out[k].R != 0.0 || out[k].Ls1 != 0.0 || out[k].Ls2 != 0.0))
      fault(lineOf[k], "起点和终点的R、Ls1、Ls2应为空");
  // Range faults found after the loop also fail the read, even though out already holds those
  // rows.
  return errors.size() == before;
}

void setIntersectionPoints(TroadDM& dm, const std::vector<IntersectionPoint>& points, double startChainage,
                           CenterLineDef method) {
  const bool highway = method == CenterLineDef::highway;
  Table& t = highway ? dm.ADO_hwjd : dm.ado_RoadJD;
  t.clear();
  for (std::size_t k = 0; k < points.size(); ++k) {
    const IntersectionPoint& p = points[k];
    const std::size_t r = t.append();
    t.setValue(r, "num", static_cast<long long>(k + 1));
    t.setValue(r, highway ? "JDname" : "jdName", p.name);
    t.setValue(r, highway ? "JDX" : "X", p.x);
    t.setValue(r, highway ? "JDY" : "Y", p.y);
    // The first row holds the start chainage: as text with four decimals in the highway table, and
    // as the R value in the other table, as its hint says. The last row gets no curve values.
    if (k == 0) {
      if (highway)
        t.setValue(r, "JDCOuter", fmtFixed(startChainage, 4));
      else
        t.setValue(r, "R", startChainage);
    } else if (k + 1 < points.size()) {
      t.setValue(r, "R", p.R);
      t.setValue(r, highway ? "LS1" : "L1", p.Ls1);
      t.setValue(r, highway ? "LS2" : "L2", p.Ls2);
    }
  }
  // Results are marked stale so they are recomputed before use.
  dm.workCalculated = false;
}

bool loadAlignmentSource(const std::string& path, double startChainage, RoadProject& prj, MsgLines& out) {
  const std::size_t before = out.size();
  if (endsWithRd(path)) {
    // A project file replaces the loaded project, and startChainage is not used on this path.
    if (!prj.openPrjFile(path, out)) return false;
  } else {
    TStringList lines;
    try {
      lines = readTextFile(path).lines;
    } catch (const std::exception& e) {
      addMsg(out, e.what(), MsgColor::Red);
      return false;
    }
    std::vector<IntersectionPoint> points;
    if (!readIntersectionCsv(lines, path, points, out)) return false;
    setIntersectionPoints(prj.dm, points, startChainage);
    MsgLines checks = prj.dm.transform_elmDef(CenterLineDef::highway, prj.options.ignoreDKPrix);
    // Conversion messages get the path as a prefix, so they read like the CSV's own faults.
    for (MsgLine& m : checks) m.text = path + ": " + m.text;
    out.insert(out.end(), checks.begin(), checks.end());
    prj.dm.chnStack();
  }
  // Any red message fails the load, whether it came from reading or from conversion; messages in
  // other colours don't.
  for (std::size_t k = before; k < out.size(); ++k)
    if (out[k].color == MsgColor::Red) return false;
  return true;
}

}  // namespace orvik
