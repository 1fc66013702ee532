// CMainFrame: the program's main window. It holds the MDI area with one child frame per opened
// test-data file, the menus and five toolbars in the current language, the status bar, the
// recent-file list, and the entry points by which files arrive: the Open command, the recent
// files, drag and drop, the command line and the frames of a second start or a sibling program.
//
// Opening runs the document's build on a worker (CKetrinDoc::BeginOpen) while the status bar's
// progress (platform::StatusProgress, which the grids' long work shares) shows a bar with the
// file's name, busy until the index build tells how far it is and then filling with it; the child frame is made only when the file opened, so a file that does not open
// leaves its message and no empty window. User-interface thread only, except PostMessageText.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/qt/queue_handoff.h"
#include "program/shell/handover_frame.h"
#include "program/shell/ketrin_app.h"

class QMdiArea;
class QTimer;
class QMdiSubWindow;
class QLabel;
class QToolBar;
class QAction;
class QMenu;
class CChildFrame;
class CKetrinDoc;
class CThumbnailFrame;
class CContrastChildFrame;
struct OpenDamage;
namespace platform {
class StatusProgress;
}

// Command ids of the menus and toolbars.
enum ShellCommand : int {
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_PREVIEW = 57609,
  ID_EDIT_COPY = 57634,
  ID_EDIT_CUT = 57635,
  ID_EDIT_PASTE = 57637,
  ID_EDIT_UNDO = 57643,
  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,
  // The window list's keys (Ctrl+F6 and Ctrl+Shift+F6) and its entries (the first, then one
  // command for each window after it).
  ID_NEXT_WINDOW = 57682,
  ID_PREV_WINDOW = 57683,
  ID_WINDOW_FIRST = 65280,
  ID_MARK_DCIR_KEY = 32864,
  ID_FILE_MRU_FIRST = 57616,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE = 57651,
  ID_VIEW_TOOLBAR = 59392,
  ID_PLACEHOLDER = 32793,
  ID_CURVE_CONTRAST = 32772,
  ID_DATA_SPLIT_PANE = 32794,
  ID_SPLITTER_LEFT = 32822,
  ID_SPLITTER_RIGHT = 32823,
  ID_FILE_SAVE_AS = 32825,
  ID_LANGUAGE_ENGLISH = 32829,
  ID_LANGUAGE_CHINESE = 32830,
  ID_THUMBNAIL = 32862,
  ID_SEARCH_LINE = 32878,
  ID_JUMP_BEGIN = 32894,
  ID_JUMP_BEGIN_KEY = 32889,
  ID_JUMP_END = 32895,
  ID_JUMP_END_KEY = 32891,
  ID_RESET_CURVE = 32904,
  ID_RESET_CURVE_KEY = 32893,
  ID_USER_MANUAL = 32901,
  ID_DATA_FILTER = 32995,
  ID_EXPORT = 33333,
  ID_DCIR = 33334,
  ID_DATA_REFRESH = 33335,
  ID_PREV_CHANNEL = 32856,
  ID_NEXT_CHANNEL = 32857,
};

// The value scale of a record format: 1 for the codes 19, 129 and 130; else by the value's size.
double GetValueScale(int formatCode, float value);

// The two-language tool tip of a toolbar command; empty for a command without one.
std::wstring ToolTipText(int command, int language);

// The window system's own texts in the interface language (0 Chinese, 1 English): the buttons of
// the program's message boxes, and Qt's own dialogs (file, print, page setup, print preview,
// standard buttons) through Qt's Chinese translation; a missing translation file is logged and
// leaves Qt's English. At start and at every language switch.
void ApplyWindowSystemLanguage(int language);

class CMainFrame : public QMainWindow, public IShellFrame {
public:
  // Brings the toolbar's buttons and their tips up to what the active window's commands can do
  // now (done after every command and every kCommandStateMs milliseconds besides).
  void RefreshCommandStates() { UpdateToolTips(); }
  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  void SetTitleText(const std::wstring& title);

  // Opens the file in a new child frame, or activates the child that shows it (which reads the
  // file again when another one has taken its name since). False when the opening could not
  // start.
  bool OpenDocument(const std::wstring& path) override;
  bool HoldsDocuments() const override;
  // Test windows open now and files still opening.
  std::vector<CChildFrame*> ChildFrames() const;
  CChildFrame* ActiveChildFrame() const;
  // The comparison window when it is the active child window, else null.
  CContrastChildFrame* ActiveContrastFrame() const;
  int OpeningCount() const { return static_cast<int>(m_opening.size()); }
  void UnregisterChildFrame(CChildFrame* child);
  QSize ClientSize() const;

  // Runs a menu, toolbar or accelerator command: the frame's own, or else the active test
  // window's view's (the pane holding the focus, else the grid; the curve tools the curve pane's).
  void OnCommand(int command);
  // Tests see every command that reaches the frame.
  void SetCommandObserver(std::function<void(int)> observer)
  {
    m_commandObserver = std::move(observer);
  }
  // The thumbnail window (created, or brought to the front).
  void OnThumbnail();
  CThumbnailFrame* ThumbnailFrame() const;
  // Command 32772: the comparison window made or brought forward (and the active test's file
  // handed to it), or, while its menu item is checked, put behind the next window or closed.
  void OnCurveContrast();
  CContrastChildFrame* ContrastFrame() const;
  // The data filter on the active test's file (a filtered copy is refused).
  void OnDataFilter();
  // The language switch (0 Chinese, 1 English).
  void ApplyLanguage(int language);
  void EnableDataButtons(bool enable);

  // A frame of a second start or a sibling program: true when it is taken (it is then handled
  // once the sender has its answer). A second start's frame (kinds 1 and 9524) first brings the
  // window forward: restored when minimised (to its maximised size when it was maximised), shown
  // and made the active window.
  bool AcceptFrame(const handover::Frame& frame);
  // True from the closing of the window on (the program is ending): it takes no more frames.
  bool Closing() const { return m_closing; }
  void BringForward();
  void OnCopyData(uint32_t kind, const std::wstring& text);
  // The items of a second start or a sibling program: every file opens in a test window of its
  // own (the window of a file that grew reloads it in place); a caller-window item ("hwnd=N",
  // wherever it stands) becomes the notify window; "-Lang X" switches the language first.
  void OnKetrinCmdLine(const std::vector<std::wstring>& items);

  // Message boxes (tests replace the sink to see them without a modal loop).
  using MessageSink = std::function<void(const std::wstring& text, const std::wstring& caption)>;
  void SetMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }
  void ShowMessage(const std::wstring& text, const std::wstring& caption) override;
  // Any thread: shows the text in a message box on the user-interface thread.
  void PostMessageText(const std::wstring& text) override;
  // The file of a test window was cut short while it was open (its grid could not read records
  // it showed): says so, naming the file, and reloads the window over the file as it is now; a
  // file that no longer opens closes the window (after the reason is shown), writing nothing.
  void OnFileCutShort(CChildFrame& child);

  // The recent-file list, newest first (at most 10).
  std::vector<std::wstring> RecentFiles() const;
  void AddRecentFile(const std::wstring& path);
  // The entry leaves the list (and the menu).
  void RemoveRecentFile(const std::wstring& path);

  // A message in the status bar over its usual text until it is cleared (empty text clears).
  void ShowStatusMessage(const std::wstring& text);
  QString StatusMessage() const;

  // Widgets that tests look at.
  QToolBar* ToolBar(int index) const { return m_bars[index]; }
  QString StatusText() const;
  platform::StatusProgress* Progress() const { return m_progress; }
  // How often the bar of a file that opens is brought up to date (a test shortens it to see a
  // quick build part of the way).
  void SetOpeningProgressPeriod(int ms);

protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  struct Opening;
  void BuildMenus();
  void StoreRecentFiles(const std::vector<std::wstring>& files);
  void BuildToolBars();
  void BindAccelerators();
  bool RouteToActiveView(int command);
  // F6 and Shift+F6: the keyboard focus goes to the next (step 1) or previous (-1) pane of the
  // active child window, round.
  void FocusNextPane(int step);
  // The window list's entry `index` (in the order the windows were opened) comes to the front,
  // restored when it was minimised.
  void ActivateWindowAt(int index);
  void AddWindowList(QMenu* menu);
  // The widest a file's name shows in the recent-file list and the window list, in pixels.
  int MenuNameWidth() const;
  // Why a button's command cannot run now (0: it can; see the tips of main_frame.cpp).
  int WhyUnavailable(int command) const;
  void UpdateToolTips();
  void UpdateLanguageButtons();
  void UpdateStatus();
  // The bar of the opening shown moves with its index build (m_openingTimer's ticks).
  void ShowOpeningProgress();
  // The opening the bar shows: the newest that has not ended (while some do not show yet).
  const CKetrinDoc& ShownOpening() const;
  void SetCommand(QAction* action, int command);
  QAction* AddCommand(QMenu* menu, int command, const wchar_t* zh, const wchar_t* en);
  // An opening ended: its window, and those of the files asked for after it that opened already,
  // are shown in the order the files were asked for.
  void OnOpened(CKetrinDoc* doc, int result);
  // Whether a file asked for (no reload) still opens.
  bool StillOpeningNew() const;
  // Whether `doc` reloads the file of a test window that has closed since.
  bool ReloadOfClosedWindow(const CKetrinDoc& doc) const;
  void ShowOpened(CKetrinDoc* doc, int result);
  void OnFileOpen();
  void RelayToActive(unsigned message);
  // The last active test window takes its picture (when it is laid out); the thumbnails repaint.
  void SnapshotLastActive();
  // The title, naming the active test's file after the program's title while its window is
  // restored; a maximized window's name is added by the area itself.
  void UpdateFrameTitle();
  void RepaintThumbnails();
  // A handed-over file whose window shows it with a shorter record region than its head now
  // names: the window reloads it in place (ReloadInPlace). False when the file is not such a one.
  bool ReloadWhenGrown(const std::wstring& file);
  // Opens the window's file anew on the worker, as an opening does; the window then goes on with
  // the new document (CChildFrame::ReplaceDocument). A failed reload leaves the window as it was
  // and says why.
  // `damageTold`: the user was told already why the file changed; a damaged file is not said again.
  void ReloadInPlace(CChildFrame& child, bool damageTold = false);
  // Opens the file on the worker; reloadOf: the window the new document goes into (null: a new
  // window of its own).
  void StartOpening(const std::wstring& path, CChildFrame* reloadOf, bool damageTold = false);
  // The warning that a file opened damaged, naming it.
  void ShowDamage(const OpenDamage& damage, const std::wstring& path);
  // A file whose head qualifies (HeadQualifiesForReload) and whose window is open: the window is
  // closed, so that a download can take the file's name.
  void CloseForDownload(const std::wstring& file);
  // The hand-over of one item: a grown file reloads, any other opens or is activated.
  void OnHandedFile(const std::wstring& file);
  // The hand-over of two or three items: the file (first) closed when it qualifies and opened,
  // the caller window (second, "hwnd=N") kept as the window to notify.
  void OnHandedDownload(const std::wstring& file, const std::wstring& caller);
  // The open test window of a handed file that exists (its temporary download name stands for
  // its final name), under that name or another name of the file. Null when there is none.
  CChildFrame* OpenChildOfHandedFile(const std::wstring& file) const;
  QMdiSubWindow* SubWindowOf(const std::wstring& path) const;
  // The window that shows the file the path names now, under whatever name it opened it.
  QMdiSubWindow* SubWindowOfFile(const std::wstring& path) const;
  // The window whose name leads, through links, to where the path leads (a name whose file was
  // replaced since the window opened it, asked for through a link).
  QMdiSubWindow* SubWindowOfPlace(const std::wstring& path) const;
  QMdiSubWindow* ActiveSubWindow() const;
  QMdiSubWindow* MakeContrastFrame();

  QMdiArea* m_mdi = nullptr;
  QLabel* m_status = nullptr;
  platform::StatusProgress* m_progress = nullptr;
  int m_openingEntry = 0;  // the bar's entry while files open (0: none)
  QTimer* m_openingTimer = nullptr;  // runs while files open
  QMenu* m_recentMenu = nullptr;
  QToolBar* m_bars[5] = {};
  std::map<int, QAction*> m_dataButtons;  // command -> button of EnableDataButtons
  // Runs what workers post to this frame (opened files, message texts); declared before the
  // openings, whose workers post to it, so that it outlives them.
  platform::CallReceiver m_workerCalls;
  std::vector<std::unique_ptr<CKetrinDoc>> m_opening;
  std::map<const CKetrinDoc*, QPointer<CChildFrame>> m_reloads;  // openings that are reloads
  std::set<const CKetrinDoc*> m_damageTold;  // reloads whose damage the user was told already
  // A window whose file was asked for after files that still open: it comes in front once they
  // have shown.
  QPointer<QMdiSubWindow> m_frontWhenOpened;
  std::map<const CKetrinDoc*, int> m_openedResults;  // openings ended, their windows not shown yet
  std::wstring m_title;
  bool m_contrastChecked = false;
  bool m_closing = false;
  bool m_settingsFailureTold = false;  // the user knows the settings file takes no writes
  int m_pendingFrames = 0;  // frames taken, their handling still to come
  MessageSink m_messageSink;
  std::function<void(int)> m_commandObserver;
  QPointer<CThumbnailFrame> m_thumbnail;
  QPointer<CContrastChildFrame> m_contrast;
  QPointer<CChildFrame> m_lastActive;  // the test window last activated
  std::set<std::wstring> m_refreshWhenOpened;  // files to refresh from the database once opened
};
