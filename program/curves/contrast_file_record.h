// The comparison window's record of one loaded test-data file, as far as the choice of cycles and
// steps needs it: the file's path, its cycle count, its step and cycle index, and the cycles
// chosen for comparison. The comparison window adds what it draws with.
//
// A record is a value: copying it copies the chosen cycles and shares the (immutable) index. Any
// thread may read a record that no thread writes; the choice dialogs write on the user-interface
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/data/step_index.h"

struct ContrastFileRecord {
  std::wstring path;
  int32_t cycleCount = 0;
  // The file's step and cycle lists; null before the file was indexed.
  std::shared_ptr<const StepIndex> statistics;
  // Zero-based indices of the chosen cycles, in rising order as the dialog writes them.
  std::vector<uint32_t> chosenCycles;

  size_t CycleListSize() const { return statistics ? statistics->Cycles().size() : 0; }
  size_t StepListSize() const { return statistics ? statistics->Steps().size() : 0; }
};
