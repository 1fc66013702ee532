// File and folder access of the platform: the program folder, existence tests, folder creation
// and 64-bit file sizes. Paths are UTF-8 file-system paths with '/' separators.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Full path of the running executable. Read once from /proc/self/exe.
const std::string& ProgramPath();

// Folder of the running executable, with a trailing '/'.
const std::string& ProgramDir();

// The folder the program writes its own files into (log, parameter profile, layout file, crash
// reports): the program folder when this user may write there, otherwise a per-user folder,
// $XDG_STATE_HOME/ketrin/ (default ~/.local/state/ketrin/), created with mode 0700 when missing.
// Ends in '/'. Decided once per process.
const std::string& WritableDataDir();

// The rule behind WritableDataDir, for tests: programDir when writable, else the per-user
// folder made from the given environment values (either may be null).
std::string ChooseWritableDataDir(const std::string& programDir, const char* xdgStateHome,
                                  const char* home);

bool FileExists(const std::string& path);  // a regular file (or a link to one)
bool DirExists(const std::string& path);
bool PathExists(const std::string& path);  // anything: file, folder, device, ...
// True when both paths name one existing file (the same device and inode), however named.
bool SameFile(const std::string& a, const std::string& b);

// Creates one folder (its parent must exist); true when it was made or a folder already stands
// there.
bool CreateDir(const std::string& path);

// Creates the folder and every missing parent; true when it exists afterwards.
bool CreateDirs(const std::string& path);

// Size in bytes, or -1 when the file cannot be examined.
int64_t FileSize(const std::string& path);

}  // namespace platform
