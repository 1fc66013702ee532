/*
 * Tests the item set through its public calls and compares packed bytes and error texts exactly
 * where the format matters. StrItem builds a small text item that SetItem accepts, and EntrySize
 * computes the expected entry length independently of the packer. The cases cover replacement of
 * an item, the room and text limits, and the edge cases of the list and slash helpers.
 */
#include "dblib/support/cnfg_item_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

CCnfgItem StrItem(const std::string& group, const std::string& path, const std::string& value)
{
  CCnfgItem item;
  item.CnfgType = CnfgType::Str;
  item.GroupStr = group;
  item.GroupName = group + " name";
  item.Path = path;
  item.Name = "name";
  item.Value = value;
  return item;
}

uint32_t EntrySize(const CCnfgItem& item)
{
  // 33 is the fixed part of an entry: the type byte, eleven length bytes, 20 bytes of numbers and
  // the show byte.
  return 33 + static_cast<uint32_t>(
                  item.GroupStr.size() + item.GroupName.size() + item.Path.size() +
                  item.Name.size() + item.Des.size() + item.DefaultValue.size() +
                  item.Value.size() + item.Regex.size() + item.FileSuffix.size() +
                  JoinStrList(item.Options).size() + JoinStrList(item.OptionsForUI).size());
}

TEST(CnfgItemSet, EmptySetPacksItsCountOnlyWhenFourBytesAreFree)
{
  CCnfgItemSet set;
  uint8_t buf[4] = {9, 9, 9, 9};
  std::string err;
  EXPECT_EQ(set.Pack(buf, 4, err), 4u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), std::vector<uint8_t>(4, 0));
  // One byte less than the count needs; the message names the room of 3 and the need of 4.
  EXPECT_EQ(set.Pack(buf, 3, err), 0u);
  EXPECT_EQ(err, "打包错误, 缓冲区长度过小:3, 不足:4");
}

TEST(CnfgItemSet, SamePathReplacesValuesButKeepsGroupNameOtherGroupAddsAnEntry)
{
  CCnfgItemSet set;
  std::string err;
  ASSERT_TRUE(set.SetItem(StrItem("A", "Unit\\Volt", "1"), err)) << err;
  CCnfgItem again = StrItem("A", "Unit\\Volt", "2");
  // A different GroupName on the same keys shows that the first one is kept while Value changes.
  again.GroupName = "other";
  ASSERT_TRUE(set.SetItem(again, err));
  ASSERT_TRUE(set.SetItem(StrItem("B", "Unit\\Volt", "3"), err));
  EXPECT_EQ(set.ItemCount(), 2u);
  const CCnfgItem& stored = set.Validated().at("A").at("Unit\\Volt");
  EXPECT_EQ(stored.Value, "2");
  EXPECT_EQ(stored.GroupName, "A name");
  EXPECT_TRUE(set.Defined().empty());

  // The texts are short enough to pack, so the refusal comes from the item's own validation. The
  // count checked afterwards shows that the set did not change.
  CCnfgItem bad = StrItem("A", "NoBackslash", "x");
  EXPECT_FALSE(set.SetItem(bad, err));
  EXPECT_EQ(err.rfind("配置项无效: ", 0), 0u);
  EXPECT_EQ(set.ItemCount(), 2u);
}

TEST(CnfgItemSet, PacksFieldsInOrderAndFailsOneByteShortOnTheShowByte)
{
  CCnfgItemSet set;
  std::string err;
  CCnfgItem item = StrItem("G", "Unit\\Volt", "v");
  item.Decimal = -2;
  item.Max = 3;
  item.Min = 0.5;
  item.Options = {"V", "mV"};
  item.ShowInUI = 1;
  ASSERT_TRUE(set.SetItem(item, err));
  const uint32_t total = 4 + EntrySize(item);
  std::vector<uint8_t> buf(total);
  ASSERT_EQ(set.Pack(buf.data(), total, err), total) << err;

  uint32_t count;
  std::memcpy(&count, buf.data(), 4);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buf[4], static_cast<uint8_t>(CnfgType::Str));
  EXPECT_EQ(buf[5], 1u);  // GroupStr "G"
  EXPECT_EQ(buf[6], 'G');
  // The tail: options "V;mV" with its length, the empty OptionsForUI, the show byte; before it
  // Decimal, Max and Min.
  EXPECT_EQ(std::string(buf.end() - 7, buf.end()), std::string("\x04V;mV\x00\x01", 7));
  int32_t decimal;
  double max, min;
  // Counted from the end: the tail takes 7 bytes (1 + 4 for the options, 1 for the empty list, 1
  // for the show byte), and the numbers before it start 20, 16 and 8 bytes ahead of that tail.
  std::memcpy(&decimal, buf.data() + total - 7 - 20, 4);
  std::memcpy(&max, buf.data() + total - 7 - 16, 8);
  std::memcpy(&min, buf.data() + total - 7 - 8, 8);
  EXPECT_EQ(decimal, -2);
  EXPECT_EQ(max, 3.0);
  EXPECT_EQ(min, 0.5);

  EXPECT_EQ(set.Pack(buf.data(), total - 1, err), 0u);
  EXPECT_NE(err.find("打包配置信息失败"), std::string::npos);
  // The message speaks of the entry alone, so the 4 count bytes are taken off both the room and
  // the need. Only the last byte is missing, which makes the need exactly one more than the room.
  EXPECT_NE(err.find(std::to_string(total - 1 - 4) + ", 不足:" + std::to_string(total - 4)),
            std::string::npos);
}

TEST(CnfgItemSet, TextAbove255BytesFailsThePackAndIsRefusedBySetItem)
{
  CCnfgItem item = StrItem("G", "Unit\\Volt", std::string(256, 'x'));
  // Ample room, so the failure can only come from the length of the text.
  std::vector<uint8_t> buf(1024);
  std::string err;
  EXPECT_EQ(PackCnfgItem(item, buf.data(), 1024, err), 0u);
  EXPECT_NE(err.find("255"), std::string::npos);
  // The set refuses such an item, with the reason, rather than failing its whole pack later.
  CCnfgItemSet set;
  err.clear();
  EXPECT_FALSE(set.SetItem(item, err));
  EXPECT_NE(err.find("255"), std::string::npos);
  EXPECT_EQ(set.ItemCount(), 0u);
  // 255 is the largest value a length byte holds, so the same item now passes both the packer and
  // the set.
  item.Value.resize(255);
  EXPECT_EQ(PackCnfgItem(item, buf.data(), 1024, err), EntrySize(item));
  EXPECT_TRUE(set.SetItem(item, err)) << err;
}

TEST(CnfgItemSet, SplitListFollowsTheItemsPath)
{
  const CCnfgItem withPath = StrItem("G", "Unit\\Volt", "");
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitList(withPath, "a;b"), (V{"a", "b"}));
  EXPECT_EQ(SplitList(withPath, "a;b;"), (V{"a", "b"}));
  EXPECT_EQ(SplitList(withPath, ";a"), (V{"", "a"}));
  EXPECT_EQ(SplitList(withPath, ""), V{});
  // A default item has no Path, so the result is empty although the text has two parts.
  EXPECT_EQ(SplitList(CCnfgItem{}, "a;b"), V{});
}

TEST(CnfgItemSet, SlashConversionsSkipTrailBytesOfTwoByteCharacters)
{
  EXPECT_EQ(ToForwardSlashes("Unit\\Volt"), "Unit/Volt");
  EXPECT_EQ(ToBackSlashes("Unit/Volt"), "Unit\\Volt");
  EXPECT_EQ(ToForwardSlashes("^\\d*$"), "^/d*$");
  // The "/" already in the input does not survive the round trip; both separators end up as
  // backslashes.
  EXPECT_EQ(ToBackSlashes(ToForwardSlashes("a/b\\c")), "a\\b\\c");
  // 0x955C is one character whose second byte is a backslash; the lone backslash after it turns.
  const std::string gbk = "\x95\x5c\\x";
  // The input bytes are 95 5C 5C 78: the first 5C is skipped with its lead byte and only the
  // second becomes "/".
  EXPECT_EQ(ToForwardSlashes(gbk), "\x95\x5c/x");
}

}  // namespace
