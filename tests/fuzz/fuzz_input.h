// The fuzzers' input as the readers get it: decoded text split into lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/point_types.h"
#include "shell/text_file.h"

namespace orvik::fuzz {

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Lines of the input, or nothing when it is no text (the readers never see such input).
inline std::optional<TStringList> textLines(const std::uint8_t* data, std::size_t size) {
  try {
    return splitLines(decodeText(bytesOf(data, size), "fuzz").text);
  } catch (const TextFileError&) {
    return std::nullopt;
  }
}

}  // namespace orvik::fuzz
