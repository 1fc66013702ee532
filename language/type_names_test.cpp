// Tests of the names of versions, device types, record kinds and step types. Compiled with
// -fexec-charset=GBK: the Chinese literals are the code page 936 bytes the language manager holds.
#include "language/type_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "language/multi_lang.h"

namespace {

using MultiLang::MultiLangMng;

// Each test starts with the built-in tables and Chinese current, and puts them back.
class TypeNamesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Shared ownership keeps the tables read here alive while a test publishes others, so TearDown
    // can publish the same contents again.
    saved_ = MultiLangMng::Instance().LangTables();
    MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }
  void TearDown() override
  {
    // The language manager is one instance for the whole process, so without this step the texts a
    // test replaced would leak into the tests that run after it.
    MultiLangMng::Instance().PublishLangTables(*saved_);
    MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }

  std::shared_ptr<const MultiLang::LangTableMap> saved_;
};

// The expected text is a plain pointer, but the functions return std::string, so EXPECT_EQ
// compares contents and not addresses.
struct CodeText {
  uint32_t code;
  const char* text;
};

TEST_F(TypeNamesTest, SwjVerToStrNamesEveryVersionAndMarksTheCurrentOne)
{
  // Covers both edges of the valid range: 0 and 13 are the nearest codes outside it, and 11 and 12
  // show that the current mark goes to the last version only.
  const CodeText cases[] = {
      {1, "9.0.1"},
      {2, "9.0.2"},
      {3, "9.0.3"},
      {4, "9.1.3"},
      {5, "9.1.3.1"},
      {6, "9.1.3.2"},
      {7, "9.1.3.3"},
      {8, "9.1.4.1"},
      {9, "9.1.4.2"},
      {10, "9.1.4.3"},
      {11, "9.1.4.4"},
      {12, "9.1.4.5(Current)"},
      {0, "Invalid SWJ Version(0x0000)"},
      {13, "Invalid SWJ Version(0x000D)"},
      {0xBEEF, "Invalid SWJ Version(0xBEEF)"},
      // The whole argument is compared; only the invalid text is cut to 16 bits.
      {0x10001, "Invalid SWJ Version(0x0001)"},
      {0x1000C, "Invalid SWJ Version(0x000C)"},
      {0xFFFFFFFF, "Invalid SWJ Version(0xFFFF)"},
  };
  for (const CodeText& c : cases)
    EXPECT_EQ(SwjVerToStr(c.code), c.text) << c.code;
}

TEST_F(TypeNamesTest, DevTypeToStrUsesTheLowByte)
{
  // 0x88 and 0x8A are gaps between listed types. 0x181 keeps only 0x81 and so reads VYK9, while
  // 0xFFFFFF00 keeps 0x00 and gives the bare "Invld" without a hex suffix.
  const CodeText cases[] = {
      {0x00, "Invld"},         {0x81, "VYK9"},        {0x82, "VYK6"},        {0x83, "ORM8"},
      {0x84, "VYK3"},          {0x85, "TEVA8"},       {0x86, "SMBUS"},       {0x87, "DCIR"},
      {0x89, "SplitTank"},     {0x8B, "GPIB"},        {0x88, "Invld(0x88)"}, {0x8A, "Invld(0x8A)"},
      {0x01, "Invld(0x01)"},   {0xFF, "Invld(0xFF)"}, {0x181, "VYK9"},       {0xFFFFFF00, "Invld"},
      {0x1288, "Invld(0x88)"},
  };
  for (const CodeText& c : cases)
    EXPECT_EQ(DevTypeToStr(c.code), c.text) << std::hex << c.code;
}

TEST_F(TypeNamesTest, RecordKindsHaveTheirTextsAndOnlyTheyAreValid)
{
  const CodeText kinds[] = {
      {0x55, "主通道DF"},   {0x56, "平台容量"}, {0x57, "终止电压"}, {0x58, "工步终止"},
      {0x59, "开路电压"},   {0x65, "温压辅助"}, {0x6A, "测试完成"}, {0x6C, "通道状态"},
      {0x6D, "测量内阻"},   {0x6E, "特征点"},   {0xAA, "硬件日志"}, {0xAB, "客户端日志"},
      {0xAC, "服务器日志"}, {0xAE, "所有日志"}, {0xBB, "直流内阻"}, {0xCC, "断点数据"},
  };
  // Filled from the table above and then used as the reference for the sweep, so a new record kind
  // needs adding in one place of this test only.
  std::set<uint32_t> valid;
  for (const CodeText& c : kinds) {
    EXPECT_EQ(DFKindToStr(c.code), c.text) << std::hex << c.code;
    valid.insert(c.code);
  }
  // Trying the full byte range catches a kind that was added to the lookup by mistake, which
  // checking the listed kinds alone would miss.
  for (uint32_t code = 0; code < 0x100; ++code) {
    EXPECT_EQ(IsValidDFKind(code), valid.count(code) == 1) << std::hex << code;
  }

  // Whole argument compared, low byte printed.
  EXPECT_FALSE(IsValidDFKind(0x155));
  EXPECT_EQ(DFKindToStr(0x5A), "无效测试数据类型(0x5A)");
  // 0x155 prints as 0x55, the code of a valid kind, yet it carries the invalid text because the
  // lookup sees the bits above the low byte.
  EXPECT_EQ(DFKindToStr(0x155), "无效测试数据类型(0x55)");
  EXPECT_EQ(DFKindToStr(0xFFFFFFFF), "无效测试数据类型(0xFF)");
}

TEST_F(TypeNamesTest, StepTypeToStrNamesEveryTypeByTheLowByte)
{
  // The position in this array is the step type, so a new name must go in at its own number;
  // inserting one in the middle shifts the expectations after it.
  const char* const names[] = {
      "未定义",
      "恒流充电",
      "恒流放电",
      "恒压充电",
      "搁置",
      "循环",
      "结束",
      "恒流恒压充电",
      "恒功率放电",
      "恒功率充电",
      "恒阻放电",
      "恒阻充电",
      "测量内阻",
      "暂停",
      "闭环恒压充电",
      "闭环恒流恒压充电",
      "脉冲工步",
      "模拟",
      "电池组恒流恒压充电",
      "恒压放电",
      "恒流恒压放电",
      "恒功率恒压充电",
      "恒功率恒压放电",
      "自定义工步",
  };
  for (uint32_t type = 0; type < std::size(names); ++type) {
    EXPECT_EQ(StepTypeToStr(type), names[type]) << type;
    // Setting bits 8 and 9 leaves the low byte alone: type 1 becomes 0x301 and must still give the
    // name of type 1.
    EXPECT_EQ(StepTypeToStr(type | 0x300), names[type]) << type;
  }
  EXPECT_EQ(StepTypeToStr(0xF0), "条件参数(客户端内部使用)");
  EXPECT_EQ(StepTypeToStr(0x1F0), "条件参数(客户端内部使用)");
  // 0x18 is 24, the first type after the 24 named ones. 0xEF and 0xFF check that the condition
  // text belongs to 0xF0 alone and not to a range around it.
  EXPECT_EQ(StepTypeToStr(0x18), "无效工步类型(0x18)");
  EXPECT_EQ(StepTypeToStr(0xEF), "无效工步类型(0xEF)");
  EXPECT_EQ(StepTypeToStr(0xFF), "无效工步类型(0xFF)");
  EXPECT_EQ(StepTypeToStr(0x1018), "无效工步类型(0x18)");
}

TEST_F(TypeNamesTest, ChargeAndDischargeSetsAreExact)
{
  const std::set<uint32_t> charge = {1, 3, 7, 9, 11, 14, 15, 21};
  const std::set<uint32_t> discharge = {2, 8, 10, 12, 16, 19, 20, 22};
  for (uint32_t type = 0; type < 0x100; ++type) {
    // Comparing with set membership over the full byte range fails for a missing type as well as
    // for an extra one.
    EXPECT_EQ(IsChargeStep(type), charge.count(type) == 1) << type;
    EXPECT_EQ(IsDischargeStep(type), discharge.count(type) == 1) << type;
    // Only the low byte counts.
    EXPECT_EQ(IsChargeStep(type | 0xABCD00), IsChargeStep(type)) << type;
    EXPECT_EQ(IsDischargeStep(type | 0xABCD00), IsDischargeStep(type)) << type;
  }
  // The battery-pack charge belongs to neither set.
  EXPECT_FALSE(IsChargeStep(18));
  EXPECT_FALSE(IsDischargeStep(18));
}

TEST_F(TypeNamesTest, LanguageTextsFollowTheCurrentLanguage)
{
  // This is a copy, since the manager hands out its tables as const; the edits stay invisible to
  // the functions until the copy is published below.
  MultiLang::LangTableMap tables = *MultiLangMng::Instance().LangTables();
  // Step type 1 uses id 296, because the step texts start at id 295 for type 0. Id 340 belongs to
  // record kind 0xAA, and 320 and 346 are the two invalid texts that get the hex code appended.
  tables[MultiLang::kLangEn].Texts[296] = "CC Chg";
  tables[MultiLang::kLangEn].Texts[320] = "Invalid step type";
  tables[MultiLang::kLangEn].Texts[340] = "Device log";
  tables[MultiLang::kLangEn].Texts[346] = "Invalid data kind";
  MultiLangMng::Instance().PublishLangTables(std::move(tables));
  MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);

  EXPECT_EQ(StepTypeToStr(1), "CC Chg");
  EXPECT_EQ(StepTypeToStr(0x18), "Invalid step type(0x18)");
  EXPECT_EQ(DFKindToStr(0xAA), "Device log");
  EXPECT_EQ(DFKindToStr(0x5A), "Invalid data kind(0x5A)");
  // Device-type and version names are fixed texts.
  EXPECT_EQ(DevTypeToStr(0x81), "VYK9");
  EXPECT_EQ(SwjVerToStr(11), "9.1.4.4");

  // Switching back needs no new tables: only the English entries were edited, so the Chinese text
  // must come out as before.
  MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  EXPECT_EQ(StepTypeToStr(1), "恒流充电");
}

}  // namespace
