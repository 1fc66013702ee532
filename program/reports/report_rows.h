// The rows a whole-test report walks: every cycle, under each cycle its steps, under each step its
// records, each row with the cell texts the record grid shows, and the three layers' titles.
//
// IReportRows is what the general report reads; GridReportRows serves it from an opened test's
// grid data access. It is a snapshot taken when it is made, on the thread that owns the access:
// the statistics index, the record region and layout (shared, immutable), the view layout, the
// time type and the titles. Afterwards it belongs to the export thread and reads the records
// through a row reader and cursor of its own, one record at a time (constant memory), so the
// grid goes on meanwhile. The access, its cache and statistics must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/grid/row_reader.h"
#include "program/reports/pdf_page.h"
#include "program/reports/report_output.h"

class CGridDataAccess;

namespace reports {

// Layers of a report row.
enum ReportLayer : int {
  kReportCycle = 0,
  kReportStep = 1,
  kReportRecord = 2,
};

class IReportRows {
public:
  using Texts = std::vector<std::wstring>;
  // Called for every row in the folded order; answers false to end the walk.
  using Visit = std::function<bool(int layer, const Texts& cells)>;

  virtual ~IReportRows() = default;
  // The titles of a layer, one per cell of its rows (cycle 24, step n + 31 + 2 per auxiliary
  // value, record n + 8 + 1 per auxiliary value).
  virtual const Texts& Titles(int layer) const = 0;
  // The rows of the walk: cycles, steps and records.
  virtual uint64_t RowCount() const = 0;
  // Walks every row; false when `visit` ended it or a record row could no longer be read.
  virtual bool Walk(const Visit& visit) = 0;
  // The record rows a walk could not read (the file was cut short since the snapshot).
  const RecordsGone& Gone() const { return m_gone; }

protected:
  RecordsGone m_gone;
};

class GridReportRows : public IReportRows {
public:
  // The snapshot of an access; Valid() is false when the access has no cache or statistics.
  explicit GridReportRows(CGridDataAccess& access);
  ~GridReportRows() override;

  bool Valid() const { return m_source != nullptr; }
  const Texts& Titles(int layer) const override { return m_titles[layer]; }
  uint64_t RowCount() const override { return m_rows; }
  bool Walk(const Visit& visit) override;

private:
  std::shared_ptr<const GridRowSource> m_source;
  std::unique_ptr<CGridRowReader> m_reader;
  std::unique_ptr<LayoutSettings> m_layout;
  RowOptions m_options;
  Texts m_titles[3];
  uint64_t m_rows = 0;
};

// The export thread's own reading of an access's rows: the shared source, a row reader over it,
// and the view layout and time type the rows are printed with. Made on the thread that owns the
// access; false (the source left null) when the access has no cache or statistics.
bool MakeRowReading(CGridDataAccess& access, std::shared_ptr<const GridRowSource>& source,
                    std::unique_ptr<CGridRowReader>& reader,
                    std::unique_ptr<LayoutSettings>& layout, RowOptions& options);

// The basic-information values of an access's test: device id and channel of its device
// information, begin and end times and the data file's path.
PdfBasicInfo BasicInfoOf(CGridDataAccess& access);

}  // namespace reports
