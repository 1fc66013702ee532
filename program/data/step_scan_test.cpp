// The scanning build read by stretches side by side gives the index of one sequential scan.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "language/type_names.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_statistics_test_fixture.h"
#include "tests/support/log_text.h"
#include "tests/support/process_reads.h"
#include "tests/support/qdr_file_writer.h"

namespace {

using statstest::StatisticsBuild;

constexpr uint32_t kTemperature = 0x01700028;
constexpr uint32_t kAcResistance = 0x01700027;
constexpr uint32_t kDcResistance = 0x01700026;
constexpr uint32_t kClock = 0x01500014;
constexpr uint32_t kAuxVoltage = 0x01700048;
constexpr uint32_t kAuxTemperature = 0x01700049;
constexpr uint8_t kRest = 4;
constexpr uint64_t kOneThread = uint64_t{1} << 40;  // a stretch longer than any file here

// A step of a generated file: its number, its type and its records.
struct StepRun {
  uint8_t stepNo;
  uint8_t type;
  uint32_t records;
};

// A generated cell test without step sections: records of one second each, charged and
// discharged at 1,000 mA (capacity in mA·s), the voltage ramped over each step. `tweak` changes
// a record's fixed part (its index in the file); `aux` adds an auxiliary channel.
struct ScanFile {
  std::vector<StepRun> steps;
  std::function<void(uint32_t, testsupport::Qdr9022Fixed&)> tweak;
  bool aux = false;

  testsupport::Qdr9022FileDesc Desc() const
  {
    testsupport::Qdr9022FileDesc desc;
    desc.varIds = {kTemperature, kAcResistance, kDcResistance, kClock};
    if (aux)
      desc.varIds.insert(desc.varIds.end(), {kAuxVoltage, kAuxTemperature});
    desc.steps.clear();
    for (const StepRun& s : steps)
      desc.steps.emplace_back(s.stepNo, s.type);
    const int64_t clockAt = 36 + testsupport::Qdr9022VarOffset(desc.varIds, kClock);
    uint32_t i = 0;
    for (size_t si = 0; si < steps.size(); ++si) {
      const StepRun& s = steps[si];
      const double sign = s.type == kRest ? 0.0 : IsDischargeStep(s.type) ? -1.0 : 1.0;
      for (uint32_t k = 0; k < s.records; ++k, ++i) {
        testsupport::Qdr9022Fixed f;
        f.stepNo = s.stepNo;
        f.stepType = s.type;
        f.testNo = 0;
        f.seq = i + 1;
        f.timeSec = 1000 + i;
        f.timeNsec = 250000;
        f.current = static_cast<float>(sign * testsupport::kCellCurrentMa);
        f.voltage = static_cast<float>(3.6 + sign * 0.6 * k / (s.records + 1.0));
        f.capacity = static_cast<float>(sign * testsupport::kCellCurrentMa * (k + 1));
        f.energy = f.capacity * f.voltage;
        if (tweak)
          tweak(i, f);
        std::vector<std::pair<uint32_t, float>> values = {
            {kTemperature, static_cast<float>(25 + si * 0.1 + k * 0.01)},
            {kAcResistance, static_cast<float>(1.5 + si * 0.001)},
            {kDcResistance, static_cast<float>(2 + k * 0.001)}};
        if (aux)
          values.insert(values.end(), {{kAuxVoltage, static_cast<float>(1.2 + k * 0.001)},
                                       {kAuxTemperature, static_cast<float>(30 + si * 0.5)}});
        std::vector<uint8_t> rec = testsupport::Qdr9022Record(desc.varIds, f, values);
        const uint64_t clock = statstest::ClockOf(i + 1);
        std::memcpy(rec.data() + clockAt, &clock, 8);
        desc.records.insert(desc.records.end(), rec.begin(), rec.end());
      }
    }
    return desc;
  }
};

// Steps that cycle through charge, discharge and rest with the given lengths.
std::vector<StepRun> Cycling(const std::vector<uint32_t>& lengths)
{
  const uint8_t types[3] = {1, 2, kRest};
  std::vector<StepRun> steps;
  for (size_t i = 0; i < lengths.size(); ++i)
    steps.push_back({static_cast<uint8_t>(i % 3 + 1), types[i % 3], lengths[i]});
  return steps;
}

// 20 steps of 40 records and then 400 of one to three.
std::vector<uint32_t> LongThenShort()
{
  std::vector<uint32_t> lengths(20, 40);
  for (uint32_t i = 0; i < 400; ++i)
    lengths.push_back(i % 3 + 1);
  return lengths;
}

// Long steps, each spanning a few stretches of a thread's buffer, then short ones, over about
// seventy such stretches; one step spans many.
std::vector<uint32_t> SpanningSteps()
{
  std::vector<uint32_t> lengths;
  for (uint32_t i = 0; i < 45; ++i)
    lengths.push_back(i % 3 == 0 ? 7000 : i % 3 == 1 ? 2 : 3000);
  lengths.push_back(20000);
  lengths.push_back(1);
  return lengths;
}

class ScanStretches : public StatisticsBuild {
protected:
  // An index of the file, opened in a cache the fixture keeps (at `cache` where asked), to be
  // built with `stretch` records a stretch (kOneThread: one sequential scan).
  std::unique_ptr<CDataStatistics> Unbuilt(const std::string& name, uint64_t stretch,
                                           CDataCache** cache = nullptr)
  {
    auto opened = std::make_unique<CDataCache>();
    EXPECT_TRUE(opened->Open(WPathOf(name)));
    auto stats = std::make_unique<CDataStatistics>(opened.get());
    stats->SetScanStretch(stretch);
    stats->SetSettings(Defaults());
    if (cache)
      *cache = opened.get();
    m_caches.push_back(std::move(opened));
    return stats;
  }

  // The file's index built with `stretch` records a stretch.
  std::unique_ptr<CDataStatistics> Build(const std::string& name, uint64_t stretch)
  {
    std::unique_ptr<CDataStatistics> stats = Unbuilt(name, stretch);
    // Built afresh each time (Create would share the live index of the same file).
    EXPECT_EQ(stats->CreateSteps(), 1);
    EXPECT_EQ(stats->CreateCycles(2, 0, 2), 1);
    return stats;
  }

  // Every value of the two step lists and of the lists beside them, bit for bit.
  static void ExpectSameIndex(const CDataStatistics& one, const CDataStatistics& many)
  {
    ExpectSameSteps(one, many, "stretches");
    const StepIndex& a = *one.Index();
    const StepIndex& b = *many.Index();
    for (size_t i = 0; i < a.Steps().size() && i < b.Steps().size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const StepStatRecord& x = a.Steps()[i];
      const StepStatRecord& y = b.Steps()[i];
      EXPECT_EQ(x.validity, y.validity);
      EXPECT_EQ(x.LostRecords(), y.LostRecords());
      EXPECT_EQ(x.varSlot, y.varSlot);
      EXPECT_EQ(x.chargeMedianValid, y.chargeMedianValid);
      EXPECT_EQ(x.dischargeMedianValid, y.dischargeMedianValid);
      EXPECT_EQ(x.eventClass, y.eventClass);
      for (StepVar v : {StepVar::kStartTemperature, StepVar::kStartAcResistance})
        EXPECT_EQ(a.StepValue(x, v), b.StepValue(y, v));
      const std::span<const uint8_t> px = a.StepVarPart(x);
      const std::span<const uint8_t> py = b.StepVarPart(y);
      EXPECT_TRUE(std::equal(px.begin(), px.end(), py.begin(), py.end()));
      for (StepAux k : {StepAux::kStartVoltage, StepAux::kEndVoltage, StepAux::kStartTemperature,
                        StepAux::kEndTemperature}) {
        const std::span<const double> ax = a.StepAuxValues(x.index, k);
        const std::span<const double> ay = b.StepAuxValues(y.index, k);
        EXPECT_TRUE(std::equal(ax.begin(), ax.end(), ay.begin(), ay.end()));
      }
    }
    EXPECT_EQ(a.BoundaryPositions(), b.BoundaryPositions());
    const auto& bx = a.Data().stepBoundaries;
    const auto& by = b.Data().stepBoundaries;
    ASSERT_EQ(bx.size(), by.size());
    for (size_t i = 0; i < bx.size(); ++i) {
      EXPECT_EQ(bx[i].validity, by[i].validity) << i;
      EXPECT_EQ(bx[i].stepNo, by[i].stepNo) << i;
    }
  }

  // The file built on one thread and by 2 to 8, 16 and 32 stretches, so that the stretches' edges
  // fall at many places among its steps (and, beyond 8, the room is made before every stretch is
  // counted).
  void ExpectSameForAllStretches(const std::string& name, size_t records)
  {
    const std::unique_ptr<CDataStatistics> one = Build(name, kOneThread);
    ASSERT_FALSE(one->Steps().empty());
    for (uint64_t parts : {2, 3, 4, 5, 6, 7, 8, 16, 32}) {
      SCOPED_TRACE(std::to_string(parts) + " stretches");
      const std::unique_ptr<CDataStatistics> many = Build(name, records / parts);
      ExpectSameIndex(*one, *many);
    }
  }

  std::vector<std::unique_ptr<CDataCache>> m_caches;
};

TEST_F(ScanStretches, GiveTheIndexOfOneScan)
{
  struct Case {
    const char* name;
    ScanFile file;
  };
  const std::vector<uint32_t> mixed = {1, 2, 1, 7, 3, 1, 1, 12, 5, 2, 9, 1, 4, 6, 1, 3, 8, 2};
  const Case cases[] = {
      {"steps of one record and more", {Cycling(mixed), nullptr}},
      {"time going backwards inside a step",
       {Cycling({20, 15, 25}),
        [](uint32_t i, testsupport::Qdr9022Fixed& f) {
          if (i == 7 || i == 8 || i == 30 || i == 44)
            f.timeSec -= 5;  // a record older than the one before opens a step
        }}},
      {"number or type alone changes",
       {{{1, 1, 6}, {2, 1, 5}, {2, 3, 7}, {3, 3, 1}, {3, 2, 9}, {4, 2, 4}, {4, kRest, 6}},
        nullptr}},
      {"sequence gaps and validities",
       {Cycling(mixed),
        [](uint32_t i, testsupport::Qdr9022Fixed& f) {
          f.seq += std::min<uint32_t>(i / 6, 5);  // numbers 2 to 6 ahead of the position
          f.testNo = i % 7 == 3 ? 2 : 0;          // a step opened at a record of validity 2
        }}},
      {"sequence numbers going back",
       {Cycling(mixed),
        [](uint32_t i, testsupport::Qdr9022Fixed& f) {
          // Steps that open at records numbered below those before them: such records are no
          // boundary records.
          if ((i >= 14 && i < 17) || i == 44 || i == 45 || i == 56)
            f.seq -= 12;
        }}},
      {"auxiliary channels", {Cycling(mixed), nullptr, true}},
      // Steps longer than a stretch, closed from the heads of the stretches after their own.
      {"long steps", {Cycling({1500, 700, 2100, 1, 1300}), nullptr}},
      // Long steps and then short ones: the first stretches foretell too few steps, and the room
      // grows where the short ones begin.
      {"long steps then short ones", {Cycling(LongThenShort()), nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("scan_") + std::to_string(&c - cases) + ".qdr";
    const testsupport::Qdr9022FileDesc desc = c.file.Desc();
    ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf(name), desc));
    const size_t records = desc.records.size() / testsupport::Qdr9022RecordLength(desc.varIds);
    ExpectSameForAllStretches(name, records);
  }
}

TEST_F(ScanStretches, AFileWhoseSectionsStopTheFastBuildGivesTheIndexOfOneScan)
{
  // A record lost at a step's start stops the fast build there; the scan reads the rest, and
  // takes each step's end values from its step-end entry.
  statstest::Plan plan = CellPlan(12, 15);
  plan.lost = {16, 17};
  ASSERT_TRUE(statstest::WritePlan(PathOf("sections.qdr"), plan));
  uint32_t records = 0;
  for (const statstest::StepPlan& s : plan.steps)
    records += s.records;
  ExpectSameForAllStretches("sections.qdr", records - 2);
}

TEST_F(ScanStretches, AContinuedBuildOfAGrowingFileGivesTheIndexOfOneScan)
{
  ScanFile file{Cycling({5, 9, 4, 11, 3, 7, 6, 8, 2, 10, 5, 9}), nullptr};
  ScanFile part = file;
  part.steps.resize(7);
  part.steps.back().records = 2;  // the running step is cut short
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("grow.qdr"), part.Desc()));
  struct Grown {
    std::unique_ptr<CDataCache> cache = std::make_unique<CDataCache>();
    std::unique_ptr<CDataStatistics> stats;
  };
  Grown one;
  Grown many;
  for (Grown* g : {&one, &many}) {
    ASSERT_TRUE(g->cache->Open(WPathOf("grow.qdr")));
    g->stats = std::make_unique<CDataStatistics>(g->cache.get());
    g->stats->SetScanStretch(g == &one ? kOneThread : 4);
    g->stats->SetSettings(Defaults());
    ASSERT_EQ(g->stats->CreateSteps(), 1);
    ASSERT_EQ(g->stats->Steps().size(), 7u);
  }
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("grow.qdr"), file.Desc()));
  for (Grown* g : {&one, &many}) {
    ASSERT_TRUE(g->cache->Open(WPathOf("grow.qdr")));
    ASSERT_EQ(g->stats->CreateSteps(), 1);
    ASSERT_EQ(g->stats->CreateCycles(2, 0, 2), 1);
    ASSERT_EQ(g->stats->Steps().size(), file.steps.size());
  }
  ExpectSameIndex(*one.stats, *many.stats);
}

TEST_F(ScanStretches, LogTheFirstRecordOfEachSequenceGapAsOneScanDoes)
{
  // Each record's number runs min(i / 6, 5) + 1 ahead of its position i: the records at 6, 12,
  // 18, 24 and 30 are the first of gaps of 2 to 6, and the log has one line of each, in the
  // records' order, whichever stretches hold them (a stretch's first step, its head).
  ScanFile file{Cycling({5, 9, 4, 11, 3, 7, 6, 8, 2, 10, 5, 9}),
                [](uint32_t i, testsupport::Qdr9022Fixed& f) { f.seq += std::min(i / 6, 5u); }};
  const testsupport::Qdr9022FileDesc desc = file.Desc();
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("gaps.qdr"), desc));
  const size_t records = desc.records.size() / testsupport::Qdr9022RecordLength(desc.varIds);
  std::string expected;
  for (uint32_t i = 6; i <= 30; i += 6)
    expected += "Pos: " + std::to_string(i) + ", DataSN: " + std::to_string(i + i / 6) +
                ",TestDataSN: " + std::to_string(i + 1 + i / 6) +
                ", Time-S: " + std::to_string(1000 + i) + ", Time-NS: 250000\n";
  // The gap lines the log got since it held `before` bytes, each from its position on, with
  // the words before the numbers left out.
  const std::string gapWord = datatest::Gbk(u8"预期DataSN");
  size_t before = 0;
  auto gapLines = [&] {
    const std::string all = testsupport::TakeLogText(m_dir + "/log/", m_dir + "/log/T");
    std::string lines;
    size_t at = before;
    for (size_t end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = all.substr(at, end - at);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.find(gapWord) == std::string::npos)
        continue;
      for (const char8_t* word : {u8"预期", u8"实际"}) {
        const std::string gbk = datatest::Gbk(word);
        line.erase(line.find(gbk), gbk.size());
      }
      lines += line.substr(line.find("Pos: ")) + "\n";
    }
    before = all.size();
    return lines;
  };
  gapLines();
  Build("gaps.qdr", kOneThread);
  EXPECT_EQ(gapLines(), expected);
  for (uint64_t parts : {2, 3, 4, 5, 7, 16, 32}) {
    SCOPED_TRACE(std::to_string(parts) + " stretches");
    Build("gaps.qdr", records / parts);
    EXPECT_EQ(gapLines(), expected);
  }
}

TEST_F(ScanStretches, OneThreadReadsAFileOfManyStepsOnceAndMakesItsListOnce)
{
  // Enough steps for the room to pay: the one-thread scan foretells it from its first records
  // instead of counting the steps first (which read the file twice), and makes its list once.
  // The open and the build together read the file once.
  constexpr size_t kSteps = 40000;
  const ScanFile file{Cycling(std::vector<uint32_t>(kSteps, 3)), nullptr};
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("many.qdr"), file.Desc()));
  const uint64_t readBefore = testsupport::ReadBytesSoFar();
  const std::unique_ptr<CDataStatistics> one = Unbuilt("many.qdr", kOneThread);
  ASSERT_EQ(one->CreateSteps(), 1);
  ExpectReadOnce(readBefore, "many.qdr");
  ASSERT_EQ(one->CreateCycles(2, 0, 2), 1);
  ASSERT_EQ(one->Steps().size(), kSteps);
  EXPECT_GE(one->Steps().capacity(), kSteps);
  EXPECT_LE(one->Steps().capacity(), kSteps + kSteps / 8 + 64);
  ExpectSameIndex(*one, *Build("many.qdr", 120000 / 8));
}

// The calling thread may run on the first `count` of the cores it may run on now, until this
// ends (the threads the build starts take the same cores).
class FewerCores {
public:
  explicit FewerCores(int count)
  {
    CPU_ZERO(&m_was);
    m_ok = sched_getaffinity(0, sizeof m_was, &m_was) == 0 && CPU_COUNT(&m_was) >= count;
    if (!m_ok)
      return;
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < count; ++c)
      if (CPU_ISSET(c, &m_was)) {
        CPU_SET(c, &fewer);
        ++taken;
      }
    m_ok = sched_setaffinity(0, sizeof fewer, &fewer) == 0;
  }
  ~FewerCores()
  {
    if (m_ok)
      sched_setaffinity(0, sizeof m_was, &m_was);
  }
  FewerCores(const FewerCores&) = delete;
  FewerCores& operator=(const FewerCores&) = delete;
  bool Ok() const { return m_ok; }

private:
  cpu_set_t m_was;
  bool m_ok = false;
};

TEST_F(ScanStretches, OneOrTwoCoresGiveTheIndexOfAllTheCores)
{
  // The scanning build takes no more threads than the process may run on cores: on one core the
  // file is scanned on one thread, on two by two threads with longer stretches, the stretches cut
  // elsewhere than on all the cores.
  const ScanFile file{Cycling(SpanningSteps()), nullptr};
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("cores.qdr"), file.Desc()));
  const std::unique_ptr<CDataStatistics> all = Build("cores.qdr", 1);
  for (int cores : {1, 2}) {
    SCOPED_TRACE(std::to_string(cores) + " cores");
    const FewerCores fewer(cores);
    if (!fewer.Ok())
      continue;  // the process may not run on that many
    const std::unique_ptr<CDataStatistics> few = Build("cores.qdr", 1);
    ExpectSameIndex(*all, *few);
    if (cores == 1) {
      EXPECT_EQ(few->ScanStretchesHeld(), 0u);  // one scan, no stretches side by side
    }
  }
}

TEST_F(ScanStretches, AStretchIsLetGoOnceTheStepsItHoldsAreClosed)
{
  // A step running on past its stretch is closed as soon as the stretches after it are done, and
  // a stretch is let go once its steps are closed and those before it are finished, so that the
  // scan holds a few stretches at a time (four a thread of up to eight, and the one whose step
  // runs on), not every one of the file's seventy or so until its end.
  const ScanFile file{Cycling(SpanningSteps()), nullptr};
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("spanning.qdr"), file.Desc()));
  const std::unique_ptr<CDataStatistics> one = Build("spanning.qdr", kOneThread);
  EXPECT_EQ(one->ScanStretchesHeld(), 0u);
  const std::unique_ptr<CDataStatistics> many = Build("spanning.qdr", 1);
  ExpectSameIndex(*one, *many);
  cpu_set_t cores;
  CPU_ZERO(&cores);
  ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  if (CPU_COUNT(&cores) == 1) {
    EXPECT_EQ(many->ScanStretchesHeld(), 0u);  // on one core: one scan, no stretches side by side
    return;
  }
  EXPECT_GE(many->ScanStretchesHeld(), 1u);
  EXPECT_LE(many->ScanStretchesHeld(), 33u);
}

TEST_F(ScanStretches, AReadFailingPartWayGivesTheIndexOfOneScan)
{
  // A continued build of a grown file that loses its last records after it was opened: the
  // stretches read before the one whose read fails were taken already, and give back what they
  // took (the direction of the sums, their boundary records) to the one-thread scan that reads
  // the file instead from the steps before.
  const ScanFile file{Cycling(SpanningSteps()), nullptr};
  const testsupport::Qdr9022FileDesc desc = file.Desc();
  const uint64_t length = testsupport::Qdr9022RecordLength(desc.varIds);
  const uint64_t records = desc.records.size() / length;
  for (const size_t partSteps : {4, 7}) {  // the step built again is a charge step
    SCOPED_TRACE(std::to_string(partSteps) + " steps first");
    ScanFile part = file;
    part.steps.resize(partSteps);
    std::vector<std::unique_ptr<CDataStatistics>> built;
    for (const uint64_t stretch : {kOneThread, uint64_t{1}}) {
      ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("cut.qdr"), part.Desc()));
      CDataCache* cache = nullptr;
      std::unique_ptr<CDataStatistics> stats = Unbuilt("cut.qdr", stretch, &cache);
      ASSERT_EQ(stats->CreateSteps(), 1);
      ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("cut.qdr"), desc));
      ASSERT_TRUE(cache->Open(WPathOf("cut.qdr")));
      const uint64_t size = std::filesystem::file_size(PathOf("cut.qdr"));
      std::filesystem::resize_file(PathOf("cut.qdr"), size - records / 3 * length);
      ASSERT_EQ(stats->CreateSteps(), 1);
      ASSERT_EQ(stats->CreateCycles(2, 0, 2), 1);
      EXPECT_EQ(stats->ScanStretchesHeld(), 0u);  // no pass side by side stood
      built.push_back(std::move(stats));
    }
    ASSERT_GT(built[0]->Steps().size(), partSteps);
    ASSERT_LT(built[0]->Steps().size(), file.steps.size());
    ExpectSameIndex(*built[0], *built[1]);
  }
}

}  // namespace
