/*
 * Gives device-log event codes a display text and a row-mark class through two independent
 * lookups. For the text, a code is mapped to a text id by table, by offset or by a scan of runs,
 * and the language manager supplies that id's text. For the class, the code's bit pattern is
 * searched in a separate list of ranges, so a new code may need an entry in both.
 */
#include "language/device_log_events.h"

#include <iterator>

#include "common/conversions.h"
#include "language/multi_lang.h"

namespace {

constexpr int kUndefinedEventTextId = 735;

// Device events 0 to 24 and 76, 77.
constexpr int kDeviceEventTextIds[] = {
    603, 604, 592, 594, 598, 591, 593, 595, 596, 590, 597, 671, 672,  // 0 to 12
    670, 600, 601, 599, 602, 669, 664, 663, 320, 662, 668, 636,       // 13 to 24
};
constexpr uint32_t kWarningFirst = 25;    // 25 to 46: text ids 4654 to 4675
constexpr uint32_t kProtectionLast = 75;  // 47 to 75: text ids 4676 to 4704
constexpr int kWarningFirstTextId = 4654;
constexpr int kChannelResetTextId = 2689;     // 76
constexpr int kStartStepFailedTextId = 2742;  // 77

// A run of consecutive codes whose text ids are consecutive too.
struct CodeRun {
  // Both ends are inclusive; a single code has first equal to last.
  uint32_t first;
  uint32_t last;
  int firstTextId;
};

constexpr CodeRun kClientRuns[] = {
    {0xFFF00001, 0xFFF0000F, 683},  {0xFFF00011, 0xFFF00014, 698},  {0xFFF00015, 0xFFF00020, 707},
    {0xFFF00021, 0xFFF00029, 720},  {0xFFF0002A, 0xFFF0002A, 733},  {0xFFF0002B, 0xFFF0002B, 729},
    {0xFFF0002C, 0xFFF0002C, 3252}, {0xFFF0002D, 0xFFF00035, 674},  {0xFFF00036, 0xFFF00036, 702},
    {0xFFF00037, 0xFFF00037, 703},  {0xFFF00038, 0xFFF00038, 704},  {0xFFF00039, 0xFFF00039, 706},
    {0xFFF0003A, 0xFFF0003A, 3455}, {0xFFF0003B, 0xFFF0003B, 737},  {0xFFF0003C, 0xFFF0003C, 2034},
    {0xFFF0003D, 0xFFF0003D, 2993}, {0xFFF0003E, 0xFFF0003E, 705},  {0xFFF0003F, 0xFFF0003F, 738},
    {0xFFF00040, 0xFFF00040, 739},  {0xFFF00041, 0xFFF00041, 4551}, {0xFFF00042, 0xFFF00042, 736},
};

constexpr CodeRun kServerRuns[] = {
    {0xFFFF0001, 0xFFFF0003, 730},  {0xFFFF0004, 0xFFFF0004, 3212}, {0xFFFF0005, 0xFFFF0005, 3211},
    {0xFFFF0006, 0xFFFF0011, 3213}, {0xFFFF0012, 0xFFFF0012, 734},
};

// Adds the offset within the run to its first text id: 0xFFF00012 is 1 into the run that starts at
// 0xFFF00011 with 698, giving 699. A code in a gap, such as 0xFFF00010, falls through to the
// undefined text.
int TextIdOfRuns(const CodeRun* first, const CodeRun* last, uint32_t code)
{
  for (const CodeRun* r = first; r != last; ++r) {
    if (code >= r->first && code <= r->last)
      return r->firstTextId + static_cast<int>(code - r->first);
  }
  return kUndefinedEventTextId;
}

int EventTextId(uint32_t code)
{
  if (code < std::size(kDeviceEventTextIds))
    return kDeviceEventTextIds[code];
  // Warnings and protections are consecutive in both codes and ids, so one offset serves both:
  // code 47 gives 4654 + 22 = 4676.
  if (code >= kWarningFirst && code <= kProtectionLast)
    return kWarningFirstTextId + static_cast<int>(code - kWarningFirst);
  if (code == 76)
    return kChannelResetTextId;
  if (code == 77)
    return kStartStepFailedTextId;
  if (code >= 0xFFF00000u && code <= 0xFFF0FFFFu)
    return TextIdOfRuns(std::begin(kClientRuns), std::end(kClientRuns), code);
  if (code >= 0xFFFF0000u)
    return TextIdOfRuns(std::begin(kServerRuns), std::end(kServerRuns), code);
  return kUndefinedEventTextId;
}

struct ClassRun {
  uint32_t first;
  uint32_t last;
  int cls;
};

// Codes as 32-bit patterns; every code outside these runs is class 0.
constexpr ClassRun kClassRuns[] = {
    {0, 3, 2},
    {4, 10, 1},
    {11, 23, 3},
    {24, 24, 2},
    {0xFFF00001, 0xFFF0000F, 1},
    {0xFFF00011, 0xFFF0002B, 1},
    {0xFFF0002E, 0xFFF00035, 3},
    {0xFFF00036, 0xFFF0003A, 1},
    {0xFFF0003C, 0xFFF00041, 1},
    {0xFFF00042, 0xFFF00042, 3},
    {0xFFFF0001, 0xFFFF0001, 1},
    {0xFFFF0003, 0xFFFF0003, 3},
    {0xFFFF0004, 0xFFFF000E, 1},
    {0xFFFF000F, 0xFFFF0010, 3},
};

}  // namespace

std::string LogEventToStr(uint32_t code)
{
  std::string s;
  s = MultiLang::MultiLangMng::Instance().GetLangStr(EventTextId(code));
  s += FormatStr("(0x%08X)", code);
  return s;
}

int ClassifyCode(int32_t code)
{
  // Codes from 0xFFF00000 up are negative as int32_t, so they must be compared unsigned to match
  // the runs.
  const uint32_t bits = static_cast<uint32_t>(code);
  // The runs do not overlap, so their order does not affect the result.
  for (const ClassRun& r : kClassRuns) {
    if (bits >= r.first && bits <= r.last)
      return r.cls;
  }
  return 0;
}
