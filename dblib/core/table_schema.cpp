// The schema as data: every table's columns in statement order, with the comments exactly as
// the schema lists them (code page 936 at run time), and the texts made from them.
#include "dblib/core/table_schema.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "logging/log_file.h"

namespace DovrelSchema {

namespace {

// Joins two column lists (tables that share runs of columns are written from the shared parts).
template <size_t A, size_t B>
constexpr std::array<ColumnDef, A + B> Join(const std::array<ColumnDef, A>& a,
                                            const std::array<ColumnDef, B>& b)
{
  // a fills the slots 0 to A - 1 and b follows from A on, so the order of the arguments is the
  // column order of the table. Joining the 7 columns of kUnitHead with the 14 of kUnitRangeColumns
  // puts unit_range_mask at index 7. The joined lists are built at compile time and can back the
  // spans in kTables.
  std::array<ColumnDef, A + B> out{};
  for (size_t i = 0; i < A; ++i)
    out[i] = a[i];
  for (size_t i = 0; i < B; ++i)
    out[A + i] = b[i];
  return out;
}

// Columns of each table, in statement order.
// vyk902_mid
constexpr ColumnDef kMidColumns[] = {
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"mid_dev_type", "smallint unsigned", "NOT NULL default '0'", "中位机设备类型"},
    {"mid_sub_type", "int unsigned", "NOT NULL default '0'", "中位机设备子类型"},
    {"mid_firm_ware_ver", "int unsigned", "NOT NULL default '0'", "中位机固件版本"},
    {"mid_hard_ware_ver", "int unsigned", "NOT NULL default '0'", "中位机硬件版本"},
    {"mid_sn", "char(16)", "default '0000000000000000'", "中位机序列号"},
    {"mid_dev_id", "tinyint unsigned", "NOT NULL default '0'", "中位机设备号"},
    {"mid_dev_name", "char(16)", "default '0000000000000000'", "中位机设备名称"},
    {"mid_dev_ip", "char(16)", "default '0.0.0.0'", "中位机IP地址"},
    {"mid_max_test_id", "int unsigned", "NOT NULL default '0'",
     "最大测试编号, 中位机联机时同步此测试编号, 0 为无效值"},
    {"mid_status", "smallint unsigned", "NOT NULL default '0'",
     "中位机是否为历史设备, 0 表示当前设备, 非 0 表示历史设备"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_unit
// The range mask and the thirteen ranges of a unit (also in the auxiliary-channel map).
constexpr auto kUnitRangeColumns = std::to_array<ColumnDef>({
    {"unit_range_mask", "smallint", "NOT NULL default '0'", "单元量程掩码"},
    {"unit_range_volt0", "float", "NOT NULL default '0'", "单元电压量程1"},
    {"unit_range_volt1", "float", "NOT NULL default '0'", "单元电压量程2"},
    {"unit_range_volt2", "float", "NOT NULL default '0'", "单元电压量程3"},
    {"unit_range_volt3", "float", "NOT NULL default '0'", "单元电压量程4"},
    {"unit_range_ccurr0", "float", "NOT NULL default '0'", "单元充电电流量程1"},
    {"unit_range_ccurr1", "float", "NOT NULL default '0'", "单元充电电流量程2"},
    {"unit_range_ccurr2", "float", "NOT NULL default '0'", "单元充电电流量程3"},
    {"unit_range_ccurr3", "float", "NOT NULL default '0'", "单元充电电流量程4"},
    {"unit_range_dcurr0", "float", "NOT NULL default '0'", "单元放电电流量程1"},
    {"unit_range_dcurr1", "float", "NOT NULL default '0'", "单元放电电流量程2"},
    {"unit_range_dcurr2", "float", "NOT NULL default '0'", "单元放电电流量程3"},
    {"unit_range_dcurr3", "float", "NOT NULL default '0'", "单元放电电流量程4"},
    {"unit_range_temp", "float", "NOT NULL default '0'", "单元温度量程"},
});
// The unit table is written in three runs because its middle one is shared with kChlMapColumns. A
// column added here reaches the unit table alone, while one added to kUnitRangeColumns changes
// both tables.
constexpr auto kUnitHead = std::to_array<ColumnDef>({
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"unit_type", "smallint unsigned", "NOT NULL default '0'", "单元系列"},
    {"unit_sub_type", "int unsigned", "NOT NULL default '0'", "单元类型"},
    {"unit_firm_ware_ver", "int unsigned", "NOT NULL default '0'", "单元固件版本"},
    {"unit_hard_ware_ver", "int unsigned", "NOT NULL default '0'", "单元硬件版本"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "单元号"},
    {"unit_chl_mask", "int unsigned", "NOT NULL default '0'", "通道掩码"},
});
// These columns follow the ranges. unit_workstatus holds the state and unit_status tells a current
// device (0) from a history one (not 0), so the two must not be mixed up in spite of their close
// names.
constexpr auto kUnitTail = std::to_array<ColumnDef>({
    {"unit_workstatus", "int unsigned", "NOT NULL default '0'", "单元状态"},
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"unit_status", "smallint unsigned", "NOT NULL default '0'",
     "单元是否为历史设备, 0 表示当前设备, 非 0 表示历史设备"},
    {"update_time", "datetime", "", "更新时间"},
});
// 7 + 14 + 4 gives 25 columns. Join takes two lists, so three runs need two calls. The inner
// result is a temporary, but its definitions are copied into this array, which has static storage.
constexpr auto kUnitColumns = Join(Join(kUnitHead, kUnitRangeColumns), kUnitTail);

// vyk902_chl
constexpr ColumnDef kChlColumns[] = {
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "单元号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "物理通道号"},
    {"mid_type", "tinyint unsigned", "NOT NULL default '0'", "中位机类型"},
    {"chl_type", "tinyint unsigned", "NOT NULL default '0'", "通道类型, 参见 EnumChlType"},
    {"chl_idrow", "tinyint unsigned", "NOT NULL default '0'", "通道行号"},
    {"chl_idcol", "tinyint unsigned", "NOT NULL default '0'", "通道列号"},
    {"chl_idauxchlindex", "smallint unsigned", "NOT NULL default '0'", "辅助通道序号"},
    {"chl_workstatus", "int unsigned", "NOT NULL default '0'", "通道状态"},
    {"test_id_dftrans", "int unsigned", "NOT NULL default '0'", "正在传输的测试数据的测试编号"},
    {"test_datasn_dftrans", "int unsigned", "NOT NULL default '0'",
     "正在传输的测试数据的最大数据序号, 从 1 开始"},
    {"chl_status", "smallint unsigned", "NOT NULL default '0'",
     "单元是否为历史设备, 0 表示当前设备, 非 0 表示历史设备"},
    {"update_time", "datetime", "", "更新时间"},
    {"chl_ngcounts", "int unsigned", "NOT NULL default '0'", "通道连续NG次数"},
    {"chl_usecounts", "int unsigned", "NOT NULL default '0'", "老化板使用次数"},
};

// vyk902_dev_upgrade
constexpr ColumnDef kDevUpgradeColumns[] = {
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"mid_dev_type", "smallint unsigned", "NOT NULL default '0'", "中位机设备类型"},
    {"mid_sub_type", "int unsigned", "NOT NULL default '0'", "中位机设备子类型"},
    {"mid_firm_ware_ver", "int unsigned", "NOT NULL default '0'", "中位机固件版本"},
    {"mid_hard_ware_ver", "int unsigned", "NOT NULL default '0'", "中位机硬件版本"},
    {"mid_sn", "char(16)", "default '0000000000000000'", "中位机序列号"},
    {"mid_dev_name", "char(16)", "default '0000000000000000'", "中位机设备名称"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"unit_type", "smallint unsigned", "NOT NULL default '0'", "单元系列"},
    {"unit_sub_type", "int unsigned", "NOT NULL default '0'", "单元类型"},
    {"unit_firm_ware_ver", "int unsigned", "NOT NULL default '0'", "单元固件版本"},
    {"unit_hard_ware_ver", "int unsigned", "NOT NULL default '0'", "单元硬件版本"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "单元号"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_custom_dev
constexpr ColumnDef kCustomDevColumns[] = {
    {"dev_id", "int unsigned", "NOT NULL default '0'", "设备号"},
    {"custom_name", "char(16)", "default '0000000000000000'", "自定义名"},
    {"user_name", "char(16)", "default '0000000000000000'", "用户名"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_dev_cali
constexpr ColumnDef kDevCaliColumns[] = {
    {"dev_id", "tinyint unsigned", "NOT NULL default '0'", "设备号"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "单元号"},
    {"chl_idrow", "tinyint unsigned", "NOT NULL default '0'", "通道行号"},
    {"chl_idcol", "tinyint unsigned", "NOT NULL default '0'", "通道列号"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "物理通道号"},
    {"cali_atime", "bigint unsigned", "NOT NULL default '0'", "绝对时间"},
    {"cali_mode", "tinyint unsigned", "NOT NULL default '0'", "校准模式"},
    {"cali_data", "Blob", "default NULL", "cali数据块, Blob 的最大长度为 65k, MediumBlob 最大 16M"},
    {"cali_datalen", "int unsigned", "NOT NULL default '0'", "校准数据长度"},
    {"cc_range1_time", "bigint unsigned", "NOT NULL default '0'", "ccrange1 绝对时间"},
    {"cc_range2_time", "bigint unsigned", "NOT NULL default '0'", "ccrange2 绝对时间"},
    {"cc_range3_time", "bigint unsigned", "NOT NULL default '0'", "ccrange3 绝对时间"},
    {"cc_range4_time", "bigint unsigned", "NOT NULL default '0'", "ccrange4 绝对时间"},
    {"dc_range1_time", "bigint unsigned", "NOT NULL default '0'", "dcrange1 绝对时间"},
    {"dc_range2_time", "bigint unsigned", "NOT NULL default '0'", "dcrange2 绝对时间"},
    {"dc_range3_time", "bigint unsigned", "NOT NULL default '0'", "dcrange3 绝对时间"},
    {"dc_range4_time", "bigint unsigned", "NOT NULL default '0'", "dcrange4 绝对时间"},
    {"cv_range1_time", "bigint unsigned", "NOT NULL default '0'", "cvrange1 绝对时间"},
    {"cv_range2_time", "bigint unsigned", "NOT NULL default '0'", "cvrange2 绝对时间"},
    {"cv_range3_time", "bigint unsigned", "NOT NULL default '0'", "cvrange3 绝对时间"},
    {"cv_range4_time", "bigint unsigned", "NOT NULL default '0'", "cvrange4 绝对时间"},
    {"dv_range1_time", "bigint unsigned", "NOT NULL default '0'", "dvrange1 绝对时间"},
    {"dv_range2_time", "bigint unsigned", "NOT NULL default '0'", "dvrange2 绝对时间"},
    {"dv_range3_time", "bigint unsigned", "NOT NULL default '0'", "dvrange3 绝对时间"},
    {"dv_range4_time", "bigint unsigned", "NOT NULL default '0'", "dvrange4 绝对时间"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_chl_map
constexpr auto kChlMapHead = std::to_array<ColumnDef>({
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "单元号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "物理通道号"},
    {"aux_mid_nuid", "int unsigned", "NOT NULL default '0'", "辅助中位机 NUID"},
    {"aux_unit_nuid", "int unsigned", "NOT NULL default '0'", "辅助单元 NUID"},
    {"aux_unit_id", "tinyint unsigned", "NOT NULL default '0'", "单元号"},
    {"aux_chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "物理通道号"},
    {"aux_chl_type", "tinyint unsigned", "NOT NULL default '0'", "通道类型, 参见 EnumChlType"},
    {"chl_idauxchlindex", "smallint unsigned", "NOT NULL default '0'", "辅助通道序号"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
});
// A run of one column, kept as an array so that Join can append it. Here unit_status is an int
// unsigned, while the unit table has a smallint unsigned of the same name, so FindColumnLimit
// gives 4294967295 as the upper limit for this table and 65535 for that one.
constexpr auto kChlMapTail = std::to_array<ColumnDef>({
    {"unit_status", "int unsigned", "NOT NULL default '0'", "单元状态"},
});
// 11 + 14 + 1 gives 26 columns, with the shared ranges starting at index 11.
constexpr auto kChlMapColumns = Join(Join(kChlMapHead, kUnitRangeColumns), kChlMapTail);

// vyk902_chl_move
constexpr ColumnDef kChlMoveColumns[] = {
    {"src_mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"src_unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"src_unit_id", "tinyint unsigned", "NOT NULL default '0'", "子设备号"},
    {"src_chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "物理通道号"},
    {"src_test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
    {"src_test_datasn", "int unsigned", "NOT NULL default '0'", "数据序号"},
    {"src_bgn_time", "bigint unsigned", "NOT NULL default '0'",
     "测试开始时间, 微秒, 同于测试表中 bgn_time,         用于测试信息的查询, "
     "以及根据此字段计算测试数据位于哪张张表中"},
    {"src_end_time", "bigint unsigned", "NOT NULL default '0'", "测试结束时间, 微秒"},
    {"desc_mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"desc_unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"desc_unit_id", "tinyint unsigned", "NOT NULL default '0'", "子设备号"},
    {"desc_chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "物理通道号"},
    {"desc_test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
    {"desc_bgn_time", "bigint unsigned", "NOT NULL default '0'",
     "测试开始时间, 微秒, 同于测试表中 bgn_time,         用于测试信息的查询, "
     "以及根据此字段计算测试数据位于哪张张表中"},
    {"desc_end_time", "bigint unsigned", "NOT NULL default '0'", "测试结束时间, 微秒"},
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "启动测试中位机 NUID"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "启动测试单元 NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "启动子设备号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "启动物理通道号"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "启动测试编号"},
    {"bgn_time", "bigint unsigned", "NOT NULL default '0'",
     "测试开始时间, 微秒, 同于测试表中 bgn_time,         用于测试信息的查询, "
     "以及根据此字段计算测试数据位于哪张张表中"},
    {"end_time", "bigint unsigned", "NOT NULL default '0'", "测试结束时间, 微秒"},
    {"remote_srv", "tinyint unsigned", "NOT NULL default '0'", "不同服务间迁移"},
};

// vyk902_unit_testid
constexpr ColumnDef kUnitTestidColumns[] = {
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"test_id", "bigint unsigned", "NOT NULL default '0'", "以生成最大测试 ID"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_chl_status_memory
constexpr ColumnDef kChlStatusMemoryColumns[] = {
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "单元号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "物理通道号"},
    {"mid_type", "tinyint unsigned", "NOT NULL default '0'", "中位机类型"},
    {"chl_type", "tinyint unsigned", "NOT NULL default '0'", "通道类型, 参见 EnumChlType"},
    {"chl_idrow", "tinyint unsigned", "NOT NULL default '0'", "通道行号"},
    {"chl_idcol", "tinyint unsigned", "NOT NULL default '0'", "通道列号"},
    {"chl_idauxchlindex", "smallint unsigned", "NOT NULL default '0'", "辅助通道序号"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
    {"step_id", "smallint unsigned", "NOT NULL default '0'", "step_id"},
    {"step_type", "tinyint unsigned", "NOT NULL default '0'", "step_type"},
    {"work_status", "int unsigned", "NOT NULL default '0'", "通道状态"},
    {"step_time", "int unsigned", "NOT NULL default '0'", "当前工步时间"},
    {"voltage", "float", "NOT NULL default '0'", "电压"},
    {"current", "float", "NOT NULL default '0'", "电流"},
    {"capacitance", "float", "NOT NULL default '0'", "容量"},
    {"energy", "float", "NOT NULL default '0'", "能量"},
    {"prtcode", "int unsigned", "NOT NULL default '0'", "prtCode"},
    {"warningcode", "int unsigned", "NOT NULL default '0'", "warningCode"},
    {"ureserved0", "int unsigned", "NOT NULL default '0'", "ureserved0"},
    {"ureserved1", "int unsigned", "NOT NULL default '0'", "ureserved1"},
    {"ureserved2", "int unsigned", "NOT NULL default '0'", "ureserved2"},
    {"ureserved3", "int unsigned", "NOT NULL default '0'", "ureserved3"},
    {"ureserved4", "int unsigned", "NOT NULL default '0'", "ureserved4"},
    {"freserved0", "float", "NOT NULL default '0'", "freserved0"},
    {"freserved1", "float", "NOT NULL default '0'", "freserved1"},
    {"freserved2", "float", "NOT NULL default '0'", "freserved2"},
    {"freserved3", "float", "NOT NULL default '0'", "freserved3"},
    {"freserved4", "float", "NOT NULL default '0'", "freserved4"},
    {"update_time", "datetime", "", "本条记录更新时间"},
};

// vyk902_chl_last_data_df
constexpr ColumnDef kChlLastDataDfColumns[] = {
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"mid_type", "tinyint unsigned", "NOT NULL default '0'", "中位机类型"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "单元号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "物理通道号"},
    {"chl_idauxchlindex", "smallint unsigned", "NOT NULL default '0'", "辅助通道序号"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
    {"test_time", "bigint unsigned", "NOT NULL default '0'", "当前工步运行时间, 微秒"},
    {"test_datasn", "int unsigned", "NOT NULL default '0'", "数据序号"},
    {"test_len", "int unsigned", "NOT NULL default '0'", "数据长度"},
    {"test_data", "blob", "default NULL", "测试数据"},
    {"data_type", "smallint unsigned", "NOT NULL default '0'", "df 数据类型"},
    {"update_time", "datetime", "", "本条记录更新时间"},
};

// vyk902_testinfo_h
constexpr auto kTestInfoHead = std::to_array<ColumnDef>({
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "子设备号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "通道号"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
    {"test_datasn", "int unsigned", "NOT NULL default '0'", "测试数据序号"},
    {"end_time", "bigint unsigned", "NOT NULL default '0'", "测试结束时间, 微秒"},
    {"startfirstStepID", "smallint unsigned", "NOT NULL default '0'", "开始的工步编号"},
    {"creator", "varchar(128)", "default NULL", "创建者"},
    {"batch", "varchar(128)", "default NULL", "批次"},
    {"battery_model", "varchar(128)", "default NULL", "电池型号"},
    {"description", "varchar(128)", "default NULL", "备注"},
    {"filename", "varchar(128)", "default NULL", "工步文件名"},
    {"stepname", "varchar(128)", "default NULL", "工步名称"},
    {"bgn_time", "bigint unsigned", "NOT NULL default '0'",
     "测试开始时间, 微秒, 同于测试表中 bgn_time,         用于测试信息的查询, "
     "以及根据此字段计算测试数据位于哪张张表中"},
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"mid_type", "tinyint unsigned", "NOT NULL default '0'", "中位机类型"},
    {"mid_dev_id", "int unsigned", "NOT NULL default '0'", "设备ID"},
    {"chl_idrow", "tinyint unsigned", "NOT NULL default '0'", "通道行号"},
    {"chl_idcol", "tinyint unsigned", "NOT NULL default '0'", "通道列号"},
    {"step_excutedata", "MediumBlob", "default NULL",
     "工步执行数据, 二进制数据, Blob 最大长度 65K, MediumBlob 最大长度 16M"},
    {"image_data", "MediumBlob", "default NULL",
     "镜像执行文件, 二进制数据, Blob 最大长度 65K, MediumBlob 最大长度 16M"},
    {"reset_step", "smallint unsigned", "NOT NULL default '0'", "工步信息重置计数"},
    {"split_count", "int unsigned", "NOT NULL default '0'",
     "分表序号, 用来保存当前通道测试数据放到第几个分表中"},
    {"data_type", "smallint unsigned", "NOT NULL default '0'",
     "数据类型, 0 表示测试信息, 1 表示分表数据"},
});
// The columns after data_type, kept apart from the head so that kTestinfoHBackupdateColumns can
// put its two flags between the runs. A change here reaches both of those tables;
// kTestinfoHMemoryColumns is a list of its own and has to be changed by hand.
constexpr auto kTestInfoTail = std::to_array<ColumnDef>({
    {"update_time", "datetime", "", "本条记录更新时间"},
    {"syntestidstatus", "tinyint unsigned", "NOT NULL default '0'", "测试ID同步状态"},
    {"uploadserver", "tinyint unsigned", "NOT NULL default '0'", "上传服务器, 0 不上传 1 上传"},
    {"reserved1_data", "tinyblob", "default NULL",
     "预留文件1, 二进制数据,tinyblob 最大长度 255, Blob 最大长度 65K, MediumBlob 最大长度 16M"},
    {"reserved2_data", "tinyblob", "default NULL",
     "预留文件2, 二进制数据,tinyblob 最大长度 255, Blob 最大长度 65K, MediumBlob 最大长度 16M"},
    {"reserved3_data", "tinyblob", "default NULL",
     "预留文件3, 二进制数据,tinyblob 最大长度 255, Blob 最大长度 65K, MediumBlob 最大长度 16M"},
    {"reserved4_data", "tinyblob", "default NULL",
     "预留文件4, 二进制数据,tinyblob 最大长度 255, Blob 最大长度 65K, MediumBlob 最大长度 16M"},
    {"reserved5_data", "tinyblob", "default NULL",
     "预留文件5, 二进制数据,tinyblob 最大长度 255, Blob 最大长度 65K, MediumBlob 最大长度 16M"},
    {"test_result", "tinyint unsigned", "NOT NULL default '0'", "测试结果 0 default 1 pass 2 ng"},
    {"ng_code", "int unsigned", "NOT NULL default '0'", "ng码值"},
});
// 24 + 10 gives 34 columns.
constexpr auto kTestinfoHColumns = Join(kTestInfoHead, kTestInfoTail);

// vyk902_testinfo_h_memory
constexpr ColumnDef kTestinfoHMemoryColumns[] = {
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "子设备号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "通道号"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
    {"test_datasn", "int unsigned", "NOT NULL default '0'", "测试数据序号"},
    {"end_time", "bigint unsigned", "NOT NULL default '0'", "测试结束时间, 微秒"},
    {"bgn_time", "bigint unsigned", "NOT NULL default '0'",
     "测试开始时间, 微秒, 同于测试表中 bgn_time"},
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"mid_type", "tinyint unsigned", "NOT NULL default '0'", "中位机类型"},
    {"mid_dev_id", "int unsigned", "NOT NULL default '0'", "设备ID"},
    {"chl_idrow", "tinyint unsigned", "NOT NULL default '0'", "通道行号"},
    {"chl_idcol", "tinyint unsigned", "NOT NULL default '0'", "通道列号"},
    {"split_count", "int unsigned", "NOT NULL default '0'",
     "分表序号, 用来保存当前通道测试数据放到第几个分表中"},
    {"data_type", "smallint unsigned", "NOT NULL default '0'",
     "数据类型, 0 表示测试信息, 1 表示分表数据"},
    {"update_time", "datetime", "", "本条记录更新时间"},
    {"syntestidstatus", "tinyint unsigned", "NOT NULL default '0'", "测试ID同步状态"},
};

// vyk902_testinfo_h_backupdate
// The test table's columns with the two update flags after data_type.
constexpr auto kBackUpdateFlags = std::to_array<ColumnDef>({
    {"bgn_update_flag", "tinyint unsigned", "NOT NULL default '0'",
     "Testinfo开始更新标志, 1 已经开始更新, 0 表示未开始更新"},
    {"end_update_flag", "tinyint unsigned", "NOT NULL default '0'",
     "Testinfo表完成更新标志, 1 已经完成更新, 0 表示未完成更新"},
});
// 24 + 2 + 10 gives 36 columns. The flags take the indexes 24 and 25, so update_time and what
// follows it stand two places later than in kTestinfoHColumns. Statements that copy rows between
// the two tables have to name their columns instead of relying on position.
constexpr auto kTestinfoHBackupdateColumns =
    Join(Join(kTestInfoHead, kBackUpdateFlags), kTestInfoTail);

// vyk902_barcode_h
constexpr ColumnDef kBarcodeHColumns[] = {
    {"mid_type", "tinyint unsigned", "NOT NULL default '0'", "中位机类型"},
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "子设备号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "通道号"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
    {"barcode_index", "int unsigned", "NOT NULL default '0'", "barcode_index"},
    {"barcode", "varchar(64)", "default ''", "电池条码"},
    {"barcode_pallet", "varchar(64)", "default ''", "电池条码"},
    {"barcode_inputtime", "bigint unsigned", "NOT NULL default '0'",
     "条码录入时间, 微秒, 冗余字段, 同于测试表中 bgn_time,         用于测试信息的查询, "
     "以及根据此字段计算测试数据位于哪张张表中"},
    {"bgn_time", "bigint unsigned", "NOT NULL default '0'",
     "测试开始时间, 微秒, 冗余字段, 同于测试表中 bgn_time,         用于测试信息的查询, "
     "以及根据此字段计算测试数据位于哪张张表中"},
    {"update_time", "datetime", "", "本记录更新时间"},
};

// vyk902_backup_testinfo
constexpr ColumnDef kBackupTestinfoColumns[] = {
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "启动物理通道号"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "启动测试编号"},
    {"test_datasn_backup", "int unsigned", "NOT NULL default '0'", "以保存的数据序号"},
    {"test_datasn", "int unsigned", "NOT NULL default '0'", "数据库以有最大数据序号"},
    {"bgn_time", "bigint unsigned", "NOT NULL default '0'",
     "测试开始时间, 微秒, 同于测试表中 bgn_time,         用于测试信息的查询, "
     "以及根据此字段计算测试数据位于哪张张表中"},
    {"end_time", "bigint unsigned", "NOT NULL default '0'", "测试结束时间, 微秒"},
    {"test_status", "tinyint unsigned", "NOT NULL default '0'", "测试完成状态或备份状态"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_back_mid_testinfo_h
constexpr ColumnDef kBackMidTestinfoHColumns[] = {
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"mid_type", "tinyint unsigned", "NOT NULL default '0'", "中位机类型"},
    {"mid_dev_id", "int unsigned", "NOT NULL default '0'", "设备ID"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "子设备号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "通道号"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
    {"test_datasn", "int unsigned", "NOT NULL default '0'", "测试数据序号"},
    {"end_time", "bigint unsigned", "NOT NULL default '0'", "测试结束时间, 微秒"},
    {"startfirstStepID", "smallint unsigned", "NOT NULL default '0'", "开始的工步编号"},
    {"creator", "varchar(128)", "default NULL", "创建者"},
    {"batch", "varchar(128)", "default NULL", "批次"},
    {"battery_model", "varchar(128)", "default NULL", "电池型号"},
    {"description", "varchar(128)", "default NULL", "备注"},
    {"filename", "varchar(128)", "default NULL", "工步文件名"},
    {"stepname", "varchar(128)", "default NULL", "工步名称"},
    {"barcode", "varchar(128)", "default NULL", "主条码"},
    {"barcode_pallet", "varchar(128)", "default NULL", "托盘条码"},
    {"bgn_time", "bigint unsigned", "NOT NULL default '0'",
     "测试开始时间, 微秒, 同于测试表中 bgn_time,         用于测试信息的查询, "
     "以及根据此字段计算测试数据位于哪张张表中"},
    {"step_excutedata", "MediumBlob", "default NULL",
     "工步数据, 二进制数据, Blob 最大长度 65K, MediumBlob 最大长度 16M"},
    {"reset_step", "smallint unsigned", "NOT NULL default '0'", "工步信息重置计数"},
    {"update_time", "datetime", "", "本条记录更新时间"},
};

// vyk902_data_df_blob
constexpr ColumnDef kDataDfBlobColumns[] = {
    {"chltest_uid", "int unsigned", "NOT NULL default '0'", "通道测试测试编号组成"},
    {"test_datasn_min", "int unsigned", "NOT NULL default '0'", "最小数据序号"},
    {"test_datasn_max", "int unsigned", "NOT NULL default '0'",
     "最大数据序号, 此数据块中理论记录条数为 test_datasn_max - test_datasn_min + 1"},
    {"test_len", "int unsigned", "NOT NULL default '0'", "一条记录的数据长度"},
    {"test_record_count", "int unsigned", "NOT NULL default '0'",
     "此数据块中实际记录条数, 小于或等于 test_datasn_max - test_datasn_min + 1"},
    {"test_data", "MediumBlob", "", "测试数据块, Blob 的最大长度为 65k, MediumBlob 最大 16M"},
    {"insert_time", "bigint unsigned", "NOT NULL default '0'", "更新至数据库的当前时间,微秒"},
};

// vyk902_data_comprehensive
constexpr ColumnDef kDataComprehensiveColumns[] = {
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"chltest_uid", "int unsigned", "NOT NULL default '0'", "测试编号组成"},
    {"test_datasn", "int unsigned", "NOT NULL default '0'", "数据序号"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"test_len", "int unsigned", "NOT NULL default '0'", "数据长度"},
    {"test_data", "blob", "default NULL", "测试数据"},
    {"step_id", "smallint(5) unsigned", "NOT NULL DEFAULT 0", nullptr},
    {"step_type", "tinyint(3) unsigned", "NOT NULL DEFAULT 0", nullptr},
    {"work_status", "int(10) unsigned", "NOT NULL DEFAULT 0", nullptr},
    {"test_time", "bigint(20) unsigned", "NOT NULL DEFAULT 0", nullptr},
    {"test_atime", "bigint(20) unsigned", "NOT NULL DEFAULT 0", nullptr},
    {"data_type", "smallint unsigned", "NOT NULL default '0'", "df 数据类型"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_df_record_update
constexpr ColumnDef kDfRecordUpdateColumns[] = {
    {"df_table_name", "varchar(32)", "default ''", "df 数据表名称"},
    {"record_count", "bigint unsigned", "NOT NULL default '0'", "df 数据记录条数"},
};

// vyk902_vyk_log_h
constexpr ColumnDef kVykLogHColumns[] = {
    {"prikey", "int unsigned", "auto_increment", "自增主键"},
    {"mid_dev_id", "int unsigned", "NOT NULL default '0'", "设备ID"},
    {"log_type", "tinyint unsigned", "NOT NULL default '0'", "日志类型, 参见 EnumDFDataType"},
    {"mid_type", "tinyint unsigned", "NOT NULL default '0'", "中位机类型"},
    {"mid_nuid", "int unsigned", "NOT NULL default '0'", "中位机 NUID"},
    {"unit_nuid", "int unsigned", "NOT NULL default '0'", "单元 NUID"},
    {"unit_id", "tinyint unsigned", "NOT NULL default '0'", "子设备号"},
    {"chl_phyid", "tinyint unsigned", "NOT NULL default '0'", "物理通道号"},
    {"chl_idrow", "tinyint unsigned", "NOT NULL default '0'",
     "产生此条日志的通道的行号和列号, 用于查询"},
    {"chl_idcol", "tinyint unsigned", "NOT NULL default '0'",
     "产生此条日志的通道的行号和列号, 用于查询"},
    {"chl_idauxchlindex", "tinyint unsigned", "NOT NULL default '0'", "辅助通道号, 用于查询"},
    {"test_id", "int unsigned", "NOT NULL default '0'", "测试编号"},
    {"test_atime", "bigint unsigned", "NOT NULL default '0'", "绝对时间"},
    {"log_code", "int unsigned", "NOT NULL default '0'", "日志码"},
    {"level_code", "int unsigned", "NOT NULL default '0'", "日志级别码"},
    {"user_name", "varchar(32)", "default ''", "用户名, 只有客户端日志时, 此项才有值"},
    {"host_addr", "varchar(32)", "default ''", "主机地址"},
    {"host_name", "varchar(32)", "default ''", "主机名"},
    {"log_desc", "varchar(128)", "default ''", "日志描述"},
};

// vyk90_usergroup
constexpr ColumnDef kUsergroupColumns[] = {
    {"group_id", "int(11) unsigned", "NOT NULL AUTO_INCREMENT", "组号"},
    {"group_name", "varchar(40)", "DEFAULT ''", "组名"},
    {"group_popedom", "bigint(20) unsigned", "DEFAULT '0'", "权限码"},
    {"group_type", "tinyint", "DEFAULT '0'", "组权限类型"},
    {"remark", "varchar(200)", "DEFAULT ''", "备注"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk90_userinfo
constexpr ColumnDef kUserinfoColumns[] = {
    {"user_id", "int(11) unsigned", "NOT NULL AUTO_INCREMENT", "用户号"},
    {"user_name", "varchar(32)", "NOT NULL DEFAULT ''", "用户名"},
    {"user_password", "varchar(32)", "DEFAULT ''", "密码"},
    {"user_wechat", "varchar(32)", "DEFAULT ''", "微信"},
    {"user_email", "varchar(40)", "DEFAULT ''", "邮箱地址"},
    {"group_id", "int(11) unsigned", "NOT NULL", "组号"},
    {"remark", "varchar(200)", "DEFAULT ''", "备注"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk90_alarm
constexpr ColumnDef kAlarmColumns[] = {
    {"user_id", "int(11) unsigned", "NOT NULL AUTO_INCREMENT", "用户号"},
    {"alarm_code", "int(11) unsigned", "NOT NULL", "组号"},
    {"alarm_time", "int unsigned", "NOT NULL default '0'", "报警时间周期"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_cnfg
constexpr ColumnDef kCnfgColumns[] = {
    {"usr_name", "varchar(32)", "NOT NULL default ''", "用户名"},
    {"cnfg_path", "varchar(128)", "NOT NULL default ''", "配置项路径"},
    {"cnfg_value", "varchar(1024)", "NOT NULL default ''", "配置项值"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_cnfgitem
constexpr ColumnDef kCnfgitemColumns[] = {
    {"cnfg_path", "varchar(128)", "NOT NULL default ''", "配置项路径"},
    {"cnfg_type", "tinyint unsigned", "NOT NULL default '0'", "配置项类型"},
    {"cnfg_groupstr", "varchar(64)", "NOT NULL default ''", "配置项所属配置组字符串"},
    {"cnfg_group", "varchar(64)", "NOT NULL default ''", "配置项所属配置组名"},
    {"cnfg_name", "varchar(128)", "NOT NULL default ''", "配置项名称"},
    {"cnfg_desc", "varchar(256)", "NOT NULL default ''", "配置项描述"},
    {"default_val", "varchar(1024)", "NOT NULL default ''", "配置项默认值"},
    {"cnfg_regex", "varchar(256)", "NOT NULL default ''", "验证配置项值的正则表达式"},
    {"val_decimal", "tinyint unsigned", "NOT NULL default '0'", "小数点后的位数"},
    {"val_max", "double", "NOT NULL default '0'", "最大值"},
    {"val_min", "double", "NOT NULL default '0'", "最小值"},
    {"val_option", "varchar(1024)", "NOT NULL default ''", "单选或多选类型的所有选项"},
    {"val_option_ui", "varchar(1024)", "NOT NULL default ''", "单选或多选类型的显示到界面上的选项"},
    {"is_show", "tinyint unsigned", "NOT NULL default '0'", "是否在界面显示(0否，1是)"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk90_msgs
constexpr ColumnDef kMsgsColumns[] = {
    {"msgs_id", "int unsigned", "NOT NULL DEFAULT '0'", "报文编号"},
    {"msgs_name", "varchar(32)", "DEFAULT ''", "报文名称"},
    {"msgs_traf_mode", "smallint unsigned", "NOT NULL DEFAULT '0'", "通信方式, CanBus、SmBus"},
    {"msgs_traf_type", "smallint unsigned", "NOT NULL DEFAULT '0'",
     "协议簇类型, 初始化、充电、放电、停止、获取数据、设置参数"},
    {"msgs_interface", "int unsigned", "NOT NULL DEFAULT '0'", "数据接口, COM1,COM2..."},
    {"msgs_comment", "varchar(200)", "DEFAULT ''", "描述信息"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk90_msg
constexpr ColumnDef kMsgColumns[] = {
    {"msgs_id", "int unsigned", "not null default '0'", "协议簇编号"},
    {"msg_id", "int unsigned", "NOT NULL DEFAULT '0'", "报文编号"},
    {"msg_name", "varchar(32)", "DEFAULT ''", "报文名称"},
    {"msg_traf_mode", "smallint unsigned", "NOT NULL DEFAULT '0'", "通信方式, CanBus、SmBus"},
    {"msg_fram_mode", "smallint unsigned", "NOT NULL default '0'", "0 表示标准帧, 1 表示扩展帧"},
    {"msg_data_byte", "int unsigned", "NOT NULL DEFAULT '0'", "数据有效字节"},
    {"msg_interface", "int unsigned", "NOT NULL DEFAULT '0'", "数据接口, COM1,COM2..."},
    {"msg_comment", "varchar(200)", "DEFAULT ''", "描述信息"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk90_sub_msg
constexpr ColumnDef kSubMsgColumns[] = {
    {"msgs_id", "int unsigned", "not null default '0'", "协议簇编号"},
    {"msg_id", "int unsigned", "NOT NULL DEFAULT '0'", "报文编号"},
    {"msg_sub_id", "int unsigned", "NOT NULL DEFAULT '0'", "子报文编号"},
    {"msg_sub_name", "varchar(32)", "DEFAULT ''", "子报文名称"},
    {"msg_data_mode", "smallint unsigned", "NOT NULL DEFAULT '0'", "大端模式, 小端模式"},
    {"msg_start_bit", "tinyint unsigned", "NOT NULL DEFAULT '0'", "开始位置"},
    {"msg_bit_len", "tinyint unsigned", "NOT NULL DEFAULT '0'", "数据长度"},
    {"msg_data_type", "tinyint unsigned", "NOT NULL DEFAULT '0'",
     "数据类型: 有符号、无符号、IEEE float(科学计数)"},
    {"msg_factor", "float", "NOT NULL DEFAULT '0'", "增益值"},
    {"msg_offset", "float", "NOT NULL DEFAULT '0'", "偏置值"},
    {"msg_max", "float", "NOT NULL DEFAULT '0'", "最大值"},
    {"msg_min", "float", "NOT NULL DEFAULT '0'", "最小值"},
    {"msg_unit", "int unsigned", "NOT NULL DEFAULT '0'", "单位: V、A等"},
    {"msg_read_write", "smallint unsigned", "NOT NULL DEFAULT '0'", "0 可读，1 可写，2 可读写"},
    {"msg_comment", "varchar(200)", "DEFAULT ''", "描述信息"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_dbver
constexpr ColumnDef kDbverColumns[] = {
    {"db_ver_value", "int unsigned", "NOT NULL default '0'", "数据库版本信息值"},
    {"db_ver", "char(64)",
     "default '0000000000000000000000000000000000000000000000000000000000000000'",
     "数据库版本, 如 9.0.1"},
    {"srvc_nuid", "int unsigned", "NOT NULL default '0'", "服务器 NUID"},
    {"srvc_name", "char(16)", "default '0000000000000000'", "服务器名称"},
    {"update_time", "datetime", "", "更新时间"},
};

// vyk902_optimize_table
constexpr ColumnDef kOptimizeTableColumns[] = {
    {"optimize_table_name", "varchar(64)", "default ''", "optimize 优化表名称"},
    {"execute_result", "int unsigned", "NOT NULL default '0'", "优化执行结果"},
};

// Keys.
constexpr const char* kKeyMid[] = {"mid_nuid"};
// Used by the unit table and by the unit test-id table, so each of them holds at most one row per
// unit_nuid.
constexpr const char* kKeyUnit[] = {"unit_nuid"};
// Used by the channel table and by its in-memory status table, which gives one row per channel in
// each. MySQL can use the leading part of a key, so a search by mid_nuid, with or without
// unit_nuid, is served by it, but a search by chl_phyid alone is not.
constexpr const char* kKeyChl[] = {"mid_nuid", "unit_nuid", "chl_phyid"};
constexpr const char* kKeyCustomDev[] = {"dev_id"};
// With cali_mode in the key a channel can keep one calibration row for each mode instead of one
// row in all.
constexpr const char* kKeyDevCali[] = {"unit_nuid", "chl_phyid", "cali_mode"};
// Both ends of the mapping plus the test, so the same pair of channels may appear again under
// another test_id. The two mid_nuid columns are not part of the key and do not make a row
// distinct.
constexpr const char* kKeyChlMap[] = {"unit_nuid",   "unit_id",       "chl_phyid", "aux_unit_nuid",
                                      "aux_unit_id", "aux_chl_phyid", "test_id"};
// Identifies a move by its source test and its destination test. The columns about the test that
// was first started (mid_nuid, unit_nuid, test_id and so on) are outside the key, so two rows that
// differ only in those collide.
constexpr const char* kKeyChlMove[] = {"src_mid_nuid",   "src_unit_nuid", "src_chl_phyid",
                                       "src_test_id",    "desc_mid_nuid", "desc_unit_nuid",
                                       "desc_chl_phyid", "desc_test_id"};
// One row per channel and data_type, so a newer record of the same type has to replace the older
// one instead of being added beside it.
constexpr const char* kKeyChlLastDataDF[] = {"unit_nuid", "chl_phyid", "data_type"};
// Shared by the three test tables of kind kPerUnit. It has no unit_nuid, so it is only unique
// within one unit: channel 1 with test 5 of two units would clash in a common table. split_count
// and data_type allow several rows for one test, as the information row and the split rows are
// told apart by them.
constexpr const char* kKeyTestInfo[] = {"chl_phyid", "test_id", "split_count", "data_type"};
constexpr const char* kKeyBarcode[] = {"mid_nuid", "unit_nuid", "chl_phyid", "test_id"};
constexpr const char* kKeyBackupTestInfo[] = {"unit_nuid", "chl_phyid", "test_id"};
// Unlike kKeyTestInfo this one includes unit_nuid, because its table is of kind kPerMid and can
// hold rows from more than one unit.
constexpr const char* kKeyBackMidTestInfo[] = {"chl_phyid", "unit_nuid", "test_id"};
// A block is known by its channel test and by both ends of its sequence range. Blocks that overlap
// are still different keys: 1 to 50 and 1 to 100 of the same chltest_uid can stand side by side.
constexpr const char* kKeyDataDFBlob[] = {"chltest_uid", "test_datasn_min", "test_datasn_max"};
// Here a row is a single record, not a block, so one sequence number identifies it; data_type lets
// records of different types share that number.
constexpr const char* kKeyDataComprehensive[] = {"chltest_uid", "test_datasn", "data_type"};
constexpr const char* kKeyDFRecordUpdate[] = {"df_table_name"};
// MySQL accepts an auto_increment column only when it is part of a key, so this key cannot be
// dropped while prikey counts itself up. The same holds for group_id and user_id in the keys
// below.
constexpr const char* kKeyVykLog[] = {"prikey"};
// The log's primary key is a plain counter and does not help to find a device's entries. This
// second index, which is not unique, serves searches by mid_nuid or by mid_nuid with unit_id. No
// other table in kTables has one.
constexpr const char* kIndexVykLog[] = {"mid_nuid", "unit_id"};
constexpr const char* kKeyUserGroup[] = {"group_id"};
constexpr const char* kKeyUserInfo[] = {"user_id"};
// user_id alone would allow one alarm per user, so alarm_code is added. Keep user_id first: it is
// auto_increment, and MyISAM numbers such a column separately for each value of the columns that
// stand before it in the key.
constexpr const char* kKeyAlarm[] = {"user_id", "alarm_code"};
// One value per user and path. The description of the setting itself is keyed by path alone in
// kKeyCnfgItem, so all users share it.
constexpr const char* kKeyCnfg[] = {"usr_name", "cnfg_path"};
constexpr const char* kKeyCnfgItem[] = {"cnfg_path"};
constexpr const char* kKeyMsgs[] = {"msgs_id"};
// msgs_id is part of the key here and in kKeySubMsg, so the same msg_id may occur in different
// groups. A lookup that gives msg_id alone can therefore match several rows.
constexpr const char* kKeyMsg[] = {"msg_id", "msgs_id"};
constexpr const char* kKeySubMsg[] = {"msg_id", "msg_sub_id", "msgs_id"};
constexpr const char* kKeyDBVer[] = {"db_ver_value"};
constexpr const char* kKeyOptimizeTable[] = {"optimize_table_name"};

using K = ETableKind;
constexpr EEngine kMyIsam = EEngine::kMyIsam;
// MEMORY tables cannot hold blob columns and lose their rows when the server restarts. The two
// tables that use this engine have no blob columns, and a column added to them must keep to that.
constexpr EEngine kMemory = EEngine::kMemory;
// Stands for an absent key, as KeyClauses writes nothing for an empty span. It is also the primary
// key of kDevUpgrade, so that table accepts several rows for the same device.
constexpr std::span<const char* const> kNoKey{};

// Each row gives the base name, kind, engine, columns, primary key and second index, in this
// order. The last two have the same type, so swapping them still compiles. The spans point into
// arrays with static storage, which keeps the results of AllTables and FindTable valid for the
// whole run. Base names must be unique, since FindTable stops at the first match.
const TableDef kTables[] = {
    {kMid, K::kFixed, kMyIsam, kMidColumns, kKeyMid, kNoKey},
    {kUnit, K::kFixed, kMyIsam, kUnitColumns, kKeyUnit, kNoKey},
    {kChl, K::kFixed, kMyIsam, kChlColumns, kKeyChl, kNoKey},
    {kDevUpgrade, K::kFixed, kMyIsam, kDevUpgradeColumns, kNoKey, kNoKey},
    {kCustomDev, K::kFixed, kMyIsam, kCustomDevColumns, kKeyCustomDev, kNoKey},
    {kDevCali, K::kFixed, kMyIsam, kDevCaliColumns, kKeyDevCali, kNoKey},
    {kChlMap, K::kDateSplit, kMyIsam, kChlMapColumns, kKeyChlMap, kNoKey},
    {kChlMove, K::kFixed, kMyIsam, kChlMoveColumns, kKeyChlMove, kNoKey},
    {kUnitTestId, K::kFixed, kMyIsam, kUnitTestidColumns, kKeyUnit, kNoKey},
    {kChlStatusMemory, K::kFixed, kMemory, kChlStatusMemoryColumns, kKeyChl, kNoKey},
    {kChlLastDataDF, K::kFixed, kMyIsam, kChlLastDataDfColumns, kKeyChlLastDataDF, kNoKey},
    {kTestInfo, K::kPerUnit, kMyIsam, kTestinfoHColumns, kKeyTestInfo, kNoKey},
    {kTestInfoMemory, K::kPerUnit, kMemory, kTestinfoHMemoryColumns, kKeyTestInfo, kNoKey},
    {kTestInfoBackUpdate, K::kPerUnit, kMyIsam, kTestinfoHBackupdateColumns, kKeyTestInfo, kNoKey},
    {kBarcode, K::kDateSplit, kMyIsam, kBarcodeHColumns, kKeyBarcode, kNoKey},
    {kBackupTestInfo, K::kFixed, kMyIsam, kBackupTestinfoColumns, kKeyBackupTestInfo, kNoKey},
    {kBackMidTestInfo, K::kPerMid, kMyIsam, kBackMidTestinfoHColumns, kKeyBackMidTestInfo, kNoKey},
    {kDataDFBlob, K::kPerUnit, kMyIsam, kDataDfBlobColumns, kKeyDataDFBlob, kNoKey},
    {kDataComprehensive, K::kPerUnit, kMyIsam, kDataComprehensiveColumns, kKeyDataComprehensive,
     kNoKey},
    {kDFRecordUpdate, K::kFixed, kMyIsam, kDfRecordUpdateColumns, kKeyDFRecordUpdate, kNoKey},
    {kVykLog, K::kDateSplit, kMyIsam, kVykLogHColumns, kKeyVykLog, kIndexVykLog},
    {kUserGroup, K::kFixed, kMyIsam, kUsergroupColumns, kKeyUserGroup, kNoKey},
    {kUserInfo, K::kFixed, kMyIsam, kUserinfoColumns, kKeyUserInfo, kNoKey},
    {kAlarm, K::kFixed, kMyIsam, kAlarmColumns, kKeyAlarm, kNoKey},
    {kCnfg, K::kFixed, kMyIsam, kCnfgColumns, kKeyCnfg, kNoKey},
    {kCnfgItem, K::kFixed, kMyIsam, kCnfgitemColumns, kKeyCnfgItem, kNoKey},
    {kMsgs, K::kFixed, kMyIsam, kMsgsColumns, kKeyMsgs, kNoKey},
    {kMsg, K::kFixed, kMyIsam, kMsgColumns, kKeyMsg, kNoKey},
    {kSubMsg, K::kFixed, kMyIsam, kSubMsgColumns, kKeySubMsg, kNoKey},
    {kDBVer, K::kFixed, kMyIsam, kDbverColumns, kKeyDBVer, kNoKey},
    {kOptimizeTable, K::kFixed, kMyIsam, kOptimizeTableColumns, kKeyOptimizeTable, kNoKey},
};
// Stops the build when a row is added or lost unnoticed; change the number together with the
// table. It is made up of 22 tables of kind kFixed, 5 per unit, 3 split by date and 1 per mid.
static_assert(std::size(kTables) == 31);

// Base names, not definitions: a caller turns each into a TableDef with FindTable, so every entry
// must also have a row in kTables. The entries are all of kind kFixed. Tables of the other kinds
// stand in neither setup list.
constexpr const char* kServiceSetup[] = {
    kDBVer,      kMid,           kUnit,           kChl,           kChlStatusMemory,
    kChlMove,    kChlLastDataDF, kDFRecordUpdate, kOptimizeTable, kUnitTestId,
    kDevUpgrade, kCustomDev,     kUserGroup,      kUserInfo,      kBackupTestInfo,
    kDevCali,    kAlarm,         kMsgs,           kMsg,           kSubMsg};
// These 20 and the 2 client tables make up the 22 fixed ones. A new fixed table thus needs a row
// in kTables, an entry in one of the two lists, and new numbers in the assertions.
static_assert(std::size(kServiceSetup) == 20);
constexpr const char* kClientSetup[] = {kCnfg, kCnfgItem};

// Pairs each procedure with the table whose layout it creates; the five bases are exactly the
// kPerUnit tables. CreateProcedureText uses the result of FindTable directly, so a base without a
// row in kTables would make it read through a null pointer.
constexpr ProcedureDef kProcedures[] = {
    {kProcInsertDFTable, kDataDFBlob},
    {kProcInsertTestTable, kTestInfo},
    {kProcInsertTestTableMemory, kTestInfoMemory},
    {kProcInsertTestTableBackUpdate, kTestInfoBackUpdate},
    {kProcInsertCompTable, kDataComprehensive},
};

// The comprehensive-data table made by its procedure lists the channel-state columns before the
// data block; the writers name their columns, so both orders serve.
constexpr const char* kCompProcedureOrder[] = {
    "mid_nuid",  "chltest_uid", "test_datasn", "unit_nuid",  "step_id",
    "step_type", "work_status", "test_time",   "test_atime", "test_len",
    "test_data", "data_type",   "update_time"};

// Every table states its character set, whatever the schema's default: the texts are code page
// 936 bytes kept byte for byte in latin1 columns, compared byte-wise (a latin1 collation that
// folds case or accents would take two different Chinese texts for one).
constexpr const char* kTableCharset = " DEFAULT CHARSET=latin1 COLLATE=latin1_bin";

// Text inside a single-quoted literal: quotes and backslashes doubled.
void AppendLiteralBody(std::string& out, std::string_view text)
{
  // Works byte by byte and adds no surrounding quotes; the caller writes those. As an example,
  // default '0' becomes default ''0''. Doubling the backslash matches MySQL's default mode, in
  // which a backslash starts an escape. A second byte of a code page 936 character that equals a
  // backslash is doubled too, which is right only where the server reads the statement as
  // single-byte text.
  for (const char c : text) {
    if (c == '\'' || c == '\\')
      out += c;
    out += c;
  }
}

// Gives the column list of a key clause, so mid_nuid and unit_id come out quoted, separated by a
// comma and in parentheses. The names go in unescaped and must not contain a backquote. An empty
// span gives "()", which is not valid in a key clause, so KeyClauses tests for that first.
std::string BackquotedList(std::span<const char* const> names)
{
  std::string out = "(";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i)
      out += ',';
    out += '`';
    out += names[i];
    out += '`';
  }
  out += ')';
  return out;
}

// The key clauses, each beginning with ", ".
std::string KeyClauses(const TableDef& table)
{
  std::string out;
  // The leading comma is right only because the column list, which is never empty in kTables, has
  // been written before. Neither clause names the index, so MySQL chooses a name for the second
  // one.
  if (!table.primaryKey.empty())
    out += ", PRIMARY KEY " + BackquotedList(table.primaryKey);
  if (!table.indexKey.empty())
    out += ", KEY " + BackquotedList(table.indexKey);
  return out;
}

// Writes one column of a plain CREATE TABLE: quoted name, type, optional clause, optional comment.
// mid_nuid in kMidColumns becomes its name followed by int unsigned NOT NULL default '0' and the
// comment text. The clause is copied as it stands, quotes included, because it is already SQL;
// only the comment is raw text that needs escaping.
void AppendCommentedColumn(std::string& out, const ColumnDef& column)
{
  out += '`';
  out += column.name;
  out += "` ";
  out += column.type;
  // An absent clause is an empty string, never a null pointer, since the first character is read
  // without a test. update_time has such an empty clause in every table that lists it.
  if (*column.nullDefault) {
    out += ' ';
    out += column.nullDefault;
  }
  // Here absence is a null pointer instead, as for step_id and the four columns after it in
  // kDataComprehensiveColumns.
  if (column.comment) {
    out += " comment '";
    AppendLiteralBody(out, column.comment);
    out += '\'';
  }
}

// The procedures' column form: display widths, no comments, "DEFAULT NULL" where the commented
// definition gives no clause.
void AppendProcedureColumn(std::string& out, const ColumnDef& column)
{
  static constexpr std::pair<std::string_view, std::string_view> kWidths[] = {
      {"int unsigned", "int(10) unsigned"},
      {"tinyint unsigned", "tinyint(3) unsigned"},
      {"smallint unsigned", "smallint(5) unsigned"},
      {"bigint unsigned", "bigint(20) unsigned"},
      {"MediumBlob", "mediumblob"}};
  // The whole type text must match an entry, so types that already carry a width, such as
  // smallint(5) unsigned, and others such as float or varchar(128) pass unchanged. No widened form
  // equals another entry's plain form, so letting the loop run on after a match cannot replace the
  // type twice.
  std::string_view type = column.type;
  for (const auto& [plain, widened] : kWidths) {
    if (type == plain)
      type = widened;
  }
  out += '`';
  out += column.name;
  out += "` ";
  out += type;
  out += ' ';
  // With these rules test_len becomes int(10) unsigned NOT NULL default '0', and update_time
  // becomes datetime DEFAULT NULL.
  out += *column.nullDefault ? column.nullDefault : "DEFAULT NULL";
}

// Compares names exactly, including case, so startfirstStepID must be written just so. The pointer
// leads into the static column arrays and is never owned by the caller. Null means that the table
// has no such column.
const ColumnDef* FindColumn(const TableDef& table, std::string_view name)
{
  for (const ColumnDef& column : table.columns) {
    if (name == column.name)
      return &column;
  }
  return nullptr;
}

// The table definition inside a procedure: "(columns, PRIMARY KEY (...)) ENGINE=... CHARSET".
std::string ProcedureTableBody(const TableDef& table)
{
  std::string out = "(";
  bool first = true;
  // Captures out and first by reference, so both loops below share the same comma handling and the
  // first column gets no separator whichever loop runs.
  auto add = [&](const ColumnDef& column) {
    if (!first)
      out += ", ";
    first = false;
    AppendProcedureColumn(out, column);
  };
  // Making a view of the base compares the texts and not two addresses.
  if (std::string_view(table.base) == kDataComprehensive) {
    // The result of FindColumn is used unchecked, so each name in kCompProcedureOrder must match a
    // column of kDataComprehensiveColumns. A column added only to that table would be left out
    // here without an error: both lists have 13 entries now and have to grow together.
    for (const char* name : kCompProcedureOrder)
      add(*FindColumn(table, name));
  } else {
    for (const ColumnDef& column : table.columns)
      add(column);
  }
  out += KeyClauses(table);
  // The text begins with the parenthesis that closes the column list opened at the top, so the key
  // clauses have to be added before it.
  out += table.engine == kMemory ? ") ENGINE=MEMORY" : ") ENGINE=MyISAM";
  out += kTableCharset;
  return out;
}

// A column's integer range from its type text; false for other types.
bool IntegerRange(std::string_view type, ColumnLimit& limit)
{
  struct IntType {
    std::string_view name;
    int bits;
  };
  // The order of the entries does not matter: a type is matched from its first letter, and
  // tinyint, smallint and bigint do not begin with int.
  static constexpr IntType kTypes[] = {
      {"tinyint", 8}, {"smallint", 16}, {"bigint", 64}, {"int", 32}};
  for (const IntType& t : kTypes) {
    if (!type.starts_with(t.name))
      continue;
    // A prefix match and a search for the word handle types with a width as well, so int(11)
    // unsigned is taken as 32 bits unsigned.
    const bool isUnsigned = type.find("unsigned") != std::string_view::npos;
    limit.isInteger = true;
    if (isUnsigned) {
      limit.minValue = 0;
      // Shifting a 64-bit value by 64 is undefined, so bigint gets its limit directly. For 8 bits
      // the formula gives (1 << 8) - 1 = 255.
      limit.maxValue = t.bits == 64 ? UINT64_MAX : (uint64_t{1} << t.bits) - 1;
    } else {
      // For signed 64 bits the negation would overflow, so INT64_MIN is written out.
      // unit_range_mask, a signed smallint, gets -(1 << 15) = -32768 here and (1 << 15) - 1 =
      // 32767 below. The upper limit is kept unsigned so that one field can also hold the bigint
      // unsigned maximum.
      limit.minValue = t.bits == 64 ? INT64_MIN : -(int64_t{1} << (t.bits - 1));
      limit.maxValue = t.bits == 64 ? uint64_t{INT64_MAX} : (uint64_t{1} << (t.bits - 1)) - 1;
    }
    return true;
  }
  return false;
}

// A text column's length in bytes (the schema is latin1: one byte per character) from
// "char(n)" / "varchar(n)"; false for other types.
bool TextLength(std::string_view type, ColumnLimit& limit)
{
  // The parenthesis is part of the prefix, so only types with a stated length count as text. Blob
  // types are not recognised here and get no length limit from this schema.
  const bool isText = type.starts_with("char(") || type.starts_with("varchar(");
  if (!isText)
    return false;
  limit.isText = true;
  // atoi stops at the closing parenthesis, so varchar(128) gives 128. It reads on from type.data()
  // without regard to the view's length, so the view must come from a zero-terminated string, as
  // the literals in the column lists are.
  limit.maxBytes = static_cast<uint32_t>(std::atoi(type.data() + type.find('(') + 1));
  return true;
}

}  // namespace

std::span<const TableDef> AllTables()
{
  return kTables;
}

// Takes the base name exactly as kTables has it; a longer name made from a base for one unit or
// date finds nothing. Returns null for an unknown name. The pointer refers to the static table and
// stays valid.
const TableDef* FindTable(std::string_view base)
{
  for (const TableDef& table : kTables) {
    if (base == table.base)
      return &table;
  }
  return nullptr;
}

// Builds the plain CREATE TABLE text with {} in the place of the table name, so one template
// serves every table made from the same base. IF NOT EXISTS leaves a table that is already there
// as it is: a change to the column lists in this file reaches new tables only, and existing ones
// need their own ALTER statements.
std::string CreateTableTemplate(const TableDef& table)
{
  std::string out = "CREATE TABLE IF NOT EXISTS {}(";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i)
      out += ", ";
    // The columns come out in list order, which is also their order in the created table, so
    // moving an entry changes what SELECT * and an INSERT without column names mean.
    AppendCommentedColumn(out, table.columns[i]);
  }
  out += KeyClauses(table);
  // Closes the column list, so it must follow the key clauses. Any engine other than kMemory is
  // written as MyISAM, which means a new EEngine value needs a branch here and in
  // ProcedureTableBody.
  out += table.engine == kMemory ? ") ENGINE=MEMORY" : ") engine=myisam";
  out += kTableCharset;
  out += ';';
  return out;
}

SqlStatement CreateTableStatement(const TableDef& table, std::string_view name)
{
  // The template has a single {} for the name, and none of the column texts contains another, so
  // one call of Name completes the statement. Keep braces out of new comments and defaults.
  SqlStatement statement(CreateTableTemplate(table));
  statement.Name(name);
  return statement;
}

// Gives base names in the order in which they are listed, with kDBVer first. The span refers to a
// static array and needs no copy.
std::span<const char* const> ServiceSetupTables()
{
  return kServiceSetup;
}
std::span<const char* const> ClientSetupTables()
{
  return kClientSetup;
}

std::span<const ProcedureDef> Procedures()
{
  return kProcedures;
}

// Builds a procedure that makes sure a table named in_df_name exists. If it is there, nothing
// happens. If not, but a table named in_name exists, that one is renamed; if neither exists, the
// table is created with the layout of the procedure's base. The layout is fixed when the text is
// built, so after a change to the columns the procedures have to be installed again to take it
// over.
std::string CreateProcedureText(const ProcedureDef& procedure)
{
  std::string body;
  // The table definition ends up inside a quoted string in the procedure, which is why its own
  // quotes are doubled once: NOT NULL default '0' is stored as NOT NULL default ''0'', and CONCAT
  // gives back the single form when the procedure runs. Without this the first default clause
  // would end the string early.
  AppendLiteralBody(body, ProcedureTableBody(*FindTable(procedure.base)));
  std::string out = "CREATE PROCEDURE `";
  out += procedure.name;
  // MySQL wants the declarations in this order: variables, cursors, handler. A FETCH that finds no
  // row sets _done to 1 through the handler. It is set back to 0 before the second cursor is read,
  // since otherwise the first miss would look like a miss of in_name too and the rename would
  // never be chosen. The names are put in with backquotes doubled because a prepared statement
  // cannot take a table name as a parameter.
  out +=
      "`(IN in_name VARCHAR(64), IN in_df_name VARCHAR(64))\n"
      "BEGIN\n"
      "  DECLARE _done INT UNSIGNED DEFAULT 0;\n"
      "  DECLARE varchar_name VARCHAR(64) DEFAULT '0';\n"
      "  DECLARE cur_new CURSOR FOR SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES\n"
      "    WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = in_df_name;\n"
      "  DECLARE cur_old CURSOR FOR SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES\n"
      "    WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = in_name;\n"
      "  DECLARE CONTINUE HANDLER FOR NOT FOUND SET _done = 1;\n"
      "  OPEN cur_new;\n"
      "  FETCH cur_new INTO varchar_name;\n"
      "  IF _done = 1 THEN\n"
      "    SET _done = 0;\n"
      "    OPEN cur_old;\n"
      "    FETCH cur_old INTO varchar_name;\n"
      "    IF _done = 0 THEN\n"
      "      SET @sqlTmp = CONCAT('alter table `', REPLACE(in_name, '`', '``'),\n"
      "                           '` rename to `', REPLACE(in_df_name, '`', '``'), '`');\n"
      "    ELSE\n"
      "      SET @sqlTmp = CONCAT('CREATE TABLE `', REPLACE(in_df_name, '`', '``'), '` ',\n"
      "                           '";
  out += body;
  // Closes the string opened just before the body. PREPARE takes its text from a user variable or
  // a literal, not from a declared local variable, hence @sqlTmp. cur_old is closed inside the
  // outer IF because it is opened only there, and cur_new after it because it is opened on both
  // paths. The text has semicolons inside, so it must reach the server as one statement and not be
  // split at them.
  out +=
      "');\n"
      "    END IF;\n"
      "    PREPARE sqlTmp1 FROM @sqlTmp;\n"
      "    EXECUTE sqlTmp1;\n"
      "    DEALLOCATE PREPARE sqlTmp1;\n"
      "    CLOSE cur_old;\n"
      "  END IF;\n"
      "  CLOSE cur_new;\n"
      "END";
  return out;
}

// Returns the statements in the order in which they must run: for each procedure a DROP and then
// its CREATE, 12 statements in all for the five procedures with the opening and closing ones.
std::vector<SqlStatement> InstallProcedureStatements()
{
  std::vector<SqlStatement> list{SqlStatement("START TRANSACTION;")};
  for (const ProcedureDef& procedure : kProcedures) {
    // CREATE PROCEDURE fails when the name is taken, so the old one has to go first; IF EXISTS
    // lets the same list run on a database that has none yet.
    list.push_back(SqlStatement("DROP PROCEDURE IF EXISTS {};").Name(procedure.name));
    list.push_back(SqlStatement(CreateProcedureText(procedure)));
  }
  list.push_back(SqlStatement("COMMIT;"));
  return list;
}

// The procedure's parameters are in_name and in_df_name, so oldName must be bound before newName.
// Swapped, the call would look for the table to create under the old name and could rename the new
// table to it. The two table names are passed as text values, while the procedure's own name is
// set into the statement.
SqlStatement CallProcedureStatement(const char* procedure, std::string_view oldName,
                                    std::string_view newName)
{
  SqlStatement statement("call {}(?, ?);");
  statement.Name(procedure).Text(oldName).Text(newName);
  return statement;
}

// Answers what a column can hold, from the same type text that creates it, so the checks below
// follow a changed column without further work. No value means that the table or the column is
// unknown.
std::optional<ColumnLimit> FindColumnLimit(std::string_view base, std::string_view column)
{
  const TableDef* table = FindTable(base);
  const ColumnDef* def = table ? FindColumn(*table, column) : nullptr;
  if (!def)
    return std::nullopt;
  ColumnLimit limit;
  // The text test comes first and IntegerRange runs only if it fails. Its result is not needed:
  // for float, datetime or blob columns a limit is still returned, but neither function sets its
  // kind, and the callers look at isText or isInteger before they use the numbers.
  if (!TextLength(def->type, limit))
    IntegerRange(def->type, limit);
  return limit;
}

// Tells how many bytes of text can be kept within maxBytes without cutting a two-byte character in
// half. It walks from the start because in code page 936 a second byte may have the same value as
// a first byte, so looking at the bytes near the cut alone does not show where a character begins.
// Text that already fits is returned at full length without being examined.
size_t Gbk936Prefix(std::string_view text, size_t maxBytes)
{
  if (text.size() <= maxBytes)
    return text.size();
  size_t pos = 0;
  while (pos < maxBytes) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // A byte from 0x81 to 0xFE opens a two-byte character; any other, such as a letter, counts as
    // one. Take one letter and two two-byte characters, 5 bytes, with maxBytes 4: pos goes to 1
    // and then 3, the next character would end at 5, and the result is 3. One byte of room stays
    // unused.
    const size_t width = (lead >= 0x81 && lead <= 0xFE && pos + 1 < text.size()) ? 2 : 1;
    if (pos + width > maxBytes)
      break;
    pos += width;
  }
  return pos;
}

// Returns an empty string when the text may be written, otherwise the reason in words.
// BindColumnText and TextFitsColumn both rely on it, so the rule is the same whether a text is
// bound straight away or only tested. It refuses text that is too long and does not shorten it;
// Gbk936Prefix is there for callers that want to cut.
std::string ColumnTextProblem(std::string_view base, std::string_view column,
                              std::string_view text)
{
  const std::string where = std::string(base) + "." + std::string(column);
  // snprintf keeps the message within the 160 bytes, terminator included, however long the names
  // are; the text itself is not put into the message.
  char why[160];
  // Comes before the lookup, so it applies to blob columns and unknown names as well, for which no
  // length is known.
  if (text.find('\0') != std::string_view::npos) {
    std::snprintf(why, sizeof why, "文本含有零字节, 不写入: %s", where.c_str());
    return why;
  }
  const std::optional<ColumnLimit> limit = FindColumnLimit(base, column);
  // Lengths are compared in bytes. A char(16) column takes 16 letters but only 8 two-byte
  // characters, and text of exactly 16 bytes is accepted. A name that the schema does not have
  // gives no limit and passes.
  if (limit && limit->isText && text.size() > limit->maxBytes) {
    std::snprintf(why, sizeof why, "文本超出列宽, 不写入: %s, %u 字节, 上限 %u 字节", where.c_str(),
                  static_cast<unsigned>(text.size()), static_cast<unsigned>(limit->maxBytes));
    return why;
  }
  return {};
}

// Binds the text as the statement's next value if the column can take it. Calls must follow the
// order of the placeholders, as Text is given no position.
bool BindColumnText(SqlStatement& sql, std::string_view base, std::string_view column,
                    std::string_view text)
{
  const std::string why = ColumnTextProblem(base, column, text);
  if (why.empty()) {
    sql.Text(text);
    return true;
  }
  // Nothing is bound on this path; the statement gets the reason instead, and the false result
  // tells the caller not to go on filling it.
  sql.Refuse(why);
  return false;
}

// The same check for callers that have no statement at hand. It writes the reason to the log with
// the operation's name in front and returns false, so the caller need not log it again.
bool TextFitsColumn(const char* operation, std::string_view base, std::string_view column,
                    std::string_view text)
{
  const std::string why = ColumnTextProblem(base, column, text);
  if (!why.empty())
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: %s", operation, why.c_str());
  return why.empty();
}

// Tests a signed value against the column's integer range before it is written and logs a refusal.
// Values that may exceed INT64_MAX belong in CheckColumnValueU.
bool CheckColumnValue(const char* operation, std::string_view base, std::string_view column,
                      int64_t value)
{
  const std::optional<ColumnLimit> limit = FindColumnLimit(base, column);
  // Columns that are not integers and names that are not in the schema are let through, so true
  // means only that no integer limit was broken.
  if (!limit || !limit->isInteger)
    return true;
  // The lower limit is signed and the upper one unsigned, so they need separate comparisons. A
  // negative value that passes the first needs no second, and must not get one: cast to unsigned,
  // -1 would become 18446744073709551615. For tinyint unsigned, -1 fails the first test and 300
  // fails the second against 255; for a signed smallint, -5 passes.
  const bool inRange =
      value >= limit->minValue && (value < 0 || static_cast<uint64_t>(value) <= limit->maxValue);
  if (!inRange) {
    CLogFile::GetInstance().WriteLog(
        kLogError, kLogLineKey, "%s: 数值超出列的范围, 不写入: %s.%s = %I64d", operation,
        std::string(base).c_str(), std::string(column).c_str(), static_cast<long long>(value));
  }
  return inRange;
}

// The counterpart for unsigned values, needed for bigint unsigned columns, whose upper half does
// not fit into int64_t. Unknown names and other types pass as they do in CheckColumnValue.
bool CheckColumnValueU(const char* operation, std::string_view base, std::string_view column,
                       uint64_t value)
{
  const std::optional<ColumnLimit> limit = FindColumnLimit(base, column);
  if (!limit || !limit->isInteger)
    return true;
  // No lower test is needed, as each minValue set by IntegerRange is 0 or less. The upper limit
  // still matters for signed columns: 200 is refused for group_type, a signed tinyint with the
  // maximum 127.
  const bool inRange = value <= limit->maxValue;
  if (!inRange) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 数值超出列的范围, 不写入: %s.%s = %I64u", operation,
                                     std::string(base).c_str(), std::string(column).c_str(),
                                     static_cast<unsigned long long>(value));
  }
  return inRange;
}

}  // namespace DovrelSchema
