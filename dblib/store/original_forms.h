// The original argument forms of the slots whose work moved to slots appended after 182 (14, 78,
// 149 to 154, 161, 168 and 176). Each adapts what its form carries and calls the operation of the
// appended slot, so both slots store or read the same way; what a form does not carry is taken
// as written below each declaration.
//
// Every operation runs on the caller's thread with the context's main connection, as the
// operation it calls; none keeps state.
#pragma once

#include <cstdint>
#include <vector>

#include "dblib/core/dovrel_context.h"

namespace DovrelStore {

// Slot 14: every unit of the list as slot 196 restores it (its body with the ranges). True when
// every unit was stored or known already.
bool SaveUnitInfoRngFromBackup(DovrelContext& self, const std::vector<VYK90::UnitInfoS>& units);

// Slot 78: for every channel of the list with the status record and the last detail record the
// library holds for it, the last-data row that slot 183 writes for them (the status record's
// serial, test and time, the last record's bytes); the caches and the composite table stay as
// they are (those records went through them when they arrived). A channel without both records
// is passed over. True when every such channel's row was written.
bool SaveChlStateAndChlLastData(DovrelContext& self, const std::vector<VYK90::ChlInfoS>& channels);

// Slots 149 and 150: detail (comprehensive) records of one test, back to back, restored as slots
// 192 and 193 do. The test is the first record's, the record length that of the test's detail
// data in the database (slot 175), the serial-number range that of the first and last record;
// false with a line when the test's record length is not known, or when a whole record is of
// another test than the first (nothing is stored then).
bool SaveDFFromBackup(DovrelContext& self, const VYK90::ChlTestIdS& chl, const uint8_t* rows,
                      uint32_t length);
bool SaveCompDataFromBackup(DovrelContext& self, const VYK90::ChlTestIdS& chl, const uint8_t* rows,
                            uint32_t length);

// Slot 151: a test with its channel image, as slot 191 restores it without steps, reset step or
// barcodes.
bool SaveTestInfoChlImgFromBackup(DovrelContext& self, const VYK90::ChlTestIdS& chl,
                                  const VYK90::TestInfo& test, const VYK90::ByteBlock& image);
// Slot 152: a test, as slot 190 restores it with reset step 0.
bool SaveTestInfoFromBackup(DovrelContext& self, const VYK90::ChlTestIdS& chl,
                            const VYK90::TestInfo& test, const VYK90::ByteBlock& steps,
                            const VYK90::ChlBarcodeS& barcodes);

// Slot 153: moves as triples of tests (start, source, destination), each restored as slot 194
// does with the source's value as its data serial number. False when the list is not made of
// whole triples or a move was refused (the moves before it stay).
bool SaveChlMoveFromBackup(DovrelContext& self, const std::vector<VYK90::ChlTestRef>& moves);

// Slot 154: the list's main channel (channel type 1) with its test, and the other entries as its
// auxiliary channels, restored as slot 195 does. False with a line without a main channel.
bool SaveChlMapFromBackup(DovrelContext& self, const std::vector<VYK90::ChlInfoS>& maps);

// Slot 161: slot 185 without items (this form carries none) for the context's configuration user;
// true.
bool SaveCfgInfo(DovrelContext& self);

// Slot 168: the first entry names the channel (its device type, NUIDs, unit id and channel) and
// the highest test id; the list is replaced by the test information of every test that slot 188
// reads for them. False when the list is empty or slot 188 fails.
bool GetStartBackupTestInfo(DovrelContext& self, std::vector<VYK90::TestInfo>& tests);

// Slot 176: the tests of the input list (one channel, that of the first entry) as started tests
// still to be found, checked as slot 197 checks them; the output list receives the tests that
// cannot be found, in input order. False when the test table did not read.
bool CheckStartBackTest(DovrelContext& self, const std::vector<VYK90::TestInfo>& in,
                        std::vector<VYK90::TestInfo>& out);

}  // namespace DovrelStore
