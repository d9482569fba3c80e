// GPS vector files: 3-D (.vct with X, Y, Z) and 2-D (B, L in d.mmss), read and adjusted.
#include "engine/gps_net_adjust.h"
#include "fuzz_input.h"
#include "projects/networks/network_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = orvik::fuzz::textLines(data, size);
  if (!lines) return 0;
  orvik::GpsNetwork3D net3(*lines);
  net3.adjust();
  networkReport(net3);
  orvik::GpsNetwork2D net2(*lines);
  net2.adjust();
  networkReport(net2);
  return 0;
}
