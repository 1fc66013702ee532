// The writing slots of IDovrel that the storage layer (dblib/store) implements.
//
// dblib_store lies above dblib_core, so CDovrel cannot call its writers directly. Each slot listed
// here is a CDovrel member that passes its mode gate and then forwards to the installed
// IDovrelWriters, handing over the service object itself; the storage layer installs its writers
// once (InstallDovrelWriters in dblib/store/dovrel_writers.h, also run when libDovrel.so loads).
// Without installed writers a slot logs "not built" and returns its failure value.
//
// An entry is X(result, name, (parameters with names), (argument names), failure value, gate),
// as in dovrel_reader_slots.h. Building a writer moves its entry from dovrel_slots.h into this
// list.
#pragma once

#include <cstdint>
#include <vector>

#include "dblib/core/dovrel_reader_slots.h"
#include "dblib/core/i_dovrel.h"

// clang-format off
#define DOVREL_WRITER_SLOTS(X) \
  X(bool, SaveDevLog, (const std::vector<VYK90::LogRecordS>& entries), (entries), false, kGateHostsCode4f) \
  X(bool, SaveUsrCnfg, (const char* user, const CfgGroupMap& items), (user, items), false, kNoGate) \
  X(bool, SaveUserAlarmInfo, (uint32_t userId, uint32_t periodHours, const uint32_t* codes, uint32_t lengthBytes), (userId, periodHours, codes, lengthBytes), false, kNoGate) \
  X(bool, SaveMsgInfo, (const VYK90::MsgInfo& message), (message), false, kNoGate) \
  X(bool, SaveCfgInfo, (const CCnfgItemSet& items, const char* user), (items, user), false, kNoGate)
// clang-format on

class CDovrel;

// The writers of the storage layer. Each member is the slot of the same name, called with the
// service object (for its main connection and members) after the slot's mode gate passed.
class IDovrelWriters {
public:
  using ChlId = IDovrel::ChlId;
  using CfgGroupMap = IDovrel::CfgGroupMap;
  virtual ~IDovrelWriters() = default;

#define DOVREL_DECLARE_WRITER(ret, name, params, args, fail, gate) \
  virtual ret name(CDovrel& self, DOVREL_UNPAREN params) = 0;
  DOVREL_WRITER_SLOTS(DOVREL_DECLARE_WRITER)
#undef DOVREL_DECLARE_WRITER
};

// Installs the writers (not owned; they must live as long as any service object is used). The
// last installation wins; null removes them. Thread-safe.
void SetDovrelWriters(IDovrelWriters* writers);
IDovrelWriters* GetDovrelWriters();
