// The window base: sent and posted messages across threads, windows that go away, timers,
// input mapped to the handlers, command and notification routing, hover and leave tracking.
#include "platform/qt/window.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/qt/menu.h"
#include "platform/qt/testing/widget_driver.h"

namespace {

using platform::LParam;
using platform::LResult;
using platform::Point;
using platform::Window;
using platform::WParam;
namespace ui = platform::uitest;

constexpr unsigned kMsgAdd = 11025;
constexpr unsigned kMsgNote = 20090;

// Records what reached its handlers.
class Probe : public Window {
public:
  using Window::Window;
  std::vector<std::string> seen;
  std::vector<unsigned> commands;
  unsigned lastFlags = 0;
  Point lastPoint;
  int wheel = 0;
  int timerTicks = 0;
  int paints = 0;
  bool handleCommands = false;
  int notifyCode = 0;

protected:
  // Mouse handlers go through Note, which overwrites lastFlags and lastPoint. Leave, key and size
  // records only append to seen, so the last mouse flags and point survive them.
  void OnLButtonDown(unsigned flags, Point p) override { Note("ldown", flags, p); }
  void OnLButtonUp(unsigned flags, Point p) override { Note("lup", flags, p); }
  void OnLButtonDblClk(unsigned flags, Point p) override { Note("ldbl", flags, p); }
  void OnRButtonDown(unsigned flags, Point p) override { Note("rdown", flags, p); }
  void OnMouseMove(unsigned flags, Point p) override
  {
    Note("move", flags, p);
    // The hover and leave tests depend on this request: each move asks for tracking again, and a
    // leave ends it until the next move.
    TrackMouse(1);
  }
  void OnMouseHover(unsigned flags, Point p) override { Note("hover", flags, p); }
  void OnMouseLeave() override { seen.push_back("leave"); }
  bool OnMouseWheel(unsigned flags, int delta, Point p) override
  {
    Note("wheel", flags, p);
    // Summed rather than overwritten, so a second wheel event would show up in the total as well.
    wheel += delta;
    return true;
  }
  void OnKeyDown(unsigned key, unsigned, unsigned) override
  {
    seen.push_back("key" + std::to_string(key));
  }
  void OnSize(int cx, int cy) override
  {
    seen.push_back("size" + std::to_string(cx) + "x" + std::to_string(cy));
  }
  void OnTimer(unsigned id) override
  {
    // The id is tested first, so ticks of another timer are not counted. The third tick kills the
    // timer from inside its own handler.
    if (id == 7 && ++timerTicks == 3)
      KillTimer(7);
  }
  void OnPaint(platform::DrawContext&) override { ++paints; }
  bool OnCommand(unsigned id) override
  {
    // Recorded before the answer is given, so a window that declines a command still shows that it
    // was offered.
    commands.push_back(id);
    return handleCommands;
  }
  LResult OnNotify(const platform::NotifyHeader& h) override
  {
    notifyCode = h.code;
    // Returning the id lets the sender see which control the notification named.
    return static_cast<LResult>(h.id);
  }

private:
  void Note(const char* what, unsigned flags, Point p)
  {
    seen.push_back(what);
    lastFlags = flags;
    lastPoint = p;
  }
};

class WindowTest : public ::testing::Test {
protected:
  // Qt allows no widget before the application object exists, so this runs once ahead of all the
  // tests here.
  static void SetUpTestSuite() { ui::EnsureApplication(); }
};

TEST_F(WindowTest, SentFromAWorkerReturnsTheHandlersResultAfterItRanOnTheUiThread)
{
  Probe w;
  // Atomic so that the check stays well defined even if the handler were to run on the worker.
  std::atomic<bool> onUiThread{false};
  w.OnMessage(kMsgAdd, [&](WParam a, LParam b) {
    onUiThread = QThread::currentThread() == QApplication::instance()->thread();
    return static_cast<LResult>(a) + b;
  });
  EXPECT_EQ(w.SendMessage(kMsgAdd, 2, 3), 5);  // on the UI thread: at once

  std::optional<LResult> fromWorker;
  std::atomic<bool> done{false};
  // The reference is taken here on the UI thread and moved into the worker as its own copy, so the
  // worker does not touch the Probe itself.
  std::thread worker([&, ref = w.Ref()] {
    fromWorker = ref.SendMessage(kMsgAdd, 40, 2);
    done = true;
  });
  // The UI thread has to go on handling events while the worker waits for its answer. Joining
  // straight away would block both: the worker on the handler, this thread on the worker.
  ASSERT_TRUE(ui::WaitUntil([&] { return done.load(); }));
  worker.join();
  ASSERT_TRUE(fromWorker.has_value());
  EXPECT_EQ(*fromWorker, 42);
  EXPECT_TRUE(onUiThread);
  EXPECT_EQ(w.SendMessage(999), 0);  // no handler: 0
}

TEST_F(WindowTest, PostedMessagesRunLaterOnTheUiThreadInPostingOrder)
{
  Probe w;
  std::vector<WParam> order;
  bool allOnUiThread = true;
  w.OnMessage(kMsgNote, [&](WParam a, LParam) {
    allOnUiThread &= QThread::currentThread() == QApplication::instance()->thread();
    order.push_back(a);
    return 0;
  });
  // Queued before the worker exists, which fixes 1 as the first of the four values.
  EXPECT_TRUE(w.PostMessage(kMsgNote, 1));
  EXPECT_TRUE(order.empty());  // not yet: queued
  std::thread worker([ref = w.Ref()] {
    for (WParam i = 2; i <= 4; ++i)
      ref.PostMessage(kMsgNote, i);
  });
  // Joining without handling events is fine here, unlike with a sent message, because posting does
  // not wait for the handler. By the end of the join all four messages are queued.
  worker.join();
  ASSERT_TRUE(ui::WaitUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<WParam>{1, 2, 3, 4}));
  EXPECT_TRUE(allOnUiThread);
}

TEST_F(WindowTest, MessagesToAWindowThatIsGoneFailCleanly)
{
  // Held by pointer so that the test can destroy the window while references to it remain.
  auto w = std::make_unique<Probe>();
  int handled = 0;
  w->OnMessage(kMsgNote, [&](WParam, LParam) { return ++handled; });
  const platform::WindowRef ref = w->Ref();
  EXPECT_TRUE(ref.IsAlive());

  // A sender already waiting when the window goes away is released without a result. The UI
  // thread handles no events here, so the message cannot run before the window is destroyed.
  std::optional<LResult> result = 123;
  std::atomic<bool> started{false};
  std::thread worker([&] {
    started = true;
    // The result starts out as 123, so finding it empty later proves that this call returned and
    // had no value to give.
    result = ref.SendMessage(kMsgNote);
  });
  while (!started)
    std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most likely queued by now
  // The window must go before the join, since its destruction is what releases the waiting worker.
  // Should the send come only after this line, it finds the window gone and is empty too, so the
  // checks hold either way.
  w.reset();
  worker.join();
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(handled, 0);

  EXPECT_FALSE(ref.IsAlive());
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_FALSE(ref.PostMessage(kMsgNote));
  EXPECT_FALSE(ref.SendMessage(kMsgNote).has_value());
  EXPECT_FALSE(platform::WindowRef().PostMessage(kMsgNote));
}

TEST_F(WindowTest, TimersTickUntilKilled)
{
  Probe w;
  w.SetTimer(7, 5);
  ASSERT_TRUE(ui::WaitUntil([&] { return w.timerTicks >= 3; }));
  // Gives a timer that was still running the time to tick again, which would push the count past
  // 3.
  ui::ProcessEvents(40);
  EXPECT_EQ(w.timerTicks, 3);  // killed in its third tick
}

TEST_F(WindowTest, MouseWheelAndKeysReachTheHandlersWithFlagsAndClientPoints)
{
  Probe w;
  ui::ShowWidget(w, 200, 100);
  EXPECT_EQ(w.seen.back(), "size200x100");

  ui::MousePress(w, {15, 25}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(w.seen.back(), "ldown");
  // The flags of a press include the button that went down; after the release below they no longer
  // do.
  EXPECT_EQ(w.lastFlags, platform::kMkLButton | platform::kMkControl);
  EXPECT_EQ(w.lastPoint, (Point{15, 25}));
  ui::MouseRelease(w, {16, 26});
  EXPECT_EQ(w.seen.back(), "lup");
  EXPECT_EQ(w.lastFlags, 0u);

  ui::MousePress(w, {5, 5}, Qt::RightButton);
  EXPECT_EQ(w.seen.back(), "rdown");
  EXPECT_EQ(w.lastFlags, platform::kMkRButton);

  // One step backwards, which the handler adds up to -120.
  ui::Wheel(w, {30, 40}, -platform::kWheelDelta);
  EXPECT_EQ(w.wheel, -120);
  EXPECT_EQ(w.lastPoint, (Point{30, 40}));

  ui::KeyClick(w, Qt::Key_Down);
  EXPECT_EQ(w.seen.back(), "key" + std::to_string(platform::kVkDown));
  ui::KeyClick(w, Qt::Key_C, Qt::ControlModifier);
  // A letter arrives as the code of its capital, 67 for C, and holding Control does not change it.
  EXPECT_EQ(w.seen.back(), "key67");
}

TEST_F(WindowTest, HoverFollowsAMoveAndLeaveEndsTracking)
{
  Probe w;
  ui::ShowWidget(w, 100, 100);
  ui::MouseMove(w, {10, 12}, Qt::LeftButton);
  // The hover is not part of the move but follows later, so the test waits for it. It must repeat
  // the flags and the point of that move.
  ASSERT_TRUE(ui::WaitUntil([&] { return w.seen.back() == "hover"; }));
  EXPECT_EQ(w.lastFlags, platform::kMkLButton);
  EXPECT_EQ(w.lastPoint, (Point{10, 12}));
  ui::MouseLeave(w);
  EXPECT_EQ(w.seen.back(), "leave");
  ui::MouseLeave(w);  // not tracking any more: no second leave
  EXPECT_EQ(std::count(w.seen.begin(), w.seen.end(), "leave"), 1);
}

TEST_F(WindowTest, AMenuPickedAwayFromTheWindowEndsItsHoverWithALeave)
{
  // The pointer leaves for the menu's item and the menu closes over another window: the window
  // under the pointer before the menu hears that it left (a ruler stays lit otherwise, and the
  // wheel goes on taking it for the one under the pointer).
  for (const bool picked : {true, false}) {
    SCOPED_TRACE(picked ? "an item picked" : "the menu dismissed");
    Probe w;
    ui::ShowWidget(w, 100, 100);
    ui::MouseMove(w, {10, 12});
    ASSERT_TRUE(ui::WaitUntil([&] { return w.seen.back() == "hover"; }));
    platform::PopupMenu menu;
    menu.AppendItem(4711, L"item");
    // Queued before Track is called, because the menu is open only while Track runs and must be
    // driven from inside it.
    QTimer::singleShot(0, [&] {
      // Lies outside the 100 by 100 window, so the pointer is already away when the menu closes.
      QCursor::setPos(w.mapToGlobal(QPoint(300, 300)));
      if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        if (picked) {
          // Return picks the active item, so one has to be made active first.
          popup->setActiveAction(popup->actions().front());
          QTest::keyClick(popup, Qt::Key_Return);
        } else {
          popup->close();
        }
      }
    });
    menu.Track(&w, w.ClientToScreen({10, 12}));
    // Exactly one leave is wanted in both cases: none would leave the hover standing, two would
    // report the same departure twice.
    EXPECT_EQ(std::count(w.seen.begin(), w.seen.end(), "leave"), 1);
    EXPECT_EQ(w.commands, picked ? std::vector<unsigned>{4711} : std::vector<unsigned>{});
  }
}

TEST_F(WindowTest, CommandsClimbToTheParentThatHandlesThemAndNotificationsReachTheParent)
{
  Probe parent;
  parent.handleCommands = true;
  // The parent widget deletes its children, so the test does not.
  auto* child = new Probe(&parent);
  child->CreateChild(&parent, {10, 10, 50, 30}, 1010);
  EXPECT_EQ(child->GetDlgCtrlID(), 1010u);
  // The rectangle given is left, top, right, bottom, while QRect takes a width and a height: 50 -
  // 10 = 40 and 30 - 10 = 20.
  EXPECT_EQ(child->geometry(), QRect(10, 10, 40, 20));

  // The child records the command and declines it, so it climbs to the parent, whose answer
  // becomes the result.
  EXPECT_TRUE(child->DispatchCommand(2100));
  EXPECT_EQ(child->commands, std::vector<unsigned>{2100});
  EXPECT_EQ(parent.commands, std::vector<unsigned>{2100});
  parent.handleCommands = false;
  EXPECT_FALSE(child->DispatchCommand(2101));

  platform::NotifyHeader h;
  h.code = 15;
  // SendNotify fills in the sender and its id. The parent's handler returns that id, hence 1010.
  EXPECT_EQ(child->SendNotify(h), 1010);
  EXPECT_EQ(parent.notifyCode, 15);
  EXPECT_EQ(h.from, child);
  EXPECT_EQ(parent.SendNotify(h), 0);  // no parent
}

TEST_F(WindowTest, ButtonClicksArriveAsCommandsAndCaptureAndCursorAreKept)
{
  Probe dialog;
  dialog.handleCommands = true;
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  platform::BindCommand(ok, &dialog, 1);
  ui::ShowWidget(dialog, 100, 60);
  ok->click();
  EXPECT_EQ(dialog.commands, std::vector<unsigned>{1});

  EXPECT_FALSE(dialog.HasCapture());
  dialog.SetCapture();
  EXPECT_TRUE(dialog.HasCapture());
  dialog.ReleaseCapture();
  EXPECT_FALSE(dialog.HasCapture());
  dialog.ReleaseCapture();  // not captured: nothing happens

  Probe* list = new Probe(&dialog);
  list->CreateChild(&dialog, {0, 30, 100, 60}, 10);
  // Qt gives keyboard focus only within the active window, and activation may take effect later,
  // so the focus is waited for below.
  dialog.activateWindow();
  list->SetFocus();
  ASSERT_TRUE(ui::WaitUntil([&] { return list->HasFocus(); }));
  dialog.SetCursorShape(platform::CursorShape::kSizeNS);
  EXPECT_EQ(dialog.cursor().shape(), Qt::SizeVerCursor);
}

TEST_F(WindowTest, PaintingErasesWithTheButtonFaceAndCallsOnPaint)
{
  Probe w;
  ui::ShowWidget(w, 30, 20);
  const QImage img = ui::Grab(w);
  EXPECT_GT(w.paints, 0);
  // Probe's OnPaint draws nothing, so this pixel shows the erased background alone.
  EXPECT_EQ(ui::PixelAt(img, 5, 5), platform::kColorButtonFace);
}

}  // namespace
