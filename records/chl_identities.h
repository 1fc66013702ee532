// The conversions between the records that name a channel, one per pair: the channel key
// (ChlTestIdS) of a channel's information record and of a test's information record, and the
// channel of a barcode block from a key.
#pragma once

#include "records/barcode.h"
#include "records/chl_identity.h"
#include "records/chl_info.h"
#include "records/test_info.h"

namespace VYK90 {

// Every identity field of the channel record: device type and id, both NUIDs, unit id, physical
// channel, row, column and auxiliary channel index.
ChlTestIdS IdentityOf(const ChlInfoS& chl);
// The channel a test ran on: its device type and id, both NUIDs, unit id, physical channel, row
// and column; auxiliary channel index 0 (a test runs on a main channel).
ChlTestIdS IdentityOf(const TestInfo& test);
// The channel of a barcode block: its device type and id, both NUIDs, unit id and physical
// channel from the key; the block's barcodes stay.
void SetChannel(ChlBarcodeS& block, const ChlTestIdS& chl);

}  // namespace VYK90
