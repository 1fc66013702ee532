// The device tree as the database holds it: middle machines (vyk902_mid), units (vyk902_unit)
// and channels (vyk902_chl), read for the interface's slots 8 to 13, 15 and 16 (members of
// dovrel_readers.h), and the device id of a middle machine.
//
// Current devices have status 0; the "All" readers also return retired ones. The channel readers
// attach the unit's ranges to each channel (each record those of its own unit), and
// GetChlInfoS also the newest test of every main channel with its steps and barcodes and the
// test id and serial number of the last stored detail record. A stored block is read only within
// its stored bytes.
#pragma once

#include <cstdint>

class DovrelContext;

namespace DovrelQuery {

// The size of a unit's raw field block (slot 13).
inline constexpr uint32_t kUnitBlockSize = 110;
// The smallest room of slot 9: one packed middle machine.
inline constexpr uint32_t kMidRecordSize = 152;

// The select list of a unit's ranges: the mask, then the thirteen values in the order of its
// bits. The server shows a float column with six digits, which is not the float it holds; each
// value is asked for as a double (the column + 0), which converts back to the stored float.
inline constexpr const char* kUnitRangeSelect =
    "unit_range_mask, unit_range_volt0+0, unit_range_volt1+0, unit_range_volt2+0, "
    "unit_range_volt3+0, unit_range_ccurr0+0, unit_range_ccurr1+0, unit_range_ccurr2+0, "
    "unit_range_ccurr3+0, unit_range_dcurr0+0, unit_range_dcurr1+0, unit_range_dcurr2+0, "
    "unit_range_dcurr3+0, unit_range_temp+0";

// The device id (low 8 bits of mid_dev_id) of a middle machine. False, with `devId` untouched,
// when the statement failed or found no row; logs nothing of its own.
bool GetMidDevIdByNuid(DovrelContext& self, uint16_t& devId, uint32_t midNuid);

}  // namespace DovrelQuery
