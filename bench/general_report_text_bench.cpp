// The general report's text form over a long test beside a plain buffered write of the same
// bytes: the plain writer walks the same rows (the grid's cell texts through the same row
// reader) and writes each line with fwrite through a 1 MiB stdio buffer, so the ratio shows what
// the report adds to the bytes it must make (progress, stop checks, the code-page conversion,
// the file writer). Each runs in a child process of its own. The two files are compared.
// Size: argv[1] records (default 10,000,000; 20,000 with KETRIN_BENCH_QUICK=1).
// Figures: seconds, rows per second, peak memory of each and the rate ratio (goal >= 0.8).
#include <fstream>
#include <iterator>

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

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv)
{
  const uint64_t records = benchsupport::RecordsArgument(argc, argv, 20000, 10000000);
  benchsupport::ReportTestFile file("general_text_bench", records);
  if (!file.Access()) {
    std::printf("general_report_text: the test file could not be made\n");
    return 1;
  }
  const std::string dir = benchsupport::OutputFolder();
  const std::string tag = std::to_string(getpid());
  const std::string plainPath = dir + "ketrin_plain_" + tag + ".txt";
  const std::string oursName = "ketrin_general_" + tag + ".txt";
  const auto plain =
      benchsupport::InChildProcess([&] { return WritePlain(*file.Access(), plainPath); });
  const auto ours = benchsupport::InChildProcess(
      [&] { return benchsupport::RunGeneralReport(*file.Access(), reports::kFormatText, dir, oursName); });
  const bool same = benchsupport::Quick() ? ReadAll(plainPath) == ReadAll(dir + oursName) : true;
  std::remove(plainPath.c_str());
  std::remove((dir + oursName).c_str());
  if (!plain.ok || !ours.ok || !same) {
    std::printf("general_report_text: failed (plain %d, report %d, same bytes %d)\n", plain.ok,
                ours.ok, same);
    return 1;
  }
  const double rows = double(records);
  std::printf("general_report_text: %llu records\n", static_cast<unsigned long long>(records));
  benchsupport::PrintRun("plain buffered write:", plain, rows);
  benchsupport::PrintRun("general report (text):", ours, rows);
  std::printf("  rate ratio %.2f (goal >= 0.80)\n", plain.seconds / ours.seconds);
  return 0;
}
