// Fuzz target: traversing the records of a test-data file through the data cache and reading
// every value of every record. The first input byte chooses a record layout (variable ids that
// include auxiliary channels and time values); the rest is the record region of a valid file.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "tests/support/qdr_file_writer.h"

namespace {

const std::vector<uint32_t>& Layout(uint8_t choice)
{
  static const std::vector<std::vector<uint32_t>> layouts = {
      {},
      {0x01700028, 0x01700026, 0x01700027, 0x01500014},
      {0x01700048, 0x01700049, 0x0170004B, 0x0170004C, 0x01600002, 0x01000003},
      {0x01800001, 0x01300002, 0x01200003, 0x01100004, 0x01C00005, 0x01D00006},
  };
  return layouts[choice % layouts.size()];
}

// The temporary file of this process, removed at exit.
struct TempFile {
  std::string path = "/tmp/ketrin_qdr_traverse_fuzz_" + std::to_string(getpid()) + ".qdr";
  ~TempFile() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  static const TempFile file;
  const std::string& path = file.path;
  testsupport::Qdr9022FileDesc fileDesc;
  fileDesc.varIds = Layout(data[0]);
  fileDesc.records.assign(data + 1, data + size);
  if (!testsupport::WriteQdr9022File(path, fileDesc))
    return 0;

  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(path)))
    return 0;
  const VYK90::VarInfoTable* table = cache.Adapter()->GetVarInfo();
  CDataCacheCursor cursor{&cache};
  double sum = 0;
  for (bool ok = cursor.Seek(0); ok; ok = cursor.MoveNext()) {
    uint64_t index = 0;
    CDataRecord* r = cursor.Read(index);
    if (!r)
      continue;
    sum += r->GetVoltage() + r->GetCurrent() + r->GetCapacity() + r->GetEnergy() +
           r->GetTemperature() + static_cast<double>(r->GetRealTime()) + r->GetTestTimeUs();
    if (table) {
      for (const VYK90::VarInfoEntry& e : table->columns)
        sum += r->GetFieldValue(e.varId);
    }
    for (int n = 0; n < 4; ++n)
      sum += r->GetAuxVoltage(n) + r->GetAuxTemperature(n);
  }
  cursor.Seek(size % 7);
  return sum == 0.5 ? 1 : 0;
}
