/*
 * Builds a dialog of minimum and maximum edits for four Y axes and one X axis and turns the typed
 * text back into numbers. SetRanges, SetTimeX and SetLimits store the input in members, and
 * OnInitDialog writes the ranges into the edits as rounded text. OnOK reads the edits into locals,
 * puts back the exact stored range of a row whose text is unchanged, checks the values against the
 * limits, and only then writes the members. The constructor records the controls by id in one map,
 * through which the later methods find them.
 */
#include "program/curveview/graph_range_dlg.h"

#include <QPushButton>

#include <array>
#include <cmath>

#include "program/curves/curve_menus.h"
#include "program/curves/range_fields.h"
#include "platform/qt/message_box.h"

namespace {

// Pixel layout (about 1.6 pixels per dialog unit of the 191 x 206 unit dialog, with a label column
// wide enough for the English titles with their units). The X title has a line of its own: on a
// time X the start and end fields follow below it, so that a title such as "时间(h:m:s:ms)" is not
// cut by the start label.
constexpr int kRangeDlgWidth = 336;
constexpr int kRangeDlgHeight = 362;
// The first four entries are the Y rows; the last one, at index kYAxes, is the X row.
constexpr int kRowY[GraphRangeDlg::kYAxes + 1] = {29, 77, 122, 165, 197};
constexpr int kLabelLeft = 12;
constexpr int kLabelWidth = 110;
constexpr int kTimeLabelX = 72;
constexpr int kTimeLabelWidth = 52;
// The columns are packed tightly: the minimum edit covers 128 to 217, the dash 219 to 226, and the
// maximum edit starts at 227. Widening one means moving the others, or the overlap test fails.
constexpr int kMinX = 128;
constexpr int kMaxX = 227;
constexpr int kEditWidth = 90;
constexpr int kDashX = 219;
constexpr int kRangeDlgRowHeight = 22;
constexpr int kTimeStartY = 232;
constexpr int kTimeEndY = 272;
constexpr int kTimeX[3] = {128, 195, 262};
constexpr int kTimeWidth = 55;
constexpr int kButtonY = 317;
constexpr int kFieldCount = 3;

// The hour, minute and second fields of a time in hours, as the X row shows them.
std::array<std::wstring, kFieldCount> HmsFieldTexts(double hours)
{
  // OnInitDialog and TimeShowsAsGiven both convert through here, so an untouched time compares
  // equal text for text.
  std::array<std::wstring, kFieldCount> t;
  HmsTexts(SplitHours(hours), t[0], t[1], t[2]);
  return t;
}

// A text of the dialog in the display language.
const wchar_t* RangeDlgText(const wchar_t* chinese, const wchar_t* english)
{
  return CurveDisplayLanguage() == 1 ? english : chinese;
}

}  // namespace

// Creates the controls of both X layouts, the plain row and the time rows, in the same dialog;
// ShowTimeRow later hides the set that does not apply.
GraphRangeDlg::GraphRangeDlg(QWidget* parent) : platform::Dialog(parent)
{
  SetWindowText(RangeDlgText(L"坐标范围", L"Axis Range"));
  resize(kRangeDlgWidth, kRangeDlgHeight);
  static const wchar_t* const kYNames[kYAxes] = {L"Y1:", L"Y2:", L"Y3:", L"Y4:"};
  for (int i = 0; i < kYAxes; ++i) {
    AddLabel(kLabelY[i], kYNames[i], kLabelLeft, kRowY[i], kLabelWidth);
    AddEdit(kEditYMin[i], kMinX, kRowY[i], kEditWidth);
    // Id 0 keeps this dash out of m_controls. The X dash has an id because ShowTimeRow must hide
    // it.
    AddLabel(0, L"-", kDashX, kRowY[i], 8);
    AddEdit(kEditYMax[i], kMaxX, kRowY[i], kEditWidth);
  }
  AddLabel(kLabelX, L"X:", kLabelLeft, kRowY[kYAxes], kLabelWidth);
  AddEdit(kEditXMin, kMinX, kRowY[kYAxes], kEditWidth);
  AddLabel(kStaticXDash, L"-", kDashX, kRowY[kYAxes], 8);
  AddEdit(kEditXMax, kMaxX, kRowY[kYAxes], kEditWidth);
  AddLabel(kStaticStart, RangeDlgText(L"起点:", L"Start:"), kTimeLabelX, kTimeStartY,
           kTimeLabelWidth);
  AddLabel(kStaticEnd, RangeDlgText(L"终点:", L"End:"), kTimeLabelX, kTimeEndY, kTimeLabelWidth);
  for (int i = 0; i < kFieldCount; ++i) {
    AddEdit(kEditStart[i], kTimeX[i], kTimeStartY, kTimeWidth);
    AddEdit(kEditEnd[i], kTimeX[i], kTimeEndY, kTimeWidth);
  }
  for (int i = 0; i < 2; ++i) {
    // Colons 0 and 1 belong to the start row, 2 and 3 to the end row. Each is 6 wide and starts 8
    // before the next field, so the first covers 187 to 192, between fields that end at 182 and
    // start at 195.
    AddLabel(kStaticColons[2 * i], L":", kTimeX[1] - 8, i == 0 ? kTimeStartY : kTimeEndY, 6);
    AddLabel(kStaticColons[2 * i + 1], L":", kTimeX[2] - 8, i == 0 ? kTimeStartY : kTimeEndY, 6);
  }
  auto* ok = new QPushButton(QString::fromWCharArray(RangeDlgText(L"确定", L"OK")), this);
  ok->setGeometry(kRangeDlgWidth / 2 - 110, kButtonY, 90, 28);
  platform::BindCommand(ok, this, platform::kIdOk);
  m_controls[platform::kIdOk] = ok;
  auto* cancel = new QPushButton(QString::fromWCharArray(RangeDlgText(L"取消", L"Cancel")), this);
  cancel->setGeometry(kRangeDlgWidth / 2 + 20, kButtonY, 90, 28);
  platform::BindCommand(cancel, this, platform::kIdCancel);
  m_controls[platform::kIdCancel] = cancel;
}

// The dialog is the Qt parent and deletes the edit; the map only holds a plain pointer to it.
QLineEdit* GraphRangeDlg::AddEdit(unsigned id, int x, int y, int width)
{
  auto* edit = new QLineEdit(this);
  edit->setGeometry(x, y, width, kRangeDlgRowHeight);
  m_controls[id] = edit;
  return edit;
}

QLabel* GraphRangeDlg::AddLabel(unsigned id, const wchar_t* text, int x, int y, int width)
{
  auto* label = new QLabel(QString::fromWCharArray(text), this);
  label->setGeometry(x, y, width, kRangeDlgRowHeight);
  if (id != 0)
    m_controls[id] = label;
  return label;
}

QWidget* GraphRangeDlg::Control(unsigned id) const
{
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

QLineEdit* GraphRangeDlg::Edit(unsigned id) const
{
  // The cast gives null for an unknown id as well as for the id of a label or button, so callers
  // have one result to test.
  return qobject_cast<QLineEdit*>(Control(id));
}

void GraphRangeDlg::SetText(unsigned id, const std::wstring& text)
{
  if (QWidget* w = Control(id)) {
    if (auto* edit = qobject_cast<QLineEdit*>(w))
      edit->setText(QString::fromStdWString(text));
    else if (auto* label = qobject_cast<QLabel*>(w))
      label->setText(QString::fromStdWString(text));
  }
}

std::wstring GraphRangeDlg::Text(unsigned id) const
{
  const QLineEdit* edit = Edit(id);
  return edit == nullptr ? std::wstring() : edit->text().toStdWString();
}

// Changes members only. The edits are filled from them in OnInitDialog, so this has to be called
// before the dialog is shown.
void GraphRangeDlg::SetRanges(const Range (&y)[kYAxes], const Range& x, const bool (&yUsed)[kYAxes],
                              const std::wstring (&yTitles)[kYAxes], const std::wstring& xTitle)
{
  for (int i = 0; i < kYAxes; ++i) {
    m_dYMin[i] = y[i].min;
    m_dYMax[i] = y[i].max;
    m_bYUsed[i] = yUsed[i] ? 1 : 0;
    m_strYTitle[i] = yTitles[i];
  }
  m_dXMin = x.min;
  m_dXMax = x.max;
  m_strXTitle = xTitle;
}

void GraphRangeDlg::ShowTimeRow(bool time)
{
  // Without the X edits beside it the title may take the whole line.
  Control(kLabelX)->resize(time ? kRangeDlgWidth - 2 * kLabelLeft : kLabelWidth,
                           kRangeDlgRowHeight);
  for (unsigned id : {kEditXMin, kEditXMax, kStaticXDash})
    Control(id)->setVisible(!time);
  for (unsigned id : {kStaticStart, kStaticEnd})
    Control(id)->setVisible(time);
  for (int i = 0; i < kFieldCount; ++i) {
    Control(kEditStart[i])->setVisible(time);
    Control(kEditEnd[i])->setVisible(time);
  }
  for (unsigned id : kStaticColons)
    Control(id)->setVisible(time);
}

void GraphRangeDlg::OnInitDialog()
{
  for (int i = 0; i < kYAxes; ++i) {
    SetText(kEditYMax[i], RangeText(m_dYMax[i]));
    SetText(kEditYMin[i], RangeText(m_dYMin[i]));
    // An empty title leaves the label the constructor gave the row, such as "Y2:".
    if (!m_strYTitle[i].empty())
      SetText(kLabelY[i], m_strYTitle[i]);
    Control(kEditYMin[i])->setEnabled(m_bYUsed[i] != 0);
    Control(kEditYMax[i])->setEnabled(m_bYUsed[i] != 0);
  }
  SetText(kLabelX, m_strXTitle);
  ShowTimeRow(m_bTimeX != 0);
  if (m_bTimeX != 0) {
    const std::array<std::wstring, kFieldCount> start = HmsFieldTexts(m_dXMin);
    const std::array<std::wstring, kFieldCount> end = HmsFieldTexts(m_dXMax);
    for (int i = 0; i < kFieldCount; ++i) {
      SetText(kEditStart[i], start[i]);
      SetText(kEditEnd[i], end[i]);
    }
  } else {
    SetText(kEditXMin, RangeText(m_dXMin));
    SetText(kEditXMax, RangeText(m_dXMax));
  }
}

// The limits are read only when OK is pressed, so they may also be set after the dialog is shown.
void GraphRangeDlg::SetLimits(const double (&y)[kYAxes], double x)
{
  for (int i = 0; i < kYAxes; ++i)
    m_yLimit[i] = y[i];
  m_xLimit = x;
}

// Compares texts, not numbers, and needs both ends to match. With 3.001 to 3.009 given, changing
// only the maximum makes the minimum be read from its text too, as 3.00.
bool GraphRangeDlg::ShowsAsGiven(unsigned minId, unsigned maxId, const Range& range) const
{
  return Text(minId) == RangeText(range.min) && Text(maxId) == RangeText(range.max);
}

bool GraphRangeDlg::TimeShowsAsGiven() const
{
  const std::array<std::wstring, kFieldCount> start = HmsFieldTexts(m_dXMin);
  const std::array<std::wstring, kFieldCount> end = HmsFieldTexts(m_dXMax);
  for (int i = 0; i < kFieldCount; ++i) {
    if (Text(kEditStart[i]) != start[i] || Text(kEditEnd[i]) != end[i])
      return false;
  }
  return true;
}

bool GraphRangeDlg::Takes(double value, double limit, unsigned id)
{
  // The shown ends are "%.2f" of the ruler's: an end at the limit reads back a rounding above it.
  constexpr double kReadBack = 1e-13;
  // The margin is relative: a limit of 1e10 takes up to 0.001 more, so 10000000000.1 is refused.
  // With kNoLimit the sum overflows to infinity, which lets every finite value pass; isfinite is
  // then what still refuses "inf".
  if (std::isfinite(value) && std::fabs(value) <= limit + std::fabs(limit) * kReadBack)
    return true;
  platform::MessageBox(this, InvalidValueText(CurveDisplayLanguage()), L"", platform::kMbOk);
  if (QLineEdit* edit = Edit(id)) {
    edit->setFocus();
    edit->selectAll();
  }
  return false;
}

// Works on locals until every check has passed. A refusal returns early with the members
// untouched, and they must stay so, because the next OK compares the fields with them again.
void GraphRangeDlg::OnOK()
{
  double yMax[kYAxes];
  double yMin[kYAxes];
  for (int i = 0; i < kYAxes; ++i) {
    yMax[i] = LeadingNumber(Text(kEditYMax[i]));
    yMin[i] = LeadingNumber(Text(kEditYMin[i]));
  }
  double xMin, xMax;
  unsigned xMinField = kEditXMin;
  unsigned xMaxField = kEditXMax;
  if (m_bTimeX != 0) {
    xMin = HmsTextsToHours(Text(kEditStart[0]), Text(kEditStart[1]), Text(kEditStart[2]));
    xMax = HmsTextsToHours(Text(kEditEnd[0]), Text(kEditEnd[1]), Text(kEditEnd[2]));
    // A time is made of three fields but refused as one value, so the hour field stands for it
    // when focus is set.
    xMinField = kEditStart[0];
    xMaxField = kEditEnd[0];
  } else {
    xMin = LeadingNumber(Text(kEditXMin));
    xMax = LeadingNumber(Text(kEditXMax));
  }
  // A row left as it was shown keeps the exact range it was given, which its fields show rounded
  // (two decimals, whole seconds): OK moves only the axes the user typed.
  for (int i = 0; i < kYAxes; ++i) {
    if (ShowsAsGiven(kEditYMin[i], kEditYMax[i], {m_dYMin[i], m_dYMax[i]})) {
      yMin[i] = m_dYMin[i];
      yMax[i] = m_dYMax[i];
    }
  }
  if (m_bTimeX != 0 ? TimeShowsAsGiven()
                    : ShowsAsGiven(kEditXMin, kEditXMax, {m_dXMin, m_dXMax})) {
    xMin = m_dXMin;
    xMax = m_dXMax;
  }
  // A row that cannot be edited shows its axis's range and is not checked.
  for (int i = 0; i < kYAxes; ++i) {
    // The || stops at the first refused value, so one press of OK shows at most one message and
    // selects one field.
    if (m_bYUsed[i] != 0 && (!Takes(yMin[i], m_yLimit[i], kEditYMin[i]) ||
                             !Takes(yMax[i], m_yLimit[i], kEditYMax[i])))
      return;
  }
  if (!Takes(xMin, m_xLimit, xMinField) || !Takes(xMax, m_xLimit, xMaxField))
    return;
  for (int i = 0; i < kYAxes; ++i) {
    m_dYMax[i] = yMax[i];
    m_dYMin[i] = yMin[i];
  }
  m_dXMin = xMin;
  m_dXMax = xMax;
  // The base call ends the dialog, so it comes after the members hold the new ranges.
  platform::Dialog::OnOK();
}
