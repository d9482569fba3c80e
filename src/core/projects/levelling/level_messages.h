// Lines for the levelling window's message pane: the core commands return them instead of
// printing, the window colours them and the command line prints them.
#pragma once

#include <string>
#include <vector>

namespace orvik {

enum class MsgColor { Normal, Red, Green };

struct MsgLine {
  std::string text;
  MsgColor color = MsgColor::Normal;
};

using MsgLines = std::vector<MsgLine>;

inline void addMsg(MsgLines& out, std::string text, MsgColor c = MsgColor::Normal) {
  out.push_back(MsgLine{std::move(text), c});
}

}  // namespace orvik
