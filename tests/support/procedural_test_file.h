// Large generated version-9022 test-data files for benchmarks and long tests, written in chunks
// (never held in memory whole) and removed with their owner.
// Shape: `records` records in `steps` steps of equal length that repeat CC charge, CV charge,
// rest, CC discharge, rest (step numbers 1..5); a record is 56 bytes: the fixed part, then a
// temperature, the AC and DC resistance and the real-time clock (kProceduralVarIds). Within a
// step the voltage rises from 3.0 V to 4.0 V; time advances one second a record; charge steps run
// at +1,000 mA and discharge steps at -1,000 mA (rests at 0), so the capacity grows by 1,000 mA·s
// a record and the energy by capacity x voltage in mW·s (head capacity scale 1). With `sections`,
// the file carries an open-circuit record and a step-end record for every step (the index's fast
// build); without, the index is built by scanning the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ProceduralShape {
  uint64_t records = 0;
  uint64_t steps = 1;
  bool sections = true;
};

extern const std::vector<uint32_t> kProceduralVarIds;

// The record length of the generated files (56).
uint32_t ProceduralRecordLength();

// Writes record `index` of a file of `shape` into rec (ProceduralRecordLength() bytes).
void MakeProceduralRecord(const ProceduralShape& shape, uint64_t index, uint8_t* rec);

// Writes the file; false when it cannot be written.
bool WriteProceduralFile(const std::string& path, const ProceduralShape& shape);

// A generated file under /tmp named after the process and `name`; removed on destruction.
class ProceduralFile {
public:
  ProceduralFile(const std::string& name, const ProceduralShape& shape);
  ~ProceduralFile();
  ProceduralFile(const ProceduralFile&) = delete;
  ProceduralFile& operator=(const ProceduralFile&) = delete;

  bool Written() const { return written_; }
  const std::string& Path() const { return path_; }
  const ProceduralShape& Shape() const { return shape_; }

private:
  std::string path_;
  ProceduralShape shape_;
  bool written_ = false;
};

}  // namespace testsupport
