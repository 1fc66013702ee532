// Test fixture of the data layer's unit tests: a temporary folder for test-data files, the
// process log pointed into it (so tests can look for the lines a failure writes), and a reporter
// that keeps what the openings it is given to report. Used by the unit tests of program/data only.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/data/data_notify.h"
#include "tests/support/temp_dir.h"

namespace datatest {

// Variable ids of the temperature and the direct-current resistance columns.
inline constexpr uint32_t kTemp = 0x01700028;
inline constexpr uint32_t kDcr = 0x01700026;

// A reporter that keeps what it hears: the opened paths and the message boxes, in order.
struct HeardReporter : FileReporter {
  std::vector<std::wstring> openings;
  std::vector<std::wstring> boxes;
  void Opening(const std::wstring& path) override { openings.push_back(path); }
  void ShowMessage(const std::wstring& text) override { boxes.push_back(text); }
};

// Code page 936 bytes of a UTF-8 text, however the test itself was compiled.
inline std::string Gbk(const char8_t* utf8)
{
  return platform::Utf8ToGbk(reinterpret_cast<const char*>(utf8));
}

class DataTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_temp.Made());
    m_dir = m_temp.Path().substr(0, m_temp.Path().size() - 1);
    std::filesystem::create_directory(m_dir + "/log");
    CLogFile::GetInstance().SetLogName((m_dir + "/log/T").c_str());
  }

  void TearDown() override { CLogFile::GetInstance().Close(); }

  std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }
  std::wstring WPathOf(const std::string& name) const { return platform::Utf8ToWide(PathOf(name)); }

  // Everything the log has written so far (code page 936 bytes).
  std::string LogText() const
  {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir + "/log")) {
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }
  bool LogHas(const std::string& gbkText) const
  {
    return LogText().find(gbkText) != std::string::npos;
  }

  testsupport::TempDir m_temp{"data_test"};
  std::string m_dir;  // the folder, without a closing '/'
  HeardReporter m_heard;  // what the openings the test gives it report
};

}  // namespace datatest
