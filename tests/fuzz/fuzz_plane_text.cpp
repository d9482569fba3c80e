// Plane network observation text (.in2), read and adjusted by the engine.
#include "engine/plane_net_adjust.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = orvik::fuzz::textLines(data, size);
  if (!lines) return 0;
  orvik::TplaneNetAdjust net(*lines);
  net.adjust();
  net.outinfo();
  return 0;
}
