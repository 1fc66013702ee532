#include "program/shell/shell_log.h"

#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace shell_log {

void CopyDataArrived()
{
  CLogFile::GetInstance().WriteLog(2, 0, "%s Do-Fun", "CMainFrame::OnCopyData");
}

void CmdLineItems(int count)
{
  CLogFile& log = CLogFile::GetInstance();
  log.WriteLog(4, 0, "接收命令行 count=%d", count);
  log.WriteLog(2, 0, "%s Do-Fun-Here pVecCmds->size(): %d", "CMainFrame::OnKetrinCmdLine", count);
}

void ClosingForHandOver(const std::wstring& path)
{
  CLogFile::GetInstance().WriteLog(2, 0, "%s 关闭文件: %s", "CMainFrame::OnKetrinCmdLine",
                                   platform::WideToGbk(path).c_str());
}

void ReloadingForHandOver(const std::wstring& path)
{
  CLogFile::GetInstance().WriteLog(2, 0, "%s 进到了这里-DocTemplate: %s", "CMainFrame::OnKetrinCmdLine",
                                   platform::WideToGbk(path).c_str());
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

void ReaderMessage(const std::wstring& text)
{
  CLogFile::GetInstance().WriteLog(2, 0, "%s", platform::WideToGbk(text).c_str());
}

void QtTranslationMissing(const std::string& file)
{
  CLogFile::GetInstance().WriteLog(2, 0,
                                   "%s: Qt 的中文翻译文件缺失或无法读取, 标准对话框为英文: %s",
                                   "ApplyWindowSystemLanguage", platform::Utf8ToGbk(file).c_str());
}

}  // namespace shell_log
