// CContrastLeftView: the left pane of the comparison window: the picture that opens files, the
// status line, the three mode buttons and the time check box above the file list.
//
// It owns the comparison's file list (ContrastFileList: rows, items, settings, colour pool) and
// is its host: it shows the rows in CContrastCheckBoxListCtrl, shows the list's message boxes,
// runs each row's index build on a worker of its own (platform::BackgroundTask), whose worker
// posts the build's end to this pane (WM_CONTRAST_BUILD_ENDED), and sends the rebuild message
// (9126) to the table and then to the curve view, which it finds as panes (0, 0) and (1, 0) of
// pane (0, 1) of its parent splitter.
//
// Layout (client coordinates): open picture (20, 20, 43, 41); status picture 16 x 16 at (60, 22);
// status line (78, 22, right, 38); radio buttons at (20, 50), (20, 70), (20, 90) and the check box
// at (130, 50), each 80 x 15; the file list from (20, 125) to (right - 5, bottom - 5).
//
// Ownership and lifetime: the frame's splitter owns the view; the view owns its controls, menus,
// the file list and the running builds. Destroying it stops waiting for the builds (each holds
// shares of what it reads, so none outlives what it reads) and frees the rows.
// User-interface thread only, except the builds' work.
#pragma once

#include <QAbstractButton>
#include <functional>
#include <map>
#include <memory>

#include "platform/qt/background_task.h"
#include "platform/qt/menu.h"
#include "platform/qt/window.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparisonview/contrast_check_list.h"

class CContrastView;
class CContrastListView;
namespace platform {
class Splitter;
}

class CContrastLeftView : public platform::Window, public IContrastListHost {
public:
  static constexpr platform::Rect kOpenPictureRect{20, 20, 43, 41};
  static constexpr platform::Point kStatusPicture{60, 22};
  static constexpr int kStatusPictureSize = 16;
  static constexpr int kStatusLeft = 78;
  static constexpr int kStatusTop = 22;
  static constexpr int kStatusBottom = 38;
  static constexpr int kListLeft = 20;
  static constexpr int kListTop = 125;
  static constexpr int kListMargin = 5;

  explicit CContrastLeftView(QWidget* parent = nullptr);
  ~CContrastLeftView() override;

  // The operations of the main frame (see ContrastFileList).
  void AddFileAndCheck(const std::wstring& path) { m_files.AddFileAndCheck(path); }
  void AddFile(const std::wstring& path) { m_files.AddFile(path); }
  bool IsFileLoaded(const std::wstring& path) const { return m_files.IsFileLoaded(path); }
  void CheckOnlyFile(const std::wstring& path) { m_files.CheckOnlyFile(path); }
  // The settings of the index builds, those of the test windows (handed over by the main frame).
  void SetStatisticsSettings(const StatisticsSettings& s) { m_files.SetStatisticsSettings(s); }

  // The open dialog of the picture: every chosen file added, in the dialog's order.
  void OnOpenFiles();
  // 10001: status line and button texts in the current language; then the table hears of it.
  void OnDataChanged();

  // What tests look at and drive.
  ContrastFileList& Files() { return m_files; }
  CContrastCheckBoxListCtrl* List() const { return m_list; }
  QAbstractButton* Button(unsigned id) const;
  const std::wstring& StatusLine() const { return m_status; }
  // The pane width at which the status line shows whole in either language, with two-digit
  // counts.
  int StatusLineWidth() const;
  // Runs on each build's worker before the build (tests hold a build with it).
  void SetBuildGate(std::function<void()> gate) { m_buildGate = std::move(gate); }

  // IContrastListHost
  void RowInserted(int row) override;
  void RowRemoved(int row) override;
  void RowChanged(int row) override;
  void StatusChanged() override;
  void NotifyPanes() override;
  void ShowMessage(const std::wstring& text, const std::wstring& caption) override;
  void StartIndexBuild(IndexBuild build) override;

protected:
  void OnPaint(platform::DrawContext& dc) override;
  void OnSize(int cx, int cy) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnRButtonDown(unsigned flags, platform::Point p) override;
  bool OnCommand(unsigned id) override;
  platform::LResult OnNotify(const platform::NotifyHeader& header) override;

private:
  void CreateControls();
  // The end of a row's index build, posted by its worker.
  void OnBuildEnded(uint64_t id, bool built);
  void UpdateStatusText();
  // The mode buttons and the relative-time check box where their texts fit (radios first).
  void PlaceButtons();
  bool English() const;
  // The splitter of the right-hand panes, the table and the curve view, found through the
  // frame's splitters; null while not placed.
  platform::Splitter* RightPanes() const;
  CContrastListView* Table() const;
  CContrastView* CurveView() const;
  platform::Rect ListRect() const;

  ContrastFileList m_files{this};
  platform::Font m_font;
  std::wstring m_status = L"(0)";
  CContrastCheckBoxListCtrl* m_list = nullptr;  // Qt children of the view
  std::map<unsigned, QAbstractButton*> m_buttons;
  platform::PopupMenu m_menuCh;
  platform::PopupMenu m_menuEn;
  std::function<void()> m_buildGate;
  // Builds running, by their id; declared last, so that they stop before the rows go.
  std::map<uint64_t, std::unique_ptr<platform::BackgroundTask>> m_builds;
};
