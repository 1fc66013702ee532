// DovrelContext: what the operations of the database library share, passed to each of them
// explicitly: the main connection and the workers' connections, the detail-data buffer pool, the
// channel caches, the cached service information, the unit test ids, the split-table state, the
// save counters, the mode and the configuration values read at start-up, each member group with
// its lock. The service object (CDovrel, dblib/service) owns one context and hands it to every
// operation it forwards to (dblib/query, dblib/store and the operations defined here).
//
// Built here: construction defaults, the mode gates, Open (connections, configuration, workers,
// table set-up, in service mode the channel caches' memory made ready) and Close, the detail-data
// pool and caches, the save path that feeds the workers, and the operations that need nothing
// above this folder (users, service rows, timer upkeep, channel moves, retiring devices). The
// table upkeep and the saver come from the layers above through DovrelParts, which the service
// object sets before Open.
//
// Threads: any number of host threads may call the operations; the main connection serialises its
// statements, and each member group has its own lock (the save counters' below). Close must not
// run concurrently with other operations of the same context.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/file_utils.h"
#include "common/shared_constants.h"
#include "dblib/core/db_connect.h"
#include "dblib/core/dovrel_chl_caches.h"
#include "dblib/core/dovrel_saver.h"
#include "dblib/core/dovrel_tables.h"
#include "dblib/core/i_dovrel.h"
#include "dblib/support/populated_allocator.h"
#include "dblib/support/query_records.h"
#include "dblib/support/records.h"
#include "logging/locks.h"
#include "platform/base/file_io.h"

// Mode gates of the slots: which modes a slot accepts and how it refuses another.
namespace DovrelGates {

struct ModeGate {
  enum Refusal : uint8_t { kNone, kSilent, kCode, kText };
  uint32_t modes = 0;  // bit m set: mode m accepted
  Refusal refusal = kNone;
  int code = 0;
  const char* text = nullptr;  // format with one "%s": the operation's log name
};

constexpr uint32_t Modes(std::initializer_list<int> modes)
{
  uint32_t bits = 0;
  for (int m : modes)
    bits |= 1u << m;
  return bits;
}

inline constexpr ModeGate kNoGate{};
inline constexpr ModeGate kGateServiceSilent{Modes({1}), ModeGate::kSilent};
inline constexpr ModeGate kGateServiceCode50{Modes({1}), ModeGate::kCode, 0x1000050};
inline constexpr ModeGate kGateServiceCode51{Modes({1}), ModeGate::kCode, 0x1000051};
inline constexpr ModeGate kGateServiceUserInit{Modes({1}), ModeGate::kText, 0,
                                               "%s: 用户初始化模式错误"};
inline constexpr ModeGate kGateServiceMode{Modes({1}), ModeGate::kText, 0, "%s: 模式错误"};
inline constexpr ModeGate kGateServiceCall{Modes({1}), ModeGate::kText, 0, "%s: 调用模式错误"};
inline constexpr ModeGate kGateHostsCode4f{Modes({1, 2}), ModeGate::kCode, 0x100004f};
inline constexpr ModeGate kGateHostsUserInit{Modes({1, 2}), ModeGate::kText, 0,
                                             "%s: 用户初始化模式错误"};
inline constexpr ModeGate kGateHostsCode52{Modes({1, 2}), ModeGate::kCode, 0x1000052};
inline constexpr ModeGate kGateHostsCall{Modes({1, 2}), ModeGate::kText, 0, "%s: 调用模式错误"};
inline constexpr ModeGate kGateStatusCode52{Modes({1, 2, 4}), ModeGate::kCode, 0x1000052};
inline constexpr ModeGate kGateClientCall{Modes({2}), ModeGate::kText, 0, "%s: 调用模式错误"};
inline constexpr ModeGate kGateBackupMode{Modes({2, 5}), ModeGate::kText, 0, "%s: 模式错误"};

}  // namespace DovrelGates

class CThreadListHandle;
class ChlDataFlash;
class DovrelContext;

// What the layers above this folder give a context to run: the table upkeep (made by Open once
// the main connection is open), the saver of live detail data (made on the first save) and the
// update of a test's last serial number and end time that the save path needs. The service
// object sets them (dblib/service); a context without them creates no tables and keeps no detail
// data, as the tests of this folder use it.
struct DovrelParts {
  std::unique_ptr<IDovrelTables> (*makeTables)(DovrelContext& context) = nullptr;
  std::unique_ptr<IDovrelSaver> (*makeSaver)(DovrelContext& context) = nullptr;
  bool (*updateTestEnd)(DovrelContext& context, const VYK90::ChlTestIdS& chl, uint32_t testId,
                        uint32_t dataSn, uint64_t endTimeUs) = nullptr;
};

class DovrelContext {
public:
  using ChlId = IDovrel::ChlId;
  using CMainConnect = IDovrel::CMainConnect;
  using CfgGroupMap = IDovrel::CfgGroupMap;

  // Modes of the service object.
  static constexpr int32_t kModeNone = 0;
  static constexpr int32_t kModeService = 1;
  static constexpr int32_t kModeClient = 2;
  static constexpr int32_t kModeClientNoConfig = 4;
  static constexpr int32_t kModeBackup = 5;
  static constexpr int32_t kModeClient6 = 6;
  static constexpr int kWorkerCount = 17;
  static constexpr uint64_t kNoDataRate = 4294967295u;
  static constexpr int kDFWorkerCount = 16;  // workers 0 to 15 take detail data
  // The one version text Open accepts.
  static constexpr const char* kVersionText = "9.1.4.5.20210916.R5";
  // Seconds since 1970; the timer's jobs test it.
  using Clock = std::function<int64_t()>;

  DovrelContext();
  virtual ~DovrelContext();

  // Start-up (dovrel_init.cpp), as slot 3 describes it: 1, 2 or -1. A second Open on a context
  // whose main connection is open is refused (-1 and a line).
  int32_t Open(const char* version, const char* host, const char* user, const char* password,
               const char* database, uint32_t port, uint32_t mode);
  bool InitDBTableCache(bool rebuild);
  // Ends the workers and the saver, closes every connection and frees the pool. True unless live
  // records were lost on the way (their journal could not be written; the log names them).
  bool Close();

  // Users, groups and users' alarm codes (dovrel_users.cpp).
  bool AddUserGroup(VYK90::UserInfo& user);
  bool AddUserInfo(VYK90::UserInfo& user);
  bool DelUserGroup(uint32_t groupId);
  bool DelUserInfo(uint32_t userId);
  bool GetUserInfo(VYK90::UserInfo& user);
  bool GetUserInfoFromUserGroup(uint32_t groupId, uint8_t* buf, uint32_t size, uint32_t& outLength);
  bool GetUserGroupInfo(uint8_t* buf, uint32_t size, uint32_t& outLength);
  bool GetUserAlarmInfo(uint32_t userId, uint32_t& periodHours, uint8_t* buf, uint32_t size,
                        uint32_t& outLength);

  // Custom device names, upgrade records, service identities and the unit test-id map
  // (dovrel_admin_readers.cpp). Slot 158 hands each version row over as the memory image of a
  // VYK90::SrvcDBVer (srvc_db_ver.h) in a list that slot 178 frees. Slot 72's count word gives
  // the entries written.
  bool GetCustomDevName(uint32_t devId, char* buf, uint32_t size, uint32_t& outLength);
  bool DelCustomDevName(uint32_t devId);
  bool GetData_UpgradeDev(uint8_t* buf, uint32_t length, uint8_t kind, uint32_t midNuid,
                          uint32_t unitNuid, uint32_t unused6, uint32_t& outLength);
  bool GetSrvc_NuidName(std::vector<std::string>** out);
  bool GetAllUnitTestID();
  bool GetUnitMaxTestID(uint32_t unitNuid, uint32_t& testId);

  // Test moves between channels (dovrel_chl_moves.cpp). GetData_ChlMove writes entry n into
  // element n of the caller's arrays, whose room is the size of the smallest of the three; a
  // chain longer than that room stops the copy and gives false (count: the entries written).
  bool ChlHasMoveTo(const VYK90::ChlIdentity& chl, VYK90::ChlIdentity& from);
  bool GetData_ChlMove(const VYK90::ChlIdentity& chl, std::vector<VYK90::ChlIdentity>& sources,
                       std::vector<VYK90::ChlIdentity>& destinations,
                       std::vector<uint32_t>& dataSns, uint8_t& moved, uint32_t& count);

  // Timer upkeep and table optimisation (dovrel_timer.cpp).
  void OnTimer();
  bool OptimizeTable(const char* table);
  bool AddOptimizeTableName(const std::vector<std::string>& tables);
  bool CallOptimizeTable();
  bool FlushDBMemFragmentAndMemBuf();

  // Service registration rows (dovrel_srvc.cpp).
  bool SaveUpgradeDev(const VYK90::MidInfoS& mid, const VYK90::UnitInfoS& unit, bool isMid);
  bool SaveDBVer(uint32_t version, const std::string& versionText, uint32_t& srvcNuid);
  bool UpdateSrvcDBVer(uint32_t version, const std::string& serviceName, uint32_t srvcNuid);
  // The device tree of the server: writes the marked middle machines, units and channels and
  // keeps the record as the cached service information (always true).
  bool SetSrvcInfo(const VYK90::SrvcInfo& info);
  bool SetSrvcInfo_Inner(const VYK90::SrvcInfo& info, bool fromFlush);
  // Writes what other operations marked in the cached service information; clears only the
  // marks it wrote.
  virtual void FlushSrvcInfo();
  // A copy of the cached service information (under its lock).
  VYK90::SrvcInfo CachedSrvcInfo();
  // Runs `change` on the cached service information under its lock.
  void ChangeSrvcInfo(const std::function<void(VYK90::SrvcInfo&)>& change);

  // Handlers the workers run on their own threads (detail-data save path): they forward to the
  // saver (dovrel_saver.h); without one they keep nothing. A batch's blocks go back to the pool
  // after the call.
  virtual void OnSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                        bool force);
  virtual void OnForceSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                             bool last);
  // The detail records [first, end) of a batch, in order; `forced` for a batch of
  // UM_FORCE_SAVE_DF (its last record, or a batch of one, closes the channel's series).
  virtual void OnSaveDFRecords(CThreadListHandle* worker, VYK90::DFPacket* batch, uint32_t first,
                               uint32_t end, bool forced);
  virtual void OnSaveComprehensive(CThreadListHandle* worker, uint32_t index,
                                   VYK90::DFPacket* batch);
  virtual void OnSaveChlStatus(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch);
  virtual void OnWriteChlDFToBlob(CThreadListHandle* worker, ChlDataFlash* flash);
  virtual void OnFreeIdleChlDFBlock(CThreadListHandle* worker);

  // How long a connect attempt made while the service stops waits at most: a server that does not
  // answer holds the stop this long, not the connect wait of a running service.
  static constexpr unsigned kStopConnectSeconds = 1;

  // Injection for hosts and tests: the program folder (log/, "SrvcStatus.ini", "VYKCnfg.xml";
  // GBK, ending in '/'; GetModuleDirA unless set) and the timer's clock (time(nullptr) unless
  // set). Set before Open.
  void SetProgramDir(std::string dir) { m_strProgramDir = std::move(dir); }
  // The downloader's shared-memory block that slot 124 writes ("DastrelDataMap").
  void SetDastrelMapName(std::string name) { m_strDastrelMap = std::move(name); }
  const std::string& ProgramDir() const;
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // The user whose configuration values GetUsrCnfg reads ("123" unless set).
  void SetCnfgUser(std::string user) { m_strCnfgUser = std::move(user); }
  const std::string& CnfgUser() const { return m_strCnfgUser; }
  int64_t Now() const;
  // The worker of an index (null when not running).
  CThreadListHandle* Worker(int index) const
  {
    return index >= 0 && index < kWorkerCount ? m_vcpThreadHandle[index] : nullptr;
  }
  // The split-table state and its lock, for the table upkeep (dovrel_tables.h).
  VYK90::DevMap& SplitTables() { return m_splitTables; }
  TARVOX::CCriticalSection& SplitLock() { return m_splitLock; }
  int32_t SplitPeriod() const { return m_nSplitTablePeriod; }
  int32_t SplitTableCount() const { return m_nSplitTableCount; }
  CMainConnect* GetDBConnect() { return m_pDBConnect; }
  // Enters the main connection's lock and returns its client handle (null when not open), for a
  // caller that runs prepared statements itself; it leaves with m_pDBConnect->UnlockHandle().
  // Without a connection the result is null and no lock is held.
  MYSQL* LockMainConnection() { return m_pDBConnect ? m_pDBConnect->LockHandle() : nullptr; }
  // A ping of the main connection, which reopens a lost session first: true when the server can
  // be used now.
  bool IsDBConnected();

  bool Reserved67(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
  {
    return false;
  }
  bool Reserved77() { return true; }
  bool Reserved88() { return true; }
  bool Reserved89() { return true; }
  bool Reserved94() { return true; }
  bool Reserved95() { return true; }
  bool Reserved116() { return true; }
  bool Reserved117() { return true; }

  void ReleaseList177(std::vector<VYK90::ChlPos>** list);
  void ReleaseList178(std::vector<std::string>** list);
  void ReleaseList179(std::vector<VYK90::ChlIdentity>** list);
  void ReleaseList180(std::vector<VYK90::TestInfo>** list);
  void ReleaseList181(std::vector<VYK90::UnitInfoS>** list);
  void ReleaseList182(std::vector<QueryResult>** list);
  // Frees the data block of every record, then the list (dovrel_composite_release.cpp).
  void ReleaseCompositeList(std::vector<VYK90::ChlPos>** list);

  // Live detail data (dovrel_df_pool.cpp, dovrel_save_df.cpp, dovrel_chl_caches.cpp; the writers
  // forward to the saver of dblib/store, dovrel_saver.h).
  static constexpr uint32_t kDFBufFirstBlocks = 1500;
  static constexpr uint32_t kDFBufMoreBlocks = 200;
  static constexpr uint32_t kDFBufMaxCount = 1499;
  static constexpr uint64_t kDFPoolCapDefault = 512ull << 20;
  // One allocation of the pool (its blocks never move).
  using DFPoolAllocation =
      std::vector<VYK90::DFBlock, VYK90::PopulatedRawAllocator<VYK90::DFBlock>>;
  // Lends `count` (1 to 1,499) free pool blocks, marked in use, all or none: false (the list
  // empty) when the count is out of range or the pool would pass its memory cap.
  bool GetDFBuf(uint32_t count, std::vector<VYK90::DFBlock*>& blocks);
  // GetDFBuf into a batch: a kept batch (RecycleDFPacket) or a new one whose `count` items hold
  // the lent blocks (their fixed parts zero), taken in one hold of the pool lock; null when
  // GetDFBuf would refuse.
  std::unique_ptr<VYK90::DFPacket> LendDFPacket(uint32_t count);
  void AllocDFBufBlock();
  // Gives lent blocks back (use and length 0).
  void ReturnDFBuf(const std::vector<VYK90::DFBlock*>& blocks);
  void ReturnDFBuf(VYK90::DFPacket& batch);
  // Takes a handled batch back: its blocks go to the pool and the batch itself is kept for SaveDF
  // to fill again (up to kDFSparePackets, the rest is deleted). Takes ownership.
  void RecycleDFPacket(VYK90::DFPacket* batch);
  static constexpr size_t kDFSparePackets = 1024;
  // The pool's memory cap in bytes (set before the first save; at least the first allocation).
  void SetDFPoolCap(uint64_t bytes) { m_u64DFPoolCap = bytes; }
  bool GetDFBufStatus(uint64_t& saveRate, uint32_t& poolBytes, uint32_t& freeCount);
  // The bytes of the rows the saver keeps, and of the pool blocks lent to queued batches: both
  // count in the pool's cap.
  uint64_t KeptDFBytes() const;
  uint64_t LentDFBytes();

  bool SaveDF(const VYK90::ChlDFList& batch, uint64_t saveTimeUs, bool force);
  // One update of a test's last serial number and end time that a channel's move to another
  // test calls for.
  struct PendingTestUpdate {
    VYK90::ChlTestIdS chl;
    uint32_t testId = 0;
    uint32_t dataSn = 0;
    uint64_t endTimeUs = 0;
  };
  void CheckDevSync(const VYK90::ChlDFList& batch);
  std::vector<PendingTestUpdate> CheckChlSync(const VYK90::DFPacket& batch);
  // CheckChlSync, then, after the service-information lock, the updates it collected: the tests
  // that a batch's channel left (or first reached) get their last serial number and end time.
  // Updates of auxiliary channels are dropped.
  void SyncChlTests(const VYK90::DFPacket& batch);

  // Status cache and last-record cache (dovrel_chl_caches.h).
  void StoreChlStatus(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& record);
  // Slot 78's rule: stores the state record when the channel has none, or when it continues the
  // cached one's test with a higher serial number. True when stored.
  bool OfferChlStatus(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& record);
  void SaveChlDFCacheInfo(const VYK90::ChlTestIdS& chl, const VYK90::DfFixed9022& fixed,
                          const uint8_t* data, uint32_t length);
  // Slot 78's rule for the last record: a new entry, or the same test with a higher serial
  // number; the entry's stored time becomes -600. False when refused.
  bool OfferChlLastRecord(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& record);
  std::vector<VYK90::ChlLastRecord> ChlLastRecords();
  bool GetChlDFBlockCache(const ChlId& chl, VYK90::ChlPos& out);
  bool GetChlDFCacheInfo(const ChlId& chl, VYK90::ChlPos& out);
  // The test-checking form: test id 0 takes the entry whatever its test.
  bool GetChlDFCacheInfo(const ChlId& chl, uint32_t testId, VYK90::ChlLastRecord& out);
  bool GetChlDFCache(const ChlId& chl);
  // Load the last-record cache from the data_type 85 rows and the status cache from the 108
  // rows of the last-data table (each emptied first; false when the query fails).
  bool GetData_ChlLastDF();
  bool GetData_ChlLastState();
  // The queued records of a channel on the workers: first and last serial number and bytes (40
  // per record). True when a worker holds the channel.
  bool GetChlDFCache(const ChlId& chl, uint32_t testId, uint32_t& firstSn, uint32_t& lastSn,
                     uint32_t& length);
  // The current test id of a channel in the cached service information (0 when the channel is not
  // there), and the channel's identity as the cache holds it (slot 100, dblib/query).
  uint32_t CachedTestOf(const ChlId& chl, VYK90::ChlTestIdS& found);
  uint32_t RemoveClientData(uint32_t midNuid);

  bool SaveChlStateAndChlLastData(const ChlId& chl, const VYK90::ChlPos& state,
                                  const VYK90::ChlPos& last);
  // The channel's last-data row from the status record and the last detail record that the
  // caches hold for it (the original form of slot 78). False when the caches lack either record
  // or the row was not written.
  bool SaveCachedChlLastData(const ChlId& chl);
  virtual bool SaveChlLastDF(const std::vector<VYK90::ChlInfoS>& channels);
  bool SaveChlCaliData(uint32_t unitNuid, uint8_t phyChlId, uint8_t mode, const uint8_t* data,
                       uint32_t length);
  bool SaveChlCaliData(const ChlId& chl, uint32_t mode, uint64_t caliTimeUs,
                       const uint64_t* rangeTimes16, const uint8_t* data, uint32_t length);
  // How long Close lets the blob writer try kept rows once the workers have ended; what is still
  // kept then goes to the journal (JournalDir), which the next Open in service mode replays.
  void SetStoreWaitMs(int64_t ms) { m_nStoreWaitMs = ms; }
  // The journal folder: "df_journal/" in the program folder, as the file system names it.
  std::string JournalDir() const { return NativePath(ProgramDir()) + "df_journal/"; }
  // The file system the saver makes, writes, reads and removes journal files through (the real
  // one unless set; a test gives one that fails chosen calls). Set before Open; it must outlive
  // the context.
  void SetJournalFiles(platform::FileSystem& files) { m_journalFiles = &files; }
  platform::FileSystem& JournalFiles() const { return *m_journalFiles; }
  // Records the service keeps and has not stored yet (rows the server refused or could not take
  // while its connection was lost); 0 without a saver.
  uint64_t WaitingRecords() const;
  // The saver (null without a factory); made on first use.
  IDovrelSaver* Saver();
  // Ends the saver after the workers: kept blob rows are tried for the store wait, then
  // journaled. False when records were lost (logged).
  bool FinishSaver();

  // Save counters: the blob writer adds each blob row it inserts (1 and its record count); the
  // timer's last step derives the rate of the closed window. `nowUs` is the present in
  // microseconds (GetNowUs when omitted).
  void AddSaveCounters(uint64_t blobs, uint64_t records);
  void AddSaveCounters(uint64_t blobs, uint64_t records, uint64_t nowUs);
  void UpdateSaveRate();
  void UpdateSaveRate(uint64_t nowUs);
  uint64_t SaveRate() const { return m_u64SaveRate.load(); }

  int32_t Mode() const { return m_nMode; }
  int32_t SplitTablePeriod() const { return m_nSplitTablePeriod; }

  // True when the current mode is accepted; otherwise writes the gate's refusal for `logName`.
  bool PassGate(const DovrelGates::ModeGate& gate, const char* logName) const;

  // The parts of the layers above that the context runs (set before Open).
  void SetParts(const DovrelParts& parts) { m_parts = parts; }

  // The update of a test's serial number and end time that the save path runs itself, through
  // the part of the store layer (false, with a line, without it).
  bool UpdateTestDataSNAndEndTime(const ChlId& chl, uint32_t testId, uint32_t dataSn,
                                  uint64_t endTimeUs);
  // At a flush: a marked channel that moved past the test it last transferred records that
  // test's last serial number and end time.
  void RecordEarlierTestEnd(const VYK90::ChlInfoS& chl);

  // Retires middle machines and units (with their channels) to history rows: status 1 on rows
  // that exist, new rows otherwise (dovrel_retire.cpp). False when a statement failed.
  bool DelMidAndUnitToHistroyTable(const std::vector<VYK90::MidInfoS>& mids,
                                   const std::vector<VYK90::UnitInfoS>& units);
  // The per-unit tables of a middle machine through the table upkeep; false before Open.
  bool CreateChlDataTable(const VYK90::MidInfoS& mid);
  // The table upkeep (null before Open, or without the part that makes it).
  IDovrelTables* Tables() { return m_tables.get(); }
  // The unit test-id cache and its lock (the lock guards the map and the set).
  TARVOX::CCriticalSection& UnitTestIdLock() { return m_unitTestIdLock; }
  std::map<uint32_t, uint32_t>& UnitTestIds() { return m_unitTestIds; }
  // The units whose cached test id their table row does not hold yet (its write failed).
  std::set<uint32_t>& UnitTestIdsUnwritten() { return m_unitTestIdsUnwritten; }

  // For tests and for Open: the mode the context runs in.
  void SetMode(int32_t mode) { m_nMode = mode; }

protected:
private:
  void FreeBufferPool();
  // Blocks ready to lend (m_dfBufLock held).
  size_t FreeDFBlocksLocked() const { return m_dfFreeBlocks.size() + m_dfFreshBlocks.size(); }
  // Grows the pool until `count` blocks are free, within its cap (m_dfBufLock held; the lock is
  // let go while new memory is mapped). False, logged, when it cannot.
  bool MakeDFBlocksFreeLocked(uint32_t count);
  // Takes `count` free blocks (to `out`) and, with `spare`, a kept batch if there is one, in one
  // hold of m_dfBufLock; then marks the blocks in use without it. False as GetDFBuf.
  bool LendDFBlocks(uint32_t count, VYK90::DFBlock** out, std::unique_ptr<VYK90::DFPacket>* spare);
  // Puts the first `freed` items' blocks of `batch` (marked free) on the free list and clears them
  // (m_dfBufLock held).
  void PushFreeLocked(VYK90::DFPacket& batch, size_t freed);
  // Joins allocations made without the lock to the pool (m_dfBufLock held); `made` is emptied.
  void AddDFBufAllocations(std::vector<DFPoolAllocation>& made);
  // A refusal of SaveDF that repeats with every call while it lasts: its first line is written at
  // once, later ones are counted and written as one line with the count at most every
  // kRefusalLineEvery seconds (of Now()).
  struct RepeatedRefusal {
    std::mutex lock;
    int64_t lastLine = 0;
    uint64_t since = 0;  // refusals not written since the last line
    bool seen = false;
    std::atomic<bool> open{false};  // refused since the last accepted batch
  };
  static constexpr int64_t kRefusalLineEvery = 10;
  // Counts a refusal; true when its line is due now, with `unwritten` the refusals counted since
  // the last line.
  bool RefusalLineDue(RepeatedRefusal& refusal, uint64_t& unwritten);
  // After an accepted batch: a refusal that was going on ends with one line (what was refused,
  // and the refusals not written yet).
  void EndRefusal(RepeatedRefusal& refusal, const char* what);
  void SetUpLog();
  void LoadConfiguration(uint32_t mode);
  void NoteSchemaCharset();
  int32_t InitFail(int code);
  int32_t InitService(const std::string& password);
  // Makes the memory of the registered channels' caches ready before data arrives.
  void ReadyChlCacheMemory();
  int32_t InitClient();
  bool InitDBTables(bool& exitFlag);
  bool InitDBTables_Client();
  bool MakeSuperUser();
  void StopWorkers();
  // Makes every connection of the service stop connecting and give up the wait of the call in
  // hand, so that the stop is not held up by the server (what is not stored goes to the journal).
  void StopConnectingAll();
  // Whether the server answers when the service stops: a new connection of the service's login
  // opens within kStopConnectSeconds. Asked only of a service that started (m_serviceStarted).
  bool ServerAnswersAtStop();
  void PostToWorkers(int32_t type, int count);

protected:
  // The members in their order; the operations of later parts of the library use them.
  int32_t m_nMode = kModeNone;
  // Set once a service start has its workers running (Init's result 1 or 2), until its stop: only
  // then can the stop have rows and statements to give up on a server that cannot be reached.
  bool m_serviceStarted = false;
  int32_t m_nPingInterval = 25200;
  int64_t m_tLastPing = 0;
  int32_t m_nSrvcInfoInterval = 5;
  int64_t m_tLastSrvcInfo = 0;
  int32_t m_nDFCacheAge = 30;
  int32_t m_nCommitInterval = 10;
  int64_t m_tLastCommit = 0;
  int32_t m_nSplitTablePeriod = 1296000;
  int32_t m_nSplitTableCount = 5;
  int32_t m_nSplitTableInterval = 28800;
  int64_t m_tLastSplitTable = 0;
  int32_t m_nIdleDFInterval = 90;
  int64_t m_tLastIdleDF = 0;
  CMainConnect* m_pDBConnect = nullptr;
  CWorkerConnect* m_vcpDBConnect[kWorkerCount] = {};
  CThreadListHandle* m_vcpThreadHandle[kWorkerCount] = {};
  DovrelParts m_parts;
  std::unique_ptr<IDovrelTables> m_tables;
  std::string m_strProgramDir;
  std::string m_strDastrelMap = g_DastrelDataMapName;
  std::string m_strCnfgUser = "123";
  Clock m_clock;
  platform::FileSystem* m_journalFiles = &platform::PosixFiles();
  TARVOX::CCriticalSection m_srvcInfoLock;
  VYK90::SrvcInfo m_SrvcInfo;
  TARVOX::CCriticalSection m_saveCounterLock;
  uint64_t m_u64SaveBlobs = 0;
  uint64_t m_u64SaveRecords = 0;
  uint64_t m_u64RateStart = 0;
  uint64_t m_u64RateWindow = 10000000;
  std::atomic<uint64_t> m_u64SaveRate{0};  // read without the lock
  TARVOX::CCriticalSection m_splitLock;
  VYK90::DevMap m_splitTables;
  TARVOX::CCriticalSection m_chlStateLock;  // the last-record cache
  std::map<uint64_t, VYK90::ChlLastRecord> m_chlStates;
  VYK90::ChlCacheReload m_chlStateReload;
  TARVOX::CCriticalSection m_chlBlockLock;  // the status cache
  std::map<uint64_t, VYK90::CachedDFRecord> m_chlBlocks;
  VYK90::ChlCacheReload m_chlBlockReload;
  TARVOX::CCriticalSection m_unitTestIdLock;
  std::map<uint32_t, uint32_t> m_unitTestIds;
  std::set<uint32_t> m_unitTestIdsUnwritten;
  TARVOX::CCriticalSection m_dfBufLock;
  std::vector<VYK90::DFBlock*> m_vcpDFBuf;
  // The pool writes the head words of every block it adds; data bytes are read only up to a
  // block's length, so they are not cleared.
  std::map<uint16_t, DFPoolAllocation> m_dfBufBlocks;
  uint16_t m_dfBufBlockCount = 0;
  std::vector<VYK90::DFBlock*> m_dfFreeBlocks;  // given back; the last given back last
  std::deque<VYK90::DFBlock*> m_dfFreshBlocks;  // never lent; the next to lend last
  std::vector<std::unique_ptr<VYK90::DFPacket>> m_dfSparePackets;  // empty, under m_dfBufLock
  uint64_t m_u64DFPoolCap = kDFPoolCapDefault;
  std::mutex m_saverMutex;
  std::unique_ptr<IDovrelSaver> m_saver;
  std::atomic<IDovrelSaver*> m_saverMade{nullptr};  // m_saver once made: read without the lock
  int64_t m_nStoreWaitMs = 30000;
  RepeatedRefusal m_refusedAtCap;   // SaveDF: the kept rows fill the pool's budget
  RepeatedRefusal m_refusedNoPool;  // SaveDF: the pool cannot lend the blocks
};
