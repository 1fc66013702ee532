// The main window as the test system's programs and a person at its keys meet it: a sibling's
// hand-over of a file that grew, a second start from another folder with a relative path and a
// language, the keys of the frame's key table and the window list, printing in the orientation
// the page setup chose, and the built-in English texts without a language file.
// Qt's keyword macros are off (QT_NO_KEYWORDS), so the data headers may come in any order.
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_left_view.h"
#include "program/curveview/graph_tab_ctrl.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_view.h"
#include "program/curveview/scope_view.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_view.h"
#include "program/refresh/data_refresh.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/ketrin_doc.h"
#include "program/shell/main_frame.h"
#include "program/shell/single_instance.h"
#include "program/shell/test_window_support.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/run_command.h"
#include "tests/support/sample_cell_test_writer.h"

namespace handover_window_test {

namespace fs = std::filesystem;
namespace ui = platform::uitest;
constexpr int kOpenTimeoutMs = 60000;
// The grown file: steps of 500 records, six of them, then two more (1,000 records).
constexpr uint64_t kStepRecords = 500;
constexpr uint64_t kFirstSteps = 6;
constexpr uint64_t kGrownSteps = 8;

class HandoverWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_suite = testwindow::SuiteFolder("ketrin_handover_");
    ASSERT_TRUE(testsupport::WriteSampleCellTest((s_suite / "sample.qdr").string()));
  }
  static void TearDownTestSuite() { fs::remove_all(s_suite); }

  void SetUp() override
  {
    m_root = fs::path(testwindow::TestFolder(s_suite.string() + "/")).parent_path();
    ASSERT_TRUE(testwindow::StartAppForTest(m_root.string() + "/"));
    m_frame = testwindow::ShownMainFrame(m_messages);
  }
  void TearDown() override
  {
    m_frame.reset();
    CKetrinApp::Instance().SetLanguageFile(std::string());
    CKetrinApp::Instance().LoadLanguageFile(0);
    CKetrinApp::Instance().SetLanguage(0);
  }

  std::wstring CopySample(const fs::path& target)
  {
    fs::create_directories(target.parent_path());
    fs::copy_file(s_suite / "sample.qdr", target, fs::copy_options::overwrite_existing);
    return target.wstring();
  }
  bool WaitOpened(size_t count)
  {
    return ui::WaitUntil(
        [&] { return m_frame->ChildFrames().size() == count && m_frame->OpeningCount() == 0; },
        kOpenTimeoutMs);
  }
  CChildFrame* Open(const std::wstring& path)
  {
    const size_t before = m_frame->ChildFrames().size();
    if (!CKetrinApp::Instance().OpenDocumentFile(path) || !WaitOpened(before + 1))
      return nullptr;
    CChildFrame* child = m_frame->ChildFrames().back();
    return testwindow::WaitLoaded(*child) ? child : nullptr;
  }
  // Writes a test of `steps` steps of kStepRecords records, its records last in the file, and
  // opens it; null when it did not open.
  CChildFrame* OpenRecordsLast(const fs::path& file, uint64_t steps)
  {
    if (!testsupport::WriteProceduralFile(file.string(), {kStepRecords * steps, steps, false}))
      return nullptr;
    return Open(file.wstring());
  }
  // Waits until the window shows a document other than `before`, loaded.
  bool WaitReloaded(CChildFrame& child, const CKetrinDoc* before)
  {
    return ui::WaitUntil(
               [&] {
                 return child.GetDocument() != before && !child.SwapPending() &&
                        m_frame->OpeningCount() == 0;
               },
               kOpenTimeoutMs) &&
           testwindow::WaitLoaded(child);
  }
  bool WaitNoWindow()
  {
    return ui::WaitUntil(
        [&] { return m_frame->ChildFrames().empty() && m_frame->OpeningCount() == 0; },
        kOpenTimeoutMs);
  }
  // Listens as the running instance in a runtime folder of the suite; the folder for a second
  // start's XDG_RUNTIME_DIR.
  std::unique_ptr<single_instance::CInstanceServer> Listen(fs::path& runtime)
  {
    runtime = s_suite / "runtime";  // short: a socket's path has a small limit
    return testwindow::ListenAsRunningInstance(runtime, *m_frame);
  }
  static int FirstColumnWidth(CChildFrame& child, int newWidth = 0)
  {
    return testwindow::FirstColumnWidth(child, newWidth);
  }
  // The top menu of the menu bar whose text holds `text` (mnemonics removed); null when none.
  QMenu* TopMenu(const QString& text) const
  {
    for (QAction* top : m_frame->menuBar()->actions()) {
      QString plain = top->text();
      plain.remove(QLatin1Char('&'));
      if (top->menu() != nullptr && plain.contains(text))
        return top->menu();
    }
    return nullptr;
  }
  // Presses a key in the widget holding the focus (the main window when none does), the main
  // window made active first, as a person's key press reaches it.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QApplication::setActiveWindow(m_frame.get());
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_frame.get();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    ui::ProcessEvents(30);
  }
  static QAction* ItemOf(QMenu* menu, int command)
  {
    for (QAction* action : menu ? menu->actions() : QList<QAction*>())
      if (!action->isSeparator() && action->data().toInt() == command)
        return action;
    return nullptr;
  }

  static fs::path s_suite;
  fs::path m_root;
  std::unique_ptr<CMainFrame> m_frame;
  std::vector<std::wstring> m_messages;
};

fs::path HandoverWindowTest::s_suite;

uint64_t RecordCount(const CChildFrame& child)
{
  return child.GetDocument()->m_pDataCache->FileAdapter()->GetRecordCount();
}

TEST_F(HandoverWindowTest, AFileGrownByAThousandRecordsReloadsInItsOwnWindowKeepingLayoutAndRows)
{
  const fs::path file = m_root / "running test.qdr";
  ASSERT_TRUE(testsupport::WriteProceduralFile(
      file.string(), {kStepRecords * kFirstSteps, kFirstSteps, true}));
  CChildFrame* child = Open(file.wstring());
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(RecordCount(*child), kStepRecords * kFirstSteps);
  auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
  ASSERT_NE(sub, nullptr);
  // The user's own layout and place: a wider first column, a row chosen further down.
  ASSERT_EQ(FirstColumnWidth(*child, 173), 173);
  child->GridPane()->SelectRow(2, false);
  const int chosenRow = child->GridPane()->Model().CurrentRow();
  const QRect geometry = sub->geometry();
  const CKetrinDoc* before = child->GetDocument();

  // The same length handed over: the window is only brought forward.
  ASSERT_TRUE(m_frame->AcceptFrame({handover::kKindCmdLineItems, file.wstring()}));
  ui::ProcessEvents(100);
  EXPECT_EQ(child->GetDocument(), before);
  EXPECT_EQ(m_frame->OpeningCount(), 0);

  // The downloader writes the grown file beside it and puts it in its place; its hand-over names
  // the file alone.
  const fs::path grown = m_root / "running test.new";
  ASSERT_TRUE(testsupport::WriteProceduralFile(
      grown.string(), {kStepRecords * kGrownSteps, kGrownSteps, true}));
  fs::rename(grown, file);
  ASSERT_TRUE(m_frame->AcceptFrame({handover::kKindCmdLineItems, file.wstring()}));
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return child->GetDocument() != before && !child->SwapPending(); }, kOpenTimeoutMs));
  ASSERT_TRUE(testwindow::WaitLoaded(*child));
  ui::ProcessEvents(100);

  ASSERT_EQ(m_frame->ChildFrames().size(), 1u) << "no second window";
  EXPECT_EQ(m_frame->ChildFrames()[0], child) << "the same test window";
  EXPECT_EQ(child->parentWidget(), sub);
  EXPECT_EQ(sub->geometry(), geometry);
  EXPECT_EQ(RecordCount(*child), kStepRecords * kGrownSteps);
  EXPECT_EQ(child->GetDocument()->m_pDataStatis->Steps().size(), kGrownSteps);
  EXPECT_EQ(child->GetDocument()->m_pCurveDataStatis->Steps().size(), kGrownSteps);
  EXPECT_EQ(FirstColumnWidth(*child), 173) << "the layout as the user left it";
  EXPECT_EQ(child->GridPane()->Model().CurrentRow(), chosenRow) << "the row chosen before";
  EXPECT_TRUE(m_messages.empty()) << m_messages.size();

  // The new records are the grid's: its last row is the last record of the grown file.
  m_frame->OnCommand(ID_JUMP_END);
  ui::ProcessEvents(100);
  const int last = child->GridPane()->LocatedRow();
  EXPECT_GT(last, 0);
  ui::SaveScreenshot(ui::Grab(*m_frame), "grown_file_reloaded_in_place");
}

// While it lives, closes every modal box that comes up outside the frame's message sink (a box of
// a pane), keeping its text: a box no test answers would stop the test in its modal loop.
class StrayBoxes {
public:
  StrayBoxes()
  {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        QStringList texts{box->windowTitle()};
        for (const QLabel* label : box->findChildren<QLabel*>())
          texts << label->text();
        m_texts.push_back(texts.join(' ').toStdString());
        if (auto* dialog = qobject_cast<QDialog*>(box))
          dialog->reject();
        else
          box->close();
      }
    });
    m_timer.start(50);
  }
  const std::vector<std::string>& Texts() const { return m_texts; }

private:
  QTimer m_timer;
  std::vector<std::string> m_texts;
};

// The region's first byte of a file the procedural writer made.
uint64_t RegionStart(const fs::path& file)
{
  VYK90::st_QDR_HeadInfo_9022 head;
  return refresh::ReadQdrHead(file.wstring(), head) ? head.RecordDataSeg.Pos : 0;
}

// A window closed while it still reloads its file leaves the file to be asked for again: the
// next opening gives it a window of its own, with the records the file has now.
TEST_F(HandoverWindowTest, AFileAskedForAfterItsWindowClosedWhileReloadingOpensAgain)
{
  const fs::path file = m_root / "closed while reloading.qdr";
  CChildFrame* child = OpenRecordsLast(file, kFirstSteps);
  ASSERT_NE(child, nullptr);
  const fs::path grown = m_root / "closed while reloading.new";
  ASSERT_TRUE(testsupport::WriteProceduralFile(
      grown.string(), {kStepRecords * kGrownSteps, kGrownSteps, false}));
  fs::rename(grown, file);
  // All in one turn of the event loop: the reload cannot have ended before the window closes.
  m_frame->OnCopyData(handover::kKindCmdLineItems, file.wstring());
  ASSERT_EQ(m_frame->OpeningCount(), 1) << "the reload runs";
  auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(sub->close());
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(file.wstring()));
  ASSERT_TRUE(ui::WaitUntil([&] { return m_frame->OpeningCount() == 0; }, kOpenTimeoutMs));
  ui::ProcessEvents(50);
  ASSERT_EQ(m_frame->ChildFrames().size(), 1u) << "the file asked for has a window";
  CChildFrame* again = m_frame->ChildFrames()[0];
  EXPECT_EQ(again->GetDocument()->GetPathName(), file.wstring());
  ASSERT_TRUE(testwindow::WaitLoaded(*again));
  EXPECT_EQ(RecordCount(*again), kStepRecords * kGrownSteps);
  EXPECT_TRUE(m_messages.empty()) << testing::PrintToString(m_messages);
}

TEST_F(HandoverWindowTest, AFileCutShortWhileOpenIsNamedAndReloadedWithTheRecordsItKeeps)
{
  // Six steps of 500 records, the records last in the file; then the file is cut in place to its
  // first two steps while the window shows it.
  const fs::path file = m_root / "cut test.qdr";
  CChildFrame* child = OpenRecordsLast(file, kFirstSteps);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(RecordCount(*child), kStepRecords * kFirstSteps);
  const CKetrinDoc* before = child->GetDocument();
  const uint64_t start = RegionStart(file);
  ASSERT_GT(start, 0u);
  const uint64_t kept = kStepRecords * 2;
  const uint64_t cutSize = start + kept * testsupport::ProceduralRecordLength();
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(cutSize)), 0);
  const StrayBoxes stray;

  // Every record row unfolded, the last ones shown: they are no longer in the file.
  child->GridPane()->OnCommand(gridview::Id(gridview::GridCommand::kToggleRecordLevel));
  m_frame->OnCommand(ID_JUMP_END);
  ASSERT_TRUE(WaitReloaded(*child, before));
  ui::ProcessEvents(100);

  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find(L"截短"), std::wstring::npos) << platform::WideToUtf8(m_messages[0]);
  EXPECT_NE(m_messages[0].find(file.wstring()), std::wstring::npos) << "the message names the file";
  EXPECT_EQ(RecordCount(*child), kept) << "the window shows the records the file keeps";
  EXPECT_EQ(child->GetDocument()->m_pDataStatis->Steps().size(), 2u);
  EXPECT_EQ(child->GetDocument()->m_pCurveDataStatis->Steps().size(), 2u);
  EXPECT_TRUE(stray.Texts().empty()) << stray.Texts().front();

  // The reloaded window opened the file as it is now: its close keeps the records it showed.
  child->PostClose();
  ASSERT_TRUE(WaitNoWindow());
  EXPECT_GE(fs::file_size(file), cutSize);
}

TEST_F(HandoverWindowTest, AFileCutShortUnderItsCurvesIsNamedAndReloadedWhenTheCurvesReadIt)
{
  // The curves read the records the file lost while the grid reads none of them (its rows stay
  // folded): the window says so as it does for the grid, and loads the file again.
  struct Case {
    const char* name;
    std::function<void(CGraphWnd&)> read;
  };
  const Case cases[] = {
      {"a zoom into the records past the cut",
       [](CGraphWnd& wnd) {
         const auto view = wnd.XRuler().GetView();
         const double w = view.fullMax - view.fullMin;
         wnd.Panel().SetXRange(view.fullMin + 0.8 * w, view.fullMin + 0.85 * w);
         wnd.Panel().PostMessage(WM_LOAD_3SCREEN_POINTS);
       }},
      {"the curves built again in a new unit",
       [](CGraphWnd& wnd) { wnd.SendMessage(WM_GRID_REDRAW); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_messages.clear();
    const fs::path file = m_root / ("curves cut " + std::to_string(++n) + ".qdr");
    CChildFrame* child = OpenRecordsLast(file, kFirstSteps);
    ASSERT_NE(child, nullptr);
    CGraphWnd* wnd = child->CurvePane()->GetGraphWnd();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return !wnd->IsLoadingThreadRunning(); }, kOpenTimeoutMs));
    const CKetrinDoc* before = child->GetDocument();
    const uint64_t kept = kStepRecords * 2;
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(RegionStart(file) +
                                                           kept * testsupport::ProceduralRecordLength())),
              0);
    const StrayBoxes stray;

    c.read(*wnd);
    ASSERT_TRUE(WaitReloaded(*child, before));
    ui::ProcessEvents(100);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(L"截短"), std::wstring::npos) << platform::WideToUtf8(m_messages[0]);
    EXPECT_NE(m_messages[0].find(file.wstring()), std::wstring::npos);
    EXPECT_EQ(child->GetDocument()->m_pCurveDataStatis->Steps().size(), 2u);
    EXPECT_TRUE(stray.Texts().empty()) << stray.Texts().front();
    child->PostClose();
    ASSERT_TRUE(WaitNoWindow());
  }
}

TEST_F(HandoverWindowTest, AFileCutBeforeItsRecordsWhileOpenClosesItsWindowAfterSayingWhy)
{
  const fs::path file = m_root / "emptied test.qdr";
  CChildFrame* child = OpenRecordsLast(file, kFirstSteps);
  ASSERT_NE(child, nullptr);
  const uint64_t start = RegionStart(file);
  ASSERT_GT(start, 0u);
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(start)), 0);
  const StrayBoxes stray;

  child->GridPane()->OnCommand(gridview::Id(gridview::GridCommand::kToggleRecordLevel));
  m_frame->OnCommand(ID_JUMP_END);
  ASSERT_TRUE(WaitNoWindow()) << "no window goes on showing records that are gone";
  ASSERT_EQ(m_messages.size(), 2u);
  EXPECT_NE(m_messages[0].find(L"截短"), std::wstring::npos);
  for (const std::wstring& message : m_messages)
    EXPECT_NE(message.find(file.wstring()), std::wstring::npos) << platform::WideToUtf8(message);
  EXPECT_EQ(fs::file_size(file), start) << "the closing window wrote nothing into the file";
  EXPECT_TRUE(stray.Texts().empty()) << stray.Texts().front();
}

TEST_F(HandoverWindowTest, TheCommandsThatReadEveryRecordFindAFileCutShortBeforeTheyStart)
{
  // Export, DCIR and copy would read the records the file lost: each says first that the file was
  // cut short, and the window loads it again.
  const gridview::GridCommand commands[] = {gridview::GridCommand::kExport,
                                            gridview::GridCommand::kDcir,
                                            gridview::GridCommand::kCopy};
  for (const gridview::GridCommand command : commands) {
    SCOPED_TRACE(gridview::Id(command));
    m_messages.clear();
    const fs::path file = m_root / ("cut " + std::to_string(gridview::Id(command)) + ".qdr");
    CChildFrame* child = OpenRecordsLast(file, kFirstSteps);
    ASSERT_NE(child, nullptr);
    const CKetrinDoc* before = child->GetDocument();
    const uint64_t kept = kStepRecords * 3;
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(RegionStart(file) +
                                                           kept * testsupport::ProceduralRecordLength())),
              0);
    const StrayBoxes stray;
    child->GridPane()->OnCommand(gridview::Id(command));
    ASSERT_TRUE(WaitReloaded(*child, before));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(file.wstring()), std::wstring::npos);
    EXPECT_EQ(RecordCount(*child), kept);
    EXPECT_TRUE(stray.Texts().empty()) << stray.Texts().front();
    child->PostClose();
    ASSERT_TRUE(WaitNoWindow());
  }
}

std::string FileBytes(const fs::path& file)
{
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(HandoverWindowTest, ClosingTheWindowOfAFileATestAppendedToWritesNothingIntoIt)
{
  const fs::path file = m_root / "appended test.qdr";
  const testsupport::ProceduralShape shape{kStepRecords * kFirstSteps, kFirstSteps, false};
  CChildFrame* child = OpenRecordsLast(file, kFirstSteps);
  ASSERT_NE(child, nullptr);

  // The test system appends a whole record and the first half of the next, as it writes them.
  const uint32_t length = testsupport::ProceduralRecordLength();
  std::vector<uint8_t> records(2 * length);
  testsupport::MakeProceduralRecord(shape, shape.records - 2, records.data());
  testsupport::MakeProceduralRecord(shape, shape.records - 1, records.data() + length);
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(records.data()), length + length / 2);
  }
  const std::string written = FileBytes(file);

  child->PostClose();
  ASSERT_TRUE(WaitNoWindow());
  ui::ProcessEvents(100);
  EXPECT_TRUE(FileBytes(file) == written) << "the file is as the test system left it";
}

// A test system that writes a running test leaves the record region's length in the head at 0:
// the region runs to the end of the file. The window counts the records it found; it offers no
// Data Refresh (that needs the head's length to be the one the window read), and a hand-over of
// the file once the test appended to it reloads the window with the whole records it holds now.
TEST_F(HandoverWindowTest, AFileWhoseHeadLeavesItsRecordsOpenReloadsOnceATestAppendedToIt)
{
  const fs::path file = m_root / "open region.qdr";
  const testsupport::ProceduralShape first{kStepRecords * kFirstSteps, kFirstSteps, false};
  const testsupport::ProceduralShape grown{kStepRecords * kGrownSteps, kGrownSteps, false};
  // The records last in the file, after the sections, as a tester writes them.
  testsupport::Qdr9022FileDesc desc;
  desc.head.HeadScale = testsupport::kUnitHeadScale;
  desc.head.DevEntryCount = 1;
  desc.varIds = testsupport::kProceduralVarIds;
  desc.steps = {{1, 1}, {2, 3}, {3, 4}, {4, 2}, {5, 4}};
  desc.tests = {testsupport::MakeTestInfo(7)};
  desc.regionOffset = 64 * 1024;
  desc.storedRegionLength = 0;
  desc.recordCount = first.records;
  desc.makeRecord = [&](uint64_t i, uint8_t* rec) {
    testsupport::MakeProceduralRecord(first, i, rec);
  };
  ASSERT_TRUE(testsupport::WriteQdr9022File(file.string(), desc));
  CChildFrame* child = Open(file.wstring());
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(RecordCount(*child), first.records);
  VYK90::st_QDR_HeadInfo_9022 head;
  ASSERT_TRUE(refresh::ReadQdrHead(file.wstring(), head));
  ASSERT_EQ(head.RecordDataSeg.Len, 0u) << "the open leaves the file's head as it was";
  EXPECT_FALSE(child->AllowsRefresh());
  const CKetrinDoc* before = child->GetDocument();

  // The test appends the records of two more steps and the first half of the next record.
  const uint32_t length = testsupport::ProceduralRecordLength();
  std::vector<uint8_t> records((grown.records - first.records + 1) * length);
  for (uint64_t i = first.records; i <= grown.records; ++i)
    testsupport::MakeProceduralRecord(grown, i, records.data() + (i - first.records) * length);
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(records.data()),
              static_cast<std::streamsize>(records.size() - length / 2));
  }
  ASSERT_TRUE(m_frame->AcceptFrame({handover::kKindCmdLineItems, file.wstring()}));
  ASSERT_TRUE(WaitReloaded(*child, before));
  EXPECT_EQ(RecordCount(*child), grown.records);
  EXPECT_EQ(child->GetDocument()->m_pDataStatis->Steps().size(), kGrownSteps);
  EXPECT_EQ(child->GetDocument()->m_pCurveDataStatis->Steps().size(), kGrownSteps);
  EXPECT_FALSE(child->AllowsRefresh());
}

TEST_F(HandoverWindowTest, AReloadWaitsForADialogOverItsWindowToEnd)
{
  const fs::path file = m_root / "waiting.qdr";
  ASSERT_TRUE(testsupport::WriteProceduralFile(file.string(), {kStepRecords * 2, 2, true}));
  CChildFrame* child = Open(file.wstring());
  ASSERT_NE(child, nullptr);
  const CKetrinDoc* before = child->GetDocument();
  const fs::path grown = m_root / "waiting.new";
  ASSERT_TRUE(testsupport::WriteProceduralFile(grown.string(), {kStepRecords * 3, 3, true}));
  fs::rename(grown, file);

  // A dialog of the grid is open while the hand-over comes: the window keeps its document until
  // the dialog ends.
  bool waited = false;
  QTimer::singleShot(0, [&] {
    m_frame->OnKetrinCmdLine({file.wstring()});
    waited = ui::WaitUntil([&] { return child->SwapPending(); }, kOpenTimeoutMs);
    ui::ProcessEvents(300);
    waited = waited && child->GetDocument() == before;
    if (QWidget* modal = QApplication::activeModalWidget())
      modal->close();
  });
  {
    // As a handler of the grid shows its dialogs: made, shown and gone within the handler.
    QDialog dialog(child->GridPane());
    dialog.exec();
  }
  EXPECT_TRUE(waited) << "the swap waited for the dialog";
  ASSERT_TRUE(ui::WaitUntil([&] { return !child->SwapPending(); }, kOpenTimeoutMs));
  EXPECT_NE(child->GetDocument(), before);
  EXPECT_EQ(RecordCount(*child), kStepRecords * 3);
}

// The user looked at the test's first records; the file then grew past the cycles a test opens
// on (the last 20): the reload opens on the new last cycles without a box about the old place.
TEST_F(HandoverWindowTest, AReloadWithAnEarlyRecordChosenShowsNoBox)
{
  constexpr uint64_t kRecordsPerStep = 4;  // five steps a cycle
  const fs::path file = m_root / "early.qdr";
  ASSERT_TRUE(testsupport::WriteProceduralFile(file.string(), {kRecordsPerStep * 100, 100, true}));
  CChildFrame* child = Open(file.wstring());
  ASSERT_NE(child, nullptr);
  gridview::CGridView* grid = child->GridPane();
  ASSERT_EQ(grid->Document().statistics->Cycles().size(), 20u);
  // The place the grid keeps for the file: a record of the first cycle.
  child->GetDocument()->m_viewLayout.LocateSN = 5;

  std::vector<std::wstring> boxes;
  const platform::ModalResponder before =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        if (request.kind == platform::ModalKind::kMessageBox)
          boxes.push_back(request.text);
        return platform::ModalAnswer{platform::kIdOk, {}};
      });
  const CKetrinDoc* old = child->GetDocument();
  const fs::path grown = m_root / "early.new";
  ASSERT_TRUE(testsupport::WriteProceduralFile(grown.string(), {kRecordsPerStep * 200, 200, true}));
  fs::rename(grown, file);
  ASSERT_TRUE(m_frame->AcceptFrame({handover::kKindCmdLineItems, file.wstring()}));
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return child->GetDocument() != old && !child->SwapPending(); }, kOpenTimeoutMs));
  ASSERT_TRUE(testwindow::WaitLoaded(*child));
  ui::ProcessEvents(100);
  platform::SetModalResponder(before);

  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : platform::WideToUtf8(boxes[0]));
  EXPECT_TRUE(m_messages.empty());
  grid = child->GridPane();
  EXPECT_EQ(grid->DataAccess()->FirstCycle(), 20) << "the new last 20 cycles";
  EXPECT_EQ(grid->DataAccess()->LastCycle(), 39);
  EXPECT_GT(grid->Model().DescribedRows(), 0);
  ui::SaveScreenshot(ui::Grab(*m_frame), "reload_early_record_no_box");
}

// The thumbnail and comparison windows are open beside a test when the user picks English in the
// View menu: the Window menu lists them under their English titles at once.
TEST_F(HandoverWindowTest, TheWindowMenuListsTheWindowsInTheNewLanguage)
{
  CChildFrame* test = Open(CopySample(m_root / "listed.qdr"));
  ASSERT_NE(test, nullptr);
  m_frame->OnCommand(ID_THUMBNAIL);
  ui::ProcessEvents(50);
  m_frame->OnCommand(ID_CURVE_CONTRAST);
  ui::ProcessEvents(100);
  const auto listed = [&](const QString& menuTitle) {
    QStringList entries;
    if (QMenu* window = TopMenu(menuTitle))
      for (QAction* action : window->actions())
        if (action->data().toInt() >= ID_WINDOW_FIRST)
          entries << action->text();
    return entries;
  };
  const QStringList chinese = listed(QStringLiteral("窗口"));
  ASSERT_EQ(chinese.size(), 3) << chinese.join(' ').toStdString();
  EXPECT_TRUE(chinese.join(' ').contains(QStringLiteral("缩略图")));
  EXPECT_TRUE(chinese.join(' ').contains(QStringLiteral("曲线对比窗口")));

  QAction* english = ItemOf(TopMenu(QStringLiteral("视图")), ID_LANGUAGE_ENGLISH);
  ASSERT_NE(english, nullptr);
  english->trigger();
  ui::ProcessEvents(100);
  const QStringList entries = listed(QStringLiteral("Window"));
  ASSERT_EQ(entries.size(), 3) << entries.join(' ').toStdString();
  const QString all = entries.join(' ');
  EXPECT_TRUE(all.contains(QStringLiteral("listed.qdr"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Thumbnail"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Curve contrast window"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("缩略图")) || all.contains(QStringLiteral("曲线对比窗口")))
      << all.toStdString();
  QMenu* window = TopMenu(QStringLiteral("Window"));
  ASSERT_NE(window, nullptr);
  QTimer::singleShot(100, [&] {
    ui::SaveScreenshot(ui::Grab(*window), "window_menu_after_english");
    window->close();
  });
  window->exec(m_frame->mapToGlobal(QPoint(200, 30)));
}

#ifdef KETRIN_EXE
TEST_F(HandoverWindowTest, ASecondStartInAnotherFolderHandsItsRelativePathAndItsLanguageOver)
{
  fs::path runtime;
  const auto server = Listen(runtime);
  ASSERT_NE(server, nullptr);
  const fs::path elsewhere = m_root / "elsewhere";
  const std::wstring expected = CopySample(elsewhere / "rel" / "path.qdr");
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  // cd elsewhere && Ketrin -Lang 1 rel/path.qdr
  second.setWorkingDirectory(QString::fromStdString(elsewhere.string()));
  second.start(KETRIN_EXE, {"-Lang", "1", "rel/path.qdr"});
  ASSERT_TRUE(second.waitForStarted());
  ASSERT_TRUE(ui::WaitUntil([&] { return second.state() == QProcess::NotRunning; },
                            kOpenTimeoutMs));
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitOpened(1)) << (m_messages.empty() ? "" : testing::PrintToString(m_messages));
  EXPECT_EQ(m_frame->ChildFrames()[0]->GetDocument()->GetPathName(), expected);
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(CKetrinApp::Instance().Language(), 1);
  EXPECT_NE(TopMenu("File"), nullptr) << "the English menus";
  testwindow::WaitLoaded(*m_frame->ChildFrames()[0]);
  ui::SaveScreenshot(ui::Grab(*m_frame), "relative_path_handed_over_in_english");
}

// A name holding the separator of the handed-over arguments is one file, which opens in its place
// among the others, in the language the start asked for.
TEST_F(HandoverWindowTest, ASecondStartHandsOverAFileWhoseNameHoldsTheSeparatorWhole)
{
  fs::path runtime;
  const auto server = Listen(runtime);
  ASSERT_NE(server, nullptr);
  const fs::path folder = m_root / "handed";
  const std::wstring odd = CopySample(folder / "x< br> y.qdr");
  const std::wstring plain = CopySample(folder / "plain.qdr");
  CopySample(folder / "x");  // what the first half of the name would open
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(QString::fromStdString(folder.string()));
  const auto start = [&](const QStringList& args) {
    second.start(KETRIN_EXE, args);
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(ui::WaitUntil([&] { return second.state() == QProcess::NotRunning; },
                              kOpenTimeoutMs));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  };
  start({"x< br> y.qdr", "-Lang", "1", "plain.qdr"});
  ASSERT_TRUE(WaitOpened(2)) << testing::PrintToString(m_messages);
  EXPECT_EQ(m_frame->ChildFrames()[0]->GetDocument()->GetPathName(), odd);
  EXPECT_EQ(m_frame->ChildFrames()[1]->GetDocument()->GetPathName(), plain);
  EXPECT_TRUE(m_messages.empty()) << testing::PrintToString(m_messages);
  EXPECT_EQ(CKetrinApp::Instance().Language(), 1);

  // With a caller window: the window is kept, and no box takes it for a file.
  start({"x< br> y.qdr", "hwnd=4321"});
  ASSERT_TRUE(ui::WaitUntil([&] { return CKetrinApp::Instance().m_hNotifyWnd == 4321u; },
                            kOpenTimeoutMs));
  EXPECT_TRUE(WaitOpened(2));
  EXPECT_TRUE(m_messages.empty()) << testing::PrintToString(m_messages);
}

TEST_F(HandoverWindowTest, HelpListsTheLanguageArgument)
{
  QProcess help;
  help.start(KETRIN_EXE, {"--help"});
  ASSERT_TRUE(help.waitForFinished(kOpenTimeoutMs));
  const QString text = QString::fromUtf8(help.readAllStandardOutput());
  EXPECT_EQ(help.exitCode(), 0);
  EXPECT_TRUE(text.contains("-Lang 0|1")) << text.toStdString();
  EXPECT_TRUE(text.contains("hwnd=N")) << text.toStdString();
}
#endif

// Every key of the frame's key table reaches its command with a test window open; F6 and
// Shift+F6 walk the focus round the panes, Ctrl+F6 and the Window menu's list go from window to
// window, and Ctrl+F4 closes the active one.
TEST_F(HandoverWindowTest, EveryKeyOfTheKeyTableAndTheWindowListWork)
{
  CChildFrame* one = Open(CopySample(m_root / "one.qdr"));
  ASSERT_NE(one, nullptr);
  std::vector<int> reached;
  m_frame->SetCommandObserver([&](int command) { reached.push_back(command); });
  // The dialogs that open (Open, Print, Search, the manual) are closed as they come.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget())
      modal->close();
  });
  closer.start(50);
  const struct {
    const char* keys;
    int command;
  } table[] = {
      {"Ctrl+C", ID_EDIT_COPY},        {"Ctrl+Ins", ID_EDIT_COPY},
      {"Ctrl+X", ID_EDIT_CUT},         {"Shift+Del", ID_EDIT_CUT},
      {"Ctrl+V", ID_EDIT_PASTE},       {"Shift+Ins", ID_EDIT_PASTE},
      {"Ctrl+Z", ID_EDIT_UNDO},        {"Alt+Backspace", ID_EDIT_UNDO},
      {"Ctrl+O", ID_FILE_OPEN},        {"Ctrl+P", ID_FILE_PRINT},
      {"Ctrl+D", ID_MARK_DCIR_KEY},    {"F6", ID_NEXT_PANE},
      {"Shift+F6", ID_PREV_PANE},      {"Ctrl+Home", ID_JUMP_BEGIN_KEY},
      {"Ctrl+F", ID_SEARCH_LINE},      {"Ctrl+End", ID_JUMP_END_KEY},
      {"Ctrl+R", ID_RESET_CURVE_KEY},  {"F1", ID_USER_MANUAL},
  };
  for (const auto& key : table) {
    SCOPED_TRACE(key.keys);
    one->GridPane()->setFocus();
    ui::ProcessEvents(20);
    reached.clear();
    const QKeySequence sequence(QString::fromLatin1(key.keys));
    Press(sequence[0].key(), sequence[0].keyboardModifiers());
    EXPECT_EQ(reached, std::vector<int>{key.command});
  }
  // Cut and Paste say why they do nothing: the data is read-only.
  m_frame->OnCommand(ID_EDIT_CUT);
  EXPECT_TRUE(m_frame->StatusMessage().contains(QStringLiteral("只读")));

  // F6 from the curve pane: the grid, the cycle-range bar, the curve pane again; Shift+F6 back.
  const auto focusIn = [](QWidget* pane) {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == pane || pane->isAncestorOf(focus));
  };
  one->CurvePane()->setFocus();
  ui::ProcessEvents(20);
  QWidget* const order[] = {one->GridPane(), one->ScopePane(), one->CurvePane()};
  for (QWidget* next : order) {
    Press(Qt::Key_F6);
    EXPECT_TRUE(focusIn(next));
  }
  Press(Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_TRUE(focusIn(one->ScopePane()));
  closer.stop();
  m_frame->SetCommandObserver(nullptr);

  // A second window: the Window menu lists both, the active one checked; Ctrl+F6 and the list
  // bring the other forward.
  CChildFrame* two = Open(CopySample(m_root / "two.qdr"));
  ASSERT_NE(two, nullptr);
  ASSERT_EQ(m_frame->ActiveChildFrame(), two);
  const auto listed = [&] {
    std::vector<std::pair<QString, bool>> entries;
    if (QMenu* window = TopMenu(QStringLiteral("窗口")))
      for (QAction* action : window->actions())
        if (action->data().toInt() >= ID_WINDOW_FIRST)
          entries.emplace_back(action->text(), action->isChecked());
    return entries;
  };
  using Entries = std::vector<std::pair<QString, bool>>;
  EXPECT_EQ(listed(), (Entries{{"&1 one.qdr", false}, {"&2 two.qdr", true}}));
  Press(Qt::Key_F6, Qt::ControlModifier);
  EXPECT_EQ(m_frame->ActiveChildFrame(), one);
  EXPECT_EQ(listed(), (Entries{{"&1 one.qdr", true}, {"&2 two.qdr", false}}));
  QMenu* window = TopMenu(QStringLiteral("窗口"));
  ASSERT_NE(window, nullptr);
  ItemOf(window, ID_WINDOW_FIRST + 1)->trigger();
  ui::ProcessEvents(50);
  EXPECT_EQ(m_frame->ActiveChildFrame(), two);
  QTimer::singleShot(100, [&] {
    ui::SaveScreenshot(ui::Grab(*TopMenu(QStringLiteral("窗口"))), "window_menu_list");
    TopMenu(QStringLiteral("窗口"))->close();
  });
  TopMenu(QStringLiteral("窗口"))->exec(m_frame->mapToGlobal(QPoint(200, 30)));

  // View -> 工具栏 shows whether the toolbars are shown.
  QAction* toolbars = ItemOf(TopMenu(QStringLiteral("视图")), ID_VIEW_TOOLBAR);
  ASSERT_NE(toolbars, nullptr);
  EXPECT_TRUE(toolbars->isCheckable());
  EXPECT_TRUE(toolbars->isChecked());
  toolbars->trigger();
  ui::ProcessEvents(20);
  EXPECT_TRUE(m_frame->ToolBar(0)->isHidden());
  toolbars = ItemOf(TopMenu(QStringLiteral("视图")), ID_VIEW_TOOLBAR);
  EXPECT_FALSE(toolbars->isChecked());
  toolbars->trigger();
  ui::ProcessEvents(20);
  EXPECT_FALSE(m_frame->ToolBar(0)->isHidden());
  EXPECT_TRUE(ItemOf(TopMenu(QStringLiteral("视图")), ID_VIEW_TOOLBAR)->isChecked());
  QTimer::singleShot(100, [&] {
    ui::SaveScreenshot(ui::Grab(*TopMenu(QStringLiteral("视图"))), "view_menu_toolbar_checked");
    TopMenu(QStringLiteral("视图"))->close();
  });
  TopMenu(QStringLiteral("视图"))->exec(m_frame->mapToGlobal(QPoint(60, 30)));

  // The windows' own Close as the X11 key scheme gives it: Ctrl+W alone.
  for (CChildFrame* child : {one, two}) {
    const QMenu* system = qobject_cast<QMdiSubWindow*>(child->parentWidget())->systemMenu();
    for (QAction* action : system ? system->actions() : QList<QAction*>())
      if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
        action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W)});
  }
  ASSERT_EQ(m_frame->ActiveChildFrame(), two);
  two->GridPane()->setFocus();
  Press(Qt::Key_F4, Qt::ControlModifier);
  EXPECT_TRUE(ui::WaitUntil([&] { return m_frame->ChildFrames().size() == 1; }, kOpenTimeoutMs));
  EXPECT_EQ(m_frame->ChildFrames(), std::vector<CChildFrame*>{one});
}

// The open dialog starts in the folder of the file opened last, the save dialog in the folder the
// last save went to, and the first Save As of the program's run in the open file's own folder:
// never in the working folder.
TEST_F(HandoverWindowTest, TheOpenAndSaveDialogsStartInTheLastDataAndSaveFolders)
{
  platform::ForgetDialogFolders();
  const std::wstring first = CopySample(m_root / "data a" / "first.qdr");
  const std::wstring second = CopySample(m_root / "data b" / "second.qdr");
  std::vector<std::pair<platform::ModalKind, std::wstring>> asked;
  std::vector<std::wstring> answers = {first, (m_root / "copies" / "copy.qdr").wstring(), second,
                                       (m_root / "copies" / "again.qdr").wstring()};
  fs::create_directories(m_root / "copies");
  platform::SetModalResponder([&](const platform::ModalRequest& request) {
    asked.emplace_back(request.kind, request.initial);
    platform::ModalAnswer answer{1, {}};
    if (!answers.empty()) {
      answer.paths = {answers.front()};
      answers.erase(answers.begin());
    }
    return answer;
  });
  m_frame->OnCommand(ID_FILE_OPEN);
  ASSERT_TRUE(WaitOpened(1));
  testwindow::WaitLoaded(*m_frame->ChildFrames()[0]);
  Press(Qt::Key_S, Qt::ControlModifier);
  m_frame->OnCommand(ID_FILE_OPEN);
  ASSERT_TRUE(WaitOpened(2));
  testwindow::WaitLoaded(*m_frame->ChildFrames()[1]);
  Press(Qt::Key_S, Qt::ControlModifier);
  platform::SetModalResponder(nullptr);
  ASSERT_EQ(asked.size(), 4u);
  const auto folder = [](const std::wstring& path) {
    return fs::path(path).lexically_normal().wstring();
  };
  EXPECT_EQ(asked[1].first, platform::ModalKind::kSaveFile);
  EXPECT_EQ(folder(asked[1].second), folder((m_root / "data a" / "").wstring()))
      << "the folder of the file saved";
  EXPECT_EQ(asked[2].first, platform::ModalKind::kOpenFiles);
  EXPECT_EQ(folder(asked[2].second), folder((m_root / "data a" / "").wstring()))
      << "the folder of the file opened last";
  EXPECT_EQ(asked[3].first, platform::ModalKind::kSaveFile);
  EXPECT_EQ(folder(asked[3].second), folder((m_root / "copies").wstring()))
      << "the folder saved to last";
  EXPECT_TRUE(fs::exists(m_root / "copies" / "copy.qdr"));
  EXPECT_TRUE(fs::exists(m_root / "copies" / "again.qdr"));
}

// The page setup's 横向 (landscape) holds for the print that follows, and 纵向 (portrait) after it.
TEST_F(HandoverWindowTest, PrintingFollowsTheOrientationThePageSetupChose)
{
  CChildFrame* child = Open(CopySample(m_root / "printed.qdr"));
  ASSERT_NE(child, nullptr);
  // The page setup as a person answers it: the orientation's button, then OK.
  const auto chooseInPageSetup = [&](const char* objectName) {
    bool chosen = false;
    QTimer::singleShot(100, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr)
        return;
      if (auto* button = dialog->findChild<QRadioButton*>(QString::fromLatin1(objectName))) {
        button->click();
        chosen = button->isChecked();
      }
      ui::SaveScreenshot(ui::Grab(*dialog), std::string("page_setup_") + objectName);
      if (auto* box = dialog->findChild<QDialogButtonBox*>())
        box->button(QDialogButtonBox::Ok)->click();
      else
        dialog->close();
    });
    m_frame->OnCommand(ID_FILE_PRINT_SETUP);
    return chosen;
  };
  // Printing as a person does: Ctrl+P, the print dialog answered with a PDF file.
  const auto printToPdf = [&](const std::string& name) {
    const std::string pdf = (m_root / name).string();
    platform::SetModalResponder([&](const platform::ModalRequest& request) {
      platform::ModalAnswer answer;
      if (request.kind == platform::ModalKind::kPrint)
        answer = {1, {fs::path(pdf).wstring()}};
      return answer;
    });
    child->GridPane()->setFocus();
    ui::ProcessEvents(20);
    Press(Qt::Key_P, Qt::ControlModifier);
    platform::SetModalResponder(nullptr);
    return testsupport::RunCommand("pdfinfo '" + pdf + "' 2>&1");
  };
  // "Page size:      841.89 x 595.276 pts (A4)": width and height.
  const auto pageSize = [](const std::string& info) {
    const size_t at = info.find("Page size:");
    if (at == std::string::npos)
      return std::pair<double, double>{0, 0};
    const std::string rest = info.substr(at + 10);
    const double width = std::stod(rest);
    const double height = std::stod(rest.substr(rest.find('x') + 1));
    return std::pair<double, double>{width, height};
  };

  ASSERT_TRUE(chooseInPageSetup("landscape"));
  const std::string landscape = printToPdf("landscape.pdf");
  const auto [lw, lh] = pageSize(landscape);
  EXPECT_GT(lw, lh) << landscape;
  ASSERT_TRUE(chooseInPageSetup("portrait"));
  const std::string portrait = printToPdf("portrait.pdf");
  const auto [pw, ph] = pageSize(portrait);
  EXPECT_LT(pw, ph) << portrait;
  std::cout << landscape << portrait;
}

// Without the language file the English switch gives the texts the program carries in English:
// step types in the grid, the curve-group tabs.
TEST_F(HandoverWindowTest, WithoutTheLanguageFileTheEnglishSwitchGivesTheBuiltInEnglishTexts)
{
  CKetrinApp::Instance().SetLanguageFile((m_root / "no VYKLang.xml").string());
  CChildFrame* child = Open(CopySample(m_root / "english.qdr"));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetStepTypeName(1), L"恒流充电");
  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  ui::ProcessEvents(200);
  EXPECT_EQ(CKetrinApp::Instance().Language(), 1);
  EXPECT_EQ(GetStepTypeName(1), L"CC_Chg");
  EXPECT_EQ(GetStepTypeName(7), L"CCCV_Chg");
  curveview::CJqGraphTabCtrl& tabs = child->CurvePane()->TabCtrl();
  ASSERT_GT(tabs.GetItemCount(), 0);
  const std::wstring tab = tabs.GetItemText(0);
  EXPECT_NE(tab.find(L"Time"), std::wstring::npos) << platform::WideToUtf8(tab);
  EXPECT_EQ(tab.find(L"时间"), std::wstring::npos);
  ui::SaveScreenshot(ui::Grab(*m_frame), "english_without_language_file");

  // The comparison's status line, which counts its files, is English too.
  m_frame->OnCommand(ID_CURVE_CONTRAST);
  CContrastChildFrame* contrast = m_frame->ContrastFrame();
  ASSERT_NE(contrast, nullptr);
  ASSERT_TRUE(ui::WaitUntil([&] { return contrast->LeftView()->Files().LoadsRunning() == 0; },
                            kOpenTimeoutMs));
  ui::ProcessEvents(100);
  const std::wstring status = contrast->LeftView()->StatusLine();
  EXPECT_FALSE(status.empty());
  EXPECT_TRUE(std::none_of(status.begin(), status.end(),
                           [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; }))
      << platform::WideToUtf8(status);
  ui::SaveScreenshot(ui::Grab(*m_frame), "english_comparison_without_language_file");
  m_frame->OnCommand(ID_LANGUAGE_CHINESE);
  EXPECT_EQ(GetStepTypeName(1), L"恒流充电");
}

}  // namespace handover_window_test
