/*
 * Copies a caller's buffer into a shared-memory block that must already exist. Each refusal is
 * logged and returns false before a byte of the block changes.
 */
#include "dblib/core/dastrel_data_map.h"

#include <algorithm>
#include <cstring>

#include "dblib/support/log_keys.h"
#include "logging/log_file.h"
#include "platform/base/shared_memory.h"

namespace {

constexpr int kTraceLevel = 4;
constexpr const char* kOp = "CDovrel::ReadOrWriteDastrelMap";

}  // namespace

bool WriteDastrelMap(const std::string& name, const uint8_t* data, uint32_t length)
{
  if (length == 0 || !data) {
    CLogFile::GetInstance().WriteLog(kTraceLevel, DovrelLog::kLineKey, "%s: 缓存区为零: %u", kOp,
                                     length);
    return false;
  }
  platform::SharedBlock block;
  // Passing the full size here refuses a smaller block, which keeps the memset below within the
  // mapping.
  const platform::SharedBlockResult opened = platform::SharedBlock::OpenExisting(
      name, platform::SharedAccess::kReadWrite, kDastrelMapSize, block);
  if (opened != platform::SharedBlockResult::kOk) {
    CLogFile::GetInstance().WriteLog(kTraceLevel, DovrelLog::kLineKey, "%s: 没有创建共享内存: %s",
                                     kOp, name.c_str());
    return false;
  }
  std::memset(block.Data(), 0, kDastrelMapSize);
  // A longer buffer is cut and still counts as success: of 2000000 bytes, the first 1572864 are
  // copied.
  std::memcpy(block.Data(), data, std::min<uint64_t>(length, kDastrelMapSize));
  return true;
}
