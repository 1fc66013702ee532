// dastrel_block_stub NAME SIZE: creates the shared block NAME of SIZE bytes (mode 0600), fills it
// with the byte pattern i % 251 and exits, leaving the block for the test, which removes it.
// Exit status 0 on success, 1 on bad arguments, 2 when the block could not be made.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/shared_memory.h"

int main(int argc, char** argv)
{
  if (argc != 3)
    return 1;
  const std::string name = argv[1];
  const uint64_t size = std::strtoull(argv[2], nullptr, 10);
  if (size == 0)
    return 1;
  platform::SharedBlock block;
  if (platform::SharedBlock::CreateOrOpen(name, size, block) != platform::SharedBlockResult::kOk)
    return 2;
  for (uint64_t i = 0; i < size; ++i)
    block.Data()[i] = static_cast<uint8_t>(i % 251);
  return 0;
}
