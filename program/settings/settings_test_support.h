// Test fixture of the settings stores' unit tests: a temporary folder, the process log pointed
// into it (so tests can look for the lines a failure writes), file helpers and a way to let a
// standard XML parser (Python's) read a file. Used by the unit tests of program/settings only.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace settingstest {

// Code page 936 bytes of a UTF-8 text, however the test itself was compiled.
inline std::string Gbk(const char8_t* utf8)
{
  return platform::Utf8ToGbk(reinterpret_cast<const char*>(utf8));
}

inline std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

// Python's XML parser reads the file in the encoding its declaration names (or in `encoding`
// when given) and runs `code` with the root element as `r`; what the code prints comes back as
// UTF-8.
inline std::string PythonXml(const std::string& path, const std::string& code,
                             const std::string& encoding = std::string())
{
  const std::string script =
      "import re,sys,xml.etree.ElementTree as E\n"
      "b=open(sys.argv[1],'rb').read()\n"
      "m=re.match(rb'<\\?xml[^>]*encoding=\"([^\"]+)\"',b)\n"
      "enc=m.group(1).decode() if m else 'utf-8'\n"
      "enc=sys.argv[2] if len(sys.argv)>2 else enc\n"
      "t=b.decode(enc)\n"
      "t=re.sub(r'^<\\?xml[^>]*\\?>','',t)\n"
      "r=E.fromstring(t)\n"
      "out=[]\n"
      "def p(*a): out.append(' '.join(str(x) for x in a))\n" +
      code + "\nsys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n";
  const std::string scriptPath = path + ".check.py";
  WriteFile(scriptPath, script);
  std::string result =
      testsupport::RunCommand("/usr/bin/python3 '" + scriptPath + "' '" + path + "'" +
                              (encoding.empty() ? "" : " '" + encoding + "'") + " 2>&1");
  std::remove(scriptPath.c_str());
  return result;
}

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tmp.Made());
    m_dir = m_tmp.Path();
    m_dir.pop_back();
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
    for (const auto& entry : std::filesystem::directory_iterator(m_dir + "/log"))
      all += ReadFile(entry.path().string());
    return all;
  }
  bool LogHas(const std::string& gbkText) const
  {
    return LogText().find(gbkText) != std::string::npos;
  }

  testsupport::TempDir m_tmp{"settings_test"};
  std::string m_dir;  // m_tmp's path without the trailing '/'
};

}  // namespace settingstest
