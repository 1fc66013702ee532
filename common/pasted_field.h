// A text from a test-data file (a barcode, a battery batch, a creator, a remark, a variable's
// name) as one field of a TAB-separated row: the record grid's clipboard copy, the workbook
// blocks the reports paste and their text files. Its TABs and line breaks (CR, LF) become
// blanks, so that it stays in its cell and the row's other fields in theirs.
//
// Free functions without state; safe on any thread. Code page 936 text is changed byte by byte:
// no byte of a two-byte character is a TAB, CR or LF.
#pragma once

#include <string>

std::string PastedField(std::string text);
// The field of a wide text: `text` itself when it holds no TAB or line break, else `scratch`
// made from it (so that the numbers of a long copy are not copied once more).
const std::wstring& PastedField(const std::wstring& text, std::wstring& scratch);
// The field of a file's name or path in a workbook block: code page 936, each character that
// code page 936 has not as its path escape (platform::WideToGbkPath), which the workbook reads
// back whole. Never for a text file, whose fields are plain code page 936.
std::string PastedPathField(const std::wstring& path);
