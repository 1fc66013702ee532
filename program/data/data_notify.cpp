/*
 * Routes a reader's message to the reporter of its file, or to the log when there is none; a path
 * being opened goes to the reporter alone.
 */
#include "program/data/data_notify.h"

#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace data_notify {
namespace {

constexpr int kUnheardLogLevel = 2;
constexpr int kUnheardLogCode = 653;

}  // namespace

void ShowMessageBox(FileReporter* reporter, const std::wstring& text)
{
  if (reporter) {
    reporter->ShowMessage(text);
    return;
  }
  // The text is converted because "%s" takes narrow characters.
  CLogFile::GetInstance().WriteLog(kUnheardLogLevel, kUnheardLogCode, "%s: %s",
                                   "data_notify::ShowMessageBox",
                                   platform::WideToGbk(text).c_str());
}

void ReportOpening(FileReporter* reporter, const std::wstring& path)
{
  if (reporter)
    reporter->Opening(path);
}

}  // namespace data_notify
