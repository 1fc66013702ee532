// The record grid's column copy: two marked record-layer columns over every record of a file, as
// the copy command runs it: on the worker the job's code page 936 bytes (RunCopyJob, with its
// progress function) and the clipboard's text of them, on the window's thread the hand-over to
// the clipboard (off screen here).
// Input: two generated version-9022 files of 1,000,000 and 2,000,000 records (20,000 and 40,000
// with KETRIN_BENCH_QUICK=1) in steps of 1,000 records, written to /tmp and removed at the end.
// Figures: seconds of each copy (and of its parts), rows per second, the text's size, and the
// ratio of the two times (goal: linear, a ratio of about 2; 1,000,000 rows within 2 s).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/stepped_file.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_copy.h"

namespace {

const std::vector<uint32_t> kVarIds = {0x01700028, 0x01700027, 0x01500014};
constexpr uint64_t kRecordsPerStep = 1000;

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
        uint64_t asked = 0;
        const double start = benchsupport::Now();
        const std::optional<std::string> gbk = gridview::RunCopyJob(job, [&](uint64_t, uint64_t) {
          ++asked;
          return true;
        });
        const double assembled = benchsupport::Now();
        const QString ready = platform::ClipboardTextOfGbk(gbk.value_or(std::string()));
        const double converted = benchsupport::Now();
        const bool handed = platform::SetClipboardQText(ready);
        const double end = benchsupport::Now();
        const double seconds = end - start;
        std::printf("%llu records: %.3f s (worker: %.3f s rows, %.3f s clipboard text; window's "
                    "thread: %.3f s), %.0f rows/s, %zu bytes, %lld characters, %llu progress "
                    "reports%s (goal: 1,000,000 rows within 2 s)\n",
                    static_cast<unsigned long long>(count), seconds, assembled - start,
                    converted - assembled, end - converted, count / seconds,
                    gbk ? gbk->size() : size_t{0}, static_cast<long long>(ready.size()),
                    static_cast<unsigned long long>(asked), handed ? "" : " (not handed over)");
        return seconds;
      });
}

}  // namespace

int main()
{
  platform::uitest::EnsureApplication();
  return benchsupport::MeasureLinear(CopyColumns);
}
