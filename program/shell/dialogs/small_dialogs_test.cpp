// The small dialogs of the shell: the log-light settings stored in the profile and read back, and
// the About and manual dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QUrl>
#include <filesystem>

#include "platform/qt/testing/widget_driver.h"
#include "program/settings/ketrin_parameter.h"
#include "program/shell/dialogs/about_dlg.h"
#include "program/shell/dialogs/log_light_setting_dlg.h"
#include "toolkit/controls/hyperlink.h"
#include "toolkit/wnd/x_color_static.h"
#include "toolkit/xml_profile.h"

namespace {

namespace fs = std::filesystem;

TEST(LogLightSettingDlg, TheChoiceIsStoredInTheProfileAndReadBack)
{
  platform::uitest::EnsureApplication();
  const fs::path file =
      fs::temp_directory_path() / ("ketrin_lights_" + std::to_string(::getpid()) + ".xml");
  {
    NS_ZEQ::CXmlProfile profile;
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
    EXPECT_TRUE(again.TipBox()->isChecked());
    EXPECT_EQ(again.windowTitle(), QStringLiteral("LogLight Setting"));
    EXPECT_EQ(again.ErrorBox()->text(), QStringLiteral("Erro"));
    again.TipBox()->setChecked(false);
    again.DispatchCommand(platform::kIdCancel);
    EXPECT_TRUE(param.GetLogLightTip());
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
  EXPECT_EQ(profile.GetString(L"KetrinParameter\\LogLightSetting", L"LogLightWarn", L"x"), L"0");
  profile.Close();
  fs::remove(file);
}

TEST(AboutDlg, NameVersionContactLinesAndTheLink)
{
  platform::uitest::EnsureApplication();
  DlgVYKAbout dlg(L"KETRIN", L"9.1.4.5.20210916.R5");
  dlg.ShowModeless();
  platform::uitest::ShowWidget(dlg, dlg.width(), dlg.height());
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("关于 KETRIN 9.1.4.5.20210916.R5"));
  EXPECT_EQ(dlg.Label(0)->GetWindowText(), L"KETRIN");
  EXPECT_EQ(dlg.Label(1)->GetWindowText(), L"版本 9.1.4.5.20210916.R5");
  EXPECT_EQ(dlg.Label(5)->GetWindowText(), L"服务电话: (未设置)");
  EXPECT_EQ(dlg.Label(1)->GetBackgroundColor(), kAboutBackground);
  const QImage shot = platform::uitest::Grab(dlg);
  EXPECT_EQ(platform::uitest::PixelAt(shot, dlg.width() - 3, dlg.height() - 3), kAboutBackground);
  platform::uitest::SaveScreenshot(shot, "about_dialog");

  // The link opens its own address through the control (http and https only).
  std::vector<QString> opened;
  dlg.Link()->SetOpener([&](const QUrl& url) {
    opened.push_back(url.toString());
    return true;
  });
  EXPECT_EQ(dlg.Link()->GetURL(), kAboutWebAddress);
  EXPECT_TRUE(dlg.Link()->OpenTarget());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QString::fromWCharArray(kAboutWebAddress));
  EXPECT_TRUE(dlg.Link()->IsVisited());

  DlgVYKCtrlManual manual(L"KETRIN Ctrl Manual", L"9.1.4.5.20210916.R5");
  manual.ShowModeless();
  EXPECT_EQ(manual.windowTitle(), QStringLiteral("KETRIN Ctrl Manual"));
}

}  // namespace
