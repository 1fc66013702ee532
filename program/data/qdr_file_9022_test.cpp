#include "program/data/qdr_file_9022.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "records/device_info.h"
#include "language/multi_lang.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/data/data_test_fixture.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/sample_cell_test_writer.h"

namespace {

using datatest::Gbk;
using testsupport::Qdr9022FileDesc;
using testsupport::Qdr9022Fixed;

using datatest::kDcr;
using datatest::kTemp;

// A small valid file: two float columns, `count` records of steps 1 and 2.
Qdr9022FileDesc SmallDesc(uint64_t count = 20)
{
  Qdr9022FileDesc fileDesc;
  fileDesc.varIds = {kTemp, kDcr};
  fileDesc.steps = {{1, 1}, {2, 2}};
  for (uint64_t i = 0; i < count; ++i) {
    Qdr9022Fixed f;
    f.stepNo = i < count / 2 ? 1 : 2;
    f.stepType = f.stepNo;
    f.seq = static_cast<uint32_t>(i + 1);
    f.voltage = 3.0f + 0.01f * static_cast<float>(i);
    const auto rec = testsupport::Qdr9022Record(fileDesc.varIds, f, {{kTemp, 25.0f + i}});
    fileDesc.records.insert(fileDesc.records.end(), rec.begin(), rec.end());
  }
  return fileDesc;
}

class QdrFile9022Test : public datatest::DataTest {
protected:
  std::wstring Write(const std::string& name, const Qdr9022FileDesc& fileDesc)
  {
    EXPECT_TRUE(testsupport::WriteQdr9022File(PathOf(name), fileDesc));
    return WPathOf(name);
  }
  std::wstring WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
  {
    EXPECT_TRUE(testsupport::WriteBytesFile(PathOf(name), bytes));
    return WPathOf(name);
  }
};

// Every way a file is refused at open, with the line it leaves in the log and the message box.
TEST_F(QdrFile9022Test, RefusalTable)
{
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string logText;
    std::wstring box;
  };
  std::vector<Case> cases;

  cases.push_back(
      {"short", std::vector<uint8_t>(1023, 0), Gbk(u8"无效的QDR文件, 文件长度太小"), L""});
  {
    VYK90::st_QDR_HeadInfo_9022 head;
    cases.push_back(
        {"head_only", testsupport::HeadBytes(head), Gbk(u8"无效的记录数据长度: 0"), L""});
  }
  cases.push_back(
      {"code129", testsupport::OldQdrFileBytes(129, 2048, 4096), Gbk(u8"读取分段数据头失败"), L""});
  cases.push_back(
      {"code19", testsupport::OldQdrFileBytes(19, 2048, 4096), Gbk(u8"读取分段数据头失败"), L""});
  for (Case& c : cases) {
    m_heard.boxes.clear();
    CDataCache cache;
    cache.SetReporter(&m_heard);
    EXPECT_FALSE(cache.Open(WriteBytes(c.name, c.bytes))) << c.name;
    EXPECT_TRUE(LogHas(c.logText)) << c.name;
    EXPECT_TRUE(m_heard.boxes.empty()) << c.name;
  }

  // Files that are valid but for one thing.
  Qdr9022FileDesc badMagic = SmallDesc();
  std::memcpy(badMagic.head.Magic, "TARVOY", 6);
  Qdr9022FileDesc unknown = SmallDesc();
  unknown.head.QdrVer = 131;
  Qdr9022FileDesc tooLong = SmallDesc(0);  // 8 + 26 x 32 bytes of values: 36 + 840 = 876
  for (uint32_t i = 0; i < 26; ++i)
    tooLong.varIds.push_back(0x01B00001 + i);
  tooLong.records = std::vector<uint8_t>(876 * 4, 0x55);

  struct FileCase {
    const char* name;
    Qdr9022FileDesc fileDesc;
    std::string logText;
    std::wstring box;
  };
  const FileCase fileCases[] = {
      {"magic", badMagic, Gbk(u8"文件标识不为: TARVOX"), L""},
      {"unknown", unknown, Gbk(u8"无法识别的qdr文件版本: QDR_131"), L"无法识别的qdr文件版本(131)"},
      {"too_long", tooLong, Gbk(u8"无效的DF数据长度: 876"), L""},
  };
  for (const FileCase& c : fileCases) {
    m_heard.boxes.clear();
    CDataCache cache;
    cache.SetReporter(&m_heard);
    EXPECT_FALSE(cache.Open(Write(c.name, c.fileDesc))) << c.name;
    EXPECT_TRUE(LogHas(c.logText)) << c.name << platform::GbkToUtf8(LogText());
    if (c.box.empty()) {
      EXPECT_TRUE(m_heard.boxes.empty()) << c.name;
    } else {
      ASSERT_EQ(m_heard.boxes.size(), 1u) << c.name;
      EXPECT_EQ(m_heard.boxes[0], c.box);
    }
  }
  EXPECT_TRUE(LogHas(Gbk(u8"打开文件失败")));
}

TEST_F(QdrFile9022Test, UnknownVersionSpeaksTheCurrentLanguage)
{
  Qdr9022FileDesc fileDesc = SmallDesc();
  fileDesc.head.QdrVer = 131;
  auto& lang = MultiLang::MultiLangMng::Instance();
  lang.SetCurLangType(1);
  OpenResult result;
  EXPECT_EQ(CDataAdapterFile::CreateQdrFileObject(Write("en", fileDesc), result, &m_heard),
            nullptr);
  lang.SetCurLangType(0);
  ASSERT_EQ(m_heard.boxes.size(), 1u);
  EXPECT_EQ(m_heard.boxes[0], L"Unknown Qdr Version(131).");
  EXPECT_EQ(result.code, OpenCode::kUnknownVersion);
}

TEST_F(QdrFile9022Test, OpensWithLayoutAndRecordLength)
{
  CQdrFile9022 reader;
  reader.SetReporter(&m_heard);
  ASSERT_TRUE(reader.OpenFile(Write("ok", SmallDesc())));
  EXPECT_EQ(reader.GetVersion(), 130);
  EXPECT_EQ(reader.GetRecordLength(), 44u);
  EXPECT_EQ(reader.GetVarPartLength(), 8u);
  EXPECT_EQ(reader.VarIds(), (std::vector<uint32_t>{kTemp, kDcr}));
  const VYK90::VarInfoTable* table = nullptr;
  ASSERT_TRUE(reader.GetVarInfo(table));
  ASSERT_EQ(table->ColumnCount(), 2u);
  EXPECT_EQ(table->columns[1].info.offset, 4u);
  EXPECT_EQ(reader.GetDataStart(), 1024u);
  EXPECT_EQ(reader.GetDataLength(), 20u * 44);
  EXPECT_TRUE(m_heard.boxes.empty());
}

TEST_F(QdrFile9022Test, WithoutStepSectionOpensThroughLengthSearch)
{
  Qdr9022FileDesc fileDesc = SmallDesc();
  fileDesc.omitStepSection = true;
  CQdrFile9022 reader;
  reader.SetReporter(&m_heard);
  ASSERT_TRUE(reader.OpenFile(Write("nosteps", fileDesc)));
  EXPECT_EQ(reader.GetRecordLength(), 44u);
  const VYK90::VarInfoTable* table = nullptr;
  ASSERT_TRUE(reader.GetVarInfo(table));
  EXPECT_EQ(table->ColumnCount(), 0u);
  EXPECT_TRUE(m_heard.boxes.empty());
  EXPECT_FALSE(reader.GetDamage().Damaged());

  // A garbled step section does the same, and the file is said to be damaged: its records lack
  // the values the section names.
  fileDesc.omitStepSection = false;
  fileDesc.stepSection = std::vector<uint8_t>(64, 0xEE);
  CQdrFile9022 garbled;
  ASSERT_TRUE(garbled.OpenFile(Write("garbled", fileDesc)));
  EXPECT_EQ(garbled.GetRecordLength(), 44u);
  EXPECT_EQ(garbled.GetDamage().code, DamageCode::kStepsUnreadable);
  EXPECT_EQ(garbled.GetDamage().recordsKept, fileDesc.records.size() / 44);
}

TEST_F(QdrFile9022Test, LayoutThatDisagreesWithRecordsTakesTheFoundLength)
{
  Qdr9022FileDesc fileDesc = SmallDesc();
  fileDesc.stepSection = testsupport::Qdr9022StepSection({kTemp}, fileDesc.steps);  // says 40 bytes
  CQdrFile9022 reader;
  reader.SetReporter(&m_heard);
  ASSERT_TRUE(reader.OpenFile(Write("mismatch", fileDesc)));
  EXPECT_EQ(reader.GetRecordLength(), 44u);
  ASSERT_EQ(m_heard.boxes.size(), 1u);
  EXPECT_NE(m_heard.boxes[0].find(L"QDR文件中由工步计算出一条DF长度: 40"), std::wstring::npos);
  EXPECT_NE(m_heard.boxes[0].find(L"真实一条DF长度为: 44"), std::wstring::npos);
}

TEST_F(QdrFile9022Test, RegionLengthEdges)
{
  // A region of two records (fewer than five, a multiple of L) passes without being read, and a
  // remainder past the last whole record is never a record.
  Qdr9022FileDesc two = SmallDesc(2);
  CDataCache cache;
  ASSERT_TRUE(cache.Open(Write("two", two)));
  EXPECT_EQ(static_cast<CDataAdapterFile*>(cache.Adapter())->GetRecordCount(), 2u);

  Qdr9022FileDesc ragged = SmallDesc(10);
  ragged.records.resize(ragged.records.size() + 10, 0x55);
  CDataCache raggedCache;
  ASSERT_TRUE(raggedCache.Open(Write("ragged", ragged)));
  EXPECT_EQ(static_cast<CDataAdapterFile*>(raggedCache.Adapter())->GetRecordCount(), 10u);
}

TEST_F(QdrFile9022Test, StepBlocksOneAndAll)
{
  Qdr9022FileDesc fileDesc = SmallDesc();
  fileDesc.stepBlocks = 2;
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(Write("blocks", fileDesc)));
  std::vector<VYK90::NewStepInfo> blocks;
  ASSERT_TRUE(reader.GetStepsInfo(blocks));
  EXPECT_EQ(blocks.size(), 2u);
  std::unique_ptr<VYK90::NewStepInfo> first;
  uint32_t steps = 0;
  ASSERT_TRUE(reader.GetStepsInfo(first, steps));
  EXPECT_EQ(steps, 2u);
  ASSERT_EQ(first->varIds.size(), 2u);
  EXPECT_EQ(first->varIds[0].varId, kTemp);

  // A trailing byte that belongs to no block fails the all-blocks form only.
  std::vector<uint8_t> section = testsupport::Qdr9022StepSection(fileDesc.varIds, fileDesc.steps);
  EXPECT_TRUE(CQdrFile9022::DecodeStepBlocks(section.data(), section.size(), blocks, false));
  section.push_back(0);
  EXPECT_FALSE(CQdrFile9022::DecodeStepBlocks(section.data(), section.size(), blocks, false));
  EXPECT_TRUE(CQdrFile9022::DecodeStepBlocks(section.data(), section.size(), blocks, true));
  // A block count that passes the end is refused.
  section[0] = 0xFF;
  section[1] = 0xFF;
  EXPECT_FALSE(CQdrFile9022::DecodeStepBlocks(section.data(), section.size(), blocks, true));
}

TEST_F(QdrFile9022Test, SampleSectionsOnePerStep)
{
  testsupport::SampleCellSummary sum;
  ASSERT_TRUE(testsupport::WriteSampleCellTest(PathOf("sample.qdr"), &sum));
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(WPathOf("sample.qdr")));
  EXPECT_EQ(reader.GetDataLength() / reader.GetRecordLength(), sum.records);

  std::vector<VYK90::ChlPos> open;
  ASSERT_TRUE(reader.GetStepsOpenVoltInfo(open, 0));
  std::vector<VYK90::ChlPos> ends;
  ASSERT_TRUE(reader.GetStepsEndInfo(ends, 0));
  ASSERT_EQ(open.size(), 5u * sum.cycles);
  ASSERT_EQ(ends.size(), 5u * sum.cycles);
  EXPECT_EQ(open.front().Fixed.DataSN, 1u);
  EXPECT_EQ(ends.back().Fixed.DataSN, sum.records);
  for (size_t i = 0; i < open.size(); ++i) {
    EXPECT_EQ(open[i].Fixed.StepID, ends[i].Fixed.StepID);
    EXPECT_LE(open[i].Fixed.DataSN, ends[i].Fixed.DataSN);
    if (i > 0) {
      EXPECT_EQ(open[i].Fixed.DataSN, ends[i - 1].Fixed.DataSN);  // the record before the step
    }
  }

  std::vector<DeviceLogRecord> logs;
  ASSERT_TRUE(reader.GetLogExInfo(logs));
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_GT(+logs[0].LogTimeUs, +logs[1].LogTimeUs);
  EXPECT_GT(+logs[1].LogTimeUs, +logs[2].LogTimeUs);

  VYK90::TestInfo info;
  std::string error;
  ASSERT_TRUE(reader.GetTestInfo(info, error));
  EXPECT_EQ(info.test_id, 20210916u);
  EXPECT_EQ(reader.GetHeadScale(), 1.0);
  EXPECT_EQ(reader.GetLostRecordCount(), 0u);
}

TEST_F(QdrFile9022Test, StepRecordSelection)
{
  // Section records of steps 1, 1, 2, 2, 3 with sequence numbers 2, 3, 5, 4, 30 against a
  // region of sequence numbers 1 .. 20 (steps 1 and 2).
  Qdr9022FileDesc fileDesc = SmallDesc(20);
  auto rec = [&](uint8_t step, uint32_t seq) {
    Qdr9022Fixed f;
    f.stepNo = step;
    f.stepType = step;
    f.seq = seq;
    return testsupport::Qdr9022Record(fileDesc.varIds, f);
  };
  std::vector<uint8_t> section;
  for (auto [step, seq] :
       std::vector<std::pair<uint8_t, uint32_t>>{{1, 2}, {1, 3}, {2, 5}, {2, 4}, {3, 30}}) {
    const auto r = rec(step, seq);
    section.insert(section.end(), r.begin(), r.end());
  }
  fileDesc.openVolt = section;
  fileDesc.stepEnd = section;
  fileDesc.head.DevEntryCount = 1;
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(Write("sel", fileDesc)));
  std::vector<VYK90::ChlPos> open;
  reader.GetStepsOpenVoltInfo(open, 0);
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].Fixed.DataSN, 2u);
  EXPECT_EQ(open[1].Fixed.DataSN, 4u);
  std::vector<VYK90::ChlPos> ends;
  reader.GetStepsEndInfo(ends, 0);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].Fixed.DataSN, 3u);
  EXPECT_EQ(ends[1].Fixed.DataSN, 20u);  // closed by the last region record

  // With a device-record count of 0 only the very first section record stays.
  fileDesc.head.DevEntryCount = 0;
  CQdrFile9022 zero;
  ASSERT_TRUE(zero.OpenFile(Write("sel0", fileDesc)));
  zero.GetStepsOpenVoltInfo(open, 0);
  ASSERT_EQ(open.size(), 1u);
  zero.GetStepsEndInfo(ends, 0);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[1].Fixed.DataSN, 20u);
}

// A step section of two steps, two records each, the second of each numbered out of turn
// (sequence numbers 2, 3, 5, 4); each record's temperature is `base` plus its sequence number.
std::vector<uint8_t> TwoStepsSection(const Qdr9022FileDesc& fileDesc, float base)
{
  std::vector<uint8_t> bytes;
  for (auto [step, seq] :
       std::vector<std::pair<uint8_t, uint32_t>>{{1, 2}, {1, 3}, {2, 5}, {2, 4}}) {
    Qdr9022Fixed f;
    f.stepNo = step;
    f.stepType = step;
    f.seq = seq;
    const auto r = testsupport::Qdr9022Record(fileDesc.varIds, f, {{kTemp, base + seq}});
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  return bytes;
}

// The chosen section records carry their own variable parts (of the record that won, not of
// one it replaced), zero past the record's bytes, also when their memory held other bytes
// before.
TEST_F(QdrFile9022Test, StepRecordVariableParts)
{
  Qdr9022FileDesc fileDesc = SmallDesc(20);
  const std::vector<uint8_t> section = TwoStepsSection(fileDesc, 100.0f);
  fileDesc.openVolt = section;
  fileDesc.head.DevEntryCount = 1;
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(Write("var", fileDesc)));
  const uint64_t varLength = reader.GetVarPartLength();
  ASSERT_GT(varLength, 4u);
  for (int round = 0; round < 2; ++round) {
    std::vector<VYK90::ChlPos> open;
    reader.GetStepsOpenVoltInfo(open, 0);
    ASSERT_EQ(open.size(), 2u);
    for (const VYK90::ChlPos& p : open) {
      ASSERT_TRUE(p.VarBuffer);
      const uint64_t at = (p.Fixed.DataSN == 2 ? 0 : 3) * reader.GetRecordLength();
      EXPECT_EQ(std::memcmp(p.VarBuffer.get(), section.data() + at + 36, varLength), 0)
          << p.Fixed.DataSN;
      for (uint32_t k = static_cast<uint32_t>(varLength); k < VYK90::ChlPos::kVarBufferSize; ++k)
        ASSERT_EQ(p.VarBuffer[k], 0) << "byte " << k << " round " << round;
      // Dirty the whole buffer: memory handed out again must come back zeroed.
      std::memset(p.VarBuffer.get(), 0xFF, VYK90::ChlPos::kVarBufferSize);
    }
  }
}

// Both step sections read into one arena behind the parts it holds: each record names its own
// variable part, also where the open-circuit section kept fewer records than it holds (a record
// replaced by an earlier one of its step), which moves the step-end records' parts down, and
// where the step-end list's last record is the region's closing one.
TEST_F(QdrFile9022Test, StepSectionsShareOneArena)
{
  Qdr9022FileDesc fileDesc = SmallDesc(20);
  fileDesc.openVolt = TwoStepsSection(fileDesc, 100.0f);
  fileDesc.stepEnd = TwoStepsSection(fileDesc, 200.0f);
  fileDesc.head.DevEntryCount = 1;
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(Write("arena", fileDesc)));
  const uint64_t length = reader.GetRecordLength();
  const uint32_t varLength = static_cast<uint32_t>(reader.GetVarPartLength());
  ASSERT_GT(varLength, 4u);
  // The arena holds a part before (the steps kept over a rebuild).
  VarPartArena arena;
  const std::vector<uint8_t> before(varLength, 0x5A);
  ASSERT_EQ(arena.Add(before.data(), varLength), 0u);
  IndexRecordList open;
  IndexRecordList end;
  ASSERT_TRUE(reader.GetStepSections(open, end, arena));
  auto partIs = [&](const IndexRecord& r, const uint8_t* bytes) {
    const std::span<const uint8_t> part = arena.Span(r);
    return part.size() == varLength && std::memcmp(part.data(), bytes, varLength) == 0;
  };
  // Kept: open-circuit records 0 and 3 (sequence numbers 2 and 4), step-end record 1 (3) and the
  // region's last record (20), which closes step 2.
  ASSERT_EQ(open.size(), 2u);
  ASSERT_EQ(end.size(), 2u);
  EXPECT_EQ(open[0].Fixed.DataSN, 2u);
  EXPECT_TRUE(partIs(open[0], fileDesc.openVolt.data() + 0 * length + 36));
  EXPECT_EQ(open[1].Fixed.DataSN, 4u);
  EXPECT_TRUE(partIs(open[1], fileDesc.openVolt.data() + 3 * length + 36));
  EXPECT_EQ(end[0].Fixed.DataSN, 3u);
  EXPECT_TRUE(partIs(end[0], fileDesc.stepEnd.data() + 1 * length + 36));
  EXPECT_EQ(end[1].Fixed.DataSN, 20u);
  EXPECT_TRUE(partIs(end[1], fileDesc.records.data() + 19 * length + 36));
  EXPECT_EQ(std::memcmp(arena.Span(0).data(), before.data(), varLength), 0);
  // No two records share a slot, and none names the part held before.
  std::set<uint32_t> slots;
  for (const IndexRecordList* list : {&open, &end})
    for (const IndexRecord& r : *list)
      EXPECT_TRUE(r.varSlot != 0 && slots.insert(r.varSlot).second) << r.varSlot;
}

TEST_F(QdrFile9022Test, ExtendedLogNewestFirstRemainderIgnored)
{
  Qdr9022FileDesc fileDesc = SmallDesc();
  for (uint64_t t : {5u, 9u, 1u, 9u, 7u}) {
    DeviceLogRecord r;
    r.LogTimeUs = t;
    r.EventCode = static_cast<uint32_t>(t * 10);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    fileDesc.extLog.insert(fileDesc.extLog.end(), p, p + DeviceLogRecord::kSize);
  }
  fileDesc.extLog.resize(fileDesc.extLog.size() + 100, 0xAB);
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(Write("extlog", fileDesc)));
  std::vector<DeviceLogRecord> logs;
  ASSERT_TRUE(reader.GetLogExInfo(logs));
  std::vector<uint64_t> times;
  for (const DeviceLogRecord& r : logs)
    times.push_back(+r.LogTimeUs);
  EXPECT_EQ(times, (std::vector<uint64_t>{9, 9, 7, 5, 1}));
  EXPECT_EQ(+logs[2].EventCode, 70u);
}

TEST_F(QdrFile9022Test, ScaleIsStoredAndHeadRewritten)
{
  const std::wstring path = Write("scale", SmallDesc());
  {
    CQdrFile9022 reader;
    ASSERT_TRUE(reader.OpenFile(path));
    EXPECT_EQ(reader.GetHeadScale(), 0.0);
    reader.SetHeadScale(1.2345);
    EXPECT_EQ(+reader.HeadInfo().HeadScale, 1234u);
    EXPECT_DOUBLE_EQ(reader.GetHeadScale(), 1.234);
  }
  CQdrFile9022 again;
  ASSERT_TRUE(again.OpenFile(path));
  EXPECT_DOUBLE_EQ(again.GetHeadScale(), 1.234);
  CDataCache cache;
  ASSERT_TRUE(cache.Open(Write("noscale", SmallDesc())));
  EXPECT_EQ(cache.GetHeadScale(), 1.0);
}

TEST_F(QdrFile9022Test, LostRecordsAndDataLengthFromFileSize)
{
  Qdr9022FileDesc fileDesc = SmallDesc(10);
  // The last record claims sequence number 14: four records were lost.
  std::memcpy(fileDesc.records.data() + 9 * 44 + 8, "\x0E\0\0\0", 4);
  fileDesc.storedRegionLength = 0;
  fileDesc.regionOffset = 1;  // the region after the sections, running to the end of the file
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(Write("lost", fileDesc)));
  EXPECT_EQ(+reader.HeadInfo().RecordDataSeg.Len, 0u);
  EXPECT_EQ(reader.GetLostRecordCount(), 4u);
  EXPECT_EQ(+reader.HeadInfo().RecNoCorrection, 4u);
  EXPECT_EQ(reader.GetDataLength(), 10u * 44);
}

TEST_F(QdrFile9022Test, DcrSectionsKeepValidKinds)
{
  Qdr9022FileDesc fileDesc = SmallDesc();
  for (uint8_t kind : {0x6A, 0x12, 0x6A}) {
    Qdr9022Fixed f;
    f.kind = kind;
    const auto r = testsupport::Qdr9022Record(fileDesc.varIds, f, {{kTemp, 1.5f}});
    fileDesc.dcr.insert(fileDesc.dcr.end(), r.begin(), r.end());
  }
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(Write("dcr", fileDesc)));
  std::vector<VYK90::ChlPos> dcr;
  ASSERT_TRUE(reader.GetDcrInfo(dcr));
  ASSERT_EQ(dcr.size(), 2u);
  float temp;
  std::memcpy(&temp, dcr[1].VarBuffer.get(), 4);
  EXPECT_EQ(temp, 1.5f);
  EXPECT_FALSE(reader.GetAuxDcrInfo(dcr));  // absent section
}

TEST_F(QdrFile9022Test, TestSectionKeepsCompleteRecords)
{
  Qdr9022FileDesc fileDesc = SmallDesc();
  VYK90::TestInfo incomplete = testsupport::MakeTestInfo(2);
  incomplete.unit_id = 0;
  fileDesc.tests = {testsupport::MakeTestInfo(1), incomplete, testsupport::MakeTestInfo(3)};
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(Write("tests", fileDesc)));
  std::vector<VYK90::TestInfo> tests;
  std::string error;
  ASSERT_TRUE(reader.GetTestInfo(tests, error));
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(uint32_t{tests[1].test_id}, 3u);
}

}  // namespace

namespace {

TEST_F(QdrFile9022Test, DeviceSectionEntriesAndVersions)
{
  Qdr9022FileDesc fileDesc = SmallDesc();
  fileDesc.device = testsupport::DeviceEntryBytes(0x0910, 0x0203);
  const auto second = testsupport::DeviceEntryBytes(1, 2);
  fileDesc.device.insert(fileDesc.device.end(), second.begin(), second.end());
  fileDesc.head.DevEntryCount = 1;  // the head's own count, which reading the entries keeps
  fileDesc.head.DevEntryCount2 = 1;
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(Write("dev", fileDesc)));
  std::vector<VYK90::st_DeviceInfo> devices;
  std::string error;
  ASSERT_TRUE(reader.GetDevInfo(devices, error)) << error;
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(+reader.HeadInfo().DevEntryCount, 1u);
  EXPECT_EQ(+reader.HeadInfo().DevEntryCount2, 1u);
  VYK90::st_DeviceInfo first;
  ASSERT_TRUE(reader.GetDevInfo(first, error));
  EXPECT_EQ(first.UnitID, 3);
  // The versions come from a section of exactly one entry.
  std::string middle = "x";
  std::string lower = "x";
  reader.GetZwjAndXwjVersion(middle, lower);
  EXPECT_EQ(middle, "");
  fileDesc.device = testsupport::DeviceEntryBytes(0x0910, 0x0203);
  CQdrFile9022 one;
  ASSERT_TRUE(one.OpenFile(Write("dev1", fileDesc)));
  one.GetZwjAndXwjVersion(middle, lower);
  EXPECT_EQ(middle, "2320");
  EXPECT_EQ(lower, "515");

  // A cut entry fails and delivers nothing; the head keeps the file's count.
  fileDesc.device.resize(fileDesc.device.size() - 3);
  CQdrFile9022 cut;
  ASSERT_TRUE(cut.OpenFile(Write("devcut", fileDesc)));
  EXPECT_FALSE(cut.GetDevInfo(devices, error));
  EXPECT_TRUE(devices.empty());
  EXPECT_EQ(+cut.HeadInfo().DevEntryCount, 1u);
  EXPECT_TRUE(LogHas(Gbk(u8"Params-2--QDR_9022, 获取设备信息失败")));
}

}  // namespace
