// The general report's text form over a long test beside a plain buffered write of the same
// bytes: the plain writer walks the same rows (the grid's cell texts through the same row
// reader) and writes each line with fwrite through a 1 MiB stdio buffer, so the ratio shows what
// the report adds to the bytes it must make (progress, stop checks, the code-page conversion,
// the file writer). Each runs in a child process of its own. The two files are compared.
// Size: argv[1] records (default 10,000,000; 20,000 with KETRIN_BENCH_QUICK=1).
// Figures: seconds, rows per second, peak memory of each and the rate ratio (goal >= 0.8).
#include "bench/general_report_bench.h"

namespace {

using reports::IReportRows;

void Cells(std::string& line, const IReportRows::Texts& cells, const char* separator,
           size_t special = SIZE_MAX, const char* specialSeparator = "")
{
  for (size_t k = 0; k < cells.size(); ++k) {
    line += platform::WideToGbk(cells[k]);
    line += k == special ? specialSeparator : separator;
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
  std::string line;
  Cells(line, rows.Titles(0), " \t");
  line += "\r\n\t\t";
  Cells(line, rows.Titles(1), " \t");
  line += "\r\n\t\t\t\t";
  Cells(line, rows.Titles(2), " \t");
  line += "\r\n";
  std::fwrite(line.data(), 1, line.size(), out);
  rows.Walk([&](int layer, const IReportRows::Texts& cells) {
    line.assign(size_t(2 * layer), '\t');
    Cells(line, cells, "\t\t", layer == 1 ? 1 : SIZE_MAX, " \t");
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
    return true;
  });
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
  const uint64_t records = benchsupport::RecordsArgument(argc, argv, 20000, 10000000);
  const std::string title = "general_report_text: " + std::to_string(records) + " records";
  return benchsupport::CompareTextWithPlain(
      "general_text", title, "general report (text):", records, WritePlain,
      [](CGridDataAccess& access, const std::string& dir, const std::string& name) {
        return benchsupport::RunGeneralReport(access, reports::kFormatText, dir, name);
      });
}
