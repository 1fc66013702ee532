/*
 * Formats printf-style text by the Windows rules, into narrow GBK or wide strings, on a platform
 * whose own printf differs. The public functions all end in VFormatT, which copies plain text, has
 * ParseConversion read what follows a '%', and picks a formatter by the conversion letter. The
 * helpers share one va_list by reference, so each argument must be taken exactly once and in
 * format order. Numbers go through snprintf with a rebuilt format; strings and characters are
 * converted to the output's width first and padded afterwards.
 */
#include "common/win_format.h"

#include "platform/base/codepage.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <string_view>

namespace NS_ZEQ {
namespace {

// Numbers are formatted in the "C" locale whatever the process set (Qt sets the user's locale).
class CLocaleScope {
public:
  CLocaleScope()
  {
    // Created once, on first use, and shared by later scopes. uselocale switches the calling
    // thread only, so other threads keep their locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale != static_cast<locale_t>(nullptr))
      m_old = uselocale(cLocale);
  }
  ~CLocaleScope()
  {
    // Still null when no locale was switched, and then there is nothing to restore.
    if (m_old != static_cast<locale_t>(nullptr))
      uselocale(m_old);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
  locale_t m_old = static_cast<locale_t>(nullptr);
};

// How the argument was passed. For strings and characters the same value chooses narrow or wide
// text, see IsWideArg.
enum class Size { Default, Char, Short, Long32, Int64, PtrSize, Int32, Narrow, Wide };

struct Conversion {
  std::string flags;
  int width = -1;      // -1: none
  // 0 is a real precision, which cuts a string to nothing, so "none" needs a value of its own.
  int precision = -1;  // -1: none
  bool leftAlign = false;
  Size size = Size::Default;
  char conv = 0;
};

// snprintf into a std::string, growing to fit.
template <typename... Args>
std::string Snprintf(const char* fmt, Args... args)
{
  char small[128];
  int n = std::snprintf(small, sizeof small, fmt, args...);
  if (n < 0)
    return std::string();
  // n does not count the terminator: 127 characters fit in the buffer, 128 do not and are
  // formatted again below.
  if (static_cast<size_t>(n) < sizeof small)
    return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Rebuilds the format for the C library with its own length modifier. "%-08.3I64d" has flags "0",
// left alignment, width 8 and precision 3, and with "ll" becomes "%0-8.3lld".
std::string BuildCFormat(const Conversion& s, const char* lengthMod, char conv)
{
  std::string f = "%" + s.flags;
  if (s.leftAlign && s.flags.find('-') == std::string::npos)
    f += '-';
  if (s.width >= 0)
    f += std::to_string(s.width);
  if (s.precision >= 0)
    f += "." + std::to_string(s.precision);
  f += lengthMod;
  f += conv;
  return f;
}

template <typename Ch>
void AppendAscii(std::basic_string<Ch>& out, std::string_view text)
{
  for (char c : text)
    out.push_back(static_cast<Ch>(static_cast<unsigned char>(c)));
}

// Pads (width) and cuts (precision) a string that is already in the output's width.
template <typename Ch>
void AppendPadded(std::basic_string<Ch>& out, std::basic_string_view<Ch> text, const Conversion& s)
{
  // Cutting comes before padding: "%8.3s" with "abcdef" gives five spaces and "abc". Both count
  // units of the output, which are bytes in narrow text.
  if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision))
    text = text.substr(0, static_cast<size_t>(s.precision));
  size_t pad = s.width > 0 && static_cast<size_t>(s.width) > text.size()
                   ? static_cast<size_t>(s.width) - text.size()
                   : 0;
  if (!s.leftAlign)
    out.append(pad, static_cast<Ch>(' '));
  out.append(text);
  if (s.leftAlign)
    out.append(pad, static_cast<Ch>(' '));
}

// The unnamed second parameter only selects the overload by output type. Text already in the
// output's width is copied without conversion.
std::string ToOut(std::string_view narrow, char)
{
  return std::string(narrow);
}
std::wstring ToOut(std::string_view narrow, wchar_t)
{
  return platform::GbkToWide(narrow);
}
std::string ToOut(std::wstring_view wide, char)
{
  return platform::WideToGbk(wide);
}
std::wstring ToOut(std::wstring_view wide, wchar_t)
{
  return std::wstring(wide);
}

// An explicit modifier wins over the letter: %hs is narrow, %ls and %ws are wide. Without one, %s
// has the width of the output and %S the opposite one, so %s in FormatW takes const wchar_t*.
template <typename Ch>
bool IsWideArg(Size size, bool upper)
{
  constexpr bool ownWide = sizeof(Ch) != 1;
  if (size == Size::Narrow || size == Size::Short)
    return false;
  if (size == Size::Wide || size == Size::Long32)
    return true;
  return upper ? !ownWide : ownWide;
}

template <typename Ch>
void FormatString(std::basic_string<Ch>& out, const Conversion& s, bool upper, va_list& ap)
{
  using View = std::basic_string_view<Ch>;
  if (IsWideArg<Ch>(s.size, upper)) {
    const wchar_t* p = va_arg(ap, const wchar_t*);
    std::basic_string<Ch> text =
        p ? ToOut(std::wstring_view(p), Ch()) : ToOut(std::string_view("(null)"), Ch());
    AppendPadded(out, View(text), s);
  } else {
    const char* p = va_arg(ap, const char*);
    std::basic_string<Ch> text = ToOut(std::string_view(p ? p : "(null)"), Ch());
    AppendPadded(out, View(text), s);
  }
}

template <typename Ch>
void FormatChar(std::basic_string<Ch>& out, const Conversion& s, bool upper, va_list& ap)
{
  using View = std::basic_string_view<Ch>;
  Conversion noPrecision = s;
  // AppendPadded would otherwise cut the character away for "%.0c".
  noPrecision.precision = -1;
  if (IsWideArg<Ch>(s.size, upper)) {
    wchar_t c = static_cast<wchar_t>(va_arg(ap, wint_t));
    std::basic_string<Ch> text = ToOut(std::wstring_view(&c, 1), Ch());
    AppendPadded(out, View(text), noPrecision);
  } else {
    char c = static_cast<char>(va_arg(ap, int));
    std::basic_string<Ch> text = ToOut(std::string_view(&c, 1), Ch());
    AppendPadded(out, View(text), noPrecision);
  }
}

std::string FormatInteger(const Conversion& s, char conv, va_list& ap)
{
  const bool isSigned = conv == 'd' || conv == 'i';
  long long sv = 0;
  unsigned long long uv = 0;
  // Small types arrive promoted to int and are cut back here: 300 under %hhd prints 44. %ld takes
  // the default branch, so its argument must be a 32-bit int, not a 64-bit long.
  switch (s.size) {
    case Size::Int64:
    case Size::PtrSize:
      if (isSigned)
        sv = va_arg(ap, long long);
      else
        uv = va_arg(ap, unsigned long long);
      break;
    case Size::Char:
      if (isSigned)
        sv = static_cast<signed char>(va_arg(ap, int));
      else
        uv = static_cast<unsigned char>(va_arg(ap, unsigned int));
      break;
    case Size::Short:
      if (isSigned)
        sv = static_cast<short>(va_arg(ap, int));
      else
        uv = static_cast<unsigned short>(va_arg(ap, unsigned int));
      break;
    default:  // int, Windows long (32-bit), I32
      if (isSigned)
        sv = va_arg(ap, int);
      else
        uv = va_arg(ap, unsigned int);
      break;
  }
  // One "ll" format serves every size because the value is already widened. Reading unsigned first
  // matters: -1 under %x prints ffffffff, not sixteen digits.
  std::string cfmt = BuildCFormat(s, "ll", conv);
  return isSigned ? Snprintf(cfmt.c_str(), sv) : Snprintf(cfmt.c_str(), uv);
}

// Reads one conversion at fmt[i] (just behind the '%'), taking its '*' width and precision from
// the arguments; returns false, taking no argument and leaving i where it was, when the text
// there is not a conversion this formatter knows.
template <typename Ch>
bool ParseConversion(const Ch* fmt, size_t& i, Conversion& s, va_list& ap)
{
  // The scan moves j only; i is set at the end, on success.
  size_t j = i;
  auto at = [&](size_t k) { return fmt[k]; };
  while (at(j) == '-' || at(j) == '+' || at(j) == ' ' || at(j) == '#' || at(j) == '0') {
    if (at(j) == '-')
      s.leftAlign = true;
    else
      s.flags += static_cast<char>(at(j));
    ++j;
  }
  bool widthArg = false;
  bool precisionArg = false;
  if (at(j) == '*') {
    widthArg = true;
    ++j;
  } else {
    long long w = -1;
    while (at(j) >= '0' && at(j) <= '9') {
      w = (w < 0 ? 0 : w) * 10 + (at(j) - '0');
      if (w > 1000000000)
        return false;
      ++j;
    }
    s.width = static_cast<int>(w);
  }
  if (at(j) == '.') {
    ++j;
    if (at(j) == '*') {
      precisionArg = true;
      ++j;
    } else {
      // Starts at 0, unlike the width, because a lone '.' means precision 0.
      long long p = 0;
      while (at(j) >= '0' && at(j) <= '9') {
        p = p * 10 + (at(j) - '0');
        if (p > 1000000000)
          return false;
        ++j;
      }
      s.precision = static_cast<int>(p);
    }
  }
  // Length modifiers.
  if (at(j) == 'I' && at(j + 1) == '6' && at(j + 2) == '4') {
    s.size = Size::Int64;
    j += 3;
  } else if (at(j) == 'I' && at(j + 1) == '3' && at(j + 2) == '2') {
    s.size = Size::Int32;
    j += 3;
  } else if (at(j) == 'I') {
    s.size = Size::PtrSize;
    ++j;
  } else if (at(j) == 'h' && at(j + 1) == 'h') {
    s.size = Size::Char;
    j += 2;
  } else if (at(j) == 'h') {
    s.size = Size::Short;
    ++j;
  } else if (at(j) == 'l' && at(j + 1) == 'l') {
    s.size = Size::Int64;
    j += 2;
  } else if (at(j) == 'l') {
    s.size = Size::Long32;
    ++j;
  } else if (at(j) == 'w') {
    s.size = Size::Wide;
    ++j;
  } else if (at(j) == 'L') {
    ++j;  // long double is double on Windows
  } else if (at(j) == 'j' || at(j) == 'q') {
    s.size = Size::Int64;
    ++j;
  } else if (at(j) == 'z' || at(j) == 't') {
    s.size = Size::PtrSize;
    ++j;
  }
  Ch c = at(j);
  // Zero is excluded first because strchr also finds the terminator. The upper bound stops a wide
  // character such as 0x164 from being narrowed to 0x64, 'd'.
  if (c <= 0 || c > 0x7F || !std::strchr("diouxXeEfFgGaAcCsSpn", static_cast<int>(c)))
    return false;
  s.conv = static_cast<char>(c);
  // Width and precision arguments are taken only once the conversion is known to be one.
  if (widthArg) {
    int w = va_arg(ap, int);
    // A negative width argument means left alignment: -5 becomes width 5. INT32_MIN has no
    // positive counterpart, so the largest int stands in.
    if (w < 0) {
      s.leftAlign = true;
      w = w == INT32_MIN ? INT32_MAX : -w;
    }
    s.width = w;
  }
  if (precisionArg) {
    int p = va_arg(ap, int);
    s.precision = p < 0 ? -1 : p;
  }
  i = j + 1;
  return true;
}

template <typename Ch>
std::basic_string<Ch> VFormatT(const Ch* fmt, va_list& ap)
{
  std::basic_string<Ch> out;
  if (fmt == nullptr)
    return out;
  // Lives until the return, so the number formatting in the helpers runs under it.
  CLocaleScope cLocale;
  size_t i = 0;
  while (fmt[i] != 0) {
    if (fmt[i] != '%') {
      size_t start = i;
      while (fmt[i] != 0 && fmt[i] != '%')
        ++i;
      out.append(fmt + start, i - start);
      continue;
    }
    if (fmt[i + 1] == '%') {
      out.push_back(static_cast<Ch>('%'));
      i += 2;
      continue;
    }
    size_t convStart = i;
    ++i;
    Conversion s;
    if (!ParseConversion(fmt, i, s, ap)) {
      // Not a conversion: the '%' stands as text.
      out.push_back(fmt[convStart]);
      // Only the '%' is consumed. The characters behind it are scanned again as text, so "%y%d"
      // still formats the %d.
      i = convStart + 1;
      continue;
    }
    switch (s.conv) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X': AppendAscii(out, FormatInteger(s, s.conv, ap)); break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        double v = va_arg(ap, double);
        AppendAscii(out, Snprintf(BuildCFormat(s, "", s.conv).c_str(), v));
        break;
      }
      case 's':
      case 'S': FormatString(out, s, s.conv == 'S', ap); break;
      case 'c':
      case 'C': FormatChar(out, s, s.conv == 'C', ap); break;
      case 'p': {
        const void* p = va_arg(ap, const void*);
        Conversion hex = s;
        hex.flags.clear();
        // A precision would cut digits off the fixed 16-digit address; width and alignment still
        // apply.
        hex.precision = -1;
        std::string digits =
            Snprintf("%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
        AppendPadded(out, std::basic_string_view<Ch>(ToOut(std::string_view(digits), Ch())), hex);
        break;
      }
      case 'n':
        (void)va_arg(ap, void*);  // writing through an argument is never done
        break;
      // ParseConversion admits only letters that have a case above. A letter added there needs one
      // here too, or its argument stays unread and later conversions take the wrong ones.
      default: break;
    }
  }
  return out;
}

}  // namespace

std::string VFormatA(const char* fmt, va_list args)
{
  va_list ap;
  // VFormatT advances the list it is given, so it works on a copy and the caller's list stays
  // where it was.
  va_copy(ap, args);
  std::string out = VFormatT(fmt, ap);
  va_end(ap);
  return out;
}

std::string FormatA(const char* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  std::string out = VFormatT(fmt, ap);
  va_end(ap);
  return out;
}

std::wstring VFormatW(const wchar_t* fmt, va_list args)
{
  va_list ap;
  va_copy(ap, args);
  std::wstring out = VFormatT(fmt, ap);
  va_end(ap);
  return out;
}

std::wstring FormatW(const wchar_t* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  std::wstring out = VFormatT(fmt, ap);
  va_end(ap);
  return out;
}

}  // namespace NS_ZEQ
