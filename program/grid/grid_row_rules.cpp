/*
 * Turns a visible row of the fold tree into a log level, a locate position or a cut cell text, and
 * tells which layers a show mode draws. GetRowLogLevel picks its rule by layer: cycle and step
 * rows carry their record's address in data, while record rows reach their step through the parent
 * node and look up events by the number that opens their first cell. LeadingSerial supplies that
 * number to the level and the locate rules alike, so both depend on the cell's text being filled
 * in.
 */
#include "program/grid/grid_row_rules.h"

#include <algorithm>
#include <cwctype>

#include "language/device_log_events.h"
#include "program/data/data_statistics.h"
#include "program/data/step_index.h"

namespace gridview {

namespace {

int EventLevelOfRow(const FoldRowInfo& row, const IEventLevels& events)
{
  if (row.texts.empty())
    return kLogNone;
  const std::optional<uint32_t> serial = LeadingSerial(row.texts.front());
  return serial ? events.LevelAtSerial(*serial) : kLogNone;
}

// A record row at the head or tail of its step (layer 2).
int RecordRowLevel(const FoldRowInfo& row, const IEventLevels& events)
{
  const StepStatRecord* step = StepOfNode(row.parent);
  if (!step || step->eventClass == 0)
    return kLogNone;
  // The first cell is not read here: a lone record takes the step's level even when no event sits
  // at its serial.
  if (step->RecordCount() == 1)
    return step->eventClass;
  // On layer 2 data is 0 for the first row, not a record address as on layers 0 and 1.
  const bool first = row.data == 0;
  // The first row of a long step stands for the folded middle part as well.
  if (step->RecordCount() >= 3 && first && row.state == 1)
    return std::max<int>(step->eventClass, events.LevelAtSerial(step->endSeq));
  return EventLevelOfRow(row, events);
}

// A record row inside a step's middle part (layer 3).
int MiddleRowLevel(const FoldRowInfo& row, const IEventLevels& events)
{
  const StepStatRecord* step = row.parent ? StepOfNode(row.parent->parent) : nullptr;
  if (!step || step->eventClass == 0)
    return kLogNone;
  return EventLevelOfRow(row, events);
}

}  // namespace

StatisticsEventLevels::StatisticsEventLevels(const CDataStatistics& statistics)
    : StatisticsEventLevels(statistics.EventByRecordNo(), statistics.Events())
{
}

int StatisticsEventLevels::LevelAtSerial(uint32_t serial) const
{
  const auto found = m_byRecordNo.find(serial);
  // The map holds indexes into the event list; one past the list's end counts as no event.
  if (found == m_byRecordNo.end() || found->second >= m_events.size())
    return kLogNone;
  return ClassifyCode(static_cast<int32_t>(m_events[found->second].eventCode));
}

std::optional<uint32_t> LeadingSerial(const std::wstring& text)
{
  size_t at = 0;
  while (at < text.size() && text[at] == L' ')
    ++at;
  uint64_t value = 0;
  size_t digits = 0;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at, ++digits) {
    // Testing after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum cannot wrap however long the digits run: 4294967295 passes, 4294967296 gives
    // nothing.
    value = value * 10 + static_cast<uint64_t>(text[at] - L'0');
    if (value > UINT32_MAX)
      return std::nullopt;
  }
  if (digits == 0)
    return std::nullopt;
  return static_cast<uint32_t>(value);
}

int GetRowLogLevel(const FoldRowInfo& row, const IEventLevels& events)
{
  switch (row.layer) {
    case 0: {
      const auto* cycle = reinterpret_cast<const CycleStatRecord*>(row.data);
      // State 0 is an open row, whose children show their own levels; 1 and -1 both show the
      // cycle's.
      return cycle && row.state != 0 ? cycle->eventClass : kLogNone;
    }
    case 1: {
      const auto* step = reinterpret_cast<const StepStatRecord*>(row.data);
      return step && row.state != 0 ? step->eventClass : kLogNone;
    }
    case 2: return RecordRowLevel(row, events);
    case 3: return MiddleRowLevel(row, events);
    default: return kLogNone;
  }
}

bool PathLess(const NS_ZEQ_LIST::FoldPath& a, const NS_ZEQ_LIST::FoldPath& b)
{
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

bool IsRowDrawn(int showMode, int layer)
{
  switch (showMode) {
    case 0: return layer == 0;
    case 1: return layer == 1;
    case 2: return layer == 2 || layer == 3;
    default: return true;
  }
}

bool MayShowLayerHeader(int showMode, int layer)
{
  return IsRowDrawn(showMode, HeaderLayerOf(layer));
}

std::optional<int32_t> LocatePositionOf(const FoldRowInfo& lastRow)
{
  if (lastRow.layer == 0 || lastRow.layer == 1)
    return 0;
  if (lastRow.texts.empty())
    return std::nullopt;
  const std::optional<uint32_t> serial = LeadingSerial(lastRow.texts.front());
  // Serial 0 would wrap to 4294967295 in the subtraction below.
  if (!serial || *serial == 0)
    return std::nullopt;
  return static_cast<int32_t>(*serial - 1);
}

std::wstring CutCellText(const std::wstring& text, int width,
                         const std::function<int(std::wstring_view)>& measure)
{
  static const std::wstring kEllipsis = L"...";
  if (measure(text) <= width)
    return text;
  // Zero or negative when the cell is no wider than the ellipsis; low then stays 0.
  const int room = width - measure(kEllipsis);
  // The widths of the prefixes only grow: find the longest that fits by halving.
  size_t low = 0, high = text.size();
  while (low < high) {
    // Rounding up keeps mid above low, so the loop ends. For "123456" at 5 pixels a character and
    // width 25, room is 10: 3 characters fail, 1 fits, 2 fit, giving "12...".
    const size_t mid = (low + high + 1) / 2;
    if (measure(std::wstring_view(text).substr(0, mid)) <= room)
      low = mid;
    else
      high = mid - 1;
  }
  return text.substr(0, low) + kEllipsis;
}

}  // namespace gridview
