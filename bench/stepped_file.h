// A generated version-9022 file of the benchmarks: `count` records made by a record maker over a
// step list of the five step types charge, CV charge, rest, discharge, rest (numbers 1 to 5).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/qdr_file_writer.h"

namespace benchsupport {

inline constexpr uint8_t kSteppedFileTypes[5] = {1, 3, 4, 2, 4};

// False when the file cannot be written.
inline bool WriteSteppedFile(const std::string& path, const std::vector<uint32_t>& varIds,
                             uint64_t count,
                             std::function<void(uint64_t index, uint8_t* record)> makeRecord)
{
  testsupport::Qdr9022FileDesc file;
  file.varIds = varIds;
  file.steps.clear();
  for (uint8_t s = 0; s < 5; ++s)
    file.steps.emplace_back(s + 1, kSteppedFileTypes[s]);
  file.recordCount = count;
  file.makeRecord = std::move(makeRecord);
  return testsupport::WriteQdr9022File(path, file);
}

}  // namespace benchsupport
