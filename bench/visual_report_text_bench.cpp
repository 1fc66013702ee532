// The visual report's text form over a long test whose grid is fully unfolded, beside a plain
// buffered write of the same bytes: the plain writer walks the same rows (every cycle, step and
// record, the grid's cell texts through the same row reader) and writes each line with fwrite
// through a 1 MiB stdio buffer, so the ratio shows what the report adds to the bytes it must make
// (the snapshot's walk, progress, stop checks, the code-page conversion, the file writer). Each
// runs in a child process of its own; the snapshot is taken in the report's. The two files are
// compared in quick mode.
// Size: argv[1] records (default 10,000,000; 20,000 with KETRIN_BENCH_QUICK=1).
// Figures: seconds, rows per second, peak memory of each and the rate ratio (goal >= 0.8).
#include "bench/general_report_bench.h"
#include "program/reports/report_visual.h"

namespace {

using reports::IReportRows;

// Every cell in code page 936, each followed by `separator`.
void AppendCells(std::string& line, const IReportRows::Texts& cells, const char* separator)
{
  for (const std::wstring& cell : cells) {
    line += platform::WideToGbk(cell);
    line += separator;
  }
}

bool WritePlain(CGridDataAccess& access, const std::string& path)
{
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out)
    return false;
  std::vector<char> buffer(1 << 20);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  reports::GridReportRows rows(access);
  const char* heads[3] = {"", "\t", "\t\t"};
  const char* prefixes[3] = {"", " \t", "\t\t"};
  std::string line;
  for (int layer = 0; layer < 3; ++layer) {
    line += heads[layer];
    AppendCells(line, rows.Titles(layer), " \t");
    line += "\r\n";
  }
  std::fwrite(line.data(), 1, line.size(), out);
  rows.Walk([&](int layer, const IReportRows::Texts& cells) {
    line = prefixes[layer];
    AppendCells(line, cells, "\t\t");
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
    return true;
  });
  return std::fclose(out) == 0;
}

// The grid bound and every level opened, the snapshot taken, the text form written.
bool WriteVisual(CGridDataAccess& access, const std::string& dir, const std::string& name)
{
  NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
  if (access.BuildFoldingTree() != 1 || access.GetRootLayer(&layer) != 1)
    return false;
  layer->SetLevelFolded(kRecordLayer, 0);
  reports::CReportVisual writer;
  writer.m_nFormat = reports::kFormatText;
  writer.SetPaths(L"", platform::Utf8ToWide(dir), platform::Utf8ToWide(name));
  writer.Prepare(reports::TakeVisualSnapshot(access, reports::AllColumnsOf(access)));
  return writer.DoReport(&access, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
  const uint64_t records = benchsupport::RecordsArgument(argc, argv, 20000, 10000000);
  const std::string title =
      "visual_report_text: " + std::to_string(records) + " records, every row open";
  return benchsupport::CompareTextWithPlain("visual_text", title, "visual report (text):",
                                            records, WritePlain, WriteVisual);
}
