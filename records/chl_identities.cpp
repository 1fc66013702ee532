/*
 * Copies the fields that name a channel between channel records, test records, barcode blocks and
 * the channel key, one plain assignment per field.
 */
#include "records/chl_identities.h"

namespace VYK90 {

ChlTestIdS IdentityOf(const ChlInfoS& chl)
{
  // Fields not set below keep the key's defaults: VerSWJ 12, StreamByte and Reserved 0.
  ChlTestIdS id;
  id.DevType = chl.DevType;
  id.MidDevID = chl.MidDevID;
  id.MidNuid = chl.MidNuid;
  id.UnitNuid = chl.UnitNuid;
  id.UnitID = chl.UnitID;
  id.PhyChlID = chl.PhyChlID;
  id.ChlIDRow = chl.ChlIDRow;
  id.ChlIDCol = chl.ChlIDCol;
  id.ChlIDAuxChlIndex = chl.ChlIDAuxChlIndex;
  return id;
}

ChlTestIdS IdentityOf(const TestInfo& test)
{
  ChlTestIdS id;
  id.DevType = test.mid_type;
  // The cast keeps the low 16 bits, so 0x10009 becomes 9.
  id.MidDevID = static_cast<uint16_t>(test.mid_dev_id);
  id.MidNuid = test.mid_nuid;
  id.UnitNuid = test.unit_nuid;
  id.UnitID = test.unit_id;
  id.PhyChlID = test.chl_phyid;
  id.ChlIDRow = test.chl_idrow;
  id.ChlIDCol = test.chl_idcol;
  id.ChlIDAuxChlIndex = 0;
  return id;
}

void SetChannel(ChlBarcodeS& block, const ChlTestIdS& chl)
{
  block.DevType = chl.DevType;
  block.MidDevID = chl.MidDevID;
  block.MidNuid = chl.MidNuid;
  block.UnitNuid = chl.UnitNuid;
  block.UnitID = chl.UnitID;
  block.PhyChlID = chl.PhyChlID;
}

}  // namespace VYK90
