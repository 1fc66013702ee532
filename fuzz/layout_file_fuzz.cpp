// Fuzz target of the layout file ("KETRIN_CUSTOMCFG.xml"): each input is written as the file
// and read by the layout table as the program reads it at start-up; a layout is then saved over
// it, and the saved file must read back with that layout in its slot.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "program/settings/layout_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const fuzzsupport::InputFile file("layout_file_fuzz", ".xml");
  if (!file.Write(data, size))
    return 0;
  const std::string& path = file.Path();
  CLayoutTable table;
  table.Load(path);
  ViewLayout mine;
  mine.LocateSN = 4711;
  mine.curves.resize(1);
  constexpr int32_t kKey = 0x1234;
  if (table.Save(path, kKey, 1, mine, 2)) {
    CLayoutTable again;
    again.Load(path);
    fuzzsupport::Check(again.Find(kKey) == mine);
  }
  return 0;
}
