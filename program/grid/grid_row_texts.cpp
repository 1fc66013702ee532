/*
 * Serves row texts through one CGridRowReader that a callback keeps and replaces when the
 * statistics' index changes. At each request the callback compares the index, takes the layout and
 * time type from the access's context and the switches from the options source, then hands the
 * rows to the reader.
 */
#include "program/grid/grid_row_texts.h"

#include "program/data/data_statistics.h"
#include "program/settings/ketrin_parameter.h"

std::shared_ptr<const GridRowSource> RowSourceOf(CGridDataAccess& access)
{
  if (!access.Cache() || !access.Statistics())
    return nullptr;
  return GridRowSource::FromCache(*access.Cache(), *access.Statistics());
}

RowOptions RowOptionsOf(const CKetrinParameter* parameters)
{
  RowOptions o;
  if (!parameters)
    return o;
  o.absCapacity = parameters->m_bABSCapacity;
  o.absEnergy = parameters->m_bABSEnergy;
  o.superCapLow = parameters->m_dSupperCapLow;
  o.superCapHigh = parameters->m_dSupperCapHigh;
  return o;
}

void AttachRowReaders(CGridDataAccess& access, RowOptionsSource options)
{
  struct State {
    std::shared_ptr<const StepIndex> index;
    std::unique_ptr<CGridRowReader> reader;
  };
  // Shared ownership keeps the callback copyable although the state holds a unique_ptr; copies
  // then use the same reader.
  auto state = std::make_shared<State>();
  access.SetRowTextReader([state, options = std::move(options)](CGridDataAccess& a, int firstRow,
                                                                std::vector<FoldRowInfo>& rows) {
    if (!a.Statistics())
      return 0;
    // The state's own pointer keeps the old index alive, so a new index cannot reuse its address
    // and pass for it.
    if (!state->reader || state->index != a.Statistics()->Index()) {
      std::shared_ptr<const GridRowSource> source = RowSourceOf(a);
      if (!source)
        return 0;
      state->index = a.Statistics()->Index();
      state->reader = std::make_unique<CGridRowReader>(std::move(source));
    }
    const GridContext& context = a.Context();
    const ViewLayout none;
    const LayoutSettings layout(context.layout ? *context.layout : none);
    RowOptions o = options ? options() : RowOptions{};
    // Set after the options are fetched, so the context's time type replaces the one they bring.
    o.timeType = context.timeType;
    return state->reader->ProcessColumnRequests(firstRow, rows, layout, o);
  });
}
