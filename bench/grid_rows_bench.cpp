// Reading record rows of the grid: ReadRecordLayerData over every record of a file, in order, as
// a report of the record layer reads them.
// Input: two generated version-9022 files of 1,000,000 and 2,000,000 records (20,000 and 40,000
// with KETRIN_BENCH_QUICK=1) in steps of 1,000 records, each record with 12 main variables, so
// that a row has 20 columns; written to /tmp and removed at the end.
// Figures: rows per second of each file and the ratio of the two times (goal: linear, a ratio
// of about 2).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/row_reader.h"
#include "bench/stepped_file.h"

namespace {

const std::vector<uint32_t> kVarIds = {0x01700028, 0x01700027, 0x01700026, 0x01500014,
                                       0x01700029, 0x0170002A, 0x0170002B, 0x0170002C,
                                       0x0170002D, 0x0170002E, 0x0170002F, 0x01700030};
constexpr uint64_t kRecordsPerStep = 1000;
constexpr size_t kColumns = 20;

// Seconds to read every record row of a file of `count` records; 0 when it cannot be made.
double ReadAllRows(uint64_t count)
{
  return benchsupport::WithSteppedGridFile(
      "grid_rows_bench", kVarIds, count, kRecordsPerStep,
      [count](CDataStatistics&, std::shared_ptr<const GridRowSource> source) {
        CGridRowReader reader(std::move(source));
        const LayoutSettings layout{ViewLayout{}};
        RowOptions options;
        options.timeType = 4;
        CGridRowReader::Texts texts(kColumns);
        size_t checksum = 0;
        const double start = benchsupport::Now();
        for (uint32_t p = 0; p < count; ++p) {
          reader.ReadRecordLayerData(p, 0, texts, layout, options, nullptr);
          checksum += texts[kColumns - 1].size();
        }
        const double seconds = benchsupport::Now() - start;
        std::printf("%llu records: %.3f s, %.0f rows/s (text bytes %zu)\n",
                    static_cast<unsigned long long>(count), seconds, count / seconds, checksum);
        return seconds;
      });
}

}  // namespace

int main()
{
  return benchsupport::MeasureLinear(ReadAllRows);
}
