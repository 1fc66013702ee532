// The log lines of the windows of the shell, kept apart from the window code so that their
// narrow texts are code page 936 (the window sources are compiled with UTF-8 narrow texts).
#pragma once

#include <string>

namespace shell_log {

void CopyDataArrived();                             // "%s Do-Fun"
void CmdLineItems(int count);                       // the two lines of a hand-over
void ClosingForHandOver(const std::wstring& path);  // a document closed before it is reopened
void ReloadingForHandOver(const std::wstring& path);  // a grown document reloaded in its window
void UnknownItemCount(const std::wstring& text);    // the error text of a wrong item count
void CopyFailed(const std::wstring& target);        // Save As could not copy the file
void ReaderMessage(const std::wstring& text);       // a message box without a window
void QtTranslationMissing(const std::string& file);  // Qt's dialogs stay English

}  // namespace shell_log
