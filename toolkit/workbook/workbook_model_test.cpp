// The model's own rules: how pasted text is typed, sheet names, PNG headers, and that later
// changes win over earlier ones in a cell.
#include "toolkit/workbook/workbook_model.h"

#include <gtest/gtest.h>

#include "toolkit/workbook/png_size.h"
#include "toolkit/workbook/workbook_test_support.h"
#include "toolkit/workbook/xlsx_save.h"

namespace NS_ZEQ {
namespace {

// Checks the workbook model at two levels. The first tests call the number parsers, the sheet name
// rules and the PNG readers directly, while the last three save a book into a scratch folder with
// SaveWorkbookXlsx. Two of those read the file back through DumpWorkbook and look for complete
// lines of its output; the third looks only at the memory mode the save reports. The order of
// calls on a sheet is part of what is tested, because the writer settles overlapping changes by
// their sequence numbers.
TEST(WorkbookModel, PastedTextIsANumberOnlyWhereItReadsAsOne)
{
  struct Case {
    const char* text;
    bool number;
    // Compared only where a number is expected, so the 0 in the refused rows says nothing about
    // what the parser leaves in its output.
    double value;
  } cases[] = {
      {"12", true, 12},    {"-3.5", true, -3.5}, {"+7", true, 7},     {" 8 ", true, 8},
      {".5", true, 0.5},   {"5.", true, 5},      {"1e3", true, 1000}, {"2.5E-2", true, 0.025},
      {"007", true, 7},    {"", false, 0},       {" ", false, 0},     {"1.2.3", false, 0},
      {"inf", false, 0},   {"nan", false, 0},    {"0x1A", false, 0},  {"1e", false, 0},
      {"e5", false, 0},    {"-", false, 0},      {".", false, 0},     {"1,000", false, 0},
      {"12abc", false, 0}, {"1e999", false, 0},  {"3.65V", false, 0}, {"=1+1", false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseCellNumber(c.text, v), c.number) << c.text;
    if (c.number) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // A whole number of more digits than a number cell keeps (a barcode) is written as text.
  const struct {
    const char* text;
    bool number;
  } typed[] = {{"123456789012345", true},      {"-123456789012345", true},
               {"000123456789012345", true},   {"1234567890123456", false},
               {"20231116000123456789", false}, {"1234567890.123456", true},
               {"12", true},                    {"1e20", true}};
  // The limit is 15 digits without leading zeros: 000123456789012345 has 18 characters but 15 such
  // digits and stays a number, while 1234567890123456 has 16 and becomes text. A fraction or an
  // exponent lifts the limit, as 1234567890.123456 and 1e20 show.
  for (const auto& t : typed) {
    double v = 0;
    EXPECT_EQ(TypedCellNumber(t.text, v), t.number) << t.text;
  }
}

TEST(WorkbookModel, SheetNamesFollowTheSpreadsheetRules)
{
  EXPECT_TRUE(CWorkbook::IsValidSheetName(L"化成报表"));
  EXPECT_TRUE(CWorkbook::IsValidSheetName(std::wstring(31, L'a')));
  EXPECT_FALSE(CWorkbook::IsValidSheetName(std::wstring(32, L'a')));
  EXPECT_FALSE(CWorkbook::IsValidSheetName(L""));
  // The apostrophe is refused at either end of a name; the other characters are refused wherever
  // these samples have them.
  for (const wchar_t* bad : {L"a:b", L"a\\b", L"a/b", L"a?", L"a*", L"[a", L"a]", L"'a", L"a'"})
    EXPECT_FALSE(CWorkbook::IsValidSheetName(bad)) << bad;

  CWorkbook book;
  book.AddSheetAt(1);
  // The book starts without sheets, so the first call made Sheet1. This one puts Sheet2 before it
  // and moves Sheet1, the active sheet, to index 2.
  book.AddSheetAt(1);
  EXPECT_EQ(book.Sheet(1)->Name(), L"Sheet2");
  EXPECT_EQ(book.ActiveIndex(), 2);  // the active sheet stays the same sheet
  // With two sheets, position 4 would leave a gap.
  EXPECT_EQ(book.AddSheetAt(4), nullptr);
  // Sheet1 now stands at index 2, and names that differ only in case count as the same.
  EXPECT_FALSE(book.RenameSheet(1, L"sheet1"));
  EXPECT_TRUE(book.RenameSheet(1, L"SHEET2"));  // its own name in other case
}

TEST(WorkbookModel, PngSizesComeFromTheHeaderOnly)
{
  const std::vector<uint8_t> png = workbooktest::MakePng(300, 7);
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(ReadPngSize(png.data(), png.size(), w, h));
  EXPECT_EQ(w, 300u);
  EXPECT_EQ(h, 7u);
  // Signature, chunk length, chunk type, width and height take 8 + 4 + 4 + 4 + 4 = 24 bytes, so 23
  // cut off the last byte of the height.
  EXPECT_FALSE(ReadPngSize(png.data(), 23, w, h));  // cut header
  std::vector<uint8_t> bad = png;
  bad[1] = 'Q';
  EXPECT_FALSE(ReadPngSize(bad.data(), bad.size(), w, h));
  bad = png;
  bad[16] = 0x80;  // width over 2^31 - 1
  EXPECT_FALSE(ReadPngSize(bad.data(), bad.size(), w, h));
  bad = png;
  // The width is big-endian in bytes 16 to 19. For 300 byte 16 is already 0, so clearing the other
  // three makes the whole width 0.
  bad[18] = bad[19] = bad[17] = 0;  // width 0
  EXPECT_FALSE(ReadPngSize(bad.data(), bad.size(), w, h));
  CSheetPicture picture;
  EXPECT_FALSE(MakeSheetPicture({1, 2, 3}, picture));
}

TEST(WorkbookModel, PngDensityFromItsPhysChunkBeforeTheImageData)
{
  // A pHYs chunk (X and Y pixels per unit, the unit) spliced in after IHDR (8 + 25 bytes).
  const auto withPhys = [](uint32_t x, uint32_t y, uint8_t unit, uint32_t length = 9) {
    std::vector<uint8_t> png = workbooktest::MakePng(4, 3);
    std::vector<uint8_t> data;
    workbooktest::PutBig32(data, x);
    workbooktest::PutBig32(data, y);
    data.push_back(unit);
    std::vector<uint8_t> chunk;
    workbooktest::PutChunk(chunk, "pHYs", data);
    // The length is big-endian, so its low byte is the chunk's fourth. The default 9 leaves the
    // chunk as built; 200 claims more data than follows.
    chunk[3] = static_cast<uint8_t>(length);
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
  };
  const struct {
    std::vector<uint8_t> png;
    bool stated;
    // With unit 1 the density is per metre, so dpi is the value times 0.0254: 3780 gives 96.012
    // and 7559 gives 191.9986.
    double xDpi, yDpi;
  } cases[] = {{withPhys(3780, 7559, 1), true, 96.012, 191.9986},
               {withPhys(3780, 3780, 0), false, 0, 0},       // no unit: an aspect ratio only
               {withPhys(0, 3780, 1), false, 0, 0},
               {withPhys(3780, 3780, 1, 200), false, 0, 0},  // a length beyond the bytes
               {workbooktest::MakePng(4, 3), false, 0, 0}};
  for (const auto& c : cases) {
    double x = 0, y = 0;
    EXPECT_EQ(ReadPngDpi(c.png.data(), c.png.size(), x, y), c.stated);
    EXPECT_NEAR(x, c.xDpi, 1e-9);
    EXPECT_NEAR(y, c.yDpi, 1e-9);
  }
}

TEST(WorkbookModel, LaterChangesWinInACell)
{
  const workbooktest::ScopedFolder folder("order");
  const std::string& dir = folder.path;
  CWorkbook book;
  CWorksheet* s = book.AddSheetAt(1);
  s->SetCellText(1, 1, "old");
  s->SetCellText(1, 2, "kept");
  ASSERT_TRUE(s->PasteBlock(1, 1, "1\t\t3\n"));  // the empty field clears B1
  s->SetCellText(1, 3, "after");
  // Ranges are given as first row, last row, first column, last column, so this is A2 alone.
  s->SetNumberFormat({2, 2, 1, 1}, "@");
  ASSERT_TRUE(s->PasteBlock(2, 1, "0042\n"));  // "@" came first: stays text
  ASSERT_TRUE(s->PasteBlock(3, 1, "0042\n"));
  s->SetNumberFormat({3, 3, 1, 1}, "@");  // "@" came later: stays a number
  s->SetFill({1, 3, 1, 1}, 0xFF0000);
  // Overlaps the red fill of A1:A3 in A2 only; the later green must win there.
  s->SetFill({2, 2, 1, 1}, 0x00FF00);
  EXPECT_EQ(s->UsedRows(), 3u);
  // The second line would need row kMaxRows + 1. The refusal must also leave the book intact, or
  // the save below would not return kOk.
  EXPECT_FALSE(s->PasteBlock(kMaxRows, 1, "a\nb\n"));  // would leave the sheet
  const std::string path = dir + "/o.xlsx";
  XlsxSaveInfo info;
  ASSERT_EQ(SaveWorkbookXlsx(book, path, &info), XlsxSaveStatus::kOk);
  EXPECT_TRUE(info.constantMemory);
  const std::string d = workbooktest::DumpWorkbook(path);
  SCOPED_TRACE(d);
  EXPECT_TRUE(workbooktest::Has(d, "cell Sheet1 A1 int 1"));
  // B1 has neither a value nor a format after the paste, so the writer puts nothing there.
  EXPECT_EQ(d.find("kept"), std::string::npos);
  EXPECT_TRUE(workbooktest::Has(d, "cell Sheet1 C1 str 'after'"));
  EXPECT_TRUE(workbooktest::Has(d, "cell Sheet1 A2 str '0042'"));
  EXPECT_TRUE(workbooktest::Has(d, "look Sheet1 A2 fill=FF00FF00 numfmt=@"));
  EXPECT_TRUE(workbooktest::Has(d, "cell Sheet1 A3 int 42"));
}

TEST(WorkbookModel, APastedBarcodeKeepsEveryDigit)
{
  const workbooktest::ScopedFolder folder("barcode");
  CWorkbook book;
  CWorksheet* s = book.AddSheetAt(1);
  // One field on each side of the 15-digit limit: the first has 20 digits, more than a double can
  // hold exactly, so as a number it would come back changed.
  ASSERT_TRUE(s->PasteBlock(1, 1, "20231116000123456789\t123456789012345\n"));
  const std::string path = folder.path + "/b.xlsx";
  ASSERT_EQ(SaveWorkbookXlsx(book, path), XlsxSaveStatus::kOk);
  const std::string d = workbooktest::DumpWorkbook(path);
  SCOPED_TRACE(d);
  EXPECT_TRUE(workbooktest::Has(d, "cell Sheet1 A1 str '20231116000123456789'"));
  EXPECT_TRUE(workbooktest::Has(d, "cell Sheet1 B1 int 123456789012345"));
}

TEST(WorkbookModel, ObjectsOverRowsOfTheirOwnHeightTurnConstantMemoryOff)
{
  const workbooktest::ScopedFolder folder("objects");
  const std::string& dir = folder.path;
  CWorkbook book;
  CWorksheet* s = book.AddSheetAt(1);
  CSheetPicture picture;
  ASSERT_TRUE(MakeSheetPicture(workbooktest::MakePng(10, 30), picture));
  s->AddPicture(picture, 2, 2);  // B2, 30 px: rows 2 and 3
  // A default row is 20 px high, so the picture uses 20 px of row 2 and the last 10 px of row 3.
  // Row 5 lies below its reach and may have its own height.
  s->SetRowHeight(5, 40);
  XlsxSaveInfo info;
  ASSERT_EQ(SaveWorkbookXlsx(book, dir + "/a.xlsx", &info), XlsxSaveStatus::kOk);
  EXPECT_TRUE(info.constantMemory);
  // Row 3 is under the picture. libxlsxwriter places objects at close, when a constant-memory
  // sheet no longer knows its row heights, so the save has to keep the rows in memory.
  s->SetRowHeight(3, 40);
  ASSERT_EQ(SaveWorkbookXlsx(book, dir + "/b.xlsx", &info), XlsxSaveStatus::kOk);
  EXPECT_FALSE(info.constantMemory);
}

}  // namespace
}  // namespace NS_ZEQ
