// The restore writers with which the backup tool rebuilds a channel's history (test rows and
// their barcodes, the backup progress, detail and composite data, channel maps and moves, device
// logs, units), and the server's test continuation and repair checks. Each operation is the slot
// of the same name; the service object (dblib/service) calls it with its context.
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
// before a failure stay, and every failure makes the call return false. A restore run again
// (after one that stopped part way) goes on over what the earlier one stored: a detail-data row
// whose key holds the same records stands, a test row that holds every value of the restore gets
// the placing and barcode rows it lacks, and a device-log entry that its table holds is not
// stored twice; a row that holds other values still fails the call.
#pragma once

#include "dblib/core/dovrel_context.h"

namespace DovrelStore {

using ChlId = VYK90::ChlTestIdS;

bool CheckStepInfoCanUpdate_ByTestID(DovrelContext& self, const ChlId& chl, uint32_t testId,
                                     uint32_t unused3, uint32_t unused4, bool& canUpdate);
bool SaveChlBackupTestInfo(DovrelContext& self, const VYK90::ChlBackupTestInfo& row);
bool SaveDevLogFromBackup(DovrelContext& self, const std::vector<VYK90::LogRecordS>& entries);
int32_t CheckTestRepairTest(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            bool& needsRepair, uint8_t* buf, uint32_t room, uint32_t& outLength);
bool SaveTestInfoFromBackup(DovrelContext& self, const ChlId& chl, const VYK90::TestInfo& test,
                            const VYK90::ResetStepRecord& reset, const VYK90::ByteBlock& steps,
                            const VYK90::ChlBarcodeS& barcodes);
bool SaveTestInfoChlImgFromBackup(DovrelContext& self, const ChlId& chl,
                                  const VYK90::TestInfo& test, uint8_t resetStep,
                                  const VYK90::ByteBlock& steps, VYK90::ByteBlock image,
                                  const VYK90::ChlBarcodeS& barcodes);
bool SaveDFFromBackup(DovrelContext& self, const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId,
                      uint32_t testId, const uint8_t* data, uint32_t length, uint32_t recordLength,
                      uint32_t snMin, uint32_t snMax);
bool SaveCompDataFromBackup(DovrelContext& self, const ChlId& chl, uint32_t unitNuid,
                            uint8_t phyChlId, uint32_t testId, const uint8_t* data, uint32_t length,
                            uint32_t recordLength);
bool SaveChlMoveFromBackup(DovrelContext& self, const VYK90::ChlTestRef& start, uint32_t check,
                           const VYK90::ChlTestRef& source, uint32_t sourceSn,
                           const VYK90::ChlTestRef& destination);
bool SaveChlMapFromBackup(DovrelContext& self, const VYK90::ChlTestRef& main,
                          const std::vector<VYK90::ChlInfoS>& aux);
bool SaveUnitInfoRngFromBackup(DovrelContext& self, VYK90::ChlMapInfoS unit);
// The started tests of `in` (states 0 and 1) that cannot be found, in input order, into `out`;
// false when a test's table did not read, whose tests are then not listed.
bool CheckStartBackTest(DovrelContext& self, const VYK90::StartBackupChlList& in,
                        VYK90::StartBackupChlList& out);

bool GetAllChlLastTest(DovrelContext& self);

}  // namespace DovrelStore
