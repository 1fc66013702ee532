/*
 * Resolves a row of the fold tree to its place in the test and composes the texts shown for it.
 * PlaceOfRow comes first: it reads the row's data and parent nodes and fills a RowPlace, from
 * which RowTipText and ScrollTipText take all they print. RecordLogText works apart from that,
 * from a step and a file position. Cycle and step indices are 0-based inside and gain 1 only when
 * printed.
 */
#include "program/grid/grid_tips.h"

#include "common/conversions.h"
#include "language/device_log_events.h"
#include "language/type_names.h"
#include "platform/base/codepage.h"
#include "program/data/device_log_record.h"
#include "program/data/step_index.h"
#include "program/data/value_formatters.h"
#include "program/grid/grid_data_access.h"

namespace gridview {

namespace {

std::wstring Number(int64_t n)
{
  return std::to_wstring(n);
}

// "cycle / step / type name" of a step or record row.
std::wstring StepLead(const RowPlace& place)
{
  // The caller must have checked place.step. The step index is widened before 1 is added, so the
  // sum is formed in 64 bits.
  return Number(place.cycle + 1) + L" / " + Number(int64_t{place.step->index} + 1) + L" / " +
         GetStepTypeName(place.step->type);
}

std::wstring RowLabel(const RowPlace& place)
{
  // A row whose step could not be resolved gets the cycle form too, which keeps StepLead from
  // dereferencing null.
  if (place.layer == kCycleLayer || !place.step)
    return Number(place.cycle + 1) + L" / 0";
  return StepLead(place);
}

}  // namespace

uint32_t RecordRowPosition(const StepStatRecord& step, std::uintptr_t data)
{
  if (step.RecordCount() == 1)
    return step.startPos;
  if (step.RecordCount() == 2)
    return step.startPos + static_cast<uint32_t>(data);
  // With three or more records this layer tells only the first row from the last: any non-zero
  // data means the end. The records between them are placed by kInnerRecordLayer in PlaceOfRow.
  return data == 0 ? step.startPos : step.endPos;
}

RowPlace PlaceOfRow(const FoldRowInfo& row, const StepIndex& index)
{
  RowPlace place;
  place.layer = row.layer;
  switch (row.layer) {
    case kCycleLayer: {
      place.cycleRecord = reinterpret_cast<const CycleStatRecord*>(row.data);
      if (place.cycleRecord)
        place.cycle = static_cast<int32_t>(place.cycleRecord->index);
      // Returns before the lookup below, which derives the cycle from a step; a cycle row has
      // none.
      return place;
    }
    case kStepLayer: place.step = reinterpret_cast<const StepStatRecord*>(row.data); break;
    case kRecordLayer:
      place.step = StepOfNode(row.parent);
      if (place.step)
        place.position = RecordRowPosition(*place.step, row.data);
      break;
    case kInnerRecordLayer:
      // An inner record hangs two levels below its step: its parent is the middle node, and that
      // node's parent is the step's.
      place.step = row.parent ? StepOfNode(row.parent->parent) : nullptr;
      // Data counts from 0 at the step's second record, hence the extra 1: data 4 in a step
      // starting at 100 gives 105.
      if (place.step)
        place.position = place.step->startPos + static_cast<uint32_t>(row.data) + 1;
      break;
    default: return place;
  }
  if (place.step)
    place.cycle = static_cast<int32_t>(index.FindCycleOfStep(place.step->index));
  return place;
}

std::wstring RowTipText(const RowPlace& place, int language)
{
  const bool english = language == 1;
  if (place.layer == kCycleLayer && place.cycleRecord) {
    const CycleStatRecord& c = *place.cycleRecord;
    // A cycle with firstStep 6 and lastStep 11 prints 7 and 12, and 11 - 6 + 1 = 6 steps.
    return Number(place.cycle + 1) + L" / 0\n" + (english ? L"Start Step: " : L"起始工步: ") +
           Number(int64_t{c.firstStep} + 1) + L"\n" + (english ? L"End Step: " : L"结束工步: ") +
           Number(int64_t{c.lastStep} + 1) + L"\n" + (english ? L"Step count: " : L"工步总数: ") +
           Number(int64_t{c.lastStep} - c.firstStep + 1);
  }
  if (place.layer == kStepLayer && place.step) {
    const StepStatRecord& s = *place.step;
    return StepLead(place) + L"\n" + (english ? L"Start Record: " : L"起始记录: ") +
           Number(s.startSeq) + L"\n" + (english ? L"End Record: " : L"结束记录: ") +
           Number(s.endSeq) + L"\n" + (english ? L"Record count: " : L"记录总数: ") +
           Number(s.RecordCount());
  }
  if ((place.layer == kRecordLayer || place.layer == kInnerRecordLayer) && place.step)
    return StepLead(place);
  // Also reached by a known layer whose record or step pointer is null. The text is the same in
  // both languages.
  return L"未知层次";
}

std::wstring ScrollTipText(const RowPlace& first, const RowPlace& last)
{
  return RowLabel(first) + L"\n-----\n" + RowLabel(last);
}

std::wstring RecordLogText(const StepIndex& index, const StepStatRecord& step, uint32_t position,
                           const std::wstring& deviceTypeName, int language)
{
  const StepLogEvent* const first = index.Events().data();
  const auto& records = index.Data().eventRecords;
  std::wstring text;
  // The event must be bound by reference: its address is used below to find its index in the whole
  // event array.
  for (const StepLogEvent& event : index.StepEvents(step.index)) {
    if (event.position != position)
      continue;
    const uint32_t e = static_cast<uint32_t>(&event - first);
    if (event.kind == DeviceLogRecord::kHardwareLog)
      text += deviceTypeName + L"\r\n ";
    else
      text += platform::GbkToWide(DFKindToStr(event.kind)) + L"\r\n";
    // The map is keyed by the event's index over all steps, not within this one. A record found
    // there supplies the number; otherwise the event's own recordNo is used.
    const auto found = records.find(e);
    const uint64_t recordId = found != records.end() ? found->second.RecordNo : event.recordNo;
    const std::wstring time = platform::GbkToWide(TimeToStr(event.logTimeUs));
    const std::wstring id = platform::GbkToWide(UInt64ToStr(recordId));
    const std::wstring what = platform::GbkToWide(LogEventToStr(event.eventCode));
    if (language == 1)
      text += L"Time: " + time + L"\r\nRecord ID: " + id + L"\r\nDescription: " + what + L"\r\n";
    else
      text += L"时间: " + time + L"\r\n数据序号: " + id + L"\r\n日志: " + what + L"\r\n";
  }
  return text;
}

}  // namespace gridview
