/*
 * First-match linear lookups in the device tree; the pointers they return point into the unit and
 * channel vectors, so growing or replacing those can leave them dangling.
 */
#include "records/unit_info.h"

namespace VYK90 {

ChlInfoS* UnitInfoS::FindChlByPhyId(uint8_t phyChlId)
{
  for (ChlInfoS& chl : channels)
    if (chl.PhyChlID == phyChlId)
      return &chl;
  return nullptr;
}

UnitInfoS* MidInfoS::FindUnitByNuid(uint32_t unitNuid)
{
  for (UnitInfoS& unit : units)
    if (unit.body.unit_nuid == unitNuid)
      return &unit;
  return nullptr;
}

ChlInfoS* MidInfoS::FindChl(uint32_t unitNuid, uint8_t phyChlId)
{
  UnitInfoS* unit = FindUnitByNuid(unitNuid);
  return unit ? unit->FindChlByPhyId(phyChlId) : nullptr;
}

}  // namespace VYK90
