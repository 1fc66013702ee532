// The general report's PDF over a test of 100,000 records beside a bare libharu loop drawing the
// same texts: the bare writer walks the same rows (the grid's cell texts through the same row
// reader) and draws every cell in the same font, size and place, breaking pages at the same
// lines, so the ratio shows what the report's page object adds. Each runs in a child process of
// its own. libharu keeps the whole document until it is saved, so both grow with the rows.
// Size: argv[1] records (default 100,000; 5,000 with KETRIN_BENCH_QUICK=1); 700,000 records
// make a document of more pages than libharu's flat page list holds (32,767).
// Figures: seconds, rows per second, peak memory of each, the rate ratio and the report's pages.
#include <hpdf.h>

#include "bench/general_report_bench.h"
#include "program/reports/pdf_page.h"
#include "program/reports/report_texts.h"

namespace {

using reports::IReportRows;

bool WriteBare(CGridDataAccess& access, const std::string& path)
{
  HPDF_Doc doc = HPDF_New(nullptr, nullptr);
  if (!doc)
    return false;
  HPDF_SetPagesConfiguration(doc, reports::CPdfPage::kPagesPerNode);
  HPDF_UseCNSFonts(doc);
  HPDF_UseCNSEncodings(doc);
  HPDF_Font font = HPDF_GetFont(doc, "SimSun", "GBK-EUC-H");
  HPDF_Page page = HPDF_AddPage(doc);
  const float h = HPDF_Page_GetHeight(page);
  const float c = (HPDF_Page_GetWidth(page) - 100) / 24;
  float y = h - 60 - 3 * 20 - 10;  // below a basic-information block of 3 lines
  int line = 3;
  int r = 0;
  std::wstring scratch;
  auto draw = [&](int layer, const IReportRows::Texts& cells, bool head) {
    HPDF_Page_SetFontAndSize(page, font, 4);
    for (size_t k = 0; k < cells.size(); ++k) {
      const std::wstring* text = &cells[k];
      if (!head && layer == 2 && k == reports::kRecordTimeCell) {
        scratch = cells[k];
        reports::ReplaceBlanksWithUnderscores(scratch);
        text = &scratch;
      }
      HPDF_Page_BeginText(page);
      HPDF_Page_TextOut(page, 50 + float(k + size_t(layer)) * c,
                        y - float(r) * 20 - (k % 2 ? 10.0f : 0.0f),
                        platform::WideToGbk(*text).c_str());
      HPDF_Page_EndText(page);
    }
    r += 2;
    if (h - 50 - 20 * float(line + r + 1) < 50) {
      page = HPDF_AddPage(doc);
      HPDF_Page_SetLineWidth(page, 0.5);
      HPDF_Page_Rectangle(page, 30, 30, HPDF_Page_GetWidth(page) - 60, h - 70);
      HPDF_Page_Stroke(page);
      HPDF_Page_SetFontAndSize(page, font, 4);
      y = h - 60 - 10;
      line = 0;
      r = 0;
    }
    return true;
  };
  reports::GridReportRows rows(access);
  for (int layer = 0; layer < 3; ++layer)
    draw(layer, rows.Titles(layer), true);
  rows.Walk([&](int layer, const IReportRows::Texts& cells) { return draw(layer, cells, false); });
  const bool ok = HPDF_SaveToFile(doc, path.c_str()) == HPDF_OK;
  HPDF_Free(doc);
  return ok;
}

}  // namespace

int main(int argc, char** argv)
{
  const uint64_t records = benchsupport::RecordsArgument(argc, argv, 5000, 100000);
  benchsupport::ReportTestFile file("general_pdf_bench", records);
  if (!file.Access()) {
    std::printf("general_report_pdf: the test file could not be made\n");
    return 1;
  }
  const std::string dir = benchsupport::OutputFolder();
  const std::string tag = std::to_string(getpid());
  const std::string barePath = dir + "ketrin_bare_" + tag + ".pdf";
  const std::string oursName = "ketrin_general_" + tag + ".pdf";
  const auto bare = benchsupport::InChildProcess([&] { return WriteBare(*file.Access(), barePath); });
  const auto ours = benchsupport::InChildProcess([&] {
    return benchsupport::RunGeneralReport(*file.Access(), reports::kFormatPdf, dir, oursName);
  });
  const int pages = benchsupport::PdfPages(dir + oursName);
  std::remove(barePath.c_str());
  std::remove((dir + oursName).c_str());
  if (!bare.ok || !ours.ok) {
    std::printf("general_report_pdf: failed (bare %d, report %d)\n", bare.ok, ours.ok);
    return 1;
  }
  const double rows = double(records);
  std::printf("general_report_pdf: %llu records\n", static_cast<unsigned long long>(records));
  benchsupport::PrintRun("bare libharu loop:", bare, rows);
  benchsupport::PrintRun("general report (PDF):", ours, rows);
  std::printf("  rate ratio %.2f; peak memory ratio %.2f; %d pages (%.1f kB of peak memory a "
              "page)\n",
              bare.seconds / ours.seconds, double(ours.peakKiB) / double(bare.peakKiB), pages,
              pages > 0 ? double(ours.peakKiB) / pages : 0.0);
  return 0;
}
