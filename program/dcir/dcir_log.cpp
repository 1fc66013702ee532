/*
 * Writes the log lines for DCIR deletions, clipboard failures, report errors and unread parameter
 * files. Each function fixes the level and wording, and the caller may change the code.
 */
#include "program/dcir/dcir_log.h"

#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace dcir {

void LogDeleteSelected(int code)
{
  CLogFile::GetInstance().WriteLog(logging::kTrace, code, "执行删除dcr操作...");
}

void LogDeleteAll(int code)
{
  CLogFile::GetInstance().WriteLog(logging::kTrace, code, "删除所有dcr...");
}

void LogClipboardFailure(int code)
{
  CLogFile::GetInstance().WriteLog(logging::kError, code,
                                   "复制dcr数据时，锁定剪贴板失败");
}

void LogReportError(const char* operation, const std::wstring& text, int code)
{
  // The text is passed as an argument, so percent signs in it are not read as format marks.
  CLogFile::GetInstance().WriteLog(logging::kError, code, "%s: %s", operation,
                                   platform::WideToGbk(text).c_str());
}

void LogParamFileNotRead(const std::string& path, const char* cause, int code)
{
  CLogFile::GetInstance().WriteLog(logging::kWarn, code, "%s: 参数文件未读取: %s (%s)",
                                   "dcir::LoadParamFile", platform::Utf8ToGbk(path).c_str(), cause);
}

}  // namespace dcir
