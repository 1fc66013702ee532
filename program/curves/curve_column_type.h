// The keys a curve's X and Y hold: either a curve column type (a small code below 0x100) or a
// 32-bit column id of the record, cycle or statistics layer.
#pragma once

#include <cstdint>

enum CurveColumnType : uint32_t {
  kCurveTestTime = 1,
  kCurveCurrent = 2,
  kCurveVoltage = 3,
  kCurveTemperature = 4,
  kCurveCapacity = 5,
  kCurveSpecificCapacity = 6,
  kCurveEnergy = 7,
  kCurveSpecificEnergy = 8,
  kCurveResistance = 9,
  kCurvePower = 10,
  kCurveDcir = 11,
  kCurveAuxVoltage = 12,
  kCurveAuxTemperature = 13,
  kCurveAuxResistance = 14,
  kCurveAuxPressure = 15,
  kCurveInfraredTemperature = 16,
  kCurveAuxVoltageSpread = 17,
  kCurveAuxTemperatureSpread = 18,
  kCurveAuxVoltageLowest = 19,
  kCurveAuxVoltageHighest = 20,
  kCurveAuxTemperatureLowest = 21,
  kCurveAuxTemperatureHighest = 22,
  kCurveAuxTemperatureMean = 23,
};

// Record-layer column ids the curve sources read from the record's fixed part or derive.
namespace curve_columns {
inline constexpr uint32_t kStepId = 0x01400006;
inline constexpr uint32_t kStepType = 0x01400007;
inline constexpr uint32_t kDfSerial = 0x0140000A;
inline constexpr uint32_t kFlowTime = 0x01500012;
inline constexpr uint32_t kCurrent = 0x01700023;
inline constexpr uint32_t kVoltage = 0x01700024;
inline constexpr uint32_t kAccumulatedCapacity = 0x0F400010;
inline constexpr uint32_t kAccumulatedEnergy = 0x0F400011;
// The cycle-number X of the per-cycle curves; cycle-layer ids 0x0D4000xx are their Y keys.
inline constexpr uint32_t kCycleNumber = 0x0D400003;
}  // namespace curve_columns

// True for the record columns every record path reads without the file's layout.
inline bool IsFixedRecordColumn(uint32_t key)
{
  namespace cc = curve_columns;
  return key == cc::kStepId || key == cc::kStepType || key == cc::kDfSerial ||
         key == cc::kFlowTime || key == cc::kCurrent || key == cc::kVoltage ||
         key == cc::kAccumulatedCapacity || key == cc::kAccumulatedEnergy;
}

// True for the auxiliary aggregates over all channels (17 to 23).
inline bool IsAuxAggregate(uint32_t key)
{
  return key >= kCurveAuxVoltageSpread && key <= kCurveAuxTemperatureMean;
}
