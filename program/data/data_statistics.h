// CDataStatistics: the step and cycle index of an opened test-data file.
//
// Built from a CDataCache, it folds the record stream into steps (StepStatRecord: one per
// executed step, with its record range, start and end values and derived figures), groups the
// steps into cycles (CycleStatRecord) by one of four division modes, and attaches the hardware
// events of the file's device log to the steps. The grid, the curves, the comparison, the DC
// internal resistance dialogs and the reports read its lists directly.
//
// Ownership and lifetime: the index reads through the cache it was built over; the cache is not
// owned and must outlive the index. Cycles name their steps by index into the index's own step
// list, and steps name their events by index into the index's own event list, so a copy made by
// CopyTo is self-contained and outlives its source.
//
// Threads: CreateSteps holds the index's lock for its whole run; every other operation runs
// unlocked on its caller's thread and moves the read position of the index's cache, so a thread
// that uses an index must own its cache.
//
// The step build (CreateSteps, FindPosFromSeq, checkOpenEndStep) lives in step_build.cpp, the
// queries in statistics_queries.cpp, both members of this class.
#ifndef PROGRAM_DATA_DATA_STATISTICS_H
#define PROGRAM_DATA_DATA_STATISTICS_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "logging/locks.h"
#include "program/data/chl_pos.h"
#include "program/data/device_log_record.h"

class CDataCache;
struct IQdrFile;
namespace stats_detail {
class RecordCopy;
}

// One hardware event of the test.
struct StepLogEvent {
  uint8_t kind = DeviceLogRecord::kHardwareLog;
  uint16_t formatCode = 0;
  uint32_t eventIndex = 0;  // in the order of the event list
  uint32_t recordNo = 0;    // 1 when the log record carries 0
  uint64_t logTimeUs = 0;
  uint32_t position = 0;    // record position; 0 when not found
  uint32_t eventCode = 0;
};

// The statistics of one executed step.
struct StepStatRecord {
  static constexpr uint32_t kVarPartSize = 768;

  uint32_t validity = 0;         // of the record that opened the next step (scanning build)
  uint32_t index = 0;            // in the step list
  uint8_t type = 0;              // step-type code
  uint64_t duration = 0;         // microseconds, end record time - start record time
  uint64_t startTime = 0;        // microseconds
  uint64_t nextStartClock = 0;   // scanning build: clock of the record that opened the next step
  double precedingCapacity = 0;  // sum over the preceding steps of the same direction
  double precedingEnergy = 0;
  uint16_t recordValidity = 0;   // scanning build: the first record's validity value
  uint32_t stepNo = 0;           // the step's number in the test program
  double capacity = 0;
  double energy = 0;
  double startVoltage = 0;
  double endVoltage = 0;
  double maxVoltage = 0;         // voltage of largest magnitude over the step's records
  double startTemperature = 0;
  double startAcResistance = 0;  // scanning build only
  double acResistance = 0;
  double dcResistance = 0;
  double endTemperature = 0;
  double startCurrent = 0;
  double endCurrent = 0;
  uint64_t startClock = 0;
  uint64_t endClock = 0;
  double chargeMedianVoltage = 0;
  double dischargeMedianVoltage = 0;
  double capacitance = 0;
  // Fast build: the end record's variable part; scanning build: the first record's. Holds the
  // file's variable-part length (1 to 767 bytes) or nothing; the 768-byte area it stands for is
  // zero beyond it (CopyVarPart gives that area).
  std::vector<uint8_t> varPart;
  uint32_t recordCount = 0;
  uint32_t lostRecords = 0;      // records missing inside the step (fast build)
  uint32_t startPos = 0;
  uint32_t endPos = 0;
  uint32_t startSeq = 0;
  uint32_t endSeq = 0;
  uint8_t eventClass = 0;        // class of the step's first event, 0 none
  uint8_t chargeMedianValid = 0;
  uint8_t dischargeMedianValid = 0;
  uint8_t capacitanceValid = 0;
  std::vector<uint32_t> events;  // indexes into the owning index's event list
  std::vector<double> startAuxVoltages;
  std::vector<double> endAuxVoltages;
  std::vector<double> startAuxTemperatures;
  std::vector<double> endAuxTemperatures;
  // Older formats only: smallest auxiliary record count of the step over the channels, and per
  // channel the positions of the step's first and last auxiliary record.
  uint32_t auxMinCount = 0;
  std::vector<uint32_t> auxStartPos;
  std::vector<uint32_t> auxEndPos;

  // Writes the step's 768-byte variable part (zero beyond the stored bytes) to out[0..767].
  void CopyVarPart(uint8_t* out) const
  {
    std::memset(out, 0, kVarPartSize);
    if (!varPart.empty()) std::memcpy(out, varPart.data(), std::min<size_t>(varPart.size(), kVarPartSize));
  }
};

// The statistics of one cycle.
struct CycleStatRecord {
  uint32_t index = 0;
  double chargeCapacity = 0;
  double dischargeCapacity = 0;
  double chargeEnergy = 0;
  double dischargeEnergy = 0;
  uint32_t sumsValid = 0;
  double ccCapacity = 0;
  uint8_t ccCapacityValid = 0;
  double cvCapacity = 0;
  uint8_t cvCapacityValid = 0;
  double platformCapacity = 0;
  double platformStepCapacity = 0;
  uint64_t platformTime = 0;
  uint8_t platformValid = 0;
  uint8_t eventClass = 0;  // largest event class of its steps
  uint32_t firstStep = 0;
  uint32_t lastStep = 0;
  std::vector<uint32_t> steps;  // indexes into the owning index's step list, in order
};

// One auxiliary channel of the older formats.
struct AuxChannelStat {
  uint8_t ordinal = 0;
  std::vector<uint32_t> groupStart;
  std::vector<uint32_t> groupEnd;
  std::vector<uint32_t> groupCount;
  uint32_t totalCount = 0;
  uint32_t firstPos = 0;
  uint32_t lastPos = 0;
};

#pragma pack(push, 1)
// One 21-byte time entry of the older formats: flag 1 marks a lost sequence number.
struct AuxTimeEntry {
  uint8_t lost = 0;
  uint32_t seq = 0;
  uint64_t clock = 0;
  uint64_t timeUs = 0;
};
#pragma pack(pop)
static_assert(sizeof(AuxTimeEntry) == 21);

// Boundary of a new step met by the scanning build.
struct StepBoundary {
  uint32_t validity = 0;
  uint16_t stepNo = 0;
};

// The viewer settings the index reads. The shell fills them from the viewer parameters and the
// unit scheme (see SetStatisticsSettingsProvider); the defaults are those of an empty profile.
struct StatisticsSettings {
  int cycleType = 2;       // division mode
  uint32_t cycleStart = 1; // first step of mode 5, counted from 1
  uint32_t cycleLength = 2;
  int capOverlay = 1;      // capacity overlay of the platform figures
  double platformVoltage = 3.5;
  int platformKind = 2;    // 0 first, 1 second, 2 last discharge step of the cycle
  int voltageUnit = 1;     // 1 volt; 0 millivolt (voltages compared with records x 1,000)
};

using StatisticsSettingsProvider = std::function<StatisticsSettings()>;
// Installs the process-wide source of the settings (the shell's viewer parameters); an empty
// function restores the defaults. Returns the previous provider.
StatisticsSettingsProvider SetStatisticsSettingsProvider(StatisticsSettingsProvider provider);
// The current settings: the provider's answer, or the defaults.
StatisticsSettings CurrentStatisticsSettings();

class CDataStatistics {
public:
  // A missing cycle yields this for capacities and ratios (platform capacity: kMissingPlatform).
  static constexpr double kMissing = 1e-7;
  static constexpr double kMissingPlatform = 1e-6;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr uint32_t kRtcColumn = 0x01500014;

  // An empty index over an opened cache (not owned); works out the value scale factor.
  explicit CDataStatistics(CDataCache* cache);
  CDataStatistics(const CDataStatistics&) = delete;
  CDataStatistics& operator=(const CDataStatistics&) = delete;
  virtual ~CDataStatistics();

  // --- Build ------------------------------------------------------------------------------
  // Builds the whole index; 1 on success, 0 on failure (the caller refuses the file).
  int Create();
  // Builds or continues the step list and rebuilds the events; 1 when a step exists.
  int CreateSteps();
  // Rebuilds the cycle list from the step list; 1 when at least one cycle was made.
  int CreateCycles(int mode, unsigned firstStep, unsigned stepsPerCycle);
  // Checks and repairs the open-circuit and step-end lists before the fast build.
  bool checkOpenEndStep();
  // Position of the record with sequence number seq; hint = records known missing before it.
  bool FindPosFromSeq(unsigned seq, unsigned* pos, unsigned hint);
  // Makes `other` a copy of this index for use over another cache; returns 1.
  int CopyTo(CDataStatistics* other);
  void AddBoundaryRecord(const VYK90::ChlPos& record);
  void ClearBoundaryRecords();
  void UpdateStepMaxVoltage(unsigned step);
  // Real-time-clock value in an open-circuit or step-end record's variable part; 0 when absent.
  double GetEntryRtcTime(const VYK90::ChlPos& entry);

  // --- Queries (statistics_queries.cpp) ------------------------------------------------------
  CycleStatRecord* GetCycle(unsigned cycle);
  // The k-th step of a cycle (null when either is missing).
  StepStatRecord* GetCycleStep(const CycleStatRecord& cycle, size_t k);
  unsigned FindCycleOfStep(unsigned step);
  StepStatRecord* FindStepOfRecord(unsigned position);
  void LocateRecord(unsigned position, unsigned* cycle, unsigned* stepInCycle);
  int SumCycleRecords(unsigned cycle, const std::vector<uint32_t>* excluded);
  int GetAuxChannelCount();
  unsigned GetMinAuxRecordCount();
  unsigned FindPosFromTime(uint64_t timeUs);
  void GetFirstChargeDischargeValues(double* charge, double* discharge);

  double GetCycleEfficiency(unsigned cycle);
  double GetCycleCCCapacity(unsigned cycle);
  double GetCycleCCRatio(unsigned cycle);
  double GetCycleCCPercent(CycleStatRecord* cycle);
  double GetCycleCVCapacity(CycleStatRecord* cycle);
  double GetCycleChargeMedianVoltage(unsigned cycle);
  double GetCycleDischargeMedianVoltage(unsigned cycle);
  double GetCyclePlatformCapacity(unsigned cycle);
  double GetStepChargeMedianVoltage(unsigned step);
  double GetStepDischargeMedianVoltage(unsigned step);
  double GetStepCapacitance(unsigned step, double voltage1, double voltage2);
  void ComputePlatform(unsigned step, double* platformCapacity, double* stepCapacity,
                       uint64_t* timeUs, double platformVoltage);

  // --- State -------------------------------------------------------------------------------
  CDataCache* GetCache() const { return m_cache; }
  bool IsBuilt() const { return m_built; }
  double GetValueScale() const { return m_valueScale; }
  bool IsLocked() const { return m_lock.IsLocked(); }
  // Settings used by Create and the queries; the process-wide ones unless set here.
  void SetSettings(const StatisticsSettings& settings);
  StatisticsSettings Settings() const;
  // The channel's largest current range and its four voltage ranges (each at least 0); read
  // from the file's device information on first use. Tests may set them.
  void SetChannelRanges(float maxCurrentRange, float maxVoltageRange);

  // Lists read directly by the views (changed only by this class).
  std::vector<StepStatRecord> m_steps;
  std::vector<CycleStatRecord> m_cycles;
  std::vector<VYK90::ChlPos> m_openCircuit;
  std::vector<VYK90::ChlPos> m_stepEnds;
  std::vector<VYK90::ChlPos> m_boundaryRecords;  // rising sequence numbers, own variable parts
  std::vector<VYK90::ChlPos> m_dcr;
  std::vector<VYK90::ChlPos> m_auxDcr;
  std::vector<StepLogEvent> m_events;
  std::map<uint32_t, uint32_t> m_eventByRecordNo;      // record number -> event index
  std::map<uint32_t, DeviceLogRecord> m_eventRecords;  // event index -> its log record
  std::vector<StepBoundary> m_stepBoundaries;
  // Older formats only.
  std::vector<uint32_t> m_lostSeqs;
  std::vector<AuxTimeEntry> m_timeEntries;
  std::vector<AuxChannelStat> m_auxChannels;
  std::vector<std::array<uint32_t, 256>> m_posBlocks;
  bool m_hasAuxRecords = false;
  int m_capOverlay = 1;
  uint32_t m_eventCounter = 0;

private:
  // Fills the events from the sorted device log and attaches them to every step.
  void BuildEvents(const std::vector<DeviceLogRecord>& log, uint16_t format);
  void BuildAuxIndex();
  // Appends a record given as its bytes (fixed part and `length` - 36 variable bytes).
  void AddBoundaryBytes(const uint8_t* bytes, uint32_t length);
  // A zeroed variable-part buffer for a record of the boundary list.
  uint8_t* NewVarBuffer(VYK90::ChlPos& record);
  // Reads the 36-byte fixed part of the record at a position; false when there is none.
  bool ReadFixedAt(uint64_t pos, VYK90::DfFixed9022& fixed);
  IQdrFile* Reader() const;
  uint16_t Format() const;
  void EnsureRanges();
  double VoltageScale() const;

  CDataCache* m_cache = nullptr;
  bool m_built = false;
  bool m_lostRead = false;
  uint64_t m_lostCount = 0;
  double m_valueScale = 1.0;
  bool m_hasSettings = false;
  StatisticsSettings m_settings;
  bool m_rangesRead = false;
  float m_maxCurrentRange = 0;
  float m_maxVoltageRange = 0;
  std::shared_ptr<uint8_t[]> m_varChunk;  // chunk of boundary-record variable parts
  size_t m_varChunkUsed = 0;
  std::unique_ptr<stats_detail::RecordCopy> m_scratch;  // reused by GetEntryRtcTime
  TARVOX::CCriticalSection m_lock;
};

#endif  // PROGRAM_DATA_DATA_STATISTICS_H
