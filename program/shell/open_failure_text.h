// The message box of a file that opened into no document, in the user's words: the reason the
// readers give, or the note that a download still has no data. Headless; any thread.
#pragma once

#include <string>
#include <vector>

#include "program/data/open_result.h"
#include "program/shell/ketrin_doc.h"

namespace shell {

struct MessageText {
  std::wstring text;
  std::wstring caption;
};

// language: 0 Chinese, else English. A file without a whole record (a download still being
// written) and a failure that names no reason get the note that the download has no data yet;
// any other reason of the readers is named. Either way the text ends with the file's path (the
// file line below), so that each refused file's one box names it. The messages the readers gave
// while the file opened (`readerMessages`) stand first, each in a paragraph of its own, except
// one that the reason repeats.
MessageText OpenFailureMessage(CKetrinDoc::OpenResult result, const ::OpenResult& failure,
                               const std::wstring& path, int language,
                               const std::vector<std::wstring>& readerMessages = {});

// The paragraph that names a file under a message: "\n\n文件: " (English "\n\nFile: ") and
// the path as shown.
std::wstring FileLine(const std::wstring& path, int language);

// The message of a test window whose file was cut short while it was open (records it showed are
// no longer in the file), naming the file: the window loads the file again as it is now.
MessageText FileCutShortMessage(const std::wstring& path, int language);

}  // namespace shell
