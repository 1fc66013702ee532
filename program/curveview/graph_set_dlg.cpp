/*
 * Runs the curve settings dialog, in which curve groups are added, renamed, deleted and given
 * columns, ranges and colours, and keeps the panel colour and the groups' text in a profile. The
 * dialog owns the groups in m_groups, whose order must match the rows of m_groupList; m_pCurGroup
 * points at the one being shown. List notices arrive in OnNotify, and edits of columns or ranges
 * change that group in place and end in ShowGroup, which refreshes the other controls.
 * RunCurveGroupDialog sets groups and flags before DoModal and reads the checked groups back after
 * OK.
 */
#include "program/curveview/graph_set_dlg.h"

#include <QColorDialog>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <iterator>

#include "platform/qt/draw_context.h"
#include "platform/qt/menu.h"
#include "platform/qt/qt_text.h"
#include "program/curves/curve_menus.h"
#include "program/data/value_formatters.h"
#include "toolkit/wnd/draw_shapes.h"
#include "toolkit/xml_profile.h"

using NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox;
using NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckRadioCtrl;
using NS_ZEQ_WND::NS_ZEQ_WND_LIST::ListNotify;

namespace {

constexpr const wchar_t* kGraphSection = L"KetrinParameter\\Graph";
constexpr uint32_t kWhite = 0xFFFFFF;

// Chinese and English text of a control.
struct TextPair {
  const wchar_t* chinese;
  const wchar_t* english;
};
// Any language other than English gets the Chinese text.
const wchar_t* Pick(const TextPair& t, int language)
{
  return language == MultiLang::kLangEn ? t.english : t.chinese;
}

constexpr TextPair kTitle = {L"曲线设置", L"CurveSetting"};
constexpr TextPair kLabelList = {L"标签列表", L"Label List"};
constexpr TextPair kLabelName = {L"标签名称: ", L"Label Name: "};
constexpr TextPair kAddLabel = {L"添加新标签", L"Add new label"};
constexpr TextPair kLabelProperty = {L"标签属性: ", L"Label Property: "};
constexpr TextPair kBackground = {L"背景色: ", L"Background Color: "};
constexpr TextPair kSaveText = {L"保存当前配置", L"Save current setting"};
constexpr TextPair kOk = {L"确定", L"OK"};
constexpr TextPair kCancel = {L"取消", L"Cancel"};
constexpr TextPair kRename = {L"重命名", L"Rename"};
constexpr TextPair kDelete = {L"删除", L"Delete"};
constexpr TextPair kNoLabel = {L"必须至少选择一个标签!", L"Should be have selected a label!"};
// The order is fixed by other code: SetGroup writes texts into columns 3, 4 and 5 + axis, the
// delegate draws the box and colour cells by column number, and kCurveColumnWidths runs in
// parallel.
constexpr TextPair kCurveColumns[] = {{L"序号", L"NO"},      {L"显示曲线", L"Showing Curve"},
                                      {L"颜色", L"Color"},   {L"曲线名称", L"Curve Name"},
                                      {L"X", L"X"},          {L"Y1", L"Y1"},
                                      {L"Y2", L"Y2"},        {L"Y3", L"Y3"},
                                      {L"Y4", L"Y4"}};
constexpr int kCurveColumnWidths[] = {40, 70, 40, 140, 70, 100, 100, 100, 100};
constexpr const wchar_t* kListLabels[5] = {L"X", L"Y1:", L"Y2:", L"Y3:", L"Y4:"};

// Pixel layout.
constexpr int kDlgWidth = 1000;
constexpr int kDlgHeight = 560;
constexpr int kLeft = 10;
constexpr int kLeftWidth = 180;
constexpr int kListsLeft = 250;
constexpr int kListStep = 150;
constexpr int kListWidth = 140;
constexpr int kListTop = 30;
constexpr int kListHeight = 222;
constexpr int kSetDlgRowHeight = 22;
constexpr int kMaxTop = 260;
constexpr int kMinTop = 288;
constexpr int kCurveTop = 346;
constexpr int kCurveHeight = 150;
constexpr int kSetDlgButtonTop = 514;

constexpr COLORREF kBoxFrame = 0x646464;
constexpr COLORREF kMarkGreen = 0x00B000;
constexpr int kShownBox = 14;

// The lowest byte is red, then green, then blue, so 0x0000FF is pure red and kMarkGreen gives a
// green of 176. FromQColor is the inverse and drops any alpha.
QColor ToQColor(uint32_t c)
{
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

uint32_t FromQColor(const QColor& c)
{
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

bool AskColor(QWidget* parent, uint32_t& color)
{
  // A cancelled colour dialog returns an invalid colour; the caller's value is then left as it
  // was.
  const QColor chosen = QColorDialog::getColor(ToQColor(color), parent);
  if (!chosen.isValid())
    return false;
  color = FromQColor(chosen);
  return true;
}

// Holds the one chooser that all colour questions go through. As a local static it is built on
// first use, so it does not depend on the order in which globals are initialised.
CurveColorChooser& Chooser()
{
  static CurveColorChooser chooser = AskColor;
  return chooser;
}

}  // namespace

// Returns the chooser it replaces so that the caller can put it back later. An empty function
// restores AskColor, so ChooseCurveColor always has something to call.
CurveColorChooser SetCurveColorChooser(CurveColorChooser chooser)
{
  CurveColorChooser previous = std::move(Chooser());
  Chooser() = chooser ? std::move(chooser) : CurveColorChooser(AskColor);
  return previous;
}

bool ChooseCurveColor(QWidget* parent, uint32_t& color)
{
  return Chooser()(parent, color);
}

// White is the answer for a null profile and also the default handed to GetString.
uint32_t ReadPanelColor(NS_ZEQ::CXmlProfile* profile)
{
  if (profile == nullptr)
    return kWhite;
  return NS_ZEQ::CXmlProfile::GetColor(
      profile->GetString(kGraphSection, L"PanelBk", L"RGB(255, 255, 255)"));
}

void StorePanelColor(NS_ZEQ::CXmlProfile* profile, uint32_t color)
{
  if (profile != nullptr)
    profile->WriteString(kGraphSection, L"PanelBk",
                         NS_ZEQ::CXmlProfile::WriteColor(color).c_str());
}

// The contrast groups have a key of their own, so saving one set does not overwrite the other. A
// null profile stores nothing.
void StoreCurveGroupsText(NS_ZEQ::CXmlProfile* profile, bool contrast, const std::wstring& text)
{
  if (profile != nullptr)
    profile->WriteString(kGraphSection, contrast ? L"ContrastCurveGroups" : L"CurveGroups",
                         text.c_str());
}

// ---------------------------------------------------------------- CGraphSetListCheckRadioCtrl

void CGraphSetListCheckRadioCtrl::Fill(const std::vector<ColumnRow>& rows)
{
  // Row by row, so that the base drops each row's chosen and enabled states with it.
  while (GetCount() > 0)
    DeleteItem(GetCount() - 1);
  // Kept in step with the rows of the control, because ChosenType looks a type up by row number.
  m_rows = rows;
  for (const ColumnRow& row : m_rows)
    AddGroup(row.text.c_str(), row.type, nullptr);
  InvalidateList();
}

int CGraphSetListCheckRadioCtrl::GetChosenRow() const
{
  for (int row = 0; row < GetCount(); ++row)
    if (GetRowCheck(row))
      return row;
  return -1;
}

// Clears the old choice before setting the new one, so one row at most is chosen. A row out of
// range, such as -1, only clears.
void CGraphSetListCheckRadioCtrl::ChooseRow(int row)
{
  const int chosen = GetChosenRow();
  if (chosen >= 0 && chosen != row)
    SetRowCheck(chosen, false);
  if (row >= 0 && row < GetCount())
    SetRowCheck(row, true);
}

// Returns 0 when no row is chosen, the same value that marks an axis without a column in a group's
// yTypes.
int32_t CGraphSetListCheckRadioCtrl::ChosenType() const
{
  const int row = GetChosenRow();
  return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row].type : 0;
}

// ---------------------------------------------------------------- CGraphSetListCtrl

// Paints the curve list's rows: the background by selection, the shown box, the colour sample
// and the texts.
class GraphSetListDelegate : public QStyledItemDelegate {
public:
  // The list is both the Qt parent, which deletes the delegate, and the source of the rows that
  // paint reads.
  explicit GraphSetListDelegate(CGraphSetListCtrl* list) : QStyledItemDelegate(list), m_list(list)
  {
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(20);
    return size;
  }

  // Draws from the list's m_rows rather than from item data, except for the texts. The shown box
  // and the colour sample therefore change as soon as m_rows does and the viewport is repainted.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override
  {
    const int row = index.row();
    if (row < 0 || row >= static_cast<int>(m_list->m_rows.size()))
      return;
    const CGraphSetListCtrl::Row& r = m_list->m_rows[row];
    const QRect cell = option.rect;
    COLORREF back = kWhite;
    if (option.state & QStyle::State_Selected)
      back = CGraphSetListCtrl::kSelectedBack;
    else if (option.state & QStyle::State_HasFocus)
      back = CGraphSetListCtrl::kFocusBack;
    painter->fillRect(cell, ToQColor(back));
    if (index.column() == CGraphSetListCtrl::kColShown) {
      const QRect box(cell.left() + (cell.width() - kShownBox) / 2,
                      cell.top() + (cell.height() - kShownBox) / 2, kShownBox, kShownBox);
      painter->fillRect(box, Qt::white);
      painter->setPen(ToQColor(kBoxFrame));
      // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
      // so it is shrunk by one to keep the frame inside the 14 x 14 box.
      painter->drawRect(box.adjusted(0, 0, -1, -1));
      if (r.shown) {
        platform::DrawContext dc(*painter);
        NS_ZEQ::NS_ZEQ_GRAPH::CDrawShapes(&dc).DrawCheckMark(kMarkGreen, box.left() + 2,
                                                             box.top() + 2);
      }
      return;
    }
    if (index.column() == CGraphSetListCtrl::kColColor) {
      // The one-pixel inset leaves the row background visible around the sample, so a selected row
      // still shows as selected.
      painter->fillRect(cell.adjusted(1, 1, -1, -1), ToQColor(r.color));
      return;
    }
    painter->setPen(Qt::black);
    painter->drawText(cell.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data().toString());
  }

private:
  CGraphSetListCtrl* m_list;
};

CGraphSetListCtrl::CGraphSetListCtrl(QWidget* parent) : platform::ListCtrl(parent)
{
  setItemDelegate(new GraphSetListDelegate(this));
}

// Flattens the curves of the four axes into rows and remembers for each its axis and its index
// there. With two curves on Y1 and one on Y3, the third row has axis 2 and index 0, and its text
// goes into column 7. The group is not owned: OnClick writes into it, so it must outlive its
// display here.
void CGraphSetListCtrl::SetGroup(CurveGroup* group, const VYK90::VarInfoTable* table)
{
  DeleteAllItems();
  m_rows.clear();
  m_group = group;
  if (group == nullptr)
    return;
  const TitleSource titles{CurveDisplayLanguage(), table};
  for (int axis = 0; axis < 4; ++axis) {
    // An axis of type 0 has no column; curves still stored for it get no row.
    const int32_t type = group->yTypes[axis];
    if (type == 0)
      continue;
    for (size_t i = 0; i < group->items[axis].size(); ++i) {
      const CurveGroupItem& item = group->items[axis][i];
      m_rows.push_back({item.shown, CurveRowText(type, item.subChannel, titles), axis,
                        item.color, static_cast<int>(i)});
    }
  }
  const std::wstring xName = ColumnTypeName(group->xType, table);
  for (size_t c = 0; c < m_rows.size(); ++c) {
    const int row = InsertItem(static_cast<int>(c), std::to_wstring(c + 1));
    SetItemText(row, 3, xName + L"-" + m_rows[c].text);
    SetItemText(row, 4, xName);
    SetItemText(row, 5 + m_rows[c].axis, m_rows[c].text);
  }
}

// The rectangle is in viewport coordinates, so it moves when the list scrolls. An unknown row
// gives an empty one.
QRect CGraphSetListCtrl::GetCellRect(int row, int column) const
{
  QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr)
    return QRect();
  const QRect line = visualItemRect(item);
  return QRect(columnViewportPosition(column), line.top(), columnWidth(column), line.height());
}

// Writes each change twice: to the row copy that the delegate paints, and through axis and index
// to the group itself.
void CGraphSetListCtrl::OnClick(int row, int column)
{
  if (m_group == nullptr || row < 0 || row >= static_cast<int>(m_rows.size()))
    return;
  Row& r = m_rows[row];
  auto& curves = m_group->items[r.axis];
  // The group may have lost curves since SetGroup recorded this index.
  if (r.index < 0 || r.index >= static_cast<int>(curves.size()))
    return;
  if (column == kColShown) {
    r.shown = r.shown ? 0 : 1;
    curves[r.index].shown = r.shown;
  } else if (column == kColColor) {
    // Works on a copy, so cancelling the chooser leaves row and group unchanged.
    uint32_t color = r.color;
    if (!ChooseCurveColor(this, color))
      return;
    r.color = color;
    curves[r.index].color = color;
  }
  // The items do not know of a change in m_rows, so the repaint has to be asked for.
  viewport()->update();
}

// The base class handles the press first, so selection and focus are up to date before OnClick,
// which may open a modal colour dialog.
void CGraphSetListCtrl::mousePressEvent(QMouseEvent* e)
{
  platform::ListCtrl::mousePressEvent(e);
  const QModelIndex index = indexAt(e->position().toPoint());
  if (index.isValid() && e->button() == Qt::LeftButton)
    OnClick(index.row(), index.column());
}

// ---------------------------------------------------------------- CGraphSetDlgRename

CGraphSetDlgRename::CGraphSetDlgRename(QWidget* parent) : platform::Dialog(parent)
{
  SetWindowText(L"重命名");
  resize(260, 110);
  auto* label = new QLabel(QStringLiteral("曲线名称:"), this);
  label->setGeometry(12, 16, 70, kSetDlgRowHeight);
  m_edit = new QLineEdit(this);
  m_edit->setGeometry(84, 16, 160, kSetDlgRowHeight);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(40, 64, 80, 28);
  platform::BindCommand(ok, this, platform::kIdOk);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setGeometry(140, 64, 80, 28);
  platform::BindCommand(cancel, this, platform::kIdCancel);
}

void CGraphSetDlgRename::OnInitDialog()
{
  m_edit->setText(Q(m_strName));
  m_edit->setFocus();
}

// A name with characters that are not allowed keeps the dialog open. The edit keeps what was
// typed, but m_strName is emptied so that no refused name remains in it if the user then cancels.
void CGraphSetDlgRename::OnOK()
{
  m_strName = m_edit->text().toStdWString();
  const std::wstring bad = InvalidNameChars(m_strName);
  if (!bad.empty()) {
    platform::MessageBox(this, InvalidNameMessage(bad), L"Error", platform::kMbOk);
    m_strName.clear();
    return;
  }
  platform::Dialog::OnOK();
}

// ---------------------------------------------------------------- CGraphSetDlg

CGraphSetDlg::CGraphSetDlg(QWidget* parent, NS_ZEQ::CXmlProfile* profile,
                           const VYK90::VarInfoTable* table)
    : platform::Dialog(parent),
      m_panelColor(ReadPanelColor(profile)),
      m_profile(profile),
      m_table(table)
{
  // Runs after the member initialisers, because BuildControls ends in PaintSample, which reads
  // m_panelColor.
  BuildControls();
}

CGraphSetDlg::~CGraphSetDlg() = default;

void CGraphSetDlg::BuildControls()
{
  resize(kDlgWidth, kDlgHeight);
  // Id 0 is for labels whose text is the same in both languages; the others go into m_texts for
  // SetTexts to fill.
  auto label = [this](unsigned id, int x, int y, int w) {
    auto* l = new QLabel(this);
    l->setGeometry(x, y, w, kSetDlgRowHeight);
    if (id != 0)
      m_texts[id] = l;
    return l;
  };
  label(1161, kLeft, 8, kLeftWidth);
  m_groupList = new CListCheckBox(this);
  m_groupList->CreateChild(this, {kLeft, kListTop, kLeft + kLeftWidth, kListTop + kListHeight},
                           kGroupList);
  for (int i = 0; i < 5; ++i) {
    const int x = kListsLeft + i * kListStep;
    label(0, x, 8, kListWidth)->setText(Q(kListLabels[i]));
    // List 0 is X and lists 1 to 4 are Y1 to Y4. The control id is kListX + i, which OnNotify
    // turns back into the list number.
    m_lists[i] = new CGraphSetListCheckRadioCtrl();
    m_lists[i]->Create({x, kListTop, x + kListWidth, kListTop + kListHeight}, this, kListX + i,
                       CListCheckRadioCtrl::kGroupRadio);
    for (int edge = 0; edge < 2; ++edge) {
      const unsigned id = edge == 0 ? kEditMax[i] : kEditMin[i];
      auto* edit = new QLineEdit(this);
      edit->setGeometry(x, edge == 0 ? kMaxTop : kMinTop, kListWidth, kSetDlgRowHeight);
      // The textEdited signal comes only from typing, not from setText, so filling the edits in
      // ShowRanges does not come back as a change.
      connect(edit, &QLineEdit::textEdited, this, [this, id] { OnRangeChange(id); });
      m_edits[id] = edit;
    }
  }
  label(0, kListsLeft - 44, kMaxTop, 40)->setText(QStringLiteral("MAX:"));
  label(0, kListsLeft - 44, kMinTop, 40)->setText(QStringLiteral("MIN:"));

  label(1330, kLeft, kMaxTop, kLeftWidth);
  m_newName = new QLineEdit(this);
  m_newName->setGeometry(kLeft, kMinTop, kLeftWidth, kSetDlgRowHeight);
  auto button = [this](unsigned id, int x, int y, int w) {
    auto* b = new QPushButton(this);
    b->setGeometry(x, y, w, 28);
    platform::BindCommand(b, this, id);
    m_texts[id] = b;
    return b;
  };
  button(kAddGroup, kLeft, kMinTop + 28, kLeftWidth);
  label(1328, kLeft, kCurveTop + 10, 120);
  m_sample = new QLabel(this);
  m_sample->setGeometry(kLeft + 124, kCurveTop + 10, 40, kSetDlgRowHeight);
  // A QLabel has no click signal; eventFilter turns a mouse release on the sample into
  // OnPanelColor.
  m_sample->installEventFilter(this);
  m_save = new QCheckBox(this);
  m_save->setGeometry(kLeft, kCurveTop + 44, kLeftWidth, kSetDlgRowHeight);
  m_texts[kSaveSetting] = m_save;
  button(kResetZoom, kLeft, kCurveTop + 78, kLeftWidth)->setText(QStringLiteral("RESETZOOM"));
  // The caption is the same in both languages, so the button is taken out of the map of translated
  // texts again.
  m_texts.erase(kResetZoom);

  label(1332, kListsLeft - 44, kCurveTop - 26, 200);
  m_curveList = new CGraphSetListCtrl(this);
  m_curveList->setGeometry(kListsLeft - 44, kCurveTop, kDlgWidth - kListsLeft + 34, kCurveHeight);
  button(platform::kIdOk, kDlgWidth - 220, kSetDlgButtonTop, 96);
  button(platform::kIdCancel, kDlgWidth - 112, kSetDlgButtonTop, 96);
  PaintSample();
}

void CGraphSetDlg::SetTexts()
{
  m_language = CurveDisplayLanguage();
  SetWindowText(Pick(kTitle, m_language));
  // Each id here must have been registered by BuildControls. A missing one would make operator[]
  // insert a null pointer, which both casts pass over, and its text would silently stay unset.
  const std::pair<unsigned, TextPair> texts[] = {
      {1161, kLabelList},     {1330, kLabelName},         {kAddGroup, kAddLabel},
      {1332, kLabelProperty}, {1328, kBackground},        {kSaveSetting, kSaveText},
      {platform::kIdOk, kOk}, {platform::kIdCancel, kCancel}};
  for (const auto& [id, pair] : texts) {
    QWidget* w = m_texts[id];
    if (auto* l = qobject_cast<QLabel*>(w))
      l->setText(Q(Pick(pair, m_language)));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->setText(Q(Pick(pair, m_language)));
  }
}

QLineEdit* CGraphSetDlg::Edit(unsigned id) const
{
  if (id == kEditNewName)
    return m_newName;
  auto it = m_edits.find(id);
  return it == m_edits.end() ? nullptr : it->second;
}

// Each group lives in its own unique_ptr, so its address holds when m_groups grows or loses
// another entry; m_pCurGroup and the curve list keep raw pointers to groups. Call this before the
// dialog is shown, since InitControls creates the group rows.
void CGraphSetDlg::SetCurveGroups(const std::wstring& text)
{
  std::vector<CurveGroup> read;
  tarvox_ConvertToCurveGroups(text, read);
  m_groups.clear();
  for (CurveGroup& g : read)
    m_groups.push_back(std::make_unique<CurveGroup>(std::move(g)));
}

// Returns only the checked groups, while OnOK stores all that remain. The check is looked up by
// the group's index, so rows and groups must still be in step.
void CGraphSetDlg::GetCurveGroups(std::wstring& text) const
{
  std::vector<CurveGroup> checked;
  for (size_t i = 0; i < m_groups.size(); ++i)
    if (m_groupList->GetCheck(static_cast<int>(i)))
      checked.push_back(*m_groups[i]);
  text = CurveGroupsToString(checked);
}

void CGraphSetDlg::OnInitDialog()
{
  // SetTexts goes first because it sets m_language, from which InitControls picks the column
  // titles.
  SetTexts();
  m_save->setChecked(true);
  InitControls();
}

void CGraphSetDlg::InitControls()
{
  for (int c = 0; c < static_cast<int>(std::size(kCurveColumns)); ++c)
    m_curveList->InsertColumn(c, Pick(kCurveColumns[c], m_language), kCurveColumnWidths[c]);
  FillXList();
  // Has to follow FillXList: filling a list drops the enabled states of its rows, so a later
  // refill would need this call again.
  m_lists[0]->DisableRow(kFlowTimerXRow);
  for (size_t i = 0; i < m_groups.size(); ++i) {
    m_groupList->AddItem(GroupDisplayText(*m_groups[i], m_table).c_str(), 0, 0);
    m_groupList->SetCheckAndNotify(static_cast<int>(i), true);
  }
  // A new group is appended and shown whatever m_nCurIndex says; otherwise an index outside the
  // list falls back to the first row.
  if (m_bAddNew) {
    AppendGroupRow(std::make_unique<CurveGroup>(MakeNewDialogGroup()), std::wstring());
    CurveGroup* group = m_groups.back().get();
    m_groupList->SelectItem(static_cast<int>(m_groups.size()) - 1);
    ShowGroup(group, true);
    return;
  }
  const int count = static_cast<int>(m_groups.size());
  m_groupList->SelectItem(m_nCurIndex >= 0 && m_nCurIndex < count ? m_nCurIndex : 0);
}

void CGraphSetDlg::FillXList()
{
  // The leading :: is needed: the member of the same name hides the free function and would call
  // itself.
  m_lists[0]->Fill(::FillXList(m_table));
}

// All four Y lists get the same rows, those that fit the category of the X type. Filling drops the
// rows chosen before, so a caller must read them first and choose again afterwards.
void CGraphSetDlg::RefillYLists(int32_t xType)
{
  const std::vector<ColumnRow> rows = FillYList(GetXCategory(xType, m_table), m_table);
  for (int i = 1; i < 5; ++i)
    m_lists[i]->Fill(rows);
}

// The display text is made before the group is moved away, and the group is stored before its row
// is added, so a row never stands without a group behind it.
void CGraphSetDlg::AppendGroupRow(std::unique_ptr<CurveGroup> group, const std::wstring& text)
{
  const std::wstring shown = text.empty() ? GroupDisplayText(*group, m_table) : text;
  m_groups.push_back(std::move(group));
  m_groupList->AddItem(shown.c_str(), 0, 0);
  m_groupList->SetCheckAndNotify(m_groupList->GetCount() - 1, true);
}

int CGraphSetDlg::IndexOf(const CurveGroup* group) const
{
  for (size_t i = 0; i < m_groups.size(); ++i)
    if (m_groups[i].get() == group)
      return static_cast<int>(i);
  return -1;
}

// Brings the curve list, the column lists and, on request, the range edits in line with a group
// and makes it the current one. Null changes nothing.
void CGraphSetDlg::ShowGroup(CurveGroup* group, bool withRanges)
{
  if (group == nullptr)
    return;
  m_curveList->SetGroup(group, m_table);
  // Compares with the group shown before, so this must precede the assignment of m_pCurGroup. The
  // Y lists are refilled only when the X category differs. If the current group itself was
  // changed, both sides are the same object and no difference is seen, which is why
  // OnColumnListSelChange refills them itself.
  if (m_pCurGroup == nullptr ||
      GetXCategory(m_pCurGroup->xType, m_table) != GetXCategory(group->xType, m_table))
    RefillYLists(group->xType);
  m_pCurGroup = group;
  m_lists[0]->ChooseRow(FindXRow(m_lists[0]->Rows(), group->xType));
  for (int axis = 0; axis < 4; ++axis)
    m_lists[axis + 1]->ChooseRow(
        FindYRow(m_lists[axis + 1]->Rows(), group->yTypes[axis], m_table));
  if (withRanges)
    ShowRanges(*group);
}

void CGraphSetDlg::ShowRanges(const CurveGroup& group)
{
  // Clearing this flag makes OnRangeChange ignore calls while the edits are being filled, so
  // rounded display text cannot be written back into the group.
  m_bReady = 0;
  const CurveGroup::Range* ranges[5] = {&group.xRange, &group.yRanges[0], &group.yRanges[1],
                                        &group.yRanges[2], &group.yRanges[3]};
  for (int i = 0; i < 5; ++i) {
    m_edits[kEditMin[i]]->setText(Q(RangeEditText(ranges[i]->start)));
    m_edits[kEditMax[i]]->setText(Q(RangeEditText(ranges[i]->end)));
  }
  if (group.xType == 0) {
    for (const auto& [id, edit] : m_edits)
      edit->setEnabled(false);
  } else {
    for (int axis = 0; axis < 4; ++axis) {
      m_edits[kEditMin[axis + 1]]->setEnabled(group.yTypes[axis] != 0);
      m_edits[kEditMax[axis + 1]]->setEnabled(group.yTypes[axis] != 0);
    }
  }
  m_bReady = 1;
}

void CGraphSetDlg::OnGroupListSelChange()
{
  const int row = m_groupList->GetSelected();
  if (row < 0 || row >= static_cast<int>(m_groups.size()))
    return;
  m_nCurIndex = row;
  ShowGroup(m_groups[row].get(), true);
}

void CGraphSetDlg::OnGroupListRClick(int row)
{
  // Selects the clicked row first, because both menu commands act on the selected row and not on
  // the clicked one.
  if (row >= 0)
    m_groupList->SelectItem(row);
  platform::PopupMenu menu;
  menu.AppendItem(kCmdRenameGroup, Pick(kRename, m_language));
  menu.AppendItem(kCmdDeleteGroup, Pick(kDelete, m_language), false,
                  m_groupList->GetCount() != 1);
  menu.Track(this, ClientToScreen(GetCursorPos()));
}

// Removes the selected group and its row together. The last group cannot be deleted, so the dialog
// keeps at least one.
void CGraphSetDlg::OnDeleteGroup()
{
  const int row = m_groupList->GetSelected();
  const int count = static_cast<int>(m_groups.size());
  if (row < 0 || row >= count || count <= 1)
    return;
  // Has to be worked out before the erase, which destroys the group.
  const bool wasCurrent = m_groups[row].get() == m_pCurGroup;
  m_groupList->DeleteItem(row);
  m_groups.erase(m_groups.begin() + row);
  if (!wasCurrent)
    return;
  // The group it pointed to is gone. Null also makes the next ShowGroup refill the Y lists instead
  // of comparing with the deleted group.
  m_pCurGroup = nullptr;
  // Stays on the same row number, which now holds the following group, or steps back at the end:
  // deleting row 2 of three gives min(2, 1) = 1, deleting row 0 gives 0.
  const int next = std::min(row, static_cast<int>(m_groups.size()) - 1);
  m_nCurIndex = next;
  m_groupList->SelectItem(next);
}

void CGraphSetDlg::OnRenameGroup()
{
  const int row = m_groupList->GetSelected();
  if (row < 0 || row >= static_cast<int>(m_groups.size()))
    return;
  CGraphSetDlgRename rename(this);
  // Cancel and an empty name both leave the group as it was.
  if (rename.DoModal() != platform::kIdOk || rename.m_strName.empty())
    return;
  m_groups[row]->name = rename.m_strName;
  m_groupList->SetItemText(row, rename.m_strName.c_str());
}

// Makes a new group from the columns now chosen in the five lists and the typed name, then shows
// it. Nothing is added without an X choice, with a refused name, or when MakeAddedGroup returns
// false.
void CGraphSetDlg::OnAddGroup()
{
  if (m_lists[0]->GetChosenRow() < 0)
    return;
  const std::wstring name = m_newName->text().toStdWString();
  const std::wstring bad = InvalidNameChars(name);
  if (!bad.empty()) {
    platform::MessageBox(this, InvalidNameMessage(bad), L"Error", platform::kMbOk);
    m_newName->clear();
    return;
  }
  int32_t ys[4];
  for (int axis = 0; axis < 4; ++axis)
    ys[axis] = m_lists[axis + 1]->ChosenType();
  auto group = std::make_unique<CurveGroup>();
  if (!MakeAddedGroup(name, m_lists[0]->ChosenType(), ys, m_table, *group))
    return;
  // The address is taken before the unique_ptr is moved and stays valid, since m_groups takes over
  // the same object.
  CurveGroup* added = group.get();
  AppendGroupRow(std::move(group), std::wstring());
  m_groupList->SelectItem(m_groupList->GetCount() - 1);
  ShowGroup(added, true);
}

// Applies a new choice in one of the five lists to the current group; the argument tells
// ApplyColumnChoice which list changed. ShowGroup then sets all lists again from the result.
void CGraphSetDlg::OnColumnListSelChange(int list)
{
  if (m_pCurGroup == nullptr || m_lists[0]->GetChosenRow() < 0)
    return;
  const int32_t x = m_lists[0]->ChosenType();
  int32_t ys[4];
  // Read before any refill below, because RefillYLists drops the chosen rows.
  for (int axis = 0; axis < 4; ++axis)
    ys[axis] = m_lists[axis + 1]->ChosenType();
  // Must run before ApplyColumnChoice, while the group still has its old X type to compare with.
  if (GetXCategory(m_pCurGroup->xType, m_table) != GetXCategory(x, m_table))
    RefillYLists(x);
  ApplyColumnChoice(*m_pCurGroup, x, ys, list, m_table);
  const int row = IndexOf(m_pCurGroup);
  // A row text containing "--" is rewritten to follow the new columns; a text without it stays as
  // it is.
  if (row >= 0 && m_groupList->GetItemText(row).find(L"--") != std::wstring::npos)
    m_groupList->SetItemText(row, GroupDisplayText(*m_pCurGroup, m_table).c_str());
  if (row >= 0)
    m_groupList->SelectItem(row);
  ShowGroup(m_pCurGroup, true);
}

// Maps an edit id to the number it edits inside the current group. The ranges are listed as X, Y1
// to Y4, the same order as kEditMin and kEditMax. Without a current group, or for another id, the
// result is null.
double* CGraphSetDlg::RangeField(unsigned editId)
{
  if (m_pCurGroup == nullptr)
    return nullptr;
  CurveGroup::Range* ranges[5] = {&m_pCurGroup->xRange, &m_pCurGroup->yRanges[0],
                                  &m_pCurGroup->yRanges[1], &m_pCurGroup->yRanges[2],
                                  &m_pCurGroup->yRanges[3]};
  for (int i = 0; i < 5; ++i) {
    if (editId == kEditMin[i])
      return &ranges[i]->start;
    if (editId == kEditMax[i])
      return &ranges[i]->end;
  }
  return nullptr;
}

// Runs at each keystroke, so the group follows the text while it is still being typed.
void CGraphSetDlg::OnRangeChange(unsigned editId)
{
  if (!m_bReady)
    return;
  double* field = RangeField(editId);
  QLineEdit* edit = Edit(editId);
  if (field == nullptr || edit == nullptr)
    return;
  *field = ParseRangeText(edit->text().toStdWString());
  // Passes false so that the range edits are not rewritten; that would replace the user's
  // half-typed text with formatted text.
  ShowGroup(m_pCurGroup, false);
}

void CGraphSetDlg::OnResetZoom()
{
  if (m_pCurGroup == nullptr)
    return;
  m_pCurGroup->xRange = {};
  for (CurveGroup::Range& r : m_pCurGroup->yRanges)
    r = {};
  ShowGroup(m_pCurGroup, true);
}

void CGraphSetDlg::PaintSample()
{
  const QColor c = ToQColor(m_panelColor);
  m_sample->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3); border: 1px solid "
                                         "black;")
                              .arg(c.red())
                              .arg(c.green())
                              .arg(c.blue()));
}

// Changes only the member and the sample. The profile gets the colour in OnOK, so Cancel leaves
// the stored colour alone.
void CGraphSetDlg::OnPanelColor()
{
  uint32_t color = m_panelColor;
  if (!ChooseCurveColor(this, color))
    return;
  m_panelColor = color;
  PaintSample();
}

// First drops the groups without a Y axis, then accepts if at least one remaining group is
// checked. Otherwise it shows a message and stays open; the dropped groups are not brought back.
void CGraphSetDlg::OnOK()
{
  // Runs from the end so that removing entry i does not shift those still to be visited, and so
  // that row i and group i go together.
  for (int i = static_cast<int>(m_groups.size()) - 1; i >= 0; --i) {
    if (HasYAxis(*m_groups[i]))
      continue;
    if (m_groups[i].get() == m_pCurGroup)
      m_pCurGroup = nullptr;
    m_groupList->DeleteItem(i);
    m_groups.erase(m_groups.begin() + i);
  }
  bool anyChecked = false;
  for (int i = 0; i < m_groupList->GetCount(); ++i)
    anyChecked = anyChecked || m_groupList->GetCheck(i);
  if (!m_groups.empty() && anyChecked) {
    StorePanelColor(m_profile, m_panelColor);
    // The save box covers only the groups. The panel colour is stored on every accepted OK, and
    // the groups are written whether checked or not.
    if (m_save->isChecked()) {
      std::vector<CurveGroup> all;
      for (const auto& g : m_groups)
        all.push_back(*g);
      StoreCurveGroupsText(m_profile, m_bContrast != 0, CurveGroupsToString(all));
    }
    // What OK confirms is in the file at once, not only when the program ends; a file that
    // cannot be written keeps the writes for the next save (the profile logs why).
    if (m_profile != nullptr)
      m_profile->Save();
    platform::Dialog::OnOK();
    return;
  }
  platform::MessageBox(this, Pick(kNoLabel, m_language), L"Error",
                       platform::kMbOk | platform::kMbIconInformation);
  // The added group makes sure that there is a row 0 to check and select below, even when the loop
  // above removed every group.
  AppendGroupRow(std::make_unique<CurveGroup>(MakeEmptyTimeGroup()), std::wstring());
  m_groupList->SetCheckAndNotify(0, true);
  m_groupList->SelectItem(0);
}

// Returns true for the commands handled here; the rest, OK and Cancel among them, go to the base
// class.
bool CGraphSetDlg::OnCommand(unsigned id)
{
  switch (id) {
    case kAddGroup: OnAddGroup(); return true;
    case kCmdDeleteGroup: OnDeleteGroup(); return true;
    case kCmdRenameGroup: OnRenameGroup(); return true;
    case kResetZoom: OnResetZoom(); return true;
    default: return platform::Dialog::OnCommand(id);
  }
}

// Passes list notices on by control id. Of the column lists only a check change with a valid item
// counts: id kListX + 2, for example, reports a change of Y2 as list 2. The item is read only
// after the id shows that one of these lists sent the notice.
platform::LResult CGraphSetDlg::OnNotify(const platform::NotifyHeader& header)
{
  const auto& notice = reinterpret_cast<const ListNotify&>(header);
  if (header.id == kGroupList) {
    if (header.code == NS_ZEQ_WND::NS_ZEQ_WND_LIST::kLbnSelChanged)
      OnGroupListSelChange();
    else if (header.code == NS_ZEQ_WND::NS_ZEQ_WND_LIST::kLbnRButtonDown)
      OnGroupListRClick(notice.item);
    return 0;
  }
  if (header.id >= kListX && header.id < kListX + 5 &&
      header.code == NS_ZEQ_WND::NS_ZEQ_WND_LIST::kLbnCheckChanged && notice.item >= 0)
    OnColumnListSelChange(static_cast<int>(header.id - kListX));
  return 0;
}

bool CGraphSetDlg::eventFilter(QObject* watched, QEvent* event)
{
  // Returning true consumes the release; events of other objects, and other events of the sample,
  // go on to the base class.
  if (watched == m_sample && event->type() == QEvent::MouseButtonRelease) {
    OnPanelColor();
    return true;
  }
  return platform::Dialog::eventFilter(watched, event);
}

// Shows the dialog modally and returns true only when it was accepted; otherwise the result is not
// touched. Groups, flags and current index must be set before DoModal, because OnInitDialog builds
// the rows from them.
bool RunCurveGroupDialog(QWidget* parent, const CurveGroupDialogArgs& args,
                         CurveGroupDialogResult& result)
{
  CGraphSetDlg dlg(parent, args.profile, args.table);
  dlg.m_bContrast = args.contrast ? 1 : 0;
  dlg.m_bAddNew = args.addNew ? 1 : 0;
  dlg.SetCurveGroups(args.groups);
  dlg.m_nCurIndex = args.current;
  if (dlg.DoModal() != platform::kIdOk)
    return false;
  // The check marks are read from the list control, so this has to happen while the dialog object
  // still exists.
  dlg.GetCurveGroups(result.groups);
  result.panelColor = dlg.m_panelColor;
  return true;
}
