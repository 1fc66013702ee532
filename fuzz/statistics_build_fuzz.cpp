// Fuzz target: building the step and cycle index of a test-data file and asking its queries.
// Input: u16 length of an open-circuit section, u16 length of a step-end section, those
// sections' bytes, then the record region (56-byte records: temperature, AC and DC resistance,
// real-time clock). The sections feed the fast build; corrupt ones make it fall back.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/qdr_file_writer.h"

namespace {

struct TempFile {
  std::string path = fuzzsupport::ScratchDir() + "ketrin_statistics_build_fuzz_" +
                     std::to_string(getpid()) + ".qdr";
  ~TempFile() { unlink(path.c_str()); }
};

std::vector<uint8_t> Take(const uint8_t*& data, size_t& size, size_t n)
{
  n = n < size ? n : size;
  std::vector<uint8_t> out(data, data + n);
  data += n;
  size -= n;
  return out;
}

// Whether two builds made the same steps, bit for bit in the fields compared.
bool SameSteps(const CDataStatistics& a, const CDataStatistics& b)
{
  if (a.Steps().size() != b.Steps().size() || a.BoundaryPositions() != b.BoundaryPositions())
    return false;
  auto bits = [](double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return u;
  };
  for (size_t i = 0; i < a.Steps().size(); ++i) {
    const StepStatRecord& x = a.Steps()[i];
    const StepStatRecord& y = b.Steps()[i];
    if (x.startPos != y.startPos || x.endPos != y.endPos || x.startSeq != y.startSeq ||
        x.endSeq != y.endSeq || x.RecordCount() != y.RecordCount() || x.validity != y.validity ||
        x.type != y.type || x.stepNo != y.stepNo || x.duration != y.duration ||
        x.varSlot != y.varSlot || bits(x.capacity) != bits(y.capacity) ||
        bits(a.Index()->StepPreceding(static_cast<uint32_t>(i)).capacity) !=
            bits(b.Index()->StepPreceding(static_cast<uint32_t>(i)).capacity) ||
        bits(x.maxVoltage) != bits(y.maxVoltage) ||
        bits(x.chargeMedianVoltage) != bits(y.chargeMedianVoltage) ||
        bits(x.dischargeMedianVoltage) != bits(y.dischargeMedianVoltage))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 4)
    return 0;
  static const TempFile file;
  uint16_t openLength = 0;
  uint16_t endLength = 0;
  std::memcpy(&openLength, data, 2);
  std::memcpy(&endLength, data + 2, 2);
  data += 4;
  size -= 4;
  testsupport::Qdr9022FileDesc fileDesc;
  fileDesc.varIds = {0x01700028, 0x01700027, 0x01700026, 0x01500014};
  fileDesc.head.DevEntryCount = 1;
  fileDesc.openVolt = Take(data, size, openLength);
  fileDesc.stepEnd = Take(data, size, endLength);
  fileDesc.records.assign(data, data + size);
  if (!testsupport::WriteQdr9022File(file.path, fileDesc))
    return 0;

  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(file.path)))
    return 0;
  CDataStatistics stats(&cache);
  StatisticsSettings settings;
  settings.cycleType = 1;
  stats.SetSettings(settings);
  stats.SetChannelRanges(100.0f, 5.0f);
  if (!stats.Create())
    return 0;
  // The scan read by stretches of two records side by side makes the steps of one scan.
  CDataStatistics stretches(&cache);
  stretches.SetSettings(settings);
  stretches.SetChannelRanges(100.0f, 5.0f);
  stretches.SetScanStretch(2);
  if (stretches.CreateSteps() && !SameSteps(stats, stretches))
    __builtin_trap();
  for (unsigned c = 0; c < stats.Cycles().size() && c < 8; ++c) {
    stats.GetCycleCCCapacity(c);
    stats.GetCycleCVCapacity(stats.GetCycle(c));
    stats.GetCycleChargeMedianVoltage(c);
    stats.GetCycleDischargeMedianVoltage(c);
    stats.GetCyclePlatformCapacity(c);
  }
  for (unsigned s = 0; s < stats.Steps().size() && s < 8; ++s) {
    stats.GetStepCapacitance(s, 3.2, 3.8);
    unsigned pos = 0;
    stats.FindPosFromSeq(stats.Steps()[s].startSeq, &pos, 0);
    stats.FindPosFromTime(stats.Steps()[s].startTime + 1);
    unsigned cycle = 0;
    unsigned step = 0;
    stats.LocateRecord(stats.Steps()[s].endPos, &cycle, &step);
  }
  CDataCache second;
  if (second.Open(platform::Utf8ToWide(file.path))) {
    CDataStatistics copy(&second);
    stats.CopyTo(&copy);
  }
  return 0;
}
