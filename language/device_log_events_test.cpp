// Tests of the names and mark classes of device-log events. Compiled with -fexec-charset=GBK: the
// Chinese literals are the code page 936 bytes of the built-in texts.
#include "language/device_log_events.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/conversions.h"
#include "language/multi_lang.h"

namespace {

using MultiLang::MultiLangMng;

// Each test starts with the built-in tables and Chinese current, and puts them back.
class DeviceLogEventsTest : public ::testing::Test {
protected:
  // Takes the tables before the test body can replace them for the whole process.
  void SetUp() override
  {
    // Holding the shared pointer keeps this snapshot alive after other tables are published.
    saved_ = MultiLangMng::Instance().LangTables();
    MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }
  void TearDown() override
  {
    // Undoes the "#id" texts of EveryNamedCodeChoosesItsTextId, which would otherwise reach later
    // tests through the singleton.
    MultiLangMng::Instance().PublishLangTables(*saved_);
    MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }

  // Points to const tables, so a test has to change a copy and not this snapshot.
  std::shared_ptr<const MultiLang::LangTableMap> saved_;
};

// One event with both expectations: the text is compared under the built-in tables, the id under
// tables whose texts are "#id".
struct Event {
  uint32_t code;
  // Needed besides the text, because different ids can share the same words, as 593 and 692 do.
  // The text alone would not show that the wrong one was chosen.
  int textId;
  const char* text;  // built-in Chinese text
};

// Every named event code.
const Event kEvents[] = {
    {0x00000000, 603, "断电"},
    {0x00000001, 604, "上电"},
    {0x00000002, 592, "关闭程序"},
    {0x00000003, 594, "安全停止"},
    {0x00000004, 598, "用户启动"},
    {0x00000005, 591, "用户停止"},
    {0x00000006, 593, "跳转"},
    {0x00000007, 595, "暂停"},
    {0x00000008, 596, "接续"},
    {0x00000009, 590, "测试完成"},
    {0x0000000A, 597, "重置工步"},
    {0x0000000B, 671, "服务器断开"},
    {0x0000000C, 672, "服务器连接成功"},
    {0x0000000D, 670, "网络阻塞"},
    {0x0000000E, 600, "SMBUS错误"},
    {0x0000000F, 601, "串口错误"},
    {0x00000010, 599, "搜索单元"},
    {0x00000011, 602, "SD卡错误"},
    {0x00000012, 669, "上电取配置信息失败"},
    {0x00000013, 664, "工步读取错误"},
    {0x00000014, 663, "工步存储错误"},
    {0x00000015, 320, "无效工步类型"},
    {0x00000016, 662, "脉冲参数不兼容"},
    {0x00000017, 668, "内部循环堆栈溢出"},
    {0x00000018, 636, "烟雾报警"},
    {0x00000019, 4654, "电压低于下限告警"},
    {0x0000001A, 4655, "电压超过上限告警"},
    {0x0000001B, 4656, "电流低于下限告警"},
    {0x0000001C, 4657, "电流超过上限告警"},
    {0x0000001D, 4658, "容量超过上限告警"},
    {0x0000001E, 4659, "能量超过上限告警"},
    {0x0000001F, 4660, "温度低于下限告警"},
    {0x00000020, 4661, "温度超过上限告警"},
    {0x00000021, 4662, "单体电压低于下限告警"},
    {0x00000022, 4663, "单体电压超过上限告警"},
    {0x00000023, 4664, "电池组电压低于下限告警"},
    {0x00000024, 4665, "电池组电压超过上限告警"},
    {0x00000025, 4666, "电压斜率低于下限告警"},
    {0x00000026, 4667, "电压斜率超过上限告警"},
    {0x00000027, 4668, "DCIR低于下限告警"},
    {0x00000028, 4669, "DCIR超过上限告警"},
    {0x00000029, 4670, "ACIR低于下限告警"},
    {0x0000002A, 4671, "ACIR超过上限告警"},
    {0x0000002B, 4672, "电压异常告警"},
    {0x0000002C, 4673, "电流异常告警"},
    {0x0000002D, 4674, "功率异常告警"},
    {0x0000002E, 4675, "电压回检偏差告警"},
    {0x0000002F, 4676, "电压低于下限保护"},
    {0x00000030, 4677, "电压超过上限保护"},
    {0x00000031, 4678, "电流低于下限保护"},
    {0x00000032, 4679, "电流超过上限保护"},
    {0x00000033, 4680, "容量超过上限保护"},
    {0x00000034, 4681, "能量超过上限保护"},
    {0x00000035, 4682, "温度低于下限保护"},
    {0x00000036, 4683, "温度超过上限保护"},
    {0x00000037, 4684, "单体电压低于下限保护"},
    {0x00000038, 4685, "单体电压超过上限保护"},
    {0x00000039, 4686, "电池组电压低于下限保护"},
    {0x0000003A, 4687, "电池组电压超过上限保护"},
    {0x0000003B, 4688, "电压斜率低于下限保护"},
    {0x0000003C, 4689, "电压斜率超过上限保护"},
    {0x0000003D, 4690, "DCIR低于下限保护"},
    {0x0000003E, 4691, "DCIR超过上限保护"},
    {0x0000003F, 4692, "ACIR低于下限保护"},
    {0x00000040, 4693, "ACIR超过上限保护"},
    {0x00000041, 4694, "电压异常保护"},
    {0x00000042, 4695, "电流异常保护"},
    {0x00000043, 4696, "功率异常保护"},
    {0x00000044, 4697, "电压波动保护"},
    {0x00000045, 4698, "电流波动保护"},
    {0x00000046, 4699, "电压回检偏差保护"},
    {0x00000047, 4700, "工步起始电压范围"},
    {0x00000048, 4701, "电压阶跃"},
    {0x00000049, 4702, "电池反接保护"},
    {0x0000004A, 4703, "条件工步保护"},
    {0x0000004B, 4704, "ADC故障"},
    {0x0000004C, 2689, "通道复位"},
    {0x0000004D, 2742, "启动工步失败!"},
    {0xFFF00001, 683, "删除设备"},
    {0xFFF00002, 684, "连接服务器"},
    {0xFFF00003, 685, "升级设备"},
    {0xFFF00004, 686, "校准"},
    {0xFFF00005, 687, "查看版本"},
    {0xFFF00006, 688, "声光报警复位"},
    {0xFFF00007, 689, "打包服务器日志"},
    {0xFFF00008, 690, "启动通道"},
    {0xFFF00009, 691, "整柜启动"},
    {0xFFF0000A, 692, "跳转"},
    {0xFFF0000B, 693, "接续"},
    {0xFFF0000C, 694, "停止"},
    {0xFFF0000D, 695, "整柜停止"},
    {0xFFF0000E, 696, "重置映射"},
    {0xFFF0000F, 697, "查看通道信息"},
    {0xFFF00011, 698, "修改条码"},
    {0xFFF00012, 699, "查看日志"},
    {0xFFF00013, 700, "导出通道数据"},
    {0xFFF00014, 701, "导出通道分层数据"},
    {0xFFF00015, 707, "原始通道数据导出"},
    {0xFFF00016, 708, "历史查询"},
    {0xFFF00017, 709, "工步配置"},
    {0xFFF00018, 710, "配置设备列表提示"},
    {0xFFF00019, 711, "设置语言为英文"},
    {0xFFF0001A, 712, "设置语言为中文"},
    {0xFFF0001B, 713, "配置单位"},
    {0xFFF0001C, 714, "配置权限"},
    {0xFFF0001D, 715, "工步迁移"},
    {0xFFF0001E, 716, "历史分选"},
    {0xFFF0001F, 717, "设置跨中位机映射"},
    {0xFFF00020, 718, "删除映射"},
    {0xFFF00021, 720, "清除条码"},
    {0xFFF00022, 721, "设置并联"},
    {0xFFF00023, 722, "通道挂起"},
    {0xFFF00024, 723, "搜索设备"},
    {0xFFF00025, 724, "重启中位机"},
    {0xFFF00026, 725, "打包客户端日志"},
    {0xFFF00027, 726, "条码定义"},
    {0xFFF00028, 727, "流类型设置"},
    {0xFFF00029, 728, "设置保护参数"},
    {0xFFF0002A, 733, "系统配置"},
    {0xFFF0002B, 729, "退出客户端"},
    {0xFFF0002C, 3252, "工步重置"},
    {0xFFF0002D, 674, "校准时, 警告信息"},
    {0xFFF0002E, 675, "校准时, 设备错误"},
    {0xFFF0002F, 676, "校准时, 网络错误"},
    {0xFFF00030, 677, "校准时, 网络错误"},
    {0xFFF00031, 678, "校准时, 无效参数"},
    {0xFFF00032, 679, "校准时, 超时"},
    {0xFFF00033, 680, "校准时, 设备忙"},
    {0xFFF00034, 681, "校准时, 设备未联机"},
    {0xFFF00035, 682, "校准时, 无效参数"},
    {0xFFF00036, 702, "导出通道分层数据和详细数据"},
    {0xFFF00037, 703, "删除辅助通道映射"},
    {0xFFF00038, 704, "设置辅助通道映射"},
    {0xFFF00039, 706, "通道点灯"},
    {0xFFF0003A, 3455, "删除历史数据"},
    {0xFFF0003B, 737, "备份恢复通道测试"},
    {0xFFF0003C, 2034, "登录"},
    {0xFFF0003D, 2993, "用户注销"},
    {0xFFF0003E, 705, "设置主通道排列"},
    {0xFFF0003F, 738, "禁用"},
    {0xFFF00040, 739, "启用"},
    {0xFFF00041, 4551, "历史数据接续"},
    {0xFFF00042, 736, "通道未上传数据，为防止数据丢失，中位机暂停测试！"},
    {0xFFFF0001, 730, "提示"},
    {0xFFFF0002, 731, "警告"},
    {0xFFFF0003, 732, "错误"},
    {0xFFFF0004, 3212, "启动服务成功"},
    {0xFFFF0005, 3211, "校准工装超时"},
    {0xFFFF0006, 3213, "断开超时的连接"},
    {0xFFFF0007, 3214, "断开中位机连接"},
    {0xFFFF0008, 3215, "中位机连接成功"},
    {0xFFFF0009, 3216, "断开未正常关闭中位机"},
    {0xFFFF000A, 3217, "退出服务"},
    {0xFFFF000B, 3218, "建立连接成功"},
    {0xFFFF000C, 3219, "从登录连接中移除"},
    {0xFFFF000D, 3220, "退出登录连接"},
    {0xFFFF000E, 3221, "释放客户端连接"},
    {0xFFFF000F, 3222, "建立连接失败"},
    {0xFFFF0010, 3223, "登录连接指针为空"},
    {0xFFFF0011, 3224, "断开未正常关闭中位机失败"},
    {0xFFFF0012, 734, "磁盘空间不空"},
};

// Builds the suffix with the same FormatStr call as LogEventToStr, so comparisons that use it
// cannot reveal a wrong format. The expectations written out in full do that.
std::string Hex(uint32_t code)
{
  return FormatStr("(0x%08X)", code);
}

// Covers the whole path from code to text id to built-in Chinese text, so it also fails if a
// built-in text is reworded.
TEST_F(DeviceLogEventsTest, EveryNamedCodeWithTheBuiltInTexts)
{
  for (const Event& e : kEvents) {
    EXPECT_EQ(LogEventToStr(e.code), e.text + Hex(e.code)) << std::hex << e.code;
  }
  // Written out in full, these two pin the suffix: eight hex digits, padded with zeros and in
  // upper case.
  EXPECT_EQ(LogEventToStr(9), "测试完成(0x00000009)");
  EXPECT_EQ(LogEventToStr(0xFFFF0003), "错误(0xFFFF0003)");
}

// A language whose text of every id is "#id" shows which id each code chose.
TEST_F(DeviceLogEventsTest, EveryNamedCodeChoosesItsTextId)
{
  // A copy, as the published tables are const.
  MultiLang::LangTableMap tables = *MultiLangMng::Instance().LangTables();
  // Refers into tables, so it must not be used once tables has been moved from below.
  MultiLang::LangTable& en = tables[MultiLang::kLangEn];
  // The loop includes kMaxTextId itself. With a text for each id, a wrong choice shows up in the
  // failure message as the number that was chosen.
  for (int id = 0; id <= MultiLang::kMaxTextId; ++id)
    en.Texts[id] = "#" + std::to_string(id);
  // Up to here the changes are confined to the local copy; publishing makes them visible to
  // LogEventToStr.
  MultiLangMng::Instance().PublishLangTables(std::move(tables));
  // The marker texts stand in the English table alone, so English must be current for them to be
  // returned.
  MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);

  for (const Event& e : kEvents) {
    EXPECT_EQ(LogEventToStr(e.code), "#" + std::to_string(e.textId) + Hex(e.code))
        << std::hex << e.code;
  }
  // Same Chinese words, different ids.
  EXPECT_EQ(LogEventToStr(6), "#593(0x00000006)");
  // 0xFFF0000A is 9 above the start of its run, which begins with 683, hence 692; device event 6
  // has 593 for the same word.
  EXPECT_EQ(LogEventToStr(0xFFF0000A), "#692(0xFFF0000A)");
  EXPECT_EQ(LogEventToStr(8), "#596(0x00000008)");
  EXPECT_EQ(LogEventToStr(0xFFF0000B), "#693(0xFFF0000B)");
}

// Many of the codes sit just outside a range: 78 follows the last device event, 0xFFF00010 is a
// gap between two client runs, 0xFFF00043 and 0xFFFF0013 follow the last client and server codes,
// and 0xFFEFFFFF precedes the client block. 0xFFF10001 lies between the client and server blocks.
TEST_F(DeviceLogEventsTest, UnnamedCodesGiveTheUndefinedTextOnce)
{
  for (uint32_t code : {78u, 0xFFu, 0xFFF00000u, 0xFFF00010u, 0xFFF00043u, 0xFFF10001u, 0xFFFF0000u,
                        0xFFFF0013u, 0xFFFFFFFFu, 0x80000000u, 0xFFEFFFFFu}) {
    // The comparison is exact, so the code may appear once only, after the text.
    EXPECT_EQ(LogEventToStr(code), "未定义错误码" + Hex(code)) << std::hex << code;
  }
  EXPECT_EQ(LogEventToStr(0xFFF00010), "未定义错误码(0xFFF00010)");
  EXPECT_EQ(LogEventToStr(78), "未定义错误码(0x0000004E)");
}

// Checks whole ranges, gaps included, so a run that is one code too long or too short is noticed.
// Having a name does not give an event a class: codes 25 to 77 all have names and are class 0.
TEST_F(DeviceLogEventsTest, ClassifyCodeTable)
{
  struct Range {
    // Both ends are inclusive, as in the runs that ClassifyCode searches.
    uint32_t first;
    uint32_t last;
    int cls;
  };
  // Adjacent ranges covering every code near the three event ranges.
  const Range ranges[] = {
      {0, 3, 2},
      {4, 10, 1},
      {11, 23, 3},
      {24, 24, 2},
      {25, 1000, 0},
      {0xFFF00000, 0xFFF00000, 0},
      {0xFFF00001, 0xFFF0000F, 1},
      {0xFFF00010, 0xFFF00010, 0},
      {0xFFF00011, 0xFFF0002B, 1},
      {0xFFF0002C, 0xFFF0002D, 0},
      {0xFFF0002E, 0xFFF00035, 3},
      {0xFFF00036, 0xFFF0003A, 1},
      {0xFFF0003B, 0xFFF0003B, 0},
      {0xFFF0003C, 0xFFF00041, 1},
      {0xFFF00042, 0xFFF00042, 3},
      {0xFFF00043, 0xFFF00100, 0},
      {0xFFFF0000, 0xFFFF0000, 0},
      {0xFFFF0001, 0xFFFF0001, 1},
      {0xFFFF0002, 0xFFFF0002, 0},
      {0xFFFF0003, 0xFFFF0003, 3},
      {0xFFFF0004, 0xFFFF000E, 1},
      {0xFFFF000F, 0xFFFF0010, 3},
      {0xFFFF0011, 0xFFFF0100, 0},
      {0xFFFFFF00, 0xFFFFFFFF, 0},
      {0x7FFFFF00, 0x80000100, 0},
  };
  for (const Range& r : ranges) {
    // The loop has no condition because one range ends at 0xFFFFFFFF: there code <= r.last would
    // hold for every value, and ++code would wrap to 0 and go on without end.
    for (uint32_t code = r.first;; ++code) {
      // The cast keeps the 32-bit pattern, which reads as a negative number from 0x80000000 up.
      // The range from 0x7FFFFF00 to 0x80000100 crosses that change of sign.
      EXPECT_EQ(ClassifyCode(static_cast<int32_t>(code)), r.cls) << std::hex << code;
      // Tested after the comparison and before the increment, so the last code of the range is
      // checked too.
      if (code == r.last)
        break;
    }
  }
  // Single codes at class changes, spelled out from the ranges above: 24 is the last device event
  // with a class, and 0xFFF0002E is the first of an error run, right after a code of class 0.
  EXPECT_EQ(ClassifyCode(24), 2);
  EXPECT_EQ(ClassifyCode(25), 0);
  EXPECT_EQ(ClassifyCode(static_cast<int32_t>(0xFFF0002D)), 0);
  EXPECT_EQ(ClassifyCode(static_cast<int32_t>(0xFFF0002E)), 3);
  EXPECT_EQ(ClassifyCode(static_cast<int32_t>(0xFFFF0011)), 0);
  // As bits, -1 is 0xFFFFFFFF, which lies above the last run at 0xFFFF0010.
  EXPECT_EQ(ClassifyCode(-1), 0);
}

}  // namespace
