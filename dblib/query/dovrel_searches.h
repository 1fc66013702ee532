// The query layer's searches of IDovrel: channel counters and test results, the test searches
// by barcode, text, batch and time, and the condition searches. CDovrel forwards its search slots
// to the installed object (dblib/core/dovrel_search_slots.h); InstallDovrelSearches installs the
// one object of this layer. libDovrel.so installs it when it loads; tests call it themselves.
//
// Every statement runs on the service object's main connection through ExeSQL; table names are
// spliced only as checked, backquoted names; every text a caller gives is a bound value (exact
// matches) or a bound LIKE pattern with its wildcards escaped (containment matches); numbers and
// times are bound as numbers. The searches keep no state; any thread may call them.
//
// Packed entry lists (slots 55, 56, 60, 61, 63, 64, 65, 66): a 32-bit count, then 40 bytes per
// entry. A buffer whose room cannot hold the count gives false; otherwise as many whole entries
// as fit are written and the count says how many were written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblib/core/dovrel.h"
#include "dblib/core/dovrel_search_slots.h"

namespace DovrelQuery {

// The room a packed entry list needs at least: its count.
inline constexpr uint32_t kListHeadSize = 4;
inline constexpr uint32_t kEntrySize = 40;

// The tables whose names begin with `base` (sorted). With `unitTablesOnly` the running-test and
// backup-update tables, which share the test table's prefix, are left out. False when the listing
// failed.
bool ListTables(CDovrel& self, const char* base, bool unitTablesOnly,
                std::vector<std::string>& names);

// Appends the test unless an entry of the same unit NUID, physical channel and test id is there.
void AddUniqueTest(std::vector<VYK90::ChlTestRef>& list, const VYK90::ChlTestRef& test);

// Packs the entries that fit whole behind a count of the entries written. Returns the bytes
// written (4 + 40 per entry), or 0 when `room` is below 4 or `buf` is null.
uint32_t PackTestList(const std::vector<VYK90::ChlTestRef>& list, uint8_t* buf, uint64_t room);

class CDovrelSearches : public IDovrelSearches {
public:
#define DOVREL_DECLARE_SEARCH_OVERRIDE(ret, name, params, args, fail, gate) \
  ret name(CDovrel& self, DOVREL_UNPAREN params) override;
  DOVREL_SEARCH_SLOTS(DOVREL_DECLARE_SEARCH_OVERRIDE)
#undef DOVREL_DECLARE_SEARCH_OVERRIDE
};

// Installs the layer's searches for every service object (idempotent, thread-safe).
void InstallDovrelSearches();

}  // namespace DovrelQuery
