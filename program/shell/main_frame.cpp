#include "program/shell/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <optional>

#include "common/qdr_codes.h"
#include "platform/base/codepage.h"
#include "platform/base/fs.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/qt/plain_tip.h"
#include "platform/qt/printing.h"
#include "platform/qt/qt_path.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/status_progress.h"
#include "platform/qt/window.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/data/data_cache.h"
#include "program/data/record_file.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_left_view.h"
#include "program/comparisonview/contrast_panes.h"
#include "program/curveview/graph_view.h"
#include "program/curveview/scope_view.h"
#include "program/gridview/grid_view.h"
#include "program/reports/report_output.h"
#include "program/shell/child_frame.h"
#include "program/shell/dialogs/about_dlg.h"
#include "program/shell/dialogs/data_filter_dlg.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/ketrin_doc.h"
#include "program/shell/modal_windows.h"
#include "program/shell/open_failure_text.h"
#include "program/shell/program_settings.h"
#include "program/shell/shell_log.h"
#include "program/shell/thumbnail_frame.h"
#include "program/shell/toolbar_icons.h"

namespace {

constexpr int kRecentCount = 10;
// How often the bar of an opening file is moved on.
constexpr int kOpeningProgressMs = 100;
constexpr const char* kRecentGroup = "Recent File List";
constexpr int kLanguageEnglish = 1;
// The kinds of active child window the application keeps.
constexpr int kActiveKindNone = 0;
constexpr int kActiveKindTest = 1;
constexpr int kActiveKindContrast = 2;
// The grid's fold toggles on the toolbar.
constexpr int kToggleCycleLevel = gridview::Id(gridview::GridCommand::kToggleCycleLevel);
constexpr int kToggleStepLevel = gridview::Id(gridview::GridCommand::kToggleStepLevel);
constexpr int kToggleRecordLevel = gridview::Id(gridview::GridCommand::kToggleRecordLevel);

struct TipRow {
  int command;
  const wchar_t* en;
  const wchar_t* zh;
};

constexpr TipRow kTips[] = {
    {kCmdToolHand, L"Hand Tool", L"手型工具"},
    {kCmdToolArrow, L"Arrow Tool", L"箭头工具"},
    {kCmdToolZoomIn, L"Zoom In Tool", L"放大工具"},
    {kCmdToolFlex, L"Flex Tool", L"伸缩工具"},
    {kCmdToolReset, L"Reset", L"图形恢复"},
    {kCmdToolCopy, L"Copy", L"图形复制"},
    {kCmdToolUndo, L"Undo", L"撤销"},
    {kCmdToolRedo, L"Redo", L"恢复"},
    {ID_CURVE_CONTRAST, L"Curve Contrast Pane", L"曲线对比面板"},
    {ID_DATA_SPLIT_PANE, L"Data Split Pane", L"数据分段查看"},
    {ID_DATA_FILTER, L"Data Filter", L"数据过滤"},
    {ID_FILE_OPEN, L"Open QDR File", L"打开文件"},
    {ID_FILE_SAVE_AS, L"Save As", L"文件另存"},
    {ID_FILE_PRINT_SETUP, L"Print Setting", L"打印设置"},
    {ID_APP_ABOUT, L"About", L"关于KETRIN"},
    {ID_SPLITTER_LEFT, L"Splitter Move Left", L"分割条左移"},
    {ID_SPLITTER_RIGHT, L"Splitter Move Right", L"分割条右移"},
    {ID_LANGUAGE_ENGLISH, L"English", L"英文"},
    {ID_LANGUAGE_CHINESE, L"Chinese", L"中文"},
    {kToggleCycleLevel, L"Cycle Expand/Pucker", L"循环层 展开/折叠"},
    {kToggleStepLevel, L"Step Expand/Pucker", L"工步层 展开/折叠"},
    {kToggleRecordLevel, L"Record-layer folding/Expanding", L"记录层 展开/折叠"},
    {ID_PREV_CHANNEL, L"Previous Channel", L"上一个通道"},
    {ID_NEXT_CHANNEL, L"Next Channel", L"下一个通道"},
    {ID_EXPORT, L"Export", L"导出"},
    {ID_DCIR, L"DCIR", L"DCIR"},
    {ID_DATA_REFRESH, L"Data Refresh", L"数据刷新"},
    {ID_SEARCH_LINE, L"Data Search", L"数据搜索"},
    {ID_JUMP_BEGIN, L"Jump Begin", L"跳转首行"},
    {ID_JUMP_END, L"Jump End", L"跳转最末尾"},
};

// Toolbar buttons: {command, image}; command 0 is a separator.
struct Button {
  int command;
  int image;
};
const std::vector<std::vector<Button>> kBars = {
    {{kCmdToolHand, 1},
     {kCmdToolArrow, 2},
     {kCmdToolZoomIn, 3},
     {kCmdToolFlex, 4},
     {0, 0},
     {kCmdToolReset, 5},
     {kCmdToolCopy, 6},
     {kCmdToolUndo, 23},
     {kCmdToolRedo, 24},
     {0, 0},
     {ID_CURVE_CONTRAST, 7},
     {ID_PLACEHOLDER, 21}},
    {{ID_FILE_OPEN, 8},
     {ID_FILE_SAVE_AS, 9},
     {ID_FILE_PRINT_SETUP, 10},
     {ID_APP_ABOUT, 11},
     {0, 0},
     {ID_SPLITTER_LEFT, 13},
     {ID_SPLITTER_RIGHT, 12},
     {0, 0},
     {ID_LANGUAGE_ENGLISH, 15},
     {ID_LANGUAGE_CHINESE, 14},
     {ID_PREV_CHANNEL, 19},
     {ID_NEXT_CHANNEL, 20}},
    {{kToggleCycleLevel, 16}, {kToggleStepLevel, 17}, {kToggleRecordLevel, 22}},
    {{ID_EXPORT, 25}, {0, 0}, {ID_DCIR, 26}, {0, 0}, {ID_DATA_REFRESH, 27}},
    {{ID_SEARCH_LINE, 28}, {ID_JUMP_BEGIN, 29}, {ID_JUMP_END, 30}},
};

// The commands the data buttons get back from EnableDataButtons(true): {bar, button, command}.
struct DataButton {
  int bar;
  int button;
  int command;
};
constexpr DataButton kDataButtons[] = {{4, 0, ID_SEARCH_LINE},   {4, 1, ID_JUMP_BEGIN},
                                       {4, 2, ID_JUMP_END},      {3, 4, ID_DATA_REFRESH},
                                       {1, 10, ID_PREV_CHANNEL}, {1, 11, ID_NEXT_CHANNEL},
                                       {0, 11, ID_DATA_FILTER}};

// The accelerators of the main window: every one a menu shows, bound whatever the language.
struct Accelerator {
  const char* keys;
  int command;
};
// The frame's key table, then Save As (its menu item shows Ctrl+S), the window list's keys,
// Ctrl+F4, which closes the active window as the windows' own system menu does, and F1 for the
// operating manual.
constexpr Accelerator kAccelerators[] = {
    {"Ctrl+C", ID_EDIT_COPY},           {"Ctrl+Ins", ID_EDIT_COPY},
    {"Ctrl+X", ID_EDIT_CUT},            {"Shift+Del", ID_EDIT_CUT},
    {"Ctrl+V", ID_EDIT_PASTE},          {"Shift+Ins", ID_EDIT_PASTE},
    {"Ctrl+Z", ID_EDIT_UNDO},           {"Alt+Backspace", ID_EDIT_UNDO},
    {"Ctrl+O", ID_FILE_OPEN},           {"Ctrl+P", ID_FILE_PRINT},
    {"Ctrl+D", ID_MARK_DCIR_KEY},       {"F6", ID_NEXT_PANE},
    {"Shift+F6", ID_PREV_PANE},         {"Ctrl+Home", ID_JUMP_BEGIN_KEY},
    {"Ctrl+F", ID_SEARCH_LINE},         {"Ctrl+End", ID_JUMP_END_KEY},
    {"Ctrl+R", ID_RESET_CURVE_KEY},     {"Ctrl+S", ID_FILE_SAVE_AS},
    {"Ctrl+F6", ID_NEXT_WINDOW},        {"Ctrl+Shift+F6", ID_PREV_WINDOW},
    {"Ctrl+F4", ID_FILE_CLOSE},         {"F1", ID_USER_MANUAL},
};

// What Copy is in each pane: the grid copies its marked columns or rows, the curve pane the graph.
constexpr unsigned kGridCopyCommand = gridview::Id(gridview::GridCommand::kCopyKey);
constexpr unsigned kCurveCopyCommand = kCmdToolCopy;

// Commands of parts of the program not built yet: their buttons and menu items stay disabled and
// say so (none at present).
constexpr std::array<int, 0> kNotYetAvailable{};

bool IsNotYetAvailable(int command)
{
  return std::find(kNotYetAvailable.begin(), kNotYetAvailable.end(), command) !=
         kNotYetAvailable.end();
}

// Commands of a test window: while none is active they have nothing to act on.
constexpr int kTestWindowCommands[] = {
    kCmdToolHand,      kCmdToolArrow,     kCmdToolZoomIn,   kCmdToolFlex,       kCmdToolReset,
    kCmdToolUndo,      kCmdToolRedo,      kCmdToolCopy,     ID_FILE_SAVE_AS,    ID_SPLITTER_LEFT,
    ID_SPLITTER_RIGHT, kToggleCycleLevel, kToggleStepLevel, kToggleRecordLevel, ID_PREV_CHANNEL,
    ID_NEXT_CHANNEL,   ID_DATA_REFRESH,   ID_SEARCH_LINE,   ID_JUMP_BEGIN,      ID_JUMP_END,
    ID_DCIR,           ID_EXPORT,         ID_FILE_PRINT,    ID_FILE_PRINT_PREVIEW, ID_RESET_CURVE,
    ID_EDIT_UNDO,      ID_NEXT_PANE,      ID_PREV_PANE,     ID_EDIT_COPY,       ID_MARK_DCIR_KEY};

bool NeedsTestWindow(int command)
{
  return std::find(std::begin(kTestWindowCommands), std::end(kTestWindowCommands), command) !=
         std::end(kTestWindowCommands);
}

// The names of the commands that have keys but no toolbar button (for the status bar's note when
// such a key has nothing to act on).
constexpr TipRow kKeyCommandNames[] = {
    {ID_EDIT_UNDO, L"Undo", L"撤销"},
    {ID_NEXT_PANE, L"Next Pane", L"下一窗格"},
    {ID_PREV_PANE, L"Previous Pane", L"上一窗格"},
    {ID_FILE_PRINT, L"Print", L"打印"},
    {ID_FILE_PRINT_PREVIEW, L"Print Preview", L"打印预览"},
    {ID_RESET_CURVE, L"Reset Curve", L"曲线恢复"},
    {ID_EDIT_COPY, L"Copy", L"复制"},
    {ID_MARK_DCIR_KEY, L"Marking DCIR", L"标记为DCIR"},
};

std::wstring KeyCommandName(int command, int language)
{
  for (const TipRow& row : kKeyCommandNames)
    if (row.command == command)
      return language == kLanguageEnglish ? row.en : row.zh;
  return std::wstring();
}

// The accelerators that stand for a menu command: they can run when it can.
int MenuCommandOf(int command)
{
  switch (command) {
    case ID_JUMP_BEGIN_KEY: return ID_JUMP_BEGIN;
    case ID_JUMP_END_KEY: return ID_JUMP_END;
    case ID_RESET_CURVE_KEY: return ID_RESET_CURVE;
    default: return command;
  }
}

// Why a command cannot run now, as the note after its tip; none when it can.
enum class Unavailable {
  kNo,
  kPlaceholder,
  kNotYet,
  kNoTestWindow,
  kNoRefresh,
  kNoSwitch,
  kNothingToUndo,
  kNothingToRedo
};

// How often the toolbar follows what the active window's commands can do now (the undo and redo
// of its curve pane's zoom history), as a frame's buttons follow it while the program is idle.
constexpr int kCommandStateMs = 200;

// The tip of a button or menu item: the command's own, the placeholder's, or the command's with
// the note why it cannot run now.
std::wstring CommandTip(int command, Unavailable why, int language, const std::wstring& name = {})
{
  const bool english = language == kLanguageEnglish;
  if (why == Unavailable::kPlaceholder)
    return english ? L"Not enabled" : L"未启用";
  std::wstring tip = ToolTipText(command, language);
  if (tip.empty())
    tip = name;
  switch (why) {
    case Unavailable::kNotYet: tip += english ? L" (not available yet)" : L" (暂不可用)"; break;
    case Unavailable::kNoTestWindow:
      tip += english ? L" (no test window active)" : L" (没有活动的测试窗口)";
      break;
    case Unavailable::kNoRefresh:
      tip += english ? L" (this file cannot be refreshed from the database)"
                     : L" (此文件不能从数据库刷新)";
      break;
    case Unavailable::kNoSwitch:
      tip += english ? L" (this file cannot switch to another channel)" : L" (此文件不能切换通道)";
      break;
    case Unavailable::kNothingToUndo:
      tip += english ? L" (no zoom to undo)" : L" (没有可撤销的缩放)";
      break;
    case Unavailable::kNothingToRedo:
      tip += english ? L" (no zoom to redo)" : L" (没有可恢复的缩放)";
      break;
    default: break;
  }
  return tip;
}

// What Cut and Paste say in the status bar: the views show the data of files they never change.
std::wstring ReadOnlyNote(int command, int language)
{
  const bool english = language == kLanguageEnglish;
  if (command == ID_EDIT_CUT)
    return english ? L"Cut: the data is read-only, there is nothing to cut"
                   : L"剪切: 数据只读, 没有可剪切的内容";
  return english ? L"Paste: the data is read-only, nothing can be pasted"
                 : L"粘贴: 数据只读, 不能粘贴";
}

// The curve tools go to the curve pane whatever holds the focus.
constexpr int kFirstCurveTool = kCmdToolHand;
constexpr int kLastCurveTool = kCmdToolCopy;

bool IsCurveTool(int command)
{
  return command >= kFirstCurveTool && command <= kLastCurveTool;
}

// What the comparison window takes as a test window does: the curve tools, the curves' reset
// and printing (its curve menu offers them with their keys).
bool ComparisonTakes(int command)
{
  return IsCurveTool(command) || command == ID_RESET_CURVE || command == ID_FILE_PRINT ||
         command == ID_FILE_PRINT_PREVIEW || command == ID_EDIT_UNDO || command == ID_NEXT_PANE ||
         command == ID_PREV_PANE || command == ID_EDIT_COPY;
}

// A menu item's text without its mnemonic marks and its key column.
std::wstring PlainMenuText(const QString& text)
{
  QString plain = text.section(QLatin1Char('\t'), 0, 0);
  plain.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
  plain.remove(QLatin1Char('&'));
  return plain.trimmed().toStdWString();
}

// Ctrl+F4 closes the active window through the frame's key table, whatever keys the platform's
// key scheme gives the windows' own Close (under X11 Ctrl+W alone): a window keeps no Ctrl+F4 of
// its own, which would make the key ambiguous, and then it would do nothing.
void LeaveCtrlF4ToTheFrame(QMdiSubWindow& sub)
{
  const QKeySequence key(Qt::CTRL | Qt::Key_F4);
  for (QAction* action : sub.systemMenu() ? sub.systemMenu()->actions() : QList<QAction*>()) {
    QList<QKeySequence> keys = action->shortcuts();
    if (keys.removeAll(key) > 0)
      action->setShortcuts(keys);
  }
}

// The widest a file's name is shown in the recent-file list and the window list: the main
// window's width times this share, but never less than the least below.
constexpr int kMenuNameShareNumerator = 3;
constexpr int kMenuNameShareDenominator = 4;
constexpr int kMenuNameLeastWidth = 400;

// A file's name as an entry of the recent-file list or the window list shows it: a name too long
// for the menu is cut in its middle, so that the menu stays within the main window and the name's
// end (the extension with it) still shows. The whole name goes into the entry's tip.
QString MenuEntryName(QAction& entry, const QString& name, const QMenu& menu, int width)
{
  entry.setToolTip(platform::PlainTip(name));
  entry.setStatusTip(name);
  return menu.fontMetrics().elidedText(name, Qt::ElideMiddle, width);
}

// Cascading keeps each window's preferred size, which for a test window is a sliver; the
// cascaded windows take this share of the area instead.
constexpr int kCascadeShareNumerator = 3;
constexpr int kCascadeShareDenominator = 4;

// The cascade lays the windows out in their stacking order, the one furthest back at the top
// left and each window above it one title bar further down and right, so that every title bar
// shows and the window in front (the active one) keeps the place at the end of the cascade. A
// window that would reach past the area starts the cascade again at the top left.
void CascadeAtWorkingSize(QMdiArea& area)
{
  area.cascadeSubWindows();  // restores a maximised window
  const QSize client = area.viewport()->size();
  const QSize share(client.width() * kCascadeShareNumerator / kCascadeShareDenominator,
                    client.height() * kCascadeShareNumerator / kCascadeShareDenominator);
  QPoint at(0, 0);
  for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::StackingOrder)) {
    if (sub->isHidden() || sub->isMinimized())
      continue;
    const QSize size = share.expandedTo(sub->minimumSizeHint());
    if (at.x() + size.width() > client.width() || at.y() + size.height() > client.height())
      at = QPoint(0, 0);
    sub->setGeometry(QRect(at, size));
    const int step =
        std::max(1, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
    at += QPoint(step, step);
  }
}

int CurrentLanguage()
{
  return CKetrinApp::Instance().Language();
}

// Whether the grid's reads of the document's file found records gone that it held at opening.
bool DocumentLostRecords(const CChildFrame& child)
{
  const CKetrinDoc* doc = child.GetDocument();
  const CDataCache* cache = doc ? doc->m_pDataCache.get() : nullptr;
  if (!cache)
    return false;
  const std::shared_ptr<const RecordFile> file = cache->GetRecordFile();
  return file && file->LostRecords();
}

}  // namespace

double GetValueScale(int formatCode, float value)
{
  if (formatCode == VYK90::kQdrFormat9011 || formatCode == VYK90::kQdrFormat9021 ||
      formatCode == VYK90::kQdrFormat9022)
    return 1.0;
  if (std::isnan(value))
    return 10.0;
  if (value < 10.0f)
    return 10000.0;
  if (value < 100.0f)
    return 1000.0;
  if (value < 1000.0f)
    return 100.0;
  return 10.0;
}

std::wstring ToolTipText(int command, int language)
{
  for (const TipRow& row : kTips) {
    if (row.command == command)
      return Pick(language, row.zh, row.en);
  }
  return std::wstring();
}

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
  m_mdi = new QMdiArea(this);
  setCentralWidget(m_mdi);
  setAcceptDrops(true);
  // The property by which the test system's programs know the station's main window.
  setProperty("TARVOX_VYK_TOP_WND_TYPE", 6);
  // The program's icon, which the windows and dialogs in it take from it.
  setWindowIcon(toolbar_icons::ProgramIcon());
  m_status = new QLabel(this);
  m_status->setTextFormat(Qt::PlainText);  // it names files: a name is never markup
  m_progress = new platform::StatusProgress(this);
  statusBar()->addWidget(m_status, 1);
  statusBar()->addPermanentWidget(m_progress);
  // A message takes the place of the idle text, which comes back once the message is cleared.
  // The status bar hides its widgets for a message only while they are visible, so a message
  // given before the window is shown (a file of the command line opens first) would otherwise
  // be drawn over the idle text.
  connect(statusBar(), &QStatusBar::messageChanged, this,
          [this](const QString& message) { m_status->setVisible(message.isEmpty()); });
  m_openingTimer = new QTimer(this);
  m_openingTimer->setInterval(kOpeningProgressMs);
  connect(m_openingTimer, &QTimer::timeout, this, [this] { ShowOpeningProgress(); });
  auto* commandTimer = new QTimer(this);
  commandTimer->setInterval(kCommandStateMs);
  connect(commandTimer, &QTimer::timeout, this, [this] { UpdateToolTips(); });
  commandTimer->start();
  BuildToolBars();
  BuildMenus();
  BindAccelerators();
  UpdateStatus();
  connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    auto* child = sub ? qobject_cast<QWidget*>(sub->widget()) : nullptr;
    if (sub != nullptr)
      connect(sub, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::UpdateFrameTitle,
              Qt::UniqueConnection);
    UpdateFrameTitle();
    // Both test windows whose activation changed keep a picture for the thumbnail window: the
    // one left behind took it before a new window opened (or the thumbnails came up), while it
    // still showed as the user saw it, or takes it now when no window is active any more; the
    // new one takes it once it is laid out.
    if (sub == nullptr)
      SnapshotLastActive();
    m_lastActive = nullptr;
    if (auto* frame = dynamic_cast<CChildFrame*>(child)) {
      CKetrinApp& app = CKetrinApp::Instance();
      app.SetCurrentFile(frame->GetDocument()->GetPathName());
      app.m_nActiveChildKind = 1;
      QTimer::singleShot(0, frame, [this, frame] {
        if (frame->TakeSnapshot())
          RepaintThumbnails();
      });
      m_lastActive = frame;
      if (m_thumbnail)
        m_thumbnail->OnThumbAdd(frame);
    } else if (m_thumbnail && child == m_thumbnail) {
      m_thumbnail->OnActivate();
    } else if (child != nullptr && child == m_contrast) {
      CKetrinApp::Instance().m_nActiveChildKind = kActiveKindContrast;
    }
    BuildMenus();
    UpdateToolTips();
  });
  CKetrinApp::Instance().m_pMainFrame = this;
}

CMainFrame::~CMainFrame()
{
  // The comparison window goes with the area, after this frame's own members.
  if (m_contrast)
    disconnect(m_contrast, nullptr, this, nullptr);
  m_opening.clear();  // stops and joins the workers of files still opening
  m_reloads.clear();
  m_damageTold.clear();
  m_openedResults.clear();
  m_mdi->closeAllSubWindows();
  if (CKetrinApp::Instance().m_pMainFrame == this)
    CKetrinApp::Instance().m_pMainFrame = nullptr;
}

void CMainFrame::SetTitleText(const std::wstring& title)
{
  m_title = title;
  UpdateFrameTitle();
}

void CMainFrame::UpdateFrameTitle()
{
  QMdiSubWindow* sub = m_mdi->activeSubWindow();
  auto* child = sub ? dynamic_cast<CChildFrame*>(sub->widget()) : nullptr;
  std::wstring title = m_title;
  // A maximized window whose buttons sit in the menu bar has the area add " - [name]" to the
  // title it is given, so it is given the program's title alone: the name shows once.
  const bool areaNamesIt = sub != nullptr && sub->isMaximized() && sub->maximizedButtonsWidget();
  if (child != nullptr && !areaNamesIt && !child->TitleText().empty())
    title += L" - " + child->TitleText();
  if (windowTitle() != Q(title))
    setWindowTitle(Q(title));
}

QSize CMainFrame::ClientSize() const
{
  return m_mdi->viewport()->size();
}

QAction* CMainFrame::AddCommand(QMenu* menu, int command, const wchar_t* zh, const wchar_t* en)
{
  QAction* action = menu->addAction(Q(Pick(CurrentLanguage(), zh, en)));
  SetCommand(action, command);
  if (command == ID_CURVE_CONTRAST) {
    action->setCheckable(true);
    action->setChecked(m_contrastChecked);
  }
  if (command == ID_VIEW_TOOLBAR) {
    action->setCheckable(true);
    action->setChecked(!m_bars[0]->isHidden());
  }
  // A disabled item says why, in its tip and in the status bar while the pointer is on it.
  const auto why = static_cast<Unavailable>(WhyUnavailable(command));
  if (why != Unavailable::kNo) {
    const QString tip =
        Q(CommandTip(command, why, CurrentLanguage(), PlainMenuText(action->text())));
    action->setToolTip(tip);
    action->setStatusTip(tip);
    menu->setToolTipsVisible(true);
  }
  return action;
}

void CMainFrame::SetCommand(QAction* action, int command)
{
  action->setData(command);
  action->setEnabled(WhyUnavailable(command) == 0);
  disconnect(action, &QAction::triggered, nullptr, nullptr);
  connect(action, &QAction::triggered, this, [this, action] {
    const QPointer<CMainFrame> self(this);
    OnCommand(action->data().toInt());
    // What the command left (an undo leaves something to redo) shows at once.
    if (self)
      UpdateToolTips();
  });
}

void CMainFrame::BuildMenus()
{
  const bool child = !ChildFrames().empty();
  const int lang = CurrentLanguage();
  QMenuBar* bar = menuBar();
  // The menus of the last build go with their actions. Later, not at once: a rebuild can run
  // inside the triggered signal of one of their actions (a language switch).
  for (QAction* top : bar->actions()) {
    if (QMenu* menu = top->menu())
      menu->deleteLater();
  }
  bar->clear();
  QMenu* file = bar->addMenu(Q(Pick(lang, L"文件(&F)", L"&File")));
  AddCommand(file, ID_FILE_OPEN, L"打开(&O)...\tCtrl+O", L"&Open ...\tCtrl+O");
  if (child) {
    AddCommand(file, ID_FILE_SAVE_AS, L"另存为(&S)...\tCtrl+S", L"&Save As...\tCtrl+S");
    AddCommand(file, ID_FILE_CLOSE, L"关闭(&C)", L"&Close");
    file->addSeparator();
    AddCommand(file, ID_FILE_PRINT, L"打印(&P)...\tCtrl+P", L"&Print...\tCtrl+P");
    AddCommand(file, ID_FILE_PRINT_PREVIEW, L"打印预览(&V)", L"Print Pre&view");
  }
  AddCommand(file, ID_FILE_PRINT_SETUP, L"打印设置(&R)...", L"P&rint setting...");
  file->addSeparator();
  m_recentMenu = file->addMenu(Q(Pick(lang, L"最近的文件", L"Recent Files")));
  m_recentMenu->setToolTipsVisible(true);
  for (const std::wstring& path : RecentFiles()) {
    QAction* action = m_recentMenu->addAction(QString());
    QString name =
        MenuEntryName(*action, Q(platform::ShownText(path)), *m_recentMenu, MenuNameWidth());
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a name's '&' is no mnemonic mark
    action->setText(name);
    connect(action, &QAction::triggered, this, [this, path] {
      // An entry whose file is gone leaves the list once its box has said so.
      if (!CKetrinApp::Instance().OpenDocumentFile(path))
        RemoveRecentFile(path);
    });
  }
  m_recentMenu->setEnabled(!m_recentMenu->isEmpty());
  file->addSeparator();
  AddCommand(file, ID_APP_EXIT, L"退出(&X)", L"E&xit");

  QMenu* view = bar->addMenu(Q(Pick(lang, L"视图(&V)", L"&View")));
  AddCommand(view, ID_VIEW_TOOLBAR, L"工具栏(&T)", L"&Tools Bar");
  view->addSeparator();
  AddCommand(view, ID_THUMBNAIL, L"缩略图(&P)", L"&Thumbnail View");
  AddCommand(view, ID_CURVE_CONTRAST, L"曲线对比面板(&C)", L"&Curve Compare Panel");
  view->addSeparator();
  if (child) {
    AddCommand(view, ID_SPLITTER_LEFT, L"分割条左移(&L)", L"Splitter Move &Left");
    AddCommand(view, ID_SPLITTER_RIGHT, L"分割条右移(&R)", L"Splitter Move &Right");
    view->addSeparator();
  }
  AddCommand(view, ID_LANGUAGE_ENGLISH, L"English(&E)", L"English(&E)");
  AddCommand(view, ID_LANGUAGE_CHINESE, L"中文(&I)", L"Chinese(&I)");
  if (child) {
    QMenu* window = bar->addMenu(Q(Pick(lang, L"窗口(&W)", L"&Window")));
    AddCommand(window, ID_WINDOW_CASCADE, L"层叠(&C)", L"&Cascade");
    AddCommand(window, ID_WINDOW_TILE, L"平铺(&T)", L"&Tile");
    AddWindowList(window);
  }
  QMenu* help = bar->addMenu(Q(Pick(lang, L"帮助(&H)", L"&Help")));
  AddCommand(help, ID_USER_MANUAL, L"操作说明", L"Operation Menual");
  AddCommand(help, ID_APP_ABOUT, L"关于 KETRIN(&A)...", L"&About KETRIN...");
  if (child) {
    QMenu* other = bar->addMenu(Q(Pick(lang, L"其他(&O)", L"&Other")));
    AddCommand(other, ID_SEARCH_LINE, L"搜索(&F)    Ctrl+F", L"SearchLine(&F)    Ctrl+F");
    AddCommand(other, ID_JUMP_BEGIN, L"跳转首行 Ctrl+Home", L"JumpBegin   Ctrl+Home");
    AddCommand(other, ID_JUMP_END, L"跳转尾行 Ctrl+End", L"JumpEnd      Ctrl+End");
    AddCommand(other, ID_RESET_CURVE, L"曲线恢复 Ctrl+R", L"ResetCurve   Ctrl+R");
  }
}

int CMainFrame::MenuNameWidth() const
{
  return std::max(kMenuNameLeastWidth,
                  width() * kMenuNameShareNumerator / kMenuNameShareDenominator);
}

void CMainFrame::AddWindowList(QMenu* menu)
{
  const QList<QMdiSubWindow*> subs = m_mdi->subWindowList();
  const QMdiSubWindow* active = ActiveSubWindow();
  bool first = true;
  for (qsizetype i = 0; i < subs.size(); ++i) {
    if (subs[i]->isHidden())
      continue;  // closed, its deletion pending
    if (first) {
      menu->addSeparator();
      menu->setToolTipsVisible(true);
    }
    first = false;
    QAction* action = menu->addAction(QString());
    QString title = MenuEntryName(*action, subs[i]->windowTitle(), *menu, MenuNameWidth());
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
    SetCommand(action, ID_WINDOW_FIRST + static_cast<int>(i));
    action->setCheckable(true);
    action->setChecked(subs[i] == active);
  }
}

void CMainFrame::ActivateWindowAt(int index)
{
  const QList<QMdiSubWindow*> subs = m_mdi->subWindowList();
  if (index < 0 || index >= subs.size() || subs[index]->isHidden())
    return;
  // A window chosen from the list while it is minimised comes back to its size.
  if (subs[index]->isMinimized())
    subs[index]->showNormal();
  m_mdi->setActiveSubWindow(subs[index]);
}

void CMainFrame::FocusNextPane(int step)
{
  std::vector<QWidget*> panes;
  if (CContrastChildFrame* contrast = ActiveContrastFrame()) {
    panes = {contrast->LeftView(), contrast->CurveView(), contrast->Table()};
  } else if (CChildFrame* child = ActiveChildFrame()) {
    panes = {child->CurvePane(), child->GridPane(), child->ScopePane()};
  }
  panes.erase(std::remove(panes.begin(), panes.end(), nullptr), panes.end());
  if (panes.empty())
    return;
  const QWidget* focus = QApplication::focusWidget();
  const auto holding = std::find_if(panes.begin(), panes.end(), [focus](const QWidget* pane) {
    return focus != nullptr && (pane == focus || pane->isAncestorOf(focus));
  });
  const int count = static_cast<int>(panes.size());
  // Without a pane holding the focus, F6 goes to the first and Shift+F6 to the last.
  const int at = holding == panes.end() ? (step > 0 ? -1 : 0)
                                        : static_cast<int>(holding - panes.begin());
  panes[static_cast<size_t>(((at + step) % count + count) % count)]->setFocus(
      step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void CMainFrame::BindAccelerators()
{
  for (const Accelerator& key : kAccelerators) {
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(QString::fromLatin1(key.keys)));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(key.command);
    const int command = key.command;
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    addAction(action);
  }
}

void CMainFrame::BuildToolBars()
{
  for (size_t b = 0; b < kBars.size(); ++b) {
    QToolBar* bar = addToolBar(QString("bar%1").arg(b + 1));
    bar->setObjectName(QString("bar%1").arg(b + 1));
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    m_bars[b] = bar;
    for (const Button& button : kBars[b]) {
      if (button.command == 0) {
        bar->addSeparator();
        continue;
      }
      QAction* action = bar->addAction(toolbar_icons::Icon(button.image), QString());
      SetCommand(action, button.command);
    }
  }
  UpdateLanguageButtons();
  UpdateToolTips();
}

void CMainFrame::UpdateToolTips()
{
  const int lang = CurrentLanguage();
  for (QToolBar* bar : m_bars) {
    for (QAction* action : bar->actions()) {
      if (action->isSeparator())
        continue;
      const int command = action->data().toInt();
      const auto why = static_cast<Unavailable>(WhyUnavailable(command));
      const QString tip = Q(CommandTip(command, why, lang));
      action->setText(tip);
      action->setToolTip(tip);
      action->setEnabled(why == Unavailable::kNo);
    }
  }
}

int CMainFrame::WhyUnavailable(int command) const
{
  if (command == ID_PLACEHOLDER)
    return static_cast<int>(Unavailable::kPlaceholder);
  if (IsNotYetAvailable(command))
    return static_cast<int>(Unavailable::kNotYet);
  if (!NeedsTestWindow(command))
    return static_cast<int>(Unavailable::kNo);
  if (ComparisonTakes(command) && ActiveContrastFrame() != nullptr)
    return static_cast<int>(Unavailable::kNo);
  const CChildFrame* child = ActiveChildFrame();
  if (child == nullptr)
    return static_cast<int>(Unavailable::kNoTestWindow);
  if (command == ID_DATA_REFRESH && !child->AllowsRefresh())
    return static_cast<int>(Unavailable::kNoRefresh);
  if ((command == ID_PREV_CHANNEL || command == ID_NEXT_CHANNEL) && !child->AllowsChannelSwitch())
    return static_cast<int>(Unavailable::kNoSwitch);
  if (command == kCmdToolUndo || command == kCmdToolRedo) {
    const curveview::CJqGraphView* pane = child->CurvePane();
    CGraphWnd* wnd = pane != nullptr ? pane->GetGraphWnd() : nullptr;
    if (wnd != nullptr && command == kCmdToolUndo && !wnd->Panel().CanUndo())
      return static_cast<int>(Unavailable::kNothingToUndo);
    if (wnd != nullptr && command == kCmdToolRedo && !wnd->Panel().CanRedo())
      return static_cast<int>(Unavailable::kNothingToRedo);
  }
  return static_cast<int>(Unavailable::kNo);
}

void CMainFrame::UpdateLanguageButtons()
{
  QList<QAction*> buttons = m_bars[1]->actions();
  const bool english = CurrentLanguage() == kLanguageEnglish;
  SetCommand(buttons[8], english ? ID_PLACEHOLDER : ID_LANGUAGE_ENGLISH);
  SetCommand(buttons[9], english ? ID_LANGUAGE_CHINESE : ID_PLACEHOLDER);
}

void CMainFrame::UpdateStatus()
{
  const int lang = CurrentLanguage();
  if (!m_opening.empty()) {
    const std::wstring path = ShownOpening().GetPathName();
    const std::wstring name = platform::ShownText(path.substr(path.find_last_of(L'/') + 1));
    m_status->setText(Q(Pick(lang, L"正在打开 ", L"Opening ") + name + L" ..."));
    if (m_openingEntry == 0)
      m_openingEntry = m_progress->Begin(Q(name));
    m_progress->SetText(m_openingEntry, Q(name));
    ShowOpeningProgress();
    m_openingTimer->start();
  } else {
    m_status->setText(Q(Pick(lang, L"就绪", L"Ready")));
    m_openingTimer->stop();
    m_progress->End(m_openingEntry);
    m_openingEntry = 0;
  }
  m_progress->SetCancelText(Q(Pick(lang, L"取消", L"Cancel")));
}

void CMainFrame::SetOpeningProgressPeriod(int ms)
{
  m_openingTimer->setInterval(ms);
}

const CKetrinDoc& CMainFrame::ShownOpening() const
{
  for (auto doc = m_opening.rbegin(); doc != m_opening.rend(); ++doc) {
    if (m_openedResults.count(doc->get()) == 0)
      return **doc;
  }
  return *m_opening.back();
}

void CMainFrame::ShowOpeningProgress()
{
  if (m_opening.empty() || m_openingEntry == 0)
    return;
  // Busy until the newest opening's build knows the file's length.
  const BuildProgress& progress = ShownOpening().OpenProgress();
  m_progress->Set(m_openingEntry, progress.done.load(std::memory_order_relaxed),
                  progress.total.load(std::memory_order_relaxed));
}

void CMainFrame::ShowStatusMessage(const std::wstring& text)
{
  if (text.empty())
    statusBar()->clearMessage();
  else
    statusBar()->showMessage(Q(text));
}

QString CMainFrame::StatusMessage() const
{
  return statusBar()->currentMessage();
}

QString CMainFrame::StatusText() const
{
  return m_status->text();
}

void CMainFrame::EnableDataButtons(bool enable)
{
  for (const DataButton& entry : kDataButtons) {
    QList<QAction*> actions = m_bars[entry.bar]->actions();
    if (entry.button < actions.size())
      SetCommand(actions[entry.button], enable ? entry.command : ID_PLACEHOLDER);
  }
  UpdateToolTips();
}

std::vector<CChildFrame*> CMainFrame::ChildFrames() const
{
  std::vector<CChildFrame*> frames;
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    if (sub->isHidden())
      continue;  // closed, its deletion pending
    if (auto* frame = dynamic_cast<CChildFrame*>(sub->widget()))
      frames.push_back(frame);
  }
  return frames;
}

QMdiSubWindow* CMainFrame::ActiveSubWindow() const
{
  // While the main window itself is not active the area names no active child: the one in front
  // (the last activated) stands for it.
  QMdiSubWindow* sub = m_mdi->activeSubWindow();
  if (!sub && !m_mdi->subWindowList().isEmpty())
    sub = m_mdi->subWindowList(QMdiArea::StackingOrder).back();
  return sub;
}

CChildFrame* CMainFrame::ActiveChildFrame() const
{
  QMdiSubWindow* sub = ActiveSubWindow();
  return sub ? dynamic_cast<CChildFrame*>(sub->widget()) : nullptr;
}

CContrastChildFrame* CMainFrame::ActiveContrastFrame() const
{
  QMdiSubWindow* sub = ActiveSubWindow();
  return sub != nullptr && m_contrast != nullptr && sub->widget() == m_contrast ? m_contrast
                                                                                : nullptr;
}

void CMainFrame::UnregisterChildFrame(CChildFrame* child)
{
  if (m_thumbnail)
    m_thumbnail->OnThumbRemove(child);
  QTimer::singleShot(0, this, [this] {
    BuildMenus();
    UpdateToolTips();
  });
}

namespace {

// Whether `path` names the file of `stamp` (its device and inode).
bool SameFile(const FileStamp& stamp, const std::wstring& path)
{
  const std::optional<FileStamp> other = StampOf(path);
  return other && other->device == stamp.device && other->inode == stamp.inode;
}

}  // namespace

QMdiSubWindow* CMainFrame::SubWindowOf(const std::wstring& path) const
{
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    auto* frame = dynamic_cast<CChildFrame*>(sub->widget());
    if (frame && !sub->isHidden() && frame->GetDocument()->GetPathName() == path)
      return sub;
  }
  return nullptr;
}

QMdiSubWindow* CMainFrame::SubWindowOfFile(const std::wstring& path) const
{
  const std::optional<FileStamp> now = StampOf(path);
  if (!now)
    return nullptr;
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    auto* frame = dynamic_cast<CChildFrame*>(sub->widget());
    if (frame && !sub->isHidden() && frame->GetDocument()->OpenedFileIs(*now))
      return sub;
  }
  return nullptr;
}

QMdiSubWindow* CMainFrame::SubWindowOfPlace(const std::wstring& path) const
{
  std::error_code fault;
  const std::filesystem::path place =
      std::filesystem::weakly_canonical(shell::FsPath(path), fault);
  if (fault)
    return nullptr;
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    auto* frame = dynamic_cast<CChildFrame*>(sub->widget());
    if (frame == nullptr || sub->isHidden())
      continue;
    const std::filesystem::path own = std::filesystem::weakly_canonical(
        shell::FsPath(frame->GetDocument()->GetPathName()), fault);
    if (!fault && own == place)
      return sub;
  }
  return nullptr;
}

bool CMainFrame::OpenDocument(const std::wstring& path)
{
  // The window of the file under another name (a link to it) is the file's window too, and so
  // is the window of the name a link leads to when another file has replaced that name's.
  QMdiSubWindow* sub = SubWindowOf(path);
  if (sub == nullptr)
    sub = SubWindowOfFile(path);
  if (sub == nullptr)
    sub = SubWindowOfPlace(path);
  if (sub != nullptr) {
    m_mdi->setActiveSubWindow(sub);
    // Asked for after files that still open: it stays the last one asked for, in front of their
    // windows once they show.
    m_frontWhenOpened = StillOpeningNew() ? sub : nullptr;
    // Another file was put under the name since the window opened its own (a copy or a
    // download over it): the window reads the file that stands there now.
    auto* child = dynamic_cast<CChildFrame*>(sub->widget());
    if (child != nullptr && child->GetDocument()->FileReplaced())
      ReloadInPlace(*child);
    return true;
  }
  // So is a file that still opens under another name: it gets one window.
  const std::optional<FileStamp> asked = StampOf(path);
  for (const auto& doc : m_opening) {
    if (ReloadOfClosedWindow(*doc))
      continue;  // it ends in no window: the file asked for needs one of its own
    if (doc->GetPathName() == path || (asked && SameFile(*asked, doc->GetPathName())))
      return true;
  }
  StartOpening(path, nullptr);
  return true;
}

void CMainFrame::StartOpening(const std::wstring& path, CChildFrame* reloadOf, bool damageTold)
{
  auto doc = std::make_unique<CKetrinDoc>(CKetrinApp::Instance().Parameters());
  CKetrinDoc* raw = doc.get();
  m_opening.push_back(std::move(doc));
  if (reloadOf != nullptr) {
    m_reloads[raw] = reloadOf;
    if (damageTold)
      m_damageTold.insert(raw);
  } else
    m_frontWhenOpened = nullptr;  // this file is asked for after it
  // The path is known before the worker starts so that the status bar can name it.
  raw->SetStatisticsSettings(CKetrinApp::Instance().StatisticsSettingsNow());
  raw->BeginOpen(path, [this, raw](CKetrinDoc::OpenResult result) {
    platform::PostCall(&m_workerCalls,
                       [this, raw, result] { OnOpened(raw, static_cast<int>(result)); });
  });
  UpdateStatus();
}

void CMainFrame::OnOpened(CKetrinDoc* raw, int result)
{
  if (std::none_of(m_opening.begin(), m_opening.end(),
                   [raw](const auto& doc) { return doc.get() == raw; }))
    return;  // stopped with the window
  m_openedResults[raw] = result;
  UpdateStatus();  // the bar goes on with a file that still opens
  // New windows come in the order their files were asked for (the last one in front): a file
  // that opened waits for those asked for before it. A reload waits for nobody.
  for (;;) {
    CKetrinDoc* next = nullptr;
    bool earlierStillOpens = false;
    for (const auto& doc : m_opening) {
      const bool reload = m_reloads.count(doc.get()) != 0;
      const bool done = m_openedResults.count(doc.get()) != 0;
      if (done && (reload || !earlierStillOpens)) {
        next = doc.get();
        break;
      }
      earlierStillOpens = earlierStillOpens || (!done && !reload);
    }
    if (next == nullptr)
      break;
    const int nextResult = m_openedResults[next];
    m_openedResults.erase(next);
    ShowOpened(next, nextResult);
  }
  if (m_frontWhenOpened && !StillOpeningNew()) {
    m_mdi->setActiveSubWindow(m_frontWhenOpened);
    m_frontWhenOpened = nullptr;
  }
}

bool CMainFrame::ReloadOfClosedWindow(const CKetrinDoc& doc) const
{
  const auto reload = m_reloads.find(&doc);
  return reload != m_reloads.end() && (reload->second == nullptr || !reload->second->isVisible());
}

bool CMainFrame::StillOpeningNew() const
{
  return std::any_of(m_opening.begin(), m_opening.end(),
                     [this](const auto& doc) { return m_reloads.count(doc.get()) == 0; });
}

void CMainFrame::ShowOpened(CKetrinDoc* raw, int result)
{
  auto it = std::find_if(m_opening.begin(), m_opening.end(),
                         [raw](const auto& doc) { return doc.get() == raw; });
  if (it == m_opening.end())
    return;
  std::unique_ptr<CKetrinDoc> doc = std::move(*it);
  m_opening.erase(it);
  doc->FinishOpening();
  const std::vector<std::wstring> readerMessages = doc->TakeOpeningMessages();
  // A reload goes into the window it was made for (when that is still open), which keeps it.
  std::optional<QPointer<CChildFrame>> reloadOf;
  if (auto reload = m_reloads.find(raw); reload != m_reloads.end()) {
    reloadOf = reload->second;
    m_reloads.erase(reload);
  }
  const bool damageTold = m_damageTold.erase(raw) > 0;
  const bool refreshWanted = m_refreshWhenOpened.erase(doc->GetPathName()) > 0;
  UpdateStatus();
  if (static_cast<CKetrinDoc::OpenResult>(result) != CKetrinDoc::OpenResult::Opened) {
    if (static_cast<CKetrinDoc::OpenResult>(result) == CKetrinDoc::OpenResult::Stopped)
      return;
    const shell::MessageText box = shell::OpenFailureMessage(
        static_cast<CKetrinDoc::OpenResult>(result), doc->OpenFailure(), doc->GetPathName(),
        CurrentLanguage(), readerMessages);
    ShowMessage(box.text, box.caption);
    // A window whose file lost its records keeps none of them on show: it closes, writing
    // nothing into the file.
    if (reloadOf) {
      if (CChildFrame* child = *reloadOf; child != nullptr && DocumentLostRecords(*child)) {
        child->GetDocument()->Abandon();
        child->PostClose();
      }
    }
    return;
  }
  const std::wstring path = doc->GetPathName();
  // What the readers said of a file that opened, each naming the file, once its window shows.
  for (const std::wstring& message : readerMessages)
    PostMessageText(message + shell::FileLine(path, CurrentLanguage()));
  const OpenDamage damage = doc->Damage();
  if (reloadOf) {
    if (CChildFrame* child = *reloadOf; child != nullptr && child->isVisible()) {
      child->ReplaceDocument(std::move(doc));
      UpdateToolTips();
      // A file that grew damaged (a download cut short) shows what it keeps, and says so.
      if (damage.Damaged() && !damageTold)
        ShowDamage(damage, path);
    } else {
      doc->Abandon();
    }
    return;
  }
  SnapshotLastActive();  // while it is still shown as the user saw it
  auto* child = new CChildFrame(std::move(doc), ClientSize());
  QMdiSubWindow* sub = m_mdi->addSubWindow(child);
  LeaveCtrlF4ToTheFrame(*sub);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  GuardCloseDuringModalWindows(*sub);
  sub->setWindowTitle(Q(child->TitleText()));
  // Restored (when another window is maximized, or by the user) it fills the area, as it does
  // maximized.
  sub->resize(m_mdi->viewport()->size());
  sub->showMaximized();
  m_mdi->setActiveSubWindow(sub);
  CKetrinApp::Instance().SetCurrentFile(path);
  CKetrinApp::Instance().m_nActiveChildKind = 1;
  AddRecentFile(path);
  BuildMenus();
  if (damage.Damaged())
    ShowDamage(damage, path);
  if (refreshWanted)
    child->OnDataRefresh();
}

void CMainFrame::ShowDamage(const OpenDamage& damage, const std::wstring& path)
{
  // The file is shown, but the user learns that part of it is missing.
  const int lang = CurrentLanguage();
  ShowMessage(OpenDamageText(damage, lang != 0) + shell::FileLine(path, lang),
              lang == 0 ? L"警告" : L"Warning");
}

void CMainFrame::OnFileCutShort(CChildFrame& child)
{
  const QPointer<CChildFrame> window(&child);
  const shell::MessageText box =
      shell::FileCutShortMessage(child.GetDocument()->GetPathName(), CurrentLanguage());
  ShowMessage(box.text, box.caption);
  if (window)  // not closed while the box was up
    ReloadInPlace(*window, true);
}

void CMainFrame::ShowMessage(const std::wstring& text, const std::wstring& caption)
{
  if (m_messageSink) {
    m_messageSink(text, caption);
    return;
  }
  platform::MessageBox(this, text, caption.empty() ? L"KETRIN" : caption, platform::kMbOk);
}

void CMainFrame::PostMessageText(const std::wstring& text)
{
  platform::PostCall(&m_workerCalls, [this, text] { ShowMessage(text, std::wstring()); });
}

std::vector<std::wstring> CMainFrame::RecentFiles() const
{
  std::vector<std::wstring> files;
  shell::SettingsRefusal why;
  const std::unique_ptr<QSettings> opened = shell::OpenProgramSettings(why);
  if (!opened)
    return files;
  QSettings& settings = *opened;
  settings.beginGroup(kRecentGroup);
  for (int i = 1; i <= kRecentCount; ++i) {
    // An entry this program wrote is a file's absolute path; anything else (a line cut short, a
    // value of another type) comes from a damaged settings file and is left out: a relative name
    // would open a file of the program's working folder.
    const QVariant value = settings.value(QString("File%1").arg(i));
    if (value.typeId() != QMetaType::QByteArray && value.typeId() != QMetaType::QString)
      continue;
    const QByteArray bytes = value.toByteArray();
    if (bytes.startsWith('/') && !bytes.contains('\0'))
      files.push_back(platform::FsPathToWide(bytes.toStdString()));
  }
  return files;
}

void CMainFrame::AddRecentFile(const std::wstring& path)
{
  std::vector<std::wstring> files = RecentFiles();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  files.insert(files.begin(), path);
  if (files.size() > static_cast<size_t>(kRecentCount))
    files.resize(kRecentCount);
  StoreRecentFiles(files);
}

void CMainFrame::RemoveRecentFile(const std::wstring& path)
{
  std::vector<std::wstring> files = RecentFiles();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  StoreRecentFiles(files);
  BuildMenus();
}

void CMainFrame::StoreRecentFiles(const std::vector<std::wstring>& files)
{
  shell::SettingsRefusal why;
  const std::unique_ptr<QSettings> opened = shell::OpenProgramSettings(why);
  if (opened) {
    opened->beginGroup(kRecentGroup);
    opened->remove("");
    for (size_t i = 0; i < files.size(); ++i)
      opened->setValue(QString("File%1").arg(i + 1),
                       QByteArray::fromStdString(shell::FsPath(files[i])));
    opened->sync();
  }
  if ((opened && opened->status() == QSettings::NoError) || m_settingsFailureTold)
    return;
  // Said once a session: every later opening would fail the same way.
  m_settingsFailureTold = true;
  const std::wstring file =
      (opened ? opened->fileName() : shell::ProgramSettingsPath()).toStdWString();
  const int lang = CurrentLanguage();
  std::wstring reason;
  if (!opened) {
    reason = shell::SettingsRefusalText(why, lang);
  } else if (opened->status() == QSettings::FormatError) {
    reason =
        Pick(lang, L"设置文件已损坏, 无法读取", L"The settings file is damaged and cannot be read");
  } else {
    const std::string path = shell::FsPath(file);
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    const int error =
        QFile::exists(opened->fileName()) && !QFileInfo(opened->fileName()).isWritable()
            ? EACCES
            : reports::DiagnoseFolderError(folder, EIO);
    reason = reports::OutputCauseText(error, lang);
  }
  shell_log::SettingsNotSaved(file, reason);
  const std::wstring text =
      Pick(lang, L"程序设置无法保存, 最近的文件列表不会保留到下次启动。",
           L"The program's settings cannot be saved: the recent-file list will not be kept for "
           L"the next start.") +
      shell::FileLine(file, lang) + L"\n" + reason;
  // Posted: an opening handed over by another program returns to its sender first.
  platform::PostCall(&m_workerCalls, [this, text] { ShowMessage(text, std::wstring()); });
}

void CMainFrame::RelayToActive(unsigned message)
{
  if (CChildFrame* child = ActiveChildFrame())
    child->OnRelayToGrid(message, 0, 0);
}

void CMainFrame::OnFileOpen()
{
  const int lang = CurrentLanguage();
  // Both filter entries list test-data files only; the second carries the all-files wording.
  const std::wstring filter = std::wstring(L"KETRIN Files (*.qdr)|*.qdr|") +
                              (lang == 0 ? L"所有文件 (*.*)" : L"All Files (*.*)") + L"|*.qdr||";
  // It starts in the folder of the file opened last (the dialogs' own memory when none).
  const std::vector<std::wstring> recent = RecentFiles();
  std::wstring start;
  if (!recent.empty())
    start = recent.front().substr(0, recent.front().find_last_of(L'/') + 1);
  const std::vector<std::wstring> files =
      platform::GetOpenFileNames(this, lang == 0 ? L"打开" : L"Open", filter, start);
  for (const std::wstring& path : files)
    CKetrinApp::Instance().OpenDocumentFile(path);
}

void CMainFrame::OnCommand(int command)
{
  if (m_commandObserver)
    m_commandObserver(command);
  // A key of a command that has no window to act on says so in the status bar.
  const int menuCommand = MenuCommandOf(command);
  if (static_cast<Unavailable>(WhyUnavailable(menuCommand)) == Unavailable::kNoTestWindow) {
    const int lang = CurrentLanguage();
    ShowStatusMessage(CommandTip(menuCommand, Unavailable::kNoTestWindow, lang,
                                 KeyCommandName(menuCommand, lang)));
    return;
  }
  CChildFrame* child = ActiveChildFrame();
  switch (command) {
    case ID_FILE_OPEN: OnFileOpen(); break;
    case ID_FILE_PRINT_SETUP: platform::ShowPrintSetup(this); break;
    case ID_FILE_CLOSE:
      if (QMdiSubWindow* sub = ActiveSubWindow())
        sub->close();
      break;
    case ID_APP_EXIT: close(); break;
    case ID_FILE_SAVE_AS:
      if (child)
        child->OnFileSaveAs();
      break;
    case ID_LANGUAGE_ENGLISH: ApplyLanguage(1); break;
    case ID_LANGUAGE_CHINESE: ApplyLanguage(0); break;
    case ID_SPLITTER_LEFT:
      if (child)
        child->OnSplitterLeft();
      break;
    case ID_SPLITTER_RIGHT:
      if (child)
        child->OnSplitterRight();
      break;
    case ID_SEARCH_LINE: RelayToActive(WM_GRID_SEARCH); break;
    case ID_JUMP_BEGIN:
    case ID_JUMP_BEGIN_KEY: RelayToActive(WM_GRID_JUMP_BEGIN); break;
    case ID_JUMP_END:
    case ID_JUMP_END_KEY: RelayToActive(WM_GRID_JUMP_END); break;
    case ID_RESET_CURVE:
    case ID_RESET_CURVE_KEY:
      if (CContrastChildFrame* contrast = ActiveContrastFrame())
        contrast->CurveView()->DispatchCommand(kCmdToolReset);
      else
        RelayToActive(WM_GRAPH_RESET);
      break;
    case ID_EXPORT: RelayToActive(WM_GRID_EXPORT); break;
    case ID_DATA_REFRESH:
      if (child)
        child->OnDataRefresh();
      break;
    case ID_PREV_CHANNEL:
      if (child)
        child->ChangeChlForReFresh(-1);
      break;
    case ID_NEXT_CHANNEL:
      if (child)
        child->ChangeChlForReFresh(1);
      break;
    case ID_DCIR: RelayToActive(WM_GRID_DCIR); break;
    case ID_WINDOW_CASCADE: CascadeAtWorkingSize(*m_mdi); break;
    case ID_WINDOW_TILE: m_mdi->tileSubWindows(); break;
    case ID_THUMBNAIL: OnThumbnail(); break;
    case ID_CURVE_CONTRAST: OnCurveContrast(); break;
    case ID_DATA_FILTER: OnDataFilter(); break;
    case ID_APP_ABOUT: {
      DlgVYKAbout about(L"KETRIN", L"9.1.4.5.20210916.R5", this);
      about.DoModal();
      break;
    }
    case ID_USER_MANUAL: {
      DlgVYKCtrlManual manual(L"KETRIN Ctrl Manual", L"9.1.4.5.20210916.R5", this);
      manual.DoModal();
      break;
    }
    case ID_VIEW_TOOLBAR: {
      const bool shown = m_bars[0]->isHidden();
      for (QToolBar* bar : m_bars)
        bar->setVisible(shown);
      BuildMenus();
      break;
    }
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE:
      if (!RouteToActiveView(command))
        ShowStatusMessage(ReadOnlyNote(command, CurrentLanguage()));
      break;
    // The views' one undo is the curves' (their zoom and move).
    case ID_EDIT_UNDO: RouteToActiveView(kCmdToolUndo); break;
    case ID_NEXT_PANE: FocusNextPane(1); break;
    case ID_PREV_PANE: FocusNextPane(-1); break;
    case ID_NEXT_WINDOW: m_mdi->activateNextSubWindow(); break;
    case ID_PREV_WINDOW: m_mdi->activatePreviousSubWindow(); break;
    default:
      if (command >= ID_WINDOW_FIRST)
        ActivateWindowAt(command - ID_WINDOW_FIRST);
      else
        RouteToActiveView(command);
      break;
  }
}

bool CMainFrame::RouteToActiveView(int command)
{
  // The comparison's curve view takes the curve tools for its own curve window, copies its
  // picture and prints it.
  if (CContrastChildFrame* contrast = ActiveContrastFrame()) {
    CContrastView* view = contrast->CurveView();
    if (command == ID_EDIT_COPY)
      return view->DispatchCommand(kCurveCopyCommand);
    if (command == ID_FILE_PRINT || command == ID_FILE_PRINT_PREVIEW)
      return view->SendMessage(WM_CURVE_COMMAND, static_cast<platform::WParam>(command)) != 0;
    return IsCurveTool(command) && view->DispatchCommand(command);
  }
  CChildFrame* child = ActiveChildFrame();
  if (child == nullptr)
    return false;
  platform::Window* grid = child->GridPane();
  platform::Window* curve = child->CurvePane();
  // The view holding the focus first (the grid when neither does), as the active view of the
  // test window; the curve tools always go to the curve pane.
  const QWidget* focus = QApplication::focusWidget();
  const bool curveFocused = curve != nullptr && focus != nullptr && curve->isAncestorOf(focus);
  if (command == ID_EDIT_COPY) {
    platform::Window* view = curveFocused ? curve : grid;
    return view != nullptr &&
           view->DispatchCommand(curveFocused ? kCurveCopyCommand : kGridCopyCommand);
  }
  if (curveFocused || IsCurveTool(command))
    std::swap(grid, curve);
  for (platform::Window* view : {grid, curve}) {
    if (view != nullptr && view->DispatchCommand(static_cast<unsigned>(command)))
      return true;
  }
  return false;
}

void CMainFrame::SnapshotLastActive()
{
  if (m_lastActive && m_lastActive->TakeSnapshot())
    RepaintThumbnails();
}

void CMainFrame::RepaintThumbnails()
{
  if (m_thumbnail && m_thumbnail->View())
    m_thumbnail->View()->Invalidate();
}

CThumbnailFrame* CMainFrame::ThumbnailFrame() const
{
  return m_thumbnail;
}

void CMainFrame::OnThumbnail()
{
  // Every test window as it is now: what a window shows changes only while its curves still
  // load, and those of windows left while they loaded come in complete.
  for (CChildFrame* child : ChildFrames())
    child->TakeSnapshot();
  if (m_thumbnail) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(m_thumbnail->parentWidget()))
      m_mdi->setActiveSubWindow(sub);
    return;
  }
  auto* frame = new CThumbnailFrame([this] { return ChildFrames(); });
  m_thumbnail = frame;
  QMdiSubWindow* sub = m_mdi->addSubWindow(frame);
  LeaveCtrlF4ToTheFrame(*sub);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle(Q(CThumbnailFrame::TitleFor(CurrentLanguage())));
  // Placed, not only sized: left to the area, it would go beside the last cascaded or tiled
  // window, most of it (and of its tiles) out of view.
  sub->setGeometry(QRect(QPoint(0, 0), m_mdi->viewport()->size()));
  sub->show();
  m_mdi->setActiveSubWindow(sub);
}

CContrastChildFrame* CMainFrame::ContrastFrame() const
{
  return m_contrast;
}

void CMainFrame::OnCurveContrast()
{
  QMdiSubWindow* own = m_contrast ? qobject_cast<QMdiSubWindow*>(m_contrast->parentWidget()) : nullptr;
  if (m_contrastChecked) {
    // Checked: the comparison steps back behind the next window, or goes when it is alone.
    m_contrastChecked = false;
    BuildMenus();
    if (own && m_mdi->subWindowList().size() > 1)
      m_mdi->activateNextSubWindow();
    else if (own)
      own->close();
    return;
  }
  // The test window active before the comparison comes forward hands over its file.
  CChildFrame* test = ActiveChildFrame();
  if (own == nullptr)
    own = MakeContrastFrame();
  m_mdi->setActiveSubWindow(own);
  m_contrastChecked = true;
  BuildMenus();
  if (test == nullptr)
    return;
  CContrastLeftView* left = m_contrast->LeftView();
  const std::wstring path = test->GetDocument()->GetPathName();
  left->SetStatisticsSettings(CKetrinApp::Instance().StatisticsSettingsNow());
  if (left->IsFileLoaded(path))
    left->CheckOnlyFile(path);
  else
    left->AddFileAndCheck(path);
}

QMdiSubWindow* CMainFrame::MakeContrastFrame()
{
  CKetrinApp& app = CKetrinApp::Instance();
  auto* frame = new CContrastChildFrame(
      ClientSize(), {app.Parameters(), &app.Units(), &app.Profile()}, &app.m_bContrastWndExists);
  // Files the pane opens itself are indexed as the test windows index theirs.
  frame->LeftView()->SetStatisticsSettings(app.StatisticsSettingsNow());
  m_contrast = frame;
  QMdiSubWindow* sub = m_mdi->addSubWindow(frame);
  LeaveCtrlF4ToTheFrame(*sub);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  GuardCloseDuringModalWindows(*sub);
  sub->setWindowTitle(Q(CContrastChildFrame::TitleFor(CurrentLanguage())));
  sub->resize(m_mdi->viewport()->size());
  sub->showMaximized();
  ++app.m_nChildWndCount;
  app.m_nActiveChildKind = kActiveKindContrast;
  connect(frame, &QObject::destroyed, this, [this] {
    CKetrinApp& shell = CKetrinApp::Instance();
    m_contrastChecked = false;
    if (--shell.m_nChildWndCount <= 0)
      shell.m_nChildWndCount = 0;
    shell.m_nActiveChildKind = shell.m_nChildWndCount > 0 ? kActiveKindTest : kActiveKindNone;
    QTimer::singleShot(0, this, [this] { BuildMenus(); });
  });
  return sub;
}

void CMainFrame::OnDataFilter()
{
  const int lang = CurrentLanguage();
  CKetrinApp& app = CKetrinApp::Instance();
  CDataFilterDlg::Context ctx;
  ctx.language = lang;
  ctx.param = app.Parameters();
  ctx.profile = &app.Profile();
  // A window that shows the target already reads the copy again (the run renamed a new file
  // over it, OpenDocument).
  ctx.openDocument = [](const std::wstring& path) {
    CKetrinApp::Instance().OpenDocumentFile(path);
  };
  CChildFrame* child = ActiveChildFrame();
  CKetrinDoc* doc = child ? child->GetDocument() : nullptr;
  if (doc != nullptr) {
    VYK90::st_QDR_HeadInfo_9022 head{};
    // A copy the filter wrote has no open-circuit-voltage section: it is not filtered again.
    if (refresh::ReadQdrHead(doc->GetPathName(), head) && head.OpenVoltSeg.Len == 0) {
      ShowMessage(
          lang == 0 ? L"已经过滤的文件无法再次过滤!" : L"A filtered file cannot be filtered again!",
          lang == 0 ? L"警告!" : L"Warning!");
      return;
    }
    ctx.documentPath = doc->GetPathName();
    ctx.documentIndex = doc->m_pDataStatis.get();
  }
  CDataFilterDlg dlg(ctx, this);
  dlg.SetSourceFile(ctx.documentPath);
  dlg.DoModal();
}

void CMainFrame::ApplyLanguage(int language)
{
  CKetrinApp& app = CKetrinApp::Instance();
  app.LoadLanguageFile(language);
  app.SetLanguage(language);
  UpdateLanguageButtons();
  if (m_thumbnail && m_thumbnail->parentWidget())
    m_thumbnail->parentWidget()->setWindowTitle(Q(CThumbnailFrame::TitleFor(language)));
  if (m_contrast && m_contrast->parentWidget()) {
    m_contrast->parentWidget()->setWindowTitle(Q(CContrastChildFrame::TitleFor(language)));
    for (platform::Window* pane : std::initializer_list<platform::Window*>{
             m_contrast->CurveView(), m_contrast->LeftView(), m_contrast->Table()})
      pane->PostMessage(contrastview::WM_CONTRAST_LANGUAGE, 0, 0);
  }
  for (CChildFrame* child : ChildFrames())
    child->OnDataChanged();
  // After the windows took their titles in the language: the window list shows them so.
  BuildMenus();
  UpdateToolTips();
  UpdateStatus();
  ApplyWindowSystemLanguage(language);
}

void ApplyWindowSystemLanguage(int language)
{
  const bool english = language == kLanguageEnglish;
  platform::MessageBoxTexts texts;
  if (english)
    texts = {L"OK", L"Cancel", L"Yes", L"No", L"Retry", L"Printing to the file failed: "};
  // A printout that could not be written gives its reason as a report's export does.
  texts.errorReason = [language](int error) { return reports::OutputCauseText(error, language); };
  platform::SetMessageBoxTexts(texts);
  const bool loaded = platform::UseQtTranslations(english ? "" : platform::kQtChineseLocale);
  if (!loaded && !english)
    shell_log::QtTranslationMissing(platform::QtTranslationFile(platform::kQtChineseLocale));
}

bool CMainFrame::AcceptFrame(const handover::Frame& frame)
{
  // An empty command line names nothing to open: the sender is told it was not taken.
  if (!handover::IsKnownKind(frame.kind) ||
      (frame.kind == handover::kKindCommandLine && frame.text.empty()))
    return false;
  // The user started the program again: the running one comes forward, files or not.
  if (frame.kind == handover::kKindNothing || frame.kind == handover::kKindCmdLineItems)
    BringForward();
  // Handled after the sender has its answer, so that a message box here never holds it up.
  ++m_pendingFrames;
  QTimer::singleShot(0, this, [this, frame] {
    --m_pendingFrames;
    OnCopyData(frame.kind, frame.text);
  });
  return true;
}

bool CMainFrame::HoldsDocuments() const
{
  return m_pendingFrames > 0 || !m_opening.empty() || !ChildFrames().empty();
}

void CMainFrame::BringForward()
{
  if (isMinimized())
    setWindowState(windowState() & ~Qt::WindowMinimized);  // a maximised one stays maximised
  show();
  raise();
  activateWindow();
}

void CMainFrame::OnCopyData(uint32_t kind, const std::wstring& text)
{
  shell_log::CopyDataArrived();
  switch (kind) {
    case handover::kKindCommandLine: {
      if (text.empty())
        return;
      // The file as it came (an absolute path begins with '/', a GBK name keeps its bytes).
      const std::wstring file = handover::CommandLineFile(text);
      if (!file.empty())
        CKetrinApp::Instance().OpenDocumentFile(file);
      break;
    }
    case handover::kKindCmdLineItems: {
      const std::vector<std::wstring> items = handover::SplitItems(text);
      if (!items.empty())
        OnKetrinCmdLine(items);
      break;
    }
    case handover::kKindRefreshFile:
    case handover::kKindRefreshFile2: {
      // The active test window refreshes its file from the database; a file still opening does
      // so once its window exists.
      const std::wstring path =
          shell::IsTempDownloadPath(text) ? shell::FinalPathOfTemp(text) : text;
      if (!CKetrinApp::Instance().OpenDocumentFile(text))
        break;
      // The window of an open file was activated by the opening: it is the active one.
      QMdiSubWindow* sub = SubWindowOf(path);
      if (sub == nullptr)
        m_refreshWhenOpened.insert(path);
      else if (auto* active = dynamic_cast<CChildFrame*>(sub->widget()))
        active->OnDataRefresh();
      break;
    }
    default: break;
  }
}

void CMainFrame::OnKetrinCmdLine(const std::vector<std::wstring>& items)
{
  if (items.empty())
    return;
  shell_log::CmdLineItems(items);
  CKetrinApp& app = CKetrinApp::Instance();
  const shell::ArgumentItems args = shell::ClassifyArguments(items);
  // The language a second start asks for is this program's from now on, its files opening in it;
  // the other items count as the hand-over's items.
  if (args.language && *args.language != CurrentLanguage())
    ApplyLanguage(*args.language);
  const std::vector<std::wstring>& handed = args.withoutLanguage;
  if (handed.empty())
    return;
  // A download: the file and the caller's window, a third item not used.
  if ((handed.size() == 2 || handed.size() == 3) && shell::IsNotifyWindowItem(handed[1])) {
    OnHandedDownload(handed[0], handed[1]);
    return;
  }
  if (handed.size() == 1) {
    // A caller window alone follows a file handed over in a frame of its own.
    if (args.notifyWindow && args.files.empty())
      app.m_hNotifyWnd = *args.notifyWindow;
    else
      OnHandedFile(handed[0]);
    return;
  }
  // A second start's files, each in a window of its own, and its caller window where it stands.
  if (args.files.empty() && !args.notifyWindow) {
    const int lang = CurrentLanguage();
    std::wstring text = Pick(lang, L"MainFrame, KETRIN无法识别的命令行参数个数",
                             L"MainFrame, Unknown command parameters ");
    text += std::to_wstring(items.size());
    shell_log::UnknownItemCount(text);
    ShowMessage(text, L"error");
    return;
  }
  for (const std::wstring& file : args.files)
    OnHandedFile(file);
  if (args.notifyWindow)
    app.m_hNotifyWnd = *args.notifyWindow;
}

void CMainFrame::OnHandedFile(const std::wstring& file)
{
  // The window of a file that grew since it was opened reloads it in place; any other open
  // file's window is activated by the opening.
  if (!ReloadWhenGrown(file))
    CKetrinApp::Instance().OpenDocumentFile(file);
}

void CMainFrame::OnHandedDownload(const std::wstring& file, const std::wstring& caller)
{
  // The file a download replaces is closed first, so that it can take the file's name.
  CloseForDownload(file);
  CKetrinApp& app = CKetrinApp::Instance();
  app.OpenDocumentFile(file);
  if (const std::optional<uintptr_t> window = shell::ParseNotifyWindowArg(caller))
    app.m_hNotifyWnd = *window;
}

CChildFrame* CMainFrame::OpenChildOfHandedFile(const std::wstring& file) const
{
  if (!platform::FileExists(shell::FsPath(file)))
    return nullptr;
  // Under another name of the file (a link to it) the file's window is meant as well.
  const std::wstring final = shell::FinalPathOfTemp(file);
  QMdiSubWindow* sub = SubWindowOf(final);
  if (sub == nullptr)
    sub = SubWindowOfFile(final);
  if (sub == nullptr)
    sub = SubWindowOfPlace(final);
  return sub ? dynamic_cast<CChildFrame*>(sub->widget()) : nullptr;
}

bool CMainFrame::ReloadWhenGrown(const std::wstring& file)
{
  CChildFrame* child = OpenChildOfHandedFile(file);
  if (child != nullptr)
    shell_log::HandedFileIsOpen(child->GetDocument()->GetPathName());
  VYK90::st_QDR_HeadInfo_9022 head;
  if (child == nullptr || !refresh::ReadQdrHead(file, head) || !HeadQualifiesForReload(head) ||
      head.RecordDataSeg.Len == child->GetDocument()->OpenedRecordLength())
    return false;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget()))
    m_mdi->setActiveSubWindow(sub);
  // A download under its temporary name takes the final name first (its message box says when
  // it cannot).
  if (shell::IsTempDownloadPath(file) && CKetrinApp::Instance().DoPreAction(file).empty())
    return true;
  ReloadInPlace(*child);
  return true;
}

void CMainFrame::ReloadInPlace(CChildFrame& child, bool damageTold)
{
  const std::wstring path = child.GetDocument()->GetPathName();
  for (const auto& doc : m_opening) {
    if (doc->GetPathName() == path)
      return;  // a reload of it runs already
  }
  StartOpening(path, &child, damageTold);
}

void CMainFrame::CloseForDownload(const std::wstring& file)
{
  CChildFrame* child = OpenChildOfHandedFile(file);
  VYK90::st_QDR_HeadInfo_9022 head;
  // A file whose head does not qualify keeps its window, which the opening then activates.
  if (child == nullptr || !refresh::ReadQdrHead(file, head) || !HeadQualifiesForReload(head))
    return;
  const bool equal = head.RecordDataSeg.Len == child->GetDocument()->OpenedRecordLength();
  shell_log::ClosingForHandOver(child->GetDocument()->GetPathName(), equal);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget()))
    sub->close();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
  m_closing = true;
  m_opening.clear();
  m_reloads.clear();
  m_damageTold.clear();
  m_openedResults.clear();
  m_mdi->closeAllSubWindows();
  event->accept();
}

namespace {

// Whether a drag carries a file of this machine. One of web addresses alone is refused as it
// enters, so that the pointer shows it cannot be dropped, where it would open nothing.
bool CarriesLocalFile(const QMimeData& data)
{
  const QList<QUrl> urls = data.urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
  if (CarriesLocalFile(*event->mimeData()))
    event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
  if (!CarriesLocalFile(*event->mimeData()))
    return;
  event->acceptProposedAction();
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile())
      CKetrinApp::Instance().OpenDocumentFile(platform::WideOfLocalFileUrl(url));
  }
}
