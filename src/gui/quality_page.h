// The page "质量控制" shared by the network windows.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "projects/networks/quality_report.h"
#include "shell/msg_lines.h"

namespace orvik::gui {

struct QualityPageHooks {
  // The figures of the window's last adjustment for the chosen settings and the pairs typed in
  // (empty figures when it has none).
  std::function<NetworkQuality(const QualityOptions&,
                               const std::vector<std::pair<std::string, std::string>>&)>
      compute;
  std::function<void(const MsgLines&)> show;  // to the message pane
  bool pairs = false;                         // plane networks: the pairs box and table
};
QWidget* buildQualityPage(const QualityPageHooks& hooks);

}  // namespace orvik::gui
