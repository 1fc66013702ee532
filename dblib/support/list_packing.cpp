// Packed forms of the library's own result records (wire formats: every offset is binding).
#include <cstdint>
#include <cstring>
#include <string>

#include "common/conversions.h"
#include "records/byte_codec.h"
#include "dblib/support/helpers.h"
#include "dblib/support/records.h"

namespace VYK90 {

namespace {

// Text ids of the captions that make up a size message. The quoted words are what the tests expect
// from the built-in language table.
constexpr int kTextBufferShort = 841;  // "缓冲区长度过小:"
constexpr int kTextMissing = 842;      // "不足:"
constexpr int kTextPackShort = 1082;   // "打包错误, 缓冲区长度过小:"
// Head of 14 bytes plus the five bytes of the short form.
constexpr uint32_t kQueryHeadSize = 19;
constexpr uint32_t kQueryShortSize = 5;
// Two bytes of device id, two 4-byte numbers and two single bytes.
constexpr uint32_t kBatchEntrySize = 12;
// Everything ahead of the sub-messages, including the 4-byte count that ends it.
constexpr uint32_t kMsgHeadSize = 245;

// True when `dest` is there and holds `need` bytes; otherwise the size message: the caption,
// the room, ", ", "不足:" and the bytes needed.
bool HasRoom(uint8_t* dest, uint64_t room, uint64_t need, int caption, std::string& message)
{
  // The sizes are 64-bit so that a long list cannot wrap `need` to a small number and pass.
  // `message` is left untouched on success.
  if (dest && room >= need)
    return true;
  message = DefaultText(caption) + IntToStr(static_cast<int32_t>(room)) + ", " +
            DefaultText(kTextMissing) + IntToStr(static_cast<int32_t>(need));
  return false;
}

// Writes the 16 bytes that open both kinds of test record. The order is that of the wire, not of
// the struct's members: DevType goes out third, ahead of the two 4-byte numbers.
void WriteIdent(ByteWriter& w, const ChlIdent16& c)
{
  w.WriteU16(c.MidDevID);
  w.WriteU8(c.DevType);
  w.WriteU32(c.MidNuid);
  w.WriteU32(c.UnitNuid);
  w.WriteU8(c.UnitID);
  w.WriteU8(c.PhyChlID);
  w.WriteU8(c.ChlIDRow);
  w.WriteU8(c.ChlIDCol);
  w.WriteU8(c.ChlIDAuxChlIndex);
}

// False, with the message, when a list has more elements than its 16-bit count field holds: a
// count that wrapped would hand the caller a list cut short behind the records it names.
bool FitsCount16(size_t count, std::string& message)
{
  if (count <= UINT16_MAX)
    return true;
  message = "列表条目过多: " + std::to_string(count);
  return false;
}

// Packs the elements one after another from `at` with the room that is left; 0 at the first
// element that fails (its message stays).
template <class T>
uint32_t PackEach(const std::vector<T>& list, uint8_t* dest, uint32_t at, uint32_t room,
                  std::string& message)
{
  // `at` is an offset from the start of `dest`, so the returned total includes the count field the
  // caller has already written. A result of 0 can stand for failure because a packed element is
  // never empty. Elements packed before a failing one stay in the buffer, so the caller must go by
  // the return value and not by the buffer's content.
  for (const T& element : list) {
    const uint32_t n = element.Pack(dest + at, room - at, message);
    if (!n)
      return 0;
    at += n;
  }
  return at;
}

}  // namespace

uint32_t BatchDevList::Pack(uint8_t* dest, uint32_t room, std::string& message) const
{
  // Widened before the multiplication; two channels need 20 + 2 + 2 * 12 = 46 bytes.
  const uint64_t need = kBatchSize + 2 + uint64_t{kBatchEntrySize} * channels.size();
  // The count is checked first, so a list that is too long reports its number of entries even when
  // the room is short too.
  if (!FitsCount16(channels.size(), message) || !HasRoom(dest, room, need, kTextPackShort, message))
    return 0;
  ByteWriter w(dest, room);
  w.WriteBytes(batch, kBatchSize);
  w.WriteU16(static_cast<uint16_t>(channels.size()));
  for (const BatchChl& c : channels) {
    w.WriteU16(c.mid_dev_id);
    w.WriteU32(c.mid_nuid);
    w.WriteU32(c.unit_nuid);
    w.WriteU8(c.unit_id);
    w.WriteU8(c.chl_phyid);
  }
  return static_cast<uint32_t>(w.Size());
}

uint32_t ToQueryChl(const ChlTestIdS& id, bool withHead, uint8_t* dest, uint32_t room,
                    std::string& message)
{
  // Both forms end with the same five address bytes; the head adds the device and unit numbers
  // before them. A reader has to know which form it was given, since the short form carries no
  // mark of its own.
  const uint32_t need = withHead ? kQueryHeadSize : kQueryShortSize;
  if (!HasRoom(dest, room, need, kTextBufferShort, message))
    return 0;
  ByteWriter w(dest, room);
  if (withHead) {
    w.WriteU16(id.MidDevID);
    w.WriteU8(id.DevType);
    w.WriteU8(id.StreamByte);
    w.WriteU16(12);
    w.WriteU32(id.MidNuid);
    w.WriteU32(id.UnitNuid);
  }
  w.WriteU8(id.UnitID);
  w.WriteU8(id.PhyChlID);
  w.WriteU8(id.ChlIDRow);
  w.WriteU8(id.ChlIDCol);
  w.WriteU8(id.ChlIDAuxChlIndex);
  return static_cast<uint32_t>(w.Size());
}

uint32_t ChlBackupTestInfo::Pack(uint8_t* dest, uint32_t room, std::string& message) const
{
  // kPackedSize has to equal the sum of the writes below: 16 for the identity, three 4-byte
  // numbers, two 8-byte times and the status byte make 45. The constant is returned as the size,
  // so a field added here must be added there as well.
  if (!HasRoom(dest, room, kPackedSize, kTextBufferShort, message))
    return 0;
  ByteWriter w(dest, room);
  WriteIdent(w, chl);
  w.WriteU32(test_id);
  w.WriteU32(test_datasn_backup);
  w.WriteU32(test_datasn);
  w.WriteU64(bgn_time);
  w.WriteU64(end_time);
  w.WriteU8(test_status);
  return kPackedSize;
}

uint32_t ChlBackupTestInfo::PackList(const std::vector<ChlBackupTestInfo>& list, uint8_t* dest,
                                     uint32_t room, std::string& message)
{
  // The room for the whole list is checked up front, so a short buffer is refused before the first
  // byte is written. One row needs 2 + 45 = 47 bytes.
  const uint64_t need = 2 + uint64_t{kPackedSize} * list.size();
  if (!FitsCount16(list.size(), message) || !HasRoom(dest, room, need, kTextBufferShort, message))
    return 0;
  ByteWriter w(dest, room);
  w.WriteU16(static_cast<uint16_t>(list.size()));
  return PackEach(list, dest, 2, room, message);
}

uint32_t ChlTestRef::Pack(uint8_t* dest, uint32_t room, std::string& message) const
{
  // The writes below add up to 16 + 4 + 8 + 8 + 4 = 40 bytes, which kPackedSize must match.
  if (!HasRoom(dest, room, kPackedSize, kTextBufferShort, message))
    return 0;
  ByteWriter w(dest, room);
  WriteIdent(w, chl);
  w.WriteU32(test_id);
  w.WriteU64(bgn_time);
  w.WriteU64(end_time);
  w.WriteU32(value);
  return kPackedSize;
}

uint32_t ChlTestRef::PackList(const std::vector<ChlTestRef>& list, uint8_t* dest, uint32_t room,
                              std::string& message)
{
  // Just the 4-byte count is checked here; a shortage further on is found by the element that no
  // longer fits. The message then speaks of that element: with 43 bytes for one row it reports 39
  // left and 40 needed. The 32-bit count is also why FitsCount16 is not called.
  if (!HasRoom(dest, room, 4, kTextBufferShort, message))
    return 0;
  ByteWriter w(dest, room);
  w.WriteU32(static_cast<uint32_t>(list.size()));
  return PackEach(list, dest, 4, room, message);
}

uint32_t MsgInfo::Pack(uint8_t* dest, uint32_t room, std::string&) const
{
  // Unlike the list packers, this one and UserInfo::Pack ignore the message parameter, so a caller
  // sees a failure just by the 0. Two sub-messages need 245 + 2 * 364 = 973 bytes.
  const uint64_t need = kMsgHeadSize + uint64_t{SubMsgInfo::kPackedSize} * subs.size();
  if (!dest || room < need)
    return 0;
  ByteWriter w(dest, room);
  w.WriteU32(msg_id);
  w.WriteU8(msg_traf_mode);
  w.WriteU8(msg_fram_mode);
  w.WriteU8(msg_data_byte);
  w.WriteU8(msg_interface);
  w.WriteBytes(msg_name, sizeof msg_name);
  w.WriteBytes(msg_comment, sizeof msg_comment);
  w.WriteU8(reserved);
  w.WriteU32(static_cast<uint32_t>(subs.size()));
  // The sub-message image is its record's layout (packed, little-endian host).
  for (const SubMsgInfo& sub : subs)
    w.WriteBytes(&sub, sizeof sub);
  return static_cast<uint32_t>(w.Size());
}

uint32_t UserInfo::Pack(uint8_t* dest, uint32_t room, std::string&) const
{
  // The fixed-width texts are written in full, unused bytes included, which keeps each later field
  // at a constant offset. The order is binding: wechat sits between email and remark, and name and
  // password follow the remark.
  if (!dest || room < kPackedSize)
    return 0;
  ByteWriter w(dest, room);
  w.WriteU32(user_id);
  w.WriteBytes(user_email, sizeof user_email);
  w.WriteBytes(user_wechat, sizeof user_wechat);
  w.WriteBytes(user_remark, sizeof user_remark);
  w.WriteBytes(user_name, sizeof user_name);
  w.WriteBytes(user_password, sizeof user_password);
  w.WriteU32(group_id);
  w.WriteU64(group_popedom);
  w.WriteBytes(group_name, sizeof group_name);
  w.WriteBytes(group_remark, sizeof group_remark);
  w.WriteU32(group_type);
  w.WriteU8(reserved);
  return kPackedSize;
}

}  // namespace VYK90
