#include "program/data/data_notify.h"

#include <mutex>

#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace data_notify {
namespace {

std::mutex g_lock;
MessageBoxSink g_sink;
std::wstring g_currentFile;

}  // namespace

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink)
{
  std::lock_guard<std::mutex> hold(g_lock);
  MessageBoxSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

void ShowMessageBox(const std::wstring& text)
{
  MessageBoxSink sink;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    sink = g_sink;
  }
  if (sink) {
    sink(text);
    return;
  }
  CLogFile::GetInstance().WriteLog(2, 653, "%s: %s", "data_notify::ShowMessageBox",
                                   platform::WideToGbk(text).c_str());
}

void ShowMessageBox(IDataObserver* observer, const std::wstring& text)
{
  if (observer) {
    observer->OnMessageBox(text);
    return;
  }
  ShowMessageBox(text);
}

void SetCurrentFile(const std::wstring& path)
{
  std::lock_guard<std::mutex> hold(g_lock);
  g_currentFile = path;
}

std::wstring GetCurrentFile()
{
  std::lock_guard<std::mutex> hold(g_lock);
  return g_currentFile;
}

}  // namespace data_notify
