/*
 * Takes wall-clock time from one clock read per call, as local calendar fields or a microsecond
 * count.
 */
#include "platform/base/clock.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace platform {

LocalTime NowLocal()
{
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  // tm counts years from 1900 and months from 0.
  t.year = static_cast<uint16_t>(tm.tm_year + 1900);
  t.month = static_cast<uint16_t>(tm.tm_mon + 1);
  t.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.day = static_cast<uint16_t>(tm.tm_mday);
  t.hour = static_cast<uint16_t>(tm.tm_hour);
  t.minute = static_cast<uint16_t>(tm.tm_min);
  t.second = static_cast<uint16_t>(tm.tm_sec);
  // Truncated, so 999999999 ns gives 999, never 1000.
  t.millisecond = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  return t;
}

uint64_t NowMicroseconds()
{
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Seconds are widened before multiplying; 1 s and 2500 ns give 1000002.
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec / 1000);
}

uint32_t ProcessId()
{
  return static_cast<uint32_t>(getpid());
}

}  // namespace platform
