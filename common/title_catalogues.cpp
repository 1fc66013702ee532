/*
 * Builds the column title tables for cycles, steps and records from groups of rows, and looks a
 * title up by language and id.
 */
#include "common/title_catalogues.h"

ColumnTitleCatalogue::ColumnTitleCatalogue(
    std::initializer_list<std::span<const ColumnTitleRow>> groups)
    : byLanguage_(2)
{
  for (const auto& group : groups) {
    for (const ColumnTitleRow& row : group) {
      // The row list keeps repeated ids, unlike the maps below.
      rows_.push_back(row);
      // emplace keeps the first title of a repeated id.
      byLanguage_[kTitleLanguageChinese].emplace(row.id, row.chinese);
      byLanguage_[kTitleLanguageEnglish].emplace(row.id, row.english);
    }
  }
}

const wchar_t* ColumnTitleCatalogue::Find(int32_t languageType, int32_t id) const
{
  // The language is used as an index into two maps, so other values must be turned away first.
  if (languageType != kTitleLanguageChinese && languageType != kTitleLanguageEnglish) {
    return nullptr;
  }
  const ColumnTitleMap& titles = byLanguage_[static_cast<size_t>(languageType)];
  auto it = titles.find(id);
  return it == titles.end() ? nullptr : it->second;
}

// Built in this order: cycle, step, record; destroyed in reverse at exit.
const ColumnTitleCatalogue g_CycleColumnTitles{CycleTitleRows()};
// Group order matters: for an id in several groups, the earliest group's title wins.
const ColumnTitleCatalogue g_StepColumnTitles{StepBasicTitleRows(), StepLayerTitleRows(),
                                              RecordVarTitleRows()};
const ColumnTitleCatalogue g_RecordColumnTitles{RecordBasicTitleRows(), RecordLayerTitleRows(),
                                                RecordVarTitleRows()};
