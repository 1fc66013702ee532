// Local time with milliseconds and the process id.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  uint16_t year;
  uint16_t month;      // 1..12
  uint16_t dayOfWeek;  // 0 = Sunday
  uint16_t day;        // 1..31
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
};

LocalTime NowLocal();

// Microseconds since 1970-01-01 00:00:00 UTC, read once from the real-time clock.
uint64_t NowMicroseconds();

uint32_t ProcessId();

}  // namespace platform
