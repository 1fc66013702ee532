// The reading slots of IDovrel that the query layer (dblib/query) implements.
//
// dblib_query lies above dblib_core, so CDovrel cannot call its readers directly. Each slot listed
// here is a CDovrel member that passes its mode gate and then forwards to the installed
// IDovrelReaders, handing over the service object itself; the query layer installs its readers
// once (InstallDovrelReaders in dblib/query/dovrel_readers.h, also run when libDovrel.so loads).
// Without installed readers a slot logs "not built" and returns its failure value.
//
// An entry is X(result, name, (parameters with names), (argument names), failure value, gate).
// Building a reader moves its entry from dovrel_slots.h into this list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblib/core/i_dovrel.h"

// clang-format off
#define DOVREL_READER_SLOTS(X) \
  X(bool, GetDevMidInfoS, (const void* service, uint32_t midDevId, uint8_t* buf, uint32_t length, uint32_t& outLength), (service, midDevId, buf, length, outLength), false, kNoGate) \
  X(bool, GetMidInfoSAll, (uint32_t midDevId, uint32_t midNuid, uint8_t* buf, uint32_t length, uint32_t& outLength), (midDevId, midNuid, buf, length, outLength), false, kNoGate) \
  X(bool, GetUnitInfo, (uint32_t midNuid, uint32_t unitNuid, std::vector<VYK90::UnitInfoS>** out), (midNuid, unitNuid, out), false, kNoGate) \
  X(bool, GetUnitInfoS, (uint32_t midNuid, uint32_t unitNuid, uint8_t* buf, uint32_t length, uint32_t& outLength), (midNuid, unitNuid, buf, length, outLength), false, kNoGate) \
  X(bool, GetUnitInfoSAll, (uint32_t midNuid, uint32_t unitNuid, uint8_t* buf, uint32_t length, uint32_t& outLength), (midNuid, unitNuid, buf, length, outLength), false, kNoGate) \
  X(bool, GetUnitInfoByNuid, (uint32_t unitNuid, uint8_t* buf, uint32_t length, uint32_t& outLength), (unitNuid, buf, length, outLength), false, kNoGate) \
  X(bool, GetChlInfoS, (uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf, uint32_t length, uint32_t& outLength), (unitNuid, phyChlId, buf, length, outLength), false, kNoGate) \
  X(bool, GetChlInfoSAll, (uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf, uint32_t length, uint32_t& outLength), (unitNuid, phyChlId, buf, length, outLength), false, kNoGate) \
  X(bool, GetTest_ChlInfo, (const ChlId& chl, uint32_t testId, uint64_t startTime, uint8_t* buf, uint32_t length, uint32_t& outLength), (chl, testId, startTime, buf, length, outLength), false, kNoGate) \
  X(uint64_t, GetDFRealTotalSize, (const ChlId& chl, uint32_t testId, uint32_t maxDataSn, uint64_t endTime), (chl, testId, maxDataSn, endTime), 0, kNoGate) \
  X(bool, GetTest_OnlyTestDataSN, (const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete, uint32_t& dataSn, uint64_t& endTime), (chl, testId, startTime, complete, dataSn, endTime), false, kNoGate) \
  X(bool, GetTest_TestInfo, (const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete, VYK90::TestInfo& test, VYK90::ByteBlock& steps), (chl, testId, startTime, complete, test, steps), false, kNoGate) \
  X(bool, GetTest_DFDataLen, (const ChlId& chl, uint32_t testId, uint32_t& recordLength), (chl, testId, recordLength), false, kNoGate) \
  X(bool, GetTest_Barcode, (const ChlId& chl, uint32_t testId, uint64_t startTime, uint8_t* buf, uint32_t length, uint32_t& outLength), (chl, testId, startTime, buf, length, outLength), false, kNoGate) \
  X(bool, GetDataLen_DF, (const ChlId& chl, uint32_t testId, uint64_t& length), (chl, testId, length), false, kNoGate) \
  X(bool, GetDataLen_DF_memory, (const ChlId& chl, uint32_t testId, uint64_t& length), (chl, testId, length), false, kNoGate) \
  X(bool, GetData_DFTable, (const ChlId& chl, uint32_t testId, std::vector<std::string>& names, uint32_t& count), (chl, testId, names, count), false, kNoGate) \
  X(bool, GetData_DFTable_memory, (const ChlId& chl, uint32_t testId, std::vector<std::string>& names, uint32_t& count), (chl, testId, names, count), false, kNoGate) \
  X(bool, GetData_DF, (const ChlId& chl, uint32_t testId, const std::vector<std::string>& tables, uint64_t startByte, uint64_t wanted, uint32_t recordLength, uint8_t* buf, uint64_t& outLength, uint32_t unused9, uint32_t step), (chl, testId, tables, startByte, wanted, recordLength, buf, outLength, unused9, step), false, kNoGate) \
  X(bool, GetData_DFByTime, (const ChlId& chl, uint32_t testId, const std::vector<std::string>& tables, uint64_t startByte, uint64_t from, uint64_t to, uint64_t wanted, uint32_t recordLength, uint8_t* buf, uint64_t& outLength, char* nextTable, uint32_t step), (chl, testId, tables, startByte, from, to, wanted, recordLength, buf, outLength, nextTable, step), false, kNoGate) \
  X(bool, GetData_ChlLastDFDataFromSQL, (const ChlId& chl, uint32_t testId, VYK90::DfFixed9022& record), (chl, testId, record), false, kNoGate) \
  X(bool, GetData_ChlLastDFDataFromDFBlob, (const ChlId& chl, uint32_t testId, VYK90::DfFixed9022& record), (chl, testId, record), false, kNoGate) \
  X(bool, GetChlRecentTest, (const ChlId& chl, uint32_t& testId, uint32_t& dataSn, uint64_t& startTime, uint64_t& endTime, bool& found), (chl, testId, dataSn, startTime, endTime, found), false, kGateHostsCode52) \
  X(bool, GetChlLast2TestImage, (const ChlId& chl, uint32_t& testId, uint32_t& dataSn, uint64_t& startTime, uint64_t& endTime, bool& found, bool& hasImage), (chl, testId, dataSn, startTime, endTime, found, hasImage), false, kGateHostsCode52) \
  X(bool, GetChlRecentLast2Test, (const ChlId& chl, uint32_t& testId, uint32_t& dataSn, uint64_t& startTime, uint64_t& endTime, bool& found), (chl, testId, dataSn, startTime, endTime, found), false, kGateHostsCode52) \
  X(uint32_t, GetTest_StepCount, (const ChlId& chl, uint32_t testId), (chl, testId), 0, kNoGate) \
  X(bool, GetStepExcuteInfo, (const ChlId& chl, uint32_t testId, uint8_t* buf, uint32_t& outLength), (chl, testId, buf, outLength), false, kNoGate) \
  X(bool, GetTestReserved1_Data, (const ChlId& chl, uint32_t testId, uint8_t* buf, uint32_t& outLength), (chl, testId, buf, outLength), false, kNoGate) \
  X(bool, GetStepInfo, (const ChlId& chl, uint32_t testId, uint8_t* buf, uint32_t& length), (chl, testId, buf, length), false, kNoGate) \
  X(uint32_t, GetTestDFRecordLen, (const ChlId& chl, uint32_t testId), (chl, testId), 0, kNoGate) \
  X(bool, GetDataLen_Composite, (const ChlId& chl, uint32_t testKey, uint32_t kind, uint64_t& count), (chl, testKey, kind, count), false, kNoGate) \
  X(bool, GetTest_TestDataSN, (const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete, uint32_t& dataSn, uint64_t& endTime), (chl, testId, startTime, complete, dataSn, endTime), false, kNoGate) \
  X(bool, GetTest_OnlyTestInfo, (const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete, VYK90::TestInfo& test), (chl, testId, startTime, complete, test), false, kNoGate) \
  X(bool, AlterTestAuxChlMap, (uint32_t midNuid, uint32_t unitNuid, uint8_t unitId, uint8_t phyChlId, uint32_t testId, uint64_t bgnTime, const std::vector<VYK90::ChlInfoS>& auxChannels), (midNuid, unitNuid, unitId, phyChlId, testId, bgnTime, auxChannels), false, kGateServiceSilent) \
  X(bool, DelHistoryTestFinishedByDelExe, (uint64_t from, uint64_t to, const VYK90::ChlIdentity& chl, std::vector<std::string>** tables), (from, to, chl, tables), false, kNoGate) \
  X(bool, DelHistoryTestFinished, (uint64_t from, uint64_t to, const VYK90::ChlIdentity& chl, std::vector<std::string>** tables), (from, to, chl, tables), false, kNoGate) \
  X(bool, GetHistoryTestFinished, (uint64_t from, uint64_t to, uint8_t* buf, uint32_t size, uint32_t& outLength, uint32_t& startIndex, bool& lastPage), (from, to, buf, size, outLength, startIndex, lastPage), false, kNoGate) \
  X(bool, GetHistoryTestFinishedByDevID, (uint64_t from, uint64_t to, uint32_t midDevId, uint8_t* buf, uint32_t size, uint32_t& outLength, uint32_t& startIndex, bool& lastPage), (from, to, midDevId, buf, size, outLength, startIndex, lastPage), false, kNoGate) \
  X(bool, GetStepChlImg_TestInfo, (const ChlId& chl, uint32_t testId, uint64_t startTime, bool& complete, VYK90::TestInfo& test, VYK90::ByteBlock& steps, VYK90::ByteBlock& image), (chl, testId, startTime, complete, test, steps, image), false, kNoGate) \
  X(bool, GetChlImg_TestInfo, (const ChlId& chl, uint32_t testId, uint64_t startTime, bool& read, VYK90::TestInfo& test, VYK90::ByteBlock& image), (chl, testId, startTime, read, test, image), false, kNoGate) \
  X(bool, GetTest_TestInfoAll, (const ChlId& chl, uint32_t lowestTestId, std::vector<VYK90::TestInfo>** out), (chl, lowestTestId, out), false, kNoGate) \
  X(bool, GetTest_TestInfoAll, (const ChlId& chl, uint8_t* buf, uint32_t length, uint32_t lowestTestId, uint32_t& outLength), (chl, buf, length, lowestTestId, outLength), false, kNoGate) \
  X(bool, GetChlRecentLastCanContinueTest, (const ChlId& chl, VYK90::TestInfo& test, uint32_t lowestDataSn, const uint64_t* fromTime, const uint64_t* toTime, bool& found, bool& hasImage), (chl, test, lowestDataSn, fromTime, toTime, found, hasImage), false, kGateHostsCode52) \
  X(uint32_t, GetDFDataSize, (const ChlId& chl, uint32_t testId, const char* table), (chl, testId, table), 0, kNoGate) \
  X(uint32_t, GetOneDFDataSize, (const ChlId& chl, uint32_t testId), (chl, testId), 0, kNoGate) \
  X(bool, GetUsrCnfg, (uint8_t* buf, uint32_t length, uint32_t& outLength), (buf, length, outLength), false, kNoGate) \
  X(bool, GetCfgInfo, (const char* groupStr, const char* user, uint8_t* buf, uint32_t length, uint32_t& outLength), (groupStr, user, buf, length, outLength), false, kNoGate) \
  X(bool, GetMsgInfo, (uint32_t msgId, uint8_t* buf, uint32_t length, uint32_t& outLength), (msgId, buf, length, outLength), false, kNoGate) \
  X(bool, GetSubMsgInfo, (uint32_t msgId, uint32_t subId, uint8_t* buf, uint32_t length, uint32_t& outLength), (msgId, subId, buf, length, outLength), false, kNoGate) \
  X(bool, GetMsgInfoAll, (uint8_t* buf, uint32_t length, uint32_t& outLength), (buf, length, outLength), false, kNoGate) \
  X(bool, GetChlBackupMaxTestInfo, (VYK90::ChlBackupTestInfo& row), (row), false, kGateBackupMode) \
  X(bool, GetChlBackupTestInfo, (uint32_t unitNuid, uint8_t phyChlId, uint64_t from, uint64_t to, uint8_t* buf, uint32_t length, uint32_t& outLength), (unitNuid, phyChlId, from, to, buf, length, outLength), false, kGateBackupMode) \
  X(bool, GetChlBackupTestInfo, (uint32_t unitNuid, uint8_t phyChlId, uint32_t testId, uint8_t* buf, uint32_t length, uint32_t& outLength), (unitNuid, phyChlId, testId, buf, length, outLength), false, kGateBackupMode) \
  X(bool, GetChlCaliData, (uint32_t unitNuid, uint8_t phyChlId, uint8_t mode, uint64_t* times16, uint8_t* buf, uint32_t length, uint32_t& outLength), (unitNuid, phyChlId, mode, times16, buf, length, outLength), false, kGateHostsCall) \
  X(bool, GetChlCaliInfo, (const ChlId& chl, uint8_t mode, uint64_t from, uint64_t to, uint8_t* buf, uint32_t length, uint32_t& outLength), (chl, mode, from, to, buf, length, outLength), false, kGateClientCall) \
  X(bool, GetData_DevLogByCnd, (const ChlId& chl, uint32_t testId, uint64_t from, uint64_t to, uint32_t position, uint32_t lowerRow, uint8_t* buf, uint64_t size, uint32_t kind, uint32_t unused, uint32_t& tablesRead, uint64_t& outLength), (chl, testId, from, to, position, lowerRow, buf, size, kind, unused, tablesRead, outLength), false, kNoGate) \
  X(bool, GetData_DevLogByCnd, (const ChlId& chl, uint32_t testId, uint64_t from, uint64_t to, uint32_t position, uint32_t lowerRow, uint8_t* buf, uint64_t size, uint32_t kind, uint32_t unused, uint32_t& tablesRead, uint64_t& outLength, uint32_t& allRead, uint32_t& lastRow), (chl, testId, from, to, position, lowerRow, buf, size, kind, unused, tablesRead, outLength, allRead, lastRow), false, kNoGate) \
  X(bool, GetData_DevLog, (const ChlId& chl, uint64_t from, uint64_t to, uint32_t testMask, uint32_t lowerDataSn, uint8_t* buf, uint64_t size, uint64_t& outLength, uint32_t& nextDataSn), (chl, from, to, testMask, lowerDataSn, buf, size, outLength, nextDataSn), false, kNoGate) \
  X(bool, GetData_Composite, (const ChlId& chl, uint32_t testKey, uint64_t startSn, uint32_t count, uint32_t kind, std::vector<VYK90::ChlPos>** out), (chl, testKey, startSn, count, kind, out), false, kNoGate) \
  X(bool, GetData_Composite, (const ChlId& chl, uint32_t testKey, uint64_t startSn, uint64_t size, uint32_t kind, uint8_t* buf, uint64_t& length, uint64_t& lastSn), (chl, testKey, startSn, size, kind, buf, length, lastSn), false, kNoGate) \
  X(bool, GetData_CompositeDesc, (const ChlId& chl, uint32_t testKey, uint64_t upperSn, uint64_t size, uint32_t kind, uint8_t* buf, uint64_t& outLength, uint64_t& lastSn), (chl, testKey, upperSn, size, kind, buf, outLength, lastSn), false, kNoGate) \
  X(bool, GetStartBackupTestInfo, (uint32_t highestTestId, const ChlId& chl, uint8_t* buf, uint32_t length, uint32_t& outLength), (highestTestId, chl, buf, length, outLength), false, kNoGate) \
  X(bool, GetTest_TestInfoAll, (const ChlId& chl, uint8_t* testBuf, uint8_t* stepBuf, uint32_t length, uint32_t aboveTestId, uint32_t& testOutLength, uint32_t& stepOutLength), (chl, testBuf, stepBuf, length, aboveTestId, testOutLength, stepOutLength), false, kNoGate)
// clang-format on

#define DOVREL_UNPAREN(...) __VA_ARGS__

// A declaration is enough here because the readers take the service object by reference only, so
// this header does not need dblib/core/dovrel.h. An implementation that uses members of self has
// to include that header itself. The gate and failure value of an entry are not needed here
// either: the interface below drops both, and they take effect where dovrel_readers.cpp defines
// the slots. So a reader never sees a refused call and never learns which value its slot returns
// in its place.
class CDovrel;

// The readers of the query layer. Each member is the slot of the same name, called with the
// service object (for its main connection and members) after the slot's mode gate passed.
class IDovrelReaders {
public:
  using ChlId = IDovrel::ChlId;
  // Readers can be destroyed through a pointer to this interface, but destruction does not take
  // them out of the registry, which holds a plain pointer and deletes nothing. An owner whose
  // readers end before the last slot call must first install null or another object, and must let
  // calls already running in them finish. The tests do this with readers on the stack: they put
  // the earlier pointer back before the local object goes out of scope.
  virtual ~IDovrelReaders() = default;

// Turns an entry into a pure virtual function with the service object as an added first parameter.
// DOVREL_UNPAREN strips the parentheses that let a parameter list with commas travel as one macro
// argument. The GetTestDFRecordLen entry, for example, becomes uint32_t
// GetTestDFRecordLen(CDovrel& self, const ChlId& chl, uint32_t testId). The comma after self is
// always written, so an entry needs at least one parameter; an empty list would leave the comma
// dangling and not compile. ChlId stands unqualified in the entries, which is why the class has an
// alias for it.
#define DOVREL_DECLARE_READER(ret, name, params, args, fail, gate) \
  virtual ret name(CDovrel& self, DOVREL_UNPAREN params) = 0;
  // Since the functions are pure, a new entry makes every class derived from this one abstract
  // until it implements the same signature, and a changed parameter shows up as a compile error
  // instead of a silent mismatch. Names may repeat as long as the parameters differ:
  // GetTest_TestInfoAll appears with a vector, with one buffer and with separate test and step
  // buffers, and each becomes its own overload. Adding, removing or moving entries changes the
  // layout of the virtual table, so the core and the code that implements the readers must be
  // rebuilt together.
  DOVREL_READER_SLOTS(DOVREL_DECLARE_READER)
#undef DOVREL_DECLARE_READER
};

// Installs the readers (not owned; they must live as long as any service object is used). The
// last installation wins; null removes them. Thread-safe.
void SetDovrelReaders(IDovrelReaders* readers);
// Returns the pointer installed last, or null when there is none, without passing on ownership.
// The result is a snapshot: a later SetDovrelReaders does not change a pointer already fetched, so
// a slot call that has started finishes in the readers it found. Replaced readers must therefore
// stay alive until such calls have returned. Code that installs its own readers for a while
// fetches the current pointer first and sets it again afterwards, because the registry keeps one
// pointer and no stack of earlier ones.
IDovrelReaders* GetDovrelReaders();
