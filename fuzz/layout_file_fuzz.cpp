// Fuzz target of the layout file ("KETRIN_CUSTOMCFG.xml"): each input is written as the file
// and read by the layout table as the program reads it at start-up; a layout is then saved over
// it, and the saved file must read back with that layout in its slot.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "program/settings/layout_table.h"

namespace {

void Check(bool ok)
{
  if (!ok)
    std::abort();
}

const std::string& LayoutPath()
{
  struct TempFile {
    std::string path = "/tmp/ketrin_layout_file_fuzz_" + std::to_string(getpid()) + ".xml";
    ~TempFile() { std::remove(path.c_str()); }
  };
  static const TempFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string& path = LayoutPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written)
    return 0;
  CLayoutTable table;
  table.Load(path);
  ViewLayout mine;
  mine.LocateSN = 4711;
  mine.curves.resize(1);
  constexpr int32_t kKey = 0x1234;
  if (table.Save(path, kKey, 1, mine, 2)) {
    CLayoutTable again;
    again.Load(path);
    Check(again.Find(kKey) == mine);
  }
  return 0;
}
