// The step DCIR of the DCIR windows over a cell of many cycles: the pairs are read while the
// window goes on answering, and the rows that arrive are those of the pairs read in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "program/dcir/dcir_rows.h"
#include "program/dcirview/dcir_window_test_fixture.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_row_rules.h"
#include "tests/support/soon.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace dcirview {
namespace {

namespace ui = platform::uitest;
using dcirwindowtest::DcirWindow;

// Holds a pass at its first progress report until released. The gate keeps its state alive: a
// stopped pass may still look at it after the test is done with it.
class PassHold {
public:
  std::function<void()> Gate() const
  {
    return [state = m_state] {
      state->entered = true;
      while (!state->released)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  bool Entered() const
  {
    return testsupport::Soon([state = m_state] { return state->entered.load(); });
  }
  void Release() { m_state->released = true; }

private:
  struct State {
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Fifty cycles of the plausible cell: a 1,000 mA charge from 3.4 V to 4.2 V, a rest from 4.15 V
// to 4.1 V, a 1,000 mA discharge from 4.1 V to 3.0 V and a rest from 3.2 V to 3.3 V, a record a
// minute (200 steps).
class DcirWindowCycledCell : public DcirWindow {
protected:
  static constexpr int kCycles = 50;
  bool WriteFile(const std::string& path) const override
  {
    return testsupport::WriteCycledCell(path, kCycles);
  }

  // The step pairs of the displayed cycles, the last record of a step with the first of the
  // next.
  void ChooseLastThenFirst()
  {
    m_param->SetDcrStepFirstKind(static_cast<int>(dcir::DcrRecordKind::Last), nullptr);
    m_param->SetDcrStepSecondKind(static_cast<int>(dcir::DcrRecordKind::First), nullptr);
  }

  // The rows and marks of those pairs read in place, through the document's cache.
  std::pair<std::vector<dcir::DcirRow>, dcir::SelectionList> ReadInPlace()
  {
    dcir::DcirRecordReader reader(&m_cache, m_stats->GetValueScale());
    const CGridDataAccess* access = m_grid->DataAccess();
    const dcir::GridCycles cycles{m_stats->Index().get(), access->FirstCycle(),
                                  access->LastCycle()};
    dcir::StepPairChoices choices;
    choices.first = {dcir::DcrRecordKind::Last, 0};
    choices.second = {dcir::DcrRecordKind::First, 0};
    const auto marks = dcir::StepPairSelection(reader, cycles, choices);
    if (!marks)
      return {};
    return {dcir::RowsFromSelection(reader, cycles, *marks), *marks};
  }

  void CloseDuringPass(bool power);

  // Starts the dialog's step DCIR with its pass held at its first progress report.
  static bool StartHeld(CDlgDcr3& dialog, PassHold& hold)
  {
    dialog.SetWorkGate(hold.Gate());
    dialog.OnStepDcir();
    return hold.Entered();
  }
};

bool SameRow(const dcir::DcirRow& a, const dcir::DcirRow& b)
{
  return a.recordId == b.recordId && a.position == b.position && a.stepIndex == b.stepIndex &&
         a.stepType == b.stepType && a.testTimeUs == b.testTimeUs && a.voltage == b.voltage &&
         a.current == b.current && a.isSecond == b.isSecond && a.resistance == b.resistance &&
         a.selection == b.selection;
}

void DcirWindowCycledCell::CloseDuringPass(bool power)
{
  ChooseLastThenFirst();
  CDlgDcr3* dialog = m_dialog;
  if (power) {
    m_grid->OnCommand(gridview::Id(gridview::GridCommand::kDcirP));
    ASSERT_NE(m_dialogP, nullptr);
    m_dialogP->SetParamFile(m_dir.Path() + "param1.xml");
    dialog = m_dialogP;
  } else {
    m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  }
  PassHold hold;
  ASSERT_TRUE(StartHeld(*dialog, hold));
  EXPECT_TRUE(dialog->Working());
  hold.Release();
  m_grid.reset();
  m_stats.reset();
  m_dialog = nullptr;
  m_dialogP = nullptr;
}

TEST_F(DcirWindowCycledCell, StepDcirAnswersAtOnceAndThenShowsTheRowsOfThePairsReadInPlace)
{
  ChooseLastThenFirst();
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  m_dialog->OnStepDcir();
  // The command is back at the event loop before the pass over the steps has delivered.
  EXPECT_TRUE(m_dialog->Rows().empty());
  EXPECT_TRUE(m_grid->DcirMarks().empty());
  ASSERT_TRUE(PassEnds(*m_dialog));

  const auto [rows, marks] = ReadInPlace();
  const CGridDataAccess* access = m_grid->DataAccess();
  const auto shownSteps = size_t{4} * (access->LastCycle() - access->FirstCycle() + 1);
  ASSERT_GT(shownSteps, 4u);
  ASSERT_EQ(rows.size(), 2 * (shownSteps - 1));
  ASSERT_EQ(m_dialog->Rows().size(), rows.size());
  for (size_t k = 0; k < rows.size(); ++k)
    EXPECT_TRUE(SameRow(m_dialog->Rows()[k], rows[k])) << k;
  auto sorted = marks;
  std::sort(sorted.begin(), sorted.end(), gridview::PathLess);
  EXPECT_EQ(m_grid->DcirMarks(), sorted);
  // From the file: the charge ends at 4.2 V and +1,000 mA, the rest begins at 4.15 V and 0 mA
  // (50 mOhm); the rest ends at 4.1 V, the discharge begins at 4.1 V and -1,000 mA (0 mOhm); the
  // discharge ends at 3.0 V, the rest begins at 3.2 V (200 mOhm); the rest ends at 3.3 V and the
  // next charge begins at 3.4 V and +1,000 mA (100 mOhm).
  const wchar_t* const dcir[] = {L"50.00", L"0.00", L"200.00", L"100.00"};
  for (int pair = 0; pair < 4; ++pair)
    EXPECT_EQ(m_dialog->List()->GetItemText(2 * pair + 1, 6), dcir[pair]) << pair;
  EXPECT_EQ(m_dialog->List()->GetItemText(0, 4), L"4.20000");
  EXPECT_EQ(m_dialog->List()->GetItemText(1, 4), L"4.15000");
}

// While the pass runs, the commands that would compute or change the rows are disabled and say
// why, and the bar shows it; each way of stopping it gives the commands back and leaves the rows
// and the grid's marks as they were, also once the held worker goes on.
TEST_F(DcirWindowCycledCell, AStoppedStepPassGivesTheCommandsBackAndChangesNothing)
{
  const std::pair<const char*, std::function<void(CDlgDcr3&)>> stops[] = {
      {"the bar's Cancel", [](CDlgDcr3& d) { d.Progress()->CancelShown(); }},
      {"the dialog's Cancel", [](CDlgDcr3& d) { d.Button(platform::kIdCancel)->click(); }},
      {"a computation from the grid's marks", [](CDlgDcr3& d) { d.CalcDcir(); }},
  };
  ChooseLastThenFirst();
  for (const auto& [what, stop] : stops) {
    SCOPED_TRACE(what);
    m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
    PassHold hold;
    ASSERT_TRUE(StartHeld(*m_dialog, hold));
    EXPECT_TRUE(m_dialog->Working());
    EXPECT_TRUE(m_dialog->Progress()->HasEntries());
    for (unsigned id : {CDlgDcr3::kIdStepDcir, CDlgDcr3::kIdPulseDcir, CDlgDcr3::kIdRefresh,
                        CDlgDcr3::kIdReport}) {
      EXPECT_FALSE(m_dialog->Button(id)->isEnabled()) << id;
      EXPECT_FALSE(m_dialog->Button(id)->toolTip().isEmpty()) << id;
    }
    EXPECT_TRUE(m_dialog->Button(CDlgDcr3::kIdLine)->isEnabled());
    // Let go first: a new computation waits for the stopped pass to end.
    hold.Release();
    stop(*m_dialog);
    // (The computation from the marks runs a pass of its own, over no marks here.)
    ASSERT_TRUE(PassEnds(*m_dialog));
    EXPECT_FALSE(m_dialog->Progress()->HasEntries());
    EXPECT_TRUE(m_dialog->Button(CDlgDcr3::kIdStepDcir)->isEnabled());
    EXPECT_TRUE(m_dialog->Button(CDlgDcr3::kIdStepDcir)->toolTip().isEmpty());
    m_dialog->SetWorkGate({});
    ui::ProcessEvents(20);
    EXPECT_TRUE(m_dialog->Rows().empty());
    EXPECT_TRUE(m_grid->DcirMarks().empty());
  }
}

// A pass over displayed cycles that the cycle-range bar changed meanwhile would mark rows of
// cycles no longer shown: it is dropped, and the dialog says so until the next pass.
TEST_F(DcirWindowCycledCell, AStepPassOverCyclesNoLongerShownIsDroppedAndSaysSo)
{
  ChooseLastThenFirst();
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  PassHold hold;
  ASSERT_TRUE(StartHeld(*m_dialog, hold));
  ASSERT_EQ(m_grid->SendMessage(gridview::Id(gridview::GridMessage::kCycleRange), 1, 2), 1);
  hold.Release();
  ASSERT_TRUE(PassEnds(*m_dialog));
  EXPECT_TRUE(m_dialog->Rows().empty());
  EXPECT_TRUE(m_grid->DcirMarks().empty());
  EXPECT_FALSE(m_dialog->WorkNote()->text().isEmpty());
  // Run again over the cycles shown now (1 and 2: eight steps, seven pairs).
  m_dialog->SetWorkGate({});
  m_dialog->OnStepDcir();
  ASSERT_TRUE(PassEnds(*m_dialog));
  EXPECT_TRUE(m_dialog->WorkNote()->text().isEmpty());
  EXPECT_EQ(m_dialog->Rows().size(), 14u);
}

// Refresh after a step DCIR reads the pairs back from the grid's marks (one a record, every
// step of the displayed cycles) on the worker too, holding the commands meanwhile, and gives the
// rows the step DCIR gave, with the marks left as they were.
TEST_F(DcirWindowCycledCell, RefreshReadsTheMarksBackOnTheWorkerAndGivesTheSameRows)
{
  ChooseLastThenFirst();
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  m_dialog->OnStepDcir();
  ASSERT_TRUE(PassEnds(*m_dialog));
  const std::vector<dcir::DcirRow> rows = m_dialog->Rows();
  const auto marks = m_grid->DcirMarks();
  ASSERT_FALSE(rows.empty());
  m_dialog->Button(CDlgDcr3::kIdRefresh)->click();
  EXPECT_TRUE(m_dialog->Working());
  EXPECT_FALSE(m_dialog->Button(CDlgDcr3::kIdRefresh)->isEnabled());
  ASSERT_TRUE(PassEnds(*m_dialog));
  ASSERT_EQ(m_dialog->Rows().size(), rows.size());
  for (size_t k = 0; k < rows.size(); ++k)
    EXPECT_TRUE(SameRow(m_dialog->Rows()[k], rows[k])) << k;
  EXPECT_EQ(m_grid->DcirMarks(), marks);
}

// Closing the document while a dialog's step pass is held mid-way: the grid and its dialogs go,
// then the statistics, and the worker ends without touching any of them.
TEST_F(DcirWindowCycledCell, ClosingTheDocumentDuringAStepPassEndsItCleanly)
{
  CloseDuringPass(false);
}

TEST_F(DcirWindowCycledCell, ClosingTheDocumentDuringAStepPassOfDcirPEndsItCleanly)
{
  CloseDuringPass(true);
}

}  // namespace
}  // namespace dcirview
