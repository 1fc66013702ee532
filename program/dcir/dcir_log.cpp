#include "program/dcir/dcir_log.h"

#include "logging/log_file.h"

namespace dcir {

void LogDeleteSelected()
{
  CLogFile::GetInstance().WriteLog(logging::kTrace, kDcirLogCode, "执行删除dcr操作...");
}

void LogDeleteAll()
{
  CLogFile::GetInstance().WriteLog(logging::kTrace, kDcirLogCode, "删除所有dcr...");
}

void LogClipboardFailure()
{
  CLogFile::GetInstance().WriteLog(logging::kError, kDcirClipboardLogCode,
                                   "复制dcr数据时，锁定剪贴板失败");
}

}  // namespace dcir
