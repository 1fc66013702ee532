#include "records/test_info.h"

#include <cstring>

#include "common/conversions.h"
#include "records/record_text.h"

namespace VYK90 {

namespace rd = records_detail;

namespace {

constexpr size_t kNgCodeOffset = offsetof(TestInfo, ng_code);

std::string ShortText(const char* operation, uint64_t given, uint64_t needed)
{
  return FormatStr("%s: ", operation) + rd::LangText(841) + " " + rd::Dec(given) + ", " +
         rd::LangText(842) + " " + rd::Dec(needed);
}

}  // namespace

void TestInfo::Reset()
{
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  VerSWJ = kRecordVersion;
}

uint32_t TestInfo::Encode(uint8_t* buf, uint64_t len, std::string& message) const
{
  if (!buf || len < kSize) {
    message = ShortText("VYK90::TestInfo::Encode", buf ? len : 0, kSize);
    return 0;
  }
  std::memcpy(buf, static_cast<const void*>(this), kSize);
  return kSize;
}

uint32_t TestInfo::Decode(const uint8_t* buf, uint64_t len, std::string& message)
{
  if (!buf)
    len = 0;
  // The version word names the form; a buffer too short even for it is refused like a short
  // current-form record.
  uint64_t needed = kSize;
  uint16_t version = 0;
  if (len >= 2) {
    version = static_cast<uint16_t>(buf[0] | (buf[1] << 8));
    if (version < kFirstNgCodeVersion)
      needed = kOldSize;
  }
  if (len < needed) {
    message = ShortText("VYK90::TestInfo::Decode", len, needed);
    return 0;
  }
  // Bytes 0 to 379 are the same in both forms.
  std::memcpy(static_cast<void*>(this), buf, kNgCodeOffset);
  if (version >= kFirstNgCodeVersion) {
    std::memcpy(&ng_code, buf + kNgCodeOffset, sizeof ng_code);
    last_byte = buf[kSize - 1];
    return kSize;
  }
  last_byte = buf[kOldSize - 1];
  return kOldSize;
}

}  // namespace VYK90
