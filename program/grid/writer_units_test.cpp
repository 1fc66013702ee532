// Every writer of test-data files writes the units the records hold (current mA, capacity mA·s,
// energy mW·s, capacity scale 1): a record's capacity read back through the grid's record row in
// mAh is the mA·s the writer put into it / 3600, and its current is the writer's 1,000 mA.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/row_reader.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/super_cap_test_writer.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kRecordCapacityColumn = 0x0F400010;
constexpr size_t kCurrentCell = 4;
constexpr size_t kCapacityCell = 6;
constexpr uint8_t kMahChoice = 0;

TEST(WriterUnits, CapacityReadBackInMahIsTheWrittenMasOver3600)
{
  const struct {
    const char* writer;
    std::function<bool(const std::string&)> write;
    uint32_t position;  // a record of the first step, a charge at 1,000 mA
    double writtenMas;  // what the writer puts into the record's capacity field
  } cases[] = {
      {"sample cell", [](const std::string& p) { return testsupport::WriteSampleCellTest(p); }, 2,
       2 * 60 * testsupport::kCellCurrentMa},  // two minutes into the charge
      {"grid fixture", [](const std::string& p) { return testsupport::WriteGridFixture(p); }, 2,
       2 * testsupport::kCellCurrentMa},
      {"procedural",
       [](const std::string& p) {
         return testsupport::WriteProceduralFile(p, {100, 5, true});
       },
       4, 5 * testsupport::kCellCurrentMa},
      {"super-capacitor", [](const std::string& p) { return testsupport::WriteSuperCapTest(p); }, 3,
       3 * testsupport::kCellCurrentMa},
  };
  ViewLayout mah;
  ColumnSetting capacity;
  capacity.dwVarID = kRecordCapacityColumn;
  capacity.bShow = 1;
  capacity.btUnit = kMahChoice;
  capacity.btSign = 6;
  mah.recordColumns = {capacity};
  const LayoutSettings layout(mah);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    testsupport::TempDir dir("writer_units");
    const std::string path = dir.Path() + "file.qdr";
    ASSERT_TRUE(c.write(path));
    CDataCache cache;
    ASSERT_TRUE(cache.Open(platform::Utf8ToWide(path)));
    EXPECT_EQ(cache.GetHeadScale(), 1.0);
    CDataStatistics stats(&cache);
    ASSERT_EQ(stats.Create(), 1);
    const std::shared_ptr<const GridRowSource> source = GridRowSource::FromCache(cache, stats);
    ASSERT_TRUE(source);
    CGridRowReader reader(source);
    CGridRowReader::Texts texts(RowColumnCount(2, source->table));
    ASSERT_TRUE(reader.ReadRecordLayerData(c.position, 0, texts, layout, RowOptions{}, nullptr));
    EXPECT_EQ(std::stod(texts[kCurrentCell]), testsupport::kCellCurrentMa);
    const double expected = c.writtenMas / testsupport::kMasPerMah;
    EXPECT_NEAR(std::stod(texts[kCapacityCell]), expected, 1e-6 * expected)
        << platform::WideToUtf8(texts[kCapacityCell]);
  }
}

}  // namespace
