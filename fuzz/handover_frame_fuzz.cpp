// Fuzz target over the reader of the frames that a second start and the sibling programs send to
// the running program: any bytes as the socket's stream, fed in pieces whose sizes the first
// byte picks. A frame read is of a known kind and comes back the same through its wire form; a
// command line's file is one of its arguments; a refused reader stays refused.
#include "program/shell/handover_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Reads every frame that the reader holds; false once it has refused the stream.
bool DrainFrames(handover::FrameReader& reader)
{
  handover::Frame frame;
  for (;;) {
    const handover::FrameReader::Status status = reader.Next(frame);
    if (status == handover::FrameReader::Status::NeedMore)
      return true;
    if (status == handover::FrameReader::Status::Refused)
      return false;
    if (!handover::IsKnownKind(frame.kind))
      __builtin_trap();
    // A command line's file is one of its arguments after the first, and no option.
    if (frame.kind == handover::kKindCommandLine) {
      const std::vector<std::wstring> args = handover::SplitCommandLine(frame.text);
      const std::wstring file = handover::CommandLineFile(frame.text);
      if (!file.empty() &&
          (file.front() == L'-' || std::find(args.begin() + 1, args.end(), file) == args.end()))
        __builtin_trap();
    }
    const std::vector<uint8_t> wire = handover::Encode(frame);
    handover::FrameReader again;
    again.Feed(wire.data(), wire.size());
    handover::Frame back;
    if (again.Next(back) != handover::FrameReader::Status::Ready || back.kind != frame.kind ||
        back.text != frame.text)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const size_t piece = static_cast<size_t>(data[0]) + 1;
  handover::FrameReader reader;
  bool refused = false;
  for (size_t at = 1; at < size; at += piece) {
    reader.Feed(data + at, std::min(piece, size - at));
    if (!DrainFrames(reader))
      refused = true;
    else if (refused)
      __builtin_trap();  // a refused stream was trusted again
  }
  return 0;
}
