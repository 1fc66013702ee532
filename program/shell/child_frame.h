// CChildFrame: the MDI child window of one opened test-data file. It owns the document and shows
// it in three panes: the curve pane (curve-group tabs above the curve window) left and the record
// grid right (inner splitter), the cycle-range bar 25 pixels high below (outer splitter). The
// panes read the document through the adapters of pane_documents.h; the bar's range changes go
// to the grid first, then to the curve window. It keeps the curve pane's share of the
// main window's width from one window to the next, relays the frames' private messages to its
// panes, switches with the program's language and saves a copy of its file. It also refreshes its
// file from the database (data_refresh.h) and switches to the neighbouring channel's test, holding
// the database library's object for that while its server stays the same.
// The window may close through a hand-over while a modal dialog over a pane runs: see
// modal_windows.h. Freeing ends in order any modal window still over the panes (an export over the
// grid stopped, its thread ended), the panes, then the document.
// User-interface thread only.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "program/curveview/curve_messages.h"
#include "program/refresh/data_refresh.h"
#include "program/refresh/refresh_run.h"

class CKetrinDoc;
class CJqSplitterWnd;
class CJqSplitterWnd_H;
class CGraphWnd;
class CGraphViewDocument;
class CScopeDocument;
class QTimer;
namespace platform {
class BackgroundTask;
class File;
class FileSystem;
class StatusProgress;
}  // namespace platform
namespace curveview {
class CJqGraphView;
class CScopeView;
}
namespace gridview {
class CGridView;
}

// Private messages relayed by the frames (WM_DATA_CHANGED and WM_GRAPH_RESET are the curve
// views').
inline constexpr unsigned WM_GRID_EXPORT = 10104;
inline constexpr unsigned WM_GRID_DCIR = 10105;
inline constexpr unsigned WM_GRID_SEARCH = 10106;
inline constexpr unsigned WM_GRID_JUMP_BEGIN = 10108;
inline constexpr unsigned WM_GRID_JUMP_END = 10122;

// Copies the opened file `in` to target whole or not at all, through `files` (see
// CChildFrame::SaveCopyAs); `go` (may be empty) is asked before every piece and stops the copy,
// leaving nothing behind, when it answers false. False when the copy failed or stopped; a failure
// is logged and `reason`, when given, receives the first failing call's reason in words in
// `language`. Runs on any thread: it touches no window.
bool CopyOpenedFile(platform::File& in, platform::FileSystem& files, const std::wstring& target,
                    int language, const std::function<bool(uint64_t done)>& go,
                    std::wstring* reason);

class CChildFrame : public QWidget {
public:
  // Takes the opened document. mainClient: width and height of the main window's MDI area.
  CChildFrame(std::unique_ptr<CKetrinDoc> doc, QSize mainClient, QWidget* parent = nullptr);
  ~CChildFrame() override;

  // The test window that holds a pane (or any window inside one); null outside test windows.
  static CChildFrame* OfPane(const QWidget* pane);

  CKetrinDoc* GetDocument() const { return m_doc.get(); }
  curveview::CJqGraphView* CurvePane() const { return m_curve; }
  // The curve pane's curve window; null when the pane stayed empty.
  CGraphWnd* CurveWindow() const;
  gridview::CGridView* GridPane() const { return m_grid; }
  curveview::CScopeView* ScopePane() const { return m_scope; }
  CJqSplitterWnd* InnerSplitter() const { return m_inner; }

  // The window title: the file name of the document (after the last '/').
  std::wstring TitleText() const;

  // Relays: grid messages go to the grid pane, WM_GRAPH_RESET to the curve pane.
  long OnRelayToGrid(unsigned message, uintptr_t wParam, intptr_t lParam);
  // The language changed: the panes redraw.
  void OnDataChanged();
  // A setting changed: the grid and the curve pane rebuild their rows and curves.
  void OnGridRedraw();
  // Sets the cycle-range bar to cycles first .. first + count - 1 (1-based) of the test; the bar
  // tells the grid and the curves and repaints.
  void SetCycleRange(int first, int count);

  void OnSplitterLeft();
  void OnSplitterRight();
  // Copies the file to target whole or not at all: into a temporary file beside it, renamed to
  // the target once every byte is written and synced, so that a failed copy leaves no part of a
  // copy under the target's name and a file there untouched (the target may be the opened file
  // itself). False (after logging) when the copy failed; `reason`, when given, then receives why
  // in words in the program's language.
  bool SaveCopyAs(const std::wstring& target, std::wstring* reason = nullptr);
  // The same copy on a worker, so that the window goes on answering while a large file is copied:
  // the status bar's progress bar names the target and shows how far the copy is, and its Cancel
  // (or Esc) stops it, leaving no part of a copy and a file at the target untouched. A failed
  // copy is reported with its reason once it ended. False, and nothing starts, while a copy runs
  // or when the opened file cannot be read (that is reported at once).
  bool StartSaveCopy(const std::wstring& target);
  // The Save As command: asks for a name and starts the copy (StartSaveCopy); while a copy runs
  // it says so instead.
  void OnFileSaveAs();
  // The copy that StartSaveCopy runs (tests watch it).
  platform::BackgroundTask& SaveCopyTask() const { return *m_saveCopy; }

  // The picture of the frame for the thumbnail window, taken when its activation changes. A frame
  // that is hidden or smaller than its minimum size (a window the MDI area folded away) keeps
  // the picture it had; false then.
  bool TakeSnapshot();
  const QImage& Snapshot() const { return m_snapshot; }
  // Brings the frame's window to the front of the main window's MDI area.
  void ActivateFrame();
  // Closes the frame's window later, from the event loop (its document closes with it).
  void PostClose();

  // The window goes on with `fresh`, a new opening of its file (one that grew): the panes are made
  // anew over it, with the view layout as it is now, the curve pane's share and the grid's
  // position kept. While a modal window over a pane or the grid's long work runs, the swap waits
  // until they have ended.
  void ReplaceDocument(std::unique_ptr<CKetrinDoc> fresh);
  // A document handed to ReplaceDocument and not swapped in yet.
  bool SwapPending() const { return m_pendingDoc != nullptr; }

  // Whether the file as it is on disk allows a Data Refresh, or a switch to a neighbouring
  // channel (its head read afresh; see HeadAllowsRefresh, HeadAllowsChannelSwitch).
  bool AllowsRefresh() const;
  bool AllowsChannelSwitch() const;
  // Data Refresh: when the database holds more detail data of the file's test, hands a download
  // task to the downloader; otherwise says that there is nothing new. It runs on a thread of its
  // own (refresh_run.h) while the status bar's busy bar names the server it waits for; its Cancel
  // (or Esc) stops it, saying so, as long as it has not begun to hand its task over, and the
  // window can be closed meanwhile. The outcome is shown when it has ended. While a refresh or
  // channel switch runs, another one is not started: the status bar says that it still waits.
  void OnDataRefresh();
  // Previous (-1) or Next (+1) Channel: hands a download task for the neighbouring channel's most
  // recent test to the downloader and closes the frame, on a thread of its own as Data Refresh.
  // True when it was started.
  bool ChangeChlForReFresh(int step);
  // A Data Refresh or channel switch runs.
  bool RefreshRunning() const { return m_refreshRun != nullptr; }
  // What the last Data Refresh came to (once it ended), and the library binding (tests look at
  // them; the binding only while no refresh runs).
  const refresh::RefreshOutcome& LastRefresh() const { return m_lastRefresh; }
  const refresh::CRefreshLink& RefreshLink() const { return *m_link; }

  // The share (percent) the curve pane takes of width mainWidth, rounded.
  int CurveShare(int mainWidth) const;
  // The curve pane's width for a share of the main window's width (1 for share 0).
  static int CurveWidthFor(int share, int mainWidth);

  // The smallest size a test window takes, so that tiled windows still show curves and grid.
  static constexpr int kMinimumWidth = 320;
  static constexpr int kMinimumHeight = 200;

protected:
  // The curve pane keeps its share of the frame's width when the frame is resized.
  void resizeEvent(QResizeEvent* event) override;
  // The document's layout, with the curve pane's groups, goes to the layout table as the window
  // closes (CKetrinDoc::HandLayoutToTable), before whatever the close makes way for opens.
  void closeEvent(QCloseEvent* event) override;

private:
  // The rows the grid shows at its top and has selected.
  struct GridPosition {
    int firstRow = 0;
    int currentRow = -1;
  };
  // The three panes over the document: the curve pane `left` wide of `width`, the bar below a
  // top row of `height` less its reserve.
  void BuildPanes(int left, int width, int height);
  // A pane found records of the file gone (cut short while open): the main frame says so and
  // loads the file again, once for the panes of one document, from the event loop.
  void NoticeFileCutShort();
  bool SwapInPendingDocument();
  GridPosition GridPositionNow() const;
  void RestoreGridPosition(const GridPosition& position);
  void MoveSplitter(bool left);
  // The curve pane's share of the frame's width as the panes are now.
  void RememberCurveShare();
  refresh::RefreshSource RefreshSourceOf() const;
  // The opened file for a copy to target; null (after logging, with `reason` in words) when it
  // cannot be read.
  std::unique_ptr<platform::File> OpenForCopy(const std::wstring& target,
                                              std::wstring* reason) const;
  // `folder`: the download folder (GBK) that the task's file name was made from.
  void ShowDownloadFailure(refresh::DownloadResult result, const std::string& taskPath,
                           const std::string& folder, const refresh::RefreshSettings& s);
  // Starts `run` (made by `start` over the frame's binding) with the busy bar; false when one runs.
  bool StartRefreshRun(
      const refresh::RefreshSettings& settings,
      const std::function<std::shared_ptr<refresh::RefreshRun>(
          const refresh::RefreshSource&, std::shared_ptr<refresh::CRefreshLink>)>& start);
  // The busy bar's Cancel: stops the run and gives its binding up.
  void StopRefreshRun();
  // Looks whether the run has ended, and shows its outcome when it has.
  void PollRefreshRun();
  void EndRefreshEntry();
  void ShowRefreshOutcome(const refresh::RefreshOutcome& out);
  void ShowSwitchOutcome(const refresh::SwitchOutcome& out);

  std::unique_ptr<CKetrinDoc> m_doc;
  std::unique_ptr<CKetrinDoc> m_pendingDoc;  // see ReplaceDocument
  std::unique_ptr<CGraphViewDocument> m_graphDoc;
  bool m_cutShortTold = false;  // of the panes built last
  std::unique_ptr<CScopeDocument> m_scopeDoc;
  CJqSplitterWnd_H* m_outer = nullptr;
  CJqSplitterWnd* m_inner = nullptr;
  curveview::CJqGraphView* m_curve = nullptr;
  gridview::CGridView* m_grid = nullptr;
  curveview::CScopeView* m_scope = nullptr;
  QImage m_snapshot;
  double m_curveShare = 0.5;  // the curve pane's width / the frame's width
  // The library binding; shared with the refresh that runs, and given up to it when it is stopped.
  std::shared_ptr<refresh::CRefreshLink> m_link;
  refresh::RefreshOutcome m_lastRefresh;
  refresh::RefreshSettings m_runSettings;   // of the run (its downloader's name, for a failure)
  std::shared_ptr<refresh::RefreshRun> m_refreshRun;  // null while none runs
  std::string m_runServer;                  // the server the run waits for (for its texts)
  QTimer* m_refreshPoll = nullptr;          // looks at the run while it goes on
  QPointer<platform::StatusProgress> m_refreshProgress;  // the status bar that shows it
  int m_refreshEntry = 0;                   // its entry there; 0 while none is shown
  std::unique_ptr<platform::BackgroundTask> m_saveCopy;  // Save As; stopped first on destruction
};

// The refresh settings of the program: the database server and the client login (group
// "DataRefresh" of the per-user settings: DBServer, empty for this machine, DBUser, DBPassword,
// DBName, DBPort, with the test system's defaults), the downloader ("Dastrel" in the program folder
// unless set), the task files' folder (the program's data folder) and the download pattern of the
// configuration.
refresh::RefreshSettings LoadRefreshSettings();
