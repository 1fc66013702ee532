// The query layer's searches of IDovrel: channel counters and test results, the test searches
// by barcode, text, batch and time, and the condition searches. Each operation is the slot of the
// same name; the service object (dblib/service) calls it with its context.
//
// Every statement runs on the service object's main connection through ExeSQL; table names are
// spliced only as checked, backquoted names; every text a caller gives is a bound value (exact
// matches) or a bound LIKE pattern with its wildcards escaped (containment matches); numbers and
// times are bound as numbers. The searches keep no state; any thread may call them.
//
// Packed entry lists (slots 55, 56, 60, 61, 63, 64, 65, 66): a 32-bit count, then 40 bytes per
// entry. A buffer whose room cannot hold the count gives false; otherwise as many whole entries
// as fit are written and the count says how many were written. A search over several tables
// whose read of one fails (ReadSearchTable: a refused statement, a lost session; not a table that
// is not there) gives false and writes no list; so do the description and condition searches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblib/core/dovrel_context.h"

namespace DovrelQuery {

using ChlId = VYK90::ChlTestIdS;

// The room a packed entry list needs at least: its count.
inline constexpr uint32_t kListHeadSize = 4;
inline constexpr uint32_t kEntrySize = 40;

// The tables whose names begin with `base` (sorted). With `unitTablesOnly` the running-test and
// backup-update tables, which share the test table's prefix, are left out. False when the listing
// failed.
bool ListTables(DovrelContext& self, const char* base, bool unitTablesOnly,
                std::vector<std::string>& names);

// Appends the test unless an entry of the same unit NUID, physical channel and test id is there.
void AddUniqueTest(std::vector<VYK90::ChlTestRef>& list, const VYK90::ChlTestRef& test);

// Packs the entries that fit whole behind a count of the entries written. Returns the bytes
// written (4 + 40 per entry), or 0 when `room` is below 4 or `buf` is null.
uint32_t PackTestList(const std::vector<VYK90::ChlTestRef>& list, uint8_t* buf, uint64_t room);

bool GetChlNgCounts(DovrelContext& self, const ChlId& chl, uint32_t& count);
bool GetChlUseCounts(DovrelContext& self, const ChlId& chl, uint32_t& count);
bool GetChlTestResultCount(DovrelContext& self, const ChlId& chl, const uint64_t* from,
                           const uint64_t* to, uint32_t& total, uint32_t& pass, uint32_t& ng,
                           uint32_t& useCount, uint32_t& ngCount);
bool SearchTestByBarcode(DovrelContext& self, const std::vector<uint32_t>& devices,
                         const char* barcode, uint64_t from, uint64_t to,
                         std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                         int32_t& outLength);
bool SearchTestByBarcode2(DovrelContext& self, const char* barcode, uint8_t* buf, int32_t room,
                          int32_t& outLength);
bool SearchTestByBarcode3(DovrelContext& self, const char* barcode,
                          std::vector<VYK90::ChlIdentity>& out);
bool SearchTestByBarcode4(DovrelContext& self, const char* barcode,
                          std::vector<VYK90::TestInfo>& out);
bool SearchTestByDescription(DovrelContext& self, const char* description,
                             std::vector<std::string>& barcodes);
bool SearchTestByStepName(DovrelContext& self, const std::vector<uint32_t>& devices,
                          const char* text, uint64_t from, uint64_t to,
                          std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                          int32_t& outLength);
bool SearchTestByBatch(DovrelContext& self, const std::vector<uint32_t>& devices, const char* text,
                       uint64_t from, uint64_t to, std::vector<std::string>& texts, uint8_t* buf,
                       int32_t room, int32_t& outLength);
bool GetDevByBatch(DovrelContext& self, const char* batch, uint8_t* buf, uint32_t length,
                   uint32_t& outLength);
bool SearchTestByCreator(DovrelContext& self, const std::vector<uint32_t>& devices,
                         const char* text, uint64_t from, uint64_t to,
                         std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                         int32_t& outLength);
bool SearchTestByBatteryModel(DovrelContext& self, const std::vector<uint32_t>& devices,
                              const char* text, uint64_t from, uint64_t to,
                              std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                              int32_t& outLength);
bool SearchTestByTime(DovrelContext& self, uint64_t from, uint64_t to, uint8_t* buf,
                      uint32_t length, uint32_t& outLength);
bool GetChlByBatch(DovrelContext& self, const char* batch, uint8_t* buf, uint32_t length,
                   uint32_t& outLength);
bool QueryTestByCnd(DovrelContext& self, const QueryCnd& conditions,
                    std::vector<QueryResult>** out);
bool QueryTestByCndLike(DovrelContext& self, const QueryCnd& conditions, uint8_t* buf,
                        uint64_t capacity, uint64_t& used, uint32_t first, bool& more);
bool SearchTestByTime(DovrelContext& self, const VYK90::ChlIdentity& filter, uint64_t from,
                      uint64_t to, uint8_t* buf, uint32_t length, uint32_t& outLength);

}  // namespace DovrelQuery
