/*
 * Checks first-match lookup on lists with deliberate duplicates: NUIDs 7, 9, 7 and channel ids 3,
 * 1, 3, where unit_id and ChlIDRow record the list position, so a returned 0 proves that the
 * earlier duplicate won.
 */
#include <gtest/gtest.h>

#include "records/unit_info.h"

namespace {

TEST(UnitFind, FindsTheFirstMatchInListOrderOrNull)
{
  VYK90::MidInfoS mid;
  for (uint32_t nuid : {7u, 9u, 7u}) {
    VYK90::UnitInfoS unit;
    unit.body.unit_nuid = nuid;
    unit.body.unit_id = static_cast<uint8_t>(mid.units.size());
    for (uint8_t phy : {3, 1, 3}) {
      VYK90::ChlInfoS chl;
      chl.PhyChlID = phy;
      chl.ChlIDRow = static_cast<uint8_t>(unit.channels.size());
      unit.channels.push_back(chl);
    }
    mid.units.push_back(unit);
  }
  ASSERT_NE(mid.FindUnitByNuid(7), nullptr);
  EXPECT_EQ(mid.FindUnitByNuid(7)->body.unit_id, 0);
  EXPECT_EQ(mid.FindUnitByNuid(9)->body.unit_id, 1);
  EXPECT_EQ(mid.FindUnitByNuid(8), nullptr);
  EXPECT_EQ(mid.units[1].FindChlByPhyId(3)->ChlIDRow, 0);
  EXPECT_EQ(mid.units[1].FindChlByPhyId(2), nullptr);
  EXPECT_EQ(mid.FindChl(9, 1), &mid.units[1].channels[1]);
  // A missing unit gives null, and so does a missing channel.
  EXPECT_EQ(mid.FindChl(8, 1), nullptr);
  EXPECT_EQ(mid.FindChl(9, 4), nullptr);
}

}  // namespace
