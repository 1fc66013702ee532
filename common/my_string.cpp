/*
 * Implements a growable wide string that owns one heap buffer with a signed 32-bit length, and a
 * narrow counterpart filled with code page 936 bytes. Added text passes through AppendCount, which
 * asks Reserve for room, copies, and lets SetLength write the terminator; replacing operations set
 * the length to 0 first and then append. Shrinking edits work in place and leave the capacity as
 * it is. Pattern operations use a local wrapper around std::wregex that reports errors as no
 * match. A text too long for the largest capacity is refused whole, never cut.
 */
#include "common/my_string.h"

#include "common/regex_refusal.h"
#include "common/win_format.h"
#include "platform/base/codepage.h"
#include "platform/base/fs.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>
#include <regex>
#include <system_error>
#include <utility>

namespace NS_ZEQ {
namespace {

constexpr size_t kGrowthStep = 2048;
// The largest capacity: the length must stay a signed 32-bit count.
constexpr size_t kMaxCapacity = static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 1;

// Patterns longer than this are refused: the patterns are short literals of the callers.
constexpr size_t kMaxPatternLength = 1024;

size_t TextLength(const wchar_t* text)
{
  return text ? std::wcslen(text) : 0;
}

// A compiled pattern that never lets an error out. It uses the polynomial engine: its time grows
// with text and pattern, never exponentially, and its recursion is bounded by the pattern, not by
// the text. Back-references need the backtracking engine, whose time and stack have no bound:
// such patterns are refused and match nothing.
class SafeRegex {
public:
  explicit SafeRegex(const wchar_t* pattern)
  {
    // These checks look at the pattern text before it is compiled, so a refused pattern costs no
    // compilation. A refused pattern leaves m_ok false, and Match and Search then report no match.
    const size_t n = TextLength(pattern);
    if (n == 0 || n > kMaxPatternLength || HasBackslashDigit(pattern, n) ||
        HasTooLargeRepeat(pattern, n))
      return;
    try {
      // The polynomial flag is an extension of libstdc++, so this line ties the file to that
      // library. m_ok is set after assign returns, so a pattern that throws stays unusable.
      m_re.assign(pattern, n, std::wregex::ECMAScript | std::regex_constants::__polynomial);
      m_ok = true;
    } catch (...) {
    }
  }

  bool Match(const wchar_t* begin, const wchar_t* end) const
  {
    if (!m_ok)
      return false;
    try {
      // regex_match needs the pattern to cover the whole range; a match of just a part of it gives
      // false.
      return std::regex_match(begin, end, m_re);
    } catch (...) {
      return false;
    }
  }

  // Leftmost match in [begin, end), a text of its own; false when there is none.
  bool Search(const wchar_t* begin, const wchar_t* end, size_t& at, size_t& length) const
  {
    if (!m_ok)
      return false;
    try {
      std::wcmatch m;
      if (!std::regex_search(begin, end, m, m_re))
        return false;
      // Positions count from begin, so a caller that starts inside a longer text must add its own
      // offset.
      at = static_cast<size_t>(m.position(0));
      length = static_cast<size_t>(m.length(0));
      return true;
    } catch (...) {
      return false;
    }
  }

private:
  std::wregex m_re;
  bool m_ok = false;
};

}  // namespace

// ---- construction ----

CMyStringW::CMyStringW()
{
  m_buffer = new wchar_t[kDefaultCapacity + 1]();
  m_capacity = kDefaultCapacity;
}

CMyStringW::CMyStringW(const CMyStringW& other)
{
  // The copy takes over the capacity of the source, not just its length, so it can grow as far as
  // the source before it reallocates.
  m_buffer = new wchar_t[static_cast<size_t>(other.m_capacity) + 1]();
  m_capacity = other.m_capacity;
  std::wmemcpy(m_buffer, other.m_buffer, static_cast<size_t>(other.m_length));
  SetLength(other.m_length);
}

CMyStringW::CMyStringW(CMyStringW&& other) : CMyStringW()
{
  // The delegated constructor has already made an empty buffer, and the swap hands it to the
  // source, which therefore stays a usable empty string.
  std::swap(m_buffer, other.m_buffer);
  std::swap(m_capacity, other.m_capacity);
  std::swap(m_length, other.m_length);
}

CMyStringW::CMyStringW(const std::wstring& platformText)
{
  // The cap only bounds the allocation. A longer text is still passed on in full, and AppendCount
  // refuses it, so the string ends up empty.
  const size_t n = platformText.size() > kMaxCapacity ? kMaxCapacity : platformText.size();
  m_buffer = new wchar_t[n + 1]();
  m_capacity = static_cast<int32_t>(n);
  AppendTo(platformText);
}

CMyStringW::CMyStringW(const wchar_t* text) : CMyStringW()
{
  Append(text);
}

CMyStringW::CMyStringW(const wchar_t* text, size_t count) : CMyStringW()
{
  AppendCount(text, count);
}

CMyStringW& CMyStringW::operator=(const CMyStringW& other)
{
  if (this != &other) {
    SetLength(0);
    AppendCount(other.m_buffer, static_cast<size_t>(other.m_length));
  }
  return *this;
}

CMyStringW& CMyStringW::operator=(CMyStringW&& other)
{
  if (this != &other) {
    std::swap(m_buffer, other.m_buffer);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_length, other.m_length);
    // The source now holds the former buffer of this string; emptying it hides the old text, and
    // its destructor frees the buffer.
    other.SetLength(0);
  }
  return *this;
}

CMyStringW::~CMyStringW()
{
  delete[] m_buffer;
}

// ---- growth and appending ----

void CMyStringW::SetLength(int32_t length)
{
  // The caller must have made room: length may be at most m_capacity, and the buffer holds one
  // element more for the terminator.
  m_length = length;
  m_buffer[length] = L'\0';
}

bool CMyStringW::Reserve(size_t length)
{
  if (length <= static_cast<size_t>(m_capacity))
    return true;
  if (length > kMaxCapacity)
    return false;
  // Doubling, in whole steps of 2,048 characters: appending many pieces stays linear.
  size_t units = static_cast<size_t>(m_capacity) + 1;
  // The comparison with half the maximum comes before the doubling, so units never passes the
  // limit. Example: capacity 2047 and a wanted length of 5000 give 4096, then 5001, rounded up to
  // 6144 units and a capacity of 6143.
  units = units > (kMaxCapacity + 1) / 2 ? kMaxCapacity + 1 : units * 2;
  if (units < length + 1)
    units = length + 1;
  units = (units + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
  if (units > kMaxCapacity + 1)
    units = kMaxCapacity + 1;
  // The old buffer is released only after the new one exists and is filled, so a failed allocation
  // leaves the string unchanged.
  wchar_t* grown = new (std::nothrow) wchar_t[units];
  if (grown == nullptr)
    return false;
  std::wmemcpy(grown, m_buffer, static_cast<size_t>(m_length) + 1);
  delete[] m_buffer;
  m_buffer = grown;
  m_capacity = static_cast<int32_t>(units - 1);
  return true;
}

int CMyStringW::AppendCount(const wchar_t* text, size_t count)
{
  // Nothing to append counts as success (1); 0 means that the text was refused or memory ran out,
  // and the string is then unchanged.
  if (text == nullptr || count == 0)
    return 1;
  const size_t length = static_cast<size_t>(m_length);
  // Written as a subtraction because length + count could wrap around for a huge count.
  if (count > kMaxCapacity - length)
    return 0;
  // A text inside this string's own buffer is found again after the buffer moved.
  const bool inside = text >= m_buffer && text <= m_buffer + m_capacity;
  const size_t offset = inside ? static_cast<size_t>(text - m_buffer) : 0;
  if (!Reserve(length + count))
    return 0;
  if (inside)
    text = m_buffer + offset;
  std::wmemmove(m_buffer + length, text, count);
  SetLength(static_cast<int32_t>(length + count));
  return 1;
}

int CMyStringW::Append(const wchar_t* text)
{
  return AppendCount(text, TextLength(text));
}

int CMyStringW::Append(wchar_t character)
{
  return AppendCount(&character, 1);
}

int CMyStringW::AppendTo(const std::wstring& platformText)
{
  return AppendCount(platformText.data(), platformText.size());
}

void CMyStringW::Assign(const wchar_t* text)
{
  // Setting the length to 0 would overwrite the first character and so erase the very text to be
  // assigned.
  if (text == m_buffer)
    return;
  if (text != nullptr && text > m_buffer && text <= m_buffer + m_capacity) {
    // A text further inside the own buffer is copied out first, so it does not depend on
    // characters that the assignment overwrites.
    const std::wstring copy(text);
    SetLength(0);
    AppendCount(copy.data(), copy.size());
    return;
  }
  SetLength(0);
  Append(text);
}

// ---- formatting ----

void CMyStringW::Format(const wchar_t* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  // The result is built in full before the string is emptied, so an argument may point into this
  // string's own text.
  const std::wstring text = VFormatW(fmt, ap);
  va_end(ap);
  SetLength(0);
  AppendCount(text.data(), text.size());
}

void CMyStringW::AppendFormat(const wchar_t* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  const std::wstring text = VFormatW(fmt, ap);
  va_end(ap);
  AppendCount(text.data(), text.size());
}

void CMyStringW::FormatA(const char* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  const std::string narrow = VFormatA(fmt, ap);
  va_end(ap);
  const std::wstring text = platform::GbkToWide(narrow);
  SetLength(0);
  AppendCount(text.data(), text.size());
}

void CMyStringW::FromInt(int32_t value)
{
  const std::wstring text = std::to_wstring(value);
  // Appends to the present text instead of replacing it, unlike FromColumnNumber, which empties
  // the string first.
  AppendCount(text.data(), text.size());
}

CMyStringW& CMyStringW::FromColumnNumber(int32_t column)
{
  SetLength(0);
  if (column < 1)
    return *this;
  wchar_t letters[8];
  size_t n = 0;
  uint32_t c = static_cast<uint32_t>(column);
  while (c > 0) {
    // There is no digit for zero, so one is taken off before each division: 26 gives 25 and "Z";
    // 28 gives 27, hence "B" and a rest of 1, hence "A", which reads "AB" once reversed. The
    // largest 32-bit column needs seven letters, so eight places are enough.
    --c;
    letters[n++] = static_cast<wchar_t>(L'A' + c % 26);
    c /= 26;
  }
  while (n > 0)
    AppendCount(&letters[--n], 1);
  return *this;
}

CMyStringW& CMyStringW::GetModuleFileName()
{
  SetLength(0);
  const std::wstring text = platform::Utf8ToWide(platform::ProgramPath());
  AppendCount(text.data(), text.size());
  return *this;
}

CMyStringW& CMyStringW::MakeLower()
{
  // Only the ASCII letters A to Z change; other letters, accented ones included, stay as they are.
  for (int32_t i = 0; i < m_length; ++i)
    if (m_buffer[i] >= L'A' && m_buffer[i] <= L'Z')
      m_buffer[i] = static_cast<wchar_t>(m_buffer[i] - L'A' + L'a');
  return *this;
}

CMyStringW& CMyStringW::Reverse()
{
  for (int32_t i = 0, j = m_length - 1; i < j; ++i, --j)
    std::swap(m_buffer[i], m_buffer[j]);
  return *this;
}

// ---- searching ----

int32_t CMyStringW::Find(const wchar_t* text, int32_t start) const
{
  const size_t n = TextLength(text);
  // An empty or null text is never found. The remaining length is compared last, when start is
  // already known to lie within the string.
  if (n == 0 || start < 0 || start > m_length || n > static_cast<size_t>(m_length - start))
    return -1;
  const std::wstring_view hay(m_buffer, static_cast<size_t>(m_length));
  const size_t at = hay.find(std::wstring_view(text, n), static_cast<size_t>(start));
  return at == std::wstring_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t CMyStringW::ReverseFind(wchar_t character) const
{
  for (int32_t i = m_length - 1; i >= 0; --i)
    if (m_buffer[i] == character)
      return i;
  return -1;
}

int32_t CMyStringW::SplitLast(int32_t start) const
{
  if (start < 0)
    return -1;
  return ReverseFind(L'_');
}

CMyStringW CMyStringW::Mid(int32_t from, int32_t to) const
{
  if (from < 0 || from >= m_length || from >= to)
    return CMyStringW();
  // to is an exclusive end position, not a count, and is clipped to the length: positions 1 and 3
  // of "abcd" give "bc".
  const int32_t end = to >= m_length ? m_length : to;
  return CMyStringW(m_buffer + from, static_cast<size_t>(end - from));
}

void CMyStringW::Delete(int32_t index, int32_t count)
{
  if (index < 0 || index >= m_length || count <= 0)
    return;
  // The sum is formed in 64 bits, so a very large count means "to the end" and does not overflow.
  if (static_cast<int64_t>(index) + count >= m_length) {
    SetLength(index);
    return;
  }
  std::wmemmove(m_buffer + index, m_buffer + index + count,
                static_cast<size_t>(m_length - index - count));
  SetLength(m_length - count);
}

// ---- trimming ----

CMyStringW& CMyStringW::TrimLeft(wchar_t character)
{
  int32_t n = 0;
  while (n < m_length && m_buffer[n] == character)
    ++n;
  if (n > 0) {
    std::wmemmove(m_buffer, m_buffer + n, static_cast<size_t>(m_length - n));
    SetLength(m_length - n);
  }
  return *this;
}

CMyStringW& CMyStringW::TrimRight(wchar_t character)
{
  int32_t n = m_length;
  while (n > 0 && m_buffer[n - 1] == character)
    --n;
  if (n != m_length)
    SetLength(n);
  return *this;
}

CMyStringW& CMyStringW::TrimRightStr(const wchar_t* text)
{
  const size_t n = TextLength(text);
  if (n == 0)
    return *this;
  size_t length = static_cast<size_t>(m_length);
  // Whole copies of the text are taken off the end one after another: "xabab" without "ab" becomes
  // "x".
  while (n <= length && std::wmemcmp(m_buffer + length - n, text, n) == 0)
    length -= n;
  if (length != static_cast<size_t>(m_length))
    SetLength(static_cast<int32_t>(length));
  return *this;
}

CMyStringW& CMyStringW::TrimHwndPrefix()
{
  static constexpr wchar_t kPrefix[] = L"hwnd=";
  constexpr int32_t n = 5;
  int32_t cut = 0;
  // Repeated prefixes are counted first and removed in one move: "hwnd=hwnd=12" gives a cut of 10
  // and leaves "12". The comparison is case-sensitive.
  while (m_length - cut >= n && std::wmemcmp(m_buffer + cut, kPrefix, n) == 0)
    cut += n;
  if (cut > 0) {
    std::wmemmove(m_buffer, m_buffer + cut, static_cast<size_t>(m_length - cut));
    SetLength(m_length - cut);
  }
  return *this;
}

CMyStringW& CMyStringW::RemoveExtension()
{
  const int32_t dot = ReverseFind(L'.');
  if (dot >= 0)
    SetLength(dot);
  return *this;
}

int32_t CMyStringW::KeepChars(const wchar_t* set)
{
  const size_t n = TextLength(set);
  // With an empty set the text stays untouched although 0 is returned; with any other set, 0 means
  // that nothing was kept and the string is now empty.
  if (n == 0)
    return 0;
  const std::wstring_view keep(set, n);
  int32_t kept = 0;
  for (int32_t i = 0; i < m_length; ++i)
    if (keep.find(m_buffer[i]) != std::wstring_view::npos)
      m_buffer[kept++] = m_buffer[i];
  SetLength(kept);
  return kept;
}

// ---- splitting ----

void CMyStringW::Split(const wchar_t* separator, std::unique_ptr<CMyStringW[]>& pieces,
                       int32_t& count) const
{
  pieces.reset();
  count = 0;
  const size_t n = TextLength(separator);
  // A text shorter than the separator, the empty one included, gives no pieces at all. A longer
  // text without the separator gives one piece, the whole text.
  if (n == 0 || n > static_cast<size_t>(m_length))
    return;
  const std::wstring_view text(m_buffer, static_cast<size_t>(m_length));
  const std::wstring_view sep(separator, n);
  size_t occurrences = 0;
  // The first pass only counts, so that the array can be allocated once. Neighbouring separators
  // produce empty pieces: "a,,b" split at "," gives "a", "" and "b".
  for (size_t at = text.find(sep); at != std::wstring_view::npos; at = text.find(sep, at + n))
    ++occurrences;
  auto out = std::make_unique<CMyStringW[]>(occurrences + 1);
  size_t start = 0;
  size_t i = 0;
  for (size_t at = text.find(sep); at != std::wstring_view::npos; at = text.find(sep, at + n)) {
    out[i++] = CMyStringW(m_buffer + start, at - start);
    start = at + n;
  }
  out[i] = CMyStringW(m_buffer + start, text.size() - start);
  pieces = std::move(out);
  count = static_cast<int32_t>(occurrences + 1);
}

bool CMyStringW::RegexCount(const wchar_t* pattern) const
{
  const SafeRegex re(pattern);
  // The answer is whether the pattern matches the entire text; no occurrences are counted.
  return re.Match(m_buffer, m_buffer + m_length);
}

int32_t CMyStringW::RegexNumberAt(int32_t start, CMyStringW& digits) const
{
  digits.SetLength(0);
  if (start < 0 || start > m_length)
    return -1;
  // The digits are found by a plain scan without a pattern: "ab12c" from 0 returns 2 and sets
  // digits to "12". When there are none, the result is -1 and digits stays empty.
  int32_t i = start;
  while (i < m_length && !(m_buffer[i] >= L'0' && m_buffer[i] <= L'9'))
    ++i;
  if (i == m_length)
    return -1;
  int32_t end = i;
  while (end < m_length && m_buffer[end] >= L'0' && m_buffer[end] <= L'9')
    ++end;
  digits.AppendCount(m_buffer + i, static_cast<size_t>(end - i));
  return i;
}

int32_t CMyStringW::RegexSplit(const wchar_t* pattern, std::vector<std::wstring>& out) const
{
  out.clear();
  if (TextLength(pattern) == 0)
    return 0;
  const SafeRegex re(pattern);
  const wchar_t* const end = m_buffer + m_length;
  size_t pieceStart = 0;
  size_t searchFrom = 0;
  const size_t length = static_cast<size_t>(m_length);
  while (searchFrom <= length) {
    size_t at = 0;
    size_t matched = 0;
    if (!re.Search(m_buffer + searchFrom, end, at, matched))
      break;
    at += searchFrom;
    // Without this step an empty match would be found at the same place forever. Example: "x*" on
    // "axb" matches nothing at 0, moves to 1, splits at "x", and ends with "a" and "b".
    if (matched == 0 && at == searchFrom) {
      ++searchFrom;  // an empty match where the search starts: move on, do not split
      continue;
    }
    out.emplace_back(m_buffer + pieceStart, at - pieceStart);
    pieceStart = at + matched;
    searchFrom = pieceStart;
  }
  // The rest after the last match is always added, so a pattern that is refused or matches nothing
  // gives one piece holding the whole text.
  out.emplace_back(m_buffer + pieceStart, length - pieceStart);
  return static_cast<int32_t>(out.size());
}

int32_t CMyStringW::SplitToArray(const wchar_t* pattern, std::vector<CMyStringW>& out) const
{
  std::vector<std::wstring> pieces;
  const int32_t n = RegexSplit(pattern, pieces);
  // New pieces are added behind what out already holds, while the returned number counts the new
  // ones alone.
  for (const std::wstring& piece : pieces)
    out.push_back(CMyStringW(piece.data(), piece.size()));
  return n;
}

// ---- comparison and numbers ----

int CMyStringW::Compare(const wchar_t* text) const
{
  return std::wcscmp(m_buffer, text ? text : L"");
}

int32_t CMyStringW::ToInt() const
{
  int32_t i = 0;
  while (i < m_length && (m_buffer[i] == L' ' || (m_buffer[i] >= L'\t' && m_buffer[i] <= L'\r')))
    ++i;
  bool negative = false;
  if (i < m_length && (m_buffer[i] == L'+' || m_buffer[i] == L'-'))
    negative = m_buffer[i++] == L'-';
  int64_t v = 0;
  for (; i < m_length && m_buffer[i] >= L'0' && m_buffer[i] <= L'9'; ++i) {
    v = v * 10 + (m_buffer[i] - L'0');
    // The limit is one above the largest positive value because the sign is applied later:
    // "-2147483648" is accepted, while "2147483648" is turned to 0 below. Leaving here also keeps
    // v far from overflowing. Characters after the digits are ignored, so "12ab" gives 12.
    if (v > int64_t{2147483648})
      return 0;
  }
  if (negative)
    v = -v;
  if (v > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(v);
}

// ---- CMyStringA ----

CMyStringA::CMyStringA(const CMyStringW& wide)
{
  const std::string narrow = platform::WideToGbk(
      std::wstring_view(wide.GetString(), static_cast<size_t>(wide.GetLength())));
  Set(narrow.data(), narrow.size());
}

CMyStringA::CMyStringA(const CMyStringA& other)
{
  Set(other.m_buffer, static_cast<size_t>(other.m_length));
}

CMyStringA& CMyStringA::operator=(const CMyStringA& other)
{
  if (this != &other) {
    delete[] m_buffer;
    // Set allocates and may throw; with the pointer cleared, the destructor would not free the old
    // buffer a second time.
    m_buffer = nullptr;
    Set(other.m_buffer, static_cast<size_t>(other.m_length));
  }
  return *this;
}

CMyStringA::~CMyStringA()
{
  delete[] m_buffer;
}

void CMyStringA::Set(const char* text, size_t count)
{
  if (count > kMaxCapacity)
    count = 0;  // cannot be held as a 32-bit count: kept empty rather than cut
  // The former buffer is not released here, so a caller that already owns one must free it first,
  // as the assignment operator does.
  m_buffer = new char[count + 1];
  std::memcpy(m_buffer, text, count);
  m_buffer[count] = '\0';
  m_capacity = static_cast<int32_t>(count);
  m_length = static_cast<int32_t>(count);
}

}  // namespace NS_ZEQ
