// Popup menus, message boxes and file dialogs answered by a test responder: what they ask, what
// they return, and where a picked command goes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "platform/qt/window.h"

namespace {

using namespace platform;

class CommandSink : public Window {
public:
  std::vector<unsigned> commands;

protected:
  bool OnCommand(unsigned id) override
  {
    commands.push_back(id);
    return true;
  }
};

class ModalTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { uitest::EnsureApplication(); }
  void SetUp() override
  {
    SetModalResponder([this](const ModalRequest& r) {
      requests.push_back(r);
      return answer;
    });
  }
  void TearDown() override { SetModalResponder(nullptr); }

  std::vector<ModalRequest> requests;
  ModalAnswer answer;
};

TEST_F(ModalTest, PickedMenuCommandGoesToTheOwnerOrBackToTheCaller)
{
  PopupMenu menu;
  menu.AppendItem(2100, L"电压", true);
  menu.AppendItem(2101, L"电流");
  menu.AppendSeparator();
  PopupMenu& sub = menu.AppendSubMenu(L"更多");
  sub.AppendItem(2102, L"容量", false, false);
  EXPECT_EQ(menu.GetItemCount(), 4);
  EXPECT_EQ(menu.GetItemId(1), 2101u);
  EXPECT_EQ(menu.GetItemId(2), 0u);
  EXPECT_EQ(menu.GetItemText(0), L"电压");
  EXPECT_TRUE(menu.IsChecked(2100));
  menu.CheckItem(2100, false);
  menu.CheckItem(2101, true);
  EXPECT_FALSE(menu.IsChecked(2100));
  EXPECT_TRUE(menu.IsChecked(2101));
  EXPECT_FALSE(sub.IsEnabled(2102));

  CommandSink owner;
  answer.code = 2101;
  EXPECT_EQ(menu.Track(&owner, {10, 10}), 2101u);
  EXPECT_EQ(owner.commands, std::vector<unsigned>{2101});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, ModalKind::kMenu);
  EXPECT_EQ(requests[0].menu, &menu);

  EXPECT_EQ(menu.Track(&owner, {10, 10}, PopupMenu::kReturnCommand), 2101u);
  EXPECT_EQ(owner.commands.size(), 1u);  // returned, not sent
  answer.code = 0;                       // dismissed
  EXPECT_EQ(menu.Track(&owner, {10, 10}), 0u);
  EXPECT_EQ(owner.commands.size(), 1u);
}

TEST_F(ModalTest, MessageBoxReturnsOnlyButtonsItHasAndLabelsFollowTheLanguage)
{
  EXPECT_EQ(GetMessageBoxTexts().ok, L"确定");
  struct Case {
    unsigned type;
    int answered;
    int expected;
  } cases[] = {
      {kMbYesNo | kMbIconQuestion, kIdYes, kIdYes},
      {kMbYesNo, kIdNo, kIdNo},
      {kMbYesNo, kIdCancel, kIdNo},  // closed without a button
      {kMbOkCancel, kIdOk, kIdOk},
      {kMbOkCancel, 0, kIdCancel},
      {kMbYesNoCancel, 0, kIdCancel},
      {kMbOk | kMbIconError, 0, kIdOk},
  };
  for (const Case& c : cases) {
    answer.code = c.answered;
    EXPECT_EQ(MessageBox(nullptr, L"文件已存在，是否覆盖？", L"Ketrin", c.type), c.expected)
        << c.type << " " << c.answered;
  }
  EXPECT_EQ(requests[0].text, L"文件已存在，是否覆盖？");
  EXPECT_EQ(requests[0].style, kMbYesNo | kMbIconQuestion);

  MessageBoxTexts english{L"OK", L"Cancel", L"Yes", L"No", L"Retry"};
  SetMessageBoxTexts(english);
  EXPECT_EQ(GetMessageBoxTexts().yes, L"Yes");
  SetMessageBoxTexts({});
}

TEST_F(ModalTest, FileDialogsReturnTheChosenPathsOrNothing)
{
  answer.paths = {L"/data/电池 1.qdr"};
  EXPECT_EQ(GetOpenFileName(nullptr, L"打开", L"Qdr|*.qdr||"), L"/data/电池 1.qdr");
  EXPECT_EQ(requests.back().kind, ModalKind::kOpenFile);
  EXPECT_EQ(requests.back().text, L"Qdr|*.qdr||");
  EXPECT_EQ(GetSaveFileName(nullptr, L"保存", L"Excel|*.xlsx||", L"", L"xlsx"),
            L"/data/电池 1.qdr");  // an extension is there already
  answer.paths = {L"/out/report"};
  EXPECT_EQ(GetSaveFileName(nullptr, L"保存", L"Excel|*.xlsx||", L"", L"xlsx"),
            L"/out/report.xlsx");
  answer.paths = {L"/a.qdr", L"/b.qdr"};
  EXPECT_EQ(GetOpenFileNames(nullptr, L"打开", L"Qdr|*.qdr||").size(), 2u);
  answer.paths = {L"/out"};
  EXPECT_EQ(BrowseForFolder(nullptr, L"选择文件夹"), L"/out");
  EXPECT_EQ(requests.back().kind, ModalKind::kFolder);
  answer.paths.clear();  // cancelled
  EXPECT_FALSE(GetOpenFileName(nullptr, L"打开", L"").has_value());
  EXPECT_FALSE(BrowseForFolder(nullptr, L"").has_value());
}

// A file in a folder named in code page 936 bytes ("电.qdr" in "报/"), as the test system's
// Windows machines name them: the dialogs give it byte for byte, and the next dialog of the kind
// starts in that folder.
TEST_F(ModalTest, FileDialogsKeepNamesInCodePage936Bytes)
{
  ForgetDialogFolders();
  const std::wstring folder = FsPathToWide("/data/o\xB1\xA8");
  const std::wstring file = FsPathToWide("/data/o\xB1\xA8/g\xB5\xE7.qdr");
  answer.paths = {file};
  EXPECT_EQ(GetOpenFileName(nullptr, L"打开", L"Qdr|*.qdr||"), file);
  EXPECT_EQ(GetOpenFileName(nullptr, L"打开", L"Qdr|*.qdr||"), file);
  EXPECT_EQ(requests.back().initial, folder);
  EXPECT_EQ(GetSaveFileName(nullptr, L"保存", L"Qdr|*.qdr||", L"", L"qdr"), file);
  EXPECT_EQ(LastSaveFolder(), folder);
  ForgetDialogFolders();
}

// Qt's own save dialog, answered as a user answers it: "hppc" typed in a folder that holds a file
// "hppc" (but no "hppc.xlsx") saves "hppc.xlsx" without asking whether to replace "hppc".
TEST(SaveDialog, ANameTypedWithoutItsExtensionIsAskedAboutWithIt)
{
  uitest::EnsureApplication();
  char folderName[] = "/tmp/ketrin_save_dialog_XXXXXX";
  ASSERT_NE(mkdtemp(folderName), nullptr);
  const std::string folder = folderName;
  std::ofstream(folder + "/hppc") << "an older file of another kind";
  bool asked = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QStringLiteral("hppc"));
    // The dialog's own context: once the dialog has closed, the check does not run in a later
    // test's box.
    QTimer::singleShot(0, dialog, [&, dialog] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        asked = true;
        box->reject();
        QTimer::singleShot(0, dialog, &QDialog::reject);
      }
    });
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  });
  const std::optional<std::wstring> chosen = GetSaveFileName(
      nullptr, L"保存", L"Excel|*.xlsx||", Utf8ToWide(folder + "/"), L"xlsx");
  EXPECT_FALSE(asked);
  EXPECT_EQ(chosen, Utf8ToWide(folder + "/hppc.xlsx"));
  ForgetDialogFolders();
  std::filesystem::remove_all(folder);
}

// Qt's own message box shows its text as written: a file's name that looks like markup ("<i>",
// "<b>") is neither taken for it nor dropped, and the line break stays, where the box took the
// whole text for rich text.
TEST(MessageBoxText, AFileNameThatLooksLikeMarkupShowsAsWritten)
{
  uitest::EnsureApplication();
  const std::wstring text = L"文件\"/data/<i>cell & <b>1.qdr\"不存在。\r\n位置：App::OpenDocument() ";
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    const QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    if (label->textFormat() == Qt::PlainText ||
        (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text())))
      shown = label->text();
    box->accept();
  });
  EXPECT_EQ(MessageBox(nullptr, text, L"KETRIN", kMbOk), kIdOk);
  EXPECT_EQ(shown.toStdWString(), text);
}

TEST(FileDialogFilter, ProgramFiltersBecomeQtNameFilters)
{
  EXPECT_EQ(ToQtFilter(L"数据文件 (*.qdr)|*.qdr|所有文件 (*.*)|*.*||"),
            QString::fromUtf8("数据文件 (*.qdr);;所有文件 (*)"));
  EXPECT_EQ(ToQtFilter(L"Excel|*.xlsx;*.xls||"), QStringLiteral("Excel (*.xlsx *.xls)"));
  EXPECT_EQ(ToQtFilter(L""), QString());
  EXPECT_EQ(ToQtFilter(L"Dangling|"), QStringLiteral("Dangling ()"));
}

}  // namespace
