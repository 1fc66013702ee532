/*
 * Converts report positions between their stored text, the values the settings dialogs show and
 * the column letters and row numbers a user types, and names the header of each item. Stored text
 * is read leniently, with numbers pulled to the sheet's limits, whereas typed letters and rows
 * outside the dialogs' range are refused with 0. ReadNumber serves both ways, and saturates so
 * that long digit strings cannot overflow.
 */
#include "program/dcir/dcir_report_layout.h"

#include <algorithm>

#include "common/win_format.h"
#include "toolkit/workbook/workbook_model.h"

namespace dcir {

namespace {

constexpr int32_t kLettersInAlphabet = 26;
// Far above every limit applied later, yet small enough that ten times it plus a digit fits in 64
// bits.
constexpr int64_t kNumberCap = int64_t{1} << 40;  // parsing stops growing a number here

// Reads a decimal number at `at`, saturating; false when there is no digit.
bool ReadNumber(const std::wstring& text, size_t& at, int64_t& value)
{
  const size_t start = at;
  value = 0;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
    value = std::min(value * 10 + (text[at] - L'0'), kNumberCap);
    ++at;
  }
  return at > start;
}

int32_t Clamp(int64_t value, int64_t limit)
{
  return static_cast<int32_t>(std::clamp<int64_t>(value, 1, limit));
}

// One "sheet-row-column" triple at `at`; false when the text has none there.
bool ReadTriple(const std::wstring& text, size_t& at, ReportPlace& place)
{
  // `place` is assigned only after all three numbers are read, so a broken triple leaves it as it
  // was. "0-0-12" becomes sheet 1, row 1, column 12.
  int64_t n[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != L'-')
        return false;
      ++at;
    }
    if (!ReadNumber(text, at, n[i]))
      return false;
  }
  place.sheet = Clamp(n[0], kMaxReportSheet);
  place.row = Clamp(n[1], NS_ZEQ::kMaxRows);
  place.col = Clamp(n[2], NS_ZEQ::kMaxColumns);
  return true;
}

}  // namespace

std::vector<ReportPlace> ParseReportPlaces(const std::wstring& text, size_t count)
{
  std::vector<ReportPlace> places(count);
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    // Every triple after the first needs a comma before it. Reading stops at the first mismatch:
    // "1-2-1,2-2" with a count of 3 gives 1-2-1 and leaves the other two at 1-1-1. Text after the
    // last wanted triple is ignored.
    if (i > 0 && (at >= text.size() || text[at++] != L','))
      break;
    if (!ReadTriple(text, at, places[i])) {
      places[i] = ReportPlace{};
      break;
    }
  }
  return places;
}

std::wstring ReportPlacesText(const std::vector<ReportPlace>& places)
{
  std::wstring text;
  for (const ReportPlace& p : places)
    text += NS_ZEQ::FormatW(text.empty() ? L"%d-%d-%d" : L",%d-%d-%d", p.sheet, p.row, p.col);
  return text;
}

ReportPlace DialogPlace(ReportPlace place)
{
  // Unlike parsing, a value outside the range falls back to 1 and not to the nearest limit: sheet
  // 6 shows as 1.
  const auto inside = [](int32_t v, int32_t last) { return v >= 1 && v <= last ? v : 1; };
  return {inside(place.sheet, kDialogSheets), inside(place.row, kMaxTypedRow),
          inside(place.col, kMaxTypedColumn)};
}

int32_t ColumnOfLetters(const std::wstring& letters)
{
  const auto upper = [](wchar_t c) { return c >= L'A' && c <= L'Z'; };
  if (letters.size() == 1 && upper(letters[0]))
    return letters[0] - L'A' + 1;
  if (letters.size() != 2 || !upper(letters[0]) || !upper(letters[1]))
    return 0;
  // The letters act as digits from 1 to 26 with no zero: "IV" is 9 * 26 + 22 = 256, while "IW"
  // gives 257 and is refused.
  const int32_t col = (letters[0] - L'A' + 1) * kLettersInAlphabet + (letters[1] - L'A' + 1);
  return col <= kMaxTypedColumn ? col : 0;
}

std::wstring LettersOfColumn(int32_t col)
{
  if (col < 1 || col > kMaxTypedColumn)
    return std::wstring();
  std::wstring letters;
  // Subtracting 1 first keeps multiples of 26 right: for 52, 51 / 26 = 1 gives "A" and 51 % 26 =
  // 25 gives "Z".
  if (col > kLettersInAlphabet)
    letters += static_cast<wchar_t>(L'A' + (col - 1) / kLettersInAlphabet - 1);
  letters += static_cast<wchar_t>(L'A' + (col - 1) % kLettersInAlphabet);
  return letters;
}

int32_t RowOfText(const std::wstring& text)
{
  size_t at = 0;
  int64_t row = 0;
  // The whole text must be digits, so "12a" fails because reading stops before its end.
  if (!ReadNumber(text, at, row) || at != text.size() || row < 1 || row > kMaxTypedRow)
    return 0;
  return static_cast<int32_t>(row);
}

std::wstring ReportHeader(ReportItem item, const DcirUnits& units)
{
  const bool en = units.language == 1;
  switch (item) {
    case kItemStep1: return en ? L"StepID1" : L"工步序号1";
    case kItemStep2: return en ? L"StepID2" : L"工步序号2";
    case kItemV1: return L"V1" + units.voltageText;
    case kItemV2: return L"V2" + units.voltageText;
    case kItemI1: return L"I1" + units.currentText;
    case kItemI2: return L"I2" + units.currentText;
    case kItemDcir: return L"DCIR" + units.resistanceText;
    case kItemGraph: return en ? L"Graph" : L"图形";
    case kItemChannel: return en ? L"Channel Infomation" : L"通道信息";
    case kItemPower: return kPowerTitle;
  }
  return std::wstring();
}

}  // namespace dcir
