/*
 * Drives the cycle and step dialog through its handlers and command ids, mostly shown modeless so
 * that each test can look at it between actions. The fixture owns two file records and a responder
 * that answers message boxes with OK and keeps their texts. The tests follow checks from the lists
 * into the work copies and, on OK, into the records. They cover file switching, sorting, copying,
 * cancel, an empty dialog and the modal entry.
 */
#include "program/curveview/dlg_graph_step_setting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <numeric>

#include "language/multi_lang.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"

namespace {

namespace ui = platform::uitest;

// A comparison file record of `cycles` cycles and `steps` steps.
ContrastFileItem FakeFile(const std::wstring& path, int cycles, int steps)
{
  // The index holds default entries only; just the numbers of cycles and steps matter to these
  // tests.
  StepIndexData data;
  data.cycles.resize(static_cast<size_t>(cycles));
  data.steps.resize(static_cast<size_t>(steps));
  ContrastFileItem file;
  file.path = path;
  file.cycleCount = cycles;
  file.statistics = std::make_shared<CDataStatistics>(nullptr);
  file.statistics->ShareIndex(std::make_shared<const StepIndex>(std::move(data)));
  return file;
}

GraphStepChoices Steps(std::initializer_list<const wchar_t*> names)
{
  GraphStepChoices choices;
  int number = 1;
  // Each row starts unchosen (0) and is numbered from 1.
  for (const wchar_t* name : names)
    choices.push_back({0, name, number++});
  return choices;
}

std::vector<uint32_t> Indices(uint32_t first, uint32_t count)
{
  std::vector<uint32_t> v(count);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Two files of 100 and 40 cycles, the second with cycles 1 and 2 chosen, and their step rows.
class StepSettingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    // The language is shared by the whole process, so it is set here and put back in TearDown for
    // the tests that follow.
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
    m_small.cycles = {0, 1};
    // Without an answer from here, the range message would wait for a user. Recording the text
    // also lets a test count the messages.
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      m_messages.push_back(request.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
  }
  void TearDown() override
  {
    platform::SetModalResponder(m_previous);
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }

  std::unique_ptr<CDlgGraphStepSetting> Open()
  {
    auto dlg = std::make_unique<CDlgGraphStepSetting>();
    dlg->SetFiles({&m_big, &m_small});
    // The step names are set before the dialog is shown, because showing it fills the lists. The
    // step counts match the fake files: three and two.
    dlg->m_stepChoices = {Steps({L"恒流充电", L"搁置", L"恒流放电"}), Steps({L"CC", L"CV"})};
    dlg->ShowModeless();
    return dlg;
  }
  static std::vector<uint32_t> Checked(const CDlgGraphStepSetting& dlg)
  {
    std::vector<uint32_t> rows;
    for (int i = 0; i < dlg.CycleList()->GetCount(); ++i)
      if (dlg.CycleList()->GetCheck(i))
        rows.push_back(static_cast<uint32_t>(i));
    return rows;
  }
  static void SelectFile(CDlgGraphStepSetting& dlg, int file)
  {
    // Setting the index in code does not emit activated, so the handler is called by hand as a
    // user's choice would do.
    dlg.Combo(CDlgGraphStepSetting::kFileCombo)->setCurrentIndex(file);
    dlg.OnFileChange();
  }

  // The dialog keeps pointers to these two records. They are fixture members, so they outlive the
  // dialogs that the tests create as locals.
  ContrastFileItem m_big = FakeFile(L"/tests/cell A.qdr", 100, 3);
  ContrastFileItem m_small = FakeFile(L"/tests/cell-b", 40, 2);
  platform::ModalResponder m_previous;
  std::vector<std::wstring> m_messages;
};

TEST_F(StepSettingTest, OpensOnTheFirstFile)
{
  auto dlg = Open();
  QComboBox* files = dlg->Combo(CDlgGraphStepSetting::kFileCombo);
  ASSERT_EQ(files->count(), 2);
  EXPECT_EQ(files->itemText(0), QStringLiteral("(Cycles=100, Steps=3) cell A"));
  // The second path has no file extension, and its entry shows no name after the counts.
  EXPECT_EQ(files->itemText(1), QStringLiteral("(Cycles=40, Steps=2) "));
  EXPECT_EQ(dlg->CycleList()->GetCount(), 100);
  EXPECT_EQ(dlg->CycleList()->GetItemText(0), L" 1");
  EXPECT_EQ(dlg->Combo(CDlgGraphStepSetting::kFromCombo)->currentIndex(), 0);
  // The last of 100 cycles, as combo indexes count from 0.
  EXPECT_EQ(dlg->Combo(CDlgGraphStepSetting::kToCombo)->currentIndex(), 99);
  ASSERT_EQ(dlg->StepList()->GetItemCount(), 3);
  EXPECT_EQ(dlg->StepList()->GetItemText(2, 0), L"3");
  EXPECT_EQ(dlg->StepList()->GetItemText(2, 1), L"恒流放电");
  dlg->OnApplyRange();  // 1 to 100
  ui::SaveScreenshot(ui::Grab(*dlg), "step_setting_dlg_chinese");
}

TEST_F(StepSettingTest, RangeToolsOnTheCycleList)
{
  auto dlg = Open();
  dlg->OnSelectAll();
  EXPECT_EQ(Checked(*dlg).size(), 100u);
  dlg->OnReverseSelect();
  EXPECT_TRUE(Checked(*dlg).empty());

  // Indexes 2 and 4 stand for cycles 3 to 5, which are rows 2, 3 and 4.
  dlg->Combo(CDlgGraphStepSetting::kFromCombo)->setCurrentIndex(2);
  dlg->Combo(CDlgGraphStepSetting::kToCombo)->setCurrentIndex(4);
  dlg->OnApplyRange();
  EXPECT_EQ(Checked(*dlg), (std::vector<uint32_t>{2, 3, 4}));

  // From is now cycle 6 while To is still cycle 5: one message appears and the earlier checks
  // stay.
  dlg->Combo(CDlgGraphStepSetting::kFromCombo)->setCurrentIndex(5);
  dlg->OnApplyRange();
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], L"起始循环不能大于结束循环");
  EXPECT_EQ(Checked(*dlg), (std::vector<uint32_t>{2, 3, 4}));
}

TEST_F(StepSettingTest, SwitchingFilesKeepsBothFilesChecksAndOkWritesThem)
{
  auto dlg = Open();
  // Row 7 and step row 1 are checked in the first file only, so a mix-up between the files would
  // show after the switch.
  dlg->CycleList()->SetCheckAndNotify(7, true);
  dlg->StepList()->SetCheck(1, true);
  SelectFile(*dlg, 1);
  EXPECT_EQ(dlg->CycleList()->GetCount(), 40);
  // The second file opens with the cycles its record already held, not with those of the first.
  EXPECT_EQ(Checked(*dlg), (std::vector<uint32_t>{0, 1}));
  ASSERT_EQ(dlg->StepList()->GetItemCount(), 2);
  EXPECT_EQ(dlg->StepList()->GetItemText(0, 1), L"CC");
  dlg->CycleList()->SetCheckAndNotify(0, false);
  dlg->StepList()->SetCheck(0, true);

  // Going back and forth checks both directions: each file has to return with its own edits,
  // including the removed check on row 0.
  SelectFile(*dlg, 0);
  EXPECT_EQ(Checked(*dlg), (std::vector<uint32_t>{7}));
  EXPECT_TRUE(dlg->StepList()->GetCheck(1));
  EXPECT_FALSE(dlg->StepList()->GetCheck(0));
  SelectFile(*dlg, 1);
  EXPECT_EQ(Checked(*dlg), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(dlg->StepList()->GetCheck(0));

  EXPECT_TRUE(m_big.cycles.empty()) << "nothing reaches the records before OK";
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dlg->IsEnded());
  EXPECT_EQ(m_big.cycles, (std::vector<uint32_t>{7}));
  EXPECT_EQ(m_small.cycles, (std::vector<uint32_t>{1}));
  // The first index is the file, the second the step row.
  EXPECT_EQ(dlg->m_stepChoices[0][1].chosen, 1);
  EXPECT_EQ(dlg->m_stepChoices[1][0].chosen, 1);
  EXPECT_EQ(dlg->m_stepChoices[1][1].chosen, 0);
}

TEST_F(StepSettingTest, ChecksFollowTheirStepsWhenTheStepListIsSorted)
{
  auto dlg = Open();
  NS_ZEQ_WND::NS_ZEQ_WND_REPORT::CCheckReportCtrl& steps = *dlg->StepList();
  steps.SetCheck(1, true);  // step 2, 搁置
  // A click on the name column's header: 恒流充电, 恒流放电, 搁置 (code-unit order).
  Q_EMIT steps.header()->sectionClicked(1);
  // Step 2 has moved from row 1 to row 2 and taken its check along.
  ASSERT_EQ(steps.GetItemText(2, 1), L"搁置");
  ASSERT_TRUE(steps.GetCheck(2));
  // Leaving the file stores the checks from the sorted list; coming back refills it in step order,
  // so step 2 is on row 1 again. Storing by visible row would have marked step 3.
  SelectFile(*dlg, 1);
  SelectFile(*dlg, 0);
  EXPECT_TRUE(steps.GetCheck(1));
  EXPECT_EQ(steps.GetItemText(1, 1), L"搁置");
  // Sorted once more, so that OK too has to store from a list that is out of step order.
  Q_EMIT steps.header()->sectionClicked(1);
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dlg->IsEnded());
  EXPECT_EQ(dlg->m_stepChoices[0][0].chosen, 0);
  EXPECT_EQ(dlg->m_stepChoices[0][1].chosen, 1);
  EXPECT_EQ(dlg->m_stepChoices[0][2].chosen, 0);
}

TEST_F(StepSettingTest, CopyGivesTheOtherFileTheCyclesItHas)
{
  auto dlg = Open();
  dlg->OnSelectAll();
  dlg->StepList()->SetCheck(0, true);
  dlg->OnCopyToOthers();
  // All 100 cycles were chosen, but the second file gets only its own 40, rows 0 to 39.
  EXPECT_EQ(dlg->WorkRecords()[1].cycles, Indices(0, 40));
  EXPECT_EQ(dlg->m_stepChoices[1][0].chosen, 1) << "step rows go by step number";
  // Three checks meet two step rows here; the third has no row to go to.
  EXPECT_EQ(dlg->m_stepChoices[1][1].chosen, 0);
  SelectFile(*dlg, 1);
  EXPECT_EQ(Checked(*dlg), Indices(0, 40));
  dlg->DispatchCommand(platform::kIdOk);
  EXPECT_EQ(m_big.cycles, Indices(0, 100));
  EXPECT_EQ(m_small.cycles, Indices(0, 40));
}

TEST_F(StepSettingTest, CancelChangesNoRecord)
{
  auto dlg = Open();
  dlg->OnSelectAll();
  dlg->OnCopyToOthers();
  // Switching files pushes the edits into the work copies, so the test shows that even stored
  // edits stay out of the records.
  SelectFile(*dlg, 1);
  dlg->DispatchCommand(platform::kIdCancel);
  EXPECT_TRUE(dlg->IsEnded());
  EXPECT_TRUE(m_big.cycles.empty());
  EXPECT_EQ(m_small.cycles, (std::vector<uint32_t>{0, 1}));
}

TEST_F(StepSettingTest, NoFileLeavesEverythingEmpty)
{
  CDlgGraphStepSetting dlg;
  dlg.ShowModeless();
  EXPECT_EQ(dlg.Combo(CDlgGraphStepSetting::kFileCombo)->count(), 0);
  // With no files the range combos are empty and both report -1, so applying the range must not
  // raise the from-after-to message.
  dlg.OnSelectAll();
  dlg.OnApplyRange();
  dlg.OnCopyToOthers();
  dlg.DispatchCommand(platform::kIdOk);
  EXPECT_TRUE(dlg.IsEnded());
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(StepSettingTest, TheEntryHandsBackTheStepChoicesOnOk)
{
  std::vector<GraphStepChoices> choices = {Steps({L"CC"}), Steps({L"CV"})};
  // Chosen in advance for the file that is never shown, to prove that its choice comes back
  // unchanged.
  choices[1][0].chosen = 1;
  // RunStepSettingDialog blocks until the dialog ends, so the actions are queued first and run
  // from its event loop. The dialog is local to that function, hence the search among the
  // top-level windows.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<CDlgGraphStepSetting*>(w); d != nullptr && d->isVisible()) {
        d->StepList()->SetCheck(0, true);
        d->CycleList()->SetCheckAndNotify(4, true);
        d->DispatchCommand(platform::kIdOk);
      }
  });
  ASSERT_TRUE(RunStepSettingDialog(nullptr, {&m_big, &m_small}, choices));
  EXPECT_EQ(choices[0][0].chosen, 1);
  EXPECT_EQ(choices[1][0].chosen, 1);
  // Only the shown file gains the new check; the other keeps the cycles it came with.
  EXPECT_EQ(m_big.cycles, (std::vector<uint32_t>{4}));
  EXPECT_EQ(m_small.cycles, (std::vector<uint32_t>{0, 1}));
}

TEST_F(StepSettingTest, EnglishTexts)
{
  // Set before Open, because the dialog reads the language while it initialises.
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  auto dlg = Open();
  EXPECT_EQ(dlg->StepList()->GetColumnTitle(0), L"Step Index");
  dlg->Combo(CDlgGraphStepSetting::kFromCombo)->setCurrentIndex(2);
  dlg->Combo(CDlgGraphStepSetting::kToCombo)->setCurrentIndex(6);
  dlg->OnApplyRange();
  ui::SaveScreenshot(ui::Grab(*dlg), "step_setting_dlg_english");
}

}  // namespace
