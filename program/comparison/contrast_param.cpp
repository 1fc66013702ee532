#include "program/comparison/contrast_param.h"

#include <algorithm>

#include "program/curves/contrast_file_item.h"

int CContrastParam::RowOffsetOf(const ContrastFileItem& item, uint32_t index) const
{
  const std::vector<uint32_t>* list = mode == kContrastCycles  ? &item.cycles
                                      : mode == kContrastSteps ? &item.steps
                                                               : nullptr;
  if (list == nullptr)
    return 0;
  const auto at = std::find(list->begin(), list->end(), index);
  return at == list->end() ? 0 : static_cast<int>(at - list->begin());
}
