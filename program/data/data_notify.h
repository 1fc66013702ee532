// What the data layer tells the rest of the program without knowing its windows: message boxes
// (OK only) that a reader shows, and the process-wide current test-data path that every opening
// adapter records.
//
// A document hears its own file's readers through an IDataObserver it installs on its cache
// (CDataCache::SetObserver). Readers without an observer use the process-wide sink the shell may
// install; without either a message box is written to the log as an error line.
#pragma once

#include <functional>
#include <string>

// The document's ear on the readers of its file.
class IDataObserver {
public:
  virtual ~IDataObserver() = default;
  // A message box with an OK button, in the words of the reader.
  virtual void OnMessageBox(const std::wstring& text) = 0;
};

namespace data_notify {

using MessageBoxSink = std::function<void(const std::wstring& text)>;

// Installs the sink of message boxes (an empty function restores the log fallback). Returns the
// sink that was installed before.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);
// Shows a message box with an OK button through the sink.
void ShowMessageBox(const std::wstring& text);
// Shows it to the observer, or through the sink when there is none.
void ShowMessageBox(IDataObserver* observer, const std::wstring& text);

// The current test-data path (the application's m_strCurrentFile).
void SetCurrentFile(const std::wstring& path);
std::wstring GetCurrentFile();

}  // namespace data_notify
