// The channel-state writers of IDovrel that the store layer (dblib/store) implements: the channel
// counters and their resets, the channels' work status and live status rows, test barcodes,
// channel moves and custom device names.
//
// As with dovrel_writer_slots.h: each slot listed here is a CDovrel member that passes its mode
// gate and forwards to the installed IDovrelChlStates with the service object itself; the store
// layer installs them (InstallDovrelChlStates in dblib/store/chl_state_writers.h, also run when
// libDovrel.so loads). Without them a slot logs "not built" and returns its failure value.
#pragma once

#include <cstdint>
#include <vector>

#include "dblib/core/dovrel_reader_slots.h"
#include "dblib/core/i_dovrel.h"

// clang-format off
#define DOVREL_CHL_STATE_SLOTS(X) \
  X(bool, SetChlNgCounts, (const ChlId& chl, uint32_t& newCount), (chl, newCount), false, kNoGate) \
  X(bool, SetChlUseCounts, (const ChlId& chl, uint32_t& newCount), (chl, newCount), false, kNoGate) \
  X(bool, ResetChlNgCounts, (const ChlId& chl), (chl), false, kNoGate) \
  X(bool, ResetChlUseCounts, (const ChlId& chl), (chl), false, kNoGate) \
  X(bool, SetChlStatus, (const std::vector<VYK90::ChlInfoS>& channels), (channels), false, kNoGate) \
  X(bool, SaveChlMove, (const VYK90::ChlTestRef& source, const VYK90::ChlTestRef& destination, uint32_t sourceDataSn, uint32_t remote), (source, destination, sourceDataSn, remote), false, kNoGate) \
  X(bool, ModifyBarcode, (const std::vector<VYK90::ChlBarcodeS>& barcodes, const std::vector<VYK90::ChlTestRef>& tests, const std::vector<uint64_t>& bgnTimes, uint32_t unused4), (barcodes, tests, bgnTimes, unused4), false, kNoGate) \
  X(bool, SaveChlStatusToDB, (const VYK90::ChlSubS& status), (status), false, kNoGate) \
  X(bool, SaveCustomDevName, (uint32_t devId, const char* customName, const char* userName), (devId, customName, userName), false, kGateHostsCode4f)
// clang-format on

class CDovrel;

class IDovrelChlStates {
public:
  using ChlId = IDovrel::ChlId;
  virtual ~IDovrelChlStates() = default;

#define DOVREL_DECLARE_CHL_STATE(ret, name, params, args, fail, gate) \
  virtual ret name(CDovrel& self, DOVREL_UNPAREN params) = 0;
  DOVREL_CHL_STATE_SLOTS(DOVREL_DECLARE_CHL_STATE)
#undef DOVREL_DECLARE_CHL_STATE
};

// Installs the writers (not owned; they must outlive every use). The last installation wins; null
// removes them. Thread-safe.
void SetDovrelChlStates(IDovrelChlStates* writers);
IDovrelChlStates* GetDovrelChlStates();
