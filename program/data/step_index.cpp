#include "program/data/step_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/qdr_codes.h"
#include "language/type_names.h"
#include "platform/base/large_pages.h"
#include "program/data/data_statistics_internal.h"
#include "program/data/side_by_side.h"

namespace {

// Adds a step's capacity and energy to the charge or discharge sums of its cycle.
void AddToSums(CycleStatRecord& c, const StepStatRecord& st)
{
  bool charge = false;
  bool discharge = false;
  if (st.type == 16 || st.type == 17) {
    charge = st.capacity > 0;
    discharge = !charge;
  } else if (stats_detail::ChargeType(st.type)) {
    charge = true;
  } else if (stats_detail::DischargeType(st.type)) {
    discharge = true;
  }
  if (charge) {
    c.chargeCapacity += st.capacity;
    c.chargeEnergy += st.energy;
  } else if (discharge) {
    c.dischargeCapacity += st.capacity;
    c.dischargeEnergy += st.energy;
  }
}

}  // namespace

namespace {

// What a division by the step types (modes 2 and 3) carries from one step to the next.
struct DivisionState {
  int state = 0;
  bool firstFlag = true;
  friend bool operator==(const DivisionState&, const DivisionState&) = default;
};

// Every state a division may be in before a step: those a stretch of steps is read from when the
// steps before it are not read yet.
constexpr DivisionState kAnyDivisionState[] = {{0, true},  {1, true},  {2, true},
                                               {0, false}, {1, false}, {2, false}};

struct DivisionRule {
  int mode = 0;
  size_t start = 0;  // mode 5: the first step of the first cycle
  size_t per = 1;    // mode 5: steps a cycle
};

// Whether step i opens a cycle; moves the state on past it. Mode: the rule's mode where it is
// known at compile time (kAnyMode: read from the rule).
constexpr int kAnyMode = 0;
template <int Mode = kAnyMode>
inline bool OpensCycle(std::span<const StepStatRecord> steps, size_t i, const DivisionRule& rule,
                       DivisionState& s)
{
  const StepStatRecord& st = steps[i];
  const bool newType = i == 0 || st.type != steps[i - 1].type;
  bool opens = i == 0;
  switch (Mode == kAnyMode ? rule.mode : Mode) {
    case 1:
      if (i > 0 && st.stepNo <= steps[i - 1].stepNo)
        opens = true;
      break;
    case 2:
      if (!newType)
        break;
      if (stats_detail::ChargeType(st.type)) {
        if (s.state == 2)
          opens = true;
        s.state = 1;
      } else if (stats_detail::DischargeType(st.type) && (s.state == 1 || s.firstFlag)) {
        s.state = 2;
        s.firstFlag = false;
      }
      break;
    case 3:
      if (!newType)
        break;
      if (stats_detail::DischargeType(st.type)) {
        if (s.state == 2)
          opens = true;
        s.state = 1;
      }
      if (st.endCurrent != 0 && (s.state == 1 || s.firstFlag)) {
        s.state = 2;
        s.firstFlag = false;
      }
      break;
    case 5:
      if (i == rule.start || (i > rule.start && (i - rule.start) % rule.per == 0))
        opens = true;
      break;
  }
  return opens;
}

// The division reads a few values of each step record in turn, far more records than the
// processor's cache holds: those of the record kStepsAhead on are asked for meanwhile, so that
// more records are on their way at once than the processor's own foresight (which starts again
// at each page's small parts) brings.
constexpr size_t kStepsAhead = 24;

// The record kStepsAhead after step i, or the last of [.., to) near the end.
inline const StepStatRecord& StepAhead(std::span<const StepStatRecord> steps, size_t i, size_t to)
{
  return steps[std::min(i + kStepsAhead, to - 1)];
}

// Appends the steps of [from, to) that open a cycle by the rule (of mode Mode, OpensCycle) to
// `out`, from state s on. The values the mode reads are asked for ahead (mode 5 reads none).
template <int Mode>
void AddOpenings(std::span<const StepStatRecord> steps, size_t from, size_t to,
                 const DivisionRule& rule, DivisionState& s, std::vector<uint32_t>& out)
{
  for (size_t i = from; i < to; ++i) {
    if constexpr (Mode == 1) {
      __builtin_prefetch(&StepAhead(steps, i, to).stepNo);
    } else if constexpr (Mode == 3) {
      __builtin_prefetch(&StepAhead(steps, i, to).type);
      __builtin_prefetch(&StepAhead(steps, i, to).endCurrent);
    } else if constexpr (Mode != 5) {
      __builtin_prefetch(&StepAhead(steps, i, to).type);
    }
    if (OpensCycle<Mode>(steps, i, rule, s))
      out.push_back(static_cast<uint32_t>(i));
  }
}

// The steps of [from, to) that open a cycle, read from each of `starts` at once: the reads go
// together until they are in one state (a step of a new type mostly brings them there), and on
// as one from there.
struct StretchOpenings {
  std::vector<std::vector<uint32_t>> head;  // per start state, the openings until the reads agree
  std::vector<uint32_t> tail;               // the openings after that
  std::vector<DivisionState> end;           // per start state, the state after the stretch
};

StretchOpenings FindOpenings(std::span<const StepStatRecord> steps, size_t from, size_t to,
                             const DivisionRule& rule, std::span<const DivisionState> starts)
{
  StretchOpenings out;
  out.head.resize(starts.size());
  std::vector<DivisionState> s(starts.begin(), starts.end());
  auto agree = [&] {
    return std::all_of(s.begin(), s.end(), [&](const DivisionState& x) { return x == s[0]; });
  };
  size_t i = from;
  bool agreed = agree();
  for (; i < to && !agreed; ++i) {
    for (size_t j = 0; j < s.size(); ++j)
      if (OpensCycle(steps, i, rule, s[j]))
        out.head[j].push_back(static_cast<uint32_t>(i));
    agreed = agree();
  }
  // Once the reads agree, the steps are read with the rule's mode fixed in the loop (the test
  // of the mode at every step, and a call for each, were a sixth of the division's time).
  switch (rule.mode) {
    case 1:
      AddOpenings<1>(steps, i, to, rule, s[0], out.tail);
      break;
    case 2:
      AddOpenings<2>(steps, i, to, rule, s[0], out.tail);
      break;
    case 3:
      AddOpenings<3>(steps, i, to, rule, s[0], out.tail);
      break;
    case 5:
      AddOpenings<5>(steps, i, to, rule, s[0], out.tail);
      break;
    default:
      AddOpenings<kAnyMode>(steps, i, to, rule, s[0], out.tail);
      break;
  }
  if (agreed)
    std::fill(s.begin() + 1, s.end(), s[0]);
  out.end = std::move(s);
  return out;
}

// A division takes up to this many threads, each at least kStepsPerDivider steps.
constexpr size_t kMaxDividers = 8;
constexpr size_t kStepsPerDivider = size_t{1} << 15;

size_t Dividers(size_t count)
{
  return PartsFor(count, kStepsPerDivider, kMaxDividers);
}

// The steps that open a cycle, in order: the steps are read in stretches side by side, each
// stretch after the first from every state the steps before may leave (modes 2 and 3), and the
// stretches are joined in order, each taken as read from the state the one before ends in.
std::vector<uint32_t> OpeningSteps(std::span<const StepStatRecord> steps, const DivisionRule& rule)
{
  const size_t n = steps.size();
  const bool looksBack = rule.mode == 2 || rule.mode == 3;
  const DivisionState first{};
  std::vector<StretchOpenings> found(Dividers(n));
  RunParts(found.size(), [&](size_t k) {
    const std::span<const DivisionState> starts =
        k > 0 && looksBack ? std::span<const DivisionState>(kAnyDivisionState)
                           : std::span<const DivisionState>(&first, 1);
    found[k] = FindOpenings(steps, n * k / found.size(), n * (k + 1) / found.size(), rule, starts);
  });
  size_t most = 0;  // the openings there can be, so that the list is made once
  for (const StretchOpenings& f : found) {
    size_t head = 0;
    for (const std::vector<uint32_t>& h : f.head)
      head = std::max(head, h.size());
    most += head + f.tail.size();
  }
  std::vector<uint32_t> opening;
  opening.reserve(most);
  DivisionState state = first;
  for (size_t k = 0; k < found.size(); ++k) {
    size_t j = 0;  // the start state the stretch was read from
    if (found[k].end.size() > 1) {
      const DivisionState* at = std::ranges::find(kAnyDivisionState, state);
      j = static_cast<size_t>(at - std::begin(kAnyDivisionState));
    }
    opening.insert(opening.end(), found[k].head[j].begin(), found[k].head[j].end());
    opening.insert(opening.end(), found[k].tail.begin(), found[k].tail.end());
    state = found[k].end[j];
  }
  return opening;
}

}  // namespace

CycleList DivideCycles(std::span<const StepStatRecord> steps, int mode, unsigned firstStep,
                       unsigned stepsPerCycle)
{
  CycleList cycles;
  if (steps.empty() || (mode != 1 && mode != 2 && mode != 3 && mode != 5))
    return cycles;
  const size_t n = steps.size();
  const DivisionRule rule{mode, firstStep < n ? firstStep : 0,
                          stepsPerCycle == 0 ? size_t{1} : size_t{stepsPerCycle}};
  // The steps that open a cycle are found first, so that the cycles are made at their final size
  // and their sums by stretches side by side.
  const std::vector<uint32_t> opening = OpeningSteps(steps, rule);
  {
    // Each cycle is written whole by its stretch, which first makes the fresh pages of its
    // cycles ready: small ones (as the scanning build's steps: a large page fresh from the host
    // costs more), each by a write on the stretch's own thread. The system's call for making a
    // range ready holds the process's map, so that the threads of the stretches, made while such
    // calls were under way, waited for them.
    const UnwrittenElements unwritten;
    cycles.reserve(opening.size());
    cycles.resize(opening.size());
  }
  RunInStretches(0, opening.size(), Dividers(n), [&](size_t from, size_t to) {
    platform::MakePagesReady(cycles.data() + from, (to - from) * sizeof(CycleStatRecord));
    for (size_t k = from; k < to; ++k) {
      CycleStatRecord& c = cycles[k];
      c = CycleStatRecord{};
      c.index = static_cast<uint32_t>(k);
      c.firstStep = opening[k];
      c.lastStep = static_cast<uint32_t>(k + 1 < opening.size() ? opening[k + 1] - 1 : n - 1);
      c.steps = CycleSteps(c.firstStep, c.lastStep - c.firstStep + 1);
      for (uint32_t i = c.firstStep; i <= c.lastStep; ++i) {
        __builtin_prefetch(&StepAhead(steps, i, n).type);  // and the event class
        __builtin_prefetch(&StepAhead(steps, i, n).capacity);  // and the energy
        c.eventClass = std::max(c.eventClass, steps[i].eventClass);
        AddToSums(c, steps[i]);
      }
      c.sumsValid = 1;
    }
  });
  return cycles;
}

PositionList::PositionList(const PositionList& other)
    : m_size(other.m_size), m_room(other.m_size), m_last(other.m_last), m_count(other.m_count)
{
  if (m_size > 0) {
    m_bytes = std::make_unique_for_overwrite<uint8_t[]>(m_size);
    std::memcpy(m_bytes.get(), other.m_bytes.get(), m_size);
  }
}

PositionList& PositionList::operator=(const PositionList& other)
{
  if (this != &other) {
    PositionList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

PositionList::PositionList(PositionList&& other) noexcept
    : m_bytes(std::move(other.m_bytes)),
      m_size(std::exchange(other.m_size, 0)),
      m_room(std::exchange(other.m_room, 0)),
      m_last(std::exchange(other.m_last, 0)),
      m_count(std::exchange(other.m_count, 0))
{
}

PositionList& PositionList::operator=(PositionList&& other) noexcept
{
  if (this != &other) {
    m_bytes = std::move(other.m_bytes);
    m_size = std::exchange(other.m_size, 0);
    m_room = std::exchange(other.m_room, 0);
    m_last = std::exchange(other.m_last, 0);
    m_count = std::exchange(other.m_count, 0);
  }
  return *this;
}

void PositionList::Append(const PositionList& other)
{
  if (other.m_count == 0)
    return;
  // Its first position is kept as its distance from 0: here it is kept from this list's last.
  size_t end = 0;
  push_back(static_cast<uint32_t>(other.ReadDistance(end)));
  const size_t rest = other.m_size - end;
  MakeRoom(rest);
  if (rest > 0)
    std::memcpy(m_bytes.get() + m_size, other.m_bytes.get() + end, rest);
  m_size += rest;
  m_last = other.m_last;
  m_count += other.m_count - 1;
}

std::vector<uint32_t> PositionList::Positions() const
{
  std::vector<uint32_t> out;
  out.reserve(m_count);
  int64_t position = 0;
  for (size_t at = 0; at < m_size;) {
    position += ReadDistance(at);
    out.push_back(static_cast<uint32_t>(position));
  }
  return out;
}

int64_t PositionList::ReadDistance(size_t& at) const
{
  uint64_t z = 0;
  for (int shift = 0; at < m_size; shift += 7) {
    const uint8_t b = m_bytes[at++];
    z |= uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80))
      break;
  }
  return DistanceOf(z);
}

void PositionList::MakeRoom(size_t bytes)
{
  if (m_room - m_size >= bytes)
    return;
  Resize(std::max({m_size + bytes, 2 * m_room, size_t{16}}), false);
}

void PositionList::Resize(size_t room, bool shrink)
{
  room = std::max(room, m_size);
  if (room == m_room || (room < m_room && !shrink))
    return;
  std::unique_ptr<uint8_t[]> bytes;
  if (room > 0) {
    bytes = std::make_unique_for_overwrite<uint8_t[]>(room);
    if (m_size > 0)
      std::memcpy(bytes.get(), m_bytes.get(), m_size);
  }
  m_bytes = std::move(bytes);
  m_room = room;
}

namespace {

// Frees the build's full-size record lists: `list = {}` would only empty them (it assigns an empty
// initializer list and keeps the room), 80 bytes a step of an index that no reader uses.
void DropBuildLists(StepIndexData& d)
{
  IndexRecordList().swap(d.openCircuit);
  IndexRecordList().swap(d.stepEnds);
  d.openCircuitHead = {};
  d.stepEndsHead = {};
}

}  // namespace

StepIndex::StepIndex(StepIndexData data)
    : StepIndex(std::make_shared<StepIndexData>(std::move(data)), nullptr)
{
}

StepIndex::StepIndex(StepIndexData data, RecordLists lists)
    : StepIndex(std::make_shared<StepIndexData>(std::move(data)), &lists)
{
}

StepIndex::StepIndex(std::shared_ptr<StepIndexData> data, RecordLists* made)
    : m_data(data), m_d(*data), m_cycles(std::move(data->cycles)), m_settings(data->settings)
{
  CycleList().swap(data->cycles);
  RecordLists lists = made ? std::move(*made) : MakeLists(*data);
  m_openCircuit = std::move(lists.openCircuit);
  m_stepEnds = std::move(lists.stepEnds);
  m_openCircuit.SetSteps(&m_d.steps);
  m_stepEnds.SetSteps(&m_d.steps);
  DropBuildLists(*data);
}

StepIndex::StepIndex(const StepIndex& base, CycleList cycles, const StatisticsSettings& settings)
    : m_data(base.m_data),
      m_d(*m_data),
      m_cycles(std::move(cycles)),
      m_settings(settings),
      m_openCircuit(base.m_openCircuit),
      m_stepEnds(base.m_stepEnds)
{
}

std::shared_ptr<StepIndex> StepIndex::Redivided(const StepIndex& base, CycleList cycles,
                                                const StatisticsSettings& settings)
{
  return std::shared_ptr<StepIndex>(new StepIndex(base, std::move(cycles), settings));
}

StepIndex::RecordLists StepIndex::MakeLists(const StepIndexData& data)
{
  RecordLists lists;
  // A list whose head was made during the build is made of the head and the rest.
  auto make = [&data](const StepRecordList& head, const IndexRecordList& rest,
                      StepRecordList::Kind kind) {
    return head.empty() ? StepRecordList(rest, &data.steps, kind)
                        : StepRecordList(head, rest, &data.steps);
  };
  RunSideBySide(
      data.openCircuitHead.size() + data.openCircuit.size() >= kLongList &&
          data.stepEndsHead.size() + data.stepEnds.size() >= kLongList,
      [&] {
        lists.openCircuit =
            make(data.openCircuitHead, data.openCircuit, StepRecordList::Kind::kOpening);
      },
      [&] {
        lists.stepEnds = make(data.stepEndsHead, data.stepEnds, StepRecordList::Kind::kClosing);
      });
  return lists;
}

StepIndexData StepIndex::DataWithLists() const
{
  StepIndexData d = m_d;
  d.cycles = m_cycles;
  d.settings = m_settings;
  d.openCircuit = m_openCircuit.ToVector();
  d.stepEnds = m_stepEnds.ToVector();
  return d;
}

StepIndexData StepIndex::TakeDataWithLists()
{
  if (m_data.use_count() != 1)
    return DataWithLists();  // an index divided anew from this one still reads the data
  IndexRecordList openCircuit = m_openCircuit.ToVector();
  IndexRecordList stepEnds = m_stepEnds.ToVector();
  m_openCircuit = {};
  m_stepEnds = {};
  // The data was made non-const (the constructor's make_shared) and nobody else holds it.
  StepIndexData d = std::move(const_cast<StepIndexData&>(m_d));
  d.cycles = std::move(m_cycles);
  d.settings = m_settings;
  d.openCircuit = std::move(openCircuit);
  d.stepEnds = std::move(stepEnds);
  return d;
}

namespace {

// The 32 bits of a value kept at the file's float width.
uint32_t FloatBits(FileFloat value)
{
  const float f = static_cast<float>(static_cast<double>(value));
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

StepRecordList::StepRecordList(std::span<const IndexRecord> records, const StepList* steps,
                               Kind kind, size_t threads)
    : m_steps(steps), m_kind(kind)
{
  EncodeBehind(records, threads);
}

StepRecordList::StepRecordList(const StepRecordList& head, std::span<const IndexRecord> rest,
                               const StepList* steps)
    : m_count(head.m_count), m_steps(steps), m_kind(head.m_kind)
{
  if (m_count % kBlock != 0 || head.m_runs.size() + kMaxParts > kMaxRuns) {
    // A head that ends inside a block: its records are made again with the rest.
    StepRecordList read = head;
    read.SetSteps(steps);
    IndexRecordList all = read.ToVector();
    all.insert(all.end(), rest.begin(), rest.end());
    m_count = 0;
    EncodeBehind(all, kMaxParts);
    return;
  }
  m_runs.reserve(head.m_runs.size() + kMaxParts);
  m_runs = head.m_runs;
  m_blockStarts.reserve((m_count + rest.size() + kBlock - 1) / kBlock);
  m_blockStarts = head.m_blockStarts;
  EncodeBehind(rest, kMaxParts);
}

size_t StepRecordList::Capacity() const
{
  size_t n = m_runs.capacity() * sizeof(Run) + m_blockStarts.capacity() * sizeof(uint64_t);
  for (const Run& r : m_runs)
    n += r.size;
  return n;
}

void StepRecordList::EncodeBehind(std::span<const IndexRecord> records, size_t threads)
{
  const size_t first = m_count;
  m_count += records.size();
  m_blockStarts.resize((m_count + kBlock - 1) / kBlock);
  EncodeRange(records, first, first, m_count, threads);
}

void StepRecordList::EncodeRange(std::span<const IndexRecord> records, size_t first, size_t start,
                                 size_t stop, size_t threads)
{
  // Each block starts from no record before it, so that runs of blocks are made side by side,
  // each in one pass over its records and their steps.
  if (stop <= start)
    return;
  const size_t count = stop - start;
  const size_t blocks = (count + kBlock - 1) / kBlock;
  const size_t parts = PartsFor(blocks, kBlocksPerPart, threads);
  auto from = [&](size_t p) { return start + std::min(blocks * p / parts * kBlock, count); };
  const size_t base = m_runs.size();
  if (base + parts > kMaxRuns)
    throw std::length_error("compact record list of too many runs");
  m_runs.resize(base + parts);
  RunParts(parts, [&](size_t p) {
    // A record takes its mark and at most all its bytes. The room is not written beforehand, so
    // that its pages past the run's bytes are never touched, and is cut to them once written.
    const size_t most = std::max<size_t>(1, (from(p + 1) - from(p)) * (kMaskBytes + kRecordBytes));
    auto* room = static_cast<uint8_t*>(std::malloc(most));
    if (!room)
      throw std::bad_alloc();
    const size_t size = Encode(records, first, from(p), from(p + 1), room, 0, base + p);
    if (void* cut = std::realloc(room, std::max<size_t>(1, size)))
      room = static_cast<uint8_t*>(cut);
    m_runs[base + p] =
        Run{std::shared_ptr<const uint8_t>(
                room, [](const uint8_t* bytes) { std::free(const_cast<uint8_t*>(bytes)); }),
            size};
  });
}

static_assert(std::endian::native == std::endian::little);

namespace {

// A record's bytes as kRecordWords 64-bit words (little-endian), as the guesses are made.
constexpr size_t kRecordWords = sizeof(IndexRecord) / 8;
static_assert(sizeof(IndexRecord) == kRecordWords * 8);
constexpr unsigned kMarkBits = sizeof(IndexRecord);  // a bit for each byte of a record

[[gnu::always_inline]] inline uint64_t WordAt(const uint8_t* bytes, size_t w)
{
  uint64_t v;
  std::memcpy(&v, bytes + 8 * w, sizeof v);
  return v;
}

// The words of IndexRecord{}, from which a block's first record is guessed.
struct EmptyRecordWords {
  uint64_t words[kRecordWords];
  EmptyRecordWords()
  {
    const IndexRecord empty{};
    std::memcpy(words, &empty, sizeof words);
  }
};
const EmptyRecordWords kEmptyRecord;

// The words: 0 kind, byte 1, step number and type, test number; 1 sequence number and time
// seconds; 2 nanoseconds and current; 3 voltage and capacity; 4 energy and variable-part slot.
static_assert(offsetof(IndexRecord, Fixed.StepID) == 2 &&
              offsetof(IndexRecord, Fixed.DataSN) == 8 &&
              offsetof(IndexRecord, Fixed.Words) == 12 && offsetof(IndexRecord, varSlot) == 36);

constexpr uint64_t kLowHalf = 0xFFFFFFFFu;

[[gnu::always_inline]] inline uint64_t Pair(uint64_t low, uint64_t high)
{
  return (low & kLowHalf) | high << 32;
}

// The guess of a record that has no step: the record before it, in the slot after its slot.
[[gnu::always_inline]] inline void GuessWithoutStep(const uint8_t* before, uint64_t* guess)
{
  std::memcpy(guess, before, 4 * sizeof(uint64_t));
  const uint64_t last = WordAt(before, 4);
  guess[4] = Pair(last, static_cast<uint32_t>(last >> 32) + 1);
}

// The guess of an opening (Opening) or closing record of step `st`, made of the bytes of the
// record before it: the step's values at its start or end, the rest from the record before.
template <bool Opening>
[[gnu::always_inline]] inline void GuessFromStep(const StepStatRecord& st, const uint8_t* before,
                                                 uint64_t* guess)
{
  const uint64_t last = WordAt(before, 4);
  const uint32_t slot = static_cast<uint32_t>(last >> 32) + 1;  // the slot after
  guess[0] = (WordAt(before, 0) & ~uint64_t{0xFFFF0000u}) |
             uint64_t{static_cast<uint8_t>(st.stepNo)} << 16 | uint64_t{st.type} << 24;
  // The record's time in microseconds as the two words a record keeps it in.
  const uint64_t timeUs = Opening ? st.startTime : st.startTime + st.duration;
  const uint64_t seconds = static_cast<uint32_t>(timeUs / 1000000u);
  const uint64_t nanoseconds = static_cast<uint32_t>(timeUs % 1000000u * 1000u);
  guess[1] = Pair(Opening ? st.startSeq : st.endSeq, seconds);
  guess[2] = Pair(nanoseconds, FloatBits(Opening ? st.startCurrent : st.endCurrent));
  if constexpr (Opening) {
    guess[3] = Pair(FloatBits(st.startVoltage), WordAt(before, 3) >> 32);
    guess[4] = Pair(last, slot);
  } else {
    guess[3] = Pair(FloatBits(st.endVoltage), FloatBits(st.capacity));
    guess[4] = Pair(FloatBits(st.energy), slot);
  }
}

// The bytes of a record that differ from its guess: a bit for each (bit 8 w + i: byte i of word
// w), and the bytes of record ^ guess to `z`.
[[gnu::always_inline]] inline uint64_t DifferingBytes(const uint8_t* record, const uint64_t* guess,
                                                      uint8_t* z)
{
#if defined(__SSE2__)
  // Sixteen bytes at a time: a compare and a byte mask instead of a carry trick a word.
  auto pair = [](uint64_t low, uint64_t high) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
  };
  const __m128i z01 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(record)),
                                    pair(guess[0], guess[1]));
  const __m128i z23 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(record + 16)),
                                    pair(guess[2], guess[3]));
  const __m128i z4 = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(record + 32)),
                                   _mm_cvtsi64_si128(static_cast<long long>(guess[4])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(z), z01);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(z + 16), z23);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(z + 32), z4);
  const __m128i zero = _mm_setzero_si128();
  const uint64_t same = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(z01, zero))) |
                        static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(z23, zero))) << 16 |
                        static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(z4, zero)) & 0xFF)
                            << 32;
  return ~same & ((uint64_t{1} << kMarkBits) - 1);
#else
  uint64_t mask = 0;
#pragma GCC unroll 8
  for (size_t w = 0; w < kRecordWords; ++w) {
    const uint64_t d = WordAt(record, w) ^ guess[w];
    std::memcpy(z + 8 * w, &d, sizeof d);
    // The top bit of each byte of d that is not 0, then those bits as the mask's bits.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t tops = (d | ((d & kLow7) + kLow7)) & ~kLow7;
    mask |= (((tops >> 7) * 0x0102040810204080ull) >> 56) << (8 * w);
  }
  return mask;
#endif
}

// Writes a record's mark and the bytes in which it differs from its guess to `out` (which has
// room for the mark's eight bytes whatever the record takes); gives how many it takes: the mark
// (per word a byte, a bit for each byte that differs), then of each differing byte its
// difference (record ^ guess), in the order of the bytes. Made inline in the encoder's loop, with
// the guess, so that the words are not stored and read back.
[[gnu::always_inline]] inline size_t PutRecord(const uint8_t* record, const uint64_t* guess,
                                               uint8_t* out)
{
  alignas(16) uint8_t z[48];
  const uint64_t mask = DifferingBytes(record, guess, z);
  // The mark's five bytes as one store; the three after are written over by what follows.
  std::memcpy(out, &mask, sizeof mask);
  size_t n = kRecordWords;
  // Most records differ in a byte or none: one turn a differing byte.
  for (uint64_t m = mask; m != 0; m &= m - 1)
    out[n++] = z[std::countr_zero(m)];
  return n;
}

}  // namespace

size_t StepRecordList::Encode(std::span<const IndexRecord> records, size_t first, size_t from,
                              size_t to, uint8_t* out, size_t at, size_t run)
{
  return m_kind == Kind::kOpening
             ? EncodeAs<Kind::kOpening>(records, first, from, to, out, at, run)
             : EncodeAs<Kind::kClosing>(records, first, from, to, out, at, run);
}

template <StepRecordList::Kind K>
size_t StepRecordList::EncodeAs(std::span<const IndexRecord> records, size_t first, size_t from,
                                size_t to, uint8_t* out, size_t at, size_t run)
{
  static_assert(kMaskBytes == kRecordWords);
  // Records below `stepped` have a step to be guessed from.
  const size_t stepped = m_steps ? std::clamp(m_steps->size(), from, to) : from;
  const StepStatRecord* const steps = m_steps ? m_steps->data() : nullptr;
  const auto* const bytes = reinterpret_cast<const uint8_t*>(records.data());
  size_t byte = at;
  // A block's first record is guessed from no record (IndexRecord{}), the others from the one
  // before them, read where it lies.
  const auto* const empty = reinterpret_cast<const uint8_t*>(kEmptyRecord.words);
  const uint8_t* before = empty;
  for (size_t k = from; k < to; ++k) {
    if (k % kBlock == 0) {
      m_blockStarts[k / kBlock] = (uint64_t{run} << kRunShift) | byte;
      before = empty;
    }
    const uint8_t* const record = bytes + (k - first) * kRecordBytes;
    uint64_t guess[kRecordWords];
    if (k < stepped)
      GuessFromStep<K == Kind::kOpening>(steps[k], before, guess);
    else
      GuessWithoutStep(before, guess);
    byte += PutRecord(record, guess, out + byte);
    before = record;
  }
  return byte;
}

StepRecordList::Maker::Run::Run(Run&& other) noexcept
    : m_maker(std::exchange(other.m_maker, nullptr)),
      m_slot(other.m_slot),
      m_first(other.m_first),
      m_next(other.m_next),
      m_end(std::exchange(other.m_end, 0)),
      m_room(std::exchange(other.m_room, nullptr)),
      m_bytes(other.m_bytes),
      m_falls(other.m_falls)
{
}

StepRecordList::Maker::Run& StepRecordList::Maker::Run::operator=(Run&& other) noexcept
{
  if (this != &other) {
    std::free(m_room);
    m_maker = std::exchange(other.m_maker, nullptr);
    m_slot = other.m_slot;
    m_first = other.m_first;
    m_next = other.m_next;
    m_end = std::exchange(other.m_end, 0);
    m_room = std::exchange(other.m_room, nullptr);
    m_bytes = other.m_bytes;
    m_falls = other.m_falls;
  }
  return *this;
}

// A run never handed to the list (EndRun) gives its room back: its blocks are not marked made, so
// Finish makes them.
StepRecordList::Maker::Run::~Run()
{
  std::free(m_room);
}

void StepRecordList::Maker::Run::Next()
{
  const size_t from = m_next * kBlock;
  const size_t to = std::min(from + kBlock, m_maker->m_records.size());
  m_bytes = m_maker->m_list.Encode(m_maker->m_records, 0, from, to, m_room, m_bytes, m_slot);
  m_falls = m_falls || m_maker->Falls(from, to);
  ++m_next;
}

StepRecordList::Maker::Maker(std::span<const IndexRecord> records, const StepList* steps, Kind kind)
    : m_records(records), m_made((records.size() + kBlock - 1) / kBlock, 0)
{
  m_list.m_steps = steps;
  m_list.m_kind = kind;
  m_list.m_runs.resize(kMaxMakerRuns);
  m_list.m_blockStarts.resize(m_made.size());
}

StepRecordList::Maker::Run StepRecordList::Maker::StartRun(size_t firstRecord, size_t endRecord)
{
  Run run;
  const size_t first = (firstRecord + kBlock - 1) / kBlock;
  const size_t end = std::min(std::min(endRecord, m_records.size()) / kBlock, m_made.size());
  if (first >= end)
    return run;
  const size_t slot = m_runs.fetch_add(1, std::memory_order_relaxed);
  if (slot >= kMaxMakerRuns)
    return run;
  const size_t records = std::min((end - first) * kBlock, m_records.size() - first * kBlock);
  run.m_room = static_cast<uint8_t*>(std::malloc(records * (kMaskBytes + kRecordBytes)));
  if (!run.m_room)
    return run;
  run.m_maker = this;
  run.m_slot = slot;
  run.m_first = first;
  run.m_next = first;
  run.m_end = end;
  return run;
}

void StepRecordList::Maker::EndRun(Run& run) noexcept
{
  if (!run.m_room || run.m_next == run.m_first)
    return;
  uint8_t* room = run.m_room;
  if (void* cut = std::realloc(room, std::max<size_t>(1, run.m_bytes)))
    room = static_cast<uint8_t*>(cut);
  run.m_room = nullptr;
  try {
    m_list.m_runs[run.m_slot] = StepRecordList::Run{
        std::shared_ptr<const uint8_t>(
            room, [](const uint8_t* bytes) { std::free(const_cast<uint8_t*>(bytes)); }),
        run.m_bytes};
  } catch (const std::bad_alloc&) {
    return;  // the room was given back: Finish makes the run's blocks
  }
  std::fill(m_made.begin() + static_cast<ptrdiff_t>(run.m_first),
            m_made.begin() + static_cast<ptrdiff_t>(run.m_next), uint8_t{1});
  if (run.m_falls)
    m_falls.store(true, std::memory_order_relaxed);
}

void StepRecordList::Maker::Unmake(size_t end)
{
  if (end / kBlock < m_made.size())
    std::fill(m_made.begin() + static_cast<ptrdiff_t>(end / kBlock), m_made.end(), uint8_t{0});
}

bool StepRecordList::Maker::Falls(size_t from, size_t to) const
{
  for (size_t k = std::max<size_t>(from, 1); k < to; ++k)
    if (m_records[k].Fixed.DataSN < m_records[k - 1].Fixed.DataSN)
      return true;
  return false;
}

StepRecordList StepRecordList::Maker::Finish(size_t count, size_t threads, bool* rising)
{
  const size_t length = HeadLength(std::min(count, m_records.size()));
  const size_t blocks = length / kBlock;
  m_list.m_runs.resize(std::min(m_runs.load(std::memory_order_relaxed), kMaxMakerRuns));
  m_list.m_blockStarts.resize(blocks);
  m_list.m_count = length;
  bool falls = m_falls.load(std::memory_order_relaxed);
  // The stretches of blocks no run made, each made as runs of its own.
  for (size_t b = 0; b < blocks;) {
    if (m_made[b]) {
      ++b;
      continue;
    }
    size_t e = b;
    while (e < blocks && !m_made[e])
      ++e;
    if (m_list.m_runs.size() + threads > kMaxRuns - kMaxParts) {
      // Too many stretches for the runs left: the list is made whole again.
      StepRecordList whole(m_records.first(length), m_list.m_steps, m_list.m_kind, threads);
      if (rising)
        *rising = !Falls(0, length);
      return whole;
    }
    m_list.EncodeRange(m_records, 0, b * kBlock, e * kBlock, threads);
    falls = falls || Falls(b * kBlock, e * kBlock);
    b = e;
  }
  if (rising)
    *rising = !falls;
  return std::move(m_list);
}

IndexRecord StepRecordList::Guess(size_t k, const IndexRecord& before) const
{
  const auto* const bytes = reinterpret_cast<const uint8_t*>(&before);
  uint64_t guess[kRecordWords];
  if (!m_steps || k >= m_steps->size())
    GuessWithoutStep(bytes, guess);
  else if (m_kind == Kind::kOpening)
    GuessFromStep<true>((*m_steps)[k], bytes, guess);
  else
    GuessFromStep<false>((*m_steps)[k], bytes, guess);
  IndexRecord g;
  std::memcpy(static_cast<void*>(&g), guess, kRecordBytes);
  return g;
}

const uint8_t* StepRecordList::Decode(size_t k, const uint8_t* at, const IndexRecord& before,
                                      IndexRecord& out) const
{
  const IndexRecord guess = Guess(k, before);
  uint8_t r[kRecordBytes];
  std::memcpy(r, &guess, kRecordBytes);
  const uint8_t* mask = at;
  at += kMaskBytes;
  for (size_t w = 0; w < kMaskBytes; ++w) {
    for (unsigned bits = mask[w]; bits != 0; bits &= bits - 1)
      r[8 * w + static_cast<size_t>(std::countr_zero(bits))] ^= *at++;
  }
  std::memcpy(static_cast<void*>(&out), r, kRecordBytes);
  return at;
}

const uint8_t* StepRecordList::DecodeUpTo(size_t k, IndexRecord& out) const
{
  const size_t first = k - k % kBlock;
  const uint8_t* at = BlockStart(first / kBlock);
  IndexRecord before{};
  for (size_t i = first; i <= k; ++i) {
    at = Decode(i, at, before, out);
    before = out;
  }
  return at;
}

IndexRecord StepRecordList::operator[](size_t k) const
{
  IndexRecord out{};
  if (k < m_count)
    DecodeUpTo(k, out);
  return out;
}

IndexRecordList StepRecordList::ToVector() const
{
  return IndexRecordList(begin(), end());
}

StepRecordList::Iterator::Iterator(const StepRecordList* list, size_t at) : m_list(list), m_at(at)
{
  if (m_at < m_list->m_count)
    m_next = m_list->DecodeUpTo(m_at, m_record);
}

StepRecordList::Iterator& StepRecordList::Iterator::operator++()
{
  if (++m_at < m_list->m_count) {
    // A block's bytes may lie in another run than those of the block before.
    const bool starts = m_at % kBlock == 0;
    m_next = m_list->Decode(m_at, starts ? m_list->BlockStart(m_at / kBlock) : m_next,
                            starts ? IndexRecord{} : m_record, m_record);
  }
  return *this;
}

StepIndex::LazyCycle& StepIndex::LazyOf(unsigned cycle) const
{
  return m_lazyCycles[cycle];
}

namespace {

// Direction of a step type: 1 charge, 2 discharge, 0 neither.
uint8_t RunDirection(uint8_t type)
{
  if (stats_detail::ChargeType(type))
    return 1;
  if (stats_detail::DischargeType(type))
    return 2;
  return 0;
}

}  // namespace

void StepIndex::EnsureRunSums() const
{
  std::call_once(m_runsOnce, [this] { BuildRunSums(); });
}

void StepIndex::BuildRunSums() const
{
  platform::ReserveLarge(m_runs, m_d.steps.size());
  m_runs.resize(m_d.steps.size());
  m_nearest.resize(m_d.steps.size());
  RunEntry acc;
  uint8_t nearest = 0;
  for (size_t i = 0; i < m_d.steps.size(); ++i) {
    m_runs[i] = acc;
    m_nearest[i] = nearest;
    const StepStatRecord& st = m_d.steps[i];
    const uint8_t d = RunDirection(st.type);
    // A discharge step ends the charge run (index 0), a charge step the discharge run (1).
    for (int r = 0; r < 2; ++r) {
      if (d == 2 - r) {
        acc.run[r] = RunSums{};
      } else {
        acc.run[r].capacity += st.capacity;
        acc.run[r].energy += st.energy;
      }
    }
    acc.all.capacity += st.capacity;
    acc.all.energy += st.energy;
    if (d != 0)
      nearest = d;
  }
  m_allSteps = acc.all;
}

uint32_t StepIndex::FindStepByLastRecordId(uint32_t recordId) const
{
  const auto it =
      std::partition_point(m_d.steps.begin(), m_d.steps.end(),
                           [recordId](const StepStatRecord& s) { return s.endSeq < recordId; });
  return it == m_d.steps.end() ? kNone : static_cast<uint32_t>(it - m_d.steps.begin());
}

StepIndex::RunSums StepIndex::PrecedingRunSums(uint32_t step, uint8_t recordType) const
{
  EnsureRunSums();
  if (step >= m_runs.size())
    return RunSums{};
  const RunEntry& e = m_runs[step];
  uint8_t d = RunDirection(recordType);
  if (d == 0)
    d = m_nearest[step];
  // Before any charge or discharge step both runs hold every step before `step`.
  return e.run[d == 2 ? 1 : 0];
}

StepIndex::RunSums StepIndex::PrecedingSums(uint32_t step) const
{
  EnsureRunSums();
  return step < m_runs.size() ? m_runs[step].all : m_allSteps;
}

StepIndex::RunSums StepIndex::StepPreceding(uint32_t step) const
{
  std::call_once(m_precedingOnce, [this] { BuildStepPreceding(); });
  return step < m_preceding.size() ? m_preceding[step] : RunSums{};
}

void StepIndex::BuildStepPreceding() const
{
  const StepList& steps = m_d.steps;
  platform::ReserveLarge(m_preceding, steps.size());
  m_preceding.resize(steps.size());
  // The direction of the run that the next step continues: 0 before any step that sets one,
  // 1 after a charging step, 2 after any other that is not a rest (a rest leaves it as it was).
  int direction = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const StepStatRecord& st = steps[i];
    const bool rest = st.type == VYK90::kStepRest;
    const bool charge = stats_detail::ChargeType(st.type);
    const bool continues = rest ? direction != 0 : charge ? direction == 1 : direction == 2;
    if (i > 0 && continues) {
      const StepStatRecord& prev = steps[i - 1];
      m_preceding[i] = {m_preceding[i - 1].capacity + prev.capacity,
                        m_preceding[i - 1].energy + prev.energy};
    } else if (!rest) {
      direction = charge ? 1 : 2;
    }
  }
}

VYK90::ChlPos StepIndex::ToChlPos(const IndexRecord& r) const
{
  VYK90::ChlPos p;
  p.Fixed = r.Fixed;
  p.VarBuffer = std::shared_ptr<uint8_t[]>(new uint8_t[VYK90::ChlPos::kVarBufferSize]());
  const std::span<const uint8_t> var = VarPart(r);
  if (!var.empty())
    std::memcpy(p.VarBuffer.get(), var.data(), var.size());
  return p;
}

std::span<const StepLogEvent> StepIndex::StepEvents(uint32_t step) const
{
  const std::vector<uint32_t>& ends = m_d.stepEventEnds;
  if (step >= ends.size())
    return {};
  const uint32_t begin = step == 0 ? 0 : ends[step - 1];
  const uint32_t end = std::min<size_t>(ends[step], m_d.events.size());
  if (begin >= end)
    return {};
  return {m_d.events.data() + begin, end - begin};
}

namespace {

// The float of a step value kept whole in the index.
constexpr float kWideMark = std::numeric_limits<float>::quiet_NaN();

size_t WideSlot(uint32_t step, StepVar which)
{
  return size_t{step} * kStepVarKinds + static_cast<size_t>(which);
}

}  // namespace

void SetWideStepValue(StepIndexData& data, StepStatRecord& step, StepVar which, double value,
                      std::mutex* wideLock)
{
  step.varValues[static_cast<size_t>(which)].m_value = kWideMark;
  std::unique_lock<std::mutex> hold;
  if (wideLock)
    hold = std::unique_lock<std::mutex>(*wideLock);
  const size_t at = WideSlot(step.index, which);
  std::vector<double>& wide = data.stepWideValues;
  if (wide.size() <= at)
    wide.resize(std::max(at + kStepVarKinds, wide.size() * 2));
  wide[at] = value;
}

double StepIndex::StepValue(const StepStatRecord& s, StepVar which) const
{
  const float kept = s.varValues[static_cast<size_t>(which)].m_value;
  if (!std::isnan(kept))
    return kept;
  const size_t at = WideSlot(s.index, which);
  return at < m_d.stepWideValues.size() ? m_d.stepWideValues[at] : kept;
}

std::span<const double> StepIndex::StepAuxValues(uint32_t step, StepAux which) const
{
  const size_t n = m_d.auxCount;
  const size_t at = (size_t{step} * kStepAuxKinds + static_cast<size_t>(which)) * n;
  if (n == 0 || at + n > m_d.stepAux.size())
    return {};
  return {m_d.stepAux.data() + at, n};
}

size_t StepIndex::MemoryBytes() const
{
  size_t n = sizeof *this;
  n += m_d.steps.capacity() * sizeof(StepStatRecord);
  n += m_d.stepEventEnds.capacity() * sizeof(uint32_t);
  n += m_d.stepAux.capacity() * sizeof(double);
  n += m_d.stepWideValues.capacity() * sizeof(double);
  n += m_cycles.capacity() * sizeof(CycleStatRecord);
  n += m_openCircuit.Capacity() + m_stepEnds.Capacity();
  n += (m_d.openCircuit.capacity() + m_d.stepEnds.capacity()) * sizeof(IndexRecord);
  n += m_d.boundaryPositions.Capacity();
  n += m_d.stepBoundaries.capacity() * sizeof(StepBoundary);
  n += m_d.events.capacity() * sizeof(StepLogEvent);
  n += m_lazyCycles.size() * (sizeof(LazyCycle) + 2 * sizeof(void*) + sizeof(unsigned)) +
       m_lazyCycles.bucket_count() * sizeof(void*);
  n += m_runs.capacity() * sizeof(RunEntry) + m_nearest.capacity();
  n += m_preceding.capacity() * sizeof(RunSums);
  n += m_d.arena.Capacity();
  return n;
}
