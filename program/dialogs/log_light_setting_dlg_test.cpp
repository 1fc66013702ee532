// The log-light settings: the choice stored in the profile and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <filesystem>

#include "platform/qt/testing/widget_driver.h"
#include "program/dialogs/log_light_setting_dlg.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/xml_profile.h"

namespace {

namespace fs = std::filesystem;

// Two dialogs share one profile in memory; a second profile opened on the same file then shows
// that the choice outlived the first one.
TEST(LogLightSettingDlg, TheChoiceIsStoredInTheProfileAndReadBack)
{
  platform::uitest::EnsureApplication();
  // The process id in the name keeps test runs that go on at the same time apart.
  const fs::path file =
      fs::temp_directory_path() / ("ketrin_lights_" + std::to_string(::getpid()) + ".xml");
  {
    NS_ZEQ::CXmlProfile profile;
    // Load has to succeed although nothing has written the file yet, and the missing section then
    // reads as all off.
    ASSERT_TRUE(profile.Load(file.wstring()));
    CKetrinParameter param(&profile, nullptr);
    CLogLightSettingDlg dlg(profile, param, 0);
    dlg.ShowModeless();
    platform::uitest::ShowWidget(dlg, 280, 100);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("日志灯设置"));
    EXPECT_FALSE(dlg.TipBox()->isChecked() || dlg.WarnBox()->isChecked() ||
                 dlg.ErrorBox()->isChecked())
        << "no section: all off";
    dlg.TipBox()->setChecked(true);
    dlg.ErrorBox()->setChecked(true);
    platform::uitest::SaveScreenshot(platform::uitest::Grab(dlg), "log_light_settings");
    dlg.DispatchCommand(platform::kIdOk);
    EXPECT_EQ(dlg.GetResult(), platform::kIdOk);
    // The getters see the values at once.
    EXPECT_TRUE(param.GetLogLightTip());
    EXPECT_FALSE(param.GetLogLightWarn());
    EXPECT_TRUE(param.GetLogLightError());

    // Cancel writes nothing.
    CLogLightSettingDlg again(profile, param, 1);
    again.ShowModeless();
    // The second dialog takes its ticks from the profile in memory, since nothing has been closed
    // yet.
    EXPECT_TRUE(again.TipBox()->isChecked());
    EXPECT_EQ(again.windowTitle(), QStringLiteral("LogLight Setting"));
    EXPECT_EQ(again.ErrorBox()->text(), QStringLiteral("Erro"));
    again.TipBox()->setChecked(false);
    again.DispatchCommand(platform::kIdCancel);
    EXPECT_TRUE(param.GetLogLightTip());
    // Close brings the values into the file, so it must succeed before the profile below opens the
    // same path.
    ASSERT_TRUE(profile.Close());
  }
  // The file holds them: a new profile reads them back.
  NS_ZEQ::CXmlProfile profile;
  ASSERT_TRUE(profile.Open(file.wstring()));
  CKetrinParameter param(&profile, nullptr);
  const LogLightChoice read = ReadLogLights(param);
  EXPECT_TRUE(read.tip);
  EXPECT_FALSE(read.warn);
  EXPECT_TRUE(read.error);
  // The default "x" tells a stored "0" from a missing key: OK writes the boxes that are not ticked
  // too.
  EXPECT_EQ(profile.GetString(L"KetrinParameter\\LogLightSetting", L"LogLightWarn", L"x"), L"0");
  profile.Close();
  fs::remove(file);
}

}  // namespace
