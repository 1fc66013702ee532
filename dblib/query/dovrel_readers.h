// The query layer's readers of IDovrel: detail-data lengths, tables and pages, record sizes,
// test information and barcodes. CDovrel forwards its reading slots to the installed object
// (dblib/core/dovrel_reader_slots.h); InstallDovrelReaders installs the one object of this
// layer. libDovrel.so installs it when it loads; tests call InstallDovrelReaders themselves.
//
// Every statement runs on the service object's main connection through ExeSQL, which logs a
// failing statement. Caller-given table names are spliced only as checked, backquoted names; all
// other values are bound. Results are stored whole (CRecordSet). The readers keep no state and
// any thread may call them; each statement takes the connection's lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "dblib/core/dovrel.h"
#include "dblib/core/dovrel_reader_slots.h"

namespace DovrelQuery {

// Log level and line key of the readers' error lines.
inline constexpr int kLogError = 2;
inline constexpr int kLogLineKey = 110;
// The largest stored step block these readers accept.
inline constexpr uint32_t kMaxStepBytes = 327680;

// Channel checks of the readers. Each logs `text` (one "%s" for the log name, one for the
// identity's text) when the identity fails.
enum class EChlCheck : uint8_t {
  kChannel,      // valid device type, middle-machine NUID, unit id 1-250, channel 1-16
  kMain,         // as kChannel, plus unit NUID not 0 and auxiliary index 0
  kMainAnyUnit,  // as kMain without the unit NUID condition
  kUnitAnyAux,   // as kMain without the auxiliary index condition
};
bool PassChlCheck(const VYK90::ChlTestIdS& chl, EChlCheck check);
bool CheckChl(const VYK90::ChlTestIdS& chl, EChlCheck check, const char* logName, const char* text);

// Copies a text column into a fixed field: at most the field's width, no terminator when it fills
// the field; a NULL column copies nothing.
template <size_t N>
void CopyColumnText(char (&field)[N], const CRecordSet& rs, unsigned col)
{
  const char* text = rs.GetText(col);
  if (text)
    std::memcpy(field, text, std::min<size_t>(N, rs.GetLength(col)));
}

// The concrete table of a per-unit base for the channel.
std::string ChlTable(const VYK90::ChlTestIdS& chl, const char* base);
// The detail-data table of split number k: the per-unit name, with "_k" for k above 0.
std::string BlobTable(const VYK90::ChlTestIdS& chl, uint64_t split);

// "<channel>, 测试编号: <id>, 测试开始时间: <time>, 数据开始位置: <pos>, 欲取数据长度: <len>".
std::string& FormatDFReadLog(std::string& out, const VYK90::ChlTestIdS& chl, uint32_t testId,
                             uint64_t startTimeUs, uint64_t startPos, uint64_t length);

// Decodes a stored step block (a 32-bit length and the step section, at most kMaxStepBytes) of
// `length` bytes and unpacks its step list. False when it does not decode.
bool UnpackStoredSteps(const uint8_t* stored, uint64_t length, VYK90::NewStepInfo& info);

// Fills a fresh device-log record from a row of a device-log table (the columns of slot 85's
// statement, in its order).
void ParseDevLogRow(const CRecordSet& rs, VYK90::LogRecordS& record);

class CDovrelReaders : public IDovrelReaders {
public:
#define DOVREL_DECLARE_READER_OVERRIDE(ret, name, params, args, fail, gate) \
  ret name(CDovrel& self, DOVREL_UNPAREN params) override;
  DOVREL_READER_SLOTS(DOVREL_DECLARE_READER_OVERRIDE)
#undef DOVREL_DECLARE_READER_OVERRIDE
};

// Installs the layer's readers for every service object (idempotent, thread-safe).
void InstallDovrelReaders();

}  // namespace DovrelQuery
