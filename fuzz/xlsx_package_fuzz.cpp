// Fuzz target of template opening through the zip layer: each input is written as a file and
// opened as a report template (minizip, then the bounded XML entry and the template's caps), as
// the report writers open the template a user picked. A template that opens answers for its
// sheets; one that does not leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "toolkit/workbook/xlsx_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const fuzzsupport::InputFile file("xlsx_package_fuzz", ".xlsx");
  if (!file.Write(data, size))
    return 0;
  const std::string& path = file.Path();
  NS_ZEQ::CWorkbook book;
  if (NS_ZEQ::LoadWorkbookXlsx(path, book) == NS_ZEQ::XlsxLoadStatus::kOk) {
    fuzzsupport::Check(book.SheetCount() >= 1);
    for (int i = 1; i <= book.SheetCount(); ++i)
      book.Sheet(i)->UsedRows();
  }
  return 0;
}
