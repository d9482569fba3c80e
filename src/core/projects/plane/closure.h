// Closure checks of a plane network before its adjustment: the figures of the network scan
// (connecting traverses between oriented known points, traverses to an unoriented known point,
// azimuth-only connections and closed loops), their coordinate, angle and relative closures with
// the tolerances, and the mean angle error all angle closures give.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/plane_network.h"
#include "projects/plane/pdm.h"
#include "projects/plane/plane_options.h"
#include "shell/msg_lines.h"

namespace orvik {

// One line of the closure list ("项" is its position). Empty texts are columns the figure does
// not fill.
struct ClosureLine {
  std::string type;      // "类型": figure type, its angle count and the mark
  std::string fx, fy;    // "fx(m)", "fy(m)": closure, comparison, tolerance
  std::string fa;        // fa("): angle closure, comparison, tolerance
  std::string length;    // "长度(m)"
  std::string relative;  // "相对精度"
  std::string route;     // "环路": point names joined by commas
};

// The mean angle error of the listed angle closures.
struct AngleClosureError {
  int loops = 0;        // lines whose type contains "闭合"
  int connections = 0;  // the other lines with an angle closure
  double m = 0;         // seconds; valid when loops + connections > 0
  std::string caption;  // "由…闭合差计算的测角中误差(\")="
  // "<" or ">" and the chosen grade's angle precision; empty when no grade is chosen.
  std::string comparison;
  bool withinGrade = true;
};

struct FigureClosures {
  std::vector<ClosureLine> lines;
  AngleClosureError angleError;
};

// The network scan of text (which is not changed), as the closure and reduction commands take
// it: quiet, distances from both ends kept apart, the window's working state left as it was.
// Complaints about the text go to out.
PlaneNetState scanNetworkQuietly(TPDM& dm, const TStringList& text, const PlaneOptions& o, MsgLines& out);

// "&R搜索": loops when "闭合环" (srchConnection) is checked, then the traverses, the traverses to
// unoriented known points and the azimuth connections when "附合导线" (srchLoop) is checked.
FigureClosures searchClosures(const PlaneNetwork& net, const PlaneOptions& o);

// A loop named by the user (the names of the loop box, up to a repetition of the first): its list
// line, appended to lines. False with the message when a name is not a network point ("环点名错误!")
// or the loop cannot be evaluated.
// The points a loop may go on to from `name`: its distance targets, then its direction targets not
// yet listed; none for a name that is no network point.
std::optional<TStringList> loopNeighbours(const PlaneNetwork& net, const std::string& name);
bool namedLoopClosure(const PlaneNetwork& net, const TStringList& names, const PlaneOptions& o,
                      std::vector<ClosureLine>& lines, std::string& message);

// The mean angle error of all lines with an angle closure, against the angle precision of the
// chosen grade (PlaneOptions::prePrecision).
AngleClosureError angleClosureError(const std::vector<ClosureLine>& lines, const PlaneOptions& o);

// One figure of the list as text: its number, type and closures, then "环线:" and its points.
TStringList closureLineText(std::size_t number, const ClosureLine& line);
// The list as text: two lines per figure, an empty line, then the mean angle error.
TStringList closureListText(const std::vector<ClosureLine>& lines, const AngleClosureError& e);

// The command "闭合差": the scan, the search, the list as text and "闭合环搜索完毕,闭合差计算完成!"; a
// network without figures says so in red.
MsgLines closureCommand(TPDM& dm, const TStringList& text, const PlaneOptions& o,
                        FigureClosures* result = nullptr);

class PlaneProject;
// The command line's "closure", "reduce-distances" (load, reduce, write back), "reduce-directions"
// (load from the text, reduce, write back) and "gyro". False when command is none of them; ok
// tells whether it ran without a complaint.
bool runFieldCheckCommand(PlaneProject& p, const std::string& command, MsgLines& out, bool& ok);

}  // namespace orvik
