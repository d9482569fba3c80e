// Shared pieces of the orvik-cli commands.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace orvik::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 2;  // bad input, or a computation that did not succeed

// The exit status the command that ran has chosen.
void setExitCode(int code);
int exitCode();

// Reads an observation text file (UTF-8 or GBK) and removes "//" comments; one entry per line
// of the file, so that index + 1 is the file's line number. Throws orvik::TextFileError.
std::vector<std::string> readObservationLines(const std::string& path);

void printLines(const std::vector<std::string>& lines);

void registerAdjustLevel(CLI::App& adjust);
void registerAdjustPlane(CLI::App& adjust);

}  // namespace orvik::cli
