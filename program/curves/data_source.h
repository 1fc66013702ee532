// CDataSource: the curve library's point source specialised for one opened test. It knows the
// test's data cache and statistics, an X key and a Y key (curve_column_type.h), and turns a data
// record into the value of any curve column type or column id. It fills no points itself: its
// subclasses do (CGraphDataSource for the curve window, the comparison window's sources).
//
// What a source takes from its file at construction, on the thread that owns the cache (the
// user-interface thread), and keeps for its whole life:
//   - a copy of the file's variable-information table and its variable-part length (record
//     length - 36), so a source always reads the file it was made over, whatever test is current;
//   - the statistics' published step index and value scale, and the cache's record region
//     (std::shared_ptr, shared with every other reader of the file);
//   - the file's format code.
// The cache and the statistics are not owned and are only kept for their owners (managers,
// windows) to compare; the point paths never call them, so a worker thread never touches the
// cache's traverser or the statistics' cursor. A rebuilt index reaches a source only when the
// window makes its sources anew.
//
// Viewer settings (absolute capacity and energy, the current, voltage and energy units, the
// capacity overlay) come in as a CurveValueSettings snapshot set on the user-interface thread;
// the conversions read it from one atomic word, so a worker thread never reads the profile.
//
// Threads: the conversions change nothing and take no lock; any thread may call them on the
// records of a cursor of its own. SetSettings and SetAuxIndex belong to the user-interface
// thread; the auxiliary index is set before the source is handed to a loading thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "records/data_record.h"
#include "records/var_info.h"
#include "program/curves/curve_column_type.h"
#include "program/data/data_record.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"
#include "toolkit/graph/curve_data_source.h"

class CDataCache;
class CDataStatistics;
class CKetrinParameter;
class CUnitScheme;

// The viewer settings the conversions use.
struct CurveValueSettings {
  bool absCapacity = false;  // capacity columns as absolute values
  bool absEnergy = false;    // energy columns as absolute values
  bool ampere = false;       // current unit A (capacity in Ah), else mA
  bool volt = true;          // voltage unit V, else mV
  bool wattHour = false;     // energy unit Wh, else mWh
  bool capOverlay = true;    // capacity and energy continue across steps

  uint32_t Pack() const;
  static CurveValueSettings Unpack(uint32_t word);
  bool operator==(const CurveValueSettings&) const = default;
};

// The settings of the viewer's parameters and unit scheme (reads the profile: user-interface
// thread only). The capacity overlay is 1 when the profile has no entry.
CurveValueSettings CurveValueSettingsOf(CKetrinParameter& parameters, const CUnitScheme& units);

// What a source takes of its file (above), read once on the thread that owns the cache, so that
// sources over the same file can be made later on another thread (the pictures of an export).
struct SourceFileSnapshot {
  double scale = 1.0;
  int32_t auxCount = 0;
  uint16_t format = 0;
  VYK90::VarInfoTable layout;
  uint32_t varLength = 0;
  std::shared_ptr<const StepIndex> index;
  std::shared_ptr<const RecordFile> records;
  uint16_t deviceId = 0;  // the device number (a device-number Y)
};
// Either pointer may be null (nothing of it is taken). Reads the cache and the statistics: call on
// the thread that owns them.
SourceFileSnapshot TakeSourceFileSnapshot(CDataCache* cache, CDataStatistics* statistics);

class CDataSource : public NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource {
public:
  enum Kind : int32_t { kGraphSource = 1, kCycleContrastSource = 2, kStepContrastSource = 3 };
  static constexpr int32_t kNoAuxChannel = -1;
  static constexpr uint16_t kSupportedFormat = 130;
  // Variable parts of 1 to kMaxVarLength bytes are read; any other length reads no column.
  static constexpr uint32_t kMaxVarLength = VYK90::kVarPartSize;

  // Takes what it keeps of the cache and the statistics (above); either may be null (a source
  // that reads nothing, or one given its layout with SetFileLayout).
  CDataSource(uint32_t xKey, uint32_t yKey, CDataCache* cache, CDataStatistics* statistics,
              int32_t kind);
  // Over a snapshot of the file, on any thread; GetCache and GetStatistics give null.
  CDataSource(uint32_t xKey, uint32_t yKey, const SourceFileSnapshot& file, int32_t kind);
  ~CDataSource() override;

  // The value of a record by curve column type or column id.
  double GetValue(const CDataRecord& record, uint32_t key) const;
  // The same for a raw record read from its fixed part; the types that need more than one
  // record (4 to 9, 11 and the accumulated columns) give 0 here.
  double GetValueFromRaw(uint32_t key, VYK90::st_NEWDFDATA_9022 raw) const;
  // A variable column by id (main variables, then auxiliary sub-records).
  double GetColumnValue(const CDataRecord& record, uint32_t id) const;
  double GetRawColumnValue(uint32_t id, VYK90::st_NEWDFDATA_9022 raw) const;
  // Capacity (0x0F400010) or energy (0x0F400011) accumulated since the start of the test: the
  // sums of every step that ends before the record plus the record's own value (a record past
  // the last step: the sums of all steps), in the display unit; 0 for any other id.
  double GetAccumulatedValue(const CDataRecord& record, uint32_t id) const;
  // value / (scale x 3600): mAs to mAh, mWs to mWh.
  double ScaleEnergy(double value) const { return value / (m_scale * 3600.0); }
  // An auxiliary channel's own record: 12 its voltage, 13 its temperature, else 0.
  double GetAuxValue(const CDataRecord& record, uint32_t type) const;

  // Forms `record` over `raw` with this source's layout and variable-part length.
  void BindRecord(CDataRecord& record, const VYK90::st_NEWDFDATA_9022* raw) const;

  uint32_t GetXKey() const { return m_xKey; }
  uint32_t GetYKey() const { return m_yKey; }
  int32_t GetKind() const { return m_kind; }
  CDataCache* GetCache() const { return m_cache; }
  CDataStatistics* GetStatistics() const { return m_statistics; }
  int32_t GetAuxIndex() const { return m_auxIndex; }
  void SetAuxIndex(int32_t index) { m_auxIndex = index; }
  uint16_t FormatCode() const { return m_format; }
  double Scale() const { return m_scale; }
  const VYK90::VarInfoTable& Layout() const { return m_layout; }
  uint32_t VarLength() const { return m_varLength; }
  // True when the source's layout has a main column or an auxiliary sub-record with this id.
  bool HasColumn(uint32_t id) const;
  int32_t AuxChannelCount() const { return m_auxCount; }
  const std::shared_ptr<const StepIndex>& Index() const { return m_index; }
  const std::shared_ptr<const RecordFile>& Records() const { return m_records; }

  void SetSettings(const CurveValueSettings& settings)
  {
    m_settings.store(settings.Pack(), std::memory_order_relaxed);
  }
  CurveValueSettings GetSettings() const
  {
    return CurveValueSettings::Unpack(m_settings.load(std::memory_order_relaxed));
  }

  // Replaces what the source took from its file: for sources over records made in memory.
  void SetFileLayout(const VYK90::VarInfoTable& layout, uint32_t varLength, int32_t auxCount,
                     uint16_t format = kSupportedFormat);
  void SetFileData(std::shared_ptr<const StepIndex> index,
                   std::shared_ptr<const RecordFile> records);

private:
  double AuxAggregate(const CDataRecord& record, uint32_t type) const;
  double RawAuxAggregate(const uint8_t* var, uint32_t type) const;
  double RawAuxValue(const uint8_t* var, int32_t channel, size_t slot) const;

  int32_t m_kind;
  uint32_t m_xKey;
  uint32_t m_yKey;
  CDataCache* m_cache;             // not owned
  CDataStatistics* m_statistics;  // not owned
  double m_scale = 1.0;
  int32_t m_auxIndex = kNoAuxChannel;
  uint32_t m_varLength = 0;
  VYK90::VarInfoTable m_layout;
  int32_t m_auxCount = 0;
  uint16_t m_format = 0;
  std::shared_ptr<const StepIndex> m_index;
  std::shared_ptr<const RecordFile> m_records;
  std::atomic<uint32_t> m_settings;
};
