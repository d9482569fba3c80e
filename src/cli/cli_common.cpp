#include "cli/cli_common.h"

#include <iostream>

#include "engine/text_helpers.h"
#include "shell/text_file.h"

namespace orvik::cli {

namespace {
int g_exitCode = kExitOk;
}

void setExitCode(int code) { g_exitCode = code; }
int exitCode() { return g_exitCode; }

std::vector<std::string> readObservationLines(const std::string& path) {
  std::vector<std::string> lines = readTextFile(path).lines;
  for (std::string& line : lines) line = stripComment(line);
  return lines;
}

void printLines(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) std::cout << l << '\n';
}

}  // namespace orvik::cli
