/*
 * Resets, copies and compares the library's records of channels, detail data, messages and
 * devices. Detail data travels from a ChlDFList through DFPacket::Assign into blocks supplied by
 * the caller, can be read out with ChlPos::CopyOut, and ends with ReleaseBlocks marking the blocks
 * free. SrvcInfo gathers change marks spread over devices, units and channels. The free functions
 * at the end work on channel keys, flags and test information.
 */
#include "dblib/support/records.h"

#include <algorithm>
#include <cstring>

namespace VYK90 {

DFBlock& DFBlock::Clear()
{
  // Zeroing the whole object this way holds only while it has no member such as a vector or
  // string, whose internals would be overwritten.
  std::memset(this, 0, sizeof *this);
  return *this;
}

void DFBlock::Release()
{
  // use and length are adjacent: one 32-bit store frees the block.
  const uint32_t zero = 0;
  // The data bytes keep their old content; only the marks in front of them are cleared.
  std::memcpy(&use, &zero, sizeof zero);
}

ChlDFBuf& ChlDFBuf::Init()
{
  std::memset(this, 0, sizeof *this);
  return *this;
}

ChlBackupTestInfo& ChlBackupTestInfo::Clear()
{
  std::memset(this, 0, sizeof *this);
  return *this;
}

SubMsgInfo& SubMsgInfo::Init()
{
  std::memset(this, 0, sizeof *this);
  // Must follow the memset, which would wipe the default again.
  msg_unit = kDefaultUnit;
  return *this;
}

UserInfo& UserInfo::Init()
{
  std::memset(this, 0, sizeof *this);
  return *this;
}

// Writes the fixed part, then the block's data if there is a block, and returns the total. The
// caller provides room for the fixed part plus up to kDataSize bytes, the limit to which an
// oversized length is cut.
uint32_t ChlPos::CopyOut(uint8_t* out) const
{
  std::memcpy(out, &fixed, sizeof fixed);
  if (!block)
    return GetFixedSize();
  const uint32_t length = std::min<uint32_t>(block->length, DFBlock::kDataSize);
  std::memcpy(out + GetFixedSize(), block->data, length);
  return GetFixedSize() + length;
}

void DFPacket::Clear()
{
  DevType = UnitID = PhyChlID = 0;
  std::memset(reserved, 0, sizeof reserved);
  MidDevID = 0;
  MidNuid = UnitNuid = 0;
  items.clear();
}

// Copies as many items as there are free blocks: 5 items and 3 blocks give 3, and the return value
// tells the caller where the copy stopped. The first pointers up to that count must not be null.
// Blocks held from an earlier batch are not released here, so ReleaseBlocks has to come first.
uint32_t DFPacket::Assign(const ChlDFList& batch, const std::vector<DFBlock*>& freeBlocks)
{
  const size_t count = std::min(batch.items.size(), freeBlocks.size());
  items.resize(count);
  DevType = batch.DevType;
  UnitID = batch.UnitID;
  PhyChlID = batch.PhyChlID;
  MidDevID = batch.MidDevID;
  MidNuid = batch.MidNuid;
  UnitNuid = batch.UnitNuid;
  for (size_t i = 0; i < count; ++i) {
    const ChlDFBuf& buf = batch.items[i];
    DFBlock* block = freeBlocks[i];
    items[i].fixed = buf.fixed;
    items[i].block = block;
    // A length word above the data area is clamped: the block never reads past its buffer.
    block->length = std::min<uint16_t>(buf.block.length, DFBlock::kDataSize);
    std::memcpy(block->data, buf.block.data, block->length);
  }
  return static_cast<uint32_t>(count);
}

// Items keep their block pointers afterwards, so a second call could free a block that has since
// been handed to someone else. The result counts all items, including those without a block.
uint32_t DFPacket::ReleaseBlocks()
{
  for (ChlPos& item : items)
    if (item.block)
      item.block->Release();
  return static_cast<uint32_t>(items.size());
}

void BatchDevList::Clear()
{
  row = BatchChl{};
  channels.clear();
  channels.shrink_to_fit();
}

// Fields are reset one by one because subs is a container that a memset over the object would
// corrupt.
void MsgInfo::Init()
{
  msg_id = 0;
  msg_traf_mode = msg_fram_mode = msg_data_byte = msg_interface = 0;
  std::memset(msg_name, 0, sizeof msg_name);
  std::memset(msg_comment, 0, sizeof msg_comment);
  reserved = 0;
  subs.clear();
  subs.shrink_to_fit();
}

void ChlIdName::Set(uint8_t devType, uint16_t midDevId, uint32_t midNuid, uint32_t unitNuid,
                    uint8_t unitId, uint8_t phyChlId, uint8_t row, uint8_t col, uint8_t aux,
                    uint8_t extraByte)
{
  chl.DevType = devType;
  chl.MidDevID = midDevId;
  chl.MidNuid = midNuid;
  chl.UnitNuid = unitNuid;
  chl.UnitID = unitId;
  chl.PhyChlID = phyChlId;
  chl.ChlIDRow = row;
  chl.ChlIDCol = col;
  chl.ChlIDAuxChlIndex = aux;
  extra = extraByte;
  // A name set for the previous channel must not stay with the new key.
  name.clear();
}

void ChlSplitInfo::Init()
{
  chl = ChlIdent16{};
  test_id = 0;
  last_datasn = 0;
  last_time_us = 0;
  table.clear();
  split_count = 0;
}

// Returns the first nonzero mark itself, not just 1, searching from the service down through each
// device, its units and their channels; 0 means no mark is set.
uint8_t SrvcInfo::IsChanged() const
{
  if (changed)
    return changed;
  for (const auto& [key, dev] : devices) {
    if (dev.changed)
      return dev.changed;
    for (const UnitInfoS& unit : dev.mid.units) {
      if (unit.tail_byte)
        return unit.tail_byte;
      for (const ChlInfoS& chl : unit.channels) {
        if (chl.store_mark)
          return chl.store_mark;
        if (chl.test_info.last_byte)
          return chl.test_info.last_byte;
      }
    }
  }
  return 0;
}

void SrvcInfo::ClearChanged()
{
  changed = 0;
  for (auto& [key, dev] : devices) {
    if (!key)
      continue;
    dev.changed = 0;
    for (UnitInfoS& unit : dev.mid.units) {
      unit.tail_byte = 0;
      for (ChlInfoS& chl : unit.channels) {
        chl.store_mark = 0;
        chl.test_info.last_byte = 0;
      }
    }
  }
}

// The pointer leads to the entry inside devices, so changes through it take effect there, and it
// must not be used once that entry is erased.
SrvcDev* SrvcInfo::FindDev(uint32_t midNuid)
{
  auto it = devices.find(midNuid);
  return it == devices.end() ? nullptr : &it->second;
}

void SetChl(ChlTestIdS& id, uint8_t devType, uint16_t midDevId, uint32_t midNuid, uint32_t unitNuid,
            uint8_t unitId, uint8_t phyChlId, uint8_t row, uint8_t col, uint8_t aux)
{
  id.DevType = devType;
  id.MidDevID = midDevId;
  id.MidNuid = midNuid;
  id.UnitNuid = unitNuid;
  id.UnitID = unitId;
  id.PhyChlID = phyChlId;
  id.ChlIDRow = row;
  id.ChlIDCol = col;
  id.ChlIDAuxChlIndex = aux;
}

// Layout from the low end: auxiliary index in bits 0 to 7, physical channel 8 to 15, unit id 16 to
// 23, UnitNuid 24 to 55, device type from 56. Type 1, UnitNuid 0x0A, unit 2, channel 3 and index 4
// give 0x010000000A020304. Each field is widened before its shift so no bits are lost.
uint64_t ToKey64(const ChlTestIdS& id)
{
  return uint64_t{id.ChlIDAuxChlIndex} | uint64_t{id.PhyChlID} << 8 | uint64_t{id.UnitID} << 16 |
         uint64_t{id.UnitNuid} << 24 | uint64_t{id.DevType} << 56;
}

// Compares MidNuid where ToKey64 packs UnitNuid, so equal keys and this test are not
// interchangeable.
bool IsSameChl(const ChlTestIdS& a, const ChlTestIdS& b)
{
  return a.DevType == b.DevType && a.MidNuid == b.MidNuid && a.UnitID == b.UnitID &&
         a.PhyChlID == b.PhyChlID && a.ChlIDAuxChlIndex == b.ChlIDAuxChlIndex;
}

uint8_t GetPhyChlId(const ChlInfoS& chl)
{
  return chl.PhyChlID;
}

void SetFlags(ChlInfoS& chl, bool versions, bool sub, bool barcodes, bool steps, bool testInfo,
              bool raw)
{
  // The whole flag byte is replaced: a bit whose argument is false is cleared, even if it was set
  // before.
  chl.flags = static_cast<uint8_t>(
      (versions ? ChlInfoS::kFlagRange : 0) | (sub ? ChlInfoS::kFlagSub : 0) |
      (barcodes ? ChlInfoS::kFlagBarcode : 0) | (steps ? ChlInfoS::kFlagSteps : 0) |
      (testInfo ? ChlInfoS::kFlagTestInfo : 0) | (raw ? ChlInfoS::kFlagTransfer : 0));
}

// A 0 in one of these five fields counts as not yet filled in.
bool IsComplete(const TestInfo& test)
{
  return test.mid_nuid != 0 && test.unit_nuid != 0 && test.unit_id != 0 && test.chl_phyid != 0 &&
         test.startfirstStepID != 0;
}

}  // namespace VYK90
