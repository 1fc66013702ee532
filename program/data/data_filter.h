// CDataFilter: writes a thinned copy of one Qdr test-data file of format code 130.
//
// The copy holds, in this order: the source's head (fixed for the copy's layout), the source's
// bytes between its head and its record region (none in files made so far, whose records start at
// 1,024), the records the chosen method keeps, byte for byte as the source stores them and in the
// source's order, then every byte of the source that follows its record region (the tail
// sections). The head's directory points at the copy's real layout: the record region with the
// kept length, tail sections moved with the tail, the step-end, step-end-voltage and
// open-circuit entries (one record per step of the source) cleared as pairs. Two methods:
//   - the three-stage method (CDataFilterLD): every step is thinned by time stages, first by
//     voltage change, then by a time interval, then by voltage change again;
//   - the condition method (CDataFilterMC): up to three conditions on cycle, step and record
//     values; whole cycles, whole steps and ranges of record numbers, times or capacities are
//     copied as raw byte blocks, other conditions record by record.
//
// Use (the filter dialog drives it; tests and benchmarks call Run directly):
//   CDataFilter filter;
//   if (filter.PrepareFile(source, folder, name, documentIndex) == EFilterPrepare::kOk)
//     filter.Start(settings, onProgress, onFinished);   // or: filter.Run(settings, onProgress)
//   ...  filter.Stop();                                   // cancel: cooperative, bounded wait
//
// A run that keeps no record writes no copy (a copy with an empty record region would read back
// as "records run to the end of the file"): it ends with kNothingMatched and the finish message
// says that no data fits.
//
// Output safety: the copy is written under a temporary name in the save folder and renamed onto
// the target only when every write succeeded; a failure or a stop removes it, so no file that
// looks complete is ever half written. A source that is shorter at the end of the run than when it
// was prepared fails the run (what was read of it is not the whole file). A target that is the
// source itself (same device and inode, however named) is refused before anything is opened for
// writing.
//
// Threads: PrepareFile and Start run on the caller's thread; the worker owns the filter's cache,
// index and files until it ends. The settings are copied when the run starts. Progress and the
// finish report are called on the worker thread and must not block on a user-interface thread
// (post a message instead). The stop flag is atomic; nothing is ever force-terminated.
#pragma once

#include <array>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/file_io.h"
#include "program/data/filter_conditions.h"
#include "program/data/open_result.h"

class CDataCache;
class CDataStatistics;
struct IQdrFile;

// What the filter takes of a step of the index.
struct FilterStepInfo {
  uint32_t index = 0;
  uint8_t type = 0;
  uint32_t startPos = 0, endPos = 0;  // record positions, inclusive
  uint32_t startSeq = 0, endSeq = 0;
  double capacity = 0;
  uint64_t startTime = 0;  // microseconds
  uint64_t duration = 0;   // microseconds
};

// What the filter takes of a cycle of the index.
struct FilterCycleInfo {
  uint32_t index = 0;
  uint32_t firstStep = 0, lastStep = 0;  // indexes into the step list, inclusive
};

// A snapshot of the index: the filter never reads the index it came from during a run.
struct FilterIndex {
  std::vector<FilterCycleInfo> cycles;
  std::vector<FilterStepInfo> steps;
};

// The snapshot of a built index. Steps and cycles that do not fit the file (a position at or
// beyond recordCount, a reversed range) are left out.
FilterIndex MakeFilterIndex(const CDataStatistics& index, uint64_t recordCount);

// The settings of one run (copied when the run starts).
struct FilterSettings {
  static constexpr int kMethodStages = 0;
  static constexpr int kMethodConditions = 1;
  int method = kMethodConditions;
  CDataFilterLD stages;
  CDataFilterMC conditions;
};

enum class EFilterPrepare {
  kOk,
  kSourceMissing,     // "友情提醒,文件不存在!"
  kSavePathInvalid,   // "友情提醒,保存路径不正确!"
  kSameFile,          // the target names the source file
  kTargetNotCreated,  // "创建文件失败"
  kSourceNotOpened,   // the cache or the raw reader could not open the source
  kIndexFailed,       // the index could not be built
};

enum class EFilterResult {
  kFinished,        // the copy is complete at the target path
  kNothingMatched,  // no record met the settings: no copy is written, nothing left at the target
  kStopped,         // stopped by request; nothing left at the target
  kFailed,          // a read, write, copy or head fix failed; nothing left at the target
};

struct FilterOutcome {
  EFilterResult result = EFilterResult::kFailed;
  uint64_t recordBytes = 0;  // record bytes in the copy's record region
  uint64_t tailBytes = 0;    // bytes copied after the record region
  int writeError = 0;        // of kFailed: why the copy was not written (GetWriteError)
  OpenDamage sourceDamage;   // what the source lacked: the copy holds only what it kept
};

// Messages of the filter by situation, in a display language (0 Chinese, 1 English).
enum class EFilterMessage {
  kSourceFieldEmpty,
  kSourceMissingOnOk,
  kPathOrNameEmpty,
  kInvalidPath,
  kSourceMissing,
  kSavePathInvalid,
  kTargetNotCreated,
  kSameFile,
  kFinishedNoData,
  kFinished,
  kFailed,
};
std::wstring GetFilterMessageText(EFilterMessage message, int language);
// The caption of a refusal on OK ("友情提示" / "FRIENDLY TIP" or "FRIEND TIP"); empty when the
// message has none.
std::wstring GetFilterMessageCaption(EFilterMessage message, int language);
// The finish message of an outcome.
EFilterMessage FinishMessageOf(const FilterOutcome& outcome);

// The part of a path after its last "\" (or, without one, after its last "/"), cut before its
// last "."; the whole remainder when it has no ".".
std::wstring GetFileBaseName(const std::wstring& path);
// The proposed file name of a source: its base name followed by "_Filter" (empty for none).
std::wstring DefaultFilterFileName(const std::wstring& source);
// A save folder is an absolute path without the characters : * ? " < > |.
bool IsValidSaveFolder(const std::wstring& folder);
// folder + "/" (unless it ends with one) + name + ".qdr".
std::wstring MakeTargetPath(const std::wstring& folder, const std::wstring& name);
// The checks of the dialog's OK before anything is prepared, in order: a source is given and
// exists, folder and name are given, the folder is valid. False with the refusal's message.
// (An existing target is the dialog's question to ask: FilterTargetExists.)
bool CheckFilterRequest(const std::wstring& source, const std::wstring& folder,
                        const std::wstring& name, EFilterMessage& refusal);
bool FilterTargetExists(const std::wstring& folder, const std::wstring& name);
// True when both paths name one existing file (same device and inode).
bool IsSameFile(const std::wstring& a, const std::wstring& b);

class CDataFilter {
public:
  using ProgressFn = std::function<void(uint32_t position, uint32_t total)>;
  using FinishedFn = std::function<void(const FilterOutcome&)>;

  // The bounded wait of Stop, in milliseconds; a longer wait is logged.
  static constexpr int kStopWaitMs = 5000;
  // Largest piece of a raw copy.
  static constexpr size_t kCopyChunk = 1048576;
  // The copy is written in pieces of this many bytes (the records are gathered until then).
  static constexpr size_t kWriteChunk = 65536;

  // The source's raw bytes are read and the copy is written through `files` (not owned; it must
  // outlive the filter); the data cache reads the source from the disk.
  explicit CDataFilter(platform::FileSystem& files = platform::PosixFiles());
  CDataFilter(const CDataFilter&) = delete;
  CDataFilter& operator=(const CDataFilter&) = delete;
  ~CDataFilter();  // stops a running worker first

  // Checks the paths and opens the source, its index and the temporary output. documentIndex is
  // the index of an open document (may be null); when its cache holds the same file as the
  // source, its steps and cycles are taken instead of building the index again.
  EFilterPrepare PrepareFile(const std::wstring& source, const std::wstring& saveFolder,
                             const std::wstring& fileName,
                             const CDataStatistics* documentIndex = nullptr);

  // Why the source did not open as a test-data file after kSourceNotOpened (not Ok only when the
  // cache refused it: an older version, no file mark, ...).
  const OpenResult& GetSourceOpenResult() const { return m_sourceOpen; }
  // What the source lacked when it opened (a file cut short, sections past its end): its whole
  // records are filtered, and the finish says it was damaged. Read it once the run has ended.
  OpenDamage GetSourceDamage() const;

  uint32_t GetCycleCount() const { return static_cast<uint32_t>(m_index.cycles.size()); }
  const FilterIndex& GetIndex() const { return m_index; }
  const std::wstring& GetTargetPath() const { return m_targetPath; }
  // Why the copy was not made or not written whole (a system error number: ENOSPC of a full
  // disk, EROFS, EISDIR of a folder under the target's name, ...), after kTargetNotCreated or a
  // failed run; 0 when no write failed (a source that could no longer be read). The first
  // failing call's reason is kept. Read it once the run has ended.
  int GetWriteError() const { return m_writeError; }

  // Runs the filter on the calling thread. Once per prepared filter; a second run fails.
  FilterOutcome Run(const FilterSettings& settings, const ProgressFn& progress = {});

  // Runs the filter on a worker thread; finished is called on it at the end. False when a run
  // already started or the filter is not prepared.
  bool Start(const FilterSettings& settings, ProgressFn progress, FinishedFn finished);
  // Asks a running worker to stop (it stops at its next test of the flag) and returns at once.
  void RequestStop() { m_stop.store(true); }
  // Asks a running worker to stop and waits for it (logged when it takes longer than
  // kStopWaitMs; the worker is never terminated).
  void Stop();
  bool IsRunning() const { return m_running.load(); }

private:
  // Output pieces.
  bool WriteQDRHead();
  bool ModifyQDRHead();
  bool CopyTailSections(uint64_t& copied);
  bool CopyRecordBlock(uint64_t from, uint64_t to);
  bool WriteRecordAt(uint64_t pos);
  bool WriteCurrentRecord();
  // Flushes, syncs and closes the temporary file and renames it onto the target.
  bool Finish();
  // Closes and removes the temporary file.
  void Discard();
  // Creates the temporary file beside the target under a fresh name.
  bool CreateTemporary(const std::string& folder, const std::string& name);
  // Exactly `length` bytes of the source at `at` into the copy buffer.
  bool ReadSource(uint64_t at, size_t length);
  // Appends to the copy through the write buffer; WritePending writes what it holds.
  bool AppendToCopy(const void* bytes, size_t length);
  bool WritePending();
  // Makes a call on the copy; a failure keeps the call's errno (EIO when it left none) as the
  // write error unless one is kept already.
  template <typename Call>
  bool Wrote(Call&& call)
  {
    errno = 0;
    const bool done = call();
    if (!done && m_writeError == 0)
      m_writeError = errno != 0 ? errno : EIO;
    return done;
  }

  // Record access through the filter's cache.
  bool ReadAt(uint64_t pos, FilterRecordValues& values);
  bool ReadCurrent(FilterRecordValues& values);
  bool Halted() const { return m_failed || m_stop.load(std::memory_order_relaxed); }

  // The passes.
  void FilterByStages(const CDataFilterLD& stages, const ProgressFn& progress);
  void FilterByConditions(CDataFilterMC conditions, const ProgressFn& progress);
  void FilterStepByConditions(CDataFilterMC& mc, const FilterStepInfo& step, int64_t cycle);
  bool FindStageBounds(const FilterStepInfo& step, uint64_t t1, uint64_t t2, uint64_t& b1,
                       uint64_t& b2);
  void FilterByVoltageStep(uint64_t from, uint64_t to, double dV, const FilterStepInfo& step);
  void FilterByTimeInterval(uint64_t from, uint64_t to, double dT);
  void FilterByRecordInterval(uint64_t from, uint64_t to, uint64_t n);
  void FilterByCapacityStep(const FilterStepInfo& step, double dC);
  std::optional<uint64_t> FindRecordByCapacity(float target, const FilterStepInfo& step);
  // The first (`back`) or the last position of the run of records around `p` that hold p's
  // capacity (bisection; a step's capacities run one way). p itself when it cannot be read.
  uint64_t EqualCapacityEdge(uint64_t p, bool back, const FilterStepInfo& step);
  // First position of the step whose value is >= lo, last whose value is <= hi (bisection; the
  // step's records rise in the value). False when no record of the step lies in [lo, hi].
  bool FindBlockByValue(const FilterStepInfo& step, double lo, double hi, bool byTime, uint64_t& p1,
                        uint64_t& p2);
  void CopyRanges(CDataFilterMC& mc, const FilterStepInfo& step, int64_t cycle, int kind);
  bool IntervalOf(const CDataFilterMC& mc, int field, double& x) const;

  std::unique_ptr<CDataCache> m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  IQdrFile* m_reader = nullptr;  // owned by the cache's adapter
  OpenResult m_sourceOpen;
  FilterIndex m_index;
  std::array<uint8_t, 1024> m_head{};
  uint64_t m_recordLength = 0;
  uint64_t m_dataStart = 0;
  uint64_t m_dataLength = 0;
  uint64_t m_recordCount = 0;
  uint64_t m_sourceSize = 0;  // the source's size when it was prepared

  platform::FileSystem& m_files;
  std::unique_ptr<platform::File> m_source;
  std::unique_ptr<platform::File> m_target;  // the temporary file while the copy is written
  std::vector<uint8_t> m_pending;            // appended, not yet written
  uint64_t m_onDisk = 0;                     // bytes of the copy written to the file
  std::wstring m_sourcePath;
  std::wstring m_targetPath;
  std::string m_tempPath;  // UTF-8; empty when no temporary file exists
  std::unique_ptr<uint8_t[]> m_copyBuffer;

  uint64_t m_written = 0;      // record bytes written
  int64_t m_lastWritten = -1;  // last record position written (records go out in order)
  bool m_prepared = false;
  bool m_ran = false;
  bool m_failed = false;
  int m_writeError = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_running{false};

  std::thread m_worker;
  std::mutex m_doneMutex;
  std::condition_variable m_doneCv;
  bool m_done = false;
};
