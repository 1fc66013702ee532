/*
 * Turns a visible value range and a client rectangle into a scale, tick positions and fitted label
 * texts, and shifts or stretches that range as the mouse drags. Layout places the axis line,
 * CalcScale reads its length to choose the steps and the scale, and RebuildTicks walks the ticks
 * from those, so they have to run in that order. OnButtonDown fixes the pressed zone and the
 * anchor, and OnHover then feeds Pan or Zoom, which write the range, repaint and notify. The lock
 * guards range, scale and ticks, and is released before the formatter, a repaint or a notification
 * is called.
 */
#include "toolkit/graph/ruler_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

using Lock = CAutoLock<TARVOX::CCriticalSection>;

// Pixel spacings of one step: a tick step is taken when its ticks lie at least kSpacingFive and
// less than kSpacingTooWide pixels apart, and labels lie at least kSpacingOne pixels apart.
constexpr double kSpacingFive = 4.0;
constexpr double kSpacingOne = 24.0;
constexpr double kSpacingTooWide = 48.0;
// Width of the label box of a horizontal ruler.
constexpr int kHorizontalLabelWidth = 160;
// Gap between a right ruler's tick and its label.
constexpr int kRightLabelGap = 3;
// A step above another by more than rounding.
constexpr double kAbove = 1.0 + 1e-9;

// The whole number of ticks of `tickStep` in a label step.
double TicksIn(double labelStep, double tickStep)
{
  // Rounded, not truncated, because decimal steps divide inexactly: 0.3 / 0.1 comes out just under
  // 3 and still has to give 3 ticks. The lower bound of 1 keeps a label step from becoming zero
  // ticks.
  return std::fmax(1.0, std::round(labelStep / tickStep));
}

// A vertical zoom-in is refused when the minimum span exceeds (outer band height / this + 1)
// pixels of value.
constexpr int kVerticalZoomPixels = 48;

}  // namespace

CRulerAxis::View CRulerAxis::GetView() const
{
  // One hold covers all fields, so a reader never pairs a new minimum with an old maximum or
  // scale. Calling GetMin and then GetMax takes two separate views and gives no such guarantee.
  Lock hold(m_lock);
  return View{m_position, m_min, m_max, m_fullMin, m_fullMax, m_scale};
}

double CRulerAxis::GetTickStep() const
{
  Lock hold(m_lock);
  return m_tickStep;
}

double CRulerAxis::GetLabelInterval() const
{
  Lock hold(m_lock);
  return m_labelInterval;
}

// Stores the ends as given, neither ordered nor tested against the value limit.
void CRulerAxis::SetFullRange(double min, double max)
{
  Lock hold(m_lock);
  m_fullMin = min;
  m_fullMax = max;
}

void CRulerAxis::SetFormatter(CClassFormatObject* formatter)
{
  if (formatter == nullptr || formatter == m_formatter)
    return;
  // Only the pointer is kept, so the formatter must stay alive until another one replaces it.
  m_formatter = formatter;
  CalcScale();  // its ladder may differ
}

std::wstring CRulerAxis::LabelOf(double value) const
{
  int flag = 0;
  if (m_position == kRulerBottom) {
    Lock hold(m_lock);
    // The flag tells the formatter that the range spans at most two label steps. With a tick step
    // of 5 and an interval of 2 the label step is 10, so a span of 20 or less sets it.
    flag = (m_max - m_min) <= 2.0 * m_tickStep * m_labelInterval ? 1 : 0;
  }
  // Counted up before the formatter runs, because the formatter receives this ruler and can read
  // GetLabelNumber. The lock is already released here, so it may also call the locking getters.
  ++m_labelNumber;
  std::wstring out;
  return m_formatter->FormatLabel(out, value, flag, *this);
}

void CRulerAxis::SetPosition(int position)
{
  if (position == m_position)
    return;
  {
    Lock hold(m_lock);
    m_position = position;
  }
  // Layout goes first: CalcScale takes the axis length from the end points that Layout sets.
  Layout();
  CalcScale();
  Repaint(nullptr);
}

void CRulerAxis::Resize(const stGraphRect& client)
{
  m_client = client;
  Layout();
  CalcScale();
}

// Splits the client, less a strip of major tick length beside the axis line, into an inner and an
// outer band; m_bandSplit is the outer band's percentage. The axis line runs along the edge that
// faces the panel. A position that is none of the four leaves the old rectangles in place.
void CRulerAxis::Layout()
{
  const int L = m_client.left;
  const int T = m_client.top;
  const int R = m_client.right;
  const int B = m_client.bottom;
  const int p = m_bandSplit;
  const int m = kMajorTickLength;
  switch (m_position) {
    case kRulerLeft:
      // With a client from 0 to 107 and a split of 50, the 7 pixel tick strip leaves 100 pixels:
      // the outer band takes 0 to 50 and the inner band 50 to 100.
      m_inner = {R - m - (R - m - L) * (100 - p) / 100, T, R - m, B};
      m_outer = {L, T, L + (R - m - L) * p / 100, B};
      m_axisFrom = {R - 1, T};
      m_axisTo = {R - 1, B};
      break;
    case kRulerTop: {
      const int b = B - m;
      const int t = b - (100 - p) * (b - T) / 100;
      m_inner = {L, t, R, b};
      m_outer = {L, T, R, t};
      m_axisFrom = {L, B - 1};
      m_axisTo = {R, B - 1};
      break;
    }
    case kRulerRight: {
      const int r = R - (R - m - L) * p / 100;
      m_inner = {L + m, T, r, B};
      m_outer = {r, T, R, B};
      m_axisFrom = {L + 1, T};
      m_axisTo = {L + 1, B};
      break;
    }
    case kRulerBottom: {
      const int b = B - (B - m - T) * p / 100;
      m_inner = {L, T + m, R, b};
      m_outer = {L, b, R, B};
      m_axisFrom = {L, T + 1};
      m_axisTo = {R, T + 1};
      break;
    }
    default: break;
  }
}

void CRulerAxis::CalcScale()
{
  // Fetched before the lock is taken, so that no formatter code runs under it.
  const StepLadder ladder = m_formatter->Ladder();
  Lock hold(m_lock);
  const double a =
      IsVertical() ? std::abs(m_axisTo.y - m_axisFrom.y) : std::abs(m_axisTo.x - m_axisFrom.x);
  const double s = m_max - m_min;
  // Fallback when no step passes the spacing test: the first step of the ladder, or the whole span
  // when the ladder is empty. The loops here and in CoarsenTickStep rely on the steps being in
  // ascending order.
  m_tickStep = ladder.ticks.empty() ? s : ladder.ticks.front();
  m_scaleLabelInterval = 1.0;
  // The coarsest tick step whose ticks are not too far apart, then the smallest label step of
  // whole ticks whose labels are far enough apart.
  for (auto c = ladder.ticks.rbegin(); c != ladder.ticks.rend(); ++c) {
    // Pixels between two ticks of this step. On 500 pixels for a span of 100, a step of 10 gives
    // 50 and is too wide, while a step of 5 gives 25 and is taken.
    const double d = a / (s / *c);
    if (d >= kSpacingFive && d < kSpacingTooWide) {
      m_tickStep = *c;
      // Asks for a label step of at least 24 pixels. If a tick step of 1 lies 5 pixels apart, that
      // is 1 * 24 / 5 = 4.8, so a label step of 5 puts a label on every fifth tick.
      const double label = RoundMultipleStep(ladder.labels, *c, *c * kSpacingOne / d);
      m_scaleLabelInterval = TicksIn(label, *c);
      break;
    }
  }
  m_labelInterval = m_scaleLabelInterval;
  // Pixels per unit of value. An axis of no length gives 0, which WalkTicks answers with an empty
  // list.
  m_scale = a / s;
}

double CRulerAxis::PixelToValue(stScreenPoint pixel) const
{
  Lock hold(m_lock);
  // Pixel rows grow downwards, so the maximum lies at row 0. For a range of 0 to 100 on 200 pixels
  // the scale is 2: row 50 is 100 - 25 = 75, while column 50 on a horizontal ruler is 25.
  if (IsVertical())
    return m_max - pixel.y / m_scale;
  if (IsHorizontal())
    return pixel.x / m_scale + m_min;
  return 0.0;
}

bool CRulerAxis::WithinLimit(double v) const
{
  return std::fabs(v) <= m_valueLimit;
}

bool CRulerAxis::SetRange(double a, double b)
{
  const double low = std::fmin(a, b);
  const double high = std::fmax(a, b);
  {
    Lock hold(m_lock);
    const double span = m_max - m_min;
    // Narrowing is refused only while the current span is already below the minimum. From a wider
    // span, a request that is too narrow is accepted and its upper end is moved out to the minimum
    // span further down.
    if ((high - low < span && span < m_minSpan) || !WithinLimit(low) || !WithinLimit(high))
      return false;
    if (high > low) {
      m_min = low;
      m_max = high;
    } else {
      m_min = -1.0;
      m_max = 1.0;
    }
    if (m_max - m_min < m_minSpan)
      m_max = m_min + m_minSpan;
  }
  // Runs after the block has released the lock, since it takes the lock itself, and before the
  // repaint and the notification, so that both meet a scale that matches the new range.
  CalcScale();
  Repaint(nullptr);
  Notify(kNotifyRangeChanged, m_anchor, nullptr);
  return true;
}

// Walks from the edge at the axis start, the maximum on a vertical ruler and the minimum on a
// horizontal one, towards the other end. It reads the range and fills the lists without locking,
// so the caller must hold the lock.
void CRulerAxis::WalkTicks(double step, std::vector<stScreenPoint>& ticks,
                           std::vector<double>* values) const
{
  ticks.clear();
  if (values != nullptr)
    values->clear();
  const double s = m_max - m_min;
  // A step narrower than a pixel (an axis of no length, a huge span) would draw a solid block of
  // ticks and take millions of steps: such an axis gets none.
  if (!(m_scale * step >= 1.0))
    return;
  const bool vertical = IsVertical();
  const double edge = vertical ? m_max : m_min;
  double whole = 0.0;
  // The distance from the edge to the first tick is the remainder of the edge by the step, or its
  // complement when zero lies behind the edge. With a step of 5, a minimum of -3 gives 3 and a
  // first tick at 0; a minimum of 3 gives 5 - 3 = 2 and a first tick at 5.
  double o = std::modf(std::fabs(edge) / step, &whole) * step;
  if ((vertical && m_max < 0.0) || (!vertical && m_min > 0.0))
    o = step - o;
  const int origin = vertical ? m_axisFrom.y : m_axisFrom.x;
  for (int i = 0;; ++i) {
    // Multiplied out from the first offset each time, so rounding errors do not add up along a
    // long axis.
    const double g = o + i * step;
    if (g > s)
      break;
    // The offset is never negative, so adding 0.5 before the cast rounds to the nearest pixel.
    const int along = origin + static_cast<int>(m_scale * g + 0.5);
    ticks.push_back(vertical ? stScreenPoint{m_axisFrom.x, along}
                             : stScreenPoint{along, m_axisFrom.y});
    if (values != nullptr)
      values->push_back(vertical ? m_max - g : m_min + g);
  }
}

void CRulerAxis::RebuildTicks()
{
  m_labelNumber = 0;
  Lock hold(m_lock);
  // Drops the widening that the labels of the previous drawing needed, so the interval can become
  // smaller again.
  m_labelInterval = m_scaleLabelInterval;
  WalkTicks(m_tickStep, m_minorTicks, nullptr);
  WalkTicks(m_tickStep * m_labelInterval, m_majorTicks, &m_majorValues);
  m_majorLabels.clear();
}

void CRulerAxis::RebuildTicks(const LabelExtent& extent)
{
  RebuildTicks(extent, LabelExtent());
}

void CRulerAxis::RebuildTicks(const LabelExtent& extent, const LabelExtent& across)
{
  // The lock is not held across the loops below, because they call the formatter and the measuring
  // functions. Until the final assignment GetMajorLabels returns an empty list.
  RebuildTicks();
  std::vector<std::wstring> labels = FormatMajorLabels(extent);
  while (!LabelsFit(labels, extent) && WidenLabelInterval())
    labels = FormatMajorLabels(extent);
  // An empty function for the width, as the shorter overload passes, skips this pass. Each coarser
  // step puts a label on every tick again, so the fit along the axis has to be repeated inside the
  // loop. At the coarsest step the labels stay, even if still too wide.
  if (IsVertical() && across) {
    while (!LabelsFitAcross(labels, across) && CoarsenTickStep()) {
      labels = FormatMajorLabels(extent);
      while (!LabelsFit(labels, extent) && WidenLabelInterval())
        labels = FormatMajorLabels(extent);
    }
  }
  Lock hold(m_lock);
  m_majorLabels = std::move(labels);
}

std::vector<std::wstring> CRulerAxis::FormatMajorLabels(const LabelExtent& extent)
{
  const std::vector<double> values = GetMajorValues();
  // Each attempt numbers its labels from 1, so discarded attempts do not shift the count.
  m_labelNumber = 0;
  std::vector<std::wstring> labels;
  labels.reserve(values.size());
  for (double v : values) {
    labels.push_back(LabelOf(v));
    // Unwanted texts are emptied, not erased, because a label belongs to the major tick of the
    // same index.
    if (!labels.back().empty() && !LabelFitsAlong(extent(labels.back())))
      labels.back().clear();
  }
  // The first end is settled before the last. If only two labels remain and they crowd each other,
  // the first is emptied, and the second call then finds a single label and keeps it.
  DropCrowdedEndLabel(labels, extent, true);
  DropCrowdedEndLabel(labels, extent, false);
  return labels;
}

void CRulerAxis::DropCrowdedEndLabel(std::vector<std::wstring>& labels, const LabelExtent& extent,
                                     bool first) const
{
  const std::vector<stScreenPoint> ticks = GetMajorTicks();
  std::vector<size_t> shown;
  for (size_t i = 0; i < labels.size() && i < ticks.size(); ++i)
    if (!labels[i].empty())
      shown.push_back(i);
  if (shown.size() < 2)
    return;
  const size_t end = first ? shown.front() : shown.back();
  const size_t next = first ? shown[1] : shown[shown.size() - 2];
  const auto span = [&](size_t i) {
    const int at = IsVertical() ? ticks[i].y : ticks[i].x;
    const int size = extent(labels[i]);
    const double start = LabelStartAlong(at, size);
    return std::pair<double, double>{start, start + size};
  };
  const auto [endFrom, endTo] = span(end);
  const auto [nextFrom, nextTo] = span(next);
  // The free pixels between the end label and its nearest neighbour with a text. On a client from
  // 0 to 200 with labels 40 long, one at pixel 5 is shifted to 0..40 and one at pixel 60 covers
  // 40..80: the room is 0, so the first is dropped.
  const double room = first ? nextFrom - endTo : endFrom - nextTo;
  if (room < kLabelGap)
    labels[end].clear();
}

int CRulerAxis::ClientLow() const
{
  return IsVertical() ? m_client.top : m_client.left;
}

int CRulerAxis::ClientHigh() const
{
  return IsVertical() ? m_client.bottom : m_client.right;
}

bool CRulerAxis::LabelFitsAlong(int size) const
{
  return size <= ClientHigh() - ClientLow();
}

double CRulerAxis::LabelStartAlong(int at, int size) const
{
  const double centred = at - size / 2.0;
  // With a client from 0 to 200 and a size of 40, a tick at 190 would centre the label at 170, and
  // the upper bound moves it to 160. The lower bound is applied last, so a label longer than the
  // client starts at its low end.
  return std::fmax(static_cast<double>(ClientLow()), std::fmin(centred, ClientHigh() - size));
}

bool CRulerAxis::LabelsFit(const std::vector<std::wstring>& labels, const LabelExtent& extent) const
{
  const std::vector<stScreenPoint> ticks = GetMajorTicks();
  const bool vertical = IsVertical();
  bool any = false;
  double lastEnd = 0.0;
  for (size_t i = 0; i < labels.size() && i < ticks.size(); ++i) {
    if (labels[i].empty())
      continue;
    const int size = extent(labels[i]);
    const double start = LabelStartAlong(vertical ? ticks[i].y : ticks[i].x, size);
    // Comparing with the previous label alone is enough, because WalkTicks delivers the ticks in
    // rising pixel order. Emptied labels take no room.
    if (any && start - lastEnd < kLabelGap)
      return false;
    any = true;
    lastEnd = start + size;
  }
  return true;
}

bool CRulerAxis::WidenLabelInterval()
{
  const StepLadder ladder = m_formatter->Ladder();
  Lock hold(m_lock);
  if (m_tickStep * m_labelInterval > m_max - m_min)
    return false;
  // The factor asks for slightly more than the current label step, so rounding cannot return the
  // same step again.
  const double next =
      RoundMultipleStep(ladder.labels, m_tickStep, m_tickStep * m_labelInterval * kAbove);
  // Grows by at least one tick even if the ladder offers nothing larger, which is what ends the
  // loops in RebuildTicks.
  m_labelInterval = std::fmax(TicksIn(next, m_tickStep), m_labelInterval + 1.0);
  WalkTicks(m_tickStep * m_labelInterval, m_majorTicks, &m_majorValues);
  return true;
}

bool CRulerAxis::CoarsenTickStep()
{
  const StepLadder ladder = m_formatter->Ladder();
  Lock hold(m_lock);
  for (double c : ladder.ticks) {
    if (c <= m_tickStep * kAbove)
      continue;
    m_tickStep = c;
    // Labels on every tick may now crowd along the axis; the caller widens the interval again. The
    // pixel scale does not depend on the step and stays as it is.
    m_labelInterval = 1.0;
    WalkTicks(m_tickStep, m_minorTicks, nullptr);
    WalkTicks(m_tickStep, m_majorTicks, &m_majorValues);
    return true;
  }
  return false;
}

int CRulerAxis::LabelRoomAcross() const
{
  switch (m_position) {
    // For a client 60 wide from 0, a left ruler has its axis at 59 and leaves 59 - 7 = 52 pixels;
    // a right one has it at 1 and leaves 60 - (1 + 7 + 3) = 49. These are the widths of the boxes
    // in LabelBoxOf, so the two must change together.
    case kRulerLeft: return m_axisFrom.x - kMajorTickLength - m_client.left;
    case kRulerRight: return m_client.right - (m_axisFrom.x + kMajorTickLength + kRightLabelGap);
    default: return 0;
  }
}

bool CRulerAxis::LabelsFitAcross(const std::vector<std::wstring>& labels,
                                 const LabelExtent& across) const
{
  const int room = LabelRoomAcross();
  return std::none_of(labels.begin(), labels.end(), [&](const std::wstring& label) {
    return !label.empty() && across(label) > room;
  });
}

std::vector<stScreenPoint> CRulerAxis::GetMajorTicks() const
{
  // The list getters return copies made under the lock, so a caller can walk them without holding
  // it.
  Lock hold(m_lock);
  return m_majorTicks;
}

std::vector<stScreenPoint> CRulerAxis::GetMinorTicks() const
{
  Lock hold(m_lock);
  return m_minorTicks;
}

std::vector<double> CRulerAxis::GetMajorValues() const
{
  Lock hold(m_lock);
  return m_majorValues;
}

std::vector<std::wstring> CRulerAxis::GetMajorLabels() const
{
  Lock hold(m_lock);
  return m_majorLabels;
}

stScreenPoint CRulerAxis::TickEnd(stScreenPoint tick, int length) const
{
  switch (m_position) {
    case kRulerLeft: return {tick.x - length, tick.y};
    case kRulerTop: return {tick.x, tick.y - length};
    case kRulerRight: return {tick.x + length, tick.y};
    case kRulerBottom: return {tick.x, tick.y + length};
    default: return tick;
  }
}

CRulerAxis::LabelBox CRulerAxis::LabelBoxOf(stScreenPoint tick, int h, int width) const
{
  const stScreenPoint end = TickEnd(tick, kMajorTickLength);
  if (IsVertical()) {
    // The box is the text's height: shifted inward, it starts or ends at the client's end.
    const double centred = end.y - h / 2.0;
    const double start = LabelStartAlong(end.y, h);
    const int top = start > centred   ? ClientLow()
                    : start < centred ? ClientHigh() - h
                                      : end.y - h / 2;
    if (m_position == kRulerLeft)
      return {{m_client.left, top, end.x, top + h}, kAlignRight};
    return {{end.x + kRightLabelGap, top, m_client.right, top + h}, kAlignLeft};
  }
  if (!IsHorizontal())
    return {};
  const int top = m_position == kRulerTop ? end.y - h : end.y;
  const double centred = end.x - width / 2.0;
  // The text width only decides whether the label was shifted; the box keeps its fixed width and
  // the alignment places the text. On a client from 0 to 400, a text 60 wide at pixel 395 would
  // start at 365 but is moved to 340, so it gets the box 240 to 400, aligned right.
  const double start = LabelStartAlong(end.x, width);
  if (start > centred)
    return {{ClientLow(), top, ClientLow() + kHorizontalLabelWidth, top + h}, kAlignLeft};
  if (start < centred)
    return {{ClientHigh() - kHorizontalLabelWidth, top, ClientHigh(), top + h}, kAlignRight};
  const int half = kHorizontalLabelWidth / 2;
  return {{end.x - half, top, end.x + half, top + h}, kAlignCentre};
}

void CRulerAxis::NotifyTicksDrawn()
{
  // The receiver gets pointers to these local copies, which end with this call, so it must copy
  // whatever it wants to keep.
  const std::vector<stScreenPoint> major = GetMajorTicks();
  const std::vector<stScreenPoint> minor = GetMinorTicks();
  Notify(kNotifyMajorTicks, m_anchor, &major);
  Notify(kNotifyMinorTicks, m_anchor, &minor);
}

void CRulerAxis::Notify(int code, stScreenPoint pt, const void* lParam)
{
  // One record is reused for every notification, so a later or nested one overwrites these values.
  m_record.id = m_id;
  m_record.ruler = this;
  m_record.code = code;
  m_record.x = pt.x;
  m_record.y = pt.y;
  SendNotify(m_record, lParam);
}

int CRulerAxis::ZoneAt(stScreenPoint pt) const
{
  if (m_inner.Contains(pt))
    return kZoneInner;
  if (m_outer.Contains(pt))
    return kZoneOuter;
  return kZoneNone;
}

const stGraphRect* CRulerAxis::BandOf(int zone) const
{
  if (zone == kZoneInner)
    return &m_inner;
  if (zone == kZoneOuter)
    return &m_outer;
  return nullptr;
}

void CRulerAxis::SetHoverZone(int zone)
{
  if (zone == m_hoverZone)
    return;
  // The old band is looked up before the zone changes, and the zone changes before the repaints,
  // so that a repaint done at once already sees the new zone.
  const stGraphRect* before = BandOf(m_hoverZone);
  m_hoverZone = zone;
  if (before != nullptr)
    Repaint(before);
  if (const stGraphRect* after = BandOf(zone))
    Repaint(after);
}

void CRulerAxis::UpdateCursor()
{
  // During a press the cursor stays that of the pressed zone, wherever the mouse has moved.
  ApplyCursor(m_buttonDown ? m_pressedZone : ZoneAt(m_mouse));
}

void CRulerAxis::OnButtonDown(stScreenPoint pt)
{
  m_buttonDown = true;
  // Despite its name, this flag is what blocks dragging in OnHover while true; a press opens the
  // gate and ClearDrag closes it.
  m_notYetDragged = false;
  // Stays fixed for the whole press, so LeftTowardsPanel can compare with it, while the anchor
  // moves along with a pan.
  m_downPoint = pt;
  m_anchor = pt;
  m_mouse = pt;
  m_pressedZone = ZoneAt(pt);
  UpdateCursor();
}

void CRulerAxis::OnMouseMove(stScreenPoint pt, bool leftOnly)
{
  m_mouse = pt;
  if (!leftOnly)
    UpdateCursor();
}

void CRulerAxis::OnHover(stScreenPoint pt, bool leftOnly)
{
  // The highlighted band is frozen during a drag, even when the mouse crosses into the other one.
  if (!m_panning && !m_zoomDrag)
    SetHoverZone(ZoneAt(pt));
  if (m_hoverZone != kZoneNone)
    Notify(kNotifyHover, m_anchor, nullptr);
  if (!leftOnly || !m_buttonDown || m_notYetDragged)
    return;
  if (m_pressedZone == kZoneInner)
    Pan(pt);
  else if (m_pressedZone == kZoneOuter)
    Zoom(pt);
}

void CRulerAxis::Pan(stScreenPoint pt)
{
  m_panning = true;
  {
    Lock hold(m_lock);
    double shift = 0.0;
    if (IsHorizontal()) {
      if (pt.x == m_anchor.x)
        return;
      // Keeps the value under the mouse in place: at 2 pixels per unit, a move of 10 pixels to the
      // right turns 0..100 into -5..95. On a vertical ruler a move down raises the range, as the
      // maximum is at the top.
      shift = -(pt.x - m_anchor.x) / m_scale;
    } else if (IsVertical()) {
      shift = (pt.y - m_anchor.y) / m_scale;
    }
    // A refused shift leaves the anchor where it was, so the next move is measured over the whole
    // distance since the last accepted one.
    if (shift == 0.0 || !WithinLimit(m_min + shift) || !WithinLimit(m_max + shift))
      return;
    m_min += shift;
    m_max += shift;
  }
  // The span is unchanged, so step and scale still hold and CalcScale is not needed.
  Repaint(nullptr);
  Notify(kNotifyRangeChanged, m_anchor, nullptr);
  m_anchor = pt;
}

void CRulerAxis::Zoom(stScreenPoint pt)
{
  // The first hover of a zoom drag only records the start. Later ones compute the range from that
  // start, not from the current range, so moving back to the anchor restores the original view.
  if (!m_zoomDrag) {
    m_anchor = pt;
    m_zoomScale = GetScale();
    m_zoomValue = PixelToValue(pt);
    m_zoomDrag = true;
    Notify(kNotifyZoomStart, m_anchor, nullptr);
    return;
  }
  const double k = m_zoomScale;
  const double a0 = m_zoomValue;
  double newMin = 0.0;
  double newMax = 0.0;
  if (IsHorizontal()) {
    // With a band 200 wide, a scale of 2, the anchor at 100 and its value 50, a mouse at 150 gives
    // f = 0.25 and a factor of 0.75: the range becomes 12.5 to 87.5, and 50 stays at the anchor.
    const double f = std::abs(pt.x - m_anchor.x) / static_cast<double>(m_outer.Width());
    const double factor = pt.x > m_anchor.x ? 1.0 - f : 1.0 + f;
    newMin = a0 - m_anchor.x * factor / k;
    newMax = a0 + (m_outer.right - m_anchor.x) * factor / k;
  } else if (IsVertical()) {
    const int height = m_outer.Height();
    const double f = std::abs(pt.y - m_anchor.y) / static_cast<double>(height);
    double factor = 1.0 + f;
    if (pt.y < m_anchor.y) {
      factor = 1.0 - f;
      // The division is between integers: a height of 480 gives 480 / 48 + 1 = 11 pixels, which at
      // a scale of 2 is 5.5 units. Only zooming in is held back by this test.
      if (m_minSpan > (height / kVerticalZoomPixels + 1) / k)
        return;
    }
    newMax = a0 + m_anchor.y * factor / k;
    newMin = a0 - (m_outer.bottom - m_anchor.y) * factor / k;
  } else {
    return;
  }
  // Both directions refuse a range that is empty, inverted or narrower than the minimum span.
  if (!WithinLimit(newMin) || !WithinLimit(newMax) || !(newMax - newMin >= m_minSpan))
    return;
  {
    Lock hold(m_lock);
    m_min = newMin;
    m_max = newMax;
  }
  CalcScale();
  Repaint(nullptr);
  Notify(kNotifyRangeChanged, m_anchor, nullptr);
}

void CRulerAxis::ClearDrag()
{
  // The pressed zone is left alone, as OnHover and UpdateCursor use it only while the button is
  // down.
  m_buttonDown = false;
  m_panning = false;
  m_zoomDrag = false;
  m_notYetDragged = true;
}

void CRulerAxis::OnButtonUp(stScreenPoint pt)
{
  // Sent before the states are cleared, so the receiver can still ask whether a pan or a zoom was
  // under way.
  if (m_position == kRulerBottom)
    Notify(kNotifyButtonUp, pt, nullptr);
  m_pressedZone = kZoneNone;
  ClearDrag();
  EndGuideLine();
  m_mouse = pt;
  // Has to follow ClearDrag and the new mouse position: the hover zone was frozen during the drag
  // and is brought up to date here, then the cursor.
  SetHoverZone(ZoneAt(pt));
  UpdateCursor();
}

bool CRulerAxis::LeftTowardsPanel() const
{
  const bool withinHeight = m_mouse.y >= m_client.top && m_mouse.y < m_client.bottom;
  const bool withinWidth = m_mouse.x >= m_client.left && m_mouse.x < m_client.right;
  // The panel lies right of a left ruler, left of a right one, above a bottom one and below a top
  // one. The last recorded mouse position must lie on that side of the press point and still
  // within the ruler's extent along the axis.
  switch (m_position) {
    case kRulerLeft: return m_mouse.x > m_downPoint.x && withinHeight;
    case kRulerRight: return m_mouse.x < m_downPoint.x && withinHeight;
    case kRulerBottom: return m_mouse.y < m_downPoint.y && withinWidth;
    case kRulerTop: return m_mouse.y > m_downPoint.y && withinWidth;
    default: return false;
  }
}

void CRulerAxis::OnMouseLeave()
{
  Notify(kNotifyLeave, m_anchor, nullptr);
  if (m_buttonDown && LeftTowardsPanel()) {
    Notify(kNotifyLeftToPanel, m_anchor, nullptr);
    // The drag states survive here, so that ContinueDrag can carry the drag on from outside the
    // ruler.
    return;
  }
  // Read before ClearDrag resets the button state that it depends on.
  const bool wasUp = !m_buttonDown;
  SetHoverZone(kZoneNone);
  ClearDrag();
  if (wasUp)
    EndGuideLine();
}

void CRulerAxis::CancelDrag()
{
  // Set directly, not through SetHoverZone, because both bands are repainted below anyway.
  m_hoverZone = kZoneNone;
  ClearDrag();
  Repaint(&m_inner);
  Repaint(&m_outer);
  EndGuideLine();
}

void CRulerAxis::EndGuideLine()
{
  if (IsHorizontal()) {
    // Repaints a strip two pixels wide around the anchor, across the whole client, to remove the
    // line there.
    const stGraphRect strip{m_anchor.x - 1, m_client.top, m_anchor.x + 1, m_client.bottom};
    Repaint(&strip);
  } else if (IsVertical()) {
    const stGraphRect strip{m_client.left, m_anchor.y - 1, m_client.right, m_anchor.y + 1};
    Repaint(&strip);
  } else {
    return;
  }
  Notify(kNotifyGuideEnd, m_anchor, nullptr);
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
