// Digital level records (the instrument's "|"-separated lines) into levelling lines.
#include "fuzz_input.h"
#include "projects/levelling/level_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = orvik::fuzz::textLines(data, size);
  if (!lines) return 0;
  orvik::MsgLines messages;
  const auto levelLines = orvik::readLevelLines(*lines, &messages, "fuzz");
  orvik::levelLinesToText(levelLines, size % 2 == 0);
  return 0;
}
