// The store layer's channel-state writers of IDovrel: the use and NG counters of a channel and
// their resets, the channels' work status, the live status rows, the barcodes of tests, channel
// moves and custom device names. Each operation is the slot of the same name; the service object
// (dblib/service) calls it with its context.
//
// Every statement runs on the service object's main connection with every value bound and table
// names only as checked names. A counter's increment is one UPDATE (c = IFNULL(c,0)+1) followed
// by the read of the new value, both under the connection's lock, so concurrent increments of one
// channel are never lost and each caller reads its own value. The writers keep no state; any
// thread may call them.
#pragma once

#include "dblib/core/dovrel_context.h"

namespace DovrelStore {

using ChlId = VYK90::ChlTestIdS;

bool SetChlNgCounts(DovrelContext& self, const ChlId& chl, uint32_t& newCount);
bool SetChlUseCounts(DovrelContext& self, const ChlId& chl, uint32_t& newCount);
bool ResetChlNgCounts(DovrelContext& self, const ChlId& chl);
bool ResetChlUseCounts(DovrelContext& self, const ChlId& chl);
bool SetChlStatus(DovrelContext& self, const std::vector<VYK90::ChlInfoS>& channels);
bool SaveChlMove(DovrelContext& self, const VYK90::ChlTestRef& source,
                 const VYK90::ChlTestRef& destination, uint32_t sourceDataSn, uint32_t remote);
bool ModifyBarcode(DovrelContext& self, const std::vector<VYK90::ChlBarcodeS>& barcodes,
                   const std::vector<VYK90::ChlTestRef>& tests,
                   const std::vector<uint64_t>& bgnTimes, uint32_t unused4);
bool SaveChlStatusToDB(DovrelContext& self, const VYK90::ChlSubS& status);
bool SaveCustomDevName(DovrelContext& self, uint32_t devId, const char* customName,
                       const char* userName);

}  // namespace DovrelStore
