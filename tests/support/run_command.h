// Runs a shell command line of a test (a standard reader checking what we wrote) and returns its
// standard output. Tests only: the program itself starts no command through a shell.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace testsupport {

inline std::string RunCommand(const std::string& cmd)
{
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  if (!pipe)
    return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0)
    out.append(buf.data(), n);
  return out;
}

}  // namespace testsupport
