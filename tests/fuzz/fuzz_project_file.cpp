// Project files (.htr): the container's blocks into the levelling tables, then the adjustment of
// whatever they hold, and the same blocks as pasted text into a table (the clipboard's import).
#include "fuzz_input.h"
#include "projects/levelling/hdm.h"
#include "shell/project_file.h"
#include "shell/table_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = orvik::fuzz::bytesOf(data, size);
  orvik::THDM dm;
  const orvik::ContainerBlocks c = orvik::splitContainer(bytes, "fuzz");
  const std::vector<orvik::Table*> tables = dm.adosToSave();
  for (std::size_t i = 0; c.ok && i < c.blocks.size() && i < tables.size(); ++i) {
    try {
      tables[i]->loadJson(c.blocks[i], "fuzz");
    } catch (const orvik::TableError&) {
    }
  }
  orvik::LevelOptions o;
  orvik::adjustNet(dm, o);
  orvik::Table pasted = dm.ADO_D;
  orvik::textToTable(pasted, {"this", "that", "dh", "s", "n"}, bytes, size % 2 == 0);
  return 0;
}
