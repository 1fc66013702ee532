#include "program/curveview/graph_range_dlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <vector>

#include "language/multi_lang.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"

namespace {

namespace ui = platform::uitest;

struct Dialog {
  struct App {
    App() { ui::EnsureApplication(); }
  } app;
  GraphRangeDlg dlg;

  explicit Dialog(bool timeX, GraphRangeDlg::Range x = {1.5, 2.25},
                  GraphRangeDlg::Range y1 = {0, 4.2})
  {
    const GraphRangeDlg::Range y[4] = {y1, {-1, 1}, {0, 0}, {0, 0}};
    const bool used[4] = {true, true, false, false};
    const std::wstring titles[4] = {L"Voltage(V)", L"", L"", L""};
    dlg.SetRanges(y, x, used, titles, L"Time(h)");
    dlg.SetTimeX(timeX);
    dlg.ShowModeless();
  }
  std::wstring Text(unsigned id) const { return dlg.Edit(id)->text().toStdWString(); }
  void Type(unsigned id, const wchar_t* text)
  {
    dlg.Edit(id)->setText(QString::fromWCharArray(text));
  }
};

TEST(GraphRangeDlg, ATimeXRowShowsHoursMinutesSecondsAndSumsInSinglePrecision)
{
  Dialog d(true);
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditStart[0]), L"1");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditStart[1]), L"30");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditStart[2]), L"00");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditEnd[0]), L"2");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditEnd[1]), L"15");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditYMax[0]), L"4.20");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditYMin[1]), L"-1.00");
  EXPECT_FALSE(d.dlg.Control(GraphRangeDlg::kEditXMin)->isVisibleTo(&d.dlg));
  EXPECT_TRUE(d.dlg.Control(GraphRangeDlg::kEditStart[0])->isVisibleTo(&d.dlg));
  EXPECT_TRUE(d.dlg.Control(GraphRangeDlg::kEditYMin[1])->isEnabled());
  EXPECT_FALSE(d.dlg.Control(GraphRangeDlg::kEditYMax[2])->isEnabled());
  ui::SaveScreenshot(ui::Grab(d.dlg), "graph_range_dlg_time");

  d.Type(GraphRangeDlg::kEditStart[0], L"2");
  d.Type(GraphRangeDlg::kEditStart[1], L"15");
  d.Type(GraphRangeDlg::kEditStart[2], L"30");
  d.Type(GraphRangeDlg::kEditEnd[0], L"1");
  d.Type(GraphRangeDlg::kEditEnd[1], L"75");
  d.Type(GraphRangeDlg::kEditEnd[2], L"0");
  d.Type(GraphRangeDlg::kEditYMax[0], L"x");  // not a number: 0, passed on unchecked
  d.dlg.DispatchCommand(platform::kIdOk);
  EXPECT_EQ(d.dlg.GetResult(), platform::kIdOk);
  EXPECT_EQ(d.dlg.m_dXMin, 2.258333444595337);
  EXPECT_EQ(d.dlg.m_dXMax, 2.25);
  EXPECT_EQ(d.dlg.m_dYMax[0], 0.0);
  EXPECT_EQ(d.dlg.m_dYMin[1], -1.0);
}

TEST(GraphRangeDlg, ANegativeStartTimeShowsOneSignAndReadsBackUnchanged)
{
  const double start = -(1 + 11 / 60.0 + 8.5 / 3600.0);
  Dialog d(true, {start, 0.5});
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditStart[0]), L"-1");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditStart[1]), L"11");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditStart[2]), L"08");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditEnd[0]), L"0");
  // The minutes and seconds add to the size of a time whose hour field has the sign.
  d.Type(GraphRangeDlg::kEditStart[2], L"09");
  d.dlg.DispatchCommand(platform::kIdOk);
  EXPECT_NEAR(d.dlg.m_dXMin, -(1 + 11 / 60.0 + 9 / 3600.0), 1e-6);
  EXPECT_EQ(d.dlg.m_dXMax, 0.5);
}

// A row left as it was shown keeps the exact range it was given, though its fields show it
// rounded: OK after changing another row (or none) moves no other axis.
TEST(GraphRangeDlg, ARowLeftAsShownKeepsItsExactRange)
{
  const double start = 1 + 0.4 / 3600.0;  // 1:00:00.4
  for (const bool timeX : {true, false}) {
    SCOPED_TRACE(timeX);
    Dialog d(timeX, {start, 2.0 + 1 / 7.0}, {3.001, 3.009});
    EXPECT_EQ(d.Text(GraphRangeDlg::kEditYMin[0]), L"3.00");
    d.Type(GraphRangeDlg::kEditYMax[1], L"2.5");
    d.dlg.DispatchCommand(platform::kIdOk);
    ASSERT_EQ(d.dlg.GetResult(), platform::kIdOk);
    EXPECT_EQ(d.dlg.m_dYMin[0], 3.001);
    EXPECT_EQ(d.dlg.m_dYMax[0], 3.009);
    EXPECT_EQ(d.dlg.m_dYMin[1], -1.0);
    EXPECT_EQ(d.dlg.m_dYMax[1], 2.5);
    EXPECT_EQ(d.dlg.m_dXMin, start);
    EXPECT_EQ(d.dlg.m_dXMax, 2.0 + 1 / 7.0);
  }
  // One field of a row changed: the row is read from its fields.
  Dialog d(true, {start, 2.25});
  d.Type(GraphRangeDlg::kEditEnd[2], L"30");
  d.dlg.DispatchCommand(platform::kIdOk);
  EXPECT_NEAR(d.dlg.m_dXMin, 1.0, 1e-6);
  EXPECT_NEAR(d.dlg.m_dXMax, 2.25 + 30 / 3600.0, 1e-6);
}

// Every shown text fits its label and no two shown controls overlap, whatever the X axis, with
// the longest titles the curve window gives.
TEST(GraphRangeDlg, NoTextIsCutAndNoControlsOverlap)
{
  ui::EnsureApplication();
  struct Case {
    bool timeX;
    const wchar_t* xTitle;
  };
  for (const Case& c : {Case{true, L"时间(h:m:s:ms)"}, Case{true, L"Time(h:m:s:ms)"},
                        Case{false, L"循环序号"}, Case{false, L"Capacity(mAh)"}}) {
    {
      const bool timeX = c.timeX;
      const wchar_t* xTitle = c.xTitle;
      SCOPED_TRACE(QString::fromWCharArray(xTitle).toStdString());
      GraphRangeDlg dlg;
      const GraphRangeDlg::Range y[4] = {{0, 4.2}, {-1, 1}, {0, 0}, {0, 0}};
      const bool used[4] = {true, true, false, false};
      const std::wstring titles[4] = {L"Temperature(℃)", L"Capacity(mAh)", L"", L""};
      dlg.SetRanges(y, {1.5, 2.25}, used, titles, xTitle);
      dlg.SetTimeX(timeX);
      dlg.ShowModeless();
      std::vector<const QWidget*> shown;
      for (const QObject* child : dlg.children())
        if (const auto* w = qobject_cast<const QWidget*>(child); w && w->isVisibleTo(&dlg))
          shown.push_back(w);
      for (const QWidget* w : shown) {
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
          EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
              << label->text().toStdString();
        }
        EXPECT_TRUE(dlg.rect().contains(w->geometry())) << "inside the dialog";
        for (const QWidget* other : shown) {
          if (other != w) {
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << w->metaObject()->className() << " over " << other->metaObject()->className();
          }
        }
      }
      if (timeX && xTitle[0] == L'时')
        ui::SaveScreenshot(ui::Grab(dlg), "graph_range_dlg_time_title");
    }
  }
}

TEST(GraphRangeDlg, AnotherXAxisUsesThePlainRow)
{
  Dialog d(false);
  EXPECT_TRUE(d.dlg.Control(GraphRangeDlg::kEditXMin)->isVisibleTo(&d.dlg));
  EXPECT_FALSE(d.dlg.Control(GraphRangeDlg::kEditStart[0])->isVisibleTo(&d.dlg));
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditXMin), L"1.50");
  EXPECT_EQ(d.Text(GraphRangeDlg::kEditXMax), L"2.25");
  ui::SaveScreenshot(ui::Grab(d.dlg), "graph_range_dlg_plain");
  d.Type(GraphRangeDlg::kEditXMax, L"12.5");
  d.dlg.DispatchCommand(platform::kIdOk);
  EXPECT_EQ(d.dlg.m_dXMin, 1.5);
  EXPECT_EQ(d.dlg.m_dXMax, 12.5);
}

// A value the axis cannot take (not a finite number, or beyond the row's limit) keeps the dialog
// open with a message in the display language and the field selected, and changes no member; a
// value at the limit, or anything in a row that cannot be edited, is taken.
TEST(GraphRangeDlg, AValueTheAxisCannotTakeIsRefusedWithAMessage)
{
  std::vector<std::wstring> messages;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& r) {
        messages.push_back(r.text);
        return platform::ModalAnswer{platform::kIdOk, {}};
      });
  const MultiLang::LangType oldLang = MultiLang::MultiLangMng::Instance().GetCurLangType();
  // Y1 in mV over a ruler of 1e10 V; Y2 and X at 1e10.
  const double yLimits[4] = {1e13, 1e10, 1e10, 1e10};
  struct Case {
    bool timeX;
    unsigned field;
    const wchar_t* text;
    bool taken;
  } cases[] = {
      {false, GraphRangeDlg::kEditYMax[0], L"inf", false},
      {false, GraphRangeDlg::kEditYMin[1], L"-INFINITY", false},
      {false, GraphRangeDlg::kEditYMax[1], L"nan", false},
      {false, GraphRangeDlg::kEditYMax[1], L"1e11", false},
      {false, GraphRangeDlg::kEditYMin[1], L"-10000000000.1", false},
      {false, GraphRangeDlg::kEditXMax, L"2e10", false},
      {true, GraphRangeDlg::kEditEnd[0], L"inf", false},
      {false, GraphRangeDlg::kEditYMax[0], L"1e13", true},
      {false, GraphRangeDlg::kEditYMin[1], L"-10000000000.00", true},
      {false, GraphRangeDlg::kEditYMax[2], L"inf", true},  // Y3 cannot be edited
  };
  for (MultiLang::LangType lang : {MultiLang::kLangCh, MultiLang::kLangEn}) {
    MultiLang::MultiLangMng::Instance().SetCurLangType(lang);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.field << " " << c.text << " " << lang);
      messages.clear();
      Dialog d(c.timeX);
      d.dlg.SetLimits(yLimits, 1e10);
      d.Type(c.field, c.text);
      d.dlg.DispatchCommand(platform::kIdOk);
      EXPECT_EQ(d.dlg.IsEnded(), c.taken);
      if (c.taken) {
        EXPECT_TRUE(messages.empty());
        continue;
      }
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], lang == MultiLang::kLangEn ? L"Please enter a valid value!"
                                                        : L"请输入有效的数值!");
      EXPECT_TRUE(d.dlg.Edit(c.field)->hasSelectedText());
      EXPECT_EQ(d.dlg.m_dYMax[0], 4.2);  // the members keep the ranges shown
      EXPECT_EQ(d.dlg.m_dXMin, 1.5);
      d.dlg.EndDialog(platform::kIdCancel);
    }
  }
  MultiLang::MultiLangMng::Instance().SetCurLangType(oldLang);
  platform::SetModalResponder(previous);
}

}  // namespace
