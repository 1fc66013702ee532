/*
 * Checks the message codes at three depths: the mapping from code to level, the catalogue of
 * texts, and the lines that WriteCode and WriteCodeEx leave in a real file. The first two need no
 * log; the others write through a CLogFile on a fake clock and read the day's file back with
 * ReadLines and ParseLine. A line appears only when a code has both a switched-on level and a
 * text, so the cases include codes that lack one or the other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win_format.h"
#include "logging/log_file.h"
#include "logging/log_test_fixture.h"
#include "logging/message_code_texts.h"
#include "platform/base/codepage.h"
#include "tests/support/temp_dir.h"

namespace {

using logtest::Gbk;
using logtest::LogFileTest;
using logtest::ParseLine;
using logtest::ReadLines;

// The tables hold codes as uint32_t because a literal such as 0x80000001 does not fit int; the
// cast gives the negative value that GetCodeLevel and the catalogue use.
int Code(uint32_t bits)
{
  return static_cast<int>(bits);
}

// Probes range ends and the gaps inside a category: 0x01000081 closes its range at level 2 and
// 0x01000082 falls to -1. 0xFFFFFFFF is -1 as a signed code, above the 0x90 range and below the
// first positive one, so nothing matches.
TEST(MessageCodes, LevelFollowsTheCategoryRanges)
{
  struct Case {
    uint32_t code;
    int level;
  } cases[] = {
      {0x01000001, 2},  {0x01000081, 2},  {0x01000082, -1}, {0x01000000, -1}, {0x0300004C, 2},
      {0x06000088, -1}, {0x060001D0, 2},  {0x0A00004C, 2},  {0x0B000001, 0},  {0x0F000010, 0},
      {0x1000001C, -1}, {0x1000001D, 0},  {0x40000012, 0},  {0x40000013, -1}, {0x50000001, 1},
      {0x50000002, -1}, {0x50000003, -1}, {0x5000000A, -1}, {0x5000000E, 1},  {0x70000001, 1},
      {0x80000001, 1},  {0x80000018, -1}, {0x8000002E, 1},  {0x90000051, 1},  {0x90000052, -1},
      {0x00000000, -1}, {0xFFFFFFFF, -1}, {0x11000001, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CLogFile::GetCodeLevel(Code(c.code)), c.level) << std::hex << c.code;
}

TEST(MessageCodes, CatalogueHoldsItsCodesWithCodePage936Texts)
{
  const auto texts = MessageCodeTexts();
  ASSERT_EQ(texts.size(), size_t{1530});
  std::vector<int> unranged;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) {
      ASSERT_LT(texts[i - 1].code, texts[i].code) << "not ascending or not unique at " << i;
    }
    const std::string text = texts[i].text;
    EXPECT_GE(text.size(), size_t{8}) << std::hex << texts[i].code;
    EXPECT_LE(text.size(), size_t{193}) << std::hex << texts[i].code;
    EXPECT_EQ(platform::GbkToWide(text).find(L'\uFFFD'), std::wstring::npos) << text;
    if (CLogFile::GetCodeLevel(texts[i].code) == -1)
      unranged.push_back(texts[i].code);
  }
  // These four have a text but lie in gaps of the level ranges, so WriteCode drops them. Another
  // catalogue code outside the ranges would change this list.
  EXPECT_EQ(unranged, (std::vector<int>{Code(0x1000001C), Code(0x50000002), Code(0x50000003),
                                        Code(0x5000000A)}));

  auto textOf = [&](uint32_t code) -> std::string {
    for (const MessageCodeText& entry : texts) {
      if (entry.code == Code(code))
        return entry.text;
    }
    return "<none>";
  };
  struct Case {
    uint32_t code;
    const char8_t* text;
  } cases[] = {
      {0x01000001, u8"版本信息为空"},
      {0x0100002A, u8"执行 SQL 语句失败 11"},
      {0x01000040, u8"执行 SQL 语句失败33"},
      {0x0100005E, u8"获取 DF 数据长度失败(或者获取 DF 数据长度不是 DF 数据长度的整数倍)"},
      {0x09000001, u8"IOCP Error or Socket Close"},
      {0x40000001, u8"so is NULL"},
      {0x50000001, u8"连接指令, 解包失败, 删除登录连接, 将其从登陆连接集中移除"},
      {0x80000001, u8"此通道无量程"},
      {0x90000001, u8"查找校准设备时进行重发成功"},
      // Families: the codes between the quoted ones continue the trailing number.
      {0x01000021, u8"执行 SQL 语句失败 2"},
      {0x01000009, u8"数据库连接错误 1"},
      {0x0500003D, u8"转换时间失败"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textOf(c.code), Gbk(c.text)) << std::hex << c.code;
  // 0x0300004C lies inside a level range, so having a level does not imply having a text.
  for (uint32_t code : {0x0300004Cu, 0x05000002u, 0x0F000010u, 0x80000002u, 0x90000014u})
    EXPECT_EQ(textOf(code), "<none>") << std::hex << code;
}

// Ten codes go in and five lines come out, in call order; the others stop at the level switch or
// the text lookup and leave no empty line behind.
TEST_F(LogFileTest, WriteCodeExWritesTheCodeTextAndTheExtraText)
{
  const std::string extra = NS_ZEQ::FormatA("表 %s 第 %I64d 行", "test_9022", int64_t{12});
  m_log.WriteCodeEx(Code(0x0100002A), 110, "abc");
  m_log.WriteCodeEx(Code(0x0500003E), 110, extra);
  m_log.WriteCodeEx(Code(0x01000022), 110, "");  // no ": " for an empty extra text
  m_log.WriteCode(Code(0x04000034));
  m_log.WriteCode(Code(0x50000001));  // warning
  m_log.WriteCode(Code(0x0B000001));  // hint: switched off
  m_log.WriteCode(Code(0x1000001C));  // has a text, but no level
  m_log.WriteCode(Code(0x50000002));  // likewise
  m_log.WriteCode(Code(0x0300004C));  // has a level, but no text
  m_log.WriteCodeEx(Code(0x12345678), 110, "x");

  std::vector<std::string> got;
  for (const std::string& line : ReadLines(DayFile())) {
    const logtest::Line parsed = ParseLine(line);
    got.push_back(parsed.level + "|" + parsed.text);
  }
  const std::vector<std::string> want = {
      Gbk(u8"错误|执行 SQL 语句失败 11: abc"),
      Gbk(u8"错误|转换时间失败 1: 表 test_9022 第 12 行"),
      Gbk(u8"错误|执行 SQL 语句失败 3"),
      Gbk(u8"错误|查找通道失败"),
      Gbk(u8"警告|连接指令, 解包失败, 删除登录连接, 将其从登陆连接集中移除"),
  };
  EXPECT_EQ(got, want);
}

// The same code is written twice, and the single line in the file shows that only the call after
// SetLogName had a text to write.
TEST(MessageCodesLog, CodesWriteNothingBeforeTheLogIsNamed)
{
  const testsupport::TempDir temp("log_test");
  ASSERT_TRUE(temp.Made());
  const std::string& dir = temp.Path();
  {
    CLogFile log;
    log.SetClock(logtest::FakeClock::Clock());
    log.WriteCode(Code(0x01000001));  // catalogue still empty: nothing, and no file is opened
    log.SetLogName((dir + "Dovrel").c_str());
    log.WriteCode(Code(0x01000001));
    char file[64];
    std::snprintf(file, sizeof file, "Dovrel20210916_%u.log", platform::ProcessId());
    const std::vector<std::string> lines = ReadLines(dir + file);
    ASSERT_EQ(lines.size(), size_t{1});
    EXPECT_EQ(ParseLine(lines[0]).text, Gbk(u8"版本信息为空"));
  }
}

TEST_F(LogFileTest, ExtraTextIsCutToTheBufferOnACharacterBoundary)
{
  const std::string code = Gbk(u8"执行 SQL 语句失败 11");
  const std::string zhong = Gbk(u8"中");
  std::string extra;
  // At two bytes per character the extra text alone is about 20 bytes longer than the buffer, so
  // it must be cut.
  for (size_t i = 0; i < CLogFile::kBufferSize / 2 + 10; ++i)
    extra += zhong;
  m_log.WriteCodeEx(Code(0x0100002A), 110, extra);
  const std::vector<std::string> lines = ReadLines(DayFile());
  ASSERT_EQ(lines.size(), size_t{1});
  const std::string text = ParseLine(lines[0]).text;
  const size_t room = CLogFile::kBufferSize - 1;
  const size_t prefix = code.size() + 2;
  // Only whole two-byte characters follow the prefix: with 7 bytes left, 7 / 2 * 2 keeps 6 and one
  // byte stays unused.
  EXPECT_EQ(text.size(), prefix + (room - prefix) / 2 * 2);
  EXPECT_EQ(text.substr(0, prefix), code + ": ");
  EXPECT_EQ(platform::GbkToWide(text).find(L'\uFFFD'), std::wstring::npos);
}

}  // namespace
