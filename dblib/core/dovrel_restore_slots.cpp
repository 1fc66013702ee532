/*
 * Expands the slot list into CDovrel members that pass their mode gate, load one process-wide
 * pointer and forward the call through it. The pointer is atomic, so it can be swapped while slots
 * run, but a call that has already loaded the old object goes on using it. GetAllChlLastTest is
 * written by hand and checks no gate.
 */
#include "dblib/core/dovrel_restore_slots.h"

#include <atomic>

#include "common/records/unit_info.h"
#include "dblib/core/dovrel.h"
#include "dblib/core/restore_records.h"
#include "dblib/support/byte_block.h"
#include "logging/log_file.h"

namespace {

std::atomic<IDovrelRestores*> g_restores{nullptr};

constexpr int kErrorLevel = 2;
constexpr int kLineKey = 110;

IDovrelRestores* Installed(const char* logName)
{
  // Loaded once into a local, so the null test and the later call see the same object even if
  // another thread installs a different one in between.
  IDovrelRestores* restores = g_restores.load();
  if (!restores)
    CLogFile::GetInstance().WriteLog(kErrorLevel, kLineKey, "%s: not built", logName);
  return restores;
}

}  // namespace

void SetDovrelRestores(IDovrelRestores* restores)
{
  g_restores.store(restores);
}

IDovrelRestores* GetDovrelRestores()
{
  return g_restores.load();
}

#define DOVREL_DEFINE_RESTORE_SLOT(ret, name, params, args, fail, gate) \
  ret CDovrel::name params                                              \
  {                                                                     \
    if (!PassGate(DovrelGates::gate, "CDovrel::" #name))                \
      return fail;                                                      \
    IDovrelRestores* restores = Installed("CDovrel::" #name);           \
    return restores ? restores->name(*this, DOVREL_UNPAREN args) : fail; \
  }
DOVREL_RESTORE_SLOTS(DOVREL_DEFINE_RESTORE_SLOT)
#undef DOVREL_DEFINE_RESTORE_SLOT

bool CDovrel::GetAllChlLastTest()
{
  IDovrelRestores* restores = Installed("CDovrel::GetAllChlLastTest");
  return restores ? restores->GetAllChlLastTest(*this) : false;
}
