// The block writer: row and column counting, the 2 MiB block boundary, the move to a further
// sheet at the sheet's row limit and the write position after sheet changes.
#include "toolkit/workbook/excel_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "toolkit/workbook/png_size.h"
#include "toolkit/workbook/workbook_test_support.h"

namespace NS_ZEQ {
namespace {

using workbooktest::Has;

// Records the flushes and the sheets started.
class CountingExport : public CExcelExport {
public:
  // Counts flushes that had rows to paste. The base class also calls FlushBlock around each sheet
  // change, often with an empty block, and those calls are left out.
  int flushes = 0;
  int newSheets = 0;
  void FlushBlock() override
  {
    // The waiting rows must be read before the base call, which sets them back to zero.
    if (GetRowsInBlock() > 0)
      ++flushes;
    CExcelExport::FlushBlock();
  }
  void AddNewSheet(const wchar_t* name) override
  {
    ++newSheets;
    CExcelExport::AddNewSheet(name);
  }
};

TEST(ExcelExport, RowsAndColumnsAreCountedAsTextIsAdded)
{
  struct Case {
    const char* text;
    uint32_t rows, widest;
  } cases[] = {
      {"a\tb\tc", 1, 3},
      {"a\tb\nc", 2, 2},
      {"a\n\n", 2, 1},
      {"\t\t\t\n", 1, 4},
  };
  // Each case gets a writer of its own because the widest column count is a running maximum. In
  // "a\tb\nc" the unfinished "c" still counts as a row, which gives 2 rows, and the first line
  // gives 2 columns.
  for (const Case& c : cases) {
    CExcelExport x;
    ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);
    x.AddRow(c.text);
    EXPECT_EQ(x.GetRowsInBlock(), c.rows) << c.text;
    EXPECT_EQ(x.GetWidestColumns(), c.widest) << c.text;
  }
  CExcelExport x;
  ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);
  x.AddRow(nullptr);
  x.AddRow("");
  EXPECT_EQ(x.GetRowsInBlock(), 0u);
  x.AddRowText("", 5);  // an empty row
  // The caller's 24 replaces any counting of tabs, so the two fields of "a\tb" do not matter.
  x.AddRowText("a\tb", 24);
  EXPECT_EQ(x.GetRowsInBlock(), 2u);
  // One byte is the line feed of the empty row; the other four are "a\tb" and the line feed added
  // to it.
  EXPECT_EQ(x.GetByteCount(), 1u + 4u);
  EXPECT_EQ(x.GetWidestColumns(), 24u);
  x.AddRow("c\n");
  x.FlushBlock();
  EXPECT_EQ(x.GetRowsWritten(), 3u);
  EXPECT_EQ(x.GetActiveSheet()->UsedRows(), 3u);
}

TEST(ExcelExport, ABlockFlushesOnlyWhenTheNextTextWouldPassTwoMebibytes)
{
  CountingExport x;
  ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);
  const std::string row(1023, 'x');  // 1,024 bytes with its line feed
  // 2,047 rows of 1,024 bytes leave exactly 1,024 bytes of the block free.
  for (int i = 0; i < 2047; ++i)
    x.AddRow(row.c_str());
  ASSERT_EQ(x.GetByteCount(), 2047u * 1024u);
  const std::string last(1023, 'y');  // exactly fills the block: no flush
  x.AddRow(last.c_str());
  EXPECT_EQ(x.GetByteCount(), CExcelExport::kBlockBytes);
  EXPECT_EQ(x.flushes, 0);
  x.AddRow("z");  // one byte more: the block goes first
  // The full block is pasted before "z" is copied in, so its 2,048 rows count as written and only
  // "z" and its line feed wait.
  EXPECT_EQ(x.flushes, 1);
  EXPECT_EQ(x.GetRowsWritten(), 2048u);
  EXPECT_EQ(x.GetByteCount(), 2u);

  // A single text larger than a block is pasted on its own.
  const std::string huge(CExcelExport::kBlockBytes + 10, '1');
  // The waiting "z" row is flushed first, which keeps the rows in order, and the large text then
  // bypasses the block: 2,048 + 1 + 1 = 2,050 rows written and none waiting.
  x.AddRow(huge.c_str());
  EXPECT_EQ(x.GetRowsWritten(), 2050u);
  EXPECT_EQ(x.GetRowsInBlock(), 0u);
}

TEST(ExcelExport, ANewSheetIsNamedAfterTheActiveOne)
{
  CExcelExport x;
  ASSERT_EQ(x.CreateOneBlankBook(L"Record"), 1);
  x.AddSheet(L"Other");
  // The new name is derived from the active sheet, so "Record" has to be active again after
  // "Other" was added.
  x.ActivateSheetByName(L"Record");
  x.AddNewSheet(nullptr);
  // "Record" has no number after a "_", so it is renamed to "Record_1" before "Record_2" is
  // inserted behind it.
  EXPECT_EQ(x.GetSheet(1)->Name(), L"Record_1");
  EXPECT_EQ(x.GetActiveSheet()->Name(), L"Record_2");
  x.AddNewSheet(nullptr);
  EXPECT_EQ(x.GetActiveSheet()->Name(), L"Record_3");
  // The three "Record" sheets and "Other".
  EXPECT_EQ(x.GetSheetCount(), 4);
  x.AddNewSheet(L"Named");
  EXPECT_EQ(x.GetActiveSheet()->Name(), L"Named");
  EXPECT_EQ(x.GetRowsWritten(), 0u);
}

TEST(ExcelExport, ActivatingASheetWritesAfterItsUsedRows)
{
  CExcelExport x;
  ASSERT_EQ(x.CreateOneBlankBook(L"A"), 1);
  EXPECT_EQ(x.GetRowsWritten(), 0u);  // an empty sheet
  x.AddRow("only row 1");
  x.AddSheet(L"B");  // flushes into A first
  EXPECT_EQ(x.GetSheet(1)->UsedRows(), 1u);
  EXPECT_EQ(x.GetRowsWritten(), 0u);
  // This cell is written apart from the block, so the write position stays at 0 until a sheet
  // change reads the used rows again.
  x.SetRangeText(x.GetActiveSheet(), 2, 5, 2, 5, "v");
  x.ActivateSheetByName(L"A");
  EXPECT_EQ(x.GetRowsWritten(), 1u);
  x.ActivateSheet(2);
  // Used rows reach down to the last filled row: with text in row 5 alone the count is 5, and the
  // next row would land on row 6.
  EXPECT_EQ(x.GetRowsWritten(), 5u);
  // A failed activation does not synchronise the row count, so the write position stays where it
  // was.
  EXPECT_EQ(x.ActivateSheetByName(L"missing"), 0);
  EXPECT_EQ(x.GetRowsWritten(), 5u);
}

TEST(ExcelExport, PastedTextOverARangeIsClipped)
{
  const workbooktest::ScopedFolder folder("paste");
  const std::string& dir = folder.path;
  CExcelExport x;
  ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);
  // The "@" format must be set before the paste; it is what makes the digits arrive as text cells.
  x.SetNumberFormat(x.GetRange(x.GetActiveSheet(), 2, 2, 3, 3), L"@");
  // Three rows of three fields go over the two by two range B2:C3, so 3, 6 and the whole third
  // line fall outside.
  EXPECT_EQ(x.PasteTextAt("1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n", 2, 2, 3, 3), 1);
  const std::string path = dir + "/p.xlsx";
  ASSERT_TRUE(x.SaveAs(workbooktest::Wide(path).c_str()));
  const std::string d = workbooktest::DumpWorkbook(path);
  EXPECT_TRUE(Has(d, "cell S B2 str '1'")) << d;
  EXPECT_TRUE(Has(d, "cell S C3 str '5'")) << d;
  // The quotes keep the search from matching the digit in a cell name such as C3.
  EXPECT_EQ(d.find("'3'"), std::string::npos) << d;
  EXPECT_EQ(d.find("'7'"), std::string::npos) << d;
}

TEST(ExcelExport, RowsBeyondASheetsLimitGoToTheNextSheet)
{
  const workbooktest::ScopedFolder folder("limit");
  const std::string& dir = folder.path;
  ASSERT_FALSE(dir.empty());
  CountingExport x;
  ASSERT_EQ(x.CreateOneBlankBook(L"Record"), 1);
  char row[32];
  for (uint32_t i = 1; i <= 1100000; ++i) {
    std::snprintf(row, sizeof row, "%u\n", i);
    x.AddRow(row);
  }
  x.FlushBlock();
  // The switch happens once, when row 1,048,577 no longer fits; 1,100,000 - 1,048,576 = 51,424
  // rows follow on the second sheet.
  EXPECT_EQ(x.newSheets, 1);
  EXPECT_EQ(x.GetRowsWritten(), 1100000u - kMaxRows);
  ASSERT_EQ(x.GetSheetCount(), 2);
  EXPECT_EQ(x.GetSheet(1)->UsedRows(), kMaxRows);
  // Row 4 of a full sheet gets its height just before the writer leaves that sheet.
  EXPECT_FLOAT_EQ(x.GetRowHeight(x.GetSheet(1), 4), 19);
  const std::string path = dir + "/big.xlsx";
  ASSERT_TRUE(x.SaveAs(workbooktest::Wide(path).c_str()));
  const std::string d = workbooktest::DumpWorkbook(path, true);
  EXPECT_TRUE(Has(d, "sheets Record_1|Record_2")) << d;
  EXPECT_TRUE(Has(d, "dim Record_1 1048576 1")) << d;
  EXPECT_TRUE(Has(d, "dim Record_2 51424 1")) << d;
}

TEST(ExcelExport, APictureBelowTheRowsKeepsRowsForItsHeight)
{
  CExcelExport x;
  ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);
  x.AddRow("name");
  // AddPicture flushes first, so row 1 is the last written row and its height sets the scale: 30 *
  // 19 / 14 = 40 in whole numbers.
  x.SetRowHeight(x.GetActiveSheet(), 1, 1, 30);  // 30 pt: 40 px per row
  CSheetPicture p;
  ASSERT_TRUE(MakeSheetPicture(workbooktest::MakePng(4, 100), p));
  ASSERT_EQ(x.AddPicture(p, 0, 0), 1);
  // 100 px / 40 + 1 = 3 rows, plus one: rows 2..5, the picture at A2.
  EXPECT_EQ(x.GetRowsWritten(), 5u);
  const CSheetObject* o = x.GetActiveSheet()->Object(1);
  ASSERT_NE(o, nullptr);
  // The picture starts at the written rows less its three: 5 - 3 = 2.
  EXPECT_EQ(o->row, 2u);
  EXPECT_EQ(o->col, 1u);
  // A nonzero row or column asks for a given cell, and both must then be at least 1.
  EXPECT_EQ(x.AddPicture(p, -1, 2), 0);
}

TEST(ExcelExport, RowsASheetCannotHoldMakeTheSaveFailInsteadOfVanishing)
{
  const workbooktest::ScopedFolder folder("lost");
  ASSERT_FALSE(folder.path.empty());
  std::string wide;  // one field more than a sheet has columns
  // One tab per allowed column, plus the last field, makes kMaxColumns + 1 fields.
  for (uint32_t c = 0; c < kMaxColumns; ++c)
    wide += "1\t";
  wide += "1";
  CExcelExport x;
  ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);
  x.AddRow("head");
  x.AddRow(wide.c_str());
  x.AddRow("tail");
  // The refusal shows up only here, when the three rows are pasted as one block and the workbook
  // is told that rows were lost.
  x.FlushBlock();
  const std::string path = folder.path + "/w.xlsx";
  EXPECT_FALSE(x.SaveAs(workbooktest::Wide(path).c_str()));
  EXPECT_EQ(x.LastSaveStatus(), XlsxSaveStatus::kIncomplete);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace NS_ZEQ
