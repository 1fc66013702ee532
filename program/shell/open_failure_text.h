// The message box of a file that opened into no document, in the user's words: the reason the
// readers give, or the note that a download still has no data. Headless; any thread.
#pragma once

#include <string>

#include "program/data/open_result.h"
#include "program/shell/ketrin_doc.h"

namespace shell {

struct MessageText {
  std::wstring text;
  std::wstring caption;
};

// language: 0 Chinese, else English. A file without a whole record (a download still being
// written) and a failure that names no reason get the note that the download has no data yet;
// any other reason of the readers is named with the file's path.
MessageText OpenFailureMessage(CKetrinDoc::OpenResult result, const ::OpenResult& failure,
                               const std::wstring& path, int language);

}  // namespace shell
