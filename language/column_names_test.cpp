// Tests of the captions and units of record columns. Compiled with -fexec-charset=GBK: the Chinese
// literals and the units "mΩ" and "℃" are code page 936 bytes, as the functions return them.
#include "language/column_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "language/multi_lang.h"

namespace {

using MultiLang::LangType;
using MultiLang::MultiLangMng;

// Every test starts and ends with Chinese current.
class ColumnNamesTest : public ::testing::Test {
protected:
  // The language is held by a singleton that the functions under test read, so a test that ended
  // in English would change the outcome of the next one without this reset.
  void SetUp() override { SetLang(MultiLang::kLangCh); }
  // GoogleTest calls this after a failed assertion too, so tests outside this fixture also find
  // Chinese current.
  void TearDown() override { SetLang(MultiLang::kLangCh); }
  static void SetLang(LangType lang) { MultiLangMng::Instance().SetCurLangType(lang); }
};

// Expected texts of one column. The functions return std::string, so EXPECT_EQ compares these
// pointers by content, not by address.
struct VarRow {
  uint32_t id;
  const char* english;
  const char* chinese;
  // One text for both languages, since units are not translated.
  const char* unit;
};

// A second copy of the fixed record-data table, so that an accidental edit there fails here. A
// deliberate change of a caption has to be made in both places, and a column added only there is
// not covered by the loop below. The order of the rows does not matter here.
const VarRow kVarRows[] = {
    {0x01400000, "Alias", "别名", " "},
    {0x01400001, "UnitID", "单元号", " "},
    {0x01400002, "ChlID", "通道号", " "},
    {0x01400003, "ChlType", "通道类型", " "},
    {0x01400004, "AuxChlCnt", "辅助通道个数", " "},
    {0x01400005, "StepCnt", "工步个数", " "},
    {0x01400006, "StepID", "工步编号", " "},
    {0x01400007, "StepType", "工步类型", " "},
    {0x01400008, "WorkStatus", "通道状态", " "},
    {0x01400009, "TestID", "启动记次", " "},
    {0x0140000A, "DFDataSerial", "DF序列号", " "},
    {0x0140000B, "ProtectCode", "保护代码", " "},
    {0x0140000C, "WarningCode", "告警代码", " "},
    {0x0140000D, "PulseCnt", "脉冲计数", " "},
    {0x01400035, "CycleCnt", "循环总数", " "},
    {0x01400036, "CycleGrade", "循环识别编码", " "},
    {0x01400037, "CycleStack1", "循环工步嵌套堆栈层1", " "},
    {0x01400038, "CycleStack2", "循环工步嵌套堆栈层2", " "},
    {0x01400039, "CycleStack3", "循环工步嵌套堆栈层3", " "},
    {0x0140003A, "CycleStack4", "循环工步嵌套堆栈层4", " "},
    {0x01400347, "AuxVoltMaxIndex", "辅助电压最大值通道号", " "},
    {0x01400348, "AuxVoltMinIndex", "辅助电压最小值通道号", " "},
    {0x01400349, "AuxTempMaxIndex", "辅助温度最大值通道号", " "},
    {0x0140034A, "AuxTempMinIndex", "辅助温度最小值通道号", " "},
    {0x0150000E, "BreakPoint", "断点信息", " "},
    {0x01500010, "RunTimer", "工步时间", " "},
    {0x01500012, "FlowTimer", "流程时间", " "},
    {0x01500014, "RtcTimer", "系统实时时间", " "},
    {0x0150003B, "Plat 1 Time", "平台点1时间", "s:ns"},
    {0x0150003D, "Plat 2 Time", "平台点2时间", "s:ns"},
    {0x0150003F, "Plat 3 Time", "平台点3时间", "s:ns"},
    {0x01500041, "DischargeEndTime", "放电结束时间", "s:ns"},
    {0x01700016, "VoltRange1", "电压量程1", "V"},
    {0x01700017, "VoltRange2", "电压量程2", "V"},
    {0x01700018, "VoltRange3", "电压量程3", "V"},
    {0x01700019, "VoltRange4", "电压量程4", "V"},
    {0x0170001A, "CurrRange1", "电流量程1", "mA"},
    {0x0170001B, "CurrRange2", "电流量程2", "mA"},
    {0x0170001C, "CurrRange3", "电流量程3", "mA"},
    {0x0170001D, "CurrRange4", "电流量程4", "mA"},
    {0x0170001E, "CondCurr", "电流控制参数", "mA"},
    {0x0170001F, "CondVolt", "电压控制参数", "V"},
    {0x01700020, "CondPower", "功率控制参数", "mW"},
    {0x01700021, "CondRes", "恒阻控制参数", "mΩ"},
    {0x01700022, "CondTemp", "温度控制参数", "℃"},
    {0x01700023, "Current", "电流", "mA"},
    {0x01700024, "Voltage", "电压", "V"},
    {0x01700025, "Power", "充放电功率", "mW"},
    {0x01700026, "DCIR", "直流内阻", "mΩ"},
    {0x01700027, "ACIR", "交流内阻", "mΩ"},
    {0x01700028, "Temperature", "温度", "℃"},
    {0x01700029, "AuxVoltTotal", "通道总电压", "V"},
    {0x0170002A, "CapSpec", "标称容量", "mAh"},
    {0x0170002B, "CapSpecCC", "提取充电容量", "mAS"},
    {0x0170002C, "CapSpecDC", "提取放电容量", "mAS"},
    {0x0170002D, "CapLastCC", "上循环充电容量", "mAS"},
    {0x0170002E, "CapLastDC", "上循环放电容量", "mAS"},
    {0x0170002F, "Capacitance", "当前工步累积容量", "mAS"},
    {0x01700030, "CapCC", "当前循环充电容量", "mAS"},
    {0x01700031, "CapDC", "当前循环放电容量", "mAS"},
    {0x01700032, "Energy", "当前工步累积能量", "mWS"},
    {0x01700033, "EnergyCC", "当前循环充电能量", "mWS"},
    {0x01700034, "EnergyDC", "当前循环放电能量", "mWS"},
    {0x01700043, "Plat 1 Capacity", "平台点1容量", "mAS"},
    {0x01700044, "Plat 2 Capacity", "平台点2容量", "mAS"},
    {0x01700045, "Plat 3 Capacity", "平台点3容量", "mAS"},
    {0x01700046, "DischargeEndCapacity", "放电结束容量", "mAS"},
    {0x0170034B, "AuxVoltMax", "辅助电压最大值", "V"},
    {0x0170034C, "AuxVoltMin", "辅助电压最小值", "V"},
    {0x0170034D, "AuxTempMax", "辅助温度最大值", "℃"},
    {0x0170034E, "AuxTempMin", "辅助温度最小值", "℃"},
    {0x0170034F, "ASoc", "绝对剩余电量百分比", "%"},
    {0x01700350, "RSoc", "相对剩余电量百分比", "%"},
    {0x01700351, "RateStatic", "倍率电流", "C"},
    {0x01700352, "RateDynamic", "动态电流", "C"},
    {0x01700353, "Fading", "容量衰减率的百分比", "%"},
};

// Like VarRow but without a unit, as the record layer's columns have captions only.
struct CaptionRow {
  uint32_t id;
  const char* english;
  const char* chinese;
};

// Some ids repeat from kVarRows with other captions, such as 0x01500012, which is "运行时间" here and
// "流程时间" there, so the two lists cannot be merged.
const CaptionRow kRecordRows[] = {
    {0x01400006, "Step ID", "工步号"},
    {0x01400007, "StepType", "工步类型"},
    {0x0140000A, "DataSerial", "数据序号"},
    {0x01500012, "FlowTimer", "运行时间"},
    {0x01700023, "Current", "电流"},
    {0x01700024, "Voltage", "电压"},
    {0x0F400001, "device", "设备编号"},
    {0x0F400002, "cycle_no", "循环号"},
    {0x0F400003, "record_no", "数据序号"},
    {0x0F400004, "step_no", "工步号"},
    {0x0F400005, "step_type", "工步类型"},
    {0x0F400006, "MD", "MD"},
    {0x0F400007, "ES", "ES"},
    {0x0F400008, "timestamp", "时间戳"},
    {0x0F400009, "timeSinceBeginningTest", "测试起始时间"},
    {0x0F40000A, "timeSinceBeginningStepTime", "工步起始时间"},
    {0x0F40000B, "timeDataPointWasTaken", "读取数据时间"},
    {0x0F40000C, "relative_time", "相对时间"},
    {0x0F40000D, "DOD", "DOD"},
    {0x0F40000E, "OCV", "OCV"},
    {0x0F40000F, "RSS", "RSS"},
    {0x0F400010, "Capacity", "容量"},
    {0x0F400011, "Energy", "能量"},
};

TEST_F(ColumnNamesTest, FixedRecordColumnsInBothLanguages)
{
  for (const VarRow& r : kVarRows) {
    // Set again for each row, because the previous pass left English current.
    SetLang(MultiLang::kLangCh);
    // The id is printed in hex on failure so that it can be found in the table.
    EXPECT_EQ(VarIdToName(r.id), r.chinese) << std::hex << r.id;
    EXPECT_EQ(VarIdToUnit(r.id), r.unit) << std::hex << r.id;
    SetLang(MultiLang::kLangEn);
    EXPECT_EQ(VarIdToName(r.id), r.english) << std::hex << r.id;
    // Asked for again in English to show that the unit stays the same.
    EXPECT_EQ(VarIdToUnit(r.id), r.unit) << std::hex << r.id;
  }
}

// Shows that no caption is kept from an earlier call: the same id follows each switch at once, the
// one back to Chinese included.
TEST_F(ColumnNamesTest, SwitchingToEnglishRenamesTheCurrentColumn)
{
  EXPECT_EQ(VarIdToName(0x01700023), "电流");
  SetLang(MultiLang::kLangEn);
  EXPECT_EQ(VarIdToName(0x01700023), "Current");
  SetLang(MultiLang::kLangCh);
  EXPECT_EQ(VarIdToName(0x01700023), "电流");
}

// Mixes named languages with the raw values -1 and 6. The ids reach each source of text: a fixed
// row, an auxiliary channel and the record layer.
TEST_F(ColumnNamesTest, OtherLanguagesGiveEmptyTexts)
{
  for (LangType lang : {MultiLang::kLangFr, MultiLang::kLangJp, MultiLang::kLangKorean,
                        MultiLang::kLangRus, LangType{-1}, LangType{6}}) {
    SetLang(lang);
    EXPECT_EQ(VarIdToName(0x01700023), "") << lang;
    EXPECT_EQ(VarIdToUnit(0x01700023), "") << lang;
    // An auxiliary id, whose text is computed and not looked up, must pass the same language gate.
    EXPECT_EQ(VarIdToName(0x01700048), "") << lang;
    EXPECT_EQ(RecordColumnNames(0x0F400003), "") << lang;
  }
}

// Each channel takes three consecutive ids: voltage, temperature and one without a caption. The
// voltage id of channel n is 0x01700048 + 3 * (n - 1); 0x01700342 lies 762 above the start, and
// 762 / 3 + 1 = 255.
TEST_F(ColumnNamesTest, AuxiliaryTriplesNameVoltageAndTemperatureOnly)
{
  struct Case {
    uint32_t id;
    const char* english;
    const char* chinese;
    const char* unit;
  };
  // The cases sit mostly at the edges, in the first and last triple and just below the first,
  // where an off-by-one in the channel arithmetic would show.
  const Case cases[] = {
      {0x01700048, "AuxVolt1", "辅助电压1", "V"},
      {0x01700049, "AuxTemp1", "辅助温度1", "℃"},
      {0x0170004A, "", "", ""},  // third member of the triple
      {0x0170004B, "AuxVolt2", "辅助电压2", "V"},
      {0x0170004C, "AuxTemp2", "辅助温度2", "℃"},
      {0x01700048 + 3 * 11, "AuxVolt12", "辅助电压12", "V"},
      {0x01700049 + 3 * 11, "AuxTemp12", "辅助温度12", "℃"},
      {0x01700342, "AuxVolt255", "辅助电压255", "V"},
      {0x01700345, "AuxVolt256", "辅助电压256", "V"},
      {0x01700346, "AuxTemp256", "辅助温度256", "℃"},
      {0x01700347, "", "", ""},  // third member of the last triple
      {0x01700047, "", "", ""},  // just below the first triple
      // The same numbers under another kind or type code are not auxiliary columns.
      {0x01400048, "", "", ""},
      {0x01800049, "", "", ""},
      {0x02700048, "", "", ""},
  };
  for (const Case& c : cases) {
    SetLang(MultiLang::kLangEn);
    EXPECT_EQ(VarIdToName(c.id), c.english) << std::hex << c.id;
    EXPECT_EQ(VarIdToUnit(c.id), c.unit) << std::hex << c.id;
    SetLang(MultiLang::kLangCh);
    EXPECT_EQ(VarIdToName(c.id), c.chinese) << std::hex << c.id;
    EXPECT_EQ(VarIdToUnit(c.id), c.unit) << std::hex << c.id;
  }
}

// Walks all 256 triples, from 0x01700048 to 0x01700347, so an error in the middle of the range
// shows even if the selected cases above pass.
TEST_F(ColumnNamesTest, AuxiliaryNamesOfEveryChannel)
{
  SetLang(MultiLang::kLangEn);
  for (uint32_t n = 1; n <= 256; ++n) {
    // For n = 256 this is 0x01700048 + 765 = 0x01700345.
    const uint32_t volt = 0x01700048 + 3 * (n - 1);
    EXPECT_EQ(VarIdToName(volt), "AuxVolt" + std::to_string(n));
    EXPECT_EQ(VarIdToName(volt + 1), "AuxTemp" + std::to_string(n));
    // Must be empty and not the name of a neighbouring slot.
    EXPECT_EQ(VarIdToName(volt + 2), "");
  }
}

// Hex escapes are not converted to the execution character set, so they pin the actual bytes.
// Written as characters, expectation and result would change together if both sources were
// compiled with another character set.
TEST_F(ColumnNamesTest, UnitsKeepTheirCodePage936Bytes)
{
  EXPECT_EQ(VarIdToUnit(0x01700049), "\xA1\xE6");   // ℃
  EXPECT_EQ(VarIdToUnit(0x01700026), "m\xA6\xB8");  // mΩ
  EXPECT_EQ(VarIdToUnit(0x0170002A), "mAh");
  EXPECT_EQ(VarIdToUnit(0x0170002B), "mAS");
  // The blank means a known column without a unit, while the empty texts below mean an unknown id.
  EXPECT_EQ(VarIdToUnit(0x01500010), " ");
  // These ids take the three ways a search can miss: 0x0140000E falls in a gap between rows, 0
  // lies before the first row and 0xFFFFFFFF after the last.
  EXPECT_EQ(VarIdToUnit(0x0140000E), "");
  EXPECT_EQ(VarIdToUnit(0), "");
  EXPECT_EQ(VarIdToUnit(0xFFFFFFFF), "");
  EXPECT_EQ(VarIdToName(0x0140000E), "");
}

TEST_F(ColumnNamesTest, RecordLayerCaptions)
{
  for (const CaptionRow& r : kRecordRows) {
    SetLang(MultiLang::kLangCh);
    EXPECT_EQ(RecordColumnNames(r.id), r.chinese) << std::hex << r.id;
    SetLang(MultiLang::kLangEn);
    EXPECT_EQ(RecordColumnNames(r.id), r.english) << std::hex << r.id;
  }
  // Captions of record-data columns outside the grid's fixed set, and of unknown statistics.
  for (uint32_t id : {0x0F400000u, 0x0F400012u, 0x01700025u, 0x01700048u, 0u}) {
    // 0x0F400000 and 0x0F400012 lie just outside the statistics ids on either side. 0x01700025 has
    // a caption in VarIdToName, so an empty text here shows that the two tables are kept apart.
    SetLang(MultiLang::kLangCh);
    EXPECT_EQ(RecordColumnNames(id), "") << std::hex << id;
    SetLang(MultiLang::kLangEn);
    EXPECT_EQ(RecordColumnNames(id), "") << std::hex << id;
  }
}

}  // namespace
