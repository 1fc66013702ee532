// Test fixture of the log: a temporary folder for the files, a settable clock, and readers that
// split a log file into its lines and their heads. Used by the log's unit tests only.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "logging/log_file.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "tests/support/temp_dir.h"

namespace logtest {

// Code page 936 bytes of a UTF-8 text, independent of how the test itself was compiled.
inline std::string Gbk(const char8_t* utf8)
{
  return platform::Utf8ToGbk(reinterpret_cast<const char*>(utf8));
}

// A clock that tests set; read only under the log's lock.
struct FakeClock {
  static inline platform::LocalTime now{2021, 9, 4, 16, 8, 3, 7, 45};
  static inline int64_t seconds = 1631779387;

  static platform::LocalTime Local() { return now; }
  static int64_t Seconds() { return seconds; }
  static CLogClock Clock() { return CLogClock{&Local, &Seconds}; }
  static void Reset()
  {
    now = platform::LocalTime{2021, 9, 4, 16, 8, 3, 7, 45};
    seconds = 1631779387;
  }
};

inline std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a log file without their CR LF. Every line must end in exactly CR LF.
inline std::vector<std::string> ReadLines(const std::string& path)
{
  const std::string bytes = ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line of " << path << " does not end in CR LF";
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct Line {
  bool ok = false;
  std::string stamp;  // YYYY-MM-DD hh:mm:ss:mmm
  std::string level;  // level name, code page 936
  std::string text;
};

// Splits "[YYYY-MM-DD hh:mm:ss:mmm <level>] <text>".
inline Line ParseLine(const std::string& line)
{
  static const std::regex stamp(R"(\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}) )");
  Line parsed;
  std::smatch m;
  const std::string first = line.substr(0, 25);
  if (!std::regex_match(first, m, stamp))
    return parsed;
  const size_t close = line.find("] ", 25);
  if (close == std::string::npos)
    return parsed;
  parsed.ok = true;
  parsed.stamp = m[1];
  parsed.level = line.substr(25, close - 25);
  parsed.text = line.substr(close + 2);
  return parsed;
}

class LogFileTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tmp.Made());
    m_dir = m_tmp.Path();
    FakeClock::Reset();
    m_log.SetClock(FakeClock::Clock());
    m_log.SetLogName((m_dir + "KETRIN").c_str());
  }

  void TearDown() override { m_log.Close(); }

  // The file of the fake clock's day under the prefix dir + name.
  std::string DayFile(const std::string& name = "KETRIN") const
  {
    const platform::LocalTime& t = FakeClock::now;
    char date[32];
    std::snprintf(date, sizeof date, "%04hu%02hu%02hu_%u.log", t.year, t.month, t.day,
                  platform::ProcessId());
    return m_dir + name + date;
  }

  testsupport::TempDir m_tmp{"log_test"};
  std::string m_dir;  // m_tmp's path, ending in '/'
  CLogFile m_log;
};

}  // namespace logtest
