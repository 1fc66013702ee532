/*
 * Converts between check states and row indices, edits check lists, and builds the file selector's
 * texts. A selection can pass from CheckedRows through CyclesWithin, which drops the cycles
 * another file lacks, to ChecksOfChosen. Nothing is kept between calls: the functions that edit a
 * list do so in the caller's own and leave its length alone.
 */
#include "program/curves/graph_step_choice.h"

#include "common/win_format.h"

std::wstring StepChoiceFileName(const std::wstring& path)
{
  const size_t slash = path.find_last_of(L"\\/");
  const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = path.rfind(L'.');
  // A dot before start belongs to a folder: in "/data/run.1/cell" the dot is at 9 and start is 12,
  // so dot - start would wrap and the whole "cell" come back.
  if (dot == std::wstring::npos || dot < start)
    return std::wstring();
  return path.substr(start, dot - start);
}

std::wstring StepChoiceFileText(const ContrastFileItem& file)
{
  return NS_ZEQ::FormatW(L"(Cycles=%d, Steps=%d) ", file.cycleCount,
                         static_cast<int>(file.StepListSize())) +
         StepChoiceFileName(file.path);
}

bool ApplyCycleRange(std::vector<bool>& checks, int first, int last)
{
  const int count = static_cast<int>(checks.size());
  if (last < first || first < 0 || last >= count)
    return false;
  for (int i = 0; i < count; ++i)
    checks[i] = i >= first && i <= last;
  return true;
}

void CheckAllRows(std::vector<bool>& checks)
{
  checks.assign(checks.size(), true);
}

void ReverseRows(std::vector<bool>& checks)
{
  checks.flip();
}

std::vector<uint32_t> CheckedRows(const std::vector<bool>& checks)
{
  std::vector<uint32_t> rows;
  for (size_t i = 0; i < checks.size(); ++i)
    if (checks[i])
      rows.push_back(static_cast<uint32_t>(i));
  return rows;
}

std::vector<bool> ChecksOfChosen(const std::vector<uint32_t>& chosen, size_t count)
{
  std::vector<bool> checks(count, false);
  for (uint32_t i : chosen)
    if (i < count)
      checks[i] = true;
  return checks;
}

std::vector<uint32_t> CyclesWithin(const std::vector<uint32_t>& chosen, int32_t cycleCount)
{
  std::vector<uint32_t> kept;
  for (uint32_t i : chosen)
    if (cycleCount > 0 && i < static_cast<uint32_t>(cycleCount))
      kept.push_back(i);
  return kept;
}

void StoreStepChecks(GraphStepChoices& choices, const std::vector<bool>& rowChecks)
{
  for (GraphStepChoice& c : choices) {
    // Widened before the subtraction, so that even the lowest step number cannot overflow; step
    // number 0 gives row -1 and is skipped.
    const int64_t row = static_cast<int64_t>(c.stepNumber) - 1;
    if (row >= 0 && row < static_cast<int64_t>(rowChecks.size()))
      c.chosen = rowChecks[row] ? 1 : 0;
  }
}
