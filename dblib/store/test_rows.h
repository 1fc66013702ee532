// The test rows of the per-unit test tables: a test's start (test table, backup-update table,
// memory table), the synchronisation of a provisional test id with the real one, the test's
// result, information, step and image blobs, the update of its serial number and end time (with
// the repair of missing rows), the unit's greatest test id and the start-backup row of the
// middle machine.
//
// Every statement runs on the service object's main connection. Texts and numbers are bound
// values (texts cut to their columns on a code page 936 boundary, numbers checked against their
// columns); table names are built by the name rules and spliced as checked names. Step and image
// blobs are the caller's bytes in their stored form (a 32-bit length and the bytes), bounded by
// kMaxStepStored and kMaxImageStored, sent as long data of a prepared statement; a block whose
// length exceeds its buffer is refused, so nothing past a buffer is read.
//
// The cached service information (the channel's current test, the middle machine's greatest test
// id and their change marks) is read and changed only under its lock, never while a statement
// runs. The writers keep no state of their own; any thread may call them.
#pragma once

#include <cstdint>

#include "dblib/core/dovrel_context.h"

namespace DovrelStore {

using ChlId = VYK90::ChlTestIdS;

// Stored form limits: the length word included.
inline constexpr uint32_t kMaxStepStored = 0x50000;   // 327,680 bytes
inline constexpr uint32_t kMaxImageStored = 0x20000;  // 131,072 bytes
// The packed unit range of the test table's tiny blob.
inline constexpr uint32_t kMaxRangeStored = 255;

bool SaveTest(DovrelContext& self, const ChlId& chl, const VYK90::ChlMapInfoS& range,
              const VYK90::TestInfo& test, const void* unused, const VYK90::ByteBlock& steps,
              bool provisional, bool replace);
bool SaveTestUpdate(DovrelContext& self, const ChlId& chl, const VYK90::ChlMapInfoS& range,
                    const VYK90::TestInfo& test, const void* unused, const VYK90::ByteBlock& steps,
                    bool provisional, bool replace);
bool SaveTestMemory(DovrelContext& self, const ChlId& chl, const void* unused2,
                    const VYK90::TestInfo& test, const void* unused4, bool provisional,
                    bool replace);
bool UpdateTestID(DovrelContext& self, const ChlId& chl, const void* unused2,
                  const VYK90::TestInfo& test, const VYK90::ChlBarcodeS& barcodes,
                  const void* unused5, bool synchronise);
bool UpdateTestIDChlMove(DovrelContext& self, const ChlId& chl, const VYK90::TestInfo& test,
                         uint32_t oldTestId);
bool UpdateTestIDUpdate(DovrelContext& self, const ChlId& chl, const void* unused2,
                        const VYK90::TestInfo& test, const void* unused4, bool synchronise);
bool UpdateTestIDMemory(DovrelContext& self, const ChlId& chl, const void* unused2,
                        const VYK90::TestInfo& test, const void* unused4, bool synchronise);
bool UpdatebackUpdateTest(DovrelContext& self, const ChlId& chl, uint32_t testId);
bool UpdateTestResult(DovrelContext& self, const ChlId& chl, uint32_t testId, uint32_t ngCode);
bool UpdateTestInfoAndStepInfo(DovrelContext& self, const ChlId& chl, uint32_t testId,
                               const VYK90::TestInfo& test, const VYK90::ByteBlock& steps,
                               bool backupUpdate);
bool UpdateTestChlImage(DovrelContext& self, const ChlId& chl, uint32_t testId,
                        const VYK90::ByteBlock& image);
bool UpdateBackupTestChlImage(DovrelContext& self, const ChlId& chl, uint32_t testId,
                              const VYK90::ByteBlock& image);
bool SetUnitMaxTestID(DovrelContext& self, uint32_t unitNuid, uint32_t testId);
bool SaveStartBackupTest(DovrelContext& self, const VYK90::TestInfo& test,
                         const VYK90::NewStepInfo& steps, const VYK90::ChlBarcodeS& barcodes);

bool UpdateTestDataSNAndEndTime(DovrelContext& self, const ChlId& chl, uint32_t testId,
                                uint32_t dataSn, uint64_t endTimeUs);

}  // namespace DovrelStore
