// The user and group writers that the service's super-user set-up uses. Names, password, WeChat
// id, e-mail address and remarks reach the server only as bound values.
#include "common/conversions.h"
#include "dblib/core/dovrel.h"
#include "dblib/core/table_schema.h"

namespace {

template <size_t N>
std::string Field(const char (&field)[N])
{
  return FixedFieldToStr(field, N);
}

// The first column of the first row of a look-up by name; false when there is none.
bool ReadIdByName(CMainConnect* conn, const char* templ, const char* table,
                  const std::string& name, uint32_t& id)
{
  CRecordSet rs;
  SqlStatement sql(templ);
  sql.Name(table).Text(name);
  if (!ExeSQL(conn, sql, rs) || !rs.FetchRow())
    return false;
  id = static_cast<uint32_t>(rs.GetUInt(0));
  return true;
}

bool NameTaken(CMainConnect* conn, const char* templ, const char* table, const std::string& name)
{
  CRecordSet rs;
  SqlStatement sql(templ);
  sql.Name(table).Text(name);
  return ExeSQL(conn, sql, rs) && rs.RowCount() > 0;
}

}  // namespace

bool CDovrel::AddUserGroup(VYK90::UserInfo& user)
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
    insert.Name(table).Text(name).Value(user.group_popedom).Value(user.group_type).Text(remark);
    if (!ExeSQLNoRs(m_pDBConnect, insert))
      return false;
  } else {
    SqlStatement upsert(
        "insert into {} (group_name, group_id, group_popedom, group_type, remark, update_time) "
        "values(?, ?, ?, ?, ?, now()) ON DUPLICATE KEY UPDATE group_name=?, group_popedom=?, "
        "group_type=?, remark=?, update_time=now();");
    upsert.Name(table).Text(name).Value(user.group_id).Value(user.group_popedom)
        .Value(user.group_type).Text(remark).Text(name).Value(user.group_popedom)
        .Value(user.group_type).Text(remark);
    if (!ExeSQLNoRs(m_pDBConnect, upsert))
      return false;
  }
  return ReadIdByName(m_pDBConnect, "select group_id from {} where group_name=? limit 1;", table,
                      name, user.group_id);
}

bool CDovrel::AddUserInfo(VYK90::UserInfo& user)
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
  if (!ExeSQL(m_pDBConnect, group, rs))
    return false;
  const char* table = DovrelSchema::kUserInfo;
  if (user.user_id != 0) {
    SqlStatement upsert(
        "insert into {} (user_name, user_password, user_wechat, user_email, group_id, user_id, "
        "remark, update_time) values(?, ?, ?, ?, ?, ?, ?, now()) ON DUPLICATE KEY UPDATE "
        "user_password=?, user_wechat=?, user_email=?, remark=?, update_time=now();");
    upsert.Name(table).Text(name).Text(password).Text(wechat).Text(email).Value(user.group_id)
        .Value(user.user_id).Text(remark).Text(password).Text(wechat).Text(email).Text(remark);
    if (!ExeSQLNoRs(m_pDBConnect, upsert))
      return false;
  } else {
    if (NameTaken(m_pDBConnect, "select * from {} where user_name=? limit 1;", table, name))
      return false;
    SqlStatement insert(
        "insert into {} (user_name, user_password, user_wechat, user_email, group_id, remark, "
        "update_time) values(?, ?, ?, ?, ?, ?, now());");
    insert.Name(table).Text(name).Text(password).Text(wechat).Text(email).Value(user.group_id)
        .Text(remark);
    if (!ExeSQLNoRs(m_pDBConnect, insert))
      return false;
  }
  return ReadIdByName(m_pDBConnect, "select user_id from {} where user_name=? limit 1;", table,
                      name, user.user_id);
}
