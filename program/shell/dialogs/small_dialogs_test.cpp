// The small dialogs of the shell: the About and manual dialogs.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QUrl>
#include <QtGlobal>
#include <regex>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/qt/draw_context.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/shell/dialogs/about_dlg.h"
#include "program/shell/dialogs/build_info.h"
#include "toolkit/controls/hyperlink.h"
#include "toolkit/wnd/x_color_static.h"

namespace {

// Rows of a line's label below its first line of text that show text: a line too long for its
// label wraps into them.
int WrappedRows(CXColorStatic& label)
{
  const QImage shot = platform::uitest::Grab(label);
  const int firstLine = QFontMetrics(platform::ToQFont(label.GetTextFont())).height();
  int rows = 0;
  for (int y = firstLine + 1; y < shot.height(); ++y) {
    bool text = false;
    for (int x = 0; x < shot.width() && !text; ++x)
      text = GetGValue(platform::uitest::PixelAt(shot, x, y)) > GetGValue(kAboutBackground) + 60;
    rows += text ? 1 : 0;
  }
  return rows;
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
  // Under the version, what the build knows: no line is left unset.
  const std::wstring commit = build_info::BuildCommit();
  EXPECT_EQ(dlg.Label(2)->GetWindowText(),
            L"程序版本: 9.1.4.5.20210916.R5" + (commit.empty() ? L"" : L" (build " + commit + L")"));
  EXPECT_TRUE(std::regex_match(dlg.Label(3)->GetWindowText(),
                               std::wregex(L"构建日期: 20\\d\\d-[01]\\d-[0-3]\\d")))
      << platform::WideToUtf8(dlg.Label(3)->GetWindowText());
  EXPECT_EQ(dlg.Label(4)->GetWindowText(), L"Qt 版本: " + QString(qVersion()).toStdWString());
  EXPECT_EQ(dlg.Label(5)->GetWindowText(), L"许可: " + build_info::LicenseText());
  EXPECT_FALSE(build_info::LicenseText().empty());
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(dlg.Label(i)->GetWindowText().find(L"未设置"), std::wstring::npos) << i;
  EXPECT_EQ(dlg.Label(1)->GetBackgroundColor(), kAboutBackground);
  const QImage shot = platform::uitest::Grab(dlg);
  EXPECT_EQ(platform::uitest::PixelAt(shot, dlg.width() - 3, dlg.height() - 3), kAboutBackground);
  platform::uitest::SaveScreenshot(shot, "about_dialog");

  // The web address is a setting of the build: hidden while empty, else opened by the link
  // (http and https only).
  const std::wstring address = build_info::WebAddress();
  EXPECT_EQ(dlg.Link()->isVisible(), !address.empty());
  EXPECT_EQ(dlg.Link()->GetURL(), address);
  if (!address.empty()) {
    std::vector<QString> opened;
    dlg.Link()->SetOpener([&](const QUrl& url) {
      opened.push_back(url.toString());
      return true;
    });
    EXPECT_TRUE(dlg.Link()->OpenTarget());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QString::fromStdWString(address));
  }

  // In English the same lines in English.
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  DlgVYKAbout english(L"KETRIN", L"9.1.4.5.20210916.R5");
  english.ShowModeless();
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  EXPECT_EQ(english.Label(2)->GetWindowText().rfind(L"Program version: 9.1.4.5.20210916.R5", 0),
            0u);
  EXPECT_EQ(english.Label(3)->GetWindowText().rfind(L"Build date: 20", 0), 0u);
  EXPECT_EQ(english.Label(4)->GetWindowText(),
            L"Qt version: " + QString(qVersion()).toStdWString());
  EXPECT_EQ(english.Label(5)->GetWindowText(), L"Licence: " + build_info::LicenseText());
  // Every line stands on one line in either language, the version with its commit too.
  for (DlgVYKAbout* shown : {&dlg, &english}) {
    platform::uitest::ShowWidget(*shown, shown->width(), shown->height());
    for (int i = 1; i < 6; ++i) {
      EXPECT_EQ(WrappedRows(*shown->Label(i)), 0)
          << i << ": " << platform::WideToUtf8(shown->Label(i)->GetWindowText());
      EXPECT_LE(shown->Label(i)->geometry().right(), shown->width()) << i;
    }
  }
  platform::uitest::SaveScreenshot(platform::uitest::Grab(english), "about_dialog_english");

  DlgVYKCtrlManual manual(L"KETRIN Ctrl Manual", L"9.1.4.5.20210916.R5");
  manual.ShowModeless();
  EXPECT_EQ(manual.windowTitle(), QStringLiteral("KETRIN Ctrl Manual"));
}

}  // namespace
