// Fuzz target of the template reader: the first byte chooses the part of a small workbook
// package that the remaining bytes replace (0 the sheet, 1 the shared strings, 2 the styles, 3
// the workbook, 4 the workbook's relationships); the package is read into a workbook model. The
// same bytes are also read as a PNG header.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "toolkit/workbook/png_size.h"
#include "toolkit/workbook/xlsx_template.h"

namespace {

const char* const kPartNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
                                  "xl/styles.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"};

std::map<std::string, std::string> BasePackage()
{
  return {
      {"xl/workbook.xml",
       "<workbook><sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships>"
       "<Relationship Id='rId1' Type='x/worksheet' Target='worksheets/sheet1.xml'/>"
       "<Relationship Id='rId2' Type='x/sharedStrings' Target='sharedStrings.xml'/>"
       "<Relationship Id='rId3' Type='x/styles' Target='styles.xml'/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet><sheetData><row r='1'><c r='A1' t='s' s='1'><v>0</v></c></row></sheetData>"
       "</worksheet>"},
      {"xl/sharedStrings.xml", "<sst><si><t>a</t></si></sst>"},
      {"xl/styles.xml",
       "<styleSheet><fonts><font/><font><b/></font></fonts><cellXfs><xf/><xf fontId='1'/>"
       "</cellXfs></styleSheet>"},
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  uint32_t w, h;
  NS_ZEQ::ReadPngSize(data, size, w, h);
  if (size == 0)
    return 0;
  auto parts = BasePackage();
  parts[kPartNames[data[0] % 5]] = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  NS_ZEQ::CWorkbook book;
  const auto read = [&](const std::string& name, std::string& out) {
    const auto it = parts.find(name);
    if (it == parts.end())
      return false;
    out = it->second;
    return true;
  };
  if (NS_ZEQ::LoadWorkbookParts(read, book) == NS_ZEQ::XlsxLoadStatus::kOk) {
    for (int i = 1; i <= book.SheetCount(); ++i)
      book.Sheet(i)->UsedRows();
  }
  return 0;
}
