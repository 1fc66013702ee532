// The record grid's column copy: two marked record-layer columns over every record of a file, as
// the copy command assembles them (CopyColumnsText) and hands them to the clipboard buffer, which
// grows geometrically.
// Input: two generated version-9022 files of 1,000,000 and 2,000,000 records (20,000 and 40,000
// with KETRIN_BENCH_QUICK=1) in steps of 1,000 records, written to /tmp and removed at the end.
// Figures: seconds and rows per second of each copy, the text's size, and the ratio of the two
// times (goal: linear, a ratio of about 2).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

// A sink that keeps only the size handed over.
class CountingSink final : public NS_ZEQ::IClipboardTextSink {
public:
  bool SetClipboardText(const char*, size_t size) override
  {
    bytes = size;
    return true;
  }
  size_t bytes = 0;
};

// Seconds to copy two record columns of a file of `count` records; 0 when it cannot be made.
double CopyColumns(uint64_t count)
{
  return benchsupport::WithSteppedGridFile(
      "grid_copy_bench", kVarIds, count, kRecordsPerStep,
      [count](CDataStatistics& stats, std::shared_ptr<const GridRowSource> source) {
        CGridRowReader reader(source);
        const LayoutSettings layout{ViewLayout{}};
        gridview::GridCopyInput input;
        input.reader = &reader;
        input.index = source->index.get();
        input.table = source->table;
        input.layout = &layout;
        input.options.timeType = 4;
        input.lastCycle = static_cast<int32_t>(stats.Cycles().size()) - 1;
        CountingSink sink;
        NS_ZEQ::SetClipboardTextSink(&sink);
        const double start = benchsupport::Now();
        const std::wstring text =
            gridview::CopyColumnsText(input, 2, {{L"Voltage", 3}, {L"Current", 4}});
        NS_ZEQ::CClipBoardTextBuffer buffer;
        const std::string gbk = platform::WideToGbk(text);
        const bool handed = buffer.Init() && buffer.Append(gbk.c_str()) && buffer.SetToClipboard();
        const double seconds = benchsupport::Now() - start;
        NS_ZEQ::SetClipboardTextSink(nullptr);
        std::printf("%llu records: %.3f s, %.0f rows/s, %zu clipboard bytes%s\n",
                    static_cast<unsigned long long>(count), seconds, count / seconds, sink.bytes,
                    handed ? "" : " (not handed over)");
        return seconds;
      });
}

}  // namespace

int main()
{
  return benchsupport::MeasureLinear(CopyColumns);
}
