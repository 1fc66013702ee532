// NS_ZEQ::CClipBoardTextBuffer: a growable block of narrow clipboard text (code page 936 bytes,
// the CF_TEXT form) that the record grid's copy command fills and hands to the clipboard.
//
// The clipboard itself is not here: SetToClipboard gives the text to the IClipboardTextSink that
// the window layer installs (SetClipboardTextSink). The sink copies the bytes during the call.
//
// One buffer belongs to one thread; the sink is called on that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace NS_ZEQ {

class IClipboardTextSink {
public:
  virtual ~IClipboardTextSink() = default;
  // Replaces the clipboard's content with the text (size bytes, followed by a zero byte that
  // size does not count); false when the clipboard cannot be opened or emptied.
  virtual bool SetClipboardText(const char* text, size_t size) = 0;
};

// The sink of every buffer; null (the default) for none. It must outlive its users.
void SetClipboardTextSink(IClipboardTextSink* sink);

class CClipBoardTextBuffer {
public:
  static constexpr size_t kInitialBytes = 0x200000;  // 2 MiB
  static constexpr size_t kGrowStep = 4096;

  CClipBoardTextBuffer() = default;
  ~CClipBoardTextBuffer() = default;
  CClipBoardTextBuffer(const CClipBoardTextBuffer&) = delete;
  CClipBoardTextBuffer& operator=(const CClipBoardTextBuffer&) = delete;

  // Drops a block still held and starts a zeroed one of 2 MiB; 0 when it cannot be had.
  int Init();
  // Appends the text without its terminator (nothing for null or empty text: 1). Grows the
  // block when count + length would pass its size - 2: by at least
  // (length / 4,096) x 4,096 + 4,096 bytes and at least half its size. 0 without a block or
  // when the larger block cannot be had (the text so far stays).
  int Append(const char* text);
  int AppendW(const wchar_t* text);  // converted to code page 936 first
  // Hands the text to the clipboard sink and drops the block: 1. 0 without a block, without a
  // sink or when the sink fails; the buffer then keeps its block.
  int SetToClipboard();

  size_t GetCount() const { return m_count; }
  size_t GetSize() const { return m_size; }
  const char* GetText() const { return m_block.get(); }  // zero-terminated; null without block

private:
  bool Grow(size_t length);

  std::unique_ptr<char[]> m_block;
  size_t m_size = 0;
  size_t m_count = 0;
};

}  // namespace NS_ZEQ
