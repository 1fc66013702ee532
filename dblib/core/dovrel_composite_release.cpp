#include "dblib/core/dovrel.h"

void CDovrel::ReleaseCompositeList(std::vector<VYK90::ChlPos>** list)
{
  if (!list || !*list)
    return;
  for (VYK90::ChlPos& pos : **list) {
    delete pos.block;
    pos.block = nullptr;
  }
  delete *list;
  *list = nullptr;
}
