/*
 * Guards whole-file reads with a size limit and reads a regular file whole into a string, or
 * yields nothing.
 */
#include "shell/temp_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace orvik {

namespace fs = std::filesystem;

std::string inputFileTooLarge(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // A size that cannot be read counts as not too large, and the read itself then fails. Sizes are
  // shown in whole MB, rounded down.
  if (ec || size <= kMaxInputFileBytes) return "";
  return path + ": 文件太大(" + std::to_string(size >> 20) + "MB,上限" +
         std::to_string(kMaxInputFileBytes >> 20) + "MB),无法读取";
}

std::optional<std::string> readBinaryFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || !inputFileTooLarge(path).empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

}  // namespace orvik
