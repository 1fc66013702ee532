// A generated version-9022 test-data file in steps of equal length with a step-end record per
// step, opened through a data cache with its statistics built, for the curve benchmarks. The file
// lies under /tmp and is removed with the object.
#pragma once

#include <cstdint>
#include <string>

#include "bench/bench_support.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/procedural_test_file.h"

namespace benchsupport {

inline testsupport::ProceduralShape SteppedShape(uint64_t records, uint64_t recordsPerStep)
{
  testsupport::ProceduralShape shape;
  shape.records = records;
  shape.steps = records / recordsPerStep;
  shape.sections = true;
  return shape;
}

struct SteppedTestFile {
  SteppedTestFile(const std::string& name, uint64_t records, uint64_t recordsPerStep)
      : file(name, SteppedShape(records, recordsPerStep))
  {
    if (!file.Written() || !cache.Open(platform::Utf8ToWide(file.Path())))
      return;
    const double start = Now();
    opened = statistics.Create() == 1;
    indexSeconds = Now() - start;
  }

  testsupport::ProceduralFile file;
  CDataCache cache;
  CDataStatistics statistics{&cache};
  bool opened = false;
  double indexSeconds = 0.0;  // the statistics' build
};

}  // namespace benchsupport
