// Plane network observation text (.in2), read and adjusted by the engine and by the window's path
// (network scan, approximate coordinates with their process lines, adjustment, result tables,
// sides), also robustly.
#include "engine/plane_net_adjust.h"
#include "fuzz_input.h"
#include "projects/networks/network_reports.h"
#include "projects/plane/window_adjust.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = orvik::fuzz::textLines(data, size);
  if (!lines) return 0;
  orvik::TplaneNetAdjust net(*lines);
  net.adjust();
  networkReport(net);

  for (const bool robust : {false, true}) {
    orvik::TPDM dm;
    orvik::TStringList text = *lines;
    orvik::PlaneOptions o;
    o.robust = robust;
    o.showProcess = robust;  // the process lines once
    orvik::MsgLines out;
    std::string info;
    orvik::adjustNetPath(dm, text, o, nullptr, out, info);
  }
  return 0;
}
