// The split-table registry: into which detail-data table each channel's next block goes.
//
// A channel's blocks go to its per-unit table "vyk902_data_df_blob_XXXXXXXX" (with "_<channel>"
// for device type 129) until that family holds T blocks (T = 200,000 for device type 129,
// 100,000 otherwise); block N (counted over the family from 1) then goes to split table
// "<per-unit name>_<ceil(N / T) - 1>". Fifty blocks before a table is full the next split table
// is created ahead, so the first block of a new table never waits for its creation.
//
// State: the service object's VYK90::DevMap (held in memory, loaded at start-up from the database
// by GetChlDFSplitTable), which this class works on and does not own:
//   - channel split records by channel key (VYK90::ToKey64 of the packed identity);
//   - block counts by per-unit table name (lower case);
//   - the known detail-data tables by lower-case name; the set grows when a table is created
//     here, so a table is created once.
//
// Threads: every member takes the split-table lock (the service object's, given at
// construction). CalcChlDFSaveSplitTable holds it from the look-up to the end of the call, table
// creation included, so concurrent calls advance a family's count by exactly one each. The table
// maker is called under that lock; it must take its connection's lock inside it, never the other
// way round.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/chl_identity.h"
#include "dblib/support/records.h"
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

// What the caller does after CalcChlDFSaveSplitTable (with the lock released): write the channel's
// split state (UpdateChlDFSplitTable) under this key when `changed` is set.
struct SplitDecision {
  uint64_t key = 0;      // the channel key, for the bookkeeping update that follows
  bool changed = false;  // the channel's stored split state must be written
};

class CSplitTableRegistry {
public:
  // Works on the service object's registry under its split-table lock; both outlive this object.
  CSplitTableRegistry(VYK90::DevMap& map, TARVOX::CCriticalSection& lock);
  // Rows per table of a channel's family by its device type.
  static uint64_t RowsPerTable(uint8_t devType);

  // Decides the table of a block of the channel: `tableName` holds the per-unit detail-data name
  // on entry and the table that receives the block on return. Creates the split table the block
  // needs (and the next one ahead) through the maker when it is not known yet.
  //
  // False when the split table the block needs cannot be created: the block's count is not
  // taken (a later block retries the creation), the channel record stays as it was, and
  // `tableName` names the last existing table of the family, where the caller stores the block.
  bool CalcChlDFSaveSplitTable(const VYK90::ChlTestIdS& chl, uint32_t testId, uint32_t datasn,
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
    void OfferRecord(const VYK90::ChlSplitInfo& record);
    void SetRowCount(const std::string& tableName, uint64_t count);
    // Replaces the known tables (names lower-cased, empty names skipped).
    void SetKnownTables(const std::vector<std::string>& names);

  private:
    CSplitTableRegistry& m_registry;
  };

  // Readers (each takes the lock).
  std::optional<VYK90::ChlSplitInfo> FindRecord(uint64_t key) const;
  uint64_t RowCount(const std::string& tableName) const;  // 0 when unknown
  bool IsKnownTable(const std::string& tableName) const;
  size_t KnownTableCount() const;

  // The split-table lock, for code that must hold it around statements of its own (taken before
  // any connection lock).
  TARVOX::CCriticalSection& Lock() const { return m_lock; }
  // The channel key of a split record's identity.
  static uint64_t KeyOf(const VYK90::ChlIdent16& chl);

private:
  static std::string Lower(const std::string& name);
  bool KnownLocked(const std::string& name) const;
  void AddKnownLocked(const std::string& name);
  // Creates the table through the maker unless known; enters it on success.
  bool EnsureTableLocked(const std::string& name, IDFTableMaker& maker);
  // The highest split table below `split` that is known, else the per-unit name.
  std::string LastExistingLocked(const std::string& perUnitName, uint64_t split) const;

  VYK90::DevMap& m_map;
  TARVOX::CCriticalSection& m_lock;
};

}  // namespace DovrelSchema
