// CDataStatistics: builds the step and cycle index of an opened test-data file and answers its
// queries for one reader.
//
// Built from a CDataCache, it folds the record stream into steps (StepStatRecord: one per
// executed step, with its record range, start and end values and derived figures), groups the
// steps into cycles (CycleStatRecord) by one of four division modes, and attaches the hardware
// events of the file's device log to the steps. What it builds is a StepIndex (step_index.h),
// published immutable as std::shared_ptr<const StepIndex>: the grid, the curves, the comparison,
// the DC internal resistance dialogs and the reports read its lists; several CDataStatistics
// (the document's second pair, a second opening of the file, reader threads) share one index:
// Create takes the live index of the same unchanged file built with the same settings from the
// process's table (SharedFiles) instead of building it again, and offers what it builds there;
// CopyTo and ShareIndex hand an index over directly.
//
// Ownership and lifetime: the build reads through the cache it was built over (not owned; it
// must outlive every build). The queries read records through this object's own RecordCursor
// over the cache's record file, which the cursor keeps open: a published index and its cursor
// outlive the cache.
//
// Threads: one CDataStatistics belongs to one thread (its cursor is its own); the StepIndex it
// holds may be shared with any number of threads, each with its own cursor. Build operations
// (Create, CreateSteps) work on a private copy and publish a new index at their end; CreateCycles
// publishes a new index that shares the steps and lists of the previous one and has cycles of its
// own. Holders of the previous index keep it unchanged. The step build reads a long file on
// threads of its own (the fast build's pass over its steps, the scan's stretches), each writing
// only its own steps, joined before the stage that started them returns. A build of long
// open-circuit and step-end lists makes their compact form on threads of its own while it attaches
// the events and divides the cycles (which leave what those threads read alone); they are joined
// before the index is published, before a build starts and when the object is destroyed.
//
// Settings are given to the object (SetSettings or Create(settings)); there is no process-wide
// source of them.
//
// A build tells how far it has read the file through a BuildProgress that its caller owns
// (SetProgress), so that another thread (the window's) can show it while the build runs.
//
// The step build (CreateSteps, FindPosFromSeq, the open-circuit and step-end check) lives in
// step_build.cpp, its two passes over the records in fast_step_pass.h and stretch_scan.h; the
// queries are StepIndex's (statistics_queries.cpp).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "logging/locks.h"
#include "program/data/chl_pos.h"
#include "program/data/device_log_record.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"

class CDataCache;
struct IQdrFile;
namespace stats_detail {
class RecordCopy;
struct BuildState;
struct ScanState;
class StretchScan;
class FastStepPass;
struct BoundaryRun;
}  // namespace stats_detail

// How far a build has come: the records of the file read (done) of its record count (total).
// Written by the build's threads now and then (relaxed: a figure to show, nothing is read
// through it), read by any thread; done equals total once a build ended. Owned by whoever shows
// it, which keeps it alive while a build it was given to runs.
struct BuildProgress {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};

  void Set(uint64_t doneNow, uint64_t totalNow)
  {
    total.store(totalNow, std::memory_order_relaxed);
    done.store(std::min(doneNow, totalNow), std::memory_order_relaxed);
  }
  // `records` more were read (by any of the build's threads).
  void Add(uint64_t records) { done.fetch_add(records, std::memory_order_relaxed); }
};

class CDataStatistics {
public:
  static constexpr double kMissing = StepIndex::kMissing;
  static constexpr double kMissingPlatform = StepIndex::kMissingPlatform;
  static constexpr uint32_t kNone = StepIndex::kNone;
  static constexpr uint32_t kRtcColumn = 0x01500014;

  // An empty index over an opened cache (not owned); works out the value scale factor.
  explicit CDataStatistics(CDataCache* cache);
  CDataStatistics(const CDataStatistics&) = delete;
  CDataStatistics& operator=(const CDataStatistics&) = delete;
  virtual ~CDataStatistics();

  // --- Build ------------------------------------------------------------------------------
  // Builds the whole index with the settings given (SetSettings; the defaults otherwise) and
  // publishes it; 1 on success, 0 on failure (the caller refuses the file). A live index of the
  // cache's unchanged file with the same settings is shared instead of built.
  int Create();
  int Create(const StatisticsSettings& settings);
  // Builds or continues the step list and rebuilds the events; 1 when a step exists.
  int CreateSteps();
  // Rebuilds the cycle list from the step list; 1 when at least one cycle was made.
  int CreateCycles(int mode, unsigned firstStep, unsigned stepsPerCycle);
  // Position of the record with sequence number seq; hint = records known missing before it.
  bool FindPosFromSeq(unsigned seq, unsigned* pos, unsigned hint);
  // Makes `other` share this index (nothing is copied; both read the same immutable index);
  // returns 1.
  int CopyTo(CDataStatistics* other);
  // Takes, without building, the live index of the cache's unchanged file that Create(settings)
  // would make (SharedFiles), and keeps the settings; false when there is none.
  bool ShareBuiltIndex(const StatisticsSettings& settings);
  // Whole builds (Create runs that built an index) in this process, for tests and benchmarks.
  static uint64_t IndexBuilds();
  // Real-time-clock value in an open-circuit or step-end record's variable part; 0 when absent.
  double GetEntryRtcTime(const IndexRecord& entry, const VarPartArena& arena);

  // --- The index ----------------------------------------------------------------------------
  // The published index (an empty one before the first build); share it freely.
  std::shared_ptr<const StepIndex> Index() const { return m_index; }
  // Takes a published index of the same file (the document's second pair, a reader thread).
  void ShareIndex(std::shared_ptr<const StepIndex> index);
  // This object's cursor over the file's records.
  RecordCursor& Cursor() { return m_cursor; }

  const StepList& Steps() const { return m_index->Steps(); }
  const CycleList& Cycles() const { return m_index->Cycles(); }
  const StepRecordList& OpenCircuit() const { return m_index->OpenCircuit(); }
  const StepRecordList& StepEnds() const { return m_index->StepEnds(); }
  std::vector<uint32_t> BoundaryPositions() const { return m_index->BoundaryPositions(); }
  const std::vector<VYK90::ChlPos>& Dcr() const { return m_index->Data().dcr; }
  const std::vector<VYK90::ChlPos>& AuxDcr() const { return m_index->Data().auxDcr; }
  const std::vector<StepLogEvent>& Events() const { return m_index->Events(); }
  const std::map<uint32_t, uint32_t>& EventByRecordNo() const
  {
    return m_index->Data().eventByRecordNo;
  }
  const std::map<uint32_t, DeviceLogRecord>& EventRecords() const
  {
    return m_index->Data().eventRecords;
  }
  const std::vector<StepBoundary>& StepBoundaries() const { return m_index->Data().stepBoundaries; }
  const AuxIndex& Aux() const { return m_index->Aux(); }
  int CapOverlay() const { return m_index->Data().capOverlay; }

  // --- Queries (StepIndex's, through this object's cursor) -----------------------------------
  const CycleStatRecord* GetCycle(unsigned cycle) const { return m_index->GetCycle(cycle); }
  // The k-th step of a cycle (null when either is missing).
  const StepStatRecord* GetCycleStep(const CycleStatRecord& cycle, size_t k) const
  {
    return m_index->GetCycleStep(cycle, k);
  }
  unsigned FindCycleOfStep(unsigned step) const { return m_index->FindCycleOfStep(step); }
  const StepStatRecord* FindStepOfRecord(unsigned position) const
  {
    return m_index->FindStepOfRecord(position);
  }
  void LocateRecord(unsigned position, unsigned* cycle, unsigned* stepInCycle) const
  {
    m_index->LocateRecord(position, cycle, stepInCycle);
  }
  int SumCycleRecords(unsigned cycle, const std::vector<uint32_t>* excluded) const
  {
    return m_index->SumCycleRecords(cycle, excluded);
  }
  int GetAuxChannelCount() const { return m_index->GetAuxChannelCount(); }
  unsigned GetMinAuxRecordCount() const { return m_index->GetMinAuxRecordCount(); }
  unsigned FindPosFromTime(uint64_t timeUs) { return m_index->FindPosFromTime(timeUs, m_cursor); }
  void GetFirstChargeDischargeValues(double* charge, double* discharge) const
  {
    m_index->GetFirstChargeDischargeValues(charge, discharge);
  }
  double GetCycleEfficiency(unsigned cycle) const { return m_index->GetCycleEfficiency(cycle); }
  double GetCycleCCCapacity(unsigned cycle) { return m_index->GetCycleCCCapacity(cycle, m_cursor); }
  double GetCycleCCRatio(unsigned cycle) { return m_index->GetCycleCCRatio(cycle, m_cursor); }
  double GetCycleCCPercent(const CycleStatRecord* cycle)
  {
    return m_index->GetCycleCCPercent(cycle, m_cursor);
  }
  double GetCycleCVCapacity(const CycleStatRecord* cycle)
  {
    return m_index->GetCycleCVCapacity(cycle, m_cursor);
  }
  double GetCycleChargeMedianVoltage(unsigned cycle)
  {
    return m_index->GetCycleChargeMedianVoltage(cycle, m_cursor);
  }
  double GetCycleDischargeMedianVoltage(unsigned cycle)
  {
    return m_index->GetCycleDischargeMedianVoltage(cycle, m_cursor);
  }
  double GetCyclePlatformCapacity(unsigned cycle)
  {
    return m_index->GetCyclePlatformCapacity(cycle, m_cursor);
  }
  // The platform capacity with the platform step capacity and time.
  PlatformFigures GetCyclePlatform(unsigned cycle) { return m_index->PlatformOf(cycle, m_cursor); }
  double GetStepChargeMedianVoltage(unsigned step) const
  {
    return m_index->GetStepChargeMedianVoltage(step);
  }
  double GetStepDischargeMedianVoltage(unsigned step) const
  {
    return m_index->GetStepDischargeMedianVoltage(step);
  }
  double GetStepCapacitance(unsigned step, double voltage1, double voltage2)
  {
    return m_index->GetStepCapacitance(step, voltage1, voltage2, m_cursor);
  }
  PlatformFigures ComputePlatform(unsigned step, double platformVoltage)
  {
    return m_index->ComputePlatform(step, platformVoltage, m_cursor);
  }

  // --- State -------------------------------------------------------------------------------
  CDataCache* GetCache() const { return m_cache; }
  bool IsBuilt() const { return m_index->Data().built; }
  double GetValueScale() const { return m_valueScale; }
  bool IsLocked() const { return m_lock.IsLocked(); }
  // The scanning build's stretch length in records (at least 1): a file of two stretches or more
  // is read by stretches side by side (each as long as this or a thirty-second of the file,
  // whichever is longer, and no longer than a thread's buffer holds), a shorter one on one thread.
  static constexpr uint64_t kScanStretchRecords = uint64_t{1} << 15;
  void SetScanStretch(uint64_t records) { m_scanStretch = std::max<uint64_t>(records, 1); }
  // The most stretches that the last scanning build side by side held at once after reading
  // them (done before a stretch before them, or holding a step that runs on past them), for
  // tests and benchmarks; 0 when the last build read none side by side.
  size_t ScanStretchesHeld() const { return m_scanStretchesHeld; }
  // Where the builds tell how far they have come (not owned; null: nowhere).
  void SetProgress(BuildProgress* progress) { m_progress = progress; }
  // Settings used by the next build (Create without settings); the defaults until set.
  void SetSettings(const StatisticsSettings& settings) { m_settings = settings; }
  const StatisticsSettings& Settings() const { return m_settings; }
  // The channel's largest current range and its four voltage ranges (each at least 0); read
  // from the file's device information at the first build. Tests may set them.
  void SetChannelRanges(float maxCurrentRange, float maxVoltageRange);

private:
  // The build's working copy: the published index's lists (moved out of it when this object
  // made it and holds the only reference, else copied) with the file's constants filled in;
  // Publish freezes it into a new published index.
  void BeginBuild();
  void Publish();
  // Points the cursor at the cache's record file when the cache was opened again.
  void FollowRecordFile();
  // Whether `index` is what a build of this object with m_settings would make of the same file.
  bool Fits(const StepIndex& index) const;
  // Starts making the compact lists of m_work (StepIndex::MakeLists) on a thread of its own
  // when they are long; from then on until Publish or DropListsMade the build changes neither
  // m_work's two lists nor, of its steps, what the lists are guessed from.
  void StartMakingLists();
  // Waits for the lists StartMakingLists began and forgets them.
  void DropListsMade();
  // Create's build, or the live index it shares.
  int CreateOrShare(const StatisticsSettings& settings);
  // The step build (BuildSteps), then the compact lists' start and the events, under the lock.
  int CreateStepsInner();
  // The step build (step_build.cpp): its stages in order over the state of its run, which the
  // caller keeps for what follows the build; 1 when the index then holds a step.
  int BuildSteps(stats_detail::BuildState& b);
  // BuildSteps' answer when the fast build's steps do not lie where its records say (a step's
  // first or last record of another step number or type): nothing is built, and the build is
  // made again from the records alone (the step sections are not used again for this index).
  static constexpr int kEntriesDisagree = -1;
  // Empties the working copy for a build from the first record on, keeping what the file and the
  // settings give (TakeFileAndSettings).
  void ForgetWorkSteps();
  // What the working copy (`into`) takes of the file (format, record and variable-part lengths,
  // auxiliary channels) and of the settings at the start of a build.
  void TakeFileAndSettings(StepIndexData& into) const;
  // Whether a division of the published index's steps may share them: what a build would take of
  // the file and of the channel is what that index was built with.
  bool DividesPublishedSteps();
  // The stages of the step build (step_build.cpp), each over the state of its run.
  // What the build reads of the file once (layout, step programs, DC resistance lists, device
  // log); false without a reader.
  bool ReadStepSources(stats_detail::BuildState& b);
  // The fast build: steps placed from the open-circuit and step-end lists, each where its
  // sequence numbers say (plain steps, no read of the file) or where a search finds its records,
  // up to the first step that cannot be placed.
  void FastBuild(stats_detail::BuildState& b);
  // The record values of the fast build's steps first .. end - 1 from one pass over their records
  // (on threads of its own), and in step order what depends on the steps before them (the
  // boundary records). False when a step's first or last record is one of another step number or
  // type.
  bool FinishFastSteps(stats_detail::BuildState& b, size_t first, size_t end);
  // The boundary records of the steps from .. finished - 1 that the pass's worker finished, the
  // first steps of its share, after those kept before (as AddBoundary keeps them one by one).
  void KeepShareBoundaries(const stats_detail::FastStepPass& pass, size_t from, size_t finished);
  // Step i, which the pass could not read, read through the cursor; true when its last record
  // was read (b's record holds it). `wideLock`: the pass's (SetStepValue). `disagree` is set when
  // its first or last record is one of another step number or type.
  bool ReadFastStep(stats_detail::BuildState& b, size_t i, std::mutex* wideLock, bool& disagree);
  // The scanning build: one sequential pass over the records from the end of the last step on,
  // a step opened at each change of step number or type (or of time backwards).
  // Long files are read by stretches side by side (ScanStepsSideBySide).
  void ScanSteps(stats_detail::BuildState& b);
  // The scanning build from record `resume` on by stretches of the records read side by side
  // (threads taking turns at them; each stretch's steps are read whole by one), then what
  // depends on the steps before in step order (FinishScannedSteps); the index is the one the
  // sequential pass makes. False, with nothing built, where the file is too short to share out
  // or the machine has one thread, the records are not read from the record file (another
  // adapter, a file of an older version), or a read failed.
  bool ScanStepsSideBySide(stats_detail::BuildState& b, uint64_t resume);
  // What the steps first .. end - 1 that `scan` read take in step order: their boundary records,
  // after those of the steps before them. Runs on the pass's threads,
  // one at a time and in the stretches' order, under the lock of its places (StretchesInOrder);
  // the calling thread touches none of what it writes until the pass's threads are joined.
  void FinishScannedSteps(stats_detail::BuildState& b, const stats_detail::StretchScan& scan,
                          size_t first, size_t end);
  // Opens a step at the record at pos (its bytes), closing the open step before it.
  void OpenScannedStep(stats_detail::BuildState& b, stats_detail::ScanState& scan, uint64_t pos,
                       const uint8_t* bytes);
  // Closes the open step at the record read last; hasNext: a step opens after it, at a record of
  // that validity.
  void CloseScannedStep(stats_detail::BuildState& b, stats_detail::ScanState& scan, bool hasNext,
                        uint32_t nextValidity);
  // The build's end: marks the steps built and sizes the per-step lists; 1 when a step exists.
  int CompleteSteps(const stats_detail::BuildState& b);
  // Starts the build's arena anew with the variable parts of the kept steps (and of the
  // open-circuit and step-end lists unless they are read again).
  void CompactArena(bool sectionsReread);
  int CreateCyclesInner(int mode, unsigned firstStep, unsigned stepsPerCycle);
  // Checks and repairs the open-circuit and step-end lists before the fast build (emptying the
  // open-circuit list first where they do not pair up or are not `usable`, SectionsUsable).
  bool CheckOpenEndStep(bool usable);
  // Fills the events from the sorted device log and attaches them to every step
  // (step_events.cpp).
  void BuildEvents(const std::vector<DeviceLogRecord>& log, uint16_t format);
  void BuildAuxIndex();
  // Appends the record at `position` (sequence number seq) to the boundary records unless they
  // already reach seq.
  void AddBoundary(uint32_t position, uint32_t seq);
  // Appends the boundary records a run of steps kept as if none came before it, when the first
  // lies above those kept; false (nothing appended) otherwise, when the run's steps' records are
  // to be kept one by one (AddBoundary).
  bool AppendBoundaries(const stats_detail::BoundaryRun& run);
  IQdrFile* Reader() const;
  uint16_t Format() const;
  void EnsureRanges();
  // Tells the progress (when there is one) that the records before `position` were read.
  void ShowProgress(uint64_t position);

  CDataCache* m_cache = nullptr;
  BuildProgress* m_progress = nullptr;
  std::shared_ptr<const StepIndex> m_index;
  const StepIndex* m_published = nullptr;  // the index Publish made (not a const object)
  RecordCursor m_cursor{nullptr};
  StepIndexData m_work;  // the build's working copy (empty between builds)
  // The compact lists being made of m_work (StartMakingLists), and what stopped them; declared
  // after m_work, so that the thread is joined before m_work goes.
  StepIndex::RecordLists m_listsMade;
  std::exception_ptr m_listsFailure;
  std::jthread m_listMaker;
  bool m_lostRead = false;
  // The file's open-circuit and step-end entries placed steps where its records do not hold
  // them: its steps are built from the records alone.
  bool m_entriesDisagree = false;
  uint32_t m_lastBoundarySeq = 0;  // sequence number of the last boundary record of the build
  double m_valueScale = 1.0;
  uint64_t m_scanStretch = kScanStretchRecords;
  size_t m_scanStretchesHeld = 0;
  StatisticsSettings m_settings;
  bool m_rangesRead = false;
  float m_maxCurrentRange = 0;
  float m_maxVoltageRange = 0;
  TARVOX::CCriticalSection m_lock;
};
