// The cell texts of the grid's cycle, step and record rows, read on demand from the statistics
// index and the file's records; the grid, its copy command and the layered reports print these
// same texts.
//
// GridRowSource is what every reader of one opened file shares: the published step index, the
// file's record region, the record layout and a few values of the file's device and step
// information. It is immutable once made and shared as std::shared_ptr<const GridRowSource>.
// Its layout table belongs to the file reader of the cache it was made from: that cache must
// outlive the source.
//
// CGridRowReader reads rows for one thread: it holds its own RecordCursor over the shared record
// region (for the index's figures that read records) and its own window of records, read many at
// once with one pread, so a report thread and the grid, each with a reader of its own, never
// share a read position. A reader has no lock and belongs to one thread at a time.
//
// Row texts: position k of a row holds the text of the k-th default column id of the row's
// layer (cycle 24 columns; step 31 + M + 2A; record 8 + M + A, M main variables and A auxiliary
// values). The readers write positions from 0 upwards and never past the end of the row.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/var_info.h"
#include "program/data/data_record.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"
#include "program/grid/cell_format.h"
#include "program/settings/view_layout.h"
#include "toolkit/folding_list/fold_tree.h"

class CDataCache;
class CDataStatistics;

struct GridRowSource {
  std::shared_ptr<const StepIndex> index;
  std::shared_ptr<const RecordFile> records;
  const VYK90::VarInfoTable* table = nullptr;  // not owned; null: no variable columns
  uint32_t varLength = 0;                      // record length - 36
  int recordKind = 130;
  uint32_t auxEntryCount = 0;  // auxiliary channel entries the file reader counts
  std::wstring barcode;        // the first barcode of the device information
  uint16_t deviceNumber = 0;
  std::optional<double> setVoltage;  // of the first charge or discharge step definition
  std::optional<double> setCurrent;

  // The source of an opened cache and the statistics built over it; null when the cache has no
  // file reader or no record region.
  static std::shared_ptr<const GridRowSource> FromCache(CDataCache& cache,
                                                        const CDataStatistics& statistics);
};

// The column settings of a view layout, found by column id (the first setting of an id counts;
// an id without one gives unit choice 0xFF and decimals -1).
class LayoutSettings {
public:
  explicit LayoutSettings(const ViewLayout& layout);
  ColumnSetting Cycle(uint32_t id) const { return Find(m_cycle, id); }
  ColumnSetting Step(uint32_t id) const { return Find(m_step, id); }
  ColumnSetting Record(uint32_t id) const { return Find(m_record, id); }

private:
  using Map = std::unordered_map<uint32_t, ColumnSetting>;
  static ColumnSetting Find(const Map& map, uint32_t id);
  Map m_cycle;
  Map m_step;
  Map m_record;
};

// The viewer settings the rows are printed with.
struct RowOptions {
  int timeType = 0;          // the unit scheme's time format index
  bool absCapacity = false;  // the viewer's absolute capacity and energy switches
  bool absEnergy = false;
  double superCapLow = 0;  // the two super-capacitor voltages (V) of the viewer parameters
  double superCapHigh = 0;
};

class CGridRowReader {
public:
  using Texts = std::vector<std::wstring>;

  explicit CGridRowReader(std::shared_ptr<const GridRowSource> source);
  CGridRowReader(const CGridRowReader&) = delete;
  CGridRowReader& operator=(const CGridRowReader&) = delete;

  // One cycle row (0-based cycle index).
  void ReadCycleLayerData(unsigned cycle, Texts& texts, const LayoutSettings& layout,
                          const RowOptions& options);
  // One step row (0-based step index); a step past the list leaves the texts alone.
  void ReadStepLayerData(unsigned step, Texts& texts, const LayoutSettings& layout,
                         const RowOptions& options);
  // The record row of position + forward. An unreadable position is logged and the walk steps
  // back one position at a time, down to `position` and no further: when none of them can be
  // read, the row's texts are emptied and the result is false. Otherwise `*readAt` (when given)
  // receives the position read and the result is true. With `wanted`, only the positions it
  // marks are written (a position past its end is not wanted) and the others keep their texts:
  // for a copy of a few columns over many rows.
  bool ReadRecordLayerData(uint32_t position, uint32_t forward, Texts& texts,
                           const LayoutSettings& layout, const RowOptions& options,
                           uint32_t* readAt, const std::vector<bool>* wanted = nullptr);
  // The texts of the rows of the list, in order (the folding list view's rows: layer 0 cycle
  // rows, 1 step rows, 2 records beneath a step, 3 records inside a step's unfolded middle
  // fold). Records of one unfolded fold are read in sequence, one position after the other.
  // firstRow is not used. 1, or 0 without a source.
  int ProcessColumnRequests(int firstRow, std::vector<FoldRowInfo>& rows,
                            const LayoutSettings& layout, const RowOptions& options);

  // A record's capacity or energy carried over the steps before its own in the same run
  // (StepIndex::PrecedingRunSums); 0 for a null record.
  double GetAccumulatedCapacity(const CDataRecord* record) const;
  double GetAccumulatedEnergy(const CDataRecord* record) const;

  // Reads of a record that did not follow the previous one (for tests and benchmarks).
  uint64_t SeekCount() const { return m_seeks; }

  // The record at a position, formed in this reader's buffers (valid until the next read); null
  // when it cannot be read.
  const CDataRecord* RecordAt(uint32_t position);

private:
  // The bytes of a record, through this reader's window of records; null past the region.
  const uint8_t* RecordBytes(uint32_t position);
  void FillRecordRow(const CDataRecord& record, Texts& texts, const LayoutSettings& layout,
                     const RowOptions& options, const std::vector<bool>* wanted);
  // The format of main variable column k of the layout table (m_varFormats once made).
  ValueFormat VarFormat(size_t k) const;
  void FillStepAux(const StepStatRecord& step, Texts& texts, size_t& pos,
                   const LayoutSettings& layout);
  // The variable part of the record at a position, read through the figures' cursor (valid until
  // its next read); `kept` when it cannot be read.
  std::span<const uint8_t> RecordVarPart(uint32_t position, std::span<const uint8_t> kept);
  std::wstring CycleTimeStamp(const CycleStatRecord* cycle);
  // StepIndex::PrecedingRunSums, from the steps around `step` only: the sums start at the last
  // steps of either direction before it and go on from the step asked last, so a page costs the
  // steps it shows and no list over every step. A run longer than kMaxRunWalk steps is left to
  // the index.
  StepIndex::RunSums RunSumsBefore(uint32_t step, uint8_t recordType) const;

  static constexpr uint32_t kWindowRecords = 256;
  static constexpr uint32_t kMaxRunWalk = 1u << 16;

  // The run sums before step `step` (StepIndex::kNone: none yet), as the index counts them: of
  // the charge run (run[0]) and of the discharge run (run[1]), and the direction of the nearest
  // charge (1) or discharge (2) step before it.
  struct RunState {
    uint32_t step = StepIndex::kNone;
    StepIndex::RunSums run[2];
    uint8_t nearest = 0;
  };
  mutable RunState m_runState;

  std::shared_ptr<const GridRowSource> m_src;
  RecordCursor m_cursor;          // for the index's figures that read records
  RecordWindow m_window{kWindowRecords};
  VYK90::st_NEWDFDATA_9022 m_raw;
  std::vector<uint8_t> m_var;  // the 768-byte variable area of the current record
  // The format of each main variable column of the layout table, but for the decimals and the
  // display unit, which the view layout gives (made once: the table does not change).
  std::vector<ValueFormat> m_varFormats;
  CDataRecord m_record;
  uint64_t m_seeks = 0;
  uint64_t m_last = ~uint64_t{0};
};

// Columns of a row of layer 0 (cycle), 1 (step) or 2 and 3 (record) for a record layout: 24;
// 31 + M + 2A; 8 + M + A (M main variables, A present auxiliary descriptors). 0 for other layers.
size_t RowColumnCount(int layer, const VYK90::VarInfoTable* table);

// Every row of a layer (0 cycle, 1 step, 2 record: every record position of the file), one line
// each, cells separated by tabs, as UTF-8; a tab, line end or backslash inside a cell is written
// as \t, \n, \r or \\. Stops at the first line the stream fails to take (a full disk, a closed
// output), leaving the stream failed.
void WriteLayerRowsTsv(CGridRowReader& reader, const GridRowSource& source, int layer,
                       const LayoutSettings& layout, const RowOptions& options, std::ostream& out);
