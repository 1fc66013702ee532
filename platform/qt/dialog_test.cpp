// The dialog base: modal runs end with the code given to EndDialog, OK / Cancel from buttons,
// keys and closing, and a dialog may refuse OK.
#include "platform/qt/dialog.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"

namespace {

using platform::Dialog;
namespace ui = platform::uitest;

// Accepts OK only when its value is valid.
class RangeDialog : public Dialog {
public:
  int value = 0;
  int inits = 0;
  QPushButton* ok = new QPushButton(QStringLiteral("OK"), this);

  RangeDialog() { platform::BindCommand(ok, this, platform::kIdOk); }

protected:
  void OnInitDialog() override { ++inits; }
  void OnOK() override
  {
    if (value > 0)
      Dialog::OnOK();
  }
};

class DialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
};

TEST_F(DialogTest, ModalRunEndsWithTheButtonsCode)
{
  RangeDialog dlg;
  dlg.value = 5;
  QTimer::singleShot(0, &dlg, [&] { dlg.ok->click(); });
  EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
  EXPECT_EQ(dlg.inits, 1);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(DialogTest, RefusedOkKeepsItOpenUntilEscapeCancels)
{
  RangeDialog dlg;
  QTimer::singleShot(0, &dlg, [&] {
    ui::KeyClick(dlg, Qt::Key_Return);  // value 0: refused
    EXPECT_FALSE(dlg.IsEnded());
    ui::KeyClick(dlg, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

TEST_F(DialogTest, ClosingTheWindowCancelsAndOwnCodesPassThrough)
{
  RangeDialog dlg;
  QTimer::singleShot(0, &dlg, [&] { dlg.close(); });
  EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);

  RangeDialog modeless;
  modeless.ShowModeless();
  EXPECT_TRUE(modeless.isVisible());
  modeless.EndDialog(42);
  EXPECT_FALSE(modeless.isVisible());
  EXPECT_EQ(modeless.GetResult(), 42);
}

}  // namespace
