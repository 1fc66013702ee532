// The rules behind the device-log window (CLogModDlg), without any window: the 18 columns and
// their cell texts, the kind filter, the row order of a column sort, the checks of the query
// fields, and the text that copy and export produce (code page 936, TAB-separated, CR LF).
// Plain functions over DeviceLogRecord values; no state, no lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "program/data/device_log_record.h"

inline constexpr int kLogColumns = 18;
using LogRowTexts = std::array<std::wstring, kLogColumns>;

// The display units of the voltage and current columns (unit codes of the configuration's
// Unit\Volt and Unit\Curr).
struct LogDisplayCodes {
  uint32_t volt = 0;
  uint32_t curr = 0;
};
LogDisplayCodes CurrentLogDisplayCodes();

// Column titles in the current language (the voltage and current titles with their unit), the
// widths (0 for the hidden columns 1 to 4) and whether a column sorts by number.
std::wstring LogColumnTitle(int column, const LogDisplayCodes& codes);
int LogColumnWidth(int column);
bool IsLogNumberColumn(int column);
// The columns of free texts of the record (description, user name, host name and address), whose
// widths do not follow their texts.
bool IsLogFreeTextColumn(int column);

// The text of one cell. keptIndex is the record's index among the rows the filter kept; column 0
// shows it counted from 1.
std::wstring LogCellText(const DeviceLogRecord& record, int column, size_t keptIndex,
                         const LogDisplayCodes& codes);
LogRowTexts LogRowOf(const DeviceLogRecord& record, size_t keptIndex, const LogDisplayCodes& codes);

// The positions of the records of a kind, in order (every record for DeviceLogRecord::kAllKinds).
std::vector<size_t> FilterLogRecords(const std::vector<DeviceLogRecord>& records, uint32_t kind);

// The sort key of a column read as a number: "#" removed for columns 1 to 3, text that is no
// number reads 0.
double LogSortNumber(int column, const std::wstring& text);
// Whether row a goes before row b in a sort on column: by the column's key (number or text in
// UTF-16 order), equal keys by their column-0 numbers; a descending sort is the exact reverse.
bool LogRowBefore(int column, bool ascending, const std::wstring& keyA, size_t numberA,
                  const std::wstring& keyB, size_t numberB);

// The checks made when the log kind changes: unit id 1 to 250, channel 1 to 16 (empty fields
// pass).
enum class ELogQueryCheck { kOk, kUnitInvalid, kChannelInvalid };
inline constexpr unsigned kMaxLogUnitId = 250;
inline constexpr unsigned kMaxLogChannel = 16;
ELogQueryCheck CheckLogQuery(const std::wstring& unitText, const std::wstring& channelText);
// The message of a failed check ("输入子设备号无效, ..." followed by " 250").
std::wstring LogQueryMessage(ELogQueryCheck check);

// The text of copy and export: the rows in order of their time column (stable), each the 18 cell
// texts joined by TAB and ended by CR LF, in code page 936; the export puts the header line (text
// 1619) in front. Every row is taken.
std::string BuildLogRowText(const std::vector<LogRowTexts>& rows, bool withHeader);

// Writes the whole text to the file, or nothing: the text goes into a hidden file beside it that
// takes the file's name once complete (a file already there and not writable stays, as
// kNotCreated). Which step failed, if any; a failure leaves no part behind. `error`, when given,
// receives the failing call's reason (errno), 0 for a file there that is not to be replaced.
enum class ELogExport { kOk, kNotCreated, kNotWritten };
ELogExport WriteLogExport(const std::wstring& path, const std::string& text,
                          int* error = nullptr);

// A text of the language manager (code page 936) as wide text.
std::wstring LangText(int id);
