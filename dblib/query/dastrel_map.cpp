/*
 * Copies the start of a named shared block into a caller's buffer, with a trace line for each
 * step, and hands writes on to WriteDastrelMap.
 */
#include "dblib/query/dastrel_map.h"

#include <algorithm>
#include <cstring>

#include "dblib/core/dastrel_data_map.h"
#include "dblib/support/log_keys.h"
#include "logging/log_file.h"
#include "platform/base/shared_memory.h"

namespace DovrelQuery {

namespace {

constexpr int kTraceLevel = 4;
constexpr char kDastrelMapLogName[] = "CDovrel::ReadOrWriteDastrelMap";

}  // namespace

bool ReadOrWriteDastrelMap(const std::string& name, uint8_t* buffer, uint32_t /*unused*/,
                           uint32_t length, bool read)
{
  // The null check comes first, so WriteDastrelMap is not called without a buffer.
  if (!read)
    return buffer && WriteDastrelMap(name, buffer, length);
  CLogFile& log = CLogFile::GetInstance();
  platform::SharedBlock block;
  if (platform::SharedBlock::OpenExisting(name, platform::SharedAccess::kRead, kDastrelMapBytes,
                                          block) != platform::SharedBlockResult::kOk) {
    log.WriteLog(kTraceLevel, DovrelLog::kLineKey, "%s: 没有创建共享内存: %s", kDastrelMapLogName,
                 name.c_str());
    return false;
  }
  log.WriteLog(kTraceLevel, DovrelLog::kLineKey, "%s: 创建共享内存: %s", kDastrelMapLogName,
               name.c_str());
  // Tested only after the open, so a missing block is traced even when the buffer is null.
  if (!buffer)
    return false;
  log.WriteLog(kTraceLevel, DovrelLog::kLineKey, "%s: 打包正确", kDastrelMapLogName);
  // A length of 100 copies 100 bytes and 2,000,000 copies 1,572,864; the rest of the buffer stays
  // as it was.
  std::memcpy(buffer, block.Data(), std::min(length, kDastrelMapBytes));
  return true;
}

}  // namespace DovrelQuery
