// The program folder, file and folder tests, folder creation, the server-program test and the
// conversion of code page 936 texts into wide text.
//
// Narrow paths. Every narrow path these functions take is code page 936 (GBK) bytes, with '\'
// or '/' as separators (either, mixed), in which a character that GBK has not stands as its
// escape (platform::WideToGbkPath). The path is decoded before its separators are looked at, so
// a GBK character whose second byte is 0x5C is never mistaken for a separator; the decoded path
// is handed to the file system as UTF-8 with '/' separators (NativePath). GetModuleDirA gives the
// program folder in that form: GBK, '/' separators, ending in '/', whatever its name holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The file-system path (UTF-8, '/' separators) of a narrow GBK path with either separator.
std::string NativePath(const std::string& gbkPath);

// The longest name of one path component the file system takes, in bytes of its UTF-8 form.
inline constexpr size_t kMaxNameComponentBytes = 255;

// The GBK path with every component (between separators) that is too long for the file system
// cut at a character to kMaxNameComponentBytes bytes of its UTF-8 form; the last component keeps
// its extension (from its last '.') and loses characters before it. For names built from texts
// of files and databases.
std::string FitNameComponents(const std::string& gbkPath);

// Folder of the running program file (the process's executable), GBK, with its trailing '/'.
std::string GetModuleDirA();

// True when the path names an existing file or folder; a pattern with the wildcards '*' or '?'
// is true when it matches anything. False for every failure, including a null or empty path.
bool IsFileExistA(const char* path);
bool IsFileExist(const std::string& path);

// Creates the folders of the path one prefix at a time: every prefix that ends before a
// separator and does not exist yet is created; the part after the last separator is never
// created, so pass folder paths that end with a separator ("a/b/" creates "a" and "a/b").
// True at once when the whole path exists. Otherwise the result is the outcome of the last
// creation attempted (a folder that another process created meanwhile counts as created), false
// when no creation was attempted (a path without any separator, or nothing missing before the
// last separator).
bool CreateMultiDir(const std::string& path);

// True when the test system's server program (ServerProgramName + ".exe") lies in the program
// folder. The log chooses its service or client switches with it.
bool IsServerProgramPresent();

// The same test for any folder (GBK, ending in a separator); the two above test GetModuleDirA().
bool IsServerProgramIn(const std::string& folder);

// The database library's own build of the same test.
bool ModuleExeExists();

// Wide text of a code page 936 text (up to its terminator); empty for null or empty text.
std::wstring GbkToWide(const char* text);

// Wide copy of a text in the system's narrow code page (code page 936 here), terminator
// included: an empty text gives a one-element array holding the terminator. Null for a null
// text.
std::unique_ptr<wchar_t[]> AnsiToWide(const char* text);
