/*
 * Turns the excluded steps of the included files into checkable entries and back. ApplyStepSetting
 * pairs lists with files by position, so the lists must keep the order StepSettingFiles gave.
 */
#include "program/comparison/contrast_step_setting.h"

#include <algorithm>
#include <cwchar>

#include "program/comparison/contrast_param.h"
#include "program/curves/contrast_file_item.h"
#include "program/data/data_chl_info.h"

namespace {

constexpr size_t kNumberText = 0;
constexpr size_t kTypeText = 1;

}  // namespace

std::vector<ContrastFileItem*> StepSettingFiles(const CContrastParam& param)
{
  std::vector<ContrastFileItem*> files;
  for (ContrastFileItem* item : param.items)
    if (item != nullptr && item->include != 0)
      files.push_back(item);
  return files;
}

GraphStepChoices StepSettingEntries(const ContrastFileItem& item)
{
  GraphStepChoices entries;
  if (!item.channelInfo)
    return entries;
  const size_t steps = item.channelInfo->StepProgram().steps.size();
  // Written as `s + 1 < steps` because `steps - 1` would wrap for an empty program. Five steps
  // give entries for s = 0 to 3.
  for (size_t s = 0; s + 1 < steps; ++s) {
    CDataChlInfo::StepRow texts;
    item.channelInfo->FormatStep(s, texts);
    GraphStepChoice entry;
    entry.name = texts[kTypeText];
    // excludedSteps holds the numbers shown in the step rows, not the loop index, so the number is
    // read back from the text.
    entry.stepNumber = static_cast<int32_t>(std::wcstol(texts[kNumberText].c_str(), nullptr, 10));
    const auto number = static_cast<uint32_t>(entry.stepNumber);
    entry.chosen = std::find(item.excludedSteps.begin(), item.excludedSteps.end(), number) ==
                           item.excludedSteps.end()
                       ? 1
                       : 0;
    entries.push_back(entry);
  }
  return entries;
}

void ApplyStepSetting(const std::vector<ContrastFileItem*>& files,
                      const std::vector<GraphStepChoices>& lists)
{
  for (size_t k = 0; k < files.size() && k < lists.size(); ++k) {
    // Cleared first so that a step checked again drops out.
    files[k]->excludedSteps.clear();
    for (const GraphStepChoice& entry : lists[k])
      if (entry.chosen == 0)
        files[k]->excludedSteps.push_back(static_cast<uint32_t>(entry.stepNumber));
  }
}
