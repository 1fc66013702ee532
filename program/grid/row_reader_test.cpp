#include "program/grid/row_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "program/data/data_statistics_test_fixture.h"
#include "program/data/value_formatters.h"
#include "platform/base/codepage.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using statstest::Plan;

constexpr uint8_t kCharge = 1, kDischarge = 2, kRest = 4, kType17 = 17;
constexpr size_t kRecordColumns = 8 + 4;  // the fixture's four main variables, no auxiliary
constexpr size_t kStepColumns = 31 + 4;

// One cycle: charge 3 records (capacity 0.5 per record), rest 2, charge 2 (0.25), discharge 6
// (1 per record, stored negative), rest 2, and a type-17 step of 2 records (0.5).
Plan RunPlan()
{
  Plan p;
  p.steps = {{1, kCharge, 3, 1.0, 3.0, 4.0, 0.5},  {2, kRest, 2, 0.0, 4.0, 4.0, 0.0},
             {3, kCharge, 2, 1.0, 4.0, 4.2, 0.25}, {4, kDischarge, 6, -1.0, 4.0, 3.0, 1.0},
             {5, kRest, 2, 0.0, 3.0, 3.0, 0.0},    {6, kType17, 2, 1.0, 3.0, 3.5, 0.5}};
  p.values = [](size_t step, uint32_t, statstest::RecordValues& v) {
    if (step == 3)
      v.capacity = -v.capacity;
  };
  return p;
}

class GridRows : public statstest::StatisticsBuild {
protected:
  void SetUp() override
  {
    StatisticsBuild::SetUp();
    m_cache = Open("rows.qdr", RunPlan());
    m_stats = std::make_unique<CDataStatistics>(m_cache.get());
    ASSERT_EQ(m_stats->Create(), 1);
    m_source = GridRowSource::FromCache(*m_cache, *m_stats);
    ASSERT_TRUE(m_source);
    m_options.timeType = 6;  // microseconds
  }

  CGridRowReader::Texts Record(CGridRowReader& r, uint32_t pos, const ViewLayout& layout = {})
  {
    CGridRowReader::Texts t(kRecordColumns);
    EXPECT_TRUE(r.ReadRecordLayerData(pos, 0, t, LayoutSettings(layout), m_options, nullptr));
    return t;
  }
  const StepStatRecord& Step(size_t i) const { return m_stats->Steps()[i]; }

  std::unique_ptr<CDataCache> m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  std::shared_ptr<const GridRowSource> m_source;
  RowOptions m_options;
};

ColumnSetting Setting(uint32_t id, uint8_t unit, int32_t decimals)
{
  ColumnSetting c;
  c.dwVarID = id;
  c.btUnit = unit;
  c.btSign = decimals;
  return c;
}

TEST_F(GridRows, RecordRowTexts)
{
  ASSERT_EQ(m_stats->Steps().size(), 6u);
  ASSERT_EQ(Step(3).startPos, 7u);
  CGridRowReader r(m_source);
  // Record 9: the third of the discharge step, sequence number 10.
  const CGridRowReader::Texts t = Record(r, 9);
  EXPECT_EQ(t[0], L"10");
  EXPECT_EQ(t[1], L"4");
  EXPECT_EQ(t[2], GetStepTypeName(kDischarge));
  EXPECT_EQ(t[3], L"1010000500");
  EXPECT_EQ(t[4], L"-1.000000");
  EXPECT_EQ(t[5], L"3.600000");
  EXPECT_EQ(t[6], L"-3.000000");  // a discharge right after a charge carries nothing over
  EXPECT_EQ(t[8], L"28.020000");  // temperature, the first main variable

  // Unit choices and decimals: voltage in mV with 3 decimals, current in A with 9 (six shown),
  // capacity in mAh without decimals, the capacity without its sign under ABSCapacity.
  ViewLayout layout;
  layout.recordColumns = {Setting(0x01700024, 0, 3), Setting(0x01700023, 1, 9),
                          Setting(0x0F400010, 0, 4)};
  m_options.absCapacity = true;
  const CGridRowReader::Texts u = Record(r, 9, layout);
  EXPECT_EQ(u[5], L"3600.000");
  EXPECT_EQ(u[4], L"-0.001000");
  EXPECT_EQ(u[6], L"0.0008");  // 3 mAs
}

// A step row's main variables follow the unit choice of their step column, as a record row's
// follow their record column's: the discharge step's end record (the fourth step's sixth) holds
// 28.05 degrees Celsius.
TEST_F(GridRows, StepRowVariablesFollowTheirColumnsUnits)
{
  CGridRowReader r(m_source);
  CGridRowReader::Texts t(kStepColumns);
  ViewLayout layout;
  layout.stepColumns = {Setting(0x01700028, 1, 2)};  // temperature in degrees Fahrenheit
  r.ReadStepLayerData(3, t, LayoutSettings(layout), m_options);
  EXPECT_EQ(t[31], L"82.49");  // 28.05 x 1.8 + 32
  layout.stepColumns = {Setting(0x01700028, 0, 2)};
  r.ReadStepLayerData(3, t, LayoutSettings(layout), m_options);
  EXPECT_EQ(t[31], L"28.05");
  // The record layer's choice is not the step layer's.
  layout.stepColumns.clear();
  layout.recordColumns = {Setting(0x01700028, 1, 2)};
  r.ReadStepLayerData(3, t, LayoutSettings(layout), m_options);
  EXPECT_EQ(t[31], L"28.049999");
}

TEST_F(GridRows, AccumulatedCapacityFollowsTheRuns)
{
  CGridRowReader r(m_source);
  // (position, accumulated capacity): charge, rest, second charge, discharge, rest, type 17.
  const std::pair<uint32_t, const wchar_t*> cases[] = {
      {2, L"1.500000"},    // own 1.5
      {3, L"1.500000"},    // rest: the charge run before it
      {5, L"1.750000"},    // 0.25 + rest 0 + 1.5
      {6, L"2.000000"},    // 0.5 + 1.5
      {7, L"-1.000000"},   // the discharge run starts anew
      {12, L"-6.000000"},  // 6 records of discharge
      {13, L"-6.000000"},  // rest after the discharge
      {15, L"-5.500000"},  // type 17 is neither: the discharge run, counted once
  };
  for (const auto& [pos, text] : cases) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(Record(r, pos)[6], text);
  }
  EXPECT_EQ(r.GetAccumulatedCapacity(nullptr), 0.0);
}

// Three cycles of the run plan after a leading rest: each record row's accumulated capacity and
// energy are those of the index's run sums, whatever order the rows are read in (down, up, and
// jumps between the two ends), and reading them adds no list over every step to the index.
TEST_F(GridRows, AccumulatedValuesInAnyReadOrderLeaveTheIndexAsItWas)
{
  Plan plan;
  plan.steps = {{1, kRest, 2, 0.0, 3.0, 3.0, 0.0}};
  for (int cycle = 0; cycle < 3; ++cycle)
    for (statstest::StepPlan step : RunPlan().steps) {
      ++step.stepNo;
      plan.steps.push_back(step);
    }
  plan.values = [](size_t step, uint32_t, statstest::RecordValues& v) {
    if (step % 6 == 4)
      v.capacity = -v.capacity;  // the discharge steps
  };
  std::unique_ptr<CDataCache> cache = Open("runs.qdr", plan);
  CDataStatistics stats(cache.get());
  ASSERT_EQ(stats.Create(), 1);
  const std::shared_ptr<const GridRowSource> source = GridRowSource::FromCache(*cache, stats);
  ASSERT_TRUE(source);
  const StepIndex& index = *source->index;
  ASSERT_EQ(index.Steps().size(), 19u);
  const uint32_t records = static_cast<uint32_t>(source->records->RecordCount());

  std::vector<uint32_t> down(records), up(records), jumps;
  for (uint32_t p = 0; p < records; ++p) {
    down[p] = p;
    up[p] = records - 1 - p;
  }
  for (uint32_t p = 0; p < records; p += 7)
    jumps.insert(jumps.end(), {records - 1 - p, p});
  // What one reader gives each row, read in the three orders, before anything asks the index.
  struct Read {
    uint32_t position;
    double capacity;
    double energy;
  };
  std::vector<Read> reads;
  const size_t bytes = index.MemoryBytes();
  CGridRowReader reader(source);
  for (const std::vector<uint32_t>* order : {&down, &up, &jumps}) {
    for (uint32_t p : *order) {
      const CDataRecord* record = reader.RecordAt(p);
      ASSERT_NE(record, nullptr) << p;
      reads.push_back(
          {p, reader.GetAccumulatedCapacity(record), reader.GetAccumulatedEnergy(record)});
    }
  }
  EXPECT_EQ(index.MemoryBytes(), bytes);

  for (const Read& read : reads) {
    SCOPED_TRACE(read.position);
    const CDataRecord* record = reader.RecordAt(read.position);
    ASSERT_NE(record, nullptr);
    const StepIndex::RunSums sums = index.PrecedingRunSums(
        index.FindStepByLastRecordId(record->GetRecordId()), record->GetStepType());
    EXPECT_EQ(read.capacity, record->GetCapacity() + sums.capacity);
    EXPECT_EQ(read.energy, record->GetEnergy() + sums.energy);
  }
}

// A test that never discharges (charge and rest steps in turn, 70,000 of them): its charge run
// is as long as the test, and the record rows read at its two ends still carry the sums of
// every step before them.
TEST_F(GridRows, AccumulatedValuesOfARunAsLongAsTheTest)
{
  Plan plan;
  for (uint32_t k = 0; k < 70000; ++k)
    plan.steps.push_back({static_cast<uint8_t>(k % 2 + 1), k % 2 ? kRest : kCharge, 1,
                          k % 2 ? 0.0 : 1.0, 3.0, 3.0, k % 2 ? 0.0 : 0.5});
  std::unique_ptr<CDataCache> cache = Open("charge.qdr", plan);
  CDataStatistics stats(cache.get());
  ASSERT_EQ(stats.Create(), 1);
  const std::shared_ptr<const GridRowSource> source = GridRowSource::FromCache(*cache, stats);
  ASSERT_TRUE(source);
  ASSERT_EQ(source->index->Steps().size(), 70000u);
  CGridRowReader reader(source);
  // (position, accumulated capacity in mA·s): every charge record holds 0.5.
  const std::pair<uint32_t, const wchar_t*> cases[] = {
      {69998, L"17500.000000"}, {2, L"1.000000"}, {69999, L"17500.000000"}, {1, L"0.500000"}};
  for (const auto& [pos, text] : cases) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(Record(reader, pos)[6], text);
  }
}

TEST_F(GridRows, StepAndCycleRows)
{
  CGridRowReader r(m_source);
  m_options.absCapacity = true;
  CGridRowReader::Texts t(kStepColumns);
  r.ReadStepLayerData(3, t, LayoutSettings(ViewLayout{}), m_options);
  EXPECT_EQ(t[0], L"1");
  EXPECT_EQ(t[1], L"4");
  EXPECT_EQ(t[2], GetStepTypeName(kDischarge));
  EXPECT_EQ(t[17], L"6.000000");  // capacity, sign dropped
  EXPECT_EQ(t[18], t[17]);        // specific capacity: the plain value
  EXPECT_EQ(t[20], t[19]);
  EXPECT_EQ(t[22], L"0.000000");  // no charge part
  EXPECT_EQ(t[23], L"6.000000");
  EXPECT_EQ(t[28], L"4");
  EXPECT_EQ(t[30], L"0");

  r.ReadStepLayerData(5, t, LayoutSettings(ViewLayout{}), m_options);  // type 17
  for (size_t k = 22; k <= 25; ++k)
    EXPECT_EQ(t[k], L"0.000000") << k;
  EXPECT_EQ(t[29], L"");  // no retention for a step that is not a discharge

  CGridRowReader::Texts c(24);
  ViewLayout layout;
  layout.cycleColumns = {Setting(0x0D400007, 0, 2)};
  r.ReadCycleLayerData(0, c, LayoutSettings(layout), m_options);
  EXPECT_EQ(c[0], L"1");
  EXPECT_EQ(c[7], L"0.00");      // 2 mAs of charge in mAh
  EXPECT_EQ(c[8], L"6.000000");  // discharge without its sign
  EXPECT_EQ(c[17], c[8]);        // the specific columns show the plain values
  EXPECT_EQ(c[19], c[11]);
  m_options.absCapacity = false;
  r.ReadCycleLayerData(0, c, LayoutSettings(layout), m_options);
  EXPECT_EQ(c[8], L"-6.000000");

  // The efficiencies take the column's decimals like every figure (six by default), whatever
  // their size (six significant digits would give 200.000 beside 66.6667).
  EXPECT_EQ(c[9], L"200.000000");
  EXPECT_EQ(c[22], L"66.666667");
  layout.cycleColumns.push_back(Setting(0x0D400009, 0xFF, 2));
  r.ReadCycleLayerData(0, c, LayoutSettings(layout), m_options);
  EXPECT_EQ(c[9], L"200.00");
}

TEST_F(GridRows, UnreadablePositionsWalkBackToTheRequestOnly)
{
  CGridRowReader r(m_source);
  const uint32_t last = Step(5).endPos;
  ASSERT_EQ(last + 1, m_cache->GetRecordFile()->RecordCount());
  CGridRowReader::Texts t(kRecordColumns, L"old");
  uint32_t at = 99;
  EXPECT_TRUE(r.ReadRecordLayerData(last, 2, t, LayoutSettings(ViewLayout{}), m_options, &at));
  EXPECT_EQ(at, last);
  EXPECT_EQ(t[0], std::to_wstring(Step(5).endSeq));
  EXPECT_TRUE(LogHas(datatest::Gbk(u8"位置: ") + std::to_string(last + 2)));

  // Nothing readable from the request's position on: the row is emptied, never filled from the
  // position before it.
  at = 99;
  EXPECT_FALSE(r.ReadRecordLayerData(last + 1, 1, t, LayoutSettings(ViewLayout{}), m_options, &at));
  EXPECT_EQ(at, 99u);
  for (const std::wstring& s : t)
    EXPECT_EQ(s, L"");
  EXPECT_FALSE(
      r.ReadRecordLayerData(UINT32_MAX, 5, t, LayoutSettings(ViewLayout{}), m_options, &at));
  // Positions far past the file are not tried one by one.
  EXPECT_TRUE(
      r.ReadRecordLayerData(0, 4000000000u, t, LayoutSettings(ViewLayout{}), m_options, &at));
  EXPECT_EQ(at, last);
}

// Visible rows as the folding list view hands them over, made by hand.
TEST_F(GridRows, ColumnRequestsReadAnUnfoldedRunInSequence)
{
  const StepStatRecord& discharge = Step(3);  // 6 records at 7..12
  FoldNode cycleNode;
  FoldNode stepNode;
  stepNode.parent = &cycleNode;
  stepNode.data = reinterpret_cast<std::uintptr_t>(&discharge);
  FoldNode middle;  // the first record fold: the first record, the middle 4 beneath it
  middle.parent = &stepNode;
  middle.level = 3;
  auto row = [](int32_t layer, std::uintptr_t data, const FoldNode* parent, size_t columns) {
    FoldRowInfo info;
    info.layer = layer;
    info.data = data;
    info.parent = parent;
    info.texts.assign(columns, L"");
    return info;
  };
  std::vector<FoldRowInfo> rows = {
      row(0, reinterpret_cast<std::uintptr_t>(&m_stats->Cycles()[0]), nullptr, 24),
      row(1, reinterpret_cast<std::uintptr_t>(&discharge), &cycleNode, kStepColumns),
      row(2, 0, &stepNode, kRecordColumns),  // the first record
      row(3, 1, &middle, kRecordColumns),    // middle records 2, 3 and 4 (scrolled past the first)
      row(3, 2, &middle, kRecordColumns),
      row(3, 3, &middle, kRecordColumns),
      row(2, 1, &stepNode, kRecordColumns),  // the last record
  };
  CGridRowReader r(m_source);
  EXPECT_EQ(r.ProcessColumnRequests(0, rows, LayoutSettings(ViewLayout{}), m_options), 1);
  EXPECT_EQ(rows[0].texts[0], L"1");
  EXPECT_EQ(rows[1].texts[1], L"4");
  const wchar_t* ids[] = {L"8", L"10", L"11", L"12", L"13"};
  for (size_t k = 0; k < 5; ++k)
    EXPECT_EQ(rows[2 + k].texts[0], ids[k]) << k;
  // The first record and the start of the run seek; the run and the last record follow on.
  EXPECT_EQ(r.SeekCount(), 2u);

  // Once the run has reached the step's last record, further rows are left alone.
  std::vector<FoldRowInfo> past = {row(3, 3, &middle, kRecordColumns),
                                   row(3, 4, &middle, kRecordColumns),
                                   row(3, 5, &middle, kRecordColumns)};
  past[2].texts[0] = L"kept";
  r.ProcessColumnRequests(0, past, LayoutSettings(ViewLayout{}), m_options);
  EXPECT_EQ(past[0].texts[0], L"12");
  EXPECT_EQ(past[1].texts[0], L"13");
  EXPECT_EQ(past[2].texts[0], L"kept");
}

TEST_F(GridRows, LayerRowsAsTabSeparatedLines)
{
  CGridRowReader r(m_source);
  const LayoutSettings layout{ViewLayout{}};
  std::ostringstream records;
  WriteLayerRowsTsv(r, *m_source, 2, layout, m_options, records);
  std::istringstream in(records.str());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  ASSERT_EQ(lines.size(), m_cache->GetRecordFile()->RecordCount());
  EXPECT_EQ(lines[9].substr(0, 5), "10\t4\t");
  EXPECT_EQ(std::count(lines[9].begin(), lines[9].end(), '\t'), long{kRecordColumns - 1});
  std::ostringstream steps;
  WriteLayerRowsTsv(r, *m_source, 1, layout, m_options, steps);
  const std::string stepText = steps.str();
  EXPECT_EQ(std::count(stepText.begin(), stepText.end(), '\n'), 6);
  EXPECT_EQ(RowColumnCount(1, m_source->table), kStepColumns);
  EXPECT_EQ(RowColumnCount(0, m_source->table), 24u);
  EXPECT_EQ(RowColumnCount(4, m_source->table), 0u);
}

}  // namespace

namespace {

// A file with two auxiliary channels: channel 1 with voltage and temperature, channel 2 with a
// voltage only, and a pressure-like unsigned 32-bit main column.
class AuxRows : public datatest::DataTest {
protected:
  static constexpr uint32_t kTemp = 0x01700028, kV1 = 0x01700048, kT1 = 0x01700049,
                            kV2 = 0x0170004B, kPressure = 0x01400047;

  void SetUp() override
  {
    DataTest::SetUp();
    testsupport::Qdr9022FileDesc fmt;
    fmt.varIds = {kTemp, kV1, kT1, kV2, kPressure};
    fmt.steps = {{1, kCharge}};
    for (uint32_t k = 0; k < 3; ++k) {
      testsupport::Qdr9022Fixed f;
      f.stepType = kCharge;
      f.seq = k + 1;
      f.voltage = 3.5f;
      f.capacity = 0.5f * static_cast<float>(k + 1);
      std::vector<uint8_t> rec = testsupport::Qdr9022Record(
          fmt.varIds, f,
          {{kTemp, 25.0f}, {kV1, 1.25f + static_cast<float>(k)}, {kT1, 30.5f}, {kV2, 2.5f}});
      const uint32_t pressure = 101325;
      std::memcpy(rec.data() + 36 + testsupport::Qdr9022VarOffset(fmt.varIds, kPressure), &pressure,
                  4);
      fmt.records.insert(fmt.records.end(), rec.begin(), rec.end());
    }
    ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("aux.qdr"), fmt));
    ASSERT_TRUE(m_cache.Open(WPathOf("aux.qdr")));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
    m_source = GridRowSource::FromCache(m_cache, *m_stats);
    ASSERT_TRUE(m_source);
  }

  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  std::shared_ptr<const GridRowSource> m_source;
};

TEST_F(AuxRows, AuxiliaryValuesOfRecordAndStepRows)
{
  ASSERT_EQ(m_source->table->groups.size(), 2u);
  CGridRowReader r(m_source);
  ViewLayout layout;
  layout.recordColumns = {Setting(kV1, 0, 1), Setting(kT1, 1, 1)};  // mV, °F
  CGridRowReader::Texts t(8 + 2 + 3);
  ASSERT_TRUE(r.ReadRecordLayerData(1, 0, t, LayoutSettings(layout), RowOptions{}, nullptr));
  EXPECT_EQ(t[8], L"25.000000");
  EXPECT_EQ(t[9], L"101325");     // the pressure-like column is a main variable here
  EXPECT_EQ(t[10], L"2250.0");    // channel 1 voltage in mV
  EXPECT_EQ(t[11], L"86.9");      // channel 1 temperature in °F
  EXPECT_EQ(t[12], L"2.500000");  // channel 2 voltage
  EXPECT_EQ(t[6], L"1.000000");

  // Only wanted positions are written, each with the text of a whole row; the others keep
  // theirs, also the auxiliary ones between wanted ones.
  const std::vector<bool> wanted{false, false, false, true, false, false, false, false,
                                 false, true,  false, true};
  CGridRowReader::Texts some(t.size(), L"-");
  ASSERT_TRUE(
      r.ReadRecordLayerData(1, 0, some, LayoutSettings(layout), RowOptions{}, nullptr, &wanted));
  for (size_t k = 0; k < some.size(); ++k)
    EXPECT_EQ(some[k], k < wanted.size() && wanted[k] ? t[k] : L"-") << k;

  // Step rows: start and end of each present descriptor, scaled once by the column's choice;
  // channel 2 has no temperature and so no cells.
  ViewLayout steps;
  steps.stepColumns = {Setting(31, 0, 0)};
  CGridRowReader::Texts s(31 + 2 + 2 * 3);
  r.ReadStepLayerData(0, s, LayoutSettings(steps), RowOptions{});
  const StepStatRecord& e = m_stats->Steps()[0];
  ASSERT_EQ(m_stats->Index()->StepAuxValues(e.index, StepAux::kStartVoltage).size(), 2u);
  EXPECT_EQ(s[33], L"1250");  // 1.25 V in mV, no decimals
  EXPECT_EQ(s[34], L"3.250000");
  EXPECT_EQ(s[35], L"30.500000");
  EXPECT_EQ(s[38], L"2.500000");
}

}  // namespace

namespace {

// The sample cell's file (five cycles of CC and CV charge, rest, CC discharge and rest, one
// record a minute), opened as a test window opens it. It carries its step-end records, so that
// the index keeps the last record of each step but the file's last one, which it reads again
// from the records and keeps the first record of.
class SampleCellRows : public ::testing::Test {
protected:
  void SetUp() override
  {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string path = m_dir.Path() + "cell.qdr";
    ASSERT_TRUE(testsupport::WriteSampleCellTest(path, &m_summary));
    ASSERT_TRUE(m_cache.Open(platform::Utf8ToWide(path)));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
    ASSERT_EQ(m_stats->Cycles().size(), m_summary.cycles);
    m_reader = std::make_unique<CGridRowReader>(GridRowSource::FromCache(m_cache, *m_stats));
  }
  // The record row at a position.
  CGridRowReader::Texts Record(uint32_t pos)
  {
    CGridRowReader::Texts t(kRecordFixed + kVariables);
    EXPECT_TRUE(m_reader->ReadRecordLayerData(pos, 0, t, m_layout, m_options, nullptr));
    return t;
  }

  // The variables' columns: temperature, DC and AC resistance, the clock.
  static constexpr size_t kRecordFixed = 8;
  static constexpr size_t kStepFixed = 31;
  static constexpr size_t kVariables = 4;
  static constexpr size_t kClock = 3;
  testsupport::TempDir m_dir{"sample_rows"};
  testsupport::SampleCellSummary m_summary;
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  std::unique_ptr<CGridRowReader> m_reader;
  const LayoutSettings m_layout{ViewLayout{}};
  const RowOptions m_options;
};

// A cycle's time stamp is the moment it began: the clock of its first record, not that of its
// first step's last record, where its charge ended hours later.
TEST_F(SampleCellRows, CycleTimeStampsAreTheClockOfEachCyclesFirstRecord)
{
  for (const CycleStatRecord& cycle : m_stats->Cycles()) {
    SCOPED_TRACE(cycle.index);
    const StepStatRecord& first = m_stats->Steps()[cycle.firstStep];
    CGridRowReader::Texts c(24);
    m_reader->ReadCycleLayerData(cycle.index, c, m_layout, m_options);
    EXPECT_EQ(c[2], Record(first.startPos)[kRecordFixed + kClock]);
    EXPECT_NE(c[2], Record(first.endPos)[kRecordFixed + kClock]);
    // The sample's first record is stamped 2021-09-16 08:00:00 UTC.
    if (cycle.index == 0) {
      EXPECT_EQ(c[2], L"2021-09-16 08:00:00.000");
    }
  }
}

// Every step row shows the variables of its last record, as it shows its capacity, also the
// file's last step, which the index keeps another record of.
TEST_F(SampleCellRows, StepRowsShowTheVariablesOfTheirLastRecord)
{
  const size_t steps = m_stats->Steps().size();
  ASSERT_GT(steps, 2u);
  for (size_t s : {size_t{0}, steps / 2, steps - 1}) {
    SCOPED_TRACE(s);
    const StepStatRecord& step = m_stats->Steps()[s];
    ASSERT_GT(step.RecordCount(), 1u);
    CGridRowReader::Texts t(kStepFixed + kVariables);
    m_reader->ReadStepLayerData(static_cast<unsigned>(s), t, m_layout, m_options);
    const CGridRowReader::Texts last = Record(step.endPos);
    for (size_t k = 0; k < kVariables; ++k)
      EXPECT_EQ(t[kStepFixed + k], last[kRecordFixed + k]) << k;
    EXPECT_NE(t[kStepFixed + kClock], Record(step.startPos)[kRecordFixed + kClock]);
  }
}

}  // namespace
