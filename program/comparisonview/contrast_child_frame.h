// CContrastChildFrame: the comparison window, a child window of the main window's MDI area. An
// outer splitter of two columns holds the left pane (CContrastLeftView, 240 pixels) and an inner
// splitter of two rows: the curve view (CContrastView) above, as high as the main window's client
// area less 20 per cent of it, and the table (CContrastListView) with those 20 per cent below.
// The message 10104 of the main window goes on to the curve view, which runs the cycle export
// entry over itself; the table's command 32790 runs it over the table.
//
// The main window makes the frame, keeps the application's count of child windows and the active
// window's kind as the frame comes, is activated and goes, and forgets the frame when it is
// destroyed. User-interface thread only; the frame owns its splitters and panes.
#pragma once

#include <QSize>
#include <functional>
#include <string>

#include "platform/qt/window.h"
#include "program/comparisonview/contrast_wnd.h"

namespace platform {
class Splitter;
}
class CContrastLeftView;
class CContrastView;
class CContrastListView;
class CContrastParam;

// The comparison's cycle export dialog, run modally over `parent` for the comparison's settings.
// The program installs it at start; while it is empty the command does nothing.
using ContrastCycleExport = std::function<void(QWidget* parent, CContrastParam& param)>;
ContrastCycleExport& ContrastCycleExportEntry();

class CContrastChildFrame : public platform::Window {
public:
  static constexpr int kLeftWidth = 240;
  static constexpr int kTablePercent = 20;

  // mainClient: the main window's client area when the frame is made; services: the profile and
  // unit scheme of the curve window and the table (not owned; they outlive the frame).
  // `curveWndExists` (may be null, not owned, outliving the frame) is set while the curve window
  // lives.
  explicit CContrastChildFrame(QSize mainClient, ContrastWndServices services = {},
                               bool* curveWndExists = nullptr,
                               QWidget* parent = nullptr);

  // "曲线对比窗口" or "Curve contrast window" by the display language (1 English).
  static std::wstring TitleFor(int language);

  CContrastLeftView* LeftView() const { return m_left; }
  CContrastView* CurveView() const { return m_curves; }
  CContrastListView* Table() const { return m_table; }

protected:
  bool OnCommand(unsigned id) override;

private:
  platform::Splitter* m_outer = nullptr;
  platform::Splitter* m_inner = nullptr;
  CContrastLeftView* m_left = nullptr;
  CContrastView* m_curves = nullptr;
  CContrastListView* m_table = nullptr;
};
