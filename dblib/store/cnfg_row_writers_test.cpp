#include <gtest/gtest.h>

#include "config/cnfg_mng.h"
#include "dblib/store/writer_test_fixture.h"
#include "dblib/support/cnfg_item_set.h"

namespace {

class CnfgRowsTest : public storetest::WriterTest {
protected:
  CnfgRowsTest() : WriterTest({DovrelSchema::kCnfg, DovrelSchema::kCnfgItem}) {}

  // Items of the client catalogue that travel through the rows unchanged: types whose values
  // need no file, texts that hold no "/" (the rows store backslashes as "/"), fit a packed entry
  // and end no option list with an empty option.
  static IDovrel::CfgGroupMap CatalogueItems(size_t wanted)
  {
    CCnfgMng mng(true);
    mng.DefineItems("/opt/ketrin/");
    IDovrel::CfgGroupMap items;
    size_t taken = 0;
    for (const auto& group : mng.ClientSet())
      for (const auto& entry : group.second) {
        const CCnfgItem& item = entry.second;
        const bool plainType = item.CnfgType == CnfgType::Num || item.CnfgType == CnfgType::Str ||
                               item.CnfgType == CnfgType::SingleSel;
        bool plainTexts = true;
        for (const std::string* t : {&item.Path, &item.DefaultValue, &item.Value, &item.Regex})
          plainTexts = plainTexts && t->find('/') == std::string::npos && t->size() <= 255;
        for (const auto* list : {&item.Options, &item.OptionsForUI})
          plainTexts = plainTexts && (list->empty() || !list->back().empty());
        std::string err;
        if (taken < wanted && plainType && plainTexts && item.Validate(err)) {
          items[item.GroupStr][item.Path] = item;
          ++taken;
        }
      }
    return items;
  }
  // Text items G\A, G\B and G\C of group "G", valued "vA", "vB" and "vC".
  static IDovrel::CfgGroupMap ThreeTextItems()
  {
    IDovrel::CfgGroupMap items;
    for (const char* name : {"A", "B", "C"}) {
      CCnfgItem item;
      item.CnfgType = CnfgType::Str;
      item.GroupStr = "G";
      item.Path = std::string("G\\") + name;
      item.Name = name;
      item.Value = std::string("v") + name;
      items["G"][item.Path] = item;
    }
    return items;
  }
};

TEST_F(CnfgRowsTest, SavedUserConfigurationReadsBackAsThePackedItemSet)
{
  const IDovrel::CfgGroupMap items = CatalogueItems(12);
  ASSERT_GE(items.size(), 2u);
  ASSERT_TRUE(DovrelStore::SaveUsrCnfg(dovrel, "123", items));

  CCnfgItemSet expected;
  for (const auto& group : items)
    for (const auto& entry : group.second) {
      CCnfgItem item = entry.second;
      if (item.Value.empty())
        item.Value = item.DefaultValue;  // an empty stored value reads as the default
      std::string err;
      ASSERT_TRUE(expected.SetItem(item, err)) << err;
    }
  std::vector<uint8_t> want(1 << 16), got(1 << 16);
  std::string err;
  const uint32_t wantLen = expected.Pack(want.data(), static_cast<uint32_t>(want.size()), err);
  ASSERT_GT(wantLen, 4u) << err;
  uint32_t gotLen = 0;
  ASSERT_TRUE(
      DovrelQuery::GetUsrCnfg(dovrel, got.data(), static_cast<uint32_t>(got.size()), gotLen));
  ASSERT_EQ(gotLen, wantLen);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + gotLen),
            std::vector<uint8_t>(want.begin(), want.begin() + wantLen));

  // The reader's user is a setting: a user without rows gets every item at its default.
  dovrel.SetCnfgUser("nobody");
  ASSERT_TRUE(
      DovrelQuery::GetUsrCnfg(dovrel, got.data(), static_cast<uint32_t>(got.size()), gotLen));
  EXPECT_EQ(got[0], want[0]);
}

TEST_F(CnfgRowsTest, DefinitionAndValueRowsStoreForwardSlashesAndFixedNumbers)
{
  CCnfgItemSet set;
  CCnfgItem item;
  item.CnfgType = CnfgType::Num;
  item.GroupStr = "Unit";
  item.GroupName = "单位";
  item.Path = "Unit\\Volt";
  item.Name = "电压";
  item.DefaultValue = "1";
  item.Value = "2";
  item.Regex = "^\\d*$";
  item.Max = 3;
  item.Min = 0.5;
  item.Options = {"V", "mV"};
  set.Defined()["Unit"]["Unit\\Volt"] = item;
  ASSERT_TRUE(DovrelStore::SaveCfgInfo(dovrel, set, "alice"));
  ASSERT_TRUE(DovrelStore::SaveCfgInfo(dovrel, set, "bob"));
  EXPECT_EQ(Column("select concat_ws('|', cnfg_path, cnfg_regex, val_option, val_max, val_min) "
                   "from vyk902_cnfgitem"),
            std::vector<std::string>{"Unit/Volt|^/d*$|V;mV|3|0.5"});
  EXPECT_EQ(Column("select concat(usr_name, ':', cnfg_path, '=', cnfg_value) from vyk902_cnfg "
                   "order by usr_name"),
            (std::vector<std::string>{"alice:Unit/Volt=2", "bob:Unit/Volt=2"}));
  EXPECT_EQ(DovrelStore::FixedSix(3), "3.000000");
  EXPECT_EQ(DovrelStore::FixedSix(0.5), "0.500000");
  EXPECT_TRUE(DovrelStore::SaveCfgInfo(dovrel, CCnfgItemSet(), "alice"));

  // Read back for alice: the path and the regular expression have their backslash again.
  std::vector<uint8_t> buf(4096);
  uint32_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetCfgInfo(dovrel, "Unit", "alice", buf.data(), 4096, used));
  CCnfgItemSet expected;
  std::string err;
  ASSERT_TRUE(expected.SetItem(item, err)) << err;
  std::vector<uint8_t> want(4096);
  ASSERT_EQ(used, expected.Pack(want.data(), 4096, err));
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + used, want.begin()));
  // A user without stored values gets nothing, although the definitions exist.
  EXPECT_FALSE(DovrelQuery::GetCfgInfo(dovrel, "", "carol", buf.data(), 4096, used));
  EXPECT_EQ(used, 0u);
}

// An item whose stored value is longer than a packed entry's text (255 bytes; its column holds
// 1024) is left out of the reply like a rejected item: the other items are still delivered.
TEST_F(CnfgRowsTest, AnItemTooLongToPackIsLeftOutAndTheOthersAreRead)
{
  IDovrel::CfgGroupMap items = ThreeTextItems();
  items["G"]["G\\B"].Value = std::string(300, 'x');
  ASSERT_TRUE(DovrelStore::SaveUsrCnfg(dovrel, "123", items));
  CCnfgItemSet expected;
  std::string err;
  for (const char* path : {"G\\A", "G\\C"})
    ASSERT_TRUE(expected.SetItem(items["G"][path], err)) << err;
  std::vector<uint8_t> want(4096), got(4096);
  const uint32_t wantLen = expected.Pack(want.data(), 4096, err);
  ASSERT_GT(wantLen, 4u) << err;
  uint32_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetCfgInfo(dovrel, "G", "123", got.data(), 4096, used));
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + used),
            std::vector<uint8_t>(want.begin(), want.begin() + wantLen));
  used = 0;
  ASSERT_TRUE(DovrelQuery::GetUsrCnfg(dovrel, got.data(), 4096, used));
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + used),
            std::vector<uint8_t>(want.begin(), want.begin() + wantLen));
}

// A statement that fails in the middle of a list does not stop the later ones (the MyISAM tables
// keep the rows a transaction wrote in any case); the result is false.
TEST_F(CnfgRowsTest, FailingStatementLeavesTheOtherItemsStoredAndReportsFalse)
{
  IDovrel::CfgGroupMap items = ThreeTextItems();
  items["G"]["G\\B"].Decimal = 300;  // beyond its tinyint column: the server refuses the row
  EXPECT_FALSE(DovrelStore::SaveUsrCnfg(dovrel, "123", items));
  EXPECT_EQ(Column("select cnfg_path from vyk902_cnfgitem order by cnfg_path"),
            (std::vector<std::string>{"G/A", "G/C"}));
  EXPECT_EQ(Column("select concat(cnfg_path, '=', cnfg_value) from vyk902_cnfg order by cnfg_path"),
            (std::vector<std::string>{"G/A=vA", "G/B=vB", "G/C=vC"}));
  ASSERT_TRUE(Run("drop table vyk902_cnfg"));
  EXPECT_FALSE(DovrelStore::SaveUsrCnfg(dovrel, "123", CatalogueItems(2)));
  EXPECT_TRUE(DovrelStore::SaveUsrCnfg(dovrel, "123", IDovrel::CfgGroupMap()));
}

}  // namespace
