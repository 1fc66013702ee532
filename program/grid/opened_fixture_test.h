// The grid fixture written to a temporary folder and opened through a cache and its statistics,
// for the tests of program/grid that read a real file.
#pragma once

#include <memory>
#include <string>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace gridview {

struct OpenedGridFixture {
  explicit OpenedGridFixture(const std::string& tag) : dir(tag) {}

  // Writes and opens the file and builds the statistics; false when any step fails.
  bool Open(testsupport::GridFixtureFacts* facts = nullptr)
  {
    const std::string path = dir.Path() + "grid.qdr";
    if (!testsupport::WriteGridFixture(path, facts) ||
        !cache.Open(std::wstring(path.begin(), path.end())))
      return false;
    stats = std::make_unique<CDataStatistics>(&cache);
    return stats->Create() == 1;
  }

  testsupport::TempDir dir;
  CDataCache cache;
  std::unique_ptr<CDataStatistics> stats;
};

}  // namespace gridview
