// Levelling observation text (.in1): the engine's reader and adjustment, and the project's import,
// table adjustment and closures.
#include "engine/level_net_adjust.h"
#include "fuzz_input.h"
#include "projects/levelling/closure.h"
#include "projects/networks/network_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = orvik::fuzz::textLines(data, size);
  if (!lines) return 0;
  orvik::TlevelNetAdjust net(*lines);
  net.adjust();
  networkReport(net);
  orvik::THDM dm;
  dm.readDataFromIn1ToDataset(*lines, size % 2 == 0, "fuzz");
  orvik::LevelOptions o;
  orvik::adjustNet(dm, o);
  orvik::LevelTree tree;
  orvik::chkLoopClosure(dm, o, tree);
  return 0;
}
