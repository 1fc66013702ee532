/*
 * Zeroes a device-log record and converts 9011 entries into it, block by block where the layouts
 * agree.
 */
#include "records/log_record.h"

#include <cstring>

namespace VYK90 {

LogRecordS::LogRecordS()
{
  std::memset(static_cast<void*>(this), 0, sizeof *this);
}

bool LogRecordS::FromLog9011(LogRecordS& target, const Log9011Entry& source)
{
  if (source.Kind < 170 || source.Kind > 172)
    return false;
  // Bytes 0 to 27 share their layout.
  std::memcpy(static_cast<void*>(&target), &source, offsetof(LogRecordS, Time));
  // Widening before the multiplication prevents 32-bit overflow; 1600000000 s and 999999 ns give
  // 1600000000000999.
  target.Time = uint64_t{source.TimeSec} * 1000000u + source.TimeSubSec / 1000u;
  std::memcpy(target.Values, source.Values, sizeof target.Values);
  target.Word344 = source.Word84;
  return true;
}

}  // namespace VYK90
