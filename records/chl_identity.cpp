/*
 * Converts channel identities and channel keys between their fields and two 19-byte little-endian
 * layouts, and formats a key as text. The two layouts order the device fields differently, so they
 * are not interchangeable.
 */
#include "records/chl_identity.h"

#include "common/conversions.h"
#include "records/byte_codec.h"
#include "records/record_text.h"

namespace VYK90 {

namespace rd = records_detail;

uint8_t* ChlIdentity::ToPacked(uint8_t* dest) const
{
  ByteWriter w(dest, kPackedSize);
  w.WriteU8(DevType);
  w.WriteU32(MidNuid);
  w.WriteU16(MidDevID);
  // The first writer ends at 1 + 4 + 2 = 7. ByteWriter cannot step over bytes without writing
  // them, so a second one starts at 10.
  ByteWriter tail(dest + 10, kPackedSize - 10);
  tail.WriteU32(UnitNuid);
  tail.WriteU8(UnitID);
  tail.WriteU8(PhyChlID);
  tail.WriteU8(ChlIDRow);
  tail.WriteU8(ChlIDCol);
  tail.WriteU8(ChlIDAuxChlIndex);
  return dest;
}

void ChlIdentity::FromPacked(const uint8_t* src)
{
  ByteReader r(src, kPackedSize);
  DevType = r.ReadU8();
  MidNuid = r.ReadU32();
  MidDevID = r.ReadU16();
  // Moves from offset 7 to UnitNuid at offset 10.
  r.Skip(3);
  UnitNuid = r.ReadU32();
  UnitID = r.ReadU8();
  PhyChlID = r.ReadU8();
  ChlIDRow = r.ReadU8();
  ChlIDCol = r.ReadU8();
  ChlIDAuxChlIndex = r.ReadU8();
  test_id = 0;
  bgn_time = 0;
  req_time = 0;
  test_datasn = 0;
}

uint32_t ChlTestIdS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  // Tested before the first assignment, so a refused call changes no field.
  if (!src || available < kStreamSize) {
    message = rd::ShortBufferText(src ? available : 0, kStreamSize);
    return 0;
  }
  ByteReader r(src, kStreamSize);
  MidDevID = r.ReadU16();
  DevType = r.ReadU8();
  StreamByte = r.ReadU8();
  r.Skip(2);
  MidNuid = r.ReadU32();
  UnitNuid = r.ReadU32();
  UnitID = r.ReadU8();
  PhyChlID = r.ReadU8();
  ChlIDRow = r.ReadU8();
  ChlIDCol = r.ReadU8();
  ChlIDAuxChlIndex = r.ReadU8();
  return kStreamSize;
}

std::string ChlTestIdS::ToStr() const
{
  // MidDevID and UnitNuid are not in the text, so keys that differ only there print alike.
  return FormatStr("%s-0x%08X-%d-%d, ChlID: %d-%d-%d", rd::DevTypeName(DevType).c_str(),
                   static_cast<unsigned>(MidNuid), UnitID, PhyChlID, ChlIDRow, ChlIDCol,
                   ChlIDAuxChlIndex);
}

}  // namespace VYK90
