// The frames that a second start and the test system's sibling programs send to the running
// program over its local socket, and the acknowledgement that answers each frame.
//
// Frame:  kind (u32, little-endian) | length in bytes (u32, little-endian) | payload
//         The payload is UTF-16LE text; a terminating 0 unit is allowed and dropped. A lone unit
//         U+DC80..U+DCFF carries one byte of a file name that is no UTF-8 (a GBK name), as
//         platform::FsPathToWide keeps it; any other unpaired surrogate refuses the frame.
// Answer: one byte, kAckAccepted or kAckRefused, or kAckEnding from a program that is ending
//         (its main window closed): it takes no more frames, and a start waits for it to end.
//
// Only the kinds the main frame handles are accepted: 0 (a command line), 1 (nothing), 9524 (the
// arguments of a second start joined by "< br> "), 9624 and 9625 (a file to open and refresh).
// A length that is odd or above kMaxPayloadBytes refuses the frame before anything is read. The
// bound holds the arguments of any ordinary start (the system's 2 MiB of arguments as UTF-16);
// more go in several frames (JoinItemsInFrames).
// Headless; used on the user-interface thread (receiver) and by any sender.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace handover {

inline constexpr uint32_t kKindCommandLine = 0;
inline constexpr uint32_t kKindNothing = 1;
inline constexpr uint32_t kKindCmdLineItems = 9524;  // WM_CMDLINE_ITEMS
inline constexpr uint32_t kKindRefreshFile = 9624;
inline constexpr uint32_t kKindRefreshFile2 = 9625;

inline constexpr size_t kHeaderBytes = 8;
inline constexpr uint32_t kMaxPayloadBytes = 4 * 1024 * 1024;
inline constexpr uint8_t kAckAccepted = 1;
inline constexpr uint8_t kAckRefused = 0;
inline constexpr uint8_t kAckEnding = 2;

// Separator of the arguments of a second start.
inline constexpr const wchar_t* kItemSeparator = L"< br> ";

bool IsKnownKind(uint32_t kind);

struct Frame {
  uint32_t kind = 0;
  std::wstring text;  // the payload without its terminator
};

// The wire form of a frame (the text with a terminating 0 unit, as the senders send it).
std::vector<uint8_t> Encode(const Frame& frame);

// Reads frames from a byte stream that may arrive in pieces.
class FrameReader {
public:
  enum class Status { NeedMore, Ready, Refused };

  // Appends bytes; then call Next until it says NeedMore.
  void Feed(const uint8_t* data, size_t size);
  // Ready: `out` holds the next frame. Refused: the stream is not to be trusted any more (unknown
  // kind, odd or oversized length, a payload unit that is no text); the reader stays refused.
  Status Next(Frame& out);

private:
  Status Refuse();  // the stream is refused from now on

  std::vector<uint8_t> m_buffer;
  size_t m_start = 0;  // the bytes before it are frames already taken
  bool m_refused = false;
};

// The arguments of a second start as one text: each followed by the separator, trailing
// separators removed.
std::wstring JoinItems(const std::vector<std::wstring>& items);
// The arguments of a second start as the texts of as many frames as they need, each within
// maxBytes on the wire: one text (JoinItems) when they fit in one frame. Else the language
// ("-Lang" with its value) comes first, so that every file opens in it, and the other items
// follow in their order, each whole in one frame; the running program takes each frame as a
// hand-over of its own. Empty when an item alone does not fit.
std::vector<std::wstring> JoinItemsInFrames(const std::vector<std::wstring>& items,
                                            size_t maxBytes = kMaxPayloadBytes);
// The items of a joined text; empty pieces are dropped.
std::vector<std::wstring> SplitItems(const std::wstring& text);

// The frames that hand a second start's arguments over. A file whose name holds the separator
// would read as two items in a joined text: it goes alone, quoted, as a command line (kind 0),
// in its place among the others, and the language ("-Lang" with its value) comes first, so that
// every file opens in it. A hand-over without a joined text begins with a frame of kind 1, which
// brings the running program forward. Empty when an item alone does not fit in a frame.
std::vector<Frame> ArgumentFrames(const std::vector<std::wstring>& items,
                                  size_t maxBytes = kMaxPayloadBytes);
// A command line naming the program and `file`, which CommandLineFile reads back whole.
std::wstring QuotedCommandLine(const std::wstring& file);

// The arguments of a command line (kind 0) as the system's command-line splitter gives them:
// white space separates, double quotes group (three in a row stand for one quote character).
// Every other unit is kept as it came, the escaped bytes of a file name included.
std::vector<std::wstring> SplitCommandLine(const std::wstring& text);
// The file a command line names: its first argument after the program that is no option (an
// option begins with '-'). A '/' begins a path here, not an option. Empty when there is none.
std::wstring CommandLineFile(const std::wstring& text);

}  // namespace handover
