// File-system paths of the log. The log's names and folders are code page 936 texts written the
// way the test system writes paths, with '\' separators; the file system here takes UTF-8 paths
// with '/'. A '\' byte can also be the second byte of a double-byte character, so the text is
// decoded before separators are mapped.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 file-system path of a code page 936 log path: every '\' character becomes '/', and a
// path that does not begin with '/' is taken below the program's data folder
// (platform::WritableDataDir).
std::string LogPathToFs(std::string_view gbkPath);
