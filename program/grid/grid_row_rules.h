// The record grid's rules for its rows, without windows: the log level a row's light shows, the
// order of fold paths, which rows and which layer headers a show mode lets through, and the record
// serial a record row's first cell starts with. The grid view calls these; tests drive them with
// hand-made rows.
//
// Rows are the fold tree's visible-row descriptions of a CGridDataAccess tree: layer 0 cycle rows
// (data: the CycleStatRecord*), layer 1 step rows (data: the StepStatRecord*), layer 2 the first
// and the last record row of a step (parent: the step's node; data 0 the first, otherwise the
// last), layer 3 a record inside a step's middle part (parent: the middle part's node, whose
// parent is the step's node). The records the rows point at belong to the statistics index the
// tree was built from and must outlive the call.
//
// Stateless; any thread that may read the rows and the statistics.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/folding_list/fold_tree.h"

class CDataStatistics;
struct StepLogEvent;

namespace gridview {

// Log levels of a row: 0 none, 1 hint, 2 warning, 3 error.
inline constexpr int kLogNone = 0;
inline constexpr int kLogHint = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogError = 3;

// The mark class of the device-log event recorded at exactly a record serial; 0 when none is.
class IEventLevels {
public:
  virtual int LevelAtSerial(uint32_t serial) const = 0;

protected:
  ~IEventLevels() = default;
};

// The events of a statistics index, found by record number and classified by their event code.
// Borrows the lists; they must outlive the object.
class StatisticsEventLevels final : public IEventLevels {
public:
  StatisticsEventLevels(const std::map<uint32_t, uint32_t>& byRecordNo,
                        const std::vector<StepLogEvent>& events)
      : m_byRecordNo(byRecordNo), m_events(events)
  {
  }
  explicit StatisticsEventLevels(const CDataStatistics& statistics);
  int LevelAtSerial(uint32_t serial) const override;

private:
  const std::map<uint32_t, uint32_t>& m_byRecordNo;
  const std::vector<StepLogEvent>& m_events;
};

// The record serial at the start of a record row's first cell; empty when it starts with no
// number.
std::optional<uint32_t> LeadingSerial(const std::wstring& text);

// The log level of a visible row (see the header comment for the rows).
int GetRowLogLevel(const FoldRowInfo& row, const IEventLevels& events);

// Fold paths compare index by index from the cycle level down; the first differing index decides
// and a path that is a prefix of the other comes first.
bool PathLess(const NS_ZEQ_LIST::FoldPath& a, const NS_ZEQ_LIST::FoldPath& b);

// The header layer of a row layer: layer 3 shows the record layer's header.
inline int HeaderLayerOf(int layer)
{
  return layer == 3 ? 2 : layer;
}
// Whether a show mode (0 cycles, 1 steps, 2 records, 3 all) draws rows of a layer (0 to 3).
bool IsRowDrawn(int showMode, int layer);
// Whether a show mode lets the header of a layer (0 to 3) be shown.
bool MayShowLayerHeader(int showMode, int layer);

// The document's locate position from the last visible row: 0 for a cycle or step row, the
// record serial of a record row's first cell minus 1; empty when the row's first cell holds no
// number (the position then stays).
std::optional<int32_t> LocatePositionOf(const FoldRowInfo& lastRow);

// The text a cell of the given width shows: the whole text when it fits, else as many of its
// first characters as fit before "...", or "..." alone. measure gives a text's width in pixels.
std::wstring CutCellText(const std::wstring& text, int width,
                         const std::function<int(std::wstring_view)>& measure);

}  // namespace gridview
