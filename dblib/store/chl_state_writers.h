// The store layer's channel-state writers of IDovrel: the use and NG counters of a channel and
// their resets, the channels' work status, the live status rows, the barcodes of tests, channel
// moves and custom device names. CDovrel forwards these slots to the installed object
// (dblib/core/dovrel_chl_state_slots.h); InstallDovrelChlStates installs the one object of this
// layer (libDovrel.so does it when it loads; tests call it themselves).
//
// Every statement runs on the service object's main connection with every value bound and table
// names only as checked names. A counter's increment is one UPDATE (c = IFNULL(c,0)+1) followed
// by the read of the new value, both under the connection's lock, so concurrent increments of one
// channel are never lost and each caller reads its own value. The writers keep no state; any
// thread may call them.
#pragma once

#include "dblib/core/dovrel.h"
#include "dblib/core/dovrel_chl_state_slots.h"

namespace DovrelStore {

class CDovrelChlStates : public IDovrelChlStates {
public:
#define DOVREL_DECLARE_CHL_STATE_OVERRIDE(ret, name, params, args, fail, gate) \
  ret name(CDovrel& self, DOVREL_UNPAREN params) override;
  DOVREL_CHL_STATE_SLOTS(DOVREL_DECLARE_CHL_STATE_OVERRIDE)
#undef DOVREL_DECLARE_CHL_STATE_OVERRIDE
};

// Installs the layer's channel-state writers for every service object (idempotent, thread-safe).
void InstallDovrelChlStates();

}  // namespace DovrelStore
