/*
 * Checks the frame scan on small GIF files and on copies damaged at chosen bytes, then the
 * conversion of delays to waiting times. Damage must keep the frames before it and drop the rest,
 * and `isGif` depends on the first three bytes alone.
 */
#include "toolkit/controls/gif/gif_scan.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

using namespace NS_ZEQ_WND;

// A file that cannot be opened fails the test by name but still returns, with empty data.
std::vector<uint8_t> Fixture(const char* name)
{
  std::ifstream in(std::string(KETRIN_GIF_TESTDATA "/") + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GifScanTest, FramesDelaysAndBrokenData)
{
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool isGif;
    std::vector<uint32_t> delays;
  };
  const std::vector<uint8_t> anim = Fixture("anim3.gif");
  std::vector<uint8_t> badLength = anim;
  // 13 header bytes, 12 of colour table and the 14 fixed bytes of the extension lead to the size
  // byte of its first sub-block.
  badLength[13 + 12 + 14] = 0xF0;  // the loop extension's sub-block runs past the data
  std::vector<uint8_t> noTrailer(anim.begin(), anim.end() - 1);
  // Removes the trailer and the end of the last image, so two frames remain.
  std::vector<uint8_t> cutImage(anim.begin(), anim.end() - 20);
  std::vector<uint8_t> unknown = anim;
  // Overwrites the byte that introduces the first block after the colour table, so no frame is
  // reached.
  unknown[13 + 12] = 0x99;
  const Case cases[] = {
      {"three frames", anim, true, {10, 2, 20}},
      {"one frame", Fixture("single.gif"), true, {10}},
      {"a frame without control extension", Fixture("nogce.gif"), true, {5, kGifNoDelay}},
      {"sub-block beyond the data", badLength, true, {}},
      {"no trailer keeps the frames", noTrailer, true, {10, 2, 20}},
      {"last image cut off", cutImage, true, {10, 2}},
      {"unknown first block", unknown, true, {}},
      {"header only", {'G', 'I', 'F', '8', '9', 'a'}, true, {}},
      {"not a gif", {0x89, 'P', 'N', 'G'}, false, {}},
      {"empty", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GifInfo info = ScanGif(c.data);
    EXPECT_EQ(info.isGif, c.isGif);
    std::vector<uint32_t> delays;
    for (const GifFrameInfo& f : info.frames)
      delays.push_back(f.delay);
    EXPECT_EQ(delays, c.delays);
  }
  const GifInfo info = ScanGif(anim);
  EXPECT_EQ(info.width, 8);
  // Four colours of three bytes.
  EXPECT_EQ(info.globalTableSize, 12);
  EXPECT_EQ(info.frames[1].disposal, 1);
  EXPECT_EQ(info.frames[1].width, 8);
}

TEST(GifScanTest, FrameWaits)
{
  struct Case {
    uint32_t delay;
    uint32_t ms;
  };
  // Covers both sides of the limit: 4 falls back to 100 ms while 5 gives 50. The last case wraps
  // around in 32 bits.
  for (const Case c : {Case{0, 100}, Case{4, 100}, Case{5, 50}, Case{10, 100}, Case{20, 200},
                       Case{kGifNoDelay, 4294967286u}}) {
    SCOPED_TRACE(c.delay);
    EXPECT_EQ(GifFrameWaitMs(c.delay), c.ms);
  }
}

}  // namespace
