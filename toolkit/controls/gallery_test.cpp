// A gallery of the owner-drawn controls with Chinese texts, written as a screenshot
// (screenshots/controls_gallery.png in the build folder) for a person to look at, and checked at
// a few landmarks.
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/controls/check_report_ctrl.h"
#include "toolkit/controls/hyperlink.h"
#include "toolkit/controls/list_check.h"
#include "toolkit/controls/picture_ex.h"
#include "toolkit/controls/tab_ctrl_base.h"

namespace {

using namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST;
using NS_ZEQ_WND::CHyperLink;
using NS_ZEQ_WND::CPictureEx;
using NS_ZEQ_WND::NS_ZEQ_WND_REPORT::CCheckReportCtrl;
using NS_ZEQ_WND::NS_ZEQ_WND_TAB::CTabCtrlBase;
namespace ui = platform::uitest;

// The text is read as UTF-8 because the captions contain Chinese. The label belongs to `parent`,
// which deletes it.
void Caption(QWidget* parent, int x, int y, const char* text)
{
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, 200, 16);
}

// Builds a group whose items start unchecked and enabled. States, enabled flags, texts and data
// are parallel lists, so every item must add one entry to each of them.
std::unique_ptr<CheckRadioGroup> Group(std::initializer_list<const wchar_t*> items)
{
  auto group = CheckRadioGroup::MakeEmpty();
  for (const wchar_t* item : items) {
    group->itemStates->PushBack(0);
    group->itemEnabled->PushBack(1);
    group->itemTexts.emplace_back(item);
    group->itemData.push_back(0);
  }
  return group;
}

// Lays out the controls at fixed places in one window, grabs it as an image and looks for known
// colours. The checks at the end repeat coordinates from the layout, so moving a control means
// changing them too.
TEST(ControlsGallery, AllSixControlsWithChineseTexts)
{
  ui::EnsureApplication();
  platform::Window gallery;

  Caption(&gallery, 8, 4, "列表框 CListBoxBase");
  auto* list = new CListBoxBase(&gallery);
  // The rectangle gives left, top, right and bottom edges, so this list is 160 wide and 122 high.
  list->CreateChild(&gallery, {8, 22, 168, 144}, 1);
  for (const wchar_t* t :
       {L"静置", L"恒流充电", L"恒压充电", L"恒流放电", L"搁置", L"循环", L"结束"})
    list->AddItem(t, 0, 0);
  // Row 1 is the one whose selected background is looked up in the screenshot.
  list->SelectItem(1);

  Caption(&gallery, 180, 4, "勾选列表 CListCheckBox");
  auto* checks = new CListCheckBox(&gallery);
  checks->CreateChild(&gallery, {180, 22, 360, 144}, 2);
  for (const wchar_t* t : {L"电池 A-01.cyc", L"电池 A-02.cyc", L"电池 B-01.cyc", L"损坏文件"})
    checks->AddItem(t, 0, 0);
  checks->SetCheckAndNotify(0, true);
  checks->SetCheckAndNotify(2, true);
  checks->DisableItem(3);
  checks->SelectItem(2);

  Caption(&gallery, 372, 4, "分组单选 CListCheckRadioCtrl");
  auto* groups = new CListCheckRadioCtrl;
  groups->Create({372, 22, 572, 144}, &gallery, 3, CListCheckRadioCtrl::kGroupRadio);
  auto voltage = Group({L"充电电压", L"放电电压"});
  // Open, this group takes rows 0 to 2 (its title and two items). The closed second group is then
  // row 3 and the third, which has no items, row 4; DisableRow and the last checks count on these
  // numbers.
  voltage->open = 1;
  voltage->itemStates->Set(0);
  groups->AddGroup(L"电压曲线", 1, std::move(voltage));
  groups->AddGroup(L"电流曲线", 2, Group({L"充电电流"}));
  groups->AddGroup(L"温度", 3, nullptr);
  groups->SetRowCheck(0, true);
  groups->DisableRow(4);

  Caption(&gallery, 8, 152, "标签条 CTabCtrlBase");
  auto* tabs = new CTabCtrlBase(&gallery);
  tabs->CreateChild(&gallery, {8, 170, 360, 196}, 4);
  for (const wchar_t* t : {L"曲线组 1", L"容量衰减", L"直流内阻", L"温度曲线", L"效率"})
    tabs->InsertItem(t, nullptr, 0, -1);
  tabs->SetCurSel(2);

  Caption(&gallery, 372, 152, "超链接 CHyperLink");
  auto* link = new CHyperLink(&gallery);
  link->CreateChild(&gallery, {372, 174, 572, 194}, 5);
  link->SetWindowText(L"访问公司网站 www.example.com");
  link->SetURL(L"https://www.example.com/");
  // Attach comes after the text and target are set, because it may size the control to its text
  // and makes the tooltip from the target.
  link->Attach();

  Caption(&gallery, 8, 204, "勾选报表 CCheckReportCtrl");
  auto* report = new CCheckReportCtrl(&gallery);
  // Unlike the CreateChild rectangles, setGeometry takes a width and a height: the report reaches
  // to x 460 and y 352, within the 580 by 360 window.
  report->setGeometry(8, 222, 452, 130);
  report->SetTwoColumns(L"工步", L"名称");
  report->InsertColumn(2, L"容量(Ah)", 90, platform::ColumnAlign::kRight);
  const wchar_t* rows[][3] = {{L"1", L"静置", L"0.000"},
                              {L"2", L"恒流充电", L"2.412"},
                              {L"3", L"恒压充电", L"0.086"},
                              {L"4", L"恒流放电", L"2.480"}};
  for (int r = 0; r < 4; ++r) {
    report->InsertItem(r, rows[r][0]);
    report->SetItemText(r, 1, rows[r][1]);
    report->SetItemText(r, 2, rows[r][2]);
  }
  report->SetCheck(1, true);
  report->SetCheck(3, true);
  report->SetCellColors(3, 2, RGB(200, 0, 0), RGB(255, 240, 200));

  Caption(&gallery, 472, 204, "动画 CPictureEx");
  auto* picture = new CPictureEx(&gallery);
  picture->CreateChild(&gallery, {472, 226, 492, 246}, 1234);
  QFile gif(QStringLiteral(KETRIN_CONTROLS_TESTDATA "/anim3.gif"));
  // A missing picture ends the test here, before anything is shown or saved.
  ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
  const QByteArray bytes = gif.readAll();
  ASSERT_TRUE(picture->Load(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  picture->Draw();

  ui::ShowWidget(gallery, 580, 360);
  const QImage shot = ui::Grab(gallery);
  EXPECT_FALSE(ui::SaveScreenshot(shot, "controls_gallery").empty());

  // The list starts at y 22 and a row is 20 high, so y 52 is the middle of row 1.
  EXPECT_EQ(ui::PixelAt(shot, 100, 22 + 20 + 10), CListBoxBase::kSelectedBack);  // list row 1
  // x 8 is the list's left edge, and y 100 lies between its top and bottom.
  EXPECT_EQ(ui::PixelAt(shot, 8, 100), CListBoxBase::kFrameColor);
  // The picture shows one of its frames (on a slow machine its timer may have moved on already).
  const COLORREF frame = ui::PixelAt(shot, 474, 228);
  EXPECT_TRUE(frame == RGB(255, 0, 0) || frame == RGB(0, 160, 0) || frame == RGB(0, 0, 255))
      << frame;
  // Counts pixels against a low bound instead of comparing exactly, since the drawing of glyphs
  // differs between fonts and systems.
  EXPECT_GT(ui::CountColor(shot, {372, 170, 572, 198}, RGB(0, 0, 238)), 20);  // the link
  EXPECT_GT(ui::CountColor(shot, {8, 170, 360, 196}, CTabCtrlBase::kCurrentTabFill), 100);
  // The radio buttons of an enabled and of a disabled group row.
  for (int row : {3, 4}) {
    // The box is relative to its control, so it is moved by the control's corner (372, 22) into
    // the screenshot's coordinates.
    const platform::Rect box = groups->GetCheckBoxRect(row).Offset(372, 22);
    EXPECT_GT(ui::CountDark(shot, box), 10) << row;
  }
  picture->Stop();
}

}  // namespace
