/*
 * Turns a 32-bit column id into caption or unit text in the current language, from two constant
 * tables that are sorted by id and searched by bisection. Compile-time checks keep both tables in
 * strict order. Each public function first reads the language from the shared language manager and
 * stops with an empty text unless it is Chinese or English. Record-data captions and units try the
 * fixed table first and then the auxiliary channels, whose texts are computed, while the record
 * layer has its own table and no such second step.
 */
#include "language/column_names.h"

#include <algorithm>
#include <iterator>

#include "common/column_ids.h"
#include "language/multi_lang.h"

namespace {

struct ColumnText {
  // Search key, unique within a table. The same id may stand in both tables with different
  // captions, as 0x01400006 does.
  uint32_t id;
  const char* english;
  const char* chinese;
  // A single blank marks a known column without a unit. It is null throughout kRecordLayerColumns,
  // so a lookup in that table must not build a std::string from it.
  const char* unit;
};

// Record-data columns with a fixed caption, in ascending id order.
constexpr ColumnText kVarColumns[] = {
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

// Captions of the record layer's fixed columns, in ascending id order (no unit).
constexpr ColumnText kRecordLayerColumns[] = {
    {0x01400006, "Step ID", "工步号", nullptr},
    {0x01400007, "StepType", "工步类型", nullptr},
    {0x0140000A, "DataSerial", "数据序号", nullptr},
    {0x01500012, "FlowTimer", "运行时间", nullptr},
    {0x01700023, "Current", "电流", nullptr},
    {0x01700024, "Voltage", "电压", nullptr},
    {0x0F400001, "device", "设备编号", nullptr},
    {0x0F400002, "cycle_no", "循环号", nullptr},
    {0x0F400003, "record_no", "数据序号", nullptr},
    {0x0F400004, "step_no", "工步号", nullptr},
    {0x0F400005, "step_type", "工步类型", nullptr},
    {0x0F400006, "MD", "MD", nullptr},
    {0x0F400007, "ES", "ES", nullptr},
    {0x0F400008, "timestamp", "时间戳", nullptr},
    {0x0F400009, "timeSinceBeginningTest", "测试起始时间", nullptr},
    {0x0F40000A, "timeSinceBeginningStepTime", "工步起始时间", nullptr},
    {0x0F40000B, "timeDataPointWasTaken", "读取数据时间", nullptr},
    {0x0F40000C, "relative_time", "相对时间", nullptr},
    {0x0F40000D, "DOD", "DOD", nullptr},
    {0x0F40000E, "OCV", "OCV", nullptr},
    {0x0F40000F, "RSS", "RSS", nullptr},
    {0x0F400010, "Capacity", "容量", nullptr},
    {0x0F400011, "Energy", "能量", nullptr},
};

// Equal ids fail as well as descending ones, since a duplicate would leave one of the two rows
// unreachable by Find.
template <size_t N>
constexpr bool StrictlyAscending(const ColumnText (&rows)[N])
{
  // Starts at 1 because each row is compared with the one before it; a one-row table passes
  // without a comparison.
  for (size_t i = 1; i < N; ++i) {
    if (rows[i - 1].id >= rows[i].id)
      return false;
  }
  return true;
}
// A row inserted out of order stops the build here instead of making some captions vanish at run
// time.
static_assert(StrictlyAscending(kVarColumns), "binary search needs ascending ids");
static_assert(StrictlyAscending(kRecordLayerColumns), "binary search needs ascending ids");

// Returns the row with exactly this id, or null. The row lives in a constant table, so the pointer
// stays valid and is not to be freed.
template <size_t N>
const ColumnText* Find(const ColumnText (&rows)[N], uint32_t id)
{
  // Gives the first row whose id is not below the key: 0x0140000E, which has no row, lands on
  // 0x01400035.
  const ColumnText* it =
      std::lower_bound(std::begin(rows), std::end(rows), id,
                       [](const ColumnText& row, uint32_t key) { return row.id < key; });
  // The end test must come first, because an id above the last row, such as 0xFFFFFFFF, yields the
  // end iterator, which has no id to read. The id test then rejects a landing on the next higher
  // row.
  return (it != std::end(rows) && it->id == id) ? it : nullptr;
}

MultiLang::LangType CurrentLanguage()
{
  return MultiLang::MultiLangMng::Instance().GetCurLangType();
}

}  // namespace

// For example, 0x01700069 has no fixed row; it lies 33 above the first auxiliary id 0x01700048, at
// three ids per channel, so it is the voltage of channel 12 and gives "AuxVolt12" in English.
std::string VarIdToName(uint32_t id)
{
  std::string s;
  // Kept in a local so that the check below and the choice of caption agree even if the language
  // is switched meanwhile.
  const MultiLang::LangType lang = CurrentLanguage();
  if (lang != MultiLang::kLangCh && lang != MultiLang::kLangEn)
    return s;
  const bool english = lang == MultiLang::kLangEn;
  // Fixed rows and auxiliary ids do not overlap: the rows stop at 0x01700046 and resume at
  // 0x0170034B, around the triples from 0x01700048 to 0x01700347.
  if (const ColumnText* row = Find(kVarColumns, id)) {
    s = english ? row->english : row->chinese;
  } else if (const auto aux = AuxChannelOfColumnId(id)) {
    if (aux->slot == AuxSlot::kVoltage)
      s = english ? "AuxVolt" : "辅助电压";
    else
      s = english ? "AuxTemp" : "辅助温度";
    // Channel numbers count from 1 and are appended without padding.
    s += std::to_string(aux->channel);
  }
  return s;
}

std::string VarIdToUnit(uint32_t id)
{
  std::string s;
  const MultiLang::LangType lang = CurrentLanguage();
  // Units do not depend on the language, yet the same gate applies, so a column's caption and unit
  // are either both present or both empty.
  if (lang != MultiLang::kLangCh && lang != MultiLang::kLangEn)
    return s;
  if (const ColumnText* row = Find(kVarColumns, id)) {
    // Not null here, as each row of kVarColumns has a unit text.
    s = row->unit;
  } else if (const auto aux = AuxChannelOfColumnId(id)) {
    s = aux->slot == AuxSlot::kVoltage ? "V" : "℃";
  }
  return s;
}

std::string RecordColumnNames(uint32_t id)
{
  std::string s;
  const MultiLang::LangType lang = CurrentLanguage();
  if (lang != MultiLang::kLangCh && lang != MultiLang::kLangEn)
    return s;
  // There is no auxiliary step, so 0x01700048 gives an empty text here although VarIdToName names
  // it.
  if (const ColumnText* row = Find(kRecordLayerColumns, id))
    s = lang == MultiLang::kLangEn ? row->english : row->chinese;
  return s;
}
