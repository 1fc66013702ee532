/*
 * Builds the text and caption of the boxes that tell of a file that did not open or was cut short
 * while open, Chinese for language 0 and English for any other value; both end with the line
 * naming the file.
 */
#include "program/shell/open_failure_text.h"

#include "platform/base/codepage.h"

namespace shell {

std::wstring FileLine(const std::wstring& path, int language)
{
  return (language != 0 ? L"\n\nFile: " : L"\n\n文件: ") + platform::ShownText(path);
}

MessageText FileCutShortMessage(const std::wstring& path, int language)
{
  const bool english = language != 0;
  MessageText box;
  box.caption = english ? L"Warning" : L"警告";
  box.text = (english ? L"The file was cut short while it was open: records the window showed are "
                        L"no longer in it. The window loads the file again with the records it "
                        L"keeps now."
                      : L"文件在打开后被截短, 窗口中的部分记录已不在文件中. 窗口将按文件现有的记录重新载入.") +
             FileLine(path, language);
  return box;
}

MessageText OpenFailureMessage(CKetrinDoc::OpenResult result, const ::OpenResult& failure,
                               const std::wstring& path, int language,
                               const std::vector<std::wstring>& readerMessages)
{
  const bool english = language != 0;
  // The reader's own reason is told only for FileNotOpened with a failure other than kNoRecords;
  // every other case gets the text asking to wait and try again.
  const bool reasonGiven = result == CKetrinDoc::OpenResult::FileNotOpened && !failure.Ok() &&
                           failure.code != OpenCode::kNoRecords;
  MessageText box;
  if (!reasonGiven) {
    box = english ? MessageText{L"Notify:\n\n The download file without the data, please wait "
                                L"for a moment and then try to open!",
                                L"Notify"}
                  : MessageText{L"提示:\n\n 当前下载文件没有数据, 请稍等一会再尝试打开!", L"提示"};
  } else {
    box = {OpenResultText(failure, english), english ? L"Notify" : L"提示"};
  }
  std::wstring before;
  for (const std::wstring& message : readerMessages) {
    // A message the box already contains is not said twice; with "A" left and box text "B", the
    // result is "A", a blank line, "B", then the file line.
    if (!message.empty() && box.text.find(message) == std::wstring::npos)
      before += message + L"\n\n";
  }
  box.text = before + box.text + FileLine(path, language);
  return box;
}

}  // namespace shell
