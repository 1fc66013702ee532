/*
 * Computes one value per cycle for the Y key of a source, in the units the viewer settings ask
 * for. CycleColumnValue works in three stages: keys that can be answered without a cycle record,
 * keys that read the record, and the platform keys, whose figures are fetched last because only
 * they need them. Keys that no stage answers return the previous cycle's value. IsCycleColumnKey
 * lists the same keys and has to change together with the switches.
 */
#include "program/curves/cycle_column_value.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "records/device_info.h"
#include "program/data/data_cache.h"
#include "program/data/qdr_file.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"

namespace {

using namespace cycle_columns;

constexpr uint32_t kRtcColumn = 0x01500014;
// The value type code of an unsigned 32-bit word.
constexpr uint32_t kSecondsWordCode = 4;
constexpr double kPercent = 100.0;
constexpr double kMilli = 1000.0;

}  // namespace

double CycleColumnValue(const CycleColumnContext& w, uint32_t c, double previous)
{
  const CDataSource& src = w.source;
  const StepIndex& x = w.index;
  const CycleStatRecord* cycle = x.GetCycle(c);
  const CurveValueSettings& s = w.settings;
  const uint32_t key = src.GetYKey();
  // Capacity and energy are divided by these factors: a scaled capacity of 2500 shows as 2.5 with
  // the ampere setting on and stays 2500 with it off.
  const double byA = s.ampere ? kMilli : 1.0;
  const double byE = s.wattHour ? kMilli : 1.0;
  // Voltages are multiplied instead, so 3.7 stays 3.7 in volts and becomes 3700 otherwise.
  const double byV = s.volt ? 1.0 : kMilli;
  auto absIf = [](bool on, double v) { return on ? std::fabs(v) : v; };
  // Gives the clock of the cycle's first step, or 0 when the cycle, its first step or the clock
  // column is not there.
  auto rtc = [&](const CycleStatRecord* cy) {
    const auto col =
        std::find_if(src.Layout().columns.begin(), src.Layout().columns.end(),
                     [](const VYK90::VarInfoEntry& e) { return e.varId == kRtcColumn; });
    if (!cy || cy->steps.empty() || cy->steps.front() >= x.Steps().size() ||
        col == src.Layout().columns.end())
      return 0.0;
    // The clock's whole seconds: the first word of its seconds-and-nanoseconds pair.
    const std::span<const uint8_t> var = x.StepVarPart(x.Steps()[cy->steps.front()]);
    // The word code is used in place of the column's own type code, so that just the seconds are
    // read.
    return CDataRecord::ReadColumnValue(var.data(), static_cast<uint32_t>(var.size()),
                                        col->info.offset, kSecondsWordCode);
  };
  // Energy divided by capacity is a voltage, for example 7.4 / 2 = 3.7. A cycle without capacity
  // gives 0 instead of a division by zero.
  auto mean = [](double energy, double capacity) {
    return capacity == 0 ? 0.0 : energy / capacity;
  };
  switch (key) {
    case kBarcode: return 0.0;
    case kTimeStamp: return rtc(cycle) - rtc(x.GetCycle(0));
    case kDeviceNo: return w.deviceId;
    case kCycleNo: return cycle ? cycle->index : c;
    case kCcCapacity: return src.ScaleEnergy(x.GetCycleCCCapacity(c, w.cursor)) / byA;
    case kCvCapacity: return src.ScaleEnergy(x.GetCycleCVCapacity(cycle, w.cursor)) / byA;
    case kCcRatio: return x.GetCycleCCRatio(c, w.cursor) * kPercent;
    case kChargeCapacity:
      return src.ScaleEnergy(cycle ? cycle->chargeCapacity : StepIndex::kMissing) / byA;
    case kDischargeCapacity:
      return absIf(s.absCapacity,
                   src.ScaleEnergy(cycle ? cycle->dischargeCapacity : StepIndex::kMissing) / byA);
    case kEfficiency: return x.GetCycleEfficiency(c);
    default: break;
  }
  // The cases below read the cycle's fields directly, so a null cycle has to leave here.
  if (!cycle)
    return previous;
  switch (key) {
    case kChargeEnergy: return src.ScaleEnergy(cycle->chargeEnergy) / byE;
    case kDischargeEnergy: return absIf(s.absEnergy, src.ScaleEnergy(cycle->dischargeEnergy) / byE);
    case kChargeMedian: return x.GetCycleChargeMedianVoltage(c, w.cursor) * byV;
    case kDischargeMedian: return x.GetCycleDischargeMedianVoltage(c, w.cursor) * byV;
    case kChargeMean: return mean(cycle->chargeEnergy, cycle->chargeCapacity) * byV;
    case kDischargeMean: return mean(cycle->dischargeEnergy, cycle->dischargeCapacity) * byV;
    // The specific rows drop the sign whatever the settings say and are not divided by byA or byE.
    case kSpecificCharge: return src.ScaleEnergy(std::fabs(cycle->chargeCapacity));
    case kSpecificDischarge: return src.ScaleEnergy(std::fabs(cycle->dischargeCapacity));
    case kSpecificChargeEnergy: return src.ScaleEnergy(std::fabs(cycle->chargeEnergy));
    case kSpecificDischargeEnergy: return src.ScaleEnergy(std::fabs(cycle->dischargeEnergy));
    default: break;
  }
  if (key != kPlatformCapacity && key != kPlatformSpecific && key != kPlatformEfficiency &&
      key != kPlatformTime)
    return previous;
  const PlatformFigures platform = x.PlatformOf(c, w.cursor);
  switch (key) {
    case kPlatformCapacity: return absIf(s.absCapacity, src.ScaleEnergy(platform.capacity) / byA);
    case kPlatformSpecific: return absIf(s.absCapacity, src.ScaleEnergy(platform.capacity));
    case kPlatformEfficiency:
      return platform.stepCapacity == 0 ? 0.0
                                        : platform.capacity / platform.stepCapacity * kPercent;
    // The time stays in microseconds.
    case kPlatformTime: return static_cast<double>(platform.timeUs);
    default: return previous;
  }
}

bool IsCycleColumnKey(uint32_t key)
{
  // The keys are listed one by one because their numbers have gaps, such as 0x0D400021, which a
  // range test would let through.
  switch (key) {
    case kBarcode:
    case kTimeStamp:
    case kDeviceNo:
    case kCycleNo:
    case kCcCapacity:
    case kCvCapacity:
    case kCcRatio:
    case kChargeCapacity:
    case kDischargeCapacity:
    case kEfficiency:
    case kChargeEnergy:
    case kDischargeEnergy:
    case kChargeMedian:
    case kDischargeMedian:
    case kChargeMean:
    case kDischargeMean:
    case kSpecificCharge:
    case kSpecificDischarge:
    case kSpecificChargeEnergy:
    case kSpecificDischargeEnergy:
    case kPlatformCapacity:
    case kPlatformSpecific:
    case kPlatformEfficiency:
    case kPlatformTime: return true;
    default: return false;
  }
}

uint16_t DeviceNumberOf(CDataCache* cache)
{
  // A null at one link of the chain is carried on to the last test, so each missing part ends in
  // 0.
  CDataAdapter* adapter = cache ? cache->Adapter() : nullptr;
  IQdrFile* reader = adapter ? adapter->GetQdrFile() : nullptr;
  VYK90::st_DeviceInfo device;
  std::string error;
  if (reader && reader->GetDevInfo(device, error))
    return device.DevID;
  return 0;
}
