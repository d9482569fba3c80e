// The road window's commands without the window, for the window's buttons and menu and for
// `orvik-cli run FILE.rd COMMAND`: conversion of the alignment, chain breaks, the coordinate table
// and the grade table. The window and the command line both call these; neither computes itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "projects/road/road_alignment.h"
#include "projects/road/road_profile.h"

#include "projects/road/road_drawing.h"
#include "projects/road/road_project.h"
#include "projects/road/road_stakes.h"
#include "shell/msg_lines.h"

namespace orvik {

// What "添加计算" of the page "逐桩坐标" reads from its controls.
struct StakeRequest {
  std::string fromText;  // "从里程：", stationing text; empty = the start of the line
  std::string toText;    // "到里程：", empty = the end of the line
  StakeOptions options;  // step, offset, the ticks; from and to are filled from the texts
};

// The commands by their command-line names (the window's captions in brackets):
// "convert" (转换), "recalc" (重新计算积木中线), "chain" (断链推算), "stakes" (添加计算),
// "coordinates" (计算坐标), "inverse" (反算), "heights" (计算高程). `heights` of the stake
// request also decides whether "coordinates" fills H. ok is false when the command could not run
// or a row was left out; an unknown command gives a red line.
MsgLines runRoadCommand(RoadProject& p, const std::string& command, const StakeRequest& stakes,
                        bool* ok = nullptr);

// The element table as geometry (converted first when not yet done); nothing, with the reason in
// red, when it cannot give points.
std::optional<RoadAlignment> alignmentOf(RoadProject& p, MsgLines& out);
// The grade table's profile, computed; nothing after a red line, empty without rows.
std::optional<VerticalProfile> profileOf(RoadProject& p, MsgLines& out);

// Whether any line is red; more lines appended to out.
bool anyRedLine(const MsgLines& lines);
void appendLines(MsgLines& out, const MsgLines& more);

// The command-line names in the order above.
const std::vector<std::string>& roadCommandNames();

// "CAD绘图": the road drawing as a DXF file (written through a temporary file); ok false, with the
// reason in red, when there is nothing to draw or the file cannot be written.
MsgLines writeRoadDrawing(RoadProject& p, const std::string& path, bool* ok = nullptr,
                          const RoadCadOptions& options = {});

// "计算高程": every grade row's continuous chainage from its stationing text (chain names ignored
// as "忽略断后链名" says), then grades and vertical curves written back to the grade table.
MsgLines computeProfile(RoadProject& p, bool* ok = nullptr);

}  // namespace orvik
