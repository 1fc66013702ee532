// The values of the per-cycle curves: one value per cycle for a cycle-layer Y key (0x0D4000xx),
// from the statistics' cycle records and the per-cycle figures, in the viewer's units. The curve
// window's cycle-number curves (CGraphDataSource) and the comparison's per-cycle series
// (CContrastCycleDataSource) both draw them.
//
// The specific rows (0x0D40001D to 0x0D400020, 0x0D400023) give the capacity or energy without
// any division by the file head's scale value: the head's value is not applied.
//
// Threads: the call reads the index's lists and its lazily kept cycle figures (which take the
// index's own lock) through the caller's cursor; it belongs to the caller's thread.
#pragma once

#include <cstdint>

#include "program/curves/data_source.h"

class CDataCache;
class RecordCursor;
class StepIndex;

namespace cycle_columns {
inline constexpr uint32_t kBarcode = 0x0D400000;
inline constexpr uint32_t kTimeStamp = 0x0D400001;
inline constexpr uint32_t kDeviceNo = 0x0D400002;
inline constexpr uint32_t kCycleNo = 0x0D400003;
inline constexpr uint32_t kCcCapacity = 0x0D400004;
inline constexpr uint32_t kCvCapacity = 0x0D400005;
inline constexpr uint32_t kCcRatio = 0x0D400006;
inline constexpr uint32_t kChargeCapacity = 0x0D400007;
inline constexpr uint32_t kDischargeCapacity = 0x0D400008;
inline constexpr uint32_t kEfficiency = 0x0D400009;
inline constexpr uint32_t kChargeEnergy = 0x0D400017;
inline constexpr uint32_t kDischargeEnergy = 0x0D400018;
inline constexpr uint32_t kChargeMedian = 0x0D400019;
inline constexpr uint32_t kDischargeMedian = 0x0D40001A;
inline constexpr uint32_t kChargeMean = 0x0D40001B;
inline constexpr uint32_t kDischargeMean = 0x0D40001C;
inline constexpr uint32_t kSpecificCharge = 0x0D40001D;
inline constexpr uint32_t kSpecificDischarge = 0x0D40001E;
inline constexpr uint32_t kSpecificChargeEnergy = 0x0D40001F;
inline constexpr uint32_t kSpecificDischargeEnergy = 0x0D400020;
inline constexpr uint32_t kPlatformCapacity = 0x0D400022;
inline constexpr uint32_t kPlatformSpecific = 0x0D400023;
inline constexpr uint32_t kPlatformEfficiency = 0x0D400024;
inline constexpr uint32_t kPlatformTime = 0x0D400025;
}  // namespace cycle_columns

// What a per-cycle value reads: the source (its Y key, layout and scale), the index and a cursor
// of the caller's thread, the viewer settings and the file's device number.
struct CycleColumnContext {
  const CDataSource& source;
  const StepIndex& index;
  RecordCursor& cursor;
  CurveValueSettings settings;
  uint16_t deviceId = 0;
};

// The value of the source's Y key for cycle `cycle`. A key the table does not know gives
// `previous` (the value of the cycle before), as do the energy, voltage, specific and platform
// rows of a cycle the index does not hold.
double CycleColumnValue(const CycleColumnContext& context, uint32_t cycle, double previous);

// True for the cycle-layer keys the table knows (the constants above).
bool IsCycleColumnKey(uint32_t key);

// The 16-bit device number of the file's device information; 0 when the cache has no reader or
// the file no device information.
uint16_t DeviceNumberOf(CDataCache* cache);
