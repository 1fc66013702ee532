// The database library's interface: the reference-counting base IUnknowned, the abstract
// interface IDovrel of 183 operations in slot order (and those appended after slot 182), and the
// exports of libDovrel.so.
//
// A host obtains one service object from DOVREL::Dovrel_Init, initialises it with Init (slot 3),
// calls operations from any thread, ends it with UnInit (slot 4) and deletes it through the
// virtual destructor (slot 0): `delete p`, DOVREL::Dovrel_Exit(&p), or the Release that brings
// the count to 0. The slot order is the binary interface between the library and its hosts; new
// operations never move a slot. Overloads share a name and each keeps its own slot.
//
// Ownership: the host owns every buffer and record it passes. An operation that returns a list
// allocates it and stores its pointer in the host's variable; the host gives it back through the
// matching release slot (177 to 182), the only way to free it. Nothing is thrown across the
// interface: operations return bool (or a length, count or id with 0 for none) and log their own
// failures in the library's own log.
//
// This header is what a host includes: the records of the arguments are declared, not defined.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define DOVREL_API __attribute__((visibility("default")))
#else
#define DOVREL_API
#endif

namespace TARVOX {
class CCriticalSection;
}
template <class Lock>
class TDBConnect;

namespace VYK90 {
struct ByteBlock;
struct ChlBackupTestInfo;
struct ChlBarcodeS;
struct ChlDFList;
struct ChlIdentity;
struct ChlInfoS;
struct ChlMapInfoS;
struct ChlPos;
struct ChlSubS;
struct ChlTestIdS;
struct ChlTestRef;
struct DfFixed9022;
struct LogRecordS;
struct MidInfoS;
struct MsgInfo;
struct NewStepInfo;
struct ResetStepRecord;
struct SrvcInfo;
struct StartBackupChlList;
struct TestInfo;
struct UnitInfoS;
struct UserInfo;
}  // namespace VYK90

class CCnfgItem;
class CCnfgItemSet;
struct QueryCnd;
struct QueryResult;

// The reference-counting base: slots 0 (deleting destructor), 1 and 2.
class IUnknowned {
public:
  IUnknowned() = default;
  IUnknowned(const IUnknowned&) = delete;
  IUnknowned& operator=(const IUnknowned&) = delete;

  virtual ~IUnknowned();
  // The count plus one, by an interlocked increment; returns the new count.
  virtual int32_t AddRef();
  // The count minus one; deletes the object when it reaches 0; returns the new count.
  virtual int32_t Release();

protected:
  std::atomic<int32_t> m_nRefCount{1};  // the object is born holding one reference
};

class DOVREL_API IDovrel : public IUnknowned {
public:
  using ChlId = VYK90::ChlTestIdS;  // the packed channel argument
  using CMainConnect = TDBConnect<TARVOX::CCriticalSection>;
  // Configuration items by GroupStr, then by key path.
  using CfgGroupMap = std::map<std::string, std::map<std::string, CCnfgItem>>;

  ~IDovrel() override;

  // 3: opens the main connection and prepares the mode's resources: 1, 2 or -1.
  virtual int32_t Init(const char* version, const char* host, const char* user,
                       const char* password, const char* database, uint32_t port,
                       uint32_t mode) = 0;
  virtual bool UnInit() = 0;                                  // 4
  virtual CMainConnect* GetDBConnect() = 0;                   // 5
  virtual bool IsDBConnected() = 0;                           // 6
  virtual bool SetSrvcInfo(const VYK90::SrvcInfo& info) = 0;  // 7
  // 8-16: device tree
  virtual bool GetDevMidInfoS(const void* service, uint32_t midDevId, uint8_t* buf, uint32_t length,
                              uint32_t& outLength) = 0;
  virtual bool GetMidInfoSAll(uint32_t midDevId, uint32_t midNuid, uint8_t* buf, uint32_t length,
                              uint32_t& outLength) = 0;
  virtual bool GetUnitInfo(uint32_t midNuid, uint32_t unitNuid,
                           std::vector<VYK90::UnitInfoS>** out) = 0;
  virtual bool GetUnitInfoS(uint32_t midNuid, uint32_t unitNuid, uint8_t* buf, uint32_t length,
                            uint32_t& outLength) = 0;
  virtual bool GetUnitInfoSAll(uint32_t midNuid, uint32_t unitNuid, uint8_t* buf, uint32_t length,
                               uint32_t& outLength) = 0;
  virtual bool GetUnitInfoByNuid(uint32_t unitNuid, uint8_t* buf, uint32_t length,
                                 uint32_t& outLength) = 0;
  virtual bool SaveUnitInfoRngFromBackup(const std::vector<VYK90::UnitInfoS>& units) = 0;  // 14
  virtual bool GetChlInfoS(uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf, uint32_t length,
                           uint32_t& outLength) = 0;
  virtual bool GetChlInfoSAll(uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf, uint32_t length,
                              uint32_t& outLength) = 0;
  // 17-24: channel counters
  virtual bool GetChlNgCounts(const ChlId& chl, uint32_t& count) = 0;
  virtual bool GetChlUseCounts(const ChlId& chl, uint32_t& count) = 0;
  virtual bool SetChlNgCounts(const ChlId& chl, uint32_t& newCount) = 0;
  virtual bool SetChlUseCounts(const ChlId& chl, uint32_t& newCount) = 0;
  virtual bool ResetChlNgCounts(const ChlId& chl) = 0;
  virtual bool ResetChlUseCounts(const ChlId& chl) = 0;
  virtual bool GetChlTestResultCount(const ChlId& chl, const uint64_t* from, const uint64_t* to,
                                     uint32_t& total, uint32_t& pass, uint32_t& ng,
                                     uint32_t& useCount, uint32_t& ngCount) = 0;
  virtual bool GetAllChlLastTest() = 0;
  // 25-38: test writers
  virtual bool SaveTest(const ChlId& chl, const VYK90::ChlMapInfoS& range,
                        const VYK90::TestInfo& test, const void* unused,
                        const VYK90::ByteBlock& steps, bool provisional, bool replace) = 0;
  virtual bool SaveTestUpdate(const ChlId& chl, const VYK90::ChlMapInfoS& range,
                              const VYK90::TestInfo& test, const void* unused,
                              const VYK90::ByteBlock& steps, bool provisional, bool replace) = 0;
  virtual bool SaveTestMemory(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                              const void* unused4, bool provisional, bool replace) = 0;
  virtual bool UpdateTestID(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                            const VYK90::ChlBarcodeS& barcodes, const void* unused5,
                            bool synchronise) = 0;
  virtual bool UpdateTestIDChlMove(const ChlId& chl, const VYK90::TestInfo& test,
                                   uint32_t oldTestId) = 0;
  virtual bool UpdateTestIDUpdate(const ChlId& chl, const void* unused2,
                                  const VYK90::TestInfo& test, const void* unused4,
                                  bool synchronise) = 0;
  virtual bool UpdateTestIDMemory(const ChlId& chl, const void* unused2,
                                  const VYK90::TestInfo& test, const void* unused4,
                                  bool synchronise) = 0;
  virtual bool UpdatebackUpdateTest(const ChlId& chl, uint32_t testId) = 0;
  virtual bool UpdateTestResult(const ChlId& chl, uint32_t testId, uint32_t ngCode) = 0;
  virtual bool UpdateTestInfoAndStepInfo(const ChlId& chl, uint32_t testId,
                                         const VYK90::TestInfo& test, const VYK90::ByteBlock& steps,
                                         bool backupUpdate) = 0;
  virtual bool UpdateTestChlImage(const ChlId& chl, uint32_t testId,
                                  const VYK90::ByteBlock& image) = 0;
  virtual bool UpdateBackupTestChlImage(const ChlId& chl, uint32_t testId,
                                        const VYK90::ByteBlock& image) = 0;
  virtual bool SetChlStatus(const std::vector<VYK90::ChlInfoS>& channels) = 0;
  virtual bool AlterTestAuxChlMap(uint32_t midNuid, uint32_t unitNuid, uint8_t unitId,
                                  uint8_t phyChlId, uint32_t testId, uint64_t bgnTime,
                                  const std::vector<VYK90::ChlInfoS>& auxChannels) = 0;
  // 39-67: test readers and searches
  virtual bool GetTest_ChlInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, uint8_t* buf,
                               uint32_t length, uint32_t& outLength) = 0;
  virtual uint32_t GetTest_StepCount(const ChlId& chl, uint32_t testId) = 0;
  virtual uint64_t GetDFRealTotalSize(const ChlId& chl, uint32_t testId, uint32_t maxDataSn,
                                      uint64_t endTime) = 0;
  virtual bool GetStepChlImg_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                      bool& complete, VYK90::TestInfo& test,
                                      VYK90::ByteBlock& steps, VYK90::ByteBlock& image) = 0;
  virtual bool GetChlImg_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, bool& read,
                                  VYK90::TestInfo& test, VYK90::ByteBlock& image) = 0;
  virtual bool GetTest_OnlyTestDataSN(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                      bool& complete, uint32_t& dataSn, uint64_t& endTime) = 0;
  virtual bool GetTest_TestDataSN(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                  bool& complete, uint32_t& dataSn, uint64_t& endTime) = 0;
  virtual bool GetTest_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                bool& complete, VYK90::TestInfo& test, uint8_t* stepBuf,
                                uint32_t stepLength, uint32_t& stepOutLength) = 0;  // 46
  virtual bool GetTest_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                bool& complete, VYK90::TestInfo& test,
                                VYK90::ByteBlock& steps) = 0;  // 47
  virtual bool GetTest_DFDataLen(const ChlId& chl, uint32_t testId, uint32_t& recordLength) = 0;
  virtual bool CheckStepInfoCanUpdate_ByTestID(const ChlId& chl, uint32_t testId, uint32_t unused3,
                                               uint32_t unused4, bool& canUpdate) = 0;
  virtual bool GetTest_OnlyTestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                    bool& complete, VYK90::TestInfo& test) = 0;
  virtual bool GetTest_TestInfoAll(const ChlId& chl, uint32_t lowestTestId,
                                   std::vector<VYK90::TestInfo>** out) = 0;  // 51
  virtual bool GetTest_TestInfoAll(const ChlId& chl, uint8_t* buf, uint32_t length,
                                   uint32_t lowestTestId, uint32_t& outLength) = 0;  // 52
  virtual bool GetTest_TestInfoAll(const ChlId& chl, uint8_t* testBuf, uint8_t* stepBuf,
                                   uint32_t length, uint32_t aboveTestId, uint32_t& testOutLength,
                                   uint32_t& stepOutLength) = 0;  // 53
  virtual bool GetTest_Barcode(const ChlId& chl, uint32_t testId, uint64_t startTime, uint8_t* buf,
                               uint32_t length, uint32_t& outLength) = 0;
  virtual bool SearchTestByBarcode(const std::vector<uint32_t>& devices, const char* barcode,
                                   uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                   uint8_t* buf, int32_t room, int32_t& outLength) = 0;
  virtual bool SearchTestByBarcode2(const char* barcode, uint8_t* buf, int32_t room,
                                    int32_t& outLength) = 0;
  virtual bool SearchTestByBarcode3(const char* barcode, std::vector<VYK90::ChlIdentity>& out) = 0;
  virtual bool SearchTestByBarcode4(const char* barcode, std::vector<VYK90::TestInfo>& out) = 0;
  virtual bool SearchTestByDescription(const char* description,
                                       std::vector<std::string>& barcodes) = 0;
  virtual bool SearchTestByStepName(const std::vector<uint32_t>& devices, const char* text,
                                    uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                    uint8_t* buf, int32_t room, int32_t& outLength) = 0;
  virtual bool SearchTestByBatch(const std::vector<uint32_t>& devices, const char* text,
                                 uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                 uint8_t* buf, int32_t room, int32_t& outLength) = 0;
  virtual bool GetDevByBatch(const char* batch, uint8_t* buf, uint32_t length,
                             uint32_t& outLength) = 0;
  virtual bool SearchTestByCreator(const std::vector<uint32_t>& devices, const char* text,
                                   uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                   uint8_t* buf, int32_t room, int32_t& outLength) = 0;
  virtual bool SearchTestByBatteryModel(const std::vector<uint32_t>& devices, const char* text,
                                        uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                        uint8_t* buf, int32_t room, int32_t& outLength) = 0;
  virtual bool SearchTestByTime(uint64_t from, uint64_t to, uint8_t* buf, uint32_t length,
                                uint32_t& outLength) = 0;
  virtual bool GetChlByBatch(const char* batch, uint8_t* buf, uint32_t length,
                             uint32_t& outLength) = 0;
  virtual bool Reserved67(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = 0;
  // 68-77: detail data, device logs, moves, upgrades
  virtual bool SaveDF(const VYK90::ChlDFList& batch, uint64_t saveTimeUs, bool force) = 0;
  virtual bool SaveDevLog(const std::vector<VYK90::LogRecordS>& entries) = 0;
  virtual bool SaveChlMove(const VYK90::ChlTestRef& source, const VYK90::ChlTestRef& destination,
                           uint32_t sourceDataSn, uint32_t remote) = 0;
  virtual bool SaveUpgradeDev(const VYK90::MidInfoS& mid, const VYK90::UnitInfoS& unit,
                              bool isMid) = 0;
  virtual bool GetData_UpgradeDev(uint8_t* buf, uint32_t length, uint8_t kind, uint32_t midNuid,
                                  uint32_t unitNuid, uint32_t unused6, uint32_t& outLength) = 0;
  virtual bool GetData_ChlMove(const VYK90::ChlIdentity& chl,
                               std::vector<VYK90::ChlIdentity>& sources,
                               std::vector<VYK90::ChlIdentity>& destinations,
                               std::vector<uint32_t>& dataSns, uint8_t& moved, uint32_t& count) = 0;
  virtual bool ChlHasMoveTo(const VYK90::ChlIdentity& chl, VYK90::ChlIdentity& from) = 0;
  virtual bool GetDataLen_DF(const ChlId& chl, uint32_t testId, uint64_t& length) = 0;
  virtual bool GetDataLen_DF_memory(const ChlId& chl, uint32_t testId, uint64_t& length) = 0;
  virtual bool Reserved77() = 0;
  // 78-99: channel state, detail and comprehensive data, recent tests
  virtual bool SaveChlStateAndChlLastData(const std::vector<VYK90::ChlInfoS>& channels) = 0;
  virtual bool GetChlDFBlockCache(const ChlId& chl, VYK90::ChlPos& out) = 0;
  virtual bool GetData_ChlLastState() = 0;
  virtual bool GetData_DFTable(const ChlId& chl, uint32_t testId, std::vector<std::string>& names,
                               uint32_t& count) = 0;
  virtual bool GetData_DFTable_memory(const ChlId& chl, uint32_t testId,
                                      std::vector<std::string>& names, uint32_t& count) = 0;
  virtual bool GetData_DF(const ChlId& chl, uint32_t testId, const std::vector<std::string>& tables,
                          uint64_t startByte, uint64_t wanted, uint32_t recordLength, uint8_t* buf,
                          uint64_t& outLength, uint32_t unused9, uint32_t step) = 0;
  virtual bool GetData_DFByTime(const ChlId& chl, uint32_t testId,
                                const std::vector<std::string>& tables, uint64_t startByte,
                                uint64_t from, uint64_t to, uint64_t wanted, uint32_t recordLength,
                                uint8_t* buf, uint64_t& outLength, char* nextTable,
                                uint32_t step) = 0;
  virtual bool GetData_DevLogByCnd(const ChlId& chl, uint32_t testId, uint64_t from, uint64_t to,
                                   uint32_t position, uint32_t lowerRow, uint8_t* buf,
                                   uint64_t size, uint32_t kind, uint32_t unused,
                                   uint32_t& tablesRead, uint64_t& outLength) = 0;
  virtual bool GetData_DevLog(const ChlId& chl, uint64_t from, uint64_t to, uint32_t testMask,
                              uint32_t lowerDataSn, uint8_t* buf, uint64_t size,
                              uint64_t& outLength, uint32_t& nextDataSn) = 0;
  virtual bool GetData_ChlStatus(const ChlId& chl, uint32_t testId, uint8_t* buf, uint32_t size,
                                 uint32_t& outLength) = 0;
  virtual bool Reserved88() = 0;
  virtual bool Reserved89() = 0;
  virtual bool GetDataLen_Composite(const ChlId& chl, uint32_t testKey, uint32_t kind,
                                    uint64_t& count) = 0;
  virtual bool GetData_Composite(const ChlId& chl, uint32_t testKey, uint64_t startSn,
                                 uint32_t count, uint32_t kind,
                                 std::vector<VYK90::ChlPos>** out) = 0;  // 91
  virtual bool GetData_Composite(const ChlId& chl, uint32_t testKey, uint64_t startSn,
                                 uint64_t size, uint32_t kind, uint8_t* buf, uint64_t& length,
                                 uint64_t& lastSn) = 0;  // 92
  virtual bool GetData_CompositeDesc(const ChlId& chl, uint32_t testKey, uint64_t upperSn,
                                     uint64_t size, uint32_t kind, uint8_t* buf,
                                     uint64_t& outLength, uint64_t& lastSn) = 0;
  virtual bool Reserved94() = 0;
  virtual bool Reserved95() = 0;
  virtual bool GetChlRecentTest(const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                                uint64_t& startTime, uint64_t& endTime, bool& found) = 0;
  virtual bool GetChlLast2TestImage(const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                                    uint64_t& startTime, uint64_t& endTime, bool& found,
                                    bool& hasImage) = 0;
  virtual bool GetChlRecentLast2Test(const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                                     uint64_t& startTime, uint64_t& endTime, bool& found) = 0;
  virtual bool GetChlRecentLastCanContinueTest(const ChlId& chl, VYK90::TestInfo& test,
                                               uint32_t lowestDataSn, const uint64_t* fromTime,
                                               const uint64_t* toTime, bool& found,
                                               bool& hasImage) = 0;
  // 100-130: client data, timer, searches, configuration, upkeep
  virtual uint32_t GetClientData(const ChlId& chl) = 0;
  virtual uint32_t RemoveClientData(uint32_t midNuid) = 0;
  virtual void OnTimer() = 0;
  virtual bool GetDFBufStatus(uint64_t& saveRate, uint32_t& poolSize, uint32_t& freeCount) = 0;
  virtual bool QueryTestByCnd(const QueryCnd& conditions, std::vector<QueryResult>** out) = 0;
  virtual bool QueryTestByCndLike(const QueryCnd& conditions, uint8_t* buf, uint64_t capacity,
                                  uint64_t& used, uint32_t first, bool& more) = 0;
  virtual bool ModifyBarcode(const std::vector<VYK90::ChlBarcodeS>& barcodes,
                             const std::vector<VYK90::ChlTestRef>& tests,
                             const std::vector<uint64_t>& bgnTimes, uint32_t unused4) = 0;
  virtual bool SaveChlStatusToDB(const VYK90::ChlSubS& status) = 0;
  virtual bool SaveUsrCnfg(const char* user, const CfgGroupMap& items) = 0;
  virtual bool GetUsrCnfg(uint8_t* buf, uint32_t length, uint32_t& outLength) = 0;
  virtual bool DelMidAndUnitToHistroyTable(const std::vector<VYK90::MidInfoS>& mids,
                                           const std::vector<VYK90::UnitInfoS>& units) = 0;
  // 111: the per-unit tables of a middle machine (its units and their channels).
  virtual bool CreateChlDataTable(const VYK90::MidInfoS& mid) = 0;
  virtual bool SaveChlLastDF(const std::vector<VYK90::ChlInfoS>& channels) = 0;
  virtual bool GetChlDFCacheInfo(const ChlId& chl, VYK90::ChlPos& out) = 0;
  virtual bool GetData_ChlLastDFDataFromSQL(const ChlId& chl, uint32_t testId,
                                            VYK90::DfFixed9022& record) = 0;
  virtual bool GetData_ChlLastDFDataFromDFBlob(const ChlId& chl, uint32_t testId,
                                               VYK90::DfFixed9022& record) = 0;
  virtual bool Reserved116() = 0;
  virtual bool Reserved117() = 0;
  virtual bool GetData_ChlLastDF() = 0;
  virtual bool DelHistoryTestFinishedByDelExe(uint64_t from, uint64_t to,
                                              const VYK90::ChlIdentity& chl,
                                              std::vector<std::string>** tables) = 0;
  virtual bool DelHistoryTestFinished(uint64_t from, uint64_t to, const VYK90::ChlIdentity& chl,
                                      std::vector<std::string>** tables) = 0;
  virtual bool OptimizeTable(const char* table) = 0;
  virtual bool AddOptimizeTableName(const std::vector<std::string>& tables) = 0;
  virtual bool CallOptimizeTable() = 0;
  virtual bool GetChlDFCache(const ChlId& chl) = 0;
  virtual bool SaveCustomDevName(uint32_t devId, const char* customName, const char* userName) = 0;
  virtual bool GetCustomDevName(uint32_t devId, char* buf, uint32_t size, uint32_t& outLength) = 0;
  virtual bool DelCustomDevName(uint32_t devId) = 0;
  virtual bool GetHistoryTestFinished(uint64_t from, uint64_t to, uint8_t* buf, uint32_t size,
                                      uint32_t& outLength, uint32_t& startIndex,
                                      bool& lastPage) = 0;
  virtual bool GetHistoryTestFinishedByDevID(uint64_t from, uint64_t to, uint32_t midDevId,
                                             uint8_t* buf, uint32_t size, uint32_t& outLength,
                                             uint32_t& startIndex, bool& lastPage) = 0;
  virtual bool FlushDBMemFragmentAndMemBuf() = 0;
  // 131-137: users and groups
  virtual bool AddUserGroup(VYK90::UserInfo& user) = 0;
  virtual bool DelUserGroup(uint32_t groupId) = 0;
  virtual bool AddUserInfo(VYK90::UserInfo& user) = 0;
  virtual bool DelUserInfo(uint32_t userId) = 0;
  virtual bool GetUserInfo(VYK90::UserInfo& user) = 0;
  virtual bool GetUserInfoFromUserGroup(uint32_t groupId, uint8_t* buf, uint32_t size,
                                        uint32_t& outLength) = 0;
  virtual bool GetUserGroupInfo(uint8_t* buf, uint32_t size, uint32_t& outLength) = 0;
  // 138-176: service upkeep, backup, calibration, restore, configuration, messages, steps
  virtual bool InitDBTableCache(bool rebuild) = 0;
  virtual bool GetAllUnitTestID() = 0;
  virtual bool GetUnitMaxTestID(uint32_t unitNuid, uint32_t& testId) = 0;
  virtual bool SetUnitMaxTestID(uint32_t unitNuid, uint32_t testId) = 0;
  virtual bool SaveChlBackupTestInfo(const VYK90::ChlBackupTestInfo& row) = 0;
  virtual bool GetChlBackupMaxTestInfo(VYK90::ChlBackupTestInfo& row) = 0;
  virtual bool GetChlBackupTestInfo(uint32_t unitNuid, uint8_t phyChlId, uint64_t from, uint64_t to,
                                    uint8_t* buf, uint32_t length,
                                    uint32_t& outLength) = 0;  // 144
  virtual bool GetChlBackupTestInfo(uint32_t unitNuid, uint8_t phyChlId, uint32_t testId,
                                    uint8_t* buf, uint32_t length,
                                    uint32_t& outLength) = 0;  // 145
  virtual bool SaveChlCaliData(uint32_t unitNuid, uint8_t phyChlId, uint8_t mode,
                               const uint8_t* data, uint32_t length) = 0;
  virtual bool GetChlCaliData(uint32_t unitNuid, uint8_t phyChlId, uint8_t mode, uint64_t* times16,
                              uint8_t* buf, uint32_t length, uint32_t& outLength) = 0;
  virtual bool GetChlCaliInfo(const ChlId& chl, uint8_t mode, uint64_t from, uint64_t to,
                              uint8_t* buf, uint32_t length, uint32_t& outLength) = 0;
  virtual bool SaveDFFromBackup(const ChlId& chl, const uint8_t* rows, uint32_t length) = 0;
  virtual bool SaveCompDataFromBackup(const ChlId& chl, const uint8_t* rows, uint32_t length) = 0;
  virtual bool SaveTestInfoChlImgFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                            const VYK90::ByteBlock& image) = 0;
  virtual bool SaveTestInfoFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                      const VYK90::ByteBlock& steps,
                                      const VYK90::ChlBarcodeS& barcodes) = 0;
  virtual bool SaveChlMoveFromBackup(const std::vector<VYK90::ChlTestRef>& moves) = 0;
  virtual bool SaveChlMapFromBackup(const std::vector<VYK90::ChlInfoS>& maps) = 0;
  virtual bool SaveDevLogFromBackup(const std::vector<VYK90::LogRecordS>& entries) = 0;
  virtual bool SaveDBVer(uint32_t version, const std::string& versionText,
                         uint32_t& serviceNuid) = 0;
  virtual bool UpdateSrvcDBVer(uint32_t version, const std::string& serviceName,
                               uint32_t serviceNuid) = 0;
  virtual bool GetSrvc_NuidName(std::vector<std::string>** out) = 0;
  virtual bool SaveUserAlarmInfo(uint32_t userId, uint32_t periodHours, const uint32_t* codes,
                                 uint32_t lengthBytes) = 0;
  virtual bool GetUserAlarmInfo(uint32_t userId, uint32_t& periodHours, uint8_t* buf, uint32_t size,
                                uint32_t& outLength) = 0;
  virtual bool SaveCfgInfo() = 0;
  virtual bool GetCfgInfo(const char* groupStr, const char* user, uint8_t* buf, uint32_t length,
                          uint32_t& outLength) = 0;
  virtual bool SaveMsgInfo(const VYK90::MsgInfo& message) = 0;
  virtual bool GetMsgInfo(uint32_t msgId, uint8_t* buf, uint32_t length, uint32_t& outLength) = 0;
  virtual bool GetSubMsgInfo(uint32_t msgId, uint32_t subId, uint8_t* buf, uint32_t length,
                             uint32_t& outLength) = 0;
  virtual bool GetMsgInfoAll(uint8_t* buf, uint32_t length, uint32_t& outLength) = 0;
  virtual bool SaveStartBackupTest(const VYK90::TestInfo& test, const VYK90::NewStepInfo& steps,
                                   const VYK90::ChlBarcodeS& barcodes) = 0;
  virtual bool GetStartBackupTestInfo(std::vector<VYK90::TestInfo>& tests) = 0;
  virtual int32_t CheckTestRepairTest(const ChlId& chl, uint32_t testId, bool& needsRepair,
                                      uint8_t* buf, uint32_t room, uint32_t& outLength) = 0;
  virtual uint32_t GetDFDataSize(const ChlId& chl, uint32_t testId, const char* table) = 0;
  virtual uint32_t GetOneDFDataSize(const ChlId& chl, uint32_t testId) = 0;
  virtual bool GetStepExcuteInfo(const ChlId& chl, uint32_t testId, uint8_t* buf,
                                 uint32_t& outLength) = 0;
  virtual bool GetTestReserved1_Data(const ChlId& chl, uint32_t testId, uint8_t* buf,
                                     uint32_t& outLength) = 0;
  virtual bool GetStepInfo(const ChlId& chl, uint32_t testId, uint8_t* buf, uint32_t& length) = 0;
  virtual uint32_t GetTestDFRecordLen(const ChlId& chl, uint32_t testId) = 0;
  virtual bool CheckStartBackTest(const std::vector<VYK90::TestInfo>& in,
                                  std::vector<VYK90::TestInfo>& out) = 0;
  // 177-182: release of the lists the library returned
  virtual void ReleaseList177(std::vector<VYK90::ChlPos>** list) = 0;
  virtual void ReleaseList178(std::vector<std::string>** list) = 0;
  virtual void ReleaseList179(std::vector<VYK90::ChlIdentity>** list) = 0;
  virtual void ReleaseList180(std::vector<VYK90::TestInfo>** list) = 0;
  virtual void ReleaseList181(std::vector<VYK90::UnitInfoS>** list) = 0;
  virtual void ReleaseList182(std::vector<QueryResult>** list) = 0;
  // 183: slot 78 with the state and last detail records of one channel (copied, never kept).
  virtual bool SaveChlStateAndChlLastData(const ChlId& chl, const VYK90::ChlPos& state,
                                          const VYK90::ChlPos& last) = 0;
  // 184: slot 146 with the whole channel, the calibration time (microseconds) and the sixteen
  // range times (cc 1-4, dc 1-4, cv 1-4, dv 1-4).
  virtual bool SaveChlCaliData(const ChlId& chl, uint32_t mode, uint64_t caliTimeUs,
                               const uint64_t* rangeTimes16, const uint8_t* data,
                               uint32_t length) = 0;
  // 185: stores configuration definitions and the user's values (slot 161 carries no items).
  virtual bool SaveCfgInfo(const CCnfgItemSet& items, const char* user) = 0;
  // 186: device-log entries by conditions, as slot 85, with the two outputs a caller pages by:
  // whether every table was read (1) and the row number of the last entry written.
  virtual bool GetData_DevLogByCnd(const ChlId& chl, uint32_t testId, uint64_t from, uint64_t to,
                                   uint32_t position, uint32_t lowerRow, uint8_t* buf,
                                   uint64_t size, uint32_t kind, uint32_t unused,
                                   uint32_t& tablesRead, uint64_t& outLength, uint32_t& allRead,
                                   uint32_t& lastRow) = 0;
  // 187: gives back a list of slot 91 with the data blocks hung on its records (slot 177 frees
  // the list only).
  virtual void ReleaseCompositeList(std::vector<VYK90::ChlPos>** list) = 0;
  // 188: the tests stored at backup start of a channel up to a highest test id, each as its test
  // information, step list and barcode block (slot 168 carries neither the channel nor a buffer).
  virtual bool GetStartBackupTestInfo(uint32_t highestTestId, const ChlId& chl, uint8_t* buf,
                                      uint32_t length, uint32_t& outLength) = 0;
  // 189: slot 65 with its filter: device id 0 lists every table's 50 newest tests; a device id
  // narrows to it (100 per table), with a unit id to that unit (1,000), with a channel to that
  // channel (1,500), with a test id to that test.
  virtual bool SearchTestByTime(const VYK90::ChlIdentity& filter, uint64_t from, uint64_t to,
                                uint8_t* buf, uint32_t length, uint32_t& outLength) = 0;
  // 190: slot 152 with the backup's reset-step record and the channel's barcode record.
  virtual bool SaveTestInfoFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                      const VYK90::ResetStepRecord& reset,
                                      const VYK90::ByteBlock& steps,
                                      const VYK90::ChlBarcodeS& barcodes) = 0;
  // 191: slot 151 with the reset step, the steps, the channel image and the barcode record.
  virtual bool SaveTestInfoChlImgFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                            uint8_t resetStep, const VYK90::ByteBlock& steps,
                                            VYK90::ByteBlock image,
                                            const VYK90::ChlBarcodeS& barcodes) = 0;
  // 192: slot 149 with the channel, the test, the record length and the serial-number range.
  virtual bool SaveDFFromBackup(const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId,
                                uint32_t testId, const uint8_t* data, uint32_t length,
                                uint32_t recordLength, uint32_t snMin, uint32_t snMax) = 0;
  // 193: slot 150 with the channel, the test and the record length.
  virtual bool SaveCompDataFromBackup(const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId,
                                      uint32_t testId, const uint8_t* data, uint32_t length,
                                      uint32_t recordLength) = 0;
  // 194: slot 153 with the start, source and destination tests of one move.
  virtual bool SaveChlMoveFromBackup(const VYK90::ChlTestRef& start, uint32_t check,
                                     const VYK90::ChlTestRef& source, uint32_t sourceSn,
                                     const VYK90::ChlTestRef& destination) = 0;
  // 195: slot 154 with the main channel's test.
  virtual bool SaveChlMapFromBackup(const VYK90::ChlTestRef& main,
                                    const std::vector<VYK90::ChlInfoS>& aux) = 0;
  // 196: slot 14 with one unit and its ranges as the backup holds it.
  virtual bool SaveUnitInfoRngFromBackup(VYK90::ChlMapInfoS unit) = 0;
  // 197: slot 176 with the channel's start-backup list (in) and the missing entries (out).
  virtual bool CheckStartBackTest(const VYK90::StartBackupChlList& in,
                                  VYK90::StartBackupChlList& out) = 0;
};

namespace DOVREL {

// Creates one service object and stores its interface in *out: 0, or -1 (and null) when it could
// not be allocated.
DOVREL_API int Dovrel_Init(IDovrel** out);
// Deletes the object that *object holds (through slot 0) and sets *object to null; a null
// variable is left alone. Always 0.
DOVREL_API int Dovrel_Exit(IDovrel** object);
// Does nothing. Always 0.
DOVREL_API int Dovrel_Exit();

}  // namespace DOVREL
