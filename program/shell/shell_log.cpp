/*
 * Writes events of the shell as lines of the one shared CLogFile. Text from the callers is
 * converted to GBK and handed over as an argument of a fixed printf-style format, so a percent
 * sign in a path or message is printed and not read as a format. The function names in the lines
 * are literals: they do not follow a renamed or different caller.
 */
#include "program/shell/shell_log.h"

#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace shell_log {

void CopyDataArrived()
{
  CLogFile::GetInstance().WriteLog(2, 0, "%s Do-Fun", "CMainFrame::OnCopyData");
}

void CmdLineItems(const std::vector<std::wstring>& items)
{
  CLogFile& log = CLogFile::GetInstance();
  // WriteLog takes the count through %d, which needs an int and not a size_t.
  const int count = static_cast<int>(items.size());
  log.WriteLog(logging::kTrace, 0, "接收命令行 count=%d", count);
  // One line for each item, between the two lines that give the count: two items make four lines
  // in all.
  for (const std::wstring& item : items)
    log.WriteLog(logging::kTrace, 0, "%s", platform::WideToGbk(item).c_str());
  log.WriteLog(logging::kError, 0, "%s Do-Fun-Here pVecCmds->size(): %d",
               "CMainFrame::OnKetrinCmdLine", count);
}

void ClosingForHandOver(const std::wstring& path, bool equalLength)
{
  // Both formats take the function name and then the path, so a single call serves either; a
  // changed text must keep that order.
  const char* text = equalLength ? "%s 虽然文件长度相等，但是仍需要关闭文件（防止删除失败）: %s"
                                 : "%s 关闭文件: %s";
  // The converted path is a temporary that lives until the call ends, long enough for the pointer
  // from c_str.
  CLogFile::GetInstance().WriteLog(logging::kError, 0, text, "CMainFrame::OnKetrinCmdLine",
                                   platform::WideToGbk(path).c_str());
}

void HandedFileIsOpen(const std::wstring& path)
{
  CLogFile::GetInstance().WriteLog(logging::kError, 0, "%s 进到了这里-DocTemplate: %s",
                                   "CMainFrame::OnKetrinCmdLine", platform::WideToGbk(path).c_str());
}

void UnknownItemCount(const std::wstring& text)
{
  CLogFile::GetInstance().WriteLog(2, 0, "%s", platform::WideToGbk(text).c_str());
}

void CopyFailed(const std::wstring& target)
{
  CLogFile::GetInstance().WriteLog(2, 0, "%s: 复制文件失败: %s", "CChildFrame::OnFileSaveAs",
                                   platform::WideToGbk(target).c_str());
}

void SettingsNotSaved(const std::wstring& file, const std::wstring& reason)
{
  CLogFile::GetInstance().WriteLog(
      2, 0, "%s: 保存程序设置失败: %s, 原因: %s", "CMainFrame::StoreRecentFiles",
      platform::WideToGbk(file).c_str(), platform::WideToGbk(reason).c_str());
}

void ReaderMessage(const std::wstring& text)
{
  CLogFile::GetInstance().WriteLog(2, 0, "%s", platform::WideToGbk(text).c_str());
}

// The file name arrives as UTF-8 here, not as wide text, hence the other conversion.
void QtTranslationMissing(const std::string& file)
{
  CLogFile::GetInstance().WriteLog(2, 0,
                                   "%s: Qt 的中文翻译文件缺失或无法读取, 标准对话框为英文: %s",
                                   "ApplyWindowSystemLanguage", platform::Utf8ToGbk(file).c_str());
}

// The signal is logged by its number, so SIGTERM reads as 15 on Linux.
void EndingSignalArrived(int signal)
{
  CLogFile::GetInstance().WriteLog(2, 0, "收到结束信号 %d, 程序如关闭主窗口一样结束", signal);
}

}  // namespace shell_log
