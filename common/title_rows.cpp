// Rows of the three column-title catalogues: id, Chinese title, English title.
// Titles are exactly as the station shows them, misspellings included.
#include "common/title_rows.h"

namespace {

// Cycle layer: small ids 0 to 27, then the cycle-layer columns, ascending.
constinit const ColumnTitleRow kCycleTitleRows[] = {
    {0x00000000, L"循环序号", L"CycleID"},
    {0x00000001, L"充电容量", L"Cap_Chg"},
    {0x00000002, L"放电容量", L"Cap_DChg"},
    {0x00000003, L"充电比容量", L"RCap_Chg"},
    {0x00000004, L"放电比容量", L"RCap_DChg"},
    {0x00000005, L"充放电效率", L"Cycle_Efficiency"},
    {0x00000006, L"充电能量", L"Engy_Chg"},
    {0x00000007, L"放电能量", L"Engy_DChg"},
    {0x00000008, L"充电比能量", L"REngy_Chg"},
    {0x00000009, L"放电比能量", L"REngy_Dchg"},
    {0x0000000A, L"恒流充入比例", L"CC_Chg_Ratio"},
    {0x0000000B, L"恒流充入容量", L"CC_Chg_Cap"},
    {0x0000000C, L"平台容量", L"Platform_Cap"},
    {0x0000000D, L"平台比容量", L"Platform_RCap"},
    {0x0000000E, L"平台效率", L"Platfrom_Efficiency"},
    {0x0000000F, L"平台时间", L"Platform_Time"},
    {0x00000010, L"充电电容", L"Capacitance_Chg"},
    {0x00000011, L"放电电容", L"Capacitance_DChg"},
    {0x00000012, L"交流内阻", L"rd"},
    {0x00000013, L"中值电压", L"Mid_value Voltage"},
    {0x00000014, L"放电容量衰减率", L"Discharge Fading Ratio"},
    {0x00000015, L"充电时间", L"Charge Time"},
    {0x00000016, L"放电时间", L"Discharge Time"},
    {0x00000017, L"充电直流内阻", L"Charge IR"},
    {0x00000018, L"放电直流内阻", L"Discharge IR"},
    {0x00000019, L"终止温度", L"End Temp"},
    {0x0000001A, L"净放电容量", L"Net_Cap_DChg"},
    {0x0000001B, L"净放电能量", L"Net_Engy_DChg"},
    {0x0D400000, L"产品条码", L"Serial Num"},
    {0x0D400001, L"时间戳", L"Time Stamp"},
    {0x0D400002, L"设备编号", L"Device ID"},
    {0x0D400003, L"循环序号", L"Cycle ID"},
    {0x0D400004, L"恒流充电容量", L"CC Capacity"},
    {0x0D400005, L"恒压充电容量", L"CV Capacity"},
    {0x0D400006, L"恒流率", L"CF Rate"},
    {0x0D400007, L"总充电容量", L"TC Capacity"},
    {0x0D400008, L"总放电容量", L"TD Capacity"},
    {0x0D400009, L"效率", L"Effectiveness"},
    {0x0D400017, L"充电能量", L"C Energy"},
    {0x0D400018, L"放电能量", L"D Energy"},
    {0x0D400019, L"充电中值电压", L"CM Voltage"},
    {0x0D40001A, L"放电中值电压", L"DM Voltage"},
    {0x0D40001B, L"充电平均电压", L"CA Voltage"},
    {0x0D40001C, L"放电平均电压", L"DA Voltage"},
    {0x0D40001D, L"充电比容量", L"Charge CmpCap"},
    {0x0D40001E, L"放电比容量", L"DChg CmpCap"},
    {0x0D40001F, L"充电比能量", L"Chg CmpEng"},
    {0x0D400020, L"放电比能量", L"DChg CmpEng"},
    {0x0D400022, L"平台容量", L"PlatformCap"},
    {0x0D400023, L"平台比容量", L"PlatformCmpCap"},
    {0x0D400024, L"平台效率", L"PlatformEfficiency"},
    {0x0D400025, L"平台时间", L"PlatformTime"},
};

// Step layer: small ids 0 to 22.
constinit const ColumnTitleRow kStepBasicTitleRows[] = {
    {0x00000000, L"工步序号", L"Step ID"},
    {0x00000001, L"工步类型", L"Step Type"},
    {0x00000002, L"工步时间", L"Step Time"},
    {0x00000003, L"容量", L"Cap"},
    {0x00000004, L"比容量", L"CmpCap"},
    {0x00000005, L"能量", L"Energy"},
    {0x00000006, L"比能量", L"CmpEngergy"},
    {0x00000007, L"超级电容", L"Super Capacitace"},
    {0x00000008, L"起始电压", L"Start Vol"},
    {0x00000009, L"终止电压", L"End Vol"},
    {0x0000000A, L"起始温度", L"Start Temperature"},
    {0x0000000B, L"终止温度", L"End Temperature"},
    {0x0000000C, L"终止容量", L"End Cap"},
    {0x0000000D, L"充电中值电压", L"Charge Mid-Vol"},
    {0x0000000E, L"放电中值电压", L"Discharge Mid-Vol"},
    {0x0000000F, L"DCIR", L"DCIR"},
    {0x00000010, L"充电容量", L"ChgCap"},
    {0x00000011, L"放电容量", L"DChgCap"},
    {0x00000012, L"充电能量", L"ChgEng"},
    {0x00000013, L"放电能量", L"DChgEng"},
    {0x00000014, L"净放电容量", L"NetDChgCap"},
    {0x00000015, L"净放电能量", L"NetDChgEng"},
    {0x00000016, L"原始工步号", L"OriStepID"},
};

// Step layer: the step-layer columns, in catalogue order (not ascending).
constinit const ColumnTitleRow kStepLayerTitleRows[] = {
    {0x0E400000, L"循环 ID", L"Cycle ID"},
    {0x0E400001, L"工步 ID", L"Step ID"},
    {0x0E000002, L"工步类型", L"Step Type"},
    {0x0E400005, L"充电中值电压", L"ChargeMidVolt"},
    {0x0E400006, L"放电中值电压", L"DChargeMidVolt"},
    {0x0E400007, L"工步时间", L"StepTime"},
    {0x0E400008, L"容量", L"Capacity"},
    {0x0E400009, L"比容量", L"CmpCapacity"},
    {0x0E40000A, L"能量", L"Energy"},
    {0x0E40000B, L"比能量", L"CmpEnergy"},
    {0x0E40000C, L"超级电容", L"SupperCapacity"},
    {0x0E40000D, L"起始电压", L"StartVoltage"},
    {0x0E40000E, L"终止电压", L"EndVoltage"},
    {0x0E400012, L"起始温度", L"StartTemperature"},
    {0x0E400013, L"终止温度", L"EndTemperature"},
    {0x0E400015, L"DCIR", L"DCIR"},
    {0x0E400016, L"ACIR", L"ACIR"},
    {0x0E400017, L"充电容量", L"ChargeCapacity"},
    {0x0E400018, L"放电容量", L"DChargeCapacity"},
    {0x0E400019, L"充电能量", L"ChargeEnergy"},
    {0x0E40001A, L"放电能量", L"DChargeEnergy"},
    {0x0E40001B, L"净放电容量", L"DChgCapacity"},
    {0x0E40001C, L"净放电能量", L"DChgEnergy"},
    {0x0E40001D, L"原始工步号", L"OriStepID"},
    {0x0E400003, L"设定电压", L"SetVoltage"},
    {0x0E400004, L"设定电流", L"SetCurrent"},
    {0x0E40000F, L"最大电压", L"MaxVolt"},
    {0x0E400010, L"开始电流", L"StartCurrent"},
    {0x0E400011, L"结束电流", L"EndCurrent"},
    {0x0E40001E, L"容量保持率", L"CapRetentionRate"},
    {0x0E40001F, L"截止条件", L"EndStatus"},
};

// Record variables shared by the step and the record catalogue.
constinit const ColumnTitleRow kRecordVarTitleRows[] = {
    {0x01400000, L"逻辑通道号", L"Alias"},
    {0x01400001, L"单元号", L"UnitID"},
    {0x01400002, L"通道号", L"ChlID"},
    {0x01400003, L"通道类型", L"ChlType"},
    {0x01400004, L"辅助通道个数", L"AuxChlCnt"},
    {0x01400005, L"工步个数", L"StepCount"},
    {0x01400006, L"工步编号", L"StepID"},
    {0x01400007, L"工步类型", L"StepType"},
    {0x01400008, L"中位机通道状态", L"WorkStatus"},
    {0x01400009, L"启动记次", L"TestID"},
    {0x0140000A, L"DF序列号", L"DFDataSerial"},
    {0x0140000B, L"保护代码", L"ProtectCode"},
    {0x0140000C, L"告警代码", L"WarningCode"},
    {0x0140000D, L"脉冲计数", L"PulseCount"},
    {0x0150000E, L"断点信息", L"BreakPoint"},
    {0x01500010, L"工步时间", L"RunTimer"},
    {0x01500012, L"流程时间", L"FlowTimer"},
    {0x01500014, L"系统实时时间", L"RtcTimer"},
    {0x01700016, L"电压量程1", L"VoltRange1"},
    {0x01700017, L"电压量程2", L"VoltRange2"},
    {0x01700018, L"电压量程3", L"VoltRange3"},
    {0x01700019, L"电压量程4", L"VoltRange4"},
    {0x0170001A, L"电流量程1", L"CurrRange1"},
    {0x0170001B, L"电流量程2", L"CurrRange2"},
    {0x0170001C, L"电流量程3", L"CurrRange3"},
    {0x0170001D, L"电流量程4", L"CurrRange4"},
    {0x0170001E, L"电流控制参数", L"CondCurr"},
    {0x0170001F, L"电压控制参数", L"CondVolt"},
    {0x01700020, L"功率控制参数", L"CondPower"},
    {0x01700021, L"恒阻控制参数", L"CondRes"},
    {0x01700022, L"温度控制参数", L"CondTemp"},
    {0x01700023, L"电流", L"Current"},
    {0x01700024, L"电压", L"Voltage"},
    {0x01700025, L"充放电功率", L"Power"},
    {0x01700026, L"直流内阻", L"DCIR"},
    {0x01700027, L"交流内阻", L"ACIR"},
    {0x01700028, L"温度", L"Temperature"},
    {0x01700029, L"通道总电压", L"AuxVoltTotal"},
    {0x0170002A, L"标称容量", L"CapSpec"},
    {0x0170002B, L"提取充电容量", L"CapSpecCC"},
    {0x0170002C, L"提取放电容量", L"CapSpecDC"},
    {0x0170002D, L"上循环充电容量", L"CapLastCC"},
    {0x0170002E, L"上循环放电容量", L"CapLastDC"},
    {0x0170002F, L"当前工步累积容量", L"Capacitance"},
    {0x01700030, L"当前循环充电容量", L"CapCC"},
    {0x01700031, L"当前循环放电容量", L"CapDC"},
    {0x01700032, L"当前工步累积能量", L"Energy"},
    {0x01700033, L"当前循环充电能量", L"EnergyCC"},
    {0x01700034, L"当前循环放电能量", L"EnergyDC"},
    {0x01400035, L"循环总数", L"CycleCnt"},
    {0x01400036, L"循环识别编码", L"CycleGrade"},
    {0x01400037, L"循环工步嵌套堆栈层1", L"CycleStack1"},
    {0x01400038, L"循环工步嵌套堆栈层2", L"CycleStack2"},
    {0x01400039, L"循环工步嵌套堆栈层3", L"CycleStack3"},
    {0x0140003A, L"循环工步嵌套堆栈层4", L"CycleStack4"},
    {0x0150003B, L"平台点1时间", L"Plat 1 Time"},
    {0x0150003D, L"平台点2时间", L"Plat 2 Time"},
    {0x0150003F, L"平台点3时间", L"Plat 3 Time"},
    {0x01500041, L"放电结束时间", L"DischargeEndTime"},
    {0x01700043, L"平台点1容量", L"Plat 1 Capacity"},
    {0x01700044, L"平台点2容量", L"Plat 2 Capacity"},
    {0x01700045, L"平台点3容量", L"Plat 3 Capacity"},
    {0x01700046, L"放电结束容量", L"DischargeEndCapacity"},
    {0x01400047, L"辅助通道", L"AuxList"},
    {0x01400347, L"辅助电压最大值通道号", L"AuxVoltMaxIndex"},
    {0x01400348, L"辅助电压最小值通道号", L"AuxVoltMinIndex"},
    {0x01400349, L"辅助温度最大值通道号", L"AuxTempMaxIndex"},
    {0x0140034A, L"辅助温度最小值通道号", L"AuxTempMinIndex"},
    {0x0170034B, L"辅助电压最大值", L"AuxVoltMax"},
    {0x0170034C, L"辅助电压最小值", L"AuxVoltMin"},
    {0x0170034D, L"辅助温度最大值", L"AuxTempMax"},
    {0x0170034E, L"辅助温度最小值", L"AuxTempMin"},
    {0x01400357, L"ID超限", L"MaxID"},
};

// Record layer: small ids 0 to 13.
constinit const ColumnTitleRow kRecordBasicTitleRows[] = {
    {0x00000000, L"记录序号", L"Record ID"},
    {0x00000001, L"记录时间", L"Time"},
    {0x00000002, L"电压", L"Voltage"},
    {0x00000003, L"电流", L"Current"},
    {0x00000004, L"温度", L"Temperature"},
    {0x00000005, L"容量", L"Cap"},
    {0x00000006, L"比容量", L"CmpCap"},
    {0x00000007, L"能量", L"Energy"},
    {0x00000008, L"比能量", L"CmpEng"},
    {0x00000009, L"功率", L"Power"},
    {0x0000000A, L"DCIR", L"DCIR"},
    {0x0000000B, L"绝对时间", L"Realtime"},
    {0x0000000C, L"显示辅助电压", L"ShowAuxVolt"},
    {0x0000000D, L"显示辅助温度", L"ShowAuxTemp"},
};

// Record layer: the derived record-layer columns.
constinit const ColumnTitleRow kRecordLayerTitleRows[] = {
    {0x0F400000, L"数据序号", L"SerialNum"},
    {0x0F400001, L"设备ID", L"DeviceID"},
    {0x0F400002, L"循环ID", L"CycleID"},
    {0x0F400003, L"记录ID", L"RecordID"},
    {0x0F400004, L"工步ID", L"StepID"},
    {0x0F400005, L"工步类型", L"StepType"},
    {0x0F400006, L"工步MD", L"StepMD"},
    {0x0F400007, L"ES", L"ES"},
    {0x0F400008, L"时间戳", L"TimeStamp"},
    {0x0F400009, L"开始测试时间", L"TimeSinceBeginningTest"},
    {0x0F40000A, L"结束测试时间", L"TimeSinceBeginningStepTime"},
    {0x0F40000B, L"开始记录时间", L"TimeDataPointWasTaken"},
    {0x0F40000C, L"相对时间", L"RelativeTime"},
    {0x0F400010, L"容量", L"Capacity"},
    {0x0F400011, L"能量", L"Energy"},
};

}  // namespace

// The small ids 0 to 27 equal their row index, and the cycle-layer ids follow from index 28. These
// have two holes, 0x0D40000A to 0x0D400016 and 0x0D400021, so an index cannot be computed from an
// id: 0x0D400017 is row 38, not 28 + 23 = 51. A new row belongs at its ascending place, since the
// test CycleRowsAscend compares neighbours.
std::span<const ColumnTitleRow> CycleTitleRows()
{
  // The span takes its length from the array type, 52 here, so a row added to the table is
  // included without a change to this function. No row is copied, and the array has static
  // storage, so the span outlives the call.
  return kCycleTitleRows;
}
// The ids 0 to 22 equal their row index, which StepRowsInCatalogueOrder checks one by one. A small
// id has a meaning only within its layer: 2 is 工步时间 here, 放电容量 in the cycle rows and 电压 in the
// record rows. Joining the small groups of two layers in one catalogue would lose titles, because
// a repeated id keeps its first ones.
std::span<const ColumnTitleRow> StepBasicTitleRows()
{
  // The table is constinit, so it is filled before any dynamic initialisation runs. That lets a
  // global catalogue in another source file be built from this span, whatever the order in which
  // the source files are initialised.
  return kStepBasicTitleRows;
}
// The order is part of the result. After 0x0E40001D come 0x0E400003 and 0x0E400004, then
// 0x0E40000F to 0x0E400011, and last 0x0E40001E and 0x0E40001F. Sorting the table would leave
// lookup by id unchanged but reorder Rows(), where the test expects 0x0E400003 at 47, that is 23
// small ids plus index 24 in this group.
std::span<const ColumnTitleRow> StepLayerTitleRows()
{
  // The third row, 0x0E000002, lacks the 0x00400000 bit that the other 30 ids carry. The whole id
  // is the key, so 0x0E400002 matches no row, and neither does 0x0E400014, a number the table
  // leaves out.
  return kStepLayerTitleRows;
}
// Two catalogues take this one group, so a title changed here changes in both layers. The test
// RecordRowsShareTheRecordVariablesOfTheStepLayer compares the title addresses row by row, so
// giving one layer its own table with equal text could break it even though the display stays the
// same.
std::span<const ColumnTitleRow> RecordVarTitleRows()
{
  // The last three hex digits rise from row to row, but the whole ids do not: 0x01400035 follows
  // 0x01700034, because the second byte varies between 0x40, 0x50 and 0x70. A binary search by id
  // over this span would therefore miss rows. The numbers 0x048 to 0x346 have no row, so
  // 0x01700048 gets no title from here.
  return kRecordVarTitleRows;
}
// The ids 0 to 13 equal their row index and overlap the small step ids with other meanings: 13 is
// 显示辅助温度 here and 充电中值电压 there. A caller must therefore choose the catalogue by layer before it
// looks up a small id. Id 14 has a title in the cycle and step rows but none here.
std::span<const ColumnTitleRow> RecordBasicTitleRows()
{
  // A row holds an id and two pointers to string literals. Copying rows out of the span therefore
  // copies no text, and the copies stay valid for as long as the process runs.
  return kRecordBasicTitleRows;
}
// The numbers run from 0x00 to 0x0C and then jump to 0x10 and 0x11, so 0x0F400010 is index 13 of
// this group and row 14 + 13 = 27 of the record catalogue. Titles do not identify a column: StepID
// is the English title of both 0x0F400004 here and 0x01400006 among the record variables, so code
// must go by id.
std::span<const ColumnTitleRow> RecordLayerTitleRows()
{
  // In the record catalogue the record variables stand behind these rows, so a row added here
  // moves their start, which the test fixes at 29.
  return kRecordLayerTitleRows;
}
