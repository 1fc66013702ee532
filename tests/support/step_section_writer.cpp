/*
 * Serialises loose field values into the bytes of one variable record, in the order of the
 * arguments.
 */
#include "tests/support/step_section_writer.h"

#include "records/byte_codec.h"

namespace testsupport {

std::vector<uint8_t> VarRecordBytes(uint8_t b0, uint8_t b1, uint16_t half,
                                    std::array<uint32_t, 3> words, bool withTail,
                                    std::array<uint32_t, 2> tail)
{
  VYK90::ByteWriter w;
  w.WriteU8(b0);
  w.WriteU8(b1);
  w.WriteU16(half);
  for (uint32_t v : words)
    w.WriteU32(v);
  // Without the flag the tail is ignored: 1 + 1 + 2 + 3 x 4 = 16 bytes.
  if (withTail) {
    for (uint32_t v : tail)
      w.WriteU32(v);
  }
  return w.Take();
}

}  // namespace testsupport
