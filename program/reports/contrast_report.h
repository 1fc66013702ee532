// The comparison report: what the layered writer writes for the comparison's export dialog
// (CReportLayer::DoContrastReport), in the chosen form, a workbook or a PDF document.
//
// Sections, in this order (workbook sheets, or PDF sections under the heading):
//   - information ("Info"): one row per compared file (the included files, in list order): the
//     file, its channel, the test's start, the battery barcode, its choice of the comparison's
//     mode (cycles, steps or the cycle range, 1-based) and its colour (the Y1 curves');
//   - the comparison table ("Contrast") as the comparison window shows it for the mode
//     (FillContrastTable, headers of the report's language), its cells as texts;
//   - the pictures ("Curve"): one per checked curve group, titled, drawn off-screen as the
//     comparison's curve window draws the group over the compared files;
//   - per file ("Record<n>_<device>_<unit>_<channel>"), the records of its cycles with the
//     layered report's detail columns: with the cycle kind "selected" the file's choice (its
//     chosen cycles, the cycles of its chosen steps' records only those steps, its cycle range),
//     with "all" every cycle. A sheet that fills goes on in a further sheet and workbook as the
//     layered report's detail sheet does.
//
// A comparison without an included file writes nothing (the export fails).
//
// The writer takes a snapshot of the comparison when it starts (copies of the included items,
// sharing their data objects), so that the comparison window may change while it writes.
// Threads: the thread that owns the comparison (the window thread: the export dialog runs the
// export within its command); the picture source is called on it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "program/reports/chart_picture.h"
#include "program/settings/curve_group.h"

class CContrastParam;
struct ContrastFileItem;

namespace reports {

// "ExportCycleKind": the records of the files' chosen cycles, or of every cycle.
inline constexpr int kContrastAllCycles = 0;
inline constexpr int kContrastSelectedCycles = 1;

// Pictures of curve groups drawn over a comparison as its curve window draws them.
class IContrastPictureSource {
public:
  virtual ~IContrastPictureSource() = default;
  // Draws `group` over the files of `param` into `picture` at about width x height pixels (the
  // picture says its size). False, `picture` empty, when `stop` was set or nothing was drawn.
  virtual bool DrawGroup(const CContrastParam& param, const CurveGroup& group, int width,
                         int height, const std::atomic<bool>& stop, ChartPicture& picture) = 0;
};

// What the comparison's export dialog hands the writer beside the comparison.
struct ContrastReportSettings {
  int cycleKind = kContrastSelectedCycles;
  std::wstring groups;                         // the checked curve groups (a curve-group string)
  IContrastPictureSource* pictures = nullptr;  // not owned; null: the groups go without pictures
};

// The size of the pictures the report asks for.
inline constexpr int kContrastPictureWidth = 800;
inline constexpr int kContrastPictureHeight = 500;

// The steps whose records the report lists for a file: (cycle index, step index) pairs in the
// order written; cycles and steps the file's index does not hold are left out.
std::vector<std::pair<uint32_t, uint64_t>> ContrastReportSteps(const ContrastFileItem& item,
                                                               uint8_t mode, int cycleKind);
// A file's choice for the mode, 1-based, runs written "first-last": "1-3,5" (cycles or steps),
// the range "2-7" in the whole-test comparison.
std::wstring ContrastChoiceText(const ContrastFileItem& item, uint8_t mode);
// A colour value (0x00BBGGRR) as "#RRGGBB".
std::wstring ContrastColourText(uint32_t colour);

}  // namespace reports
