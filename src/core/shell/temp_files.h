// Unique temporary names and whole-file writes that never leave a half-written file behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/safe_save.h"

namespace orvik {

// Input files larger than this are refused with a message rather than read into memory: no
// observation text or project comes near it, and a computation on such input would run out.
inline constexpr std::uintmax_t kMaxInputFileBytes = std::uintmax_t{512} << 20;
// "" when path may be read whole, otherwise the message naming it and its size.
std::string inputFileTooLarge(const std::string& path);

// The whole file; nothing when it cannot be read (missing, a folder, unreadable, too large).
std::optional<std::string> readBinaryFile(const std::string& path);

}  // namespace orvik
