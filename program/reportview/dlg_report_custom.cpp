/*
 * Shows and edits the custom report's settings: sheet switches and sheet names on the left, and a
 * tab strip with one page per sheet on the right. The dialog and its pages share one
 * CReportSetting, m_setting, which each page reaches through a pointer. On opening, the record
 * gets its defaults and the stored settings before the controls are built, and Fill then copies it
 * into them. Edits mostly stay in the widgets until SaveSettings has the pages write back, adds
 * the switches and names, and saves the profile. Pages, tabs, switches and names are matched by a
 * common index.
 */
#include "program/reportview/dlg_report_custom.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "program/data/value_formatters.h"
#include "program/grid/grid_columns.h"
#include "program/grid/grid_data_access.h"
#include "program/reportview/text_fit.h"
#include "program/settings/curve_group.h"
#include "program/settings/setting_text.h"
#include "toolkit/controls/list_check.h"
#include "toolkit/controls/tab_ctrl_base.h"
#include "toolkit/xml_profile.h"

namespace reportview {
namespace {

using NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox;
using reports::CReportSetting;

constexpr int kDlgWidth = 720;
constexpr int kDlgHeight = 470;
constexpr int kLeftWidth = 250;
constexpr int kPageLeft = 270;
constexpr int kPageTop = 44;
// 720 - 270 - 10 gives 440. FitTabStrip may widen the strip and the window beyond this, but the
// pages keep this width.
constexpr int kPageWidth = kDlgWidth - kPageLeft - 10;
// 470 - 44 - 10 gives 416. The pages place their lists and buttons from this height, so that a
// list ends at 366 and the buttons below it start at 376.
constexpr int kPageHeight = kDlgHeight - kPageTop - 10;
constexpr int kRow = 24;
constexpr unsigned kListId = 34000;
// Items 0 to 6: the cycle title put in front by ListTextsOf, then record columns 0 to 5.
constexpr int kRecordFixedItems = 7;  // checked and disabled on the record page
constexpr int kStepNoneItems = 2;     // left checked by None on the step page

QString Q(const wchar_t* text)
{
  return QString::fromWCharArray(text);
}

// Picks one of two texts by language: 0 takes the Chinese one, any other value the English one.
struct Texts {
  int language;
  QString operator()(const wchar_t* zh, const wchar_t* en) const { return Q(language ? en : zh); }
};

// Reads an edit as a decimal integer (leading digits; 0 when none), a number past the 32-bit range
// at that range's end.
int32_t EditNumber(const QLineEdit* edit)
{
  return setting_text::ReadInt(edit->text().toStdWString());
}

CListCheckBox* MakeList(QWidget* parent, int top, int height)
{
  auto* list = new CListCheckBox(parent);
  // The rectangle is left, top, right, bottom, so the height is added to the top. With top 100 and
  // height 266 the list spans 100 to 366, 10 in from either side of the page.
  list->CreateChild(parent, {10, top, kPageWidth - 10, top + height}, kListId);
  list->SetOptions(NS_ZEQ_WND::NS_ZEQ_WND_LIST::kClickAnywhere);
  return list;
}

void FillList(CListCheckBox* list, const std::vector<std::wstring>& items)
{
  list->DeleteAllItems();
  for (const std::wstring& item : items)
    list->AddItem(item.c_str(), 0, 0);
}

// A range box: "all" or from / to.
struct RangeBox {
  QRadioButton* all = nullptr;
  QRadioButton* part = nullptr;
  QLineEdit* from = nullptr;
  QLineEdit* to = nullptr;

  void Make(QWidget* parent, const Texts& t, const wchar_t* titleZh, const wchar_t* titleEn,
            const wchar_t* allZh, const wchar_t* allEn, int x, int y)
  {
    // Each range has a group box of its own as the radio buttons' parent. Qt makes radio buttons
    // exclusive among siblings, so the cycle and step ranges on the record page do not switch each
    // other off.
    auto* box = new QGroupBox(t(titleZh, titleEn), parent);
    box->setGeometry(x, y, 200, 84);
    all = new QRadioButton(t(allZh, allEn), box);
    all->setGeometry(10, 20, 180, kRow);
    part = new QRadioButton(box);
    part->setGeometry(10, 50, 20, kRow);
    auto* fromLabel = new QLabel(t(L"从", L"From"), box);
    fromLabel->setGeometry(32, 50, 36, kRow);
    from = new QLineEdit(box);
    from->setGeometry(68, 50, 44, kRow);
    auto* toLabel = new QLabel(t(L"到", L"To"), box);
    toLabel->setGeometry(118, 50, 26, kRow);
    to = new QLineEdit(box);
    to->setGeometry(144, 50, 44, kRow);
  }
  void Fill(bool isAll, int32_t first, int32_t last)
  {
    (isAll ? all : part)->setChecked(true);
    // The numbers are shown even when "all" is chosen, so the last range is there again if the
    // user turns to the partial choice.
    from->setText(QString::number(first));
    to->setText(QString::number(last));
  }
  // True for "all" (the range then stays as it was).
  bool Save(int32_t& first, int32_t& last) const
  {
    // The result goes straight into the record's "all" flag, and the edits are not read in this
    // case: text typed there before choosing "all" is dropped and the record keeps its former
    // numbers.
    if (all->isChecked())
      return true;
    first = EditNumber(from);
    last = EditNumber(to);
    return false;
  }
};

// The step kinds: all, or charge and / or discharge.
struct KindBox {
  QRadioButton* all = nullptr;
  QRadioButton* part = nullptr;
  QCheckBox* charge = nullptr;
  QCheckBox* discharge = nullptr;

  void Make(QWidget* parent, const Texts& t, const std::wstring& title, int x, int y)
  {
    auto* box = new QGroupBox(QString::fromStdWString(title), parent);
    box->setGeometry(x, y, 200, 84);
    all = new QRadioButton(t(L"所有工步类型", L"All Type"), box);
    all->setGeometry(10, 20, 180, kRow);
    part = new QRadioButton(t(L"部分工步类型", L"Part Type"), box);
    part->setGeometry(10, 50, 100, kRow);
    charge = new QCheckBox(t(L"充电", L"Charge"), box);
    charge->setGeometry(112, 40, 84, kRow - 4);
    discharge = new QCheckBox(t(L"放电", L"Discharge"), box);
    discharge->setGeometry(112, 60, 84, kRow - 4);
    // Texts longer than their places push the kinds to the right and widen the box.
    FitText(part);
    // The kinds start at 112 or right of the fitted radio button, whichever is further. At its
    // planned width of 100 the button gives 10 + 100 + 2 = 112 and nothing moves; at 120 the kinds
    // start at 132.
    const int kinds = std::max(112, part->x() + part->width() + 2);
    int right = box->width();
    for (QCheckBox* kind : {charge, discharge}) {
      kind->move(kinds, kind->y());
      FitText(kind);
      // The box grows to the wider of the two kinds and never shrinks below its 200. At the
      // planned places the edge is 112 + 84 + 4 = 200, so it just fits.
      right = std::max(right, kind->x() + kind->width() + 4);
    }
    box->resize(right, box->height());
  }
  void Fill(bool isAll, bool c, bool d)
  {
    (isAll ? all : part)->setChecked(true);
    charge->setChecked(c);
    discharge->setChecked(d);
  }
  void Save(bool& isAll, bool& c, bool& d) const
  {
    // With "all" chosen, the charge and discharge flags keep their former values in the record and
    // come back at the next Fill.
    isAll = all->isChecked();
    if (isAll)
      return;
    c = charge->isChecked();
    d = discharge->isChecked();
  }
};

// The buttons call the owner's virtual handlers, so each page decides what None leaves checked.
// The page is the connection's context object, so the connections end with it.
void AllNoneButtons(QWidget* page, const Texts& t, int y, CustomPage* owner)
{
  auto* all = new QPushButton(t(L"全选", L"All"), page);
  all->setGeometry(10, y, 80, 26);
  QObject::connect(all, &QPushButton::clicked, page, [owner] { owner->OnSelectAll(); });
  auto* none = new QPushButton(t(L"全否", L"None"), page);
  none->setGeometry(100, y, 80, 26);
  QObject::connect(none, &QPushButton::clicked, page, [owner] { owner->OnSelectNone(); });
}

// --- Pages
// ----------------------------------------------------------------------------------------

class UnitPage : public CustomPage {
public:
  UnitPage(CReportSetting* s, QWidget* parent, const Texts& t) : CustomPage(s, parent)
  {
    m_proj = new QCheckBox(t(L"单位方案清单", L"Unit project"), this);
    m_proj->setGeometry(20, 20, 300, kRow);
    m_units = new QCheckBox(t(L"测试数据表头是否带单位", L"Test data has unit"), this);
    m_units->setGeometry(20, 54, 300, kRow);
  }
  void Fill() override
  {
    m_proj->setChecked(m_pSetting->m_bUnitProj);
    m_units->setChecked(m_pSetting->m_bHasUnit);
  }
  void SaveToSetting() override
  {
    m_pSetting->m_bUnitProj = m_proj->isChecked();
    m_pSetting->m_bHasUnit = m_units->isChecked();
  }

private:
  QCheckBox* m_proj;
  QCheckBox* m_units;
};

// The test information items, one box per flag of m_bTestInfo, with a box that sets them together.
// That box is only a help for the user: its state is worked out in Fill and not stored.
class TestPage : public CustomPage {
public:
  TestPage(CReportSetting* s, QWidget* parent, const Texts& t) : CustomPage(s, parent)
  {
    // The rows stand in the order of the m_bTestInfo flags, and the loop below indexes them up to
    // kTestInfoItems. A new item needs its row here at the same place as its flag.
    static constexpr const wchar_t* kItems[][2] = {
        {L"起始工步", L"Starting Step"},   {L"循环总数", L"Cycle Amount"},
        {L"电池批号", L"Battery NO"},      {L"创建者", L"Creator"},
        {L"设备量程", L"Device Range"},    {L"备注信息", L"Remark Information"},
        {L"工步方案", L"Step Project"},    {L"启动时间", L"Start Time"},
        {L"电池条码 ", L"Code of Battery"}};
    m_all = new QCheckBox(t(L"全选", L"Select All"), this);
    m_all->setGeometry(20, 14, 200, kRow);
    // Connected to clicked, which Qt emits for the user's action but not for setChecked. Fill can
    // therefore clear this box without clearing the items it has just set.
    QObject::connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
      for (QCheckBox* item : m_items)
        item->setChecked(on);
    });
    for (size_t i = 0; i < m_items.size(); ++i) {
      m_items[i] = new QCheckBox(t(kItems[i][0], kItems[i][1]), this);
      // Two columns, filled row by row: item 3 is in column 1 of row 1, at x 220 and y 82.
      m_items[i]->setGeometry(20 + static_cast<int>(i % 2) * 200, 50 + static_cast<int>(i / 2) * 32,
                              190, kRow);
    }
  }
  void Fill() override
  {
    bool all = true;
    for (size_t i = 0; i < m_items.size(); ++i) {
      m_items[i]->setChecked(m_pSetting->m_bTestInfo[i]);
      all = all && m_pSetting->m_bTestInfo[i];
    }
    // Checked only when every flag is set. Changing a single item later does not update it; the
    // next Fill does.
    m_all->setChecked(all);
  }
  void SaveToSetting() override
  {
    for (size_t i = 0; i < m_items.size(); ++i)
      m_pSetting->m_bTestInfo[i] = m_items[i]->isChecked();
  }
  QCheckBox* SelectAll() const { return m_all; }

private:
  QCheckBox* m_all;
  std::array<QCheckBox*, reports::kTestInfoItems> m_items{};
};

// The column pages: a check list with All and None.
class ListPage : public CustomPage {
public:
  using CustomPage::CustomPage;
  CListCheckBox* List() const override { return m_list; }
  void OnSelectAll() override { m_list->CheckAll(true); }

protected:
  std::vector<bool> Checks() const
  {
    std::vector<bool> checks(static_cast<size_t>(m_list->GetCount()));
    for (size_t i = 0; i < checks.size(); ++i)
      checks[i] = m_list->GetCheck(static_cast<int>(i));
    return checks;
  }
  // Sets item i + offset from bit i. Bits past the end of the list are ignored, and items without
  // a bit keep their state, so the two lengths may differ.
  void SetChecks(const std::vector<bool>& bits, int offset)
  {
    for (size_t i = 0; i < bits.size(); ++i)
      if (static_cast<int>(i) + offset < m_list->GetCount())
        m_list->SetCheckAndNotify(static_cast<int>(i) + offset, bits[i]);
  }
  // Clears every item, then checks the first `kept`.
  void CheckOnlyFirst(int kept)
  {
    m_list->CheckAll(false);
    for (int i = 0; i < std::min(kept, m_list->GetCount()); ++i)
      m_list->SetCheckAndNotify(i, true);
  }

  CListCheckBox* m_list = nullptr;
};

// The cycle sheet's range and columns. List item i stands for m_bCycleCols[i], with no shift
// between them.
class CyclePage : public ListPage {
public:
  CyclePage(CReportSetting* s, QWidget* parent, const Texts& t,
            const std::vector<std::wstring>& items)
      : ListPage(s, parent)
  {
    m_range.Make(this, t, L"循环范围", L"Cycle Range", L"所有循环", L"All cycle", 10, 6);
    m_list = MakeList(this, 100, kPageHeight - 150);
    FillList(m_list, items);
    AllNoneButtons(this, t, kPageHeight - 40, this);
  }
  void Fill() override
  {
    const auto& cols = m_pSetting->m_bCycleCols;
    SetChecks(std::vector<bool>(cols.begin(), cols.end()), 0);
    // The first item is checked whatever the record says, matching None, which also leaves it
    // checked. This must follow SetChecks, which would otherwise overwrite it.
    m_list->SetCheckAndNotify(0, true);
    m_range.Fill(m_pSetting->m_bAllCycle, m_pSetting->m_nFromCycle, m_pSetting->m_nToCycle);
  }
  void SaveToSetting() override
  {
    m_pSetting->m_bAllCycle = m_range.Save(m_pSetting->m_nFromCycle, m_pSetting->m_nToCycle);
    const std::vector<bool> checks = Checks();
    // The loop runs over the record's flags, not the list, so a flag without a list item is stored
    // as false.
    for (size_t i = 0; i < m_pSetting->m_bCycleCols.size(); ++i)
      m_pSetting->m_bCycleCols[i] = i < checks.size() && checks[i];
  }
  void OnSelectNone() override { CheckOnlyFirst(1); }

private:
  RangeBox m_range;
};

// The step sheet's range, step kinds and columns. List item i stands for m_vStepCols[i], and None
// leaves the first two items checked.
class StepPage : public ListPage {
public:
  StepPage(CReportSetting* s, QWidget* parent, const Texts& t,
           const std::vector<std::wstring>& items, const std::wstring& kindTitle)
      : ListPage(s, parent)
  {
    m_range.Make(this, t, L"工步范围", L"Step Range", L"所有工步", L"All Step", 10, 6);
    m_kinds.Make(this, t, kindTitle, 220, 6);
    m_list = MakeList(this, 100, kPageHeight - 150);
    FillList(m_list, items);
    AllNoneButtons(this, t, kPageHeight - 40, this);
  }
  void Fill() override
  {
    const CReportSetting& s = *m_pSetting;
    SetChecks(s.m_vStepCols, 0);
    m_range.Fill(s.m_bAllStep, s.m_nFromStep, s.m_nToStep);
    m_kinds.Fill(s.m_bAllStepKind, s.m_bChargeStep, s.m_bDischargeStep);
  }
  void SaveToSetting() override
  {
    CReportSetting& s = *m_pSetting;
    s.m_bAllStep = m_range.Save(s.m_nFromStep, s.m_nToStep);
    m_kinds.Save(s.m_bAllStepKind, s.m_bChargeStep, s.m_bDischargeStep);
    const std::vector<bool> checks = Checks();
    // The vector keeps its length and only its values change. With 12 flags and 10 items, flags 10
    // and 11 become false.
    for (size_t i = 0; i < s.m_vStepCols.size(); ++i)
      s.m_vStepCols[i] = i < checks.size() && checks[i];
  }
  void OnSelectNone() override { CheckOnlyFirst(kStepNoneItems); }

private:
  RangeBox m_range;
  KindBox m_kinds;
};

// The record sheet's two ranges, step kinds and columns. Its list has one more item in front than
// the record has flags, so item k stands for m_vRecordCols[k - 1]; Fill and SaveToSetting must use
// the same shift.
class RecordPage : public ListPage {
public:
  RecordPage(CReportSetting* s, QWidget* parent, const Texts& t,
             const std::vector<std::wstring>& items, const std::wstring& kindTitle)
      : ListPage(s, parent)
  {
    m_cycles.Make(this, t, L"循环范围", L"Cycle Range", L"所有循环", L"All cycle", 10, 6);
    m_steps.Make(this, t, L"工步范围", L"Step Range", L"所有工步", L"All Step", 220, 6);
    // The two ranges stand side by side and the kinds go below them, from 96 to 180. That is why
    // the list starts at 190 here and not at 100 as on the cycle and step pages.
    m_kinds.Make(this, t, kindTitle, 10, 96);
    m_list = MakeList(this, 190, kPageHeight - 240);
    FillList(m_list, items);
    // The fixed items are set once, here, and Fill and None both start behind them. Refilling the
    // list would need this loop again.
    for (int i = 0; i < std::min(kRecordFixedItems, m_list->GetCount()); ++i) {
      m_list->SetCheckAndNotify(i, true);
      m_list->DisableItem(i);
    }
    AllNoneButtons(this, t, kPageHeight - 40, this);
  }
  void Fill() override
  {
    const CReportSetting& s = *m_pSetting;
    // Item 7 is the first the user can change and takes flag 6. Items past the end of the flags
    // are cleared.
    for (size_t k = kRecordFixedItems; k < static_cast<size_t>(m_list->GetCount()); ++k)
      m_list->SetCheckAndNotify(static_cast<int>(k),
                                k - 1 < s.m_vRecordCols.size() && s.m_vRecordCols[k - 1]);
    m_cycles.Fill(s.m_bRecAllCycle, s.m_nRecFromCycle, s.m_nRecToCycle);
    m_steps.Fill(s.m_bRecAllStep, s.m_nRecFromStep, s.m_nRecToStep);
    m_kinds.Fill(s.m_bRecAllStepKind, s.m_bRecChargeStep, s.m_bRecDischargeStep);
  }
  void SaveToSetting() override
  {
    CReportSetting& s = *m_pSetting;
    s.m_bRecAllCycle = m_cycles.Save(s.m_nRecFromCycle, s.m_nRecToCycle);
    s.m_bRecAllStep = m_steps.Save(s.m_nRecFromStep, s.m_nRecToStep);
    m_kinds.Save(s.m_bRecAllStepKind, s.m_bRecChargeStep, s.m_bRecDischargeStep);
    const std::vector<bool> checks = Checks();
    // Flag b is read from item b + 1, as item 0 is the cycle title and has no flag. Flags 0 to 5
    // belong to fixed items, so they are stored as set while those stay checked, whatever was
    // loaded.
    for (size_t b = 0; b < s.m_vRecordCols.size(); ++b)
      s.m_vRecordCols[b] = b + 1 < checks.size() && checks[b + 1];
  }
  // The fixed items stay checked.
  void OnSelectNone() override
  {
    for (int i = kRecordFixedItems; i < m_list->GetCount(); ++i)
      m_list->SetCheckAndNotify(i, false);
  }

private:
  RangeBox m_cycles;
  RangeBox m_steps;
  KindBox m_kinds;
};

// The curve sheet's groups. m_items runs parallel to the list, entry i being the group of item i,
// so each insertion and deletion must be made in both. The record holds the groups as one text,
// read in Fill and composed again on saving.
class CurvePage : public ListPage {
public:
  CurvePage(CReportSetting* s, QWidget* parent, const Texts& t, const CDlgReportCustom* owner,
            std::wstring opened)
      : ListPage(s, parent), m_owner(owner), m_openedText(std::move(opened))
  {
    m_list = MakeList(this, 10, kPageHeight - 60);
    auto* add = new QPushButton(t(L"添加曲线", L"Adding curve"), this);
    add->setGeometry(10, kPageHeight - 40, 120, 26);
    QObject::connect(add, &QPushButton::clicked, this, [this] { OnAddCurve(); });
    m_addOpened = new QCheckBox(t(L"增加打开曲线", L"Add Open Curve"), this);
    m_addOpened->setGeometry(150, kPageHeight - 38, 200, kRow);
    QObject::connect(m_addOpened, &QCheckBox::clicked, this, [this] { OnAddOpened(); });
  }
  void Fill() override
  {
    tarvox_ConvertToCurveGroups(m_pSetting->m_strGroupsName, m_groups);
    m_list->DeleteAllItems();
    // Cleared together with the list; a leftover entry would shift every group against its item.
    m_items.clear();
    for (const CurveGroup& g : m_groups)
      Append(g);
  }
  void SaveToSetting() override
  {
    std::vector<CurveGroup> chosen;
    // Only checked groups go into the text. An unchecked one is gone from the record after saving
    // and does not return at the next Fill.
    for (int i = 0; i < m_list->GetCount(); ++i)
      if (m_list->GetCheck(i))
        chosen.push_back(m_items[static_cast<size_t>(i)]);
    m_pSetting->m_strGroupsName = CurveGroupsToString(chosen);
  }
  void OnAddCurve()
  {
    // The callback is looked up at the click, so it may be set after the page was built. Without
    // one the button does nothing.
    if (!m_owner->m_editGroups)
      return;
    // The editor gets the groups last read from the record, not the list's check marks. No result
    // means the user's groups stay as they are.
    std::optional<std::wstring> text = m_owner->m_editGroups(CurveGroupsToString(m_groups));
    if (!text)
      return;
    // Unlike the other controls, this changes the record at once, because Fill rebuilds the list
    // from the record's text.
    m_pSetting->m_strGroupsName = *text;
    Fill();
  }
  void OnAddOpened()
  {
    // The text is read at the first click and the groups are kept for later ones, so checking and
    // clearing the box work with the same groups.
    if (m_opened.empty())
      tarvox_ConvertToCurveGroups(m_openedText, m_opened);
    for (const CurveGroup& g : m_opened) {
      if (m_addOpened->isChecked()) {
        Append(g);
        continue;
      }
      const std::wstring title = Title(g);
      // Searches from the end and removes one item per group, so the copy appended last goes
      // first. With A, B in the list and A opened, checking gives A, B, A; clearing removes item 2
      // and leaves A, B.
      for (int i = m_list->GetCount() - 1; i >= 0; --i) {
        if (m_list->GetItemText(i) == title) {
          m_list->DeleteItem(i);
          m_items.erase(m_items.begin() + i);
          break;
        }
      }
    }
  }
  QCheckBox* AddOpened() const { return m_addOpened; }

private:
  // The text shown for a group: its own name, or one formed from its axis types when it has none.
  // Append and the search in OnAddOpened must both use it, since removal compares these texts.
  static std::wstring Title(const CurveGroup& g)
  {
    if (!g.name.empty())
      return g.name;
    CurveGroupTypes types;
    types.xType = static_cast<uint32_t>(g.xType);
    for (int k = 0; k < 4; ++k)
      types.yTypes[k] = static_cast<uint32_t>(g.yTypes[k]);
    return FormatCurveGroupName(&types, ShownTitles(nullptr));
  }
  void Append(const CurveGroup& g)
  {
    m_list->AddItem(Title(g).c_str(), 0, 0);
    // A new item is checked at once, so it is saved unless the user clears it.
    m_list->SetCheckAndNotify(m_list->GetCount() - 1, true);
    m_items.push_back(g);
  }

  const CDlgReportCustom* m_owner;
  std::wstring m_openedText;
  std::vector<CurveGroup> m_groups;  // the groups of the record
  std::vector<CurveGroup> m_opened;  // the groups opened in the curve view
  std::vector<CurveGroup> m_items;   // the group of each list item
  QCheckBox* m_addOpened = nullptr;
};

class AuxPage : public CustomPage {
public:
  AuxPage(CReportSetting* s, QWidget* parent, const Texts& t) : CustomPage(s, parent)
  {
    const TitleSource titles{t.language, nullptr};
    // Both boxes are named by this head and a column title, in the form "Aux channel-" followed by
    // the title.
    const QString head = t(L"辅助通道", L"Aux channel") + "-";
    m_vol = new QCheckBox(head + QString::fromStdWString(GetColumnTitle(2, titles)), this);
    m_vol->setGeometry(20, 20, 300, kRow);
    m_temp = new QCheckBox(head + QString::fromStdWString(GetColumnTitle(4, titles)), this);
    m_temp->setGeometry(20, 54, 300, kRow);
  }
  void Fill() override
  {
    m_vol->setChecked(m_pSetting->m_bAuxVol);
    m_temp->setChecked(m_pSetting->m_bAuxTemp);
  }
  void SaveToSetting() override
  {
    m_pSetting->m_bAuxVol = m_vol->isChecked();
    m_pSetting->m_bAuxTemp = m_temp->isChecked();
  }

private:
  QCheckBox* m_vol;
  QCheckBox* m_temp;
};

// The sheet switches and names of the left side, in page order.
constexpr const wchar_t* kSwitchTexts[][2] = {
    {L"单位", L"Unit"},           {L"通道信息", L"Channel Infomation"}, {L"循环层", L"Cycle Layer"},
    {L"工步层", L"Step Layer"},   {L"记录层", L"Record Layer"},         {L"曲线", L"Curve"},
    {L"辅助通道", L"Aux channel"}};
// Entry i here, in kSwitchTexts and in kNameFields belongs to page i of m_pages. Adding or moving
// a page means changing all four in step, since nothing but the index ties them together.
constexpr bool CReportSetting::*kSwitchFields[] = {
    &CReportSetting::m_bReportUnit,   &CReportSetting::m_bReportTest,
    &CReportSetting::m_bReportCycle,  &CReportSetting::m_bReportStep,
    &CReportSetting::m_bReportRecord, &CReportSetting::m_bReportCurve,
    &CReportSetting::m_bReportAux};
std::wstring CReportSetting::*const kNameFields[] = {
    &CReportSetting::m_strSheetName_Unit,   &CReportSetting::m_strSheetName_Test,
    &CReportSetting::m_strSheetName_Cycle,  &CReportSetting::m_strSheetName_Step,
    &CReportSetting::m_strSheetName_Record, &CReportSetting::m_strSheetName_Curve,
    &CReportSetting::m_strSheetName_Aux};

}  // namespace

// Collects the lists' texts from the grid. The cycle titles come from the layer's fixed column ids
// in their short form, the step and record titles from the grid's own layer lists.
CustomListTexts ListTextsOf(CGridDataAccess& access, std::wstring openedGroups)
{
  CustomListTexts lists;
  const TitleSource titles{access.Context().language, access.Table()};
  for (uint32_t id : FixedColumnIds(kCycleLayer))
    lists.cycle.push_back(GetColumnTitleShort(id, titles));
  lists.step = access.GetLayerTitles(kStepLayer);
  lists.record = access.GetLayerTitles(kRecordLayer);
  // Puts the cycle title in front of the record columns. An empty text goes in when there is no
  // cycle title, because RecordPage counts on exactly one extra item.
  lists.record.insert(lists.record.begin(), lists.cycle.empty() ? L"" : lists.cycle.front());
  lists.openedGroups = std::move(openedGroups);
  return lists;
}

// Only keeps what it is given. The record is filled and the controls are made in OnInitDialog.
CDlgReportCustom::CDlgReportCustom(NS_ZEQ::CXmlProfile& profile, reports::ReportSettingSource grid,
                                   CustomListTexts lists, int language, QWidget* parent)
    : platform::Dialog(parent),
      m_profile(profile),
      m_grid(std::move(grid)),
      m_lists(std::move(lists)),
      m_language(language)
{
}

CDlgReportCustom::~CDlgReportCustom() = default;

// Changes the record only; controls already built show the new values after the pages' Fill and
// ShowSwitches.
void CDlgReportCustom::SetDefaults()
{
  reports::SetReportDefaults(m_setting, m_grid);
}

void CDlgReportCustom::LoadSettings()
{
  reports::LoadReportSetting(m_profile, m_grid, m_setting);
}

// The order matters: the stored settings go over the defaults, and the pages must exist before
// Fill copies the record into them.
void CDlgReportCustom::OnInitDialog()
{
  SetWindowText(m_language ? L"Customize Report setting" : L"自定义报表设置");
  SetDefaults();
  LoadSettings();
  BuildControls();
  for (CustomPage* page : m_pages)
    page->Fill();
  ShowSwitches();
  m_tabs->SetCurSelQuietly(kUnitPage);
  ShowPage(kUnitPage);
}

// Tries widths from 440 upwards in steps of 8, laying the strip out each time, until the first and
// the last tab are both in view. The search stops short of 880 even if they are not.
void CDlgReportCustom::FitTabStrip()
{
  // As wide as all seven tabs need in the language's texts (the font decides), and the window
  // with it, so that no tab is cut or scrolled away.
  constexpr int kStep = 8;
  constexpr int kWidest = 2 * kPageWidth;
  const int height = kPageTop - 4 - 10;
  int width = kPageWidth;
  for (; width < kWidest; width += kStep) {
    m_tabs->setGeometry(kPageLeft, 10, width, height);
    m_tabs->Layout();
    const auto& layout = m_tabs->GetLayout();
    if (layout.first == 0 && layout.last == m_tabs->GetItemCount() - 1)
      break;
  }
  // At the starting width this is 270 + 440 + 10 = 720, the window's planned width, so texts that
  // fit leave the window as it was.
  resize(kPageLeft + width + 10, kDlgHeight);
}

void CDlgReportCustom::BuildControls()
{
  const Texts t{m_language};
  resize(kDlgWidth, kDlgHeight);
  auto* box = new QGroupBox(QString("Excel ") + t(L"设置", L"Setting"), this);
  box->setGeometry(10, 10, kLeftWidth, kDlgHeight - 20);
  for (size_t i = 0; i < kCustomPages; ++i) {
    // Each sheet takes 60 in height: the switch on top, its name 28 below. The seventh starts at
    // 384 and its name ends at 436, inside the box's 450.
    const int y = 24 + static_cast<int>(i) * 60;
    m_switches[i] = new QCheckBox(t(kSwitchTexts[i][0], kSwitchTexts[i][1]), box);
    m_switches[i]->setGeometry(10, y, kLeftWidth - 20, kRow);
    auto* label = new QLabel(QString("sheet ") + t(L"标签名称", L"Label Name"), box);
    label->setGeometry(28, y + 28, 116, kRow);
    FitText(label);
    const int edit = std::max(146, label->x() + label->width() + 2);
    m_names[i] = new QLineEdit(box);
    // The right edge stays at 240, so a longer label narrows the edit. With the planned label the
    // edit starts at 146 and is 94 wide.
    m_names[i]->setGeometry(edit, y + 28, kLeftWidth - 10 - edit, kRow);
  }
  m_tabs = new NS_ZEQ_WND::NS_ZEQ_WND_TAB::CTabCtrlBase(this);
  m_tabs->CreateChild(this, {kPageLeft, 10, kDlgWidth - 10, kPageTop - 4}, kTabId);
  m_tabs->ShowAddButton(false);  // the seven pages are fixed
  for (size_t i = 0; i < kCustomPages; ++i)
    m_tabs->InsertItem(t(kSwitchTexts[i][0], kSwitchTexts[i][1]).toStdWString(), nullptr, i, -1);
  // Needs the tabs in place, as it measures them and compares with their count.
  FitTabStrip();
  const TitleSource titles{m_language, nullptr};
  const std::wstring kindTitle = GetRangeColumnTitle(1, titles);  // the step layer's key 1
  CReportSetting* s = &m_setting;
  // The order is that of kSwitchTexts, whose index each tab carries as its data. The pages keep
  // the address of m_setting, so the record is changed in place and not replaced by another
  // object.
  m_pages = {new UnitPage(s, this, t),
             new TestPage(s, this, t),
             new CyclePage(s, this, t, m_lists.cycle),
             new StepPage(s, this, t, m_lists.step, kindTitle),
             new RecordPage(s, this, t, m_lists.record, kindTitle),
             new CurvePage(s, this, t, this, m_lists.openedGroups),
             new AuxPage(s, this, t)};
  for (CustomPage* page : m_pages)
    page->setGeometry(kPageLeft, kPageTop, kPageWidth, kPageHeight);
}

void CDlgReportCustom::ShowSwitches()
{
  for (size_t i = 0; i < kCustomPages; ++i) {
    m_switches[i]->setChecked(m_setting.*kSwitchFields[i]);
    m_names[i]->setText(QString::fromStdWString(m_setting.*kNameFields[i]));
  }
}

void CDlgReportCustom::ShowPage(int page)
{
  // The strip marks the page shown, whoever chose it: the tab whose data is the page, as the
  // user may have dragged the tabs into another order.
  for (int tab = 0; m_tabs && tab < m_tabs->GetItemCount(); ++tab) {
    if (m_tabs->GetItemData(tab) == static_cast<std::uintptr_t>(page))
      m_tabs->SetCurSelQuietly(tab);
  }
  // Shows the chosen page and hides the others, which all lie at the same place.
  for (size_t i = 0; i < kCustomPages; ++i)
    m_pages[i]->setVisible(static_cast<int>(i) == page);
}

platform::LResult CDlgReportCustom::OnNotify(const platform::NotifyHeader& header)
{
  if (header.id == kTabId && header.code == NS_ZEQ_WND::NS_ZEQ_WND_TAB::kTabNotifySelChange) {
    // Goes by the tab's data, not its position. If the cycle tab was dragged to the front, the
    // selection is 0 but its data is 2, and page 2 is shown.
    ShowPage(static_cast<int>(m_tabs->GetItemData(m_tabs->GetCurSel())));
    return 0;
  }
  return platform::Dialog::OnNotify(header);
}

// Needs the controls, so OnInitDialog must have run. Every page is written back, also those whose
// sheet is switched off, so their choices are kept for later.
void CDlgReportCustom::SaveSettings()
{
  for (CustomPage* page : m_pages)
    page->SaveToSetting();
  for (size_t i = 0; i < kCustomPages; ++i) {
    m_setting.*kSwitchFields[i] = m_switches[i]->isChecked();
    m_setting.*kNameFields[i] = m_names[i]->text().toStdWString();
  }
  // Runs after both loops, as it stores the record and not the widgets.
  reports::SaveReportSetting(m_profile, m_setting);
  // The choices are in the file before the export starts, whatever becomes of the run after it;
  // a file that cannot be written keeps them for the save at exit, which says so.
  m_profile.Save();
}

}  // namespace reportview
