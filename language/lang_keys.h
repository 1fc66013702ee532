// The language key table: the key names that a language file uses to name texts, and the text
// id each one stands for.
//
// A language file names every translated text by a key name (the name of an item's first
// attribute). The language manager builds an ordered map from key name to text id once, on the
// loader's first request (MultiLangMng::LangKeyMap), and the language-file loader is its only
// reader.
// Key names compare byte by byte: case counts, and nothing is trimmed.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace MultiLang {

// One row of the key table.
struct LangKeyRow {
  std::string_view Key;  // letters, digits and '_', 6 to 43 characters, static storage
  int32_t Id;            // text id, 0 to 4704
};

// The text id of the undefined text. A key that the table does not hold looks up as this id, and
// the loader passes over every item with it, so a language file cannot change it.
inline constexpr int32_t kUndefinedTextId = 1;

// Every row in entry order: 4,690 rows for 4,684 keys, in id order. Six keys are entered twice
// with the same id. Static storage.
std::span<const LangKeyRow> LangKeyRows();

// Empties map and enters every row of LangKeyRows(); a key entered twice keeps its last id.
void FillLangKeyMap(std::map<std::string, int32_t>& map);

// The text id of key by exact, byte-by-byte match; kUndefinedTextId when map lacks the key.
int32_t LangKeyToTextId(const std::map<std::string, int32_t>& map, const std::string& key);

}  // namespace MultiLang
