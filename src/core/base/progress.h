// How far a long computation has come, and the user's way to stop it: the desktop program shows a
// progress dialog with a cancel button, the command line a progress line on a terminal.
#pragma once

#include <string>

namespace orvik {

class Progress {
 public:
  virtual ~Progress() = default;
  // `done` of about `total` steps of `stage` (total 0: unknown). False: the user cancelled; the
  // computation stops as soon as it can and reports that it was cancelled.
  virtual bool step(const std::string& stage, int done, int total) = 0;
};

}  // namespace orvik
