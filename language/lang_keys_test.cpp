/*
 * Pins the language key table in three stages: the rows as entered, the map filled from them, and
 * lookups in that map. Repeated rows can be seen only in LangKeyRows(), since a map folds them
 * together. The expected numbers depend on each other: 4690 rows less 6 repeats give 4684 keys,
 * and the 4705 ids from 0 to 4704 less those 4684 leave 21 without a key. Adding, removing or
 * renaming a key therefore means updating the counts, the list of free ids or the fingerprint
 * together.
 */
#include "language/lang_keys.h"

#include "common/crc32.h"
#include "language/multi_lang.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace MultiLang {
namespace {

std::map<std::string, int32_t> BuiltMap()
{
  std::map<std::string, int32_t> map;
  FillLangKeyMap(map);
  return map;
}

TEST(LangKeyRows, SixKeysAreEnteredTwiceWithTheSameIdAndIdsRiseOtherwise)
{
  const auto rows = LangKeyRows();
  ASSERT_EQ(rows.size(), 4690u);
  std::map<std::string, int32_t> repeated;
  // Comparing neighbours is enough to find every repeated id: the other branch demands rising ids,
  // so a repeat further away would show up as a drop.
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].Id == rows[i - 1].Id) {
      EXPECT_EQ(rows[i].Key, rows[i - 1].Key) << "two keys share id " << rows[i].Id;
      repeated[std::string(rows[i].Key)] = rows[i].Id;
    } else {
      EXPECT_GT(rows[i].Id, rows[i - 1].Id) << "row " << i << " " << rows[i].Key;
    }
  }
  const std::map<std::string, int32_t> expected = {
      {"Include_StepDF_CurrChangVal", 981}, {"Include_StepDF_VoltCutVal", 982},
      {"Include_StepDF_VoltRang", 983},     {"Include_QDRDF_NeVer", 1167},
      {"Include_QDRDF_LogPos", 1176},       {"Setup_Mode_UpReport", 1462},
  };
  EXPECT_EQ(repeated, expected);
}

TEST(LangKeyRows, KeyNamesHaveTheKeyShape)
{
  std::vector<std::string> without_underscore;
  for (const LangKeyRow& row : LangKeyRows()) {
    const std::string_view key = row.Key;
    EXPECT_GE(key.size(), 6u) << key;
    EXPECT_LE(key.size(), 43u) << key;
    // Stops the test here because key[0] is read next; the length check above only records a
    // failure and carries on.
    ASSERT_FALSE(key.empty());
    const bool letter_first = (key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z');
    EXPECT_TRUE(letter_first) << key;
    for (char c : key) {
      const bool ok =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      EXPECT_TRUE(ok) << key;
    }
    if (key.find('_') == std::string_view::npos)
      without_underscore.emplace_back(key);
  }
  EXPECT_EQ(without_underscore,
            (std::vector<std::string>{"DiskAlarm", "HistDataContinue", "CreateChlImage"}));
}

TEST(LangKeyMap, HoldsEveryKeyOnceAndLeavesTwentyOneIdsWithoutKey)
{
  const auto map = BuiltMap();
  EXPECT_EQ(map.size(), 4684u);

  std::map<int32_t, std::string> by_id;
  for (const auto& [key, id] : map) {
    ASSERT_GE(id, 0);
    ASSERT_LE(id, 4704);
    // The map is keyed by name, so two names with one id would pass its size check; inverting it
    // makes the second emplace fail and exposes them.
    EXPECT_TRUE(by_id.emplace(id, key).second) << "id " << id << " has two keys";
  }
  std::vector<int32_t> without_key;
  for (int32_t id = 0; id <= 4704; ++id) {
    if (!by_id.count(id))
      without_key.push_back(id);
  }
  EXPECT_EQ(without_key,
            (std::vector<int32_t>{1058, 1059, 1395, 2297, 2298, 2715, 2919, 2920, 3442, 3443, 3444,
                                  3445, 3446, 3447, 3448, 3449, 3450, 4566, 4567, 4568, 4569}));
  EXPECT_EQ(by_id.begin()->second, "eLangID_Invld");
  EXPECT_EQ(by_id.rbegin()->first, 4704);
  EXPECT_EQ(by_id.rbegin()->second, "Prot_ADCFault");

  // Fingerprint of the whole table: one line "id TAB key LF" per key in id order.
  std::string text;
  // Walks by_id rather than map, whose order follows the key bytes, so the text depends on id
  // order. Changing one letter of a key keeps the size but alters the CRC.
  for (const auto& [id, key] : by_id)
    text += std::to_string(id) + "\t" + key + "\n";
  EXPECT_EQ(text.size(), 118506u);
  EXPECT_EQ(Crc32(text.data(), static_cast<int32_t>(text.size())), 0x0F561325u);
}

TEST(LangKeyMap, TheLanguageManagerHoldsTheFullTable)
{
  EXPECT_EQ(MultiLangMng::Instance().LangKeyMap(), BuiltMap());
}

TEST(LangKeyMap, FillEmptiesTheMapFirst)
{
  // The two entries test different things: the stale key survives unless the map is cleared, while
  // the wrong id 999 must give way to the table's 2.
  std::map<std::string, int32_t> map = {{"NotAKey_Stale", 7}, {"SysCnfg_DlgClnt", 999}};
  FillLangKeyMap(map);
  EXPECT_EQ(map.size(), 4684u);
  EXPECT_EQ(map.count("NotAKey_Stale"), 0u);
  EXPECT_EQ(map.at("SysCnfg_DlgClnt"), 2);
}

TEST(LangKeyMap, LookupIsExactAndCaseSensitive)
{
  const auto map = BuiltMap();
  const struct {
    const char* key;
    int32_t id;
  } cases[] = {
      {"eLangID_Invld", 0},
      {"SysCnfg_Undefine", 1},
      {"SysCnfg_DlgClnt", 2},
      {"Include_StepDF_CurrChangVal", 981},
      // Keys that differ only in case are keys of their own.
      {"TOLVEN_BED_C_CLOSE", 3955},
      {"TOLVEN_BED_C_Close", 4011},
      {"TOLVEN_BED_C_OPEN", 3956},
      {"TOLVEN_BED_C_Open", 4012},
      {"TOLVEN_BED_C_SMOKE", 3969},
      {"TOLVEN_BED_C_Smoke", 4018},
      {"tolven_bed_c_close", kUndefinedTextId},
      {"tolven_bed_c_open", kUndefinedTextId},
      // Misspelt prefixes stand beside the regular ones.
      {"Brenow_File", 1976},
      {"Brennow_File", 1848},
      {"BarCode_BarCodeEmpty", 1698},
      {"Barcode_BarCodeEmpty", kUndefinedTextId},
      {"ExportReprot_FontName", 4287},
      {"ExportReprot_FontDisplayName", 4299},
      {"ExportReport_FontName", kUndefinedTextId},
      {"MACR_DIR_SAVE_DIR", 4060},
      {"MACRO_DIR_PATH", 4059},
      {"BACK_CONNECT", 3732},
      // Keys without an underscore.
      {"DiskAlarm", 3463},
      {"HistDataContinue", 4551},
      {"HistDataContinue_DesChl", 4552},
      {"CreateChlImage", 4565},
      // Twins whose ids cross over, and the last row.
      {"Warn_VoltLower", 4654},
      {"Prot_VoltLower", 4676},
      {"Prot_CurrFluc", 4697},
      {"Prot_VoltFluc", 4698},
      {"Prot_ADCFault", 4704},
      {"VYKC_User_WeChatID_OverLength", 3025},
      // Nothing is trimmed or folded.
      {" SysCnfg_DlgClnt", kUndefinedTextId},
      {"SysCnfg_DlgClnt ", kUndefinedTextId},
      {"SysCnfg_DlgClnt\t", kUndefinedTextId},
      {"SYSCNFG_DLGCLNT", kUndefinedTextId},
      {"SysCnfg_DlgCln", kUndefinedTextId},
      {"", kUndefinedTextId},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LangKeyToTextId(map, c.key), c.id) << '"' << c.key << '"';
  }
  // A key with an embedded NUL is not its prefix.
  EXPECT_EQ(LangKeyToTextId(map, std::string("SysCnfg_DlgClnt\0x", 17)), kUndefinedTextId);
}

}  // namespace
}  // namespace MultiLang
