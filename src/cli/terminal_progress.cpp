/*
 * Writes progress only when standard error is a terminal, using a carriage return and erase-line
 * so that each step overwrites the last. The destructor erases the line if anything was written.
 */
#include "cli/terminal_progress.h"

#include <unistd.h>

#include <iostream>

namespace orvik::cli {

TerminalProgress::TerminalProgress() : terminal_(isatty(STDERR_FILENO) != 0) {}

TerminalProgress::~TerminalProgress() {
  if (written_) std::cerr << "\r\033[K" << std::flush;
}

bool TerminalProgress::step(const std::string& stage, int done, int total) {
  if (!terminal_) return true;
  std::cerr << "\r\033[K" << stage << ' ' << done;
  if (total > 0) std::cerr << '/' << total;
  std::cerr << std::flush;
  written_ = true;
  return true;  // Ctrl-C stops the program
}

}  // namespace orvik::cli
