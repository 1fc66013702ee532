/*
 * Fills the key-to-id map from the static rows and searches it for the loader; a missing key gives
 * kUndefinedTextId, so callers need no separate not-found check.
 */
#include "language/lang_keys.h"

#include "language/multi_lang.h"

namespace MultiLang {

void FillLangKeyMap(std::map<std::string, int32_t>& map)
{
  map.clear();
  for (const LangKeyRow& row : LangKeyRows()) {
    map[std::string(row.Key)] = row.Id;
  }
}

int32_t LangKeyToTextId(const std::map<std::string, int32_t>& map, const std::string& key)
{
  const auto it = map.find(key);
  return it == map.end() ? kUndefinedTextId : it->second;
}

void MultiLangMng::InitLangKeyMap() const
{
  FillLangKeyMap(m_LangKeyMap);
}

}  // namespace MultiLang
