// The levelling project's report ("输出报告") as a document of its own: title, project, the options
// used, the tables of heights, closures and pairs with their verdicts, and the statistics of the
// adjustment.
#pragma once

#include <string>

#include "projects/levelling/level_project.h"
#include "shell/docx_writer.h"
#include "shell/msg_lines.h"

namespace orvik {

// The report of project p after its adjustment, whose message lines are adjustment. The closures
// are computed for the report on a copy, so the project's tree and tables stay as they are.
// projectName names the project in the report ("未保存的新项目" when empty); when is the time
// written under the title.
DocxContent levelReport(const LevelProject& p, const MsgLines& adjustment, const std::string& projectName,
                        const std::string& when);

// Where the report of a project goes by default: beside the project file, named after it.
std::string levelReportFileName(const std::string& projectFile);

}  // namespace orvik
