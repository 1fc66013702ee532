// The forwarding of CDovrel's test-row slots to the writers that the store layer installs
// (dovrel_test_row_slots.h).
#include <atomic>

#include "dblib/core/dovrel.h"
#include "dblib/core/dovrel_test_row_slots.h"
#include "logging/log_file.h"

namespace {

// Shared by every service object of the process and null until an installation. The atomic covers
// the pointer alone, not the lifetime of the object behind it.
std::atomic<IDovrelTestRows*> g_writers{nullptr};

constexpr int kErrorLevel = 2;
constexpr int kLineKey = 110;

// Loads the pointer once; callers go on with the returned copy, since a second load could give
// null if the writers were removed in between.
IDovrelTestRows* Writers(const char* logName)
{
  IDovrelTestRows* writers = g_writers.load();
  if (!writers)
    CLogFile::GetInstance().WriteLog(kErrorLevel, kLineKey, "%s: not built", logName);
  return writers;
}

}  // namespace

void SetDovrelTestRows(IDovrelTestRows* writers)
{
  g_writers.store(writers);
}

IDovrelTestRows* GetDovrelTestRows()
{
  return g_writers.load();
}

// The gate runs first, so a refused call returns `fail` without looking for writers.
// DOVREL_UNPAREN drops the parentheses of the list: (chl, testId) becomes name(*this, chl,
// testId).
#define DOVREL_DEFINE_TEST_ROW_SLOT(ret, name, params, args, fail, gate) \
  ret CDovrel::name params                                               \
  {                                                                      \
    if (!PassGate(DovrelGates::gate, "CDovrel::" #name))                 \
      return fail;                                                       \
    IDovrelTestRows* writers = Writers("CDovrel::" #name);               \
    return writers ? writers->name(*this, DOVREL_UNPAREN args) : fail;   \
  }
DOVREL_TEST_ROW_SLOTS(DOVREL_DEFINE_TEST_ROW_SLOT)
#undef DOVREL_DEFINE_TEST_ROW_SLOT

bool CDovrel::UpdateTestDataSNAndEndTime(const ChlId& chl, uint32_t testId, uint32_t dataSn,
                                         uint64_t endTimeUs)
{
  // Unlike the slots above, this passes no mode gate; without writers it logs and returns false.
  IDovrelTestRows* writers = Writers("CDovrel::UpdateTestDataSNAndEndTime");
  return writers && writers->UpdateTestDataSNAndEndTime(*this, chl, testId, dataSn, endTimeUs);
}
