// The split-table registry: into which detail-data table each channel's next block goes.
//
// A channel's blocks go to its per-unit table "vyk902_data_df_blob_XXXXXXXX" (with "_<channel>"
// for device type 129) until that family holds T blocks (T = 200,000 for device type 129,
// 100,000 otherwise); block N (counted over the family from 1) then goes to split table
// "<per-unit name>_<ceil(N / T) - 1>". Fifty blocks before a table is full the next split table
// is created ahead, so the first block of a new table never waits for its creation.
//
// State (held in memory, loaded at start-up from the database by GetChlDFSplitTable):
//   - channel split records by channel key (see ChannelKey);
//   - block counts by per-unit table name (lower case);
//   - known detail-data tables by lower-case name (true for a plain per-unit name of at most 28
//     characters); it grows when this registry creates a table, so a table is created once.
//
// Threads: every member takes the split-table lock. CalcChlDFSaveSplitTable holds it from the
// look-up to the end of the call, table creation included, so concurrent calls advance a
// family's count by exactly one each. The table maker is called under that lock; it must take
// its connection's lock inside it, never the other way round.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/records/chl_identity.h"
#include "logging/locks.h"

namespace DovrelSchema {

inline constexpr uint64_t kRowsPerDFTable = 100000;
inline constexpr uint64_t kRowsPerDFTable129 = 200000;
inline constexpr uint64_t kRowsCreateAhead = 50;

// Creates a numbered detail-data split table. Implemented over the main connection by the
// library (CreateDFSplitTable) and by tests that refuse creations.
class IDFTableMaker {
public:
  virtual ~IDFTableMaker() = default;
  virtual bool CreateDFSplitTable(const std::string& name) = 0;
};

// The split record of one channel: its identity with, in the identity's test fields, the current
// test id and its latest data serial number.
struct ChlSplitRecord {
  VYK90::ChlIdentity chl;
  uint64_t firstTime = 0;   // time stamp of the first block saved into the record
  uint64_t lastTime = 0;    // time stamp of the latest block
  std::string tableName;    // the per-unit detail-data table (without split number)
  uint64_t splitCount = 0;  // 0: the per-unit table itself
};

// Where a block goes, as decided by CalcChlDFSaveSplitTable.
struct SplitDecision {
  uint64_t key = 0;      // the channel key, for the bookkeeping update that follows
  bool changed = false;  // the channel's stored split state must be written
};

class CSplitTableRegistry {
public:
  // The 64-bit channel key: device type bits 56..63, unit NUID 24..55, unit id 16..23, physical
  // channel 8..15, auxiliary index 0..7.
  static uint64_t ChannelKey(const VYK90::ChlIdentity& chl);
  // Rows per table of a channel's family by its device type.
  static uint64_t RowsPerTable(uint8_t devType);

  // Decides the table of a block of the channel: `tableName` holds the per-unit detail-data name
  // on entry and the table that receives the block on return. Creates the split table the block
  // needs (and the next one ahead) through the maker when it is not known yet.
  //
  // False when the split table the block needs cannot be created: the block's count is not
  // taken (a later block retries the creation), the channel record stays as it was, and
  // `tableName` names the last existing table of the family, where the caller stores the block.
  bool CalcChlDFSaveSplitTable(const VYK90::ChlIdentity& chl, uint32_t testId, uint32_t datasn,
                               uint64_t timeStamp, std::string& tableName, bool force,
                               IDFTableMaker& maker, SplitDecision& decision);

  // Loading (GetChlDFSplitTable). Hold a Loader for the whole load: it keeps the lock.
  class Loader {
  public:
    explicit Loader(CSplitTableRegistry& registry);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // Keeps the record unless one of the same key has a higher test id, or the same test id
    // and a data serial number at least as high.
    void OfferRecord(const ChlSplitRecord& record);
    void SetRowCount(const std::string& tableName, uint64_t count);
    // Replaces the known tables (names lower-cased, empty names skipped).
    void SetKnownTables(const std::vector<std::string>& names);

  private:
    CSplitTableRegistry& m_registry;
  };

  // Readers (each takes the lock).
  std::optional<ChlSplitRecord> FindRecord(uint64_t key) const;
  uint64_t RowCount(const std::string& tableName) const;  // 0 when unknown
  bool IsKnownTable(const std::string& tableName) const;
  size_t KnownTableCount() const;

  // The split-table lock, for code that must hold it around statements of its own (taken before
  // any connection lock).
  TARVOX::CCriticalSection& Lock() const { return m_lock; }

private:
  static std::string Lower(const std::string& name);
  bool KnownLocked(const std::string& name) const;
  void AddKnownLocked(const std::string& name);
  // Creates the table through the maker unless known; enters it on success.
  bool EnsureTableLocked(const std::string& name, IDFTableMaker& maker);
  // The highest split table below `split` that is known, else the per-unit name.
  std::string LastExistingLocked(const std::string& perUnitName, uint64_t split) const;

  mutable TARVOX::CCriticalSection m_lock;
  std::map<uint64_t, ChlSplitRecord> m_records;
  std::map<std::string, uint64_t> m_rowCounts;
  std::map<std::string, bool> m_knownTables;
};

}  // namespace DovrelSchema
