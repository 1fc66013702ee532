#include "program/data/data_filter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <set>
#include <thread>  // its clocks: <chrono> fails with GBK literals

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_test_fixture.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/small_tmpfs.h"

namespace {

using testsupport::Qdr9022Fixed;

using datatest::kTemp;

// One step of a generated file: records one second apart, voltage and capacity ramps.
struct StepDef {
  uint8_t no = 1;
  uint8_t type = 1;  // 1 charge, 2 discharge, 4 rest
  uint32_t count = 10;
  float v0 = 3.0f;
  float dv = 0.007f;   // voltage change per record
  float dcap = 10.0f;  // capacity change per record (negative in discharge steps)
};

// What the tests know of every generated record.
struct RecordModel {
  uint64_t pos;
  uint32_t seq;
  uint64_t timeUs;
  float voltage;
  float capacity;
  size_t step;
};

struct Fixture {
  std::vector<StepDef> steps;
  std::vector<uint8_t> layout;       // view-layout block at the end
  bool constantTimeInStep = false;   // every record of a step at the step's start time
  bool timeFromZero = false;         // the first record at 0 s (else at 1 s)
  uint64_t regionOffset = 0;         // 0: the records follow the head
  std::vector<RecordModel> records;  // filled by Write
  std::vector<uint8_t> regionBytes;  // the source's record region
};

// Charge, rest and discharge steps repeated: with the default division (a charge after a
// discharge opens a cycle) each repetition is one cycle.
std::vector<StepDef> Cycles(int cycles, uint32_t perStep = 10)
{
  std::vector<StepDef> out;
  for (int c = 0; c < cycles; ++c) {
    out.push_back({1, 1, perStep, 3.0f, 0.007f, 10.0f});
    out.push_back({2, 4, perStep, 4.0f, -0.001f, 0.0f});
    out.push_back({3, 2, perStep, 4.1f, -0.007f, -10.0f});
  }
  return out;
}

bool Write(const std::string& path, Fixture& fx)
{
  testsupport::Qdr9022FileDesc fileDesc;
  fileDesc.varIds = {kTemp};
  fileDesc.steps.clear();
  for (const StepDef& s : fx.steps)
    fileDesc.steps.emplace_back(s.no, s.type);
  fileDesc.layoutBlock = fx.layout;
  fileDesc.regionOffset = fx.regionOffset;
  fileDesc.tests = {testsupport::MakeTestInfo(5)};
  fx.records.clear();
  fx.regionBytes.clear();
  uint32_t seq = 0;
  for (size_t si = 0; si < fx.steps.size(); ++si) {
    const StepDef& s = fx.steps[si];
    const uint32_t firstSeq = seq + 1;
    for (uint32_t k = 0; k < s.count; ++k) {
      ++seq;
      Qdr9022Fixed f;
      f.stepNo = s.no;
      f.stepType = s.type;
      f.seq = seq;
      f.timeSec = (fx.constantTimeInStep ? firstSeq : seq) - (fx.timeFromZero ? 1 : 0);
      f.voltage = s.v0 + s.dv * static_cast<float>(k);
      f.capacity = s.dcap * static_cast<float>(k);
      f.current = s.type == 2 ? -1.0f : (s.type == 4 ? 0.0f : 1.0f);
      std::vector<uint8_t> rec =
          testsupport::Qdr9022Record(fileDesc.varIds, f, {{kTemp, 25.0f + k}});
      fx.records.push_back(
          {fx.records.size(), seq, uint64_t{f.timeSec} * 1000000, f.voltage, f.capacity, si});
      fileDesc.records.insert(fileDesc.records.end(), rec.begin(), rec.end());
    }
  }
  fx.regionBytes = fileDesc.records;
  return testsupport::WriteQdr9022File(path, fileDesc);
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint64_t U64(const std::vector<uint8_t>& b, size_t at)
{
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | b.at(at + i);
  return v;
}

// The sequence numbers of every record the reader finds in a file; false when it cannot open it.
bool ReopenSeqs(const std::wstring& path, std::vector<uint32_t>& seqs)
{
  seqs.clear();
  CDataCache cache;
  if (!cache.Open(path))
    return false;
  CDataCacheCursor cursor{&cache};
  for (bool ok = cursor.Seek(0); ok; ok = cursor.MoveNext()) {
    uint64_t index = 0;
    seqs.push_back(cursor.Read(index)->GetRecordId());
  }
  return true;
}

// Polls until the condition holds (at most a minute: the bound only limits how long a failing
// test hangs).
void WaitFor(const std::function<bool()>& done)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done() && std::chrono::steady_clock::now() < until)
    usleep(10000);
}

class DataFilterTest : public datatest::DataTest {
protected:
  void SetUp() override
  {
    datatest::DataTest::SetUp();
    m_out = PathOf("out");
  }

  // Prepares and runs a filter of source into out/<name>.qdr.
  FilterOutcome RunFilter(const FilterSettings& settings, const std::string& name = "copy",
                          const CDataStatistics* documentIndex = nullptr)
  {
    CDataFilter filter;
    EFilterPrepare prepared = filter.PrepareFile(WPathOf("src.qdr"), platform::Utf8ToWide(m_out),
                                                 platform::Utf8ToWide(name), documentIndex);
    EXPECT_EQ(prepared, EFilterPrepare::kOk);
    if (prepared != EFilterPrepare::kOk)
      return {};
    m_cycles = filter.GetCycleCount();
    return filter.Run(settings);
  }

  std::string Target(const std::string& name = "copy") const { return m_out + "/" + name + ".qdr"; }

  // The expected copy: the source's records at the positions, in order.
  std::vector<uint32_t> SeqsAt(const std::vector<uint64_t>& positions) const
  {
    std::vector<uint32_t> out;
    for (uint64_t p : positions)
      out.push_back(m_fx.records.at(p).seq);
    return out;
  }

  std::vector<uint32_t> OutputSeqs(const std::string& name = "copy")
  {
    std::vector<uint32_t> seqs;
    EXPECT_TRUE(ReopenSeqs(platform::Utf8ToWide(Target(name)), seqs));
    return seqs;
  }

  // Folder entries other than the finished targets (temporary files must not stay).
  std::vector<std::string> Leftovers() const
  {
    std::vector<std::string> names;
    if (!std::filesystem::exists(m_out))
      return names;
    for (const auto& e : std::filesystem::directory_iterator(m_out)) {
      std::string n = e.path().filename().string();
      if (n.empty() || n[0] == '.')
        names.push_back(n);
    }
    return names;
  }

  static FilterSettings ConditionSettings(std::initializer_list<FilterRow> rows, bool j1Or = false,
                                          bool j2Or = false)
  {
    FilterSettings s;
    s.method = FilterSettings::kMethodConditions;
    int i = 0;
    for (const FilterRow& r : rows) {
      s.conditions.SetField(i, r.field);
      s.conditions.SetOperator(i, r.op);
      s.conditions.SetValue(i, r.value);
      ++i;
    }
    s.conditions.ReadJoins(j1Or, j2Or);
    return s;
  }

  Fixture m_fx;
  std::string m_out;
  uint32_t m_cycles = 0;
};

TEST_F(DataFilterTest, CycleConditionsCopyByteIdenticalBlocksAndRelocateTheTail)
{
  m_fx.steps = Cycles(4);
  m_fx.layout = std::vector<uint8_t>(300, 0x5A);
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  const std::vector<uint8_t> src = ReadAll(PathOf("src.qdr"));

  FilterOutcome out =
      RunFilter(ConditionSettings({{kFieldCycleId, kOpGe, 2}, {kFieldCycleId, kOpLe, 3}, {}}));
  ASSERT_EQ(out.result, EFilterResult::kFinished);
  EXPECT_EQ(m_cycles, 4u);
  const uint64_t L = src.size() ? m_fx.regionBytes.size() / m_fx.records.size() : 0;
  // Cycles 2 and 3 (1-based) are steps 3 to 8, records 30 to 89.
  const std::vector<uint8_t> expected(m_fx.regionBytes.begin() + 30 * L,
                                      m_fx.regionBytes.begin() + 90 * L);
  EXPECT_EQ(out.recordBytes, expected.size());
  EXPECT_EQ(FinishMessageOf(out), EFilterMessage::kFinished);

  const std::vector<uint8_t> copy = ReadAll(Target());
  ASSERT_GE(copy.size(), 1024 + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), copy.begin() + 1024));
  // The tail follows the records unchanged.
  const uint64_t srcTail = U64(src, 82) + U64(src, 90);
  EXPECT_TRUE(std::equal(src.begin() + srcTail, src.end(), copy.begin() + 1024 + expected.size()));
  EXPECT_EQ(copy.size(), 1024 + expected.size() + (src.size() - srcTail));
  // Head: the record region at 1,024 with the written length; tail sections moved with it.
  EXPECT_EQ(U64(copy, 82), 1024u);
  EXPECT_EQ(U64(copy, 90), expected.size());
  const int64_t shift = int64_t(1024 + expected.size()) - int64_t(srcTail);
  for (size_t at : {34, 50, 359})
    EXPECT_EQ(int64_t(U64(copy, at)), int64_t(U64(src, at)) + shift) << at;
  EXPECT_EQ(U64(copy, 367), 300u);
  EXPECT_EQ(copy[U64(copy, 359)], 0x5A);
  // Step-end and open-circuit entries are cleared as pairs (a filtered file).
  for (size_t at : {114, 122, 130, 138, 146, 154})
    EXPECT_EQ(U64(copy, at), 0u) << at;

  std::vector<uint32_t> seqs = OutputSeqs();
  std::vector<uint64_t> positions;
  for (uint64_t p = 30; p < 90; ++p)
    positions.push_back(p);
  EXPECT_EQ(seqs, SeqsAt(positions));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DataFilterTest, NoMatchWritesNoFileAndSaysSo)
{
  m_fx.steps = Cycles(2);
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  std::filesystem::create_directory(m_out);
  // An existing target is not replaced by a copy without records.
  ASSERT_TRUE(testsupport::WriteBytesFile(Target(), {1, 2, 3}));
  FilterOutcome out = RunFilter(ConditionSettings({{kFieldCycleId, kOpGe, 100}, {}, {}}));
  ASSERT_EQ(out.result, EFilterResult::kNothingMatched);
  EXPECT_EQ(out.recordBytes, 0u);
  EXPECT_EQ(FinishMessageOf(out), EFilterMessage::kFinishedNoData);
  EXPECT_EQ(GetFilterMessageText(FinishMessageOf(out), 1),
            L"Finished Filtering,No Data Fits Filter");
  EXPECT_EQ(ReadAll(Target()), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DataFilterTest, StagesThinEachStep)
{
  // One 30-record step, one record a second, voltage +7 mV a record.
  m_fx.steps = {{1, 1, 30, 3.0f, 0.007f, 10.0f}};
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  struct Case {
    const char* name;
    CDataFilterLD::Texts texts;
    std::vector<uint64_t> positions;
  };
  const Case cases[] = {
      // T1 after every record: stage 1 alone, ending with the step's last record.
      {"t1_late", {L"0:5:00", L"0:6:00", L"1000", L"1000", L"1000"}, {0, 29}},
      // Stage 1 by 20 mV (every third record), stage 2 from record 9 without writing it again,
      // stage 3 from its last record.
      {"stages", {L"9", L"20", L"20", L"4000", L"1000"}, {0, 3, 6, 9, 10, 15, 20, 29}},
      // T1 of 0: stage 1 writes only the first record; stage 2 starts there.
      {"t1_zero", {L"0", L"10", L"1000", L"3000", L"1000"}, {0, 1, 5, 10, 29}},
      // Stage 3 by voltage change from stage 2's last record.
      {"stage3", {L"0", L"10", L"1000", L"100000", L"20"}, {0, 10, 13, 16, 19, 22, 25, 28, 29}},
      // Stage 2's stride (29 records a stride) would step past its last record from record 1,
      // still 28 s before the end: that record is written all the same.
      {"stride_past_end", {L"0", L"0:5:00", L"1000", L"28000", L"1000"}, {0, 1, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSettings s;
    s.method = FilterSettings::kMethodStages;
    s.stages.ReadValues(c.texts);
    FilterOutcome out = RunFilter(s, c.name);
    ASSERT_EQ(out.result, EFilterResult::kFinished);
    EXPECT_EQ(OutputSeqs(c.name), SeqsAt(c.positions));
  }
}

TEST_F(DataFilterTest, RecordLevelMethods)
{
  m_fx.steps = Cycles(2, 20);  // steps of 20 records; records 0..119
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  auto range = [](uint64_t a, uint64_t b) {
    std::vector<uint64_t> v;
    for (uint64_t p = a; p <= b; ++p)
      v.push_back(p);
    return v;
  };
  auto join = [](std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    FilterSettings settings;
    std::vector<uint64_t> positions;
  };
  const Case cases[] = {
      // Record numbers (sequence numbers are position + 1): two disjoint ranges joined by OR.
      {"seq_or",
       ConditionSettings({{kFieldRecordId, kOpLe, 5}, {kFieldRecordId, kOpEq, 50}, {}}, true),
       join(range(0, 4), {49})},
      // A cycle row and a record range: only cycle 2's records above 70.
      {"cycle_and_seq",
       ConditionSettings({{kFieldCycleId, kOpEq, 2}, {kFieldRecordId, kOpGe, 71}, {}}),
       range(70, 119)},
      // Times (record time = sequence number in seconds): 10.5 s to 14 s.
      {"times",
       ConditionSettings({{kFieldRunTimer, kOpGe, 10.5e6}, {kFieldRunTimer, kOpLe, 14e6}, {}}),
       range(10, 13)},
      // Capacity in a discharge step falls below 0: Cap >= -50 is its first six records, copied
      // forward; in a charge step Cap <= 30 is [0, 30], whose ends are nearest records 0 and 3.
      {"cap", ConditionSettings({{kFieldCap, kOpGe, -50}, {kFieldStepId, kOpEq, 3}, {}}),
       range(40, 45)},
      {"cap_charge", ConditionSettings({{kFieldCap, kOpLe, 30}, {kFieldStepId, kOpEq, 1}, {}}),
       range(0, 3)},
      // Every record of the rest step holds 0 mA·s: Cap >= 0 (or = 0) keeps them all.
      {"cap_rest", ConditionSettings({{kFieldCap, kOpGe, 0}, {kFieldStepId, kOpEq, 2}, {}}),
       range(20, 39)},
      {"cap_rest_equal", ConditionSettings({{kFieldCap, kOpEq, 0}, {kFieldStepId, kOpEq, 2}, {}}),
       range(20, 39)},
      // Record-number interval: the first two records, then every 6th, and the last.
      {"del_recid",
       ConditionSettings({{kFieldDelRecId, kOpGe, 6}, {kFieldStepId, kOpEq, 1}, {}}),
       {0, 1, 7, 13, 19}},
      // An interval longer than any step (beyond the range of a 64-bit count) keeps the step's
      // first and last records, as one just longer than the step does, not every record.
      {"del_recid_huge",
       ConditionSettings({{kFieldDelRecId, kOpGe, 1e30}, {kFieldStepId, kOpEq, 1}, {}}),
       {0, 19}},
      // Capacity interval (capacity 10 a record): nearest records to 35, 70, 105, ... (ties to the
      // later record) and the last; an interval below the records' spacing writes every record.
      {"del_cap",
       ConditionSettings({{kFieldDelCap, kOpGe, 35}, {kFieldStepId, kOpEq, 1}, {}}),
       {4, 7, 11, 14, 18, 19}},
      {"del_cap_small", ConditionSettings({{kFieldDelCap, kOpGe, 1}, {kFieldStepId, kOpEq, 1}, {}}),
       range(0, 19)},
      // Record by record: the first record of each step, then the records that meet the
      // condition, the step's last one as well (the charge's last two records lie at 3.126 V and
      // 3.133 V).
      {"voltage",
       ConditionSettings({{kFieldCycleId, kOpEq, 1}, {kFieldVoltage, kOpGe, 4.08}, {}}),
       {0, 20, 40, 41, 42}},
      {"voltage_to_the_end",
       ConditionSettings({{kFieldStepId, kOpEq, 1}, {kFieldVoltage, kOpGe, 3.12}, {}}),
       {0, 18, 19}},
      // An 18 s time interval strides 19 records: from record 1 that passes the step's end.
      {"del_time_stride_past_end",
       ConditionSettings({{kFieldDelTime, kOpGe, 18e6}, {kFieldStepId, kOpEq, 1}, {}}),
       {0, 1, 19}},
      // Voltage intervals measure from the last written record (20 mV: every third), and the
      // step's last record closes the step.
      {"del_vol", ConditionSettings({{kFieldDelVol, kOpGe, 0.02}, {kFieldStepId, kOpEq, 1}, {}}),
       {0, 3, 6, 9, 12, 15, 18, 19}},
      // OR of a cycle and a current: cycle 1's discharge record by record, cycle 2 whole.
      {"cycle_or_current",
       ConditionSettings({{kFieldCycleId, kOpEq, 2}, {kFieldCurrent, kOpLe, -0.5}, {}}, true),
       join(join({0, 20}, range(40, 59)), range(60, 119))},
      // A time range across a step boundary (record p at p + 1 s).
      {"times_across_steps",
       ConditionSettings({{kFieldRunTimer, kOpGe, 15e6}, {kFieldRunTimer, kOpLe, 25e6}, {}}),
       range(14, 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterOutcome out = RunFilter(c.settings, c.name);
    ASSERT_EQ(out.result, EFilterResult::kFinished);
    EXPECT_EQ(OutputSeqs(c.name), SeqsAt(c.positions));
  }

  // Time intervals on every step: joined by OR the smallest (4 s) applies, by AND the largest
  // (8 s). Records are one second apart; each step starts at a multiple of 20.
  struct IntervalCase {
    const char* name;
    bool orJoin;
    std::vector<uint64_t> offsets;
  };
  const IntervalCase intervals[] = {{"del_time_or", true, {0, 1, 6, 11, 19}},
                                    {"del_time_and", false, {0, 1, 10, 19}}};
  for (const IntervalCase& c : intervals) {
    SCOPED_TRACE(c.name);
    FilterSettings s =
        ConditionSettings({{kFieldDelTime, kOpGe, 8e6}, {kFieldDelTime, kOpGe, 4e6}, {}}, c.orJoin);
    std::vector<uint64_t> expected;
    for (uint64_t a = 0; a < 120; a += 20)
      for (uint64_t o : c.offsets)
        expected.push_back(a + o);
    ASSERT_EQ(RunFilter(s, c.name).result, EFilterResult::kFinished);
    EXPECT_EQ(OutputSeqs(c.name), SeqsAt(expected));
  }
}

// A charge held at 4.2 V: its records store 4.2 in single precision, and a condition on 4.2 V as
// the user types it keeps them (with every step's first record, which the walk always writes).
TEST_F(DataFilterTest, AVoltageAsTypedMeetsTheRecordsHeldAtIt)
{
  m_fx.steps = {{1, 1, 10, 3.0f, 0.007f, 10.0f},     // 0..9, up to 3.063 V
                {2, 3, 10, 4.2f, 0.0f, 5.0f},        // 10..19, constant voltage
                {3, 4, 10, 4.15f, -0.001f, 0.0f},    // 20..29
                {4, 2, 10, 4.1f, -0.007f, -10.0f}};  // 30..39
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  ASSERT_EQ(m_fx.records[15].voltage, 4.2f);
  const std::vector<uint64_t> held = {0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 30};
  struct Case {
    const char* name;
    int op;
  };
  for (const Case& c : {Case{"at_least", kOpGe}, Case{"equal", kOpEq}}) {
    SCOPED_TRACE(c.name);
    FilterSettings s = ConditionSettings({{kFieldVoltage, c.op, 0}, {}, {}});
    s.conditions.ReadValues({L"4.2", L"", L""});
    ASSERT_EQ(RunFilter(s, c.name).result, EFilterResult::kFinished);
    EXPECT_EQ(OutputSeqs(c.name), SeqsAt(held));
  }
}

// Thinning by voltage change keeps every step's end, as the other interval passes do: a charge
// held at 4.2 V changes by nothing, and without its last record the copy would lose the step's
// capacity and time. 20 mV from the last written record: every third record of a 7 mV ramp, and
// every third of an 8 mV fall, then the step's last.
TEST_F(DataFilterTest, AVoltageIntervalKeepsEveryStepsLastRecord)
{
  m_fx.steps = {{1, 1, 10, 3.0f, 0.007f, 10.0f},     // 0..9
                {2, 3, 10, 4.2f, 0.0f, 5.0f},        // 10..19, constant voltage
                {3, 2, 11, 4.1f, -0.008f, -10.0f}};  // 20..30
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  const std::vector<uint64_t> kept = {0, 3, 6, 9, 10, 19, 20, 23, 26, 29, 30};
  ASSERT_EQ(RunFilter(ConditionSettings({{kFieldDelVol, kOpGe, 0.02}, {}, {}})).result,
            EFilterResult::kFinished);
  EXPECT_EQ(OutputSeqs(), SeqsAt(kept));
  // With a step row the same.
  const FilterSettings later =
      ConditionSettings({{kFieldStepId, kOpGe, 2}, {kFieldDelVol, kOpGe, 0.02}, {}});
  ASSERT_EQ(RunFilter(later, "steps").result, EFilterResult::kFinished);
  EXPECT_EQ(OutputSeqs("steps"), SeqsAt({10, 19, 20, 23, 26, 29, 30}));
}

// A capacity interval thins a discharge step whichever sign its file stores the capacity with:
// 10 mA·s a record falling below 0, or rising from 0. Records nearest to every 35 mA·s of change
// (ties to the later record) and the step's last, as in a charge step.
TEST_F(DataFilterTest, CapacityIntervalThinsADischargeStoredEitherWay)
{
  for (float dcap : {-10.0f, 10.0f}) {
    SCOPED_TRACE(dcap);
    m_fx.steps = Cycles(1, 20);  // the discharge is records 40..59
    m_fx.steps[2].dcap = dcap;
    ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
    const std::string name = dcap < 0 ? "falling" : "rising";
    const FilterSettings s =
        ConditionSettings({{kFieldDelCap, kOpGe, 35}, {kFieldStepId, kOpEq, 3}, {}});
    ASSERT_EQ(RunFilter(s, name).result, EFilterResult::kFinished);
    EXPECT_EQ(OutputSeqs(name), SeqsAt({44, 47, 51, 54, 58, 59}));
  }
}

// An "at most" condition keeps what lies at or below its value: the test's first record at 0 s,
// and a discharge step whose capacities run from 0 down to -90.
TEST_F(DataFilterTest, AtMostKeepsTimeZeroAndCapacitiesOfZeroAndBelow)
{
  m_fx.steps = Cycles(1, 10);  // charge 0..9, rest 10..19, discharge 20..29
  m_fx.timeFromZero = true;
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  ASSERT_EQ(m_fx.records[0].timeUs, 0u);
  ASSERT_EQ(m_fx.records[29].capacity, -90.0f);
  ASSERT_EQ(RunFilter(ConditionSettings({{kFieldRunTimer, kOpLe, 2e6}, {}, {}}), "time").result,
            EFilterResult::kFinished);
  EXPECT_EQ(OutputSeqs("time"), SeqsAt({0, 1, 2}));
  const FilterSettings discharge =
      ConditionSettings({{kFieldCap, kOpLe, 30}, {kFieldStepId, kOpEq, 3}, {}});
  ASSERT_EQ(RunFilter(discharge, "cap").result, EFilterResult::kFinished);
  EXPECT_EQ(OutputSeqs("cap"), SeqsAt({20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
}

TEST_F(DataFilterTest, ZeroTimeSpanAndTinyIntervalsEnd)
{
  m_fx.steps = Cycles(1, 12);
  m_fx.constantTimeInStep = true;
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  // Every record of a step at one time: the stride is 1 and the interval test ends the pass.
  ASSERT_EQ(RunFilter(ConditionSettings({{kFieldDelTime, kOpGe, 1000}, {}, {}}), "time").result,
            EFilterResult::kFinished);
  EXPECT_EQ(OutputSeqs("time"), SeqsAt({0, 11, 12, 23, 24, 35}));
  // A record interval below 1 counts as 1: every record.
  ASSERT_EQ(RunFilter(ConditionSettings({{kFieldDelRecId, kOpGe, 0.5}, {}, {}}), "rec").result,
            EFilterResult::kFinished);
  EXPECT_EQ(OutputSeqs("rec").size(), 36u);
  // Stage bounds of a step whose records share one time.
  FilterSettings st;
  st.method = FilterSettings::kMethodStages;
  st.stages.ReadValues({L"0", L"0", L"1000", L"0", L"1000"});
  ASSERT_EQ(RunFilter(st, "stages").result, EFilterResult::kFinished);
  // Every record of a step is at the bound's time: the first probe is the bound.
  EXPECT_EQ(OutputSeqs("stages"),
            SeqsAt({0, 5, 6, 7, 8, 11, 12, 17, 18, 19, 20, 23, 24, 29, 30, 31, 32, 35}));
}

TEST_F(DataFilterTest, DocumentIndexGivesTheSameCopyWhileItsFileIsUnchanged)
{
  m_fx.steps = Cycles(3);
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  CDataCache docCache;
  ASSERT_TRUE(docCache.Open(WPathOf("src.qdr")));
  CDataStatistics docIndex(&docCache);
  ASSERT_EQ(docIndex.Create(), 1);
  const FilterSettings s =
      ConditionSettings({{kFieldCycleId, kOpEq, 2}, {kFieldVoltage, kOpGe, 4.05}, {}}, true);
  ASSERT_EQ(RunFilter(s, "built").result, EFilterResult::kFinished);
  ASSERT_EQ(RunFilter(s, "copied", &docIndex).result, EFilterResult::kFinished);
  EXPECT_EQ(ReadAll(Target("built")), ReadAll(Target("copied")));
  EXPECT_FALSE(OutputSeqs("built").empty());

  // The tester has since written a fourth cycle into the file: with every cycle kept whole, the
  // copy holds every record the file holds now.
  m_fx.steps = Cycles(4);
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  ASSERT_EQ(RunFilter(ConditionSettings({}), "grown", &docIndex).result, EFilterResult::kFinished);
  EXPECT_EQ(m_cycles, 4u);
  std::vector<uint64_t> all(m_fx.records.size());
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(OutputSeqs("grown"), SeqsAt(all));
}

TEST_F(DataFilterTest, SourceAsTargetIsRefusedBeforeWriting)
{
  m_fx.steps = Cycles(1);
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  const std::vector<uint8_t> before = ReadAll(PathOf("src.qdr"));
  ASSERT_EQ(::symlink(PathOf("src.qdr").c_str(), PathOf("alias.qdr").c_str()), 0);
  const struct {
    std::string folder, name;
  } cases[] = {{m_dir, "src"}, {m_dir + "/./", "src"}, {m_dir, "alias"}};
  for (const auto& c : cases) {
    CDataFilter filter;
    EXPECT_EQ(filter.PrepareFile(WPathOf("src.qdr"), platform::Utf8ToWide(c.folder),
                                 platform::Utf8ToWide(c.name)),
              EFilterPrepare::kSameFile)
        << c.folder << " " << c.name;
  }
  EXPECT_EQ(ReadAll(PathOf("src.qdr")), before);

  CDataFilter missing;
  EXPECT_EQ(missing.PrepareFile(WPathOf("none.qdr"), platform::Utf8ToWide(m_out), L"x"),
            EFilterPrepare::kSourceMissing);
  CDataFilter badFolder;
  EXPECT_EQ(badFolder.PrepareFile(WPathOf("src.qdr"), WPathOf("no/such/folder"), L"x"),
            EFilterPrepare::kSavePathInvalid);
  EXPECT_EQ(badFolder.PrepareFile(WPathOf("src.qdr"), L"", L"x"), EFilterPrepare::kSavePathInvalid);
}

// A source cut short while the filter reads it (after its preparation) gives no copy: what was
// read is no longer the whole of the file, and sections after its records may be gone.
TEST_F(DataFilterTest, ASourceCutShortDuringTheRunLeavesNoOutput)
{
  m_fx.steps = Cycles(2);
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  const uint64_t recordsEnd = 1024 + m_fx.regionBytes.size();
  struct Case {
    const char* name;
    uint64_t size;
  };
  // Inside the sections after the records, and at the end of the records.
  const Case cases[] = {{"tail", recordsEnd + 10}, {"records", recordsEnd}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
    ASSERT_GT(std::filesystem::file_size(PathOf("src.qdr")), c.size);
    CDataFilter filter;
    ASSERT_EQ(filter.PrepareFile(WPathOf("src.qdr"), platform::Utf8ToWide(m_out), L"copy"),
              EFilterPrepare::kOk);
    std::filesystem::resize_file(PathOf("src.qdr"), c.size);
    const FilterOutcome out = filter.Run(ConditionSettings({{kFieldVoltage, kOpGe, 0}, {}, {}}));
    EXPECT_EQ(out.result, EFilterResult::kFailed);
    EXPECT_FALSE(std::filesystem::exists(Target()));
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A copy whose write, sync or rename fails leaves no file: the target keeps what it had and no
// temporary file stays. The copy goes through an in-memory file system that fails on request.
TEST_F(DataFilterTest, AFailedWriteSyncOrRenameLeavesNoOutput)
{
  m_fx.steps = Cycles(6, 200);  // 144,000 record bytes: several writes during the pass
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  std::filesystem::create_directory(m_out);
  const std::vector<uint8_t> src = ReadAll(PathOf("src.qdr"));
  struct Case {
    const char* name;
    platform::FileOp op;
    int nth;
  };
  const Case cases[] = {
      {"the head", platform::FileOp::kWrite, 1},
      {"a write during the pass", platform::FileOp::kWrite, 2},
      {"the last records", platform::FileOp::kWrite, 4},
      {"sync", platform::FileOp::kSync, 1},
      {"rename", platform::FileOp::kRename, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryFiles files;
    files.SetContents(PathOf("src.qdr"), std::string(src.begin(), src.end()));
    files.SetContents(Target(), "old");
    CDataFilter filter(files);
    ASSERT_EQ(filter.PrepareFile(WPathOf("src.qdr"), platform::Utf8ToWide(m_out), L"copy"),
              EFilterPrepare::kOk);
    files.FailAt(c.op, c.nth);
    const FilterOutcome out = filter.Run(ConditionSettings({{}, {}, {}}));
    EXPECT_EQ(out.result, EFilterResult::kFailed);
    EXPECT_EQ(files.Contents(Target()), std::optional<std::string>("old"));
    EXPECT_EQ(files.Paths(), (std::vector<std::string>{PathOf("out/copy.qdr"), PathOf("src.qdr")}));
  }

  // Without a fault the same copy is complete.
  platform::MemoryFiles files;
  files.SetContents(PathOf("src.qdr"), std::string(src.begin(), src.end()));
  CDataFilter filter(files);
  ASSERT_EQ(filter.PrepareFile(WPathOf("src.qdr"), platform::Utf8ToWide(m_out), L"copy"),
            EFilterPrepare::kOk);
  const FilterOutcome out = filter.Run(ConditionSettings({{}, {}, {}}));
  ASSERT_EQ(out.result, EFilterResult::kFinished);
  EXPECT_EQ(out.recordBytes, m_fx.regionBytes.size());
  EXPECT_GE(files.Calls(platform::FileOp::kWrite), 4) << "the fault cases above reach the pass";
  ASSERT_TRUE(files.Contents(Target()).has_value());
  EXPECT_EQ(files.Contents(Target())->size(), src.size());
}

// On the real disk: a name as long as the folder takes is written; a copy the disk refuses (full,
// read-only, a folder under the target's name, a name too long) names the reason, leaves no
// temporary file and keeps a file already at the target.
TEST_F(DataFilterTest, ACopyTheDiskRefusesNamesWhyAndKeepsTheOldFile)
{
  m_fx.steps = Cycles(6, 200);  // 144,000 record bytes: more than the small disk holds
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  std::filesystem::create_directory(m_out);
  const FilterSettings all = ConditionSettings({{}, {}, {}});

  const std::string longest(251, 'c');  // 255 bytes with ".qdr"
  EXPECT_EQ(RunFilter(all, longest).result, EFilterResult::kFinished);
  EXPECT_EQ(OutputSeqs(longest).size(), m_fx.records.size());
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  std::filesystem::create_directory(Target("folder"));
  const struct {
    std::string name;
    EFilterPrepare prepared;
    int error;
  } names[] = {{longest + "c", EFilterPrepare::kTargetNotCreated, ENAMETOOLONG},
               {"folder", EFilterPrepare::kOk, EISDIR}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.error);
    CDataFilter filter;
    ASSERT_EQ(filter.PrepareFile(WPathOf("src.qdr"), platform::Utf8ToWide(m_out),
                                 platform::Utf8ToWide(n.name)),
              n.prepared);
    if (n.prepared == EFilterPrepare::kOk) {
      const FilterOutcome out = filter.Run(all);
      EXPECT_EQ(out.result, EFilterResult::kFailed);
      EXPECT_EQ(out.writeError, n.error);
    }
    EXPECT_EQ(filter.GetWriteError(), n.error);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
  EXPECT_TRUE(std::filesystem::is_directory(Target("folder")));

  const struct {
    testsupport::RefusingFolder kind;
    EFilterPrepare prepared;
    int error;
  } disks[] = {{testsupport::RefusingFolder::kFull, EFilterPrepare::kOk, ENOSPC},
               {testsupport::RefusingFolder::kReadOnly, EFilterPrepare::kTargetNotCreated, EROFS}};
  const std::string disk = PathOf("disk");
  std::filesystem::create_directory(disk);
  for (const auto& d : disks) {
    SCOPED_TRACE(d.error);
    const int code = testsupport::RunWithRefusingFolder(
        disk, d.kind, [&] { std::ofstream(disk + "/copy.qdr", std::ios::binary) << "old"; },
        [&] {
          CDataFilter filter;
          if (filter.PrepareFile(WPathOf("src.qdr"), platform::Utf8ToWide(disk), L"copy") !=
              d.prepared)
            return 1;
          if (d.prepared == EFilterPrepare::kOk && filter.Run(all).result != EFilterResult::kFailed)
            return 2;
          if (filter.GetWriteError() != d.error)
            return 3;
          std::ifstream in(disk + "/copy.qdr", std::ios::binary);
          if (std::string(std::istreambuf_iterator<char>(in), {}) != "old")
            return 4;
          for (const auto& e : std::filesystem::directory_iterator(disk))
            if (e.path().filename() != "copy.qdr" && e.path().filename() != "filler")
              return 5;
          return 0;
        });
    EXPECT_EQ(code, 0) << "1 prepared otherwise, 2 not failed, 3 another reason, 4 old file "
                          "changed, 5 a file left";
  }
}

TEST_F(DataFilterTest, StopEndsTheWorkerAndLeavesNoFile)
{
  m_fx.steps = Cycles(20);
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  CDataFilter filter;
  ASSERT_EQ(filter.PrepareFile(WPathOf("src.qdr"), platform::Utf8ToWide(m_out), L"copy"),
            EFilterPrepare::kOk);
  std::atomic<uint32_t> lastProgress{0};
  std::atomic<int> finishedCalls{0};
  FilterOutcome outcome;
  ASSERT_TRUE(filter.Start(
      ConditionSettings({{kFieldVoltage, kOpGe, 0}, {}, {}}),
      [&](uint32_t position, uint32_t total) {
        lastProgress = position;
        EXPECT_EQ(total, 20u);
        if (position == 3)
          filter.RequestStop();
      },
      [&](const FilterOutcome& o) {
        outcome = o;
        ++finishedCalls;
      }));
  WaitFor([&] { return finishedCalls.load() == 1; });
  filter.Stop();
  EXPECT_FALSE(filter.IsRunning());
  EXPECT_EQ(finishedCalls.load(), 1);
  EXPECT_EQ(outcome.result, EFilterResult::kStopped);
  EXPECT_EQ(lastProgress.load(), 3u);
  EXPECT_FALSE(std::filesystem::exists(Target()));
  EXPECT_TRUE(Leftovers().empty());
  // A filter runs once.
  EXPECT_FALSE(filter.Start(FilterSettings{}, {}, {}));
}

TEST_F(DataFilterTest, WorkerRunsToTheEnd)
{
  m_fx.steps = Cycles(3);
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  CDataFilter filter;
  ASSERT_EQ(filter.PrepareFile(WPathOf("src.qdr"), platform::Utf8ToWide(m_out), L"copy"),
            EFilterPrepare::kOk);
  std::vector<uint32_t> progress;
  FilterOutcome outcome;
  std::atomic<bool> finished{false};
  ASSERT_TRUE(filter.Start(
      ConditionSettings({{}, {}, {}}), [&](uint32_t p, uint32_t) { progress.push_back(p); },
      [&](const FilterOutcome& o) {
        outcome = o;
        finished = true;
      }));
  WaitFor([&] { return finished.load(); });
  filter.Stop();
  EXPECT_EQ(outcome.result, EFilterResult::kFinished);
  EXPECT_EQ(progress, (std::vector<uint32_t>{1, 2, 3}));
  std::vector<uint32_t> seqs = OutputSeqs();
  EXPECT_EQ(seqs.size(), 90u);
}

TEST_F(DataFilterTest, SectionsOutsideTheTailAreClearedAndTheChannelImageMoves)
{
  m_fx.steps = Cycles(2);
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  // Append a 2,000-byte channel image at the end and point entry 9 at it; point entry 3 (the
  // real-time section) into the record region, which the copy does not keep as such.
  std::vector<uint8_t> src = ReadAll(PathOf("src.qdr"));
  const uint64_t imageAt = src.size();
  src.resize(src.size() + 2000, 0x77);
  auto put = [&](size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i)
      src[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(162, imageAt);
  put(170, 2000);
  put(66, 1024);
  put(74, 100);
  ASSERT_TRUE(testsupport::WriteBytesFile(PathOf("src.qdr"), src));

  FilterOutcome out = RunFilter(ConditionSettings({{kFieldCycleId, kOpEq, 2}, {}, {}}));
  ASSERT_EQ(out.result, EFilterResult::kFinished);
  const std::vector<uint8_t> copy = ReadAll(Target());
  const uint64_t srcTail = U64(src, 82) + U64(src, 90);
  EXPECT_EQ(U64(copy, 162), imageAt - srcTail + 1024 + out.recordBytes);
  EXPECT_EQ(U64(copy, 170), 2000u);
  EXPECT_EQ(copy.at(U64(copy, 162)), 0x77);
  EXPECT_EQ(U64(copy, 66), 0u);
  EXPECT_EQ(U64(copy, 74), 0u);
  std::vector<uint32_t> seqs = OutputSeqs();
  EXPECT_EQ(seqs.size(), 30u);
}

TEST_F(DataFilterTest, RecordsAfterTheSectionsKeepTheirOffset)
{
  // A source whose sections lie between the head and a record region at 64 KiB.
  m_fx.steps = Cycles(2);
  m_fx.regionOffset = 65536;
  ASSERT_TRUE(Write(PathOf("src.qdr"), m_fx));
  const std::vector<uint8_t> src = ReadAll(PathOf("src.qdr"));
  ASSERT_EQ(U64(src, 82), 65536u);
  FilterOutcome out = RunFilter(ConditionSettings({{kFieldCycleId, kOpEq, 2}, {}, {}}));
  ASSERT_EQ(out.result, EFilterResult::kFinished);
  const std::vector<uint8_t> copy = ReadAll(Target());
  EXPECT_EQ(U64(copy, 82), 65536u);
  EXPECT_EQ(U64(copy, 50), U64(src, 50));  // the step section stays where it was
  EXPECT_TRUE(std::equal(src.begin() + 1024, src.begin() + 65536, copy.begin() + 1024));
  std::vector<uint64_t> positions;
  for (uint64_t p = 30; p < 60; ++p)
    positions.push_back(p);
  EXPECT_EQ(OutputSeqs(), SeqsAt(positions));
}

TEST_F(DataFilterTest, RequestChecksInTheDialogsOrder)
{
  ASSERT_TRUE(testsupport::WriteBytesFile(PathOf("src.qdr"), {1}));
  const std::wstring src = WPathOf("src.qdr"), dir = platform::Utf8ToWide(m_dir);
  struct Case {
    std::wstring source, folder, name;
    bool ok;
    EFilterMessage refusal;
  };
  const Case cases[] = {
      {L"", L"", L"", false, EFilterMessage::kSourceFieldEmpty},
      {WPathOf("none.qdr"), dir, L"a", false, EFilterMessage::kSourceMissingOnOk},
      {src, L"", L"a", false, EFilterMessage::kPathOrNameEmpty},
      {src, dir, L"", false, EFilterMessage::kPathOrNameEmpty},
      {src, L"D:", L"a", false, EFilterMessage::kInvalidPath},
      {src, dir, L"a", true, EFilterMessage::kFailed},
  };
  for (const Case& c : cases) {
    EFilterMessage refusal = EFilterMessage::kFailed;
    EXPECT_EQ(CheckFilterRequest(c.source, c.folder, c.name, refusal), c.ok);
    EXPECT_EQ(refusal, c.refusal);
  }
  EXPECT_TRUE(FilterTargetExists(dir, L"src"));
  EXPECT_FALSE(FilterTargetExists(dir, L"other"));
  EXPECT_EQ(GetFilterMessageText(EFilterMessage::kSourceFieldEmpty, 0), L"请您输入源文件路径");
  EXPECT_EQ(GetFilterMessageCaption(EFilterMessage::kSourceFieldEmpty, 1), L"FRIENDLY TIP");
}

TEST(DataFilterPaths, NamesAndFolders)
{
  EXPECT_EQ(GetFileBaseName(L"D:\\data\\cell.01.qdr"), L"cell.01");
  EXPECT_EQ(GetFileBaseName(L"/data/cell.qdr"), L"cell");
  EXPECT_EQ(GetFileBaseName(L"/data/cell"), L"cell");
  EXPECT_EQ(DefaultFilterFileName(L"/data/cell.qdr"), L"cell_Filter");
  EXPECT_EQ(DefaultFilterFileName(L""), L"");
  EXPECT_EQ(MakeTargetPath(L"/out", L"a"), L"/out/a.qdr");
  EXPECT_EQ(MakeTargetPath(L"/out/", L"a"), L"/out/a.qdr");
  EXPECT_TRUE(IsValidSaveFolder(L"/"));
  EXPECT_TRUE(IsValidSaveFolder(L"/home/u/数据"));
  EXPECT_FALSE(IsValidSaveFolder(L"D:"));
  EXPECT_FALSE(IsValidSaveFolder(L"relative/path"));
  EXPECT_FALSE(IsValidSaveFolder(L"/a/b?c"));
  EXPECT_EQ(GetFilterMessageText(EFilterMessage::kInvalidPath, 1), L"INVALIDE PATH");
  EXPECT_EQ(GetFilterMessageCaption(EFilterMessage::kInvalidPath, 1), L"FRIEND TIP");
  EXPECT_EQ(GetFilterMessageText(EFilterMessage::kFinished, 0), L"数据筛选完毕");
}

}  // namespace
