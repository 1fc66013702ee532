// The log lines of the windows of the shell, kept apart from the window code so that their
// narrow texts are code page 936 (the window sources are compiled with UTF-8 narrow texts).
#pragma once

#include <string>
#include <vector>

namespace shell_log {

void CopyDataArrived();                             // "%s Do-Fun"
// The lines of a hand-over: its item count and each item (trace lines), then the handler's
// error-level line with the count.
void CmdLineItems(const std::vector<std::wstring>& items);
// A document closed before a download replaces its file (the document's path), said so when the
// record region has the length the window opened.
void ClosingForHandOver(const std::wstring& path, bool equalLength);
// A handed file is the file of an open document (the document's path).
void HandedFileIsOpen(const std::wstring& path);
void UnknownItemCount(const std::wstring& text);    // the error text of a wrong item count
void CopyFailed(const std::wstring& target);        // Save As could not copy the file
// The program's settings file (the recent-file list) could not be written, and why.
void SettingsNotSaved(const std::wstring& file, const std::wstring& reason);
void ReaderMessage(const std::wstring& text);       // a message box without a window
void QtTranslationMissing(const std::string& file);  // Qt's dialogs stay English
// A signal (SIGTERM, SIGHUP) asked the program to end: it closes as its own close does.
void EndingSignalArrived(int signal);

}  // namespace shell_log
