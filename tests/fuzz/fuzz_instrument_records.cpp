// Instrument records through every converter, then the height-difference commands on the result.
#include "fuzz_input.h"
#include "projects/plane/instrument_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvik;
  ConversionOptions o;
  // The options follow the input's size, so that both sides of each are reached.
  o.fsdiWithHeights = o.pingchayiHeights = size % 2 == 0;
  o.tcasPlane = o.sucDropHeights = size % 3 != 0;
  o.pingchayiSetups = size % 5 == 0;
  for (InstrumentFormat f :
       {InstrumentFormat::Fsdi, InstrumentFormat::Tcas, InstrumentFormat::Pingchayi, InstrumentFormat::Suc}) {
    const ConversionResult r = convertBytes(f, fuzz::bytesOf(data, size), "fuzz", o);
    separateHeightDifferences(r.lines);
    extractForeBackHeights(r.lines);
    removeHeightLines(r.lines);
  }
  return 0;
}
