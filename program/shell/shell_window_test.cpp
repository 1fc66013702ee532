// The program's windows off screen: opening the sample file into a test window with its three
// panes, files that do not open, the language switch, the hand-over of a second start and the
// layout block written on close.
// Qt's keyword macros are off (QT_NO_KEYWORDS), so the data headers may come in any order.
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/open_result.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curveview/graph_view.h"
#include "program/curveview/scope_view.h"
#include "program/gridview/grid_view.h"
#include "program/settings/layout_block.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/ketrin_doc.h"
#include "program/shell/main_frame.h"
#include "program/shell/single_instance.h"
#include "program/shell/thumbnail_frame.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/sample_cell_test_writer.h"
#include "toolkit/wnd/jq_splitter_wnd.h"

namespace {

namespace fs = std::filesystem;
constexpr int kOpenTimeoutMs = 30000;

class ShellWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    platform::uitest::EnsureApplication();
    s_root = fs::temp_directory_path() / ("ketrin_shell_" + std::to_string(::getpid()));
    fs::remove_all(s_root);
    fs::create_directories(s_root / "data");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((s_root / "settings").string()));
    CKetrinApp::Instance().SetDataDir((s_root / "data").string() + "/");
    ASSERT_TRUE(CKetrinApp::Instance().InitInstance({L"Ketrin"}));
    ASSERT_TRUE(testsupport::WriteSampleCellTest((s_root / "Ketrin sample.qdr").string()));
  }
  static void TearDownTestSuite() { fs::remove_all(s_root); }

  void SetUp() override
  {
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
    const fs::path target = s_root / name;
    fs::copy_file(s_root / "Ketrin sample.qdr", target, fs::copy_options::overwrite_existing);
    return target.wstring();
  }
  bool WaitOpened(size_t count)
  {
    return platform::uitest::WaitUntil(
        [&] { return m_frame->ChildFrames().size() == count && m_frame->OpeningCount() == 0; },
        kOpenTimeoutMs);
  }

  static fs::path s_root;
  std::unique_ptr<CMainFrame> m_frame;
  std::vector<std::wstring> m_messages;
};

fs::path ShellWindowTest::s_root;

TEST_F(ShellWindowTest, TheSampleOpensIntoATestWindowWithItsThreePanes)
{
  const std::wstring path = (s_root / "Ketrin sample.qdr").wstring();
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

TEST_F(ShellWindowTest, TheGridFixtureOpensWithItsRowsInTheGridPane)
{
  const fs::path path = s_root / "grid fixture.qdr";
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

TEST_F(ShellWindowTest, AFileThatDoesNotOpenGivesItsMessageAndNoWindow)
{
  const fs::path bad = s_root / "bad.qdr";
  std::ofstream(bad) << "this is no test-data file";
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(bad.wstring()));
  ASSERT_TRUE(
      platform::uitest::WaitUntil([&] { return m_frame->OpeningCount() == 0; }, kOpenTimeoutMs));
  platform::uitest::ProcessEvents(50);
  EXPECT_TRUE(m_frame->ChildFrames().empty());
  ASSERT_FALSE(m_messages.empty());
  EXPECT_NE(m_messages.back().find(L"当前下载文件没有数据"), std::wstring::npos);
  // ... followed by the reason in words.
  const std::wstring why = OpenResultText(OpenResult::Fail(OpenCode::kTooShort, 25), false);
  EXPECT_NE(m_messages.back().find(why), std::wstring::npos) << platform::WideToUtf8(why);

  m_messages.clear();
  EXPECT_FALSE(CKetrinApp::Instance().OpenDocumentFile((s_root / "missing.qdr").wstring()));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find(L"不存在"), std::wstring::npos);
  EXPECT_EQ(m_frame->OpeningCount(), 0);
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
  EXPECT_EQ(m_messages[0], L"警告|" + OpenDamageText(damage, false));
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

TEST_F(ShellWindowTest, HandedOverItemsOpenTheFileAndAWrongCountIsAnError)
{
  const std::wstring path = Copy("handed.qdr");
  ASSERT_TRUE(m_frame->AcceptFrame({handover::kKindCmdLineItems, path + L"< br> hwnd=77"}));
  EXPECT_FALSE(m_frame->AcceptFrame({12345, path}));
  ASSERT_TRUE(WaitOpened(1));
  EXPECT_EQ(CKetrinApp::Instance().m_hNotifyWnd, 77u);
  m_frame->OnKetrinCmdLine({L"a", L"b", L"c", L"d"});
  ASSERT_FALSE(m_messages.empty());
  EXPECT_EQ(m_messages.back(), L"error|MainFrame, KETRIN无法识别的命令行参数个数4");
}

TEST_F(ShellWindowTest, AHandedOverFileIsOpenedAnewOnlyWhenItsRecordRegionChanged)
{
  const std::wstring path = Copy("grown.qdr");
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
  ASSERT_TRUE(WaitOpened(1));
  CChildFrame* first = m_frame->ChildFrames()[0];
  const uint64_t length = first->GetDocument()->OpenedRecordLength();
  const uint64_t records = first->GetDocument()->m_pDataCache->FileAdapter()->GetRecordCount();
  ASSERT_GT(records, 1u);

  m_frame->OnKetrinCmdLine({path});
  platform::uitest::ProcessEvents(50);
  ASSERT_EQ(m_frame->ChildFrames().size(), 1u);
  EXPECT_EQ(m_frame->ChildFrames()[0], first) << "same length: the window is only activated";

  // The downloader changed the record region: the document is built again from the file.
  VYK90::st_QDR_HeadInfo_9022 head;
  ASSERT_TRUE(ReadQdrHead(path, head));
  const uint64_t shorter = length - length / records;
  {
    std::fstream file(shell::FsPath(path), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offsetof(VYK90::st_QDR_HeadInfo_9022, RecordDataSeg) + 8);
    file.write(reinterpret_cast<const char*>(&shorter), 8);
  }
  m_frame->OnKetrinCmdLine({path});
  ASSERT_TRUE(platform::uitest::WaitUntil(
      [&] {
        const auto frames = m_frame->ChildFrames();
        return frames.size() == 1 && frames[0]->GetDocument()->OpenedRecordLength() == shorter;
      },
      kOpenTimeoutMs));
}

TEST_F(ShellWindowTest, TheThumbnailWindowShowsATilePerTestAndAClickActivatesItsWindow)
{
  const std::wstring paths[] = {Copy("thumb one.qdr"), Copy("thumb two.qdr"),
                                Copy("thumb three.qdr")};
  for (const std::wstring& path : paths) {
    ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(path));
    ASSERT_TRUE(WaitOpened(static_cast<size_t>(&path - paths) + 1));
  }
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
  EXPECT_FALSE(view->Tiles()[0].frame->Snapshot().isNull()) << "each test window keeps a picture";
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame), "thumbnail_three_tests");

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

#ifdef KETRIN_EXE
TEST_F(ShellWindowTest, ASecondStartHandsItsFileOverAndEnds)
{
  const fs::path runtime = s_root / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string dir = single_instance::RuntimeDir();
  ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_FALSE(dir.empty());
  single_instance::CInstanceServer server(
      [this](const handover::Frame& f) { return m_frame->AcceptFrame(f); });
  ASSERT_TRUE(server.Listen(dir));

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

// Run as a user who cannot write the program's folder, the program keeps its log in that user's
// own folder.
TEST_F(ShellWindowTest, TheProgramRunByAnotherUserLogsInThatUsersFolder)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "running the program as another user takes the superuser";
  constexpr uid_t kNobody = 65534;
  const fs::path home = s_root / "nobody";
  const fs::path state = home / "state";
  const fs::path runtime = home / "runtime";
  fs::create_directories(state);
  fs::create_directories(runtime);
  for (const fs::path& p : {home, state, runtime})
    ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path bad = s_root / "not a test.qdr";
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
  auto logged = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(logDir, ec)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (text.find("not a test.qdr") != std::string::npos)
        return true;
    }
    return false;
  };
  const bool found = platform::uitest::WaitUntil(logged, kOpenTimeoutMs);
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
