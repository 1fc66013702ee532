// The pulse test file written to a temporary folder and opened through a cache, its statistics
// and its channel information, for the tests of program/dcir that read records.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/dcir/dcir_records.h"
#include "program/dcir/dcir_rows.h"
#include "tests/support/pulse_test_writer.h"
#include "tests/support/temp_dir.h"

namespace dcirtest {

struct OpenedPulseFile {
  explicit OpenedPulseFile(const testsupport::PulseShape& shape = testsupport::PulseShape{})
  {
    const std::string path = dir.Path() + "pulse.qdr";
    if (!testsupport::WritePulseFile(path, shape) || !cache.Open(platform::Utf8ToWide(path)))
      return;
    stats = std::make_unique<CDataStatistics>(&cache);
    opened = stats->Create() == 1;
    info = std::make_unique<CDataChlInfo>(&cache);
    info->Initialize();
  }
  dcir::DcirRecordReader Reader() { return dcir::DcirRecordReader(&cache, stats->GetValueScale()); }
  const StepIndex& Index() const { return *stats->Index(); }

  testsupport::TempDir dir{"dcir"};
  CDataCache cache;
  std::unique_ptr<CDataStatistics> stats;
  std::unique_ptr<CDataChlInfo> info;  // made once the file is open
  bool opened = false;
};

// Every cycle of the opened file displayed.
inline dcir::GridCycles AllCycles(const OpenedPulseFile& file)
{
  return {&file.Index(), 0, static_cast<int32_t>(file.Index().Cycles().size()) - 1};
}

}  // namespace dcirtest
