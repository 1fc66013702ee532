// The rules of the file, cycle and step choice dialog of the comparison window without a window:
// the step rows of each file (GraphStepChoice), the file selector's texts, and what "apply",
// "select all", "reverse", "copy to other files" and storing the step checks do to the check
// states of a list.
// Plain functions over values; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/curves/contrast_file_item.h"

// One step row of a file: chosen or not, the step's name, and the 1-based row of the step list it
// belongs to.
struct GraphStepChoice {
  uint8_t chosen = 0;
  std::wstring name;
  int32_t stepNumber = 0;

  bool operator==(const GraphStepChoice&) const = default;
};
using GraphStepChoices = std::vector<GraphStepChoice>;

// The file's name in a path: after its last separator ("\" or "/") and before its last "."; empty
// when the name has no ".".
std::wstring StepChoiceFileName(const std::wstring& path);
// The file selector's entry: "(Cycles=%d, Steps=%d) " and the file's name.
std::wstring StepChoiceFileText(const ContrastFileItem& file);

// Checks rows first..last (0-based) and unchecks the others; false, with nothing changed, when
// last is before first or either lies outside the list.
bool ApplyCycleRange(std::vector<bool>& checks, int first, int last);
void CheckAllRows(std::vector<bool>& checks);
void ReverseRows(std::vector<bool>& checks);
// The checked rows, in row order.
std::vector<uint32_t> CheckedRows(const std::vector<bool>& checks);
// One check per row, set for the chosen indices that lie below count.
std::vector<bool> ChecksOfChosen(const std::vector<uint32_t>& chosen, size_t count);
// The chosen cycles another file takes over: those below its cycle count, in order.
std::vector<uint32_t> CyclesWithin(const std::vector<uint32_t>& chosen, int32_t cycleCount);
// Every entry whose step number is row + 1 takes that row's check.
void StoreStepChecks(GraphStepChoices& choices, const std::vector<bool>& rowChecks);
