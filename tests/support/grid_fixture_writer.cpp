/*
 * Builds a complete test-data file in memory and writes it in one go; the three public writers
 * differ only in their auxiliary ids and in whether record numbers are skipped. One pass over
 * cycles, steps and records makes each record once and copies it into the open-circuit, step-end
 * and DCIR lists where it belongs, so those lists carry the same measurements as the main records.
 * Two counters run through that pass: the record index sets the typed values, and the record
 * number sets the test time.
 */
#include "tests/support/grid_fixture_writer.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <cstring>

#include "records/step_info.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/step_section_writer.h"

namespace testsupport {

// Each id carries its own value type code in bits 20 to 23 and its kind in the top byte:
// 0x02A0010A is code 10 of kind 2. The position in the array must stay equal to that code, because
// the loops below use the index as the code.
const std::array<uint32_t, 13> kGridFixtureTypedVars = {
    0x02000100, 0x02100101, 0x02200102, 0x02300103, 0x02400104, 0x02500105, 0x02600106,
    0x02700107, 0x02800108, 0x02900109, 0x02A0010A, 0x02B0010B, 0x02C0010C};

namespace {

constexpr uint32_t kGridTestNo = 20261216;
constexpr uint64_t kGridStartSeconds = 1765872000;  // 2025-12-16 08:00:00 UTC
constexpr uint32_t kGridCycles = 3;
constexpr uint64_t kBackwardRecord = 20;

// Auxiliary ids of channel k (1-based).
constexpr uint32_t AuxVoltage(uint32_t k)
{
  // Voltage and temperature ids alternate in steps of three, so channel 2 has voltage 0x0170004B
  // and temperature 0x0170004C.
  return 0x01700048 + 3 * (k - 1);
}
constexpr uint32_t AuxTemperature(uint32_t k)
{
  return 0x01700049 + 3 * (k - 1);
}

struct StepPlan {
  uint8_t stepNo;
  uint8_t type;
  double current;  // mA
};
// The sign of the current gives the direction in which the voltage moves, and the position in this
// table is the step index that RecordsOf takes.
constexpr StepPlan kCycleSteps[] = {{1, 1, 1000},  {2, 3, 500},    {3, 4, 0},
                                    {4, 2, -1000}, {5, 16, -2000}, {6, 17, 0}};

// The first cycle has 100 + 3 + 2 + 3 + 1 + 2 = 111 records and the other two have 14 each, which
// gives 139. The fixed positions in DeviceLog, up to record 121, rely on the long first step.
uint32_t RecordsOf(uint32_t cycle, size_t step)
{
  if (cycle == 0 && step == 0)
    return 100;
  switch (kCycleSteps[step].type) {
    case 16: return 1;
    case 4:
    case 17: return 2;
    default: return 3;
  }
}

// Display mode and width of the typed variable of a value type code.
uint8_t DisplayModeOf(uint32_t code)
{
  return code == 3 || code == 4 ? 1 : code == 2 ? 2 : 0;
}
uint8_t WidthOf(uint32_t code)
{
  return code == 3 || code == 4 ? 8 : code == 2 ? 2 : 0;
}
const char* UnitOf(uint32_t code)
{
  // Code 4 gets a single blank, which is a different case from the empty unit of the default.
  switch (code) {
    case 4: return " ";
    case 7: return "V";
    case 8: return "mAh";
    default: return "";
  }
}

void SetText(VYK90::Text16& field, const std::string& text)
{
  // Zeroing first and copying at most size - 1 bytes keeps the field terminated and leaves no old
  // text behind. The cut counts bytes, not characters.
  field.fill('\0');
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size() - 1));
}

std::vector<uint8_t> StepSectionOf(const std::vector<uint32_t>& varIds)
{
  StepSectionContent file;
  // Steps 7 and 8 stand only in the program; kCycleSteps has no records for them.
  const std::pair<uint8_t, uint8_t> program[] = {{1, 1},  {2, 3},  {3, 4}, {4, 2},
                                                 {5, 16}, {6, 17}, {7, 5}, {8, 6}};
  for (const auto& [no, type] : program) {
    VYK90::StepS s;
    s.stepNo = no;
    s.stepType = type;
    file.stepInfo.steps.push_back(s);
  }
  for (uint32_t id : varIds)
    file.stepInfo.varIds.push_back({id, {}});
  for (uint32_t code = 0; code < kGridFixtureTypedVars.size(); ++code) {
    VYK90::VarDesc244 d;
    // The mode goes into bits 8 to 15: code 3 gives 0x100 and code 2 gives 0x200.
    d.firstWord = static_cast<uint32_t>(DisplayModeOf(code)) << 8;
    d.varId = kGridFixtureTypedVars[code];
    SetText(d.texts[4], UnitOf(code));
    SetText(d.texts[5], "T" + std::to_string(code));
    d.byteAfterTexts = WidthOf(code);
    file.stepInfo.descs244.push_back(d);
  }
  const std::vector<uint8_t> section = WriteStepSection(file);
  // The block starts with the section's length in four bytes, and that length does not count these
  // four bytes themselves.
  std::vector<uint8_t> block(4);
  const uint32_t size = static_cast<uint32_t>(section.size());
  std::memcpy(block.data(), &size, 4);
  block.insert(block.end(), section.begin(), section.end());
  return block;
}

// Writes value n of the typed variable of `code` at `at` in its own type.
void PutTyped(uint8_t* at, uint32_t code, uint64_t n)
{
  // The value is copied byte by byte with memcpy because a variable may start at an unaligned
  // offset in the record. The caller must leave room for the type's full width, up to 8 bytes.
  switch (code) {
    case 0: *at = static_cast<uint8_t>(n); break;
    case 1:
    case 2: {
      const uint16_t v = static_cast<uint16_t>(n);
      std::memcpy(at, &v, 2);
      break;
    }
    case 3:
    case 4: {
      const uint32_t v = static_cast<uint32_t>(n);
      std::memcpy(at, &v, 4);
      break;
    }
    case 5: {
      // The first word holds the seconds, counted from the start of the test, and the second word
      // stays zero.
      const uint32_t v[2] = {static_cast<uint32_t>(kGridStartSeconds + n), 0};
      std::memcpy(at, v, 8);
      break;
    }
    case 6: std::memcpy(at, &n, 8); break;
    case 7: {
      const float v = static_cast<float>(n);
      std::memcpy(at, &v, 4);
      break;
    }
    case 8: {
      const double v = static_cast<double>(n);
      std::memcpy(at, &v, 8);
      break;
    }
    // Codes 9 to 12 get eight equal bytes, each the low byte of n: record 20 gives 0x14 eight
    // times.
    default: std::memset(at, static_cast<int>(n & 0xFF), 8); break;
  }
}

std::vector<uint8_t> LogRecord(uint8_t kind, uint64_t timeUs, uint32_t recordNo, uint32_t event)
{
  // Every byte not set below stays zero. Times are in microseconds, unlike the whole seconds of
  // the test records.
  std::vector<uint8_t> log(451, 0);
  log[106] = kind;
  std::memcpy(log.data() + 119, &kGridTestNo, 4);
  std::memcpy(log.data() + 123, &recordNo, 4);
  std::memcpy(log.data() + 171, &timeUs, 8);
  std::memcpy(log.data() + 183, &event, 4);
  return log;
}

// With `lastSeq`, a hint event on the record before the one numbered so follows.
std::vector<uint8_t> DeviceLog(uint64_t startUs, std::optional<uint32_t> lastSeq, uint32_t* count)
{
  struct Entry {
    uint8_t kind;
    uint32_t seconds;
    uint32_t recordNo;
    uint32_t event;
  };
  // Hardware events of class 0 (30), 1 (4), 2 (0) and 3 (11), the last two equal in their keys;
  // a client and a server record.
  const Entry entries[] = {{170, 0, 1, 30},         {170, 50, 51, 4},    {170, 104, 105, 0},
                           {170, 120, 121, 11},     {170, 120, 121, 11}, {171, 60, 0, 0xFFF00001},
                           {172, 70, 0, 0xFFFF0003}};
  std::vector<Entry> all(std::begin(entries), std::end(entries));
  // Record number k lies at k - 1 seconds, so the record before the last, lastSeq - 1, lies at
  // lastSeq - 2. With every 50th number lost the last number is 141, and the event names record
  // 140 at 139 seconds.
  if (lastSeq)
    all.push_back({170, *lastSeq - 2, *lastSeq - 1, 4});
  std::vector<uint8_t> out;
  for (const Entry& e : all) {
    const std::vector<uint8_t> r =
        LogRecord(e.kind, startUs + e.seconds * 1000000ull, e.recordNo, e.event);
    out.insert(out.end(), r.begin(), r.end());
  }
  *count = static_cast<uint32_t>(all.size());
  return out;
}

// The tester measures a step's open-circuit voltage before the step's first record: the record
// carries the sequence number of the record before it (the first step's keeps its own).
void AppendOpenCircuit(std::vector<uint8_t>& list, std::vector<uint8_t> rec, uint32_t before)
{
  if (before > 0)
    std::memcpy(rec.data() + 8, &before, 4);
  list.insert(list.end(), rec.begin(), rec.end());
}

// The record number of the record after the one numbered `seq`: the next number, or the one
// after it where every `loseEvery`-th number was lost (0: none lost).
uint32_t NextSeq(uint32_t seq, uint32_t loseEvery)
{
  // With loseEvery 50, number 49 is followed by 51, while 50 is never handed out.
  ++seq;
  return loseEvery != 0 && seq % loseEvery == 0 ? seq + 1 : seq;
}

// Shared by the three public writers. Returns false if the file cannot be written, and then leaves
// the facts untouched.
bool WriteFixture(const std::string& path, const std::vector<uint32_t>& auxIds,
                  GridFixtureFacts* facts, uint32_t loseEvery = 0)
{
  // This order is the record layout. The same list must go to the step section, the record builder
  // and the offset lookup, or values would land in the wrong columns.
  std::vector<uint32_t> ids(kGridFixtureTypedVars.begin(), kGridFixtureTypedVars.end());
  ids.push_back(kGridFixtureClock);
  for (uint32_t id = kGridFixtureFirstFloat; id <= kGridFixtureLastFloat; ++id)
    ids.push_back(id);
  ids.insert(ids.end(), auxIds.begin(), auxIds.end());

  Qdr9022FileDesc file;
  file.varIds = ids;
  file.stepSection = StepSectionOf(ids);
  std::vector<std::vector<uint32_t>> stepRecords;
  std::vector<uint32_t> seqs;
  std::vector<uint32_t> seconds;
  uint32_t seq = 0;
  uint64_t n = 0;
  double voltage = 3.0;
  for (uint32_t c = 0; c < kGridCycles; ++c) {
    stepRecords.emplace_back();
    for (size_t s = 0; s < std::size(kCycleSteps); ++s) {
      const StepPlan& plan = kCycleSteps[s];
      const uint32_t count = RecordsOf(c, s);
      stepRecords.back().push_back(count);
      for (uint32_t r = 0; r < count; ++r, ++n) {
        // 1000 mA moves the voltage by 0.01 V a record, so the first step climbs from 3.0 to about
        // 4.0 V. The value carries over between steps and cycles, and the clamp holds it within
        // range.
        voltage = std::clamp(voltage + plan.current * 1e-5, 3.0, 4.2);
        Qdr9022Fixed f;
        f.stepNo = plan.stepNo;
        f.stepType = plan.type;
        f.testNo = kGridTestNo;
        // Kept before the number advances, since the open-circuit copy of a step's first record
        // needs the previous number.
        const uint32_t before = seq;
        seq = NextSeq(seq, loseEvery);
        f.seq = seq;
        // One record a second, the lost ones too.
        f.timeSec = n == kBackwardRecord ? seq - 7 : seq - 1;
        seqs.push_back(f.seq);
        seconds.push_back(f.timeSec);
        f.current = static_cast<float>(plan.current);
        f.voltage = static_cast<float>(voltage);
        // r restarts at 0 in each step, so capacity and energy do too.
        f.capacity = static_cast<float>(std::abs(plan.current) * r);
        f.energy = static_cast<float>(std::abs(plan.current) * r * voltage);
        std::vector<std::pair<uint32_t, float>> values;
        for (uint32_t id = kGridFixtureFirstFloat; id <= kGridFixtureLastFloat; ++id)
          values.push_back({id, static_cast<float>(id - kGridFixtureFirstFloat) + 0.5f});
        for (uint32_t id : auxIds)
          values.push_back({id, 25.0f + static_cast<float>(c)});
        std::vector<uint8_t> rec = Qdr9022Record(ids, f, values);
        // The variables begin after the 36 bytes of the fixed part, and the offsets count from
        // there.
        for (uint32_t code = 0; code < kGridFixtureTypedVars.size(); ++code)
          PutTyped(rec.data() + 36 + Qdr9022VarOffset(ids, kGridFixtureTypedVars[code]), code, n);
        // The clock follows the record index, so neither lost numbers nor the backward record
        // disturb it.
        PutTyped(rec.data() + 36 + Qdr9022VarOffset(ids, kGridFixtureClock), 5, n);
        file.records.insert(file.records.end(), rec.begin(), rec.end());
        // A step of one record, such as the pulse, enters both this list and the step-end list. In
        // the main file the second step's open-circuit entry carries number 100, while its first
        // record carries 101.
        if (r == 0)
          AppendOpenCircuit(file.openVolt, rec, n > 0 ? before : 0);
        if (r + 1 == count)
          file.stepEnd.insert(file.stepEnd.end(), rec.begin(), rec.end());
        // The DCIR pair: the record before the first pulse and the pulse itself.
        if (c == 0 && (plan.type == 16 || (plan.type == 2 && r + 1 == count)))
          file.dcr.insert(file.dcr.end(), rec.begin(), rec.end());
      }
    }
  }
  const uint64_t readable = n;
  VYK90::TestInfo info = MakeTestInfo(kGridTestNo, "grid", "GRID-01");
  // The last record number, not the record count: with lost numbers it is 141 for 139 records.
  info.test_datasn = seq;
  info.bgn_time = kGridStartSeconds * 1000000u;
  info.end_time = (kGridStartSeconds + seq) * 1000000u;
  file.tests = {info};
  uint32_t logCount = 0;
  file.extLog = DeviceLog(info.bgn_time,
                          loseEvery != 0 ? std::optional<uint32_t>(seq) : std::nullopt, &logCount);
  SetCellTestHead(file.head);
  if (!WriteQdr9022File(path, file))
    return false;
  if (facts) {
    facts->cycles = kGridCycles;
    facts->readableRecords = readable;
    facts->stepRecords = stepRecords;
    facts->varIds = ids;
    facts->backwardRecord = kBackwardRecord;
    facts->deviceLogRecords = logCount;
    facts->seqs = seqs;
    facts->seconds = seconds;
  }
  return true;
}

}  // namespace

VYK90::VarInfo FixtureVarInfo(uint32_t id, const std::string& name, const std::string& unit)
{
  VYK90::VarInfo v;
  v.varId = id;
  // 0x0170002C gives code 7 and kind 1.
  v.code = static_cast<uint8_t>((id >> 20) & 0xF);
  v.kind = static_cast<uint8_t>(id >> 24);
  SetText(v.name, name);
  SetText(v.unit, unit);
  return v;
}

bool WriteGridFixture(const std::string& path, GridFixtureFacts* facts)
{
  return WriteFixture(
      path, {AuxVoltage(1), AuxTemperature(1), AuxTemperature(2), kGridFixturePressure}, facts);
}

bool WriteGridFixtureLostRecords(const std::string& path, GridFixtureFacts* facts)
{
  return WriteFixture(
      path, {AuxVoltage(1), AuxTemperature(1), AuxTemperature(2), kGridFixturePressure}, facts,
      kGridFixtureLoseEvery);
}

// The typed variables, clock and floats come first in the layout and stay in place; only the
// auxiliary columns after them differ from the main file.
bool WriteGridFixtureOtherAux(const std::string& path, GridFixtureFacts* facts)
{
  return WriteFixture(
      path, {AuxTemperature(1), AuxVoltage(2), AuxTemperature(2), AuxVoltage(3), AuxTemperature(3)},
      facts);
}

}  // namespace testsupport
