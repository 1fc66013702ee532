// The text of this process's log files of the database library, for tests that check its lines:
// <program folder>/log/Dovrel..._<pid>..., every file of the process read in folder order.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

inline std::string LibraryLogText()
{
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  dir = dir.substr(0, dir.rfind('/') + 1) + "log/";
  const std::string pid = "_" + std::to_string(getpid());
  std::string text;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind("Dovrel", 0) == 0 && name.find(pid) != std::string::npos) {
        std::ifstream f(dir + name, std::ios::binary);
        text.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
      }
    }
    closedir(d);
  }
  return text;
}

}  // namespace testsupport
