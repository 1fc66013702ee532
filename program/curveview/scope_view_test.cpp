/*
 * Drives the cycle-range bar as a 500 by 30 pixel widget with simulated mouse input and checks
 * what it announces, which range it ends on and what it paints. The fixture gives the bar a fake
 * document, two receivers that write into one log, and a clock that moves only when a test changes
 * it. A test sets a range, repaints, acts with the mouse, and then compares Take() with the
 * expected messages. Ranges are set as count, first cycle (from 1) and cycles shown, while
 * messages carry indexes from 0, so {10, 3, 5} is announced as 2 and 6.
 */
#include "program/curveview/scope_view.h"

#include <gtest/gtest.h>

#include "language/multi_lang.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"

namespace {

namespace ui = platform::uitest;
using curveview::CScopeDlgSet;
using curveview::CScopeView;
using platform::Point;

// The bar holds a pointer to this object, so a test changes the fields in place and the bar sees
// them at its next read.
struct FakeDocument : curveview::IScopeDocument {
  std::optional<int> statistics = 10;
  std::optional<std::pair<int, int>> grid = std::pair{2, 6};
  std::optional<int> StatisticsCycleCount() const override { return statistics; }
  std::optional<std::pair<int, int>> GridCycleRange() const override { return grid; }
};

// One receiver of the announced range; all write into one shared log, so the order shows.
struct Sent {
  char who;
  int first;
  int last;
  bool operator==(const Sent&) const = default;
};
class Receiver : public platform::Window {
public:
  Receiver(char who, std::vector<Sent>& log)
  {
    // The log is captured by reference and must outlive the window.
    OnMessage(curveview::kMsgCycleRange, [who, &log](platform::WParam w, platform::LParam l) {
      log.push_back({who, static_cast<int>(w), static_cast<int>(l)});
      return platform::LResult{0};
    });
  }
};

// The bar with the dialog replaced by a counter.
class TestBar : public CScopeView {
public:
  using CScopeView::OnLButtonUp;
  int dialogs = 0;

protected:
  // Counts the requests in place of a modal dialog, which would hold the test up until somebody
  // closed it.
  void RunRangeDialog() override { ++dialogs; }
};

class ScopeViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void SetUp() override
  {
    // The language is shared by the whole process and the dialog test changes it, so TearDown puts
    // it back.
    m_oldLang = MultiLang::MultiLangMng::Instance().GetCurLangType();
    // Message boxes are answered with OK at once and their texts kept, so a refused input cannot
    // block the run.
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& r) {
      messages.push_back(r.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
    bar.SetTickSource([this] { return now; });
    bar.SetDocument(&doc);
    bar.SetRangeReceivers({grid.Ref(), curves.Ref()});
    ui::ShowWidget(bar, 500, 30);  // a scale of 476 pixels
    // The document must be set by now, because the first range is read from it. The tests count on
    // this leaving the log empty.
    bar.OnInitialUpdate();
    ui::ProcessEvents(10);
  }

  void TearDown() override
  {
    platform::SetModalResponder(m_previous);
    MultiLang::MultiLangMng::Instance().SetCurLangType(m_oldLang);
  }

  std::vector<Sent> Take()
  {
    // Swapping empties the log, so the next check sees only the messages sent after this one.
    std::vector<Sent> taken;
    taken.swap(log);
    return taken;
  }
  // The grid first, then the curve window.
  static std::vector<Sent> Both(int first, int last)
  {
    return {{'g', first, last}, {'c', first, last}};
  }

  // The order of the members matters: doc and log come before the windows that point to them and
  // are therefore destroyed after them.
  FakeDocument doc;
  std::vector<Sent> log;
  Receiver grid{'g', log};
  Receiver curves{'c', log};
  TestBar bar;
  uint32_t now = 5000;
  std::vector<std::wstring> messages;
  platform::ModalResponder m_previous;
  MultiLang::LangType m_oldLang = 0;
};

TEST_F(ScopeViewTest, FirstUpdateTakesTheGridsRangeAndDrawsIt)
{
  // The grid shows indexes 2 to 6, which makes the first cycle 3 and the shown count 6 - 2 + 1 =
  // 5.
  EXPECT_EQ(bar.GetRange().count, 10);
  EXPECT_EQ(bar.GetRange().first, 3);
  EXPECT_EQ(bar.GetRange().show, 5);
  const QImage image = ui::Grab(bar);
  ui::SaveScreenshot(image, "scope_bar");
  EXPECT_EQ(bar.BarRect(), (platform::Rect{12, 0, 488, 30}));
  // Cycles 3 to 7 of 10: pixels 95 to 333 from the scale's left edge.
  EXPECT_EQ(bar.WindowRect().left - bar.BarRect().left, 95);
  // A cycle is 476 / 10 = 47.6 pixels wide, so the edges lie at 2 * 47.6 = 95.2 and 7 * 47.6 =
  // 333.2, cut to whole pixels.
  EXPECT_EQ(bar.WindowRect().right - bar.BarRect().left, 333);
  EXPECT_EQ(ui::PixelAt(image, 5, 28), CScopeView::kBackColor);
  EXPECT_EQ(ui::PixelAt(image, 495, 28), CScopeView::kBackColor);
  EXPECT_EQ(ui::PixelAt(image, 30, 3), CScopeView::kBarColor);
  EXPECT_EQ(ui::PixelAt(image, 400, 3), CScopeView::kBarColor);
  // The window is patterned, the ticks grey, the labels 1 and 5 dark.
  EXPECT_EQ(ui::CountColor(image, {108, 0, 344, 30}, CScopeView::kBarColor), 0);
  EXPECT_GT(ui::CountColor(image, {12, 22, 488, 30}, CScopeView::kTickColor), 8);
  EXPECT_GT(ui::CountDark(image, {12 + 47 - 3, 10, 12 + 47 + 10, 22}), 3);

  // 1,000 cycles: a tick every 16 cycles with the labels 16, 80, ..., 960.
  bar.SetRange({1000, 1, 100});
  // SetRange only stores the range; without a repaint the picture would still show the old one.
  bar.Invalidate();
  ui::SaveScreenshot(ui::Grab(bar), "scope_bar_1000");
}

TEST_F(ScopeViewTest, EndButtonsStepAndAlwaysAnnounce)
{
  bar.SetRange({10, 1, 5});
  ui::MouseClick(bar, {5, 10});  // already at the first cycle: announced again
  EXPECT_EQ(Take(), Both(0, 4));
  ui::MouseClick(bar, {495, 10});
  EXPECT_EQ(Take(), Both(1, 5));
  // With 5 of 10 cycles shown the first cycle can be at most 10 - 5 + 1 = 6, so this step has
  // nowhere to go.
  bar.SetRange({10, 6, 5});
  ui::MouseClick(bar, {495, 10});  // at the last position
  EXPECT_EQ(Take(), Both(5, 9));
  // The clock stood still for all three releases, yet releases on the end buttons do not count
  // towards the dialog.
  EXPECT_EQ(bar.dialogs, 0);
}

TEST_F(ScopeViewTest, DraggingTheWindowMovesTheRange)
{
  struct Case {
    int dx;
    std::vector<Sent> sent;
    int first;
  } cases[] = {
      {0, {}, 3},              // a press and a release without moving change nothing
      {20, {}, 3},             // less than a cycle
      {100, Both(4, 8), 5},    // two cycles on
      {-1000, Both(0, 4), 1},  // past the left end: cycle 1
      {1000, Both(5, 9), 6},   // past the right end: the last position
  };
  // At 47.6 pixels a cycle, 20 pixels are 0.4 cycles and move nothing, while 100 pixels are 2.1
  // cycles and move two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    bar.SetRange({10, 3, 5});
    // The window's place is the one of the last paint, so the new range has to be painted before
    // the press at x = 200.
    bar.Invalidate();
    ui::ProcessEvents();
    const Point start{200, 10};
    ui::MousePress(bar, start);
    if (c.dx != 0)
      ui::MouseMove(bar, {start.x + c.dx, 10}, Qt::LeftButton);
    now += 5000;  // no two releases close together
    ui::MouseRelease(bar, {start.x + c.dx, 10});
    EXPECT_EQ(Take(), c.sent);
    EXPECT_EQ(bar.GetRange().first, c.first);
  }
  EXPECT_EQ(bar.dialogs, 0);
}

TEST_F(ScopeViewTest, APressMovedOnlyUpOrDownLeavesTheRangeOfAThousandCycles)
{
  doc.statistics = 1000;
  // A cycle is only 0.476 pixels wide here, so neighbouring cycles share a pixel. A range worked
  // out again from the window's pixel position could come back as another cycle, near either end
  // of the scale.
  for (int first : {2, 980}) {
    SCOPED_TRACE(first);
    bar.SetRange({1000, first, 20});
    bar.Invalidate();
    ui::ProcessEvents();
    const platform::Rect w = bar.WindowRect();
    ASSERT_GT(w.Width(), 2);
    const Point start{w.left + w.Width() / 2, 10};
    ui::MousePress(bar, start);
    ui::MouseMove(bar, {start.x, 20}, Qt::LeftButton);
    now += 5000;
    ui::MouseRelease(bar, {start.x, 20});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(bar.GetRange().first, first);
  }
}

TEST_F(ScopeViewTest, EveryClickOfAQuickPairOnAnEndButtonSteps)
{
  // The second press of a quick pair arrives as a double click.
  bar.SetRange({10, 1, 5});
  ui::MouseDoubleClick(bar, {495, 10});
  // Both clicks are announced in full, grid before curves each time: first cycle 1 goes to 2, then
  // to 3.
  EXPECT_EQ(Take(), (std::vector<Sent>{{'g', 1, 5}, {'c', 1, 5}, {'g', 2, 6}, {'c', 2, 6}}));
  EXPECT_EQ(bar.GetRange().first, 3);
  ui::MouseDoubleClick(bar, {5, 10});
  EXPECT_EQ(Take(), (std::vector<Sent>{{'g', 1, 5}, {'c', 1, 5}, {'g', 0, 4}, {'c', 0, 4}}));
  EXPECT_EQ(bar.GetRange().first, 1);
  EXPECT_EQ(bar.dialogs, 0);
}

TEST_F(ScopeViewTest, OneCycleOfThousandsShowsAWindowThatDrags)
{
  doc.statistics = 2000;
  bar.SetRange({2000, 1000, 1});
  bar.Invalidate();
  ui::ProcessEvents();
  const platform::Rect w = bar.WindowRect();
  // One cycle is 0.238 pixels wide, so the window needs a minimum width to be seen and grabbed at
  // all.
  ASSERT_GE(w.Width(), 4);
  const QImage image = ui::Grab(bar);
  EXPECT_EQ(ui::CountColor(image, {w.left, 0, w.right, 20}, CScopeView::kBarColor), 0);
  // 24 pixels of 0.238 are 100 cycles on.
  const Point start{w.left + 1, 10};
  ui::MousePress(bar, start);
  ui::MouseMove(bar, {start.x + 24, 10}, Qt::LeftButton);
  now += 5000;
  ui::MouseRelease(bar, {start.x + 24, 10});
  // 24 / 0.238 is 100.8, cut to 100 cycles: cycle 1000 becomes 1100, which is index 1099 for both
  // ends.
  EXPECT_EQ(Take(), Both(1099, 1099));
}

TEST_F(ScopeViewTest, TwoReleasesWithinASecondOpenTheDialog)
{
  struct Case {
    uint32_t gap;
    Point at;
    int dialogs;
  } cases[] = {{1000, {60, 10}, 1}, {1001, {60, 10}, 0}, {10, {5, 10}, 0}, {10, {495, 10}, 0}};
  // The limit is inclusive: 1000 ms opens the dialog, 1001 ms does not. The 10000 ms before each
  // case keep its first release from pairing with the last one of the case before.
  for (const Case& c : cases) {
    bar.dialogs = 0;
    now += 10000;
    bar.OnLButtonUp(0, c.at);
    now += c.gap;
    bar.OnLButtonUp(0, c.at);
    EXPECT_EQ(bar.dialogs, c.dialogs) << c.gap;
  }
  // A double click opens it once.
  bar.dialogs = 0;
  now += 10000;
  // A double click also brings two releases in the same millisecond, so both ways to the dialog
  // apply and must still open it only once.
  ui::MouseDoubleClick(bar, {60, 10});
  EXPECT_EQ(bar.dialogs, 1);
}

TEST_F(ScopeViewTest, EmptyTestShowsNothingAndSendsNothing)
{
  doc.statistics = 0;
  // An inclusive range that ends at -1 holds no cycle: -1 - 0 + 1 = 0.
  doc.grid = std::pair{0, -1};
  bar.OnInitialUpdate();
  EXPECT_EQ(bar.GetRange().count, 0);
  bar.Invalidate();
  const QImage image = ui::Grab(bar);
  // The whole bar has its plain colour, so no window, tick or label was drawn.
  EXPECT_EQ(ui::CountColor(image, {12, 0, 488, 30}, CScopeView::kBarColor), 476 * 30);
  bar.NotifyRangeChanged();
  ui::MouseClick(bar, {5, 10});
  EXPECT_TRUE(Take().empty());

  doc.statistics = std::nullopt;  // no statistics at all
  // The range itself is valid here, so it is the absent statistics alone that keep the bar silent.
  bar.SetRange({10, 1, 5});
  bar.NotifyRangeChanged();
  EXPECT_TRUE(Take().empty());
}

TEST_F(ScopeViewTest, RangeDialogReadsChecksAndSetsTheRange)
{
  doc.statistics = 20;
  bar.SetRange({20, 3, 4});
  // The cases run in this order on one bar: the second is silent only because the first has
  // already set cycles 5 to 12. In the fourth, 99 is cut to 20 and the empty field counts as 1,
  // and the two are then put in order, giving indexes 0 to 19.
  struct Case {
    const wchar_t* from;
    const wchar_t* to;
    std::vector<Sent> sent;
    bool closed;
  } cases[] = {
      {L"12", L"5", Both(4, 11), true},           // cycles 5 to 12
      {L"12", L"5", {}, true},                    // the same range again: nothing is announced
      {L"0", L"0", Both(0, 0), true},             // cycle 1 alone
      {L"99", L"", Both(0, 19), true},            // clamped to 1 .. 20
      {L"3", L"99999999999", Both(2, 19), true},  // however far past the last cycle
      {L"3a", L"5", {}, false},                   // refused, the dialog stays open
  };
  for (MultiLang::LangType lang : {MultiLang::kLangCh, MultiLang::kLangEn}) {
    MultiLang::MultiLangMng::Instance().SetCurLangType(lang);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.from);
      messages.clear();
      CScopeDlgSet dialog(&bar, &bar);
      // Shown modeless so that the test can go on to fill in the fields and press the button
      // itself.
      dialog.ShowModeless();
      EXPECT_EQ(dialog.m_from->count(), 2);
      EXPECT_EQ(dialog.m_to->itemText(1), QString::number(20));
      EXPECT_TRUE(dialog.m_radio->isChecked());
      dialog.m_from->setEditText(QString::fromWCharArray(c.from));
      dialog.m_to->setEditText(QString::fromWCharArray(c.to));
      dialog.m_ok->click();
      EXPECT_EQ(Take(), c.sent);
      EXPECT_EQ(dialog.IsEnded(), c.closed);
      if (!c.closed) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], lang == MultiLang::kLangEn ? L"Please enter a valid value!"
                                                          : L"请输入有效的数值!");
        ui::SaveScreenshot(ui::Grab(dialog),
                           lang == MultiLang::kLangEn ? "scope_dialog_en" : "scope_dialog_zh");
        EXPECT_EQ(dialog.m_cancel->text().toStdWString(),
                  lang == MultiLang::kLangEn ? L"Cancal" : L"取消");
        EXPECT_EQ(dialog.windowTitle().toStdWString(),
                  lang == MultiLang::kLangEn ? L"Cycle Range Setting" : L"循环显示范围设置");
        // The refused dialog is still open and has to be ended before it goes out of scope.
        dialog.EndDialog(platform::kIdCancel);
      }
    }
    // The second language starts from the same range as the first.
    bar.SetRange({20, 3, 4});
  }
  // Without a bar both fields show 0.
  CScopeDlgSet lone(nullptr);
  lone.ShowModeless();
  EXPECT_EQ(lone.m_from->currentText(), QStringLiteral("0"));
  EXPECT_EQ(lone.m_to->currentText(), QStringLiteral("0"));
  lone.EndDialog(platform::kIdCancel);
}

}  // namespace
