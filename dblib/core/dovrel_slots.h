// The operations of IDovrel that are not built yet, in slot order: each logs "not built" with its
// log name and returns its failure value, after the mode gate of its slot (dovrel.h). An entry is
// X(result, name, (parameter types), failure value, gate). Building an operation moves it out of
// this list into CDovrel proper; the slot order is IDovrel's.
#pragma once

// clang-format off
#define DOVREL_NOT_BUILT_SLOTS(X) \
  X(bool, SaveUnitInfoRngFromBackup, (const std::vector<VYK90::UnitInfoS>&), false, kNoGate) \
  X(bool, GetChlNgCounts, (const ChlId&, uint32_t&), false, kNoGate) \
  X(bool, GetChlUseCounts, (const ChlId&, uint32_t&), false, kNoGate) \
  X(bool, SetChlNgCounts, (const ChlId&, uint32_t&), false, kNoGate) \
  X(bool, SetChlUseCounts, (const ChlId&, uint32_t&), false, kNoGate) \
  X(bool, ResetChlNgCounts, (const ChlId&), false, kNoGate) \
  X(bool, ResetChlUseCounts, (const ChlId&), false, kNoGate) \
  X(bool, GetChlTestResultCount, (const ChlId&, const uint64_t*, const uint64_t*, uint32_t&, uint32_t&, uint32_t&, uint32_t&, uint32_t&), false, kNoGate) \
  X(bool, SetChlStatus, (const std::vector<VYK90::ChlInfoS>&), false, kNoGate) \
  X(bool, AlterTestAuxChlMap, (uint32_t, uint32_t, uint8_t, uint8_t, uint32_t, uint64_t, const std::vector<VYK90::ChlInfoS>&), false, kGateServiceSilent) \
  X(bool, GetTest_TestInfo, (const ChlId&, uint32_t, uint64_t, bool&, VYK90::TestInfo&, uint8_t*, uint32_t, uint32_t&), false, kNoGate) \
  X(bool, SearchTestByBarcode, (const std::vector<uint32_t>&, const char*, uint64_t, uint64_t, std::vector<std::string>&, uint8_t*, int32_t, int32_t&), false, kNoGate) \
  X(bool, SearchTestByBarcode2, (const char*, uint8_t*, int32_t, int32_t&), false, kNoGate) \
  X(bool, SearchTestByBarcode3, (const char*, std::vector<VYK90::ChlIdentity>&), false, kNoGate) \
  X(bool, SearchTestByBarcode4, (const char*, std::vector<VYK90::TestInfo>&), false, kNoGate) \
  X(bool, SearchTestByDescription, (const char*, std::vector<std::string>&), false, kNoGate) \
  X(bool, SearchTestByStepName, (const std::vector<uint32_t>&, const char*, uint64_t, uint64_t, std::vector<std::string>&, uint8_t*, int32_t, int32_t&), false, kNoGate) \
  X(bool, SearchTestByBatch, (const std::vector<uint32_t>&, const char*, uint64_t, uint64_t, std::vector<std::string>&, uint8_t*, int32_t, int32_t&), false, kNoGate) \
  X(bool, GetDevByBatch, (const char*, uint8_t*, uint32_t, uint32_t&), false, kNoGate) \
  X(bool, SearchTestByCreator, (const std::vector<uint32_t>&, const char*, uint64_t, uint64_t, std::vector<std::string>&, uint8_t*, int32_t, int32_t&), false, kNoGate) \
  X(bool, SearchTestByBatteryModel, (const std::vector<uint32_t>&, const char*, uint64_t, uint64_t, std::vector<std::string>&, uint8_t*, int32_t, int32_t&), false, kNoGate) \
  X(bool, SearchTestByTime, (uint64_t, uint64_t, uint8_t*, uint32_t, uint32_t&), false, kNoGate) \
  X(bool, GetChlByBatch, (const char*, uint8_t*, uint32_t, uint32_t&), false, kNoGate) \
  X(bool, SaveChlMove, (const VYK90::ChlTestRef&, const VYK90::ChlTestRef&, uint32_t, uint32_t), false, kNoGate) \
  X(bool, GetData_UpgradeDev, (uint8_t*, uint32_t, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t&), false, kNoGate) \
  X(bool, GetData_ChlMove, (const VYK90::ChlIdentity&, std::vector<VYK90::ChlIdentity>&, std::vector<VYK90::ChlIdentity>&, std::vector<uint32_t>&, uint8_t&, uint32_t&), false, kNoGate) \
  X(bool, ChlHasMoveTo, (const VYK90::ChlIdentity&, VYK90::ChlIdentity&), false, kNoGate) \
  X(bool, SaveChlStateAndChlLastData, (const std::vector<VYK90::ChlInfoS>&), false, kNoGate) \
  X(bool, GetData_ChlStatus, (const ChlId&, uint32_t, uint8_t*, uint32_t, uint32_t&), false, kGateStatusCode52) \
  X(bool, QueryTestByCnd, (const QueryCnd&, std::vector<QueryResult>**), false, kNoGate) \
  X(bool, QueryTestByCndLike, (const QueryCnd&, uint8_t*, uint64_t, uint64_t&, uint32_t, bool&), false, kNoGate) \
  X(bool, ModifyBarcode, (const std::vector<VYK90::ChlBarcodeS>&, const std::vector<VYK90::ChlTestRef>&, const std::vector<uint64_t>&, uint32_t), false, kNoGate) \
  X(bool, SaveChlStatusToDB, (const VYK90::ChlSubS&), false, kNoGate) \
  X(bool, DelHistoryTestFinishedByDelExe, (uint64_t, uint64_t, const VYK90::ChlIdentity&, std::vector<std::string>**), false, kNoGate) \
  X(bool, DelHistoryTestFinished, (uint64_t, uint64_t, const VYK90::ChlIdentity&, std::vector<std::string>**), false, kNoGate) \
  X(bool, SaveCustomDevName, (uint32_t, const char*, const char*), false, kGateHostsCode4f) \
  X(bool, GetCustomDevName, (uint32_t, char*, uint32_t, uint32_t&), false, kNoGate) \
  X(bool, DelCustomDevName, (uint32_t), false, kNoGate) \
  X(bool, GetHistoryTestFinished, (uint64_t, uint64_t, uint8_t*, uint32_t, uint32_t&, uint32_t&, bool&), false, kNoGate) \
  X(bool, GetHistoryTestFinishedByDevID, (uint64_t, uint64_t, uint32_t, uint8_t*, uint32_t, uint32_t&, uint32_t&, bool&), false, kNoGate) \
  X(bool, GetAllUnitTestID, (), false, kGateServiceMode) \
  X(bool, GetUnitMaxTestID, (uint32_t, uint32_t&), false, kGateServiceMode) \
  X(bool, SaveDFFromBackup, (const ChlId&, const uint8_t*, uint32_t), false, kGateClientCall) \
  X(bool, SaveCompDataFromBackup, (const ChlId&, const uint8_t*, uint32_t), false, kGateClientCall) \
  X(bool, SaveTestInfoChlImgFromBackup, (const ChlId&, const VYK90::TestInfo&, const VYK90::ByteBlock&), false, kGateClientCall) \
  X(bool, SaveTestInfoFromBackup, (const ChlId&, const VYK90::TestInfo&, const VYK90::ByteBlock&, const VYK90::ChlBarcodeS&), false, kGateClientCall) \
  X(bool, SaveChlMoveFromBackup, (const std::vector<VYK90::ChlTestRef>&), false, kGateClientCall) \
  X(bool, SaveChlMapFromBackup, (const std::vector<VYK90::ChlInfoS>&), false, kGateClientCall) \
  X(bool, GetSrvc_NuidName, (std::vector<std::string>**), false, kNoGate) \
  X(bool, SaveCfgInfo, (), false, kNoGate) \
  X(bool, GetStartBackupTestInfo, (std::vector<VYK90::TestInfo>&), false, kNoGate) \
  X(bool, CheckStartBackTest, (const std::vector<VYK90::TestInfo>&, std::vector<VYK90::TestInfo>&), false, kNoGate)
// clang-format on
