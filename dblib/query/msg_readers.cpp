// Message-definition readers: one message with its sub-messages (slots 164 and 165) and every
// message (slot 166), as packed message records (VYK90::MsgInfo::Pack).
#include <cstring>

#include "common/conversions.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"

namespace DovrelQuery {

namespace {

// The smallest buffer the one-message readers write into.
constexpr uint32_t kMinMsgBuffer = 253;

// Copies a text column into a field, at most the field's size minus one, zero-terminated; a text
// that is cut keeps whole double-byte characters.
template <size_t N>
void ColumnToText(char (&field)[N], const CRecordSet& rs, unsigned col)
{
  std::memset(field, 0, N);
  if (const char* text = rs.GetText(col))
    std::memcpy(field, text, GbkPrefixLength(text, rs.GetLength(col), N - 1));
}

// A float column, selected as a double (the column + 0: the server shows a float column itself
// with six digits, which is not the float it holds): the stored single-precision value, widened.
double FloatColumn(const CRecordSet& rs, unsigned col)
{
  return static_cast<double>(static_cast<float>(rs.GetDouble(col)));
}

SqlStatement MsgStatement(bool one)
{
  SqlStatement sql(std::string("select msg_id, msg_name, msg_traf_mode, msg_fram_mode, "
                               "msg_data_byte, msg_interface, msg_comment from {}") +
                   (one ? " where msg_id=?;" : ";"));
  sql.Name(DovrelSchema::kMsg);
  return sql;
}

void FillMsg(VYK90::MsgInfo& msg, const CRecordSet& rs)
{
  msg.Init();
  msg.msg_id = static_cast<uint32_t>(rs.GetUInt(0));
  ColumnToText(msg.msg_name, rs, 1);
  msg.msg_traf_mode = static_cast<uint8_t>(rs.GetUInt(2));
  msg.msg_fram_mode = static_cast<uint8_t>(rs.GetUInt(3));
  msg.msg_data_byte = static_cast<uint8_t>(rs.GetUInt(4));
  msg.msg_interface = static_cast<uint8_t>(rs.GetUInt(5));
  ColumnToText(msg.msg_comment, rs, 6);
}

// Reads the sub-messages of `msg` (all, or the one of `subId` when `one`); false when the
// statement failed.
bool ReadSubs(DovrelContext& self, VYK90::MsgInfo& msg, bool one, uint32_t subId)
{
  SqlStatement sql(std::string("select msg_sub_id, msg_sub_name, msg_data_mode, msg_start_bit, "
                               "msg_bit_len, msg_data_type, msg_factor+0, msg_offset+0, "
                               "msg_max+0, msg_min+0, msg_unit, msg_read_write, msg_comment from {} "
                               "where msg_id=?") +
                   (one ? " and msg_sub_id=?;" : ";"));
  sql.Name(DovrelSchema::kSubMsg).Value(msg.msg_id);
  if (one)
    sql.Value(subId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return false;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    VYK90::SubMsgInfo sub;
    sub.Init();
    sub.msg_id = msg.msg_id;
    sub.msg_sub_id = static_cast<uint32_t>(rs.GetUInt(0));
    ColumnToText(sub.msg_sub_name, rs, 1);
    sub.msg_data_mode = static_cast<uint8_t>(rs.GetUInt(2));
    sub.msg_start_bit = static_cast<uint32_t>(rs.GetUInt(3));
    sub.msg_bit_len = static_cast<uint32_t>(rs.GetUInt(4));
    sub.msg_data_type = static_cast<uint8_t>(rs.GetUInt(5));
    sub.msg_factor = FloatColumn(rs, 6);
    sub.msg_offset = FloatColumn(rs, 7);
    sub.msg_max = FloatColumn(rs, 8);
    sub.msg_min = FloatColumn(rs, 9);
    sub.msg_unit = static_cast<uint32_t>(rs.GetUInt(10));
    sub.msg_read_write = static_cast<uint8_t>(rs.GetUInt(11));
    ColumnToText(sub.msg_comment, rs, 12);
    msg.subs.push_back(sub);
  }
  return true;
}

bool ReadOneMsg(DovrelContext& self, uint32_t msgId, bool oneSub, uint32_t subId, uint8_t* buf,
                uint32_t length, uint32_t& outLength)
{
  outLength = 0;
  SqlStatement sql = MsgStatement(true);
  sql.Value(msgId);
  CRecordSet rs;
  // A message the server does not give is none, unless the session was lost on the way.
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return !SessionLost(self);
  if (!rs.FetchRow())
    return true;
  VYK90::MsgInfo msg;
  FillMsg(msg, rs);
  msg.msg_id = msgId;
  if (!ReadSubs(self, msg, oneSub, subId))
    return false;
  if (length < kMinMsgBuffer)
    return true;
  std::string message;
  outLength = msg.Pack(buf, length, message);
  return true;
}

}  // namespace

bool GetMsgInfo(DovrelContext& self, uint32_t msgId, uint8_t* buf, uint32_t length,
                uint32_t& outLength)
{
  return ReadOneMsg(self, msgId, false, 0, buf, length, outLength);
}

bool GetSubMsgInfo(DovrelContext& self, uint32_t msgId, uint32_t subId, uint8_t* buf,
                   uint32_t length, uint32_t& outLength)
{
  return ReadOneMsg(self, msgId, true, subId, buf, length, outLength);
}

bool GetMsgInfoAll(DovrelContext& self, uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  outLength = 0;
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), MsgStatement(false), rs))
    return !SessionLost(self);
  std::vector<VYK90::MsgInfo> messages;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    messages.emplace_back();
    FillMsg(messages.back(), rs);
  }
  for (VYK90::MsgInfo& msg : messages)
    if (!ReadSubs(self, msg, false, 0))
      return false;
  for (const VYK90::MsgInfo& msg : messages) {
    std::string message;
    const uint32_t n = buf ? msg.Pack(buf + outLength, length - outLength, message) : 0;
    if (n == 0)
      break;
    outLength += n;
  }
  return true;
}

}  // namespace DovrelQuery
