#include "program/data/qdr_format.h"

#include <cstring>

#include "common/records/var_info.h"

namespace qdr {

uint64_t RecordLengthOfIds(const std::vector<uint32_t>& varIds)
{
  uint64_t length = kFixedPartSize;
  for (uint32_t id : varIds) length += VYK90::VarValueSize((id >> 20) & 0xFu);
  return length;
}

bool RecordStartsAgree(const uint8_t* bytes, uint64_t count, uint64_t recordLength)
{
  if (count == 0 || recordLength == 0 || bytes[0] != kRecordKind) return false;
  for (uint64_t at = recordLength; at < count; at += recordLength) {
    if (bytes[at] != kRecordKind) return false;
  }
  return true;
}

uint64_t SearchRecordLength(const uint8_t* bytes, uint64_t count)
{
  if (count < 8 || bytes[0] != kRecordKind) return 0;
  uint32_t testNo;
  std::memcpy(&testNo, bytes + 4, 4);
  uint64_t i = 8;
  uint64_t prev = 0;
  uint64_t found = 0;
  int matches = 0;
  while (i < count) {
    if (bytes[i] == kRecordKind && i + 8 <= count) {
      uint32_t v;
      std::memcpy(&v, bytes + i + 4, 4);
      if (v == testNo) {
        found = i - prev;
        if (++matches > 2) break;
        const uint64_t old = i;
        i += i - prev;
        prev = old;
      } else {
        i += 5;
        matches = 0;
        prev = 0;
      }
    } else {
      ++i;
    }
  }
  return found;
}

}  // namespace qdr
