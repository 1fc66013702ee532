// Fixtures of the tests that open test windows in a main frame: the application started over a
// temporary folder (its data folder and the per-user settings there), afresh for each test in a
// folder of its own, and a file opened into a test window whose curves have loaded. Used by unit
// tests only, on the user-interface thread.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/qt/testing/widget_driver.h"
#include "program/curveview/graph_wnd.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/main_frame.h"
#include "program/shell/single_instance.h"

namespace testwindow {

inline constexpr int kOpenTimeoutMs = 60000;
inline constexpr int kLoadTimeoutMs = 60000;

// Starts the application for window tests: its data folder is dir + "data/" and the per-user
// settings live in dir + "settings". dir ends with '/'. False when the start-up failed.
inline bool StartApp(const std::string& dir)
{
  platform::uitest::EnsureApplication();
  std::filesystem::create_directories(dir + "data");
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString(dir + "settings"));
  CKetrinApp::Instance().SetDataDir(dir + "data/");
  return CKetrinApp::Instance().InitInstance({L"Ketrin"});
}

// The running test's own folder under a suite's folder (which ends with '/'): the suite's folder,
// the test's name and '/'. Made empty, also when the test runs again in the same process.
inline std::string TestFolder(const std::string& suiteDir)
{
  const std::string dir =
      suiteDir + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
}

// Starts the application for one test over its own folder dir (ending with '/'): the settings,
// the data folder with the profile and the layouts, the window counts and the values every grid
// shares start as a new program's, whatever an earlier test of the same process left (a main
// frame destroyed with the comparison window open leaves that window counted). Call with no main
// frame. False when the start failed.
inline bool StartAppForTest(const std::string& dir)
{
  CKetrinApp& app = CKetrinApp::Instance();
  app.m_nChildWndCount = 0;
  app.m_nActiveChildKind = 0;
  app.m_bContrastWndExists = false;
  app.m_hNotifyWnd = 0;
  app.m_strPendingFile.clear();
  gridview::SharedGridState() = {};
  return StartApp(dir);
}

// Waits until the curves of the test window have loaded (a window without curves at once).
// False when they did not load in time.
inline bool WaitLoaded(CChildFrame& child)
{
  platform::uitest::ProcessEvents(50);
  bool loaded = true;
  if (CGraphWnd* curves = child.CurveWindow())
    loaded = curves->WaitLoadingDone(kLoadTimeoutMs);
  platform::uitest::ProcessEvents(100);
  return loaded;
}

// Opens the file as the only test window of frame and waits until its curves have loaded; null
// when it did not open or load in time.
inline CChildFrame* OpenAndWait(CMainFrame& frame, const std::wstring& path)
{
  if (!CKetrinApp::Instance().OpenDocumentFile(path))
    return nullptr;
  const bool opened = platform::uitest::WaitUntil(
      [&] { return frame.ChildFrames().size() == 1 && frame.OpeningCount() == 0; }, kOpenTimeoutMs);
  if (!opened)
    return nullptr;
  CChildFrame* child = frame.ChildFrames()[0];
  return WaitLoaded(*child) ? child : nullptr;
}

// The width of the first column of the grid's shown header; first set to newWidth (above 0) as a
// drag of its divider does. -1 without a shown header.
inline int FirstColumnWidth(CChildFrame& child, int newWidth = 0)
{
  gridview::CGridView* grid = child.GridPane();
  for (int layer = 0; layer < 3; ++layer) {
    auto* header = grid->GetHeader(layer);
    if (header == nullptr || !header->isVisibleTo(grid))
      continue;
    const int item = layer > 0 ? 1 : 0;  // after the indent item
    if (newWidth > 0)
      header->SetItemWidth(item, newWidth);
    return header->GetItemWidth(item);
  }
  return -1;
}

// A suite's folder under the temporary folder, named from `prefix` and the process id, made
// empty; its path.
inline std::filesystem::path SuiteFolder(const std::string& prefix)
{
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A main frame shown at 1000 x 700 with the program's title whose message boxes go into
// `messages` as "caption|text" (which must outlive it). Call after StartAppForTest.
inline std::unique_ptr<CMainFrame> ShownMainFrame(std::vector<std::wstring>& messages)
{
  auto frame = std::make_unique<CMainFrame>();
  frame->SetMessageSink([&messages](const std::wstring& text, const std::wstring& caption) {
    messages.push_back(caption + L"|" + text);
  });
  frame->SetTitleText(L"KETRIN 9.1.4.5.20210916.R5");
  platform::uitest::ShowWidget(*frame, 1000, 700);
  return frame;
}

// Listens as the running instance over the runtime folder `runtime` (made anew, mode 0700; keep
// its path short: a socket's path has a small limit), handing every frame to `frame`; a second
// start finds it with XDG_RUNTIME_DIR set to that folder. Null when it cannot listen.
inline std::unique_ptr<single_instance::CInstanceServer> ListenAsRunningInstance(
    const std::filesystem::path& runtime, CMainFrame& frame)
{
  namespace fs = std::filesystem;
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string dir = single_instance::RuntimeDir();
  ::unsetenv("XDG_RUNTIME_DIR");
  auto server = std::make_unique<single_instance::CInstanceServer>(
      [&frame](const handover::Frame& f) { return frame.AcceptFrame(f); });
  if (dir.empty() || !server->Listen(dir))
    return nullptr;
  return server;
}

// Hands every item of the frame's menus (submenus walked, the items of a submenu in its place) to
// `visit`, each looked up afresh by its place in the menu bar after `child` is made active: a
// command can build the menus anew, and the old ones then go, so no item of an earlier build is
// touched after a command ran.
inline void ForEachMenuItem(CMainFrame& frame, CChildFrame& child,
                            const std::function<void(QAction&)>& visit)
{
  const auto itemAt = [&](const std::vector<int>& place) -> QAction* {
    child.ActivateFrame();
    platform::uitest::ProcessEvents(5);
    QList<QAction*> level = frame.menuBar()->actions();
    QAction* item = nullptr;
    for (int k : place) {
      if (k >= level.size())
        return nullptr;
      item = level[k];
      level = item->menu() != nullptr ? item->menu()->actions() : QList<QAction*>{};
    }
    return item;
  };
  std::vector<int> place;
  const std::function<void()> walk = [&] {
    place.push_back(0);
    for (QAction* item = itemAt(place); item != nullptr; item = itemAt(place)) {
      if (item->menu() != nullptr)
        walk();
      else
        visit(*item);
      ++place.back();
    }
    place.pop_back();
  };
  walk();
}

}  // namespace testwindow
