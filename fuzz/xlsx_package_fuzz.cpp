// Fuzz target of template opening through the zip layer: each input is written as a file and
// opened as a report template (minizip, then the bounded XML entry and the template's caps), as
// the report writers open the template a user picked. A template that opens answers for its
// sheets; one that does not leaves nothing behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/workbook/xlsx_template.h"

namespace {

void Check(bool ok)
{
  if (!ok)
    std::abort();
}

const std::string& PackagePath()
{
  struct TempFile {
    std::string path = "/tmp/ketrin_xlsx_package_fuzz_" + std::to_string(getpid()) + ".xlsx";
    ~TempFile() { std::remove(path.c_str()); }
  };
  static const TempFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string& path = PackagePath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written)
    return 0;
  NS_ZEQ::CWorkbook book;
  if (NS_ZEQ::LoadWorkbookXlsx(path, book) == NS_ZEQ::XlsxLoadStatus::kOk) {
    Check(book.SheetCount() >= 1);
    for (int i = 1; i <= book.SheetCount(); ++i)
      book.Sheet(i)->UsedRows();
  }
  return 0;
}
