/*
 * Runs the file list without a window over small data files written for the suite, and checks row
 * texts, colours, include flags, messages and the number of pane refreshes. RecordingHost only
 * queues the index builds, so a test can look at a row between the start and the end of its load
 * and then let RunBuilds finish it. The files are shared by the suite, while each test has its own
 * host and list. Some tests check the name helper, the parameter lookup, the colour pool and the
 * step setting directly.
 */
#include "program/comparison/contrast_file_list.h"
#include "program/comparison/contrast_step_setting.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <numeric>
#include <set>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

using Colours = std::array<uint32_t, ContrastFileItem::kAxes>;

// The host of the list without a window: it keeps what the list asked for and runs the index
// builds when the test says so, as the window's worker would.
class RecordingHost : public IContrastListHost {
public:
  struct Message {
    std::wstring text;
    std::wstring caption;
    // Lets a test compare the whole list of messages at once, so an extra message fails it as well
    // as a wrong one.
    bool operator==(const Message&) const = default;
  };

  // The tests read row state from the list itself, so these calls record nothing; only the pane
  // refreshes are counted.
  void RowInserted(int) override {}
  void RowRemoved(int) override {}
  void RowChanged(int) override {}
  void StatusChanged() override {}
  void NotifyPanes() override { ++refreshes; }
  void ShowMessage(const std::wstring& text, const std::wstring& caption) override
  {
    messages.push_back({text, caption});
  }
  // Nothing is built here, which leaves the row in its loading state until the test calls
  // RunBuilds.
  void StartIndexBuild(IndexBuild build) override { builds.push_back(std::move(build)); }

  // Runs the waiting builds (and those they start) in order, each then finished on this thread;
  // the builds of the unbuildable paths fail.
  void RunBuilds(ContrastFileList& list)
  {
    while (!builds.empty()) {
      // Taken off the queue before it runs, because FinishLoad may start further builds that land
      // in the same queue.
      IndexBuild build = std::move(builds.front());
      builds.pop_front();
      // An unbuildable path is refused before its work is called, so the failure does not depend
      // on what the file holds.
      const bool built = !unbuildable.contains(build.path) && build.work();
      list.FinishLoad(build.id, built);
    }
  }

  int refreshes = 0;
  std::vector<Message> messages;
  std::deque<IndexBuild> builds;
  std::set<std::wstring> unbuildable;
};

std::wstring W(const std::string& path)
{
  return platform::FsPathToWide(path);
}

class ContrastListTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_dir = new testsupport::TempDir("contrast_list");
    const std::string& d = s_dir->Path();
    ASSERT_TRUE(testsupport::WriteGridFixture(d + "grid.qdr"));
    ASSERT_TRUE(testsupport::WriteGridFixtureOtherAux(d + "grid.other.qdr"));
    ASSERT_TRUE(testsupport::WriteThreeCycleCell(d + "three.qdr"));
    // A whole copy of grid.qdr: it opens like the original, and its index fails only because
    // AddBadFile lists its path as unbuildable.
    std::filesystem::copy_file(d + "grid.qdr", d + "bad.qdr");
    // The three-cycle cell cut in the middle of its records, as a copy that stopped half-way.
    std::filesystem::copy_file(d + "three.qdr", d + "cut.qdr");
    std::filesystem::resize_file(d + "cut.qdr", std::filesystem::file_size(d + "three.qdr") / 2);
  }
  static void TearDownTestSuite()
  {
    delete s_dir;
    s_dir = nullptr;
  }

  static std::wstring Path(const char* name) { return W(s_dir->Path() + name); }

  // Adds the file whose index the host cannot build.
  bool AddBadFile(const char* name)
  {
    // The mark is the path, not the row, so a second row of the same file would fail too.
    m_host.unbuildable.insert(Path(name));
    return m_list.AddFile(Path(name));
  }

  // The three cases of the status line: one loaded, one not loaded, one failed.
  void AddLoadedUnloadedFailed()
  {
    ASSERT_TRUE(m_list.AddFile(Path("three.qdr")));
    ASSERT_TRUE(m_list.AddFile(Path("grid.qdr")));
    ASSERT_TRUE(AddBadFile("bad.qdr"));
    m_list.LoadItem(0);
    m_list.LoadItem(2);
    // Leaves row 0 loaded, row 1 not loaded and row 2 failed, with the failure's message still in
    // the host. Tests that use this helper rely on these positions.
    m_host.RunBuilds(m_list);
  }

  static testsupport::TempDir* s_dir;
  // Declared before the list, which keeps a plain pointer to it: the host is made first and
  // destroyed last.
  RecordingHost m_host;
  ContrastFileList m_list{&m_host};
};

testsupport::TempDir* ContrastListTest::s_dir = nullptr;

// A list whose statistics or channel information cannot be made, as when memory runs out.
class RefusingList : public ContrastFileList {
public:
  using ContrastFileList::ContrastFileList;
  // OpenItem asks for the statistics first, so a refused channel information is met only after the
  // statistics were made.
  bool refuseStatistics = false;
  bool refuseChannelInfo = false;

protected:
  std::shared_ptr<CDataStatistics> MakeStatistics(CDataCache* cache) override
  {
    return refuseStatistics ? nullptr : ContrastFileList::MakeStatistics(cache);
  }
  std::shared_ptr<CDataChlInfo> MakeChannelInfo(CDataCache* cache) override
  {
    return refuseChannelInfo ? nullptr : ContrastFileList::MakeChannelInfo(cache);
  }
};

// An object of a file that cannot be made adds nothing and shows nothing: one error line names
// the object and the operation that tried.
TEST_F(ContrastListTest, ObjectsThatCannotBeMadeAreLoggedAndAddNothing)
{
  struct Case {
    // True refuses the statistics, false the channel information.
    bool statistics;
    // True adds through AddFileAndCheck, which returns nothing, so only the state of the list can
    // show the failure.
    bool checkToo;
    const char* line;
  };
  const Case cases[] = {
      {true, false, "CContrastLeftView::AddFile: 创建pOneItem->pDataStatis->Create() 执行失败!"},
      {false, true,
       "CContrastLeftView::AddFileAndCheck: 创建CDataChlInfo(m_pDataCache, m_pDataStatis) "
       "执行失败!"},
  };
  for (const Case& c : cases) {
    platform::MemoryFiles files;
    CLogFile& log = CLogFile::GetInstance();
    // The log is one object for the whole process. It writes to memory for this case and is put
    // back on the real file system while `files` still exists.
    log.SetFileSystem(files);
    log.SetLogName((s_dir->Path() + "contrast").c_str());
    RecordingHost host;
    RefusingList list(&host);
    list.refuseStatistics = c.statistics;
    list.refuseChannelInfo = !c.statistics;
    if (c.checkToo)
      list.AddFileAndCheck(Path("three.qdr"));
    else
      EXPECT_FALSE(list.AddFile(Path("three.qdr")));
    log.SetFileSystem(platform::PosixFiles());
    log.Close();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(list.Param().items.empty());
    // Still zero because OpenItem takes colours only after both objects have been made.
    EXPECT_EQ(list.Pool().HandedOut(), 0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.refreshes, 0);
    std::string logged;
    // The contents of all memory files are joined, so the test does not depend on the name the log
    // gives its file.
    for (const std::string& path : files.Paths())
      logged += files.Contents(path).value_or("");
    // The log is searched for GBK bytes, so the expected text is converted before the search.
    EXPECT_NE(logged.find(platform::Utf8ToGbk(c.line)), std::string::npos) << c.line;
    EXPECT_NE(logged.find(platform::Utf8ToGbk("错误")), std::string::npos) << "error level";
  }
}

TEST(ContrastText, DisplayNameCutsAtLastSeparatorAndLastDot)
{
  // Covers a dot that is only in a folder name, both separators in one path, a name with two dots,
  // and a path that ends in a slash and so has an empty name.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"/data/run.1/cell A.qdr", L"cell A"},
      {L"D:\\tests\\cell.b.qdr", L"cell.b"},
      {L"/data/mixed\\name.qdr", L"name"},
      {L"/data/run.1/cell", L"cell"},
      {L"cell.qdr", L"cell"},
      {L"cell", L"cell"},
      {L"/data/", L""},
  };
  for (const auto& [path, name] : cases)
    EXPECT_EQ(contrast_text::DisplayName(path), name) << platform::ShownText(path);
}

TEST(ContrastParam, RowOffsetOfPerMode)
{
  ContrastFileItem item;
  item.cycles = {2, 5, 9};
  item.steps = {0, 4};
  struct Case {
    uint8_t mode;
    uint32_t index;
    int offset;
  };
  // Index 9 is third in {2, 5, 9}, which gives 2. Index 4 is not among the cycles and gives 0, the
  // same answer as for the first entry, and whole mode gives 0 even for 5, which the cycles do
  // contain.
  const Case cases[] = {
      {kContrastCycles, 2, 0}, {kContrastCycles, 9, 2}, {kContrastCycles, 4, 0},
      {kContrastSteps, 4, 1},  {kContrastSteps, 9, 0},  {kContrastWhole, 5, 0},
  };
  CContrastParam param;
  for (const Case& c : cases) {
    param.mode = c.mode;
    EXPECT_EQ(param.RowOffsetOf(item, c.index), c.offset)
        << "mode " << int(c.mode) << " index " << c.index;
  }
}

TEST(TrainTicket, HandsOutPoolOrderAndReleasesByPosition)
{
  NS_ZEQ::CTrainTicket pool;
  std::vector<uint32_t> taken;
  for (int i = 0; i < NS_ZEQ::CTrainTicket::kCount; ++i) {
    uint32_t colour = 0;
    EXPECT_EQ(pool.Take(&colour), i);
    taken.push_back(colour);
  }
  EXPECT_EQ(taken,
            (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x4ABA41, 0xE6E675, 0x00FFFF, 0xE2BB69,
                                   0x000000, 0x8098CC, 0xAEAD80, 0xDA36CA, 0xB53E79, 0xA8B7B1}));
  uint32_t colour = 7;
  EXPECT_EQ(pool.Take(&colour), NS_ZEQ::CTrainTicket::kNone);
  EXPECT_EQ(colour, 7u) << "an empty pool leaves the colour alone";
  // Of these four releases only the first counts: a position already free and the two outside the
  // pool change nothing, so 12 handed out become 11.
  pool.Release(5);
  pool.Release(5);  // already free
  pool.Release(-1);
  pool.Release(NS_ZEQ::CTrainTicket::kCount);
  EXPECT_EQ(pool.HandedOut(), 11);
  // Position 5 is the only free one, and it comes back with the colour it had before.
  EXPECT_EQ(pool.Take(&colour), 5);
  EXPECT_EQ(colour, 0xE2BB69u);
}

TEST_F(ContrastListTest, FilesDrawFourColoursEachAndGiveBackTheirOwn)
{
  const Colours first{0xFF0000, 0x00FF00, 0x4ABA41, 0xE6E675};
  const Colours second{0x00FFFF, 0xE2BB69, 0x000000, 0x8098CC};
  const Colours third{0xAEAD80, 0xDA36CA, 0xB53E79, 0xA8B7B1};
  // Twelve colours at four a file are used up by three files, so the fourth row holds the fallback
  // on every axis.
  const Colours fallback{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(m_list.AddFile(Path("grid.qdr")));  // the same path twice is two rows
  EXPECT_EQ(m_list.RowCount(), 4);
  const Colours expected[] = {first, second, third, fallback};
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(m_list.Row(row).item->colours, expected[row]) << "row " << row;

  // The rows behind move up: the third file becomes row 1 and the fallback file row 2, so the file
  // added next is row 3.
  m_list.DeleteRow(1);
  ASSERT_TRUE(m_list.AddFile(Path("three.qdr")));
  EXPECT_EQ(m_list.Row(3).item->colours, second) << "the freed colours again, in pool order";

  m_list.DeleteRow(2);  // the fallback file
  // Twelve are still out, held by the other three files, because the fallback file had drawn no
  // ticket of its own.
  EXPECT_EQ(m_list.Pool().HandedOut(), 12) << "the fallback colours free nobody's ticket";
  EXPECT_EQ(m_list.Row(0).item->colours, first);

  m_list.DeleteAll();
  EXPECT_EQ(m_list.RowCount(), 0);
  EXPECT_TRUE(m_list.Param().items.empty());
  EXPECT_EQ(m_list.Pool().HandedOut(), 0);
  EXPECT_EQ(m_list.StatusText(false), L"(0) 加载(0) 未加载(0) 失败(0)");
}

TEST_F(ContrastListTest, CheckingLoadsInTwoHalves)
{
  ASSERT_TRUE(m_list.AddFile(Path("three.qdr")));
  EXPECT_EQ(m_list.Row(0).text, L"(未加载) three");
  // The check mark is set at once, but `include` and the refresh wait for the build, which is only
  // queued here.
  m_list.ClickCheck(0);
  EXPECT_EQ(m_list.Row(0).text, L"(正在加载...) ");
  EXPECT_EQ(m_list.LoadsRunning(), 1);
  EXPECT_EQ(m_host.refreshes, 0) << "no refresh before the index is there";
  EXPECT_EQ(m_list.Row(0).item->include, 0);

  m_host.RunBuilds(m_list);
  // The reference stays good through the later clicks, since the row owns the item by pointer and
  // is not deleted in this test.
  const ContrastFileItem& item = *m_list.Row(0).item;
  EXPECT_EQ(m_list.Row(0).text, L"(Cycles=3, Steps=12) three");
  EXPECT_EQ(item.loaded, 1);
  EXPECT_EQ(item.include, 1);
  EXPECT_EQ(item.cycleCount, 3);
  EXPECT_EQ(item.firstCycle, 0);
  EXPECT_EQ(item.lastCycle, 2);
  EXPECT_EQ(item.cycles, (std::vector<uint32_t>{0, 1, 2}));
  std::vector<uint32_t> steps(12);
  std::iota(steps.begin(), steps.end(), 0u);
  EXPECT_EQ(item.steps, steps);
  // The file's head counts a device entry the file does not hold, and the channel information
  // is read before the build: every step still has its end record.
  EXPECT_EQ(item.statistics->StepEnds().size(), 12u);
  EXPECT_EQ(m_host.refreshes, 1);

  m_list.ClickCheck(0);  // unchecked again: no load, left out, one refresh
  EXPECT_EQ(item.include, 0);
  EXPECT_EQ(m_host.refreshes, 2);
  EXPECT_TRUE(m_host.builds.empty());
}

TEST_F(ContrastListTest, AFileWhoseIndexFailsIsShownOnceAndDisabledForGood)
{
  ASSERT_TRUE(AddBadFile("bad.qdr"));
  m_list.ClickCheck(0);
  m_host.RunBuilds(m_list);
  // Compared again after the second click and load, which shows that a failed row does not bring
  // up its message twice.
  const std::vector<RecordingHost::Message> once{
      {L"加载\"" + Path("bad.qdr") + L"\"失败!", L"Error"}};
  EXPECT_EQ(m_host.messages, once);
  EXPECT_EQ(m_list.Row(0).text, L"(加载失败!) bad");
  EXPECT_FALSE(m_list.Row(0).checked);
  EXPECT_FALSE(m_list.Row(0).enabled);
  EXPECT_EQ(m_list.FailedCount(), 1);
  // A failed load ends the check change before NotifyPanes, and the file had not been shown in the
  // panes.
  EXPECT_EQ(m_host.refreshes, 0);

  m_list.ClickCheck(0);  // deaf to clicks
  // The disabled row is answered at once without a build, so RunBuilds finds an empty queue.
  m_list.LoadItem(0);
  m_host.RunBuilds(m_list);
  EXPECT_EQ(m_host.messages, once);
  EXPECT_FALSE(m_list.Row(0).checked);
  EXPECT_EQ(m_host.refreshes, 0);
}

TEST_F(ContrastListTest, StatusLineCountsLoadedUnloadedAndFailed)
{
  AddLoadedUnloadedFailed();
  EXPECT_EQ(m_list.StatusText(false), L"(3) 加载(1) 未加载(1) 失败(1)");
  EXPECT_EQ(m_list.StatusText(true), L"(3) Loaded(1) Unloaded(1) failing(1)");
}

TEST_F(ContrastListTest, LoadAllIncludesNothingAndCheckAllRefreshesOnceAfterEveryLoad)
{
  AddLoadedUnloadedFailed();
  ASSERT_TRUE(m_list.AddFile(Path("grid.other.qdr")));
  // Drops the failure message left by the helper, so the empty list checked below speaks only for
  // LoadAll.
  m_host.messages.clear();

  m_list.LoadAll();
  m_host.RunBuilds(m_list);
  // Rows 0, 1 and 3; row 2 failed in the helper and stays out of the count.
  EXPECT_EQ(m_list.LoadedCount(), 3);
  for (int row = 0; row < m_list.RowCount(); ++row)
    EXPECT_EQ(m_list.Row(row).item->include, 0) << row;
  EXPECT_EQ(m_host.refreshes, 0);
  EXPECT_TRUE(m_host.messages.empty()) << "a failed row is not loaded again";

  // Nothing turns a loaded row back into an unloaded one, so the row is replaced to give CheckAll
  // a load to wait for.
  m_list.DeleteRow(3);
  ASSERT_TRUE(m_list.AddFile(Path("grid.other.qdr")));  // unloaded again
  m_host.refreshes = 0;
  // Two rows are not loaded. Failed row 2 answers at once and row 3 waits for its build, so the
  // single refresh comes with that build.
  m_list.CheckAll();
  EXPECT_EQ(m_host.refreshes, 0) << "not while a load runs";
  m_host.RunBuilds(m_list);
  EXPECT_EQ(m_host.refreshes, 1);
  for (int row : {0, 1, 3})
    EXPECT_EQ(m_list.Row(row).item->include, 1) << row;
  EXPECT_EQ(m_list.Row(2).item->include, 0);

  m_list.UncheckAll();
  EXPECT_EQ(m_host.refreshes, 2);
  for (int row = 0; row < m_list.RowCount(); ++row) {
    EXPECT_EQ(m_list.Row(row).item->include, 0) << row;
    EXPECT_FALSE(m_list.Row(row).checked) << row;
  }
}

TEST_F(ContrastListTest, ModeAndTimeFlagRefreshOnlyWhenTheyChange)
{
  struct Step {
    const char* what;
    std::function<void(ContrastFileList&)> act;
    int refreshes;  // after the step, in all
  };
  // The first step expects 0 because a new list is already in whole mode. It also starts with
  // absolute time, so the first relative step counts as a change.
  const Step steps[] = {
      {"whole again", [](ContrastFileList& l) { l.SetMode(kContrastWhole); }, 0},
      {"cycles", [](ContrastFileList& l) { l.SetMode(kContrastCycles); }, 1},
      {"cycles again", [](ContrastFileList& l) { l.SetMode(kContrastCycles); }, 1},
      {"steps", [](ContrastFileList& l) { l.SetMode(kContrastSteps); }, 2},
      {"relative", [](ContrastFileList& l) { l.SetRelativeTime(true); }, 3},
      {"relative again", [](ContrastFileList& l) { l.SetRelativeTime(true); }, 3},
      {"absolute", [](ContrastFileList& l) { l.SetRelativeTime(false); }, 4},
  };
  for (const Step& s : steps) {
    s.act(m_list);
    EXPECT_EQ(m_host.refreshes, s.refreshes) << s.what;
  }
  EXPECT_EQ(m_list.Param().mode, kContrastSteps);
  EXPECT_EQ(m_list.Param().absoluteTime, 1);
}

TEST_F(ContrastListTest, AFileThatDoesNotOpenIsNotAddedAndSaysWhy)
{
  const std::wstring missing = Path("missing.qdr");
  EXPECT_FALSE(m_list.AddFile(missing));
  // The second way of adding opens the file through the same helper, so it shows its own message
  // and also adds no row.
  m_list.AddFileAndCheck(missing);
  ASSERT_EQ(m_host.messages.size(), 2u);
  const std::wstring& text = m_host.messages[0].text;
  // A search from the end that may only match at 0 is a test of the beginning; the line break in
  // it shows that a reason was put on a line of its own.
  EXPECT_EQ(text.rfind(L"打开文件" + missing + L" 失败\n", 0), 0u) << platform::ShownText(text);
  EXPECT_GT(text.size(), (L"打开文件" + missing + L" 失败\n").size()) << "the reason follows";
  EXPECT_EQ(m_host.messages[0].caption, L"");
  EXPECT_EQ(m_list.RowCount(), 0);
  EXPECT_EQ(m_list.Pool().HandedOut(), 0);
}

// A damaged file is compared with the records it keeps, as a test window shows it, and the user
// is told so, as a test window tells it: the reader's warning, then the file.
TEST_F(ContrastListTest, ADamagedFileIsAddedWithTheWarningOfWhatItKeeps)
{
  // Opened apart from the list to learn which damage the reader reports, so the expected warning
  // is built from that and not written out here.
  CDataCache alone;
  ASSERT_TRUE(alone.Open(Path("cut.qdr")));
  const OpenDamage damage = alone.GetDamage();
  ASSERT_TRUE(damage.Damaged()) << "the fixture is a damaged file";
  // Without a kept record the load at the end of this test would have nothing to show.
  ASSERT_GT(damage.recordsKept, 0u);

  ASSERT_TRUE(m_list.AddFile(Path("three.qdr")));
  EXPECT_TRUE(m_host.messages.empty()) << "a whole file adds without a word";
  // The cut file is added once per language, which with three.qdr makes the three rows checked
  // below.
  for (const bool english : {false, true}) {
    m_host.messages.clear();
    m_list.SetEnglish(english);
    ASSERT_TRUE(m_list.AddFile(Path("cut.qdr")));
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, OpenDamageText(damage, english) +
                                           (english ? L"\n\nFile: " : L"\n\n文件: ") +
                                           Path("cut.qdr"));
    EXPECT_EQ(m_host.messages[0].caption, english ? L"Warning" : L"警告");
  }
  ASSERT_EQ(m_list.RowCount(), 3);
  // This row was added in English, yet its prefix is the same: the language changes the messages
  // but not the row texts.
  EXPECT_EQ(m_list.Row(2).text, L"(未加载) cut");
  // The row loads the records the file keeps.
  m_list.SetCheck(2, true);
  m_host.RunBuilds(m_list);
  EXPECT_TRUE(m_list.Row(2).item->loaded);
}

TEST_F(ContrastListTest, TheActiveTestIsAddedOnceAndThenOnlyChecked)
{
  const std::wstring grid = Path("grid.qdr");
  const std::wstring three = Path("three.qdr");
  m_list.AddFileAndCheck(grid);
  EXPECT_EQ(m_list.Row(0).text, L"(正在加载...) ");
  m_host.RunBuilds(m_list);
  EXPECT_EQ(m_list.Row(0).item->include, 1);

  ASSERT_FALSE(m_list.IsFileLoaded(three));
  m_list.AddFileAndCheck(three);
  // Unchecked already, before the new file's build has run, because AddFileAndCheck clears the
  // other rows first.
  EXPECT_FALSE(m_list.Row(0).checked) << "the other file is left out";
  EXPECT_EQ(m_list.Row(0).item->include, 0);
  m_host.RunBuilds(m_list);
  EXPECT_EQ(m_list.Row(1).item->include, 1);

  // Despite its name this compares paths only; a row that is not yet loaded would answer true as
  // well.
  EXPECT_TRUE(m_list.IsFileLoaded(grid));
  std::wstring upper = grid;
  // Turns the ending "qdr" into "qdR", a path that differs in nothing but the case of one letter.
  upper.back() = L'R';
  EXPECT_FALSE(m_list.IsFileLoaded(upper)) << "paths compare exactly";
  // The two adds above have refreshed the panes too, so the count is measured from here.
  const int before = m_host.refreshes;
  m_list.CheckOnlyFile(grid);
  EXPECT_EQ(m_list.RowCount(), 2);
  EXPECT_TRUE(m_list.Row(0).checked);
  EXPECT_FALSE(m_list.Row(1).checked);
  EXPECT_EQ(m_list.Row(0).item->include, 1);
  EXPECT_EQ(m_list.Row(1).item->include, 0);
  EXPECT_EQ(m_host.refreshes, before + 2) << "one for the uncheck, one for the check";
  EXPECT_TRUE(m_host.builds.empty()) << "a loaded row is not built again";
}

TEST_F(ContrastListTest, ARowDeletedWhileItLoadsDropsItsBuild)
{
  ASSERT_TRUE(m_list.AddFile(Path("grid.qdr")));
  ASSERT_TRUE(m_list.AddFile(Path("three.qdr")));
  m_list.CheckAll();
  // The waiting call of row 0 hears of a failure here, which takes one off the count of CheckAll.
  // Its build is still in the host's queue and will finish with an id the list no longer knows.
  m_list.DeleteRow(0);
  // Read after the deletion, because DeleteRow refreshes the panes itself.
  const int afterDelete = m_host.refreshes;
  m_host.RunBuilds(m_list);
  EXPECT_EQ(m_list.RowCount(), 1);
  EXPECT_EQ(m_list.Row(0).item->include, 1);
  EXPECT_EQ(m_host.refreshes, afterDelete + 1) << "the check-all still ends, once";
  EXPECT_EQ(m_list.LoadsRunning(), 0);
}

TEST_F(ContrastListTest, AFileOpenElsewhereSharesItsIndex)
{
  CDataCache cache;
  ASSERT_TRUE(cache.Open(Path("three.qdr")));
  CDataStatistics window(&cache);
  const StatisticsSettings settings;
  ASSERT_EQ(window.Create(settings), 1);
  m_list.SetStatisticsSettings(settings);
  // The count belongs to the class and not to one object, so only its change from here on says
  // anything about this list.
  const uint64_t builds = CDataStatistics::IndexBuilds();
  m_list.AddFileAndCheck(Path("three.qdr"));
  m_host.RunBuilds(m_list);
  // The same index object, not merely an equal one: the list's build took over what the other
  // statistics had made.
  EXPECT_EQ(m_list.Row(0).item->statistics->Index(), window.Index());
  EXPECT_EQ(CDataStatistics::IndexBuilds(), builds);
}

TEST_F(ContrastListTest, StepSettingListsTheIncludedFilesStepsAndStoresTheUncheckedNumbers)
{
  ASSERT_TRUE(m_list.AddFile(Path("grid.qdr")));
  ASSERT_TRUE(m_list.AddFile(Path("three.qdr")));
  ContrastFileItem& three = *m_list.Row(1).item;
  // Set by hand, so the step setting is tested without running an index build.
  three.include = 1;  // as a loaded, checked row
  const std::vector<ContrastFileItem*> files = StepSettingFiles(m_list.Param());
  ASSERT_EQ(files, (std::vector<ContrastFileItem*>{&three}));

  // The program's six steps less its end step; an excluded number starts unchecked.
  three.excludedSteps = {3};
  const GraphStepChoices entries = StepSettingEntries(three);
  ASSERT_EQ(entries.size(), 5u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].stepNumber, static_cast<int32_t>(i + 1));
    // Entries follow the step numbers from 1, so the excluded number 3 is at index 2.
    EXPECT_EQ(entries[i].chosen, i == 2 ? 0 : 1) << i;
    EXPECT_FALSE(entries[i].name.empty());
  }
  GraphStepChoices edited = entries;
  edited[2].chosen = 1;
  edited[1].chosen = 0;
  edited[4].chosen = 0;
  // Unchecking indexes 1 and 4 stores the numbers 2 and 5. The stored list is replaced, not added
  // to, so the 3 that is checked again disappears.
  ApplyStepSetting(files, {edited});
  EXPECT_EQ(three.excludedSteps, (std::vector<uint32_t>{2, 5}));
  ApplyStepSetting(files, {entries});
  EXPECT_EQ(three.excludedSteps, (std::vector<uint32_t>{3}));
  for (GraphStepChoice& e : edited)
    e.chosen = 1;
  ApplyStepSetting(files, {edited});
  EXPECT_TRUE(three.excludedSteps.empty());
  // A default item has no file behind it and gives an empty list of entries.
  EXPECT_TRUE(StepSettingEntries(ContrastFileItem{}).empty());
}

}  // namespace
