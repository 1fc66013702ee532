// The query layer's readers of IDovrel: detail-data lengths, tables and pages, record sizes,
// test information and barcodes, the device tree, histories, backups, configuration and message
// definitions. Each operation is the slot of the same name; the service object (dblib/service)
// calls it with its context, and a mode check of the slot's own comes first.
//
// Every statement runs on the service object's main connection through ExeSQL, which logs a
// failing statement. Caller-given table names are spliced only as checked, backquoted names; all
// other values are bound. Results are stored whole (CRecordSet). The readers keep no state and
// any thread may call them; each statement takes the connection's lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "dblib/core/dovrel_context.h"

namespace DovrelQuery {

using ChlId = VYK90::ChlTestIdS;

// Log level and line key of the readers' error lines.
inline constexpr int kLogError = 2;
inline constexpr int kLogLineKey = 110;
// The largest stored step block these readers accept.
inline constexpr uint32_t kMaxStepBytes = 327680;

// Channel checks of the readers. Each logs `text` (one "%s" for the log name, one for the
// identity's text) when the identity fails.
enum class EChlCheck : uint8_t {
  kChannel,      // valid device type, middle-machine NUID, unit id 1-250, channel 1-16
  kMain,         // as kChannel, plus unit NUID not 0 and auxiliary index 0
  kMainAnyUnit,  // as kMain without the unit NUID condition
  kUnitAnyAux,   // as kMain without the auxiliary index condition
};
bool PassChlCheck(const VYK90::ChlTestIdS& chl, EChlCheck check);
bool CheckChl(const VYK90::ChlTestIdS& chl, EChlCheck check, const char* logName, const char* text);

// Whether a statement that just failed met a lost session that could not be reopened (the main
// connection is missing or left unconnected): the server did not refuse the table, it was not
// asked. A reader of several tables that met one has not seen every table and reports a failure.
bool SessionLost(DovrelContext& self);

// One table's read of a search over several tables. A table that is not there (a unit without
// that table, a period without a barcode table) or that lacks a column the statement names (the
// running-test tables, which a listing of the test tables also names) holds none of the rows
// looked for and is passed over; any other failure (a lost session, a table the server cannot
// read) means the search has not seen every table.
enum class ETableRead : uint8_t { kRead, kMissing, kFailed };
// Runs the statement through ExeSQL (which logs a failure); the failure's number is read in the
// hold of the lock that ran it.
ETableRead ReadSearchTable(DovrelContext& self, const SqlStatement& sql, CRecordSet& rs);

// Copies a text column into a fixed field: at most the field's width, no terminator when it fills
// the field; a NULL column copies nothing.
template <size_t N>
void CopyColumnText(char (&field)[N], const CRecordSet& rs, unsigned col)
{
  const char* text = rs.GetText(col);
  if (text)
    std::memcpy(field, text, std::min<size_t>(N, rs.GetLength(col)));
}

// The concrete table of a per-unit base for the channel.
std::string ChlTable(const VYK90::ChlTestIdS& chl, const char* base);
// The detail-data table of split number k: the per-unit name, with "_k" for k above 0.
std::string BlobTable(const VYK90::ChlTestIdS& chl, uint64_t split);

// "<channel>, 测试编号: <id>, 测试开始时间: <time>, 数据开始位置: <pos>, 欲取数据长度: <len>".
std::string& FormatDFReadLog(std::string& out, const VYK90::ChlTestIdS& chl, uint32_t testId,
                             uint64_t startTimeUs, uint64_t startPos, uint64_t length);

// Decodes a stored step block (a 32-bit length and the step section, at most kMaxStepBytes) of
// `length` bytes and unpacks its step list. False when it does not decode.
bool UnpackStoredSteps(const uint8_t* stored, uint64_t length, VYK90::NewStepInfo& info);
// Its counterpart: the stored block of a step list, a step section that holds the list alone
// behind its 32-bit length. Empty when the list cannot be packed or the section would pass
// kMaxStepBytes.
std::string PackStoredSteps(const VYK90::NewStepInfo& info);

// The head of a step list as a channel's tests carry it: the device type, the channel's
// middle-machine and unit NUIDs, its unit id and physical channel.
void StampStepHead(VYK90::NewStepInfo& info, uint8_t devType, const VYK90::ChlTestIdS& chl);

// Fills a fresh device-log record from a row of a device-log table (the columns of slot 85's
// statement, in its order).
void ParseDevLogRow(const CRecordSet& rs, VYK90::LogRecordS& record);

bool GetDevMidInfoS(DovrelContext& self, const void* service, uint32_t midDevId, uint8_t* buf,
                    uint32_t length, uint32_t& outLength);
bool GetMidInfoSAll(DovrelContext& self, uint32_t midDevId, uint32_t midNuid, uint8_t* buf,
                    uint32_t length, uint32_t& outLength);
bool GetUnitInfo(DovrelContext& self, uint32_t midNuid, uint32_t unitNuid,
                 std::vector<VYK90::UnitInfoS>** out);
bool GetUnitInfoS(DovrelContext& self, uint32_t midNuid, uint32_t unitNuid, uint8_t* buf,
                  uint32_t length, uint32_t& outLength);
bool GetUnitInfoSAll(DovrelContext& self, uint32_t midNuid, uint32_t unitNuid, uint8_t* buf,
                     uint32_t length, uint32_t& outLength);
bool GetUnitInfoByNuid(DovrelContext& self, uint32_t unitNuid, uint8_t* buf, uint32_t length,
                       uint32_t& outLength);
bool GetChlInfoS(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf,
                 uint32_t length, uint32_t& outLength);
bool GetChlInfoSAll(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf,
                    uint32_t length, uint32_t& outLength);
bool GetTest_ChlInfo(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t startTime,
                     uint8_t* buf, uint32_t length, uint32_t& outLength);
uint64_t GetDFRealTotalSize(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            uint32_t maxDataSn, uint64_t endTime);
bool GetTest_OnlyTestDataSN(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            uint64_t startTime, bool& complete, uint32_t& dataSn,
                            uint64_t& endTime);
bool GetTest_TestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t startTime,
                      bool& complete, VYK90::TestInfo& test, VYK90::ByteBlock& steps);
bool GetTest_DFDataLen(DovrelContext& self, const ChlId& chl, uint32_t testId,
                       uint32_t& recordLength);
bool GetTest_Barcode(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t startTime,
                     uint8_t* buf, uint32_t length, uint32_t& outLength);
bool GetDataLen_DF(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t& length);
bool GetDataLen_DF_memory(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t& length);
bool GetData_DFTable(DovrelContext& self, const ChlId& chl, uint32_t testId,
                     std::vector<std::string>& names, uint32_t& count);
bool GetData_DFTable_memory(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            std::vector<std::string>& names, uint32_t& count);
bool GetData_DF(DovrelContext& self, const ChlId& chl, uint32_t testId,
                const std::vector<std::string>& tables, uint64_t startByte, uint64_t wanted,
                uint32_t recordLength, uint8_t* buf, uint64_t& outLength, uint32_t unused9,
                uint32_t step);
bool GetData_DFByTime(DovrelContext& self, const ChlId& chl, uint32_t testId,
                      const std::vector<std::string>& tables, uint64_t startByte, uint64_t from,
                      uint64_t to, uint64_t wanted, uint32_t recordLength, uint8_t* buf,
                      uint64_t& outLength, char* nextTable, uint32_t step);
bool GetData_ChlLastDFDataFromSQL(DovrelContext& self, const ChlId& chl, uint32_t testId,
                                  VYK90::DfFixed9022& record);
bool GetData_ChlLastDFDataFromDFBlob(DovrelContext& self, const ChlId& chl, uint32_t testId,
                                     VYK90::DfFixed9022& record);
bool GetChlRecentTest(DovrelContext& self, const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                      uint64_t& startTime, uint64_t& endTime, bool& found);
bool GetChlLast2TestImage(DovrelContext& self, const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                          uint64_t& startTime, uint64_t& endTime, bool& found, bool& hasImage);
bool GetChlRecentLast2Test(DovrelContext& self, const ChlId& chl, uint32_t& testId,
                           uint32_t& dataSn, uint64_t& startTime, uint64_t& endTime, bool& found);
uint32_t GetTest_StepCount(DovrelContext& self, const ChlId& chl, uint32_t testId);
bool GetStepExcuteInfo(DovrelContext& self, const ChlId& chl, uint32_t testId, uint8_t* buf,
                       uint32_t& outLength);
bool GetTestReserved1_Data(DovrelContext& self, const ChlId& chl, uint32_t testId, uint8_t* buf,
                           uint32_t& outLength);
bool GetStepInfo(DovrelContext& self, const ChlId& chl, uint32_t testId, uint8_t* buf,
                 uint32_t& length);
uint32_t GetTestDFRecordLen(DovrelContext& self, const ChlId& chl, uint32_t testId);
bool GetDataLen_Composite(DovrelContext& self, const ChlId& chl, uint32_t testKey, uint32_t kind,
                          uint64_t& count);
bool GetTest_TestDataSN(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t startTime,
                        bool& complete, uint32_t& dataSn, uint64_t& endTime);
bool GetTest_OnlyTestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId,
                          uint64_t startTime, bool& complete, VYK90::TestInfo& test);
bool AlterTestAuxChlMap(DovrelContext& self, uint32_t midNuid, uint32_t unitNuid, uint8_t unitId,
                        uint8_t phyChlId, uint32_t testId, uint64_t bgnTime,
                        const std::vector<VYK90::ChlInfoS>& auxChannels);
bool DelHistoryTestFinishedByDelExe(DovrelContext& self, uint64_t from, uint64_t to,
                                    const VYK90::ChlIdentity& chl,
                                    std::vector<std::string>** tables);
bool DelHistoryTestFinished(DovrelContext& self, uint64_t from, uint64_t to,
                            const VYK90::ChlIdentity& chl, std::vector<std::string>** tables);
bool GetHistoryTestFinished(DovrelContext& self, uint64_t from, uint64_t to, uint8_t* buf,
                            uint32_t size, uint32_t& outLength, uint32_t& startIndex,
                            bool& lastPage);
bool GetHistoryTestFinishedByDevID(DovrelContext& self, uint64_t from, uint64_t to,
                                   uint32_t midDevId, uint8_t* buf, uint32_t size,
                                   uint32_t& outLength, uint32_t& startIndex, bool& lastPage);
bool GetStepChlImg_TestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            uint64_t startTime, bool& complete, VYK90::TestInfo& test,
                            VYK90::ByteBlock& steps, VYK90::ByteBlock& image);
bool GetChlImg_TestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t startTime,
                        bool& read, VYK90::TestInfo& test, VYK90::ByteBlock& image);
bool GetTest_TestInfoAll(DovrelContext& self, const ChlId& chl, uint32_t lowestTestId,
                         std::vector<VYK90::TestInfo>** out);
bool GetTest_TestInfoAll(DovrelContext& self, const ChlId& chl, uint8_t* buf, uint32_t length,
                         uint32_t lowestTestId, uint32_t& outLength);
bool GetChlRecentLastCanContinueTest(DovrelContext& self, const ChlId& chl, VYK90::TestInfo& test,
                                     uint32_t lowestDataSn, const uint64_t* fromTime,
                                     const uint64_t* toTime, bool& found, bool& hasImage);
uint32_t GetDFDataSize(DovrelContext& self, const ChlId& chl, uint32_t testId, const char* table);
uint32_t GetOneDFDataSize(DovrelContext& self, const ChlId& chl, uint32_t testId);
// Slot 46: the test information of the finished-test table and the test's step list, packed
// with the channel's head into the caller's step buffer.
bool GetTest_TestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t startTime,
                      bool& complete, VYK90::TestInfo& test, uint8_t* stepBuf, uint32_t stepLength,
                      uint32_t& stepOutLength);
// Slot 87: the channel-status record (kind 108) of one test, as a 40-byte record head.
bool GetData_ChlStatus(DovrelContext& self, const ChlId& chl, uint32_t testId, uint8_t* buf,
                       uint32_t size, uint32_t& outLength);
// Slot 100: the greater of the channel's test in the cached service information and its newest
// test in the database, at least 1 (service mode only).
uint32_t GetClientData(DovrelContext& self, const ChlId& chl);
bool GetUsrCnfg(DovrelContext& self, uint8_t* buf, uint32_t length, uint32_t& outLength);
bool GetCfgInfo(DovrelContext& self, const char* groupStr, const char* user, uint8_t* buf,
                uint32_t length, uint32_t& outLength);
bool GetMsgInfo(DovrelContext& self, uint32_t msgId, uint8_t* buf, uint32_t length,
                uint32_t& outLength);
bool GetSubMsgInfo(DovrelContext& self, uint32_t msgId, uint32_t subId, uint8_t* buf,
                   uint32_t length, uint32_t& outLength);
bool GetMsgInfoAll(DovrelContext& self, uint8_t* buf, uint32_t length, uint32_t& outLength);
bool GetChlBackupMaxTestInfo(DovrelContext& self, VYK90::ChlBackupTestInfo& row);
bool GetChlBackupTestInfo(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint64_t from,
                          uint64_t to, uint8_t* buf, uint32_t length, uint32_t& outLength);
bool GetChlBackupTestInfo(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint32_t testId,
                          uint8_t* buf, uint32_t length, uint32_t& outLength);
bool GetChlCaliData(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint8_t mode,
                    uint64_t* times16, uint8_t* buf, uint32_t length, uint32_t& outLength);
bool GetChlCaliInfo(DovrelContext& self, const ChlId& chl, uint8_t mode, uint64_t from, uint64_t to,
                    uint8_t* buf, uint32_t length, uint32_t& outLength);
bool GetData_DevLogByCnd(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t from,
                         uint64_t to, uint32_t position, uint32_t lowerRow, uint8_t* buf,
                         uint64_t size, uint32_t kind, uint32_t unused, uint32_t& tablesRead,
                         uint64_t& outLength);
bool GetData_DevLogByCnd(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t from,
                         uint64_t to, uint32_t position, uint32_t lowerRow, uint8_t* buf,
                         uint64_t size, uint32_t kind, uint32_t unused, uint32_t& tablesRead,
                         uint64_t& outLength, uint32_t& allRead, uint32_t& lastRow);
bool GetData_DevLog(DovrelContext& self, const ChlId& chl, uint64_t from, uint64_t to,
                    uint32_t testMask, uint32_t lowerDataSn, uint8_t* buf, uint64_t size,
                    uint64_t& outLength, uint32_t& nextDataSn);
bool GetData_Composite(DovrelContext& self, const ChlId& chl, uint32_t testKey, uint64_t startSn,
                       uint32_t count, uint32_t kind, std::vector<VYK90::ChlPos>** out);
bool GetData_Composite(DovrelContext& self, const ChlId& chl, uint32_t testKey, uint64_t startSn,
                       uint64_t size, uint32_t kind, uint8_t* buf, uint64_t& length,
                       uint64_t& lastSn);
bool GetData_CompositeDesc(DovrelContext& self, const ChlId& chl, uint32_t testKey,
                           uint64_t upperSn, uint64_t size, uint32_t kind, uint8_t* buf,
                           uint64_t& outLength, uint64_t& lastSn);
// `whole`, when given, says whether every test read was written (false: the buffer was full).
bool GetStartBackupTestInfo(DovrelContext& self, uint32_t highestTestId, const ChlId& chl,
                            uint8_t* buf, uint32_t length, uint32_t& outLength,
                            bool* whole = nullptr);
bool GetTest_TestInfoAll(DovrelContext& self, const ChlId& chl, uint8_t* testBuf, uint8_t* stepBuf,
                         uint32_t length, uint32_t aboveTestId, uint32_t& testOutLength,
                         uint32_t& stepOutLength);

}  // namespace DovrelQuery
