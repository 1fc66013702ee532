// The custom report's record sheet over a long test, every record column chosen, beside a plain
// libxlsxwriter loop in its constant-memory mode writing the same cells: the plain writer reads
// the same rows through its own row reader (the cycle number and every record text), writes
// each cell as a number where it reads as one and as text otherwise, and starts a further sheet
// every 1,048,576 rows, so the ratio shows what the report's workbook road (text blocks, spool
// file, the model, the save) adds. Each runs in a child process of its own.
// Size: argv[1] records (default 10,000,000; 20,000 with KETRIN_BENCH_QUICK=1).
// Figures: seconds, rows per second, peak memory and the rate ratio (goal >= 0.8).
#include "bench/general_report_bench.h"
#include "bench/plain_workbook.h"
#include "program/grid/grid_row_texts.h"
#include "program/reports/custom_report.h"
#include "toolkit/workbook/workbook_model.h"

namespace {

// Only the record sheet, every column.
reports::CReportSetting RecordSheetOnly(CGridDataAccess& access)
{
  reports::ReportSettingSource grid;
  grid.cycleStates.assign(reports::kCustomCycleColumns, 1);
  grid.stepStates.assign(access.GetLayerTitles(kStepLayer).size(), 1);
  grid.recordStates.assign(access.GetLayerTitles(kRecordLayer).size(), 1);
  reports::CReportSetting s;
  reports::SetReportDefaults(s, grid);
  s.m_bReportUnit = s.m_bReportTest = s.m_bReportCycle = s.m_bReportStep = false;
  s.m_bReportCurve = s.m_bReportAux = false;
  return s;
}

bool WriteCustom(CGridDataAccess& access, const std::string& dir, const std::string& name)
{
  reports::CReportSetting setting = RecordSheetOnly(access);
  reports::CReportCustom writer;
  writer.SetPaths(L"", platform::Utf8ToWide(dir), platform::Utf8ToWide(name));
  return writer.DoReport(&access, &setting, nullptr);
}

bool WritePlain(CGridDataAccess& access, const std::string& path)
{
  lxw_workbook* wb = benchsupport::NewConstantMemoryWorkbook(path);
  if (!wb)
    return false;
  const std::shared_ptr<const GridRowSource> source = RowSourceOf(access);
  CGridRowReader reader(source);
  const LayoutSettings layout{ViewLayout()};
  const RowOptions rowOptions;
  lxw_worksheet* sheet = nullptr;
  uint32_t row = NS_ZEQ::kMaxRows;
  int sheets = 0;
  auto put = [&](const std::string& first, const std::vector<std::wstring>& cells) {
    if (row >= NS_ZEQ::kMaxRows) {
      sheet = workbook_add_worksheet(wb, ("record" + std::to_string(++sheets)).c_str());
      row = 0;
    }
    for (size_t k = 0; k <= cells.size(); ++k) {
      const std::string bytes = k == 0 ? first : platform::WideToUtf8(cells[k - 1]);
      double value = 0;
      if (NS_ZEQ::ParseCellNumber(bytes, value))
        worksheet_write_number(sheet, row, static_cast<lxw_col_t>(k), value, nullptr);
      else if (!bytes.empty())
        worksheet_write_string(sheet, row, static_cast<lxw_col_t>(k), bytes.c_str(), nullptr);
    }
    ++row;
  };
  put("cycle", access.GetLayerTitles(kRecordLayer));
  const StepIndex& index = *source->index;
  std::vector<std::wstring> texts(RowColumnCount(kRecordLayer, source->table));
  for (size_t c = 0; c < index.Cycles().size(); ++c) {
    const CycleStatRecord& cycle = index.Cycles()[c];
    const std::string number = std::to_string(c + 1);
    for (uint64_t s = cycle.firstStep; s <= cycle.lastStep && s < index.Steps().size(); ++s) {
      const StepStatRecord& step = index.Steps()[s];
      for (uint64_t p = step.startPos; p <= step.endPos; ++p) {
        uint32_t at = 0;
        reader.ReadRecordLayerData(static_cast<uint32_t>(p), 0, texts, layout, rowOptions, &at);
        put(number, texts);
      }
    }
  }
  return workbook_close(wb) == LXW_NO_ERROR;
}

}  // namespace

int main(int argc, char** argv)
{
  const uint64_t records = benchsupport::RecordsArgument(argc, argv, 20000, 10000000);
  const std::string dir = benchsupport::OutputFolder();
  const std::string tag = std::to_string(getpid());
  std::printf("custom_report: record sheet of %llu records, every column\n",
              static_cast<unsigned long long>(records));
  benchsupport::ReportTestFile file("custom_bench", records);
  if (!file.Access()) {
    std::printf("custom_report: the test file could not be made\n");
    return 1;
  }
  const std::string name = "ketrin_custom_" + tag + ".xlsx";
  const benchsupport::ChildRun ours =
      benchsupport::InChildProcess([&] { return WriteCustom(*file.Access(), dir, name); });
  std::remove((dir + name).c_str());
  benchsupport::PrintRun("custom report, record sheet:", ours, double(records));
  const std::string plainPath = dir + "ketrin_custom_plain_" + tag + ".xlsx";
  const benchsupport::ChildRun plain =
      benchsupport::InChildProcess([&] { return WritePlain(*file.Access(), plainPath); });
  std::remove(plainPath.c_str());
  benchsupport::PrintRun("libxlsxwriter constant memory:", plain, double(records));
  if (!ours.ok || !plain.ok) {
    std::printf("custom_report: a writer failed\n");
    return 1;
  }
  std::printf("  rate ratio %.2f (goal >= 0.80)\n", plain.seconds / ours.seconds);
  return 0;
}
