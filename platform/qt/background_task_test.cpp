// Long work off the window's thread: the work runs on a worker while the window's thread handles
// its events, the status bar's bar follows the work's progress, the finish runs on the window's
// thread, and Cancel, Esc and the task's end stop the work without its finish.
#include "platform/qt/background_task.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <thread>

#include "platform/qt/status_progress.h"
#include "platform/qt/testing/widget_driver.h"

namespace {

namespace ui = platform::uitest;
using platform::BackgroundTask;
using platform::StatusProgress;
using platform::TaskControl;

constexpr int kWaitMs = 5000;

// A client that keeps the keys it was given.
class KeyLog : public QWidget {
public:
  std::vector<int> keys;

protected:
  void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

// A main window with the status progress in its status bar and a key log as its client.
class TaskWindow {
public:
  TaskWindow()
  {
    window.setCentralWidget(client);
    window.statusBar()->addPermanentWidget(progress);
    ui::ShowWidget(window, 500, 300);
    window.activateWindow();
    ui::WaitUntil([this] { return window.isActiveWindow(); }, kWaitMs);
  }
  QMainWindow window;
  KeyLog* client = new KeyLog;
  StatusProgress* progress = new StatusProgress;
};

// Work that reports `step` rows at a time until it is stopped or `rows` are done; it waits for
// the gate at each report, so the test decides how far it goes.
struct SteppedWork {
  std::atomic<uint64_t> gate{0};
  std::atomic<bool> ended{false};
  std::atomic<bool> stopped{false};
  uint64_t rows = 0;

  BackgroundTask::Work Make()
  {
    return [this](TaskControl& control) {
      for (uint64_t done = 0; done < rows; ++done) {
        while (gate.load() <= done && !control.Stopped())
          std::this_thread::yield();
        if (!control.Progress(done + 1, rows)) {
          stopped = true;
          break;
        }
      }
      ended = true;
    };
  }
};

TEST(BackgroundTask, RunsOffTheWindowsThreadWithTheBarFollowingItAndFinishesOnTheWindowsThread)
{
  ui::EnsureApplication();
  TaskWindow w;
  EXPECT_EQ(StatusProgress::Of(w.client), w.progress);
  EXPECT_FALSE(w.progress->Bar()->isVisible());
  SteppedWork work;
  work.rows = 4;
  std::thread::id finishedOn;
  BackgroundTask task(w.client);
  ASSERT_TRUE(task.Start(QStringLiteral("long.qdr"), work.Make(),
                         [&] { finishedOn = std::this_thread::get_id(); }));
  EXPECT_FALSE(task.Start(QString(), work.Make(), {})) << "one work at a time";
  EXPECT_TRUE(w.progress->Bar()->isVisible());
  EXPECT_TRUE(w.progress->CancelButton()->isVisible());
  EXPECT_EQ(w.client->cursor().shape(), Qt::BusyCursor);

  // The window's thread answers a posted event while the work waits at its first row.
  bool answered = false;
  QTimer::singleShot(0, w.client, [&] { answered = true; });
  EXPECT_TRUE(ui::WaitUntil([&] { return answered; }, kWaitMs));
  EXPECT_FALSE(work.ended);

  // Half way: the bar stands at half its range, with the text before the percentage.
  work.gate = 2;
  EXPECT_TRUE(ui::WaitUntil(
      [&] { return w.progress->Bar()->value() == StatusProgress::kBarRange / 2; }, kWaitMs));
  EXPECT_EQ(w.progress->Bar()->text(), QStringLiteral("long.qdr 50%"));
  EXPECT_TRUE(task.Running());

  work.gate = 4;
  ASSERT_TRUE(ui::WaitUntil([&] { return !task.Running(); }, kWaitMs));
  EXPECT_EQ(finishedOn, std::this_thread::get_id());
  EXPECT_FALSE(work.stopped);
  EXPECT_FALSE(w.progress->Bar()->isVisible());
  EXPECT_FALSE(w.progress->HasEntries());
  EXPECT_EQ(w.client->cursor().shape(), Qt::ArrowCursor);
}

TEST(BackgroundTask, CancelEscAndTheTasksEndStopTheWorkWithoutItsFinish)
{
  ui::EnsureApplication();
  TaskWindow w;
  struct Case {
    const char* how;
    std::function<void(TaskWindow&, std::unique_ptr<BackgroundTask>&)> stop;
  };
  const Case cases[] = {
      {"Cancel button", [](TaskWindow& tw, auto&) { tw.progress->CancelButton()->click(); }},
      {"Esc in the window", [](TaskWindow& tw, auto&) { QTest::keyClick(tw.client, Qt::Key_Escape); }},
      {"task destroyed", [](TaskWindow&, auto& task) { task.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    SteppedWork work;
    work.rows = 1000;
    work.gate = 10;
    bool finished = false;
    auto task = std::make_unique<BackgroundTask>(w.client);
    ASSERT_TRUE(task->Start(QString(), work.Make(), [&] { finished = true; }));
    ASSERT_TRUE(ui::WaitUntil([&] { return w.progress->Bar()->value() > 0; }, kWaitMs));
    c.stop(w, task);
    if (task) {
      EXPECT_FALSE(task->Running());
    }
    EXPECT_FALSE(w.progress->HasEntries());
    EXPECT_FALSE(w.progress->Bar()->isVisible());
    ASSERT_TRUE(ui::WaitUntil([&] { return work.ended.load(); }, kWaitMs));
    EXPECT_TRUE(work.stopped);
    ui::ProcessEvents(2 * BackgroundTask::kProgressIntervalMs);
    EXPECT_FALSE(finished);
    if (task) {
      // The task starts again once the stopped work is gone.
      SteppedWork again;
      again.rows = 1;
      again.gate = 1;
      ASSERT_TRUE(task->Start(QString(), again.Make(), [&] { finished = true; }));
      EXPECT_TRUE(ui::WaitUntil([&] { return finished; }, kWaitMs));
    }
  }
  // Esc with nothing to stop reaches the window's widgets; while a work ran it did not.
  EXPECT_TRUE(w.client->keys.empty());
  QTest::keyClick(w.client, Qt::Key_Escape);
  EXPECT_EQ(w.client->keys, std::vector<int>{Qt::Key_Escape});
}

TEST(StatusProgress, ShowsTheNewestOpenEntryAndStopsOnlyWhatCanBeStopped)
{
  ui::EnsureApplication();
  TaskWindow w;
  StatusProgress& p = *w.progress;
  int copyStops = 0;
  const StatusProgress::Entry opening = p.Begin(QStringLiteral("big.qdr"));
  EXPECT_EQ(p.Bar()->maximum(), 0) << "busy until its first progress";
  EXPECT_FALSE(p.CancelButton()->isVisible()) << "an opening cannot be stopped";
  const StatusProgress::Entry copy = p.Begin(QString(), [&] { ++copyStops; });
  p.Set(copy, 250, 1000);
  EXPECT_EQ(p.Bar()->value(), StatusProgress::kBarRange / 4);
  EXPECT_EQ(p.Bar()->text(), QStringLiteral("25%"));
  EXPECT_TRUE(p.CancelButton()->isVisible());
  p.Set(opening, 10, 0);  // not shown: the bar stays on the copy
  p.SetText(opening, QStringLiteral("bigger.qdr"));
  EXPECT_EQ(p.Bar()->value(), StatusProgress::kBarRange / 4);

  p.CancelShown();
  EXPECT_EQ(copyStops, 1);
  EXPECT_TRUE(p.Bar()->isVisible()) << "the opening shows again";
  EXPECT_EQ(p.Bar()->maximum(), 0);
  EXPECT_EQ(p.Bar()->toolTip(), QStringLiteral("bigger.qdr"));
  p.CancelShown();  // the opening has no cancel: it stays
  EXPECT_TRUE(p.HasEntries());
  // A name too long for the bar is cut in its middle; its ends and the percentage stay readable.
  const QString longName = QStringLiteral("a_very_long_file_name_of_a_test_from_the_formation_line_"
                                          "channel_0042_cycle_life.qdr");
  p.SetText(opening, longName);
  p.Set(opening, 1, 2);
  const QString shown = p.Bar()->text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("a_very"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("life.qdr 50%"))) << shown.toStdString();
  EXPECT_LT(QFontMetrics(p.Bar()->font()).horizontalAdvance(shown), p.Bar()->width());
  EXPECT_EQ(p.Bar()->toolTip(), longName);
  // A name that looks like markup is shown in the tip as it is written.
  for (const QString& name : {QStringLiteral("<b>bold & co.qdr"), QStringLiteral("a<br>b.qdr")}) {
    p.SetText(opening, name);
    EXPECT_EQ(ui::ShownTip(p.Bar()->toolTip()), name);
  }
  p.End(copy);  // already ended
  p.End(opening);
  EXPECT_FALSE(p.HasEntries());
  EXPECT_FALSE(p.Bar()->isVisible());
}

// A window opened from the main window with a bar of its own (a dialog that shows its own work)
// is among the main window's children: each window's works find that window's own bar.
TEST(StatusProgress, AWindowsWorksFindItsOwnBarNotThatOfAWindowOpenedFromIt)
{
  ui::EnsureApplication();
  QMainWindow window;
  auto* dialog = new QDialog(&window);
  auto* dialogClient = new QWidget(dialog);
  auto* dialogProgress = new StatusProgress(dialog);
  // The dialog comes first among the main window's children, its bar before the window's own.
  auto* client = new QWidget;
  window.setCentralWidget(client);
  auto* progress = new StatusProgress;
  window.statusBar()->addPermanentWidget(progress);
  EXPECT_EQ(StatusProgress::Of(client), progress);
  EXPECT_EQ(StatusProgress::Of(&window), progress);
  EXPECT_EQ(StatusProgress::Of(dialogClient), dialogProgress);
  EXPECT_EQ(StatusProgress::Of(dialog), dialogProgress);
  auto* bare = new QDialog(&window);
  EXPECT_EQ(StatusProgress::Of(bare), nullptr) << "a window without a bar has none";
}

}  // namespace
