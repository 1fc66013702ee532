// Users, user groups and users' alarm codes: the writers (also used by the service's super-user
// set-up), the log-in check and the list readers. Names, password, WeChat id, e-mail address and
// remarks reach the server only as bound values; the log-in compares the password in the library,
// byte for byte, so it never travels in a statement and never meets the column's case-insensitive
// collation. No line of this file writes a password.
#include <algorithm>
#include <cstring>

#include "common/conversions.h"
#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/support/log_keys.h"
#include "logging/log_file.h"

namespace {

template <size_t N>
std::string Field(const char (&field)[N])
{
  return FixedFieldToStr(field, N);
}

// The first column of the first row of a look-up by name; false when there is none.
bool ReadIdByName(CMainConnect* conn, const char* templ, const char* table, const std::string& name,
                  uint32_t& id)
{
  CRecordSet rs;
  SqlStatement sql(templ);
  sql.Name(table).Text(name);
  if (!ExeSQL(conn, sql, rs) || !rs.FetchRow())
    return false;
  id = static_cast<uint32_t>(rs.GetUInt(0));
  return true;
}

// Copies a text column into a fixed field: at most the field's width, no terminator when it fills
// the field. The field is cleared first, so a shorter text never keeps the tail of what the
// caller's record held (a log-in by id would otherwise return "alice" as "aliceody").
template <size_t N>
void ColumnToField(char (&field)[N], const CRecordSet& rs, unsigned col)
{
  std::memset(field, 0, N);
  if (const char* text = rs.GetText(col))
    std::memcpy(field, text, std::min<size_t>(N, rs.GetLength(col)));
}

void LogError(const char* format, const char* logName)
{
  CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, format, logName);
}

// Fills the group fields from "group_name, group_popedom, group_type, remark" at `first`.
void FillGroup(VYK90::UserInfo& user, const CRecordSet& rs, unsigned first)
{
  ColumnToField(user.group_name, rs, first);
  user.group_popedom = rs.GetUInt(first + 1);
  user.group_type = static_cast<uint32_t>(rs.GetUInt(first + 2));
  ColumnToField(user.group_remark, rs, first + 3);
}

// Reads the group of `groupId` into the record; false when the statement failed or found no row.
bool ReadGroup(CMainConnect* conn, uint32_t groupId, VYK90::UserInfo& user, bool& failed)
{
  CRecordSet rs;
  SqlStatement sql(
      "select group_name, group_popedom, group_type, remark from {} where "
      "group_id=? limit 1;");
  sql.Name(DovrelSchema::kUserGroup).Value(groupId);
  failed = !ExeSQL(conn, sql, rs);
  if (failed || !rs.FetchRow())
    return false;
  FillGroup(user, rs, 0);
  return true;
}

// Binds the user's texts in the order user_name (left out when `name` is empty, as the update
// part of a statement does), user_password, user_wechat, user_email, each checked against its
// column.
void BindUserTexts(SqlStatement& sql, const std::string& name, const std::string& password,
                   const std::string& wechat, const std::string& email)
{
  const char* table = DovrelSchema::kUserInfo;
  if (!name.empty())
    DovrelSchema::BindColumnText(sql, table, "user_name", name);
  DovrelSchema::BindColumnText(sql, table, "user_password", password);
  DovrelSchema::BindColumnText(sql, table, "user_wechat", wechat);
  DovrelSchema::BindColumnText(sql, table, "user_email", email);
}

// A row written under the id the caller gave is read back by that id: by name the first row of
// the name could be another one's (neither path checks the name), or none (an existing user's
// row keeps its own name).
bool ReadIdBack(CMainConnect* conn, const char* templ, const char* table, uint32_t id)
{
  CRecordSet rs;
  SqlStatement sql(templ);
  sql.Name(table).Value(id);
  return ExeSQL(conn, sql, rs) && rs.FetchRow();
}

bool NameTaken(CMainConnect* conn, const char* templ, const char* table, const std::string& name)
{
  CRecordSet rs;
  SqlStatement sql(templ);
  sql.Name(table).Text(name);
  return ExeSQL(conn, sql, rs) && rs.RowCount() > 0;
}

}  // namespace

bool DovrelContext::AddUserGroup(VYK90::UserInfo& user)
{
  if (!PassGate(DovrelGates::kGateHostsUserInit, "CDovrel::AddUserGroup"))
    return false;
  const std::string name = Field(user.group_name);
  const std::string remark = Field(user.group_remark);
  if (name.empty())
    return false;
  const char* table = DovrelSchema::kUserGroup;
  if (user.group_id == 0) {
    if (NameTaken(m_pDBConnect, "select * from {} where group_name=? limit 1;", table, name))
      return false;
    SqlStatement insert(
        "insert into {} (group_name, group_popedom, group_type, remark, update_time) "
        "values(?, ?, ?, ?, now());");
    insert.Name(table);
    DovrelSchema::BindColumnText(insert, table, "group_name", name);
    insert.Value(user.group_popedom).Value(user.group_type);
    DovrelSchema::BindColumnText(insert, table, "remark", remark);
    if (!ExeSQLNoRs(m_pDBConnect, insert))
      return false;
  } else {
    SqlStatement upsert(
        "insert into {} (group_name, group_id, group_popedom, group_type, remark, update_time) "
        "values(?, ?, ?, ?, ?, now()) ON DUPLICATE KEY UPDATE group_name=?, group_popedom=?, "
        "group_type=?, remark=?, update_time=now();");
    upsert.Name(table);
    DovrelSchema::BindColumnText(upsert, table, "group_name", name);
    upsert.Value(user.group_id).Value(user.group_popedom).Value(user.group_type);
    DovrelSchema::BindColumnText(upsert, table, "remark", remark);
    DovrelSchema::BindColumnText(upsert, table, "group_name", name);
    upsert.Value(user.group_popedom).Value(user.group_type);
    DovrelSchema::BindColumnText(upsert, table, "remark", remark);
    if (!ExeSQLNoRs(m_pDBConnect, upsert))
      return false;
    return ReadIdBack(m_pDBConnect, "select group_id from {} where group_id=? limit 1;", table,
                      user.group_id);
  }
  return ReadIdByName(m_pDBConnect, "select group_id from {} where group_name=? limit 1;", table,
                      name, user.group_id);
}

bool DovrelContext::AddUserInfo(VYK90::UserInfo& user)
{
  if (!PassGate(DovrelGates::kGateHostsUserInit, "CDovrel::AddUserInfo"))
    return false;
  const std::string name = Field(user.user_name);
  const std::string password = Field(user.user_password);
  const std::string wechat = Field(user.user_wechat);
  const std::string email = Field(user.user_email);
  const std::string remark = Field(user.user_remark);
  if (name.empty() || password.empty() || Field(user.group_name).empty() || user.group_id == 0)
    return false;
  CRecordSet rs;
  SqlStatement group("select group_name from {} where group_id=? limit 1;");
  group.Name(DovrelSchema::kUserGroup).Value(user.group_id);
  // A user whose group does not exist could never log in: refused.
  if (!ExeSQL(m_pDBConnect, group, rs) || rs.RowCount() == 0)
    return false;
  const char* table = DovrelSchema::kUserInfo;
  if (user.user_id != 0) {
    SqlStatement upsert(
        "insert into {} (user_name, user_password, user_wechat, user_email, group_id, user_id, "
        "remark, update_time) values(?, ?, ?, ?, ?, ?, ?, now()) ON DUPLICATE KEY UPDATE "
        "user_password=?, user_wechat=?, user_email=?, remark=?, update_time=now();");
    upsert.Name(table);
    BindUserTexts(upsert, name, password, wechat, email);
    upsert.Value(user.group_id).Value(user.user_id);
    DovrelSchema::BindColumnText(upsert, table, "remark", remark);
    BindUserTexts(upsert, "", password, wechat, email);
    DovrelSchema::BindColumnText(upsert, table, "remark", remark);
    if (!ExeSQLNoRs(m_pDBConnect, upsert))
      return false;
    return ReadIdBack(m_pDBConnect, "select user_id from {} where user_id=? limit 1;", table,
                      user.user_id);
  } else {
    if (NameTaken(m_pDBConnect, "select * from {} where user_name=? limit 1;", table, name))
      return false;
    SqlStatement insert(
        "insert into {} (user_name, user_password, user_wechat, user_email, group_id, remark, "
        "update_time) values(?, ?, ?, ?, ?, ?, now());");
    insert.Name(table);
    BindUserTexts(insert, name, password, wechat, email);
    insert.Value(user.group_id);
    DovrelSchema::BindColumnText(insert, table, "remark", remark);
    if (!ExeSQLNoRs(m_pDBConnect, insert))
      return false;
  }
  return ReadIdByName(m_pDBConnect, "select user_id from {} where user_name=? limit 1;", table,
                      name, user.user_id);
}

bool DovrelContext::DelUserGroup(uint32_t groupId)
{
  if (!PassGate(DovrelGates::kGateHostsUserInit, "CDovrel::DelUserGroup") || groupId == 0)
    return false;
  SqlStatement groups("delete from {} where group_id=?;");
  groups.Name(DovrelSchema::kUserGroup).Value(groupId);
  if (!ExeSQLNoRs(m_pDBConnect, groups))
    return false;
  SqlStatement users("delete from {} where group_id=?;");
  users.Name(DovrelSchema::kUserInfo).Value(groupId);
  return ExeSQLNoRs(m_pDBConnect, users);
}

bool DovrelContext::DelUserInfo(uint32_t userId)
{
  if (!PassGate(DovrelGates::kGateHostsUserInit, "CDovrel::DelUserInfo") || userId == 0)
    return false;
  SqlStatement sql("delete from {} where user_id=?;");
  sql.Name(DovrelSchema::kUserInfo).Value(userId);
  return ExeSQLNoRs(m_pDBConnect, sql);
}

bool DovrelContext::GetUserInfo(VYK90::UserInfo& user)
{
  if (!PassGate(DovrelGates::kGateHostsUserInit, "CDovrel::GetUserInfo"))
    return false;
  const std::string password = Field(user.user_password);
  const std::string name = Field(user.user_name);
  if (password.empty() || (user.user_id == 0 && name.empty()))
    return false;
  CRecordSet rs;
  SqlStatement sql(user.user_id != 0
                       ? "select user_name, user_id, user_wechat, user_email, group_id, remark, "
                         "user_password from {} where user_id=?;"
                       : "select user_name, user_id, user_wechat, user_email, group_id, remark, "
                         "user_password from {} where user_name=?;");
  sql.Name(DovrelSchema::kUserInfo);
  if (user.user_id != 0)
    sql.Value(user.user_id);
  else
    sql.Text(name);
  if (!ExeSQL(m_pDBConnect, sql, rs))
    return false;
  constexpr unsigned kPasswordCol = 6;
  MYSQL_ROW row = rs.FetchRow();
  for (; row; row = rs.NextRow()) {
    const char* stored = rs.GetText(kPasswordCol);
    if (stored && rs.GetLength(kPasswordCol) == password.size() &&
        std::memcmp(stored, password.data(), password.size()) == 0)
      break;
  }
  if (!row)
    return false;  // wrong user or password
  ColumnToField(user.user_name, rs, 0);
  user.user_id = static_cast<uint32_t>(rs.GetUInt(1));
  ColumnToField(user.user_wechat, rs, 2);
  ColumnToField(user.user_email, rs, 3);
  user.group_id = static_cast<uint32_t>(rs.GetUInt(4));
  ColumnToField(user.user_remark, rs, 5);
  bool failed = false;
  return ReadGroup(m_pDBConnect, user.group_id, user, failed);
}

bool DovrelContext::GetUserGroupInfo(uint8_t* buf, uint32_t size, uint32_t& outLength)
{
  constexpr const char* kLogName = "CDovrel::GetUserGroupInfo";
  if (!PassGate(DovrelGates::kGateHostsUserInit, kLogName))
    return false;
  outLength = 0;
  CRecordSet rs;
  SqlStatement sql("select group_id, group_name, group_popedom, group_type, remark from {};");
  sql.Name(DovrelSchema::kUserGroup);
  if (!ExeSQL(m_pDBConnect, sql, rs))
    return false;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    if (uint64_t{outLength} + VYK90::UserInfo::kPackedSize > size)
      continue;  // a row that does not fit is skipped
    VYK90::UserInfo group;
    group.Init();
    group.group_id = static_cast<uint32_t>(rs.GetUInt(0));
    FillGroup(group, rs, 1);
    std::string message;
    const uint32_t n = group.Pack(buf + outLength, size - outLength, message);
    if (n == 0) {
      LogError("%s: 打包用户信息失败", kLogName);
      return false;
    }
    outLength += n;
  }
  return true;
}

bool DovrelContext::GetUserInfoFromUserGroup(uint32_t groupId, uint8_t* buf, uint32_t size,
                                             uint32_t& outLength)
{
  constexpr const char* kLogName = "CDovrel::GetUserInfoFromUserGroup";
  if (!PassGate(DovrelGates::kGateHostsUserInit, kLogName) || groupId == 0)
    return false;
  outLength = 0;
  VYK90::UserInfo templ;
  templ.Init();
  // A read that fails is a failure: no users without their group's fields, no empty list.
  bool failed = false;
  if (!ReadGroup(m_pDBConnect, groupId, templ, failed))
    return false;  // no such group, or it could not be read
  templ.group_id = groupId;
  CRecordSet rs;
  SqlStatement sql(
      "select user_id, user_name, user_password, user_wechat, user_email, remark "
      "from {} where group_id=?;");
  sql.Name(DovrelSchema::kUserInfo).Value(groupId);
  if (!ExeSQL(m_pDBConnect, sql, rs))
    return false;
  if (rs.RowCount() == 0)
    return false;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    if (uint64_t{outLength} + VYK90::UserInfo::kPackedSize > size)
      return true;  // the buffer is full
    VYK90::UserInfo user = templ;
    user.user_id = static_cast<uint32_t>(rs.GetUInt(0));
    ColumnToField(user.user_name, rs, 1);
    ColumnToField(user.user_password, rs, 2);
    ColumnToField(user.user_wechat, rs, 3);
    ColumnToField(user.user_email, rs, 4);
    ColumnToField(user.user_remark, rs, 5);
    std::string message;
    const uint32_t n = user.Pack(buf + outLength, size - outLength, message);
    if (n == 0) {
      LogError("%s: 打包失败", kLogName);
      return false;
    }
    outLength += n;
  }
  return true;
}

bool DovrelContext::GetUserAlarmInfo(uint32_t userId, uint32_t& periodHours, uint8_t* buf,
                                     uint32_t size, uint32_t& outLength)
{
  constexpr const char* kLogName = "CDovrel::GetUserAlarmInfo";
  CLogFile& log = CLogFile::GetInstance();
  if (!buf || size <= 4 || size % 4 != 0 || userId == 0) {
    log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                 "%s: 获取用户报警配置失败, 用户 ID: %u, 缓冲区长度: %u", kLogName, userId, size);
    return false;
  }
  {
    CRecordSet rs;
    SqlStatement sql("select user_name from {} where user_id=?;");
    sql.Name(DovrelSchema::kUserInfo).Value(userId);
    if (ExeSQL(m_pDBConnect, sql, rs) && rs.RowCount() != 1)
      log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 获取用户信息, 用户 ID: %u",
                   kLogName, userId);
  }
  outLength = 0;
  periodHours = 0;
  CRecordSet rs;
  SqlStatement sql("select alarm_code, alarm_time from {} where user_id=?;");
  sql.Name(DovrelSchema::kAlarm).Value(userId);
  if (!ExeSQL(m_pDBConnect, sql, rs))
    return false;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    if (uint64_t{outLength} + 4 > size)
      return true;
    const auto code = static_cast<uint32_t>(rs.GetUInt(0));
    if (code == 0)
      continue;
    std::memcpy(buf + outLength, &code, sizeof code);
    outLength += 4;
    periodHours = static_cast<uint32_t>(rs.GetUInt(1));
  }
  return true;
}
