// A workbook written with libxlsxwriter and a PDF written with libharu in its Chinese font both
// open again in standard readers (openpyxl and pdftotext).
#include <hpdf.h>
#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include "tests/support/run_command.h"

namespace {

// UTF-8 text regardless of the narrow execution character set (this file's is code page 936).
std::string Utf8(const char8_t* s)
{
  return reinterpret_cast<const char*>(s);
}

std::string TempPath(const char* name)
{
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

TEST(ReportFiles, WorkbookOpensInAStandardReader)
{
  const std::string path = TempPath("ketrin_foundation.xlsx");
  lxw_workbook* wb = workbook_new(path.c_str());
  ASSERT_NE(wb, nullptr);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Cycle");
  worksheet_write_string(ws, 0, 0, Utf8(u8"循环号").c_str(), nullptr);
  worksheet_write_number(ws, 1, 0, 3.25, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

  const std::string out = testsupport::RunCommand(
      "/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1])['Cycle']; "
      "print(ws['A1'].value); print(ws['A2'].value)\" " +
      path);
  EXPECT_EQ(out, Utf8(u8"循环号\n3.25\n"));
  std::remove(path.c_str());
}

TEST(ReportFiles, PdfWithTheChineseFontHasItsText)
{
  const std::string path = TempPath("ketrin_foundation.pdf");
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  ASSERT_NE(pdf, nullptr);
  ASSERT_EQ(HPDF_UseCNSFonts(pdf), HPDF_OK);
  ASSERT_EQ(HPDF_UseCNSEncodings(pdf), HPDF_OK);
  HPDF_Font font = HPDF_GetFont(pdf, "SimSun", "GBK-EUC-H");
  ASSERT_NE(font, nullptr);
  HPDF_Page page = HPDF_AddPage(pdf);
  HPDF_Page_BeginText(page);
  HPDF_Page_SetFontAndSize(page, font, 14);
  HPDF_Page_TextOut(page, 50, 700, "电池容量");  // compiled as code page 936 bytes
  HPDF_Page_EndText(page);
  ASSERT_EQ(HPDF_SaveToFile(pdf, path.c_str()), HPDF_OK);
  HPDF_Free(pdf);

  const std::string text = testsupport::RunCommand("pdftotext -enc UTF-8 " + path + " -");
  EXPECT_NE(text.find(Utf8(u8"电池容量")), std::string::npos) << text;
  std::remove(path.c_str());
}

}  // namespace
