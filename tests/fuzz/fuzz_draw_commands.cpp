// Drawing commands (.tm) into a DXF drawing.
#include "fuzz_input.h"
#include "graphics/dxf_export.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = orvik::fuzz::textLines(data, size);
  if (!lines) return 0;
  orvik::drawCommandsToDxf(*lines, "0");
  return 0;
}
