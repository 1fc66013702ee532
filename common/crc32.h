// CRC-32 of IEEE 802.3, the checksum of the step-list blocks and the step sections of the
// test-data files: reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final XOR
// 0xFFFFFFFF (the CRC of zlib and PNG). The check value of "123456789" is 0xCBF43926.
#pragma once

#include <cstdint>

// Checksum of length bytes at data. A length of 0 or less gives 0 (data may then be null).
uint32_t Crc32(const void* data, int32_t length);
