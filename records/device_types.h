// The device types of the test system's channels, one table for every record and library that
// checks them: 0 (no type given) and the main-channel tester generations 0x81 to 0x84, the
// calibration unit 0x86, the bus unit 0x87 and the DC-resistance unit 0x89. The auxiliary unit
// (0x85) and the split-tank unit (0x8B) have names but carry no channel of their own here.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace VYK90 {

inline constexpr std::array<uint8_t, 8> kChannelDevTypes = {0x00, 0x81, 0x82, 0x83,
                                                            0x84, 0x86, 0x87, 0x89};

// True when the low byte of `type` is one of kChannelDevTypes.
constexpr bool IsChannelDevType(uint32_t type)
{
  const auto low = static_cast<uint8_t>(type);
  return std::find(kChannelDevTypes.begin(), kChannelDevTypes.end(), low) != kChannelDevTypes.end();
}

}  // namespace VYK90
