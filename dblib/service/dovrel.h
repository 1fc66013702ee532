// CDovrel: the service object behind IDovrel, as DOVREL::Dovrel_Init hands it to a host.
//
// It owns one DovrelContext (dblib/core/dovrel_context.h), which holds what the operations share,
// and answers every slot of IDovrel by calling the operation that does the work with that
// context: the readers and searches of dblib/query, the writers, restores and checks of
// dblib/store, or the operations of dblib/core. A slot's mode check is part of its operation.
// Construction hands the context the parts of dblib/store (table upkeep, saver, test-end update);
// Init opens the context in the host's mode and UnInit closes it.
//
// Threads: as the context's: any host thread may call the slots; UnInit must not run
// concurrently with other slots of the same object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/i_dovrel.h"

// The trailing numbers count the slots from 3 to 197 without a gap. An override takes the place of
// its counterpart in IDovrel, so moving a line here does not move a slot. `override` also turns a
// changed parameter into a build error instead of a new method that no host calls. Overloads of
// one name can lie far apart, such as 146 and 184, so look for the second before changing the
// first. The context is the one data member; the slots keep no state beside it.
class CDovrel : public IDovrel {
public:
  CDovrel();
  ~CDovrel() override;

  // The context of the operations, for a host or test that sets its program folder, clock or
  // configuration user before Init, or reads its workers and counters.
  DovrelContext& Context() { return m_context; }
  // Lets the holder of a const CDovrel read the context without changing it. Like the form above,
  // it returns a reference into this object, which must not outlive it.
  const DovrelContext& Context() const { return m_context; }

  // ---- Start-up, connection and the service information
  int32_t Init(const char* version, const char* host, const char* user, const char* password,
               const char* database, uint32_t port, uint32_t mode) override;  // 3
  bool UnInit() override;                                                     // 4
  // The pointer comes from the context and is not the caller's to delete. Session settings made
  // through it stay in force for later statements on that connection: the tests lower
  // max_join_size this way and have to lift the limit again before counting works.
  CMainConnect* GetDBConnect() override;                                      // 5
  bool IsDBConnected() override;                                              // 6
  bool SetSrvcInfo(const VYK90::SrvcInfo& info) override;                     // 7

  // ---- Device tree
  bool GetDevMidInfoS(const void* service, uint32_t midDevId, uint8_t* buf, uint32_t length,
                      uint32_t& outLength) override;  // 8
  bool GetMidInfoSAll(uint32_t midDevId, uint32_t midNuid, uint8_t* buf, uint32_t length,
                      uint32_t& outLength) override;  // 9
  // Hands back a list through the address of the caller's pointer, and ReleaseList181 takes that
  // type back. The other readers of this group write into the caller's buffer and report a length,
  // so they leave nothing to release.
  bool GetUnitInfo(uint32_t midNuid, uint32_t unitNuid,
                   std::vector<VYK90::UnitInfoS>** out) override;  // 10
  bool GetUnitInfoS(uint32_t midNuid, uint32_t unitNuid, uint8_t* buf, uint32_t length,
                    uint32_t& outLength) override;  // 11
  bool GetUnitInfoSAll(uint32_t midNuid, uint32_t unitNuid, uint8_t* buf, uint32_t length,
                       uint32_t& outLength) override;  // 12
  bool GetUnitInfoByNuid(uint32_t unitNuid, uint8_t* buf, uint32_t length,
                         uint32_t& outLength) override;                                 // 13
  // Slot 196 has the same name and takes a single ChlMapInfoS by value; the type of the argument
  // decides between them.
  bool SaveUnitInfoRngFromBackup(const std::vector<VYK90::UnitInfoS>& units) override;  // 14
  bool GetChlInfoS(uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf, uint32_t length,
                   uint32_t& outLength) override;  // 15
  bool GetChlInfoSAll(uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf, uint32_t length,
                      uint32_t& outLength) override;  // 16

  // ---- Channel counters
  bool GetChlNgCounts(const ChlId& chl, uint32_t& count) override;      // 17
  // On false the count keeps the caller's value. For channel 9 of a unit, which is not a main
  // channel, the operation returns false and a preset 99 stays 99. Check the result before using
  // the number, because 0 is a valid count.
  bool GetChlUseCounts(const ChlId& chl, uint32_t& count) override;     // 18
  // `newCount` is a non-const reference here and in slot 20, so the caller needs a variable; a
  // literal such as 0 does not compile.
  bool SetChlNgCounts(const ChlId& chl, uint32_t& newCount) override;   // 19
  bool SetChlUseCounts(const ChlId& chl, uint32_t& newCount) override;  // 20
  bool ResetChlNgCounts(const ChlId& chl) override;                     // 21
  bool ResetChlUseCounts(const ChlId& chl) override;                    // 22
  // `ng` and `ngCount` are different tallies: for channel 1 of the tests' first unit, from T to T
  // + 10, the answer is total 1, pass 1, ng 0 and ngCount 2. A channel number such as 17 is
  // refused. When the server refuses the counting, the call returns false and total, pass and ng
  // keep what the caller put there.
  bool GetChlTestResultCount(const ChlId& chl, const uint64_t* from, const uint64_t* to,
                             uint32_t& total, uint32_t& pass, uint32_t& ng, uint32_t& useCount,
                             uint32_t& ngCount) override;  // 23
  bool GetAllChlLastTest() override;                       // 24

  // ---- Test rows
  bool SaveTest(const ChlId& chl, const VYK90::ChlMapInfoS& range, const VYK90::TestInfo& test,
                const void* unused, const VYK90::ByteBlock& steps, bool provisional,
                bool replace) override;  // 25
  // Has the parameters of SaveTest in the same order, so a call to the wrong one of the two
  // compiles. The bools at the end are as easy to exchange: `provisional` stands before `replace`.
  bool SaveTestUpdate(const ChlId& chl, const VYK90::ChlMapInfoS& range,
                      const VYK90::TestInfo& test, const void* unused,
                      const VYK90::ByteBlock& steps, bool provisional,
                      bool replace) override;  // 26
  // Unlike slots 25 and 26 it takes neither a range nor a step block.
  bool SaveTestMemory(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                      const void* unused4, bool provisional, bool replace) override;  // 27
  // Carries the channel's barcodes, which slots 30 and 31 leave out; apart from that the three
  // have the same parameters.
  bool UpdateTestID(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                    const VYK90::ChlBarcodeS& barcodes, const void* unused5,
                    bool synchronise) override;  // 28
  // The old id is passed beside `test` because a TestInfo has room for one test_id and this call
  // deals with two.
  bool UpdateTestIDChlMove(const ChlId& chl, const VYK90::TestInfo& test,
                           uint32_t oldTestId) override;  // 29
  bool UpdateTestIDUpdate(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                          const void* unused4, bool synchronise) override;  // 30
  bool UpdateTestIDMemory(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                          const void* unused4, bool synchronise) override;             // 31
  bool UpdatebackUpdateTest(const ChlId& chl, uint32_t testId) override;               // 32
  bool UpdateTestResult(const ChlId& chl, uint32_t testId, uint32_t ngCode) override;  // 33
  bool UpdateTestInfoAndStepInfo(const ChlId& chl, uint32_t testId, const VYK90::TestInfo& test,
                                 const VYK90::ByteBlock& steps, bool backupUpdate) override;  // 34
  bool UpdateTestChlImage(const ChlId& chl, uint32_t testId,
                          const VYK90::ByteBlock& image) override;  // 35
  bool UpdateBackupTestChlImage(const ChlId& chl, uint32_t testId,
                                const VYK90::ByteBlock& image) override;     // 36
  bool SetChlStatus(const std::vector<VYK90::ChlInfoS>& channels) override;  // 37
  // The channel is given as loose numbers instead of a ChlId. Integers convert silently, so a
  // swapped pair compiles, and a number above 255 loses its high bits in `unitId` or `phyChlId`:
  // 260 would arrive as 4.
  bool AlterTestAuxChlMap(uint32_t midNuid, uint32_t unitNuid, uint8_t unitId, uint8_t phyChlId,
                          uint32_t testId, uint64_t bgnTime,
                          const std::vector<VYK90::ChlInfoS>& auxChannels) override;  // 38

  // ---- Test readers and searches
  bool GetTest_ChlInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, uint8_t* buf,
                       uint32_t length, uint32_t& outLength) override;     // 39
  // This slot and the next return the number itself with no bool beside it, so the signature
  // offers no separate sign of a failed read.
  uint32_t GetTest_StepCount(const ChlId& chl, uint32_t testId) override;  // 40
  uint64_t GetDFRealTotalSize(const ChlId& chl, uint32_t testId, uint32_t maxDataSn,
                              uint64_t endTime) override;  // 41
  bool GetStepChlImg_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete,
                              VYK90::TestInfo& test, VYK90::ByteBlock& steps,
                              VYK90::ByteBlock& image) override;  // 42
  bool GetChlImg_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, bool& read,
                          VYK90::TestInfo& test, VYK90::ByteBlock& image) override;  // 43
  bool GetTest_OnlyTestDataSN(const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete,
                              uint32_t& dataSn, uint64_t& endTime) override;  // 44
  bool GetTest_TestDataSN(const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete,
                          uint32_t& dataSn, uint64_t& endTime) override;  // 45
  // Writes the steps into a raw buffer and therefore needs its size and reports a length; slot 47
  // fills a ByteBlock instead. Eight arguments against six tell the overloads apart.
  bool GetTest_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete,
                        VYK90::TestInfo& test, uint8_t* stepBuf, uint32_t stepLength,
                        uint32_t& stepOutLength) override;  // 46
  bool GetTest_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete,
                        VYK90::TestInfo& test, VYK90::ByteBlock& steps) override;              // 47
  bool GetTest_DFDataLen(const ChlId& chl, uint32_t testId, uint32_t& recordLength) override;  // 48
  bool CheckStepInfoCanUpdate_ByTestID(const ChlId& chl, uint32_t testId, uint32_t unused3,
                                       uint32_t unused4, bool& canUpdate) override;  // 49
  bool GetTest_OnlyTestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete,
                            VYK90::TestInfo& test) override;  // 50
  // The first of three overloads. This one hands back a list, which goes to ReleaseList180, while
  // 52 and 53 write into the caller's buffers. The bound on the test id changes its place: second
  // here, fourth in 52 and fifth in 53.
  bool GetTest_TestInfoAll(const ChlId& chl, uint32_t lowestTestId,
                           std::vector<VYK90::TestInfo>** out) override;  // 51
  bool GetTest_TestInfoAll(const ChlId& chl, uint8_t* buf, uint32_t length, uint32_t lowestTestId,
                           uint32_t& outLength) override;  // 52
  // One `length` stands for both buffers, while the lengths used come back separately, so give
  // both buffers the same room.
  bool GetTest_TestInfoAll(const ChlId& chl, uint8_t* testBuf, uint8_t* stepBuf, uint32_t length,
                           uint32_t aboveTestId, uint32_t& testOutLength,
                           uint32_t& stepOutLength) override;  // 53
  bool GetTest_Barcode(const ChlId& chl, uint32_t testId, uint64_t startTime, uint8_t* buf,
                       uint32_t length, uint32_t& outLength) override;  // 54
  // An empty `devices` list sets no device limit, and an empty barcode lists what the period
  // holds. `texts` receives the barcodes in the order of the packed entries: the period from T to
  // T gives tests 101 and 301 with BC-101 and BC-301. `room` and `outLength` are signed here,
  // unlike the lengths of SearchTestByTime.
  bool SearchTestByBarcode(const std::vector<uint32_t>& devices, const char* barcode, uint64_t from,
                           uint64_t to, std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                           int32_t& outLength) override;  // 55
  // Compares the whole barcode and treats SQL wildcards as plain characters, so `BC-%` finds
  // nothing and gives a bare four-byte count. An empty barcode returns false, which differs from
  // slot 55.
  bool SearchTestByBarcode2(const char* barcode, uint8_t* buf, int32_t room,
                            int32_t& outLength) override;  // 56
  // Fills the caller's own vector, so there is nothing to release. The last table listed comes
  // first: PL-3, which tests 301 and 302 share, gives 302 at the front.
  bool SearchTestByBarcode3(const char* barcode,
                            std::vector<VYK90::ChlIdentity>& out) override;                    // 57
  bool SearchTestByBarcode4(const char* barcode, std::vector<VYK90::TestInfo>& out) override;  // 58
  // On success the list is replaced, and it ends up empty when the description has no barcode. On
  // failure it keeps the caller's old content, so read it only after a true result.
  bool SearchTestByDescription(const char* description,
                               std::vector<std::string>& barcodes) override;  // 59
  // The text is compared as data, whatever quotes or SQL words it holds. Without a match the call
  // succeeds with an `outLength` of 4.
  bool SearchTestByStepName(const std::vector<uint32_t>& devices, const char* text, uint64_t from,
                            uint64_t to, std::vector<std::string>& texts, uint8_t* buf,
                            int32_t room, int32_t& outLength) override;  // 60
  // The answer is a four-byte count and 40 bytes a test. A test that does not fit is left out
  // whole, and the count covers the entries written: with five matches and 123 bytes, two entries
  // fill 84 bytes and the result is still true. A `room` below 4 returns false.
  bool SearchTestByBatch(const std::vector<uint32_t>& devices, const char* text, uint64_t from,
                         uint64_t to, std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                         int32_t& outLength) override;  // 61
  // Needs 22 bytes even when no device matches the batch; with 21 it returns false. A matching
  // device adds 24 bytes, so one match gives 46.
  bool GetDevByBatch(const char* batch, uint8_t* buf, uint32_t length,
                     uint32_t& outLength) override;  // 62
  // `texts` receives the batches of the tests found, not the creators searched for: tests 301 and
  // 302 both give B3.
  bool SearchTestByCreator(const std::vector<uint32_t>& devices, const char* text, uint64_t from,
                           uint64_t to, std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                           int32_t& outLength) override;  // 63
  bool SearchTestByBatteryModel(const std::vector<uint32_t>& devices, const char* text,
                                uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                uint8_t* buf, int32_t room, int32_t& outLength) override;  // 64
  // Takes at most the newest 50 tests of a unit's table, newest first, and drops a test that the
  // running-test table repeats. With 62 tests in one unit and two in each of two others the answer
  // holds 54 entries, or 4 + 54 * 40 = 2164 bytes.
  bool SearchTestByTime(uint64_t from, uint64_t to, uint8_t* buf, uint32_t length,
                        uint32_t& outLength) override;  // 65
  // An unknown batch succeeds with the four-byte count alone, whereas an empty name returns false.
  // A session lost partway returns false too, so the tests of the tables read so far do not pass
  // for the whole answer. A table that the server merely refuses is passed over.
  bool GetChlByBatch(const char* batch, uint8_t* buf, uint32_t length,
                     uint32_t& outLength) override;  // 66
  // The one reserved slot that returns false; the others, such as 77 and 88, return true. None of
  // them does any work, so a caller that tests the result sees a failure here and success there.
  bool Reserved67(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override
  {
    return false;
  }  // 67

  // ---- Detail data, device logs, moves, upgrades
  bool SaveDF(const VYK90::ChlDFList& batch, uint64_t saveTimeUs, bool force) override;  // 68
  bool SaveDevLog(const std::vector<VYK90::LogRecordS>& entries) override;               // 69
  // Source and destination have the same type and stand side by side, so exchanging them compiles
  // and would describe the move backwards.
  bool SaveChlMove(const VYK90::ChlTestRef& source, const VYK90::ChlTestRef& destination,
                   uint32_t sourceDataSn, uint32_t remote) override;  // 70
  bool SaveUpgradeDev(const VYK90::MidInfoS& mid, const VYK90::UnitInfoS& unit,
                      bool isMid) override;  // 71
  bool GetData_UpgradeDev(uint8_t* buf, uint32_t length, uint8_t kind, uint32_t midNuid,
                          uint32_t unitNuid, uint32_t unused6, uint32_t& outLength) override;  // 72
  bool GetData_ChlMove(const VYK90::ChlIdentity& chl, std::vector<VYK90::ChlIdentity>& sources,
                       std::vector<VYK90::ChlIdentity>& destinations,
                       std::vector<uint32_t>& dataSns, uint8_t& moved,
                       uint32_t& count) override;                                           // 73
  bool ChlHasMoveTo(const VYK90::ChlIdentity& chl, VYK90::ChlIdentity& from) override;      // 74
  bool GetDataLen_DF(const ChlId& chl, uint32_t testId, uint64_t& length) override;         // 75
  // Differs from slot 75 by its name alone, as 82 does from 81. The compiler does not notice when
  // a caller mixes the two families in one read.
  bool GetDataLen_DF_memory(const ChlId& chl, uint32_t testId, uint64_t& length) override;  // 76
  bool Reserved77() override { return true; }                                               // 77

  // ---- Channel state, detail and comprehensive data, recent tests
  bool SaveChlStateAndChlLastData(const std::vector<VYK90::ChlInfoS>& channels) override;  // 78
  bool GetChlDFBlockCache(const ChlId& chl, VYK90::ChlPos& out) override;                  // 79
  bool GetData_ChlLastState() override;                                                    // 80
  // The names arrive in the vector type that slots 83 and 84 take as `tables`, so the list can be
  // handed on as it is.
  bool GetData_DFTable(const ChlId& chl, uint32_t testId, std::vector<std::string>& names,
                       uint32_t& count) override;  // 81
  bool GetData_DFTable_memory(const ChlId& chl, uint32_t testId, std::vector<std::string>& names,
                              uint32_t& count) override;  // 82
  // No parameter gives the size of `buf`, so the caller must make it large enough for what
  // `wanted` asks for. Offsets and lengths are 64-bit; an offset that the caller keeps in a
  // uint32_t wraps at 4 GiB.
  bool GetData_DF(const ChlId& chl, uint32_t testId, const std::vector<std::string>& tables,
                  uint64_t startByte, uint64_t wanted, uint32_t recordLength, uint8_t* buf,
                  uint64_t& outLength, uint32_t unused9, uint32_t step) override;  // 83
  // `nextTable` is a plain char pointer with no size beside it, so the caller has to provide an
  // array that holds a table name and its closing zero.
  bool GetData_DFByTime(const ChlId& chl, uint32_t testId, const std::vector<std::string>& tables,
                        uint64_t startByte, uint64_t from, uint64_t to, uint64_t wanted,
                        uint32_t recordLength, uint8_t* buf, uint64_t& outLength, char* nextTable,
                        uint32_t step) override;  // 84
  // Slot 186 is an overload with the same twelve parameters and two more outputs, `allRead` and
  // `lastRow`. A change to the shared parameters concerns both.
  bool GetData_DevLogByCnd(const ChlId& chl, uint32_t testId, uint64_t from, uint64_t to,
                           uint32_t position, uint32_t lowerRow, uint8_t* buf, uint64_t size,
                           uint32_t kind, uint32_t unused, uint32_t& tablesRead,
                           uint64_t& outLength) override;  // 85
  bool GetData_DevLog(const ChlId& chl, uint64_t from, uint64_t to, uint32_t testMask,
                      uint32_t lowerDataSn, uint8_t* buf, uint64_t size, uint64_t& outLength,
                      uint32_t& nextDataSn) override;  // 86
  bool GetData_ChlStatus(const ChlId& chl, uint32_t testId, uint8_t* buf, uint32_t size,
                         uint32_t& outLength) override;  // 87
  bool Reserved88() override { return true; }            // 88
  bool Reserved89() override { return true; }            // 89
  bool GetDataLen_Composite(const ChlId& chl, uint32_t testKey, uint32_t kind,
                            uint64_t& count) override;  // 90
  // Hands back a list whose type slots 177 and 187 accept. Overload 92 writes into the caller's
  // buffer instead, and its fourth argument is a 64-bit size where this one has a 32-bit count.
  bool GetData_Composite(const ChlId& chl, uint32_t testKey, uint64_t startSn, uint32_t count,
                         uint32_t kind, std::vector<VYK90::ChlPos>** out) override;  // 91
  bool GetData_Composite(const ChlId& chl, uint32_t testKey, uint64_t startSn, uint64_t size,
                         uint32_t kind, uint8_t* buf, uint64_t& length,
                         uint64_t& lastSn) override;  // 92
  // Its parameter types equal those of slot 92, but the third argument is an upper serial number
  // here and a start number there, a mix-up that still compiles.
  bool GetData_CompositeDesc(const ChlId& chl, uint32_t testKey, uint64_t upperSn, uint64_t size,
                             uint32_t kind, uint8_t* buf, uint64_t& outLength,
                             uint64_t& lastSn) override;  // 93
  bool Reserved94() override { return true; }             // 94
  bool Reserved95() override { return true; }             // 95
  // `found` comes beside the return value, so look at both before using the ids and times. Slot 98
  // has the same parameters, and 97 adds `hasImage`.
  bool GetChlRecentTest(const ChlId& chl, uint32_t& testId, uint32_t& dataSn, uint64_t& startTime,
                        uint64_t& endTime, bool& found) override;  // 96
  bool GetChlLast2TestImage(const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                            uint64_t& startTime, uint64_t& endTime, bool& found,
                            bool& hasImage) override;  // 97
  bool GetChlRecentLast2Test(const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                             uint64_t& startTime, uint64_t& endTime, bool& found) override;  // 98
  bool GetChlRecentLastCanContinueTest(const ChlId& chl, VYK90::TestInfo& test,
                                       uint32_t lowestDataSn, const uint64_t* fromTime,
                                       const uint64_t* toTime, bool& found,
                                       bool& hasImage) override;  // 99

  // ---- Client data, timer, searches, configuration, upkeep
  uint32_t GetClientData(const ChlId& chl) override;                                          // 100
  uint32_t RemoveClientData(uint32_t midNuid) override;                                       // 101
  void OnTimer() override;                                                                    // 102
  bool GetDFBufStatus(uint64_t& saveRate, uint32_t& poolSize, uint32_t& freeCount) override;  // 103
  bool QueryTestByCnd(const QueryCnd& conditions, std::vector<QueryResult>** out) override;   // 104
  // Writes into the caller's buffer, so unlike slot 104, whose list goes to ReleaseList182, it
  // leaves nothing to release. `first` goes in and `more` comes out, which lets a long answer be
  // fetched in parts.
  bool QueryTestByCndLike(const QueryCnd& conditions, uint8_t* buf, uint64_t capacity,
                          uint64_t& used, uint32_t first, bool& more) override;  // 105
  bool ModifyBarcode(const std::vector<VYK90::ChlBarcodeS>& barcodes,
                     const std::vector<VYK90::ChlTestRef>& tests,
                     const std::vector<uint64_t>& bgnTimes, uint32_t unused4) override;  // 106
  bool SaveChlStatusToDB(const VYK90::ChlSubS& status) override;                         // 107
  bool SaveUsrCnfg(const char* user, const CfgGroupMap& items) override;                 // 108
  bool GetUsrCnfg(uint8_t* buf, uint32_t length, uint32_t& outLength) override;          // 109
  bool DelMidAndUnitToHistroyTable(const std::vector<VYK90::MidInfoS>& mids,
                                   const std::vector<VYK90::UnitInfoS>& units) override;  // 110
  bool CreateChlDataTable(const VYK90::MidInfoS& mid) override;                           // 111
  bool SaveChlLastDF(const std::vector<VYK90::ChlInfoS>& channels) override;              // 112
  bool GetChlDFCacheInfo(const ChlId& chl, VYK90::ChlPos& out) override;                  // 113
  // Slot 115 takes the same parameters and fills the same record type, so the name in the call is
  // the only sign of which source is meant.
  bool GetData_ChlLastDFDataFromSQL(const ChlId& chl, uint32_t testId,
                                    VYK90::DfFixed9022& record) override;  // 114
  bool GetData_ChlLastDFDataFromDFBlob(const ChlId& chl, uint32_t testId,
                                       VYK90::DfFixed9022& record) override;  // 115
  bool Reserved116() override { return true; }                                // 116
  bool Reserved117() override { return true; }                                // 117
  bool GetData_ChlLastDF() override;                                          // 118
  // Slots 119 and 120 differ by name alone. Both hand back a list of strings that goes to
  // ReleaseList178.
  bool DelHistoryTestFinishedByDelExe(uint64_t from, uint64_t to, const VYK90::ChlIdentity& chl,
                                      std::vector<std::string>** tables) override;  // 119
  bool DelHistoryTestFinished(uint64_t from, uint64_t to, const VYK90::ChlIdentity& chl,
                              std::vector<std::string>** tables) override;     // 120
  bool OptimizeTable(const char* table) override;                              // 121
  // Hands over a list of names, while slot 121 takes a single one. Slot 123 takes no names, so it
  // has to work from what the context already holds.
  bool AddOptimizeTableName(const std::vector<std::string>& tables) override;  // 122
  bool CallOptimizeTable() override;                                           // 123
  bool GetChlDFCache(const ChlId& chl) override;                               // 124
  bool SaveCustomDevName(uint32_t devId, const char* customName,
                         const char* userName) override;  // 125
  bool GetCustomDevName(uint32_t devId, char* buf, uint32_t size,
                        uint32_t& outLength) override;  // 126
  bool DelCustomDevName(uint32_t devId) override;       // 127
  // `startIndex` is a non-const reference, so the call can change it. Keep it in one variable from
  // page to page instead of passing a fresh copy; slot 129 has the same arrangement with a device
  // id added.
  bool GetHistoryTestFinished(uint64_t from, uint64_t to, uint8_t* buf, uint32_t size,
                              uint32_t& outLength, uint32_t& startIndex,
                              bool& lastPage) override;  // 128
  bool GetHistoryTestFinishedByDevID(uint64_t from, uint64_t to, uint32_t midDevId, uint8_t* buf,
                                     uint32_t size, uint32_t& outLength, uint32_t& startIndex,
                                     bool& lastPage) override;  // 129
  bool FlushDBMemFragmentAndMemBuf() override;                  // 130

  // ---- Users and groups
  bool AddUserGroup(VYK90::UserInfo& user) override;  // 131
  bool DelUserGroup(uint32_t groupId) override;       // 132
  // Users and groups travel in the same UserInfo type, so passing a group to this slot compiles.
  // The reference is not const, and the caller's object can come back changed.
  bool AddUserInfo(VYK90::UserInfo& user) override;   // 133
  bool DelUserInfo(uint32_t userId) override;         // 134
  // The one argument is both question and answer: the caller fills in what identifies the user
  // before the call, and the record found comes back in the same object.
  bool GetUserInfo(VYK90::UserInfo& user) override;   // 135
  bool GetUserInfoFromUserGroup(uint32_t groupId, uint8_t* buf, uint32_t size,
                                uint32_t& outLength) override;                       // 136
  bool GetUserGroupInfo(uint8_t* buf, uint32_t size, uint32_t& outLength) override;  // 137

  // ---- Service upkeep, backup, calibration, restore, configuration, messages, steps
  bool InitDBTableCache(bool rebuild) override;                              // 138
  bool GetAllUnitTestID() override;                                          // 139
  bool GetUnitMaxTestID(uint32_t unitNuid, uint32_t& testId) override;       // 140
  bool SetUnitMaxTestID(uint32_t unitNuid, uint32_t testId) override;        // 141
  bool SaveChlBackupTestInfo(const VYK90::ChlBackupTestInfo& row) override;  // 142
  bool GetChlBackupMaxTestInfo(VYK90::ChlBackupTestInfo& row) override;      // 143
  // Chooses by period, while overload 145 chooses by one test id. The numbers convert to one
  // another, so the count of arguments, seven against six, is what separates the two.
  bool GetChlBackupTestInfo(uint32_t unitNuid, uint8_t phyChlId, uint64_t from, uint64_t to,
                            uint8_t* buf, uint32_t length, uint32_t& outLength) override;  // 144
  bool GetChlBackupTestInfo(uint32_t unitNuid, uint8_t phyChlId, uint32_t testId, uint8_t* buf,
                            uint32_t length, uint32_t& outLength) override;  // 145
  bool SaveChlCaliData(uint32_t unitNuid, uint8_t phyChlId, uint8_t mode, const uint8_t* data,
                       uint32_t length) override;  // 146
  bool GetChlCaliData(uint32_t unitNuid, uint8_t phyChlId, uint8_t mode, uint64_t* times16,
                      uint8_t* buf, uint32_t length, uint32_t& outLength) override;  // 147
  bool GetChlCaliInfo(const ChlId& chl, uint8_t mode, uint64_t from, uint64_t to, uint8_t* buf,
                      uint32_t length, uint32_t& outLength) override;                      // 148
  // The restore slots from here to 154 have second forms among the appended slots: 149 pairs with
  // 192, 150 with 193, 151 with 191, 152 with 190, 153 with 194 and 154 with 195.
  bool SaveDFFromBackup(const ChlId& chl, const uint8_t* rows, uint32_t length) override;  // 149
  bool SaveCompDataFromBackup(const ChlId& chl, const uint8_t* rows,
                              uint32_t length) override;  // 150
  bool SaveTestInfoChlImgFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                    const VYK90::ByteBlock& image) override;  // 151
  bool SaveTestInfoFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                              const VYK90::ByteBlock& steps,
                              const VYK90::ChlBarcodeS& barcodes) override;           // 152
  bool SaveChlMoveFromBackup(const std::vector<VYK90::ChlTestRef>& moves) override;   // 153
  bool SaveChlMapFromBackup(const std::vector<VYK90::ChlInfoS>& maps) override;       // 154
  bool SaveDevLogFromBackup(const std::vector<VYK90::LogRecordS>& entries) override;  // 155
  // `serviceNuid` is a non-const reference here and a plain value in slot 157, so this call can
  // give the caller a number and the next one can only read it.
  bool SaveDBVer(uint32_t version, const std::string& versionText,
                 uint32_t& serviceNuid) override;  // 156
  bool UpdateSrvcDBVer(uint32_t version, const std::string& serviceName,
                       uint32_t serviceNuid) override;             // 157
  bool GetSrvc_NuidName(std::vector<std::string>** out) override;  // 158
  // `lengthBytes` counts bytes, not codes: three uint32_t codes are 12, and passing 3 would
  // announce less than one code.
  bool SaveUserAlarmInfo(uint32_t userId, uint32_t periodHours, const uint32_t* codes,
                         uint32_t lengthBytes) override;  // 159
  bool GetUserAlarmInfo(uint32_t userId, uint32_t& periodHours, uint8_t* buf, uint32_t size,
                        uint32_t& outLength) override;  // 160
  // Takes no items, so it has to work from what the context holds; overload 185 is given an item
  // set and a user.
  bool SaveCfgInfo() override;                          // 161
  bool GetCfgInfo(const char* groupStr, const char* user, uint8_t* buf, uint32_t length,
                  uint32_t& outLength) override;             // 162
  bool SaveMsgInfo(const VYK90::MsgInfo& message) override;  // 163
  bool GetMsgInfo(uint32_t msgId, uint8_t* buf, uint32_t length,
                  uint32_t& outLength) override;  // 164
  bool GetSubMsgInfo(uint32_t msgId, uint32_t subId, uint8_t* buf, uint32_t length,
                     uint32_t& outLength) override;                                 // 165
  bool GetMsgInfoAll(uint8_t* buf, uint32_t length, uint32_t& outLength) override;  // 166
  bool SaveStartBackupTest(const VYK90::TestInfo& test, const VYK90::NewStepInfo& steps,
                           const VYK90::ChlBarcodeS& barcodes) override;      // 167
  // Fills the caller's vector. Overload 188 takes a highest test id and a channel and packs its
  // answer into a buffer.
  bool GetStartBackupTestInfo(std::vector<VYK90::TestInfo>& tests) override;  // 168
  // Returns an int32_t code, not a bool like its neighbours, and gives `needsRepair` separately,
  // so do not read the code as the verdict.
  int32_t CheckTestRepairTest(const ChlId& chl, uint32_t testId, bool& needsRepair, uint8_t* buf,
                              uint32_t room, uint32_t& outLength) override;               // 169
  uint32_t GetDFDataSize(const ChlId& chl, uint32_t testId, const char* table) override;  // 170
  uint32_t GetOneDFDataSize(const ChlId& chl, uint32_t testId) override;                  // 171
  bool GetStepExcuteInfo(const ChlId& chl, uint32_t testId, uint8_t* buf,
                         uint32_t& outLength) override;  // 172
  bool GetTestReserved1_Data(const ChlId& chl, uint32_t testId, uint8_t* buf,
                             uint32_t& outLength) override;  // 173
  bool GetStepInfo(const ChlId& chl, uint32_t testId, uint8_t* buf,
                   uint32_t& length) override;                              // 174
  uint32_t GetTestDFRecordLen(const ChlId& chl, uint32_t testId) override;  // 175
  bool CheckStartBackTest(const std::vector<VYK90::TestInfo>& in,
                          std::vector<VYK90::TestInfo>& out) override;  // 176

  // ---- Release of the lists the library returned
  void ReleaseList177(std::vector<VYK90::ChlPos>** list) override;       // 177
  // Takes back the string lists of slots 119, 120 and 158.
  void ReleaseList178(std::vector<std::string>** list) override;         // 178
  void ReleaseList179(std::vector<VYK90::ChlIdentity>** list) override;  // 179
  void ReleaseList180(std::vector<VYK90::TestInfo>** list) override;     // 180
  void ReleaseList181(std::vector<VYK90::UnitInfoS>** list) override;    // 181
  void ReleaseList182(std::vector<QueryResult>** list) override;         // 182

  // ---- Appended slots
  bool SaveChlStateAndChlLastData(const ChlId& chl, const VYK90::ChlPos& state,
                                  const VYK90::ChlPos& last) override;  // 183
  bool SaveChlCaliData(const ChlId& chl, uint32_t mode, uint64_t caliTimeUs,
                       const uint64_t* rangeTimes16, const uint8_t* data,
                       uint32_t length) override;                          // 184
  bool SaveCfgInfo(const CCnfgItemSet& items, const char* user) override;  // 185
  bool GetData_DevLogByCnd(const ChlId& chl, uint32_t testId, uint64_t from, uint64_t to,
                           uint32_t position, uint32_t lowerRow, uint8_t* buf, uint64_t size,
                           uint32_t kind, uint32_t unused, uint32_t& tablesRead,
                           uint64_t& outLength, uint32_t& allRead,
                           uint32_t& lastRow) override;                   // 186
  void ReleaseCompositeList(std::vector<VYK90::ChlPos>** list) override;  // 187
  bool GetStartBackupTestInfo(uint32_t highestTestId, const ChlId& chl, uint8_t* buf,
                              uint32_t length, uint32_t& outLength) override;  // 188
  // With device and unit set in the filter, the limit of 50 does not apply: a unit with 62 tests
  // gives 62 entries. Adding a channel and a test id narrows the answer to that one test. A period
  // that ends at 0 succeeds with the four-byte count alone.
  bool SearchTestByTime(const VYK90::ChlIdentity& filter, uint64_t from, uint64_t to, uint8_t* buf,
                        uint32_t length, uint32_t& outLength) override;  // 189
  bool SaveTestInfoFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                              const VYK90::ResetStepRecord& reset, const VYK90::ByteBlock& steps,
                              const VYK90::ChlBarcodeS& barcodes) override;  // 190
  // `image` is taken by value, while the step block is a const reference, so the operation
  // receives a ByteBlock object of its own.
  bool SaveTestInfoChlImgFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                    uint8_t resetStep, const VYK90::ByteBlock& steps,
                                    VYK90::ByteBlock image,
                                    const VYK90::ChlBarcodeS& barcodes) override;  // 191
  // Besides `chl`, the unit, channel and test id are passed as numbers of their own. Do not drop
  // either as a repeat of the other without reading the operation.
  bool SaveDFFromBackup(const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId, uint32_t testId,
                        const uint8_t* data, uint32_t length, uint32_t recordLength, uint32_t snMin,
                        uint32_t snMax) override;  // 192
  bool SaveCompDataFromBackup(const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId,
                              uint32_t testId, const uint8_t* data, uint32_t length,
                              uint32_t recordLength) override;  // 193
  // Three ChlTestRef arguments differ by position alone. `start` comes first here, whereas slot 70
  // begins with the source.
  bool SaveChlMoveFromBackup(const VYK90::ChlTestRef& start, uint32_t check,
                             const VYK90::ChlTestRef& source, uint32_t sourceSn,
                             const VYK90::ChlTestRef& destination) override;  // 194
  bool SaveChlMapFromBackup(const VYK90::ChlTestRef& main,
                            const std::vector<VYK90::ChlInfoS>& aux) override;  // 195
  bool SaveUnitInfoRngFromBackup(VYK90::ChlMapInfoS unit) override;             // 196
  bool CheckStartBackTest(const VYK90::StartBackupChlList& in,
                          VYK90::StartBackupChlList& out) override;  // 197

private:
  // Held by value, so it exists before the constructor's body hands it the parts, and it is
  // destroyed with this object.
  DovrelContext m_context;
};
