// The channel record, the channel and report blocks, and the look for a running program.
#include "program/grid/handover_blocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/grid/handover_test_fixture.h"
#include "tests/support/grid_fixture_writer.h"

namespace {

using handovertest::HandoverTest;
using handovertest::MakeSource;

// The added test with id 99 stands behind the one with id 12, so the expected 12 shows that the
// first entry is taken and not the last.
TEST(HandoverRecord, TakesTheIdentityRangesFirstStepsAndFirstTest)
{
  handover::ChannelSource source = MakeSource();
  VYK90::TestInfo later;
  later.test_id = 99;
  source.tests.push_back(later);
  VYK90::ChlInfoS record;
  handover::FillChannelRecord(source, handover::kChannelRecordFlags, record);
  // The unary plus yields a value instead of the field itself, so the macro binds no reference to
  // the member, and a byte-sized field is compared and printed as a number.
  EXPECT_EQ(+record.DevType, 7);
  EXPECT_EQ(+record.MidDevID, 7);
  EXPECT_EQ(+record.MidNuid, 0x01020304u);
  EXPECT_EQ(+record.UnitNuid, 0x0A0B0C0Du);
  EXPECT_EQ(+record.UnitID, 3);
  EXPECT_EQ(+record.PhyChlID, 5);
  EXPECT_EQ(+record.ChlIDRow, 1);
  EXPECT_EQ(+record.ChlIDCol, 2);
  EXPECT_EQ(+record.chl_type, 1);
  EXPECT_EQ(+record.chl_range.unit_range_volt1, 10.0f);
  EXPECT_EQ(record.step_info.steps.size(), 2u);
  EXPECT_EQ(+record.test_info.test_id, 12u);
  EXPECT_EQ(+record.flags, 0x1D);

  handover::ChannelSource empty;
  // The record still holds two steps and test 12 from above; finding neither afterwards proves
  // that filling resets it.
  handover::FillChannelRecord(empty, handover::kReportRecordFlags, record);
  EXPECT_TRUE(record.step_info.steps.empty());
  EXPECT_EQ(+record.test_info.test_id, 0u);
  EXPECT_EQ(+record.flags, 0x1C);
}

// Packs and unpacks again, which checks the layout without fixing the packed length of either part
// in the test.
TEST(HandoverRecord, ChannelDataIsTheRecordThenTheSummaryThenZeros)
{
  const handover::ChannelSource source = MakeSource();
  VYK90::ChlInfoS record;
  VYK90::ChlMapInfoS summary;
  handover::FillChannelRecord(source, handover::kChannelRecordFlags, record);
  handover::FillChannelSummary(source, summary);
  std::vector<uint8_t> data;
  std::string message;
  ASSERT_TRUE(handover::BuildChannelData(record, summary, data, message)) << message;
  ASSERT_EQ(data.size(), 1048576u);

  VYK90::ChlInfoS back;
  // The byte count from Unpack locates the summary, so the next step works only if reading
  // consumes exactly what packing wrote.
  const uint32_t used = back.Unpack(data.data(), data.size(), message);
  ASSERT_GT(used, 0u) << message;
  EXPECT_EQ(+back.PhyChlID, 5);
  EXPECT_EQ(+back.flags, 0x1D);
  EXPECT_EQ(back.step_info.steps.size(), 2u);
  EXPECT_EQ(+back.test_info.test_id, 12u);
  VYK90::ChlMapInfoS summaryBack;
  const uint32_t summaryUsed = summaryBack.Unpack(data.data() + used, data.size() - used, message);
  ASSERT_EQ(summaryUsed, summary.PackedSize());
  EXPECT_EQ(+summaryBack.unit_nuid, 0x0A0B0C0Du);
  EXPECT_EQ(+summaryBack.range.unit_range_volt0, 5.0f);
  // Walks from the end of the summary to the last byte of the 1 MiB, so stray bytes anywhere in
  // the padding are caught.
  for (size_t i = used + summaryUsed; i < data.size(); ++i)
    ASSERT_EQ(data[i], 0) << "byte " << i;

  // Without device entries the summary stays cleared.
  handover::ChannelSource noDevices = source;
  noDevices.devices.clear();
  // `summary` still carries the unit id 0x0A0B0C0D here, so the zero expected below can only come
  // from the reset.
  handover::FillChannelSummary(noDevices, summary);
  EXPECT_EQ(+summary.unit_nuid, 0u);
}

TEST_F(HandoverTest, ChannelBlockHoldsTheSecondOfTwoHandOvers)
{
  const std::string name = Block("chl");
  // The first hand-over fills the whole block with 0x11 and the second is zero but for its first
  // byte, so one leftover 0x11 fails the comparison.
  std::vector<uint8_t> first(handover::kChannelBlockSize, 0x11);
  std::vector<uint8_t> second(handover::kChannelBlockSize, 0);
  second[0] = 0x22;
  platform::SharedBlock keep;
  ASSERT_EQ(handover::WriteChannelBlock("op", name, first, keep), handover::BlockResult::kOk);
  // Writes through the same `keep`, which covers opening the block by name while the earlier
  // mapping is still held.
  ASSERT_EQ(handover::WriteChannelBlock("op", name, second, keep), handover::BlockResult::kOk);
  platform::SharedBlock read;
  // Reads through a second mapping opened by name, as another process would, instead of looking
  // into `keep`.
  ASSERT_EQ(platform::SharedBlock::OpenExisting(name, platform::SharedAccess::kRead,
                                                handover::kChannelBlockSize, read),
            platform::SharedBlockResult::kOk);
  EXPECT_EQ(read.Size(), handover::kChannelBlockSize);
  EXPECT_EQ(std::memcmp(read.Data(), second.data(), second.size()), 0);
}

TEST_F(HandoverTest, ASmallerExistingBlockIsRefusedAndLogged)
{
  const std::string name = Block("small");
  platform::SharedBlock small;
  ASSERT_EQ(platform::SharedBlock::CreateOrOpen(name, 4096, small),
            platform::SharedBlockResult::kOk);
  // A recognisable filler, so that a write into the refused block would show at its first byte.
  std::memset(small.Data(), 0x5A, 4096);
  platform::SharedBlock keep;
  std::vector<uint8_t> data(handover::kReportDataSize, 1);
  // The channel write asks for 327,680 bytes and the report write for 329,732; both exceed the
  // 4,096 of the existing block.
  EXPECT_EQ(handover::WriteChannelBlock("op", name, data, keep), handover::BlockResult::kTooSmall);
  EXPECT_EQ(handover::WriteReportBlock("op", name, data, "a", "b", keep),
            handover::BlockResult::kTooSmall);
  EXPECT_FALSE(keep.IsMapped());
  EXPECT_EQ(small.Data()[0], 0x5A);  // left as it was
  EXPECT_TRUE(LogHas("已存在且小于所需大小"));
}

TEST_F(HandoverTest, ReportBlockFieldsStandAtTheirOffsetsWithTheMarkWritten)
{
  const std::string name = Block("rep");
  std::vector<uint8_t> data(handover::kReportDataSize, 0);
  // Different values at both ends of the data pin its first byte to offset 2052 and its last to
  // 2052 + 327,679 = 329,731.
  data[0] = 0xC3;
  data[data.size() - 1] = 0x3C;
  platform::SharedBlock keep;
  ASSERT_EQ(
      handover::WriteReportBlock("op", name, data, "D:\\tests\\a.qdr", "/r/X-1-2-3_4.xml", keep),
      handover::BlockResult::kOk);
  platform::SharedBlock read;
  // Asks for a minimum of one byte only, which leaves the check of the real size, 327,680 + 2,052,
  // to the assertion below.
  ASSERT_EQ(platform::SharedBlock::OpenExisting(name, platform::SharedAccess::kRead, 1, read),
            platform::SharedBlockResult::kOk);
  ASSERT_EQ(read.Size(), 329732u);
  const auto* bytes = read.Data();
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "D:\\tests\\a.qdr");
  uint32_t mark = 0;
  std::memcpy(&mark, bytes + 1024, 4);
  EXPECT_EQ(mark, 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 1028), "/r/X-1-2-3_4.xml");
  EXPECT_EQ(bytes[2052], 0xC3);
  EXPECT_EQ(bytes[329731], 0x3C);
  // Offsets 1023 and 2051 are the last bytes of the two path fields, so neither the mark nor the
  // data has run into them.
  EXPECT_EQ(bytes[1023], 0);
  EXPECT_EQ(bytes[2051], 0);
}

TEST_F(HandoverTest, PathsMustFitTheirFieldsWithTheTerminator)
{
  const std::string name = Block("paths");
  const std::vector<uint8_t> data(16, 7);
  platform::SharedBlock keep;
  // The accepted case must come first, because the reads after the loop expect its paths to have
  // survived the three refusals. The last case passes the length 3 explicitly; without it the
  // string would end at the zero byte and be a valid one-letter path.
  struct Case {
    std::string dataPath, taskPath;
    handover::BlockResult result;
  } cases[] = {
      {std::string(1023, 'a'), std::string(1023, 'b'), handover::BlockResult::kOk},
      {std::string(1024, 'a'), "t", handover::BlockResult::kPathTooLong},
      {"d", std::string(1024, 'b'), handover::BlockResult::kPathTooLong},
      {std::string("d\0x", 3), "t", handover::BlockResult::kPathTooLong},
  };
  for (const Case& c : cases)
    EXPECT_EQ(handover::WriteReportBlock("op", name, data, c.dataPath, c.taskPath, keep), c.result)
        << c.dataPath.size() << " " << c.taskPath.size();
  EXPECT_TRUE(LogHas("路径过长"));
  // The refused writes left the accepted one alone.
  platform::SharedBlock read;
  ASSERT_EQ(platform::SharedBlock::OpenExisting(name, platform::SharedAccess::kRead, 1, read),
            platform::SharedBlockResult::kOk);
  // With 1,023 characters the last letter stands at 1022 and the terminator at 1023; in the task
  // field the last letter stands at 1028 + 1022 = 2050.
  EXPECT_EQ(read.Data()[1022], 'a');
  EXPECT_EQ(read.Data()[1023], 0);
  EXPECT_EQ(read.Data()[1028 + 1022], 'b');
}

TEST(HandoverProcess, FindsOnlyTheExactName)
{
  // The order of the entries matters: two spellings in other letter case come first, then the
  // exact name with id 0, which must be skipped, and then two exact matches, of which the first,
  // 12, wins.
  const handover::ProgramLister lister = [] {
    return std::vector<handover::RunningProgram>{{10, L"SORVANE.EXE"},
                                                 {11, L"sorvane.exe"},
                                                 {0, L"Sorvane.exe"},
                                                 {12, L"Sorvane.exe"},
                                                 {13, L"Sorvane.exe"}};
  };
  struct Case {
    const wchar_t* name;
    pid_t pid;
  } cases[] = {{L"Sorvane.exe", 12}, {L"sorvane.exe", 11}, {L"Sorvane", 0}, {L"Brennow.exe", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(handover::FindProcessId(c.name, lister), c.pid);
  EXPECT_EQ(handover::FindProcessId(L"Sorvane.exe", handover::ProgramLister()), 0);
}

}  // namespace

namespace {

// Runs the path from a file on disk to packed data. The expected values come from the loaded
// information itself, so the test does not depend on the numbers the fixture writes.
TEST(HandoverRecord, ComesFromAnOpenedTestDataFile)
{
  testsupport::TempDir dir("handover_file");
  const std::string path = dir.Path() + "grid.qdr";
  ASSERT_TRUE(testsupport::WriteGridFixture(path));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(std::wstring(path.begin(), path.end())));
  CDataChlInfo info(&cache);
  info.Initialize();
  ASSERT_TRUE(info.IsLoaded());
  const handover::ChannelSource source = handover::ChannelSourceOf(info);
  // These checks guard the comparisons below: with empty lists the record would hold only
  // defaults.
  ASSERT_FALSE(source.programs.empty());
  ASSERT_FALSE(source.tests.empty());
  VYK90::ChlInfoS record;
  handover::FillChannelRecord(source, handover::kChannelRecordFlags, record);
  EXPECT_EQ(record.step_info.steps.size(), info.StepProgram().steps.size());
  EXPECT_EQ(+record.test_info.test_id, info.Test().test_id);
  EXPECT_EQ(+record.PhyChlID, info.Device().ChlTestId.PhyChlID);
  std::vector<uint8_t> data;
  std::string message;
  VYK90::ChlMapInfoS summary;
  handover::FillChannelSummary(source, summary);
  EXPECT_TRUE(handover::BuildChannelData(record, summary, data, message)) << message;
}

}  // namespace
