/*
 * Frees a record list along with the heap blocks its elements point to.
 */
#include "dblib/core/dovrel_context.h"

void DovrelContext::ReleaseCompositeList(std::vector<VYK90::ChlPos>** list)
{
  // Releasing the same pointer twice is harmless.
  if (!list || !*list)
    return;
  for (VYK90::ChlPos& pos : **list) {
    delete pos.block;
    pos.block = nullptr;
  }
  delete *list;
  *list = nullptr;
}
