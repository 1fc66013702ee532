// The test-row writers of IDovrel that the store layer (dblib/store) implements: test start rows,
// test-id synchronisation, results, information and image updates, the unit's greatest test id
// and the start-backup row; and the internal update of a test's serial number and end time.
//
// dblib_store lies above dblib_core, so CDovrel cannot call these writers directly. Each slot
// listed here is a CDovrel member that passes its mode gate and then forwards to the installed
// IDovrelTestRows, handing over the service object itself; the store layer installs its writers
// once (InstallDovrelTestRows in dblib/store/test_rows.h, also run when libDovrel.so loads).
// Without installed writers a slot logs "not built" and returns its failure value.
//
// An entry is X(result, name, (parameters with names), (argument names), failure value, gate).
#pragma once

#include <cstdint>

#include "dblib/core/dovrel_reader_slots.h"
#include "dblib/core/i_dovrel.h"

// clang-format off
#define DOVREL_TEST_ROW_SLOTS(X) \
  X(bool, SaveTest, (const ChlId& chl, const VYK90::ChlMapInfoS& range, const VYK90::TestInfo& test, const void* unused, const VYK90::ByteBlock& steps, bool provisional, bool replace), (chl, range, test, unused, steps, provisional, replace), false, kNoGate) \
  X(bool, SaveTestUpdate, (const ChlId& chl, const VYK90::ChlMapInfoS& range, const VYK90::TestInfo& test, const void* unused, const VYK90::ByteBlock& steps, bool provisional, bool replace), (chl, range, test, unused, steps, provisional, replace), false, kNoGate) \
  X(bool, SaveTestMemory, (const ChlId& chl, const void* unused2, const VYK90::TestInfo& test, const void* unused4, bool provisional, bool replace), (chl, unused2, test, unused4, provisional, replace), false, kNoGate) \
  X(bool, UpdateTestID, (const ChlId& chl, const void* unused2, const VYK90::TestInfo& test, const VYK90::ChlBarcodeS& barcodes, const void* unused5, bool synchronise), (chl, unused2, test, barcodes, unused5, synchronise), false, kNoGate) \
  X(bool, UpdateTestIDChlMove, (const ChlId& chl, const VYK90::TestInfo& test, uint32_t oldTestId), (chl, test, oldTestId), false, kNoGate) \
  X(bool, UpdateTestIDUpdate, (const ChlId& chl, const void* unused2, const VYK90::TestInfo& test, const void* unused4, bool synchronise), (chl, unused2, test, unused4, synchronise), false, kNoGate) \
  X(bool, UpdateTestIDMemory, (const ChlId& chl, const void* unused2, const VYK90::TestInfo& test, const void* unused4, bool synchronise), (chl, unused2, test, unused4, synchronise), false, kNoGate) \
  X(bool, UpdatebackUpdateTest, (const ChlId& chl, uint32_t testId), (chl, testId), false, kNoGate) \
  X(bool, UpdateTestResult, (const ChlId& chl, uint32_t testId, uint32_t ngCode), (chl, testId, ngCode), false, kNoGate) \
  X(bool, UpdateTestInfoAndStepInfo, (const ChlId& chl, uint32_t testId, const VYK90::TestInfo& test, const VYK90::ByteBlock& steps, bool backupUpdate), (chl, testId, test, steps, backupUpdate), false, kNoGate) \
  X(bool, UpdateTestChlImage, (const ChlId& chl, uint32_t testId, const VYK90::ByteBlock& image), (chl, testId, image), false, kNoGate) \
  X(bool, UpdateBackupTestChlImage, (const ChlId& chl, uint32_t testId, const VYK90::ByteBlock& image), (chl, testId, image), false, kNoGate) \
  X(bool, SetUnitMaxTestID, (uint32_t unitNuid, uint32_t testId), (unitNuid, testId), false, kGateServiceMode) \
  X(bool, SaveStartBackupTest, (const VYK90::TestInfo& test, const VYK90::NewStepInfo& steps, const VYK90::ChlBarcodeS& barcodes), (test, steps, barcodes), false, kNoGate)
// clang-format on

class CDovrel;

// The writers of the store layer. Each slot member is the slot of the same name, called with the
// service object after the slot's mode gate passed.
class IDovrelTestRows {
public:
  using ChlId = IDovrel::ChlId;
  virtual ~IDovrelTestRows() = default;

#define DOVREL_DECLARE_TEST_ROW_WRITER(ret, name, params, args, fail, gate) \
  virtual ret name(CDovrel& self, DOVREL_UNPAREN params) = 0;
  DOVREL_TEST_ROW_SLOTS(DOVREL_DECLARE_TEST_ROW_WRITER)
#undef DOVREL_DECLARE_TEST_ROW_WRITER

  // Raises a test's data serial number and end time in the backup-update table and the test
  // table, writing the test's rows first where they are missing (not an interface slot).
  virtual bool UpdateTestDataSNAndEndTime(CDovrel& self, const ChlId& chl, uint32_t testId,
                                          uint32_t dataSn, uint64_t endTimeUs) = 0;
};

// Installs the writers (not owned; they must live as long as any service object is used). The
// last installation wins; null removes them. Thread-safe.
void SetDovrelTestRows(IDovrelTestRows* writers);
IDovrelTestRows* GetDovrelTestRows();
