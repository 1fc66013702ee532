// The DCIR window over the pulse test file, off screen, driven through the record grid that owns
// it: grid command 45036 on marked records, pulse DCIR with its parameter dialog answered, the
// deletion of a pair with its marks, the clipboard text and a screenshot.
#include "program/dcirview/dlg_dcr3.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>
#include <cmath>
#include <string>

#include "language/multi_lang.h"
#include "program/dcirview/dcir_window_test_fixture.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace dcirview {
namespace {

namespace ui = platform::uitest;
using dcirwindowtest::Answers;
using dcirwindowtest::DcirWindow;
using dcirwindowtest::kPowerDefault;
using NS_ZEQ_LIST::FoldPath;

TEST_F(DcirWindow, GridCommandOnTwoMarkedRecordsShowsTheRowAndItsPoint)
{
  // Records 0 (3.700 V at rest) and 3 (3.650 V at -5,000 mA): 10 mΩ.
  m_grid->SetDcirMarks({{0, 0, 0}, {0, 0, 0, 2}});
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  ASSERT_TRUE(PassEnds(*m_dialog));
  EXPECT_TRUE(m_dialog->isVisible());
  ASSERT_EQ(m_dialog->List()->GetItemCount(), 2);
  EXPECT_EQ(Cell(0, 1), L"1");
  EXPECT_EQ(Cell(1, 0), L"1");
  EXPECT_EQ(Cell(1, 1), L"4");
  EXPECT_EQ(Cell(1, 4), L"3.65000");
  EXPECT_EQ(Cell(1, 5), L"-5000.0000");
  EXPECT_EQ(Cell(1, 6), L"10.00");
  EXPECT_EQ(Cell(0, 6), L"");
  EXPECT_EQ(m_dialog->MaxLabel()->text().toStdWString(), L"最大阻值=10.00 (mΩ)");
  EXPECT_EQ(m_dialog->OffsetLabel()->text().toStdWString(), L"偏差=0.00 (mΩ)");
  EXPECT_EQ(m_dialog->Plot()->Curve()->GetScreenPoints().size(), 1u);
  // A step DCIR over the single displayed step adds nothing: the marks go, the rows stay.
  m_dialog->OnStepDcir();
  ASSERT_TRUE(PassEnds(*m_dialog));
  EXPECT_TRUE(m_grid->DcirMarks().empty());
  EXPECT_EQ(m_dialog->Rows().size(), 2u);
}

// Every text of a DCIR list whole and every column on screen without scrolling.
void ExpectListWhole(const CListCtrlExStyle& list, const std::string& what)
{
  SCOPED_TRACE(what);
  const QFontMetrics headerFont(list.header()->font());
  const QFontMetrics cellFont(list.font());
  int total = 0;
  for (int c = 0; c < list.GetColumnCount(); ++c) {
    const int width = list.columnWidth(c);
    total += width;
    const QString title = QString::fromStdWString(list.GetColumnTitle(c));
    EXPECT_GT(width, headerFont.horizontalAdvance(title)) << title.toStdString();
    for (int r = 0; r < list.GetItemCount(); ++r) {
      const QString text = QString::fromStdWString(list.GetItemText(r, c));
      EXPECT_GT(width, cellFont.horizontalAdvance(text)) << text.toStdString();
    }
  }
  EXPECT_LE(total, list.viewport()->width());
}

// The resistance column is on screen beside the others, and a pair without a current step reads
// "ΔI=0；dcr=∞" whole, in both languages; DCIR-P's power column as well.
TEST_F(DcirWindow, ListTextsAreWholeAndTheResultColumnsOnScreenInBothLanguages)
{
  // Records 1 and 2, both at rest: no current step, no resistance.
  m_grid->SetDcirMarks({{0, 0, 0}, {0, 0, 0, 0}});
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  ASSERT_TRUE(PassEnds(*m_dialog));
  ASSERT_EQ(m_dialog->List()->GetItemCount(), 2);
  EXPECT_EQ(Cell(1, 6), L"ΔI=0；dcr=∞");
  ASSERT_NE(m_dialogP, nullptr);
  m_grid->OnCommand(gridview::Id(gridview::GridCommand::kDcirP));
  ui::ProcessEvents(20);
  m_dialogP->OnPulseDcir();
  for (int language : {0, 1}) {
    gridview::SharedGridState().language = language;
    MultiLang::MultiLangMng::Instance().SetCurLangType(language);  // the step-type names
    m_dialog->OnDataChanged();
    m_dialogP->OnDataChanged();
    ui::ProcessEvents(50);
    const std::string suffix = language == 0 ? "_zh" : "_en";
    ExpectListWhole(*m_dialog->List(), "DCIR" + suffix);
    ExpectListWhole(*m_dialogP->List(), "DCIR-P" + suffix);
    ui::SaveScreenshot(ui::Grab(*m_dialog), "dcir_window_whole" + suffix);
    ui::SaveScreenshot(ui::Grab(*m_dialogP), "dcirp_window_whole" + suffix);
  }
  gridview::SharedGridState().language = 0;
  MultiLang::MultiLangMng::Instance().SetCurLangType(0);
}

TEST_F(DcirWindow, PulseDcirListsThePairsMarksTheirRecordsAndDeletesOnePair)
{
  ShowPulseRows();
  ASSERT_EQ(m_dialog->List()->GetItemCount(), 6);
  const wchar_t* const mOhm[] = {L"10.00", L"12.00", L"12.00"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Cell(2 * k + 1, 6), mOhm[k]) << k;
    EXPECT_EQ(Cell(2 * k + 1, 0), std::to_wstring(k + 1));
    EXPECT_EQ(Cell(2 * k + 1, 2), L"1 脉冲工步");
  }
  const std::vector<FoldPath> marks{{0, 0, 0, 1}, {0, 0, 0, 4}, {0, 0, 0, 5},
                                    {0, 0, 0, 7}, {0, 0, 0, 8}, {0, 0, 0, 11}};
  EXPECT_EQ(m_grid->DcirMarks(), marks);
  EXPECT_EQ(m_dialog->MaxLabel()->text().toStdWString(), L"最大阻值=12.00 (mΩ)");
  EXPECT_EQ(m_dialog->MinLabel()->text().toStdWString(), L"最小阻值=10.00 (mΩ)");
  EXPECT_EQ(m_dialog->OffsetLabel()->text().toStdWString(), L"偏差=2.00 (mΩ)");

  // The copy of the first pair: titles, then the two rows, TAB between cells, CR LF after lines.
  m_dialog->SelectItems({0, 1});
  m_dialog->OnCopy();
  EXPECT_EQ(platform::GetClipboardText(),
            L"序号\t记录序号\t工步序号\t时间" + m_units.GetUnitText(1) +
                L"\t电压(V)\t电流(mA)\tDCIR(mΩ)\t\r\n \t3\t1 脉冲工步\t" + Time(2) +
                L"\t3.65000\t-5000.0000\t\r\n1\t7\t1 脉冲工步\t" + Time(6) +
                L"\t3.70000\t0.0000\t10.00\t\r\n");

  // A double-click on the second pair highlights its point; a screenshot to look at.
  m_dialog->OnDblClkList(2);
  EXPECT_EQ(m_dialog->Highlight(), 1);
  m_dialog->resize(1000, 520);
  ui::ProcessEvents(50);
  const QImage shot = ui::Grab(*m_dialog);
  ui::SaveScreenshot(shot, "dcir_pulse_window");
  const QPoint panel = m_dialog->Plot()->Panel().mapTo(m_dialog, QPoint(0, 0));
  EXPECT_GT(ui::CountColor(shot,
                           {panel.x(), panel.y(), panel.x() + m_dialog->Plot()->Panel().width(),
                            panel.y() + m_dialog->Plot()->Panel().height()},
                           RGB(255, 0, 0)),
            10);

  // A wheel notch over the panel zooms the X ruler in about the pointer; the language follows
  // the grid's data-changed message.
  CDcrPlotArea& plot = *m_dialog->Plot();
  const double span = plot.XRuler().GetMax() - plot.XRuler().GetMin();
  const QPoint centre = plot.Panel().geometry().center();
  ui::Wheel(plot, {centre.x(), centre.y()}, 120);
  EXPECT_NEAR(plot.XRuler().GetMax() - plot.XRuler().GetMin(), span * 0.9, span * 1e-6);
  gridview::SharedGridState().language = 1;
  m_grid->OnPaneMessage(gridview::Id(gridview::GridMessage::kDataChanged), 0, 0);
  EXPECT_EQ(m_dialog->MaxLabel()->text().toStdWString(), L"Max Resistance=12.00 (mΩ)");
  EXPECT_EQ(m_dialog->Button(CDlgDcr3::kIdStepDcir)->text().toStdWString(), L"Step DCIR");
  gridview::SharedGridState().language = 0;
  m_dialog->OnDataChanged();

  // Deleting the second pair removes exactly its two marks.
  Answers answers;
  m_dialog->SelectItems({3});
  m_dialog->OnDeleteSelected();
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0], L"是否确定删除所选项?");
  EXPECT_EQ(m_dialog->List()->GetItemCount(), 4);
  EXPECT_EQ(m_grid->DcirMarks(),
            (std::vector<FoldPath>{{0, 0, 0, 1}, {0, 0, 0, 5}, {0, 0, 0, 7}, {0, 0, 0, 11}}));
  EXPECT_EQ(Cell(3, 6), L"12.00");
  m_dialog->OnDeleteAll();
  EXPECT_TRUE(m_grid->DcirMarks().empty());
  EXPECT_EQ(m_dialog->List()->GetItemCount(), 0);
}

TEST_F(DcirWindow, DisabledRowButtonsSayWhyUntilRowsAreThereAndChosen)
{
  ShowPulseRows();
  ASSERT_GT(m_dialog->List()->GetItemCount(), 0);
  struct Case {
    int language;
    bool emptied;  // every row deleted first
    std::vector<int> chosen;
    const wchar_t* deleteTip;
    const wchar_t* copyTip;
    const wchar_t* deleteAllTip;
  };
  for (const Case& c :
       {Case{0, false, {}, L"先在列表中选中要删除的行", L"先在列表中选中要复制的行", L""},
        Case{1,
             false,
             {},
             L"Select the rows to delete in the list",
             L"Select the rows to copy in the list",
             L""},
        Case{0, false, {0}, L"", L"", L""},
        Case{0,
             true,
             {},
             L"先在列表中选中要删除的行",
             L"先在列表中选中要复制的行",
             L"列表中没有可删除的行"},
        Case{1,
             true,
             {},
             L"Select the rows to delete in the list",
             L"Select the rows to copy in the list",
             L"The list has no rows to delete"}}) {
    gridview::SharedGridState().language = c.language;
    if (c.emptied && m_dialog->List()->GetItemCount() > 0) {
      Answers answers;
      m_dialog->OnDeleteAll();
    }
    m_dialog->OnDataChanged();
    m_dialog->SelectItems(c.chosen);
    SCOPED_TRACE(testing::Message() << "language " << c.language << (c.emptied ? ", emptied" : ""));
    const QPushButton* remove = m_dialog->Button(CDlgDcr3::kIdDelete);
    const QPushButton* copy = m_dialog->Button(CDlgDcr3::kIdCopy);
    const QPushButton* removeAll = m_dialog->Button(CDlgDcr3::kIdDeleteAll);
    EXPECT_EQ(remove->isEnabled(), !c.chosen.empty());
    EXPECT_EQ(copy->isEnabled(), !c.chosen.empty());
    EXPECT_EQ(removeAll->isEnabled(), !c.emptied);
    EXPECT_EQ(remove->toolTip().toStdWString(), c.deleteTip);
    EXPECT_EQ(copy->toolTip().toStdWString(), c.copyTip);
    EXPECT_EQ(removeAll->toolTip().toStdWString(), c.deleteAllTip);
  }
  gridview::SharedGridState().language = 0;
}

// The list menu's column copy waits for a column: right-clicked in, or its heading clicked. Until
// then it is disabled and says why.
TEST_F(DcirWindow, ColumnCopyItemSaysWhyItIsDisabledUntilAColumnIsChosen)
{
  ShowPulseRows();
  struct Case {
    int language;
    int chosenColumn;  // -1: none yet
    bool enabled;
    const wchar_t* tip;
  };
  constexpr int kPastTheColumns = 100000;  // a right-click beside every column
  for (const Case& c :
       {Case{0, -1, false, L"先在要复制的列上点击右键或点击其列头"},
        Case{1, -1, false, L"Right-click in the column to copy, or click its heading"},
        Case{1, 2, true, L""}}) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << ", column " << c.chosenColumn);
    gridview::SharedGridState().language = c.language;
    m_dialog->SetChosenColumn(c.chosenColumn);
    bool shown = false;
    bool enabled = !c.enabled;
    std::wstring tip = L"?";
    const platform::ModalResponder previous =
        platform::SetModalResponder([&](const platform::ModalRequest& r) {
          if (r.kind == platform::ModalKind::kMenu) {
            shown = true;
            enabled = r.menu->IsEnabled(CDlgDcr3::kIdCopyColumn);
            tip = r.menu->GetItemTip(CDlgDcr3::kIdCopyColumn);
          }
          return platform::ModalAnswer{0, {}};
        });
    Q_EMIT m_dialog->List()->customContextMenuRequested(QPoint(kPastTheColumns, 5));
    ui::ProcessEvents(20);
    platform::SetModalResponder(previous);
    ASSERT_TRUE(shown);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(tip, c.tip);
  }
  gridview::SharedGridState().language = 0;
}

TEST_F(DcirWindow, RulersLabelTestTimeAndResistanceInTheListsUnit)
{
  // Records 0 and 3: one point, 10 mΩ.
  m_grid->SetDcirMarks({{0, 0, 0}, {0, 0, 0, 2}});
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  ASSERT_TRUE(PassEnds(*m_dialog));
  CDcrPlotArea& plot = *m_dialog->Plot();
  // The X ruler writes hours of test time in the unit scheme's time type.
  std::wstring label;
  std::wstring hours;
  plot.XRuler().GetFormatter()->Format(label, 1.5, plot.XRuler());
  FormatTimeByType(hours, m_units.m_nTimeType, 5400000000ULL, 0);
  EXPECT_EQ(label, hours);
  // The resistance ruler reads in ohms once the list does.
  m_units.m_nUnitO = 1;
  m_dialog->OnDataChanged();
  EXPECT_EQ(m_dialog->MaxLabel()->text().toStdWString(), L"最大阻值=0.01000 (Ω)");
  const double step = plot.YRuler().GetTickStep();
  EXPECT_EQ(plot.YRuler().LabelOf(10.0), FormatFloatLabel(0.01, FloatLabelKey(step, 0.001)));
  EXPECT_NE(plot.YRuler().LabelOf(10.0), FormatFloatLabel(10.0, FloatLabelKey(step, 1.0)));
}

TEST_F(DcirWindow, TimeLabelsKeepApartAtSpansOfSeconds)
{
  // The three pairs of the pulse file lie at 0.6, 0.9 and 1.2 s.
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  m_dialog->OnPulseDcir();
  m_dialog->resize(1000, 520);
  ui::ProcessEvents(50);
  CDcrPlotArea& plot = *m_dialog->Plot();
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl& x = plot.XRuler();
  const QFontMetrics metrics(platform::ToQFont(x.GetLabelFont()));
  const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::LabelExtent extent = [&](const std::wstring& text) {
    return metrics.horizontalAdvance(QString::fromStdWString(text));
  };
  struct Span {
    double from, to;  // seconds
    const char* screenshot;
  } spans[] = {{0.5, 1.5, "dcir_window_one_second_span"},
               {0.55, 1.25, nullptr},
               {-0.0126, 0.9874, "dcir_window_span_from_below_zero"},
               {0.0, 2.0, nullptr},
               {0.0, 10.0, nullptr},
               {0.0, 60.0, nullptr}};
  // h:m:s:ms, then hours, whose labels take the decimals of the tick step.
  for (int32_t timeType : {0, 2}) {
    m_units.m_nTimeType = timeType;
    for (const Span& s : spans) {
      SCOPED_TRACE(testing::Message()
                   << "time type " << timeType << ", " << s.from << " to " << s.to << " s");
      x.SetRange(s.from / 3600.0, s.to / 3600.0);
      plot.Curve()->RebuildScreenPoints();
      plot.Panel().Invalidate();
      const QImage shot = ui::Grab(*m_dialog);
      if (s.screenshot != nullptr)
        ui::SaveScreenshot(shot, std::string(s.screenshot) + (timeType == 2 ? "_hours" : ""));
      EXPECT_GE(graphtest::LeastRoomBetweenLabels(x, extent), x.kLabelGap);
      // Every label shown is a time of the unit scheme's type, the zero tick "0", and no two
      // neighbours read alike.
      const std::vector<std::wstring> labels = x.GetMajorLabels();
      const std::vector<double> values = x.GetMajorValues();
      std::vector<std::wstring> shown;
      for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].empty())
          continue;
        shown.push_back(labels[i]);
        std::wstring told = L"0";
        if (std::fabs(values[i]) < x.GetTickStep() / 2)
          ;  // the zero tick
        else if (timeType == 0)
          FormatTimeByType(told, timeType, HoursToMicroseconds(values[i]), 0);
        else
          x.GetFormatter()->Format(told, values[i], x);
        EXPECT_EQ(labels[i], told) << values[i];
      }
      EXPECT_GE(shown.size(), 2u);
      EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
    }
  }
  m_units.m_nTimeType = 0;
}

// Deleting every row leaves no curve behind (nor its points to zoom into), and a new computation
// draws its own.
TEST_F(DcirWindow, DeletingEveryRowClearsTheCurveAndANewComputationDrawsIt)
{
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  m_dialog->OnPulseDcir();
  ui::ProcessEvents(20);
  ASSERT_GT(m_dialog->List()->GetItemCount(), 0);
  m_dialog->resize(1000, 520);
  ui::ProcessEvents(50);
  CDcrPlotArea& plot = *m_dialog->Plot();
  const NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase& curve = *plot.Curve();
  const auto curvePixels = [&] {
    const QImage shot = ui::Grab(plot.Panel());
    return ui::CountColor(shot, {0, 0, shot.width(), shot.height()}, curve.GetColour());
  };
  ASSERT_FALSE(curve.GetScreenPoints().empty());
  ASSERT_GT(curvePixels(), 0);
  Answers answers;
  m_dialog->OnDeleteAll();
  ASSERT_EQ(m_dialog->List()->GetItemCount(), 0);
  EXPECT_TRUE(curve.GetScreenPoints().empty());
  EXPECT_TRUE(curve.GetDisplayPoints().empty());
  EXPECT_FALSE(curve.HasLoadedPoints());
  EXPECT_EQ(curvePixels(), 0);
  const QPoint centre = plot.Panel().geometry().center();
  ui::Wheel(plot, {centre.x(), centre.y()}, 120);
  EXPECT_TRUE(curve.GetScreenPoints().empty()) << "a zoom brings back nothing";
  m_dialog->OnPulseDcir();
  ui::ProcessEvents(20);
  EXPECT_FALSE(curve.GetScreenPoints().empty());
  EXPECT_GT(curvePixels(), 0);
}

TEST_F(DcirWindow, PulseDcirPShowsResistanceAndPowerOnTheirAxes)
{
  ASSERT_NE(m_dialogP, nullptr);
  m_grid->OnCommand(gridview::Id(gridview::GridCommand::kDcirP));
  ui::ProcessEvents(20);
  EXPECT_TRUE(m_dialogP->isVisible());
  // Side 1 the last record of a section, side 2 the first of the next (read one record on).
  m_dialogP->OnPulseDcir();
  ui::ProcessEvents(20);
  ASSERT_EQ(m_dialogP->List()->GetItemCount(), 6);
  const wchar_t* const mOhm[] = {L"10.00", L"12.00", L"12.00"};
  const wchar_t* const watts[] = {L"18.250000", L"0.000000",  L"0.000000",
                                  L"18.800000", L"18.800000", L"0.000000"};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(m_dialogP->List()->GetItemText(k, 7), watts[k]) << k;
    if (k % 2 == 1) {
      EXPECT_EQ(m_dialogP->List()->GetItemText(k, 6), mOhm[k / 2]) << k;
    }
  }
  EXPECT_EQ(m_dialogP->MaxLabel()->text().toStdWString(), L"最大阻值=12.00(mΩ)");
  CDcrPlotArea& plot = *m_dialogP->Plot();
  ASSERT_NE(plot.PowerCurve(), nullptr);
  EXPECT_EQ(plot.Curve()->GetScreenPoints().size(), 3u);
  EXPECT_EQ(plot.PowerCurve()->GetScreenPoints().size(), 3u);  // the rows above 0 W
  EXPECT_GE(plot.PowerRuler().GetMax(), 18.8);

  // A double click on the resistance ruler opens the range dialog: 5 to 15 mΩ; then a refused
  // text leaves it so.
  m_range = {L"5", L"15."};
  const QPoint onRuler = plot.YRuler().rect().center();
  ui::MouseClick(plot.YRuler(), {onRuler.x(), onRuler.y()});
  ui::MouseClick(plot.YRuler(), {onRuler.x(), onRuler.y()});
  ui::ProcessEvents(20);
  EXPECT_DOUBLE_EQ(plot.YRuler().GetMin(), 5.0);
  EXPECT_DOUBLE_EQ(plot.YRuler().GetMax(), 15.0);
  {
    Answers answers;
    m_range = {L".5", L"15"};
    m_dialogP->OnSetRange(&plot.YRuler());
    m_range = {L"20", L"20"};
    m_dialogP->OnSetRange(&plot.PowerRuler());
    EXPECT_EQ(answers.asked, (std::vector<std::wstring>{L"输入有误！", L"结束值必须大于开始值！"}));
    EXPECT_DOUBLE_EQ(plot.YRuler().GetMin(), 5.0);
  }
  m_range = {L"0", L"40"};
  m_dialogP->OnSetRange(&plot.PowerRuler());
  EXPECT_DOUBLE_EQ(plot.PowerRuler().GetMax(), 40.0);

  // The grid command redisplays without recomputing; a screenshot to look at.
  m_grid->OnCommand(gridview::Id(gridview::GridCommand::kDcirP));
  m_dialogP->resize(1100, 520);
  ui::ProcessEvents(50);
  EXPECT_EQ(m_dialogP->List()->GetItemCount(), 6);
  const QImage shot = ui::Grab(*m_dialogP);
  ui::SaveScreenshot(shot, "dcirp_pulse_window");
  const QPoint panel = plot.Panel().mapTo(m_dialogP, QPoint(0, 0));
  const platform::Rect panelRect{panel.x(), panel.y(), panel.x() + plot.Panel().width(),
                                 panel.y() + plot.Panel().height()};
  // Each curve in its own colour: the power curve's of a fresh profile is not the resistance
  // curve's black.
  EXPECT_EQ(plot.Curve()->GetColour(), COLORREF{0});
  EXPECT_EQ(plot.PowerCurve()->GetColour(), kPowerDefault);
  EXPECT_GT(ui::CountColor(shot, panelRect, kPowerDefault), 10);
  EXPECT_GT(ui::CountColor(shot, panelRect, COLORREF{0}), 10);
  m_dialogP->SetPowerColour(RGB(0, 128, 0));
  EXPECT_EQ(m_profile.GetInt(L"KetrinParameter\\DCR\\Curve2", L"color", 0), int{RGB(0, 128, 0)});
  EXPECT_EQ(plot.PowerCurve()->GetColour(), COLORREF{RGB(0, 128, 0)});
  m_dialogP->OnCurveKind(1);
  EXPECT_EQ(plot.PowerCurve()->GetStyle(), plot.Curve()->GetStyle());

  // A copied row ends with its power; the message follows a copy that worked.
  {
    Answers answers;
    m_dialogP->SelectItems({0, 1});
    m_dialogP->OnCopy();
    const std::wstring copied = platform::GetClipboardText();
    EXPECT_EQ(copied.substr(copied.size() - 14), L"\t10.00\t0.00\t\r\n") << copied;
    EXPECT_NE(copied.find(L"\t\t18.25\t\r\n"), std::wstring::npos) << copied;
    EXPECT_EQ(answers.asked, std::vector<std::wstring>{L"数据复制完毕！"});
  }
  // The list's menu holds the one item "复制", which copies the chosen rows.
  {
    std::vector<std::wstring> items;
    int messages = 0;
    const platform::ModalResponder previous =
        platform::SetModalResponder([&](const platform::ModalRequest& r) {
          if (r.kind != platform::ModalKind::kMenu) {
            ++messages;
            return platform::ModalAnswer{platform::kIdOk, {}};
          }
          for (int k = 0; k < r.menu->GetItemCount(); ++k)
            items.push_back(r.menu->GetItemText(k));
          return platform::ModalAnswer{static_cast<int>(CDlgDcr3::kIdCopyRows), {}};
        });
    Q_EMIT m_dialogP->List()->customContextMenuRequested(QPoint(5, 5));
    ui::ProcessEvents(20);
    platform::SetModalResponder(previous);
    EXPECT_EQ(items, std::vector<std::wstring>{L"复制"});
    EXPECT_EQ(messages, 1);
  }

  // Power off: every power 0 and its curve hidden; resistance off: every resistance 0.
  m_beforeOk = [](CDlgDcrPPulse& d) { d.Choices()->ComputeP()->setChecked(false); };
  m_dialogP->OnPulseDcir();
  EXPECT_EQ(m_dialogP->List()->GetItemText(0, 7), L"0.000000");
  EXPECT_FALSE(plot.PowerCurve()->IsVisible());
  EXPECT_TRUE(plot.Curve()->IsVisible());
  m_beforeOk = [](CDlgDcrPPulse& d) { d.Choices()->ComputeDcir()->setChecked(false); };
  m_dialogP->OnPulseDcir();
  EXPECT_TRUE(m_dialogP->ComputeP());
  EXPECT_EQ(m_dialogP->List()->GetItemText(1, 6), L"0.00");
  EXPECT_FALSE(plot.Curve()->IsVisible());

  // A failed check keeps the dialog open and the rows as they were.
  Answers answers;
  m_beforeOk = [](CDlgDcrPPulse& d) { d.Choices()->First(0)->setChecked(true); };
  m_dialogP->OnPulseDcir();
  EXPECT_EQ(answers.asked, std::vector<std::wstring>{L"V1&I1输入值的个数超过1个"});
  EXPECT_EQ(m_dialogP->List()->GetItemCount(), 6);
}

TEST_F(DcirWindow, RangeTypedPastWhatAnAxisCanShowIsAnInputError)
{
  ASSERT_NE(m_dialogP, nullptr);
  m_grid->OnCommand(gridview::Id(gridview::GridCommand::kDcirP));
  ui::ProcessEvents(20);
  CDcrPlotArea& plot = *m_dialogP->Plot();
  m_range = {L"5", L"15"};
  m_dialogP->OnSetRange(&plot.YRuler());
  m_dialogP->OnSetRange(&plot.PowerRuler());
  ASSERT_DOUBLE_EQ(plot.YRuler().GetMax(), 15.0);
  ASSERT_DOUBLE_EQ(plot.PowerRuler().GetMax(), 15.0);
  // The axes hold at most 1e10 (mΩ on the resistance axis); digits past a double's range read
  // as infinity.
  const std::wstring pastDouble = L"1" + std::wstring(400, L'0');
  struct Case {
    bool power;
    std::wstring start, end;
  } const cases[] = {
      {false, L"0", L"100000000000"},  // 1e11 mΩ
      {false, L"-20000000000", L"5"}, {false, L"0", pastDouble},
      {true, L"0", L"20000000000"},   {true, L"-" + pastDouble, L"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.power ? "power " : "resistance ") << c.start.size()
                                    << " to " << c.end.size() << " characters");
    NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl& ruler = c.power ? plot.PowerRuler() : plot.YRuler();
    Answers answers;
    m_range = {c.start, c.end};
    m_dialogP->OnSetRange(&ruler);
    EXPECT_EQ(answers.asked, (std::vector<std::wstring>{L"输入有误！"}));
    EXPECT_DOUBLE_EQ(ruler.GetMin(), 5.0);
    EXPECT_DOUBLE_EQ(ruler.GetMax(), 15.0);
  }
}

TEST_F(DcirWindow, ChoiceListEditsKeepTheirSlots)
{
  CDlgDcrPPulse dialog(nullptr, {});
  CDcrMultiChoiceBox& box = *dialog.Choices();
  box.Count(0)->setCurrentIndex(1);
  EXPECT_EQ(box.NthEdit(0)->text(), QString(" , "));
  EXPECT_EQ(box.MsEdit(0)->text(), QString(" , "));
  CDcrSlotEdit& edit = *box.NthEdit(0);
  edit.setEnabled(true);
  edit.setCursorPosition(2);
  ui::KeyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QString(" , "));
  EXPECT_EQ(edit.cursorPosition(), 1);
  ui::KeyClick(edit, Qt::Key_A, Qt::NoModifier, "a");  // letters are not typed
  ui::KeyClick(edit, Qt::Key_7, Qt::NoModifier, "7");
  EXPECT_EQ(edit.text(), QString(" 7, "));
  ui::KeyClick(edit, Qt::Key_Return);
  EXPECT_EQ(edit.cursorPosition(), 3);
  edit.selectAll();
  ui::KeyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit.text(), QString(","));
  // One of the two options stays checked.
  box.ComputeDcir()->setChecked(false);
  EXPECT_TRUE(box.ComputeP()->isChecked());
  box.ComputeP()->setChecked(false);
  EXPECT_TRUE(box.ComputeDcir()->isChecked());
}

TEST_F(DcirWindow, StepDcirPDialogKeepsItsChoicesInTheParameterFile)
{
  const std::string file = m_dir.Path() + "param1.xml";
  const dcir::DcirProfile profile{m_param.get(), &m_profile};
  std::vector<dcir::CodePair> pairs;
  std::vector<QString> lines;
  {
    CDlgDcrPstep dialog(nullptr, profile, 0, file);
    dialog.ShowModeless();
    CDcrMultiChoiceBox& box = *dialog.Choices();
    box.Count(0)->setCurrentIndex(2);
    box.First(0)->setChecked(true);
    box.Last(0)->setChecked(false);
    box.UseNth(0)->setChecked(true);
    box.NthEdit(0)->SetOwnText(L" 2 , 5 ");
    box.MsEdit(1)->SetOwnText(L" 7 , 9 ");  // unchecked: saved as its commas
    box.ComputeP()->setChecked(false);
    dialog.TypePairsRadio()->setChecked(true);
    dialog.Pairs()->Earlier()->setCurrentIndex(3);
    dialog.Pairs()->Later()->setCurrentIndex(1);
    dialog.Pairs()->OnAddPair();
    dialog.OnOK();
    ASSERT_EQ(dialog.GetResult(), platform::kIdOk);
    EXPECT_EQ(dialog.m_StepMode, 3);
    EXPECT_EQ(dialog.m_Choices.side1.nth, (std::vector<int32_t>{2, 5}));
    pairs = dialog.m_StepTypePairs;
    for (int k = 0; k < dialog.Pairs()->List()->count(); ++k)
      lines.push_back(dialog.Pairs()->List()->item(k)->text());
  }
  ASSERT_EQ(pairs.size(), 3u);
  CDlgDcrPstep again(nullptr, profile, 0, file);
  again.ShowModeless();
  CDcrMultiChoiceBox& box = *again.Choices();
  EXPECT_EQ(box.Count(0)->currentIndex(), 2);
  EXPECT_TRUE(box.First(0)->isChecked());
  EXPECT_FALSE(box.Last(0)->isChecked());
  EXPECT_TRUE(box.UseNth(0)->isChecked());
  EXPECT_TRUE(box.NthEdit(0)->isEnabled());
  EXPECT_EQ(box.NthEdit(0)->text(), QString(" 2 , 5 "));
  EXPECT_EQ(box.MsEdit(1)->text(), QString(","));
  EXPECT_FALSE(box.ComputeP()->isChecked());
  EXPECT_TRUE(again.TypePairsRadio()->isChecked());
  EXPECT_EQ(again.Pairs()->Earlier()->currentIndex(), 3);
  EXPECT_EQ(again.Pairs()->Later()->currentIndex(), 1);
  EXPECT_EQ(again.Pairs()->Pairs(), pairs);
  ASSERT_EQ(again.Pairs()->List()->count(), static_cast<int>(lines.size()));
  for (size_t k = 0; k < lines.size(); ++k)
    EXPECT_EQ(again.Pairs()->List()->item(static_cast<int>(k))->text(), lines[k]);

  // A file of another version is refused with its message.
  std::ofstream(file, std::ios::trunc)
      << "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<ListInfo />\n"
         "<Version><choice001 value=\"2\" /></Version>\n";
  Answers answers;
  CDlgDcrPstep refused(nullptr, profile, 0, file);
  refused.ShowModeless();
  EXPECT_EQ(answers.asked, std::vector<std::wstring>{L"非工步配置文件!"});
  EXPECT_EQ(refused.Choices()->Count(0)->currentIndex(), 0);
}

TEST_F(DcirWindow, StepDcirPCombinationsOutliveALanguageSwitch)
{
  // The file names the step types in the language shown when it was written; a dialog opened
  // after a switch to the other one keeps its combinations, named in the language now shown.
  const std::string file = m_dir.Path() + "param1.xml";
  const dcir::DcirProfile profile{m_param.get(), &m_profile};
  std::vector<dcir::CodePair> pairs;
  for (int language : {0, 1, 0}) {
    MultiLang::MultiLangMng::Instance().SetCurLangType(language);
    CDlgDcrPstep dialog(nullptr, profile, language, file);
    dialog.ShowModeless();
    if (pairs.empty()) {
      dialog.TypePairsRadio()->setChecked(true);
      dialog.Pairs()->Earlier()->setCurrentIndex(3);
      dialog.Pairs()->Later()->setCurrentIndex(1);
      dialog.Pairs()->OnAddPair();
      pairs = dialog.Pairs()->Pairs();
      ASSERT_FALSE(pairs.empty());
    }
    EXPECT_EQ(dialog.Pairs()->Pairs(), pairs) << language;
    const QListWidget* list = dialog.Pairs()->List();
    ASSERT_EQ(list->count(), static_cast<int>(pairs.size())) << language;
    EXPECT_EQ(list->item(list->count() - 1)->text().toStdWString(),
              language == 0 ? L"搁置 -->恒流放电" : L"Rest -->CC_DChg");
    dialog.OnOK();
  }
  MultiLang::MultiLangMng::Instance().SetCurLangType(0);
}

TEST_F(DcirWindow, PulseDcirPDialogSavesAndLoadsItsChoices)
{
  const std::string file = m_dir.Path() + "choices.xml";
  std::vector<platform::ModalRequest> asked;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& r) {
        asked.push_back(r);
        return platform::ModalAnswer{platform::kIdOk, {platform::Utf8ToWide(file)}};
      });
  const DcirDocument doc{&m_cache, m_stats.get(), m_info.get(), {m_param.get(), &m_profile}, 0};
  {
    CDlgDcrPPulse dialog(nullptr, doc);
    dialog.ShowModeless();
    CDcrMultiChoiceBox& box = *dialog.Choices();
    box.Count(1)->setCurrentIndex(1);
    box.UseMs(1)->setChecked(true);
    box.MsEdit(1)->SetOwnText(L" 20, ");
    box.First(1)->setChecked(false);
    box.Last(1)->setChecked(true);
    box.OnSaveSettingFile();
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, platform::ModalKind::kSaveFile);
  EXPECT_EQ(asked[1].text, L"保存完毕");
  // The step dialog reads the pulse dialog's file and keeps what the file lacks.
  CDlgDcrPstep step(nullptr, doc.profile, 0, m_dir.Path() + "none.xml");
  step.ShowModeless();
  step.TypePairsRadio()->setChecked(true);
  step.Choices()->OnLoadSettingFile();
  EXPECT_EQ(asked.back().text, L"读取完毕");
  EXPECT_EQ(step.Choices()->Count(1)->currentIndex(), 1);
  EXPECT_EQ(step.Choices()->MsEdit(1)->text(), QString(" 20, "));
  EXPECT_TRUE(step.Choices()->UseMs(1)->isChecked());
  EXPECT_FALSE(step.Choices()->First(1)->isChecked());
  EXPECT_TRUE(step.TypePairsRadio()->isChecked());
  dcir::MultiChoices checked;
  EXPECT_EQ(step.Choices()->Check(checked), L"");
  EXPECT_EQ(checked.side2.ms, std::vector<int32_t>{20});
  // A file that cannot be written says so, and why.
  CDlgDcrPPulse again(nullptr, doc);
  again.ShowModeless();
  const std::string folder = file + ".d";
  ASSERT_TRUE(platform::CreateDirs(folder + "/"));
  platform::SetModalResponder([&](const platform::ModalRequest& r) {
    asked.push_back(r);
    return platform::ModalAnswer{platform::kIdOk, {platform::Utf8ToWide(folder)}};
  });
  again.Choices()->OnSaveSettingFile();
  EXPECT_EQ(asked.back().text, L"保存失败\r\n已有同名的文件夹");
  // A picked file that is no XML, one cut short, or one refused unread (nested deep enough to
  // exhaust the parser, larger than any parameter file) is no parameter file: the user is told,
  // and why.
  std::string deep = "<ListInfo/><SelectCom>";
  for (int i = 0; i < 100000; ++i)
    deep += "<a>";
  const std::string head = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<ListInfo />\n";
  const struct {
    std::string bytes;
    std::wstring message;
  } refused[] = {
      {"not xml", L"非工步配置文件!\r\n不是有效的 XML"},
      {head + "<SelectCom Count=\"4\">\n    <value001 val", L"非工步配置文件!\r\n不是有效的 XML"},
      {deep, L"非工步配置文件!\r\n元素嵌套过深"},
      {head + std::string(dcir::kMaxParamFileBytes, ' '), L"非工步配置文件!\r\n文件过大"},
  };
  for (const auto& c : refused) {
    const std::string picked = m_dir.Write("picked.xml", c.bytes);
    platform::SetModalResponder([&](const platform::ModalRequest& r) {
      asked.push_back(r);
      return platform::ModalAnswer{platform::kIdOk, {platform::Utf8ToWide(picked)}};
    });
    step.Choices()->OnLoadSettingFile();
    EXPECT_EQ(asked.back().text, c.message) << c.bytes.substr(0, 60);
    EXPECT_EQ(step.Choices()->Count(1)->currentIndex(), 1) << c.bytes.substr(0, 60);
  }
  platform::SetModalResponder(previous);
  // The same for the step dialog's own file, read as it opens.
  Answers answers;
  m_dir.Write("none.xml", refused[1].bytes);
  CDlgDcrPstep cut(nullptr, doc.profile, 0, m_dir.Path() + "none.xml");
  cut.ShowModeless();
  EXPECT_EQ(answers.asked, std::vector<std::wstring>{refused[1].message});
}

// A rest step of four records before the pulse step.
class DcirWindowTwoSteps : public DcirWindow {
protected:
  testsupport::PulseShape Shape() const override { return testsupport::PulseAfterRest(4); }
};

TEST_F(DcirWindowTwoSteps, StepDcirPPairsSeveralRecordsOfAStepWithOne)
{
  m_grid->OnCommand(gridview::Id(gridview::GridCommand::kDcirP));
  ASSERT_NE(m_dialogP, nullptr);
  m_dialogP->SetParamFile(m_dir.Path() + "param1.xml");
  // Side 1: first and last record of the rest step; side 2: the 4th record of the pulse step
  // (record 7: 3.650 V at -5,000 mA).
  m_beforeStep = [](CDlgDcrPstep& d) {
    CDcrMultiChoiceBox& box = *d.Choices();
    box.Count(0)->setCurrentIndex(1);
    box.First(0)->setChecked(true);
    box.First(1)->setChecked(false);
    box.UseNth(1)->setChecked(true);
    box.NthEdit(1)->SetOwnText(L"4");
  };
  m_dialogP->OnStepDcir();
  ASSERT_TRUE(PassEnds(*m_dialogP));
  ASSERT_EQ(m_dialogP->List()->GetItemCount(), 4);
  // The grid keeps its marks sorted.
  EXPECT_EQ(m_grid->DcirMarks(),
            (std::vector<FoldPath>{{0, 0, 0}, {0, 0, 1}, {0, 1, 0, 2}, {0, 1, 0, 2}}));
  const wchar_t* const records[] = {L"1", L"8", L"4", L"8"};
  const wchar_t* const watts[] = {L"0.000000", L"18.250000", L"0.000000", L"18.250000"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(m_dialogP->List()->GetItemText(k, 1), records[k]) << k;
    EXPECT_EQ(m_dialogP->List()->GetItemText(k, 7), watts[k]) << k;
  }
  EXPECT_EQ(m_dialogP->List()->GetItemText(1, 6), L"10.00");
  EXPECT_EQ(m_dialogP->List()->GetItemText(3, 6), L"10.00");
  // OK wrote the parameter file.
  EXPECT_EQ(dcir::LoadParamFile(platform::PosixFiles(), m_dir.Path() + "param1.xml").status,
            dcir::ParamLoad::Loaded);
}

// A rest of four records, a pulse step of a 5 A discharge, a pause and a 5 A charge, and a rest
// of four records: 3.700 V at rest, 3.650 V discharging, 3.760 V charging.
class DcirWindowRestPulseRest : public DcirWindow {
protected:
  testsupport::PulseShape Shape() const override
  {
    testsupport::PulseShape shape;
    shape.restBefore = 4;
    shape.currents = {-5000, -5000, -5000, 0, 0, 5000, 5000};
    shape.restAfter = 4;
    return shape;
  }
};

// Step DCIR from the first record of a step to the last record of the next: each pair is a step
// and the one after it, whatever order the grid keeps its marks in. Rest's first record (record
// 1: 3.700 V, 0 mA) to the pulse step's last (record 11: 3.760 V, 5,000 mA) is 60 mV over 5 A,
// 12 mOhm; the pulse step's first record (record 5: 3.650 V, -5,000 mA) to the last rest's last
// (record 15: 3.700 V, 0 mA) is 50 mV over 5 A, 10 mOhm.
TEST_F(DcirWindowRestPulseRest, StepDcirPairsEachStepWithTheNext)
{
  m_param->SetDcrStepFirstKind(static_cast<int>(dcir::DcrRecordKind::First), nullptr);
  m_param->SetDcrStepSecondKind(static_cast<int>(dcir::DcrRecordKind::Last), nullptr);
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  m_dialog->OnStepDcir();
  ASSERT_TRUE(PassEnds(*m_dialog));
  ASSERT_EQ(m_dialog->List()->GetItemCount(), 4);
  const wchar_t* const records[] = {L"1", L"11", L"5", L"15"};
  const wchar_t* const volts[] = {L"3.70000", L"3.76000", L"3.65000", L"3.70000"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Cell(k, 1), records[k]) << k;
    EXPECT_EQ(Cell(k, 4), volts[k]) << k;
  }
  EXPECT_EQ(Cell(1, 6), L"12.00");
  EXPECT_EQ(Cell(3, 6), L"10.00");
  // Refresh reads the same pairs again, not the marks two by two in the grid's order.
  m_dialog->CalcDcir();
  ASSERT_TRUE(PassEnds(*m_dialog));
  ASSERT_EQ(m_dialog->List()->GetItemCount(), 4);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(Cell(k, 1), records[k]) << k;
  EXPECT_EQ(Cell(1, 6), L"12.00");
  EXPECT_EQ(Cell(3, 6), L"10.00");
}

// A pulse step whose last record ends a 5 A discharge, and a rest after it: records 1-3 at rest
// (3.700 V), 4-6 discharging (3.650 V, -5,000 mA), 7 at rest, then the rest step's records 8-10.
class DcirWindowPulseEndsOnAJump : public DcirWindow {
protected:
  testsupport::PulseShape Shape() const override
  {
    testsupport::PulseShape shape;
    shape.currents = {0, 0, 0, -5000, -5000, -5000, 0};
    shape.restAfter = 3;
    return shape;
  }
};

// Side 2 at 500 ms into the discharge's section (records 6 and 7, 100 ms apart) takes the record
// after the pulse step, record 8, the rest step's first: its row names the rest step and its mark
// is that record's. 50 mV over 5 A is 10 mOhm.
TEST_F(DcirWindowPulseEndsOnAJump, PulseDcirRowOfARecordPastThePulseStepNamesItsOwnStep)
{
  dcir::PulseSettings s;
  s.first.kind = dcir::DcrRecordKind::Last;
  s.second.kind = dcir::DcrRecordKind::AtMs;
  s.second.ms = 500;
  dcir::SavePulseSettings({m_param.get(), &m_profile}, s);
  m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
  m_dialog->OnPulseDcir();
  ui::ProcessEvents(20);
  ASSERT_EQ(m_dialog->List()->GetItemCount(), 2);
  const struct {
    int row;
    int column;
    const wchar_t* text;
  } cells[] = {{0, 1, L"4"},       {0, 2, L"1 脉冲工步"}, {1, 1, L"8"},
               {1, 2, L"2 搁置"}, {1, 4, L"3.70000"},    {1, 6, L"10.00"}};
  for (const auto& c : cells)
    EXPECT_EQ(Cell(c.row, c.column), c.text) << c.row << "," << c.column;
  EXPECT_EQ(m_grid->DcirMarks(), (std::vector<FoldPath>{{0, 0, 0, 2}, {0, 1, 0}}));
}

}  // namespace
}  // namespace dcirview
