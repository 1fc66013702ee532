// Every slot of IDovrel called once, in slot order, through the exported entry of libDovrel.so on
// the test server (client mode 2, as the program binds the library), with arguments a host could
// pass: a main channel of a test that the schema does not hold, buffers with room, empty lists and
// fresh records. The slots answer what they answer (a refusal of the mode or an empty result is
// fine); none may say that it is not built, which the library's log, read back, shows.
#include <gtest/gtest.h>
#include <mysql.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "records/barcode.h"
#include "records/chl_info.h"
#include "records/data_record.h"
#include "records/log_record.h"
#include "records/step_info.h"
#include "records/test_info.h"
#include "records/unit_info.h"
#include "config/cnfg_item.h"
#include "dblib/core/i_dovrel.h"
#include "dblib/core/restore_records.h"
#include "dblib/support/byte_block.h"
#include "dblib/support/cnfg_item_set.h"
#include "dblib/support/query_records.h"
#include "dblib/support/records.h"
#include "tests/foundation/test_env.h"
#include "tests/support/library_log_text.h"

namespace {

using ChlId = IDovrel::ChlId;
using CfgGroupMap = IDovrel::CfgGroupMap;

constexpr const char* kSlotsVersionText = "9.1.4.5.20210916.R5";
constexpr uint32_t kSlotsClientMode = 2;
// kMid and kUnit go into chl, into ofChannel and straight into the slots that take bare ids, so
// all those calls speak of one device and unit. Change them here, not at a single call.
constexpr uint32_t kMid = 0x01020304;
constexpr uint32_t kUnit = 0x0a0b0c0d;
// Serves both as the size of buf and text and as the capacity told to the slots. Keep the two tied
// to this one constant: a stated capacity above the real size would let a slot write past the
// vector.
constexpr uint32_t kRoom = 65536;
// Tied to the record length 40 that slots 192 and 193 receive as a literal: 400 / 40 = 10 whole
// records. Another value here should stay a multiple of 40.
constexpr uint32_t kRows = 400;  // ten 40-byte detail records
constexpr uint64_t kFrom = 1700000000000000ull;
// Derived from kFrom so that the window cannot turn out empty or reversed: 1700000000000000 +
// 3600000000 = 1700003600000000. The ull suffix keeps the sum in 64 bits.
constexpr uint64_t kTo = kFrom + 3600000000ull;

// Runs one statement over a short-lived connection, apart from the library's own. The test needs
// it both before Init, when the library has no connection yet, and after the object is deleted. It
// returns false for a failed connect and for a failed statement alike, without the reason.
bool RunOnServer(const testenv::DbSettings& db, const std::string& sql)
{
  MYSQL* h = mysql_init(nullptr);
  // The null after the password means that no default schema is chosen, which is what lets this
  // connection create a schema that does not exist yet. The && keeps the statement from being sent
  // when the connect failed; mysql_query gives 0 on success.
  const bool ok = mysql_real_connect(h, db.host.c_str(), db.user.c_str(), db.password.c_str(),
                                     nullptr, db.port, nullptr, 0) &&
                  mysql_query(h, sql.c_str()) == 0;
  // Reached on success and on failure, so the handle is given back either way. The result is
  // already held in ok, because the handle cannot be asked anything after this.
  mysql_close(h);
  return ok;
}

// Calls slots 5 to 197 (3 and 4 are the caller's Init and UnInit).
void CallEverySlot(IDovrel* p)
{
  // The one channel that nearly all calls share. Slots that take a unit and a channel number
  // instead of chl get kUnit and 3, the same values as here, so they address the same channel.
  VYK90::ChlTestIdS chl;
  VYK90::SetChl(chl, 0x81, 9, kMid, kUnit, 1, 3, 0, 0, 0);
  // Both identities stay as initialised; nothing copies chl into them. Slots that take ident, such
  // as 73, 74, 119, 120 and 189, are therefore asked about a blank identity and not about the
  // channel above.
  VYK90::ChlIdentity ident{};
  VYK90::ChlIdentity identOut{};
  // One output buffer for the whole run: each slot may overwrite what an earlier one left, and no
  // content is looked at afterwards. A check on a result would have to come directly after its
  // call, or use a buffer of its own.
  std::vector<uint8_t> buf(kRoom);
  // Input bytes for the slots that save calibration or backup data. The vector starts as zeros,
  // and only one byte of it is set below.
  std::vector<uint8_t> rows(kRows);
  std::vector<char> text(kRoom);
  // Passed as a bare pointer with no length, and in slots 23 and 99 twice in the same call, so the
  // two results may land on each other. That does no harm here because the values are never read.
  std::array<uint64_t, 16> times{};
  std::array<uint32_t, 1> codes{};
  // The scalars from here to flag are set once and never reset between calls. Where a slot takes
  // one by reference, its result is what the next slot finds there, so a call should not be
  // assumed to start from 0.
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  uint8_t u8 = 0;
  int32_t i32 = 0;
  bool flag = false;
  // From here on, value-initialised arguments, one variable per type. The prefix tells the role:
  // "in" for what is handed over, "out" for what a slot may fill, "returned" for a pointer whose
  // address is passed so that the slot can supply a list.
  CCnfgItemSet inCCnfgItemSet{};
  CfgGroupMap inCfgGroupMap{};
  QueryCnd inQueryCnd{};
  VYK90::ByteBlock inByteBlock{};
  VYK90::ByteBlock outByteBlock{};
  VYK90::ChlBackupTestInfo inChlBackupTestInfo{};
  VYK90::ChlBackupTestInfo outChlBackupTestInfo{};
  VYK90::ChlBarcodeS inChlBarcodeS{};
  VYK90::ChlDFList inChlDFList{};
  VYK90::ChlMapInfoS inChlMapInfoS{};
  VYK90::ChlPos inChlPos{};
  VYK90::ChlPos outChlPos{};
  VYK90::ChlSubS inChlSubS{};
  VYK90::ChlTestRef inChlTestRef{};
  VYK90::DfFixed9022 outDfFixed9022{};
  VYK90::MidInfoS inMidInfoS{};
  VYK90::MsgInfo inMsgInfo{};
  VYK90::NewStepInfo inNewStepInfo{};
  VYK90::ResetStepRecord inResetStepRecord{};
  VYK90::SrvcInfo inSrvcInfo{};
  VYK90::StartBackupChlList inStartBackupChlList{};
  VYK90::StartBackupChlList outStartBackupChlList{};
  VYK90::TestInfo inTestInfo{};
  VYK90::TestInfo outTestInfo{};
  VYK90::UnitInfoS inUnitInfoS{};
  VYK90::UserInfo outUserInfo{};
  std::string inString{};
  // The returned pointers start as null, so a release slot never meets an uninitialised one even
  // if the query before it refused and set nothing. Lists obtained this way go back through the
  // library's release slots 177 to 182 and 187; the test never deletes one itself.
  std::vector<QueryResult>* returnedQueryResults = nullptr;
  std::vector<VYK90::ChlBarcodeS> inChlBarcodeSs{};
  std::vector<VYK90::ChlIdentity> outChlIdentitys{};
  // No query here is given this pointer. Its only use is slot 179, which is thus called with the
  // address of a null list.
  std::vector<VYK90::ChlIdentity>* returnedChlIdentitys = nullptr;
  std::vector<VYK90::ChlInfoS> inChlInfoSs{};
  std::vector<VYK90::ChlPos>* returnedChlPoss = nullptr;
  std::vector<VYK90::ChlTestRef> inChlTestRefs{};
  std::vector<VYK90::LogRecordS> inLogRecordSs{};
  std::vector<VYK90::MidInfoS> inMidInfoSs{};
  std::vector<VYK90::TestInfo> inTestInfos{};
  std::vector<VYK90::TestInfo> outTestInfos{};
  std::vector<VYK90::TestInfo>* returnedTestInfos = nullptr;
  std::vector<VYK90::UnitInfoS> inUnitInfoSs{};
  std::vector<VYK90::UnitInfoS>* returnedUnitInfoSs = nullptr;
  // Stays empty for the whole run. Slots 83 and 84 get this list and not outStrings, which slots
  // 81 and 82 were given, so nothing found by those two is passed on to the data reads.
  std::vector<std::string> inStrings{};
  std::vector<std::string> outStrings{};
  std::vector<std::string>* returnedStrings = nullptr;
  std::vector<uint32_t> inUint32_ts{};
  std::vector<uint32_t> outUint32_ts{};
  std::vector<uint64_t> inUint64_ts{};

  // The tests and records the original forms of the restore and check slots carry: one test of
  // the channel, and detail records of that test.
  VYK90::TestInfo ofChannel{};
  // These fields are copied from chl, not written out again, so that the entry still belongs to
  // the channel if the SetChl arguments change.
  ofChannel.mid_type = chl.DevType;
  ofChannel.mid_nuid = kMid;
  ofChannel.unit_nuid = kUnit;
  ofChannel.unit_id = chl.UnitID;
  ofChannel.chl_phyid = chl.PhyChlID;
  // The same 7 is the literal test number in the calls below and the value put into rows[4]. All
  // of them have to change together, or the calls no longer speak of one test.
  ofChannel.test_id = 7;
  // Makes inTestInfos the one list of tests with an entry; slot 176 is its only user. The single
  // record inTestInfo is a separate variable and stays blank.
  inTestInfos.push_back(ofChannel);
  // Sets one byte at offset 4 of the first 40-byte record. The records after it, whose matching
  // bytes are 44, 84 and so on, keep 0. One byte is enough because 7 is below 256 and the bytes
  // around it are already zero.
  rows[4] = 7;  // the first record's test id

  // From here each call's trailing number is its slot, and the calls run in that order. Return
  // values are dropped on purpose, since a refusal counts as an answer; a slot fails the test by
  // crashing or by what it writes to the log. Several names are overloaded, so the argument list
  // alone decides which slot is reached.
  p->GetDBConnect();                                                                      // 5
  p->IsDBConnected();                                                                     // 6
  p->SetSrvcInfo(inSrvcInfo);                                                             // 7
  p->GetDevMidInfoS(nullptr, 1, buf.data(), kRoom, u32);                                  // 8
  p->GetMidInfoSAll(1, kMid, buf.data(), kRoom, u32);                                     // 9
  p->GetUnitInfo(kMid, kUnit, &returnedUnitInfoSs);                                       // 10
  p->GetUnitInfoS(kMid, kUnit, buf.data(), kRoom, u32);                                   // 11
  p->GetUnitInfoSAll(kMid, kUnit, buf.data(), kRoom, u32);                                // 12
  p->GetUnitInfoByNuid(kUnit, buf.data(), kRoom, u32);                                    // 13
  p->SaveUnitInfoRngFromBackup(inUnitInfoSs);                                             // 14
  p->GetChlInfoS(kUnit, 3, buf.data(), kRoom, u32);                                       // 15
  p->GetChlInfoSAll(kUnit, 3, buf.data(), kRoom, u32);                                    // 16
  p->GetChlNgCounts(chl, u32);                                                            // 17
  p->GetChlUseCounts(chl, u32);                                                           // 18
  // The counters are read by 17 and 18, written here and by slot 20, then reset by 21 and 22. The
  // value written is whatever u32 holds at this point, not a chosen number.
  p->SetChlNgCounts(chl, u32);                                                            // 19
  p->SetChlUseCounts(chl, u32);                                                           // 20
  p->ResetChlNgCounts(chl);                                                               // 21
  p->ResetChlUseCounts(chl);                                                              // 22
  // One u32 stands for all five trailing results, so at most the last one written survives. Give
  // each its own variable before checking any of them.
  p->GetChlTestResultCount(chl, times.data(), times.data(), u32, u32, u32, u32, u32);     // 23
  p->GetAllChlLastTest();                                                                 // 24
  // The saving and updating slots start here. They get the blank inTestInfo, not ofChannel, so the
  // record itself does not name the channel; only chl does.
  p->SaveTest(chl, inChlMapInfoS, inTestInfo, nullptr, inByteBlock, false, false);        // 25
  p->SaveTestUpdate(chl, inChlMapInfoS, inTestInfo, nullptr, inByteBlock, false, false);  // 26
  p->SaveTestMemory(chl, nullptr, inTestInfo, nullptr, false, false);                     // 27
  p->UpdateTestID(chl, nullptr, inTestInfo, inChlBarcodeS, nullptr, false);               // 28
  p->UpdateTestIDChlMove(chl, inTestInfo, 7);                                             // 29
  p->UpdateTestIDUpdate(chl, nullptr, inTestInfo, nullptr, false);                        // 30
  p->UpdateTestIDMemory(chl, nullptr, inTestInfo, nullptr, false);                        // 31
  p->UpdatebackUpdateTest(chl, 7);                                                        // 32
  p->UpdateTestResult(chl, 7, 1);                                                         // 33
  p->UpdateTestInfoAndStepInfo(chl, 7, inTestInfo, inByteBlock, false);                   // 34
  p->UpdateTestChlImage(chl, 7, inByteBlock);                                             // 35
  p->UpdateBackupTestChlImage(chl, 7, inByteBlock);                                       // 36
  p->SetChlStatus(inChlInfoSs);                                                           // 37
  p->AlterTestAuxChlMap(kMid, kUnit, 1, 3, 7, 1, inChlInfoSs);                            // 38
  p->GetTest_ChlInfo(chl, 7, 1, buf.data(), kRoom, u32);                                  // 39
  p->GetTest_StepCount(chl, 7);                                                           // 40
  p->GetDFRealTotalSize(chl, 7, 1, 1);                                                    // 41
  p->GetStepChlImg_TestInfo(chl, 7, 1, flag, outTestInfo, outByteBlock, outByteBlock);    // 42
  p->GetChlImg_TestInfo(chl, 7, 1, flag, outTestInfo, outByteBlock);                      // 43
  p->GetTest_OnlyTestDataSN(chl, 7, 1, flag, u32, u64);                                   // 44
  p->GetTest_TestDataSN(chl, 7, 1, flag, u32, u64);                                       // 45
  // Slots 46 and 47 share a name. The raw pointer with its capacity and length selects this one;
  // the ByteBlock in the next call selects the other.
  p->GetTest_TestInfo(chl, 7, 1, flag, outTestInfo, buf.data(), kRoom, u32);              // 46
  p->GetTest_TestInfo(chl, 7, 1, flag, outTestInfo, outByteBlock);                        // 47
  p->GetTest_DFDataLen(chl, 7, u32);                                                      // 48
  p->CheckStepInfoCanUpdate_ByTestID(chl, 7, 1, 1, flag);                                 // 49
  p->GetTest_OnlyTestInfo(chl, 7, 1, flag, outTestInfo);                                  // 50
  // Three forms of one name: 51 hands back a list through the pointer, which slot 180 releases
  // later, 52 fills one buffer, and 53 takes two, both pointed at buf here.
  p->GetTest_TestInfoAll(chl, 7, &returnedTestInfos);                                     // 51
  p->GetTest_TestInfoAll(chl, buf.data(), kRoom, 7, u32);                                 // 52
  p->GetTest_TestInfoAll(chl, buf.data(), buf.data(), kRoom, 7, u32, u32);                // 53
  p->GetTest_Barcode(chl, 7, 1, buf.data(), kRoom, u32);                                  // 54
  // The searches with an id list get an empty one, the shared time window and a signed i32 as the
  // last argument, where most buffer slots take u32. outStrings is not cleared between them.
  p->SearchTestByBarcode(inUint32_ts, "BC-1", kFrom, kTo, outStrings, buf.data(), kRoom,
                         i32);                                                                // 55
  p->SearchTestByBarcode2("BC-1", buf.data(), kRoom, i32);                                    // 56
  p->SearchTestByBarcode3("BC-1", outChlIdentitys);                                           // 57
  p->SearchTestByBarcode4("BC-1", outTestInfos);                                              // 58
  p->SearchTestByDescription("x", outStrings);                                                // 59
  p->SearchTestByStepName(inUint32_ts, "x", kFrom, kTo, outStrings, buf.data(), kRoom, i32);  // 60
  p->SearchTestByBatch(inUint32_ts, "x", kFrom, kTo, outStrings, buf.data(), kRoom, i32);     // 61
  p->GetDevByBatch("B-1", buf.data(), kRoom, u32);                                            // 62
  p->SearchTestByCreator(inUint32_ts, "x", kFrom, kTo, outStrings, buf.data(), kRoom, i32);   // 63
  p->SearchTestByBatteryModel(inUint32_ts, "x", kFrom, kTo, outStrings, buf.data(), kRoom,
                              i32);                                                    // 64
  p->SearchTestByTime(kFrom, kTo, buf.data(), kRoom, u32);                             // 65
  p->GetChlByBatch("B-1", buf.data(), kRoom, u32);                                     // 66
  // Reserved slots are called as well, because they hold a place in the slot order and could log a
  // complaint like any other. This one takes seven arguments; 77, 88, 89, 94, 95, 116 and 117 take
  // none.
  p->Reserved67(0, 0, 0, 0, 0, 0, 0);                                                  // 67
  p->SaveDF(inChlDFList, 1, false);                                                    // 68
  p->SaveDevLog(inLogRecordSs);                                                        // 69
  p->SaveChlMove(inChlTestRef, inChlTestRef, 1, 1);                                    // 70
  p->SaveUpgradeDev(inMidInfoS, inUnitInfoS, false);                                   // 71
  p->GetData_UpgradeDev(buf.data(), kRoom, 170, kMid, kUnit, 1, u32);                  // 72
  p->GetData_ChlMove(ident, outChlIdentitys, outChlIdentitys, outUint32_ts, u8, u32);  // 73
  p->ChlHasMoveTo(ident, identOut);                                                    // 74
  p->GetDataLen_DF(chl, 7, u64);                                                       // 75
  p->GetDataLen_DF_memory(chl, 7, u64);                                                // 76
  p->Reserved77();                                                                     // 77
  p->SaveChlStateAndChlLastData(inChlInfoSs);                                          // 78
  p->GetChlDFBlockCache(chl, outChlPos);                                               // 79
  p->GetData_ChlLastState();                                                           // 80
  p->GetData_DFTable(chl, 7, outStrings, u32);                                         // 81
  p->GetData_DFTable_memory(chl, 7, outStrings, u32);                                  // 82
  // Neither this call nor slot 84 is passed kRoom, so the library is not told how large buf is.
  // Whoever raises the numbers in these calls has to make sure that kRoom still covers what comes
  // back.
  p->GetData_DF(chl, 7, inStrings, 1, 1, 40, buf.data(), u64, 1, 1);                   // 83
  p->GetData_DFByTime(chl, 7, inStrings, 1, kFrom, kTo, 1, 40, buf.data(), u64, text.data(),
                      1);                                                                 // 84
  p->GetData_DevLogByCnd(chl, 7, kFrom, kTo, 1, 1, buf.data(), kRoom, 170, 1, u32, u64);  // 85
  p->GetData_DevLog(chl, kFrom, kTo, 1, 1, buf.data(), kRoom, u64, u32);                  // 86
  p->GetData_ChlStatus(chl, 7, buf.data(), kRoom, u32);                                   // 87
  p->Reserved88();                                                                        // 88
  p->Reserved89();                                                                        // 89
  p->GetDataLen_Composite(chl, 7, 170, u64);                                              // 90
  // The pointer form of the composite read; the list it may supply is what slots 177 and 187 are
  // later given. The next call, with the same name, writes into buf instead.
  p->GetData_Composite(chl, 7, 0, 1, 170, &returnedChlPoss);                              // 91
  p->GetData_Composite(chl, 7, 0, kRoom, 170, buf.data(), u64, u64);                      // 92
  p->GetData_CompositeDesc(chl, 7, 1, kRoom, 170, buf.data(), u64, u64);                  // 93
  p->Reserved94();                                                                        // 94
  p->Reserved95();                                                                        // 95
  p->GetChlRecentTest(chl, u32, u32, u64, u64, flag);                                     // 96
  p->GetChlLast2TestImage(chl, u32, u32, u64, u64, flag, flag);                           // 97
  p->GetChlRecentLast2Test(chl, u32, u32, u64, u64, flag);                                // 98
  p->GetChlRecentLastCanContinueTest(chl, outTestInfo, 1, times.data(), times.data(), flag,
                                     flag);                                            // 99
  p->GetClientData(chl);                                                               // 100
  p->RemoveClientData(kMid);                                                           // 101
  p->OnTimer();                                                                        // 102
  p->GetDFBufStatus(u64, u32, u32);                                                    // 103
  // The result is a list supplied by the library, given back at slot 182. The query condition is
  // the blank inQueryCnd.
  p->QueryTestByCnd(inQueryCnd, &returnedQueryResults);                                // 104
  p->QueryTestByCndLike(inQueryCnd, buf.data(), kRoom, u64, 1, flag);                  // 105
  p->ModifyBarcode(inChlBarcodeSs, inChlTestRefs, inUint64_ts, 1);                     // 106
  p->SaveChlStatusToDB(inChlSubS);                                                     // 107
  p->SaveUsrCnfg("123", inCfgGroupMap);                                                // 108
  p->GetUsrCnfg(buf.data(), kRoom, u32);                                               // 109
  // Both lists are empty, so the call names no device or unit to move to the history.
  p->DelMidAndUnitToHistroyTable(inMidInfoSs, inUnitInfoSs);                           // 110
  p->CreateChlDataTable(inMidInfoS);                                                   // 111
  p->SaveChlLastDF(inChlInfoSs);                                                       // 112
  p->GetChlDFCacheInfo(chl, outChlPos);                                                // 113
  p->GetData_ChlLastDFDataFromSQL(chl, 7, outDfFixed9022);                             // 114
  p->GetData_ChlLastDFDataFromDFBlob(chl, 7, outDfFixed9022);                          // 115
  p->Reserved116();                                                                    // 116
  p->Reserved117();                                                                    // 117
  p->GetData_ChlLastDF();                                                              // 118
  // This slot and the next delete by time range. They are harmless to other data because Init was
  // given a schema that this test created for itself; do not point CallEverySlot at a shared one.
  p->DelHistoryTestFinishedByDelExe(kFrom, kTo, ident, &returnedStrings);              // 119
  p->DelHistoryTestFinished(kFrom, kTo, ident, &returnedStrings);                      // 120
  p->OptimizeTable("vyk902_chl");                                                      // 121
  // inStrings is empty, so no table name is added before slot 123 runs the optimisation. The table
  // named directly in slot 121 is a separate request.
  p->AddOptimizeTableName(inStrings);                                                  // 122
  p->CallOptimizeTable();                                                              // 123
  p->GetChlDFCache(chl);                                                               // 124
  // Slots 125 to 127 save, read and delete under the same number 1, so the read comes while the
  // name can still be there and the delete has something to remove.
  p->SaveCustomDevName(1, "x", "x");                                                   // 125
  p->GetCustomDevName(1, text.data(), kRoom, u32);                                     // 126
  p->DelCustomDevName(1);                                                              // 127
  p->GetHistoryTestFinished(kFrom, kTo, buf.data(), kRoom, u32, u32, flag);            // 128
  p->GetHistoryTestFinishedByDevID(kFrom, kTo, 1, buf.data(), kRoom, u32, u32, flag);  // 129
  p->FlushDBMemFragmentAndMemBuf();                                                    // 130
  p->AddUserGroup(outUserInfo);                                                        // 131
  p->DelUserGroup(1);                                                                  // 132
  p->AddUserInfo(outUserInfo);                                                         // 133
  p->DelUserInfo(1);                                                                   // 134
  p->GetUserInfo(outUserInfo);                                                         // 135
  p->GetUserInfoFromUserGroup(1, buf.data(), kRoom, u32);                              // 136
  p->GetUserGroupInfo(buf.data(), kRoom, u32);                                         // 137
  p->InitDBTableCache(false);                                                          // 138
  p->GetAllUnitTestID();                                                               // 139
  p->GetUnitMaxTestID(kUnit, u32);                                                     // 140
  p->SetUnitMaxTestID(kUnit, 7);                                                       // 141
  p->SaveChlBackupTestInfo(inChlBackupTestInfo);                                       // 142
  p->GetChlBackupMaxTestInfo(outChlBackupTestInfo);                                    // 143
  p->GetChlBackupTestInfo(kUnit, 3, kFrom, kTo, buf.data(), kRoom, u32);               // 144
  p->GetChlBackupTestInfo(kUnit, 3, 7, buf.data(), kRoom, u32);                        // 145
  // Slots 146 to 148 all pass the same 2 for the same channel, so the two reads ask for what was
  // just saved. rows serves as plain bytes here; its record layout matters only to the
  // detail-record slots.
  p->SaveChlCaliData(kUnit, 3, 2, rows.data(), kRows);                                 // 146
  p->GetChlCaliData(kUnit, 3, 2, times.data(), buf.data(), kRoom, u32);                // 147
  p->GetChlCaliInfo(chl, 2, kFrom, kTo, buf.data(), kRoom, u32);                       // 148
  // The call passes no test number beside chl and the rows. The 7 is present only inside the data,
  // in rows[4], unlike slot 192, which gets it as an argument.
  p->SaveDFFromBackup(chl, rows.data(), kRows);                                        // 149
  p->SaveCompDataFromBackup(chl, rows.data(), kRows);                                  // 150
  p->SaveTestInfoChlImgFromBackup(chl, inTestInfo, inByteBlock);                       // 151
  p->SaveTestInfoFromBackup(chl, inTestInfo, inByteBlock, inChlBarcodeS);              // 152
  p->SaveChlMoveFromBackup(inChlTestRefs);                                             // 153
  p->SaveChlMapFromBackup(inChlInfoSs);                                                // 154
  p->SaveDevLogFromBackup(inLogRecordSs);                                              // 155
  p->SaveDBVer(1, inString, u32);                                                      // 156
  p->UpdateSrvcDBVer(1, inString, 1);                                                  // 157
  p->GetSrvc_NuidName(&returnedStrings);                                               // 158
  // The 4 equals the size of codes in bytes: one uint32_t. Resize the two together.
  p->SaveUserAlarmInfo(1, 1, codes.data(), 4);                                         // 159
  p->GetUserAlarmInfo(1, u32, buf.data(), kRoom, u32);                                 // 160
  p->SaveCfgInfo();                                                                    // 161
  p->GetCfgInfo("Server", "123", buf.data(), kRoom, u32);                              // 162
  p->SaveMsgInfo(inMsgInfo);                                                           // 163
  p->GetMsgInfo(1, buf.data(), kRoom, u32);                                            // 164
  p->GetSubMsgInfo(1, 1, buf.data(), kRoom, u32);                                      // 165
  p->GetMsgInfoAll(buf.data(), kRoom, u32);                                            // 166
  p->SaveStartBackupTest(inTestInfo, inNewStepInfo, inChlBarcodeS);                    // 167
  p->GetStartBackupTestInfo(outTestInfos);                                             // 168
  p->CheckTestRepairTest(chl, 7, flag, buf.data(), kRoom, u32);                        // 169
  p->GetDFDataSize(chl, 7, "vyk902_chl");                                              // 170
  p->GetOneDFDataSize(chl, 7);                                                         // 171
  p->GetStepExcuteInfo(chl, 7, buf.data(), u32);                                       // 172
  p->GetTestReserved1_Data(chl, 7, buf.data(), u32);                                   // 173
  p->GetStepInfo(chl, 7, buf.data(), u32);                                             // 174
  p->GetTestDFRecordLen(chl, 7);                                                       // 175
  // The only call given a list of tests that is not empty: the entry is ofChannel, test 7 of this
  // channel. The form in slot 197 gets blank records instead.
  p->CheckStartBackTest(inTestInfos, outTestInfos);                                    // 176
  // The release slots come after every query that may have supplied a list. Each takes the address
  // of the caller's pointer, not the pointer itself. Moving one above its query would leave that
  // list unreleased.
  p->ReleaseList177(&returnedChlPoss);                                                 // 177
  p->ReleaseList178(&returnedStrings);                                                 // 178
  p->ReleaseList179(&returnedChlIdentitys);                                            // 179
  p->ReleaseList180(&returnedTestInfos);                                               // 180
  p->ReleaseList181(&returnedUnitInfoSs);                                              // 181
  p->ReleaseList182(&returnedQueryResults);                                            // 182
  // From here to 197 every slot except 187 is an overload of a name called earlier, for example
  // 183 of 78 and 197 of 176. Changing the arguments can quietly select the earlier slot, which
  // would then run twice while this one is never reached.
  p->SaveChlStateAndChlLastData(chl, inChlPos, inChlPos);                              // 183
  p->SaveChlCaliData(chl, 2, 1, times.data(), rows.data(), kRows);                     // 184
  p->SaveCfgInfo(inCCnfgItemSet, "123");                                               // 185
  p->GetData_DevLogByCnd(chl, 7, kFrom, kTo, 1, 1, buf.data(), kRoom, 170, 1, u32, u64, u32,
                         u32);                                                                // 186
  p->ReleaseCompositeList(&returnedChlPoss);                                                  // 187
  p->GetStartBackupTestInfo(7, chl, buf.data(), kRoom, u32);                                  // 188
  p->SearchTestByTime(ident, kFrom, kTo, buf.data(), kRoom, u32);                             // 189
  p->SaveTestInfoFromBackup(chl, inTestInfo, inResetStepRecord, inByteBlock, inChlBarcodeS);  // 190
  p->SaveTestInfoChlImgFromBackup(chl, inTestInfo, 1, inByteBlock, inByteBlock,
                                  inChlBarcodeS);                            // 191
  // The longer form of slot 149: unit, channel number and test are stated in the call, and 40 is
  // the record length, so 400 bytes are 10 records. Slot 193 gets the same values for the
  // composite data.
  p->SaveDFFromBackup(chl, kUnit, 3, 7, rows.data(), kRows, 40, 1, 1);       // 192
  p->SaveCompDataFromBackup(chl, kUnit, 3, 7, rows.data(), kRows, 40);       // 193
  p->SaveChlMoveFromBackup(inChlTestRef, 1, inChlTestRef, 1, inChlTestRef);  // 194
  p->SaveChlMapFromBackup(inChlTestRef, inChlInfoSs);                        // 195
  p->SaveUnitInfoRngFromBackup(inChlMapInfoS);                               // 196
  p->CheckStartBackTest(inStartBackupChlList, outStartBackupChlList);        // 197
}

// Takes one library object through its whole life: a schema of its own, the object, Init, all
// slots, UnInit, delete. The verdict comes afterwards from the log text. Steps the rest depends on
// use ASSERT and stop the test; the later ones use EXPECT, so that the clean-up still runs after a
// failure.
TEST(DovrelSlots, EverySlotAnswersThroughTheExportedEntry)
{
  const testenv::DbSettings db;
  // Without a configured server the test is reported as skipped, not failed, and nothing has been
  // created by then.
  if (db.host.empty())
    GTEST_SKIP() << "KETRIN_TEST_DB_HOST is not set: no test database";
  // The process id keeps runs in separate processes apart on one server: process 4321 works in
  // ketrin_slots4321. The prefix differs from the binding test's, so the two do not meet even
  // within one process.
  const std::string schema = "ketrin_slots" + std::to_string(getpid());
  ASSERT_TRUE(RunOnServer(db, "CREATE DATABASE " + schema + " CHARACTER SET latin1"));

  IDovrel* p = nullptr;
  ASSERT_EQ(DOVREL::Dovrel_Init(&p), 0);
  // Init answers 1 on success. It has to be an ASSERT: going on after a refusal would call every
  // slot on an object that has no connection.
  ASSERT_EQ(p->Init(kSlotsVersionText, db.host.c_str(), db.user.c_str(), db.password.c_str(),
                    schema.c_str(), db.port, kSlotsClientMode),
            1);
  CallEverySlot(p);
  // Comes before the delete, because it is a call on the object. As an EXPECT, a false answer is
  // recorded while the delete, the log check and the DROP still take place.
  EXPECT_TRUE(p->UnInit());
  delete p;

  // Read only after UnInit and the delete, so that lines written while the library shuts down are
  // searched too.
  const std::string log = testsupport::LibraryLogText();
  // Guards the next check: find on an empty text returns npos, so without this line a run that
  // logged nothing would pass as if every slot were built.
  EXPECT_FALSE(log.empty()) << "the library wrote no log to read back";
  // Depends on the library's exact words. If the message for a missing slot is ever reworded, this
  // search has to follow, or it will match nothing and pass. On failure the whole log is printed,
  // which helps to find the slot.
  EXPECT_EQ(log.find("not built"), std::string::npos) << log;
  // Removes everything the saving slots may have written. It comes last, when the library's object
  // is gone, and uses a connection of its own.
  EXPECT_TRUE(RunOnServer(db, "DROP DATABASE " + schema));
}

}  // namespace
