// Test fixture of the data layer's unit tests: a temporary folder for test-data files, the
// process log pointed into it (so tests can look for the lines a failure writes), and a capture
// of the message boxes the readers show. Used by the unit tests of program/data only.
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
    m_oldSink = data_notify::SetMessageBoxSink(
        [this](const std::wstring& text) { m_boxes.push_back(text); });
  }

  void TearDown() override
  {
    data_notify::SetMessageBoxSink(m_oldSink);
    CLogFile::GetInstance().Close();
  }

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
  std::vector<std::wstring> m_boxes;
  data_notify::MessageBoxSink m_oldSink;
};

}  // namespace datatest
