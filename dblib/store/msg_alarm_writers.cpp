// Writers of message definitions and of users' alarm codes. Both replace a set: the new rows are
// written first, and only when all of them were written are the rows outside the new set
// deleted, so a failure never leaves a message without its sub-messages or a user without alarms.
#include <algorithm>
#include <cstring>
#include <set>

#include "common/conversions.h"
#include "dblib/core/table_schema.h"
#include "dblib/store/dovrel_writers.h"
#include "logging/log_file.h"

namespace DovrelStore {

namespace {

// Taking the array by reference lets N be deduced as the field's declared size; a pointer
// parameter would lose that bound.
template <size_t N>
std::string Field(const char (&field)[N])
{
  return FixedFieldToStr(field, N);
}

// "delete from {} where <key>=? [and <column> not in (?, ...)];" for the kept values.
SqlStatement DeleteOthers(const char* table, const char* key, uint32_t keyValue, const char* column,
                          const std::set<uint32_t>& kept)
{
  // Marks and bound values must keep one order: the key first, then the kept values. For kept {5,
  // 9} the text ends in "where user_id=? and alarm_code not in (?, ?);" and three values are
  // bound.
  std::string text = "delete from {} where " + std::string(key) + "=?";
  // SQL has no empty "not in ()" list, so with nothing kept the clause is left out and every row
  // of the key is deleted.
  if (!kept.empty()) {
    text += " and " + std::string(column) + " not in (";
    for (size_t i = 0; i < kept.size(); ++i)
      text += i == 0 ? "?" : ", ?";
    text += ")";
  }
  SqlStatement sql(text + ";");
  sql.Name(table).Value(keyValue);
  for (uint32_t v : kept)
    sql.Value(v);
  return sql;
}

SqlStatement UpsertSubMsg(const VYK90::SubMsgInfo& sub)
{
  SqlStatement sql(
      "insert into {}(msg_id, msg_sub_id, msg_sub_name, msg_data_mode, msg_start_bit, "
      "msg_bit_len, msg_data_type, msg_factor, msg_offset, msg_max, msg_min, msg_unit, "
      "msg_read_write, msg_comment, update_time) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "now()) ON DUPLICATE KEY UPDATE msg_sub_name=?, msg_data_mode=?, msg_start_bit=?, "
      "msg_bit_len=?, msg_data_type=?, msg_factor=?, msg_offset=?, msg_max=?, msg_min=?, "
      "msg_unit=?, msg_read_write=?, msg_comment=?, update_time=now();");
  const std::string name = Field(sub.msg_sub_name);
  const std::string comment = Field(sub.msg_comment);
  const char* table = DovrelSchema::kSubMsg;
  sql.Name(table).Value(sub.msg_id).Value(sub.msg_sub_id);
  // The insert list and the update list name the same twelve columns in the same order, so one
  // block of binds runs twice: 2 ids + 12 + 12 fill the 26 marks. A column added to the text must
  // go into both lists and into this block at the same position.
  for (int pass = 0; pass < 2; ++pass) {
    DovrelSchema::BindColumnText(sql, table, "msg_sub_name", name);
    // The four doubles are bound as text rounded to six decimals, so -0.1234567 goes out as
    // "-0.123457".
    sql.Value(uint32_t{sub.msg_data_mode})
        .Value(sub.msg_start_bit)
        .Value(sub.msg_bit_len)
        .Value(uint32_t{sub.msg_data_type})
        .Text(FixedSix(sub.msg_factor))
        .Text(FixedSix(sub.msg_offset))
        .Text(FixedSix(sub.msg_max))
        .Text(FixedSix(sub.msg_min))
        .Value(sub.msg_unit)
        .Value(uint32_t{sub.msg_read_write});
    DovrelSchema::BindColumnText(sql, table, "msg_comment", comment);
  }
  return sql;
}

}  // namespace

// Upserts the message and its sub-messages as one list, then deletes this message's other
// sub-messages. With an empty subs list the delete removes all of them.
bool SaveMsgInfo(DovrelContext& self, const VYK90::MsgInfo& message)
{
  CMainConnect* conn = self.GetDBConnect();
  SqlStatement head(
      "insert into {}(msg_id, msg_name, msg_traf_mode, msg_fram_mode, msg_data_byte, "
      "msg_interface, msg_comment, update_time) values(?, ?, ?, ?, ?, ?, ?, now()) ON DUPLICATE "
      "KEY UPDATE msg_name=?, msg_traf_mode=?, msg_fram_mode=?, msg_data_byte=?, "
      "msg_interface=?, msg_comment=?, update_time=now();");
  const std::string name = Field(message.msg_name);
  const std::string comment = Field(message.msg_comment);
  head.Name(DovrelSchema::kMsg).Value(message.msg_id);
  // As in UpsertSubMsg, the second pass fills the update list: 1 id + 6 + 6 values for 13 marks.
  for (int pass = 0; pass < 2; ++pass) {
    DovrelSchema::BindColumnText(head, DovrelSchema::kMsg, "msg_name", name);
    head.Value(uint32_t{message.msg_traf_mode})
        .Value(uint32_t{message.msg_fram_mode})
        .Value(uint32_t{message.msg_data_byte})
        .Value(uint32_t{message.msg_interface});
    DovrelSchema::BindColumnText(head, DovrelSchema::kMsg, "msg_comment", comment);
  }
  std::vector<SqlStatement> list{head};
  std::set<uint32_t> subIds;
  for (const VYK90::SubMsgInfo& sub : message.subs) {
    list.push_back(UpsertSubMsg(sub));
    // The delete looks only at rows of message.msg_id, so a sub-message carrying another msg_id is
    // written but its id is not kept; it would otherwise shield an unrelated row of this message.
    if (sub.msg_id == message.msg_id)
      subIds.insert(sub.msg_sub_id);
  }
  if (!AllValid(self, list) || !CommitSQL(conn, list))
    return false;
  // This runs outside the committed list, so false here can also mean that the new rows are stored
  // and the old ones remain.
  return ExeSQLNoRs(
      conn, DeleteOthers(DovrelSchema::kSubMsg, "msg_id", message.msg_id, "msg_sub_id", subIds));
}

bool SaveUserAlarmInfo(DovrelContext& self, uint32_t userId, uint32_t periodHours,
                       const uint32_t* codes, uint32_t lengthBytes)
{
  constexpr const char* kLogName = "CDovrel::SaveUserAlarmInfo";
  CLogFile& log = CLogFile::GetInstance();
  // The length counts bytes, not codes: 8 holds two codes, while 6 is refused because it would
  // split one. These checks come before any database access.
  if (!codes || lengthBytes == 0 || userId == 0 || lengthBytes % 4 != 0 || periodHours == 0) {
    log.WriteLog(kLogError, kLogLineKey,
                 "%s: 保存用户报警配置失败, 用户 ID: %u, 数据长度: %u, 报警周期: %u 小时", kLogName,
                 userId, lengthBytes, periodHours);
    return false;
  }
  CMainConnect* conn = self.GetDBConnect();
  {
    // The lookup affects nothing but the log: an unknown user gets a line and the codes are stored
    // all the same. The block ends the record set's life before the writes begin.
    CRecordSet rs;
    SqlStatement sql("select user_name from {} where user_id=?;");
    sql.Name(DovrelSchema::kUserInfo).Value(userId);
    if (ExeSQL(conn, sql, rs) && rs.RowCount() != 1)
      log.WriteLog(kLogError, kLogLineKey, "%s: 获取用户信息, 用户 ID: %u", kLogName, userId);
  }
  std::set<uint32_t> kept;
  for (uint32_t i = 0; i < lengthBytes / 4; ++i) {
    uint32_t code;
    std::memcpy(&code, codes + i, sizeof code);
    // Zero entries are skipped and not kept. {0, 5} stores just 5, and a list of zeros alone
    // stores nothing and lets the final delete clear all the user's codes.
    if (code == 0)
      continue;
    SqlStatement sql(
        "insert into {}(user_id, alarm_code, alarm_time, update_time) "
        "values(?, ?, ?, now()) ON DUPLICATE KEY UPDATE update_time=now(), "
        "alarm_time=?;");
    // The period is bound twice, once for a new row and once for the update of an existing one.
    sql.Name(DovrelSchema::kAlarm).Value(userId).Value(code).Value(periodHours).Value(periodHours);
    // Codes written before a failure stay, and the old ones stay too because the delete is not
    // reached.
    if (!ExeSQLNoRs(conn, sql))
      return false;
    // A code given twice updates its own row the second time and is held once in the set.
    kept.insert(code);
  }
  return ExeSQLNoRs(conn,
                    DeleteOthers(DovrelSchema::kAlarm, "user_id", userId, "alarm_code", kept));
}

}  // namespace DovrelStore
