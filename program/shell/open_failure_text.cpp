#include "program/shell/open_failure_text.h"

#include "platform/base/codepage.h"

namespace shell {

MessageText OpenFailureMessage(CKetrinDoc::OpenResult result, const ::OpenResult& failure,
                               const std::wstring& path, int language)
{
  const bool english = language != 0;
  const bool reasonGiven = result == CKetrinDoc::OpenResult::FileNotOpened && !failure.Ok() &&
                           failure.code != OpenCode::kNoRecords;
  if (!reasonGiven) {
    if (english)
      return {
          L"Notify:\n\n The download file without the data, please wait for a moment and then "
          L"try to open!",
          L"Notify"};
    return {L"提示:\n\n 当前下载文件没有数据, 请稍等一会再尝试打开!", L"提示"};
  }
  std::wstring text = OpenResultText(failure, english);
  text += english ? L"\n\nFile: " : L"\n\n文件: ";
  text += platform::ShownText(path);
  return {text, english ? L"Notify" : L"提示"};
}

}  // namespace shell
