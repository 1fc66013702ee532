#include "dblib/query/dastrel_map.h"

#include <algorithm>
#include <cstring>

#include "logging/log_file.h"
#include "platform/base/shared_memory.h"

namespace DovrelQuery {

namespace {

constexpr int kTraceLevel = 4;
constexpr int kLineKey = 110;
constexpr char kLogName[] = "CDovrel::ReadOrWriteDastrelMap";

}  // namespace

bool ReadOrWriteDastrelMap(const std::string& name, uint8_t* buffer, uint32_t /*unused*/,
                           uint32_t length, bool read)
{
  CLogFile& log = CLogFile::GetInstance();
  platform::SharedBlock block;
  const auto access = read ? platform::SharedAccess::kRead : platform::SharedAccess::kReadWrite;
  if (platform::SharedBlock::OpenExisting(name, access, kDastrelMapBytes, block) !=
      platform::SharedBlockResult::kOk) {
    log.WriteLog(kTraceLevel, kLineKey, "%s: 没有创建共享内存: %s", kLogName, name.c_str());
    return false;
  }
  log.WriteLog(kTraceLevel, kLineKey, "%s: 创建共享内存: %s", kLogName, name.c_str());
  if (!buffer)
    return false;
  const uint32_t bytes = std::min(length, kDastrelMapBytes);
  if (read) {
    log.WriteLog(kTraceLevel, kLineKey, "%s: 打包正确", kLogName);
    std::memcpy(buffer, block.Data(), bytes);
    return true;
  }
  if (length == 0) {
    log.WriteLog(kTraceLevel, kLineKey, "%s: 缓存区为零: %u", kLogName, length);
    return false;
  }
  std::memset(block.Data(), 0, kDastrelMapBytes);
  std::memcpy(block.Data(), buffer, bytes);
  return true;
}

}  // namespace DovrelQuery
