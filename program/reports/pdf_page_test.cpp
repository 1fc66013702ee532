#include "program/reports/pdf_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "program/reports/report_base.h"
#include "tests/support/run_command.h"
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
    ASSERT_TRUE(pdf.EndPdf());
    const std::string text = PdfText(dir.Path() + Utf8(u8"报表.pdf"));
    EXPECT_NE(text.find(Utf8(c.device)), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(u8"导出时间:2024-03-05")), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(u8"通道:2")), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(u8"/data/长文件名/cell.qdr")), std::string::npos) << text;
  }
}

TEST(PdfPage, EndFailsWithoutPathOrFolderAndLeavesNothing)
{
  testsupport::TempDir dir("pdfpage");
  CPdfPage noPath;
  ASSERT_TRUE(noPath.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
  EXPECT_FALSE(noPath.ExportPdfBasicInfo(L"", L"a.pdf", L"a.pdf", {}, 0, PdfDeviceId::kUpper));
  EXPECT_FALSE(noPath.EndPdf());

  CPdfPage missingFolder;
  ASSERT_TRUE(missingFolder.BeginPdf(PdfHeader::kTime, kLanguageChinese, 0));
  const std::wstring folder = AsciiWide(dir.Path()) + L"none";
  ASSERT_TRUE(missingFolder.ExportPdfBasicInfo(folder, L"a.pdf", L"a.pdf", {}, 0,
                                               PdfDeviceId::kUpper));
  EXPECT_FALSE(missingFolder.EndPdf());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
