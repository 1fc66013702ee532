// The slots of IDovrel whose operations live in dblib/store.
#include "dblib/service/dovrel.h"
#include "dblib/store/chl_state_writers.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/store/original_forms.h"
#include "dblib/store/restore_writers.h"
#include "dblib/store/test_rows.h"
#include "dblib/support/byte_block.h"

// Like the other slots here, this puts m_context in front of the caller's arguments and returns
// the store's answer unchanged. newCount is written only when the count was raised and then read
// back; on false it keeps the caller's value. A false can also follow a raise whose read failed,
// so calling again may count twice.
bool CDovrel::SetChlNgCounts(const ChlId& chl, uint32_t& newCount)
{
  return DovrelStore::SetChlNgCounts(m_context, chl, newCount);
}

// Takes the same path as SetChlNgCounts, but on chl_usecounts. A NULL count is taken as 0, so the
// first call on such a row gives 1.
bool CDovrel::SetChlUseCounts(const ChlId& chl, uint32_t& newCount)
{
  return DovrelStore::SetChlUseCounts(m_context, chl, newCount);
}

// Unlike the raising call, this does not look at how many rows were hit, so a channel without a
// main-channel row is not reported by a false.
bool CDovrel::ResetChlNgCounts(const ChlId& chl)
{
  return DovrelStore::ResetChlNgCounts(m_context, chl);
}

// Zeroes chl_usecounts only; the other counter of the channel stays, so clearing both takes both
// calls.
bool CDovrel::ResetChlUseCounts(const ChlId& chl)
{
  return DovrelStore::ResetChlUseCounts(m_context, chl);
}

// The caller gets back a bool and no rows, as there is no output parameter.
bool CDovrel::GetAllChlLastTest()
{
  return DovrelStore::GetAllChlLastTest(m_context);
}

// provisional and replace are neighbouring bools, so a swapped pair would still compile; their
// order has to stay the same here, in the store and at the callers. The unused pointer is passed
// on as well.
bool CDovrel::SaveTest(const ChlId& chl, const VYK90::ChlMapInfoS& range,
                       const VYK90::TestInfo& test, const void* unused,
                       const VYK90::ByteBlock& steps, bool provisional, bool replace)
{
  return DovrelStore::SaveTest(m_context, chl, range, test, unused, steps, provisional, replace);
}

// Has the same parameter list as SaveTest, so the compiler cannot catch a call of the wrong one;
// the name alone picks the store operation.
bool CDovrel::SaveTestUpdate(const ChlId& chl, const VYK90::ChlMapInfoS& range,
                             const VYK90::TestInfo& test, const void* unused,
                             const VYK90::ByteBlock& steps, bool provisional, bool replace)
{
  return DovrelStore::SaveTestUpdate(m_context, chl, range, test, unused, steps, provisional,
                                     replace);
}

// Takes neither a range nor a step block, unlike SaveTest. An object pointer converts silently to
// const void*, so a wrong argument in the second or fourth place goes unnoticed.
bool CDovrel::SaveTestMemory(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                             const void* unused4, bool provisional, bool replace)
{
  return DovrelStore::SaveTestMemory(m_context, chl, unused2, test, unused4, provisional, replace);
}

// Of the update slots that carry synchronise, this one alone takes barcodes; they stand between
// the test and the last untyped pointer.
bool CDovrel::UpdateTestID(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                           const VYK90::ChlBarcodeS& barcodes, const void* unused5,
                           bool synchronise)
{
  return DovrelStore::UpdateTestID(m_context, chl, unused2, test, barcodes, unused5, synchronise);
}

// oldTestId is a bare number beside the TestInfo, and there is no synchronise flag, unlike in the
// neighbouring UpdateTestID slots.
bool CDovrel::UpdateTestIDChlMove(const ChlId& chl, const VYK90::TestInfo& test, uint32_t oldTestId)
{
  return DovrelStore::UpdateTestIDChlMove(m_context, chl, test, oldTestId);
}

// Shares its parameter list with UpdateTestIDMemory, so a call must be checked by name and not by
// its arguments.
bool CDovrel::UpdateTestIDUpdate(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                                 const void* unused4, bool synchronise)
{
  return DovrelStore::UpdateTestIDUpdate(m_context, chl, unused2, test, unused4, synchronise);
}

bool CDovrel::UpdateTestIDMemory(const ChlId& chl, const void* unused2, const VYK90::TestInfo& test,
                                 const void* unused4, bool synchronise)
{
  return DovrelStore::UpdateTestIDMemory(m_context, chl, unused2, test, unused4, synchronise);
}

bool CDovrel::UpdatebackUpdateTest(const ChlId& chl, uint32_t testId)
{
  return DovrelStore::UpdatebackUpdateTest(m_context, chl, testId);
}

bool CDovrel::UpdateTestResult(const ChlId& chl, uint32_t testId, uint32_t ngCode)
{
  return DovrelStore::UpdateTestResult(m_context, chl, testId, ngCode);
}

// The test and its steps go down in one call, so the store gets both together and can treat them
// as one change.
bool CDovrel::UpdateTestInfoAndStepInfo(const ChlId& chl, uint32_t testId,
                                        const VYK90::TestInfo& test, const VYK90::ByteBlock& steps,
                                        bool backupUpdate)
{
  return DovrelStore::UpdateTestInfoAndStepInfo(m_context, chl, testId, test, steps, backupUpdate);
}

bool CDovrel::UpdateTestChlImage(const ChlId& chl, uint32_t testId, const VYK90::ByteBlock& image)
{
  return DovrelStore::UpdateTestChlImage(m_context, chl, testId, image);
}

bool CDovrel::UpdateBackupTestChlImage(const ChlId& chl, uint32_t testId,
                                       const VYK90::ByteBlock& image)
{
  return DovrelStore::UpdateBackupTestChlImage(m_context, chl, testId, image);
}

// An empty list gives true without a statement. Otherwise each channel becomes one update, and the
// whole list is handed over for a single commit.
bool CDovrel::SetChlStatus(const std::vector<VYK90::ChlInfoS>& channels)
{
  return DovrelStore::SetChlStatus(m_context, channels);
}

// canUpdate is an output of its own beside the returned bool, so a caller has to look at both.
bool CDovrel::CheckStepInfoCanUpdate_ByTestID(const ChlId& chl, uint32_t testId, uint32_t unused3,
                                              uint32_t unused4, bool& canUpdate)
{
  return DovrelStore::CheckStepInfoCanUpdate_ByTestID(m_context, chl, testId, unused3, unused4,
                                                      canUpdate);
}

bool CDovrel::SaveDevLog(const std::vector<VYK90::LogRecordS>& entries)
{
  return DovrelStore::SaveDevLog(m_context, entries);
}

// The origin of the source's test is looked up first, and a failed look-up gives false with
// nothing stored. Only the low byte of remote is kept: 0x101 is stored as 1.
bool CDovrel::SaveChlMove(const VYK90::ChlTestRef& source, const VYK90::ChlTestRef& destination,
                          uint32_t sourceDataSn, uint32_t remote)
{
  return DovrelStore::SaveChlMove(m_context, source, destination, sourceDataSn, remote);
}

// The lists run in parallel: entry i of each belongs to the same channel and test. Lists of
// unequal length are refused before anything is written, but a later false may leave some barcodes
// stored. The store ignores unused4.
bool CDovrel::ModifyBarcode(const std::vector<VYK90::ChlBarcodeS>& barcodes,
                            const std::vector<VYK90::ChlTestRef>& tests,
                            const std::vector<uint64_t>& bgnTimes, uint32_t unused4)
{
  return DovrelStore::ModifyBarcode(m_context, barcodes, tests, bgnTimes, unused4);
}

bool CDovrel::SaveChlStatusToDB(const VYK90::ChlSubS& status)
{
  return DovrelStore::SaveChlStatusToDB(m_context, status);
}

bool CDovrel::SaveUsrCnfg(const char* user, const CfgGroupMap& items)
{
  return DovrelStore::SaveUsrCnfg(m_context, user, items);
}

// A null name is stored as empty text. False can mean that the gate refused the call as well as
// that the statement failed.
bool CDovrel::SaveCustomDevName(uint32_t devId, const char* customName, const char* userName)
{
  return DovrelStore::SaveCustomDevName(m_context, devId, customName, userName);
}

bool CDovrel::SetUnitMaxTestID(uint32_t unitNuid, uint32_t testId)
{
  return DovrelStore::SetUnitMaxTestID(m_context, unitNuid, testId);
}

bool CDovrel::SaveChlBackupTestInfo(const VYK90::ChlBackupTestInfo& row)
{
  return DovrelStore::SaveChlBackupTestInfo(m_context, row);
}

bool CDovrel::SaveDevLogFromBackup(const std::vector<VYK90::LogRecordS>& entries)
{
  return DovrelStore::SaveDevLogFromBackup(m_context, entries);
}

// codes and lengthBytes go on as they came: codes points to 32-bit values, and no conversion
// between bytes and elements is made here.
bool CDovrel::SaveUserAlarmInfo(uint32_t userId, uint32_t periodHours, const uint32_t* codes,
                                uint32_t lengthBytes)
{
  return DovrelStore::SaveUserAlarmInfo(m_context, userId, periodHours, codes, lengthBytes);
}

bool CDovrel::SaveMsgInfo(const VYK90::MsgInfo& message)
{
  return DovrelStore::SaveMsgInfo(m_context, message);
}

bool CDovrel::SaveStartBackupTest(const VYK90::TestInfo& test, const VYK90::NewStepInfo& steps,
                                  const VYK90::ChlBarcodeS& barcodes)
{
  return DovrelStore::SaveStartBackupTest(m_context, test, steps, barcodes);
}

// The only slot here that returns an int32_t. The value goes through untranslated, so it must not
// be read like the bool of the others. needsRepair and outLength are references to the caller's
// variables.
int32_t CDovrel::CheckTestRepairTest(const ChlId& chl, uint32_t testId, bool& needsRepair,
                                     uint8_t* buf, uint32_t room, uint32_t& outLength)
{
  return DovrelStore::CheckTestRepairTest(m_context, chl, testId, needsRepair, buf, room,
                                          outLength);
}

bool CDovrel::SaveCfgInfo(const CCnfgItemSet& items, const char* user)
{
  return DovrelStore::SaveCfgInfo(m_context, items, user);
}

// The reset record stands before the steps; the form further down has no reset record. The number
// of arguments picks the overload, in this class as in the store.
bool CDovrel::SaveTestInfoFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                     const VYK90::ResetStepRecord& reset,
                                     const VYK90::ByteBlock& steps,
                                     const VYK90::ChlBarcodeS& barcodes)
{
  return DovrelStore::SaveTestInfoFromBackup(m_context, chl, test, reset, steps, barcodes);
}

// Takes the reset step as one byte, where SaveTestInfoFromBackup takes a ResetStepRecord. image
// arrives by value, while steps refers to the caller's block.
bool CDovrel::SaveTestInfoChlImgFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                           uint8_t resetStep, const VYK90::ByteBlock& steps,
                                           VYK90::ByteBlock image,
                                           const VYK90::ChlBarcodeS& barcodes)
{
  return DovrelStore::SaveTestInfoChlImgFromBackup(m_context, chl, test, resetStep, steps, image,
                                                   barcodes);
}

// Most arguments are plain integers that convert into each other, so a swapped pair compiles; the
// order must match the store's. length is not checked against recordLength here.
bool CDovrel::SaveDFFromBackup(const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId,
                               uint32_t testId, const uint8_t* data, uint32_t length,
                               uint32_t recordLength, uint32_t snMin, uint32_t snMax)
{
  return DovrelStore::SaveDFFromBackup(m_context, chl, unitNuid, phyChlId, testId, data, length,
                                       recordLength, snMin, snMax);
}

// Matches the long SaveDFFromBackup except that it has no snMin and snMax.
bool CDovrel::SaveCompDataFromBackup(const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId,
                                     uint32_t testId, const uint8_t* data, uint32_t length,
                                     uint32_t recordLength)
{
  return DovrelStore::SaveCompDataFromBackup(m_context, chl, unitNuid, phyChlId, testId, data,
                                             length, recordLength);
}

// The order differs from SaveChlMove: there the source's serial follows the destination, here it
// stands between source and destination. Three arguments share the type ChlTestRef, so a mix-up
// compiles.
bool CDovrel::SaveChlMoveFromBackup(const VYK90::ChlTestRef& start, uint32_t check,
                                    const VYK90::ChlTestRef& source, uint32_t sourceSn,
                                    const VYK90::ChlTestRef& destination)
{
  return DovrelStore::SaveChlMoveFromBackup(m_context, start, check, source, sourceSn, destination);
}

bool CDovrel::SaveChlMapFromBackup(const VYK90::ChlTestRef& main,
                                   const std::vector<VYK90::ChlInfoS>& aux)
{
  return DovrelStore::SaveChlMapFromBackup(m_context, main, aux);
}

// A ChlMapInfoS picks this overload and a vector of UnitInfoS the other. Both take one argument,
// so its type alone decides.
bool CDovrel::SaveUnitInfoRngFromBackup(VYK90::ChlMapInfoS unit)
{
  return DovrelStore::SaveUnitInfoRngFromBackup(m_context, unit);
}

// in is read-only and out belongs to the caller; the overload at the end has the same shape with
// vectors of TestInfo.
bool CDovrel::CheckStartBackTest(const VYK90::StartBackupChlList& in,
                                 VYK90::StartBackupChlList& out)
{
  return DovrelStore::CheckStartBackTest(m_context, in, out);
}

// ---- the original forms of slots whose work moved to appended slots ----------------------

bool CDovrel::SaveUnitInfoRngFromBackup(const std::vector<VYK90::UnitInfoS>& units)  // 14
{
  return DovrelStore::SaveUnitInfoRngFromBackup(m_context, units);
}

bool CDovrel::SaveChlStateAndChlLastData(const std::vector<VYK90::ChlInfoS>& channels)  // 78
{
  return DovrelStore::SaveChlStateAndChlLastData(m_context, channels);
}

// Only the channel and the raw rows come in; unlike in the long form, no test id, record length or
// serial bounds are given beside them.
bool CDovrel::SaveDFFromBackup(const ChlId& chl, const uint8_t* rows, uint32_t length)  // 149
{
  return DovrelStore::SaveDFFromBackup(m_context, chl, rows, length);
}

bool CDovrel::SaveCompDataFromBackup(const ChlId& chl, const uint8_t* rows, uint32_t length)  // 150
{
  return DovrelStore::SaveCompDataFromBackup(m_context, chl, rows, length);
}

bool CDovrel::SaveTestInfoChlImgFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                           const VYK90::ByteBlock& image)  // 151
{
  return DovrelStore::SaveTestInfoChlImgFromBackup(m_context, chl, test, image);
}

bool CDovrel::SaveTestInfoFromBackup(const ChlId& chl, const VYK90::TestInfo& test,
                                     const VYK90::ByteBlock& steps,
                                     const VYK90::ChlBarcodeS& barcodes)  // 152
{
  return DovrelStore::SaveTestInfoFromBackup(m_context, chl, test, steps, barcodes);
}

// One list replaces the separate start, source and destination of the five-argument form.
bool CDovrel::SaveChlMoveFromBackup(const std::vector<VYK90::ChlTestRef>& moves)  // 153
{
  return DovrelStore::SaveChlMoveFromBackup(m_context, moves);
}

bool CDovrel::SaveChlMapFromBackup(const std::vector<VYK90::ChlInfoS>& maps)  // 154
{
  return DovrelStore::SaveChlMapFromBackup(m_context, maps);
}

// Neither items nor a user come in, so the context is all that the store is given.
bool CDovrel::SaveCfgInfo()  // 161
{
  return DovrelStore::SaveCfgInfo(m_context);
}

bool CDovrel::GetStartBackupTestInfo(std::vector<VYK90::TestInfo>& tests)  // 168
{
  return DovrelStore::GetStartBackupTestInfo(m_context, tests);
}

bool CDovrel::CheckStartBackTest(const std::vector<VYK90::TestInfo>& in,
                                 std::vector<VYK90::TestInfo>& out)  // 176
{
  return DovrelStore::CheckStartBackTest(m_context, in, out);
}
