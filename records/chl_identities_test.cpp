/*
 * Checks which device types count as channel types, and that channel records, test records and
 * barcode blocks exchange their identity fields correctly. The key taken from the channel record
 * is reused as the source for the barcode block, so the last part of that test depends on the
 * first.
 */
#include "records/chl_identities.h"

#include <gtest/gtest.h>

#include <tuple>

#include "records/device_types.h"

namespace {

TEST(DeviceTypes, OnlyTheChannelTypesPassOnTheirLowByte)
{
  const struct {
    uint32_t type;
    bool channel;
  } cases[] = {
      {0x00, true},
      {0x81, true},
      {0x84, true},
      {0x85, false},
      {0x86, true},
      {0x87, true},
      {0x88, false},
      {0x89, true},
      {0x8B, false},
      {0x80, false},
      {0x181, true},  // only the low
                      // byte counts
      {0x01, false},
  };
  // The type is streamed in hex so that a failing row can be found in the table.
  for (const auto& c : cases)
    EXPECT_EQ(VYK90::IsChannelDevType(c.type), c.channel) << std::hex << c.type;
}

// A channel key's fields, compared as one value.
auto KeyFields(const VYK90::ChlTestIdS& k)
{
  // The unary plus makes a plain value of each field. make_tuple takes its arguments by reference,
  // and a reference may not bind to a member of the byte-packed key.
  return std::make_tuple(+k.DevType, +k.MidDevID, +k.MidNuid, +k.UnitNuid, +k.UnitID,
                         +k.PhyChlID, +k.ChlIDRow, +k.ChlIDCol, +k.ChlIDAuxChlIndex);
}

VYK90::ChlTestIdS Key(uint8_t devType, uint16_t midDevId, uint32_t midNuid, uint32_t unitNuid,
                      uint8_t unitId, uint8_t phyChl, uint8_t row, uint8_t col, uint8_t aux)
{
  VYK90::ChlTestIdS k;
  k.DevType = devType;
  k.MidDevID = midDevId;
  k.MidNuid = midNuid;
  k.UnitNuid = unitNuid;
  k.UnitID = unitId;
  k.PhyChlID = phyChl;
  k.ChlIDRow = row;
  k.ChlIDCol = col;
  k.ChlIDAuxChlIndex = aux;
  return k;
}

TEST(ChlIdentities, EachRecordGivesItsChannelKey)
{
  VYK90::ChlInfoS chl;
  // Each field gets a different value, so two fields swapped in the conversion would show up.
  chl.DevType = 0x82;
  chl.MidDevID = 12;
  chl.MidNuid = 0x01020304;
  chl.UnitNuid = 0x0a0b0c0d;
  chl.UnitID = 2;
  chl.PhyChlID = 7;
  chl.ChlIDRow = 3;
  chl.ChlIDCol = 4;
  chl.ChlIDAuxChlIndex = 5;
  const VYK90::ChlTestIdS a = VYK90::IdentityOf(chl);
  EXPECT_EQ(KeyFields(a), KeyFields(Key(0x82, 12, 0x01020304, 0x0a0b0c0d, 2, 7, 3, 4, 5)));

  // The braces zero the test record, leaving just the fields set below to differ from 0.
  VYK90::TestInfo test{};
  test.mid_type = 0x81;
  test.mid_dev_id = 0x10009;  // the key keeps the low 16 bits
  test.mid_nuid = 0x11;
  test.unit_nuid = 0x22;
  test.unit_id = 1;
  test.chl_phyid = 3;
  test.chl_idrow = 6;
  test.chl_idcol = 8;
  const VYK90::ChlTestIdS b = VYK90::IdentityOf(test);
  EXPECT_EQ(KeyFields(b), KeyFields(Key(0x81, 9, 0x11, 0x22, 1, 3, 6, 8, 0)));

  VYK90::ChlBarcodeS block;
  // A marker in the barcode area, to see that SetChannel leaves it alone.
  block.Block[0] = 'B';
  VYK90::SetChannel(block, a);
  EXPECT_EQ(+block.DevType, 0x82);
  EXPECT_EQ(+block.MidDevID, 12);
  EXPECT_EQ(+block.MidNuid, 0x01020304u);
  EXPECT_EQ(+block.UnitNuid, 0x0a0b0c0du);
  EXPECT_EQ(+block.UnitID, 2);
  EXPECT_EQ(+block.PhyChlID, 7);
  EXPECT_EQ(block.Block[0], 'B');  // the barcodes stay
}

}  // namespace
