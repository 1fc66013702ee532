/*
 * Answers lookups over the compared items: where an index stands in the current mode's list, and
 * which record layouts the files have. Both layout functions go through LayoutOf, so they agree on
 * which files count.
 */
#include "program/comparison/contrast_param.h"

#include <algorithm>

#include "program/curves/contrast_file_item.h"
#include "program/data/data_cache.h"
#include "program/data/qdr_file.h"

int CContrastParam::RowOffsetOf(const ContrastFileItem& item, uint32_t index) const
{
  const std::vector<uint32_t>* list = mode == kContrastCycles  ? &item.cycles
                                      : mode == kContrastSteps ? &item.steps
                                                               : nullptr;
  if (list == nullptr)
    return 0;
  const auto at = std::find(list->begin(), list->end(), index);
  // With cycles {4, 7, 9}, index 9 gives 2. A missing index gives 0, just as the first entry does,
  // so the result alone cannot tell the two apart.
  return at == list->end() ? 0 : static_cast<int>(at - list->begin());
}

namespace {

const VYK90::VarInfoTable* LayoutOf(const ContrastFileItem* item)
{
  if (item == nullptr || item->include == 0 || item->loaded == 0 || !item->cache)
    return nullptr;
  // The layout is reached through the cache's adapter and its reader; either may be null, which
  // counts as no layout.
  CDataAdapter* adapter = item->cache->Adapter();
  IQdrFile* reader = adapter != nullptr ? adapter->GetQdrFile() : nullptr;
  const VYK90::VarInfoTable* table = nullptr;
  return reader != nullptr && reader->GetVarInfo(table) ? table : nullptr;
}

}  // namespace

const VYK90::VarInfoTable* FirstComparedLayout(const CContrastParam& param)
{
  for (const ContrastFileItem* item : param.items) {
    if (const VYK90::VarInfoTable* table = LayoutOf(item))
      return table;
  }
  return nullptr;
}

std::vector<const VYK90::VarInfoTable*> ComparedLayouts(const CContrastParam& param)
{
  std::vector<const VYK90::VarInfoTable*> layouts;
  for (const ContrastFileItem* item : param.items) {
    if (const VYK90::VarInfoTable* table = LayoutOf(item))
      layouts.push_back(table);
  }
  return layouts;
}
