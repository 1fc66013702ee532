// Fixtures of the tests that open test windows in a main frame: the application started over a
// temporary folder (its data folder and the per-user settings there), afresh for each test in a
// folder of its own, and a file opened into a test window whose curves have loaded. Used by unit
// tests only, on the user-interface thread.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <filesystem>
#include <string>

#include "platform/qt/testing/widget_driver.h"
#include "program/curveview/graph_wnd.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/main_frame.h"

namespace testwindow {

inline constexpr int kOpenTimeoutMs = 30000;
inline constexpr int kLoadTimeoutMs = 20000;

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

}  // namespace testwindow
