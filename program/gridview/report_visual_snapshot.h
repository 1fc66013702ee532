// The visual report's snapshot of a record grid: what the grid shows as the export starts (its
// shown columns per layer in display order, their states by column-list position, the fold flags
// of its rows, the view layout), handed to reports::CReportVisual::Prepare before the export
// thread starts.
//
// Window thread only (the grid, its data access and fold tree belong to it). The snapshot keeps
// no pointer to the view; the view's document (cache, statistics) must outlive it.
#pragma once

#include <memory>

#include "program/reports/report_visual_walk.h"

namespace gridview {

class CGridView;

// The grid's columns of layers 0 to 2: its column list (catalogue), the shown ids in display
// order and the shown states.
reports::VisualColumns VisualColumnsOf(const CGridView& view);
// The snapshot of the grid as it stands; null when the grid has no data access or the access has
// no cache or statistics.
std::unique_ptr<reports::VisualSnapshot> MakeVisualSnapshot(CGridView& view);

}  // namespace gridview
