// The operations of IDovrel that are not built yet, in slot order: each logs "not built" with its
// log name and returns its failure value, after the mode gate of its slot (dovrel.h). An entry is
// X(result, name, (parameter types), failure value, gate). Building an operation moves it out of
// this list into CDovrel proper; the slot order is IDovrel's.
#pragma once

// clang-format off
#define DOVREL_NOT_BUILT_SLOTS(X) \
  X(bool, SaveUnitInfoRngFromBackup, (const std::vector<VYK90::UnitInfoS>&), false, kNoGate) \
  X(bool, GetTest_TestInfo, (const ChlId&, uint32_t, uint64_t, bool&, VYK90::TestInfo&, uint8_t*, uint32_t, uint32_t&), false, kNoGate) \
  X(bool, SaveChlStateAndChlLastData, (const std::vector<VYK90::ChlInfoS>&), false, kNoGate) \
  X(bool, GetData_ChlStatus, (const ChlId&, uint32_t, uint8_t*, uint32_t, uint32_t&), false, kGateStatusCode52) \
  X(bool, SaveDFFromBackup, (const ChlId&, const uint8_t*, uint32_t), false, kGateClientCall) \
  X(bool, SaveCompDataFromBackup, (const ChlId&, const uint8_t*, uint32_t), false, kGateClientCall) \
  X(bool, SaveTestInfoChlImgFromBackup, (const ChlId&, const VYK90::TestInfo&, const VYK90::ByteBlock&), false, kGateClientCall) \
  X(bool, SaveTestInfoFromBackup, (const ChlId&, const VYK90::TestInfo&, const VYK90::ByteBlock&, const VYK90::ChlBarcodeS&), false, kGateClientCall) \
  X(bool, SaveChlMoveFromBackup, (const std::vector<VYK90::ChlTestRef>&), false, kGateClientCall) \
  X(bool, SaveChlMapFromBackup, (const std::vector<VYK90::ChlInfoS>&), false, kGateClientCall) \
  X(bool, SaveCfgInfo, (), false, kNoGate) \
  X(bool, GetStartBackupTestInfo, (std::vector<VYK90::TestInfo>&), false, kNoGate) \
  X(bool, CheckStartBackTest, (const std::vector<VYK90::TestInfo>&, std::vector<VYK90::TestInfo>&), false, kNoGate)
// clang-format on
