// File and folder dialogs. Filters are written as the program writes them:
// "Description|*.ext;*.ext2|Description 2|*.*||" (pairs of description and patterns).
// A cancelled dialog gives no result. A dialog given no start (initial empty) starts in the folder
// the last dialog of its kind chose in: the open dialogs share one, the save dialogs another
// (the working folder before any was used). User-interface thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace platform {

std::optional<std::wstring> GetOpenFileName(QWidget* parent, const std::wstring& title,
                                            const std::wstring& filter,
                                            const std::wstring& initial = {});
// Several files; empty when cancelled.
std::vector<std::wstring> GetOpenFileNames(QWidget* parent, const std::wstring& title,
                                           const std::wstring& filter,
                                           const std::wstring& initial = {});
// defaultExt (without the dot) is added to a name typed without an extension.
std::optional<std::wstring> GetSaveFileName(QWidget* parent, const std::wstring& title,
                                            const std::wstring& filter,
                                            const std::wstring& initial = {},
                                            const std::wstring& defaultExt = {});
std::optional<std::wstring> BrowseForFolder(QWidget* parent, const std::wstring& title,
                                            const std::wstring& initial = {});

// The folder the last save dialog chose in; empty before any save dialog was confirmed.
std::wstring LastSaveFolder();
// Forgets the folders the dialogs chose in, as at the program's start.
void ForgetDialogFolders();

// The program's filter as a Qt name filter ("Description (*.ext *.ext2);;...").
QString ToQtFilter(const std::wstring& filter);

}  // namespace platform
