// What the comparison's choice and colour dialogs may change of a file, taken as one value, so
// that tests compare the files before and after a dialog.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "program/curves/contrast_file_item.h"

namespace contrasttest {

struct FileChoice {
  std::vector<uint32_t> cycles;
  int firstCycle = -1;
  int lastCycle = -1;
  std::vector<uint32_t> steps;
  std::array<uint32_t, ContrastFileItem::kAxes> colours{};
  bool operator==(const FileChoice&) const = default;
};

inline FileChoice ChoiceOf(const ContrastFileItem& item)
{
  return {item.cycles, item.firstCycle, item.lastCycle, item.steps, item.colours};
}

// Gives the item back the choice fields of `choice` (colours included).
inline void RestoreChoice(ContrastFileItem& item, const FileChoice& choice)
{
  item.cycles = choice.cycles;
  item.firstCycle = choice.firstCycle;
  item.lastCycle = choice.lastCycle;
  item.steps = choice.steps;
  item.colours = choice.colours;
}

}  // namespace contrasttest
