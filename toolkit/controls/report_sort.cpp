/*
 * Turns the texts of a column into a row order. SortReportRows sorts row indices and leaves the
 * texts in place; its quicksort asks CompareReportTexts about two texts at a time, which tries the
 * readers from the strictest form to the loosest and uses a reading only if both texts have it.
 * The readers return nothing instead of failing, so any text can be compared.
 */
#include "toolkit/controls/report_sort.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <cwchar>

namespace NS_ZEQ_WND::NS_ZEQ_WND_REPORT {

namespace {

template <typename T>
int Sign(T a, T b)
{
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsHexDigit(wchar_t c)
{
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

}  // namespace

std::optional<unsigned long long> ReadHex(const std::wstring& text)
{
  if (text.empty() || text.size() > 16)
    return std::nullopt;
  unsigned long long value = 0;
  for (wchar_t c : text) {
    if (!IsHexDigit(c))
      return std::nullopt;
    // Setting bit 0x20 turns A-F into a-f, so one subtraction serves both cases: 'F' becomes 'f',
    // 5 + 10 = 15, and "1F" reads as 1 * 16 + 15 = 31.
    const unsigned digit = c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10;
    value = value * 16 + digit;
  }
  return value;
}

std::optional<double> ReadDecimal(const std::wstring& text)
{
  // wcstod skips leading white space by itself, so such texts are turned away first.
  if (text.empty() || std::iswspace(static_cast<wint_t>(text.front())))
    return std::nullopt;
  wchar_t* end = nullptr;
  const double value = std::wcstod(text.c_str(), &end);
  // wcstod also accepts words such as "inf" and "nan", and returns infinity on overflow; none of
  // these counts as a number here.
  if (end == text.c_str() || std::isnan(value) || std::isinf(value))
    return std::nullopt;
  const std::wstring rest(end);
  if (!rest.empty() && rest != L"%")
    return std::nullopt;
  return value;
}

std::optional<long long> ReadDateTime(const std::wstring& text)
{
  static const char* const kForms[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
  const QString q = QString::fromStdWString(text);
  for (const char* form : kForms) {
    const QDateTime t = QDateTime::fromString(q, QString::fromLatin1(form));
    if (t.isValid()) {
      // The origin takes the time spec of the parsed value so that both ends are counted alike:
      // "0001-01-02" gives 86400.
      const QDateTime origin(QDate(1, 1, 1), QTime(0, 0), t.timeSpec());
      return origin.secsTo(t);
    }
  }
  return std::nullopt;
}

int CompareReportTexts(const std::wstring& a, const std::wstring& b)
{
  // Digits alone count as hexadecimal when both texts qualify, so "10" (16) sorts after "9".
  // Against "1.5", "10" is read as decimal instead.
  if (const auto ha = ReadHex(a)) {
    if (const auto hb = ReadHex(b))
      return Sign(*ha, *hb);
  }
  if (const auto da = ReadDecimal(a)) {
    if (const auto db = ReadDecimal(b))
      return Sign(*da, *db);
  }
  const auto ta = ReadDateTime(a);
  const auto tb = ReadDateTime(b);
  if (ta && tb)
    return Sign(*ta, *tb);
  // Where wchar_t has 32 bits the order would differ: U+1F600 begins with the unit D83D and so
  // sorts before U+FF21 here.
  const std::u16string ua = QString::fromStdWString(a).toStdU16String();
  const std::u16string ub = QString::fromStdWString(b).toStdU16String();
  return Sign(ua, ub);
}

namespace {

// For "3", "1", "2" ascending, the pivot "1" swaps the ends of the first pass into 1, 0, 2; the
// right part then becomes 2, 0, giving 1, 2, 0.
void QuickSort(std::vector<int>& order, const std::vector<std::wstring>& texts, int lo, int hi,
               bool ascending)
{
  if (lo >= hi)
    return;
  const std::wstring pivot = texts[static_cast<size_t>(order[static_cast<size_t>((lo + hi) / 2)])];
  auto before = [&](int row) {
    const int c = CompareReportTexts(texts[static_cast<size_t>(row)], pivot);
    return ascending ? c < 0 : c > 0;
  };
  auto after = [&](int row) {
    const int c = CompareReportTexts(texts[static_cast<size_t>(row)], pivot);
    return ascending ? c > 0 : c < 0;
  };
  int i = lo;
  int j = hi;
  while (i <= j) {
    // Both scans stop at texts equal to the pivot, and their own bounds keep them within lo..hi
    // whatever the comparison says.
    while (i < hi && before(order[static_cast<size_t>(i)]))
      ++i;
    while (j > lo && after(order[static_cast<size_t>(j)]))
      --j;
    if (i <= j) {
      std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
      ++i;
      --j;
    }
  }
  QuickSort(order, texts, lo, j, ascending);
  QuickSort(order, texts, i, hi, ascending);
}

}  // namespace

// Element k of the result is the index in texts of the row that belongs at position k.
std::vector<int> SortReportRows(const std::vector<std::wstring>& texts, bool ascending)
{
  std::vector<int> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = static_cast<int>(i);
  if (order.size() >= 2)
    QuickSort(order, texts, 0, static_cast<int>(order.size()) - 1, ascending);
  return order;
}

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_REPORT
