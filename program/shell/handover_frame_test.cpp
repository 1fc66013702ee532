#include "program/shell/handover_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/codepage.h"

namespace {

std::vector<uint8_t> Header(uint32_t kind, uint32_t length)
{
  std::vector<uint8_t> out;
  for (uint32_t v : {kind, length})
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

TEST(HandoverFrame, RoundTripsByteByByteWithTextOutsideTheBasicPlane)
{
  const handover::Frame sent{handover::kKindCmdLineItems,
                             L"/data/电池 1.qdr< br> hwnd=42 \U0001F50B"};
  std::vector<uint8_t> bytes = handover::Encode(sent);
  // Length counts the UTF-16 units and the terminator: the emoji takes two units.
  EXPECT_EQ(bytes.size(), handover::kHeaderBytes + 2 * (sent.text.size() + 1 + 1));
  const handover::Frame second{handover::kKindNothing, L""};
  const std::vector<uint8_t> more = handover::Encode(second);
  bytes.insert(bytes.end(), more.begin(), more.end());

  handover::FrameReader reader;
  std::vector<handover::Frame> got;
  for (uint8_t b : bytes) {
    reader.Feed(&b, 1);
    handover::Frame f;
    while (reader.Next(f) == handover::FrameReader::Status::Ready)
      got.push_back(f);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, sent.kind);
  EXPECT_EQ(got[0].text, sent.text);
  EXPECT_EQ(got[1].kind, handover::kKindNothing);
  EXPECT_EQ(got[1].text, L"");
}

// Many small frames, fed at once and in pieces that split frames: each comes out once, in order
// (the reader takes them from the front without moving the rest each time).
TEST(HandoverFrame, ManySmallFramesComeOutInOrderHoweverTheyArrive)
{
  std::vector<uint8_t> bytes;
  const int count = 100000;
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> one =
        handover::Encode({handover::kKindCmdLineItems, std::to_wstring(i % 10)});
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  for (size_t piece : {bytes.size(), size_t{4096}, size_t{7}}) {
    handover::FrameReader reader;
    int got = 0;
    bool inOrder = true;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
      handover::Frame f;
      while (reader.Next(f) == handover::FrameReader::Status::Ready)
        inOrder = inOrder && f.text == std::to_wstring(got++ % 10);
    }
    EXPECT_EQ(got, count) << piece;
    EXPECT_TRUE(inOrder) << piece;
  }
}

TEST(HandoverFrame, AFileNameThatIsNoUtf8ArrivesByteForByte)
{
  // "测试" in code page 936: bytes that are no UTF-8, kept as escape units by the path decoding.
  const std::wstring path = platform::FsPathToWide("/data/\xB2\xE2\xCA\xD4 gbk.qdr");
  ASSERT_NE(path.find(wchar_t(0xDCB2)), std::wstring::npos);
  const std::vector<uint8_t> bytes =
      handover::Encode({handover::kKindCmdLineItems, handover::JoinItems({path, L"hwnd=9"})});
  handover::FrameReader reader;
  reader.Feed(bytes.data(), bytes.size());
  handover::Frame got;
  ASSERT_EQ(reader.Next(got), handover::FrameReader::Status::Ready);
  const std::vector<std::wstring> items = handover::SplitItems(got.text);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], path);
  EXPECT_EQ(platform::WideToUtf8(items[0]), "/data/\xB2\xE2\xCA\xD4 gbk.qdr");
}

TEST(HandoverFrame, RefusesUnknownKindsBadLengthsAndBrokenText)
{
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> lone = Header(9624, 4);
  lone.insert(lone.end(), {0x00, 0xD8, 0x41, 0x00});  // high surrogate, then 'A'
  std::vector<uint8_t> inner = Header(9625, 6);
  inner.insert(inner.end(), {0x41, 0x00, 0x00, 0x00, 0x42, 0x00});  // a 0 inside the text
  std::vector<uint8_t> lowOutside = Header(9524, 2);
  lowOutside.insert(lowOutside.end(), {0x7F, 0xDC});  // a low surrogate that is no escaped byte
  const Case cases[] = {
      {"unknown kind", Header(7, 0)},
      {"kind of a window message not taken", Header(9724, 0)},
      {"odd length", Header(9524, 3)},
      {"oversized length", Header(9524, handover::kMaxPayloadBytes + 2)},
      {"unpaired surrogate", lone},
      {"terminator inside", inner},
      {"lone low surrogate below the escaped bytes", lowOutside},
  };
  for (const Case& c : cases) {
    handover::FrameReader reader;
    reader.Feed(c.bytes.data(), c.bytes.size());
    handover::Frame f;
    EXPECT_EQ(reader.Next(f), handover::FrameReader::Status::Refused) << c.what;
    // A refused stream stays refused, whatever follows.
    const std::vector<uint8_t> good = handover::Encode({handover::kKindNothing, L""});
    reader.Feed(good.data(), good.size());
    EXPECT_EQ(reader.Next(f), handover::FrameReader::Status::Refused) << c.what;
  }
}

TEST(HandoverFrame, JoinsAndSplitsItems)
{
  EXPECT_EQ(handover::JoinItems({L"a.qdr", L"hwnd=5"}), L"a.qdr< br> hwnd=5");
  EXPECT_EQ(handover::JoinItems({L"a.qdr", L""}), L"a.qdr");
  EXPECT_EQ(handover::SplitItems(L"a.qdr< br> hwnd=5< br> "),
            (std::vector<std::wstring>{L"a.qdr", L"hwnd=5"}));
  EXPECT_TRUE(handover::SplitItems(L"").empty());
}

// Arguments too many for one frame go in several, each within the bound, none cut, the language
// first; arguments that fit stay one text.
TEST(HandoverFrame, ArgumentsTooManyForOneFrameGoInSeveralWithTheLanguageFirst)
{
  const std::vector<std::wstring> few{L"/d/a.qdr", L"-Lang", L"1", L"hwnd=5"};
  EXPECT_EQ(handover::JoinItemsInFrames(few), std::vector<std::wstring>{handover::JoinItems(few)});

  std::vector<std::wstring> many;
  for (int i = 0; i < 40; ++i)
    many.push_back(L"/data/\U0001F50B cell " + std::to_wstring(i) + L".qdr");
  many.insert(many.begin() + 7, {L"-Lang", L"0"});
  many.push_back(L"hwnd=9");
  constexpr size_t kBound = 200;
  const std::vector<std::wstring> texts = handover::JoinItemsInFrames(many, kBound);
  ASSERT_GT(texts.size(), 1u);
  std::vector<std::wstring> arrived;
  for (const std::wstring& text : texts) {
    EXPECT_LE(handover::Encode({handover::kKindCmdLineItems, text}).size(),
              handover::kHeaderBytes + kBound);
    for (std::wstring& item : handover::SplitItems(text))
      arrived.push_back(std::move(item));
  }
  std::vector<std::wstring> expected{L"-Lang", L"0"};
  for (const std::wstring& item : many)
    if (item != L"-Lang" && item != L"0")
      expected.push_back(item);
  EXPECT_EQ(arrived, expected);
  EXPECT_TRUE(handover::JoinItemsInFrames({std::wstring(200, L'a')}, kBound).empty());
}

// What the running program reads out of a start's frames, as its main frame takes them: the items
// of each joined text, the file of each command line, "(forward)" for a frame of kind 1.
std::vector<std::wstring> Arrived(const std::vector<handover::Frame>& frames)
{
  std::vector<std::wstring> arrived;
  for (const handover::Frame& frame : frames) {
    if (frame.kind == handover::kKindNothing)
      arrived.push_back(L"(forward)");
    else if (frame.kind == handover::kKindCommandLine)
      arrived.push_back(handover::CommandLineFile(frame.text));
    else
      for (std::wstring& item : handover::SplitItems(frame.text))
        arrived.push_back(std::move(item));
  }
  return arrived;
}

// A file whose name holds the separator arrives whole and in its place among the others, the
// language first; a start whose names hold no separator keeps its one joined text.
TEST(HandoverFrame, AFileNameHoldingTheSeparatorArrivesWhole)
{
  const std::wstring odd = L"/data/x< br> y.qdr";
  const std::wstring quoted = L"/data/\"say\" \t< br> \"\".qdr";
  const struct {
    std::vector<std::wstring> items;
    std::vector<std::wstring> arrived;
  } cases[] = {
      {{L"/d/a.qdr", L"-Lang", L"1"}, {L"/d/a.qdr", L"-Lang", L"1"}},
      {{odd}, {L"(forward)", odd}},
      {{quoted}, {L"(forward)", quoted}},
      {{L"/d/a.qdr", odd, L"/d/b.qdr", L"-Lang", L"0"},
       {L"-Lang", L"0", L"/d/a.qdr", odd, L"/d/b.qdr"}},
      {{odd, L"hwnd=7"}, {odd, L"hwnd=7"}},
      {{odd, L"-Lang"}, {L"(forward)", odd}},
  };
  for (const auto& c : cases) {
    const std::vector<handover::Frame> frames = handover::ArgumentFrames(c.items);
    EXPECT_EQ(Arrived(frames), c.arrived);
    for (const handover::Frame& frame : frames)
      EXPECT_TRUE(handover::IsKnownKind(frame.kind));
  }
  EXPECT_EQ(handover::ArgumentFrames({L"/d/a.qdr"}).size(), 1u);
  EXPECT_TRUE(
      handover::ArgumentFrames({L"/d/" + std::wstring(200, L'a') + L"< br> .qdr"}, 200).empty());
}

// A command line splits as the system splits one; its file is the first argument after the
// program that is no option, an absolute path included.
TEST(HandoverFrame, ACommandLineNamesItsFirstArgumentThatIsNoOption)
{
  const struct {
    std::wstring line;
    std::vector<std::wstring> args;
    std::wstring file;
  } cases[] = {
      {L"Ketrin /data/a.qdr", {L"Ketrin", L"/data/a.qdr"}, L"/data/a.qdr"},
      {L"\"/opt/k/Ketrin\"  -x \"/data/my cell.qdr\" b.qdr",
       {L"/opt/k/Ketrin", L"-x", L"/data/my cell.qdr", L"b.qdr"},
       L"/data/my cell.qdr"},
      {L"Ketrin \"say \"\"\"hi\"\"\".qdr\"", {L"Ketrin", L"say \"hi\".qdr"}, L"say \"hi\".qdr"},
      {L"Ketrin\t-Lang\n", {L"Ketrin", L"-Lang"}, L""},
      {L"Ketrin", {L"Ketrin"}, L""},
      {std::wstring(L"Ketrin /d/\xDCB5\xDCE7.qdr"),
       {L"Ketrin", L"/d/\xDCB5\xDCE7.qdr"},
       L"/d/\xDCB5\xDCE7.qdr"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handover::SplitCommandLine(c.line), c.args);
    EXPECT_EQ(handover::CommandLineFile(c.line), c.file);
  }
}

}  // namespace
