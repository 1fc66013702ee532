// The clipboard text buffer: growth and the hand-over to the clipboard sink.
#include "toolkit/workbook/clipboard_text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace NS_ZEQ {
namespace {

class RecordingSink : public IClipboardTextSink {
public:
  bool accept = true;
  std::string text;
  bool SetClipboardText(const char* t, size_t size) override
  {
    if (accept)
      text.assign(t, size);
    return accept;
  }
};

TEST(ClipBoardTextBuffer, GrowsInWholeStepsAndAtLeastByHalf)
{
  CClipBoardTextBuffer b;
  EXPECT_EQ(b.Append("x"), 0);  // no block before Init
  ASSERT_EQ(b.Init(), 1);
  EXPECT_EQ(b.GetSize(), 0x200000u);
  const std::string fill(0x200000 - 2, 'a');
  ASSERT_EQ(b.Append(fill.c_str()), 1);
  EXPECT_EQ(b.GetSize(), 0x200000u);  // count + length = size - 2 still fits
  const std::string more(5000, 'b');
  ASSERT_EQ(b.Append(more.c_str()), 1);
  EXPECT_EQ(b.GetSize(), 0x300000u);  // geometric: more than the 8,192-byte step
  EXPECT_EQ(b.GetCount(), fill.size() + more.size());
  EXPECT_EQ(std::string(b.GetText()).substr(fill.size() - 1, 2), "ab");
  const std::string large(0x400000, 'c');  // a text longer than the half: its own steps
  ASSERT_EQ(b.Append(large.c_str()), 1);
  EXPECT_EQ(b.GetSize(), 0x300000u + 0x400000u + 4096u);
}

TEST(ClipBoardTextBuffer, HandsItsTextToTheClipboardOnce)
{
  RecordingSink sink;
  CClipBoardTextBuffer b;
  ASSERT_EQ(b.Init(), 1);
  b.Append("a\tb\r\n");
  b.AppendW(L"容量");
  SetClipboardTextSink(nullptr);
  EXPECT_EQ(b.SetToClipboard(), 0);  // no clipboard: the buffer keeps its text
  EXPECT_EQ(b.GetCount(), 5u + 4u);
  SetClipboardTextSink(&sink);
  sink.accept = false;
  EXPECT_EQ(b.SetToClipboard(), 0);
  sink.accept = true;
  EXPECT_EQ(b.SetToClipboard(), 1);
  EXPECT_EQ(sink.text, "a\tb\r\n\xC8\xDD\xC1\xBF");  // GBK
  EXPECT_EQ(b.GetText(), nullptr);
  EXPECT_EQ(b.SetToClipboard(), 0);
  SetClipboardTextSink(nullptr);
}

}  // namespace
}  // namespace NS_ZEQ
