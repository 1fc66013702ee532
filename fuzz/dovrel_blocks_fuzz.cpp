// Fuzz target of the database library's stored blocks: a 32-bit length and that many bytes, as
// the step and image columns hold them. Each input is read with ByteBlock::Read and
// ByteBlock::DecodeSteps against a small and the full capacity; neither may read past the input
// or write past the buffer, and a block that reads must consume exactly its length plus four.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dblib/support/byte_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The input in a buffer of its exact size, so that any over-read is seen by the sanitizers.
  std::vector<uint8_t> input(data, data + size);
  // Buffers of exactly the stated capacity, kept across inputs.
  static std::vector<uint8_t> small(64);
  static std::vector<uint8_t> full(VYK90::ByteBlock::kMaxSize);
  for (std::vector<uint8_t>* buffer : {&small, &full}) {
    const uint32_t capacity = static_cast<uint32_t>(buffer->size());
    VYK90::ByteBlock block;
    block.Attach(buffer->data(), capacity);
    const uint32_t read = block.Read(input.data(), input.size(), capacity);
    if (read && (read != block.length + 4 || block.length > capacity || read > size))
      std::abort();
    const uint32_t decoded = block.DecodeSteps(input.data(), input.size(), capacity);
    if (decoded && decoded != read)
      std::abort();
  }
  return 0;
}
