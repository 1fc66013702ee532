// Qt's own dialogs in the interface language: the standard buttons of a button box and of a file
// dialog that Qt draws itself read Chinese with Qt's Chinese translation and English without it.
#include "platform/qt/qt_translations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include "platform/qt/testing/widget_driver.h"

namespace {

using namespace platform;

QString ButtonBoxCancel()
{
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  return box.button(QDialogButtonBox::Cancel)->text();
}

QString FileDialogCancel()
{
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QDialogButtonBox* box = dialog.findChild<QDialogButtonBox*>();
  return box != nullptr ? box->button(QDialogButtonBox::Cancel)->text() : QString();
}

TEST(QtTranslations, QtsOwnButtonsFollowTheLocaleAndEnglishNeedsNoFile)
{
  uitest::EnsureApplication();
  const std::string file = QtTranslationFile(kQtChineseLocale);
  if (!QFileInfo::exists(QString::fromStdString(file)))
    GTEST_SKIP() << "Qt's Chinese translation is not installed (" << file << ")";
  ASSERT_TRUE(UseQtTranslations(""));
  const QString englishBox = ButtonBoxCancel();
  const QString englishFile = FileDialogCancel();
  ASSERT_FALSE(englishFile.isEmpty());
  struct Case {
    const char* locale;
    bool loaded;
    bool chinese;
  } cases[] = {
      {"zh_CN", true, true},   {"zh_CN", true, true},  // switched again: one translator, not two
      {"", true, false},       {"zh_CN", true, true},
      {"xx_YY", false, false},  // no such file: Qt's English, the Chinese one gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(UseQtTranslations(c.locale), c.loaded);
    EXPECT_EQ(ButtonBoxCancel(), c.chinese ? QString::fromUtf8("取消") : englishBox);
    EXPECT_EQ(FileDialogCancel(), c.chinese ? QString::fromUtf8("取消") : englishFile);
  }
  // A look at the whole dialog in Chinese.
  ASSERT_TRUE(UseQtTranslations(kQtChineseLocale));
  {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(640, 400);
    dialog.show();
    uitest::SaveScreenshot(uitest::Grab(dialog), "qt_file_dialog_zh");
  }
  EXPECT_TRUE(UseQtTranslations(""));
}

}  // namespace
