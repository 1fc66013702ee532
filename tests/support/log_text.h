// The text the program's log wrote so far, for tests that check a log line: the log is closed so
// that every line is on disk, every file of its folder is read, and the log goes on under the
// name it had.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "logging/log_file.h"

namespace testsupport {

// folder: the log's folder (with its trailing '/'); logName: the name the test gave the log.
inline std::string TakeLogText(const std::string& folder, const std::string& logName)
{
  CLogFile::GetInstance().Close();
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  CLogFile::GetInstance().SetLogName(logName.c_str());
  return all;
}

}  // namespace testsupport
