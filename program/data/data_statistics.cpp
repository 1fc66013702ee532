/*
 * Drives the build of the step and cycle index from an opened cache to a published, immutable
 * StepIndex, and takes over a finished index instead where one fits. A build has a fixed order:
 * BeginBuild fills m_work from the published lists, the steps are made, events and cycles are
 * derived from them, and Publish freezes m_work into m_index and leaves it empty. Between
 * StartMakingLists and the join in Publish or DropListsMade a helper thread reads m_work, so its
 * lists must stay as they are during that time. Auxiliary channels are indexed after the cycles
 * and are bounded by the number of steps.
 */
#include "program/data/data_statistics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>

#include "common/qdr_codes.h"
#include "language/type_names.h"
#include "logging/log_file.h"
#include "platform/base/large_pages.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics_internal.h"
#include "program/data/qdr_base.h"
#include "program/data/qdr_file.h"
#include "program/data/shared_files.h"
#include "program/data/short_copy.h"
#include "program/data/step_build_parts.h"

namespace {

constexpr int kStatisticsLogKey = 653;
// The record type of an event record in the auxiliary record stream ('k').
constexpr uint8_t kAuxEventRecordType = 0x6B;

// Whole index builds of the process (CDataStatistics::IndexBuilds).
std::atomic<uint64_t>& IndexBuildCounter()
{
  static std::atomic<uint64_t> builds{0};
  return builds;
}

}  // namespace

namespace stats_detail {

// The bytes go into this object's own buffers, and m_record is set over them rather than over the
// caller's. `bytes` must hold the whole fixed part even when `length` is smaller, because that
// part is copied unconditionally.
void RecordCopy::Assign(const uint8_t* bytes, uint32_t length, const VYK90::VarInfoTable* layout,
                        int32_t auxCount)
{
  std::memcpy(&m_raw.Fixed, bytes, sizeof m_raw.Fixed);
  // The comparison guards an unsigned subtraction, which would wrap for a record shorter than the
  // minimum. Such a record gets a variable part of 0 bytes, and a longer one is capped at the
  // buffer's size.
  const uint32_t var =
      length > VYK90::kMinRecordLength
          ? std::min<uint32_t>(length - VYK90::kMinRecordLength, VYK90::kVarPartSize)
          : 0;
  // Clears just the tail that the previous record used: after 40 variable bytes, a record with 24
  // zeroes bytes 24 to 39. Without it a column past the new end would show the earlier record's
  // value.
  if (var < m_varLength)
    std::memset(m_var + var, 0, m_varLength - var);
  CopyShort(m_var, bytes + VYK90::kMinRecordLength, var);
  m_varLength = var;
  m_raw.VarData = m_var;
  m_record.SetLayout(layout);
  m_record.SetVarLength(var);
  m_record.Set(VYK90::kQdrFormat9022, &m_raw, auxCount);
}

// Pads a variable part that was stored shortened with zeros before the clock column is read, so
// the read can use the record's full varLength. `stored` must exceed neither var.size() nor
// kVarPartSize.
int64_t EntryRtcTimePadded(std::span<const uint8_t> var, uint32_t stored,
                           const CDataRecord::ColumnAt& rtc, uint32_t varLength)
{
  uint8_t area[VYK90::kVarPartSize] = {};
  // An empty span may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (stored > 0)
    std::memcpy(area, var.data(), stored);
  return CDataRecord::ReadRealTime(rtc, area, varLength);
}

}  // namespace stats_detail

// m_index starts as an empty index, never null, so the accessors work before the first build. The
// scale is settled here, and a later SetChannelRanges does not work it out again.
CDataStatistics::CDataStatistics(CDataCache* cache)
    : m_cache(cache),
      m_index(std::make_shared<const StepIndex>(StepIndexData{})),
      m_cursor(cache ? cache->GetRecordFile() : nullptr)
{
  const uint16_t f = Format();
  if (VYK90::IsKnownQdrFormat(f) || !m_cache) {
    m_valueScale = 1.0;
  } else {
    EnsureRanges();
    const float r = m_maxCurrentRange;
    // The larger the current range, the smaller the factor: a range of 5 gives 10000, 50 gives
    // 1000, 500 gives 100, and 1000 or more gives 10. A range of 0 falls in the first case.
    m_valueScale = r < 10 ? 10000.0 : r < 100 ? 1000.0 : r < 1000 ? 100.0 : 10.0;
  }
}

CDataStatistics::~CDataStatistics() = default;

IQdrFile* CDataStatistics::Reader() const
{
  return (m_cache && m_cache->Adapter()) ? m_cache->Adapter()->GetQdrFile() : nullptr;
}

uint16_t CDataStatistics::Format() const
{
  return (m_cache && m_cache->Adapter()) ? m_cache->Adapter()->GetFormatCode() : 0;
}

// Marking the ranges as read keeps EnsureRanges from replacing them with the file's own. Negative
// values become 0, and so does NaN, since the comparison in std::max then keeps its first
// argument.
void CDataStatistics::SetChannelRanges(float maxCurrentRange, float maxVoltageRange)
{
  m_maxCurrentRange = std::max(0.0f, maxCurrentRange);
  m_maxVoltageRange = std::max(0.0f, maxVoltageRange);
  m_rangesRead = true;
}

void CDataStatistics::EnsureRanges()
{
  if (m_rangesRead)
    return;
  m_rangesRead = true;
  CDataChlInfo info(m_cache);
  info.Initialize();
  m_maxCurrentRange = info.GetMaxCurrentRange();
  m_maxVoltageRange = info.GetMaxVoltageRange();
}

// Clearing m_published records that this object did not make the index, so BeginBuild copies its
// lists and does not move them out. A null index or the one already held changes nothing, which
// preserves that mark for an index made here.
void CDataStatistics::ShareIndex(std::shared_ptr<const StepIndex> index)
{
  if (index && index != m_index) {
    m_index = std::move(index);
    m_published = nullptr;
  }
}

void CDataStatistics::StartMakingLists()
{
  DropListsMade();
  // Both lists have to reach kLongList. If either is shorter no thread starts, and Publish takes
  // the constructor that is given no ready lists.
  if (m_work.openCircuitHead.size() + m_work.openCircuit.size() < StepIndex::kLongList ||
      m_work.stepEndsHead.size() + m_work.stepEnds.size() < StepIndex::kLongList)
    return;
  try {
    m_listMaker = std::jthread([this] {
      // An exception leaving a thread's function would end the process, so it is kept in
      // m_listsFailure and thrown again by Publish on the building thread.
      try {
        m_listsMade = StepIndex::MakeLists(m_work);
      } catch (...) {
        m_listsFailure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: Publish makes them.
  }
}

void CDataStatistics::DropListsMade()
{
  // The join comes first because the thread writes both members cleared below and reads m_work,
  // which callers may replace right afterwards.
  if (m_listMaker.joinable())
    m_listMaker.join();
  m_listsMade = {};
  m_listsFailure = nullptr;
}

void CDataStatistics::BeginBuild()
{
  DropListsMade();
  if (m_index.get() == m_published && SharedFiles::Instance().TakeBackSole(m_index)) {
    // Nobody else reads the published index (the document's second pair, a reader thread, a
    // later opening through the shared table): a rebuild (a new division, a grown file) takes its
    // lists over instead of copying them. The object was made non-const by Publish, so it may be
    // changed while it is ours alone.
    m_work = const_cast<StepIndex&>(*m_index).TakeDataWithLists();
    // The old object's lists have been moved out, so an empty index stands in until Publish;
    // queries through this object find no steps meanwhile.
    m_index = std::make_shared<const StepIndex>(StepIndexData{});
    m_published = nullptr;
  } else {
    m_work = m_index->DataWithLists();
  }
  // Comes after the lists are taken, as the data brought along still carry the format, lengths and
  // settings of the earlier build.
  TakeFileAndSettings(m_work);
  FollowRecordFile();
}

// Without a reader the lengths and the auxiliary count in `into` stay as they were. The
// variable-part length is capped while still 64 bits wide, so a large value cannot be truncated
// into a small one.
void CDataStatistics::TakeFileAndSettings(StepIndexData& into) const
{
  into.format = Format();
  into.valueScale = m_valueScale;
  into.settings = m_settings;
  if (IQdrFile* reader = Reader()) {
    into.recordLength = reader->GetRecordLength();
    into.varLength =
        static_cast<uint32_t>(std::min<uint64_t>(reader->GetVarPartLength(), VYK90::kVarPartSize));
    into.auxCount = into.format == VYK90::kQdrFormat9022
                        ? std::min<uint32_t>(reader->GetVarInfoCount(), 65535)
                        : 0;
  }
}

void CDataStatistics::ForgetWorkSteps()
{
  m_work = StepIndexData{};
  TakeFileAndSettings(m_work);
  // The boundary list is empty again, so the sequence number it had reached must not outlast it.
  m_lastBoundarySeq = 0;
}

void CDataStatistics::FollowRecordFile()
{
  // A cache opened again (a grown file) brings a new record file.
  if (m_cache && m_cache->GetRecordFile() && m_cursor.File() != m_cache->GetRecordFile().get())
    m_cursor = RecordCursor(m_cache->GetRecordFile());
}

bool CDataStatistics::Fits(const StepIndex& index) const
{
  const StepIndexData& d = index.Data();
  const StatisticsSettings& a = index.Settings();
  const StatisticsSettings& b = m_settings;
  const bool sameSettings = a.cycleType == b.cycleType && a.cycleStart == b.cycleStart &&
                            a.cycleLength == b.cycleLength && a.capOverlay == b.capOverlay &&
                            a.platformVoltage == b.platformVoltage &&
                            a.platformKind == b.platformKind && a.voltageUnit == b.voltageUnit;
  // Ranges given by hand (SetChannelRanges) must be those the index was built with; read ones
  // are the file's own.
  const bool sameRanges = !m_rangesRead || (d.maxCurrentRange == m_maxCurrentRange &&
                                            d.maxVoltageRange == m_maxVoltageRange);
  // An index without cycles never fits: sharing makes Create return 1, whereas a build that made
  // no cycle returns 0.
  return d.built && sameSettings && sameRanges && d.format == Format() &&
         d.valueScale == m_valueScale && !index.Cycles().empty();
}

bool CDataStatistics::ShareBuiltIndex(const StatisticsSettings& settings)
{
  // Stored before the search because Fits compares against m_settings. They stay stored when
  // nothing is found, and the build that follows in CreateOrShare uses them.
  m_settings = settings;
  if (!m_cache || !m_cache->Stamp())
    return false;
  std::shared_ptr<const StepIndex> index = SharedFiles::Instance().FindIndex(
      m_cache->GetPath(), *m_cache->Stamp(), [this](const StepIndex& i) { return Fits(i); });
  if (!index)
    return false;
  DropListsMade();
  FollowRecordFile();
  ShareIndex(std::move(index));
  return true;
}

uint64_t CDataStatistics::IndexBuilds()
{
  return IndexBuildCounter().load(std::memory_order_relaxed);
}

void CDataStatistics::Publish()
{
  // The lists made during the build (StartMakingLists) are ready before m_work changes again.
  const bool listsMade = m_listMaker.joinable();
  if (listsMade) {
    m_listMaker.join();
    if (m_listsFailure) {
      // Copied first because DropListsMade clears m_listsFailure.
      const std::exception_ptr failure = m_listsFailure;
      DropListsMade();
      std::rethrow_exception(failure);
    }
  }
  // The channel's ranges are read after the steps: reading the device information rewrites the
  // reader's device count, which the step sections are read by.
  EnsureRanges();
  m_work.maxCurrentRange = m_maxCurrentRange;
  m_work.maxVoltageRange = m_maxVoltageRange;
  std::shared_ptr<StepIndex> index;
  if (listsMade)
    index = std::make_shared<StepIndex>(std::move(m_work), std::move(m_listsMade));
  else
    index = std::make_shared<StepIndex>(std::move(m_work));
  DropListsMade();
  // The size and the raw pointer are taken while `index` still owns the object; after the move
  // into m_index it is null.
  const bool large = index->Steps().size() >= StepIndex::kLongList;
  m_published = index.get();
  m_index = std::move(index);
  m_work = StepIndexData{};
  // A large build's temporaries (its full-size lists, its workers' pieces) leave room that the
  // allocator would keep resident beside the index.
  if (large)
    platform::ReleaseFreedMemory();
}

int CDataStatistics::Create()
{
  return Create(m_settings);
}

int CDataStatistics::Create(const StatisticsSettings& settings)
{
  const int result = CreateOrShare(settings);
  // Reached for a shared index as well, so the progress is also brought to the last record when
  // nothing was read.
  ShowProgress(m_cursor.RecordCount());
  return result;
}

int CDataStatistics::CreateOrShare(const StatisticsSettings& settings)
{
  if (ShareBuiltIndex(settings))
    return 1;
  IndexBuildCounter().fetch_add(1, std::memory_order_relaxed);
  BeginBuild();
  const uint16_t f = m_work.format;
  const StatisticsSettings& s = m_settings;
  int result = 0;
  if (f == VYK90::kQdrFormat9022) {
    if (CreateStepsInner()) {
      m_work.capOverlay = s.capOverlay;
      // The settings count steps from 1 and the division from 0: a cycleStart of 3 begins at step
      // index 2.
      result = CreateCyclesInner(s.cycleType, s.cycleStart - 1, s.cycleLength);
    }
  } else {
    IQdrFile* reader = Reader();
    m_work.aux.hasAuxRecords = reader && reader->GetAuxRecordCount() != 0;
    if (CreateStepsInner()) {
      m_work.capOverlay = s.capOverlay;
      result = CreateCyclesInner(s.cycleType, s.cycleStart - 1, s.cycleLength);
      // Runs after the steps exist, because BuildAuxIndex limits its ranged steps by their number.
      if (result && reader && reader->GetAuxRecordCount() != 0)
        BuildAuxIndex();
    }
  }
  // Publishes after a failed build too, so m_index then holds whatever was made. Only a successful
  // index is offered to other openings below.
  Publish();
  if (result && m_cache && m_cache->Stamp())
    SharedFiles::Instance().KeepIndex(m_cache->GetPath(), *m_cache->Stamp(), m_index);
  return result;
}

int CDataStatistics::CreateStepsInner()
{
  // The lock is held from start to end: over the build's stages, and over the events, whose
  // record positions are searched in the index being built (FindPosFromSeq).
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  auto build = std::make_unique<stats_detail::BuildState>();
  int built = BuildSteps(*build);
  if (built == kEntriesDisagree) {
    build.reset();  // its makers go before the lists they were making
    ForgetWorkSteps();
    build = std::make_unique<stats_detail::BuildState>();
    built = BuildSteps(*build);
  }
  // Covers a second disagreement as well: kEntriesDisagree is negative, so the build is tried at
  // most twice and then reported as failed.
  if (built <= 0)
    return 0;
  stats_detail::BuildState& b = *build;
  // The compact open-circuit and step-end lists are made meanwhile: nothing below changes what
  // they are made of.
  StartMakingLists();
  if (VYK90::IsKnownQdrFormat(b.format))
    BuildEvents(b.log, b.format);
  return 1;
}

int CDataStatistics::CreateSteps()
{
  BeginBuild();
  const int result = CreateStepsInner();
  Publish();
  return result;
}

// firstStep counts from 0 here, unlike the cycleStart setting. When no cycle results, an index
// without cycles is still published and 0 is returned.
int CDataStatistics::CreateCycles(int mode, unsigned firstStep, unsigned stepsPerCycle)
{
  if (DividesPublishedSteps()) {
    // Only the cycles change: the new index shares the steps and lists of the published one,
    // whose holders keep it as it was.
    const StepIndex& base = *m_index;
    CycleList cycles;
    if (!base.Steps().empty())
      cycles = DivideCycles(base.Steps(), mode, firstStep, stepsPerCycle);
    // Must be read before `cycles` is moved into the new index.
    const bool made = !cycles.empty();
    std::shared_ptr<StepIndex> index = StepIndex::Redivided(base, std::move(cycles), m_settings);
    m_published = index.get();
    m_index = std::move(index);
    return made ? 1 : 0;
  }
  BeginBuild();
  const int result = CreateCyclesInner(mode, firstStep, stepsPerCycle);
  Publish();
  return result;
}

// The helper thread is joined, the cursor renewed and the ranges read before comparing, so the
// answer rests on the file as it is now. Exact comparison of the floating-point values suits this,
// as they are kept figures and not recomputed ones.
bool CDataStatistics::DividesPublishedSteps()
{
  DropListsMade();
  FollowRecordFile();
  EnsureRanges();
  // What a build would take of the file and of the channel is what the published index has.
  StepIndexData now;
  TakeFileAndSettings(now);
  const StepIndexData& d = m_index->Data();
  return d.format == now.format && d.valueScale == now.valueScale &&
         d.recordLength == now.recordLength && d.varLength == now.varLength &&
         d.auxCount == now.auxCount && d.maxCurrentRange == m_maxCurrentRange &&
         d.maxVoltageRange == m_maxVoltageRange;
}

int CDataStatistics::CreateCyclesInner(int mode, unsigned firstStep, unsigned stepsPerCycle)
{
  if (m_work.steps.empty())
    return 0;
  m_work.cycles = DivideCycles(m_work.steps, mode, firstStep, stepsPerCycle);
  return m_work.cycles.empty() ? 0 : 1;
}

// Passing null or this object itself does nothing and still returns 1. Only the index is handed
// over; the other object keeps its own settings and cursor.
int CDataStatistics::CopyTo(CDataStatistics* other)
{
  if (!other || other == this)
    return 1;
  other->ShareIndex(m_index);
  return 1;
}

void CDataStatistics::AddBoundary(uint32_t position, uint32_t seq)
{
  // Keeps the sequence numbers strictly rising: after 500, another 500 is dropped and 501 is
  // appended. An empty list takes any number, whatever m_lastBoundarySeq still holds.
  if (!m_work.boundaryPositions.empty() && m_lastBoundarySeq >= seq)
    return;
  m_work.boundaryPositions.push_back(position);
  m_lastBoundarySeq = seq;
}

bool CDataStatistics::AppendBoundaries(const stats_detail::BoundaryRun& run)
{
  if (run.positions.empty())
    return true;
  // All or nothing: with 500 kept last, a run beginning at 500 is refused whole and one beginning
  // at 501 is appended whole. An empty run counts as appended.
  if (!m_work.boundaryPositions.empty() && run.firstSeq <= m_lastBoundarySeq)
    return false;
  m_work.boundaryPositions.Append(run.positions);
  m_lastBoundarySeq = run.lastSeq;
  return true;
}

double CDataStatistics::GetEntryRtcTime(const IndexRecord& entry, const VarPartArena& arena)
{
  IQdrFile* reader = Reader();
  const VYK90::VarInfoTable* layout = nullptr;
  if (!reader || !reader->GetVarInfo(layout) || !layout)
    return 0;
  const uint32_t varLength =
      static_cast<uint32_t>(std::min<uint64_t>(reader->GetVarPartLength(), VYK90::kVarPartSize));
  return static_cast<double>(
      stats_detail::EntryRtcTime(entry, arena, CDataRecord::RealTimeColumn(layout), varLength));
}

// Makes one pass over the auxiliary stream, splitting it into channels and each channel into
// groups of consecutive records of one step. The records must come sorted by channel number,
// because only a number above the highest so far opens a channel; numbers 1, 1, 4, 4 give ordinals
// 0 and 1.
void CDataStatistics::BuildAuxIndex()
{
  CDataAdapter* a = m_cache ? m_cache->Adapter() : nullptr;
  if (!a)
    return;
  a->SeekAux(0);
  if (!a->IsAuxValid()) {
    CLogFile::GetInstance().WriteLog(logging::kError, kStatisticsLogKey,
                                     "辅助通道的第一条数据读取失败");
    return;
  }
  m_work.aux.channels.clear();
  // One block per 10000 time entries and one for the remainder: 25000 entries give 3 blocks. The
  // table grows in the loop if a record's serial number lies beyond them.
  m_work.aux.posBlocks.assign(m_work.aux.timeEntries.size() / 10000 + 1,
                              std::array<uint32_t, 256>{});
  int current = -1;  // index into m_work.aux.channels
  uint32_t highest = 0;
  uint32_t groupCount = 0;
  uint32_t lastPos = 0;
  int prevType = -1;
  int prevStep = -1;
  // Adds the end and count that belong to the latest groupStart, keeping the three lists parallel.
  // With a count of 0 no group is open, as at a channel's first record, and nothing is added. The
  // caller resets groupCount.
  auto finishGroup = [&](AuxChannelStat& ch) {
    if (groupCount == 0)
      return;
    ch.groupEnd.push_back(lastPos);
    ch.groupCount.push_back(groupCount);
  };
  do {
    uint64_t pos = 0;
    CDataRecord* r = a->GetCurrentRecord(pos);
    // In a do-while loop `continue` goes to the condition, so NextAux still advances past a
    // skipped record.
    if (!r)
      continue;
    if (r->GetRecordType() == kAuxEventRecordType) {
      ++m_work.aux.eventCounter;
      continue;
    }
    const uint32_t chl = r->GetAuxChannelNo();
    if (chl == 0)
      continue;
    if (chl > highest) {
      // lastPos is still the previous channel's last record here, so that channel has to be closed
      // before the new one's positions are noted.
      if (current >= 0) {
        finishGroup(m_work.aux.channels[current]);
        m_work.aux.channels[current].lastPos = lastPos;
      }
      highest = chl;
      AuxChannelStat ch;
      ch.ordinal = static_cast<uint8_t>(m_work.aux.channels.size());
      ch.firstPos = static_cast<uint32_t>(pos);
      m_work.aux.channels.push_back(std::move(ch));
      current = static_cast<int>(m_work.aux.channels.size()) - 1;
      groupCount = 0;
      // Makes the new channel's first record start a group even when the previous channel ended on
      // the same step.
      prevType = prevStep = -1;
    }
    const uint64_t block = r->GetDfSerial() / 10000;
    while (m_work.aux.posBlocks.size() <= block)
      m_work.aux.posBlocks.push_back(std::array<uint32_t, 256>{});
    // Filling the later blocks too leaves each with the channel's last position at or before it.
    // Records with serials 9999 at position 50 and 20000 at position 51 give 50, 50 and 51 in
    // blocks 0 to 2. Channel n uses column n - 1.
    for (uint64_t b = block; b < m_work.aux.posBlocks.size(); ++b)
      m_work.aux.posBlocks[b][chl - 1] = static_cast<uint32_t>(pos);
    // Taken only after a channel may have been added, since push_back can move the elements and
    // leave an earlier reference dangling.
    AuxChannelStat& ch = m_work.aux.channels[current];
    if (r->GetStepType() != prevType || r->GetStepId() != prevStep) {
      // Closes the group before lastPos moves on, so its end is the record before the change of
      // step.
      finishGroup(ch);
      ch.groupStart.push_back(static_cast<uint32_t>(pos));
      groupCount = 0;
      prevType = r->GetStepType();
      prevStep = r->GetStepId();
    }
    ++groupCount;
    ++ch.totalCount;
    lastPos = static_cast<uint32_t>(pos);
  } while (a->NextAux());
  // Returns before `current`, still -1 when no channel was opened, would be used as an index.
  if (m_work.aux.channels.empty()) {
    CLogFile::GetInstance().WriteLog(logging::kError, kStatisticsLogKey, "没有统计出一个辅助通道");
    return;
  }
  finishGroup(m_work.aux.channels[current]);
  m_work.aux.channels[current].lastPos = lastPos;
  // Groups are matched to steps by order, so only the steps that every channel has a group for can
  // be ranged: 12 steps with channels of 12 and 9 groups give 9.
  size_t k = m_work.steps.size();
  for (const AuxChannelStat& ch : m_work.aux.channels)
    k = std::min(k, ch.groupStart.size());
  // Each step's per-channel ranges and its smallest record count are read from the channels'
  // groups (AuxIndex::StepRange, StepMinCount).
  m_work.aux.rangedSteps = static_cast<uint32_t>(k);
}
