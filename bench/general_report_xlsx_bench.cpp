// The general report's workbook over a long test beside a plain libxlsxwriter loop in its
// constant-memory mode writing the same cells: the plain writer walks the same rows (the grid's
// cell texts through the same row reader), writes each cell as a number where it reads as one
// and as text otherwise, fills the cycle and step rows and starts a further sheet every
// 1,048,576 rows, so the ratio shows what the report's workbook road (text blocks, spool file,
// the model, the save) adds. Each runs in a child process of its own; the report runs at two
// sizes to show that its peak memory stays flat.
// Size: argv[1] records of the larger run (default 10,000,000; 20,000 with
// KETRIN_BENCH_QUICK=1); the smaller run has a tenth of it.
// Figures: seconds, rows per second, peak memory and the rate ratio (goal >= 0.8).
#include "bench/general_report_bench.h"
#include "bench/plain_workbook.h"
#include "program/reports/report_texts.h"
#include "toolkit/workbook/workbook_model.h"

namespace {

using reports::IReportRows;

bool WritePlain(CGridDataAccess& access, const std::string& path)
{
  lxw_workbook* wb = benchsupport::NewConstantMemoryWorkbook(path);
  if (!wb)
    return false;
  lxw_format* fills[2] = {workbook_add_format(wb), workbook_add_format(wb)};
  format_set_bg_color(fills[0], 0xFFC8FF);
  format_set_bg_color(fills[1], 0xC8FFFF);
  reports::GridReportRows rows(access);
  lxw_worksheet* sheet = nullptr;
  uint32_t row = NS_ZEQ::kMaxRows;
  int sheets = 0;
  std::wstring scratch;
  auto put = [&](int layer, const IReportRows::Texts& cells, bool head) {
    if (row >= NS_ZEQ::kMaxRows) {
      sheet = workbook_add_worksheet(wb, ("Sheet" + std::to_string(++sheets)).c_str());
      row = 0;
    }
    lxw_format* fill = !head && layer < 2 ? fills[layer] : nullptr;
    const size_t end = std::min(cells.size(), layer == 0 ? size_t(24) : reports::kFirstSheetCells);
    for (size_t k = 0; k < end; ++k) {
      const std::wstring* text = &cells[k];
      if (!head && layer == 2 && k == reports::kRecordTimeCell) {
        scratch = cells[k];
        reports::ReplaceBlanksWithUnderscores(scratch);
        text = &scratch;
      }
      const std::string bytes = platform::WideToUtf8(*text);
      const lxw_col_t col = static_cast<lxw_col_t>(k + size_t(layer));
      double value = 0;
      if (NS_ZEQ::ParseCellNumber(bytes, value))
        worksheet_write_number(sheet, row, col, value, fill);
      else if (!bytes.empty())
        worksheet_write_string(sheet, row, col, bytes.c_str(), fill);
    }
    ++row;
    return true;
  };
  for (int layer = 0; layer < 3; ++layer)
    put(layer, rows.Titles(layer), true);
  rows.Walk([&](int layer, const IReportRows::Texts& cells) { return put(layer, cells, false); });
  return workbook_close(wb) == LXW_NO_ERROR;
}

}  // namespace

int main(int argc, char** argv)
{
  const uint64_t records = benchsupport::RecordsArgument(argc, argv, 20000, 10000000);
  std::printf("general_report_xlsx: %llu and %llu records\n",
              static_cast<unsigned long long>(records / 10),
              static_cast<unsigned long long>(records));
  return benchsupport::CompareWithPlain(
      "general_xlsx", "general report", records, benchsupport::kReportVarIds,
      [](CGridDataAccess& access, const std::string& dir, const std::string& name) {
        return benchsupport::RunGeneralReport(access, reports::kFormatWorkbook, dir, name);
      },
      WritePlain);
}
