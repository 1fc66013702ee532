// ContrastFileItem: one test-data file of the comparison window, with its own data objects, its
// curve colours and the choices of cycles and steps the comparison draws.
//
// Ownership: the comparison's file list owns its items (one per row). The data objects are shared
// with the index build of the row, which runs on a worker: whoever lets go last frees them, the
// channel information and the statistics before the cache they read through. The choice dialogs'
// working copies of an item point at its data objects without owning them (contrast_choice.h).
//
// Threads: an item is read and written on the user-interface thread. While its row is loading,
// the worker alone uses `cache` and `statistics`; nothing else touches them until the row is
// loaded. Once loaded, the published index (statistics->Index()) may be read by any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/data/data_statistics.h"

class CDataCache;
class CDataChlInfo;

struct ContrastFileItem {
  static constexpr int kAxes = 4;  // Y1 to Y4
  static constexpr int kNoTicket = -1;

  int include = 0;  // 1 while the file takes part in the comparison
  std::wstring path;
  std::wstring name;  // what the rows show
  std::shared_ptr<CDataCache> cache;
  std::shared_ptr<CDataStatistics> statistics;  // its index is built when the row is loaded
  std::shared_ptr<CDataChlInfo> channelInfo;
  int loaded = 0;
  // Curve colours of the Y1 to Y4 axes (0x00BBGGRR) and the colour-pool positions they were
  // taken from (kNoTicket for a colour the pool could not give).
  std::array<uint32_t, kAxes> colours{};
  std::array<int, kAxes> tickets{kNoTicket, kNoTicket, kNoTicket, kNoTicket};
  int32_t cycleCount = 0;
  int firstCycle = -1;  // cycle range of the whole-test comparison
  int lastCycle = -1;
  std::vector<uint32_t> excludedSteps;  // 1-based step numbers left out of the curves
  std::vector<uint32_t> cycles;         // chosen cycle indexes, 0-based
  std::vector<uint32_t> steps;          // chosen step indexes into the statistics' step list

  size_t CycleListSize() const { return statistics ? statistics->Cycles().size() : 0; }
  size_t StepListSize() const { return statistics ? statistics->Steps().size() : 0; }
};
