// What the data layer tells the rest of the program without knowing its windows, through the
// reporter of each opening: the path that an opening adapter records as the program's current
// test-data file, and the message boxes (OK only) that a file's readers show.
//
// There is no process-wide sink: whoever opens a file installs the reporter of that file on its
// cache (CDataCache::SetReporter), which hands it to the adapter and the readers it makes. The
// document installs one for its own file; tests inject their own. Readers without a reporter (the
// data filter's and the auxiliary-channel iterator's copies of a file the document has opened)
// write their message boxes to the log as error lines.
//
// Threads: an opening runs on the thread that opens the cache (the document's opening worker), so
// a reporter is called on that thread; it must hand anything for a window on to the
// user-interface thread itself. One reporter may serve several caches of one file.
#pragma once

#include <string>

// The ear of one file's opener on that file's adapter and readers.
class FileReporter {
public:
  virtual ~FileReporter() = default;
  // An adapter got a reader for `path`: the path becomes the current test-data file.
  virtual void Opening(const std::wstring& path) = 0;
  // A message box with an OK button, in the words of the reader.
  virtual void ShowMessage(const std::wstring& text) = 0;
};

namespace data_notify {

// Shows the text through the reporter; without one, writes it to the log as an error line.
void ShowMessageBox(FileReporter* reporter, const std::wstring& text);
// Tells the reporter, when there is one, that `path` is being opened.
void ReportOpening(FileReporter* reporter, const std::wstring& path);

}  // namespace data_notify
