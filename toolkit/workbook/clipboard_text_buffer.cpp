/*
 * Gathers narrow text in one growing heap block and passes it to a process-wide sink. Init has to
 * come first, because appending text without a block fails. A successful hand-over drops the
 * block, so further text needs another Init; a failed one keeps it for a new try.
 */
#include "toolkit/workbook/clipboard_text_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/base/codepage.h"

namespace NS_ZEQ {

namespace {

std::atomic<IClipboardTextSink*> g_sink{nullptr};

// Room kept for the two terminating zero bytes.
constexpr size_t kTerminatorBytes = 2;

}  // namespace

void SetClipboardTextSink(IClipboardTextSink* sink)
{
  g_sink.store(sink);
}

int CClipBoardTextBuffer::Init()
{
  m_block.reset(new (std::nothrow) char[kInitialBytes]());
  m_size = m_block ? kInitialBytes : 0;
  m_count = 0;
  return m_block ? 1 : 0;
}

bool CClipBoardTextBuffer::Grow(size_t length)
{
  // The rounded step is larger than length, so one growth is enough. For 5,000 bytes it is 8,192,
  // but half of 2 MiB wins.
  const size_t step = std::max((length / kGrowStep) * kGrowStep + kGrowStep, m_size / 2);
  const size_t newSize = m_size + step;
  std::unique_ptr<char[]> bigger(new (std::nothrow) char[newSize]());
  if (!bigger)
    return false;
  std::memcpy(bigger.get(), m_block.get(), m_count);
  m_block = std::move(bigger);
  m_size = newSize;
  return true;
}

int CClipBoardTextBuffer::Append(const char* text)
{
  if (!text || !*text)
    return 1;
  if (!m_block)
    return 0;
  const size_t length = std::strlen(text);
  // A held block has at least kInitialBytes, so the subtraction cannot wrap.
  if (m_count + length > m_size - kTerminatorBytes && !Grow(length))
    return 0;
  std::memcpy(m_block.get() + m_count, text, length);
  m_count += length;
  m_block[m_count] = '\0';
  return 1;
}

int CClipBoardTextBuffer::AppendW(const wchar_t* text)
{
  if (!text || !*text)
    return 1;
  return Append(platform::WideToGbk(text).c_str());
}

int CClipBoardTextBuffer::SetToClipboard()
{
  if (!m_block)
    return 0;
  m_block[m_count] = '\0';
  m_block[m_count + 1] = '\0';
  IClipboardTextSink* sink = g_sink.load();
  if (!sink || !sink->SetClipboardText(m_block.get(), m_count))
    return 0;
  m_block.reset();
  m_size = 0;
  m_count = 0;
  return 1;
}

}  // namespace NS_ZEQ
