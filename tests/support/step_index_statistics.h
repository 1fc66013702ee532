// Statistics made in memory for tests of the grid and the reports: an index of cycles whose steps
// hold the given record counts, numbered from 0 across the test (each step's first and last
// record position set), with no record file behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "program/data/data_statistics.h"

namespace testsupport {

// cycles[c][k]: the records of step k of cycle c.
inline std::unique_ptr<CDataStatistics> StatisticsOfSteps(
    const std::vector<std::vector<uint32_t>>& cycles)
{
  StepIndexData data;
  uint32_t position = 0;
  for (const std::vector<uint32_t>& steps : cycles) {
    CycleStatRecord c;
    c.index = static_cast<uint32_t>(data.cycles.size());
    c.firstStep = static_cast<uint32_t>(data.steps.size());
    for (uint32_t records : steps) {
      StepStatRecord s;
      s.index = static_cast<uint32_t>(data.steps.size());
      s.startPos = position;
      s.endPos = position + records - 1;
      position += records;
      data.steps.push_back(s);
    }
    c.lastStep = static_cast<uint32_t>(data.steps.size()) - 1;
    c.steps = CycleSteps(c.firstStep, c.lastStep - c.firstStep + 1);
    data.cycles.push_back(c);
  }
  auto stats = std::make_unique<CDataStatistics>(nullptr);
  stats->ShareIndex(std::make_shared<const StepIndex>(std::move(data)));
  return stats;
}

}  // namespace testsupport
