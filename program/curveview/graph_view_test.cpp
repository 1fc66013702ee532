#include "program/curveview/graph_view.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/splitter.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curves/curve_group_rules.h"
#include "program/curves/curve_menus.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_range_dlg.h"
#include "program/curveview/ruler_dlg_test_answer.h"
#include "program/curveview/ruler_dlg_unit.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/qdr_file.h"
#include "program/data/value_formatters.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "program/settings/view_layout.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/log_text.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/run_command.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace graph_view_test {

namespace ui = platform::uitest;
using curveview::CJqGraphView;
using platform::LParam;
using platform::WParam;

constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 220);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr int32_t kVoltage = 0x01700024;
constexpr int32_t kCurrent = 0x01700023;
constexpr const char* kRepaired = "图形配置无法正常加载,已重置!";

// A test document: the grid's cache and the curves' cache and statistics on one file.
class TestDocument : public curveview::IGraphViewDocument {
public:
  bool Open(const std::string& path)
  {
    const std::wstring wide = platform::Utf8ToWide(path);
    if (!first.Open(wide) || !curve.Open(wide))
      return false;
    statistics = std::make_unique<CDataStatistics>(&curve);
    return statistics->Create() == 1;
  }
  CDataCache* FirstCache() override { return &first; }
  CDataCache* CurveCache() override { return &curve; }
  CDataStatistics* CurveStatistics() override { return statistics.get(); }
  ViewLayout& Layout() override { return layout; }

  const VYK90::VarInfoTable* Table()
  {
    const VYK90::VarInfoTable* table = nullptr;
    curve.Adapter()->GetQdrFile()->GetVarInfo(table);
    return table;
  }

  CDataCache first;
  CDataCache curve;
  std::unique_ptr<CDataStatistics> statistics;
  ViewLayout layout;
};

// The record grid's place in the splitter: records what reaches it.
class ProbeGrid : public platform::Window {
public:
  ProbeGrid()
  {
    for (unsigned m : {WM_LOCATE_RECORD, WM_LOCATE_CYCLE, WM_GRID_REDRAW}) {
      OnMessage(m, [this, m](WParam w, LParam l) {
        got.push_back({m, w, l});
        // A grid alone: a redraw reaches no other window.
        return platform::LResult{m == WM_GRID_REDRAW ? 0u : m};
      });
    }
  }
  struct Got {
    unsigned message;
    WParam w;
    LParam l;
    bool operator==(const Got&) const = default;
  };
  std::vector<Got> got;
};

// The pane with the axis range dialog answered by the test.
class TestPane : public CJqGraphView {
public:
  using CJqGraphView::CJqGraphView;
  std::function<bool(GraphRangeDlg&)> answer;

protected:
  bool RunGraphRangeDialog(GraphRangeDlg& dialog) override
  {
    return answer ? answer(dialog) : false;
  }
};

CurveGroupItem Item(COLORREF colour)
{
  CurveGroupItem item;
  item.color = colour;
  return item;
}

CurveGroup Group(const std::wstring& name, int32_t x, std::array<int32_t, 4> y,
                 std::array<std::vector<CurveGroupItem>, 4> items = {})
{
  CurveGroup g;
  g.name = name;
  g.xType = x;
  // Without any curve lists given, a red curve on Y1.
  const bool given = std::any_of(items.begin(), items.end(), [](const auto& l) { return !l.empty(); });
  for (int k = 0; k < 4; ++k) {
    g.yTypes[k] = y[k];
    g.items[k] = items[k];
  }
  if (!given && y[0] != 0)
    g.items[0] = {Item(kRed)};
  return g;
}

bool LoadEnded(CGraphWnd& wnd)
{
  return !wnd.IsLoadingThreadRunning() && !wnd.Panel().IsReloading();
}

class GraphViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void SetUp() override
  {
    ASSERT_TRUE(m_tmp.Made());
    std::filesystem::create_directory(m_tmp.Path() + "log");
    CLogFile::GetInstance().SetLogName((m_tmp.Path() + "log/T").c_str());
    ASSERT_TRUE(m_profile.Load(platform::Utf8ToWide(m_tmp.Path() + "ketrin_param.r5.xml")));
    ASSERT_TRUE(testsupport::WriteGridFixture(m_tmp.Path() + "grid.qdr"));
    ASSERT_TRUE(m_doc.Open(m_tmp.Path() + "grid.qdr"));
    m_oldLang = MultiLang::MultiLangMng::Instance().GetCurLangType();
    m_splitter.SetBarWidth(4);
    ui::ShowWidget(m_splitter, 1000, 480);
  }

  void TearDown() override
  {
    curveview::CurveGroupEditorEntry() = nullptr;
    delete m_pane;
    m_pane = nullptr;
    MultiLang::MultiLangMng::Instance().SetCurLangType(m_oldLang);
    CLogFile::GetInstance().Close();
  }

  curveview::GraphViewServices Services()
  {
    curveview::GraphViewServices services;
    services.window.param = &m_param;
    services.window.units = &m_units;
    services.profile = &m_profile;
    services.showStatus = [this](const std::wstring& text) { m_status.push_back(text); };
    return services;
  }

  // A pane at pane 0 of the splitter and the probe grid at pane 1, then its first update.
  TestPane& MakePane(TestDocument* doc, const std::vector<CurveGroup>& profileGroups)
  {
    if (!profileGroups.empty()) {
      EXPECT_TRUE(m_param.SetCurveGroups(CurveGroupsToString(profileGroups)));
    }
    m_pane = new TestPane(doc);
    m_splitter.insertWidget(0, m_pane);
    if (m_splitter.GetPaneCount() == 1)
      m_splitter.AddPane(&m_grid);
    m_splitter.setSizes({600, 396});
    ui::ProcessEvents(10);
    m_pane->SetServices(Services());
    m_pane->OnInitialUpdate();
    return *m_pane;
  }

  void WaitLoaded(TestPane& pane)
  {
    ASSERT_NE(pane.GetGraphWnd(), nullptr);
    ui::ProcessEvents(30);
    ASSERT_TRUE(ui::WaitUntil([&] { return LoadEnded(*pane.GetGraphWnd()); }));
    ui::ProcessEvents(30);
  }

  int LogCount(const char* utf8)
  {
    const std::string all = testsupport::TakeLogText(m_tmp.Path() + "log/", m_tmp.Path() + "log/T");
    const std::string needle = platform::Utf8ToGbk(utf8);
    int n = 0;
    for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
      ++n;
    return n;
  }

  testsupport::TempDir m_tmp{"graph_view"};
  NS_ZEQ::CXmlProfile m_profile;
  CUnitScheme m_units;
  CKetrinParameter m_param{&m_profile, &m_units, m_tmp.Path() + "KETRIN_CUSTOMCFG.xml"};
  TestDocument m_doc;
  platform::Splitter m_splitter{Qt::Horizontal};
  ProbeGrid m_grid;
  TestPane* m_pane = nullptr;  // owned by the splitter until the test deletes it
  std::vector<std::wstring> m_status;  // what the pane put into the status bar
  MultiLang::LangType m_oldLang = 0;
};

TEST_F(GraphViewTest, FirstUpdateTakesTheProfileGroupsAndRepairsWhatTheFileLacks)
{
  const VYK90::VarInfoTable* table = m_doc.Table();
  ASSERT_NE(table, nullptr);
  ASSERT_FALSE(table->groups.empty());
  const int32_t auxVoltage = static_cast<int32_t>(table->groups[0].slots[2].varId);
  ASSERT_NE(auxVoltage, 0);
  struct Case {
    CurveGroup stored;
    int32_t x;
    std::array<int32_t, 4> y;
  };
  const Case cases[] = {
      // An X column the file lacks becomes the test time of the records.
      {Group(L"bad x", 0x01400099, {kVoltage, 0, 0, 0}), 0x01500012, {kVoltage, 0, 0, 0}},
      {Group(L"main x", 0x0170002C, {kCurrent, 0, 0, 0}), 0x0170002C, {kCurrent, 0, 0, 0}},
      // The record's capacity and energy, which the group dialog offers as X, stay X.
      {Group(L"", 0x0F400010, {kVoltage, 0, 0, 0}), 0x0F400010, {kVoltage, 0, 0, 0}},
      {Group(L"energy x", 0x0F400011, {kVoltage, 0, 0, 0}), 0x0F400011, {kVoltage, 0, 0, 0}},
      // Cycle columns: the id between 0x0D400020 and 0x0D400022 is not among them.
      {Group(L"cycles", 0x0D400003, {0x0D400021, 0x0D400020, 0x0D400022, 0x0D400009}),
       0x0D400003,
       {0, 0x0D400020, 0x0D400022, 0x0D400009}},
      // Curve types 1 to 23, record statistics, auxiliary columns; a type past 23 and a variable
      // the file lacks are dropped.
      {Group(L"others", 1, {23, 24, 0x0F400011, 0x01700099}), 1, {23, 0, 0x0F400011, 0}},
      {Group(L"aux", 1, {auxVoltage, 0x0D400017, 0, 0}), 1, {auxVoltage, 0x0D400017, 0, 0}},
  };
  std::vector<CurveGroup> stored;
  for (const Case& c : cases)
    stored.push_back(c.stored);
  TestPane& pane = MakePane(&m_doc, stored);

  ASSERT_EQ(pane.TabCtrl().GetItemCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CurveGroup* g = pane.TabCtrl().GetGroup(static_cast<int>(i));
    SCOPED_TRACE(platform::WideToUtf8(g->name));
    EXPECT_EQ(g->xType, cases[i].x);
    EXPECT_EQ(std::vector<int32_t>(g->yTypes, g->yTypes + 4),
              std::vector<int32_t>(cases[i].y.begin(), cases[i].y.end()));
    EXPECT_EQ(g->items[0], cases[i].stored.items[0]);  // only the types change
  }
  EXPECT_EQ(LogCount(kRepaired), 1);
  // The user reads it in the status bar too.
  ASSERT_EQ(m_status.size(), 1u);
  EXPECT_EQ(platform::WideToUtf8(m_status[0]), kRepaired);
  // The capacity group keeps the name its types give.
  EXPECT_EQ(pane.TabCtrl().GetItemText(2).find(L"流程时间"), std::wstring::npos)
      << platform::WideToUtf8(pane.TabCtrl().GetItemText(2));
  // The first group's curves were built from its types as they were stored.
  EXPECT_EQ(pane.GetGraphWnd()->GetCurveGroup().xType, 0x01400099);
  // The pane took its document's record layout and handed the table to its strip.
  const curveview::PaneRecordLayout& layout = pane.RecordLayout();
  EXPECT_EQ(layout.table, table);
  EXPECT_EQ(layout.varPartLength,
            static_cast<int32_t>(m_doc.curve.Adapter()->GetQdrFile()->GetRecordLength()) - 36);
  EXPECT_EQ(pane.TabCtrl().RecordLayout(), table);
  WaitLoaded(pane);

  // A valid list repairs nothing and logs nothing more.
  delete m_pane;
  m_pane = nullptr;
  m_doc.layout.curves.clear();
  MakePane(&m_doc, {Group(L"fine", 1, {kVoltage, kCurrent, 0, 0})});
  EXPECT_TRUE(m_pane->ValidateCurveGroups());
  EXPECT_EQ(LogCount(kRepaired), 1);
  EXPECT_EQ(m_status.size(), 1u);

  // In English the status bar says it in English; the log keeps its line.
  delete m_pane;
  m_pane = nullptr;
  m_doc.layout.curves.clear();
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  MakePane(&m_doc, {Group(L"bad x", 0x01400099, {kVoltage, 0, 0, 0})});
  EXPECT_EQ(LogCount(kRepaired), 2);
  ASSERT_EQ(m_status.size(), 2u);
  EXPECT_EQ(m_status[1], L"The curve settings could not be loaded as stored and were reset.");
  WaitLoaded(*m_pane);
}

TEST_F(GraphViewTest, WithoutADocumentOrAReaderThePaneStaysEmpty)
{
  TestDocument unopened;
  unopened.layout.curves = {CurveSetting{}};
  for (TestDocument* doc : {static_cast<TestDocument*>(nullptr), &unopened}) {
    TestPane& pane = MakePane(doc, {});
    EXPECT_EQ(pane.TabCtrl().GetItemCount(), 0);
    EXPECT_FALSE(pane.ReadVarInfo());
    EXPECT_FALSE(pane.ValidateCurveGroups());
    EXPECT_EQ(pane.RecordLayout().table, nullptr);
    EXPECT_EQ(pane.TabCtrl().RecordLayout(), nullptr);
    // Relays to the missing curve window go nowhere; those to the grid still arrive.
    EXPECT_EQ(pane.SendMessage(WM_GRAPH_RESET), 0);
    EXPECT_EQ(pane.SendMessage(WM_LOCATE_CYCLE, 4, 0), WM_LOCATE_CYCLE);
    delete m_pane;
    m_pane = nullptr;
  }
  // The pane never read the stored groups, so it wrote nothing over them.
  EXPECT_EQ(unopened.layout.curves.size(), 1u);
}

TEST_F(GraphViewTest, TheTabTitleIsTheTextAfterTheFirstDash)
{
  TestPane& pane = MakePane(&m_doc, {Group(L"X--A&&B", 1, {kVoltage, 0, 0, 0}),
                                     Group(L"abc", 1, {kCurrent, 0, 0, 0})});
  struct Case {
    int tab;
    std::wstring title;
  };
  for (const Case& c : {Case{1, L"bc"}, Case{0, L"A&&B"}}) {
    pane.TabCtrl().SetCurSel(c.tab);
    EXPECT_EQ(pane.GroupTitle(), c.title);
    EXPECT_EQ(pane.GetGraphWnd()->GetCurveGroup(), *pane.TabCtrl().GetGroup(c.tab));
  }
  WaitLoaded(pane);
}

TEST_F(GraphViewTest, SavesEveryTabAndAReopenShowsEachGroupWithItsLastZoom)
{
  MakePane(&m_doc, {Group(L"first", 1, {kVoltage, 0, kCurrent, 0},
                          {std::vector{Item(kRed), Item(kBlue)}, {}, {Item(kGreen)}, {}}),
                    Group(L"second", 1, {kVoltage, kCurrent, 0, 0},
                          {std::vector{Item(kRed)}, {Item(kBlue)}, {}, {}})});
  TestPane& pane = *m_pane;
  WaitLoaded(pane);
  // The curve window reports each range; the pane keeps them in the current group. The X zoom
  // lies within the records (hours), as a zoom does.
  const auto xZoom = [](double base) {
    return CurveGroup::Range{base / 10000.0, base / 10000.0 + 0.0005};
  };
  const auto sendRanges = [&pane, &xZoom](double base) {
    for (unsigned m = WM_GRAPH_XRANGE; m <= WM_GRAPH_Y4RANGE; ++m) {
      const double min =
          m == WM_GRAPH_XRANGE ? xZoom(base).start : base + (m - WM_GRAPH_XRANGE) * 10.0;
      const double max = m == WM_GRAPH_XRANGE ? xZoom(base).end : min + 5.0;
      pane.SendMessage(m, reinterpret_cast<WParam>(&min), reinterpret_cast<LParam>(&max));
    }
  };
  sendRanges(100.0);
  pane.TabCtrl().SetCurSel(1);
  sendRanges(200.0);
  const CurveGroup* first = pane.TabCtrl().GetGroup(0);
  EXPECT_EQ(first->xRange, xZoom(100.0));
  EXPECT_EQ(first->yRanges[3], (CurveGroup::Range{140.0, 145.0}));
  EXPECT_EQ(pane.TabCtrl().GetGroup(1)->yRanges[0], (CurveGroup::Range{210.0, 215.0}));
  pane.TabCtrl().SetCurSel(0);
  // The text form gives an axis without curves one of colour 0: empty the list here.
  pane.TabCtrl().GetGroup(1)->items[0].clear();

  pane.SaveCurveSettings();
  const std::vector<CurveSetting>& saved = m_doc.layout.curves;
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].strName, "first");
  EXPECT_EQ((std::array{saved[0].dwVarX, saved[0].dwVarY1, saved[0].dwVarY2, saved[0].dwVarY3,
                        saved[0].dwVarY4}),
            (std::array<uint32_t, 5>{1, kVoltage, 0, kCurrent, 0}));
  EXPECT_EQ((std::array{saved[0].nColorY1, saved[0].nColorY2, saved[0].nColorY3,
                        saved[0].nColorY4}),
            (std::array<uint32_t, 4>{kRed, 0, kGreen, 0}));
  EXPECT_EQ((std::array{saved[0].bShowY1, saved[0].bShowY2, saved[0].bShowY3, saved[0].bShowY4}),
            (std::array<uint8_t, 4>{1, 0, 1, 0}));
  EXPECT_EQ((std::array{saved[0].dStartX, saved[0].dEndX, saved[0].dStartY1, saved[0].dEndY1,
                        saved[0].dStartY2, saved[0].dEndY2, saved[0].dStartY3, saved[0].dEndY3,
                        saved[0].dStartY4, saved[0].dEndY4}),
            (std::array{xZoom(100.0).start, xZoom(100.0).end, 110.0, 115.0, 120.0, 125.0, 130.0,
                        135.0, 140.0, 145.0}));
  // A group with an empty Y1 list is stored with four colours 0.
  EXPECT_EQ((std::array{saved[1].nColorY1, saved[1].nColorY2, saved[1].nColorY3,
                        saved[1].nColorY4}),
            (std::array<uint32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ((std::array{saved[1].bShowY1, saved[1].bShowY2, saved[1].bShowY3, saved[1].bShowY4}),
            (std::array<uint8_t, 4>{1, 1, 0, 0}));

  // Closing saves again; the reopened file shows the stored groups, not the profile's.
  delete m_pane;
  m_pane = nullptr;
  ASSERT_EQ(m_doc.layout.curves.size(), 2u);
  TestPane& again = MakePane(&m_doc, {Group(L"profile", 1, {kCurrent, 0, 0, 0})});
  ASSERT_EQ(again.TabCtrl().GetItemCount(), 2);
  const CurveGroup* reopened = again.TabCtrl().GetGroup(0);
  EXPECT_EQ(reopened->name, L"first");
  const std::array<COLORREF, 4> colours{kRed, 0, kGreen, 0};
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(reopened->items[k].size(), 1u) << k;
    EXPECT_EQ(reopened->items[k][0].color, colours[k]);
    EXPECT_EQ(reopened->items[k][0].shown, k == 0 || k == 2 ? 1 : 0);
    EXPECT_EQ(reopened->items[k][0].subChannel, -1);
  }
  EXPECT_EQ(reopened->xRange, xZoom(100.0));
  EXPECT_EQ(again.TabCtrl().GetGroup(1)->yRanges[0], (CurveGroup::Range{210.0, 215.0}));
  // One curve per used axis, drawn at the stored zoom.
  EXPECT_EQ(again.GetGraphWnd()->Curves().GetCurves().size(), 2u);
  WaitLoaded(again);
  EXPECT_DOUBLE_EQ(again.GetGraphWnd()->XRuler().GetMin(), xZoom(100.0).start);
  EXPECT_DOUBLE_EQ(again.GetGraphWnd()->XRuler().GetMax(), xZoom(100.0).end);

  // An accepted edit of the groups is written into the layout at once.
  curveview::CurveGroupEditorEntry() = [](curveview::CJqGraphTabCtrl&,
                                          const curveview::CurveGroupEditRequest&) {
    return std::optional<curveview::CurveGroupEditResult>(
        {CurveGroupsToString({Group(L"edited", 1, {kCurrent, 0, 0, 0})}), 0xFFFFFF});
  };
  again.SendMessage(WM_CURVE_COMMAND, kCmdGraphSetting, 0);
  ASSERT_EQ(m_doc.layout.curves.size(), 1u);
  EXPECT_EQ(m_doc.layout.curves[0].strName, "edited");
  EXPECT_EQ(again.GetGraphWnd()->Panel().GetBackgroundColour(), 0xFFFFFFu);
  WaitLoaded(again);
}

TEST_F(GraphViewTest, AUnitChosenOnARulerReachesTheGridBeside)
{
  TestPane& pane = MakePane(&m_doc, {Group(L"", 1, {kVoltage, 0, 0, 0})});
  WaitLoaded(pane);
  ASSERT_EQ(m_units.m_nUnitV, 0);
  // Y1's unit dialog answered with its second entry: millivolts become volts.
  curveviewtest::AnswerNextDialog<CRulerDlgUnit>([](CRulerDlgUnit& dlg) {
    dlg.Combo()->setCurrentIndex(1);
    dlg.DispatchCommand(platform::kIdOk);
  });
  pane.GetGraphWnd()->SendMessage(WM_CURVE_COMMAND, kCmdRulerUnit, kRulerIdY1);
  EXPECT_EQ(m_units.m_nUnitV, 1);
  // The record grid of the same window shows the unit the curves now show.
  EXPECT_EQ(m_grid.got, (std::vector<ProbeGrid::Got>{{WM_GRID_REDRAW, kGridRedrawFromCurves, 0}}));
  WaitLoaded(pane);
  EXPECT_EQ(pane.GetGraphWnd()->YRuler(0).m_strTitle, L"电压(V)");
}

TEST_F(GraphViewTest, RelaysReachTheGridAndTheCurveWindow)
{
  TestPane& pane = MakePane(&m_doc, {Group(L"", 1, {kVoltage, 0, 0, 0})});
  WaitLoaded(pane);
  ASSERT_EQ(pane.GridPane(), &m_grid);
  using Got = ProbeGrid::Got;
  // From the curve window to the grid, sent with the same values.
  EXPECT_EQ(pane.SendMessage(WM_LOCATE_RECORD, 0x89ABCDEF, 0x12), WM_LOCATE_RECORD);
  pane.SendMessage(WM_LOCATE_CYCLE, 4, 0);
  // A point picked on the time axis reaches the grid as a record time.
  double hours = 2000.0;
  pane.GetGraphWnd()->SendMessage(WM_GRAPH_POINT_PICKED, reinterpret_cast<WParam>(&hours));
  const uint64_t us = 7200000000000ull;
  EXPECT_EQ(m_grid.got, (std::vector<Got>{{WM_LOCATE_RECORD, 0x89ABCDEF, 0x12},
                                          {WM_LOCATE_CYCLE, 4, 0},
                                          {WM_LOCATE_RECORD, us & 0xFFFFFFFFu, us >> 32}}));

  // From the grid (posted) on to the curve window: a record time marks its points.
  CGraphWnd& wnd = *pane.GetGraphWnd();
  EXPECT_TRUE(wnd.Panel().GetMarkers().empty());
  const uint64_t at = 30000000;  // 30 s into the test
  pane.PostMessage(WM_LOCATE_TIME, at & 0xFFFFFFFFu, at >> 32);
  ASSERT_TRUE(ui::WaitUntil([&] { return !wnd.Panel().GetMarkers().empty(); }));

  // The panel colour and the wheel, wherever the pointer stands over the pane.
  pane.SendMessage(WM_SET_PANEL_COLOR, RGB(1, 2, 3));
  EXPECT_EQ(wnd.Panel().GetBackgroundColour(), RGB(1, 2, 3));
  const double span = wnd.XRuler().GetMax() - wnd.XRuler().GetMin();
  ui::Wheel(pane, {20, 10}, platform::kWheelDelta);
  EXPECT_LT(wnd.XRuler().GetMax() - wnd.XRuler().GetMin(), span);
  WaitLoaded(pane);
}

TEST_F(GraphViewTest, TheAxisRangeDialogSetsOnlyRangesThatAreNotEmpty)
{
  TestPane& pane = MakePane(&m_doc, {Group(L"", 1, {kVoltage, kCurrent, 0, 0})});
  WaitLoaded(pane);
  CGraphWnd& wnd = *pane.GetGraphWnd();
  const double y2Min = wnd.YRuler(1).GetMin();
  const double y2Max = wnd.YRuler(1).GetMax();
  const CurveGroup* group = pane.TabCtrl().GetGroup(pane.TabCtrl().GetCurSel());
  ASSERT_NE(group, nullptr);
  const CurveGroup::Range y2Kept = group->yRanges[1];
  // The voltage axis is labelled in mV over points in V: the dialog shows and takes mV.
  ASSERT_EQ(m_units.m_nUnitV, 0);
  const double y1Max = wnd.YRuler(0).GetMax();
  pane.answer = [&](GraphRangeDlg& dlg) {
    EXPECT_EQ(dlg.m_bYUsed[0], 1);
    EXPECT_EQ(dlg.m_bYUsed[2], 0);
    EXPECT_EQ(dlg.m_strYTitle[0], wnd.YRuler(0).m_strTitle);
    EXPECT_NE(dlg.m_strYTitle[0].find(L"(mV)"), std::wstring::npos);
    EXPECT_DOUBLE_EQ(dlg.m_dYMax[0], y1Max * 1000);
    EXPECT_DOUBLE_EQ(dlg.m_dYMax[1], y2Max);
    dlg.m_dYMin[0] = 3100;
    dlg.m_dYMax[0] = 3900;
    dlg.m_dYMin[1] = dlg.m_dYMax[1] = 7.0;  // equal: kept
    dlg.m_dXMin = 0.01;
    dlg.m_dXMax = 0.02;
    return true;
  };
  pane.SendMessage(WM_CURVE_COMMAND, kCmdGraphRange, 0);
  EXPECT_DOUBLE_EQ(wnd.YRuler(0).GetMin(), 3.1);
  EXPECT_DOUBLE_EQ(wnd.YRuler(0).GetMax(), 3.9);
  EXPECT_DOUBLE_EQ(wnd.YRuler(1).GetMin(), y2Min);
  EXPECT_DOUBLE_EQ(wnd.YRuler(1).GetMax(), y2Max);
  EXPECT_DOUBLE_EQ(wnd.XRuler().GetMin(), 0.01);
  EXPECT_DOUBLE_EQ(wnd.XRuler().GetMax(), 0.02);
  // The group keeps the typed zoom as it keeps a wheel zoom, so that it is stored with the file.
  EXPECT_DOUBLE_EQ(group->yRanges[0].start, 3.1);
  EXPECT_DOUBLE_EQ(group->yRanges[0].end, 3.9);
  EXPECT_DOUBLE_EQ(group->xRange.start, 0.01);
  EXPECT_DOUBLE_EQ(group->xRange.end, 0.02);
  EXPECT_DOUBLE_EQ(group->yRanges[1].start, y2Kept.start);
  EXPECT_DOUBLE_EQ(group->yRanges[1].end, y2Kept.end);
  WaitLoaded(pane);
}

// The range dialog refuses, with a message, an end the ruler would refuse (it would close and
// change nothing): the voltage axis, labelled in mV over a ruler that takes 1e10 V, takes an end
// of 1e13 mV but not one of 1.1e13.
TEST_F(GraphViewTest, TheAxisRangeDialogRefusesAnEndTheRulerCannotTake)
{
  TestPane& pane = MakePane(&m_doc, {Group(L"", 1, {kVoltage, 0, 0, 0})});
  WaitLoaded(pane);
  CGraphWnd& wnd = *pane.GetGraphWnd();
  ASSERT_EQ(m_units.m_nUnitV, 0);
  std::vector<std::wstring> messages;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& r) {
        messages.push_back(r.text);
        return platform::ModalAnswer{platform::kIdOk, {}};
      });
  pane.answer = [&](GraphRangeDlg& dlg) {
    dlg.ShowModeless();
    dlg.Edit(GraphRangeDlg::kEditYMin[0])->setText(QStringLiteral("3000"));
    for (const char* refused : {"1.1e13", "inf"}) {
      dlg.Edit(GraphRangeDlg::kEditYMax[0])->setText(QString::fromLatin1(refused));
      dlg.DispatchCommand(platform::kIdOk);
      EXPECT_FALSE(dlg.IsEnded()) << refused;
    }
    EXPECT_EQ(messages.size(), 2u);
    dlg.Edit(GraphRangeDlg::kEditYMax[0])->setText(QStringLiteral("1e13"));
    dlg.DispatchCommand(platform::kIdOk);
    EXPECT_TRUE(dlg.IsEnded());
    return dlg.GetResult() == platform::kIdOk;
  };
  pane.SendMessage(WM_CURVE_COMMAND, kCmdGraphRange, 0);
  platform::SetModalResponder(previous);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_DOUBLE_EQ(wnd.YRuler(0).GetMin(), 3.0);
  EXPECT_DOUBLE_EQ(wnd.YRuler(0).GetMax(), 1e10);
  WaitLoaded(pane);
}

// The X row of the range dialog takes hours, minutes and seconds only on a time axis: a capacity
// or a cycle-number axis is typed as the plain numbers its ruler shows.
TEST_F(GraphViewTest, TheAxisRangeDialogTakesTimesOnlyOnATimeAxis)
{
  constexpr int32_t kFlowTime = 0x01500012;
  constexpr int32_t kCycleNumber = 0x0D400003;
  constexpr int32_t kDischargeCapacity = 0x0D400008;
  struct Case {
    int32_t x;
    int32_t y;
    uint8_t timeX;
  };
  for (const Case& c : {Case{1, kVoltage, 1}, Case{kFlowTime, kVoltage, 1},
                        Case{kCurveCapacity, kVoltage, 0}, Case{kCycleNumber, kDischargeCapacity, 0}}) {
    delete m_pane;
    m_pane = nullptr;
    m_doc.layout.curves.clear();
    TestPane& pane = MakePane(&m_doc, {Group(L"", c.x, {c.y, 0, 0, 0})});
    WaitLoaded(pane);
    CGraphWnd& wnd = *pane.GetGraphWnd();
    int asked = 0;
    pane.answer = [&](GraphRangeDlg& dlg) {
      ++asked;
      EXPECT_EQ(dlg.m_bTimeX, c.timeX) << std::hex << c.x;
      EXPECT_DOUBLE_EQ(dlg.m_dXMax, wnd.XRuler().GetMax());
      dlg.m_dXMin = 2.0;
      dlg.m_dXMax = 3.0;
      return true;
    };
    pane.SendMessage(WM_CURVE_COMMAND, kCmdGraphRange, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_DOUBLE_EQ(wnd.XRuler().GetMin(), 2.0);
    EXPECT_DOUBLE_EQ(wnd.XRuler().GetMax(), 3.0);
    WaitLoaded(pane);
  }
}

// Two test windows of files with different auxiliary layouts: each pane keeps its own file's
// record layout, and its tabs and ruler titles name that file's columns, whichever pane read its
// file last.
TEST_F(GraphViewTest, EachPaneNamesTheColumnsOfItsOwnFile)
{
  ASSERT_TRUE(testsupport::WriteGridFixtureOtherAux(m_tmp.Path() + "other.qdr"));
  TestDocument other;
  ASSERT_TRUE(other.Open(m_tmp.Path() + "other.qdr"));
  constexpr int32_t kOtherOnly = 0x0170004E;  // channel 3's voltage: only the other file has it
  const CurveGroup group = Group(L"", 1, {kVoltage, kOtherOnly, 0, 0});
  const std::wstring otherText = curvegroups::DisplayText(group, other.Table());
  ASSERT_NE(curvegroups::DisplayText(group, m_doc.Table()), otherText);

  TestPane* second = &MakePane(&other, {group});
  m_pane = nullptr;
  TestPane* first = &MakePane(&m_doc, {});
  m_pane = first;
  EXPECT_EQ(first->RecordLayout().table, m_doc.Table());
  EXPECT_EQ(second->RecordLayout().table, other.Table());
  EXPECT_EQ(second->TabCtrl().RecordLayout(), other.Table());

  // The first pane reads its file anew; the second one's texts stay its own file's.
  first->SendMessage(WM_DATA_CHANGED);
  EXPECT_EQ(second->RecordLayout().table, other.Table());
  second->TabCtrl().SendMessage(curveview::CJqGraphTabCtrl::kMsgRefreshTexts);
  EXPECT_EQ(second->TabCtrl().GetItemText(0), otherText);
  ASSERT_TRUE(second->GetGraphWnd()->UpdateRulerTitles());
  const std::wstring y2Name =
      GetColumnTypeName(static_cast<uint32_t>(kOtherOnly), ShownTitles(other.Table()));
  ASSERT_FALSE(y2Name.empty());
  EXPECT_EQ(second->GetGraphWnd()->GetAxisLabel(1).rfind(y2Name, 0), 0u)
      << platform::WideToUtf8(second->GetGraphWnd()->GetAxisLabel(1));
  WaitLoaded(*second);
  WaitLoaded(*first);
  delete second;
}

// The picture's placed size on the first page of a PDF, in inches, from the image's pixels and
// its resolution as `pdfimages -list` reports them (0 x 0 when there is no image).
struct PlacedImage {
  double width = 0;
  double height = 0;
};
PlacedImage FirstPlacedImage(const std::string& pdf)
{
  std::istringstream lines(testsupport::RunCommand("pdfimages -list '" + pdf + "' 2>&1"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream row(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(row), {}};
    if (f.size() < 14 || f[0] != "1" || f[2] != "image")
      continue;
    return {std::stod(f[3]) / std::stod(f[12]), std::stod(f[4]) / std::stod(f[13])};
  }
  return {};
}

TEST(PrintViewportFit, KeepsAFittingViewportAndShrinksOthersKeepingTheAspect)
{
  struct Case {
    platform::Size viewport, page, fitted;
  };
  for (const Case& c : {Case{{1000, 800}, {2000, 3000}, {1000, 800}},
                        Case{{2000, 3000}, {2000, 3000}, {2000, 3000}},
                        Case{{6000, 1500}, {2000, 3000}, {2000, 500}},
                        Case{{1000, 6000}, {2000, 3000}, {500, 3000}},
                        Case{{4000, 6000}, {2000, 3000}, {2000, 3000}},
                        Case{{1000, 800}, {0, 3000}, {0, 0}}}) {
    const platform::Size f = curveview::FitPrintViewport(c.viewport, c.page);
    EXPECT_EQ(f.cx, c.fitted.cx) << c.viewport.cx << "x" << c.viewport.cy;
    EXPECT_EQ(f.cy, c.fitted.cy) << c.viewport.cx << "x" << c.viewport.cy;
  }
}

TEST_F(GraphViewTest, PrintsTheWholePaneOnThePageWhateverItsWidth)
{
  constexpr double kA4WidthInches = 210 / 25.4;
  constexpr double kScreenDpi = 96;
  struct Case {
    int paneWidth;
    bool fitsAtItsScale;
  };
  TestPane& pane = MakePane(&m_doc, {Group(L"", 1, {kVoltage, 0, 0, 0})});
  WaitLoaded(pane);
  for (const Case& c : {Case{400, true}, Case{1800, false}}) {
    ui::ShowWidget(m_splitter, c.paneWidth + 400, 480);
    m_splitter.setSizes({c.paneWidth, 396});
    ui::ProcessEvents(30);
    const platform::Rect client = pane.GetClientRect();
    ASSERT_EQ(client.Width(), c.paneWidth);
    const std::string pdf = m_tmp.Path() + "pane" + std::to_string(c.paneWidth) + ".pdf";
    ASSERT_TRUE(platform::PrintToPdf(pane.MakePrintout(), platform::Utf8ToWide(pdf), 300));
    const PlacedImage placed = FirstPlacedImage(pdf);
    SCOPED_TRACE(c.paneWidth);
    // The right edge is on the page, the aspect kept (resolutions are whole numbers: 2% slack).
    EXPECT_GT(placed.width, 1.0);
    EXPECT_LE(placed.width, kA4WidthInches);
    EXPECT_NEAR(placed.height / placed.width,
                static_cast<double>(client.Height()) / client.Width(), 0.02);
    if (c.fitsAtItsScale)
      EXPECT_NEAR(placed.width, c.paneWidth * 1.1 / kScreenDpi, placed.width * 0.02);
    else
      EXPECT_GT(placed.width, kA4WidthInches * 0.8);
  }
}

TEST_F(GraphViewTest, PrintsTheGraphScaledToThePrintViewport)
{
  struct Case {
    platform::Size client;
    int dpi;
    platform::Size viewport;
  };
  for (const Case& c : {Case{{500, 400}, 600, {3437, 2750}}, Case{{500, 400}, 96, {550, 440}},
                        Case{{0, 0}, 600, {0, 0}}}) {
    const platform::Size v = curveview::PrintViewportExtent(c.client, c.dpi, c.dpi);
    EXPECT_EQ(v.cx, c.viewport.cx);
    EXPECT_EQ(v.cy, c.viewport.cy);
  }

  TestPane& pane = MakePane(&m_doc, {Group(L"", 1, {kVoltage, 0, 0, 0})});
  WaitLoaded(pane);
  const platform::Rect client = pane.GetClientRect();
  const platform::Size viewport =
      curveview::PrintViewportExtent({client.Width(), client.Height()}, 192, 192);
  constexpr COLORREF kUnpainted = RGB(255, 0, 255);
  platform::Bitmap page(viewport.cx + 20, viewport.cy + 20);
  page.Fill(kUnpainted);
  {
    platform::DrawContext dc(page);
    pane.MakePrintout().drawPage(dc, 0, {0, 0, page.Width(), page.Height()}, 192);
  }
  ui::SaveScreenshot(page.Image(), "graph_view_print");
  EXPECT_EQ(viewport.cx, client.Width() * 2 * 11 / 10);
  EXPECT_EQ(page.GetPixel(viewport.cx - 3, viewport.cy - 3), RGB(255, 255, 255));
  EXPECT_EQ(page.GetPixel(viewport.cx + 2, 10), kUnpainted);
  EXPECT_EQ(page.GetPixel(10, viewport.cy + 2), kUnpainted);
  EXPECT_GT(ui::CountColor(page.Image(), {0, 0, viewport.cx, viewport.cy}, kRed), 100);

  // The print command asks for a printer.
  std::vector<platform::ModalKind> asked;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& r) {
        asked.push_back(r.kind);
        return platform::ModalAnswer{};
      });
  pane.SendMessage(WM_CURVE_COMMAND, kCmdFilePrint, 0);
  pane.SendMessage(WM_CURVE_COMMAND, kCmdFilePrintPreview, 0);
  platform::SetModalResponder(previous);
  EXPECT_EQ(asked, (std::vector{platform::ModalKind::kPrint, platform::ModalKind::kPrintPreview}));
}

TEST_F(GraphViewTest, ScreenshotShowsTabsAboveAndCurvesBelowInBothLanguages)
{
  const CurveGroup group = Group(L"", 1, {kVoltage, kCurrent, 0, 0},
                                 {std::vector{Item(kRed)}, {Item(kBlue)}, {}, {}});
  for (const auto& [lang, name] :
       {std::pair{MultiLang::kLangCh, "graph_view_zh"}, std::pair{MultiLang::kLangEn, "graph_view_en"}}) {
    MultiLang::MultiLangMng::Instance().SetCurLangType(lang);
    m_doc.layout.curves.clear();
    TestPane& pane = MakePane(&m_doc, {group});
    WaitLoaded(pane);
    EXPECT_EQ(pane.TabCtrl().GetItemText(0), curvegroups::DisplayText(group, m_doc.Table()));
    const QImage image = ui::Grab(pane);
    ui::SaveScreenshot(image, name);
    const int w = pane.width();
    // The strip across the top, the gap below it, the curves from 30 pixels down.
    EXPECT_GT(ui::CountColor(image, {0, 0, w, 25}, curveview::CJqGraphTabCtrl::kBackground), 100);
    EXPECT_EQ(pane.GetGraphWnd()->geometry().top(), 30);
    EXPECT_EQ(pane.TabCtrl().geometry().height(), 25);
    EXPECT_GT(ui::CountColor(image, {0, 30, w, pane.height()}, kRed), 50);
    EXPECT_GT(ui::CountColor(image, {0, 30, w, pane.height()}, kBlue), 50);
    delete m_pane;
    m_pane = nullptr;
  }
}

// The sample cell as a user first sees it: voltage and current against time, and the voltage
// against the record's capacity, whose tab keeps its X. The rulers span the sample's own values:
// 2.75 to 4.2 V and +-1,000 mA (1 A), not thousandths of them.
TEST_F(GraphViewTest, TheSampleCellsCurvesSpanItsValues)
{
  ASSERT_TRUE(testsupport::WriteSampleCellTest(m_tmp.Path() + "sample.qdr"));
  TestDocument sample;
  ASSERT_TRUE(sample.Open(m_tmp.Path() + "sample.qdr"));
  const CurveGroup byTime =
      Group(L"", 1, {kVoltage, kCurrent, 0, 0}, {std::vector{Item(kRed)}, {Item(kBlue)}, {}, {}});
  const CurveGroup byCapacity = Group(L"", 0x0F400010, {kVoltage, 0, 0, 0});
  TestPane& pane = MakePane(&sample, {byTime, byCapacity});
  WaitLoaded(pane);
  EXPECT_TRUE(m_status.empty());
  ui::SaveScreenshot(ui::Grab(pane), "sample_curves_time");
  CGraphWnd& wnd = *pane.GetGraphWnd();
  EXPECT_LE(wnd.YRuler(0).GetMin(), 2.8);
  EXPECT_GE(wnd.YRuler(0).GetMax(), 4.1);
  EXPECT_GE(wnd.YRuler(1).GetMax(), 0.9);
  EXPECT_LE(wnd.YRuler(1).GetMin(), -0.9);
  pane.TabCtrl().SetCurSel(1);
  WaitLoaded(pane);
  EXPECT_EQ(wnd.GetCurveGroup().xType, 0x0F400010);
  ui::SaveScreenshot(ui::Grab(pane), "sample_curves_capacity");
  delete m_pane;
  m_pane = nullptr;
}

// Without a status entry of its own, the pane tells a repair in the status bar of the main window
// it sits in, besides the log.
TEST_F(GraphViewTest, ARepairIsToldInTheMainWindowsStatusBar)
{
  ASSERT_TRUE(m_param.SetCurveGroups(
      CurveGroupsToString({Group(L"bad x", 0x01400099, {kVoltage, 0, 0, 0})})));
  QMainWindow frame;
  auto* pane = new TestPane(&m_doc);
  frame.setCentralWidget(pane);
  ui::ShowWidget(frame, 800, 480);
  curveview::GraphViewServices services = Services();
  services.showStatus = nullptr;
  pane->SetServices(services);
  pane->OnInitialUpdate();
  EXPECT_EQ(frame.statusBar()->currentMessage(), QString::fromUtf8(kRepaired));
  EXPECT_EQ(LogCount(kRepaired), 1);
  WaitLoaded(*pane);
}

// A zoom kept on a capacity axis shows the same capacities after the unit turns from mAh to Ah and
// back, on the current tab and on the others, whether the ruler's dialog or the grid's settings
// changed the unit.
TEST_F(GraphViewTest, AZoomedCapacityAxisKeepsShowingItsDataAfterAUnitChange)
{
  // Two cycles of five steps of 100 records: a discharge runs 100 records at -1,000 mA, 1 s
  // apart, and ends at -100,000 mA·s; the profile's default shows capacities as magnitudes.
  testsupport::ProceduralFile file("graph_view_units", {1000, 10, true});
  ASSERT_TRUE(file.Written());
  TestDocument doc;
  ASSERT_TRUE(doc.Open(file.Path()));
  constexpr int32_t kCycleX = 0x0D400003;
  constexpr int32_t kDischarge = 0x0D400008;
  const double dischargeMah = 100000.0 / 3600.0;
  CurveGroup near = Group(L"near", kCycleX, {kDischarge, 0, 0, 0});
  near.yRanges[0] = {20.0, 30.0};
  CurveGroup wide = Group(L"wide", kCycleX, {kDischarge, 0, 0, 0});
  wide.yRanges[0] = {5.0, 50.0};
  TestPane& pane = MakePane(&doc, {near, wide});
  WaitLoaded(pane);
  CGraphWnd& wnd = *pane.GetGraphWnd();
  const auto expectY1 = [&](double min, double max, double value, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_NEAR(wnd.YRuler(0).GetMin(), min, 1e-9);
    EXPECT_NEAR(wnd.YRuler(0).GetMax(), max, 1e-9);
    ASSERT_EQ(wnd.Curves().GetCurves().size(), 1u);
    for (const auto& p : wnd.Curves().GetCurves()[0]->GetDisplayPoints()) {
      EXPECT_NEAR(p.y, value, 1e-6);
      EXPECT_GT(p.y, wnd.YRuler(0).GetMin());
      EXPECT_LT(p.y, wnd.YRuler(0).GetMax());
    }
  };
  expectY1(20.0, 30.0, dischargeMah, "mAh");

  curveviewtest::AnswerNextDialog<CRulerDlgUnit>([](CRulerDlgUnit& dlg) {
    dlg.Combo()->setCurrentIndex(1);
    dlg.DispatchCommand(platform::kIdOk);
  });
  wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerUnit, kRulerIdY1);
  WaitLoaded(pane);
  ASSERT_EQ(m_units.m_nUnitA, 1);
  ui::SaveScreenshot(ui::Grab(pane), "zoomed_capacity_in_ah");
  expectY1(0.020, 0.030, dischargeMah / 1000.0, "Ah, current tab");
  EXPECT_NEAR(pane.TabCtrl().GetGroup(0)->yRanges[0].start, 0.020, 1e-12);
  EXPECT_NEAR(pane.TabCtrl().GetGroup(0)->yRanges[0].end, 0.030, 1e-12);

  pane.TabCtrl().SetCurSel(1);
  WaitLoaded(pane);
  expectY1(0.005, 0.050, dischargeMah / 1000.0, "Ah, other tab");

  // The grid's display settings change the scheme and tell the pane.
  m_units.m_nUnitA = 0;
  pane.SendMessage(WM_GRID_REDRAW, 0, 0);
  WaitLoaded(pane);
  expectY1(5.0, 50.0, dischargeMah, "mAh again, from the grid");
  pane.TabCtrl().SetCurSel(0);
  WaitLoaded(pane);
  expectY1(20.0, 30.0, dischargeMah, "mAh again, first tab");
  // The pane goes before its document.
  delete m_pane;
  m_pane = nullptr;
}

}  // namespace graph_view_test
