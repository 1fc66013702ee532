/*
 * Gives build facts as wide strings, converted anew on each call with no state kept. The commit,
 * licence and web address are fixed when the program is built, the date is the day this source was
 * compiled, and the Qt version is asked of the loaded library.
 */
#include "program/shell/dialogs/build_info.h"

#include <QtGlobal>
#include <array>
#include <cstdio>
#include <cstring>

#include "build_info_values.h"
#include "platform/base/codepage.h"

namespace build_info {
namespace {

// __DATE__ is "Mmm dd yyyy".
std::wstring IsoDate(const char* date)
{
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = 0;
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (std::strncmp(date, kMonths[i], 3) == 0)
      month = static_cast<int>(i) + 1;
  }
  int day = 0;
  int year = 0;
  // %d skips blanks, so the padded "Jan  5 2024" yields 2024-01-05. Text without two numbers after
  // the month is returned as it came.
  if (std::sscanf(date + 3, "%d %d", &day, &year) != 2)
    return platform::Utf8ToWide(date);
  // Room for any three ints, so that the compiler sees no possible truncation.
  char text[3 * 12 + 3];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return platform::Utf8ToWide(text);
}

}  // namespace

std::wstring BuildCommit()
{
  return platform::Utf8ToWide(KETRIN_BUILD_COMMIT);
}

std::wstring BuildDate()
{
  return IsoDate(__DATE__);
}

std::wstring QtVersion()
{
  return platform::Utf8ToWide(qVersion());
}

std::wstring LicenseText()
{
  return platform::Utf8ToWide(KETRIN_LICENSE_TEXT);
}

std::wstring WebAddress()
{
  return platform::Utf8ToWide(KETRIN_WEB_ADDRESS);
}

}  // namespace build_info
