/*
 * Checks the three global catalogues, and the catalogue class on its own, against sizes, ids and
 * titles written out by hand. The row tests pin the order in which the row groups were joined, so
 * the indexes in them are sums of group sizes. The lookup tests go through Find in both languages.
 * The globals are read only inside test bodies, which run after static initialisation has built
 * them. A row added to a group changes the sizes here and shifts the indexes of the groups behind
 * it.
 */
#include "common/title_catalogues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/column_ids.h"

namespace {

// Lets a missing title be compared like an ordinary one: building a std::wstring from nullptr is
// undefined, so nullptr becomes a marker text. An empty title would still give L"" and so stays
// distinct from a missing one.
std::wstring Text(const wchar_t* title)
{
  return title ? std::wstring(title) : L"<absent>";
}

// Covers the half-open range [from, to), so neighbouring groups share a bound: 0 to 28 and 28 to
// 52 meet without overlap. `to` must not exceed rows.size(), as the index is not checked.
std::vector<uint32_t> KindsOf(const std::vector<ColumnTitleRow>& rows, size_t from, size_t to)
{
  std::vector<uint32_t> kinds;
  for (size_t i = from; i < to; ++i)
    kinds.push_back(ColumnIdKind(static_cast<uint32_t>(rows[i].id)));
  return kinds;
}

TEST(TitleCatalogues, SizesAndSameIdsInBothLanguages)
{
  struct Case {
    const char* name;
    const ColumnTitleCatalogue* catalogue;
    size_t size;
  };
  const Case cases[] = {{"cycle", &g_CycleColumnTitles, 52},
                        {"step", &g_StepColumnTitles, 127},
                        {"record", &g_RecordColumnTitles, 102}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& maps = c.catalogue->ByLanguage();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(c.catalogue->Size(), c.size);
    EXPECT_EQ(c.catalogue->Rows().size(), c.size);  // no id occurs twice
    // Equal sizes must hold before the loop below, because `zh` moves on once per English entry
    // and could otherwise run past the end of the Chinese map.
    ASSERT_EQ(maps[0].size(), c.size);
    ASSERT_EQ(maps[1].size(), c.size);
    auto zh = maps[0].begin();
    // std::map iterates in ascending id order, so two maps with the same ids meet pair by pair; an
    // id present in only one of them shows up as a mismatch.
    for (const auto& [id, en] : maps[1]) {
      EXPECT_EQ(zh->first, id);
      EXPECT_NE(zh->second, nullptr);
      EXPECT_NE(en, nullptr);
      EXPECT_NE(std::wstring(en), L"");
      ++zh;
    }
  }
}

TEST(TitleCatalogues, CycleRowsAscend)
{
  const auto& rows = g_CycleColumnTitles.Rows();
  // Strictly less, so a repeated id fails here too.
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_LT(rows[i - 1].id, rows[i].id) << i;
  EXPECT_EQ(KindsOf(rows, 0, 28), std::vector<uint32_t>(28, 0x00));
  EXPECT_EQ(KindsOf(rows, 28, 52), std::vector<uint32_t>(24, 0x0D));
}

TEST(TitleCatalogues, StepRowsInCatalogueOrder)
{
  const auto& rows = g_StepColumnTitles.Rows();
  ASSERT_EQ(rows.size(), 127u);
  // The groups hold 23, 31 and 73 rows, which puts their starts at 0, 23 and 54 and the end at
  // 127.
  EXPECT_EQ(KindsOf(rows, 0, 23), std::vector<uint32_t>(23, 0x00));
  EXPECT_EQ(KindsOf(rows, 23, 54), std::vector<uint32_t>(31, 0x0E));
  EXPECT_EQ(KindsOf(rows, 54, 127), std::vector<uint32_t>(73, 0x01));
  for (int i = 0; i < 23; ++i)
    EXPECT_EQ(rows[i].id, i);
  // The step-layer group is not ascending: 3 and 4 follow 0x1D.
  EXPECT_EQ(rows[23].id, 0x0E400000);
  EXPECT_EQ(rows[25].id, 0x0E000002);
  // Index 23 within the group, so 23 + 23 = 46 in the catalogue; the ascent breaks right behind
  // it.
  EXPECT_EQ(rows[46].id, 0x0E40001D);
  EXPECT_EQ(rows[47].id, 0x0E400003);
  EXPECT_EQ(rows[48].id, 0x0E400004);
  EXPECT_EQ(rows[53].id, 0x0E40001F);
  EXPECT_EQ(rows[54].id, 0x01400000);
  EXPECT_EQ(rows[126].id, 0x01400357);
}

TEST(TitleCatalogues, RecordRowsShareTheRecordVariablesOfTheStepLayer)
{
  const auto& rows = g_RecordColumnTitles.Rows();
  ASSERT_EQ(rows.size(), 102u);
  EXPECT_EQ(KindsOf(rows, 0, 14), std::vector<uint32_t>(14, 0x00));
  EXPECT_EQ(KindsOf(rows, 14, 29), std::vector<uint32_t>(15, 0x0F));
  EXPECT_EQ(rows[27].id, 0x0F400010);
  EXPECT_EQ(rows[28].id, 0x0F400011);
  const auto& step = g_StepColumnTitles.Rows();
  // The shared group starts at 14 + 15 = 29 here and at 23 + 31 = 54 in the step catalogue.
  for (size_t i = 0; i < 73; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[29 + i].id, step[54 + i].id);
    // Compares addresses, not text: both catalogues must hold the pointers of the same constant
    // rows.
    EXPECT_EQ(rows[29 + i].chinese, step[54 + i].chinese);
    EXPECT_EQ(rows[29 + i].english, step[54 + i].english);
  }
}

TEST(TitleCatalogues, LookupInBothLanguages)
{
  struct Case {
    const ColumnTitleCatalogue* catalogue;
    int32_t id;
    const wchar_t* chinese;  // nullptr: absent
    const wchar_t* english;
  };
  const ColumnTitleCatalogue* cyc = &g_CycleColumnTitles;
  const ColumnTitleCatalogue* stp = &g_StepColumnTitles;
  const ColumnTitleCatalogue* rec = &g_RecordColumnTitles;
  // Many absent ids sit at the edge of a gap: 28 is one past the last small cycle id, 0x0D40000A
  // and 0x0D400016 are the two ends of a hole, and 0x0D400026 is one past the last cycle-layer id.
  const Case cases[] = {
      // Cycle layer.
      {cyc, 0x0D400003, L"循环序号", L"Cycle ID"},
      {cyc, 0, L"循环序号", L"CycleID"},
      {cyc, 3, L"充电比容量", L"RCap_Chg"},
      {cyc, 0x0D40001D, L"充电比容量", L"Charge CmpCap"},
      {cyc, 14, L"平台效率", L"Platfrom_Efficiency"},
      {cyc, 18, L"交流内阻", L"rd"},
      {cyc, 27, L"净放电能量", L"Net_Engy_DChg"},
      {cyc, 0x0D400025, L"平台时间", L"PlatformTime"},
      {cyc, 28, nullptr, nullptr},
      {cyc, 0x0D40000A, nullptr, nullptr},
      {cyc, 0x0D400016, nullptr, nullptr},
      {cyc, 0x0D400021, nullptr, nullptr},
      {cyc, 0x0D400026, nullptr, nullptr},
      {cyc, 0x0D000003, nullptr, nullptr},  // right number, other type code
      {cyc, 0x01700024, nullptr, nullptr},
      // Step layer.
      {stp, 2, L"工步时间", L"Step Time"},
      {stp, 6, L"比能量", L"CmpEngergy"},
      {stp, 15, L"DCIR", L"DCIR"},
      {stp, 22, L"原始工步号", L"OriStepID"},
      {stp, 0x0E400000, L"循环 ID", L"Cycle ID"},
      {stp, 0x0E000002, L"工步类型", L"Step Type"},
      {stp, 0x0E400015, L"DCIR", L"DCIR"},
      {stp, 0x0E400016, L"ACIR", L"ACIR"},
      {stp, 0x0E40001B, L"净放电容量", L"DChgCapacity"},
      {stp, 0x01500010, L"工步时间", L"RunTimer"},
      {stp, 0x0170002F, L"当前工步累积容量", L"Capacitance"},
      {stp, 0x01700026, L"直流内阻", L"DCIR"},
      {stp, 0x01400357, L"ID超限", L"MaxID"},
      {stp, 23, nullptr, nullptr},
      {stp, 30, nullptr, nullptr},
      {stp, 31, nullptr, nullptr},
      {stp, 0x0E400002, nullptr, nullptr},
      {stp, 0x0E400014, nullptr, nullptr},
      {stp, 0x0E000014, nullptr, nullptr},
      {stp, 0x0F400010, nullptr, nullptr},
      {stp, 0x01700048, nullptr, nullptr},  // aux channel 1 voltage
      {stp, 0x01700049, nullptr, nullptr},
      // Record layer.
      {rec, 2, L"电压", L"Voltage"},
      {rec, 10, L"DCIR", L"DCIR"},
      {rec, 13, L"显示辅助温度", L"ShowAuxTemp"},
      {rec, 0x0F400002, L"循环ID", L"CycleID"},
      {rec, 0x0F400004, L"工步ID", L"StepID"},
      {rec, 0x0F400001, L"设备ID", L"DeviceID"},
      {rec, 0x0F40000A, L"结束测试时间", L"TimeSinceBeginningStepTime"},
      {rec, 0x0F400011, L"能量", L"Energy"},
      {rec, 0x01700026, L"直流内阻", L"DCIR"},
      {rec, 0x01400006, L"工步编号", L"StepID"},
      {rec, 14, nullptr, nullptr},
      {rec, 22, nullptr, nullptr},
      {rec, 0x0F40000D, nullptr, nullptr},
      {rec, 0x0F40000E, nullptr, nullptr},
      {rec, 0x0F40000F, nullptr, nullptr},
      {rec, 0x0E400008, nullptr, nullptr},
      {rec, 0x01700345, nullptr, nullptr},  // aux channel 256 voltage
      {rec, -1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Hexadecimal, so that a failing id can be found in the table above as it is written there.
    SCOPED_TRACE(::testing::Message() << std::hex << c.id);
    EXPECT_EQ(Text(c.catalogue->Find(kTitleLanguageChinese, c.id)), Text(c.chinese));
    EXPECT_EQ(Text(c.catalogue->Find(kTitleLanguageEnglish, c.id)), Text(c.english));
  }
}

TEST(TitleCatalogues, LookupGivesTheStoredTextNotACopy)
{
  // One Chinese text serves the small id and the layer id.
  const wchar_t* small = g_CycleColumnTitles.Find(kTitleLanguageChinese, 3);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small, g_CycleColumnTitles.ByLanguage()[0].at(3));
  // Compares contents, unlike the line before: whether two equal literals share one address is
  // left to the compiler.
  EXPECT_EQ(std::wstring(small), g_CycleColumnTitles.Find(kTitleLanguageChinese, 0x0D40001D));
}

TEST(TitleCatalogues, OtherLanguagesAreAbsentAndNothingChanges)
{
  for (const ColumnTitleCatalogue* catalogue :
       {&g_CycleColumnTitles, &g_StepColumnTitles, &g_RecordColumnTitles}) {
    // Taken before the lookups to catch one that inserts, as operator[] of std::map would do for a
    // missing id.
    const size_t before = catalogue->Size();
    // Id 0 has a title in all three catalogues, so nullptr can only come from the language. 2 is
    // the first index past the two maps.
    for (int32_t language : {-1, 2, 5, 1000}) {
      SCOPED_TRACE(language);
      EXPECT_EQ(catalogue->Find(language, 0), nullptr);
    }
    EXPECT_EQ(catalogue->Find(kTitleLanguageEnglish, 0x0D7FFFFF), nullptr);
    EXPECT_EQ(catalogue->Size(), before);
    EXPECT_EQ(catalogue->ByLanguage()[0].size(), before);
    EXPECT_EQ(catalogue->ByLanguage()[1].size(), before);
  }
}

TEST(TitleCatalogues, RepeatedIdKeepsItsFirstTitles)
{
  const ColumnTitleRow first[] = {{7, L"甲", L"A"}, {8, L"乙", L"B"}};
  const ColumnTitleRow second[] = {{7, L"丙", L"C"}};
  // Id 7 stands in both groups, so group order decides: A from the first group stays and C is
  // dropped, leaving two ids out of three rows.
  const ColumnTitleCatalogue catalogue{first, second};
  EXPECT_EQ(catalogue.Size(), 2u);
  EXPECT_EQ(Text(catalogue.Find(kTitleLanguageChinese, 7)), L"甲");
  EXPECT_EQ(Text(catalogue.Find(kTitleLanguageEnglish, 7)), L"A");
}

}  // namespace
