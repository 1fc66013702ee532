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

#include "dblib/core/dovrel_test_row_slots.h"

namespace DovrelStore {

// Stored form limits: the length word included.
inline constexpr uint32_t kMaxStepStored = 0x50000;   // 327,680 bytes
inline constexpr uint32_t kMaxImageStored = 0x20000;  // 131,072 bytes
// The packed unit range of the test table's tiny blob.
inline constexpr uint32_t kMaxRangeStored = 255;

class CDovrelTestRows : public IDovrelTestRows {
public:
#define DOVREL_DECLARE_TEST_ROW_OVERRIDE(ret, name, params, args, fail, gate) \
  ret name(CDovrel& self, DOVREL_UNPAREN params) override;
  DOVREL_TEST_ROW_SLOTS(DOVREL_DECLARE_TEST_ROW_OVERRIDE)
#undef DOVREL_DECLARE_TEST_ROW_OVERRIDE
  bool UpdateTestDataSNAndEndTime(CDovrel& self, const ChlId& chl, uint32_t testId, uint32_t dataSn,
                                  uint64_t endTimeUs) override;
};

// Installs the layer's test-row writers for every service object (idempotent, thread-safe).
void InstallDovrelTestRows();

}  // namespace DovrelStore
