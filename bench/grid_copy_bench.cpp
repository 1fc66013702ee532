// The record grid's column copy: two marked record-layer columns over every record of a file, as
// the copy command's worker assembles them (RunCopyJob, code page 936 bytes) and hands them to the
// clipboard buffer, whose sink turns them into the clipboard's wide text as the window's does.
// Input: two generated version-9022 files of 1,000,000 and 2,000,000 records (20,000 and 40,000
// with KETRIN_BENCH_QUICK=1) in steps of 1,000 records, written to /tmp and removed at the end.
// Figures: seconds and rows per second of each copy, the text's size, and the ratio of the two
// times (goal: linear, a ratio of about 2).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/stepped_file.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_copy.h"
#include "toolkit/workbook/clipboard_text_buffer.h"

namespace {

const std::vector<uint32_t> kVarIds = {0x01700028, 0x01700027, 0x01500014};
constexpr uint64_t kRecordsPerStep = 1000;

// A sink that converts the text to wide as the window's clipboard does, and keeps its size.
class WideningSink final : public NS_ZEQ::IClipboardTextSink {
public:
  bool SetClipboardText(const char* text, size_t size) override
  {
    bytes = size;
    chars = platform::GbkToWide(std::string_view(text, size)).size();
    return true;
  }
  size_t bytes = 0;
  size_t chars = 0;
};

// Seconds to copy two record columns of a file of `count` records; 0 when it cannot be made.
double CopyColumns(uint64_t count)
{
  return benchsupport::WithSteppedGridFile(
      "grid_copy_bench", kVarIds, count, kRecordsPerStep,
      [count](CDataStatistics& stats, std::shared_ptr<const GridRowSource> source) {
        gridview::GridCopyJob job;
        job.source = source;
        job.options.timeType = 4;
        job.lastCycle = static_cast<int32_t>(stats.Cycles().size()) - 1;
        job.layer = 2;
        job.marked = {{L"电压", 3}, {L"电流", 4}};
        WideningSink sink;
        NS_ZEQ::SetClipboardTextSink(&sink);
        uint64_t asked = 0;
        const double start = benchsupport::Now();
        const std::optional<std::string> gbk = gridview::RunCopyJob(job, [&](uint64_t, uint64_t) {
          ++asked;
          return true;
        });
        const double assembled = benchsupport::Now() - start;
        NS_ZEQ::CClipBoardTextBuffer buffer;
        const bool handed =
            gbk && buffer.Init() && buffer.Append(gbk->c_str()) && buffer.SetToClipboard();
        const double seconds = benchsupport::Now() - start;
        NS_ZEQ::SetClipboardTextSink(nullptr);
        std::printf("%llu records: %.3f s (%.3f s assembling), %.0f rows/s, %zu clipboard bytes, "
                    "%zu characters, %llu progress reports%s (goal: 1,000,000 rows within 2 s)\n",
                    static_cast<unsigned long long>(count), seconds, assembled, count / seconds,
                    sink.bytes,
                    sink.chars, static_cast<unsigned long long>(asked),
                    handed ? "" : " (not handed over)");
        return seconds;
      });
}

}  // namespace

int main()
{
  return benchsupport::MeasureLinear(CopyColumns);
}
