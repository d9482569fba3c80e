// Lines for a project window's message pane: the core commands return them instead of
// printing, the window colours them and the command line prints them.
#pragma once

#include <string>
#include <vector>

namespace orvik {

enum class MsgColor { Normal, Red, Green, Blue };

struct MsgLine {
  std::string text;
  MsgColor color = MsgColor::Normal;
  bool alarm = false;  // the window beeps when it shows the line
};

using MsgLines = std::vector<MsgLine>;

inline void addMsg(MsgLines& out, std::string text, MsgColor c = MsgColor::Normal) {
  MsgLine l;
  l.text = std::move(text);
  l.color = c;
  out.push_back(std::move(l));
}

// A line the window shows with a beep.
inline void addAlarm(MsgLines& out, std::string text, MsgColor c = MsgColor::Normal) {
  addMsg(out, std::move(text), c);
  out.back().alarm = true;
}

// What a window shows when a project file does not open: its headline in red, then the reason
// naming the file. Returns false, the result of the failed opening.
inline bool addOpenFailure(MsgLines& out, const std::string& headline, const std::string& file,
                           const std::string& why) {
  addMsg(out, headline, MsgColor::Red);
  addMsg(out, why.rfind(file, 0) == 0 ? why : file + ": " + why, MsgColor::Red);
  return false;
}

}  // namespace orvik
