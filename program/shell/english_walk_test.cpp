// A test window opened in Chinese and switched to English with the language file that the build
// puts beside the program: every text the window shows (widgets, owner-drawn panes, menus) and
// every text of each dialog, menu and message box that it can open is free of Chinese characters,
// but for the data texts listed below. Screenshots of the window and its dialogs in English are
// written into the build folder.
// Qt's keyword macros are off (QT_NO_KEYWORDS), so the data headers may come in any order.
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <cxxabi.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_utils.h"
#include "language/multi_lang.h"
#include "platform/qt/dialog.h"
#include "platform/qt/draw_context.h"
#include "platform/qt/menu.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curveview/graph_panel.h"
#include "program/curveview/graph_tab_ctrl.h"
#include "program/curveview/graph_view.h"
#include "program/curveview/graph_wnd.h"
#include "program/curveview/ruler_ctrl_ex.h"
#include "program/curveview/scope_view.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/main_frame.h"
#include "program/shell/test_window_support.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace english_walk_test {

namespace ui = platform::uitest;
namespace fs = std::filesystem;

constexpr int kModelRowsRead = 300;  // rows of a list read for its texts
constexpr int kYRulers = 4;          // the curve window's Y rulers
constexpr int kGridLayers = 4;       // cycle, step, record and inner record
constexpr int kToolBars = 5;

// Chinese texts that may stay in English, each where it is shown (a class name), and why. Data
// texts of the file (a Chinese barcode, test name or step-declared variable name shows as the
// tester wrote it) would stand here too; the grid fixture carries none.
struct AllowedText {
  const char* shownBy;
  const wchar_t* text;
  const char* reason;
};
const AllowedText kAllowedTexts[] = {
    {"32772] window drawn", L"(正在加载...) ",
     "the comparison's file list marks a row whose file is loading so in both languages, as it "
     "marks rows not loaded and rows that failed"},
};

bool IsCjk(char16_t c)
{
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

bool HasCjk(const QString& text)
{
  for (QChar c : text)
    if (IsCjk(c.unicode()))
      return true;
  return false;
}

bool IsAllowed(const std::string& where, const QString& text)
{
  for (const AllowedText& a : kAllowedTexts)
    if (where.find(a.shownBy) != std::string::npos && text == QString::fromWCharArray(a.text))
      return true;
  return false;
}

std::string ClassName(const QObject& object)
{
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(object).name();
  std::free(name);
  return out;
}

// The Chinese texts met, each once, with where it was first shown.
class Findings {
public:
  void Add(const std::string& where, const QString& text)
  {
    if (m_recordAll && !text.isEmpty())
      all_.push_back(where + ": " + text.toStdString());
    if (HasCjk(text) && !IsAllowed(where, text) && seen_.insert(text.toStdString()).second)
      found_.push_back(where + ": " + text.toStdString());
  }
  bool Empty() const { return found_.empty(); }
  std::string Table() const
  {
    std::ostringstream out;
    for (const std::string& f : found_)
      out << f << '\n';
    return out.str();
  }

  // Every non-empty text met from now on, in order, as "where: text".
  void RecordAll() { m_recordAll = true; }
  const std::vector<std::string>& All() const { return all_; }

private:
  bool m_recordAll = false;
  std::vector<std::string> all_;
  std::set<std::string> seen_;
  std::vector<std::string> found_;
};

void WalkMenu(const QMenu& menu, const std::string& where, Findings& f)
{
  f.Add(where, menu.title());
  for (const QAction* action : menu.actions()) {
    if (action->menu() != nullptr) {
      WalkMenu(*action->menu(), where + " > " + action->menu()->title().toStdString(), f);
      continue;
    }
    f.Add(where, action->text());
    f.Add(where + " tip", action->toolTip());
  }
}

void WalkModel(const QAbstractItemView& view, const std::string& where, Findings& f)
{
  const QAbstractItemModel* model = view.model();
  if (model == nullptr)
    return;
  const auto* tree = qobject_cast<const QTreeView*>(&view);
  for (int c = 0; c < model->columnCount(); ++c) {
    if (tree != nullptr && tree->isColumnHidden(c))
      continue;
    f.Add(where + " header", model->headerData(c, Qt::Horizontal).toString());
    for (int r = 0; r < std::min(model->rowCount(), kModelRowsRead); ++r)
      f.Add(where + " row " + std::to_string(r), model->data(model->index(r, c)).toString());
  }
}

// The texts of one widget as Qt shows them.
void WalkControl(QWidget& w, const std::string& where, Findings& f)
{
  f.Add(where + " tip", w.toolTip());
  if (auto* label = qobject_cast<QLabel*>(&w))
    f.Add(where, label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(&w))
    f.Add(where, button->text());
  if (auto* group = qobject_cast<QGroupBox*>(&w))
    f.Add(where, group->title());
  if (auto* combo = qobject_cast<QComboBox*>(&w))
    for (int i = 0; i < combo->count(); ++i)
      f.Add(where + " item", combo->itemText(i));
  if (auto* edit = qobject_cast<QLineEdit*>(&w)) {
    f.Add(where, edit->text());
    f.Add(where, edit->placeholderText());
  }
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(&w))
    f.Add(where, spin->text());
  if (auto* tabs = qobject_cast<QTabBar*>(&w))
    for (int i = 0; i < tabs->count(); ++i)
      f.Add(where + " tab", tabs->tabText(i));
  if (auto* text = qobject_cast<QTextEdit*>(&w))
    f.Add(where, text->toPlainText());
  if (auto* view = qobject_cast<QAbstractItemView*>(&w); view && !qobject_cast<QHeaderView*>(view))
    WalkModel(*view, where, f);
  if (auto* bar = qobject_cast<QMenuBar*>(&w))
    for (const QAction* top : bar->actions())
      if (top->menu() != nullptr)
        WalkMenu(*top->menu(), where + " " + top->menu()->title().toStdString(), f);
  if (auto* tools = qobject_cast<QToolBar*>(&w))
    for (const QAction* action : tools->actions())
      f.Add(where + " button", action->toolTip());
}

// Every visible widget of a window (other windows inside it are walked on their own), then what
// its owner-drawn widgets draw when it paints.
void WalkWindow(QWidget& window, const std::string& where, Findings& f)
{
  f.Add(where + " title", window.windowTitle());
  QList<QWidget*> widgets = window.findChildren<QWidget*>();
  widgets.prepend(&window);
  for (QWidget* w : widgets) {
    if (w != &window && (!w->isVisibleTo(&window) || w->window() != &window))
      continue;
    WalkControl(*w, where + " " + ClassName(*w), f);
  }
  const platform::DrawnTextObserver previous =
      platform::SetDrawnTextObserver([&](std::wstring_view text) {
        f.Add(where + " drawn",
              QString::fromWCharArray(text.data(), static_cast<int>(text.size())));
      });
  (void)window.grab();
  platform::SetDrawnTextObserver(previous);
}

// The leaf items of a menu with their command ids (0 for none), submenus included.
void MenuCommands(const QMenu& menu, std::vector<std::pair<unsigned, bool>>& out)
{
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator())
      continue;
    if (action->menu() != nullptr)
      MenuCommands(*action->menu(), out);
    else
      out.emplace_back(action->property("ketrinCommandId").toUInt(), action->isEnabled());
  }
}

class EnglishWalkTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_dir = std::make_unique<testsupport::TempDir>("english_walk");
    ASSERT_TRUE(s_dir->Made());
    ASSERT_TRUE(testsupport::WriteGridFixture(s_dir->Path() + "fixture.qdr"));
  }
  static void TearDownTestSuite() { s_dir.reset(); }

  // Each test starts the application over a folder of its own and opens a copy of the fixture
  // there.
  void SetUp() override
  {
    m_dir = testwindow::TestFolder(s_dir->Path());
    ASSERT_TRUE(testwindow::StartAppForTest(m_dir));
    fs::copy_file(s_dir->Path() + "fixture.qdr", m_dir + "fixture.qdr");
    m_frame = std::make_unique<CMainFrame>();
    ui::ShowWidget(*m_frame, 1200, 800);
    m_previous = platform::SetModalResponder(
        [this](const platform::ModalRequest& request) { return Answer(request); });
    QObject::connect(&m_closer, &QTimer::timeout, [this] { WalkAndCloseNewWindows(); });
    m_closer.start(30);
  }
  void TearDown() override
  {
    m_closer.stop();
    platform::SetModalResponder(m_previous);
    m_frame->ApplyLanguage(0);
    m_frame.reset();
    CKetrinApp::Instance().SetLanguage(0);
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }

  // Menus are read and answered with the command asked for; message boxes are read and answered
  // with their first button; file and print dialogs are cancelled.
  platform::ModalAnswer Answer(const platform::ModalRequest& request)
  {
    const std::string where = "[" + m_step + "] ";
    if (request.kind == platform::ModalKind::kMenu && request.menu != nullptr) {
      QMenu& menu = const_cast<platform::PopupMenu*>(request.menu)->Menu();
      WalkMenu(menu, where + "menu", m_findings);
      m_menuCommands.clear();
      MenuCommands(menu, m_menuCommands);
      return platform::ModalAnswer{static_cast<int>(m_pick), {}};
    }
    m_findings.Add(where + "caption", QString::fromStdWString(request.caption));
    if (request.kind == platform::ModalKind::kMessageBox) {
      m_findings.Add(where + "message", QString::fromStdWString(request.text));
      return platform::ModalAnswer{platform::kIdOk, {}};
    }
    m_findings.Add(where + "filter", QString::fromStdWString(request.text));
    return platform::ModalAnswer{0, {}};
  }

  // Walks each window that has come up (dialogs, modal or not), keeps a picture of it and closes
  // it.
  void WalkAndCloseNewWindows()
  {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == m_frame.get() || !w->isVisible() || w->windowType() == Qt::Popup ||
          w->windowType() == Qt::ToolTip)
        continue;
      const std::string name = ClassName(*w);
      WalkWindow(*w, "[" + m_step + "] " + name, m_findings);
      if (m_shots.insert(name).second)
        ui::SaveScreenshot(ui::Grab(*w), "english_" + name.substr(name.rfind(':') + 1));
      m_dialogs.push_back(name);
      if (auto* dialog = dynamic_cast<platform::Dialog*>(w))
        dialog->EndDialog(platform::kIdCancel);
      w->close();
    }
  }

  // Runs an action under a name; the windows it brings up are walked and closed.
  void Step(const std::string& name, const std::function<void()>& action)
  {
    m_step = name;
    action();
    ui::ProcessEvents(80);
    WalkAndCloseNewWindows();
    WalkWindow(*m_frame, "[" + name + "] window", m_findings);
  }

  // Shows the context menu that a right click at p brings up, then picks each of its enabled
  // items in turn (the menu is brought up again for each).
  void EveryItemOfMenuAt(const std::string& name, QWidget& widget, platform::Point p,
                         const std::set<unsigned>& skipped = {})
  {
    m_pick = 0;
    m_menuCommands.clear();
    Step(name, [&] { RightClick(widget, p); });
    const std::vector<std::pair<unsigned, bool>> commands = m_menuCommands;
    EXPECT_FALSE(commands.empty()) << name << ": no menu";
    for (const auto& [id, enabled] : commands) {
      if (id == 0 || !enabled || skipped.count(id) != 0)
        continue;
      m_pick = id;
      Step(name + " " + std::to_string(id), [&] { RightClick(widget, p); });
    }
    m_pick = 0;
  }
  // A right click as the window system gives it: press, release, then the context-menu event.
  static void RightClick(QWidget& widget, platform::Point p)
  {
    ui::MousePress(widget, p, Qt::RightButton);
    ui::MouseRelease(widget, p, Qt::RightButton);
    const QPoint local(p.x, p.y);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, widget.mapToGlobal(local));
    QApplication::sendEvent(&widget, &event);
  }

  static std::unique_ptr<testsupport::TempDir> s_dir;
  std::string m_dir;  // the test's own folder, ending with '/'
  std::unique_ptr<CMainFrame> m_frame;
  platform::ModalResponder m_previous;
  QTimer m_closer;
  Findings m_findings;
  std::string m_step;
  unsigned m_pick = 0;
  std::vector<std::pair<unsigned, bool>> m_menuCommands;
  std::set<std::string> m_shots;
  std::vector<std::string> m_dialogs;
};

std::unique_ptr<testsupport::TempDir> EnglishWalkTest::s_dir;

TEST_F(EnglishWalkTest, TheSwitchReachesTheOpenWindowAndEveryDialogItOpens)
{
  ASSERT_TRUE(fs::exists(GetModuleDirA() + "VYKLang.xml")) << "the build puts it beside Ketrin";
  // Opened in Chinese, so that the switch has to reach the open window.
  CChildFrame* child =
      testwindow::OpenAndWait(*m_frame, fs::path(m_dir + "fixture.qdr").wstring());
  ASSERT_NE(child, nullptr);
  gridview::CGridView& grid = *child->GridPane();
  curveview::CJqGraphView& pane = *child->CurvePane();
  ASSERT_NE(child->CurveWindow(), nullptr);
  CGraphWnd& curves = *child->CurveWindow();

  Step("English", [&] { m_frame->OnCommand(ID_LANGUAGE_ENGLISH); });
  ASSERT_EQ(MultiLang::MultiLangMng::Instance().GetCurLangType(), MultiLang::kLangEn);
  ASSERT_EQ(CKetrinApp::Instance().Language(), 1);
  ui::ProcessEvents(300);
  ui::SaveScreenshot(ui::Grab(*m_frame), "english_test_window");
  WalkWindow(*m_frame, "[window]", m_findings);

  // The grid's context menu, on a step row (which makes that step the step process's).
  const platform::Point stepRow{grid.Areas().rows.left + 30, grid.Areas().rows.top + 30 + 3};
  EveryItemOfMenuAt("grid menu", grid, stepRow);
  // The column menus of the headers, and the auxiliary-channel dialog, which no menu offers but
  // the grid carries out.
  for (int layer = 0; layer < kGridLayers; ++layer)
    if (platform::PopupMenu* menu = grid.GetColumnMenu(layer))
      WalkMenu(menu->Menu(), "[column menu " + std::to_string(layer) + "]", m_findings);
  Step("aux channels",
       [&] { grid.OnCommand(static_cast<unsigned>(gridview::GridSettingsCommand::kAuxDataShow)); });
  // The log-light settings in the corner above the rows, and each row's log mark.
  Step("log lights", [&] { ui::MouseClick(grid, {grid.Areas().leftStrip.left + 2, 2}); });
  for (int row = 0; row < static_cast<int>(grid.RowLogLevels().size()); ++row) {
    if (grid.GetRowLogLevel(row) <= 0)
      continue;
    const platform::Rect mark = grid.GetMarkRect(row);
    Step("log mark", [&] {
      ui::MouseClick(grid, {(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2});
    });
    break;
  }

  // The curves: the panel's menu, each ruler's menu, the tab strip's menu, list and dialogs.
  CGraphPanel& panel = curves.Panel();
  EveryItemOfMenuAt("curve menu", panel, {panel.width() / 2, panel.height() / 2});
  EveryItemOfMenuAt("x ruler menu", curves.XRuler(),
                    {curves.XRuler().width() / 2, curves.XRuler().height() / 2});
  for (int i = 0; i < kYRulers; ++i) {
    QWidget& ruler = curves.YRuler(i);
    if (ruler.isVisible())
      EveryItemOfMenuAt("y ruler menu " + std::to_string(i), ruler,
                        {ruler.width() / 2, ruler.height() / 2});
  }
  Step("curve groups", [&] { pane.TabCtrl().EditCurveGroups(false); });
  Step("new curve group", [&] { pane.TabCtrl().EditCurveGroups(true); });
  Step("curve group list", [&] { pane.TabCtrl().OnListButton(); });

  // The cycle-range bar's dialog.
  curveview::CScopeView& bar = *child->ScopePane();
  Step("cycle range", [&] { ui::MouseDoubleClick(bar, {bar.width() / 2, bar.height() / 2}); });

  // The main window's menus and toolbars, with the test window active.
  const std::set<int> skipped = {ID_FILE_CLOSE,   ID_APP_EXIT,         ID_PREV_CHANNEL,
                                 ID_NEXT_CHANNEL, ID_LANGUAGE_CHINESE, ID_FILE_OPEN};
  testwindow::ForEachMenuItem(*m_frame, *child, [&](QAction& action) {
    const int command = action.data().toInt();
    if (action.isSeparator() || command == 0 || skipped.count(command) != 0 ||
        !action.isEnabled())
      return;
    Step("main menu " + std::to_string(command), [&] { action.trigger(); });
  });
  for (int b = 0; b < kToolBars; ++b) {
    for (QAction* action : m_frame->ToolBar(b)->actions()) {
      const int command = action->data().toInt();
      if (command == 0 || skipped.count(command) != 0 || !action->isEnabled())
        continue;
      child->ActivateFrame();
      Step("button " + std::to_string(command), [&] { action->trigger(); });
    }
  }

  WalkWindow(*m_frame, "[window after]", m_findings);
  EXPECT_TRUE(m_findings.Empty()) << m_findings.Table();
  // The dialogs this walk met (that each was reached, not how many).
  const std::set<std::string> met(m_dialogs.begin(), m_dialogs.end());
  for (const char* dialog :
       {"gridview::CGridDlgSetVision", "CLogModDlg", "CStepProcess", "CGraphSetDlg",
        "curveview::CScopeDlgSet", "GraphRangeDlg", "CLogLightSettingDlg",
        "gridview::CGridDlgAuxDataShow", "gridview::GridDlgSearchLine", "CDataFilterDlg"})
    EXPECT_TRUE(met.count(dialog) != 0) << dialog;
}

// Back in Chinese, the open test window and the comparison window show the texts they showed
// before the switch to English, in their menus and panes alike.
TEST_F(EnglishWalkTest, TheSwitchBackToChineseBringsEveryTextBack)
{
  CChildFrame* child =
      testwindow::OpenAndWait(*m_frame, fs::path(m_dir + "fixture.qdr").wstring());
  ASSERT_NE(child, nullptr);
  gridview::CGridView& grid = *child->GridPane();
  const platform::Point stepRow{grid.Areas().rows.left + 30, grid.Areas().rows.top + 30 + 3};
  auto walk = [&](Findings& f) {
    child->ActivateFrame();
    ui::ProcessEvents(200);
    m_pick = 0;
    RightClick(grid, stepRow);
    ui::ProcessEvents(100);
    WalkWindow(*m_frame, "[window]", f);
    for (int layer = 0; layer < kGridLayers; ++layer)
      if (platform::PopupMenu* menu = grid.GetColumnMenu(layer))
        WalkMenu(menu->Menu(), "[column menu " + std::to_string(layer) + "]", f);
  };
  m_frame->OnCommand(ID_CURVE_CONTRAST);
  ui::ProcessEvents(300);
  ASSERT_NE(m_frame->ContrastFrame(), nullptr);

  Findings before;
  before.RecordAll();
  std::swap(m_findings, before);
  walk(m_findings);
  std::swap(m_findings, before);
  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  ui::ProcessEvents(300);
  m_frame->OnCommand(ID_LANGUAGE_CHINESE);
  ui::ProcessEvents(300);
  Findings after;
  after.RecordAll();
  std::swap(m_findings, after);
  walk(m_findings);
  std::swap(m_findings, after);

  const std::set<std::string> was(before.All().begin(), before.All().end());
  const std::set<std::string> is(after.All().begin(), after.All().end());
  std::string lost;
  for (const std::string& t : was)
    if (is.count(t) == 0)
      lost += "before only: " + t + "\n";
  for (const std::string& t : is)
    if (was.count(t) == 0)
      lost += "after only: " + t + "\n";
  EXPECT_TRUE(lost.empty()) << lost;
}

}  // namespace english_walk_test
