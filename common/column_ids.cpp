/*
 * Sizes a record from its column ids, decodes a stored time value, and maps auxiliary channels to
 * column ids and back, with ids spaced three apart per channel.
 */
#include "common/column_ids.h"

uint64_t VariablePartLength(std::span<const uint32_t> varIds)
{
  uint64_t length = 0;
  for (uint32_t id : varIds) {
    // Basic ids add no bytes, so a list of them alone gives a record of just kRecordHeadSize.
    if (ColumnIdKind(id) == static_cast<uint32_t>(ColumnKind::kBasic))
      continue;
    length += ColumnIdStorageSize(id);
  }
  return length;
}

uint64_t RecordLengthOfVarList(std::span<const uint32_t> varIds)
{
  return kRecordHeadSize + VariablePartLength(varIds);
}

std::optional<uint64_t> ReadTimeValueMicroseconds(std::span<const uint8_t> bytes)
{
  if (bytes.size() < 8)
    return std::nullopt;
  // Builds each word low byte first, whatever the host's byte order.
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  };
  return TimeValueToMicroseconds(word(0), word(4));
}

std::optional<uint32_t> AuxVoltageColumnId(int channel)
{
  if (channel < 1 || channel > kAuxChannelCount)
    return std::nullopt;
  return kAuxVoltageFirstId + 3u * static_cast<uint32_t>(channel - 1);
}

std::optional<uint32_t> AuxTemperatureColumnId(int channel)
{
  if (channel < 1 || channel > kAuxChannelCount)
    return std::nullopt;
  return kAuxTemperatureFirstId + 3u * static_cast<uint32_t>(channel - 1);
}

std::optional<AuxChannelRef> AuxChannelOfColumnId(uint32_t id)
{
  // Checked first because the unsigned subtraction below would wrap round.
  if (id < kAuxVoltageFirstId)
    return std::nullopt;
  const uint32_t offset = id - kAuxVoltageFirstId;
  const uint32_t channelIndex = offset / 3;
  if (channelIndex >= static_cast<uint32_t>(kAuxChannelCount))
    return std::nullopt;
  const int channel = static_cast<int>(channelIndex) + 1;
  // Offset 7 is channel 3, remainder 1: temperature. This inverts AuxTemperatureColumnId only
  // while kAuxTemperatureFirstId equals kAuxVoltageFirstId + 1.
  switch (offset % 3) {
    case 0: return AuxChannelRef{channel, AuxSlot::kVoltage};
    case 1: return AuxChannelRef{channel, AuxSlot::kTemperature};
    default: return std::nullopt;
  }
}
