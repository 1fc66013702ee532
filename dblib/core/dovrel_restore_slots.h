// The slots of IDovrel with which the backup tool rebuilds a channel's history (the restore
// writers), and the test continuation and repair checks of the server.
//
// Their statements need the table-name rules and the stored step forms of the layers above
// dblib/core, so each slot listed here is a CDovrel member that passes its mode gate and then
// forwards to the installed IDovrelRestores, handing over the service object itself; dblib/store
// installs them once (InstallDovrelRestores in dblib/store/restore_writers.h, also run when
// libDovrel.so loads). Without installed writers a slot logs "not built" and returns its failure
// value. GetAllChlLastTest, which takes no arguments, forwards the same way outside the list.
//
// An entry is X(result, name, (parameters with names), (argument names), failure value, gate).
#pragma once

#include <cstdint>
#include <vector>

#include "dblib/core/dovrel_reader_slots.h"
#include "dblib/core/i_dovrel.h"

// clang-format off
#define DOVREL_RESTORE_SLOTS(X) \
  X(bool, CheckStepInfoCanUpdate_ByTestID, (const ChlId& chl, uint32_t testId, uint32_t unused3, uint32_t unused4, bool& canUpdate), (chl, testId, unused3, unused4, canUpdate), false, kNoGate) \
  X(bool, SaveChlBackupTestInfo, (const VYK90::ChlBackupTestInfo& row), (row), false, kGateBackupMode) \
  X(bool, SaveDevLogFromBackup, (const std::vector<VYK90::LogRecordS>& entries), (entries), false, kNoGate) \
  X(int32_t, CheckTestRepairTest, (const ChlId& chl, uint32_t testId, bool& needsRepair, uint8_t* buf, uint32_t room, uint32_t& outLength), (chl, testId, needsRepair, buf, room, outLength), 0, kNoGate) \
  X(bool, SaveTestInfoFromBackup, (const ChlId& chl, const VYK90::TestInfo& test, const VYK90::ResetStepRecord& reset, const VYK90::ByteBlock& steps, const VYK90::ChlBarcodeS& barcodes), (chl, test, reset, steps, barcodes), false, kGateClientCall) \
  X(bool, SaveTestInfoChlImgFromBackup, (const ChlId& chl, const VYK90::TestInfo& test, uint8_t resetStep, const VYK90::ByteBlock& steps, VYK90::ByteBlock image, const VYK90::ChlBarcodeS& barcodes), (chl, test, resetStep, steps, image, barcodes), false, kGateClientCall) \
  X(bool, SaveDFFromBackup, (const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId, uint32_t testId, const uint8_t* data, uint32_t length, uint32_t recordLength, uint32_t snMin, uint32_t snMax), (chl, unitNuid, phyChlId, testId, data, length, recordLength, snMin, snMax), false, kGateClientCall) \
  X(bool, SaveCompDataFromBackup, (const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId, uint32_t testId, const uint8_t* data, uint32_t length, uint32_t recordLength), (chl, unitNuid, phyChlId, testId, data, length, recordLength), false, kGateClientCall) \
  X(bool, SaveChlMoveFromBackup, (const VYK90::ChlTestRef& start, uint32_t check, const VYK90::ChlTestRef& source, uint32_t sourceSn, const VYK90::ChlTestRef& destination), (start, check, source, sourceSn, destination), false, kGateClientCall) \
  X(bool, SaveChlMapFromBackup, (const VYK90::ChlTestRef& main, const std::vector<VYK90::ChlInfoS>& aux), (main, aux), false, kGateClientCall) \
  X(bool, SaveUnitInfoRngFromBackup, (VYK90::ChlMapInfoS unit), (unit), false, kNoGate) \
  X(bool, CheckStartBackTest, (const VYK90::StartBackupChlList& in, VYK90::StartBackupChlList& out), (in, out), false, kNoGate)
// clang-format on

class CDovrel;

// The restore writers and checks. Each member is the slot of the same name, called with the
// service object after the slot's mode gate passed.
class IDovrelRestores {
public:
  using ChlId = IDovrel::ChlId;
  virtual ~IDovrelRestores() = default;

#define DOVREL_DECLARE_RESTORE(ret, name, params, args, fail, gate) \
  virtual ret name(CDovrel& self, DOVREL_UNPAREN params) = 0;
  DOVREL_RESTORE_SLOTS(DOVREL_DECLARE_RESTORE)
#undef DOVREL_DECLARE_RESTORE
  virtual bool GetAllChlLastTest(CDovrel& self) = 0;
};

// Installs the writers (not owned; they must live as long as any service object is used). The
// last installation wins; null removes them. Thread-safe.
void SetDovrelRestores(IDovrelRestores* restores);
IDovrelRestores* GetDovrelRestores();
