// The layered report's detail workbook over a long test with 2 auxiliary channels beside a plain
// libxlsxwriter loop in its constant-memory mode writing the same cells: the plain writer reads
// the same records through the same reader, writes the record, auxiliary voltage and auxiliary
// temperature sheets (a further sheet every 1,048,576 rows) with the same texts and numbers, the
// times as date values under a date format, so the ratio shows what the report's workbook road
// (text rows, blocks, spool file, the model, the formats, the save) adds. Each runs in a child
// process of its own; the report runs at two sizes to show that its peak memory stays flat.
// Size: argv[1] records of the larger run (default 10,000,000; 20,000 with
// KETRIN_BENCH_QUICK=1); the smaller run has a tenth of it.
// Figures: seconds, records per second, peak memory and the rate ratio (goal >= 0.8).
#include "bench/general_report_bench.h"
#include "bench/plain_workbook.h"
#include "common/column_ids.h"
#include "program/data/value_formatters.h"
#include "program/grid/cell_format.h"
#include "program/grid/grid_row_texts.h"
#include "program/reports/layer_report.h"
#include "program/reports/report_texts.h"

namespace {

constexpr int kAux = 2;

std::vector<uint32_t> AuxVarIds()
{
  std::vector<uint32_t> ids = benchsupport::kReportVarIds;
  for (int k = 1; k <= kAux; ++k) {
    ids.push_back(*AuxVoltageColumnId(k));
    ids.push_back(*AuxTemperatureColumnId(k));
  }
  return ids;
}

// The plain writer: one sheet kind (0 records, 1 auxiliary voltages, 2 temperatures).
class PlainSheets {
public:
  PlainSheets(lxw_workbook* wb, lxw_format* date, const char* prefix)
      : m_wb(wb), m_date(date), m_prefix(prefix)
  {
  }
  void Text(lxw_col_t col, const std::wstring& text)
  {
    const std::string bytes = platform::WideToUtf8(text);
    double value = 0;
    if (NS_ZEQ::ParseCellNumber(bytes, value))
      worksheet_write_number(m_ws, m_row, col, value, nullptr);
    else if (!bytes.empty())
      worksheet_write_string(m_ws, m_row, col, bytes.c_str(), nullptr);
  }
  void Number(lxw_col_t col, double value)
  {
    worksheet_write_number(m_ws, m_row, col, value, nullptr);
  }
  void Date(lxw_col_t col, uint64_t us)
  {
    double value = 0;
    reports::LocalDateValue(us, value);
    worksheet_write_number(m_ws, m_row, col, value, m_date);
  }
  void NextRow()
  {
    if (++m_row < NS_ZEQ::kMaxRows && m_ws)
      return;
    m_ws = workbook_add_worksheet(m_wb, (m_prefix + std::to_string(++m_sheets)).c_str());
    m_row = 1;
  }

private:
  lxw_workbook* m_wb;
  lxw_format* m_date;
  std::string m_prefix;
  lxw_worksheet* m_ws = nullptr;
  uint32_t m_row = NS_ZEQ::kMaxRows;
  int m_sheets = 0;
};

bool WritePlain(CGridDataAccess& access, const std::string& path)
{
  lxw_workbook* wb = benchsupport::NewConstantMemoryWorkbook(path);
  if (!wb)
    return false;
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-m-d h:mm:ss");
  const std::shared_ptr<const GridRowSource> source = RowSourceOf(access);
  const StepIndex& index = *source->index;
  const uint64_t records = source->records->RecordCount();
  std::wstring text;
  for (int kind = 0; kind < 3; ++kind) {
    PlainSheets sheets(wb, date, kind == 0 ? "Detail" : (kind == 1 ? "DetailVOl" : "DetailTemp"));
    reports::ReportRecordReader reader(*source);
    for (size_t c = 0; c < index.Cycles().size(); ++c) {
      const CycleStatRecord& cycle = index.Cycles()[c];
      for (uint64_t s = cycle.firstStep; s <= cycle.lastStep && s < index.Steps().size(); ++s) {
        const StepStatRecord& step = index.Steps()[s];
        const uint64_t end = std::min<uint64_t>(uint64_t{step.endPos} + 1, records);
        for (uint64_t p = step.startPos; p < end; ++p) {
          const CDataRecord* r = reader.At(p);
          if (!r)
            continue;
          sheets.NextRow();
          sheets.Number(0, r->GetRecordId());
          sheets.Text(1, GetStepTypeName(step.type));
          FormatTimeByType(text, 0, r->GetTestTimeUs(), source->recordKind);
          if (kind == 0) {
            sheets.Number(2, 0);
            sheets.Number(3, double(c + 1));
            sheets.Number(4, double(s + 1));
            sheets.Text(5, reports::FormatCurrentText(r->GetCurrent(), text, 0));
            sheets.Text(6, reports::FormatVoltageText(r->GetVoltage(), text, 1));
            sheets.Number(7, r->GetCapacity() / 3600);
            sheets.Number(8, r->GetEnergy() / 3600);
            FormatTimeByType(text, 0, r->GetTestTimeUs(), source->recordKind);
            sheets.Text(9, text);
            sheets.Date(10, static_cast<uint64_t>(r->GetRealTime()));
            continue;
          }
          sheets.Text(2, text);
          sheets.Date(3, static_cast<uint64_t>(r->GetRealTime()));
          double high = -1e14, low = 1e14;
          for (int k = 0; k < kAux; ++k) {
            const double v = kind == 1 ? r->GetAuxVoltage(k) : r->GetAuxTemperature(k);
            high = std::max(high, v);
            low = std::min(low, v);
            sheets.Text(static_cast<lxw_col_t>(4 + k), SixDigitText(v));
          }
          sheets.Text(4 + kAux, SixDigitText(high - low));
        }
      }
    }
  }
  return workbook_close(wb) == LXW_NO_ERROR;
}

bool WriteOurs(CGridDataAccess& access, const std::string& dir, const std::string& name)
{
  reports::CReportLayer writer;
  writer.m_bExportDetail = true;
  writer.SetPaths(L"", platform::Utf8ToWide(dir), platform::Utf8ToWide(name));
  return writer.DoReport(&access, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
  const uint64_t records = benchsupport::RecordsArgument(argc, argv, 20000, 10000000);
  std::printf("layer_report_xlsx: %llu and %llu records, %d auxiliary channels\n",
              static_cast<unsigned long long>(records / 10),
              static_cast<unsigned long long>(records), kAux);
  return benchsupport::CompareWithPlain("layer_xlsx", "layered report", records, AuxVarIds(),
                                        WriteOurs, WritePlain);
}
