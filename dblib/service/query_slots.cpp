// The slots of IDovrel whose operations live in dblib/query.
#include "dblib/query/device_tree_readers.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/dovrel_searches.h"
#include "dblib/service/dovrel.h"

// The work is done by the DovrelQuery function of the same name. What this object adds is
// m_context, which carries the mode and the settings the tests set through Context(). No lock is
// taken here, and the hosts test gives each thread an object of its own. service is an untyped
// pointer, so the compiler cannot catch a caller that passes the wrong kind of object.
bool CDovrel::GetDevMidInfoS(const void* service, uint32_t midDevId, uint8_t* buf, uint32_t length,
                             uint32_t& outLength)
{
  // The DovrelQuery:: qualifier is needed: inside a member function the plain name would find the
  // member itself first, and no member takes m_context as its first argument.
  return DovrelQuery::GetDevMidInfoS(m_context, service, midDevId, buf, length, outLength);
}

bool CDovrel::GetMidInfoSAll(uint32_t midDevId, uint32_t midNuid, uint8_t* buf, uint32_t length,
                             uint32_t& outLength)
{
  return DovrelQuery::GetMidInfoSAll(m_context, midDevId, midNuid, buf, length, outLength);
}

// This form hands back a vector through a pointer variable instead of filling a caller's buffer.
// ReleaseList181 takes the address of such a variable, frees the vector along with the channels in
// its units, and sets the variable to null. Calling delete on the units one by one would be wrong,
// because they are elements of the vector.
bool CDovrel::GetUnitInfo(uint32_t midNuid, uint32_t unitNuid, std::vector<VYK90::UnitInfoS>** out)
{
  return DovrelQuery::GetUnitInfo(m_context, midNuid, unitNuid, out);
}

// The buffer form of the unit query. length is the room in buf and goes in by value, while
// outLength is the caller's own variable, so the two may not be merged into one argument.
bool CDovrel::GetUnitInfoS(uint32_t midNuid, uint32_t unitNuid, uint8_t* buf, uint32_t length,
                           uint32_t& outLength)
{
  return DovrelQuery::GetUnitInfoS(m_context, midNuid, unitNuid, buf, length, outLength);
}

// Its parameters are the same as those of GetUnitInfoS, so calling one in place of the other
// compiles without a warning. Keep the forwarded name equal to the member's name.
bool CDovrel::GetUnitInfoSAll(uint32_t midNuid, uint32_t unitNuid, uint8_t* buf, uint32_t length,
                              uint32_t& outLength)
{
  return DovrelQuery::GetUnitInfoSAll(m_context, midNuid, unitNuid, buf, length, outLength);
}

bool CDovrel::GetUnitInfoByNuid(uint32_t unitNuid, uint8_t* buf, uint32_t length,
                                uint32_t& outLength)
{
  return DovrelQuery::GetUnitInfoByNuid(m_context, unitNuid, buf, length, outLength);
}

// phyChlId is one byte wide, so a larger number is cut down before the query sees it: 256 arrives
// as 0 and 257 as 1. The caller has to check the range while it still holds the wider value.
bool CDovrel::GetChlInfoS(uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf, uint32_t length,
                          uint32_t& outLength)
{
  return DovrelQuery::GetChlInfoS(m_context, unitNuid, phyChlId, buf, length, outLength);
}

bool CDovrel::GetChlInfoSAll(uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf, uint32_t length,
                             uint32_t& outLength)
{
  return DovrelQuery::GetChlInfoSAll(m_context, unitNuid, phyChlId, buf, length, outLength);
}

bool CDovrel::GetChlNgCounts(const ChlId& chl, uint32_t& count)
{
  return DovrelQuery::GetChlNgCounts(m_context, chl, count);
}

bool CDovrel::GetChlUseCounts(const ChlId& chl, uint32_t& count)
{
  return DovrelQuery::GetChlUseCounts(m_context, chl, count);
}

// from and to are pointers here, not values, and they are passed on without being read, so they
// must stay valid for the length of the call. The five counters are neighbouring references of one
// type. Swapping ng and ngCount, for example, would still compile and would return the numbers in
// the wrong variables.
bool CDovrel::GetChlTestResultCount(const ChlId& chl, const uint64_t* from, const uint64_t* to,
                                    uint32_t& total, uint32_t& pass, uint32_t& ng,
                                    uint32_t& useCount, uint32_t& ngCount)
{
  return DovrelQuery::GetChlTestResultCount(m_context, chl, from, to, total, pass, ng, useCount,
                                            ngCount);
}

// Refused when the context is in client mode: the result is false and no log line is written, as
// the mode test checks. A caller therefore has to look at the return value, since the log will not
// show that nothing was changed.
bool CDovrel::AlterTestAuxChlMap(uint32_t midNuid, uint32_t unitNuid, uint8_t unitId,
                                 uint8_t phyChlId, uint32_t testId, uint64_t bgnTime,
                                 const std::vector<VYK90::ChlInfoS>& auxChannels)
{
  return DovrelQuery::AlterTestAuxChlMap(m_context, midNuid, unitNuid, unitId, phyChlId, testId,
                                         bgnTime, auxChannels);
}

bool CDovrel::GetTest_ChlInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, uint8_t* buf,
                              uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetTest_ChlInfo(m_context, chl, testId, startTime, buf, length, outLength);
}

// The count itself is the return value. There is no bool beside it as in the neighbouring readers,
// so this signature cannot report a failure apart from the number.
uint32_t CDovrel::GetTest_StepCount(const ChlId& chl, uint32_t testId)
{
  return DovrelQuery::GetTest_StepCount(m_context, chl, testId);
}

// The size comes back in 64 bits, unlike GetDFDataSize and GetOneDFDataSize, which return 32 bits.
// Storing it in a uint32_t would turn 5,000,000,000 into 705,032,704.
uint64_t CDovrel::GetDFRealTotalSize(const ChlId& chl, uint32_t testId, uint32_t maxDataSn,
                                     uint64_t endTime)
{
  return DovrelQuery::GetDFRealTotalSize(m_context, chl, testId, maxDataSn, endTime);
}

// There are two answers to check: the return value and complete. The steps and the image go into
// ByteBlock objects, so no buffer length is passed. steps and image share one type, and their
// order must match the query's.
bool CDovrel::GetStepChlImg_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                     bool& complete, VYK90::TestInfo& test, VYK90::ByteBlock& steps,
                                     VYK90::ByteBlock& image)
{
  return DovrelQuery::GetStepChlImg_TestInfo(m_context, chl, testId, startTime, complete, test,
                                             steps, image);
}

bool CDovrel::GetChlImg_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime, bool& read,
                                 VYK90::TestInfo& test, VYK90::ByteBlock& image)
{
  return DovrelQuery::GetChlImg_TestInfo(m_context, chl, testId, startTime, read, test, image);
}

// GetTest_TestDataSN takes exactly the same arguments, so only the name decides which query runs.
// complete is reported separately from the return value.
bool CDovrel::GetTest_OnlyTestDataSN(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                     bool& complete, uint32_t& dataSn, uint64_t& endTime)
{
  return DovrelQuery::GetTest_OnlyTestDataSN(m_context, chl, testId, startTime, complete, dataSn,
                                             endTime);
}

bool CDovrel::GetTest_TestDataSN(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                 bool& complete, uint32_t& dataSn, uint64_t& endTime)
{
  return DovrelQuery::GetTest_TestDataSN(m_context, chl, testId, startTime, complete, dataSn,
                                         endTime);
}

bool CDovrel::GetTest_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime,
                               bool& complete, VYK90::TestInfo& test, VYK90::ByteBlock& steps)
{
  return DovrelQuery::GetTest_TestInfo(m_context, chl, testId, startTime, complete, test, steps);
}

bool CDovrel::GetTest_DFDataLen(const ChlId& chl, uint32_t testId, uint32_t& recordLength)
{
  return DovrelQuery::GetTest_DFDataLen(m_context, chl, testId, recordLength);
}

bool CDovrel::GetTest_OnlyTestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime,
                                   bool& complete, VYK90::TestInfo& test)
{
  return DovrelQuery::GetTest_OnlyTestInfo(m_context, chl, testId, startTime, complete, test);
}

// The three overloads of this name are told apart by their argument count: three here, five with
// one buffer, seven with two buffers. This one hands back a vector through a pointer variable
// instead of filling memory that the caller provides.
bool CDovrel::GetTest_TestInfoAll(const ChlId& chl, uint32_t lowestTestId,
                                  std::vector<VYK90::TestInfo>** out)
{
  return DovrelQuery::GetTest_TestInfoAll(m_context, chl, lowestTestId, out);
}

// length comes before lowestTestId, and both are uint32_t. Exchanging them compiles, but the query
// would then take a test id as the room in buf.
bool CDovrel::GetTest_TestInfoAll(const ChlId& chl, uint8_t* buf, uint32_t length,
                                  uint32_t lowestTestId, uint32_t& outLength)
{
  return DovrelQuery::GetTest_TestInfoAll(m_context, chl, buf, length, lowestTestId, outLength);
}

// One length is passed for both buffers, so the query cannot be told that stepBuf is smaller than
// testBuf. Size both for the same length. The bytes written are reported separately, through
// testOutLength and stepOutLength.
bool CDovrel::GetTest_TestInfoAll(const ChlId& chl, uint8_t* testBuf, uint8_t* stepBuf,
                                  uint32_t length, uint32_t aboveTestId, uint32_t& testOutLength,
                                  uint32_t& stepOutLength)
{
  return DovrelQuery::GetTest_TestInfoAll(m_context, chl, testBuf, stepBuf, length, aboveTestId,
                                          testOutLength, stepOutLength);
}

bool CDovrel::GetTest_Barcode(const ChlId& chl, uint32_t testId, uint64_t startTime, uint8_t* buf,
                              uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetTest_Barcode(m_context, chl, testId, startTime, buf, length, outLength);
}

// Results can come back in two places: texts, a vector the caller owns and which needs no release
// slot, and buf. room is a signed 32-bit number, unlike the unsigned length of most readers, so a
// size of 3,000,000,000 would arrive as -1,294,967,296. Keep it at or below 2,147,483,647.
bool CDovrel::SearchTestByBarcode(const std::vector<uint32_t>& devices, const char* barcode,
                                  uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                  uint8_t* buf, int32_t room, int32_t& outLength)
{
  return DovrelQuery::SearchTestByBarcode(m_context, devices, barcode, from, to, texts, buf, room,
                                          outLength);
}

bool CDovrel::SearchTestByBarcode2(const char* barcode, uint8_t* buf, int32_t room,
                                   int32_t& outLength)
{
  return DovrelQuery::SearchTestByBarcode2(m_context, barcode, buf, room, outLength);
}

// The results go into a vector the caller owns, passed by reference, so there is no buffer to size
// and no list to release afterwards. SearchTestByBarcode4 works the same way but with TestInfo
// elements.
bool CDovrel::SearchTestByBarcode3(const char* barcode, std::vector<VYK90::ChlIdentity>& out)
{
  return DovrelQuery::SearchTestByBarcode3(m_context, barcode, out);
}

bool CDovrel::SearchTestByBarcode4(const char* barcode, std::vector<VYK90::TestInfo>& out)
{
  return DovrelQuery::SearchTestByBarcode4(m_context, barcode, out);
}

bool CDovrel::SearchTestByDescription(const char* description, std::vector<std::string>& barcodes)
{
  return DovrelQuery::SearchTestByDescription(m_context, description, barcodes);
}

// Shares its parameter list with the searches by batch, creator and battery model. text means
// something different in each of them, and the compiler cannot tell the four apart, so the name
// forwarded below is what selects the search.
bool CDovrel::SearchTestByStepName(const std::vector<uint32_t>& devices, const char* text,
                                   uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                   uint8_t* buf, int32_t room, int32_t& outLength)
{
  return DovrelQuery::SearchTestByStepName(m_context, devices, text, from, to, texts, buf, room,
                                           outLength);
}

bool CDovrel::SearchTestByBatch(const std::vector<uint32_t>& devices, const char* text,
                                uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                uint8_t* buf, int32_t room, int32_t& outLength)
{
  return DovrelQuery::SearchTestByBatch(m_context, devices, text, from, to, texts, buf, room,
                                        outLength);
}

bool CDovrel::GetDevByBatch(const char* batch, uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetDevByBatch(m_context, batch, buf, length, outLength);
}

bool CDovrel::SearchTestByCreator(const std::vector<uint32_t>& devices, const char* text,
                                  uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                  uint8_t* buf, int32_t room, int32_t& outLength)
{
  return DovrelQuery::SearchTestByCreator(m_context, devices, text, from, to, texts, buf, room,
                                          outLength);
}

bool CDovrel::SearchTestByBatteryModel(const std::vector<uint32_t>& devices, const char* text,
                                       uint64_t from, uint64_t to, std::vector<std::string>& texts,
                                       uint8_t* buf, int32_t room, int32_t& outLength)
{
  return DovrelQuery::SearchTestByBatteryModel(m_context, devices, text, from, to, texts, buf, room,
                                               outLength);
}

bool CDovrel::SearchTestByTime(uint64_t from, uint64_t to, uint8_t* buf, uint32_t length,
                               uint32_t& outLength)
{
  return DovrelQuery::SearchTestByTime(m_context, from, to, buf, length, outLength);
}

bool CDovrel::GetChlByBatch(const char* batch, uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetChlByBatch(m_context, batch, buf, length, outLength);
}

// The length is written to a 64-bit reference, and the return value is kept for success or
// failure. GetDataLen_DF_memory has the same signature but goes to a query of its own.
bool CDovrel::GetDataLen_DF(const ChlId& chl, uint32_t testId, uint64_t& length)
{
  return DovrelQuery::GetDataLen_DF(m_context, chl, testId, length);
}

bool CDovrel::GetDataLen_DF_memory(const ChlId& chl, uint32_t testId, uint64_t& length)
{
  return DovrelQuery::GetDataLen_DF_memory(m_context, chl, testId, length);
}

bool CDovrel::GetData_DFTable(const ChlId& chl, uint32_t testId, std::vector<std::string>& names,
                              uint32_t& count)
{
  return DovrelQuery::GetData_DFTable(m_context, chl, testId, names, count);
}

bool CDovrel::GetData_DFTable_memory(const ChlId& chl, uint32_t testId,
                                     std::vector<std::string>& names, uint32_t& count)
{
  return DovrelQuery::GetData_DFTable_memory(m_context, chl, testId, names, count);
}

// buf comes without a capacity of its own. The query sees only wanted and recordLength, so the
// caller must size buf from the same values it passes there. unused9 is still handed on, which
// keeps step in its place as the last argument.
bool CDovrel::GetData_DF(const ChlId& chl, uint32_t testId, const std::vector<std::string>& tables,
                         uint64_t startByte, uint64_t wanted, uint32_t recordLength, uint8_t* buf,
                         uint64_t& outLength, uint32_t unused9, uint32_t step)
{
  return DovrelQuery::GetData_DF(m_context, chl, testId, tables, startByte, wanted, recordLength,
                                 buf, outLength, unused9, step);
}

// startByte, from, to and wanted are four uint64_t values in a row, so a wrong order compiles
// silently. nextTable is a plain char pointer with no size beside it, and the caller must provide
// the room for a table name.
bool CDovrel::GetData_DFByTime(const ChlId& chl, uint32_t testId,
                               const std::vector<std::string>& tables, uint64_t startByte,
                               uint64_t from, uint64_t to, uint64_t wanted, uint32_t recordLength,
                               uint8_t* buf, uint64_t& outLength, char* nextTable, uint32_t step)
{
  return DovrelQuery::GetData_DFByTime(m_context, chl, testId, tables, startByte, from, to, wanted,
                                       recordLength, buf, outLength, nextTable, step);
}

// The shorter of two overloads, with twelve arguments. The longer one further down adds allRead
// and lastRow at the end, and the argument count alone picks the matching overload both here and
// in DovrelQuery.
bool CDovrel::GetData_DevLogByCnd(const ChlId& chl, uint32_t testId, uint64_t from, uint64_t to,
                                  uint32_t position, uint32_t lowerRow, uint8_t* buf, uint64_t size,
                                  uint32_t kind, uint32_t unused, uint32_t& tablesRead,
                                  uint64_t& outLength)
{
  return DovrelQuery::GetData_DevLogByCnd(m_context, chl, testId, from, to, position, lowerRow, buf,
                                          size, kind, unused, tablesRead, outLength);
}

bool CDovrel::GetData_DevLog(const ChlId& chl, uint64_t from, uint64_t to, uint32_t testMask,
                             uint32_t lowerDataSn, uint8_t* buf, uint64_t size, uint64_t& outLength,
                             uint32_t& nextDataSn)
{
  return DovrelQuery::GetData_DevLog(m_context, chl, from, to, testMask, lowerDataSn, buf, size,
                                     outLength, nextDataSn);
}

bool CDovrel::GetDataLen_Composite(const ChlId& chl, uint32_t testKey, uint32_t kind,
                                   uint64_t& count)
{
  return DovrelQuery::GetDataLen_Composite(m_context, chl, testKey, kind, count);
}

// count is 32 bits wide here and is followed by kind, also 32 bits. The overload below has a
// 64-bit size in that position and a buffer in place of the list, so the two must not be confused
// when a call is changed.
bool CDovrel::GetData_Composite(const ChlId& chl, uint32_t testKey, uint64_t startSn,
                                uint32_t count, uint32_t kind, std::vector<VYK90::ChlPos>** out)
{
  return DovrelQuery::GetData_Composite(m_context, chl, testKey, startSn, count, kind, out);
}

bool CDovrel::GetData_Composite(const ChlId& chl, uint32_t testKey, uint64_t startSn, uint64_t size,
                                uint32_t kind, uint8_t* buf, uint64_t& length, uint64_t& lastSn)
{
  return DovrelQuery::GetData_Composite(m_context, chl, testKey, startSn, size, kind, buf, length,
                                        lastSn);
}

// The parameter types match those of the buffer overload of GetData_Composite one for one, but the
// third argument is upperSn here and startSn there. Replacing one call with the other compiles, so
// the bound has to be thought through again.
bool CDovrel::GetData_CompositeDesc(const ChlId& chl, uint32_t testKey, uint64_t upperSn,
                                    uint64_t size, uint32_t kind, uint8_t* buf, uint64_t& outLength,
                                    uint64_t& lastSn)
{
  return DovrelQuery::GetData_CompositeDesc(m_context, chl, testKey, upperSn, size, kind, buf,
                                            outLength, lastSn);
}

// found is separate from the return value, so the caller has two answers to check before it uses
// the ids and times.
bool CDovrel::GetChlRecentTest(const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                               uint64_t& startTime, uint64_t& endTime, bool& found)
{
  return DovrelQuery::GetChlRecentTest(m_context, chl, testId, dataSn, startTime, endTime, found);
}

bool CDovrel::GetChlLast2TestImage(const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                                   uint64_t& startTime, uint64_t& endTime, bool& found,
                                   bool& hasImage)
{
  return DovrelQuery::GetChlLast2TestImage(m_context, chl, testId, dataSn, startTime, endTime,
                                           found, hasImage);
}

bool CDovrel::GetChlRecentLast2Test(const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                                    uint64_t& startTime, uint64_t& endTime, bool& found)
{
  return DovrelQuery::GetChlRecentLast2Test(m_context, chl, testId, dataSn, startTime, endTime,
                                            found);
}

// test is a non-const reference placed before the conditions, so the query can write to the
// caller's record. The time limits are pointers, as in GetChlTestResultCount, and are handed on
// unread.
bool CDovrel::GetChlRecentLastCanContinueTest(const ChlId& chl, VYK90::TestInfo& test,
                                              uint32_t lowestDataSn, const uint64_t* fromTime,
                                              const uint64_t* toTime, bool& found, bool& hasImage)
{
  return DovrelQuery::GetChlRecentLastCanContinueTest(m_context, chl, test, lowestDataSn, fromTime,
                                                      toTime, found, hasImage);
}

// The list comes back through a pointer variable. ReleaseList182 frees a QueryResult vector and
// clears the variable. It may be called again on the cleared variable, which then does nothing.
bool CDovrel::QueryTestByCnd(const QueryCnd& conditions, std::vector<QueryResult>** out)
{
  return DovrelQuery::QueryTestByCnd(m_context, conditions, out);
}

// Pages through a buffer instead of a list. first goes in by value, so the caller keeps the
// position and must advance it between calls. more is the caller's variable and is separate from
// the return value.
bool CDovrel::QueryTestByCndLike(const QueryCnd& conditions, uint8_t* buf, uint64_t capacity,
                                 uint64_t& used, uint32_t first, bool& more)
{
  return DovrelQuery::QueryTestByCndLike(m_context, conditions, buf, capacity, used, first, more);
}

bool CDovrel::GetUsrCnfg(uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetUsrCnfg(m_context, buf, length, outLength);
}

// record is storage of a fixed type supplied by the caller, so no length is passed. The variant
// that ends in FromDFBlob takes the same arguments and differs only in the query it reaches.
bool CDovrel::GetData_ChlLastDFDataFromSQL(const ChlId& chl, uint32_t testId,
                                           VYK90::DfFixed9022& record)
{
  return DovrelQuery::GetData_ChlLastDFDataFromSQL(m_context, chl, testId, record);
}

bool CDovrel::GetData_ChlLastDFDataFromDFBlob(const ChlId& chl, uint32_t testId,
                                              VYK90::DfFixed9022& record)
{
  return DovrelQuery::GetData_ChlLastDFDataFromDFBlob(m_context, chl, testId, record);
}

// Has the same parameters as DelHistoryTestFinished, so a mix-up of the two compiles. tables is a
// pointer to a list of strings, the type ReleaseList178 frees and clears. chl is a ChlIdentity
// here, not the ChlId most readers take.
bool CDovrel::DelHistoryTestFinishedByDelExe(uint64_t from, uint64_t to,
                                             const VYK90::ChlIdentity& chl,
                                             std::vector<std::string>** tables)
{
  return DovrelQuery::DelHistoryTestFinishedByDelExe(m_context, from, to, chl, tables);
}

bool CDovrel::DelHistoryTestFinished(uint64_t from, uint64_t to, const VYK90::ChlIdentity& chl,
                                     std::vector<std::string>** tables)
{
  return DovrelQuery::DelHistoryTestFinished(m_context, from, to, chl, tables);
}

// startIndex is a reference, unlike first in QueryTestByCndLike, so the query can read the
// starting value and leave another one behind. Give it a defined value before the first call and
// do not pass a variable that is needed unchanged afterwards.
bool CDovrel::GetHistoryTestFinished(uint64_t from, uint64_t to, uint8_t* buf, uint32_t size,
                                     uint32_t& outLength, uint32_t& startIndex, bool& lastPage)
{
  return DovrelQuery::GetHistoryTestFinished(m_context, from, to, buf, size, outLength, startIndex,
                                             lastPage);
}

bool CDovrel::GetHistoryTestFinishedByDevID(uint64_t from, uint64_t to, uint32_t midDevId,
                                            uint8_t* buf, uint32_t size, uint32_t& outLength,
                                            uint32_t& startIndex, bool& lastPage)
{
  return DovrelQuery::GetHistoryTestFinishedByDevID(m_context, from, to, midDevId, buf, size,
                                                    outLength, startIndex, lastPage);
}

bool CDovrel::GetChlBackupMaxTestInfo(VYK90::ChlBackupTestInfo& row)
{
  return DovrelQuery::GetChlBackupMaxTestInfo(m_context, row);
}

// The time-range form, with seven arguments. The form below takes one testId in place of from and
// to and has six, so the count separates them even when plain integer literals are passed.
bool CDovrel::GetChlBackupTestInfo(uint32_t unitNuid, uint8_t phyChlId, uint64_t from, uint64_t to,
                                   uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetChlBackupTestInfo(m_context, unitNuid, phyChlId, from, to, buf, length,
                                           outLength);
}

// Gated by mode: in service mode it returns false and logs a mode error. In backup mode it gets
// past that check, but on an object that was never opened it still returns false. False alone
// therefore does not tell a refused mode from a failed read.
bool CDovrel::GetChlBackupTestInfo(uint32_t unitNuid, uint8_t phyChlId, uint32_t testId,
                                   uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetChlBackupTestInfo(m_context, unitNuid, phyChlId, testId, buf, length,
                                           outLength);
}

// times16 is a non-const pointer with no element count beside it, so the caller and the query must
// agree on the array's size outside this signature.
bool CDovrel::GetChlCaliData(uint32_t unitNuid, uint8_t phyChlId, uint8_t mode, uint64_t* times16,
                             uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetChlCaliData(m_context, unitNuid, phyChlId, mode, times16, buf, length,
                                     outLength);
}

// Refused in backup mode with false and a log line that names this method. GetChlBackupTestInfo is
// the opposite case, as it lets backup mode through and refuses service mode.
bool CDovrel::GetChlCaliInfo(const ChlId& chl, uint8_t mode, uint64_t from, uint64_t to,
                             uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetChlCaliInfo(m_context, chl, mode, from, to, buf, length, outLength);
}

bool CDovrel::GetCfgInfo(const char* groupStr, const char* user, uint8_t* buf, uint32_t length,
                         uint32_t& outLength)
{
  return DovrelQuery::GetCfgInfo(m_context, groupStr, user, buf, length, outLength);
}

bool CDovrel::GetMsgInfo(uint32_t msgId, uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetMsgInfo(m_context, msgId, buf, length, outLength);
}

bool CDovrel::GetSubMsgInfo(uint32_t msgId, uint32_t subId, uint8_t* buf, uint32_t length,
                            uint32_t& outLength)
{
  return DovrelQuery::GetSubMsgInfo(m_context, msgId, subId, buf, length, outLength);
}

bool CDovrel::GetMsgInfoAll(uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetMsgInfoAll(m_context, buf, length, outLength);
}

// The 32-bit result can express at most 4,294,967,295. Convert to 64 bits before adding up the
// sizes of several tables, or the sum can wrap around to a small number.
uint32_t CDovrel::GetDFDataSize(const ChlId& chl, uint32_t testId, const char* table)
{
  return DovrelQuery::GetDFDataSize(m_context, chl, testId, table);
}

uint32_t CDovrel::GetOneDFDataSize(const ChlId& chl, uint32_t testId)
{
  return DovrelQuery::GetOneDFDataSize(m_context, chl, testId);
}

// No capacity is passed for buf, so the caller must provide enough room beforehand. outLength is a
// reference for the result and does not state the room. GetTestReserved1_Data has the same shape.
bool CDovrel::GetStepExcuteInfo(const ChlId& chl, uint32_t testId, uint8_t* buf,
                                uint32_t& outLength)
{
  return DovrelQuery::GetStepExcuteInfo(m_context, chl, testId, buf, outLength);
}

bool CDovrel::GetTestReserved1_Data(const ChlId& chl, uint32_t testId, uint8_t* buf,
                                    uint32_t& outLength)
{
  return DovrelQuery::GetTestReserved1_Data(m_context, chl, testId, buf, outLength);
}

// length is a reference and the only size in the call, so whatever the variable holds on entry is
// visible to the query. Set it before calling rather than passing it uninitialised.
bool CDovrel::GetStepInfo(const ChlId& chl, uint32_t testId, uint8_t* buf, uint32_t& length)
{
  return DovrelQuery::GetStepInfo(m_context, chl, testId, buf, length);
}

uint32_t CDovrel::GetTestDFRecordLen(const ChlId& chl, uint32_t testId)
{
  return DovrelQuery::GetTestDFRecordLen(m_context, chl, testId);
}

bool CDovrel::GetData_DevLogByCnd(const ChlId& chl, uint32_t testId, uint64_t from, uint64_t to,
                                  uint32_t position, uint32_t lowerRow, uint8_t* buf, uint64_t size,
                                  uint32_t kind, uint32_t unused, uint32_t& tablesRead,
                                  uint64_t& outLength, uint32_t& allRead, uint32_t& lastRow)
{
  return DovrelQuery::GetData_DevLogByCnd(m_context, chl, testId, from, to, position, lowerRow, buf,
                                          size, kind, unused, tablesRead, outLength, allRead,
                                          lastRow);
}

// The test id comes before the channel here, the reverse of the order in the neighbouring readers.
// The differing types let the compiler catch a swap of these two.
bool CDovrel::GetStartBackupTestInfo(uint32_t highestTestId, const ChlId& chl, uint8_t* buf,
                                     uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::GetStartBackupTestInfo(m_context, highestTestId, chl, buf, length, outLength);
}

// Adds a channel filter in front of the arguments of the five-argument SearchTestByTime. The
// filter is a ChlIdentity, and the extra argument is what selects this overload.
bool CDovrel::SearchTestByTime(const VYK90::ChlIdentity& filter, uint64_t from, uint64_t to,
                               uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return DovrelQuery::SearchTestByTime(m_context, filter, from, to, buf, length, outLength);
}

// Returns 0 in client mode, as the mode test checks. The value is the only result, so a caller
// cannot tell such a 0 from a real one by this call alone.
uint32_t CDovrel::GetClientData(const ChlId& chl)
{
  return DovrelQuery::GetClientData(m_context, chl);
}

// The variant with a raw buffer: stepBuf, stepLength and stepOutLength replace the ByteBlock of
// the six-argument form. The caller has to know the room for the steps in advance, while test and
// complete are passed as in the other form.
bool CDovrel::GetTest_TestInfo(const ChlId& chl, uint32_t testId, uint64_t startTime,
                               bool& complete, VYK90::TestInfo& test, uint8_t* stepBuf,
                               uint32_t stepLength, uint32_t& stepOutLength)  // 46
{
  return DovrelQuery::GetTest_TestInfo(m_context, chl, testId, startTime, complete, test, stepBuf,
                                       stepLength, stepOutLength);
}

bool CDovrel::GetData_ChlStatus(const ChlId& chl, uint32_t testId, uint8_t* buf, uint32_t size,
                                uint32_t& outLength)  // 87
{
  return DovrelQuery::GetData_ChlStatus(m_context, chl, testId, buf, size, outLength);
}
