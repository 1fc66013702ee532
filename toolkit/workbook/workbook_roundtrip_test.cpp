// A workbook with every operation the reports use, saved and read back by a standard reader
// (openpyxl, and the package's drawing parts for picture and chart anchors).
#include <gtest/gtest.h>

#include "toolkit/workbook/excel_export.h"
#include "toolkit/workbook/png_size.h"
#include "toolkit/workbook/workbook_test_support.h"

namespace NS_ZEQ {
namespace {

using workbooktest::Has;
using workbooktest::Utf8;
using workbooktest::Wide;

CSheetPicture Picture(uint32_t w, uint32_t h)
{
  CSheetPicture p;
  EXPECT_TRUE(MakeSheetPicture(workbooktest::MakePng(w, h), p));
  return p;
}

TEST(WorkbookRoundTrip, EveryReportOperationReadsBackInAStandardReader)
{
  const workbooktest::ScopedFolder folder("all");
  const std::string& dir = folder.path;
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/all.xlsx";
  CExcelExport x;
  ASSERT_EQ(x.CreateOneBlankBook(L"Info"), 1);
  x.AddSheet(L"Cycle");
  x.InsertSheet(2, L"Step", 1);
  x.AddSheet(L"Tmp");
  x.DeleteSheetByName(L"Tmp");
  x.AddSheet(L"Old");
  x.RenameSheet(4, L"记录");

  CWorksheet* info = x.GetSheet(1);
  x.SetNumberFormat(x.GetRange(info, 3, 1, 3, 1), L"@");
  x.SetRangeText(info, 1, 1, 1, 1, "容量");
  x.SetRangeText(info, 2, 1, 2, 1, "12.5");
  x.SetRangeText(info, 3, 1, 3, 1, "007");  // formatted as text before: stays text
  x.SetRangeText(info, 4, 1, 4, 1, "0x1A");
  x.SetInteriorColour(info, 1, 1, 2, 1, 0xC8FFFF);  // a Windows colour: blue C8, green FF, red FF
  x.SetFont(info, 1, 1, 1, 1, 0x0000FF, L"宋体", 11, true, false);
  x.SetBorders(info, 1, 5, 2, 6, 2, 3, 0xC0C0C0);
  x.SetBorders(info, 4, 5, 4, 5, 3, 1, 0x000000);
  x.SetAlignment(x.GetRange(info, 2, 1, 2, 1), 3, 1);
  x.SetNumberFormat(x.GetRange(info, 2, 2, 2, 2), L"0.000");
  x.SetRangeText(info, 2, 2, 2, 2, "3.14159");
  x.SetRangeText(info, 1, 3, 1, 3, "merged");
  x.SetRangeText(info, 2, 3, 2, 3, "dropped");
  x.MergeRange(x.GetRange(info, 1, 3, 3, 4));
  x.SetColumnWidth(info, 1, 2, 20);
  x.SetRowHeight(info, 2, 2, 30);
  x.FreezePanesAt(info, 1, 2);

  ASSERT_EQ(x.ActivateSheetByName(L"Cycle"), 1);
  CWorksheet* cycle = x.GetActiveSheet();
  x.AddRow("循环\t容量\t备注\n1\t1.5\tok\n2\t-3e2\t 7 \n");
  x.FlushBlock();
  EXPECT_EQ(x.GetRowsWritten(), 3u);
  ASSERT_EQ(x.AddPicture(Picture(100, 50), 0, 0), 1);  // rows 4..7 kept for it, at A4
  EXPECT_EQ(x.GetRowsWritten(), 7u);
  x.AddRow("after");
  x.FlushBlock();
  x.AddScatterChart(
      cycle, CScatterChart::ByColumns(CScatterChart::kSmoothWithMarkers, L"Cycle", {1, 3, 1, 3}), 7,
      2);
  CScatterChart second;
  second.kind = CScatterChart::kLinesNoMarkers;
  second.series.push_back({L"Cycle", {2, 3, 1, 1}, {2, 3, 2, 2}, L"", 1, 2});
  x.AddScatterChart(cycle, second, 7, 2, 0, 288);
  ASSERT_EQ(x.AddPicture(Picture(10, 10), 2, 5), 1);      // at E2
  EXPECT_EQ(x.PlaceShape(cycle, 4, 48 + 12, 30 + 3), 1);  // 80 px, 44 px: B3 plus (16, 4)
  x.ActivateSheet(1);
  ASSERT_TRUE(x.SaveAs(Wide(path).c_str()));

  const std::string d = workbooktest::DumpWorkbook(path);
  SCOPED_TRACE(d);
  EXPECT_TRUE(Has(d, Utf8(u8"sheets Info|Step|Cycle|记录")));
  EXPECT_TRUE(Has(d, "active Info"));
  EXPECT_TRUE(Has(d, "freeze Info A2"));
  EXPECT_TRUE(Has(d, Utf8(u8"cell Info A1 str '容量'")));
  EXPECT_TRUE(Has(d, "cell Info B1 float 12.5"));
  EXPECT_TRUE(Has(d, "cell Info C1 str '007'"));
  EXPECT_TRUE(Has(d, "cell Info D1 str '0x1A'"));
  EXPECT_TRUE(Has(d, "cell Info B2 float 3.14159"));
  EXPECT_TRUE(Has(d, "cell Info A3 str 'merged'"));
  EXPECT_EQ(d.find("dropped"), std::string::npos);
  EXPECT_TRUE(Has(d, "merge Info A3:C4"));
  EXPECT_TRUE(Has(d, Utf8(u8"look Info A1 fill=FFFFFFC8 font=宋体/11.0/1/0/FFFF0000")));
  EXPECT_TRUE(Has(d, "look Info B1 fill=FFFFFFC8 align=right/top"));
  EXPECT_TRUE(Has(d, "look Info C1 numfmt=@"));
  EXPECT_TRUE(Has(d, "look Info B2 numfmt=0.000"));
  EXPECT_TRUE(Has(d,
                  "look Info A5 left=thin/FFC0C0C0 right=thin/FFC0C0C0 top=thin/FFC0C0C0 "
                  "bottom=thin/FFC0C0C0"));
  EXPECT_TRUE(Has(d,
                  "look Info B6 left=thin/FFC0C0C0 right=thin/FFC0C0C0 top=thin/FFC0C0C0 "
                  "bottom=thin/FFC0C0C0"));
  EXPECT_TRUE(Has(d,
                  "look Info D5 left=medium/FF000000 right=medium/FF000000 "
                  "top=medium/FF000000 bottom=medium/FF000000"));
  EXPECT_TRUE(Has(d, "width Info A 20.71"));
  EXPECT_TRUE(Has(d, "width Info B 20.71"));
  EXPECT_TRUE(Has(d, "height Info 2 30.0"));

  EXPECT_TRUE(Has(d, Utf8(u8"cell Cycle A1 str '循环'")));
  EXPECT_TRUE(Has(d, "cell Cycle B2 float 1.5"));
  EXPECT_TRUE(Has(d, "cell Cycle A3 int 2"));
  EXPECT_TRUE(Has(d, "cell Cycle B3 int -300"));
  EXPECT_TRUE(Has(d, "cell Cycle C2 str 'ok'"));
  EXPECT_TRUE(Has(d, "cell Cycle C3 int 7"));
  EXPECT_TRUE(Has(d, "cell Cycle A8 str 'after'"));
  // Anchors: column, column offset, row, row offset (EMU); shapes in the order they were added.
  EXPECT_TRUE(Has(d, "anchor xl/drawings/drawing1.xml 0 0 3 0"));           // picture below rows
  EXPECT_TRUE(Has(d, "anchor xl/drawings/drawing1.xml 6 0 1 0"));           // first chart at G2
  EXPECT_TRUE(Has(d, "anchor xl/drawings/drawing1.xml 6 0 15 76200"));      // right below it
  EXPECT_TRUE(Has(d, "anchor xl/drawings/drawing1.xml 1 152400 2 38100"));  // moved picture
  EXPECT_TRUE(Has(d, "chart xl/charts/chart1.xml series=2 scatter=1"));
  EXPECT_TRUE(Has(d, "chart xl/charts/chart2.xml series=1 scatter=1"));
}

// A one-sheet workbook ("S") of the block writer, saved into a fresh folder.
class WholeColumnFormats : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_FALSE(folder.path.empty());
    ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);
    s = x.GetActiveSheet();
  }

  const workbooktest::ScopedFolder folder{"columns"};
  const std::string path = folder.path + "/columns.xlsx";
  CExcelExport x;
  CWorksheet* s = nullptr;
  const int last = static_cast<int>(kMaxRows);
};

TEST_F(WholeColumnFormats, FormatsOfWholeColumnsStyleOnlyTheWrittenCells)
{
  x.SetInteriorColour(s, 1, 1, 1, last, 0xC8FFFF);
  x.SetBorders(s, 1, 1, 2, last, 2, 3, 0xC0C0C0);
  x.SetFont(s, 1, 1, 2, 1, 0, L"宋体", 10, true, false);  // row 1 only: a plain format
  x.SetColumnWidth(s, 2, 2, 20);
  x.AddRow("a\tb\n1\t2\n");
  x.FlushBlock();
  ASSERT_TRUE(x.SaveAs(Wide(path).c_str()));

  const std::string d = workbooktest::DumpWorkbook(path);
  SCOPED_TRACE(d);
  const std::string sides =
      "left=thin/FFC0C0C0 right=thin/FFC0C0C0 top=thin/FFC0C0C0 bottom=thin/FFC0C0C0";
  // No styled blank below the written rows.
  EXPECT_TRUE(Has(workbooktest::DumpWorkbook(path, true), "dim S 2 2"));
  EXPECT_TRUE(Has(d, Utf8(u8"look S A1 fill=FFFFFFC8 font=宋体/10.0/1/0/FF000000 ") + sides));
  EXPECT_TRUE(Has(d, "look S A2 fill=FFFFFFC8 " + sides));
  EXPECT_TRUE(Has(d, "look S B2 " + sides));
  EXPECT_TRUE(Has(d, "width S B 20.71"));
}

TEST_F(WholeColumnFormats, PastedRowsUnderWholeColumnFormatsKeepTextFormatsBlanksAndTexts)
{
  // Rows under formats of whole columns only are written a line at a time with each column's
  // look: "@" before the paste keeps digits as text, "@" after it does not; an empty field is a
  // styled blank; a text repeated in a column and then a different one both arrive.
  x.SetNumberFormat(x.GetRange(s, 1, 1, 1, last), L"@");
  x.SetInteriorColour(s, 2, 1, 2, last, 0xC8FFFF);
  x.AddRow("h1\th2\th3\n007\t搁置\t45244.5\n\t搁置\t1\n8\t恒流充电\t2\n");
  x.FlushBlock();
  x.SetNumberFormat(x.GetRange(s, 3, 1, 3, last), L"@");
  ASSERT_TRUE(x.SaveAs(Wide(path).c_str()));

  const std::string d = workbooktest::DumpWorkbook(path);
  SCOPED_TRACE(d);
  for (const std::string& line :
       {std::string("cell S A2 str '007'"), Utf8(u8"cell S B2 str '搁置'"),
        std::string("cell S C2 float 45244.5"), std::string("look S C2 numfmt=@"),
        std::string("look S A3 numfmt=@"), Utf8(u8"cell S B3 str '搁置'"),
        std::string("look S B3 fill=FFFFFFC8"), std::string("cell S A4 str '8'"),
        Utf8(u8"cell S B4 str '恒流充电'"), std::string("cell S C4 int 2")})
    EXPECT_TRUE(Has(d, line)) << line;
  EXPECT_EQ(d.find("cell S A3"), std::string::npos);
}

}  // namespace
}  // namespace NS_ZEQ
