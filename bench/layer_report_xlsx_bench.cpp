// The layered report's detail workbook over a long test with 2 auxiliary channels beside a plain
// libxlsxwriter loop in its constant-memory mode writing the same cells: the plain writer reads
// the same records through the same reader and writes the record, auxiliary voltage and auxiliary
// temperature sheets (a further sheet every 1,048,576 rows) with the same values and texts (its
// capacities and energies rounded as the report's texts are), the times as date values, and
// every cell in its column's look as the report gives it (fill on every other column, borders,
// font, centring, the date format on the time column, the widths), so the ratio shows what the
// report's workbook road (text rows, blocks, spool file, the model, the save) adds. Each runs in
// a child process of its own; the report runs at two sizes to show that its peak memory stays
// flat.
// Size: argv[1] records of the larger run (default 1,000,000, about 25M cells; 20,000 with
// KETRIN_BENCH_QUICK=1, as CI runs it); the smaller run has a tenth of it. Temporary disk at
// the default size: libxlsxwriter's temporary sheet files hold the whole uncompressed sheet XML
// until it closes, with a second copy of one sheet while it is zipped (about 1.7 GB for either
// writer); the report's spool file adds its row texts (about 0.24 GB). The workbook is 131 MB.
// With argv[2] "report" or "plain", that writer alone runs in this process (for a profiler),
// keeping its workbook at argv[3] when given.
// Figures: seconds, records per second, peak memory and the rate ratio (goal >= 0.8).
#include "bench/general_report_bench.h"
#include "bench/plain_workbook.h"
#include "common/column_ids.h"
#include "platform/base/codepage.h"
#include "program/data/value_formatters.h"
#include "program/grid/cell_format.h"
#include "program/grid/grid_row_texts.h"
#include "program/reports/layer_report.h"
#include "program/reports/report_texts.h"
#include "toolkit/workbook/excel.h"

#include <cmath>

namespace {

constexpr int kAux = 2;
// Cells of one record over the three detail sheets: 11 on the record sheet, and on each
// auxiliary sheet 4, one per channel and the gap.
constexpr uint64_t kCellsPerRecord = 11 + 2 * (4 + kAux + 1);
// The size (about 25M cells) and the size CI runs.
constexpr uint64_t kFullRecords = 1000000;
constexpr uint64_t kQuickRecords = 20000;
constexpr std::time_t kExportTime = 1700000000;  // the same information sheet every run

std::vector<uint32_t> AuxVarIds()
{
  std::vector<uint32_t> ids = benchsupport::kReportVarIds;
  for (int k = 1; k <= kAux; ++k) {
    ids.push_back(*AuxVoltageColumnId(k));
    ids.push_back(*AuxTemperatureColumnId(k));
  }
  return ids;
}

// The look of a detail sheet's columns as the report gives them: a fill on every other column
// from A, thin grey borders, the report's font, centred, and the date format on the time
// column; with the report's widths.
struct SheetLook {
  std::vector<double> widths;
  lxw_col_t timeCol;
};

SheetLook LookOf(int kind)
{
  if (kind == 0)
    return {{12.13, 12.13, 5, 5, 5, 10.05, 10.05, 10.05, 10.05, 17, 25}, 10};
  SheetLook look{{12.13, 12.13, 17, 25}, 3};
  look.widths.resize(4 + kAux + 1, 13);
  return look;
}

// The four looks of the detail sheets (with or without the fill, with or without the date
// format), each made once: libxlsxwriter looks a format up by its properties again on every cell
// when another format with the same properties was made first.
class Looks {
public:
  explicit Looks(lxw_workbook* wb)
  {
    for (int k = 0; k < 4; ++k) {
      lxw_format* f = workbook_add_format(wb);
      if (k & kFill) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, NS_ZEQ::RgbFromColorRef(reports::kLayerColumnColour));
      }
      format_set_border(f, LXW_BORDER_THIN);
      format_set_border_color(f, NS_ZEQ::RgbFromColorRef(reports::kLayerBorderColour));
      format_set_font_name(f, "宋体");
      format_set_font_size(f, 10);
      format_set_font_color(f, LXW_COLOR_BLACK);
      format_set_align(f, LXW_ALIGN_CENTER);
      format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
      if (k & kDate)
        format_set_num_format(f, m_dateFormat.c_str());
      m_formats[k] = f;
    }
  }
  // The formats of a sheet's columns.
  std::vector<lxw_format*> Columns(const SheetLook& look) const
  {
    std::vector<lxw_format*> formats;
    for (lxw_col_t col = 0; col < look.widths.size(); ++col)
      formats.push_back(m_formats[(col % 2 == 0 ? kFill : 0) | (col == look.timeCol ? kDate : 0)]);
    return formats;
  }

private:
  static constexpr int kFill = 1, kDate = 2;
  // The report's date format, in the writer's characters.
  const std::string m_dateFormat = platform::WideToUtf8(reports::kLayerDateFormat);
  lxw_format* m_formats[4] = {};
};

// The plain writer: one sheet kind (0 records, 1 auxiliary voltages, 2 temperatures).
class PlainSheets {
public:
  PlainSheets(lxw_workbook* wb, const Looks& looks, int kind, const char* prefix)
      : m_wb(wb), m_look(LookOf(kind)), m_formats(looks.Columns(m_look)), m_prefix(prefix)
  {
  }
  void Text(lxw_col_t col, const std::string& utf8)
  {
    double value = 0;
    if (NS_ZEQ::ParseCellNumber(utf8, value))
      worksheet_write_number(m_ws, m_row, col, value, m_formats[col]);
    else if (!utf8.empty())
      worksheet_write_string(m_ws, m_row, col, utf8.c_str(), m_formats[col]);
  }
  void Text(lxw_col_t col, const std::wstring& text) { Text(col, platform::WideToUtf8(text)); }
  void Number(lxw_col_t col, double value)
  {
    worksheet_write_number(m_ws, m_row, col, value, m_formats[col]);
  }
  // A value as the report's text of it with `decimals` decimals reads back.
  void Rounded(lxw_col_t col, double value, double scale)
  {
    Number(col, std::nearbyint(value * scale) / scale);
  }
  void Date(lxw_col_t col, uint64_t us)
  {
    double value = 0;
    reports::LocalDateValue(us, value);
    worksheet_write_number(m_ws, m_row, col, value, m_formats[col]);
  }
  void NextRow()
  {
    if (++m_row < NS_ZEQ::kMaxRows && m_ws)
      return;
    m_ws = workbook_add_worksheet(m_wb, (m_prefix + std::to_string(++m_sheets)).c_str());
    for (lxw_col_t col = 0; col < m_look.widths.size(); ++col)
      worksheet_set_column(m_ws, col, col, m_look.widths[col], m_formats[col]);
    worksheet_freeze_panes(m_ws, 1, 0);
    m_row = 1;
  }

private:
  lxw_workbook* m_wb;
  SheetLook m_look;
  std::vector<lxw_format*> m_formats;
  std::string m_prefix;
  lxw_worksheet* m_ws = nullptr;
  uint32_t m_row = NS_ZEQ::kMaxRows;
  int m_sheets = 0;
};

constexpr double kFiveDecimals = 1e5;  // the report's capacity and energy texts in mAh, mWh

bool WritePlain(CGridDataAccess& access, const std::string& path)
{
  lxw_workbook* wb = benchsupport::NewConstantMemoryWorkbook(path);
  if (!wb)
    return false;
  const std::shared_ptr<const GridRowSource> source = RowSourceOf(access);
  const StepIndex& index = *source->index;
  const uint64_t records = source->records->RecordCount();
  const Looks looks(wb);
  std::wstring text;
  for (int kind = 0; kind < 3; ++kind) {
    PlainSheets sheets(wb, looks, kind,
                       kind == 0 ? "Detail" : (kind == 1 ? "DetailVOl" : "DetailTemp"));
    reports::ReportRecordReader reader(*source);
    for (size_t c = 0; c < index.Cycles().size(); ++c) {
      const CycleStatRecord& cycle = index.Cycles()[c];
      for (uint64_t s = cycle.firstStep; s <= cycle.lastStep && s < index.Steps().size(); ++s) {
        const StepStatRecord& step = index.Steps()[s];
        const std::string stepName = platform::WideToUtf8(GetStepTypeName(step.type));
        const uint64_t end = std::min<uint64_t>(uint64_t{step.endPos} + 1, records);
        for (uint64_t p = step.startPos; p < end; ++p) {
          const CDataRecord* r = reader.At(p);
          if (!r)
            continue;
          sheets.NextRow();
          sheets.Number(0, r->GetRecordId());
          sheets.Text(1, stepName);
          if (kind == 0) {
            sheets.Number(2, 0);
            sheets.Number(3, double(c + 1));
            sheets.Number(4, double(s + 1));
            sheets.Text(5, reports::FormatCurrentText(r->GetCurrent(), text, 0));
            sheets.Text(6, reports::FormatVoltageText(r->GetVoltage(), text, 1));
            sheets.Rounded(7, r->GetCapacity() / 3600, kFiveDecimals);
            sheets.Rounded(8, r->GetEnergy() / 3600, kFiveDecimals);
            FormatTimeByType(text, 0, r->GetTestTimeUs(), source->recordKind);
            sheets.Text(9, text);
            sheets.Date(10, static_cast<uint64_t>(r->GetRealTime()));
            continue;
          }
          FormatTimeByType(text, 0, r->GetTestTimeUs(), source->recordKind);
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
  writer.m_tExportTime = kExportTime;
  writer.SetPaths(L"", platform::Utf8ToWide(dir), platform::Utf8ToWide(name));
  return writer.DoReport(&access, nullptr, nullptr);
}

// One writer alone in this process (for a profiler): "report" or "plain" as argv[2]; the
// workbook is kept at argv[3] when given (to compare the files of two builds).
int RunOne(const std::string& which, uint64_t records, const char* keep)
{
  benchsupport::ReportTestFile file("layer_xlsx_bench", records, AuxVarIds());
  if (!file.Access())
    return 1;
  const std::string dir = benchsupport::OutputFolder();
  const std::string name = "ketrin_layer_xlsx_one_" + std::to_string(getpid()) + ".xlsx";
  const double start = benchsupport::Now();
  const bool ok = which == "plain" ? WritePlain(*file.Access(), dir + name)
                                   : WriteOurs(*file.Access(), dir, name);
  std::printf("  %s alone, %llu records: %.2f s\n", which.c_str(),
              static_cast<unsigned long long>(records), benchsupport::Now() - start);
  if (!keep || std::rename((dir + name).c_str(), keep) != 0)
    std::remove((dir + name).c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  const uint64_t records = benchsupport::RecordsArgument(argc, argv, kQuickRecords, kFullRecords);
  if (argc > 2) {
    const std::string which = argv[2];
    if (which != "report" && which != "plain") {
      std::fprintf(stderr, "usage: layer_report_xlsx_bench [RECORDS [report|plain [KEEP]]]\n");
      return 2;
    }
    return RunOne(which, records, argc > 3 ? argv[3] : nullptr);
  }
  std::printf("layer_report_xlsx: %llu and %llu records (%llu cells), %d auxiliary channels\n",
              static_cast<unsigned long long>(records / 10),
              static_cast<unsigned long long>(records),
              static_cast<unsigned long long>(records * kCellsPerRecord), kAux);
  return benchsupport::CompareWithPlain("layer_xlsx", "layered report", records, AuxVarIds(),
                                        WriteOurs, WritePlain);
}
