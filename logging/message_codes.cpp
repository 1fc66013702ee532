// The message-code writers of the log and the classification of codes by category.
#include <algorithm>
#include <cstring>

#include "common/conversions.h"
#include "logging/log_file.h"
#include "logging/message_code_texts.h"

namespace {

// Both ends are inclusive. They are unsigned because a literal such as 0x80000001 would be a
// narrowing error in a braced int32_t initialiser; GetCodeLevel casts them back.
struct CodeRange {
  uint32_t first;
  uint32_t last;
  int level;
};

// Codes compare as signed ints; the categories 0x80 and 0x90 are negative.
constexpr CodeRange kLevelRanges[] = {
    {0x01000001, 0x01000081, 2}, {0x02000001, 0x02000006, 2}, {0x03000001, 0x03000085, 2},
    {0x04000001, 0x04000056, 2}, {0x05000001, 0x0500003F, 2}, {0x06000001, 0x06000087, 2},
    {0x06000089, 0x060000D2, 2}, {0x060000D4, 0x06000159, 2}, {0x0600015B, 0x0600017C, 2},
    {0x0600017F, 0x060001D0, 2}, {0x07000001, 0x070000CC, 2}, {0x08000001, 0x08000028, 2},
    {0x09000001, 0x0900002C, 2}, {0x0A000001, 0x0A00004C, 2}, {0x0B000001, 0x0B000002, 0},
    {0x0C000001, 0x0C00000B, 0}, {0x0D000001, 0x0D000007, 0}, {0x0E000001, 0x0E000006, 0},
    {0x0F000001, 0x0F000010, 0}, {0x10000001, 0x1000001B, 0}, {0x1000001D, 0x10000022, 0},
    {0x20000001, 0x20000008, 0}, {0x30000001, 0x3000001B, 0}, {0x40000001, 0x40000012, 0},
    {0x50000001, 0x50000001, 1}, {0x50000004, 0x50000009, 1}, {0x5000000B, 0x5000000E, 1},
    {0x60000001, 0x60000002, 1}, {0x70000001, 0x7000001D, 1}, {0x80000001, 0x80000017, 1},
    {0x80000019, 0x8000002E, 1}, {0x90000001, 0x90000051, 1},
};

}  // namespace

// Gives the level of the range that holds the code, or -1 for a code in a gap: 0x1000001C lies
// between 0x1000001B and 0x1000001D and has no level.
int CLogFile::GetCodeLevel(int code)
{
  for (const CodeRange& range : kLevelRanges) {
    if (code >= static_cast<int32_t>(range.first) && code <= static_cast<int32_t>(range.last))
      return range.level;
  }
  return -1;
}

// Until this has filled m_codeTexts, WriteCodeEx finds no text and writes nothing.
void CLogFile::InitCodeTexts()
{
  for (const MessageCodeText& entry : MessageCodeTexts())
    m_codeTexts[entry.code] = entry.text;
}

void CLogFile::WriteCode(int code)
{
  WriteCodeEx(code, 0, std::string());
}

void CLogFile::WriteCodeEx(int code, int lineKey, std::string extra)
{
  if (!m_buffer)
    return;
  // Held until WriteLine returns, because the line is composed in the shared m_buffer and another
  // thread would otherwise overwrite it.
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  LoadLogCnfg();
  // A code outside the ranges yields -1, which counts as switched off, so it is dropped even if it
  // has a text.
  const int level = GetCodeLevel(code);
  if (!IsLevelOn(level))
    return;
  const auto found = m_codeTexts.find(code);
  if (found == m_codeTexts.end())
    return;

  // The text, and ": " with the extra text, cut to fit the buffer with its terminator.
  const size_t room = kBufferSize - 1;
  const std::string& text = found->second;
  size_t length = GbkPrefixLength(text.data(), text.size(), room);
  std::memcpy(m_buffer.get(), text.data(), length);
  if (!extra.empty()) {
    const char separator[] = ": ";
    // length is at most room here, so the unsigned subtraction cannot wrap. With one byte left
    // only ':' is copied, and the extra text then gets no room.
    const size_t sepLength = std::min(sizeof separator - 1, room - length);
    std::memcpy(m_buffer.get() + length, separator, sepLength);
    length += sepLength;
    const size_t extraLength = GbkPrefixLength(extra.data(), extra.size(), room - length);
    std::memcpy(m_buffer.get() + length, extra.data(), extraLength);
    length += extraLength;
  }
  // length is at most kBufferSize - 1, so the terminator fits.
  m_buffer[length] = '\0';
  WriteLine(level, lineKey, m_buffer.get(), static_cast<int>(length));
}
