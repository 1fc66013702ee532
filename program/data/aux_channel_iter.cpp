/*
 * Delivers the voltages and temperatures of the auxiliary channels as rows, one for each time
 * entry that is not lost, by matching every channel's records to the entries' sequence numbers.
 * Create opens a cache of its own on the same data and fills the first block; FillAuxValues then
 * reads row by row and loads the next block when one is used up, and MoveTo jumps to a row. Beside
 * the block buffers there is a map from sequence number to channel values, which the lookups by
 * number read. Create, a MoveTo into another block and LoadStepAuxValues fill that map; reading on
 * with FillAuxValues does not.
 */
#include "program/data/aux_channel_iter.h"

#include <algorithm>
#include <new>

#include "logging/log_file.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"

namespace {

constexpr int kAuxIterLogKey = 653;

}  // namespace

CDataAuxIterateHelper::CDataAuxIterateHelper() = default;

CDataAuxIterateHelper::~CDataAuxIterateHelper() = default;

int CDataAuxIterateHelper::Create(CDataStatistics* index)
{
  if (!index)
    return 0;
  // Held in a member because the other overload stores a plain pointer into this index.
  m_keep = index->Index();
  return Create(&m_keep->Aux(), index->GetCache());
}

// Returns 1 when the first block is loaded, otherwise 0. The index is not copied: aux must stay
// valid as long as the helper is used.
int CDataAuxIterateHelper::Create(const AuxIndex* aux, CDataCache* cache)
{
  const char* op = "CDataAuxIterateHelper::Create";
  if (!aux)
    return 0;
  m_aux = aux;
  m_indexCache = cache;
  // The channels are those of the auxiliary index; a format-130 index has none.
  m_channels = static_cast<uint32_t>(std::min<size_t>(aux->channels.size(), kMaxChannels));
  if (m_channels == 0) {
    // With no rows, FillAuxValues and MoveTo return 0 straight away.
    m_rowCount = 0;
    return 0;
  }
  m_rowCount = static_cast<uint32_t>(std::min<size_t>(aux->timeEntries.size(), UINT32_MAX));
  // Loading blocks moves the read position, so it is done on a separate cache and leaves the
  // caller's where it was.
  m_own = std::make_unique<CDataCache>();
  if (!m_indexCache || !m_own->Open(m_indexCache->GetPath())) {
    CLogFile::GetInstance().WriteLog(2, kAuxIterLogKey, "%s: 创建数据缓冲器失败", op);
    m_own.reset();
    return 0;
  }
  try {
    // Sized once for a full block; FillBlock overwrites them in place, and a shorter last block
    // uses only the front.
    m_rows.assign(m_channels, std::vector<AuxValueEntry>(kBlockRows));
    m_clocks.assign(kBlockRows, 0);
    m_seqs.assign(kBlockRows, 0);
  } catch (const std::bad_alloc&) {
    CLogFile::GetInstance().WriteLog(2, kAuxIterLogKey, "%s: 内存不足", op);
    return 0;
  }
  m_values.clear();
  m_firstPos.assign(m_channels, 0);
  for (uint32_t c = 0; c < m_channels; ++c) {
    const AuxChannelStat& ch = aux->channels[c];
    // A channel with groups starts at its first group, otherwise at its first position.
    m_firstPos[c] = ch.groupStart.empty() ? ch.firstPos : ch.groupStart.front();
  }
  // Rounded up, so a single row beyond a full block gets a block of its own.
  const uint32_t blocks = (m_rowCount + kBlockRows - 1) / kBlockRows;
  m_blockStarts.assign(blocks, std::vector<uint32_t>(m_channels, 0));
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t c = 0; c < m_channels; ++c) {
      // Block 0 starts at the channel's first record, later blocks at the position the index lists
      // for them. A block the index does not list keeps 0.
      if (b == 0)
        m_blockStarts[b][c] = m_firstPos[c];
      else if (b < aux->posBlocks.size())
        m_blockStarts[b][c] = aux->posBlocks[b][c];
    }
  }
  m_blockRows = std::min(m_rowCount, kBlockRows);
  FillBlock(0, m_blockRows, true, false);
  m_row = 0;
  m_block = 0;
  m_rowInBlock = 0;
  return 1;
}

// Merges, for each channel, its records with the time entries, both in rising sequence order. With
// rows 5, 6, 7 and records 5 and 7, row 5 takes its record, row 6 repeats the values of 5 with the
// last field set to 1, and row 7 takes its record. That field is 0 where a row has a record's
// values. enterMap also puts the rows into m_values; apartCase handles channels that end before
// this block.
void CDataAuxIterateHelper::FillBlock(uint32_t block, uint32_t rows, bool enterMap, bool apartCase)
{
  const std::vector<AuxTimeEntry>& entries = m_aux->timeEntries;
  CDataAdapter* a = m_own ? m_own->Adapter() : nullptr;
  const uint64_t firstEntry = uint64_t{block} * kBlockRows;
  // Rows stand for the time entries of records (lost sequence numbers are passed over); their
  // clock and sequence number come from the entry unless channel 0 meets the record itself.
  {
    uint64_t e = firstEntry;
    for (uint32_t i = 0; i < rows; ++i) {
      while (e < entries.size() && entries[e].lost)
        ++e;
      // Once the entries run out, the remaining rows get clock 0 and number 0.
      m_clocks[i] = e < entries.size() ? entries[e].clock : 0;
      m_seqs[i] = e < entries.size() ? entries[e].seq : 0;
      if (e < entries.size())
        ++e;
    }
  }
  for (uint32_t c = 0; c < m_channels; ++c) {
    std::vector<AuxValueEntry>& out = m_rows[c];
    const AuxChannelStat& ch = m_aux->channels[c];
    const uint32_t start = block < m_blockStarts.size() ? m_blockStarts[block][c] : 0;
    AuxValueEntry prev;
    uint32_t filled = 0;
    uint64_t e = firstEntry;
    // Steps over lost entries but does not use up the one it returns; the caller advances e after
    // filling the row.
    auto nextRowEntry = [&]() -> const AuxTimeEntry* {
      while (e < entries.size() && entries[e].lost)
        ++e;
      return e < entries.size() ? &entries[e] : nullptr;
    };

    if (apartCase && a && start > ch.lastPos) {
      // The block lies past the channel's records: every row takes its last record.
      a->SeekAux(ch.lastPos);
      uint64_t at = 0;
      CDataRecord* r = a->IsAuxValid() ? a->GetCurrentRecord(at) : nullptr;
      if (r) {
        AuxValueEntry v{r->GetAuxVoltage(0), r->GetAuxTemperature(0), r->GetTestTimeUs(), 0};
        for (uint32_t i = 0; i < rows; ++i)
          out[i] = v;
        // Entered under the record's own number too; the loop at the end adds the same values
        // under the number of each row.
        if (enterMap)
          m_values[r->GetDfSerial()][static_cast<int>(c)] = v;
        // If the last record could not be read, control falls through to the ordinary merge below.
        continue;
      }
    }

    if (a) {
      a->SeekAux(start);
      bool first = true;
      while (filled < rows && a->IsAuxValid()) {
        const AuxTimeEntry* row = nextRowEntry();
        if (!row)
          break;
        uint64_t at = 0;
        CDataRecord* r = a->GetCurrentRecord(at);
        if (!r) {
          // An unreadable record is passed over while the row stays open for the next one.
          a->NextAux();
          continue;
        }
        const uint32_t seq = r->GetDfSerial();
        const AuxValueEntry own{r->GetAuxVoltage(0), r->GetAuxTemperature(0), r->GetTestTimeUs(),
                                0};
        // The first record is taken whatever its number, so prev holds real values before any row
        // has to repeat them.
        if (first || seq == row->seq) {
          out[filled] = own;
          if (c == 0 && seq == row->seq)
            m_clocks[filled] = static_cast<uint64_t>(r->GetRealTime());
          prev = own;
          ++filled;
          ++e;
          first = false;
          a->NextAux();
        } else if (row->seq < seq) {
          // The repeated row also keeps the time of the record it repeats, unlike the rows filled
          // after the records end, which take their entry's clock.
          out[filled] = AuxValueEntry{prev.voltage, prev.temperature, prev.timeUs, 1};
          ++filled;
          ++e;
        } else {
          prev = own;  // a record before the row: it only updates the carried values
          a->NextAux();
        }
      }
    }
    for (; filled < rows; ++filled) {
      const AuxTimeEntry* row = nextRowEntry();
      out[filled] = AuxValueEntry{prev.voltage, prev.temperature, row ? row->clock : 0, 1};
      if (row)
        ++e;
    }
  }
  if (enterMap) {
    for (uint32_t i = 0; i < rows; ++i)
      for (uint32_t c = 0; c < m_channels; ++c)
        m_values[m_seqs[i]][static_cast<int>(c)] = m_rows[c][i];
  }
}

// Reads the current row and then advances; returns 0 after the last one. clock and seq may be
// null, and the vectors get the smaller of the asked and the existing number of channels.
int CDataAuxIterateHelper::FillAuxValues(uint64_t* clock, uint32_t* seq,
                                         std::vector<double>& voltages,
                                         std::vector<double>& temperatures, uint32_t channels)
{
  if (m_row >= m_rowCount)
    return 0;
  // Checked before reading rather than after advancing, so no block is loaded beyond the last row.
  if (m_rowInBlock >= kBlockRows) {
    ++m_block;
    m_rowInBlock = 0;
    m_blockRows = std::min(m_rowCount - m_block * kBlockRows, kBlockRows);
    // Only the buffers change: m_values keeps its earlier content, so lookups by number do not
    // follow the reading.
    FillBlock(m_block, m_blockRows, false, false);
  }
  if (clock)
    *clock = m_clocks[m_rowInBlock];
  if (seq)
    *seq = m_seqs[m_rowInBlock];
  const uint32_t n = std::min(channels, m_channels);
  voltages.assign(n, 0.0);
  temperatures.assign(n, 0.0);
  for (uint32_t c = 0; c < n; ++c) {
    voltages[c] = m_rows[c][m_rowInBlock].voltage;
    temperatures[c] = m_rows[c][m_rowInBlock].temperature;
  }
  ++m_row;
  ++m_rowInBlock;
  return 1;
}

int CDataAuxIterateHelper::MoveTo(uint32_t row)
{
  if (row >= m_rowCount)
    return 0;
  const uint32_t block = row / kBlockRows;
  // Within the loaded block only the position moves, and m_values is left as it is.
  if (block == m_block && m_blockRows != 0) {
    m_row = row;
    m_rowInBlock = row % kBlockRows;
    return 1;
  }
  m_block = block;
  m_blockRows = std::min(m_rowCount - block * kBlockRows, kBlockRows);
  m_row = row;
  m_rowInBlock = row % kBlockRows;
  // Cleared first, so that the map ends up with the new block's values alone.
  m_values.clear();
  FillBlock(block, m_blockRows, true, true);
  return 1;
}

// Channels without an entry are delivered as 0.0, and count still covers all channels. The time is
// that of the lowest channel present.
void CDataAuxIterateHelper::Deliver(const std::map<int, AuxValueEntry>& entries, uint64_t* time,
                                    std::vector<double>& voltages,
                                    std::vector<double>& temperatures, int* count) const
{
  voltages.assign(m_channels, 0.0);
  temperatures.assign(m_channels, 0.0);
  if (count)
    *count = static_cast<int>(m_channels);
  if (time)
    *time = 0;
  bool haveTime = false;
  for (uint32_t c = 0; c < m_channels; ++c) {
    auto it = entries.find(static_cast<int>(c));
    if (it == entries.end())
      continue;
    voltages[c] = it->second.voltage;
    temperatures[c] = it->second.temperature;
    if (!haveTime && time)
      *time = it->second.timeUs;
    haveTime = true;
  }
}

bool CDataAuxIterateHelper::GetAuxValuesAt(uint64_t* time, uint32_t seq,
                                           std::vector<double>& voltages,
                                           std::vector<double>& temperatures, int* count)
{
  auto it = m_values.find(seq);
  if (it == m_values.end())
    return false;
  Deliver(it->second, time, voltages, temperatures, count);
  return true;
}

// Falls back to the nearest lower number if seq itself is not there. With keys 3, 5 and 9, asking
// for 7 gives 5 and asking for 10 gives 9, but 12 fails because 11 is already past the last key.
// On failure the outputs stay untouched.
bool CDataAuxIterateHelper::GetAuxRow(uint64_t* time, uint32_t seq, std::vector<double>& voltages,
                                      std::vector<double>& temperatures, int* count)
{
  if (m_values.empty())
    return false;
  if (GetAuxValuesAt(time, seq, voltages, temperatures, count))
    return true;
  if (seq <= 1)
    return false;
  // The nearest lower number in the map: the search stops at 0 and outside the map's keys.
  const uint32_t tried = seq - 1;
  if (tried > m_values.rbegin()->first || tried < m_values.begin()->first)
    return false;
  // Finds the first key above tried; the one before it is the nearest at or below.
  auto it = m_values.upper_bound(tried);
  if (it == m_values.begin())
    return false;
  --it;
  Deliver(it->second, time, voltages, temperatures, count);
  return true;
}

bool CDataAuxIterateHelper::GetLastAuxValues(uint64_t* time, std::vector<double>& voltages,
                                             std::vector<double>& temperatures, int* count)
{
  if (time)
    *time = 0;
  if (m_values.empty())
    return false;
  // The highest number may hold only some of the channels, above all after LoadStepAuxValues,
  // which enters each record under its own number.
  Deliver(m_values.rbegin()->second, time, voltages, temperatures, count);
  return true;
}

// Replaces the map with one step's records, read through the cache given to Create. On a return of
// 0 the map is empty or holds only the channels read so far.
int CDataAuxIterateHelper::LoadStepAuxValues(const StepStatRecord& step, uint32_t mainIndex)
{
  m_values.clear();
  CDataAdapter* a = m_indexCache ? m_indexCache->Adapter() : nullptr;
  if (!a)
    return 0;
  CDataCacheCursor cursor{m_indexCache};
  for (uint32_t c = 0; c < m_channels; ++c) {
    uint32_t first = 0;
    uint32_t last = 0;
    if (!m_aux || !m_aux->StepRange(step.index, c, &first, &last))
      return 0;
    if (!cursor.SeekAux(first))
      return 0;
    uint64_t at = 0;
    // The first record of the range must be readable; later ones that are not are just skipped.
    if (!a->GetCurrentRecord(at))
      return 0;
    uint64_t latest = 0;
    bool any = false;
    // pos is wider than last, so the loop ends even if last is the largest 32-bit value.
    for (uint64_t pos = first; pos <= last; ++pos) {
      CDataRecord* r = a->GetCurrentRecord(at);
      if (r) {
        const uint64_t t = r->GetTestTimeUs();
        // Only records with a rising test time are entered: of the times 10, 20, 15, 30 the third
        // is left out. any lets the first one in even if its time is 0.
        if (!any || t > latest) {
          m_values[r->GetDfSerial()][static_cast<int>(c)] =
              AuxValueEntry{r->GetAuxVoltage(0), r->GetAuxTemperature(0), t, 0};
          latest = t;
          any = true;
        }
      }
      if (pos < last && !cursor.MoveNextAux())
        break;
    }
  }
  // The walk moved the shared cache, so it is set to the main record the caller named.
  a->SeekMain(mainIndex);
  if (a->IsMainValid()) {
    uint64_t at = 0;
    a->GetCurrentRecord(at);
  }
  return 1;
}
