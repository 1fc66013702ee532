/*
 * Turns an opened test into the nested cycle, step and record rows of a whole-test report. The
 * constructor fetches source, reader, layout and titles and adds up the row total; Walk later runs
 * the same nested loops and hands each row's texts to the visitor. Both clamp a step's records
 * with StepRecords, so the total and a completed walk agree. BasicInfoOf stands apart and fills
 * the basic-information values from the cache.
 */
#include "program/reports/report_rows.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_row_texts.h"
#include "program/settings/view_layout.h"

namespace reports {
namespace {

// The record positions of a step that the record region holds: [first, end).
std::pair<uint64_t, uint64_t> StepRecords(const StepStatRecord& step, uint64_t records)
{
  const uint64_t first = step.startPos;
  // endPos is inclusive, and widening it before the + 1 keeps the sum from wrapping. With startPos
  // 10, endPos 14 and 12 records the range is [10, 12); with 8 records the end is raised back to
  // 10, so the range is empty and end - first cannot underflow.
  const uint64_t end = std::min<uint64_t>(uint64_t{step.endPos} + 1, records);
  return {first, std::max(first, end)};
}

}  // namespace

GridReportRows::GridReportRows(CGridDataAccess& access)
{
  if (!MakeRowReading(access, m_source, m_reader, m_layout, m_options))
    return;
  for (int layer = kReportCycle; layer <= kReportRecord; ++layer)
    m_titles[layer] = access.GetLayerTitles(layer);
  const StepIndex& index = *m_source->index;
  const uint64_t records = m_source->records ? m_source->records->RecordCount() : 0;
  m_rows = index.Cycles().size();
  for (const CycleStatRecord& cycle : index.Cycles()) {
    for (uint64_t s = cycle.firstStep; s <= cycle.lastStep && s < index.Steps().size(); ++s) {
      const auto [first, end] = StepRecords(index.Steps()[s], records);
      // The step's own row plus its records: a cycle with two steps of 3 and 4 records gives 1 + 4
      // + 5 = 10 rows.
      m_rows += 1 + (end - first);
    }
  }
}

GridReportRows::~GridReportRows() = default;

// False means that the visitor stopped or a record did not read; only the latter marks Gone(). One
// buffer serves all rows, so a visitor must copy the texts it wants to keep.
bool GridReportRows::Walk(const Visit& visit)
{
  if (!m_source)
    return true;
  const StepIndex& index = *m_source->index;
  const uint64_t records = m_source->records ? m_source->records->RecordCount() : 0;
  Texts cells;
  for (unsigned c = 0; c < index.Cycles().size(); ++c) {
    cells.assign(RowColumnCount(kReportCycle, m_source->table), std::wstring());
    m_reader->ReadCycleLayerData(c, cells, *m_layout, m_options);
    if (!visit(kReportCycle, cells))
      return false;
    const CycleStatRecord& cycle = index.Cycles()[c];
    for (uint64_t s = cycle.firstStep; s <= cycle.lastStep && s < index.Steps().size(); ++s) {
      cells.assign(RowColumnCount(kReportStep, m_source->table), std::wstring());
      m_reader->ReadStepLayerData(static_cast<unsigned>(s), cells, *m_layout, m_options);
      if (!visit(kReportStep, cells))
        return false;
      const auto [first, end] = StepRecords(index.Steps()[s], records);
      // Resized without clearing: the reader gets cells that still hold the step row's or the
      // previous record's texts.
      cells.resize(RowColumnCount(kReportRecord, m_source->table));
      for (uint64_t p = first; p < end; ++p) {
        uint32_t readAt = static_cast<uint32_t>(p);
        // The snapshot counted this record: one that does not read now was cut away.
        if (!m_reader->ReadRecordLayerData(static_cast<uint32_t>(p), 0, cells, *m_layout, m_options,
                                           &readAt)) {
          m_gone.Note(static_cast<uint32_t>(p));
          return false;
        }
        if (!visit(kReportRecord, cells))
          return false;
      }
    }
  }
  return true;
}

bool MakeRowReading(CGridDataAccess& access, std::shared_ptr<const GridRowSource>& source,
                    std::unique_ptr<CGridRowReader>& reader,
                    std::unique_ptr<LayoutSettings>& layout, RowOptions& options)
{
  // On failure the other outputs stay as the caller passed them.
  source = RowSourceOf(access);
  if (!source)
    return false;
  reader = std::make_unique<CGridRowReader>(source);
  const GridContext& context = access.Context();
  layout = std::make_unique<LayoutSettings>(context.layout ? *context.layout : ViewLayout());
  options.timeType = context.timeType;
  return true;
}

PdfBasicInfo BasicInfoOf(CGridDataAccess& access)
{
  PdfBasicInfo info;
  if (!access.Cache())
    return info;
  CDataChlInfo channel(access.Cache());
  channel.Initialize();
  info.deviceId = channel.DeviceNumber();
  info.channel = channel.ChannelNumber();
  info.startTime = platform::GbkToWide(channel.GetStartTimeText());
  info.endTime = platform::GbkToWide(channel.GetEndTimeText());
  info.dataFile = access.Cache()->GetPath();
  return info;
}

}  // namespace reports
