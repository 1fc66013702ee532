/*
 * Shows a bar of cycles with a movable window over the displayed range and sends a changed range
 * to the receiving windows. InitLayout takes the range from the document; drags, the end buttons
 * and the range dialog then change m_range, call NotifyRangeChanged and request a repaint.
 * Painting computes m_scale and m_rcWindow, which the mouse handlers use for hit tests and
 * dragging, so the two sides depend on each other. During a drag that direction is reversed: the
 * mouse sets the window rectangle and painting leaves it alone.
 */
#include "program/curveview/scope_view.h"

#include <QFrame>
#include <QGridLayout>
#include <QPainter>

#include <chrono>

#include "platform/qt/message_box.h"
#include "program/curves/curve_menus.h"
#include "program/curveview/curve_bitmaps.h"

namespace curveview {

using platform::DrawContext;
using platform::Point;
using platform::Rect;

namespace {

// The release the bar posts to itself when the pointer leaves it.
constexpr unsigned kMsgLeaveRelease = 0x0202;
constexpr int kFontHeight = 14;
// Cursors over the window, while dragging it and over the end buttons.
constexpr platform::CursorShape kWindowCursor = platform::CursorShape::kSizeWE;
constexpr platform::CursorShape kDragCursor = platform::CursorShape::kSizeAll;
constexpr platform::CursorShape kButtonCursor = platform::CursorShape::kHand;

// Milliseconds cut to 32 bits, which wrap after about 49.7 days. Unsigned subtraction still gives
// the right interval across the wrap: from 0xFFFFFF00 to 0x00000010 is 0x110, or 272 ms.
uint32_t SteadyTicks()
{
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::wstring Number(int value)
{
  return std::to_wstring(value);
}

}  // namespace

// ---------------------------------------------------------------- the range dialog

CScopeDlgSet::CScopeDlgSet(CScopeView* bar, QWidget* parent) : platform::Dialog(parent), m_bar(bar)
{
  m_radio = new QRadioButton(this);
  m_fromLabel = new QLabel(QStringLiteral("从循环"), this);
  m_toLabel = new QLabel(QStringLiteral("至循环"), this);
  m_from = new QComboBox(this);
  m_to = new QComboBox(this);
  // Editable, because the lists offer just two values and any other cycle has to be typed.
  m_from->setEditable(true);
  m_to->setEditable(true);
  m_ok = new QPushButton(QStringLiteral("确定"), this);
  m_cancel = new QPushButton(QStringLiteral("取消"), this);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* grid = new QGridLayout(this);
  grid->addWidget(m_radio, 0, 0);
  grid->addWidget(m_fromLabel, 0, 1);
  grid->addWidget(m_from, 0, 2);
  grid->addWidget(m_toLabel, 0, 3);
  grid->addWidget(m_to, 0, 4);
  grid->addWidget(line, 1, 0, 1, 5);
  grid->addWidget(m_ok, 2, 3);
  grid->addWidget(m_cancel, 2, 4);
  platform::BindCommand(m_ok, this, platform::kIdOk);
  platform::BindCommand(m_cancel, this, platform::kIdCancel);
  setWindowTitle(QStringLiteral("显示指定分段"));
}

// The order is fixed: title, "from", "to", OK, Cancel. OnInitDialog reads the texts by position
// and takes an empty result as a sign to leave the controls unchanged.
std::vector<std::wstring> CScopeDlgSet::Texts(int language)
{
  if (language == 1)
    return {L"Cycle Range Setting", L"From", L"To", L"OK", L"Cancal"};
  if (language == 0)
    return {L"循环显示范围设置", L"从循环", L"至循环", L"确定", L"取消"};
  return {};
}

void CScopeDlgSet::OnInitDialog()
{
  platform::Dialog::OnInitDialog();
  m_from->clear();
  m_to->clear();
  if (m_bar) {
    const scope::CycleRange& r = m_bar->GetRange();
    for (QComboBox* box : {m_from, m_to}) {
      box->addItem(QString::number(m_bar->MinCycle()));
      box->addItem(QString::number(r.count));
    }
    // Set after the items, because adding the first item to an empty combo box selects it and
    // would overwrite the text.
    m_from->setEditText(QString::number(r.first));
    // The last cycle is inclusive, hence the -1: first 5 with 10 shown gives 14.
    m_to->setEditText(QString::number(r.first + r.show - 1));
  } else {
    m_from->setEditText(QStringLiteral("0"));
    m_to->setEditText(QStringLiteral("0"));
  }
  m_radio->setChecked(true);
  // Another language keeps the texts of the last opening.
  const std::vector<std::wstring> texts = Texts(CurveDisplayLanguage());
  if (texts.size() == 5) {
    SetWindowText(texts[0]);
    m_fromLabel->setText(QString::fromStdWString(texts[1]));
    m_toLabel->setText(QString::fromStdWString(texts[2]));
    m_ok->setText(QString::fromStdWString(texts[3]));
    m_cancel->setText(QString::fromStdWString(texts[4]));
  }
}

// Reports unusable text itself, so a caller only has to stop when the result is empty.
std::optional<int> CScopeDlgSet::ReadField(QComboBox* box)
{
  const std::optional<int> value = scope::ParseCycleField(box->currentText().toStdWString());
  if (!value) {
    platform::MessageBox(this, InvalidValueText(CurveDisplayLanguage()), L"", platform::kMbOk);
  }
  return value;
}

void CScopeDlgSet::OnOK()
{
  // Reading one field at a time means two bad entries give one message, not two. Returning early
  // keeps the dialog open with the typed text.
  const std::optional<int> from = ReadField(m_from);
  if (!from)
    return;
  const std::optional<int> to = ReadField(m_to);
  if (!to)
    return;
  if (m_bar) {
    // A copy, since SetRange below changes the bar's range.
    const scope::CycleRange current = m_bar->GetRange();
    const std::optional<scope::CycleRange> wanted = scope::DialogRange(*from, *to, current.count);
    // An unchanged range is not announced, and neither is input for which DialogRange gives
    // nothing; the dialog closes in both cases.
    if (wanted && (wanted->first != current.first || wanted->show != current.show)) {
      // The range must be in place before it is announced, because NotifyRangeChanged works from
      // the stored range and may shorten it.
      m_bar->SetRange(*wanted);
      m_bar->NotifyRangeChanged();
      m_bar->Invalidate();
    }
  }
  platform::Dialog::OnOK();
}

// ---------------------------------------------------------------- the bar

CScopeView::CScopeView(QWidget* parent) : platform::Window(parent), m_ticks(SteadyTicks)
{
  // Tells Qt not to clear the widget before painting. This relies on OnPaint covering the whole
  // client area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt sends moves only while a button is held, and the cursor would not change
  // on hovering.
  setMouseTracking(true);
  m_font.family = L"Arial";
  m_font.height = kFontHeight;
  m_font.weight = platform::Font::kNormal;
  // The posted message brings no pointer position, so it is handled as a release at (0, 0).
  OnMessage(kMsgLeaveRelease, [this](platform::WParam, platform::LParam) {
    OnLButtonUp(0, {0, 0});
    return platform::LResult{0};
  });
}

CScopeView::~CScopeView() = default;

void CScopeView::SetRangeReceivers(std::vector<platform::WindowRef> receivers)
{
  m_receivers = std::move(receivers);
}

void CScopeView::OnInitialUpdate()
{
  InitLayout();
}

// The rectangles are set up only on the first call, while the range is read from the document on
// each call. Without a document or a grid range the previous range stays.
void CScopeView::InitLayout()
{
  if (!m_laidOut) {
    m_rcClient = GetClientRect();
    m_rcBar = scope::BarRect(m_rcClient, scope::kBarBottomGap);
    m_rcWindow = {};
    m_rcLeftButton = scope::LeftButtonRect();
    m_rcRightButton = scope::RightButtonRect(m_rcClient);
    m_laidOut = true;
  }
  if (!m_document)
    return;
  const std::optional<std::pair<int, int>> shown = m_document->GridCycleRange();
  if (!shown)
    return;
  // The grid's range counts from 0 with an inclusive end, the bar's from 1: grid cycles 0 to 9
  // become first 1 with 10 shown.
  m_range.first = shown->first + 1;
  m_range.show = shown->second - shown->first + 1;
  // An unknown count becomes 0, which makes OnPaint leave out the window and the scale.
  m_range.count = m_document->StatisticsCycleCount().value_or(0);
}

// Runs at each paint, so a resize needs no handler of its own. The left button is missing here
// because its rectangle does not depend on the client area.
void CScopeView::UpdateLayout()
{
  m_rcClient = GetClientRect();
  m_rcBar = scope::BarRect(m_rcClient, 0);
  m_rcRightButton = scope::RightButtonRect(m_rcClient);
}

void CScopeView::NotifyRangeChanged()
{
  if (!m_document)
    return;
  const std::optional<int> count = m_document->StatisticsCycleCount();
  if (!count)
    return;
  // The cut is stored in m_range, not just used for the message, so the window drawn next matches
  // what was announced.
  m_range.show = scope::CutShowCount(m_range.show, *count);
  const std::optional<scope::Announcement> a = scope::Announce(m_range, *count);
  if (!a)
    return;
  for (const platform::WindowRef& receiver : m_receivers) {
    receiver.SendMessage(kMsgCycleRange, static_cast<platform::WParam>(a->first),
                         static_cast<platform::LParam>(a->last));
  }
}

// ---------------------------------------------------------------- drawing

bool CScopeView::OnEraseBkgnd(DrawContext&)
{
  // Reports the background as done; erasing it separately would cause flicker before the finished
  // frame arrives.
  return true;
}

void CScopeView::OnPaint(DrawContext& dc)
{
  if (!m_laidOut)
    return;
  UpdateLayout();
  // An empty client area would ask for a bitmap without pixels.
  if (m_rcClient.IsEmpty())
    return;
  // The picture is composed off screen and copied in one step, so half-drawn states never appear.
  platform::Bitmap frame(m_rcClient.Width(), m_rcClient.Height());
  {
    // The inner block ends the memory context before the frame is copied, so drawing into the
    // bitmap is finished by then.
    DrawContext memory(frame);
    memory.FillSolidRect(m_rcClient, kBackColor);
    memory.FillSolidRect(m_rcBar, kBarColor);
    if (m_range.count >= 1) {
      DrawWindow(memory);
      DrawScale(memory);
    }
  }
  dc.DrawBitmap({0, 0}, frame);
}

void CScopeView::DrawWindow(DrawContext& dc)
{
  // A drag changes m_range only on release. Recomputing the rectangle from it before then would
  // pull the window back under the pointer.
  if (!m_bDragging) {
    m_scale = scope::ComputeScale(m_rcBar.Width(), m_range.count);
    m_rcWindow = scope::WindowRect(m_rcBar, m_scale, m_range.first, m_range.show);
  }
  const QRect window(m_rcWindow.left, m_rcWindow.top, m_rcWindow.Width(), m_rcWindow.Height());
  // The bitmap acts as a repeating texture, so it fills a window of any width.
  dc.Painter().fillRect(window, QBrush(CurveBitmap(kBmpWindowPattern).Image()));
  const Rect buttonSize{0, 0, scope::kButtonWidth, scope::kButtonHeight};
  dc.DrawBitmap({m_rcLeftButton.left, m_rcLeftButton.top}, CurveBitmap(kBmpScopeLeft), buttonSize);
  dc.DrawBitmap({m_rcRightButton.left, m_rcRightButton.top}, CurveBitmap(kBmpScopeRight),
                buttonSize);
}

void CScopeView::DrawScale(DrawContext& dc)
{
  dc.SaveDC();
  dc.SetBrush(platform::Brush::Null());
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.SetFont(m_font);
  dc.SetPen(platform::Pen::Solid(kTickColor));
  const int bottom = m_rcBar.bottom;
  std::vector<scope::Tick> ticks = scope::Ticks(m_rcBar, m_scale, m_range.count);
  // Measures with the font selected above, so it has to follow SetFont. A tick without a label
  // still gets its line.
  scope::DropCrowdedLabels(ticks, [&dc](int label) { return dc.GetTextExtent(Number(label)).cx; });
  for (const scope::Tick& t : ticks) {
    dc.MoveTo({t.x, bottom});
    dc.LineTo({t.x, bottom - t.height});
    if (t.label)
      dc.TextOut(t.x - scope::kLabelOffsetX, bottom - scope::kLabelOffsetY, Number(*t.label));
  }
  dc.RestoreDC();
}

// ---------------------------------------------------------------- mouse

bool CScopeView::OverEndButton(Point p) const
{
  return m_rcLeftButton.Contains(p) || m_rcRightButton.Contains(p);
}

void CScopeView::RunRangeDialog()
{
  CScopeDlgSet dialog(this, this);
  dialog.DoModal();
}

void CScopeView::OnMouseMove(unsigned flags, Point p)
{
  // Remembered for OnMouseLeave, which receives no position.
  m_ptLast = p;
  if (m_rcWindow.Contains(p))
    SetCursorShape(kWindowCursor);
  else if (OverEndButton(p))
    SetCursorShape(kButtonCursor);
  // An exact comparison: with a modifier key or a second button held as well, the move does not
  // drag.
  if (flags == platform::kMkLButton) {
    if (m_bDragArmed) {
      // Dragging starts with the first move after an armed press, so a press and release without
      // movement stays a plain click.
      m_bDragging = true;
      SetCursorShape(kDragCursor);
      // Works from the window's position at the press and the total distance since then, not from
      // the previous move, so rounding cannot add up. A press at x = 100 followed by moves to 110
      // and 130 passes 10 and then 30.
      const scope::DragResult r =
          scope::DragWindow(m_rcBar, m_rcWindow, m_nDragLeft, p.x - m_ptDrag.x, m_scale, m_range);
      m_rcWindow = r.window;
      // Only kept here; the range is shifted and announced once, on release.
      m_nDragShift = r.shift;
    }
    Invalidate();
  }
  TrackMouse(1);
}

void CScopeView::OnLButtonDown(unsigned, Point p)
{
  if (m_rcWindow.Contains(p)) {
    SetCursorShape(kDragCursor);
    // Both starting values stay fixed for the whole drag, and OnMouseMove measures from them.
    m_nDragLeft = m_rcWindow.left;
    m_ptDrag = p;
    m_bDragArmed = true;
  }
  if (m_rcLeftButton.Contains(p)) {
    SetCursorShape(kButtonCursor);
    m_range = scope::StepLeft(m_range);
    NotifyRangeChanged();
    Invalidate();
  } else if (m_rcRightButton.Contains(p)) {
    SetCursorShape(kButtonCursor);
    m_range = scope::StepRight(m_range);
    NotifyRangeChanged();
    Invalidate();
  }
  // Lets OnMouseLeave see that a press is still waiting for its release.
  m_bButtonDown = true;
}

// Counts releases in pairs to recognise two quick clicks, then finishes a drag. It also serves as
// the common end of a press when the pointer leaves the bar.
void CScopeView::OnLButtonUp(unsigned, Point p)
{
  ++m_nClickCount;
  if (m_nClickCount == 1) {
    m_dwFirstUp = m_ticks();
  } else {
    m_dwSecondUp = m_ticks();
    // Reset even when the pair was too slow, so the third release starts a new pair and is not
    // compared with the second.
    m_nClickCount = 0;
    // The end buttons are excluded because clicking them quickly is ordinary stepping.
    if (m_dwSecondUp - m_dwFirstUp <= kTwoReleaseMs && !OverEndButton(p))
      RunRangeDialog();
  }
  if (m_bDragging && m_bDragArmed) {
    SetCursorShape(kWindowCursor);
    m_bDragging = false;
    m_bDragArmed = false;
    // A window dragged back to its starting cycle has shift 0, and nothing is announced.
    if (m_nDragShift != 0) {
      m_range = scope::ApplyShift(m_range, m_nDragShift);
      NotifyRangeChanged();
      m_nDragShift = 0;
    }
    // Needed even without a shift: with m_bDragging cleared, the next paint recomputes the window
    // from m_range and settles it on its exact place.
    Invalidate();
  } else {
    // The press armed a drag that never moved; disarming prevents a later move from starting it.
    m_bDragArmed = false;
  }
  if (OverEndButton(p))
    SetCursorShape(kButtonCursor);
  m_bButtonDown = false;
}

void CScopeView::OnLButtonDblClk(unsigned flags, Point p)
{
  // The second press of a quick pair on an end button steps once more, as the first did.
  if (OverEndButton(p)) {
    // Goes through the normal press handler, so m_bButtonDown is set and the following release is
    // treated like any other.
    OnLButtonDown(flags, p);
    return;
  }
  // The release that ends the double click starts a new count: one double click, one dialog.
  m_nClickCount = 0;
  RunRangeDialog();
}

void CScopeView::OnMouseLeave()
{
  PostMessage(kMsgLeaveRelease);
  // With the button still down, the press ends at the last known position, which also applies and
  // announces a pending drag shift.
  if (m_bButtonDown)
    OnLButtonUp(0, m_ptLast);
}

}  // namespace curveview
