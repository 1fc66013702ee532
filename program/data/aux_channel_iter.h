// CDataAuxIterateHelper: lines up the auxiliary-channel values (voltage and temperature of each
// auxiliary channel) with the main records of a test whose auxiliary records are stored apart
// from the main records (the older record formats). It serves one row per main record, in blocks
// of 10,000 rows, and keeps a value map keyed by sequence number for lookups.
//
// It reads the auxiliary index of a CDataStatistics (its time entries, AuxChannelStat entries,
// position blocks and each step's auxiliary range). The index and its cache are not owned and
// must outlive the iterator; the iterator opens a cache of its own on the same file for its
// walks, so that the shared cache's position is left alone. A format-130 index holds no
// auxiliary index (its records carry their auxiliary values themselves): Create refuses it.
//
// Output lists are resized to the channel count. The lookups are virtual so that the writers that
// use them can be tried with an iterator of made-up values. No lock: one instance belongs to one
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "program/data/step_index.h"

class CDataCache;
class CDataStatistics;

struct AuxValueEntry {
  double voltage = 0;
  double temperature = 0;
  uint64_t timeUs = 0;
  uint8_t carried = 0;  // 1: carried over from the channel's previous values
};

class CDataAuxIterateHelper {
public:
  static constexpr uint32_t kBlockRows = 10000;
  static constexpr uint32_t kMaxChannels = 256;

  CDataAuxIterateHelper();
  CDataAuxIterateHelper(const CDataAuxIterateHelper&) = delete;
  CDataAuxIterateHelper& operator=(const CDataAuxIterateHelper&) = delete;
  virtual ~CDataAuxIterateHelper();

  // 1 when ready; 0 for a null index, an index without auxiliary channels, or when the own cache
  // cannot be opened.
  int Create(CDataStatistics* index);
  // The same over an auxiliary index (not owned; it must outlive the iterator) and the cache
  // of its file (not owned).
  int Create(const AuxIndex* aux, CDataCache* cache);
  // Delivers the current row (clock, sequence number, values of the first `channels` channels)
  // and moves on; 0 when every row has been delivered.
  int FillAuxValues(uint64_t* clock, uint32_t* seq, std::vector<double>& voltages,
                    std::vector<double>& temperatures, uint32_t channels);
  // Makes a row current, loading its block when needed; 0 when the row is not below the count.
  virtual int MoveTo(uint32_t row);
  // The values the map holds under a sequence number; false when it holds none.
  virtual bool GetAuxValuesAt(uint64_t* time, uint32_t seq, std::vector<double>& voltages,
                      std::vector<double>& temperatures, int* count);
  // Fills the map with a step's auxiliary records, read through the index's cache, which is
  // then put back on the main record `mainIndex`.
  virtual int LoadStepAuxValues(const StepStatRecord& step, uint32_t mainIndex);
  // Like GetAuxValuesAt, falling back to the nearest lower sequence number in the map.
  virtual bool GetAuxRow(uint64_t* time, uint32_t seq, std::vector<double>& voltages,
                 std::vector<double>& temperatures, int* count);
  // The values under the largest sequence number in the map.
  virtual bool GetLastAuxValues(uint64_t* time, std::vector<double>& voltages,
                        std::vector<double>& temperatures, int* count);

  virtual uint32_t ChannelCount() const { return m_channels; }
  uint32_t RowCount() const { return m_rowCount; }
  uint32_t CurrentRow() const { return m_row; }
  uint32_t CurrentBlock() const { return m_block; }
  uint32_t RowInBlock() const { return m_rowInBlock; }
  uint32_t BlockRows() const { return m_blockRows; }
  size_t MapSize() const { return m_values.size(); }

private:
  void FillBlock(uint32_t block, uint32_t rows, bool enterMap, bool apartCase);
  void Deliver(const std::map<int, AuxValueEntry>& entries, uint64_t* time,
               std::vector<double>& voltages, std::vector<double>& temperatures, int* count) const;

  std::shared_ptr<const StepIndex> m_keep;  // the index whose auxiliary index is read
  const AuxIndex* m_aux = nullptr;
  CDataCache* m_indexCache = nullptr;
  std::unique_ptr<CDataCache> m_own;
  uint32_t m_channels = 0;
  uint32_t m_rowCount = 0;
  std::vector<std::vector<AuxValueEntry>> m_rows;  // per channel, kBlockRows entries
  std::vector<uint64_t> m_clocks;                  // per row of the block
  std::vector<uint32_t> m_seqs;
  std::vector<std::vector<uint32_t>> m_blockStarts;  // per block, per channel
  std::vector<uint32_t> m_firstPos;
  uint32_t m_row = 0;
  uint32_t m_block = 0;
  uint32_t m_rowInBlock = 0;
  uint32_t m_blockRows = 0;
  std::map<uint32_t, std::map<int, AuxValueEntry>> m_values;
};
