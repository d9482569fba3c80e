// GPS baseline reports and vector text: every extractor, the antenna-height correction of what it
// extracted, the transfer into the 3-D, 2-D and B/L vector tables and the baseline library.
#include "fuzz_input.h"
#include "projects/gps/baseline_import.h"
#include "projects/gps/gdm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = orvik::fuzz::textLines(data, size);
  if (!lines) return 0;
  orvik::BaselineImportSettings s;
  s.checkFixed = s.checkRdop = s.checkRatio = s.checkStdDev = true;
  s.tgoSessions = size % 2 == 0;
  int sessions = 0;
  orvik::ExtractionResult all = orvik::extractPinnacle(*lines, "f", "S1", s);
  all.append(orvik::extractLeica(*lines, "f", "S1", s));
  all.append(orvik::extractTrimble(*lines, "f", s));
  all.append(orvik::extractCosa(*lines, "f", s, sessions));
  const auto heights = orvik::readAntennaHeights(*lines);
  const auto instruments = orvik::readInstrumentLibrary(*lines);
  all.lines.insert(all.lines.end(), lines->begin(), lines->end());
  const orvik::AntennaCorrection corrected = orvik::correctAntennaHeights(all.lines, heights, instruments);
  orvik::TGPSDM dm;
  orvik::appendVectorLines(dm.ADO_vct, corrected.lines, "f", true);
  orvik::appendVectorLines(dm.ADO_vct, *lines, "f", false);
  orvik::appendPlaneVectors(dm, corrected.lines);
  orvik::appendBLHVectors(dm, *lines);
  orvik::TStringList library = *lines;
  orvik::updateVctLib(dm.ADO_vct, library, true);
  orvik::updateVctLib(dm.ADO_vct, library, false);
  dm.loadTextKnownCoordinates(*lines);
  dm.createEllipse(true);
  dm.netPrecision();
  return 0;
}
