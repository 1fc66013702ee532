/*
 * Pins the observable behaviour of one configuration item: the type names, the reading from XML,
 * the validation messages, the description and the value accessors. Items are built in memory, and
 * the reading tests also go through XML text, some written by hand and some produced from an item
 * by a helper. Expected messages are compared as whole texts in most cases, so a change of
 * wording, separator or rule order in the item code shows up here. The tests share no items or
 * documents. The path cases depend on the real file system: "/tmp" must exist and
 * "/nonexistent/k12" must not.
 */
#include "config/cnfg_item.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "config/cnfg_test_file.h"

namespace {

// The default comes before the value. Everything not passed keeps its initial value, so the item
// has no options and its Min and Max are both 0 until the caller sets them.
CCnfgItem MakeItem(CnfgType type, const std::string& path, const std::string& name,
                   const std::string& def, const std::string& value, const std::string& regex = "")
{
  CCnfgItem item;
  item.CnfgType = type;
  item.GroupStr = "G";
  item.GroupName = "组";
  item.Path = path;
  item.Name = name;
  item.DefaultValue = def;
  item.Value = value;
  item.Regex = regex;
  return item;
}

// The path holds a backslash and the pattern is empty, so only the range rule can produce a
// message. An empty default is not range-checked, which lets most cases test the value alone.
CCnfgItem NumItem(const std::string& value, double min, double max, int32_t decimal,
                  const std::string& def = "")
{
  CCnfgItem item = MakeItem(CnfgType::Num, "LogFile\\Time", "间隔", def, value);
  item.Min = min;
  item.Max = max;
  item.Decimal = decimal;
  return item;
}

// Parses one element of XML text.
struct Parsed {
  // Owns the element that Root() returns, so the Parsed object must outlive every use of that
  // pointer.
  TiXmlDocument doc;
  const TiXmlElement* Root() const { return doc.RootElement(); }
  explicit Parsed(const std::string& xml)
  {
    // Legacy encoding keeps the bytes as they stand, so attribute texts compare equal to the
    // narrow literals of this file.
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  }
};

TEST(CnfgType, NamesAreExactAndCaseSensitive)
{
  EXPECT_EQ(StrToCnfgType("Num"), CnfgType::Num);
  EXPECT_EQ(StrToCnfgType("MacroDirPath"), CnfgType::MacroDirPath);
  EXPECT_EQ(StrToCnfgType("Bound"), CnfgType::Bound);
  EXPECT_EQ(StrToCnfgType("num"), CnfgType::Invalid);
  EXPECT_EQ(StrToCnfgType(""), CnfgType::Invalid);
  EXPECT_EQ(CnfgTypeToStr(CnfgType::SingleSel), "SingleSel");
  EXPECT_EQ(CnfgTypeToStr(static_cast<CnfgType>(10)), "Invalid");
  // The limit is the code of Bound, the last type; a type added after it needs a higher limit to
  // be covered by this round trip.
  for (int code = 0; code <= 9; ++code) {
    const CnfgType type = static_cast<CnfgType>(code);
    EXPECT_EQ(StrToCnfgType(CnfgTypeToStr(type)), type);
  }
}

TEST(CnfgItemFromXml, ReadsEveryFieldAndTheOptions)
{
  // The numbers and the suffix set next replace the helper's values with distinctive ones, so that
  // a field which is skipped or swapped while reading cannot pass by chance.
  CCnfgItem source = cnfgtest::Defined("Barcode\\Symbol", "+;#");
  source.Decimal = 3;
  source.Max = 12.5;
  source.Min = -2;
  source.FileSuffix = "png";
  Parsed xml(cnfgtest::ItemXml(source));
  CCnfgItem item;
  // Set beforehand so that any write to the field by FromXml would be seen.
  item.ItemOrder = 42;
  std::string err;
  ASSERT_TRUE(item.FromXml(xml.Root(), err)) << err;
  EXPECT_EQ(item.CnfgType, CnfgType::MultSel);
  EXPECT_EQ(item.GroupStr, "Barcode");
  EXPECT_EQ(item.GroupName, "条码录入");
  EXPECT_EQ(item.Path, "Barcode\\Symbol");
  EXPECT_EQ(item.Name, "特殊符号定义");
  EXPECT_EQ(item.DefaultValue, "+;-;_;#");
  EXPECT_EQ(item.Value, "+;#");
  EXPECT_EQ(item.Regex, source.Regex);
  EXPECT_EQ(item.FileSuffix, "png");
  EXPECT_EQ(item.Decimal, 3);
  EXPECT_DOUBLE_EQ(item.Max, 12.5);
  EXPECT_DOUBLE_EQ(item.Min, -2);
  EXPECT_EQ(item.ShowInUI, 1);
  EXPECT_EQ(item.StoreType, 1);
  EXPECT_EQ(item.Options, source.Options);
  EXPECT_EQ(item.OptionsForUI, source.OptionsForUI);
  EXPECT_EQ(item.ItemOrder, 42);  // the file never carries it
  EXPECT_EQ(err, "");
}

TEST(CnfgItemFromXml, NumbersAreLeadingNumbersAndExtraOptionsAreIgnored)
{
  Parsed xml(
      "<CnfgItem CnfgType=\"Num\" GroupStr=\"\" GroupName=\"\" Path=\"a\\b\" Name=\"\" Des=\"\" "
      "DefaultValue=\"\" Value=\"\" Regex=\"\" FileSuffix=\"\" Decimal=\" 2x\" Max=\"1.5e2kg\" "
      "Min=\"abc\" ShowInUI=\"257\" StoreType=\"-1\" OptionCount=\"1\">"
      "<Item Option=\"o1\" OptionForUI=\"u1\"/><Item Option=\"o2\" "
      "OptionForUI=\"u2\"/></CnfgItem>");
  CCnfgItem item;
  std::string err;
  ASSERT_TRUE(item.FromXml(xml.Root(), err)) << err;
  // Leading blanks are skipped and reading stops at the first character that cannot continue the
  // number: " 2x" gives 2.
  EXPECT_EQ(item.Decimal, 2);
  // The exponent belongs to the number, so "1.5e2kg" is 1.5 times 100.
  EXPECT_DOUBLE_EQ(item.Max, 150.0);
  // Text without a leading number counts as 0 and does not fail the reading.
  EXPECT_DOUBLE_EQ(item.Min, 0.0);
  EXPECT_EQ(item.ShowInUI, 1);     // low 8 bits
  EXPECT_EQ(item.StoreType, 255);  // low 8 bits
  // OptionCount decides how many elements are read: with a count of 1 the second Item is left
  // alone.
  EXPECT_EQ(item.Options, std::vector<std::string>{"o1"});
}

TEST(CnfgItemFromXml, TheFirstMissingAttributeNamesTheFailure)
{
  const char* const attributes[][2] = {
      {"CnfgType", "pNode 无 CnfgType 属性"},
      {"GroupStr", "pNode 无 GroupStr 属性"},
      {"GroupName", "pNode 无 GroupName 属性"},
      {"Path", "pNode 无 Path 属性"},
      {"Name", "pNode 无 Name 属性"},
      {"Des", "pNode 无 Des 属性"},
      {"DefaultValue", "pNode 无 DefaultValue 属性"},
      {"Value", "pNode 无 Value 属性"},
      {"Regex", "pNode 无 Regex 属性"},
      {"FileSuffix", "pNode 无 FileSuffix 属性"},
      {"Decimal", "pNode 无 Decimal 属性"},
      {"Max", "pNode 无 Max 属性"},
      {"Min", "pNode 无 Min 属性"},
      {"ShowInUI", "pNode 无 ShowInUI 属性"},
      {"StoreType", "pNode 无 ShowType 属性"},
      {"OptionCount", "pNode 无 OptionCount 属性"},
  };
  const std::string full = cnfgtest::ItemXml(cnfgtest::Defined("Unit\\Volt", "V"));
  for (const auto& [name, message] : attributes) {
    // Parsed afresh on each pass because the removal below changes the document; exactly one
    // attribute is then missing, so the message must be the one for it.
    Parsed xml(full);
    const_cast<TiXmlElement*>(xml.Root())->RemoveAttribute(name);
    CCnfgItem item;
    // The old text must vanish: FromXml replaces err, whereas Validate appends to it.
    std::string err = "old";
    EXPECT_FALSE(item.FromXml(xml.Root(), err)) << name;
    EXPECT_EQ(err, message) << name;
  }
  CCnfgItem item;
  std::string err;
  EXPECT_FALSE(item.FromXml(nullptr, err));
  EXPECT_EQ(err, "pNode 为空");
}

TEST(CnfgItemFromXml, OptionElementsMustMatchTheCount)
{
  // Stops right before the count's value, so each tail supplies the count and the child elements.
  const std::string head =
      "<CnfgItem CnfgType=\"SingleSel\" GroupStr=\"\" GroupName=\"\" Path=\"a\\b\" Name=\"\" "
      "Des=\"\" DefaultValue=\"\" Value=\"\" Regex=\"\" FileSuffix=\"\" Decimal=\"0\" Max=\"0\" "
      "Min=\"0\" ShowInUI=\"0\" StoreType=\"0\" OptionCount=";
  const struct {
    const char* tail;
    const char* message;
  } cases[] = {
      {"\"2\"/>", "pNode 无 Item 子节点"},
      {"\"2\"><Item OptionForUI=\"x\"/><Item Option=\"b\" OptionForUI=\"y\"/></CnfgItem>",
       "pItem 无 Option 属性"},
      {"\"2\"><Item Option=\"a\"/><Item Option=\"b\" OptionForUI=\"y\"/></CnfgItem>",
       "pItem 无 OptionForUI 属性"},
      {"\"3\"><Item Option=\"a\" OptionForUI=\"x\"/><Item Option=\"b\" "
       "OptionForUI=\"y\"/></CnfgItem>",
       "Item 节点个数不正确"},
      {"\"2147483647\"><Item Option=\"a\" OptionForUI=\"x\"/></CnfgItem>", "Item 节点个数不正确"},
  };
  // A count above the number of elements ends with the count message, even at the largest 32-bit
  // value, while a count without a single Item has a message of its own.
  for (const auto& c : cases) {
    Parsed xml(head + c.tail);
    CCnfgItem item;
    std::string err;
    EXPECT_FALSE(item.FromXml(xml.Root(), err)) << c.tail;
    EXPECT_EQ(err, c.message) << c.tail;
  }
  // Only the failure and the presence of a message are fixed for a negative count, not the
  // wording.
  Parsed negative(head + "\"-1\"/>");
  CCnfgItem item;
  std::string err;
  EXPECT_FALSE(item.FromXml(negative.Root(), err));
  EXPECT_FALSE(err.empty());
}

struct ValidateCase {
  const char* what;
  CCnfgItem item;
  // Independent of err: an item may be accepted and still leave a message, as when only its
  // default fails the pattern.
  bool ok;
  std::string err;
};

TEST(CnfgItemValidate, MessagesOfEveryRule)
{
  // Breaks two rules at once, a minimum of two options and equal lengths of both lists; the two
  // messages follow each other without a line break.
  CCnfgItem fewOptions = MakeItem(CnfgType::SingleSel, "a\\b", "选", "1", "1");
  fewOptions.Options = {"1"};
  fewOptions.OptionsForUI = {"是", "否"};
  CCnfgItem emptySingle = MakeItem(CnfgType::SingleSel, "a\\b", "选", "", "");
  emptySingle.Options = {"1", "0"};
  emptySingle.OptionsForUI = {"是", "否"};
  // Differs from the single selection in type and default only, to show that a multiple selection
  // may have nothing selected.
  CCnfgItem emptyMult = emptySingle;
  emptyMult.CnfgType = CnfgType::MultSel;
  emptyMult.DefaultValue = "1";
  // The value 70 lies within 60 to 28800 and the default 30 does not; this alone rejects the item,
  // unlike a default that fails its pattern.
  CCnfgItem badDefaultNum = NumItem("70", 60, 28800, 0, "30");
  CCnfgItem both = NumItem("30", 60, 28800, 0, "30");

  // An invalid path ends the check: the first item's "x" and "y" also fail "^z$", yet only the
  // path is reported. Both range bounds are inclusive, and messages print them with Decimal
  // digits, cut and not rounded: 99.9 with 0 digits appears as 99. A pattern that does not compile
  // counts as a mismatch for default and value alike, even when both are empty. For the server
  // addresses, first numbers 1 and 223 pass while 0 and 224 fail; an empty address passes, and
  // without a pattern the address is not checked at all.
  const ValidateCase cases[] = {
      {"path without backslash", MakeItem(CnfgType::Num, "Volt", "电压", "x", "y", "^z$"), false,
       "配置项电压, 路径无效, 路径:Volt"},
      {"invalid type", MakeItem(CnfgType::Invalid, "a\\b", "项", "", ""), false,
       "配置项项, 无效配置类型"},
      {"undefined type", MakeItem(static_cast<CnfgType>(12), "a\\b", "项", "", ""), false,
       "配置项项, 未定义的配置类型:"},
      {"num below range", NumItem("30", 60, 28800, 0), false,
       "配置项间隔, 设置值超出范围, 设置值:30, 最大值:28800, 最小值:60\n"},
      {"num at lower bound", NumItem("60", 60, 28800, 0), true, ""},
      {"num at upper bound", NumItem("28800", 60, 28800, 0), true, ""},
      {"num with decimals", NumItem("100.5", 0, 100, 2), false,
       "配置项间隔, 设置值超出范围, 设置值:100.5, 最大值:100.00, 最小值:0.00\n"},
      {"bound truncated without decimals", NumItem("100", 0, 99.9, 0), false,
       "配置项间隔, 设置值超出范围, 设置值:100, 最大值:99, 最小值:0\n"},
      {"default out of range only", badDefaultNum, false,
       "配置项间隔, 默认值超出范围, 默认值:30, 最大值:28800, 最小值:60\n"},
      {"default and value out of range", both, false,
       "配置项间隔, 默认值超出范围, 默认值:30, 最大值:28800, 最小值:60\n"
       "配置项间隔, 设置值超出范围, 设置值:30, 最大值:28800, 最小值:60\n"},
      {"default fails pattern, value matches",
       MakeItem(CnfgType::Str, "a\\b", "项", "x", "1", "^[0-9]$"), true,
       "配置项项, 默认值不合法x\n"},
      {"value fails pattern", MakeItem(CnfgType::Str, "a\\b", "项", "1", "x", "^[0-9]$"), false,
       "配置项项, 设置值不合法x\n"},
      {"pattern that does not compile", MakeItem(CnfgType::Str, "a\\b", "项", "", "", "("), false,
       "配置项项, 默认值不合法\n配置项项, 设置值不合法\n"},
      {"empty server address", MakeItem(CnfgType::Str, "VYK\\SvrIP1", "服务器IP1", "", "", ".*"),
       true, ""},
      {"server address 0.0.0.0",
       MakeItem(CnfgType::Str, "VYK\\SvrIP1", "服务器IP1", "", "0.0.0.0", ".*"), false,
       "配置项服务器IP1:0.0.0.0, 设置值不合法.\n"},
      {"server address 224.0.0.1",
       MakeItem(CnfgType::Str, "VYK\\SvrIP2", "S", "", "224.0.0.1", ".*"), false,
       "配置项S:224.0.0.1, 设置值不合法.\n"},
      {"server address 1.0.0.1", MakeItem(CnfgType::Str, "VYK\\SvrIP2", "S", "", "1.0.0.1", ".*"),
       true, ""},
      {"server address 223.255.255.255",
       MakeItem(CnfgType::Str, "VYK\\SvrIP2", "S", "", "223.255.255.255", ".*"), true, ""},
      {"server address check needs a pattern",
       MakeItem(CnfgType::Str, "VYK\\SvrIP1", "S", "", "0.1.2.3"), true, ""},
      {"one option and two display texts", fewOptions, false,
       "配置项选, 选项个数小于 2配置项选, 选项个数和界面显示的选项个数不一致"},
      {"empty single selection", emptySingle, false, "配置项选, 默认值为空配置项选, 默认值为空"},
      {"multiple selection with an empty value", emptyMult, true, ""},
      {"empty file path", MakeItem(CnfgType::FilePath, "a\\b", "文件", "", ""), true, ""},
      {"missing file path", MakeItem(CnfgType::DirPath, "a\\b", "目录", "", "/nonexistent/k12"),
       false, "配置项目录, 设置路径不存在, 设置路径:/nonexistent/k12"},
      {"existing folder", MakeItem(CnfgType::DirPath, "a\\b", "目录", "", "/tmp"), true, ""},
      {"colour, macro path and bound take anything",
       MakeItem(CnfgType::Bound, "a\\b", "B", "", "x"), true, ""},
  };
  for (const ValidateCase& c : cases) {
    // Must start empty for each case, since Validate appends and the whole text is compared.
    std::string err;
    EXPECT_EQ(c.item.Validate(err), c.ok) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
  }
}

TEST(CnfgItemValidate, AppendsToTheCallersText)
{
  // CCnfgMng::SetItem hands its caller's err straight to Validate, so messages of accepted items
  // add up over a load; replacing the text would lose the earlier ones.
  std::string err = "前文|";
  EXPECT_FALSE(MakeItem(CnfgType::Invalid, "a\\b", "项", "", "").Validate(err));
  EXPECT_EQ(err, "前文|配置项项, 无效配置类型");
}

TEST(CnfgItemToStr, DescribesTheItemByType)
{
  CCnfgItem num = NumItem("300", 60, 28800, 0, "300");
  num.GroupName = "日志";
  num.Des = "说明";
  num.Regex = "^[1-9][0-9]*$";
  num.ShowInUI = 1;
  num.StoreType = 1;
  // The bounds appear with six decimals whatever Decimal says, unlike in the range messages.
  EXPECT_EQ(num.ToStr(),
            "分组:日志, 路径:LogFile\\Time, 类型:Num, 项名:间隔, 描述:说明, 默认:300, 设置:300, "
            "正则:^[1-9][0-9]*$, 小数点数:0, 最大值:28800.000000, 最小值:60.000000, 界面显示:1, 1");

  CCnfgItem sel = MakeItem(CnfgType::SingleSel, "a\\b", "选", "1", "0");
  sel.Options = {"1", "0"};
  sel.OptionsForUI = {"是", "否"};
  sel.StoreType = 2;
  // A selection lists its options and display texts, joined by ";", in place of the decimals and
  // bounds.
  EXPECT_EQ(sel.ToStr(),
            "分组:组, 路径:a\\b, 类型:SingleSel, 项名:选, 描述:, 默认:1, 设置:0, 正则:, 范围:1;0, "
            "界面显示范围:是;否, 界面显示:0, 2");

  // StoreType stays 0 here, and the description then ends after the ShowInUI number; values 1 and
  // 2 above add a last entry.
  CCnfgItem str = MakeItem(CnfgType::Str, "a\\b", "文", "", "");
  str.ShowInUI = 1;
  EXPECT_EQ(str.ToStr().substr(str.ToStr().size() - std::string(", 界面显示:1").size()),
            ", 界面显示:1");
  // An undefined type code replaces the whole description, so not even the path is shown.
  EXPECT_EQ(MakeItem(static_cast<CnfgType>(10), "a\\b", "", "", "").ToStr(),
            "逻辑错误, 无效配置类型");
}

TEST(CnfgItemAccessors, NumberFallsBackToTheDefault)
{
  EXPECT_DOUBLE_EQ(MakeItem(CnfgType::Num, "a\\b", "", "2.5", "").GetNumValue(), 2.5);
  // The value wins over the default once it holds a number: "-7e1x" is read as -7e1, that is -70.
  EXPECT_DOUBLE_EQ(MakeItem(CnfgType::Num, "a\\b", "", "2.5", "-7e1x").GetNumValue(), -70.0);
  EXPECT_DOUBLE_EQ(MakeItem(CnfgType::Num, "a\\b", "", "", "").GetNumValue(), 0.0);
  EXPECT_DOUBLE_EQ(MakeItem(CnfgType::Num, "", "", "2.5", "3").GetNumValue(), 0.0);  // no item
  // Text has no fallback: an empty value stays empty although the default is "d".
  EXPECT_EQ(MakeItem(CnfgType::Str, "a\\b", "", "d", "").GetValueText(), "");
  EXPECT_EQ(MakeItem(CnfgType::Str, "", "", "d", "v").GetValueText(), "");
}

TEST(CnfgItemAccessors, ColourIsTheLow32BitsOfTheHexNumber)
{
  // Digits decode in pairs, so the odd counts in "0x123" and "0x00B4B4B" give 0. Of ten digits the
  // last eight remain: 0x1122334455 becomes 0x22334455.
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"0x00B4B4B4", 0x00B4B4B4},
      {"0xFF0000", 0x00FF0000},
      {"0x1122334455", 0x22334455},
      {"0x0a", 0x0A},
      {"0x123", 0},
      {"0x00B4B4B", 0},
      {"", 0},
      {"0x", 0},
      {"0", 0},
      {"0xZZ", 0},
  };
  for (const auto& c : cases) {
    // The default is a valid colour on purpose: the zeros expected for malformed or empty text
    // prove that it is not consulted.
    EXPECT_EQ(MakeItem(CnfgType::Color, "a\\b", "", "0x00B4B4B4", c.text).GetColorValue(), c.value)
        << c.text;
  }
  // More than 1,040 digits do not decode.
  EXPECT_EQ(
      MakeItem(CnfgType::Color, "a\\b", "", "", "0x" + std::string(1042, '1')).GetColorValue(), 0u);
  // 1,040 digits is the longest text that decodes; the 1,042 above is the next even count, so that
  // case fails by length and not by an odd digit.
  EXPECT_EQ(
      MakeItem(CnfgType::Color, "a\\b", "", "", "0x" + std::string(1040, '1')).GetColorValue(),
      0x11111111u);
}

TEST(CnfgItemAccessors, ListKeepsInnerEmptyEntries)
{
  using List = std::vector<std::string>;
  // A separator ends an entry, and nothing after the last one adds none: "a;" gives one entry, ";"
  // one empty entry and "" no entry.
  const struct {
    const char* text;
    List entries;
  } cases[] = {
      {"a;b", {"a", "b"}}, {"a;;b", {"a", "", "b"}},          {"a;", {"a"}}, {"", {}},
      {";", {""}},         {"+;-;_;#", {"+", "-", "_", "#"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeItem(CnfgType::MultSel, "a\\b", "", "x", c.text).GetListValue(), c.entries)
        << c.text;
  }
  // Joining reverses the split for inner empty entries, but not for a last empty one: "a" and ""
  // join to "a;", which splits back to "a" alone.
  EXPECT_EQ(JoinStrList({"a", "", "b"}), "a;;b");
  EXPECT_EQ(JoinStrList({}), "");
}

}  // namespace
