/*
 * Pins down the default bytes of both heads, their dump texts and the placing of sections in a
 * written file. Image and FillDirectory treat a head as raw memory, so the tests depend on the
 * packed layout and on little-endian order.
 */
#include "records/qdr_head.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/qdr_file_writer.h"

namespace VYK90 {
namespace {

// Copies the whole head, reserved bytes included, so that a comparison also catches stray non-zero
// bytes.
template <typename Head>
std::vector<uint8_t> Image(const Head& h)
{
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&h);
  return std::vector<uint8_t>(p, p + sizeof h);
}

TEST(QdrHeadTest, DefaultOlderHeadHasTwoNonZeroBytes)
{
  std::vector<uint8_t> expected(1024, 0);
  expected[16] = 12;
  // The record data position is stored at 82; 1024 is 0x0400, so its low byte is 0 and byte 83
  // holds 4.
  expected[83] = 4;
  EXPECT_EQ(Image(st_QDR_HeadInfo()), expected);
}

TEST(QdrHeadTest, Default9022HeadGoldenBytes)
{
  std::vector<uint8_t> expected(1024, 0);
  std::memcpy(expected.data(), "TARVOX20210916", 14);
  expected[14] = 130;
  expected[16] = 12;
  expected[83] = 4;
  EXPECT_EQ(Image(st_QDR_HeadInfo_9022()), expected);
}

TEST(QdrHeadTest, SegInfoDump)
{
  // The largest 64-bit value shows that positions are printed unsigned and in full.
  SegInfo seg{18446744073709551615ull, 0};
  EXPECT_EQ(seg.ToStr(), "位置:18446744073709551615, 长度:0");
}

TEST(QdrHeadTest, DefaultOlderHeadDump)
{
  std::string expected =
      "VYK90::st_QDR_HeadInfo::ToStr\n"
      "标志:, 时间:, QDR 版本:0, SWJ 版本:9.1.4.5(Current)\n";
  // The labels stand in dump order, which puts the extended log entry before the segment
  // positions.
  const char* labels[] = {
      "设备信息:",        "测试信息:",       "工步信息:",         "实时信息:", "记录数据:",
      "日志信息:",        "工步终止数据:",   "工步终止电压:",     "开路电压:", "DCR信息:",
      "辅助通道DCR信息:", "图片的信息位置:", "扩展日志信息位置:", "段位置:"};
  for (const char* label : labels)
    expected += std::string(label) +
                (std::strcmp(label, "记录数据:") == 0 ? "位置:1024, 长度:0\n" : "位置:0, 长度:0\n");
  EXPECT_EQ(st_QDR_HeadInfo().ToStr(), expected);
}

// Every directory entry gets a distinct position (its offset) and length (its index).
template <typename Head>
void FillDirectory(Head& h)
{
  uint8_t* p = reinterpret_cast<uint8_t*>(&h);
  // Entry 5 gets position 98 and length 5. That is the auxiliary record data in the older head,
  // which its dump leaves out, but the log entry in the 9022 head.
  for (uint64_t i = 0; i < 15; ++i) {
    SegInfo seg{18 + 16 * i, i};
    std::memcpy(p + 18 + 16 * i, &seg, sizeof seg);
  }
}

TEST(QdrHeadTest, OlderHeadDumpOrderAndFullFields)
{
  st_QDR_HeadInfo h;
  std::memcpy(h.Magic, "ABCDEF", 6);  // no terminator in either field
  std::memcpy(h.TimeStamp, "20240229", 8);
  h.QdrVer = 129;
  h.VerSWJ = 11;
  FillDirectory(h);
  h.HeadScale = 1500;
  const std::string expected =
      "VYK90::st_QDR_HeadInfo::ToStr\n"
      "标志:ABCDEF, 时间:20240229, QDR 版本:129, SWJ 版本:9.1.4.4\n"
      "设备信息:位置:18, 长度:0\n"
      "测试信息:位置:34, 长度:1\n"
      "工步信息:位置:50, 长度:2\n"
      "实时信息:位置:66, 长度:3\n"
      "记录数据:位置:82, 长度:4\n"
      "日志信息:位置:114, 长度:6\n"
      "工步终止数据:位置:130, 长度:7\n"
      "工步终止电压:位置:146, 长度:8\n"
      "开路电压:位置:162, 长度:9\n"
      "DCR信息:位置:178, 长度:10\n"
      "辅助通道DCR信息:位置:194, 长度:11\n"
      "图片的信息位置:位置:210, 长度:12\n"
      "扩展日志信息位置:位置:242, 长度:14\n"
      "段位置:位置:226, 长度:13\n";
  EXPECT_EQ(h.ToStr(), expected);
}

TEST(QdrHeadTest, Head9022DumpWithHeadText)
{
  st_QDR_HeadInfo_9022 h;
  // This also replaces the default record data position of 1024 with 82.
  FillDirectory(h);
  h.VerSWJ = 5;
  // Position 162 with length 9 is missing because the channel-image entry is not dumped.
  const std::string lines =
      "设备信息:位置:18, 长度:0\n"
      "测试信息:位置:34, 长度:1\n"
      "工步信息:位置:50, 长度:2\n"
      "实时信息:位置:66, 长度:3\n"
      "记录数据:位置:82, 长度:4\n"
      "日志信息:位置:98, 长度:5\n"
      "工步终止数据:位置:114, 长度:6\n"
      "工步终止电压:位置:130, 长度:7\n"
      "开路电压:位置:146, 长度:8\n"
      "DCR信息:位置:178, 长度:10\n"
      "辅助通道DCR信息:位置:194, 长度:11\n"
      "图片的信息位置:位置:210, 长度:12\n"
      "扩展日志信息位置:位置:242, 长度:14\n"
      "段位置:位置:226, 长度:13\n";
  const std::string start =
      "VYK90::st_QDR_HeadInfo_9022::ToStr\n"
      "标志:TARVOX, 时间:20210916, QDR 版本:130, SWJ 版本:9.1.3.1\n";
  EXPECT_EQ(h.ToStr(), start + lines);  // empty head text adds nothing

  const std::string text(64, 'T');
  std::memcpy(h.HeadText, text.data(), 64);  // fills the field, no terminator
  h.DevEntryCount = 7;                       // not dumped
  EXPECT_EQ(h.ToStr(), start + lines + "\n" + text);

  // In code page 936 the literal takes 5 bytes, a zero and "zz", 8 in all. The dump must stop at
  // the zero although "zz" and the earlier 'T' bytes still follow.
  std::memcpy(h.HeadText, "机型A\0zz", 8);
  EXPECT_EQ(h.ToStr(), start + lines + "\n" + "机型A");
}

TEST(QdrHeadTest, FileImagePlacesSectionsAfterTheHead)
{
  testsupport::QdrFileImage<st_QDR_HeadInfo_9022> file;
  file.AddSection(&st_QDR_HeadInfo_9022::DevInfoSeg, std::vector<uint8_t>(10, 1));
  // The two sections have different fill values, so reading a 2 at position 1034 (1024 + 10) shows
  // that the second one starts right behind the first.
  file.AddSection(&st_QDR_HeadInfo_9022::TestInfoSeg, std::vector<uint8_t>(385, 2));
  std::vector<uint8_t> bytes = file.Bytes();
  ASSERT_EQ(bytes.size(), 1024u + 10u + 385u);
  st_QDR_HeadInfo_9022 h;
  std::memcpy(static_cast<void*>(&h), bytes.data(), sizeof h);
  EXPECT_EQ(h.DevInfoSeg, (SegInfo{1024, 10}));
  EXPECT_EQ(h.TestInfoSeg, (SegInfo{1034, 385}));
  EXPECT_EQ(bytes[h.TestInfoSeg.Pos], 2);
  EXPECT_EQ(0, std::memcmp(bytes.data(), "TARVOX", 6));
}

}  // namespace
}  // namespace VYK90
