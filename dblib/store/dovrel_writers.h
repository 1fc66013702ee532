// The storage layer's writers of IDovrel: device logs, message definitions, users' alarm codes
// and configuration rows. CDovrel forwards its writing slots to the installed object
// (dblib/core/dovrel_writer_slots.h); InstallDovrelWriters installs the one object of this layer.
// libDovrel.so installs it when it loads; tests call InstallDovrelWriters themselves.
//
// Every statement runs on the service object's main connection, with every caller's value bound
// (texts, numbers) and table names only as checked names. The writers keep no state and any
// thread may call them; each statement takes the connection's lock, and a statement list that
// must stay together holds it for the whole list.
#pragma once

#include <cstdint>
#include <string>

#include "dblib/core/dovrel.h"
#include "dblib/core/dovrel_writer_slots.h"

namespace DovrelStore {

inline constexpr int kLogError = 2;
inline constexpr int kLogLineKey = 110;

// A double in the "%f" form (six digits after the point), whatever the process locale.
std::string FixedSix(double value);

class CDovrelWriters : public IDovrelWriters {
public:
#define DOVREL_DECLARE_WRITER_OVERRIDE(ret, name, params, args, fail, gate) \
  ret name(CDovrel& self, DOVREL_UNPAREN params) override;
  DOVREL_WRITER_SLOTS(DOVREL_DECLARE_WRITER_OVERRIDE)
#undef DOVREL_DECLARE_WRITER_OVERRIDE

  // Stores entry `index` of the list into the device-log table of its time's period.
  static bool InsertDevLog(CDovrel& self, size_t index,
                           const std::vector<VYK90::LogRecordS>& entries);
};

// Installs the layer's writers for every service object (idempotent, thread-safe).
void InstallDovrelWriters();

}  // namespace DovrelStore
