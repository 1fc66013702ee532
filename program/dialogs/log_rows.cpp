/*
 * Turns device log records into the titles, cell texts, row order and export bytes of an 18-column
 * table, with free functions that keep no state of their own. FilterLogRecords picks record
 * positions, LogRowOf turns a record into one text per column through LogCellText, and
 * BuildLogRowText joins such rows for output. LogRowBefore also works on texts, so a column sorts
 * by what it shows and not by the record's fields. Texts are wide for display and GBK for number
 * parsing and output. The display codes go to both titles and cells, so the unit named in a title
 * fits the values below it.
 */
#include "program/dialogs/log_rows.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstdlib>
#include <cwchar>
#include <numeric>

#include <unistd.h>

#include "common/conversions.h"
#include "config/cnfg_settings.h"
#include "language/device_log_events.h"
#include "language/multi_lang.h"
#include "language/type_names.h"
#include "language/unit_codes.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"

namespace {

// Indexed by column. The ids cannot be computed from the column number: column 9 takes 1605 and
// column 10 takes 1604.
constexpr int kTitleIds[kLogColumns] = {1595, 1596, 1597, 1598, 1599, 1600, 1601, 1602, 1603,
                                        1605, 1604, 1606, 1607, 1608, 1609, 1610, 1611, 1612};
constexpr int kWidths[kLogColumns] = {60, 0,  0,  0,   0,  120, 80, 200, 80,
                                      70, 70, 80, 110, 60, 60,  80, 80,  80};
// These numbers must agree with the literal case labels in LogCellText and IsLogNumberColumn;
// moving a column means changing them together.
constexpr int kColumnTime = 5;
constexpr int kColumnVoltage = 13;
constexpr int kColumnCurrent = 14;
constexpr int kColumnDescription = 7;
constexpr int kColumnUser = 15;
constexpr uint32_t kStepTimeCode = 774;
constexpr uint32_t kDataTypeVolt = 1;
constexpr uint32_t kDataTypeCurr = 2;
constexpr int kHeaderTextId = 1619;
constexpr int kUnitMessageId = 1614;
constexpr int kChannelMessageId = 1615;

std::wstring Wide(const std::string& gbk)
{
  return platform::GbkToWide(gbk);
}

// N is deduced from the array, so the full field size goes along by itself; a plain pointer does
// not compile.
template <size_t N>
std::wstring Field(const char (&field)[N])
{
  return Wide(FixedFieldToStr(field, N));
}

// A field of the query: empty, or its decimal value.
bool ReadQueryNumber(const std::wstring& text, unsigned long& value)
{
  if (text.empty())
    return false;
  // Text without leading digits gives 0 and a number too large gives ULONG_MAX, so both fall
  // outside the ranges CheckLogQuery accepts.
  value = std::wcstoul(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

std::wstring LangText(int id)
{
  return Wide(MultiLang::MultiLangMng::Instance().GetLangStr(id));
}

LogDisplayCodes CurrentLogDisplayCodes()
{
  const CCnfgSettings& settings = CCnfgSettings::GetInstance();
  LogDisplayCodes codes;
  // kDataTypeCurr is the larger of the two indexes, so this one test covers both reads. With a
  // shorter list both codes stay 0.
  if (settings.m_vcDataUnit.size() > kDataTypeCurr) {
    codes.volt = static_cast<uint32_t>(settings.m_vcDataUnit[kDataTypeVolt]);
    codes.curr = static_cast<uint32_t>(settings.m_vcDataUnit[kDataTypeCurr]);
  }
  return codes;
}

std::wstring LogColumnTitle(int column, const LogDisplayCodes& codes)
{
  if (column < 0 || column >= kLogColumns)
    return {};
  std::wstring title = LangText(kTitleIds[column]);
  if (column == kColumnVoltage)
    title += L"(" + Wide(DataFormatNames(codes.volt)) + L")";
  else if (column == kColumnCurrent)
    title += L"(" + Wide(DataFormatNames(codes.curr)) + L")";
  return title;
}

int LogColumnWidth(int column)
{
  return column < 0 || column >= kLogColumns ? 0 : kWidths[column];
}

// The remaining columns sort as text, among them 4, whose "3-12" is no single number, and the two
// times in 5 and 12.
bool IsLogNumberColumn(int column)
{
  switch (column) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 14: return true;
    default: return false;
  }
}

bool IsLogFreeTextColumn(int column)
{
  return column == kColumnDescription || column >= kColumnUser;
}

// Zero in a numeric field mostly means "not set" and gives an empty cell, not "0". Step time,
// voltage and current depend on the record kind instead: a hardware record shows them even when
// they are 0.
std::wstring LogCellText(const DeviceLogRecord& r, int column, size_t keptIndex,
                         const LogDisplayCodes& codes)
{
  const bool hardware = r.LogKind == DeviceLogRecord::kHardwareLog;
  switch (column) {
    case 0: return std::to_wstring(keptIndex + 1);
    case 1: return Field(r.DevSerial);
    case 2: return Field(r.DevName);
    case 3: return r.DevNo == 0 ? L"" : Wide(HashNumStr(r.DevNo));
    case 4:
      return r.ChlRow != 0 && r.ChlCol != 0
                 ? std::to_wstring(r.ChlRow) + L"-" + std::to_wstring(r.ChlCol)
                 : L"";
    case 5: return Wide(TimeToStr(r.LogTimeUs));
    case 6:
      if (r.LogKind == 0)
        return L"";
      // A hardware record with a device type shows that type's name; otherwise the name of the log
      // kind stands in.
      return Wide(hardware && r.DevType != 0 ? DevTypeToStr(r.DevType) : DFKindToStr(r.LogKind));
    case 7: {
      std::wstring text = Field(r.Description);
      // The record's own description wins; the text for the event code is only the fallback.
      return text.empty() ? Wide(LogEventToStr(r.EventCode)) : text;
    }
    case 8: return r.TestID == 0 ? L"" : Wide(UIntToStr(r.TestID));
    // Only the low byte decides whether the cell is empty, while the whole value is passed on: 256
    // gives an empty cell, 257 does not.
    case 9: return (r.StepNo & 0xFF) == 0 ? L"" : Wide(UIntToStr(r.StepNo));
    case 10:
      return (r.StepType >= 1 && r.StepType <= 23) || r.StepType == 240
                 ? Wide(StepTypeToStr(r.StepType))
                 : L"";
    case 11: return r.RecordNo == 0 ? L"" : Wide(UIntToStr(r.RecordNo));
    case 12:
      // Seconds and nanoseconds are joined into microseconds: 2 s and 500000000 ns give 2000000 +
      // 500000 = 2500000.
      return hardware ? Wide(FormatDecimals(kStepTimeCode,
                                            static_cast<double>(r.StepTimeSec) * 1000000.0 +
                                                static_cast<double>(r.StepTimeNsec / 1000)))
                      : L"";
    case 13: return hardware ? Wide(FormatDecimals(codes.volt, r.Voltage)) : L"";
    case 14: return hardware ? Wide(FormatDecimals(codes.curr, r.Current)) : L"";
    case 15: return Field(r.UserName);
    case 16: return Field(r.HostName);
    case 17: return Field(r.HostAddr);
    default: return L"";
  }
}

LogRowTexts LogRowOf(const DeviceLogRecord& record, size_t keptIndex, const LogDisplayCodes& codes)
{
  LogRowTexts row;
  for (int c = 0; c < kLogColumns; ++c)
    row[c] = LogCellText(record, c, keptIndex, codes);
  return row;
}

// Returns positions, not copies, so they hold only while the records vector is unchanged. Kinds 2,
// 1, 2 filtered for 2 give {0, 2}; the last record then has keptIndex 1 and shows 2 in column 0.
std::vector<size_t> FilterLogRecords(const std::vector<DeviceLogRecord>& records, uint32_t kind)
{
  std::vector<size_t> kept;
  for (size_t i = 0; i < records.size(); ++i) {
    if (kind == DeviceLogRecord::kAllKinds || records[i].LogKind == kind)
      kept.push_back(i);
  }
  return kept;
}

double LogSortNumber(int column, const std::wstring& text)
{
  std::string narrow = platform::WideToGbk(text);
  // atof stops at the first character that is no part of a number, so a "#" left inside would cut
  // the key short. Erasing single bytes is possible because no double-byte GBK character contains
  // the byte of "#".
  if (column >= 1 && column <= 3)
    narrow.erase(std::remove(narrow.begin(), narrow.end(), '#'), narrow.end());
  return std::atof(narrow.c_str());
}

bool LogRowBefore(int column, bool ascending, const std::wstring& keyA, size_t numberA,
                  const std::wstring& keyB, size_t numberB)
{
  int order = 0;  // <0: a first in the ascending order
  if (IsLogNumberColumn(column)) {
    const double a = LogSortNumber(column, keyA);
    const double b = LogSortNumber(column, keyB);
    order = a < b ? -1 : (a > b ? 1 : 0);
  } else {
    order = keyA.compare(keyB);  // UTF-16 code units: wchar_t holds them in order
  }
  if (order == 0)
    order = numberA < numberB ? -1 : (numberA > numberB ? 1 : 0);
  // Descending tests order > 0 rather than negating the ascending result: a row compared with
  // itself must give false both ways, as the standard sorts require.
  return ascending ? order < 0 : order > 0;
}

ELogQueryCheck CheckLogQuery(const std::wstring& unitText, const std::wstring& channelText)
{
  unsigned long value = 0;
  // An empty field skips the range test through the &&. The unit is checked first, so when both
  // fields are out of range the unit is reported.
  if (ReadQueryNumber(unitText, value) && (value < 1 || value > kMaxLogUnitId))
    return ELogQueryCheck::kUnitInvalid;
  if (ReadQueryNumber(channelText, value) && (value == 0 || value > kMaxLogChannel))
    return ELogQueryCheck::kChannelInvalid;
  return ELogQueryCheck::kOk;
}

std::wstring LogQueryMessage(ELogQueryCheck check)
{
  if (check == ELogQueryCheck::kUnitInvalid)
    return LangText(kUnitMessageId) + L" " + std::to_wstring(kMaxLogUnitId);
  if (check == ELogQueryCheck::kChannelInvalid)
    return LangText(kChannelMessageId) + L" " + std::to_wstring(kMaxLogChannel);
  return {};
}

std::string BuildLogRowText(const std::vector<LogRowTexts>& rows, bool withHeader)
{
  // Cells are converted before the sort, so each is converted once and the comparison works on
  // finished bytes.
  std::vector<std::vector<std::string>> pieces(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    pieces[i].reserve(kLogColumns);
    for (int c = 0; c < kLogColumns; ++c)
      pieces[i].push_back((c == 0 ? std::string() : std::string("\t")) +
                          platform::WideToGbk(rows[i][c]));
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
    return a[kColumnTime] < b[kColumnTime];  // byte-wise; a prefix goes first
  });
  std::string text;
  // Taken as the language manager gives it, already GBK; the CR LF below is added to rows only.
  if (withHeader)
    text = MultiLang::MultiLangMng::Instance().GetLangStr(kHeaderTextId);
  for (const auto& row : pieces) {
    for (const std::string& piece : row)
      text += piece;
    text += "\r\n";
  }
  return text;
}

ELogExport WriteLogExport(const std::wstring& path, const std::string& text, int* error)
{
  // Written into a hidden file beside the target, which takes the target's name only once every
  // byte is written: a failure (a full disk) leaves no part under the name and a file already
  // there as it was.
  platform::FileSystem& files = platform::PosixFiles();
  const std::string target = platform::WideToUtf8(path);
  int cause = 0;
  // Reads cause when called, so cause must be set before. On success the caller's error variable
  // is left untouched.
  const auto failed = [&](ELogExport step) {
    if (error)
      *error = cause;
    return step;
  };
  // A name the folder takes keeps room for the hidden name beside it.
  const std::string temp =
      platform::HiddenTempPathBeside(target, "." + std::to_string(::getpid()) + ".part");
  if (temp.empty()) {
    cause = errno;
    return failed(ELogExport::kNotCreated);
  }
  // A file there that may not be written is not replaced.
  if (files.IsFile(target)) {
    // Opened only to learn whether writing is allowed; the handle is gone at the end of this
    // block, before the rename.
    std::unique_ptr<platform::File> there =
        files.Open(target, platform::OpenMode::kReadWrite, false, &cause);
    if (!there)
      return failed(ELogExport::kNotCreated);
    if (!there->HasWriteBits()) {
      cause = EACCES;  // opened by a user who may write anything, yet marked read-only
      return failed(ELogExport::kNotCreated);
    }
  }
  std::unique_ptr<platform::File> file =
      files.Open(temp, platform::OpenMode::kCreate, false, &cause);
  if (!file)
    return failed(ELogExport::kNotCreated);
  // Each step's reason is taken before the next call can change errno.
  bool ok = true;
  // Keeps the first failure only: later steps cannot overwrite its cause. EIO stands in when a
  // call fails without setting errno.
  const auto step = [&](bool done) {
    if (ok && !done) {
      ok = false;
      cause = errno != 0 ? errno : EIO;
    }
  };
  // Cleared before each step so that a value left by an earlier call is not reported as this
  // step's reason.
  errno = 0;
  step(file->WriteAt(0, text.data(), text.size()));
  errno = 0;
  // After a failed write, !ok makes this step count as done and Sync is not called. The rename
  // below is skipped in the same way.
  step(!ok || file->Sync());
  errno = 0;
  step(file->Close());  // a full disk may refuse the last blocks only here
  errno = 0;
  step(!ok || files.Rename(temp, target));
  if (!ok) {
    // The reason is already in cause, so whatever Remove does to errno does not reach the caller.
    files.Remove(temp);
    return failed(ELogExport::kNotWritten);
  }
  return ELogExport::kOk;
}
