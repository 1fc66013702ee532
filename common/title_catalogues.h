// The column-title catalogues of the record grid's three layers: for each
// column id of a layer its Chinese and its English title.
//
// Each catalogue holds one map per display language, indexed by the display
// language (`LanguageType`: 0 Chinese, 1 English). A title is a pointer to
// constant wide text that lives for the whole process; the maps do not own it,
// and one text may serve several ids.
//
// The three catalogues are built during static initialisation (cycle, step,
// then record, in one source file) and are read-only afterwards, so any
// thread may read them without a lock once `main` has begun. Code that runs
// during static initialisation of another source file must not read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <vector>

#include "common/title_rows.h"

// Display languages that have a title table.
inline constexpr int32_t kTitleLanguageChinese = 0;
inline constexpr int32_t kTitleLanguageEnglish = 1;

using ColumnTitleMap = std::map<int32_t, const wchar_t*>;

class ColumnTitleCatalogue {
public:
  // Builds the catalogue from row groups, taken in the given order. A
  // repeated id keeps its first titles.
  explicit ColumnTitleCatalogue(std::initializer_list<std::span<const ColumnTitleRow>> groups);

  // The title of `id` in display language `languageType`; nullptr when the id
  // is not in the catalogue or the language has no table (anything but 0 and
  // 1). Callers show a missing title as an empty text.
  const wchar_t* Find(int32_t languageType, int32_t id) const;

  // Exactly two maps: element 0 Chinese, element 1 English.
  const std::vector<ColumnTitleMap>& ByLanguage() const { return byLanguage_; }

  // The rows in catalogue order (the order of the constant row groups).
  const std::vector<ColumnTitleRow>& Rows() const { return rows_; }

  // Number of distinct ids.
  size_t Size() const { return byLanguage_[0].size(); }

private:
  std::vector<ColumnTitleRow> rows_;
  std::vector<ColumnTitleMap> byLanguage_;
};

// The cycle layer (52 ids), the step layer (127 ids) and the record layer
// (102 ids).
extern const ColumnTitleCatalogue g_CycleColumnTitles;
extern const ColumnTitleCatalogue g_StepColumnTitles;
extern const ColumnTitleCatalogue g_RecordColumnTitles;
