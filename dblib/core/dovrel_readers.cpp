/*
 * Defines the CDovrel members listed in DOVREL_READER_SLOTS and holds the one pointer through
 * which they reach the query layer. A slot call passes its mode gate, loads the installed readers
 * and forwards its arguments together with the service object; the reader's result goes back
 * unchanged. All service objects share that pointer, so installing readers affects each of them
 * from its next slot call on.
 */
#include <atomic>

#include "dblib/core/dovrel.h"
#include "dblib/core/dovrel_reader_slots.h"
#include "logging/log_file.h"

namespace {

// Initialised at compile time, so it is null before any constructor of a static object runs, and
// an installation made while the library loads is not overwritten later. It does not own the
// readers.
std::atomic<IDovrelReaders*> g_readers{nullptr};

constexpr int kErrorLevel = 2;
constexpr int kLineKey = 110;

}  // namespace

void SetDovrelReaders(IDovrelReaders* readers)
{
  // The default sequentially consistent store pairs with the load below: a thread that sees the
  // new pointer also sees the readers object as it was built before the installation.
  g_readers.store(readers);
}

IDovrelReaders* GetDovrelReaders()
{
  return g_readers.load();
}

// The gate comes first, so a refused mode returns the failure value whether or not readers are
// installed, and without the "not built" line. The pointer is loaded once into a local, so the
// null check and the call use the same object even if another thread installs or removes readers
// in between. On both early returns the output parameters keep what the caller put there.
// Overloads log the same name, as #name carries no parameters.
#define DOVREL_DEFINE_READER_SLOT(ret, name, params, args, fail, gate)                             \
  ret CDovrel::name params                                                                         \
  {                                                                                                \
    if (!PassGate(DovrelGates::gate, "CDovrel::" #name))                                           \
      return fail;                                                                                 \
    IDovrelReaders* readers = GetDovrelReaders();                                                  \
    if (!readers) {                                                                                \
      CLogFile::GetInstance().WriteLog(kErrorLevel, kLineKey, "%s: not built", "CDovrel::" #name); \
      return fail;                                                                                 \
    }                                                                                              \
    return readers->name(*this, DOVREL_UNPAREN args);                                              \
  }
DOVREL_READER_SLOTS(DOVREL_DEFINE_READER_SLOT)
#undef DOVREL_DEFINE_READER_SLOT
