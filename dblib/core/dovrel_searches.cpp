// Forwarding of the search slots (dovrel_search_slots.h) to the query layer and of the
// channel-state slots (dovrel_chl_state_slots.h) to the store layer.
#include <atomic>

#include "dblib/core/dovrel.h"
#include "dblib/core/dovrel_chl_state_slots.h"
#include "dblib/core/dovrel_search_slots.h"
#include "logging/log_file.h"

namespace {

// Turns each entry of the two slot lists into a CDovrel member that passes its gate, fetches the
// installed layer and hands it the call together with the service object. The setters and the
// slots share only these two atomic pointers, so a layer can be installed or removed while calls
// run. Until a setter has run, a slot that passes its gate logs a line and returns its failure
// value.
std::atomic<IDovrelSearches*> g_searches{nullptr};
std::atomic<IDovrelChlStates*> g_chlStates{nullptr};

constexpr int kErrorLevel = 2;
constexpr int kLineKey = 110;

void LogNotInstalled(const char* logName)
{
  CLogFile::GetInstance().WriteLog(kErrorLevel, kLineKey, "%s: not built", logName);
}

}  // namespace

// Swaps the pointer without waiting for calls in progress: a slot that has already loaded the old
// pointer still calls through it, so the replaced object must stay alive until those calls return.
void SetDovrelSearches(IDovrelSearches* searches)
{
  g_searches.store(searches);
}

IDovrelSearches* GetDovrelSearches()
{
  return g_searches.load();
}

void SetDovrelChlStates(IDovrelChlStates* writers)
{
  g_chlStates.store(writers);
}

IDovrelChlStates* GetDovrelChlStates()
{
  return g_chlStates.load();
}

// The gate comes first, so a refused call never looks up the layer. The pointer is loaded once
// into a local; a second load after the null test could return null if the layer were removed in
// between. For example, GetChlNgCounts(chl, count) becomes layer->GetChlNgCounts(*this, chl,
// count).
#define DOVREL_DEFINE_FORWARD(getter, ret, name, params, args, fail, gate) \
  ret CDovrel::name params                                                 \
  {                                                                        \
    if (!PassGate(DovrelGates::gate, "CDovrel::" #name))                   \
      return fail;                                                         \
    auto* layer = getter();                                                \
    if (!layer) {                                                          \
      LogNotInstalled("CDovrel::" #name);                                  \
      return fail;                                                         \
    }                                                                      \
    return layer->name(*this, DOVREL_UNPAREN args);                        \
  }
#define DOVREL_DEFINE_SEARCH_SLOT(...) DOVREL_DEFINE_FORWARD(GetDovrelSearches, __VA_ARGS__)
#define DOVREL_DEFINE_CHL_STATE_SLOT(...) DOVREL_DEFINE_FORWARD(GetDovrelChlStates, __VA_ARGS__)
// SearchTestByTime stands twice in the list with different parameters and so yields two overloads,
// which share one log name.
DOVREL_SEARCH_SLOTS(DOVREL_DEFINE_SEARCH_SLOT)
DOVREL_CHL_STATE_SLOTS(DOVREL_DEFINE_CHL_STATE_SLOT)
#undef DOVREL_DEFINE_SEARCH_SLOT
#undef DOVREL_DEFINE_CHL_STATE_SLOT
#undef DOVREL_DEFINE_FORWARD
