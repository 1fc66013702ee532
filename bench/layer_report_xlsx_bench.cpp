// The layered report's detail workbook over a long test with 2 auxiliary channels beside a plain
// libxlsxwriter loop in its constant-memory mode writing the same cells. The plain loop is what a
// plain program would write: it reads the records with preads of its own, formats each value with
// snprintf (the report's decimals, its test-time text, the six-digit texts of the auxiliary
// values read back as numbers) and writes it with plain libxlsxwriter calls, no code of the
// project on its way; only the steps and cycles of the index, the step types' names and the
// decimals of the report's texts are taken from the project, once, before the first record. It
// writes the record, auxiliary voltage and auxiliary temperature sheets (a further sheet every
// 1,048,576 rows) with the same values, the times as date values, and every cell in its column's
// look as the report gives it (fill on every other column, borders, font, centring, the date
// format on the time column, the widths), so the ratio shows what the report's workbook road
// (reading through its reader, its formatters, text rows, blocks, spool file, the model, the
// save) adds. Each runs in a child process of its own; the report runs at two sizes to show that
// its peak memory stays flat.
// Size: argv[1] records of the larger run (default 1,000,000, about 25M cells; 20,000 with
// KETRIN_BENCH_QUICK=1, as CI runs it); the smaller run has a tenth of it. Temporary disk at
// the default size: libxlsxwriter's temporary sheet files hold the whole uncompressed sheet XML
// until it closes, with a second copy of one sheet while it is zipped (about 1.7 GB for either
// writer); the report's spool file adds its row texts (about 0.24 GB). The workbook is 131 MB.
// With argv[2] "report" or "plain", that writer alone runs in this process (for a profiler),
// keeping its workbook at argv[3] when given.
// Figures: the cores it ran on; seconds, processor seconds, records per second, peak memory and
// the rate ratio (goal >= 0.8).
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

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// The plain writer: one sheet kind (0 records, 1 auxiliary voltages, 2 temperatures), its cells
// written with plain libxlsxwriter calls.
class PlainSheets {
public:
  PlainSheets(lxw_workbook* wb, const Looks& looks, int kind, const char* prefix)
      : m_wb(wb), m_look(LookOf(kind)), m_formats(looks.Columns(m_look)), m_prefix(prefix)
  {
  }
  void Text(lxw_col_t col, const char* utf8)
  {
    worksheet_write_string(m_ws, m_row, col, utf8, m_formats[col]);
  }
  void Number(lxw_col_t col, double value)
  {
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
constexpr double kMasPerMah = 3600;
constexpr uint64_t kRegionStart = 1024;  // the records follow the file's 1,024-byte head
constexpr size_t kReadRecords = 4096;    // records a pread
constexpr double kDaysTo1900 = 25569;    // a date value's days from 1900 to 1970
constexpr double kSecondsPerDay = 86400;

// Where the plain writer finds a record's values: the fixed part as the generator writes it
// (step number and type at bytes 2 and 3, the sequence number at 8, seconds and nanoseconds of
// the test time at 12 and 16, current, voltage, capacity and energy as floats from 20), then the
// variables in the order of AuxVarIds (the real-time clock 8 bytes, each other one 4).
struct PlainLayout {
  uint32_t length = 36;
  uint32_t clock = 0;
  uint32_t auxVoltage[kAux] = {};
  uint32_t auxTemperature[kAux] = {};
};

PlainLayout PlainLayoutOf(const std::vector<uint32_t>& ids)
{
  PlainLayout l;
  for (uint32_t id : ids) {
    for (int k = 0; k < kAux; ++k) {
      if (id == *AuxVoltageColumnId(k + 1))
        l.auxVoltage[k] = l.length;
      if (id == *AuxTemperatureColumnId(k + 1))
        l.auxTemperature[k] = l.length;
    }
    if (id == 0x01500014)
      l.clock = l.length;
    l.length += id == 0x01500014 ? 8 : 4;
  }
  return l;
}

float FloatAt(const uint8_t* r, uint32_t at)
{
  float v;
  std::memcpy(&v, r + at, sizeof v);
  return v;
}

uint32_t U32At(const uint8_t* r, uint32_t at)
{
  uint32_t v;
  std::memcpy(&v, r + at, sizeof v);
  return v;
}

// The number a text of `decimals` decimals of the value reads back as.
double AsText(double value, int decimals)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return std::strtod(text, nullptr);
}

// Six significant digits of the integer part: 6 less its digits, not below 0.
int SixDigits(double value)
{
  const double a = std::fabs(value);
  int n = 11;
  if (a < 2147483648.0) {
    n = 1;
    for (auto whole = static_cast<uint32_t>(a); whole >= 10; whole /= 10)
      ++n;
  }
  return std::max(6 - n, 0);
}

// A time in microseconds as its local date value (days since 1900 as a spreadsheet counts them).
double LocalDate(uint64_t us)
{
  const auto t = static_cast<std::time_t>(us / 1000000);
  std::tm v{};
  if (!localtime_r(&t, &v))
    return 0;
  const std::time_t utc = timegm(&v);
  return kDaysTo1900 + (static_cast<double>(utc) + static_cast<double>(us % 1000000) / 1e6) /
                           kSecondsPerDay;
}

// The test time as the report shows it: hours:minutes:seconds:milliseconds.
void TimeText(char* out, size_t size, uint64_t us)
{
  const unsigned long long ms = us / 1000;
  std::snprintf(out, size, "%llu:%02llu:%02llu:%03llu", ms / 3600000, ms % 3600000 / 60000,
                ms % 60000 / 1000, ms % 1000);
}

// The decimals of one of the report's number texts (learnt once, before the records are read).
int DecimalsOf(const std::string& text)
{
  const size_t point = text.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// The steps in the order the report writes them, with their cycle, read off the index before the
// records are: a plain program that knows its steps and cycles.
struct PlainStep {
  uint64_t start;
  uint64_t end;  // one past its last record
  uint32_t cycle;
  uint32_t step;
  uint8_t type;
};

std::vector<PlainStep> PlainStepsOf(const StepIndex& index, uint64_t records)
{
  std::vector<PlainStep> steps;
  for (size_t c = 0; c < index.Cycles().size(); ++c) {
    const CycleStatRecord& cycle = index.Cycles()[c];
    for (uint64_t s = cycle.firstStep; s <= cycle.lastStep && s < index.Steps().size(); ++s) {
      const StepStatRecord& st = index.Steps()[s];
      steps.push_back({st.startPos, std::min<uint64_t>(uint64_t{st.endPos} + 1, records),
                       static_cast<uint32_t>(c + 1), static_cast<uint32_t>(s + 1), st.type});
    }
  }
  return steps;
}

// The plain loop: reads the records with preads of its own, formats each value with snprintf
// and writes it with a plain libxlsxwriter call. What it takes of the project is set up before
// the first record: the steps and cycles of the index, the step types' names, the decimals of
// the report's current and voltage texts, the file's path and the looks of the cells.
bool WritePlain(CGridDataAccess& access, const std::string& path)
{
  const std::shared_ptr<const GridRowSource> source = RowSourceOf(access);
  const uint64_t records = source->records->RecordCount();
  const std::vector<PlainStep> steps = PlainStepsOf(*source->index, records);
  std::string typeNames[256];
  for (const PlainStep& st : steps)
    if (typeNames[st.type].empty())
      typeNames[st.type] = platform::WideToUtf8(GetStepTypeName(st.type));
  const int currentDecimals = DecimalsOf(reports::CurrentText(1, 0));
  const int voltageDecimals = DecimalsOf(reports::VoltageText(1, 1));
  const PlainLayout layout = PlainLayoutOf(AuxVarIds());
  const int fd =
      ::open(benchsupport::ReportTestFile::LastTestFilePath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  lxw_workbook* wb = benchsupport::NewConstantMemoryWorkbook(path);
  if (!wb) {
    ::close(fd);
    return false;
  }
  const Looks looks(wb);
  std::vector<uint8_t> buffer(kReadRecords * layout.length);
  char text[64];
  bool ok = true;
  for (int kind = 0; kind < 3 && ok; ++kind) {
    PlainSheets sheets(wb, looks, kind,
                       kind == 0 ? "Detail" : (kind == 1 ? "DetailVOl" : "DetailTemp"));
    uint64_t first = 0, held = 0;  // the records in the buffer
    for (const PlainStep& st : steps) {
      for (uint64_t p = st.start; p < st.end && ok; ++p) {
        if (p < first || p >= first + held) {
          const uint64_t want = std::min<uint64_t>(kReadRecords, records - p);
          const ssize_t got = ::pread(fd, buffer.data(), want * layout.length,
                                      static_cast<off_t>(kRegionStart + p * layout.length));
          ok = got > 0;
          first = p;
          held = ok ? static_cast<uint64_t>(got) / layout.length : 0;
          if (held == 0)
            break;
        }
        const uint8_t* r = buffer.data() + (p - first) * layout.length;
        uint64_t clock;
        std::memcpy(&clock, r + layout.clock, sizeof clock);
        const uint64_t timeUs = uint64_t{U32At(r, 12)} * 1000000 + U32At(r, 16) / 1000;
        sheets.NextRow();
        sheets.Number(0, U32At(r, 8));
        sheets.Text(1, typeNames[st.type].c_str());
        TimeText(text, sizeof text, timeUs);
        if (kind == 0) {
          sheets.Number(2, 0);
          sheets.Number(3, st.cycle);
          sheets.Number(4, st.step);
          sheets.Number(5, AsText(FloatAt(r, 20), currentDecimals));
          sheets.Number(6, AsText(FloatAt(r, 24), voltageDecimals));
          sheets.Number(7, std::nearbyint(FloatAt(r, 28) / kMasPerMah * kFiveDecimals) /
                               kFiveDecimals);
          sheets.Number(8, std::nearbyint(FloatAt(r, 32) / kMasPerMah * kFiveDecimals) /
                               kFiveDecimals);
          sheets.Text(9, text);
          sheets.Number(10, LocalDate(clock));
          continue;
        }
        sheets.Text(2, text);
        sheets.Number(3, LocalDate(clock));
        double high = -1e14, low = 1e14;
        for (int k = 0; k < kAux; ++k) {
          const double v =
              FloatAt(r, kind == 1 ? layout.auxVoltage[k] : layout.auxTemperature[k]);
          high = std::max(high, v);
          low = std::min(low, v);
          sheets.Number(static_cast<lxw_col_t>(4 + k), AsText(v, SixDigits(v)));
        }
        sheets.Number(4 + kAux, AsText(high - low, SixDigits(high - low)));
      }
    }
  }
  ::close(fd);
  return workbook_close(wb) == LXW_NO_ERROR && ok;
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
  const double cpu = benchsupport::ProcessorSeconds();
  const bool ok = which == "plain" ? WritePlain(*file.Access(), dir + name)
                                   : WriteOurs(*file.Access(), dir, name);
  std::printf("  %s alone, %llu records: %.2f s (processor %.2f s), %s\n", which.c_str(),
              static_cast<unsigned long long>(records), benchsupport::Now() - start,
              benchsupport::ProcessorSeconds() - cpu, benchsupport::CoresText().c_str());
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
