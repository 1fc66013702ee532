// The comparison's colour and choice dialogs off screen, opened from the file list over three
// loaded cells of 3, 20 and 10 cycles (charge, rest, discharge, rest): Cancel after picks leaves
// every file as it was, OK writes the edited field and rebuilds the panes, the refusals and the
// same-step pick speak, and each dialog is shot in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparison/contrast_choice_test_fixture.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_dlg_color.h"
#include "program/comparisonview/contrast_dlg_cycle.h"
#include "program/comparisonview/contrast_dlg_step.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_left_view.h"
#include "program/comparisonview/contrast_panes.h"
#include "program/curveview/graph_set_dlg.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

namespace ui = platform::uitest;
using Cycles = std::vector<uint32_t>;
// The wait for the file loads in SetUp gives up after this many milliseconds, which fails the test
// there.
constexpr int kDlgLoadTimeoutMs = 60000;
// The chooser installed in SetUp returns this colour. It is not black, so a written colour can be
// told from the one the picker opens with.
constexpr uint32_t kPickedColour = 0x3366CC;

using contrasttest::FileChoice;

// The cell files are written once for the suite, while each test builds its own frame and loads
// the three files anew, so a choice changed in one test does not reach the next. The order of
// adding fixes the row numbers the tests use: row 0 has 3 cycles, row 1 has 20 and row 2 has 10.
class ContrastDlgTest : public ::testing::Test {
protected:
  // The application object has to exist before any widget is made. The ASSERT macros leave the
  // function with a plain return, so it must return void.
  static void SetUpTestSuite()
  {
    ui::EnsureApplication();
    s_dir = new testsupport::TempDir("contrast_dlgs");
    const std::string& d = s_dir->Path();
    ASSERT_TRUE(testsupport::WriteThreeCycleCell(d + "three cycles.qdr"));
    ASSERT_TRUE(testsupport::WriteCycledCell(d + "twenty cycles.qdr", 20));
    ASSERT_TRUE(testsupport::WriteCycledCell(d + "ten cycles.qdr", 10));
  }
  static void TearDownTestSuite()
  {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override
  {
    // The language belongs to one shared instance, so it is set before the frame builds its texts
    // and does not depend on what ran earlier.
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
    // Message boxes are recorded as "caption|text" and answered with OK, so none waits for a user.
    // The responder captures the fixture, which is why TearDown must put the previous one back.
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      m_messages.push_back(request.caption + L"|" + request.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
    // The call hands back the chooser it replaces, which TearDown reinstates.
    m_chooser = SetCurveColorChooser([](QWidget*, uint32_t& colour) {
      EXPECT_EQ(colour, 0u) << "the picker opens on black";
      colour = kPickedColour;
      return true;
    });
    m_frame = std::make_unique<CContrastChildFrame>(QSize(900, 600));
    ui::ShowWidget(*m_frame, 900, 600);
    for (const char* name : {"three cycles.qdr", "twenty cycles.qdr", "ten cycles.qdr"}) {
      Left().AddFile(platform::FsPathToWide(s_dir->Path() + name));
      Left().Files().SetCheck(Left().Files().RowCount() - 1, true);
    }
    // A build's end is posted to the left pane, so the loads finish only while events are being
    // processed. The tests read cycles and steps from the items and need all three loads ended.
    ASSERT_TRUE(
        ui::WaitUntil([this] { return Left().Files().LoadsRunning() == 0; }, kDlgLoadTimeoutMs));
    ui::ProcessEvents(20);
  }
  void TearDown() override
  {
    // The frame goes while the responder and the chooser are still installed, so a box raised
    // during its destruction would still be answered.
    m_frame.reset();
    SetCurveColorChooser(m_chooser);
    platform::SetModalResponder(m_previous);
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }

  CContrastLeftView& Left() { return *m_frame->LeftView(); }
  ContrastFileItem& Item(int row) { return *Left().Files().Row(row).item; }
  // The dialogs get pointers to the frame's own items and write to them on OK, which is why
  // results can be read back through Item() and Choices().
  std::vector<ContrastFileItem*> Items() { return {&Item(0), &Item(1), &Item(2)}; }
  // Takes the choice of each row by value, so a snapshot keeps its content when the items change
  // afterwards.
  std::vector<FileChoice> Choices()
  {
    std::vector<FileChoice> out;
    for (int row = 0; row < Left().Files().RowCount(); ++row)
      out.push_back(contrasttest::ChoiceOf(Item(row)));
    return out;
  }
  // Selects every row of the file list (the later ones with Ctrl).
  void SelectAllRows()
  {
    // The first click carries no modifier and starts a new selection; the Ctrl clicks add to it.
    // The click lands inside the row's text, because clicks on the swatches open the colour dialog
    // instead.
    CContrastCheckBoxListCtrl& list = *Left().List();
    for (int row = 0; row < list.GetCount(); ++row) {
      const platform::Rect r = list.GetTextRect(row);
      ui::MouseClick(list, {r.left + 40, r.top + 5}, Qt::LeftButton,
                     row == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
  }
  // Runs `open`, which shows a dialog modally; once it shows, `act` works it and ends it.
  template <class Dlg>
  static void WhileOpen(const std::function<void()>& open, const std::function<void(Dlg&)>& act)
  {
    // `open` blocks in the dialog's own event loop, so the work is queued first and the zero timer
    // fires inside that loop. `act` has to end the dialog, or `open` does not return. `seen` stays
    // false when no matching dialog was found, which fails the test.
    bool seen = false;
    QTimer::singleShot(0, [&] {
      // A dialog that has ended may still be among the top-level widgets, so only a visible one
      // that has not ended is worked on.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = dynamic_cast<Dlg*>(w); dlg && dlg->isVisible() && !dlg->IsEnded()) {
          seen = true;
          act(*dlg);
        }
    });
    open();
    EXPECT_TRUE(seen);
  }

  static testsupport::TempDir* s_dir;
  std::unique_ptr<CContrastChildFrame> m_frame;
  std::vector<std::wstring> m_messages;
  platform::ModalResponder m_previous;
  CurveColorChooser m_chooser;
};

testsupport::TempDir* ContrastDlgTest::s_dir = nullptr;

// Qt signals a change of index only when it differs from the current one, so picking the entry
// already shown does not run the dialog's handler.
void Pick(QComboBox* box, int index)
{
  box->setCurrentIndex(index);
}

// Each mode's dialog is opened twice over the same three files with the same picks, ended first by
// Cancel and then by OK. The whole choice of each file is compared, so a field that the mode does
// not edit must stay equal too.
TEST_F(ContrastDlgTest, CancelAfterPicksLeavesEveryFileAsItWasAndOkWritesTheEditedField)
{
  using contrastview::kIdCopyToOthers;
  using contrastview::kIdFileBox;
  using contrastview::kIdRangeFrom;
  using contrastview::kIdRangeTo;
  // The picks: the second cycle of the first file (or its first steps) copied to the others,
  // after a look at the second file.
  struct Case {
    const char* what;
    uint8_t mode;
    // Runs once before Cancel and once before OK, each time on a newly opened dialog.
    std::function<void(CContrastChoiceDlg&)> picks;
    // Turns the snapshot taken before the dialog into the expected result; what it leaves alone is
    // expected unchanged.
    std::function<void(std::vector<FileChoice>&)> afterOk;
  };
  const Case cases[] = {
      {"cycles", kContrastCycles,
       [](CContrastChoiceDlg& d) {
         Pick(d.Combo(kIdFileBox), 1);
         Pick(d.Combo(kIdFileBox), 0);
         // Box entries count from zero, so 1 to 1 is the second cycle alone and the expected list
         // is {1}.
         Pick(d.Combo(kIdRangeFrom), 1);
         Pick(d.Combo(kIdRangeTo), 1);
         d.DispatchCommand(CContrastDlgCycle::kIdRangePick);
         d.DispatchCommand(kIdCopyToOthers);
       },
       [](std::vector<FileChoice>& c) {
         for (FileChoice& f : c)
           f.cycles = {1};
       }},
      {"steps", kContrastSteps,
       [](CContrastChoiceDlg& d) {
         Pick(d.Combo(kIdFileBox), 1);
         Pick(d.Combo(kIdFileBox), 0);
         d.ButtonOf(CContrastDlgStep::kIdCheckAll)->click();  // checked: all
         d.ButtonOf(CContrastDlgStep::kIdCheckAll)->click();  // unchecked: none
         // Entry 2 is the third position of a cycle, a discharge. With four steps to a cycle that
         // gives 0+2, 4+2 and 8+2.
         Pick(d.Combo(CContrastDlgStep::kIdReferenceBox), 2);
         d.DispatchCommand(CContrastDlgStep::kIdPickSameStep);
         d.DispatchCommand(kIdCopyToOthers);
       },
       [](std::vector<FileChoice>& c) {
         // The longer files get just these three as well, because the copy goes by cycle index and
         // position and the shown file has only three cycles.
         for (FileChoice& f : c)
           f.steps = {2, 6, 10};  // the discharges of the shown file's three cycles
       }},
      {"range", kContrastWhole,
       [](CContrastChoiceDlg& d) {
         Pick(d.Combo(kIdFileBox), 1);
         Pick(d.Combo(kIdFileBox), 0);
         // There is no pick button here: the range in the boxes is itself the choice, and entries
         // 1 and 2 become firstCycle and lastCycle.
         Pick(d.Combo(kIdRangeFrom), 1);
         Pick(d.Combo(kIdRangeTo), 2);
         d.DispatchCommand(kIdCopyToOthers);
       },
       [](std::vector<FileChoice>& c) {
         for (FileChoice& f : c) {
           f.firstCycle = 1;
           f.lastCycle = 2;
         }
       }},
  };
  CContrastView& curves = *m_frame->CurveView();
  SelectAllRows();
  // The expectations below are about all three files, so the test stops here if the clicks missed
  // a row.
  ASSERT_EQ(Left().List()->SelectedRows(), (std::vector<int>{0, 1, 2}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mode decides which choice dialog opens. It is set before the rebuilds are counted, so a
    // rebuild caused by the switch is not put down to the dialog.
    Left().Files().SetMode(c.mode);
    const std::vector<FileChoice> before = Choices();
    const int rebuilds = curves.Rebuilds();
    // Cancel comes first so that the items still hold their loaded state when OK is tried, and one
    // snapshot serves both.
    for (unsigned end : {platform::kIdCancel, platform::kIdOk}) {
      WhileOpen<CContrastChoiceDlg>([this] { Left().List()->OnOptions(); },
                                    [&](CContrastChoiceDlg& d) {
                                      c.picks(d);
                                      d.DispatchCommand(end);
                                    });
      if (end == platform::kIdCancel) {
        EXPECT_EQ(Choices(), before) << "Cancel";
        EXPECT_EQ(curves.Rebuilds(), rebuilds) << "Cancel";
      }
    }
    std::vector<FileChoice> expected = before;
    c.afterOk(expected);
    EXPECT_EQ(Choices(), expected) << "OK";
    // Three files are written but the panes are told once, after the dialog.
    EXPECT_EQ(curves.Rebuilds(), rebuilds + 1) << "OK rebuilds once";
    for (int row = 0; row < 3; ++row)  // as loaded, for the next case
      contrasttest::RestoreChoice(Item(row), before[static_cast<size_t>(row)]);
  }
  // Only the steps case makes a same-step pick, and its picks ran twice, once before Cancel and
  // once before OK.
  EXPECT_EQ(m_messages, std::vector<std::wstring>(2, L"提示|选取成功, 有 3 个循环满足条件"));

  // The colour dialog from a click on the row's swatches: Cancel keeps, OK writes the colours.
  CContrastCheckBoxListCtrl& list = *Left().List();
  // A copy, not a reference, so the old colours are still there to compare with after OK has
  // written the item.
  const std::array<uint32_t, 4> colours = Item(1).colours;
  const platform::Rect swatch = list.GetSwatchRect(1, 2);
  for (unsigned end : {platform::kIdCancel, platform::kIdOk}) {
    WhileOpen<CContrastDlgColor>(
        [&] {
          ui::MouseClick(list, {swatch.left + 2, swatch.top + 3});
        },
        [&](CContrastDlgColor& d) {
          // Swatch 2 asks the chooser from SetUp, so no picker opens. The dialog holds the new
          // colour at once; the item gets it only on OK.
          d.OnSwatchClicked(2);
          EXPECT_EQ(d.Colours()[2], kPickedColour);
          d.DispatchCommand(end);
        });
    EXPECT_EQ(Item(1).colours[2], end == platform::kIdOk ? kPickedColour : colours[2]);
  }
  EXPECT_EQ(Item(1).colours[0], colours[0]);
  // The list repaints through the event loop, so events must run before the pixel is read.
  ui::ProcessEvents(20);
  const QImage shot = ui::Grab(list);
  EXPECT_EQ(ui::PixelAt(shot, swatch.left + 2, swatch.top + 3), kPickedColour);
}

// The cycle dialog refuses a backwards range when its pick button is pressed; the whole dialog,
// which has no such button, refuses it on a switch of file and on OK.
TEST_F(ContrastDlgTest, BackwardsRangesAreRefusedWithTheirMessage)
{
  using contrastview::kIdFileBox;
  using contrastview::kIdRangeFrom;
  using contrastview::kIdRangeTo;
  const std::vector<FileChoice> before = Choices();
  {
    CContrastDlgCycle cycles;
    cycles.SetFileRecords(Items());
    cycles.ShowModeless();
    Pick(cycles.Combo(kIdFileBox), 1);  // the 20-cycle file, every cycle checked
    auto* list = cycles.CycleList();
    ASSERT_EQ(list->GetCount(), 20);
    // One box is cleared beforehand, so checks left alone can be told from checks that were all
    // set again.
    list->SetCheckAndNotify(0, false);
    Pick(cycles.Combo(kIdRangeFrom), 3);  // "From:" 4, "to:" 2
    Pick(cycles.Combo(kIdRangeTo), 1);
    cycles.DispatchCommand(CContrastDlgCycle::kIdRangePick);
    EXPECT_EQ(m_messages, std::vector<std::wstring>{L"KETRIN|起始循环不能大于结束循环"});
    EXPECT_FALSE(list->GetCheck(0)) << "the checks stay";
    for (int row = 1; row < 20; ++row)
      EXPECT_TRUE(list->GetCheck(row)) << row;
    Pick(cycles.Combo(kIdRangeTo), 5);  // 4 to 6
    cycles.DispatchCommand(CContrastDlgCycle::kIdRangePick);
    cycles.DispatchCommand(platform::kIdOk);
    // The accepted pick replaces the checks: entries 3 to 5 remain and the other cycles that were
    // checked are gone.
    EXPECT_EQ(Item(1).cycles, (Cycles{3, 4, 5}));
    EXPECT_EQ(Choices()[0], before[0]) << "shown, not changed";
    EXPECT_EQ(Choices()[2], before[2]) << "never shown";
  }
  m_messages.clear();
  struct Case {
    MultiLang::LangType language;
    const wchar_t* message;
  };
  // The language is set before the dialog is built, and the message has to follow it.
  for (const Case c :
       {Case{MultiLang::kLangCh, L"KETRIN|起始循环不能大于结束循环"},
        Case{MultiLang::kLangEn, L"KETRIN|Start-cycle can't be larger than end-cycle"}}) {
    MultiLang::MultiLangMng::Instance().SetCurLangType(c.language);
    CContrastDlgWhole whole;
    whole.SetFileRecords(Items());
    whole.ShowModeless();
    Pick(whole.Combo(kIdFileBox), 1);
    Pick(whole.Combo(kIdRangeFrom), 4);  // the 20-cycle file: 5 to 8, then backwards
    Pick(whole.Combo(kIdRangeTo), 7);
    Pick(whole.Combo(kIdFileBox), 0);
    Pick(whole.Combo(kIdFileBox), 1);
    EXPECT_EQ(whole.Combo(kIdRangeFrom)->currentIndex(), 4) << "kept on the switch";
    // Now 5 to 3, which is backwards. The range stored for this file is still 5 to 8.
    Pick(whole.Combo(kIdRangeTo), 2);
    Pick(whole.Combo(kIdFileBox), 2);  // refused, switched anyway
    EXPECT_EQ(whole.ShownFile(), 2);
    Pick(whole.Combo(kIdFileBox), 1);
    EXPECT_EQ(whole.Combo(kIdRangeTo)->currentIndex(), 7) << "the earlier range";
    Pick(whole.Combo(kIdRangeTo), 2);
    whole.DispatchCommand(platform::kIdOk);
    EXPECT_FALSE(whole.IsEnded()) << "OK stays open";
    // One message came from the switch away from the file and one from OK.
    EXPECT_EQ(m_messages, std::vector<std::wstring>(2, c.message));
    m_messages.clear();
    whole.DispatchCommand(platform::kIdCancel);
  }
  EXPECT_EQ(Item(1).firstCycle, before[1].firstCycle);
  EXPECT_EQ(Item(1).lastCycle, before[1].lastCycle);
}

// The first file has three cycles of four steps, so step indexes run from 0 to 11 and cycle c,
// counted from zero, starts at index 4c.
TEST_F(ContrastDlgTest, TheStepTreeFollowsClicksAndPicksAndIsShotInBothLanguages)
{
  CContrastDlgStep steps;
  steps.SetFileRecords(Items());
  steps.ShowModeless();
  ui::ProcessEvents(20);
  CContrastCheckRadioCtrl& tree = *steps.Tree();
  ASSERT_EQ(tree.GetCount(), 3) << "three folded cycles";
  EXPECT_EQ(tree.GetItemText(0), L"Cycle 1     Step Count=4");
  EXPECT_EQ(steps.Steps().Chosen().size(), 12u) << "every step, as loaded";
  // The first click checks the box, which adds nothing because all steps are chosen already; the
  // second unchecks it and removes that kind, here 2, 6 and 10.
  steps.ButtonOf(CContrastDlgStep::kIdCcDischarge)->click();
  steps.ButtonOf(CContrastDlgStep::kIdCcDischarge)->click();
  EXPECT_EQ(steps.Steps().Chosen(), (Cycles{0, 1, 3, 4, 5, 7, 8, 9, 11}));

  // A click on the second cycle's header clears it (every step was checked), a second checks
  // all its steps again; the third cycle's step 2 is cleared through its row.
  const auto click = [&](int row) {
    const platform::Rect box = tree.GetCheckBoxRect(row);
    ui::MouseClick(tree, {box.left + 5, box.top + 5});
  };
  steps.DispatchCommand(CContrastDlgStep::kIdCheckAll);  // the box is unchecked: none
  EXPECT_TRUE(steps.Steps().Chosen().empty());
  // Nothing is checked at this point, so a click on the header of cycle 2 checks its steps 4 to 7.
  click(1);
  EXPECT_EQ(steps.Steps().Chosen(), (Cycles{4, 5, 6, 7}));
  // Folded, each header shows its fold glyph (a triangle) right of its box.
  const QImage folded = ui::Grab(tree);
  ui::SaveScreenshot(ui::Grab(steps), "contrast_dlg_step_folded_zh");
  const platform::Rect glyph = tree.GetGlyphRect(0);
  EXPECT_GT(ui::CountDark(folded, glyph), 10);
  steps.DispatchCommand(CContrastDlgStep::kIdExpandAll);
  // Three headers and twelve steps. The headers are now rows 0, 5 and 10, so row 12 is the second
  // step of cycle 3: index 8+1.
  ASSERT_EQ(tree.GetCount(), 15);
  click(12);  // cycle 3, step 2 (index 9): checked, its header follows
  EXPECT_EQ(steps.Steps().Chosen(), (Cycles{4, 5, 6, 7, 9}));
  // One checked step out of four is enough to check the header.
  EXPECT_TRUE(tree.GetRowCheck(10));
  click(5);  // cycle 2's header: off, all its steps cleared
  EXPECT_EQ(steps.Steps().Chosen(), (Cycles{9}));

  // Adds position 3 of the first cycle, step 3, to the step 9 already chosen.
  Pick(steps.Combo(CContrastDlgStep::kIdCycleBox), 0);
  Pick(steps.Combo(CContrastDlgStep::kIdStepBox), 3);
  steps.DispatchCommand(CContrastDlgStep::kIdPickStep);
  // Position 1 is a rest in each cycle, so steps 1, 5 and 9 are picked. Earlier checks stay, and
  // cycle 3 counts in the message although its step 9 was chosen before.
  Pick(steps.Combo(CContrastDlgStep::kIdReferenceBox), 1);
  steps.DispatchCommand(CContrastDlgStep::kIdPickSameStep);
  EXPECT_EQ(m_messages, std::vector<std::wstring>{L"提示|选取成功, 有 3 个循环满足条件"});
  EXPECT_EQ(steps.Steps().Chosen(), (Cycles{1, 3, 5, 9}));
  ui::ProcessEvents(20);
  ui::SaveScreenshot(ui::Grab(steps), "contrast_dlg_step_zh");

  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  CContrastDlgStep english;
  english.SetFileRecords(Items());
  english.ShowModeless();
  english.DispatchCommand(CContrastDlgStep::kIdExpandAll);
  // Row 0 is the first header, so row 2 is the second step of cycle 1.
  EXPECT_EQ(english.Tree()->GetItemText(2), L"2 Rest");
  ui::ProcessEvents(20);
  ui::SaveScreenshot(ui::Grab(english), "contrast_dlg_step_en");
  steps.DispatchCommand(platform::kIdCancel);
  english.DispatchCommand(platform::kIdCancel);
}

TEST_F(ContrastDlgTest, ColourCycleAndWholeDialogsAreShotInBothLanguages)
{
  struct Case {
    MultiLang::LangType language;
    const char* suffix;
    const wchar_t* okText;
    const wchar_t* y1Label;
  };
  for (const Case c : {Case{MultiLang::kLangCh, "zh", L"确定", L"Y1轴颜色:"},
                       Case{MultiLang::kLangEn, "en", L"OK", L"Y1 Color"}}) {
    MultiLang::MultiLangMng::Instance().SetCurLangType(c.language);
    CContrastDlgColor colour;
    colour.SetFileRecord(&Item(0));
    colour.ShowModeless();
    EXPECT_EQ(colour.ButtonOf(platform::kIdOk)->text().toStdWString(), c.okText);
    EXPECT_EQ(static_cast<QLabel*>(colour.Control(1285))->text().toStdWString(), c.y1Label);
    CContrastDlgCycle cycles;
    cycles.SetFileRecords(Items());
    cycles.ShowModeless();
    CContrastDlgWhole whole;
    whole.SetFileRecords(Items());
    whole.ShowModeless();
    ui::ProcessEvents(20);
    const QImage colourShot = ui::Grab(colour);
    const platform::Rect y1 = contrastview::DluToPixels(77, 20, 20, 16);
    // The count equals the rectangle's area, so each pixel of the Y1 swatch must have the item's
    // colour; a shifted or framed swatch would fail.
    EXPECT_EQ(ui::CountColor(colourShot, y1, Item(0).colours[0]), y1.Width() * y1.Height());
    ui::SaveScreenshot(colourShot, std::string("contrast_dlg_colour_") + c.suffix);
    ui::SaveScreenshot(ui::Grab(cycles), std::string("contrast_dlg_cycle_") + c.suffix);
    ui::SaveScreenshot(ui::Grab(whole), std::string("contrast_dlg_whole_") + c.suffix);
    // The first file is shown on opening, and its range ends at its last cycle, the third.
    EXPECT_EQ(whole.Combo(contrastview::kIdRangeTo)->currentText(), QStringLiteral(" 3"));
    // The three dialogs have different types, so the list names their common base.
    for (platform::Dialog* d : std::initializer_list<platform::Dialog*>{&colour, &cycles, &whole})
      d->DispatchCommand(platform::kIdCancel);
  }
  EXPECT_TRUE(m_messages.empty());
}

}  // namespace
