// Report files read back by standard readers, for the tests of the report writers: a workbook
// dumped sheet by sheet by openpyxl, a PDF's text by pdftotext.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Prints every sheet of the workbook argv[1] as "#name" followed by its rows (cells joined by
// tabs, numbers with six significant digits, empty cells as nothing, trailing tabs cut), then
// "#media n", the count of the workbook's pictures.
inline constexpr char kWorkbookDumpScript[] = R"py(import openpyxl,sys,zipfile
wb=openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
  print('#'+ws.title)
  for r in ws.iter_rows(values_only=True):
    print('\t'.join('' if v is None else (('%.6g' % v) if isinstance(v,float) else str(v)) for v in r).rstrip('\t'))
print('#media', sum(1 for n in zipfile.ZipFile(sys.argv[1]).namelist() if n.startswith('xl/media/')))
)py";

// Prints the text of the PDF argv[1] in drawing order (pdftotext -raw), its full-width forms
// folded (NFKC), as the reports' CJK font gives ASCII its full-width glyphs.
inline constexpr char kPdfTextScript[] = R"py(import subprocess,sys,unicodedata
t=subprocess.run(['pdftotext','-raw',sys.argv[1],'-'],capture_output=True,text=True)
print(unicodedata.normalize('NFKC',t.stdout))
)py";

// The rows of the dumped sheets whose names start with `prefix`, in order.
inline std::vector<std::string> DumpedSheetRows(const std::string& dump, const std::string& prefix)
{
  std::vector<std::string> rows;
  std::istringstream in(dump);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with('#'))
      inside = line.starts_with("#" + prefix);
    else if (inside)
      rows.push_back(line);
  }
  return rows;
}

}  // namespace testsupport
