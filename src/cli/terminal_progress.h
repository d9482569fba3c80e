// A progress line on standard error, rewritten in place, when standard error is a terminal;
// nothing when it is a file or a pipe, so that logs stay clean.
#pragma once

#include "base/progress.h"

namespace orvik::cli {

class TerminalProgress : public Progress {
 public:
  TerminalProgress();
  ~TerminalProgress() override;
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  bool step(const std::string& stage, int done, int total) override;

 private:
  bool terminal_ = false;
  bool written_ = false;
};

}  // namespace orvik::cli
