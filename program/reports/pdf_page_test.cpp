#include "program/reports/pdf_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "program/reports/report_base.h"
#include "program/reports/report_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reports;

// The text pdftotext reads, in compatibility form: it shows the font's ASCII as full-width
// characters.
std::string PdfText(const std::string& path)
{
  return testsupport::RunCommand(
      "pdftotext -enc UTF-8 '" + path +
      "' - 2>&1 | /usr/bin/python3 -c \"import sys,unicodedata; "
      "sys.stdout.write(unicodedata.normalize('NFKC', sys.stdin.read()))\"");
}

std::wstring AsciiWide(const std::string& ascii)
{
  return std::wstring(ascii.begin(), ascii.end());
}

std::string Utf8(const char8_t* s)
{
  return reinterpret_cast<const char*>(s);
}

TEST(PdfPage, ThirtySevenLinesStayThirtyEightBreak)
{
  const struct {
    int lines;
    bool breaks;
  } cases[] = {{0, false}, {37, false}, {38, true}, {200, true}};
  for (const auto& c : cases) {
    CPdfPage pdf;
    ASSERT_TRUE(pdf.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
    pdf.m_nPdfLine = 5;
    EXPECT_EQ(pdf.NewPdfPageIfFull(c.lines), c.breaks) << c.lines;
    EXPECT_EQ(pdf.PageCount(), c.breaks ? 2 : 1);
    EXPECT_EQ(pdf.m_nPdfLine, c.breaks ? 0 : 5);
  }
}

TEST(PdfPage, BasicInformationBlockInBothIdForms)
{
  setenv("TZ", "UTC", 1);
  tzset();
  testsupport::TempDir dir("pdfpage");
  PdfBasicInfo info;
  info.deviceId = 4660;
  info.channel = 2;
  info.startTime = L"2021-09-16 08:00:00";
  info.endTime = L"2021-09-16 09:00:00";
  info.dataFile = L"/data/长文件名/cell.qdr";
  const struct {
    PdfDeviceId form;
    const char8_t* device;
  } cases[] = {{PdfDeviceId::kUpper, u8"设备: 00001234"}, {PdfDeviceId::kHashLower, u8"设备: #00001234"}};
  for (const auto& c : cases) {
    CPdfPage pdf;
    ASSERT_TRUE(pdf.BeginPdf(PdfHeader::kExportTime, kLanguageChinese, 1709647629));
    ASSERT_TRUE(pdf.ExportPdfBasicInfo(AsciiWide(dir.Path()), L"报表.pdf", L"报表.pdf", info,
                                       kLanguageChinese, c.form));
    EXPECT_EQ(pdf.m_nPdfLine, 3);
    ASSERT_TRUE(pdf.EndPdf(true, false, nullptr));
    const std::string text = PdfText(dir.Path() + Utf8(u8"报表.pdf"));
    EXPECT_NE(text.find(Utf8(c.device)), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(u8"导出时间:2024-03-05")), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(u8"通道:2")), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(u8"/data/长文件名/cell.qdr")), std::string::npos) << text;
  }
}

TEST(PdfPage, CharactersTheFontCannotShowBecomeQuestionMarksAndTheRestOfTheTextStays)
{
  // Code page 936 writes the euro sign as the lone byte 0x80, which the font's encoding has no
  // character for; characters the code page lacks (Hangul, an emoji) become "?" on the way.
  testsupport::TempDir dir("pdfpage");
  PdfBasicInfo info;
  info.startTime = L"2021-09-16 08:00:00.000";
  info.endTime = L"2021-09-16 09:00:00.000";
  info.dataFile = L"/data/€ cells/셀😀é/cell.qdr";
  CPdfPage pdf;
  ASSERT_TRUE(pdf.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
  ASSERT_TRUE(pdf.ExportPdfBasicInfo(AsciiWide(dir.Path()), L"€ report.pdf", L"€ report.pdf",
                                     info, kLanguageChinese, PdfDeviceId::kUpper));
  pdf.SetFontSize(4);
  pdf.FitTextOut(50, 500, L"€1.5 € 2", 39);
  ASSERT_TRUE(pdf.EndPdf(true, false, nullptr));
  const std::string text = PdfText(dir.Path() + Utf8(u8"€ report.pdf"));
  EXPECT_NE(text.find("? report.pdf"), std::string::npos) << text;
  EXPECT_NE(text.find(Utf8(u8"检测数据文件名:/data/? cells/??é/cell.qdr")), std::string::npos) << text;
  EXPECT_NE(text.find("?1.5 ? 2"), std::string::npos) << text;
}

TEST(PdfPage, EndFailsWithoutPathOrFolderAndLeavesNothing)
{
  testsupport::TempDir dir("pdfpage");
  reporttest::CountingPrompt prompt(false);
  CPdfPage noPath;
  ASSERT_TRUE(noPath.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
  EXPECT_FALSE(noPath.ExportPdfBasicInfo(L"", L"a.pdf", L"a.pdf", {}, 0, PdfDeviceId::kUpper));
  EXPECT_FALSE(noPath.EndPdf(true, false, &prompt));
  EXPECT_EQ(prompt.errors, 0);  // the writer reports its failed block itself

  // A missing folder and a file standing where the folder should be: the reason in words.
  std::filesystem::path file = std::filesystem::path(dir.Path()) / "file";
  std::ofstream(file) << "x";
  const struct {
    std::wstring folder;
    const wchar_t* reason;
  } cases[] = {{AsciiWide(dir.Path()) + L"none", L"文件夹不存在"},
               {AsciiWide(file.string()), L"路径不是文件夹"}};
  for (const auto& c : cases) {
    CPdfPage pdf;
    ASSERT_TRUE(pdf.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
    ASSERT_TRUE(pdf.ExportPdfBasicInfo(c.folder, L"a.pdf", L"a.pdf", {}, 0, PdfDeviceId::kUpper));
    EXPECT_TRUE(pdf.OutputFailed());
    prompt.lastError.clear();
    EXPECT_FALSE(pdf.EndPdf(true, false, &prompt));
    EXPECT_NE(prompt.lastError.find(c.reason), std::wstring::npos) << c.reason;
  }
  std::filesystem::remove(file);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(PdfPage, AStoppedOrUnfinishedDocumentLeavesNoFile)
{
  testsupport::TempDir dir("pdfpage");
  const std::string target = dir.Path() + "a.pdf";
  std::ofstream(target) << "old";
  const struct {
    bool complete;
    bool stopped;
    int errors;
  } cases[] = {{true, true, 0}, {false, true, 0}, {false, false, 1}};
  for (const auto& c : cases) {
    reporttest::CountingPrompt prompt(false);
    CPdfPage pdf;
    ASSERT_TRUE(pdf.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
    ASSERT_TRUE(pdf.ExportPdfBasicInfo(AsciiWide(dir.Path()), L"a.pdf", L"a.pdf", {}, 0,
                                       PdfDeviceId::kUpper));
    EXPECT_FALSE(pdf.EndPdf(c.complete, c.stopped, &prompt));
    EXPECT_EQ(prompt.errors, c.errors);
    // The old file stands untouched and no temporary file is left.
    EXPECT_EQ(testsupport::RunCommand("cat '" + target + "'"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

// A document of a few pages with text on each, written into `folder` as "a.pdf".
bool WriteFewPages(const std::string& folder, reporttest::CountingPrompt* prompt)
{
  CPdfPage pdf;
  if (!pdf.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0) ||
      !pdf.ExportPdfBasicInfo(AsciiWide(folder), L"a.pdf", L"a.pdf", {}, 0, PdfDeviceId::kUpper))
    return false;
  for (int page = 0; page < 6; ++page) {
    for (int line = 0; line < 30; ++line)
      pdf.TextOut(50, 780 - 20 * line, L"恒流充电 1000.000000 3.650000 16.666667 61.666667");
    pdf.NewPdfPageIfFull(100);
  }
  return pdf.EndPdf(true, false, prompt);
}

TEST(PdfPage, ADiskThatRunsFullInTheLastBlockFailsAndLeavesNoFile)
{
  // The disk takes every block of the document but its last, part-filled one, which is written
  // when the file is closed: the export fails saying why, and no cut document stands under the
  // name.
  constexpr size_t kBlock = 4096;
  testsupport::TempDir dir("pdfpage");
  ASSERT_TRUE(WriteFewPages(dir.Path(), nullptr));
  const size_t size = std::filesystem::file_size(dir.Path() + "a.pdf");
  ASSERT_GT(size, 2 * kBlock);
  ASSERT_NE(size % kBlock, 0u);
  const std::string mount = dir.Path() + "small";
  std::filesystem::create_directories(mount);
  const int code = testsupport::RunWithSmallTmpfs(mount, 256 * 1024, [&] {
    // Room for the whole blocks of the document, and no more.
    const std::string reserve = mount + "/reserve";
    std::ofstream(reserve) << std::string(size / kBlock * kBlock, 'r');
    if (!testsupport::FillFolder(mount) || !std::filesystem::remove(reserve))
      return testsupport::kFolderNotPrepared;
    reporttest::CountingPrompt prompt(false);
    EXPECT_FALSE(WriteFewPages(mount + "/", &prompt));
    EXPECT_NE(prompt.lastError.find(L"磁盘空间不足"), std::wstring::npos)
        << platform::WideToUtf8(prompt.lastError);
    EXPECT_EQ(reporttest::FolderNames(mount), "filler ");
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_NE(code, testsupport::kFolderNotPrepared);
  EXPECT_EQ(code, 0);
}

TEST(PdfPage, MorePagesThanLibharusFlatListHolds)
{
  // libharu's flat page list ends at 32,767 pages; the page tree goes on.
  constexpr int kPages = 33000;
  testsupport::TempDir dir("pdfpage");
  CPdfPage pdf;
  ASSERT_TRUE(pdf.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
  ASSERT_TRUE(pdf.ExportPdfBasicInfo(AsciiWide(dir.Path()), L"many.pdf", L"many.pdf", {}, 0,
                                     PdfDeviceId::kUpper));
  while (pdf.PageCount() < kPages)
    ASSERT_TRUE(pdf.NewPdfPageIfFull(100)) << pdf.PageCount();
  EXPECT_FALSE(pdf.HasError());
  ASSERT_TRUE(pdf.EndPdf(true, false, nullptr));
  EXPECT_EQ(testsupport::RunCommand("pdfinfo " + dir.Path() + "many.pdf | awk '/^Pages:/{print $2}'"),
            "33000\n");
}

TEST(PdfPage, ACellsTextFitsItsFrame)
{
  // The font takes half its size per code page byte, which FitTextOut relies on; a text a little
  // too wide is drawn smaller and whole, a much wider one cut at a character's end with a mark.
  testsupport::TempDir dir("pdfpage");
  CPdfPage pdf;
  ASSERT_TRUE(pdf.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
  pdf.SetFontSize(4);
  EXPECT_FLOAT_EQ(pdf.TextWidth(L"2021-09-16_08:00:30.000"), 46);
  EXPECT_FLOAT_EQ(pdf.TextWidth(L"恒流充电"), 16);
  ASSERT_TRUE(pdf.ExportPdfBasicInfo(AsciiWide(dir.Path()), L"fit.pdf", L"fit.pdf", {}, 0,
                                     PdfDeviceId::kUpper));
  pdf.SetFontSize(4);
  pdf.FitTextOut(100, 400, L"2021-09-16_08:00:30.000", 40);
  pdf.FitTextOut(100, 300, L"恒流充电恒流充电恒流充电", 20);
  pdf.FitTextOut(100, 200, L"6348.864444", 8);  // too wide even at the smallest size: two lines
  pdf.FitTextOut(100, 100, L"CELL2026122000420042ABCDEF123456", 41);  // a barcode stays whole
  EXPECT_EQ(pdf.CellWidth(550, 40), pdf.m_fPageWidth - CPdfPage::kMargin - CPdfPage::kCellGap - 550);
  ASSERT_TRUE(pdf.EndPdf(true, false, nullptr));
  const std::string words = testsupport::RunCommand(
      "pdftotext -bbox " + dir.Path() + "fit.pdf - | /usr/bin/python3 -c \"import sys,re,unicodedata;"
      "t=unicodedata.normalize('NFKC',sys.stdin.read());"
      "[print(round(float(a)-float(b),1),w) for b,a,w in re.findall(r'xMin=.([0-9.]+). yMin=.[0-9.]+. "
      "xMax=.([0-9.]+). yMax=.[0-9.]+.>([^<]*)<',t) if w[:1] in '2恒C']\"");
  EXPECT_EQ(words, Utf8(u8"40.0 2021-09-16_08:00:30.000\n19.6 恒流充电恒流...\n"
                        "41.0 CELL2026122000420042ABCDEF123456\n"))
      << words;
  const std::string figure = testsupport::RunCommand(
      "pdftotext -raw " + dir.Path() +
      "fit.pdf - | /usr/bin/python3 -c \"import sys,unicodedata;[print(w) for w in "
      "unicodedata.normalize('NFKC',sys.stdin.read()).split() if w[:4] in ('6348','8644')]\"");
  EXPECT_EQ(figure, "6348.\n864444\n");
}

TEST(PdfPage, ALongHeadingAndDataFilePathStayWholeOnThePage)
{
  // A long file name heads the document and a deep archive folder holds the test: both are drawn
  // smaller, whole, between the page's margins.
  testsupport::TempDir dir("pdfpage");
  const std::wstring name = L"CELL_LINE7_BATCH20261220_CHANNEL_0042_FORMATION_AND_GRADING_RUN_3.pdf";
  PdfBasicInfo info;
  info.dataFile = L"/archive/a_very_long_folder_name_for_the_cell_archive_of_line_7/"
                  L"another_level_of_folders_2026/CELL_LINE7_BATCH20261220_CHANNEL_0042.qdr";
  CPdfPage pdf;
  ASSERT_TRUE(pdf.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
  ASSERT_TRUE(
      pdf.ExportPdfBasicInfo(AsciiWide(dir.Path()), name, name, info, 0, PdfDeviceId::kUpper));
  ASSERT_TRUE(pdf.EndPdf(true, false, nullptr));
  // Each word with its left and right edge, for the two long texts.
  const std::string words = testsupport::RunCommand(
      "pdftotext -bbox '" + dir.Path() + std::string(name.begin(), name.end()) +
      "' - | /usr/bin/python3 -c \"import sys,re,unicodedata;"
      "t=unicodedata.normalize('NFKC',sys.stdin.read());"
      "[print(float(a)>=30 and float(b)<=595.276-30,w) for a,b,w in re.findall(r'xMin=.([-0-9.]+). "
      "yMin=.[0-9.]+. xMax=.([0-9.]+). yMax=.[0-9.]+.>([^<]*)<',t) if 'LINE7' in w]\"");
  EXPECT_EQ(words, "True " + std::string(name.begin(), name.end()) + "\nTrue " +
                       std::string(info.dataFile.begin(), info.dataFile.end()) + "\n")
      << words;
}

TEST(PdfPage, LibharuErrorsInWords)
{
  EXPECT_EQ(PdfErrorText(HPDF_ARRAY_COUNT_ERR, kLanguageChinese), L"页数或对象数超出PDF库的上限 (0x1001)");
  EXPECT_EQ(PdfErrorText(HPDF_FAILD_TO_ALLOC_MEM, kLanguageEnglish), L"out of memory (0x1015)");
  EXPECT_EQ(PdfErrorText(0x1002, kLanguageEnglish), L"PDF library error (0x1002)");
}

}  // namespace
