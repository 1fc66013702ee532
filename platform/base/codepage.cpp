#include "platform/base/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr const char* kGbk = "GBK";
constexpr const char* kWide = "WCHAR_T";
constexpr const char* kUtf8 = "UTF-8";
// The most a conversion writes between two appends to its result: a long text (a copied column of
// a million rows) converts through this window, not through a buffer four times its size.
constexpr size_t kConvertWindowBytes = 64 * 1024;

// One conversion descriptor per thread and direction: iconv_t is not safe to share.
class Converter {
public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter()
  {
    if (m_cd != reinterpret_cast<iconv_t>(-1))
      iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole input. An invalid or incomplete source sequence is skipped one unit (a
  // byte, or a wide character) at a time and replaced by `bad` (in the target encoding), or by
  // what `badUnit` makes of the skipped unit when it is given.
  std::string Run(const char* in, size_t inLen, std::string_view bad,
                  std::string (*badUnit)(const char* unit) = nullptr)
  {
    std::string out;
    if (m_cd == reinterpret_cast<iconv_t>(-1) || inLen == 0)
      return out;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buf(std::min(inLen * 4 + 16, kConvertWindowBytes));
    char* src = const_cast<char*>(in);
    size_t left = inLen;
    while (left > 0) {
      char* dst = buf.data();
      size_t room = buf.size();
      size_t r = iconv(m_cd, &src, &left, &dst, &room);
      out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
      if (r != static_cast<size_t>(-1))
        break;
      if (errno == E2BIG)
        continue;
      // EILSEQ or EINVAL: skip the offending unit of the source.
      size_t unit = std::strcmp(m_from, kWide) == 0 ? sizeof(wchar_t) : 1;
      if (unit > left)
        unit = left;
      if (badUnit != nullptr)
        out.append(badUnit(src));
      else
        out.append(bad);
      src += unit;
      left -= unit;
      iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

  void SetFrom(const char* from) { m_from = from; }

private:
  iconv_t m_cd;
  const char* m_from = "";
};

Converter& Get(const char* to, const char* from)
{
  thread_local std::map<std::pair<const char*, const char*>, std::unique_ptr<Converter>> cache;
  auto& slot = cache[{to, from}];
  if (!slot) {
    slot = std::make_unique<Converter>(to, from);
    slot->SetFrom(from);
  }
  return *slot;
}

std::wstring ToWide(const std::string& bytes)
{
  std::wstring w(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(w.data(), bytes.data(), w.size() * sizeof(wchar_t));
  return w;
}

std::string WideBytes(wchar_t c)
{
  return std::string(reinterpret_cast<const char*>(&c), sizeof(wchar_t));
}

// ASCII bytes read the same in GBK and in UTF-8 and need no converter: a text of them alone (the
// most common case: numbers, times, names) is widened byte by byte.
bool IsAscii(std::string_view bytes)
{
  for (unsigned char c : bytes)
    if (c >= 0x80)
      return false;
  return true;
}

bool IsAscii(std::wstring_view wide)
{
  for (wchar_t c : wide)
    if (c < 0 || c >= 0x80)
      return false;
  return true;
}

// Paths: a byte that is no part of valid UTF-8 is kept as the wide unit U+DC00 + byte (as the
// file system's bytes must come back unchanged), and such a unit converts back to its byte.
constexpr wchar_t kEscapeBase = 0xDC00;

std::string UnescapedByte(const char* unit)
{
  wchar_t c;
  std::memcpy(&c, unit, sizeof c);
  if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF)
    return std::string(1, static_cast<char>(c - kEscapeBase));
  return "?";
}

}  // namespace

namespace {

// The length (2 to 4) of the well-formed UTF-8 sequence at bytes[at] and its value in `value`, or
// 0: a lead byte of no such sequence, a cut or broken one, an overlong form, a surrogate or a
// value past U+10FFFF (which the converter's decoder of the old 31-bit forms would take).
size_t Utf8SequenceAt(std::string_view bytes, size_t at, uint32_t& value)
{
  const auto c = static_cast<unsigned char>(bytes[at]);
  size_t n = 0;
  uint32_t least = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, value = c & 0x1Fu, least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, value = c & 0x0Fu, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, value = c & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() - at < n)
    return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(bytes[at + k]);
    if ((b & 0xC0u) != 0x80u)
      return 0;
    value = (value << 6) | (b & 0x3Fu);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  return value >= least && value <= 0x10FFFF && !surrogate ? n : 0;
}

}  // namespace

std::wstring FsPathToWide(std::string_view bytes)
{
  // Decoded here rather than by the converter, which takes five- and six-byte forms and values
  // past Unicode for characters: a name of such bytes must come back as its bytes.
  std::wstring out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    uint32_t value = 0;
    if (c < 0x80) {
      out.push_back(static_cast<wchar_t>(c));
      ++i;
    } else if (const size_t n = Utf8SequenceAt(bytes, i, value)) {
      out.push_back(static_cast<wchar_t>(value));
      i += n;
    } else {
      out.push_back(static_cast<wchar_t>(kEscapeBase + c));
      ++i;
    }
  }
  return out;
}

std::wstring ShownText(std::wstring_view wide)
{
  std::wstring out(wide);
  for (wchar_t& c : out) {
    if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF)
      c = L'\xFFFD';
  }
  return out;
}

std::wstring GbkToWide(std::string_view gbk)
{
  // ASCII bytes are widened as they stand; only the runs of two-byte characters (a lead byte
  // 0x81 to 0xFE and its trail byte, which may look like ASCII) go through the converter, with
  // the bytes 0x80 (the euro sign) and 0xFF among them, which stand alone.
  std::wstring out;
  out.reserve(gbk.size());
  size_t i = 0;
  while (i < gbk.size()) {
    size_t j = i;
    while (j < gbk.size() && static_cast<unsigned char>(gbk[j]) < 0x80)
      ++j;
    const size_t at = out.size();
    out.resize(at + (j - i));
    for (size_t n = i; n < j; ++n)
      out[at + n - i] = static_cast<wchar_t>(gbk[n]);
    size_t k = j;
    for (unsigned char c; k < gbk.size() && (c = static_cast<unsigned char>(gbk[k])) >= 0x80;)
      k += IsGbkLeadByte(c) ? 2 : 1;
    k = std::min(k, gbk.size());
    if (k > j)
      out += ToWide(Get(kWide, kGbk).Run(gbk.data() + j, k - j, WideBytes(L'\xFFFD')));
    i = k;
  }
  return out;
}

std::string WideToGbk(std::wstring_view wide)
{
  if (IsAscii(wide))
    return std::string(wide.begin(), wide.end());
  return Get(kGbk, kWide)
      .Run(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t), "?");
}

std::string GbkToUtf8(std::string_view gbk)
{
  return Get(kUtf8, kGbk).Run(gbk.data(), gbk.size(), "\xEF\xBF\xBD");
}

std::string Utf8ToGbk(std::string_view utf8)
{
  // Through wide text, so that a character code page 936 has not is one '?', not one a byte.
  if (IsAscii(utf8))
    return std::string(utf8);
  return WideToGbk(Utf8ToWide(utf8));
}

std::wstring Utf8ToWide(std::string_view utf8)
{
  if (IsAscii(utf8))
    return std::wstring(utf8.begin(), utf8.end());
  return ToWide(Get(kWide, kUtf8).Run(utf8.data(), utf8.size(), WideBytes(L'\xFFFD')));
}

std::string WideToUtf8(std::wstring_view wide)
{
  return Get(kUtf8, kWide)
      .Run(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t), "?",
           UnescapedByte);
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The one separator that has an escape: a backslash within a file-system name (FsPathToGbkPath).
constexpr wchar_t kNameBackslash = L'\\';

// Whether a value may have an escape: not ASCII, within Unicode, and no surrogate but a
// file-system byte (FsPathToWide).
bool EscapableValue(uint32_t v)
{
  if (v < 0x80 || v > 0x10FFFF)
    return false;
  if (v >= 0xD800 && v <= 0xDFFF)
    return v >= kEscapeBase + 0x80 && v <= kEscapeBase + 0xFF;
  return true;
}

// Whether a wide character stands in a narrow path only as its escape: escapable and not a
// character of code page 936 (one that converts to it and back).
bool NeedsPathEscape(wchar_t c)
{
  if (!EscapableValue(static_cast<uint32_t>(c)))
    return false;
  const std::wstring one(1, c);
  const std::string gbk =
      Get(kGbk, kWide).Run(reinterpret_cast<const char*>(one.data()), sizeof(wchar_t), {});
  return gbk.empty() || GbkToWide(gbk) != one;
}

std::string PathEscapeOf(wchar_t c)
{
  std::string out(1, kPathEscapeByte);
  const uint32_t v = static_cast<uint32_t>(c);
  for (int shift = 20; shift >= 0; shift -= 4)
    out.push_back(kHexDigits[(v >> shift) & 0xF]);
  return out;
}

// A unit the converter to code page 936 refused (so not one of its characters).
std::string EscapedUnit(const char* unit)
{
  wchar_t c;
  std::memcpy(&c, unit, sizeof c);
  return EscapableValue(static_cast<uint32_t>(c)) ? PathEscapeOf(c) : std::string("?");
}

}  // namespace

wchar_t PathEscapeAt(std::string_view text)
{
  if (text.size() < kPathEscapeBytes || text[0] != kPathEscapeByte)
    return 0;
  uint32_t v = 0;
  for (size_t i = 1; i < kPathEscapeBytes; ++i) {
    const char* digit = std::strchr(kHexDigits, text[i]);
    if (digit == nullptr || text[i] == '\0')
      return 0;
    v = v * 16 + static_cast<uint32_t>(digit - kHexDigits);
  }
  const wchar_t c = static_cast<wchar_t>(v);
  return NeedsPathEscape(c) || c == kNameBackslash ? c : 0;
}

std::string WideToGbkPath(std::wstring_view wide)
{
  if (IsAscii(wide))
    return std::string(wide.begin(), wide.end());
  std::string out = Get(kGbk, kWide)
                        .Run(reinterpret_cast<const char*>(wide.data()),
                             wide.size() * sizeof(wchar_t), "?", EscapedUnit);
  if (GbkPathToWide(out) == wide)
    return out;
  // The converter drops a few characters without a word (the tag characters U+E0000 to
  // U+E007F): character by character then, each that does not come through as its escape.
  out.clear();
  for (const wchar_t c : wide) {
    if (NeedsPathEscape(c))
      out += PathEscapeOf(c);
    else
      out += Get(kGbk, kWide).Run(reinterpret_cast<const char*>(&c), sizeof c, "?");
  }
  return out;
}

std::wstring GbkPathToWide(std::string_view gbkPath)
{
  std::wstring out;
  size_t from = 0;
  for (size_t at = gbkPath.find(kPathEscapeByte); at != std::string_view::npos;
       at = gbkPath.find(kPathEscapeByte, at)) {
    const wchar_t c = PathEscapeAt(gbkPath.substr(at));
    if (c == 0) {
      ++at;  // a stray 0xFF: decoded with its text, as GbkToWide decodes it
      continue;
    }
    out += GbkToWide(gbkPath.substr(from, at - from));
    out.push_back(c);
    at += kPathEscapeBytes;
    from = at;
  }
  out += GbkToWide(gbkPath.substr(from));
  return out;
}

std::string FsPathToGbkPath(std::string_view fsPath)
{
  // A backslash of a file-system name is no separator: it goes as its escape, so that the narrow
  // path does not read it as one.
  const std::wstring wide = FsPathToWide(fsPath);
  std::string out;
  size_t from = 0;
  for (size_t at = wide.find(kNameBackslash); at != std::wstring::npos;
       at = wide.find(kNameBackslash, from)) {
    out += WideToGbkPath(std::wstring_view(wide).substr(from, at - from));
    out += PathEscapeOf(kNameBackslash);
    from = at + 1;
  }
  out += WideToGbkPath(std::wstring_view(wide).substr(from));
  return out;
}

std::string GbkPathToShownUtf8(std::string_view gbkPath)
{
  if (gbkPath.find(kPathEscapeByte) == std::string_view::npos)
    return GbkToUtf8(gbkPath);
  std::wstring wide = ShownText(GbkPathToWide(gbkPath));
  for (wchar_t& c : wide) {
    if (c == L'\xFFFE' || c == L'\xFFFF')
      c = L'\xFFFD';  // no character of XML, which the shown text often goes into
  }
  return WideToUtf8(wide);
}

std::string GbkPathShown(std::string_view gbkPath)
{
  std::string out;
  size_t from = 0;
  for (size_t at = gbkPath.find(kPathEscapeByte); at != std::string_view::npos;
       at = gbkPath.find(kPathEscapeByte, at)) {
    const wchar_t c = PathEscapeAt(gbkPath.substr(at));
    if (c == 0) {
      ++at;
      continue;
    }
    out.append(gbkPath.substr(from, at - from));
    out.push_back(c == kNameBackslash ? '\\' : '?');
    at += kPathEscapeBytes;
    from = at;
  }
  out.append(gbkPath.substr(from));
  return out;
}

}  // namespace platform
