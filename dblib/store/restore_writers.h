// The restore writers with which the backup tool rebuilds a channel's history (test rows and
// their barcodes, the backup progress, detail and composite data, channel maps and moves, device
// logs, units), and the server's test continuation and repair checks. CDovrel forwards these
// slots to the installed object (dblib/core/dovrel_restore_slots.h); InstallDovrelRestores
// installs the one object of this layer. libDovrel.so installs it when it loads; tests call
// InstallDovrelRestores themselves.
//
// Every statement runs on the service object's main connection, on the caller's thread, with
// every value bound (texts of backup files included; floating-point values locale-free) and
// table names only as checked names. Blobs travel as long data of prepared statements, straight
// from the caller's bytes for detail and composite records. A restored row has the form the live
// writers give it: the step blob is the same stored block, a detail-data row the same records
// with the same key and record count. A per-device or per-date table that is missing is created
// before the first insert into it.
//
// The writers keep no state; any thread may call them. A restore is not atomic: rows stored
// before a failure stay, and every failure makes the call return false.
#pragma once

#include "dblib/core/dovrel_restore_slots.h"

namespace DovrelStore {

class CDovrelRestores : public IDovrelRestores {
public:
#define DOVREL_DECLARE_RESTORE_OVERRIDE(ret, name, params, args, fail, gate) \
  ret name(CDovrel& self, DOVREL_UNPAREN params) override;
  DOVREL_RESTORE_SLOTS(DOVREL_DECLARE_RESTORE_OVERRIDE)
#undef DOVREL_DECLARE_RESTORE_OVERRIDE
  bool GetAllChlLastTest(CDovrel& self) override;
};

// Installs the layer's restore writers and checks for every service object (idempotent,
// thread-safe).
void InstallDovrelRestores();

}  // namespace DovrelStore
