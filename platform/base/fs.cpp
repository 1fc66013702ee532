/*
 * Answers questions about paths through stat, makes folders, and works out where the program lives
 * and where it may write. The program path yields the program folder, which is the first candidate
 * for the data folder. Each of these three is worked out on first use and kept in a function-local
 * static, so a later change of environment or permissions goes unseen.
 */
#include "platform/base/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {

const std::string& ProgramPath()
{
  static const std::string path = [] {
    char buf[PATH_MAX + 1];
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }();
  return path;
}

const std::string& ProgramDir()
{
  static const std::string dir = [] {
    const std::string& path = ProgramPath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  }();
  return dir;
}

std::string ChooseWritableDataDir(const std::string& programDir, const char* xdgStateHome,
                                  const char* home)
{
  if (!programDir.empty() && ::access(programDir.c_str(), W_OK | X_OK) == 0)
    return programDir;
  std::string base;
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/')  // relative values are to be ignored
    base = xdgStateHome;
  else if (home != nullptr && home[0] != '\0')
    base = std::string(home) + "/.local/state";
  else
    base = "/tmp";
  std::string dir = base + "/ketrin";
  // Missing parents are made with the ordinary 0755, only the last folder with 0700; one that
  // exists already keeps its mode.
  CreateDirs(base);
  ::mkdir(dir.c_str(), 0700);
  return dir + "/";
}

const std::string& WritableDataDir()
{
  static const std::string dir =
      ChooseWritableDataDir(ProgramDir(), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  return dir;
}

bool FileExists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path)
{
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b)
{
  struct stat sa;
  struct stat sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CreateDir(const std::string& path)
{
  return !path.empty() && (mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && DirExists(path)));
}

bool CreateDirs(const std::string& path)
{
  if (path.empty())
    return false;
  std::string part;
  part.reserve(path.size());
  // Runs one past the end so that the last part is made too: for "/a/b", i = 0 has no part yet, i
  // = 2 makes "/a" and i = 4 makes "/a/b".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!part.empty() && part != "/" && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    }
    if (i < path.size())
      part.push_back(path[i]);
  }
  // EEXIST is also what a plain file under the name gives, so this check decides whether a folder
  // stands there.
  return DirExists(path);
}

int64_t FileSize(const std::string& path)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace platform
