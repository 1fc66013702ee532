/*
 * Copies a grid's columns layer by layer into plain vectors and hands them, with the grid's data
 * access, to the report's snapshot maker, so the copied columns stay the same when the grid's
 * layers change later.
 */
#include "program/gridview/report_visual_snapshot.h"

#include "program/gridview/grid_view.h"

namespace gridview {

reports::VisualColumns VisualColumnsOf(const CGridView& view)
{
  reports::VisualColumns columns;
  const auto& layers = view.Model().Layers();
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer) {
    reports::VisualLayerColumns& c = columns[static_cast<size_t>(layer)];
    const Catalogue& catalogue = view.LayerCatalogue(layer);
    c.list.assign(catalogue.begin(), catalogue.end());
    view.GetLayerSelection(c.visible, layer);
    c.states.assign(c.list.size(), 0);
    // A layer that the model does not hold keeps its zero states, so states has the length of list
    // either way.
    if (static_cast<size_t>(layer) < layers.size()) {
      const NS_ZEQ::CStatusManage& shown = layers[static_cast<size_t>(layer)].shown;
      for (size_t k = 0; k < c.states.size(); ++k)
        c.states[k] = shown.GetAt(static_cast<int>(k));
    }
  }
  return columns;
}

std::unique_ptr<reports::VisualSnapshot> MakeVisualSnapshot(CGridView& view)
{
  CGridDataAccess* access = view.DataAccess();
  if (!access)
    return nullptr;
  return reports::TakeVisualSnapshot(*access, VisualColumnsOf(view));
}

}  // namespace gridview
