// The events of the device log: the hardware log records up to the last step's end become the
// index's events, in time order, each attached to the step its record number falls in (run after
// the step build by the statistics' CreateSteps, under the build's lock: the events' record
// positions are searched in the index being built).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "language/device_log_events.h"
#include "program/data/data_statistics.h"

void CDataStatistics::BuildEvents(const std::vector<DeviceLogRecord>& log, uint16_t format)
{
  m_work.events.clear();
  m_work.eventByRecordNo.clear();
  m_work.eventRecords.clear();
  if (m_work.steps.empty())
    return;
  const uint32_t lastEnd = m_work.steps.back().endSeq;
  for (const DeviceLogRecord& rec : log) {
    if (rec.LogKind != DeviceLogRecord::kHardwareLog || rec.RecordNo > lastEnd)
      continue;
    StepLogEvent ev;
    ev.kind = DeviceLogRecord::kHardwareLog;
    ev.formatCode = format;
    ev.eventIndex = static_cast<uint32_t>(m_work.events.size());
    const bool zero = rec.RecordNo == 0;
    ev.recordNo = zero ? 1 : rec.RecordNo;
    ev.logTimeUs = rec.LogTimeUs;
    if (!zero) {
      unsigned pos = 0;
      FindPosFromSeq(rec.RecordNo, &pos, 0);
      ev.position = pos;
    }
    ev.eventCode = rec.EventCode;
    m_work.eventRecords.emplace(ev.eventIndex, rec);
    m_work.events.push_back(ev);
  }
  // The log arrives sorted by time; keep the list so and number it in that order.
  std::stable_sort(
      m_work.events.begin(), m_work.events.end(),
      [](const StepLogEvent& x, const StepLogEvent& y) { return x.logTimeUs < y.logTimeUs; });
  for (const StepLogEvent& ev : m_work.events)
    m_work.eventByRecordNo[ev.recordNo] = ev.eventIndex;
  // Every step's events are attached anew, so that no step keeps a run of an older list. Only
  // an older list gave steps a class, and then every step its run's end: without one, the steps
  // past the last event are left as they are.
  const bool classesGiven = !m_work.stepEventEnds.empty();
  m_work.stepEventEnds.clear();
  StepList& steps = m_work.steps;
  if (m_work.events.empty()) {
    if (classesGiven)
      for (StepStatRecord& st : steps)
        st.eventClass = 0;
    return;
  }
  m_work.stepEventEnds.reserve(steps.size());
  size_t c = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (c == m_work.events.size() && !classesGiven) {
      m_work.stepEventEnds.resize(steps.size(), static_cast<uint32_t>(c));
      break;
    }
    StepStatRecord& st = steps[i];
    st.eventClass = 0;
    const size_t began = c;
    while (c < m_work.events.size() && m_work.events[c].recordNo <= st.endSeq)
      ++c;
    m_work.stepEventEnds.push_back(static_cast<uint32_t>(c));
    if (c > began)
      st.eventClass =
          static_cast<uint8_t>(ClassifyCode(static_cast<int32_t>(m_work.events[began].eventCode)));
  }
}
