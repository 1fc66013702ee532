// Templates: a workbook written by another program (openpyxl) is opened, changed and saved with
// its content kept; broken packages are refused.
#include "toolkit/workbook/xlsx_template.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/repeat_text.h"
#include "tests/support/zip_writer.h"
#include "toolkit/workbook/excel_export.h"
#include "toolkit/workbook/workbook_test_support.h"

namespace NS_ZEQ {
namespace {

using testsupport::Repeat;

using workbooktest::Has;
using workbooktest::Utf8;
using workbooktest::Wide;

TEST(XlsxTemplate, ATemplateIsOpenedChangedAndSavedWithItsContent)
{
  const workbooktest::ScopedFolder folder("tpl");
  const std::string& dir = folder.path;
  ASSERT_FALSE(dir.empty());
  const std::string tpl = dir + "/template.xlsx";
  const std::string out = dir + "/report.xlsx";
  ASSERT_EQ(
      testsupport::RunCommand("/usr/bin/python3 " KETRIN_WORKBOOK_TESTDATA "/make_template.py '" +
                              tpl + "' 2>&1"),
      "");
  CExcelExport x;
  ASSERT_EQ(x.OpenBook(Wide(tpl).c_str()), 1);
  ASSERT_EQ(x.GetSheetCount(), 2);
  EXPECT_EQ(x.GetActiveSheet(), x.GetSheet(1));
  // The file's 30 holds the cell padding: 210 pixels are 29.29 characters.
  EXPECT_NEAR(x.GetColumnWidth(x.GetSheet(1), 1), 205.0 / 7, 0.001);
  EXPECT_FLOAT_EQ(x.GetRowHeight(x.GetSheet(1), 2), 33);
  EXPECT_EQ(x.GetRowsWritten(), 4u);  // the merged head's rows count as used

  // The report's changes: a value over a template cell, rows on the second sheet, a new sheet.
  x.SetRangeText(x.GetSheet(1), 2, 1, 2, 1, "43");
  ASSERT_EQ(x.ActivateSheetByName(L"sheet2"), 1);
  EXPECT_EQ(x.GetRowsWritten(), 1u);
  x.AddRow("1 CC\t3.65\n2 DC\t3.51\n");
  x.AddSheet(L"sheet3");
  ASSERT_TRUE(x.SaveAs(Wide(out).c_str()));

  const std::string d = workbooktest::DumpWorkbook(out);
  SCOPED_TRACE(d);
  EXPECT_TRUE(Has(d, "sheets remark|sheet2|sheet3"));
  EXPECT_TRUE(Has(d, Utf8(u8"cell remark A1 str '通道信息'")));
  EXPECT_TRUE(Has(d, Utf8(u8"look remark A1 fill=FFFFE8DC font=宋体/12.0/1/0/FFFF0000")));
  EXPECT_TRUE(Has(d, "cell remark B1 int 43"));
  EXPECT_TRUE(Has(d,
                  "look remark B1 left=thin/FFC0C0C0 right=thin/FFC0C0C0 top=thin/FFC0C0C0 "
                  "bottom=thin/FFC0C0C0"));
  EXPECT_TRUE(Has(d, "cell remark C1 float 2.5"));
  EXPECT_TRUE(Has(d, "look remark C1 align=center/top numfmt=0.000"));
  EXPECT_TRUE(Has(d, "cell remark D1 bool True"));
  EXPECT_TRUE(Has(d, "cell remark E1 str '=B1*2'"));
  EXPECT_TRUE(Has(d, "cell remark A3 str 'merged head'"));
  EXPECT_TRUE(Has(d, "merge remark A3:C4"));
  EXPECT_TRUE(Has(d, "freeze remark B2"));
  EXPECT_TRUE(Has(d, "width remark A 30.0"));
  EXPECT_TRUE(Has(d, "height remark 2 33.0"));
  EXPECT_TRUE(Has(d, "cell sheet2 A1 str 'StepID1'"));
  EXPECT_TRUE(Has(d, "cell sheet2 A2 str '1 CC'"));
  EXPECT_TRUE(Has(d, "cell sheet2 B3 float 3.51"));
}

// The <cols> element of the first sheet as the file holds it.
std::string StoredColumns(const std::string& path)
{
  return testsupport::RunCommand(
      "/usr/bin/python3 -c \"import re,sys,zipfile; "
      "x=zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode(); "
      "print(re.search('<cols>.*</cols>', x).group(0))\" '" + path + "' 2>&1");
}

TEST(XlsxTemplate, ColumnWidthsStayAsTheyAreOverRoundsOfOpeningAndSaving)
{
  const workbooktest::ScopedFolder folder("widths");
  ASSERT_FALSE(folder.path.empty());
  // The default, common report widths, a narrow column under one character and a wide one.
  const float widths[] = {8.43f, 12.0f, 30.0f, 2.5f, 0.5f, 100.0f};
  constexpr int kColumns = static_cast<int>(std::size(widths));
  std::string previous = folder.path + "/round0.xlsx";
  {
    CExcelExport x;
    ASSERT_EQ(x.CreateOneBlankBook(L"widths"), 1);
    for (int col = 1; col <= kColumns; ++col)
      x.SetColumnWidth(x.GetSheet(1), col, col, widths[col - 1]);
    x.SetRangeText(x.GetSheet(1), 1, 1, 1, 1, "Voltage/V");
    ASSERT_TRUE(x.SaveAs(Wide(previous).c_str()));
  }
  const std::string first = StoredColumns(previous);
  ASSERT_NE(first.find("<col "), std::string::npos) << first;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    CExcelExport x;
    ASSERT_EQ(x.OpenBook(Wide(previous).c_str()), 1);
    // Read back within the rounding to whole pixels of the first save.
    for (int col = 1; col <= kColumns; ++col)
      EXPECT_NEAR(x.GetColumnWidth(x.GetSheet(1), col), widths[col - 1], 0.5 / 7) << col;
    const std::string next = folder.path + "/round" + std::to_string(round) + ".xlsx";
    ASSERT_TRUE(x.SaveAs(Wide(next).c_str()));
    EXPECT_EQ(StoredColumns(next), first) << "the widths the file holds do not grow";
    previous = next;
  }
}

TEST(XlsxTemplate, BrokenPackagesAreRefused)
{
  const workbooktest::ScopedFolder folder("bad");
  const std::string& dir = folder.path;
  const std::string path = dir + "/bad.xlsx";
  {
    std::ofstream(path) << "PK\x03\x04 not really a zip";
  }
  CExcel x;
  EXPECT_EQ(x.OpenBook(Wide(path).c_str()), 0);
  EXPECT_EQ(x.OpenBook(Wide(dir + "/missing.xlsx").c_str()), 0);
  EXPECT_FALSE(x.IsOpen());

  // Package entries in memory: a sheet that is not XML, a workbook without sheets, a cell
  // outside the sheet (dropped) and a shared string index past the table (dropped).
  const auto parts = [](std::map<std::string, std::string> m) {
    return [m](const std::string& name, std::string& out) {
      const auto it = m.find(name);
      if (it == m.end())
        return false;
      out = it->second;
      return true;
    };
  };
  const std::string wbXml =
      "<workbook><sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>";
  const std::string rels =
      "<Relationships><Relationship Id='rId1' Type='x/worksheet' Target='worksheets/s.xml'/>"
      "</Relationships>";
  {
    CWorkbook book;
    EXPECT_EQ(LoadWorkbookParts(parts({{"xl/workbook.xml", wbXml},
                                       {"xl/_rels/workbook.xml.rels", rels},
                                       {"xl/worksheets/s.xml", "<worksheet><sheetData>"}}),
                                book),
              XlsxLoadStatus::kBadPart);
  }
  {
    CWorkbook book;
    EXPECT_EQ(
        LoadWorkbookParts(parts({{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}), book),
        XlsxLoadStatus::kNoWorkbook);
  }
  {
    CWorkbook book;
    const std::string sheet =
        "<worksheet><sheetData><row r='1'><c r='XFE1'><v>1</v></c><c r='A1' t='s'><v>7</v></c>"
        "<c r='B1'><v>2</v></c></row><row r='1048577'><c><v>3</v></c></row></sheetData>"
        "<mergeCells><mergeCell ref='B2:A1'/></mergeCells></worksheet>";
    ASSERT_EQ(LoadWorkbookParts(parts({{"xl/workbook.xml", wbXml},
                                       {"xl/_rels/workbook.xml.rels", rels},
                                       {"xl/worksheets/s.xml", sheet}}),
                                book),
              XlsxLoadStatus::kOk);
    const CWorksheet* s = book.Sheet(1);
    EXPECT_EQ(s->Name(), L"S");
    EXPECT_EQ(s->Cells().size(), 1u);
    ASSERT_NE(s->FindCell(1, 2), nullptr);
    EXPECT_EQ(s->FindCell(1, 2)->number, 2);
    EXPECT_TRUE(s->Merges().empty());
  }
}

std::string Sheet(const std::string& inside)
{
  return "<worksheet>" + inside + "</worksheet>";
}

// Templates built to crash, exhaust or stall the reader are refused, through the zip layer, with
// the cause in words. Their time and memory are measured by bench/hostile_files_bench.
TEST(XlsxTemplate, HostileTemplatesAreRefused)
{
  const workbooktest::ScopedFolder folder("hostile");
  ASSERT_FALSE(folder.path.empty());
  const std::string small = Sheet("<sheetData><row r='1'><c r='A1'><v>1</v></c></row></sheetData>");
  struct Case {
    const char* what;
    std::vector<std::string> sheets;
    XlsxLoadStatus status;
  } cases[] = {
      {"a sheet nesting 100,000 rows",
       {Sheet("<sheetData>" + Repeat("<row>", 100000))},
       XlsxLoadStatus::kBadPart},
      {"a part inflating beyond its cap",
       {Sheet(std::string(5u << 20, ' '))},
       XlsxLoadStatus::kNotPackage},
      {"parts inflating beyond the total",
       std::vector<std::string>(5, Sheet(std::string((4u << 20) - 64, ' '))),
       XlsxLoadStatus::kBadPart},
      {"2,000 sheets of one name", std::vector<std::string>(2000, small), XlsxLoadStatus::kBadPart},
      {"50,000 attributes",
       {Sheet("<sheetData " + Repeat("a='1' ", 50000) + "/>")},
       XlsxLoadStatus::kBadPart},
      {"65,537 rows",
       {Sheet("<sheetData>" + Repeat("<row/>", 65537) + "</sheetData>")},
       XlsxLoadStatus::kBadPart},
      {"column widths of 1,100,000 cells",
       {Sheet("<cols>" + Repeat("<col min='1' max='16384' width='9'/>", 68) + "</cols>")},
       XlsxLoadStatus::kBadPart},
      {"255 sheets", std::vector<std::string>(255, small), XlsxLoadStatus::kOk},
  };
  // A pipe at the template's path (no writer ever comes): refused, not waited on.
  const std::string pipe = folder.path + "/pipe.xlsx";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  CWorkbook none;
  EXPECT_EQ(LoadWorkbookXlsx(pipe, none), XlsxLoadStatus::kNotPackage);

  for (const Case& c : cases) {
    const std::string path = folder.path + "/t.xlsx";
    std::remove(path.c_str());
    ASSERT_TRUE(testsupport::WriteZip(path, testsupport::TemplateParts(c.sheets))) << c.what;
    CWorkbook book;
    EXPECT_EQ(LoadWorkbookXlsx(path, book), c.status) << c.what;
  }
}

// Templates (a few KiB once packed) whose one shared string, number format or font name is referred to by
// 150,000 cells or cell formats, and templates of many empty style records: each copy the reader
// would make counts, so they are refused with the cause in words, while the same parts referred
// to a few times load. Their memory is measured by hand (see the closing note of the change).
TEST(XlsxTemplate, ReferencesToOneTextCountEveryCopy)
{
  const std::string big(256u << 10, 'x');  // one text of 256 KiB, stored once
  const std::string rels =
      "<Relationships><Relationship Id='rId1' Type='x/worksheet' Target='worksheets/s.xml'/>"
      "<Relationship Id='rId2' Type='x/sharedStrings' Target='sharedStrings.xml'/>"
      "<Relationship Id='rId3' Type='x/styles' Target='styles.xml'/></Relationships>";
  const std::string cells = "<sheetData><row r='1'>" +
                            Repeat("<c t='s' s='1'><v>0</v></c>", 150000) + "</row></sheetData>";
  const std::string fewCells = "<sheetData><row r='1'>" + Repeat("<c t='s' s='1'><v>0</v></c>", 3) +
                               "</row></sheetData>";
  const auto styles = [&](const std::string& fonts, const std::string& xfs) {
    return "<styleSheet><numFmts><numFmt numFmtId='200' formatCode='" + big +
           "'/></numFmts><fonts><font/><font><name val='" + big + "'/></font>" + fonts +
           "</fonts><cellXfs><xf/>" + xfs + "</cellXfs></styleSheet>";
  };
  struct Case {
    const char* what;
    std::string sheet;
    std::string strings;
    std::string styles;
    XlsxLoadStatus status;
    const char* cause;
  } cases[] = {
      {"150,000 cells of one shared string", Sheet(cells), "<sst><si><t>" + big + "</t></si></sst>",
       styles("", ""), XlsxLoadStatus::kBadPart, "文本过多"},
      {"150,000 formats of one number format", Sheet(fewCells), "<sst><si><t>a</t></si></sst>",
       styles("", Repeat("<xf numFmtId='200'/>", 150000)), XlsxLoadStatus::kBadPart, "文本过多"},
      {"150,000 formats of one font name", Sheet(fewCells), "<sst><si><t>a</t></si></sst>",
       styles("", Repeat("<xf fontId='1'/>", 150000)), XlsxLoadStatus::kBadPart, "文本过多"},
      {"500,000 empty fonts", Sheet(fewCells), "<sst/>", styles(Repeat("<font/>", 500000), ""),
       XlsxLoadStatus::kBadPart, "样式过多"},
      {"800,000 empty cell formats", Sheet(fewCells), "<sst/>",
       "<styleSheet><cellXfs>" + Repeat("<xf/>", 800000) + "</cellXfs></styleSheet>",
       XlsxLoadStatus::kBadPart, nullptr},
      {"a few references to each", Sheet(fewCells), "<sst><si><t>" + big + "</t></si></sst>",
       styles("", "<xf fontId='1' numFmtId='200'/>"), XlsxLoadStatus::kOk, ""},
  };
  for (const Case& c : cases) {
    const std::map<std::string, std::string> parts = {
        {"xl/workbook.xml",
         "<workbook><sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", rels},
        {"xl/worksheets/s.xml", c.sheet},
        {"xl/sharedStrings.xml", c.strings},
        {"xl/styles.xml", c.styles}};
    const auto read = [&](const std::string& name, std::string& out) {
      const auto it = parts.find(name);
      if (it == parts.end())
        return false;
      out = it->second;
      return true;
    };
    CWorkbook book;
    const char* why = nullptr;
    EXPECT_EQ(LoadWorkbookParts(read, book, &why), c.status) << c.what;
    if (c.cause != nullptr) {
      EXPECT_STREQ(why, c.cause) << c.what;  // both in code page 936
    }
    if (c.status == XlsxLoadStatus::kOk) {
      const CCell* cell = book.Sheet(1)->FindCell(1, 3);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->text, big);
    }
  }
}

// The default names of new sheets: the lowest free number, names compared without case, in one
// pass over the sheets.
TEST(XlsxTemplate, NewSheetsTakeTheLowestFreeDefaultName)
{
  CWorkbook book;
  book.AddSheetAt(1);
  ASSERT_TRUE(book.RenameSheet(1, L"sheet2"));
  EXPECT_EQ(book.AddSheetAt(2)->Name(), L"Sheet1");
  EXPECT_EQ(book.AddSheetAt(1)->Name(), L"Sheet3");
  ASSERT_TRUE(book.RenameSheet(1, L"Sheet03"));
  EXPECT_EQ(book.AddSheetAt(4)->Name(), L"Sheet3");
  for (int i = 0; i < 3000; ++i)
    book.AddSheetAt(book.SheetCount() + 1);
  EXPECT_EQ(book.Sheet(book.SheetCount())->Name(), L"Sheet3003");
}

}  // namespace
}  // namespace NS_ZEQ
