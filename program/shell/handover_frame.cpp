/*
 * Carries a second start's arguments to the running program as byte frames and reads them back. On
 * the sending side ArgumentFrames chooses the frames, calling JoinItemsInFrames for ordinary items
 * and QuotedCommandLine for names that hold the separator, and Encode gives each its wire form. On
 * the receiving side Feed and Next cut the byte stream into frames, whose text SplitItems or
 * CommandLineFile then takes apart. Only FrameReader keeps state between calls. The size bound
 * counts payload bytes with the terminator, the same measure Next checks in the header.
 */
#include "program/shell/handover_frame.h"

#include <algorithm>
#include <cstring>

namespace handover {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
  // Shifting fixes the byte order whatever the host's is: 9524 (0x2534) goes out as 34 25 00 00.
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Units U+DC80..U+DCFF standing alone are the bytes of a file name that were no UTF-8
// (platform::FsPathToWide): they pass as they are, so that any name the system gives arrives.
bool IsEscapedByte(uint32_t unit)
{
  return unit >= 0xDC80 && unit <= 0xDCFF;
}

// UTF-16LE units to wide text (wchar_t is 32 bits here); false on an unpaired surrogate that is
// no escaped byte.
bool DecodeUtf16(const uint8_t* p, size_t units, std::wstring& out)
{
  out.clear();
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units)
        return false;
      uint32_t lo = uint32_t(p[2 * i + 2]) | uint32_t(p[2 * i + 3]) << 8;
      if (lo < 0xDC00 || lo > 0xDFFF)
        return false;
      // The pair D83D DD0B gives 0x10000 + (0x3D << 10) + 0x10B = U+1F50B. A unit of the escaped
      // range that follows a high surrogate counts as its low half, not as a byte of a name.
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF && !IsEscapedByte(u)) {
      return false;
    }
    out.push_back(static_cast<wchar_t>(u));
  }
  // Only one terminator is dropped; a second zero, or one inside the text, fails the search below.
  // An empty payload passes as an empty text.
  if (!out.empty() && out.back() == L'\0')
    out.pop_back();
  return out.find(L'\0') == std::wstring::npos;
}

void EncodeUtf16(const std::wstring& text, std::vector<uint8_t>& out)
{
  auto unit = [&out](uint32_t u) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (wchar_t c : text) {
    const uint32_t u = static_cast<uint32_t>(c);
    if (u >= 0x10000) {
      unit(0xD800 + ((u - 0x10000) >> 10));
      unit(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
      // An escaped byte of a file name leaves here as the single unit it is, which DecodeUtf16
      // lets through.
      unit(u);
    }
  }
  unit(0);
}

}  // namespace

bool IsKnownKind(uint32_t kind)
{
  return kind == kKindCommandLine || kind == kKindNothing || kind == kKindCmdLineItems ||
         kind == kKindRefreshFile || kind == kKindRefreshFile2;
}

std::vector<uint8_t> Encode(const Frame& frame)
{
  std::vector<uint8_t> payload;
  EncodeUtf16(frame.text, payload);
  std::vector<uint8_t> out;
  PutU32(out, frame.kind);
  PutU32(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

void FrameReader::Feed(const uint8_t* data, size_t size)
{
  // Bytes after a refusal are dropped, so the buffer of a refused stream cannot grow.
  if (m_refused)
    return;
  // The bytes already taken go once they are half the buffer: each byte moves a bounded number
  // of times however small the frames.
  if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
    m_start = 0;
  }
  m_buffer.insert(m_buffer.end(), data, data + size);
}

FrameReader::Status FrameReader::Next(Frame& out)
{
  if (m_refused)
    return Status::Refused;
  const uint8_t* head = m_buffer.data() + m_start;
  const size_t available = m_buffer.size() - m_start;
  if (available < kHeaderBytes)
    return Status::NeedMore;
  const uint32_t kind = GetU32(head);
  const uint32_t length = GetU32(head + 4);
  // Judged on the header alone, so a bad length is refused at once instead of waiting for a
  // payload that may not come.
  if (!IsKnownKind(kind) || length % 2 != 0 || length > kMaxPayloadBytes)
    return Refuse();
  // The subtraction cannot wrap, because a full header is known to be there. NeedMore leaves
  // m_start alone, so the next call reads the same header again.
  if (available - kHeaderBytes < length)
    return Status::NeedMore;
  Frame frame;
  frame.kind = kind;
  if (!DecodeUtf16(head + kHeaderBytes, length / 2, frame.text))
    return Refuse();
  m_start += kHeaderBytes + length;
  // With all bytes taken the buffer is emptied without moving any; `head` is not used after this,
  // and the text is already a copy.
  if (m_start == m_buffer.size()) {
    m_buffer.clear();
    m_start = 0;
  }
  out = std::move(frame);
  return Status::Ready;
}

FrameReader::Status FrameReader::Refuse()
{
  m_refused = true;
  m_buffer.clear();
  m_start = 0;
  return Status::Refused;
}

std::wstring JoinItems(const std::vector<std::wstring>& items)
{
  const std::wstring sep = kItemSeparator;
  std::wstring text;
  for (const std::wstring& item : items)
    text += item + sep;
  // A loop, because trailing empty items leave several separators: "a.qdr" and an empty item join
  // to "a.qdr< br> < br> " and end as "a.qdr".
  while (text.size() >= sep.size() && text.compare(text.size() - sep.size(), sep.size(), sep) == 0)
    text.erase(text.size() - sep.size());
  return text;
}

namespace {

// Bytes of a text on the wire: UTF-16 units and the terminator.
size_t WireBytes(const std::wstring& text)
{
  // Must count as EncodeUtf16 writes, or the frames would miss their bound: "-Lang" is 5 units and
  // the terminator, 12 bytes.
  size_t units = 1;
  for (wchar_t c : text)
    units += static_cast<uint32_t>(c) >= 0x10000 ? 2 : 1;
  return 2 * units;
}

}  // namespace

std::vector<std::wstring> JoinItemsInFrames(const std::vector<std::wstring>& items, size_t maxBytes)
{
  const std::wstring whole = JoinItems(items);
  // An empty list also ends here, as one empty text, so an empty result is left to mean that
  // something did not fit.
  if (WireBytes(whole) <= maxBytes)
    return {whole};
  // Units (one item, or "-Lang" with its value) in the order they go.
  std::vector<std::vector<std::wstring>> units;
  std::vector<std::vector<std::wstring>> rest;
  for (size_t i = 0; i < items.size(); ++i) {
    // The option and its value form one unit, so no frame boundary can part them. A last "-Lang"
    // without a value goes with the other items.
    if (items[i] == L"-Lang" && i + 1 < items.size()) {
      units.push_back({items[i], items[i + 1]});
      ++i;
    } else if (!items[i].empty()) {
      rest.push_back({items[i]});
    }
  }
  units.insert(units.end(), rest.begin(), rest.end());
  const size_t separatorBytes = WireBytes(kItemSeparator) - 2;
  std::vector<std::wstring> texts;
  std::vector<std::wstring> frame;
  size_t frameBytes = 2;  // the terminator
  for (const std::vector<std::wstring>& unit : units) {
    size_t unitBytes = 0;
    // Each item costs its units without the terminator, plus a separator (12 bytes) unless it
    // opens the frame. "-Lang" and "0" opening a frame cost 10 + 2 + 12 = 24 bytes, 26 with the
    // terminator.
    for (const std::wstring& item : unit)
      unitBytes +=
          WireBytes(item) - 2 + (frame.empty() && &item == &unit.front() ? 0 : separatorBytes);
    if (frameBytes + unitBytes > maxBytes) {
      if (frame.empty())
        return {};  // the unit alone does not fit
      texts.push_back(JoinItems(frame));
      frame.clear();
      frameBytes = 2;
      // The unit was measured as a follower of the full frame; its first item now needs no
      // separator, so the size is corrected before the second check.
      unitBytes -= separatorBytes;  // it begins the next frame
      if (frameBytes + unitBytes > maxBytes)
        return {};
    }
    frame.insert(frame.end(), unit.begin(), unit.end());
    frameBytes += unitBytes;
  }
  if (!frame.empty())
    texts.push_back(JoinItems(frame));
  return texts;
}

std::vector<std::wstring> SplitItems(const std::wstring& text)
{
  const std::wstring sep = kItemSeparator;
  std::vector<std::wstring> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::wstring::npos)
      end = text.size();
    // A text that ends in a separator gives an empty last piece, which is skipped here; the step
    // below then moves `start` past the end and ends the loop.
    if (end > start)
      items.push_back(text.substr(start, end - start));
    start = end + sep.size();
  }
  return items;
}

std::wstring QuotedCommandLine(const std::wstring& file)
{
  // Three double quotes in a row stand for one within the quotes.
  std::wstring line = L"Ketrin \"";
  for (const wchar_t c : file)
    line += c == L'"' ? std::wstring(L"\"\"\"") : std::wstring(1, c);
  return line + L"\"";
}

std::vector<Frame> ArgumentFrames(const std::vector<std::wstring>& items, size_t maxBytes)
{
  const std::wstring separator = kItemSeparator;
  const auto holdsSeparator = [&separator](const std::wstring& item) {
    return item.find(separator) != std::wstring::npos;
  };
  std::vector<Frame> frames;
  const auto joined = [&frames, maxBytes](const std::vector<std::wstring>& run) {
    const std::vector<std::wstring> texts = JoinItemsInFrames(run, maxBytes);
    for (const std::wstring& text : texts)
      frames.push_back({kKindCmdLineItems, text});
    return !texts.empty();
  };
  // The usual start: no name holds the separator, so the joined texts alone carry everything.
  if (std::none_of(items.begin(), items.end(), holdsSeparator))
    return joined(items) ? frames : std::vector<Frame>{};
  std::vector<std::wstring> language;
  std::vector<std::wstring> rest;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == L"-Lang" && i + 1 < items.size()) {
      // A later "-Lang" pair replaces an earlier one, so one language goes out ahead of all files.
      language = {items[i], items[i + 1]};
      ++i;
    } else if (items[i] != L"-Lang") {  // the last item without a value changes nothing
      rest.push_back(items[i]);
    }
  }
  if (!language.empty() && !joined(language))
    return {};
  // Neighbouring plain items gather here and are sent before each odd name, which keeps the order:
  // a.qdr, an odd name and b.qdr become a joined text, a command line and another joined text.
  std::vector<std::wstring> run;
  for (const std::wstring& item : rest) {
    if (!holdsSeparator(item)) {
      run.push_back(item);
      continue;
    }
    if (!run.empty() && !joined(run))
      return {};
    run.clear();
    Frame alone{kKindCommandLine, QuotedCommandLine(item)};
    // One name too long gives up the whole hand-over; the frames already built are not returned.
    if (WireBytes(alone.text) > maxBytes)
      return {};
    frames.push_back(std::move(alone));
  }
  if (!run.empty() && !joined(run))
    return {};
  if (std::none_of(frames.begin(), frames.end(),
                   [](const Frame& f) { return f.kind == kKindCmdLineItems; }))
    frames.insert(frames.begin(), Frame{kKindNothing, std::wstring()});
  return frames;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& text)
{
  std::vector<std::wstring> args;
  std::wstring arg;
  int quotes = 0;  // double quotes in a row just read
  bool quoted = false;
  for (const wchar_t c : text) {
    if (c == L'"') {
      if (++quotes == 3) {
        quotes = 0;
        arg += c;
      }
      continue;
    }
    // The length of a run of quotes is known only at the next other character. Each three gave one
    // quote character; a single one left over switches grouping, two left over do nothing. Four
    // quotes, as QuotedCommandLine writes for a name beginning with a quote, thus open the group
    // and keep the quote.
    if (quotes == 1)
      quoted = !quoted;
    quotes = 0;
    const bool space =
        c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
    if (space && !quoted) {
      if (!arg.empty())
        args.push_back(std::move(arg));
      // The string was moved from, so it is cleared before it takes the next argument.
      arg.clear();
    } else {
      arg += c;
    }
  }
  if (!arg.empty())
    args.push_back(std::move(arg));
  return args;
}

std::wstring CommandLineFile(const std::wstring& text)
{
  const std::vector<std::wstring> args = SplitCommandLine(text);
  for (size_t i = 1; i < args.size(); ++i) {
    // front() is valid because SplitCommandLine gives no empty arguments; the search starts at 1
    // to pass over the program's name.
    if (args[i].front() != L'-')
      return args[i];
  }
  return std::wstring();
}

}  // namespace handover
