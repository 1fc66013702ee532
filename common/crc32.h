// CRC-32 of IEEE 802.3, the checksum of the step-list blocks and the step sections of the
// test-data files: reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final XOR
// 0xFFFFFFFF (the CRC of zlib and PNG). The check value of "123456789" is 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>

// Checksum of length bytes at data. A length of 0 or less gives 0 (data may then be null).
// Buffers of kCrc32LibraryFrom bytes or more go to zlib's crc32 (folding code, about 2.8x our
// table form on long buffers); shorter ones to our table form, which is faster there (zlib's
// set-up costs more than the few bytes; 5x at 64 bytes). Both give the same value.
uint32_t Crc32(const void* data, int32_t length);
inline constexpr int32_t kCrc32LibraryFrom = 512;

// Our table form alone ("slicing by 8"), for the tests and the benchmark.
uint32_t Crc32Sliced(const void* data, size_t length);
