/*
 * Defines the CDovrel members of the writer slots, each passing its call on through one shared
 * atomic pointer that SetDovrelWriters sets.
 */
#include <atomic>

#include "dblib/core/dovrel.h"
#include "dblib/core/dovrel_writer_slots.h"
#include "logging/log_file.h"

namespace {

// Constant-initialised, so a slot called during static initialisation finds null, not an
// indeterminate pointer.
std::atomic<IDovrelWriters*> g_writers{nullptr};

constexpr int kErrorLevel = 2;
constexpr int kLineKey = 110;

}  // namespace

void SetDovrelWriters(IDovrelWriters* writers)
{
  // The default sequentially consistent store lets a thread that loads this pointer also see the
  // writers object as constructed before the call.
  g_writers.store(writers);
}

IDovrelWriters* GetDovrelWriters()
{
  return g_writers.load();
}

// The pointer is loaded once into a local, so a concurrent SetDovrelWriters(nullptr) cannot turn
// it null between the test and the call; the call may still run on the replaced object.
// SaveMsgInfo, for example, ends in writers->SaveMsgInfo(*this, message).
#define DOVREL_DEFINE_WRITER_SLOT(ret, name, params, args, fail, gate)                             \
  ret CDovrel::name params                                                                         \
  {                                                                                                \
    if (!PassGate(DovrelGates::gate, "CDovrel::" #name))                                           \
      return fail;                                                                                 \
    IDovrelWriters* writers = GetDovrelWriters();                                                  \
    if (!writers) {                                                                                \
      CLogFile::GetInstance().WriteLog(kErrorLevel, kLineKey, "%s: not built", "CDovrel::" #name); \
      return fail;                                                                                 \
    }                                                                                              \
    return writers->name(*this, DOVREL_UNPAREN args);                                              \
  }
// An entry added to the list gains its definition here and a pure virtual in IDovrelWriters, which
// concrete writers must then override.
DOVREL_WRITER_SLOTS(DOVREL_DEFINE_WRITER_SLOT)
#undef DOVREL_DEFINE_WRITER_SLOT
