/*
 * Checks CKetrinParameter against a real CXmlProfile and CUnitScheme in a test folder, from
 * reading absent keys to comparing the finished file byte for byte. Most tests put text straight
 * into the profile, or go through a setter, and then look at three places: the loaded member or
 * getter result, the text left in the profile, and the log. Setters that change only the profile
 * need a LoadAllParameters call before the members show the change. Tests of persistence build a
 * second parameter object on the same paths, so nothing can come from the first object's memory.
 */
#include "program/settings/ketrin_parameter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/base/codepage.h"
#include "records/var_info.h"
#include "program/settings/curve_group.h"
#include "program/settings/settings_test_support.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/xml_profile.h"

namespace {

using settingstest::Gbk;
using settingstest::ReadFile;
using settingstest::WriteFile;

// Found next to this source file through __FILE__, so the test needs the source tree at the path
// it was compiled from.
const std::string kGoldenParameters =
    (std::filesystem::path(__FILE__).parent_path() / "testdata/ketrin_param.r5.xml").string();

// Gives each test its own profile, unit scheme and parameter object. The parameter object holds
// plain pointers to the other two, so it is declared last and destroyed first.
class KetrinParameterTest : public settingstest::SettingsTest {
protected:
  void SetUp() override
  {
    SettingsTest::SetUp();
    // The profile is loaded under the name it is later written to. The tests rely on it holding no
    // keys at this point, since the defaults test reads every value without writing one first.
    ASSERT_TRUE(m_profile.Load(WPathOf("ketrin_param.r5.xml")));
    m_params =
        std::make_unique<CKetrinParameter>(&m_profile, &m_units, PathOf("KETRIN_CUSTOMCFG.xml"));
    // Stands in for the application, which sets the version after constructing. With the
    // constructor's 0, LoadAllParameters would refuse and every test that loads would stop there.
    m_params->m_nVersion = 1;
  }
  // Stores a text under a key of the profile.
  void Put(const wchar_t* section, const wchar_t* key, const wchar_t* text)
  {
    // A fatal assertion in a helper leaves only the helper: after a failed write the calling test
    // is marked failed but still runs on.
    ASSERT_TRUE(m_profile.WriteString(section, key, text));
  }

  NS_ZEQ::CXmlProfile m_profile;
  // Takes the address of m_profile, so it has to stay declared after it.
  CUnitScheme m_units{&m_profile};
  std::unique_ptr<CKetrinParameter> m_params;  // made once the folder exists
};

TEST_F(KetrinParameterTest, AllDefaultsWithoutAnyKey)
{
  ASSERT_TRUE(m_params->LoadAllParameters());
  EXPECT_EQ(m_params->GetSplitterOffsetLeftScale(), 50);
  EXPECT_EQ(m_params->m_nLanguageType, 0);
  EXPECT_EQ(m_params->m_nDcrKind, 2);
  EXPECT_EQ(m_params->m_nCurveSelectedColor, 255u);
  EXPECT_EQ(m_params->m_dSupperCapLow, 2.0);
  EXPECT_EQ(m_params->m_dSupperCapHigh, 5.0);
  EXPECT_EQ(m_params->m_nPlatformKind, 2);
  EXPECT_EQ(m_params->m_nCycleType, 2);
  EXPECT_EQ(m_params->m_nCycleStart, 1);
  EXPECT_EQ(m_params->m_nCycleLen, 2);
  EXPECT_FALSE(m_params->m_bABSCapacity);
  EXPECT_FALSE(m_params->m_bABSEnergy);
  EXPECT_EQ(m_params->m_dActiveSubstance, 1.0);
  EXPECT_EQ(m_params->m_dPlatVol, 3.5);
  EXPECT_EQ(m_params->m_dPlatVolRange, 0.0);
  EXPECT_EQ(m_params->m_tableLabelKeys, (std::vector<std::wstring>{L"0", L"1", L"2", L"3"}));
  EXPECT_EQ(m_params->m_tableLabels,
            (std::vector<std::wstring>{L"循环层\n|7,11,9|1", L"记录层\n|3,2,1|1",
                                       L"电压--容量\n|4,2,0|0", L"时间--电压 && 电流\n|3,2,1|0"}));
  EXPECT_EQ(m_units.m_nUnitV, 1);  // the unit scheme was loaded too

  // The getters' defaults.
  EXPECT_EQ(m_params->GetExportPath(), L"D:\\Tarvox\\Report\\");
  EXPECT_EQ(m_params->GetFilterSavePath(), L"");
  EXPECT_EQ(m_params->GetPanelBk(), 0xFFFFFFu);
  EXPECT_EQ(m_params->GetAddLostAuxDataState(), 1);
  EXPECT_EQ(m_params->GetCapOverlay(), 1);
  EXPECT_EQ(m_params->GetPulseGroup(), L"2-2");
  EXPECT_EQ(m_params->GetStepGroup(), L"1-1,2-2");
  EXPECT_EQ(m_params->GetPulsePrecisionFilterEnable(), 1);
  // Exact comparison works because both sides are the float nearest to 0.002; a double literal
  // here would not be equal.
  EXPECT_EQ(m_params->GetPulsePrecisionFilterRange(), 0.002f);
  EXPECT_EQ(m_params->GetDcrReportTemplate(), L"");
  EXPECT_EQ(m_params->GetDcrReportParam(),
            L"2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1");
  EXPECT_EQ(m_params->GetDcrReportParam10(),
            L"2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1,2-2-8");
  EXPECT_EQ(m_params->GetAuxChlTmpCheck(), 1);
  EXPECT_EQ(m_params->GetAuxChlVolCheck(), 1);
  EXPECT_FALSE(m_params->GetLogLightTip());
  EXPECT_FALSE(m_params->GetLogLightError());
  // A marker value: a missing kind reads 0, and only kinds 1 and 2 fill the place given, so -5 has
  // to come back untouched.
  int value = -5;
  EXPECT_EQ(m_params->GetDcrFirstKind(&value), 0);
  EXPECT_EQ(value, -5);
  int showAll = -1, count = -1;
  m_params->GetCycleShowCount(showAll, count);
  EXPECT_EQ(showAll, 0);
  EXPECT_EQ(count, 20);
  std::vector<std::wstring> names;
  m_params->GetConfigParam(names);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"DEFAULT"}));

  // Left uninitialised on purpose of the call below: the getter has to fill all four even when no
  // ruler line is stored.
  int a, b, c, d;
  std::vector<int> l1, l2, l3, l4;
  m_params->GetRulerScaleLine(a, b, c, d, l1, l2, l3, l4);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{13421772, 13421772, 1, 0}));
  // Four entries per list mean the default text has five items, the first of which went into a..d.
  EXPECT_EQ(l1, (std::vector<int>{13421772, 13421772, 13421772, 13421772}));
  EXPECT_EQ(l3, (std::vector<int>{0, 1, 0, 0}));

  // The default curve group is one group in the text form.
  EXPECT_EQ(m_params->GetCurveGroups(),
            L"_1_0_0_[{24117284}:{255}:{1}:{-1}:{0}:{0}]_[{0}:{0}:{0}:{-1}:{0}:{0}]_"
            L"[{24117283}:{16711680}:{1}:{-1}:{0}:{0}]_[{0}:{0}:{0}:{-1}:{0}:{0}]");
  std::vector<CurveGroup> groups;
  // Fatal on failure, because groups[0] on the next line would otherwise index an empty vector.
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(m_params->GetCurveGroups(), groups));
  // items[2] is the third bracket of the text, [{24117283}:{16711680}:...], and the colour is that
  // bracket's second field.
  EXPECT_EQ(groups[0].items[2][0].color, 16711680u);
  EXPECT_EQ(m_params->FormatCurveGroup(),
            L"_1_[{24117284}:{4352}:{1}:{-1}]_[{0}:{0}:{1}:{-1}]_[{0}:{0}:{1}:{-1}]_"
            L"[{0}:{0}:{0}:{-1}]");

  // GST type: missing means 1, and the 1 is written.
  EXPECT_EQ(m_params->GetGSTType(), 1);
  // Read with the default 0, so a 1 can only come from a key that the getter has really stored.
  EXPECT_EQ(m_profile.GetInt(L"KetrinParameter\\GST_TypeParam", L"GST_Type", 0), 1);
}

TEST_F(KetrinParameterTest, VersionZeroRefusesToLoad)
{
  // A second object on the same profile, because SetUp has already given the fixture's object a
  // version.
  CKetrinParameter fresh(&m_profile, &m_units, PathOf("KETRIN_CUSTOMCFG.xml"));
  EXPECT_FALSE(fresh.LoadAllParameters());
  EXPECT_EQ(fresh.GetSplitterOffsetLeftScale(), -1);
  // The log is in code page 936, so the expected UTF-8 text is converted before the search.
  EXPECT_TRUE(LogHas(Gbk(u8"CKetrinParameter::LoadAllParameters: 无效版本: 0")));
  EXPECT_TRUE(LogHas(Gbk(u8"CKetrinParameter::GetSplitterOffsetLeftScale: 无效版本: 0")));
}

TEST_F(KetrinParameterTest, StoredValuesAndNamedConfigurations)
{
  // Leaving out the configuration name still goes the named way with "DEFAULT": the profile gets
  // the 1 while m_bABSCapacity stays false until the load further down.
  EXPECT_TRUE(m_params->SetABSCapacity(true));
  EXPECT_TRUE(m_params->SetABSEnergy(true, L"B"));
  EXPECT_TRUE(m_params->SetSupperCap(1.5, 4.25));
  EXPECT_TRUE(m_params->SetActiveSubstrate(2.5));
  EXPECT_TRUE(m_params->SetPlatformKind(1));
  EXPECT_TRUE(m_params->SetCycleType(5));
  EXPECT_TRUE(m_params->SetCycleTypeRange(3, 5));
  EXPECT_TRUE(m_params->SetPlatVol(3.7));
  EXPECT_TRUE(m_params->SetPlatVolRange(0.005));
  m_params->SetSplitterOffsetLeftScale(62);
  m_params->SetLanguageType(1);
  EXPECT_FALSE(m_params->m_bABSCapacity);  // named setters change only the profile

  EXPECT_EQ(m_profile.GetInt(L"KetrinParameter\\CalcABS", L"ABSCapacity", -1), 1);
  EXPECT_EQ(m_profile.GetInt(L"KetrinParameterB\\CalcABS", L"ABSEnergy", -1), 1);
  // Both limits share one key, written with six decimals and joined by '-', the sign at which the
  // load splits them again.
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\Cycle", L"SupperCap", L""),
            L"1.500000-4.250000");
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\PlatVolParam", L"PlatVol", L""), L"3.700000");

  ASSERT_TRUE(m_params->LoadAllParameters());
  EXPECT_TRUE(m_params->m_bABSCapacity);
  EXPECT_FALSE(m_params->m_bABSEnergy);  // only configuration B has it
  EXPECT_EQ(m_params->m_dSupperCapLow, 1.5);
  EXPECT_EQ(m_params->m_dSupperCapHigh, 4.25);
  EXPECT_EQ(m_params->m_dActiveSubstance, 2.5);
  EXPECT_EQ(m_params->m_nPlatformKind, 1);
  EXPECT_EQ(m_params->m_nCycleType, 5);
  EXPECT_EQ(m_params->m_nCycleStart, 3);
  EXPECT_EQ(m_params->m_nCycleLen, 5);
  // 3.7 is stored as "3.700000", which parses to the same double, so exact comparison holds. A
  // value with more than six decimals would come back rounded.
  EXPECT_EQ(m_params->m_dPlatVol, 3.7);  // the platform voltage survives a restart
  EXPECT_EQ(m_params->m_dPlatVolRange, 0.005);
  EXPECT_EQ(m_params->GetSplitterOffsetLeftScale(), 62);
  EXPECT_EQ(m_params->m_nLanguageType, 1);

  // SupperCap without a '-' reads the whole text twice; a value-less element reads 0.
  Put(L"KetrinParameter\\Cycle", L"SupperCap", L"3.25");
  // Creates the element without giving it a value. That differs from a missing key: DCR_Kind then
  // reads 0, not the default 2.
  ASSERT_NE(m_profile.FindOrCreateNode(L"KetrinParameter\\DCR", L"DCR_Kind"), nullptr);
  ASSERT_TRUE(m_params->LoadAllParameters());
  EXPECT_EQ(m_params->m_dSupperCapLow, 3.25);
  EXPECT_EQ(m_params->m_dSupperCapHigh, 3.25);
  EXPECT_EQ(m_params->m_nDcrKind, 0);

  // A profile that is not open: getters give defaults, setters fail.
  NS_ZEQ::CXmlProfile closed;
  // The unit scheme is null as well, so this also shows that LoadAllParameters gets by without
  // one.
  CKetrinParameter none(&closed, nullptr, PathOf("x.xml"));
  none.m_nVersion = 1;
  EXPECT_TRUE(none.LoadAllParameters());
  EXPECT_EQ(none.m_nSplitterOffsetLeftScale, 50);
  EXPECT_FALSE(none.SetABSCapacity(true));
  // Unlike SetABSCapacity, this setter returns true even with no open profile, so its result
  // cannot tell a caller whether the range was stored.
  EXPECT_TRUE(none.SetCycleTypeRange(1, 2));
}

// A profile edited by hand with values no setting takes: each is put back to its default, in the
// profile as well, and the log names the key, the value found and the value used; values that a
// setting takes are kept as they stand.
TEST_F(KetrinParameterTest, HandWrittenValuesNoSettingTakesAreCorrectedWithALogLine)
{
  // Each row is stored, loaded and checked alone. For type "4" the load has to give 2 in the
  // member, 2 in the profile and the log line; for type "3" it has to leave 3 in both places.
  const struct {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* text;
    int expected;
    const char8_t* logged;  // empty: kept without a line
  } cases[] = {
      {L"KetrinParameter\\CycleType", L"type", L"4", 2,
       u8"KetrinParameter\\CycleType\\type 的值 4 无效, 改用 2"},
      {L"KetrinParameter\\CycleType", L"type", L"0", 2,
       u8"KetrinParameter\\CycleType\\type 的值 0 无效, 改用 2"},
      {L"KetrinParameter\\CycleType", L"type", L"3", 3, u8""},
      {L"KetrinParameter\\CycleType", L"StartID", L"-3", 1,
       u8"KetrinParameter\\CycleType\\StartID 的值 -3 无效, 改用 1"},
      {L"KetrinParameter\\CycleType", L"StartID", L"7", 7, u8""},
      {L"KetrinParameter\\CycleType", L"Len", L"0", 2,
       u8"KetrinParameter\\CycleType\\Len 的值 0 无效, 改用 2"},
      {L"KetrinParameter\\PlatVolParam", L"PlatformKind", L"7", 2,
       u8"KetrinParameter\\PlatVolParam\\PlatformKind 的值 7 无效, 改用 2"},
      {L"KetrinParameter\\PlatVolParam", L"PlatformKind", L"0", 0, u8""},
      {L"KetrinParameter\\UnitParams", L"TimeType", L"9", 0,
       u8"UnitParams\\TimeType 的值 9 无效, 改用 0"},
      {L"KetrinParameter\\UnitParams", L"TimeType", L"-1", 0,
       u8"UnitParams\\TimeType 的值 -1 无效, 改用 0"},
      {L"KetrinParameter\\UnitParams", L"TimeType", L"6", 6, u8""},
  };
  // Voltages that read as no finite number.
  Put(L"KetrinParameter\\PlatVolParam", L"PlatVol", L"nan");
  Put(L"KetrinParameter\\PlatVolParam", L"PlatVolRange", L"inf");
  // Only the upper limit is bad here, yet the pair is replaced as a whole: the key ends up as
  // "2.000000-5.000000", not just with a new second half.
  Put(L"KetrinParameter\\Cycle", L"SupperCap", L"2.0-inf");
  ASSERT_TRUE(m_params->LoadAllParameters());
  EXPECT_EQ(m_params->m_dPlatVol, 3.5);
  EXPECT_EQ(m_params->m_dPlatVolRange, 0.0);
  EXPECT_EQ(m_params->m_dSupperCapLow, 2.0);
  EXPECT_EQ(m_params->m_dSupperCapHigh, 5.0);
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\PlatVolParam", L"PlatVol", L""), L"3.500000");
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\Cycle", L"SupperCap", L""),
            L"2.000000-5.000000");
  EXPECT_TRUE(LogHas(Gbk(u8"KetrinParameter\\PlatVolParam\\PlatVol 的值 nan 无效, 改用 3.500000")));
  EXPECT_TRUE(LogHas(Gbk(u8"KetrinParameter\\Cycle\\SupperCap 的值 2.0-inf 无效")));
  // The pulse filter's range: a number is kept; no finite number (or one past a float) reads as
  // the default, which goes back into the profile.
  const std::pair<const wchar_t*, float> ranges[] = {
      {L"0.01", 0.01f}, {L"nan", 0.002f}, {L"-inf", 0.002f}, {L"1e300", 0.002f}};
  for (const auto& [text, range] : ranges) {
    Put(L"KetrinParameter\\DCR", L"PulsePrecisionFilterRange", text);
    // No load is needed here: this getter reads the profile at the call and does the correction
    // itself.
    EXPECT_EQ(m_params->GetPulsePrecisionFilterRange(), range) << platform::WideToUtf8(text);
  }
  // The last row stored "1e300", so the "0.002" found now was written back by the getter.
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\DCR", L"PulsePrecisionFilterRange", L""),
            L"0.002");
  EXPECT_TRUE(LogHas(Gbk(u8"GetPulsePrecisionFilterRange: 参数 KetrinParameter\\DCR\\"
                         u8"PulsePrecisionFilterRange 的值 nan 无效, 改用 0.002")));

  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(platform::WideToUtf8(c.key)) + "=" + platform::WideToUtf8(c.text));
    Put(c.section, c.key, c.text);
    ASSERT_TRUE(m_params->LoadAllParameters());
    const std::wstring key = c.key;
    // Picks the member the row's key is loaded into. Any key not named here is taken for TimeType,
    // which lives in the unit scheme, so a row with a new key needs its own branch.
    const int loaded = key == L"type"           ? m_params->m_nCycleType
                       : key == L"StartID"      ? m_params->m_nCycleStart
                       : key == L"Len"          ? m_params->m_nCycleLen
                       : key == L"PlatformKind" ? m_params->m_nPlatformKind
                                                : m_units.m_nTimeType;
    EXPECT_EQ(loaded, c.expected);
    // The fallback -100 is no row's expected value, so a key missing from the profile fails the
    // check and cannot pass for a corrected one.
    EXPECT_EQ(m_profile.GetInt(c.section, c.key, -100), c.expected);
    if (*c.logged) {
      EXPECT_TRUE(LogHas(Gbk(c.logged)));
    }
    // Takes the row's text out again, so that it does not carry over into the loads of the
    // following rows.
    Put(c.section, c.key, nullptr);
  }
}

TEST_F(KetrinParameterTest, LayerStatusLists)
{
  // The texts are decimal and the expected ids hexadecimal. In the first cycle row 222298117 is
  // 0x0D400005: the first place is forced to 0x0D400003, and 222298116 (0x0D400004) stays twice.
  // In the step range row 239075330 (0x0E400002), 239075360 (0x0E400020) and 31 drop out, leaving
  // 0x0E000002 and 0x0E40001F. When the filter leaves nothing, the step and record layers fall
  // back to a short fixed list, which differs from the default for a missing key.
  const struct {
    const char* what;
    const wchar_t* key;
    const wchar_t* text;
    std::vector<uint32_t> ids;
  } cases[] = {
      {"cycle repeat kept, first replaced",
       L"CycleLayer",
       L"222298117,222298116,222298116",
       {0x0D400003, 0x0D400004, 0x0D400004}},
      {"cycle empty", L"CycleLayer", L"", {0x0D400003}},
      {"step repeat dropped", L"StepLayer", L"239075329,239075329", {0x0E400001}},
      {"step range and exclusions",
       L"StepLayer",
       L"239075330,234881026,239075359,239075360,31",
       {0x0E000002, 0x0E40001F}},
      {"step nothing left", L"StepLayer", L"x,5", {0x0E400001, 0x0E000002}},
      {"record unknown ids",
       L"RecordLayer",
       L"1,2,3",
       {0x0140000A, 0x01500012, 0x01700023, 0x01700024}},
      {"record filter",
       L"RecordLayer",
       L"255852561,20971526,255852561,24117283",
       {0x0F400011, 0x01400006, 0x01700023}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(L"KetrinParameter\\Status", c.key, c.text);
    // Starts with a foreign id to show that the getters replace the caller's list and do not
    // append to it.
    std::vector<uint32_t> ids{99};
    if (std::wstring(c.key) == L"CycleLayer")
      m_params->GetCycleLayerStatus(ids);
    else if (std::wstring(c.key) == L"StepLayer")
      m_params->GetStepLayerStatus(ids, nullptr);
    else
      m_params->GetRecordLayerStatus(ids);
    EXPECT_EQ(ids, c.ids);
  }

  // Defaults without keys, and a named configuration's own section.
  std::vector<uint32_t> ids;
  // Looks in KetrinParameterOther\Status, which has no keys. The texts the loop left in the plain
  // section must not show through, so the full default of seven ids comes back.
  m_params->GetStepLayerStatus(ids, nullptr, L"Other");
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x0E400001, 0x0E000002, 0x0E400007, 0x0E400008, 0x0E40000A,
                                        0x0E400005, 0x0E400006}));
  m_params->GetCycleLayerStatus(ids, L"Other");
  EXPECT_EQ(ids.size(), 6u);

  // The column table of the file asked about widens the step layer, each file by its own.
  VYK90::VarInfoTable table;
  // One main column and two groups, against a table with one group and no columns. The same stored
  // text is then filtered through each.
  table.columns.push_back({0x01700027, {}});
  table.groups.resize(2);
  VYK90::VarInfoTable oneChannel;
  oneChannel.groups.resize(1);
  Put(L"KetrinParameter\\Status", L"StepLayer", L"24117287,31,34,35,239075330,239075333,5");
  m_params->GetStepLayerStatus(ids, &table);
  // 24117287 is 0x01700027, kept because the table lists that column. With two groups 31 and 34
  // pass and 35 does not; with one group only 31 passes; with no table neither does. 239075330
  // (0x0E400002) and 5 are dropped in all three calls, and the stored order is kept.
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x01700027, 31, 34, 0x0E400005}));
  m_params->GetStepLayerStatus(ids, &oneChannel);
  EXPECT_EQ(ids, (std::vector<uint32_t>{31, 0x0E400005}));
  m_params->GetStepLayerStatus(ids, nullptr);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x0E400005}));
}

TEST_F(KetrinParameterTest, WidthLists)
{
  std::vector<int> widths;
  // The blank items at the end are skipped, and the last number found, 90, fills the list up to 24
  // entries.
  Put(L"KetrinParameter\\Width", L"CycleLayer", L"80, 90, ,");
  m_params->GetCycleLayerWidth(widths);
  std::vector<int> expected{80};
  expected.resize(24, 90);
  EXPECT_EQ(widths, expected);

  m_params->GetStepLayerWidth(widths);
  EXPECT_TRUE(widths.empty());  // not padded
  m_params->m_nAuxCount = 2;
  // The record list treats its text differently from the cycle list: "x" counts as a width of 0,
  // which is not raised to 20, and the remaining places up to 18 are filled with 100, not with the
  // last number.
  Put(L"KetrinParameter\\Width", L"RecordLayer", L"60,x");
  m_params->GetRecordLayerWidth(widths);
  expected = {60, 0};
  expected.resize(18, 100);
  EXPECT_EQ(widths, expected);

  // Setters clamp and always write the plain key; getters add the configuration name.
  EXPECT_TRUE(m_params->SetCycleLayerWidth({5, 500, 70}, L"N"));
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\Width", L"CycleLayer", L""), L"20,200,70");
  Put(L"KetrinParameter\\Width", L"CycleLayerN", L"33");
  m_params->GetCycleLayerWidth(widths, L"N");
  EXPECT_EQ(widths, std::vector<int>(24, 33));
  m_params->GetCycleLayerWidth(widths, L"DEFAULT");
  // "DEFAULT" adds nothing to the key, so this reads the "20,200,70" saved above and not the 33 of
  // CycleLayerN.
  EXPECT_EQ(widths[1], 200);
}

TEST_F(KetrinParameterTest, CycleShowDcrAndChecks)
{
  EXPECT_FALSE(m_params->SetCycleShowCount(1, 0));
  // A refused count must not leave half a setting behind: the flag is not written either.
  EXPECT_EQ(m_profile.FindNode(L"KetrinParameter\\CycleShow", L"ShowAllCycle"), nullptr);
  EXPECT_TRUE(LogHas(Gbk(u8"CKetrinParameter::SetCycleShowCount: 循环个数不能为 0")));
  EXPECT_TRUE(m_params->SetCycleShowCount(1, 10));
  int showAll = 0, count = 0;
  m_params->GetCycleShowCount(showAll, count);
  EXPECT_EQ(showAll, 1);
  EXPECT_EQ(count, 10);
  Put(L"KetrinParameter\\CycleShow", L"CycleCount", L"-3");
  m_params->GetCycleShowCount(showAll, count);
  // A stored count below 1 reads as the default 20, without touching the flag read beside it.
  EXPECT_EQ(count, 20);

  // The cycles a test opens with: the last CycleCount (20 by default), or all of them.
  EXPECT_EQ(InitialShownCycles(true, 5, 20).first, 0u);
  // 20 cycles less the last 5 gives 15..19. A count of 30 reaches before the start and a count of
  // 0 selects nothing, and both begin at 0.
  EXPECT_EQ(InitialShownCycles(false, 5, 20).first, 15u);
  EXPECT_EQ(InitialShownCycles(false, 5, 20).last, 19u);
  EXPECT_EQ(InitialShownCycles(false, 30, 20).first, 0u);
  EXPECT_EQ(InitialShownCycles(false, 0, 20).first, 0u);
  // The numbers are unsigned, so "cycles - 1" for an empty test would wrap to a huge index; the
  // result has to stay 0.
  EXPECT_EQ(InitialShownCycles(false, 3, 0).last, 0u);
  EXPECT_TRUE(m_params->SetCycleShowCount(0, 20));
  EXPECT_EQ(OpeningCycleRange(m_params.get(), 200).first, 180u);
  EXPECT_EQ(OpeningCycleRange(m_params.get(), 200).last, 199u);
  EXPECT_EQ(OpeningCycleRange(nullptr, 200).first, 0u);

  const std::wstring nine = L"1-2-3,2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,22-33-44";
  // Empty items at the end are dropped before the count is checked, so the text is stored as
  // exactly nine triples.
  EXPECT_TRUE(m_params->SetDcrReportParam(nine + L",,"));
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\DCR\\Report", L"Param", L""), nine);
  EXPECT_EQ(m_params->GetDcrReportParam(), nine);
  // Eight triples are refused, and so is the next text, whose ten items start with "12-2", which
  // is no triple. Neither call changes the stored nine.
  EXPECT_FALSE(m_params->SetDcrReportParam(L"2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9"));
  EXPECT_FALSE(
      m_params->SetDcrReportParam(L"12-2,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1,1-1-1"));
  // "Param10" is missing, so "Param" is tried, but its nine custom triples do not make ten. The
  // built-in ten are returned, not a mixture of the two.
  EXPECT_EQ(m_params->GetDcrReportParam10(),  // nine triples are not ten
            L"2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1,2-2-8");

  // The DCIR-P positions read "Param" until they are saved under their own key; from then on
  // the two sides keep their own. A first item in column 12 is kept like any other.
  const std::wstring ten = L"1-1-12,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1,3-4-5";
  EXPECT_EQ(m_params->GetDcrReportParam10(),
            L"2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1,2-2-8");
  EXPECT_TRUE(m_params->SetDcrReportParam10(ten));
  EXPECT_EQ(m_params->GetDcrReportParam10(), ten);
  EXPECT_EQ(m_params->GetDcrReportParam(), nine);
  const std::wstring nineL = L"1-3-12,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1";
  EXPECT_TRUE(m_params->SetDcrReportParam(nineL));
  EXPECT_EQ(m_params->GetDcrReportParam(), nineL);
  EXPECT_EQ(m_params->GetDcrReportParam10(), ten);
  EXPECT_TRUE(m_params->SetDcrReportTemplate(L"/t/a.xlsx"));
  EXPECT_TRUE(m_params->SetDcrReportDir(L"/t/out"));
  EXPECT_EQ(m_params->GetDcrReportTemplate(), L"/t/a.xlsx");
  EXPECT_EQ(m_params->GetDcrReportDir(), L"/t/out");

  int recordMs = 0;
  const int ms = 350;
  // Kind 2 sends the 350 to RecordMs, which is where the getter for kind 2 looks for it.
  m_params->SetDcrStepFirstKind(2, &ms);
  m_params->SetDcrStepSecondKind(4, &ms);  // ignored
  EXPECT_EQ(m_params->GetDcrStepFirstKind(&recordMs), 2);
  EXPECT_EQ(recordMs, 350);
  EXPECT_EQ(m_params->GetDcrStepSecondKind(nullptr), 0);
  // Without a value only the kind is stored. RecordCount stays missing, so reading it back gives
  // its default.
  m_params->SetDcrStepSecondKind(1, nullptr);
  int records = 0;
  EXPECT_EQ(m_params->GetDcrStepSecondKind(&records), 1);
  EXPECT_EQ(records, 2);  // RecordCount's default

  EXPECT_TRUE(m_params->SetAuxChlTmpCheck(0));
  EXPECT_EQ(m_params->GetAuxChlTmpCheck(), 0);
  ASSERT_NE(m_profile.FindOrCreateNode(L"KetrinParameter\\CycleCapOverlay", L"bCapOverlay"),
            nullptr);
  EXPECT_EQ(m_params->GetCapOverlay(), 0);  // an element without a value
  Put(L"KetrinParameter\\LogLightSetting", L"LogLightWarn", L"5");
  EXPECT_TRUE(m_params->GetLogLightWarn());
}

TEST_F(KetrinParameterTest, ConfigNamesAndRulerLines)
{
  const struct {
    const wchar_t* text;
    std::vector<std::wstring> names;
  } cases[] = {{L"A,,B", {L"DEFAULT"}},
               {L"A,B_2", {L"A", L"B_2"}},
               {L"", {L"DEFAULT"}},
               {L"A B", {L"DEFAULT"}}};
  for (const auto& c : cases) {
    Put(L"KetrinParameter", L"ConfigParam", c.text);
    std::vector<std::wstring> names;
    m_params->GetConfigParam(names);
    EXPECT_EQ(names, c.names);
  }

  // list1 has two entries, so two items follow the first. The second of them takes 9, a 0 for the
  // entry list2 lacks, then 11 and 12.
  EXPECT_TRUE(m_params->SetRulerScaleLine(1, 2, 3, 4, {5, 9}, {6}, {7, 11}, {8, 12}));
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\Graph", L"RulerScaleLine", L""),
            L"[1-2-3-4],[5-6-7-8],[9-0-11-12]");
  int a, b, c, d;
  std::vector<int> l1, l2, l3, l4;
  m_params->GetRulerScaleLine(a, b, c, d, l1, l2, l3, l4);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(l1, (std::vector<int>{5, 9}));
  // The filled-in 0 is stored like any number, so list2 comes back longer than it was saved.
  EXPECT_EQ(l2, (std::vector<int>{6, 0}));
}

TEST_F(KetrinParameterTest, DatabasePasswordSetting)
{
  EXPECT_EQ(m_params->GetDBPassWord(), "");  // not set
  // Unlike GetGSTType, reading this missing key must not create it.
  EXPECT_EQ(m_profile.FindNode(L"KetrinParameter\\Database", L"DBPassWord"), nullptr);
  // Mixes characters that are special in XML with one that takes two bytes in code page 936, to
  // show that only the encoding changes on the way out.
  Put(L"KetrinParameter\\Database", L"DBPassWord", L"Pw\"&<乗");
  EXPECT_EQ(m_params->GetDBPassWord(), "Pw\"&<" + Gbk(u8"乗"));
  // A character code page 936 cannot hold: no password, and a line that does not show it.
  Put(L"KetrinParameter\\Database", L"DBPassWord", L"Secret\U0001F600");
  EXPECT_EQ(m_params->GetDBPassWord(), "");
  EXPECT_TRUE(LogHas("CKetrinParameter::GetDBPassWord"));
  EXPECT_FALSE(LogHas("Secret"));
}

TEST_F(KetrinParameterTest, LayoutTableThroughTheParameters)
{
  ViewLayout layout;
  layout.LocateSN = 42;
  layout.stepColumns = {{0x0E400001, 1, 0xFF, -1, 100}};
  EXPECT_TRUE(m_params->SaveCustomCfg(0x1234, 1639000000000000, layout));
  EXPECT_EQ(m_params->FindCustomCfg(0x1234), layout);

  // Shares only the path of the layout file with the first object, so a match below proves that
  // SaveCustomCfg had already written the file. The profile was never closed and plays no part.
  CKetrinParameter next(&m_profile, &m_units, PathOf("KETRIN_CUSTOMCFG.xml"));
  next.m_nVersion = 1;
  ASSERT_TRUE(next.LoadAllParameters());
  EXPECT_EQ(next.FindCustomCfg(0x1234), layout);
  EXPECT_EQ(next.FindCustomCfg(0x9999), ViewLayout());
  // The time stamp is passed beside the layout and is not part of ViewLayout, so comparing layouts
  // would not notice its loss.
  EXPECT_EQ(next.m_layoutTable.Slots()[0].timeStamp, 1639000000000000u);
}

TEST_F(KetrinParameterTest, GoldenProfileThatAStandardParserReads)
{
  // The sections appear in the file in the order they are first written, so reordering the calls
  // below changes the file and breaks the comparison, even with the same values.
  m_params->SetSplitterOffsetLeftScale(55);
  m_params->SetLanguageType(1);
  m_params->SetGSTType(2);
  EXPECT_TRUE(m_params->SetABSCapacity(true));
  EXPECT_TRUE(m_params->SetSupperCap(2.5, 4.2));
  EXPECT_TRUE(m_params->SetCycleShowCount(0, 15));
  EXPECT_TRUE(m_params->SetExportPath(L"/home/测试/报表 & \"结果\"/"));
  EXPECT_TRUE(m_params->SetCycleLayerWidth({100, 80}));
  // Red is the low byte: 0x1E140A is red 0x0A, green 0x14 and blue 0x1E, stored as "RGB(10, 20,
  // 30)".
  EXPECT_TRUE(m_profile.WriteString(L"KetrinParameter\\Graph", L"PanelBk",
                                    NS_ZEQ::CXmlProfile::WriteColor(0x1E140A).c_str()));
  // Nothing is stored yet, so this writes the default group out as an explicit value.
  EXPECT_TRUE(m_params->SetCurveGroups(m_params->GetCurveGroups()));
  m_units.m_nUnitA = 1;
  // The scheme has not been loaded in this test, so Save writes the members as constructed apart
  // from UnitA. That is why UnitV is 0 in the file, while a load without keys gives 1.
  m_units.Save();
  // Has to come before the file is read, since the changes reach the disk only here.
  ASSERT_TRUE(m_profile.Close());

  const std::string path = PathOf("ketrin_param.r5.xml");
  const std::string actual = ReadFile(path);
  const std::string golden = ReadFile(kGoldenParameters);
  // Keeps the differing output outside the test folder, where it can be compared with the expected
  // file.
  if (actual != golden)
    WriteFile("/tmp/ketrin_param.r5.xml.actual", actual);
  EXPECT_EQ(actual, golden) << "written file differs from " << kGoldenParameters
                            << " (the file written is /tmp/ketrin_param.r5.xml.actual)";

  // Reading with an independent parser catches mistakes that the profile's own writer and reader
  // would share, such as wrong escaping of '&' and quotes.
  const std::string out = settingstest::PythonXml(
      path,
      "k=r.find('KetrinParameter')\n"
      "p(r.tag, [c.tag for c in k])\n"
      "p(k.find('ExportPath/ExportPath').get('value'))\n"
      "p(k.find('Graph/PanelBk').get('value'), k.find('UnitParams/UnitV').get('value'))");
  EXPECT_EQ(out, reinterpret_cast<const char*>(
                     u8"params ['SplitterOffsetLeftScale', 'LanguageParam', 'GST_TypeParam', "
                     u8"'CalcABS', 'Cycle', 'CycleShow', 'ExportPath', 'Width', 'Graph', "
                     u8"'UnitParams']\n"
                     u8"/home/测试/报表 & \"结果\"/\n"
                     u8"RGB(10, 20, 30) 0"));

  // The program reads it back.
  NS_ZEQ::CXmlProfile again;
  ASSERT_TRUE(again.Open(platform::Utf8ToWide(path)));
  CUnitScheme units(&again);
  CKetrinParameter params(&again, &units, PathOf("KETRIN_CUSTOMCFG.xml"));
  params.m_nVersion = 1;
  ASSERT_TRUE(params.LoadAllParameters());
  EXPECT_EQ(params.m_nSplitterOffsetLeftScale, 55);
  EXPECT_EQ(params.m_nLanguageType, 1);
  EXPECT_EQ(params.m_dSupperCapHigh, 4.2);
  EXPECT_EQ(params.GetExportPath(), L"/home/测试/报表 & \"结果\"/");
  EXPECT_EQ(params.GetPanelBk(), 0x1E140Au);
  EXPECT_EQ(units.m_nUnitA, 1);
}

}  // namespace
