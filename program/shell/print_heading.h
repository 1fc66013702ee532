// The lines a printed page of a test window starts with: the test's file name, then its start
// time, barcode and batch as the file's channel information gives them (fields the file leaves
// empty are left out). Texts in the display language (0 Chinese, 1 English).
#pragma once

#include <string>
#include <vector>

class CKetrinDoc;

// fileName: the name the test window shows for the document's file.
std::vector<std::wstring> PrintHeadingOf(const CKetrinDoc& doc, const std::wstring& fileName,
                                         int language);
