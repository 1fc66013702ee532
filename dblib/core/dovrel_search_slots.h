// The search slots of IDovrel that the query layer (dblib/query) implements: channel counters and
// test results, the test searches by barcode, text, batch and time, and the condition searches.
//
// As with dovrel_reader_slots.h: each slot listed here is a CDovrel member that passes its mode
// gate and forwards to the installed IDovrelSearches with the service object itself; the query
// layer installs them (InstallDovrelSearches in dblib/query/dovrel_searches.h, also run when
// libDovrel.so loads). Without installed searches a slot logs "not built" and returns its failure
// value. An entry is X(result, name, (parameters with names), (argument names), failure, gate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblib/core/dovrel_reader_slots.h"
#include "dblib/core/i_dovrel.h"

// clang-format off
#define DOVREL_SEARCH_SLOTS(X) \
  X(bool, GetChlNgCounts, (const ChlId& chl, uint32_t& count), (chl, count), false, kNoGate) \
  X(bool, GetChlUseCounts, (const ChlId& chl, uint32_t& count), (chl, count), false, kNoGate) \
  X(bool, GetChlTestResultCount, (const ChlId& chl, const uint64_t* from, const uint64_t* to, uint32_t& total, uint32_t& pass, uint32_t& ng, uint32_t& useCount, uint32_t& ngCount), (chl, from, to, total, pass, ng, useCount, ngCount), false, kNoGate) \
  X(bool, SearchTestByBarcode, (const std::vector<uint32_t>& devices, const char* barcode, uint64_t from, uint64_t to, std::vector<std::string>& texts, uint8_t* buf, int32_t room, int32_t& outLength), (devices, barcode, from, to, texts, buf, room, outLength), false, kNoGate) \
  X(bool, SearchTestByBarcode2, (const char* barcode, uint8_t* buf, int32_t room, int32_t& outLength), (barcode, buf, room, outLength), false, kNoGate) \
  X(bool, SearchTestByBarcode3, (const char* barcode, std::vector<VYK90::ChlIdentity>& out), (barcode, out), false, kNoGate) \
  X(bool, SearchTestByBarcode4, (const char* barcode, std::vector<VYK90::TestInfo>& out), (barcode, out), false, kNoGate) \
  X(bool, SearchTestByDescription, (const char* description, std::vector<std::string>& barcodes), (description, barcodes), false, kNoGate) \
  X(bool, SearchTestByStepName, (const std::vector<uint32_t>& devices, const char* text, uint64_t from, uint64_t to, std::vector<std::string>& texts, uint8_t* buf, int32_t room, int32_t& outLength), (devices, text, from, to, texts, buf, room, outLength), false, kNoGate) \
  X(bool, SearchTestByBatch, (const std::vector<uint32_t>& devices, const char* text, uint64_t from, uint64_t to, std::vector<std::string>& texts, uint8_t* buf, int32_t room, int32_t& outLength), (devices, text, from, to, texts, buf, room, outLength), false, kNoGate) \
  X(bool, GetDevByBatch, (const char* batch, uint8_t* buf, uint32_t length, uint32_t& outLength), (batch, buf, length, outLength), false, kNoGate) \
  X(bool, SearchTestByCreator, (const std::vector<uint32_t>& devices, const char* text, uint64_t from, uint64_t to, std::vector<std::string>& texts, uint8_t* buf, int32_t room, int32_t& outLength), (devices, text, from, to, texts, buf, room, outLength), false, kNoGate) \
  X(bool, SearchTestByBatteryModel, (const std::vector<uint32_t>& devices, const char* text, uint64_t from, uint64_t to, std::vector<std::string>& texts, uint8_t* buf, int32_t room, int32_t& outLength), (devices, text, from, to, texts, buf, room, outLength), false, kNoGate) \
  X(bool, SearchTestByTime, (uint64_t from, uint64_t to, uint8_t* buf, uint32_t length, uint32_t& outLength), (from, to, buf, length, outLength), false, kNoGate) \
  X(bool, GetChlByBatch, (const char* batch, uint8_t* buf, uint32_t length, uint32_t& outLength), (batch, buf, length, outLength), false, kNoGate) \
  X(bool, QueryTestByCnd, (const QueryCnd& conditions, std::vector<QueryResult>** out), (conditions, out), false, kNoGate) \
  X(bool, QueryTestByCndLike, (const QueryCnd& conditions, uint8_t* buf, uint64_t capacity, uint64_t& used, uint32_t first, bool& more), (conditions, buf, capacity, used, first, more), false, kNoGate) \
  X(bool, SearchTestByTime, (const VYK90::ChlIdentity& filter, uint64_t from, uint64_t to, uint8_t* buf, uint32_t length, uint32_t& outLength), (filter, from, to, buf, length, outLength), false, kNoGate)
// clang-format on

class CDovrel;

class IDovrelSearches {
public:
  using ChlId = IDovrel::ChlId;
  virtual ~IDovrelSearches() = default;

#define DOVREL_DECLARE_SEARCH(ret, name, params, args, fail, gate) \
  virtual ret name(CDovrel& self, DOVREL_UNPAREN params) = 0;
  DOVREL_SEARCH_SLOTS(DOVREL_DECLARE_SEARCH)
#undef DOVREL_DECLARE_SEARCH
};

// Installs the searches (not owned; they must outlive every use). The last installation wins;
// null removes them. Thread-safe.
void SetDovrelSearches(IDovrelSearches* searches);
IDovrelSearches* GetDovrelSearches();
