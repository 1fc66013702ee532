// The program's windows off screen: opening the sample file into a test window with its three
// panes, files that do not open, the language switch, the hand-over of a second start and the
// layout block written on close.
// Qt's keyword macros are off (QT_NO_KEYWORDS), so the data headers may come in any order.
#include "program/data/data_cache.h"
#include "program/data/data_filter.h"
#include "program/data/data_statistics.h"
#include "program/data/open_result.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "common/qdr_codes.h"
#include "platform/base/codepage.h"
#include "records/qdr_head.h"
#include "platform/qt/background_task.h"
#include "platform/qt/modal.h"
#include "platform/qt/printing.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/status_progress.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_left_view.h"
#include "program/comparisonview/contrast_panes.h"
#include "program/comparisonview/contrast_table_model.h"
#include "program/comparisonview/contrast_wnd.h"
#include "program/curves/data_source.h"
#include "program/curveview/graph_panel.h"
#include "program/curveview/graph_view.h"
#include "program/curveview/graph_wnd.h"
#include "program/curveview/scope_view.h"
#include "program/data/record_file.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/gridview/grid_view.h"
#include "program/settings/layout_block.h"
#include "program/settings/unit_scheme.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/ketrin_doc.h"
#include "program/shell/main_frame.h"
#include "program/shell/single_instance.h"
#include "program/shell/test_window_support.h"
#include "program/shell/thumbnail_frame.h"
#include "platform/qt/scroll_bar.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/sample_cell_test_writer.h"
#include "toolkit/wnd/jq_splitter_wnd.h"
#include "toolkit/xml_profile.h"

namespace {

namespace fs = std::filesystem;
constexpr int kOpenTimeoutMs = 60000;
constexpr int kQuickOpeningTickMs = 2;  // the bar's period while a quick build opens

class ShellWindowTest : public ::testing::Test {
protected:
  // The suite's folder holds the sample as written; each test works in a folder of its own with
  // its own copy of the sample, settings and data folder.
  static void SetUpTestSuite()
  {
    s_suite = fs::temp_directory_path() / ("ketrin_shell_" + std::to_string(::getpid()));
    fs::remove_all(s_suite);
    fs::create_directories(s_suite);
    ASSERT_TRUE(testsupport::WriteSampleCellTest((s_suite / "Ketrin sample.qdr").string()));
  }
  static void TearDownTestSuite() { fs::remove_all(s_suite); }

  void SetUp() override
  {
    m_root = fs::path(testwindow::TestFolder(s_suite.string() + "/")).parent_path();
    ASSERT_TRUE(testwindow::StartAppForTest(m_root.string() + "/"));
    fs::copy_file(s_suite / "Ketrin sample.qdr", m_root / "Ketrin sample.qdr");
    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetMessageSink([this](const std::wstring& text, const std::wstring& caption) {
      m_messages.push_back(caption + L"|" + text);
    });
    m_frame->SetTitleText(L"KETRIN 9.1.4.5.20210916.R5");
    platform::uitest::ShowWidget(*m_frame, 1000, 700);
  }
  void TearDown() override
  {
    m_frame.reset();
    CKetrinApp::Instance().SetLanguage(0);
  }

  // A copy of the sample under a name of this test.
  std::wstring Copy(const std::string& name)
  {
    const fs::path target = m_root / name;
    fs::copy_file(m_root / "Ketrin sample.qdr", target, fs::copy_options::overwrite_existing);
    return target.wstring();
  }
  // Sets the record region of the file `window` shows one record shorter in the file's head, as
  // a downloader that rewrote it would; the new region length, 0 when it could not be written.
  uint64_t ShortenRecordRegion(const std::wstring& path, CChildFrame& window)
  {
    const uint64_t length = window.GetDocument()->OpenedRecordLength();
    const uint64_t records = window.GetDocument()->m_pDataCache->FileAdapter()->GetRecordCount();
    if (records < 2)
      return 0;
    const uint64_t shorter = length - length / records;
    std::fstream file(shell::FsPath(path), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offsetof(VYK90::st_QDR_HeadInfo_9022, RecordDataSeg) + 8);
    file.write(reinterpret_cast<const char*>(&shorter), 8);
    file.close();
    return file ? shorter : 0;
  }
  // A copy under a name of file-system bytes (a GBK name is no UTF-8); its wide path.
  std::wstring CopyAs(const std::string& name)
  {
    const fs::path target(m_root.string() + "/" + name);
    fs::copy_file(m_root / "Ketrin sample.qdr", target, fs::copy_options::overwrite_existing);
    return platform::FsPathToWide(target.string());
  }
  std::vector<std::wstring> OpenPaths() const
  {
    std::vector<std::wstring> paths;
    for (CChildFrame* child : m_frame->ChildFrames())
      paths.push_back(child->GetDocument()->GetPathName());
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  // Listens as the running instance in a runtime folder of the test; the folder for a second
  // start's XDG_RUNTIME_DIR.
  std::unique_ptr<single_instance::CInstanceServer> Listen(fs::path& runtime)
  {
    runtime = s_suite / "runtime";  // short: a socket's path has a small limit
    return testwindow::ListenAsRunningInstance(runtime, *m_frame);
  }
  // Copies of the sample under these names, each opened in its window; false when one did not.
  bool OpenCopies(std::initializer_list<const char*> names)
  {
    for (const char* name : names) {
      if (!CKetrinApp::Instance().OpenDocumentFile(Copy(name)))
        return false;
    }
    return WaitOpened(names.size());
  }
  // The test window of a file opened alone; null when it did not open.
  CChildFrame* OpenInWindow(const std::wstring& path)
  {
    if (!CKetrinApp::Instance().OpenDocumentFile(path) || !WaitOpened(1))
      return nullptr;
    return m_frame->ChildFrames()[0];
  }
  static std::string FileBytes(const fs::path& file)
  {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The temporary files of copies left in the test's folder.
  size_t PartFiles() const
  {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(m_root))
      n += entry.path().extension() == ".part";
    return n;
  }
  bool WaitOpened(size_t count)
  {
    return platform::uitest::WaitUntil(
        [&] { return m_frame->ChildFrames().size() == count && m_frame->OpeningCount() == 0; },
        kOpenTimeoutMs);
  }

  // Opens a copy of the sample in a test window and hands it to the comparison window; the
  // comparison once its file is loaded and its curves have their points (null when not).
  CContrastChildFrame* OpenInComparison(const std::string& name)
  {
    if (!CKetrinApp::Instance().OpenDocumentFile(Copy(name)) || !WaitOpened(1))
      return nullptr;
    m_frame->OnCommand(ID_CURVE_CONTRAST);
    CContrastChildFrame* contrast = m_frame->ContrastFrame();
    if (contrast == nullptr)
      return nullptr;
    ContrastFileList& files = contrast->LeftView()->Files();
    const CContrastWnd& curves = *contrast->CurveView()->CurveWnd();
    const bool loaded =
        platform::uitest::WaitUntil([&] { return files.LoadsRunning() == 0; }, kOpenTimeoutMs) &&
        platform::uitest::WaitUntil([&] { return !curves.IsLoading(); }, kOpenTimeoutMs);
    platform::uitest::ProcessEvents(50);
    return loaded ? contrast : nullptr;
  }

  static void WaitCurvesLoaded(CChildFrame& child)
  {
    platform::uitest::ProcessEvents(50);
    if (CGraphWnd* curves = child.CurveWindow()) {
      EXPECT_TRUE(curves->WaitLoadingDone(kOpenTimeoutMs));
    }
    platform::uitest::ProcessEvents(100);
  }
  // A picture of a whole test window: the grid's cycle-row colour in its right half, and in its
  // left half the two curves' colours.
  static void ExpectTestWindowPicture(const QImage& shot)
  {
    const auto holds = [&shot](QRect area, QRgb colour) {
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
            return true;
      return false;
    };
    const int half = shot.width() / 2;
    const QRect right(half, 0, shot.width() - half, shot.height());
    const QRect left(0, 0, half, shot.height());
    EXPECT_TRUE(holds(right, qRgb(133, 187, 242))) << "the grid's cycle rows";
    EXPECT_TRUE(holds(left, qRgb(255, 0, 0))) << "the voltage curve";
    EXPECT_TRUE(holds(left, qRgb(0, 0, 255))) << "the current curve";
  }

  static fs::path s_suite;
  fs::path m_root;  // the test's own folder
  std::unique_ptr<CMainFrame> m_frame;
  std::vector<std::wstring> m_messages;
};

fs::path ShellWindowTest::s_suite;

TEST_F(ShellWindowTest, TheSampleOpensIntoATestWindowWithItsThreePanes)
{
  const std::wstring path = (m_root / "Ketrin sample.qdr").wstring();
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  EXPECT_EQ(m_frame->OpeningCount(), 1) << "the file opens on a worker";
  ASSERT_TRUE(WaitOpened(1));
  EXPECT_TRUE(m_messages.empty());
  CChildFrame* child = m_frame->ChildFrames()[0];
  ASSERT_NE(child->CurvePane(), nullptr);
  ASSERT_NE(child->GridPane(), nullptr);
  ASSERT_NE(child->ScopePane(), nullptr);
  EXPECT_NE(child->GetDocument()->m_pDataStatis, nullptr);
  EXPECT_FALSE(child->GetDocument()->m_pDataStatis->Cycles().empty());
  EXPECT_NE(child->GetDocument()->m_pCurveDataStatis, nullptr);
  EXPECT_EQ(child->TitleText(), L"Ketrin sample.qdr");
  platform::uitest::ProcessEvents(100);
  // The curve pane takes half the main window's client width; the bar below keeps 25 pixels.
  EXPECT_NEAR(child->CurvePane()->width(), m_frame->ClientSize().width() / 2, 30);
  EXPECT_NEAR(child->ScopePane()->height(), 20, 2);
  EXPECT_GT(child->GridPane()->width(), 100);
  EXPECT_EQ(CKetrinApp::Instance().CurrentFile(), path);
  EXPECT_EQ(CKetrinApp::Instance().m_nChildWndCount, 1);
  EXPECT_EQ(m_frame->RecentFiles().front(), path);
  const QImage shot = platform::uitest::Grab(*m_frame);
  EXPECT_FALSE(platform::uitest::SaveScreenshot(shot, "shell_ketrin_sample").empty());

  // Splitter moves: the curve pane (half, not above two thirds) goes to nothing; then the grid,
  // wide now, gives half back.
  child->OnSplitterLeft();
  platform::uitest::ProcessEvents(50);
  EXPECT_EQ(child->CurvePane()->width(), 0);
  child->OnSplitterRight();
  platform::uitest::ProcessEvents(50);
  EXPECT_NEAR(child->CurvePane()->width(), child->width() / 2, CJqSplitterWnd::kBarWidth);

  // Opening it again activates the window instead of opening a second one.
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  EXPECT_EQ(m_frame->OpeningCount(), 0);
  EXPECT_EQ(m_frame->ChildFrames().size(), 1u);
}

// The toolbar's Undo and Redo follow the active test window's zoom history: disabled, and saying
// why, while there is nothing to undo or redo, and enabled once there is.
TEST_F(ShellWindowTest, UndoAndRedoFollowTheCurvePanesZoomHistory)
{
  m_frame->ApplyLanguage(1);
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile((m_root / "Ketrin sample.qdr").wstring()));
  ASSERT_TRUE(WaitOpened(1));
  CGraphPanel& panel =
      m_frame->ChildFrames()[0]->CurvePane()->GetGraphWnd()->Panel();
  QAction* undo = m_frame->ToolBar(0)->actions().at(7);
  QAction* redo = m_frame->ToolBar(0)->actions().at(8);
  auto stateIs = [&](bool canUndo, bool canRedo) {
    return platform::uitest::WaitUntil(
        [&] { return undo->isEnabled() == canUndo && redo->isEnabled() == canRedo; },
        kOpenTimeoutMs);
  };
  ASSERT_TRUE(stateIs(false, false));
  EXPECT_EQ(undo->toolTip().toStdWString(), L"Undo (no zoom to undo)");
  EXPECT_EQ(redo->toolTip().toStdWString(), L"Redo (no zoom to redo)");
  // A zoom by a rectangle dragged with the zoom tool, then undone.
  panel.DispatchCommand(kCmdToolZoomIn);
  platform::uitest::MousePress(panel, {60, 60});
  platform::uitest::MouseMove(panel, {160, 160}, Qt::LeftButton);
  platform::uitest::MouseRelease(panel, {160, 160});
  ASSERT_TRUE(stateIs(true, false));
  EXPECT_EQ(undo->toolTip().toStdWString(), L"Undo");
  panel.DispatchCommand(kCmdToolUndo);
  EXPECT_TRUE(platform::uitest::WaitUntil([&] { return !undo->isEnabled(); }, kOpenTimeoutMs));
  m_frame->ApplyLanguage(0);
}

// The units the grid's settings dialog confirms are in the profile's file at once.
TEST_F(ShellWindowTest, UnitsConfirmedInTheGridSettingsAreInTheProfilesFileAtOnce)
{
  CUnitScheme& units = CKetrinApp::Instance().Units();
  const int was = units.m_nUnitV;
  units.m_nUnitV = was == 1 ? 0 : 1;
  ASSERT_TRUE(gridview::SettingsEntries().saveUnitScheme);
  gridview::SettingsEntries().saveUnitScheme();
  NS_ZEQ::CXmlProfile file;
  ASSERT_TRUE(file.Open(platform::Utf8ToWide(CKetrinApp::Instance().DataDir() + shell::kProfileFile)));
  EXPECT_EQ(file.GetString(CUnitScheme::kSection, L"UnitV", L"<none>"),
            std::to_wstring(units.m_nUnitV));
  file.Forget();
  units.m_nUnitV = was;
  gridview::SettingsEntries().saveUnitScheme();
}

TEST_F(ShellWindowTest, TheGridFixtureOpensWithItsRowsInTheGridPane)
{
  const fs::path path = m_root / "grid fixture.qdr";
  ASSERT_TRUE(testsupport::WriteGridFixture(path.string()));
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path.wstring()));
  ASSERT_TRUE(WaitOpened(1));
  gridview::CGridView* grid = m_frame->ChildFrames()[0]->GridPane();
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->IsBound());
  platform::uitest::ProcessEvents(100);
  EXPECT_GT(grid->Model().DescribedRows(), 3);
  EXPECT_EQ(grid->Model().Rows()[0].layer, 0);
  std::vector<uint32_t> cycleColumns;
  grid->GetLayerSelection(cycleColumns, 0);
  ASSERT_FALSE(cycleColumns.empty());
  EXPECT_EQ(cycleColumns.front(), 0x0D400003u);
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame), "shell_grid_fixture");
}

// A large file opens on the worker: the status bar names it beside its bar, which fills as the
// index is built, the window answers a posted event meanwhile, and the test window's grid finds
// the same bar for its copy.
TEST_F(ShellWindowTest, ALargeFileOpensBehindTheBarWithItsNameWhileTheWindowAnswers)
{
  testsupport::ProceduralFile file("shell_large_open", {600000, 60, true});
  ASSERT_TRUE(file.Written());
  const std::wstring path = platform::Utf8ToWide(file.Path());
  const QString name = QString::fromStdWString(path.substr(path.find_last_of(L'/') + 1));
  platform::StatusProgress* progress = m_frame->Progress();
  EXPECT_FALSE(progress->Bar()->isVisible());
  // The index of this file builds in tens of milliseconds: the bar is looked at more often than
  // the program's period, so that a tick falls while it builds.
  m_frame->SetOpeningProgressPeriod(kQuickOpeningTickMs);
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  EXPECT_TRUE(progress->Bar()->isVisible());
  EXPECT_EQ(progress->Bar()->toolTip(), name);
  EXPECT_TRUE(m_frame->StatusText().contains(name)) << m_frame->StatusText().toStdString();
  EXPECT_FALSE(progress->CancelButton()->isVisible()) << "an opening is not stopped by Esc";
  int openingWhenAnswered = -1;
  QMetaObject::invokeMethod(
      m_frame.get(), [&] { openingWhenAnswered = m_frame->OpeningCount(); }, Qt::QueuedConnection);
  // Part of the way through, seen while the file still opens.
  int partWay = 0;
  platform::uitest::WaitUntil(
      [&] {
        const QProgressBar& bar = *progress->Bar();
        if (m_frame->OpeningCount() == 1 && bar.maximum() == platform::StatusProgress::kBarRange &&
            bar.value() > 0 && bar.value() < bar.maximum())
          partWay = bar.value();
        return partWay > 0 || m_frame->OpeningCount() == 0;
      },
      kOpenTimeoutMs);
  EXPECT_GT(partWay, 0) << "the bar did not move while the file opened";
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame), "shell_large_open_bar");
  ASSERT_TRUE(WaitOpened(1));
  EXPECT_EQ(openingWhenAnswered, 1) << "the posted event waited for the opening";
  EXPECT_FALSE(progress->Bar()->isVisible());
  EXPECT_EQ(m_frame->StatusText(), QString::fromStdWString(L"就绪"));
  EXPECT_EQ(platform::StatusProgress::Of(m_frame->ChildFrames()[0]->GridPane()), progress);
  m_frame.reset();  // the test window writes its layout back before the file goes
}

TEST_F(ShellWindowTest, AFileThatDoesNotOpenGivesItsMessageAndNoWindow)
{
  const fs::path bad = m_root / "bad.qdr";
  std::ofstream(bad) << "this is no test-data file";
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(bad.wstring()));
  ASSERT_TRUE(
      platform::uitest::WaitUntil([&] { return m_frame->OpeningCount() == 0; }, kOpenTimeoutMs));
  platform::uitest::ProcessEvents(50);
  EXPECT_TRUE(m_frame->ChildFrames().empty());
  ASSERT_FALSE(m_messages.empty());
  // The reason in words, not the note of a download without data.
  EXPECT_EQ(m_messages.back().find(L"当前下载文件没有数据"), std::wstring::npos);
  const std::wstring why = OpenResultText(OpenResult::Fail(OpenCode::kTooShort, 25), false);
  EXPECT_NE(m_messages.back().find(why), std::wstring::npos) << platform::WideToUtf8(why);

  m_messages.clear();
  EXPECT_FALSE(CKetrinApp::Instance().OpenDocumentFile((m_root / "missing.qdr").wstring()));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find(L"不存在"), std::wstring::npos);
  EXPECT_EQ(m_frame->OpeningCount(), 0);
}

// Something at the path that is no file (a folder, a pipe) is not told missing: its box says what
// it is and names it, and nothing is moved, even under a download's temporary name.
TEST_F(ShellWindowTest, AFolderOrPipeIsToldForWhatItIsAndNotAsMissing)
{
  const fs::path folder = m_root / "folder.qdr";
  const fs::path download = m_root / "folder_TempQdrFile.qdr";
  const fs::path pipe = m_root / "pipe.qdr";
  fs::create_directory(folder);
  fs::create_directory(download);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    fs::path path;
    OpenCode code;
  } cases[] = {{folder, OpenCode::kNotAFile},
               {download, OpenCode::kNotAFile},
               {pipe, OpenCode::kNotRegular}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    m_messages.clear();
    CKetrinApp::Instance().OpenDocumentFile(c.path.wstring());
    ASSERT_TRUE(
        platform::uitest::WaitUntil([&] { return m_frame->OpeningCount() == 0; }, kOpenTimeoutMs));
    platform::uitest::ProcessEvents(50);
    EXPECT_TRUE(m_frame->ChildFrames().empty());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].find(L"不存在"), std::wstring::npos)
        << platform::WideToUtf8(m_messages[0]);
    const std::wstring why = OpenResultText(OpenResult::Fail(c.code), false);
    EXPECT_NE(m_messages[0].find(why), std::wstring::npos) << platform::WideToUtf8(m_messages[0]);
    EXPECT_NE(m_messages[0].find(c.path.wstring()), std::wstring::npos);
  }
  EXPECT_TRUE(fs::is_directory(download)) << "a folder under a download's name stays where it is";
}

// Files opened together that are all refused: one box for each, naming it, with the reason; a
// head of the older versions is refused as such whatever its sections hold.
TEST_F(ShellWindowTest, EachRefusedFileGetsOneBoxThatNamesIt)
{
  const auto withFormatCode = [&](const std::string& name, uint16_t code) {
    const std::wstring path = Copy(name);
    std::fstream file(fs::path(path), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offsetof(VYK90::st_QDR_HeadInfo_9022, QdrVer));
    file.write(reinterpret_cast<const char*>(&code), sizeof code);
    return path;
  };
  const struct {
    std::wstring path;
    std::wstring reason;
  } files[] = {
      {withFormatCode("version 131.qdr", 131), L"无法识别的qdr文件版本(131)"},
      {withFormatCode("version 9021.qdr", VYK90::kQdrFormat9021), L"不支持打开该版本的qdr文件(9021)"},
      {withFormatCode("version 9011.qdr", VYK90::kQdrFormat9011), L"不支持打开该版本的qdr文件(9011)"},
  };
  for (const auto& f : files)
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(f.path));
  ASSERT_TRUE(
      platform::uitest::WaitUntil([&] { return m_frame->OpeningCount() == 0; }, kOpenTimeoutMs));
  platform::uitest::ProcessEvents(100);
  EXPECT_TRUE(m_frame->ChildFrames().empty());
  ASSERT_EQ(m_messages.size(), std::size(files));
  for (const auto& f : files) {
    SCOPED_TRACE(platform::WideToUtf8(f.path));
    const auto box = std::find_if(m_messages.begin(), m_messages.end(), [&](const std::wstring& m) {
      return m.find(f.path) != std::wstring::npos;
    });
    ASSERT_NE(box, m_messages.end());
    EXPECT_EQ(*box, L"提示|" + f.reason + L"\n\n文件: " + f.path);
  }
}

TEST_F(ShellWindowTest, ADamagedFileOpensWithAWarning)
{
  // The head's record region reaches over the sections after the records.
  const std::wstring path = Copy("damaged.qdr");
  const uint64_t size = fs::file_size(path);
  {
    std::fstream file(fs::path(path), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(90);
    file.write(reinterpret_cast<const char*>(&size), 8);
  }
  CDataCache cache;
  ASSERT_TRUE(cache.Open(path));
  const OpenDamage damage = cache.GetDamage();
  ASSERT_EQ(damage.code, DamageCode::kRegionOverSection);
  ASSERT_GT(damage.recordsKept, 0u);

  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  ASSERT_TRUE(WaitOpened(1));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], L"警告|" + OpenDamageText(damage, false) + L"\n\n文件: " + path)
      << "the warning names its file";
}

// A status message stands alone in the status bar's first place, whether it came before the
// window was shown (a file of the command line opens first) or after; the idle text comes back
// once the message is cleared.
TEST_F(ShellWindowTest, AStatusMessageIsNotDrawnOverTheIdleText)
{
  QLabel* idle = nullptr;
  for (QLabel* label : m_frame->statusBar()->findChildren<QLabel*>())
    if (label->text() == QString::fromStdWString(L"就绪"))
      idle = label;
  ASSERT_NE(idle, nullptr);
  const std::wstring repaired = L"图形配置无法正常加载,已重置!";
  for (const bool beforeShown : {true, false}) {
    SCOPED_TRACE(beforeShown ? "given before the window was shown" : "given while shown");
    if (beforeShown)
      m_frame->hide();
    m_frame->statusBar()->showMessage(QString::fromStdWString(repaired));
    platform::uitest::ShowWidget(*m_frame, 1000, 700);
    EXPECT_EQ(m_frame->StatusMessage(), QString::fromStdWString(repaired));
    EXPECT_FALSE(idle->isVisible()) << "the idle text is drawn under the message";
    if (beforeShown)
      platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame->statusBar()),
                                       "shell_status_message");
    m_frame->ShowStatusMessage(std::wstring());
    EXPECT_TRUE(idle->isVisible());
  }
}

TEST_F(ShellWindowTest, TheLanguageSwitchChangesMenusTipsAndStatus)
{
  auto firstMenu = [&] { return m_frame->menuBar()->actions().at(0)->text(); };
  auto openTip = [&] { return m_frame->ToolBar(1)->actions().at(0)->toolTip(); };
  EXPECT_EQ(firstMenu(), QString::fromStdWString(L"文件(&F)"));
  EXPECT_EQ(openTip(), QString::fromStdWString(L"打开文件"));
  EXPECT_EQ(m_frame->StatusText(), QString::fromStdWString(L"就绪"));
  EXPECT_TRUE(m_frame->ToolBar(1)->actions().at(8)->isEnabled());
  EXPECT_FALSE(m_frame->ToolBar(1)->actions().at(9)->isEnabled());
  const QImage chinese = platform::uitest::Grab(*m_frame);

  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  EXPECT_EQ(CKetrinApp::Instance().Language(), 1);
  EXPECT_EQ(firstMenu(), "&File");
  EXPECT_EQ(openTip(), "Open QDR File");
  EXPECT_EQ(m_frame->StatusText(), "Ready");
  EXPECT_FALSE(m_frame->ToolBar(1)->actions().at(8)->isEnabled()) << "English is shown";
  EXPECT_TRUE(m_frame->ToolBar(1)->actions().at(9)->isEnabled());
  const QImage english = platform::uitest::Grab(*m_frame);
  platform::uitest::SaveScreenshot(english, "shell_english");
  EXPECT_NE(chinese, english) << "the menu bar and status bar are drawn anew";

  m_frame->OnCommand(ID_LANGUAGE_CHINESE);
  EXPECT_EQ(firstMenu(), QString::fromStdWString(L"文件(&F)"));
}

TEST_F(ShellWindowTest, MenuRebuildsDoNotPileUpOldMenus)
{
  const auto menus = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_frame->menuBar()->findChildren<QMenu*>().size();
  };
  const qsizetype first = menus();
  for (int i = 0; i < 10; ++i)
    m_frame->OnCommand(i % 2 == 0 ? ID_LANGUAGE_ENGLISH : ID_LANGUAGE_CHINESE);
  EXPECT_EQ(menus(), first) << "each switch builds the menus anew and drops the old ones";
  EXPECT_EQ(m_frame->menuBar()->actions().at(0)->text(), QString::fromStdWString(L"文件(&F)"));
}

TEST_F(ShellWindowTest, QtsOwnDialogButtonsFollowTheLanguageSwitch)
{
  const auto cancel = [] {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
  };
  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  const QString english = cancel();
  EXPECT_EQ(english, "Cancel");
  m_frame->OnCommand(ID_LANGUAGE_CHINESE);
  const std::string file = platform::QtTranslationFile(platform::kQtChineseLocale);
  if (!QFileInfo::exists(QString::fromStdString(file)))
    GTEST_SKIP() << "Qt's Chinese translation is not installed (" << file << ")";
  EXPECT_EQ(cancel(), QString::fromStdWString(L"取消"));
  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  EXPECT_EQ(cancel(), english);
  m_frame->OnCommand(ID_LANGUAGE_CHINESE);
}

TEST_F(ShellWindowTest, ClosingWritesTheLayoutBlockWithoutCuttingAFileWithOffsetZero)
{
  // A head that records a block at offset 0: cutting there would lose the whole file.
  const std::wstring path = Copy("offset0.qdr");
  {
    std::fstream file(shell::FsPath(path), std::ios::in | std::ios::out | std::ios::binary);
    const uint64_t offset = 0, length = 200;
    file.seekp(359);
    file.write(reinterpret_cast<const char*>(&offset), 8);
    file.write(reinterpret_cast<const char*>(&length), 8);
  }
  const uintmax_t before = fs::file_size(path);
  ViewLayout unused;
  EXPECT_FALSE(ReadLayoutBlock(path, unused));
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  ASSERT_TRUE(WaitOpened(1));
  m_frame->ChildFrames()[0]->GetDocument()->m_viewLayout.LocateSN = 7;
  uint64_t records = 0;
  {
    CDataCache cache;
    ASSERT_TRUE(cache.Open(path));
    records = cache.FileAdapter()->GetRecordCount();
  }
  EXPECT_EQ(CKetrinApp::Instance().m_nChildWndCount, 1);
  m_frame->OnCommand(ID_FILE_CLOSE);
  platform::uitest::ProcessEvents(100);
  EXPECT_TRUE(m_frame->ChildFrames().empty());
  // The window and its document go when the deferred deletion runs.
  ASSERT_TRUE(platform::uitest::WaitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return CKetrinApp::Instance().m_nChildWndCount == 0;
  }));
  EXPECT_GE(fs::file_size(path), before) << "nothing of the data was cut";
  ViewLayout layout;
  ASSERT_TRUE(ReadLayoutBlock(path, layout));
  EXPECT_EQ(layout.LocateSN, 7);
  CDataCache cache;
  ASSERT_TRUE(cache.Open(path));
  EXPECT_EQ(cache.FileAdapter()->GetRecordCount(), records);
}

// A printout into a file that cannot be written names the reason in the program's language, in
// the words a report's export uses, not the system's English.
TEST_F(ShellWindowTest, APrintToFileThatFailsGivesItsReasonInTheProgramsLanguage)
{
  const std::wstring target = (m_root / "no such folder" / "printout.pdf").wstring();
  platform::Printout printout;
  printout.drawPage = [](platform::DrawContext&, int, const platform::Rect&, int) {};
  const struct {
    int language;
    const wchar_t* reason;
  } cases[] = {{0, L"文件夹不存在"}, {1, L"The folder does not exist"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ApplyWindowSystemLanguage(c.language);
    std::vector<std::wstring> boxes;
    platform::SetModalResponder([&](const platform::ModalRequest& r) {
      if (r.kind == platform::ModalKind::kMessageBox) {
        boxes.push_back(r.text);
        return platform::ModalAnswer{platform::kIdOk, {}};
      }
      return platform::ModalAnswer{1, {target}};
    });
    EXPECT_FALSE(platform::PrintWithDialog(m_frame.get(), printout));
    platform::SetModalResponder(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(target), std::wstring::npos) << platform::WideToUtf8(boxes[0]);
    EXPECT_NE(boxes[0].find(c.reason), std::wstring::npos) << platform::WideToUtf8(boxes[0]);
  }
  ApplyWindowSystemLanguage(0);
}

TEST_F(ShellWindowTest, SaveAsCopiesTheOpenFileWholeOrLeavesTheTargetAsItWas)
{
  const std::wstring path = Copy("save as.qdr");
  CChildFrame* opened = OpenInWindow(path);
  ASSERT_NE(opened, nullptr);
  CChildFrame& child = *opened;
  const auto bytes = FileBytes;
  const auto leftovers = [&] { return PartFiles(); };
  const std::string original = bytes(path);
  ASSERT_GT(original.size(), 4096u);

  const fs::path copy = m_root / "saved copy.qdr";
  ASSERT_TRUE(child.SaveCopyAs(copy.wstring()));
  EXPECT_TRUE(bytes(copy) == original) << "the copy holds the file's bytes";

  // Onto the opened file itself: the file stays whole (it was emptied before it was read).
  EXPECT_TRUE(child.SaveCopyAs(path));
  EXPECT_TRUE(bytes(path) == original) << "the file keeps its bytes";

  // A write that fails half-way (the process may not write files beyond half the copy's size):
  // the file already at the target keeps its bytes, and the reason is given.
  const fs::path kept = m_root / "kept.qdr";
  { std::ofstream(kept, std::ios::binary) << "an earlier test's bytes"; }
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = was;
  small.rlim_cur = original.size() / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::wstring reason;
  const bool saved = child.SaveCopyAs(kept.wstring(), &reason);
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(bytes(kept), "an earlier test's bytes");
  EXPECT_EQ(reason, L"磁盘空间不足") << platform::WideToUtf8(reason);

  // A folder that does not exist: nothing is made, and the reason says so.
  EXPECT_FALSE(child.SaveCopyAs((m_root / "no folder" / "copy.qdr").wstring(), &reason));
  EXPECT_EQ(reason, L"文件夹不存在");
  EXPECT_EQ(leftovers(), 0u) << "no temporary file stays behind";

  // A pipe put at the document's path (no writer ever opens it) is refused, not waited on.
  const fs::path aside = m_root / "aside.qdr";
  fs::rename(path, aside);
  ASSERT_EQ(::mkfifo(fs::path(path).c_str(), 0600), 0);
  const fs::path second = m_root / "second copy.qdr";
  EXPECT_FALSE(child.SaveCopyAs(second.wstring()));
  EXPECT_FALSE(fs::exists(second)) << "nothing written from a pipe";
  fs::remove(path);
  fs::rename(aside, path);
}

TEST_F(ShellWindowTest, SaveAsCopiesOnAWorkerWhileTheWindowAnswersAndStopsOnCancelOrClose)
{
  const std::wstring path = Copy("save in background.qdr");
  ASSERT_NE(OpenInWindow(path), nullptr);
  CChildFrame& child = *m_frame->ChildFrames()[0];
  const std::string original = FileBytes(path);
  platform::StatusProgress* progress = m_frame->Progress();
  ASSERT_NE(progress, nullptr);

  // The copy's worker waits at its progress reports while `hold` is set.
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool hold = true;
    int reached = 0;
  };
  auto gate = std::make_shared<Gate>();
  child.SaveCopyTask().SetProgressGate([gate] {
    std::unique_lock<std::mutex> hold(gate->lock);
    ++gate->reached;
    gate->changed.notify_all();
    gate->changed.wait(hold, [&] { return !gate->hold; });
  });
  const auto held = [gate] {
    std::unique_lock<std::mutex> hold(gate->lock);
    return gate->changed.wait_for(hold, std::chrono::minutes(1), [&] { return gate->reached > 0; });
  };
  const auto setHold = [gate](bool on) {
    std::lock_guard<std::mutex> hold(gate->lock);
    gate->hold = on;
    gate->reached = 0;
    gate->changed.notify_all();
  };

  // The command returns while the worker copies: the status bar shows it, nothing is at the
  // target yet; let go, the copy is there whole and its temporary file gone.
  const fs::path whole = m_root / "copied in background.qdr";
  ASSERT_TRUE(child.StartSaveCopy(whole.wstring()));
  ASSERT_TRUE(held());
  EXPECT_TRUE(child.SaveCopyTask().Running());
  EXPECT_TRUE(progress->HasEntries()) << "the status bar shows the copy";
  EXPECT_FALSE(fs::exists(whole));
  EXPECT_FALSE(child.StartSaveCopy((m_root / "second.qdr").wstring())) << "one copy at a time";
  setHold(false);
  ASSERT_TRUE(platform::uitest::WaitUntil([&] { return !child.SaveCopyTask().Running(); }));
  EXPECT_TRUE(FileBytes(whole) == original) << "the copy holds the file's bytes";
  EXPECT_FALSE(progress->HasEntries());

  // Cancel (the status bar's button, or Esc): no copy under the name, no temporary file.
  const fs::path cancelled = m_root / "cancelled copy.qdr";
  setHold(true);
  ASSERT_TRUE(child.StartSaveCopy(cancelled.wstring()));
  ASSERT_TRUE(held());
  progress->CancelShown();
  EXPECT_FALSE(child.SaveCopyTask().Running());
  setHold(false);
  ASSERT_TRUE(platform::uitest::WaitUntil([&] { return PartFiles() == 0; }));
  EXPECT_FALSE(fs::exists(cancelled));

  // Closing the window while a copy runs stops it before the document writes into its file: the
  // window closes, and the target holds either nothing or the whole file as it was.
  const fs::path closing = m_root / "copy while closing.qdr";
  setHold(true);
  ASSERT_TRUE(child.StartSaveCopy(closing.wstring()));
  ASSERT_TRUE(held());
  setHold(false);
  m_frame->OnCommand(ID_FILE_CLOSE);
  ASSERT_TRUE(platform::uitest::WaitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return CKetrinApp::Instance().m_nChildWndCount == 0;
  }));
  EXPECT_EQ(PartFiles(), 0u);
  if (fs::exists(closing)) {
    EXPECT_TRUE(FileBytes(closing) == original) << "a copy that ended is whole";
  }
  CDataCache cache;
  EXPECT_TRUE(cache.Open(path)) << "the file opens after the close wrote its layout";
}

TEST_F(ShellWindowTest, TwoFilesOpenedInTurnKeepTheirOwnColumnWidths)
{
  // Two files of different record columns, and a copy of the first.
  const std::wstring one = Copy("widths one.qdr");
  const std::wstring copy = Copy("widths one copy.qdr");
  const std::wstring two = (m_root / "widths two.qdr").wstring();
  ASSERT_TRUE(testsupport::WriteGridFixture((m_root / "widths two.qdr").string(), nullptr));

  // The shown header's first column: its width, or a new one set as a drag of its divider does.
  const auto firstColumnWidth = [](CChildFrame& child, int newWidth) {
    return testwindow::FirstColumnWidth(child, newWidth);
  };
  const auto open = [&](const std::wstring& path) -> CChildFrame* {
    if (!CKetrinApp::Instance().OpenDocumentFile(path) || !WaitOpened(1))
      return nullptr;
    platform::uitest::ProcessEvents(50);
    return m_frame->ChildFrames()[0];
  };
  const auto close = [&] {
    m_frame->OnCommand(ID_FILE_CLOSE);
    return platform::uitest::WaitUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return CKetrinApp::Instance().m_nChildWndCount == 0;
    });
  };
  // Forgets the layout a file carries, so that only the layout table knows its widths.
  const auto dropBlock = [](const std::wstring& path) {
    std::fstream file(shell::FsPath(path), std::ios::in | std::ios::out | std::ios::binary);
    const uint64_t none = 0;
    file.seekp(367);
    file.write(reinterpret_cast<const char*>(&none), 8);
  };

  std::map<std::wstring, int32_t> keys;
  const std::pair<std::wstring, int> set[] = {{one, 150}, {two, 180}};
  for (const auto& [path, width] : set) {
    CChildFrame* child = open(path);
    ASSERT_NE(child, nullptr);
    keys[path] = child->GetDocument()->LayoutKey();
    EXPECT_EQ(firstColumnWidth(*child, width), width);
    ASSERT_TRUE(close());
  }
  {
    CChildFrame* child = open(copy);
    ASSERT_NE(child, nullptr);
    keys[copy] = child->GetDocument()->LayoutKey();
    ASSERT_TRUE(close());
  }
  EXPECT_NE(keys[one], 0);
  EXPECT_NE(keys[one], keys[two]) << "other record columns, another key";
  EXPECT_EQ(keys[one], keys[copy]) << "the same record columns, the same key";

  for (const char* from : {"the file's own layout", "the layout table"}) {
    SCOPED_TRACE(from);
    for (const auto& [path, width] : set) {
      CChildFrame* child = open(path);
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(firstColumnWidth(*child, 0), width);
      ASSERT_TRUE(close());
    }
    for (const auto& [path, width] : set)
      dropBlock(path);
  }
}

TEST_F(ShellWindowTest, HandedOverItemsOpenTheFileAndItemsWithoutAFileAreAnError)
{
  const std::wstring path = Copy("handed.qdr");
  ASSERT_TRUE(m_frame->AcceptFrame({handover::kKindCmdLineItems, path + L"< br> hwnd=77"}));
  EXPECT_FALSE(m_frame->AcceptFrame({12345, path}));
  ASSERT_TRUE(WaitOpened(1));
  EXPECT_EQ(CKetrinApp::Instance().m_hNotifyWnd, 77u);
  // A language alone is taken: the program switches to it.
  m_frame->OnKetrinCmdLine({L"-Lang", L"1"});
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(CKetrinApp::Instance().Language(), 1);
  m_frame->OnKetrinCmdLine({L"-Lang", L"0"});
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(CKetrinApp::Instance().Language(), 0);
  m_frame->OnKetrinCmdLine({L"hwnd=", L"-Lang"});
  ASSERT_FALSE(m_messages.empty());
  EXPECT_EQ(m_messages.back(), L"error|MainFrame, KETRIN无法识别的命令行参数个数2");
  // Four items are four files, each looked for: two missing ones say so, two open.
  m_messages.clear();
  const std::wstring more[] = {Copy("handed two.qdr"), Copy("handed three.qdr")};
  m_frame->OnKetrinCmdLine({more[0], L"/nowhere/a.qdr", more[1], L"/nowhere/b.qdr"});
  ASSERT_TRUE(WaitOpened(3));
  ASSERT_EQ(m_messages.size(), 2u);
  EXPECT_NE(m_messages[0].find(L"/nowhere/a.qdr"), std::wstring::npos);
  EXPECT_NE(m_messages[1].find(L"不存在"), std::wstring::npos);
}

// A sibling's command line (copy-data kind 0) opens the file it names: an absolute path, quoted
// with a space, or a name of code page 936 bytes; options before it are passed over. An empty one
// is answered as not taken.
TEST_F(ShellWindowTest, ASiblingsCommandLineOpensTheFileItNames)
{
  const std::wstring spaced = Copy("command line file.qdr");
  const std::wstring plain = Copy("command_line_plain.qdr");
  const std::wstring gbk = CopyAs(platform::Utf8ToGbk("命令行电池.qdr"));
  const std::wstring lines[] = {
      L"Ketrin \"" + spaced + L"\"",
      L"\"/opt/tarvox/Ketrin\" -nosplash " + plain,
      L"Ketrin " + gbk,
  };
  for (const std::wstring& line : lines)
    ASSERT_TRUE(m_frame->AcceptFrame({handover::kKindCommandLine, line}));
  EXPECT_FALSE(m_frame->AcceptFrame({handover::kKindCommandLine, L""}))
      << "an empty command line is not taken";
  ASSERT_TRUE(WaitOpened(3));
  EXPECT_TRUE(m_messages.empty()) << platform::WideToUtf8(m_messages.front());
  std::vector<std::wstring> expected{spaced, plain, gbk};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OpenPaths(), expected);
}

// Starting the program again, with files or without, brings the running program's window forward:
// a minimised one is restored (maximised again when it was), a hidden one shown.
TEST_F(ShellWindowTest, StartingTheProgramAgainBringsItsWindowForward)
{
  for (const bool maximized : {false, true}) {
    SCOPED_TRACE(maximized ? "maximised" : "normal");
    if (maximized)
      m_frame->showMaximized();
    else
      m_frame->showNormal();
    platform::uitest::ProcessEvents(20);
    m_frame->showMinimized();
    platform::uitest::ProcessEvents(20);
    ASSERT_TRUE(m_frame->isMinimized());
    ASSERT_TRUE(m_frame->AcceptFrame({handover::kKindNothing, L""}));
    platform::uitest::ProcessEvents(20);
    EXPECT_FALSE(m_frame->isMinimized());
    EXPECT_EQ(m_frame->isMaximized(), maximized);
  }
  m_frame->hide();
  const std::wstring path = Copy("brought forward.qdr");
  ASSERT_TRUE(m_frame->AcceptFrame({handover::kKindCmdLineItems, path}));
  EXPECT_TRUE(m_frame->isVisible());
  ASSERT_TRUE(WaitOpened(1));
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(ShellWindowTest, AHandedOverFileIsOpenedAnewOnlyWhenItsRecordRegionChanged)
{
  const std::wstring path = Copy("grown.qdr");
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  ASSERT_TRUE(WaitOpened(1));
  CChildFrame* first = m_frame->ChildFrames()[0];

  m_frame->OnKetrinCmdLine({path});
  platform::uitest::ProcessEvents(50);
  ASSERT_EQ(m_frame->ChildFrames().size(), 1u);
  EXPECT_EQ(m_frame->ChildFrames()[0], first) << "same length: the window is only activated";

  // The downloader changed the record region: the document is built again from the file.
  const uint64_t shorter = ShortenRecordRegion(path, *first);
  ASSERT_GT(shorter, 0u);
  m_frame->OnKetrinCmdLine({path});
  ASSERT_TRUE(platform::uitest::WaitUntil(
      [&] {
        const auto frames = m_frame->ChildFrames();
        return frames.size() == 1 && frames[0]->GetDocument()->OpenedRecordLength() == shorter;
      },
      kOpenTimeoutMs));
}

// A grown file handed over under another name of it (a link, as a linked data folder gives) is
// read again in its window as under its own name.
TEST_F(ShellWindowTest, AHandedOverFileWhoseRecordRegionChangedIsOpenedAnewThroughALink)
{
  const std::wstring path = Copy("grown behind link.qdr");
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  ASSERT_TRUE(WaitOpened(1));
  const fs::path link = m_root / "link to grown.qdr";
  fs::create_symlink(m_root / "grown behind link.qdr", link);

  const uint64_t shorter = ShortenRecordRegion(path, *m_frame->ChildFrames()[0]);
  ASSERT_GT(shorter, 0u);
  m_frame->OnKetrinCmdLine({link.wstring()});
  ASSERT_TRUE(platform::uitest::WaitUntil(
      [&] {
        const auto frames = m_frame->ChildFrames();
        return m_frame->OpeningCount() == 0 && frames.size() == 1 &&
               frames[0]->GetDocument()->OpenedRecordLength() == shorter;
      },
      kOpenTimeoutMs))
      << "the window still shows the record region it opened";
  EXPECT_EQ(m_frame->ChildFrames()[0]->GetDocument()->GetPathName(), path);
}

// Another file put under an open file's name (copied over it, as a colleague's newer copy is):
// opening that name again shows the file that stands there now in the same window.
TEST_F(ShellWindowTest, OpeningAFileAnotherTookTheNameOfShowsTheNewFileInItsWindow)
{
  const std::wstring path = Copy("replaced.qdr");
  CChildFrame* child = OpenInWindow(path);
  ASSERT_NE(child, nullptr);
  const uint64_t before = child->GetDocument()->m_pDataCache->FileAdapter()->GetRecordCount();
  testsupport::ProceduralFile other("shell_replacing", {3000, 10, true});
  ASSERT_TRUE(other.Written());
  ASSERT_NE(before, 3000u);
  const fs::path next = m_root / "replaced.qdr.next";
  fs::copy_file(other.Path(), next);
  fs::rename(next, m_root / "replaced.qdr");

  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  ASSERT_TRUE(platform::uitest::WaitUntil(
      [&] {
        const auto frames = m_frame->ChildFrames();
        return m_frame->OpeningCount() == 0 && frames.size() == 1 &&
               frames[0]->GetDocument()->m_pDataCache->FileAdapter()->GetRecordCount() == 3000u;
      },
      kOpenTimeoutMs))
      << "the window still shows the file that was replaced";
  EXPECT_EQ(m_frame->ChildFrames()[0], child);
  EXPECT_TRUE(m_messages.empty());
}

// The same through a link to the name (a linked folder of the archive): the link leads to the
// name the window opened, whose file was replaced since, so the window reads the new file
// instead of a second window showing it beside the old one.
TEST_F(ShellWindowTest, OpeningThroughALinkANameWhoseFileWasReplacedShowsTheNewFileInItsWindow)
{
  const std::wstring path = Copy("replaced behind link.qdr");
  CChildFrame* child = OpenInWindow(path);
  ASSERT_NE(child, nullptr);
  testsupport::ProceduralFile other("shell_replacing_linked", {3000, 10, true});
  ASSERT_TRUE(other.Written());
  ASSERT_NE(child->GetDocument()->m_pDataCache->FileAdapter()->GetRecordCount(), 3000u);
  const fs::path next = m_root / "replaced behind link.qdr.next";
  fs::copy_file(other.Path(), next);
  fs::rename(next, m_root / "replaced behind link.qdr");
  const fs::path linkedFolder = m_root / "linked folder";
  fs::create_directory_symlink(m_root, linkedFolder);

  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(
      (linkedFolder / "replaced behind link.qdr").wstring()));
  ASSERT_TRUE(platform::uitest::WaitUntil([&] { return m_frame->OpeningCount() == 0; },
                                          kOpenTimeoutMs));
  platform::uitest::ProcessEvents(50);
  const auto frames = m_frame->ChildFrames();
  ASSERT_EQ(frames.size(), 1u) << "a second window of the name's new file beside the old one";
  EXPECT_EQ(frames[0], child);
  EXPECT_EQ(frames[0]->GetDocument()->m_pDataCache->FileAdapter()->GetRecordCount(), 3000u);
  EXPECT_TRUE(m_messages.empty());
}

// A file opened under a second name (a link to it) brings its window forward, so that two
// windows never write their layouts into one file.
TEST_F(ShellWindowTest, AFileOpenedThroughALinkToItActivatesItsWindow)
{
  const std::wstring path = Copy("linked.qdr");
  CChildFrame* child = OpenInWindow(path);
  ASSERT_NE(child, nullptr);
  fs::create_symlink(m_root / "linked.qdr", m_root / "link to linked.qdr");
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile((m_root / "link to linked.qdr").wstring()));
  EXPECT_EQ(m_frame->OpeningCount(), 0);
  platform::uitest::ProcessEvents(50);
  ASSERT_EQ(m_frame->ChildFrames().size(), 1u);
  EXPECT_EQ(m_frame->ActiveChildFrame(), child);
}

// The same holds while the file still opens: a second name asked for meanwhile (a link, a hard
// link) gives no second window of the file.
TEST_F(ShellWindowTest, AFileAskedForUnderASecondNameWhileItStillOpensGetsOneWindow)
{
  const struct {
    const char* name;
    bool hard;
  } cases[] = {{"link to opening.qdr", false}, {"hard link to opening.qdr", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = Copy(std::string("opening ") + c.name);
    const fs::path second = m_root / c.name;
    if (c.hard)
      fs::create_hard_link(fs::path(path), second);
    else
      fs::create_symlink(fs::path(path), second);
    const size_t before = m_frame->ChildFrames().size();
    // Both in one turn of the event loop: the first cannot have its window yet.
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(second.wstring()));
    ASSERT_TRUE(
        platform::uitest::WaitUntil([&] { return m_frame->OpeningCount() == 0; }, kOpenTimeoutMs));
    ASSERT_EQ(m_frame->ChildFrames().size(), before + 1);
    EXPECT_EQ(m_frame->ActiveChildFrame()->GetDocument()->GetPathName(), path);
  }
  EXPECT_TRUE(m_messages.empty());
}

// Files asked for together get their windows in the order they were asked for, the last one in
// front, however long each takes: a large file asked for first comes before a small one after it.
TEST_F(ShellWindowTest, FilesOpenedTogetherGetTheirWindowsInTheOrderAskedForTheLastInFront)
{
  testsupport::ProceduralFile large("shell_order_large", {2000000, 200, false});
  ASSERT_TRUE(large.Written());
  const std::wstring first = platform::Utf8ToWide(large.Path());
  const std::wstring second = Copy("asked second.qdr");
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(first));
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(second));
  ASSERT_TRUE(WaitOpened(2));
  const std::vector<CChildFrame*> frames = m_frame->ChildFrames();
  EXPECT_EQ(frames[0]->GetDocument()->GetPathName(), first);
  EXPECT_EQ(frames[1]->GetDocument()->GetPathName(), second);
  EXPECT_EQ(m_frame->ActiveChildFrame(), frames[1]);
  EXPECT_TRUE(m_messages.empty());
}

// A file whose window is open, asked for after files that still open, is the last one asked for:
// its window comes in front once they have their windows, and one asked for after it goes before.
TEST_F(ShellWindowTest, AnOpenFileAskedForAfterFilesStillOpeningComesInFrontOnceTheyHaveOpened)
{
  const std::wstring open = Copy("open before.qdr");
  CChildFrame* openWindow = OpenInWindow(open);
  ASSERT_NE(openWindow, nullptr);
  const std::wstring first = Copy("asked first.qdr");
  const std::wstring after = Copy("asked after.qdr");
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(first));
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(open));
  ASSERT_TRUE(WaitOpened(2));
  EXPECT_EQ(m_frame->ActiveChildFrame(), openWindow);

  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(open));
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(after));
  ASSERT_TRUE(WaitOpened(3));
  ASSERT_NE(m_frame->ActiveChildFrame(), nullptr);
  EXPECT_EQ(m_frame->ActiveChildFrame()->GetDocument()->GetPathName(), after);
  EXPECT_TRUE(m_messages.empty());
}

// The recent-file menu's entries, in their order.
std::vector<QAction*> RecentEntries(CMainFrame& frame)
{
  for (QAction* top : frame.menuBar()->actions()) {
    for (QAction* item : top->menu() ? top->menu()->actions() : QList<QAction*>()) {
      if (item->menu() && item->text() == QStringLiteral("最近的文件")) {
        const QList<QAction*> entries = item->menu()->actions();
        return std::vector<QAction*>(entries.begin(), entries.end());
      }
    }
  }
  return {};
}

// A recent file that is gone says so when it is chosen and leaves the list; the others stay.
TEST_F(ShellWindowTest, AGoneRecentFileIsToldAndLeavesTheList)
{
  const std::wstring kept = Copy("kept.qdr");
  const std::wstring gone = Copy("gone.qdr");
  m_frame->AddRecentFile(kept);
  m_frame->AddRecentFile(gone);
  fs::remove(m_root / "gone.qdr");
  m_frame->OnCommand(ID_LANGUAGE_CHINESE);  // the menus are made again with the list
  std::vector<QAction*> entries = RecentEntries(*m_frame);
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_EQ(entries[0]->text().toStdWString(), gone);
  entries[0]->trigger();
  platform::uitest::ProcessEvents(50);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find(gone), std::wstring::npos);
  EXPECT_EQ(m_frame->RecentFiles(), std::vector<std::wstring>{kept});
  entries = RecentEntries(*m_frame);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->text().toStdWString(), kept);
  EXPECT_TRUE(m_frame->ChildFrames().empty());
}

// A recent file whose name holds '&' shows its whole name in the list and opens when chosen,
// where the menu took the '&' for a mnemonic mark and showed the name without it.
TEST_F(ShellWindowTest, ARecentFileWhoseNameHoldsAnAmpersandShowsItsWholeName)
{
  const std::wstring path = Copy("R&D 50% && more.qdr");
  m_frame->AddRecentFile(path);
  m_frame->OnCommand(ID_LANGUAGE_CHINESE);  // the menus are made again with the list
  const std::vector<QAction*> entries = RecentEntries(*m_frame);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->iconText().toStdWString(), path);  // the text without mnemonic marks
  EXPECT_EQ(entries[0]->toolTip().toStdWString(), path);
  entries[0]->trigger();
  ASSERT_TRUE(WaitOpened(1));
  EXPECT_EQ(OpenPaths(), std::vector<std::wstring>{path});
}

// The status bar names a file that is opening as it is named: a name that looks like markup
// ("<i>", "<b>") is not taken for it, where the bar dropped the tags and set the rest in italics.
TEST_F(ShellWindowTest, TheStatusBarNamesAnOpeningFileAsItIsNamed)
{
  const std::wstring path = Copy("<i>cell & <b>1.qdr");
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  const QString text = m_frame->StatusText();
  ASSERT_EQ(text.toStdWString(), L"正在打开 <i>cell & <b>1.qdr ...");
  const QLabel* label = nullptr;
  for (const QLabel* l : m_frame->statusBar()->findChildren<QLabel*>())
    label = l->text() == text ? l : label;
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->textFormat() == Qt::PlainText ||
              (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text)));
  ASSERT_TRUE(WaitOpened(1));
}

// Files dropped on the main window open each in a window of its own, in the order dropped, the
// last in front; a drag that carries no file of this machine (web addresses alone) is refused as
// it enters.
TEST_F(ShellWindowTest, DroppedFilesOpenInTheirOrderAndADragOfWebAddressesIsRefused)
{
  const std::vector<std::wstring> paths = {Copy("dropped one.qdr"), Copy("dropped two.qdr")};
  const QUrl web(QStringLiteral("https://example.com/cell.qdr"));
  QMimeData addresses;
  addresses.setUrls({web});
  QDragEnterEvent refused(QPoint(300, 300), Qt::CopyAction, &addresses, Qt::LeftButton,
                          Qt::NoModifier);
  QApplication::sendEvent(m_frame.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());

  QMimeData files;
  files.setUrls({web, QUrl::fromLocalFile(QString::fromStdWString(paths[0])),
                 QUrl::fromLocalFile(QString::fromStdWString(paths[1]))});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_frame.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_frame.get(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_TRUE(WaitOpened(2));
  const std::vector<CChildFrame*> frames = m_frame->ChildFrames();
  EXPECT_EQ(frames[0]->GetDocument()->GetPathName(), paths[0]);
  EXPECT_EQ(frames[1]->GetDocument()->GetPathName(), paths[1]);
  EXPECT_EQ(m_frame->ActiveChildFrame(), frames[1]);
  EXPECT_TRUE(m_messages.empty());
}

// The main window, the test windows in it and its dialogs show the program's own icon, not the
// window system's stand-in.
TEST_F(ShellWindowTest, TheWindowsShowTheProgramsIcon)
{
  ASSERT_NE(OpenInWindow(Copy("icon.qdr")), nullptr);
  const QWidget* sub = m_frame->ChildFrames()[0]->parentWidget();
  const QImage icon = m_frame->windowIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(sub->windowIcon().pixmap(32, 32).toImage(), icon);
  QMessageBox box(m_frame.get());
  EXPECT_EQ(box.windowIcon().pixmap(32, 32).toImage(), icon);
  platform::uitest::SaveScreenshot(m_frame->windowIcon().pixmap(64, 64).toImage(),
                                   "program_icon");
}

// A window chosen from the Window menu's list while it is minimised comes back to its size as it
// comes to the front.
TEST_F(ShellWindowTest, AMinimisedWindowChosenFromTheWindowListIsRestored)
{
  const std::wstring paths[] = {Copy("listed one.qdr"), Copy("listed two.qdr")};
  for (const std::wstring& path : paths) {
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
    ASSERT_TRUE(WaitOpened(static_cast<size_t>(&path - paths) + 1));
  }
  m_frame->OnCommand(ID_WINDOW_TILE);
  CChildFrame* first = m_frame->ChildFrames()[0];
  QWidget* sub = first->parentWidget();
  sub->showMinimized();
  platform::uitest::ProcessEvents(50);
  ASSERT_TRUE(sub->isMinimized());
  m_frame->OnCommand(ID_WINDOW_FIRST);
  platform::uitest::ProcessEvents(50);
  EXPECT_EQ(m_frame->ActiveChildFrame(), first);
  EXPECT_FALSE(sub->isMinimized());
  EXPECT_TRUE(first->isVisible());
}

// The recent-file list of a damaged settings file keeps only files' absolute paths: a line cut
// short, a value of another type and a relative name are left out of the list and its menu.
TEST_F(ShellWindowTest, ADamagedRecentFileListKeepsOnlyTheAbsolutePathsOfFiles)
{
  const std::wstring kept = Copy("kept.qdr");
  const QString ini =
      QSettings(QSettings::IniFormat, QSettings::UserScope, "tarvox", "Ketrin").fileName();
  fs::create_directories(fs::path(ini.toStdString()).parent_path());
  {
    std::ofstream out(ini.toStdString(), std::ios::binary | std::ios::trunc);
    out << "[Recent%20File%20List]\n"
        << "File1=@ByteArray(" << fs::path(kept).string() << ")\n"
        << "File2=@ByteArray(/tFile3=@Variant(\\0\\0\\0\\x7f\n"
        << "File4=@Rect(1 2 3 4)\n"
        << "File5=true\n"
        << "File6=kept.qdr\n";
  }
  EXPECT_EQ(m_frame->RecentFiles(), std::vector<std::wstring>{kept});
  m_frame->OnCommand(ID_LANGUAGE_CHINESE);  // the menus are made again with the list
  const std::vector<QAction*> entries = RecentEntries(*m_frame);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->text().toStdWString(), kept);
}

// A settings file that cannot be written (a file stands where its folder would be) keeps no
// recent-file list: the user is told once, with the settings file and the reason, and the files
// open all the same.
TEST_F(ShellWindowTest, ASettingsFileThatCannotBeWrittenIsToldOnceWithItsReason)
{
  const QString ini =
      QSettings(QSettings::IniFormat, QSettings::UserScope, "tarvox", "Ketrin").fileName();
  const fs::path folder = fs::path(ini.toStdString()).parent_path();
  fs::remove_all(folder);
  fs::create_directories(folder.parent_path());
  std::ofstream(folder, std::ios::binary) << "not a folder";
  for (const char* name : {"one.qdr", "two.qdr"}) {
    const std::wstring path = Copy(name);
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  }
  ASSERT_TRUE(WaitOpened(2));
  platform::uitest::ProcessEvents(50);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find(L"程序设置无法保存"), std::wstring::npos);
  EXPECT_NE(m_messages[0].find(ini.toStdWString()), std::wstring::npos);
  EXPECT_NE(m_messages[0].find(L"路径不是文件夹"), std::wstring::npos);
  EXPECT_EQ(m_frame->ChildFrames().size(), 2u);
  fs::remove(folder);
}

// A settings file that is a pipe, or far larger than the program ever writes one (a damaged
// file), is neither read nor written: the files open all the same, the user is told once with the
// settings file and the reason, and the file keeps every byte. Reading the pipe kept the program
// waiting for ever; the large file was read and written whole at every opening.
TEST_F(ShellWindowTest, ASettingsFileThatIsAPipeOrTooLargeIsLeftAsItIsAndTold)
{
  std::string large = "[Recent%20File%20List]\nFile1=@ByteArray(/data/cell 1.qdr)\n[Junk]\n";
  for (int i = 0; large.size() <= (1u << 20); ++i)
    large += "k" + std::to_string(i) + "=" + std::string(100, 'x') + "\n";
  const struct {
    const char* kind;
    bool pipe;
    const wchar_t* reason;
  } cases[] = {
      {"pipe", true, L"设置文件不是普通文件"},
      {"too large", false, L"设置文件过大"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    if (&c != cases) {  // a program started afresh: the user is told once a session
      TearDown();
      m_messages.clear();
      SetUp();
    }
    const fs::path ini =
        QSettings(QSettings::IniFormat, QSettings::UserScope, "tarvox", "Ketrin").fileName()
            .toStdString();
    fs::create_directories(ini.parent_path());
    fs::remove(ini);
    if (c.pipe)
      ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    else
      std::ofstream(ini, std::ios::binary) << large;
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(Copy("cell.qdr")));
    ASSERT_TRUE(WaitOpened(1));
    platform::uitest::ProcessEvents(50);
    EXPECT_TRUE(m_frame->RecentFiles().empty());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(L"程序设置无法保存"), std::wstring::npos);
    EXPECT_NE(m_messages[0].find(ini.wstring()), std::wstring::npos);
    EXPECT_NE(m_messages[0].find(c.reason), std::wstring::npos);
    if (c.pipe) {
      EXPECT_TRUE(fs::is_fifo(ini));
    } else {
      std::ifstream in(ini, std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == large);
    }
    fs::remove(ini);
  }
}

// A file's name too long for a menu is cut in its middle in the recent-file list and in the
// window list, its end still showing, and the whole name is the entry's tip: the menus stay
// within the main window.
TEST_F(ShellWindowTest, ALongFileNameIsCutInItsMiddleInTheRecentListAndTheWindowList)
{
  const std::string name = std::string(200, 'L') + ".qdr";
  const std::wstring path = Copy(name);
  ASSERT_NE(OpenInWindow(path), nullptr);
  const std::vector<QAction*> recent = RecentEntries(*m_frame);
  ASSERT_EQ(recent.size(), 1u);
  QAction* listed = nullptr;
  for (QAction* top : m_frame->menuBar()->actions())
    for (QAction* item : top->menu() ? top->menu()->actions() : QList<QAction*>())
      if (item->data().toInt() == ID_WINDOW_FIRST)
        listed = item;
  ASSERT_NE(listed, nullptr);
  const struct {
    QAction* entry;
    QString whole;
  } cases[] = {{recent[0], QString::fromStdWString(path)}, {listed, QString::fromStdString(name)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whole.toStdString());
    auto* menu = qobject_cast<QMenu*>(c.entry->parent());
    ASSERT_NE(menu, nullptr);
    const QString text = c.entry->text();
    EXPECT_LE(menu->fontMetrics().horizontalAdvance(text), m_frame->width());
    EXPECT_TRUE(text.endsWith(QStringLiteral("LLL.qdr"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
    EXPECT_EQ(c.entry->toolTip(), c.whole);
  }
  auto* window = qobject_cast<QMenu*>(listed->parent());
  QTimer::singleShot(100, [window] {
    platform::uitest::SaveScreenshot(platform::uitest::Grab(*window), "window_menu_long_name");
    window->close();
  });
  window->exec(m_frame->mapToGlobal(QPoint(200, 30)));
}

// A file's name that looks like markup shows as it is written in the tips of its entries in the
// recent-file list and the window list.
TEST_F(ShellWindowTest, AFileNameThatLooksLikeMarkupShowsAsWrittenInTheMenuTips)
{
  const std::string names[] = {"<b>bold & co.qdr", "a<br>b.qdr"};
  std::set<QString> paths, titles;
  for (const std::string& name : names) {
    const std::wstring path = Copy(name);
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
    paths.insert(QString::fromStdWString(path));
    titles.insert(QString::fromStdString(name));
  }
  ASSERT_TRUE(WaitOpened(2));
  std::set<QString> recentTips, windowTips;
  for (QAction* entry : RecentEntries(*m_frame))
    recentTips.insert(platform::uitest::ShownTip(entry->toolTip()));
  for (QAction* top : m_frame->menuBar()->actions())
    for (QAction* item : top->menu() ? top->menu()->actions() : QList<QAction*>())
      if (item->data().toInt() >= ID_WINDOW_FIRST)
        windowTips.insert(platform::uitest::ShownTip(item->toolTip()));
  EXPECT_EQ(recentTips, paths);
  EXPECT_EQ(windowTips, titles);
}

TEST_F(ShellWindowTest, TheThumbnailWindowShowsATilePerTestAndAClickActivatesItsWindow)
{
  const std::wstring paths[] = {Copy("thumb one.qdr"), Copy("thumb two.qdr"),
                                Copy("thumb three.qdr")};
  for (const std::wstring& path : paths) {
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
    ASSERT_TRUE(WaitOpened(static_cast<size_t>(&path - paths) + 1));
  }
  // Each window was left before its curves had loaded.
  for (CChildFrame* child : m_frame->ChildFrames())
    WaitCurvesLoaded(*child);
  m_frame->OnCommand(ID_THUMBNAIL);
  CThumbnailFrame* thumbs = m_frame->ThumbnailFrame();
  ASSERT_NE(thumbs, nullptr);
  EXPECT_EQ(thumbs->parentWidget()->windowTitle(), QStringLiteral("缩略图"));
  CThumbnailView* view = thumbs->View();
  platform::uitest::ProcessEvents(100);
  thumbs->parentWidget()->resize(740, 660);
  platform::uitest::ProcessEvents(100);
  ASSERT_EQ(view->Tiles().size(), 3u);
  EXPECT_EQ(view->Grid().columns, view->width() / 358);
  EXPECT_EQ(view->Tiles()[0].title, L"thumb one.qdr");
  EXPECT_EQ(view->Tiles()[2].title, L"thumb three.qdr");
  // Each tile shows its test window as it was when it was last active: the whole window, the
  // grid's cycle rows on the right and the curves on the left.
  for (const ThumbnailTile& tile : view->Tiles()) {
    SCOPED_TRACE(platform::WideToUtf8(tile.title));
    const QImage& shot = tile.frame->Snapshot();
    ASSERT_FALSE(shot.isNull());
    // Maximized, or restored behind another maximized window: it fills the area either way.
    EXPECT_GT(shot.width(), m_frame->ClientSize().width() * 9 / 10);
    EXPECT_GT(shot.height(), m_frame->ClientSize().height() * 9 / 10);
    ExpectTestWindowPicture(shot);
  }
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame), "thumbnail_three_tests");

  // Lower than its tiles and a little wider than two columns: the scroll bar takes its room from
  // the tiles' width, so no cross or picture lies under it.
  {
    auto* bar = view->findChild<platform::ScrollBar*>();
    ASSERT_NE(bar, nullptr);
    const int barWidth = bar->sizeHint().width();
    const int frameWidth = thumbs->parentWidget()->width() - view->width();
    thumbs->parentWidget()->resize(frameWidth + 2 * 358 + barWidth / 2, 500);
    platform::uitest::ProcessEvents(100);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_LT(view->width() - barWidth, 2 * 358);
    for (const ThumbnailTile& tile : view->Tiles())
      EXPECT_LE(tile.tile.right, view->width() - barWidth) << platform::WideToUtf8(tile.title);
    platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame), "thumbnail_scrolled");
    thumbs->parentWidget()->resize(740, 660);
    platform::uitest::ProcessEvents(100);
  }

  // A click selects, a second deselects; a double click brings that test's window to the front.
  const platform::Rect second = view->Tiles()[1].picture;
  const platform::Point inside{second.left + 40, second.top + 40};
  platform::uitest::MouseClick(*view, inside);
  EXPECT_TRUE(view->Tiles()[1].selected);
  platform::uitest::MouseClick(*view, inside);
  EXPECT_FALSE(view->Tiles()[1].selected);
  platform::uitest::MouseDoubleClick(*view, inside);
  platform::uitest::ProcessEvents(50);
  ASSERT_NE(m_frame->ActiveChildFrame(), nullptr);
  EXPECT_EQ(m_frame->ActiveChildFrame()->GetDocument()->GetPathName(), paths[1]);
  EXPECT_EQ(view->Tiles().size(), 3u) << "activating a test window adds no second tile";

  // The command again brings the thumbnail window back; a click on a cross closes that test.
  m_frame->OnCommand(ID_THUMBNAIL);
  EXPECT_EQ(m_frame->ThumbnailFrame(), thumbs);
  const platform::Rect cross = view->Tiles()[0].closeBox;
  platform::uitest::MouseClick(*view, {cross.left + 7, cross.top + 7});
  ASSERT_TRUE(platform::uitest::WaitUntil([&] { return m_frame->ChildFrames().size() == 2; }));
  ASSERT_EQ(view->Tiles().size(), 2u);
  EXPECT_EQ(view->Tiles()[0].title, L"thumb two.qdr") << "the others move up in order";
  EXPECT_EQ(view->Tiles()[0].tile.left, 8);
}

// A tile's title is the file's name as written: an '&' in it is drawn, not taken for a mark.
TEST_F(ShellWindowTest, AThumbnailTitleShowsTheAmpersandOfItsFileName)
{
  ASSERT_TRUE(OpenCopies({"x&y.qdr", "xy.qdr"}));
  m_frame->OnCommand(ID_THUMBNAIL);
  platform::uitest::ProcessEvents(100);
  ASSERT_NE(m_frame->ThumbnailFrame(), nullptr);
  CThumbnailView* view = m_frame->ThumbnailFrame()->View();
  ASSERT_EQ(view->Tiles().size(), 2u);
  const QImage shot = platform::uitest::Grab(*view);
  platform::uitest::SaveScreenshot(shot, "thumbnail_ampersand_title");
  // How far right the title's text reaches: its last column that is not the background.
  const auto textEnd = [&shot](const ThumbnailTile& tile) {
    const COLORREF background =
        platform::uitest::PixelAt(shot, tile.titleRect.left, tile.titleRect.top);
    int end = tile.titleRect.left;
    for (int x = tile.titleRect.left; x < tile.closeBox.left - 2; ++x)
      for (int y = tile.titleRect.top; y < tile.titleRect.bottom; ++y)
        if (platform::uitest::PixelAt(shot, x, y) != background)
          end = x;
    return end - tile.titleRect.left;
  };
  std::map<std::wstring, int> ends;
  for (const ThumbnailTile& tile : view->Tiles())
    ends[tile.title] = textEnd(tile);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_GT(ends[L"x&y.qdr"], ends[L"xy.qdr"] + 3) << "the '&' takes its room";
}

// Opened while the test windows stand cascaded, the thumbnail window fills the window area from
// its top left corner, every tile in view.
TEST_F(ShellWindowTest, TheThumbnailWindowOpenedOverCascadedWindowsFillsTheArea)
{
  ASSERT_TRUE(OpenCopies({"cascaded one.qdr", "cascaded two.qdr"}));
  m_frame->OnCommand(ID_WINDOW_CASCADE);
  platform::uitest::ProcessEvents(50);
  // The area as the command found it (a status bar's work shown or gone later changes it).
  const QSize area = m_frame->ClientSize();
  m_frame->OnCommand(ID_THUMBNAIL);
  ASSERT_NE(m_frame->ThumbnailFrame(), nullptr);
  const QWidget* sub = m_frame->ThumbnailFrame()->parentWidget();
  EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), area));
}

TEST_F(ShellWindowTest, TheComparisonWindowTakesTheActiveTestAndLaterOnlyChecksIt)
{
  CKetrinApp& app = CKetrinApp::Instance();
  const std::wstring path = Copy("contrast one.qdr");
  ASSERT_TRUE(app.OpenDocumentFile(path));
  ASSERT_TRUE(WaitOpened(1));
  CChildFrame* test = m_frame->ActiveChildFrame();
  ASSERT_NE(test, nullptr);
  auto* testSub = qobject_cast<QMdiSubWindow*>(test->parentWidget());
  ASSERT_NE(testSub, nullptr);

  m_frame->OnCommand(ID_CURVE_CONTRAST);
  CContrastChildFrame* contrast = m_frame->ContrastFrame();
  ASSERT_NE(contrast, nullptr);
  EXPECT_EQ(contrast->parentWidget()->windowTitle(), QStringLiteral("曲线对比窗口"));
  EXPECT_EQ(app.m_nChildWndCount, 2);
  EXPECT_EQ(app.m_nActiveChildKind, 2);
  EXPECT_TRUE(app.m_bContrastWndExists) << "a closing test keeps its layout unwritten meanwhile";
  ContrastFileList& files = contrast->LeftView()->Files();
  ASSERT_TRUE(
      platform::uitest::WaitUntil([&] { return files.LoadsRunning() == 0; }, kOpenTimeoutMs));
  ASSERT_EQ(files.RowCount(), 1);
  EXPECT_TRUE(files.Row(0).checked);
  EXPECT_EQ(files.Row(0).item->loaded, 1);
  EXPECT_EQ(files.Row(0).item->include, 1);
  EXPECT_EQ(files.Row(0).item->statistics->Index(), test->GetDocument()->m_pDataStatis->Index())
      << "the comparison reads the index the test window built";
  // The table lists the file and its cycle range (the comparison starts with whole tests).
  const ContrastTable& table = contrast->Table()->Model().Table();
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].cells[0], files.Row(0).item->name);

  // Checked, the command puts the comparison behind the test window; unchecked again, with the
  // test window active, it brings the comparison forward and only checks the file's row.
  files.SetCheck(0, false);
  m_frame->OnCommand(ID_CURVE_CONTRAST);
  testSub->mdiArea()->setActiveSubWindow(testSub);
  platform::uitest::ProcessEvents(20);
  EXPECT_EQ(app.m_nActiveChildKind, 1);
  const uint64_t builds = CDataStatistics::IndexBuilds();
  m_frame->OnCommand(ID_CURVE_CONTRAST);
  EXPECT_EQ(m_frame->ContrastFrame(), contrast);
  EXPECT_EQ(app.m_nActiveChildKind, 2);
  ASSERT_EQ(files.RowCount(), 1);
  EXPECT_TRUE(files.Row(0).checked);
  EXPECT_EQ(files.Row(0).item->include, 1);
  EXPECT_EQ(files.LoadsRunning(), 0);
  EXPECT_EQ(CDataStatistics::IndexBuilds(), builds);

  // The curve tools stay on for the comparison and reach its plot panel.
  platform::uitest::ProcessEvents(20);
  const QAction* zoom = nullptr;
  for (int b = 0; b < 3 && zoom == nullptr; ++b)
    for (const QAction* action : m_frame->ToolBar(b)->actions())
      if (action->data().toInt() == static_cast<int>(kCmdToolZoomIn))
        zoom = action;
  ASSERT_NE(zoom, nullptr);
  EXPECT_TRUE(zoom->isEnabled());
  m_frame->OnCommand(kCmdToolZoomIn);
  EXPECT_EQ(contrast->CurveView()->CurveWnd()->Panel().GetToolState(), CGraphPanel::kStateZoomIn);

  m_frame->ApplyLanguage(1);
  platform::uitest::ProcessEvents(20);
  EXPECT_EQ(contrast->parentWidget()->windowTitle(), QStringLiteral("Curve contrast window"));
  EXPECT_EQ(contrast->LeftView()->StatusLine(), L"(1) Loaded(1) Unloaded(0) failing(0)");
  const std::wstring tab = contrast->CurveView()->Tabs()->GetItemText(0);
  EXPECT_TRUE(std::none_of(tab.begin(), tab.end(), [](wchar_t c) { return c >= 0x4E00; }))
      << "the curve group's tab in English: " << platform::WideToUtf8(tab);
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame), "contrast_window_one_test");

  // The test window closes while the comparison exists: its layout is not written back.
  ViewLayout layout;
  ASSERT_FALSE(ReadLayoutBlock(path, layout));
  test->GetDocument()->m_viewLayout.LocateSN = 7;
  testSub->close();
  const auto gone = [&](const std::function<bool()>& condition) {
    return platform::uitest::WaitUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // closed windows go
      return condition();
    });
  };
  ASSERT_TRUE(gone([&] { return app.m_nChildWndCount == 1; }));
  EXPECT_FALSE(ReadLayoutBlock(path, layout));
  EXPECT_EQ(files.RowCount(), 1) << "the comparison keeps its own copy of the file";

  contrast->parentWidget()->close();
  ASSERT_TRUE(gone([&] { return m_frame->ContrastFrame() == nullptr; }));
  EXPECT_EQ(app.m_nChildWndCount, 0);
  EXPECT_EQ(app.m_nActiveChildKind, 0);
  EXPECT_FALSE(app.m_bContrastWndExists);
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(ShellWindowTest, AComparisonLoadLetGoThroughTheBarsCancelStillEndsItsRow)
{
  m_frame->OnCommand(ID_CURVE_CONTRAST);
  CContrastChildFrame* contrast = m_frame->ContrastFrame();
  ASSERT_NE(contrast, nullptr);
  CContrastLeftView& left = *contrast->LeftView();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  left.SetBuildGate([released] { released.wait(); });
  left.AddFile(Copy("contrast held.qdr"));
  left.Files().SetCheck(0, true);
  ASSERT_TRUE(m_frame->Progress()->HasEntries()) << "the bar shows the build";
  m_frame->Progress()->CancelShown();
  release.set_value();
  ContrastFileList& files = left.Files();
  ASSERT_TRUE(
      platform::uitest::WaitUntil([&] { return files.LoadsRunning() == 0; }, kOpenTimeoutMs));
  EXPECT_EQ(files.Row(0).item->loaded, 1);
  EXPECT_EQ(files.Row(0).item->include, 1);
  EXPECT_EQ(files.Row(0).text.rfind(L"(Cycles=5, ", 0), 0u);
}

TEST_F(ShellWindowTest, TiledTestWindowsEachShowCurvesAndGrid)
{
  const std::wstring paths[] = {Copy("tile one.qdr"), Copy("tile two.qdr"), Copy("tile three.qdr")};
  for (const std::wstring& path : paths) {
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
    ASSERT_TRUE(WaitOpened(static_cast<size_t>(&path - paths) + 1));
    WaitCurvesLoaded(*m_frame->ActiveChildFrame());
  }
  // Tiled in a main window of 900 x 600 (a half and two quarters of it), then in one so small
  // that a tile would be narrower than a test window may be.
  const QSize mains[] = {{900, 600}, {560, 420}};
  for (const QSize& main : mains) {
    SCOPED_TRACE(main.width());
    platform::uitest::ShowWidget(*m_frame, main.width(), main.height());
    m_frame->OnCommand(ID_WINDOW_TILE);
    platform::uitest::ProcessEvents(200);
    for (CChildFrame* child : m_frame->ChildFrames()) {
      SCOPED_TRACE(platform::WideToUtf8(child->TitleText()));
      EXPECT_GE(child->width(), CChildFrame::kMinimumWidth);
      EXPECT_GE(child->height(), CChildFrame::kMinimumHeight);
      // Both panes keep the share of the width the curves had when the window opened (a half).
      const int curves = child->CurvePane()->width();
      const int grid = child->GridPane()->width();
      EXPECT_NEAR(curves, child->width() / 2, 3);
      EXPECT_NEAR(grid, child->width() - curves - CJqSplitterWnd::kBarWidth, 3);
      WaitCurvesLoaded(*child);
      ExpectTestWindowPicture(child->grab().toImage());
    }
    if (&main == mains)
      platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame), "tile_three_tests");
  }
}

// The main window's title names the active test's file after the program's title while the test
// windows are restored, and once only while they are maximized (where the area shows the name).
TEST_F(ShellWindowTest, TheMainTitleNamesTheActiveTestsFileOnce)
{
  const QString program = QStringLiteral("KETRIN 9.1.4.5.20210916.R5");
  const std::wstring paths[] = {Copy("title one.qdr"), Copy("title two.qdr")};
  for (const std::wstring& path : paths) {
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
    ASSERT_TRUE(WaitOpened(static_cast<size_t>(&path - paths) + 1));
  }
  QMdiArea* area = m_frame->findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  const auto subOf = [&](const QString& name) -> QMdiSubWindow* {
    for (QMdiSubWindow* sub : area->subWindowList())
      if (sub->windowTitle() == name)
        return sub;
    return nullptr;
  };
  const auto expectNamedOnce = [&](const QString& name) {
    const QString title = m_frame->windowTitle();
    EXPECT_TRUE(title.startsWith(program)) << title.toStdString();
    EXPECT_EQ(title.count(name), 1) << title.toStdString();
  };
  // Maximized, as they open; then restored one by one, activated in turn, and maximized again.
  expectNamedOnce(QStringLiteral("title two.qdr"));
  area->activeSubWindow()->showNormal();
  platform::uitest::ProcessEvents(50);
  EXPECT_EQ(m_frame->windowTitle().toStdString(), program.toStdString() + " - title two.qdr");
  const struct {
    const char* name;
    bool maximized;
  } steps[] = {{"title one.qdr", false}, {"title two.qdr", false}, {"title one.qdr", true},
               {"title two.qdr", true}, {"title two.qdr", false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    QMdiSubWindow* sub = subOf(QString::fromUtf8(step.name));
    ASSERT_NE(sub, nullptr);
    area->setActiveSubWindow(sub);
    if (step.maximized)
      sub->showMaximized();
    else
      sub->showNormal();
    platform::uitest::ProcessEvents(50);
    if (step.maximized)
      expectNamedOnce(QString::fromUtf8(step.name));
    else
      EXPECT_EQ(m_frame->windowTitle().toStdString(), program.toStdString() + " - " + step.name);
  }
  area->closeAllSubWindows();
  platform::uitest::ProcessEvents(50);
  EXPECT_EQ(m_frame->windowTitle().toStdString(), program.toStdString());
}

// The toolbar button or menu item of a command (the toolbars first); null when none shows it.
QAction* FindCommandAction(CMainFrame& frame, int command)
{
  for (int b = 0; b < 5; ++b)
    for (QAction* action : frame.ToolBar(b)->actions())
      if (!action->isSeparator() && action->data().toInt() == command)
        return action;
  std::function<QAction*(QMenu*)> inMenu = [&](QMenu* menu) -> QAction* {
    for (QAction* action : menu->actions()) {
      if (action->menu() != nullptr) {
        if (QAction* found = inMenu(action->menu()))
          return found;
      } else if (!action->isSeparator() && action->data().toInt() == command) {
        return action;
      }
    }
    return nullptr;
  };
  for (QAction* top : frame.menuBar()->actions())
    if (top->menu() != nullptr)
      if (QAction* found = inMenu(top->menu()))
        return found;
  return nullptr;
}

// With the thumbnails in front no test window is active: the commands of one are disabled and
// say why in their tips (a menu item in the status bar too), and their keys say it in the status
// bar instead of doing nothing.
TEST_F(ShellWindowTest, CommandsWithoutATestWindowSayWhyAndSoDoTheirKeys)
{
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(Copy("no window.qdr")));
  ASSERT_TRUE(WaitOpened(1));
  m_frame->OnCommand(ID_THUMBNAIL);
  platform::uitest::ProcessEvents(50);
  ASSERT_EQ(m_frame->ActiveChildFrame(), nullptr);
  std::vector<platform::ModalKind> asked;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        asked.push_back(request.kind);
        return platform::ModalAnswer{};
      });
  const QString why = QStringLiteral("没有活动的测试窗口");
  struct Case {
    int command;
    bool menuItem;
  };
  for (const Case& c :
       {Case{ID_EXPORT, false}, Case{ID_FILE_PRINT, true}, Case{ID_FILE_PRINT_PREVIEW, true},
        Case{ID_RESET_CURVE, true}, Case{ID_FILE_SAVE_AS, false}}) {
    SCOPED_TRACE(c.command);
    QAction* action = FindCommandAction(*m_frame, c.command);
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(action->toolTip().contains(why)) << action->toolTip().toStdString();
    if (c.menuItem) {
      EXPECT_EQ(action->statusTip(), action->toolTip());
    }
  }
  for (int key : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_RESET_CURVE_KEY, ID_JUMP_END_KEY,
                  ID_EXPORT, ID_EDIT_COPY, ID_MARK_DCIR_KEY}) {
    SCOPED_TRACE(key);
    m_frame->ShowStatusMessage(std::wstring());
    m_frame->OnCommand(key);
    EXPECT_TRUE(m_frame->StatusMessage().contains(why)) << m_frame->StatusMessage().toStdString();
  }
  platform::SetModalResponder(previous);
  EXPECT_TRUE(asked.empty()) << "no print dialog over the thumbnails";
  EXPECT_TRUE(m_messages.empty());
}

// The comparison's curve menu shows Ctrl+P, Ctrl+C and Ctrl+R: while it is the active window
// those keys (and File's Print and Print Preview) print, copy and reset its curves.
TEST_F(ShellWindowTest, TheComparisonTakesThePrintCopyAndResetKeysItsMenuShows)
{
  CContrastChildFrame* contrast = OpenInComparison("comparison keys.qdr");
  ASSERT_NE(contrast, nullptr);
  CContrastWnd& curves = *contrast->CurveView()->CurveWnd();
  for (int command : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW}) {
    const QAction* item = FindCommandAction(*m_frame, command);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled()) << command;
  }
  std::vector<platform::ModalKind> asked;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        asked.push_back(request.kind);
        return platform::ModalAnswer{};
      });
  m_frame->OnCommand(ID_FILE_PRINT);
  m_frame->OnCommand(ID_FILE_PRINT_PREVIEW);
  platform::SetModalResponder(previous);
  EXPECT_EQ(asked, (std::vector<platform::ModalKind>{platform::ModalKind::kPrint,
                                                     platform::ModalKind::kPrintPreview}));

  const qint64 before = QGuiApplication::clipboard()->image().cacheKey();
  m_frame->OnCommand(ID_EDIT_COPY);
  const QImage copied = QGuiApplication::clipboard()->image();
  EXPECT_FALSE(copied.isNull());
  EXPECT_NE(copied.cacheKey(), before);

  const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis* x = curves.Rulers().GetXRuler();
  ASSERT_NE(x, nullptr);
  const double fullMin = x->GetMin(), fullMax = x->GetMax();
  CContrastPanel& panel = curves.Panel();
  platform::uitest::Wheel(panel, {panel.width() / 2, panel.height() / 2}, 120);
  platform::uitest::ProcessEvents(50);
  ASSERT_LT(x->GetMax() - x->GetMin(), fullMax - fullMin) << "the wheel zoomed in";
  m_frame->OnCommand(ID_RESET_CURVE_KEY);
  platform::uitest::ProcessEvents(50);
  EXPECT_DOUBLE_EQ(x->GetMin(), fullMin);
  EXPECT_DOUBLE_EQ(x->GetMax(), fullMax);
  EXPECT_TRUE(m_messages.empty());
}

// The comparison starts with whole tests: the sample's curve runs through every record of its 25
// steps, from the test's first record on (not one point at the end of each step).
TEST_F(ShellWindowTest, TheSamplesWholeTestComparisonRunsThroughEveryStep)
{
  CContrastChildFrame* contrast = OpenInComparison("comparison whole.qdr");
  ASSERT_NE(contrast, nullptr);
  CContrastWnd& curves = *contrast->CurveView()->CurveWnd();
  ASSERT_EQ(curves.Curves().GetCurves().size(), 1u);
  const NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase& voltage = *curves.Curves().GetCurves().front();
  const CDataSource* source = CContrastWnd::SourceOf(&voltage);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(source->Records(), nullptr);
  EXPECT_GE(voltage.GetLoadedCount(), source->Records()->RecordCount() - 25u);
  const std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint> points = voltage.GetOverviewPoints();
  ASSERT_FALSE(points.empty());
  EXPECT_LT(points.front().x, 1.0 / 60.0);
  EXPECT_GT(voltage.GetScreenPoints().size(), 25u);
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*contrast), "contrast_whole_sample");
}

// Cascaded test windows overlap, each offset from the one before, at three quarters of the area
// (their own preferred size would be a sliver), laid out in their stacking order: no window
// covers the title bar of one behind it, and the active one stays in front.
TEST_F(ShellWindowTest, CascadedTestWindowsTakeThreeQuartersOfTheAreaEachOffset)
{
  const std::wstring paths[] = {Copy("cascade one.qdr"), Copy("cascade two.qdr"),
                                Copy("cascade three.qdr")};
  for (const std::wstring& path : paths) {
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
    ASSERT_TRUE(WaitOpened(static_cast<size_t>(&path - paths) + 1));
  }
  // The first window brought forward again: the stacking order is no longer the opening order.
  CChildFrame* first = m_frame->ChildFrames()[0];
  first->ActivateFrame();
  platform::uitest::ProcessEvents(50);
  m_frame->OnCommand(ID_WINDOW_CASCADE);
  platform::uitest::ProcessEvents(200);
  const QSize area = m_frame->ClientSize();
  std::set<int> lefts;
  for (CChildFrame* child : m_frame->ChildFrames()) {
    const QWidget* sub = child->parentWidget();
    EXPECT_NEAR(sub->width(), area.width() * 3 / 4, 8);
    EXPECT_NEAR(sub->height(), area.height() * 3 / 4, 8);
    lefts.insert(sub->x());
  }
  EXPECT_EQ(lefts.size(), 3u) << "each window offset from the others";
  QMdiArea* mdi = qobject_cast<QMdiSubWindow*>(first->parentWidget())->mdiArea();
  const QList<QMdiSubWindow*> stacked = mdi->subWindowList(QMdiArea::StackingOrder);
  ASSERT_EQ(stacked.size(), 3);
  EXPECT_EQ(stacked.back()->widget(), first);
  EXPECT_EQ(m_frame->ActiveChildFrame(), first);
  for (qsizetype behind = 0; behind < stacked.size(); ++behind) {
    const QPoint title = stacked[behind]->geometry().topLeft() + QPoint(40, 4);
    for (qsizetype above = behind + 1; above < stacked.size(); ++above)
      EXPECT_FALSE(stacked[above]->geometry().contains(title))
          << stacked[above]->windowTitle().toStdString() << " covers the title of "
          << stacked[behind]->windowTitle().toStdString();
  }
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame), "cascade_three_tests");
}

// Every menu item's shown accelerator ("Ctrl+X" in its text), with its command.
void CollectMenuKeys(QMenu* menu, std::vector<std::pair<QString, int>>& keys)
{
  static const QRegularExpression pattern(QStringLiteral("(Ctrl\\+[A-Za-z0-9]+)"));
  for (QAction* action : menu->actions()) {
    if (action->menu() != nullptr) {
      CollectMenuKeys(action->menu(), keys);
      continue;
    }
    const QRegularExpressionMatch match = pattern.match(action->text());
    if (match.hasMatch())
      keys.emplace_back(match.captured(1), action->data().toInt());
  }
}

TEST_F(ShellWindowTest, EveryAcceleratorAMenuShowsReachesItsCommandInBothLanguages)
{
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(Copy("keys.qdr")));
  ASSERT_TRUE(WaitOpened(1));
  std::vector<int> reached;
  m_frame->SetCommandObserver([&](int command) { reached.push_back(command); });
  // Keys that reach the command of the frame's key table, a twin of the menu item's.
  const std::map<int, int> keyCommand = {{ID_JUMP_BEGIN, ID_JUMP_BEGIN_KEY},
                                         {ID_JUMP_END, ID_JUMP_END_KEY},
                                         {ID_RESET_CURVE, ID_RESET_CURVE_KEY}};
  // The dialogs that open, Open, Save As, Print, Search, are closed as they come.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget())
      modal->close();
  });
  closer.start(50);
  for (int language : {0, 1}) {
    SCOPED_TRACE(language);
    m_frame->ApplyLanguage(language);
    platform::uitest::ProcessEvents(20);
    std::vector<std::pair<QString, int>> keys;
    for (QAction* top : m_frame->menuBar()->actions())
      if (top->menu() != nullptr)
        CollectMenuKeys(top->menu(), keys);
    ASSERT_GE(keys.size(), 7u) << "open, save as, print, search, both jumps, reset";
    for (const auto& [text, command] : keys) {
      SCOPED_TRACE(text.toStdString());
      const auto twin = keyCommand.find(command);
      const int expected = twin == keyCommand.end() ? command : twin->second;
      m_frame->activateWindow();
      QApplication::setActiveWindow(m_frame.get());
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_frame.get();
      reached.clear();
      const QKeySequence sequence(text);
      QTest::keyClick(target, static_cast<Qt::Key>(sequence[0].key()),
                      sequence[0].keyboardModifiers());
      platform::uitest::ProcessEvents(20);
      EXPECT_EQ(reached, std::vector<int>{expected});
    }
  }

  // The views' own menus show Ctrl+C and Ctrl+D: Copy copies in the pane holding the focus (the
  // graph as a picture, the grid's rows as text), Ctrl+D reaches the grid's DCIR mark.
  CChildFrame* child = m_frame->ChildFrames()[0];
  ASSERT_NE(child->CurveWindow(), nullptr);
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto press = [&](QWidget& focus, Qt::Key key) {
    focus.setFocus();
    platform::uitest::ProcessEvents(20);
    reached.clear();
    QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
    platform::uitest::ProcessEvents(50);
  };
  clipboard->clear();
  press(child->CurveWindow()->Panel(), Qt::Key_C);
  EXPECT_EQ(reached, std::vector<int>{ID_EDIT_COPY});
  EXPECT_FALSE(clipboard->image().isNull()) << "the graph";
  clipboard->clear();
  child->GridPane()->SelectRow(0, false);
  press(*child->GridPane(), Qt::Key_C);
  EXPECT_EQ(reached, std::vector<int>{ID_EDIT_COPY});
  EXPECT_TRUE(
      platform::uitest::WaitUntil([&] { return !clipboard->text().isEmpty(); }, kOpenTimeoutMs))
      << "the grid's row";
  press(*child->GridPane(), Qt::Key_D);
  EXPECT_EQ(reached, std::vector<int>{ID_MARK_DCIR_KEY});
  m_frame->SetCommandObserver(nullptr);
}

TEST_F(ShellWindowTest, EveryToolbarButtonShowsItsOwnPictureAndItsTipAndNoNumber)
{
  std::set<int> images;
  std::map<QByteArray, int> pictures;  // the 16-pixel picture's bytes -> its first button
  for (int language : {0, 1}) {
    SCOPED_TRACE(language);
    m_frame->ApplyLanguage(language);
    for (int b = 0; b < 5; ++b) {
      QToolBar* bar = m_frame->ToolBar(b);
      int index = -1;
      for (QAction* action : bar->actions()) {
        ++index;
        if (action->isSeparator())
          continue;
        SCOPED_TRACE(b * 100 + index);
        const int command = action->data().toInt();
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        bool number = false;
        action->iconText().toInt(&number);
        EXPECT_FALSE(number) << action->iconText().toStdString();
        ASSERT_FALSE(action->icon().isNull());
        const QImage picture =
            action->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
          for (int x = 0; x < picture.width(); ++x)
            drawn += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(drawn, 12) << "the picture draws something";
        pictures.emplace(QByteArray(reinterpret_cast<const char*>(picture.constBits()),
                                    static_cast<int>(picture.sizeInBytes())),
                         b * 100 + index);
        images.insert(b * 100 + index);
        const std::wstring tip = action->toolTip().toStdWString();
        if (command == ID_PLACEHOLDER) {
          EXPECT_EQ(tip, language == 0 ? L"未启用" : L"Not enabled");
          EXPECT_FALSE(action->isEnabled());
        } else {
          ASSERT_FALSE(ToolTipText(command, language).empty()) << command;
          EXPECT_EQ(tip.rfind(ToolTipText(command, language), 0), 0u) << command;
        }
      }
    }
  }
  EXPECT_EQ(pictures.size(), images.size()) << "one picture of its own for every button";
  // Without a test window its commands (DCIR among them) are disabled and say so; parts not
  // built yet say that.
  struct Disabled {
    int bar, button;
    const wchar_t* tip;
  };
  const Disabled disabled[] = {{0, 0, L"Hand Tool (no test window active)"},
                               {2, 0, L"Cycle Expand/Pucker (no test window active)"},
                               {3, 2, L"DCIR (no test window active)"},
                               {1, 8, L"Not enabled"}};
  for (const Disabled& d : disabled) {
    QAction* action = m_frame->ToolBar(d.bar)->actions().at(d.button);
    EXPECT_FALSE(action->isEnabled()) << d.bar << "/" << d.button;
    EXPECT_EQ(action->toolTip().toStdWString(), d.tip);
  }
  EXPECT_TRUE(m_frame->ToolBar(1)->actions().at(0)->isEnabled()) << "Open needs no test";
  EXPECT_TRUE(m_frame->ToolBar(0)->actions().at(10)->isEnabled()) << "nor does the comparison";
  EXPECT_EQ(m_frame->ToolBar(0)->actions().at(10)->toolTip().toStdWString(),
            L"Curve Contrast Pane");
  // The toolbars as a person sees them, and three times as large to look at the pictures.
  const QImage shot = platform::uitest::Grab(*m_frame);
  int bottom = 0;
  for (int b = 0; b < 5; ++b)
    bottom = std::max(bottom, m_frame->ToolBar(b)->geometry().bottom() + 1);
  const QImage bars = shot.copy(0, 0, shot.width(), bottom);
  platform::uitest::SaveScreenshot(bars, "toolbar");
  const int width = std::min(bars.width(), 700);
  platform::uitest::SaveScreenshot(bars.copy(0, 0, width, bottom).scaled(3 * width, 3 * bottom),
                                   "toolbar_large");
}

TEST_F(ShellWindowTest, TheDataFilterRefusesAFilteredCopy)
{
  const std::wstring path = Copy("filtered copy.qdr");
  {
    // A copy the filter wrote has an empty open-circuit-voltage section.
    std::fstream file(fs::path(path), std::ios::in | std::ios::out | std::ios::binary);
    const char zero[8] = {};
    file.seekp(154);
    file.write(zero, sizeof zero);
  }
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  ASSERT_TRUE(WaitOpened(1));
  m_frame->OnCommand(ID_DATA_FILTER);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], L"警告!|已经过滤的文件无法再次过滤!");
}

// A filter run that replaces the file of a test window and opens its result shows the new copy
// in that window, not the records the window had read from the file it replaced.
TEST_F(ShellWindowTest, AFilterResultOpenInAWindowShowsTheNewCopy)
{
  const std::wstring source = Copy("source.qdr");
  const std::wstring result = (m_root / "result.qdr").wstring();
  auto filterUpTo = [&](double lastRecord) {
    FilterSettings settings;
    settings.conditions.ChooseField(0, kFieldRecordId);
    settings.conditions.SetOperator(0, kOpLe);
    settings.conditions.SetValue(0, lastRecord);
    CDataFilter filter;
    return filter.PrepareFile(source, m_root.wstring(), L"result") == EFilterPrepare::kOk &&
           filter.Run(settings).result == EFilterResult::kFinished;
  };
  auto recordsShown = [&]() -> uint64_t {
    const auto frames = m_frame->ChildFrames();
    return frames.size() == 1 && m_frame->OpeningCount() == 0
               ? frames[0]->GetDocument()->m_pDataCache->FileAdapter()->GetRecordCount()
               : 0;
  };
  ASSERT_TRUE(filterUpTo(100));
  m_frame->OpenDocument(result);
  ASSERT_TRUE(WaitOpened(1));
  ASSERT_EQ(recordsShown(), 100u);

  ASSERT_TRUE(filterUpTo(200));
  m_frame->OpenDocument(result);
  EXPECT_TRUE(platform::uitest::WaitUntil([&] { return recordsShown() == 200; }, kOpenTimeoutMs))
      << recordsShown() << " records shown";
  EXPECT_EQ(m_frame->ChildFrames().size(), 1u) << "the window that showed the file shows it anew";
  // A copy of fewer records than the window showed, likewise.
  ASSERT_TRUE(filterUpTo(50));
  m_frame->OpenDocument(result);
  EXPECT_TRUE(platform::uitest::WaitUntil([&] { return recordsShown() == 50; }, kOpenTimeoutMs))
      << recordsShown() << " records shown";
  EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

#ifdef KETRIN_EXE
TEST_F(ShellWindowTest, ASecondStartHandsItsFileOverAndEnds)
{
  fs::path runtime;
  const auto server = Listen(runtime);
  ASSERT_NE(server, nullptr);

  const std::wstring path = Copy("second start.qdr");
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.start(KETRIN_EXE, {QString::fromStdWString(path)});
  ASSERT_TRUE(second.waitForStarted());
  ASSERT_TRUE(platform::uitest::WaitUntil([&] { return second.state() == QProcess::NotRunning; },
                                          kOpenTimeoutMs));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitOpened(1));
  EXPECT_EQ(m_frame->ChildFrames()[0]->GetDocument()->GetPathName(), path);
}

// Starts the program with argument bytes as they are (QProcess would recode a name that is no
// UTF-8) and waits for its end; its exit code, or -1.
// Starts the program off screen with argument bytes as they are (QProcess would recode a name
// that is no UTF-8), its runtime folder (and its settings folder, when given) set; its process id,
// or 0.
pid_t SpawnProgram(const std::vector<std::string>& args, const fs::path& runtime,
                   const fs::path& configHome = {})
{
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
        (configHome.empty() || entry.rfind("XDG_CONFIG_HOME=", 0) != 0))
      env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  if (!configHome.empty())
    env.push_back("XDG_CONFIG_HOME=" + configHome.string());
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{KETRIN_EXE};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, KETRIN_EXE, nullptr, nullptr, argv.data(), envp.data()) != 0)
    return 0;
  return pid;
}

// Runs the program as SpawnProgram starts it and waits for its end; its exit code, or -1.
int RunProgramWithBytes(const std::vector<std::string>& args, const fs::path& runtime)
{
  const pid_t pid = SpawnProgram(args, runtime);
  if (pid == 0)
    return -1;
  int status = 0;
  // The running instance answers on this thread's event loop: keep it turning while waiting.
  const bool ended = platform::uitest::WaitUntil(
      [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, kOpenTimeoutMs);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The recent-file list of a program whose settings are under configHome, sorted: a file is
// listed once its test window is made.
// The settings file is read through a copy under a name not read before: QSettings keeps what it
// read of a file for the process and reads it again only once its size or time changed, and a
// read racing the program's first write can keep the file's size and time with none of its keys,
// so that polling the file itself would never see the list.
std::vector<std::string> RecentFilesOf(const fs::path& configHome)
{
  static int copies = 0;
  const fs::path copy = configHome / ("read " + std::to_string(++copies) + ".ini");
  std::error_code error;
  if (!fs::copy_file(configHome / "tarvox" / "Ketrin.ini", copy, error))
    return {};
  QSettings settings(QString::fromStdString(copy.string()), QSettings::IniFormat);
  settings.beginGroup("Recent File List");
  std::vector<std::string> files;
  for (int i = 1; i <= 10; ++i) {
    const QByteArray bytes = settings.value(QString("File%1").arg(i)).toByteArray();
    if (!bytes.isEmpty())
      files.push_back(bytes.toStdString());
  }
  std::sort(files.begin(), files.end());
  fs::remove(copy, error);
  return files;
}

// A second start with many files under long paths (over 64 KiB of text) hands them all over, its
// language among them: every file opens, in the language asked for.
TEST_F(ShellWindowTest, ASecondStartWithManyFilesUnderLongPathsHandsThemAllOver)
{
  fs::path runtime;
  const auto server = Listen(runtime);
  ASSERT_NE(server, nullptr);
  fs::path folder = m_root;
  for (int level = 0; level < 10; ++level)
    folder /= "archive of formation and cycle tests level " + std::to_string(level) +
              std::string(150, 'x');
  fs::create_directories(folder);
  std::vector<std::string> args;
  std::vector<std::wstring> expected;
  size_t bytes = 0;
  for (int i = 0; bytes <= 64 * 1024; ++i) {
    const fs::path file = folder / ("channel " + std::to_string(i) + ".qdr");
    fs::copy_file(m_root / "Ketrin sample.qdr", file);
    args.push_back(file.string());
    expected.push_back(file.wstring());
    bytes += 2 * (file.string().size() + 6);
  }
  args.insert(args.end(), {"-Lang", "1"});
  EXPECT_EQ(RunProgramWithBytes(args, runtime), 0);
  ASSERT_TRUE(WaitOpened(expected.size())) << m_frame->ChildFrames().size();
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OpenPaths(), expected);
  EXPECT_EQ(CKetrinApp::Instance().Language(), 1);
  EXPECT_TRUE(m_messages.empty()) << platform::WideToUtf8(m_messages.front());
}

// A runtime folder whose socket path is too long for the system keeps no start from running:
// nothing runs there to take its files, so the program opens them itself.
TEST_F(ShellWindowTest, TheProgramStartsWhereNoSingleInstanceSocketCanBeMade)
{
  const fs::path runtime = s_suite / std::string(120, 'r');
  const fs::path config = m_root / "own config";
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  fs::create_directories(config);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::string file = (m_root / "deep runtime.qdr").string();
  fs::copy_file(m_root / "Ketrin sample.qdr", file);
  const pid_t pid = SpawnProgram({file}, runtime, config);
  ASSERT_NE(pid, 0);
  const bool opened = platform::uitest::WaitUntil(
      [&] { return RecentFilesOf(config) == std::vector<std::string>{file}; }, kOpenTimeoutMs);
  int status = 0;
  const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(running) << "the start ended";
  EXPECT_TRUE(opened);
}

TEST_F(ShellWindowTest, TheProgramStartedWithThreeFilesShowsThreeWindowsAndTakesTwoMore)
{
  const fs::path runtime = s_suite / "own runtime";  // short: a socket's path has a small limit
  const fs::path config = m_root / "own config";
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  fs::create_directories(config);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::string gbk = "\xB2\xE2\xCA\xD4";  // "测试" in code page 936
  std::vector<std::string> files;
  const std::string names[] = {"run one.qdr", "run " + gbk + ".qdr", "run three.qdr",
                               "run four.qdr", gbk + " run five.qdr"};
  for (const std::string& name : names) {
    files.push_back(m_root.string() + "/" + name);
    fs::copy_file(m_root / "Ketrin sample.qdr", fs::path(files.back()),
                  fs::copy_options::overwrite_existing);
  }
  // The first start, with a caller-window argument among the files.
  const pid_t first = SpawnProgram({files[0], files[1], "hwnd=42", files[2]}, runtime, config);
  ASSERT_NE(first, 0);
  std::vector<std::string> expected(files.begin(), files.begin() + 3);
  std::sort(expected.begin(), expected.end());
  const bool three = platform::uitest::WaitUntil([&] { return RecentFilesOf(config) == expected; },
                                                 kOpenTimeoutMs);
  int status = 0;
  const bool running = ::waitpid(first, &status, WNOHANG) == 0;
  // A second start hands two more over and ends; the running program opens both.
  const int handed = running ? RunProgramWithBytes({files[3], files[4]}, runtime) : -1;
  expected = files;
  std::sort(expected.begin(), expected.end());
  const bool five = platform::uitest::WaitUntil([&] { return RecentFilesOf(config) == expected; },
                                                kOpenTimeoutMs);
  ::kill(first, SIGKILL);
  ::waitpid(first, &status, 0);
  EXPECT_TRUE(three) << RecentFilesOf(config).size();
  EXPECT_TRUE(running) << "the first start keeps running";
  EXPECT_EQ(handed, 0);
  EXPECT_TRUE(five) << RecentFilesOf(config).size();
}

// A start whose one file is missing ends once its box is closed, unless a second start handed a
// file over while the box was up: that file was taken, and its window keeps the program running.
TEST_F(ShellWindowTest, AStartWhoseFileIsMissingEndsUnlessAFileWasHandedOverMeanwhile)
{
  const std::wstring missing = (m_root / "missing at start.qdr").wstring();
  EXPECT_FALSE(CKetrinApp::Instance().OpenStartFiles({L"Ketrin", missing}));
  ASSERT_EQ(m_messages.size(), 1u);

  const std::wstring handed = Copy("handed while the box is up.qdr");
  bool accepted = false;
  m_frame->SetMessageSink([&](const std::wstring&, const std::wstring&) {
    // The box is up: a second start hands its file over.
    accepted = m_frame->AcceptFrame({handover::kKindCmdLineItems, handed});
  });
  EXPECT_TRUE(CKetrinApp::Instance().OpenStartFiles({L"Ketrin", missing}))
      << "the program ends with the file it took";
  EXPECT_TRUE(accepted);
  ASSERT_TRUE(WaitOpened(1));
  EXPECT_EQ(m_frame->ChildFrames()[0]->GetDocument()->GetPathName(), handed);
}

// A start's file arguments whose names do not end in ".qdr" exactly are not opened, and one box
// in the program's language names them and says why; the program runs on.
TEST_F(ShellWindowTest, StartFilesOfAnotherExtensionAreNamedInOneBoxAndNotOpened)
{
  const std::wstring capitals = Copy("capitals.QDR");
  const std::wstring other = Copy("sample copy.txt");
  const struct {
    int language;
    const wchar_t* why;
  } cases[] = {{0, L"未打开"}, {1, L"not opened"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    CKetrinApp::Instance().SetLanguage(c.language);
    m_messages.clear();
    EXPECT_TRUE(CKetrinApp::Instance().OpenStartFiles({L"Ketrin", capitals, L"hwnd=55", other}));
    platform::uitest::ProcessEvents(50);
    EXPECT_TRUE(m_frame->ChildFrames().empty());
    ASSERT_EQ(m_messages.size(), 1u);
    const std::wstring& box = m_messages[0];
    EXPECT_NE(box.find(c.why), std::wstring::npos) << platform::WideToUtf8(box);
    EXPECT_NE(box.find(L"\".qdr\""), std::wstring::npos) << platform::WideToUtf8(box);
    EXPECT_NE(box.find(capitals), std::wstring::npos) << platform::WideToUtf8(box);
    EXPECT_NE(box.find(other), std::wstring::npos) << platform::WideToUtf8(box);
    EXPECT_EQ(box.find(L"hwnd=55"), std::wstring::npos) << "a caller window is no file";
  }
}

TEST_F(ShellWindowTest, EachFileArgumentOpensInAWindowOfItsOwnAtStartAndWhenHandedOver)
{
  // "测试" in code page 936: a file name that is no UTF-8.
  const std::string gbk = "\xB2\xE2\xCA\xD4";
  std::vector<std::wstring> expected = {CopyAs("start one.qdr"), CopyAs(gbk + " start.qdr"),
                                        CopyAs("start three.qdr")};
  // The start-up opening of the program: the caller-window and language arguments stand between
  // the files and are known by their form.
  ASSERT_TRUE(CKetrinApp::Instance().OpenStartFiles(
      {L"Ketrin", expected[0], L"hwnd=55", expected[1], L"-Lang", L"0", expected[2]}));
  ASSERT_TRUE(WaitOpened(3)) << m_frame->ChildFrames().size();
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OpenPaths(), expected);
  EXPECT_TRUE(m_messages.empty());

  // A second start of the program with two more files hands both over and ends.
  fs::path runtime;
  const auto server = Listen(runtime);
  ASSERT_NE(server, nullptr);
  const std::string handed[] = {m_root.string() + "/handed one.qdr",
                                m_root.string() + "/" + gbk + " handed.qdr"};
  for (const std::string& path : handed)
    fs::copy_file(m_root / "Ketrin sample.qdr", fs::path(path),
                  fs::copy_options::overwrite_existing);
  ASSERT_EQ(RunProgramWithBytes({handed[0], handed[1]}, runtime), 0);
  ASSERT_TRUE(WaitOpened(5)) << m_frame->ChildFrames().size();
  for (const std::string& path : handed)
    expected.push_back(platform::FsPathToWide(path));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OpenPaths(), expected);
  EXPECT_TRUE(m_messages.empty()) << platform::WideToUtf8(m_messages.front());
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame), "five_file_arguments");
}

// Whether a log file of the folder holds the text.
bool LogFolderHolds(const fs::path& logDir, const std::string& wanted)
{
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(logDir, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.find(wanted) != std::string::npos)
      return true;
  }
  return false;
}

// The program in a folder whose name code page 936 cannot hold keeps its log in that folder: a
// file that does not open is logged in its "log/".
TEST_F(ShellWindowTest, TheProgramInAFolderNamedOutsideCodePage936LogsThere)
{
  const fs::path folder = m_root / fs::path(u8"Größe 시험😀");
  const fs::path runtime = m_root / "runtime";
  fs::create_directories(folder);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  fs::copy_file(KETRIN_EXE, folder / "Ketrin");
  const fs::path bad = folder / "not a test.qdr";
  std::ofstream(bad) << "this is no test-data file";

  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  run.setProcessEnvironment(env);
  run.start(QString::fromStdString((folder / "Ketrin").string()),
            {QString::fromStdString(bad.string())});
  ASSERT_TRUE(run.waitForStarted());
  // The failed open writes its line; the program then waits on its message box.
  const bool found = platform::uitest::WaitUntil(
      [&] { return LogFolderHolds(folder / "log", "not a test.qdr"); }, kOpenTimeoutMs);
  run.kill();
  run.waitForFinished();
  EXPECT_TRUE(found) << run.readAllStandardError().toStdString();
}

// Run as a user who cannot write the program's folder, the program keeps its log in that user's
// own folder.
TEST_F(ShellWindowTest, TheProgramRunByAnotherUserLogsInThatUsersFolder)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "running the program as another user takes the superuser";
  constexpr uid_t kNobody = 65534;
  const fs::path home = m_root / "nobody";
  const fs::path state = home / "state";
  const fs::path runtime = home / "runtime";
  fs::create_directories(state);
  fs::create_directories(runtime);
  for (const fs::path& p : {home, state, runtime})
    ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path bad = m_root / "not a test.qdr";
  std::ofstream(bad) << "this is no test-data file";

  QProcess run;
  QProcessEnvironment env;
  env.insert("HOME", QString::fromStdString(home.string()));
  env.insert("XDG_STATE_HOME", QString::fromStdString(state.string()));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  run.setProcessEnvironment(env);
  run.setChildProcessModifier([] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      ::_exit(126);
  });
  run.start(KETRIN_EXE, {QString::fromStdString(bad.string())});
  if (!run.waitForStarted())
    GTEST_SKIP() << "the unprivileged user cannot start " << KETRIN_EXE;
  // The failed open writes its lines; the program then waits on its message box.
  const fs::path logDir = state / "ketrin" / "log";
  const bool found = platform::uitest::WaitUntil(
      [&] { return LogFolderHolds(logDir, "not a test.qdr"); }, kOpenTimeoutMs);
  run.kill();
  run.waitForFinished();
  EXPECT_TRUE(found) << run.readAllStandardError().toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(logDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(::stat((state / "ketrin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the user's folder is the user's alone";
}
#endif

}  // namespace
