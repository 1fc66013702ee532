// The program started beside a parameter profile and a layout file that would exhaust the XML
// reader's stack: it starts on the defaults and its log says which file was refused and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/shell/ketrin_app.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every log file of the folder, as UTF-8.
std::string LogText(const std::string& folder)
{
  std::string text;
  for (const auto& entry : fs::directory_iterator(folder))
    text += platform::GbkToUtf8(ReadBytes(entry.path().string()));
  return text;
}

TEST(KetrinStart, DeepProfileAndLayoutFileGiveTheDefaultsAndTheLogSaysWhy)
{
  const testsupport::TempDir dir("hostile_start");
  ASSERT_TRUE(dir.Made());
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "<a>";
  const std::string profile = dir.Write(shell::kProfileFile, "<params>" + deep);
  const std::string layout = dir.Write(CKetrinParameter::kCustomCfgFile, "<root>" + deep);

  platform::uitest::EnsureApplication();
  CKetrinApp& app = CKetrinApp::Instance();
  app.SetDataDir(dir.Path());
  ASSERT_TRUE(app.InitInstance({L"Ketrin"}));

  EXPECT_TRUE(app.Profile().IsOpen());
  EXPECT_EQ(ReadBytes(profile + ".bak"), "<params>" + deep);  // kept, then replaced
  EXPECT_EQ(ReadBytes(profile).find("<a>"), std::string::npos);
  EXPECT_EQ(ReadBytes(layout), "<root>" + deep);  // not written while nothing changed

  const std::string log = LogText(dir.Path() + "log/");
  EXPECT_NE(log.find(profile + " (元素嵌套过深)"), std::string::npos) << log;
  EXPECT_NE(log.find(layout + " (元素嵌套过深)"), std::string::npos) << log;
}

}  // namespace
