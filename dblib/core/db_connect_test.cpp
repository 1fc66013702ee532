#include "dblib/core/db_connect.h"

#include <arpa/inet.h>
#include <errmsg.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/srvc_status.h"
#include "dblib/core/test_schema.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "tests/support/tcp_proxy.h"

namespace {

namespace fs = std::filesystem;

class DbConnectTest : public dbtest::SchemaTest {
protected:
  void Exec(const char* text)
  {
    ASSERT_TRUE(conn.ExeNoRs(SqlStatement(text), false)) << text << ": " << conn.LastError();
  }

  // Opens `c` through a proxy's port with read, write and connect time-outs of `seconds`.
  bool OpenThrough(CMainConnect& c, uint16_t port, unsigned seconds)
  {
    c.SetIoTimeout(seconds);
    c.SetConnectTimeout(seconds);
    return c.Open("127.0.0.1", server.user, server.password, schema, port);
  }

  int64_t Count(const char* table)
  {
    CRecordSet rs;
    EXPECT_TRUE(ExeSQL(&conn, SqlStatement("SELECT COUNT(*) FROM {}").Name(table), rs));
    return rs.FetchRow() ? static_cast<int64_t>(rs.GetUInt(0)) : -1;
  }
};

TEST_F(DbConnectTest, CommitSqlRunsEveryStatementAndReportsTheFailure)
{
  Exec("CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB");
  std::vector<SqlStatement> list;
  list.emplace_back("START TRANSACTION;");
  list.push_back(SqlStatement("INSERT INTO t VALUES (?)").Value(int64_t{1}));
  list.emplace_back("INSERT INTO no_such_table VALUES (1)");
  list.push_back(SqlStatement("INSERT INTO t VALUES (?)").Value(int64_t{2}));
  list.emplace_back("COMMIT;");
  EXPECT_FALSE(CommitSQL(&conn, list));
  // Both inserts around the failure ran and the commit made them durable for another session.
  CMainConnect other;
  ASSERT_TRUE(OpenOther(other));
  CRecordSet rs;
  ASSERT_TRUE(ExeSQL(&other, SqlStatement("SELECT COUNT(*) FROM t"), rs));
  ASSERT_TRUE(rs.FetchRow());
  EXPECT_EQ(rs.GetUInt(0), 2u);

  EXPECT_TRUE(CommitSQL(&conn, {SqlStatement("START TRANSACTION;"), SqlStatement("DELETE FROM t"),
                                SqlStatement("COMMIT;")}));
  EXPECT_EQ(Count("t"), 0);
}

TEST_F(DbConnectTest, TwoStatementsInOneTextAreRefusedByTheServer)
{
  Exec("CREATE TABLE t (id INT)");
  EXPECT_FALSE(
      ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)")));
  EXPECT_FALSE(
      ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (?)").Text("1); DROP TABLE t; -- ")));
  EXPECT_EQ(Count("t"), 0);
  // The connection stays usable.
  EXPECT_TRUE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (3)")));
  EXPECT_EQ(Count("t"), 1);
}

TEST_F(DbConnectTest, AKilledSessionFailsUntilCheckConnectReopensIt)
{
  Exec("CREATE TABLE t (id INT)");
  unsigned long id = conn.ThreadId();
  ASSERT_NE(id, 0u);
  CMainConnect killer;
  ASSERT_TRUE(OpenOther(killer));
  ASSERT_TRUE(killer.ExeNoRs(SqlStatement("KILL CONNECTION ?").Value(uint64_t{id}), false))
      << killer.LastError();

  EXPECT_FALSE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (1)")));
  EXPECT_FALSE(conn.IsConnected());  // no automatic reconnection
  EXPECT_FALSE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (2)")));
  EXPECT_TRUE(CheckConnect(&conn));
  EXPECT_NE(conn.ThreadId(), id);
  EXPECT_TRUE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (3)")));
  EXPECT_EQ(Count("t"), 1);
  // A live connection passes the check without reopening.
  unsigned long now = conn.ThreadId();
  EXPECT_TRUE(CheckConnect(&conn));
  EXPECT_EQ(conn.ThreadId(), now);
}

TEST_F(DbConnectTest, AConnectionThatReopensOnLossSendsAgainOnlyWhatCannotHaveRun)
{
  Exec("CREATE TABLE t (id INT, b BLOB)");
  conn.SetReopenOnLoss(true);
  CMainConnect killer;
  ASSERT_TRUE(OpenOther(killer));
  auto killId = [&](unsigned long id) {
    return killer.ExeNoRs(SqlStatement("KILL CONNECTION ?").Value(uint64_t{id}), false);
  };
  auto kill = [&] {
    const unsigned long id = conn.ThreadId();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(killId(id)) << killer.LastError();
  };
  const std::string blob("\x00\x5C'\x95\x5C", 5);
  auto insert = [&](int64_t id) {
    return ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (?, ?)")
                                 .Value(id)
                                 .Blob(blob.data(), blob.size()));  // a prepared statement
  };

  // A reader on a session that the server ended answers within the same call.
  kill();
  CRecordSet rs;
  EXPECT_TRUE(ExeSQL(&conn, SqlStatement("SELECT COUNT(*) FROM t"), rs)) << conn.LastError();
  EXPECT_TRUE(conn.IsConnected());

  // So does a writer, prepared afresh: the ended session is seen before anything is sent.
  kill();
  EXPECT_TRUE(insert(1)) << conn.LastError();
  kill();
  EXPECT_TRUE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t (id) VALUES (2)"))) << conn.LastError();
  EXPECT_EQ(Count("t"), 2);

  // A writer whose session is lost while the server runs it is reported and not sent again (on a
  // fresh session it would have added its row once its pause ended). The session is ended once
  // the server shows it running the writer, and the pause outlasts any wait for that.
  const unsigned long running = conn.ThreadId();
  std::thread later([&] {
    const std::string seen = "SELECT COUNT(*) FROM information_schema.processlist WHERE id=" +
                             std::to_string(running) + " AND info LIKE 'INSERT INTO t (id)%'";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dbtest::QueryRows(killer, seen) != std::vector<std::string>{"1"} &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(killId(running)) << killer.LastError();
  });
  EXPECT_FALSE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t (id) SELECT 3 FROM DUAL WHERE "
                                              "SLEEP(120) = 0")));
  later.join();
  EXPECT_FALSE(conn.IsConnected());
  EXPECT_EQ(Count("t"), 2);
  EXPECT_TRUE(insert(4)) << conn.LastError();  // the next call reopens
  EXPECT_EQ(dbtest::QueryRows(conn, "SELECT id, HEX(b) FROM t ORDER BY id"),
            (std::vector<std::string>{"1|005C27955C", "2|NULL", "4|005C27955C"}));

  // A handle handed out for the caller's own statements is a live one.
  kill();
  MYSQL* handle = conn.LockHandle();
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(handle ? mysql_query(handle, "DO 1") : -1, 0);
  conn.UnlockHandle();

  // A statement that reads nothing, and a closed connection, are never run again.
  const std::pair<const char*, bool> reading[] = {
      {"SELECT 1", true},    {" select\n1", true},
      {"SHOW TABLES", true}, {"DO 1", false},
      {"SELECTX 1", false},  {"CALL p()", false},
      {"select", false},     {"INSERT INTO t SELECT 1", false}};
  for (const auto& [text, reads] : reading)
    EXPECT_EQ(IsReadingStatement(SqlStatement(text)), reads) << text;
  conn.Close();
  EXPECT_FALSE(ExeSQL(&conn, SqlStatement("SELECT 1"), rs));
  EXPECT_FALSE(conn.IsConnected());
}

TEST_F(DbConnectTest, CodePage936TextsRoundTripBoundAndEscaped)
{
  Exec("CREATE TABLE t (k INT PRIMARY KEY, s VARCHAR(64), b BLOB) CHARACTER SET latin1");
  // "\x95\x5C" is a GBK character whose trail byte is a backslash; then a quote, another such
  // character at the end, and a NUL in the blob.
  const std::string text = std::string("\xB0\xA1\x95\x5C'\xCD\xA8\"\x81\x5C");
  const std::string blob = std::string("\x00\x5C'\x95\x5C", 5);
  ASSERT_TRUE(ExeSQLNoRs(
      &conn,
      SqlStatement("INSERT INTO t VALUES (?, ?, ?)").Value(int64_t{1}).Text(text).Text(blob)));
  ASSERT_TRUE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (?, ?, ?)")
                                    .Value(int64_t{2})
                                    .Text(text)
                                    .Blob(blob.data(), blob.size())
                                    .UsePrepared()));
  for (int64_t k : {1, 2}) {
    CRecordSet rs;
    ASSERT_TRUE(ExeSQL(&conn, SqlStatement("SELECT s, b FROM t WHERE k = ?").Value(k), rs));
    ASSERT_TRUE(rs.FetchRow());
    EXPECT_EQ(std::string(rs.GetText(0), rs.GetLength(0)), text) << k;
    EXPECT_EQ(std::string(rs.GetText(1), rs.GetLength(1)), blob) << k;
  }
  // Looked up by the same text as a value.
  CRecordSet rs;
  ASSERT_TRUE(ExeSQL(&conn, SqlStatement("SELECT COUNT(*) FROM t WHERE s = ?").Text(text), rs));
  ASSERT_TRUE(rs.FetchRow());
  EXPECT_EQ(rs.GetUInt(0), 2u);
}

TEST_F(DbConnectTest, RecordSetReadsFieldsTheOneWay)
{
  Exec("CREATE TABLE t (k INT, big BIGINT UNSIGNED, f DOUBLE, s VARCHAR(8))");
  Exec(
      "INSERT INTO t VALUES (1, 18446744073709551615, 2.5, 'a'), (2, NULL, NULL, NULL), "
      "(3, 4294967297, -0.25, 'c')");
  CRecordSet rs;
  ASSERT_TRUE(ExeSQL(&conn, SqlStatement("SELECT k, big, f, s FROM t ORDER BY k"), rs));
  EXPECT_EQ(rs.RowCount(), 3u);
  ASSERT_TRUE(rs.FetchRow());
  ASSERT_TRUE(rs.FetchRow());  // twice: still the first row
  EXPECT_EQ(rs.GetInt(0), 1);
  EXPECT_EQ(rs.GetUInt(1), 18446744073709551615u);
  EXPECT_EQ(rs.GetDouble(2), 2.5);
  ASSERT_TRUE(rs.NextRow());
  EXPECT_EQ(rs.GetUInt(1), 0u);  // NULL
  EXPECT_EQ(rs.GetDouble(2), 0.0);
  EXPECT_EQ(rs.GetText(3), nullptr);
  ASSERT_TRUE(rs.NextRow());
  EXPECT_EQ(rs.GetInt(1), 1);  // low 32 bits of 4294967297
  EXPECT_EQ(rs.GetDouble(2), -0.25);
  EXPECT_EQ(rs.NextRow(), nullptr);

  CRecordSet lengths;
  ASSERT_TRUE(ExeSQL(&conn, SqlStatement("SELECT s FROM t WHERE k = 3"), lengths));
  unsigned long* len = lengths.GetFieldLengths();
  ASSERT_NE(len, nullptr);
  EXPECT_EQ(len[0], 1u);
  EXPECT_EQ(lengths.GetFieldLengths(), nullptr);
}

TEST_F(DbConnectTest, FailuresAreFalseAndTheResultIsSafeToDrop)
{
  Exec("CREATE TABLE t (k INT)");
  CRecordSet rs;
  // A statement without a result set through ExeSQL.
  EXPECT_FALSE(ExeSQL(&conn, SqlStatement("UPDATE t SET k = 1"), rs));
  EXPECT_EQ(rs.FetchRow(), nullptr);
  // A refused name never reaches the server.
  EXPECT_FALSE(ExeSQL(&conn, SqlStatement("SELECT * FROM {}").Name("t`; DROP TABLE t"), rs));
  EXPECT_FALSE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (?)").Value(std::nan(""))));
  EXPECT_EQ(Count("t"), 0);
  // Null connections and closed connections.
  EXPECT_FALSE(ExeSQL(nullptr, SqlStatement("SELECT 1"), rs));
  EXPECT_FALSE(ExeSQLNoRs(static_cast<CMainConnect*>(nullptr), SqlStatement("SELECT 1")));
  EXPECT_FALSE(ExeSQLNoRs(static_cast<CWorkerConnect*>(nullptr), SqlStatement("SELECT 1")));
  CMainConnect closed;
  EXPECT_FALSE(ExeSQL(&closed, SqlStatement("SELECT 1"), rs));
  EXPECT_FALSE(CommitSQL(&closed, {SqlStatement("SELECT 1")}));
  // The affected rows of the last statement are kept.
  Exec("INSERT INTO t VALUES (1), (2), (3)");
  EXPECT_TRUE(ExeSQLNoRs(
      &conn, SqlStatement("UPDATE t SET k = ? WHERE k > ?").Value(int64_t{9}).Value(int64_t{1})));
  EXPECT_EQ(conn.AffectedRows(), 2u);
}

TEST_F(DbConnectTest, TheLogShowsTemplatesAndNeverValuesOrPasswords)
{
  dbtest::LogCapture log;
  const std::string value = "secret-value-42";
  EXPECT_FALSE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO no_such_table VALUES (?)").Text(value)));
  EXPECT_FALSE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO ? VALUES (1)").Text(value)));  // syntax
  EXPECT_FALSE(
      ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (?)").Text(value).UsePrepared()));
  CMainConnect wrong;
  const std::string password = "pw-" + value;
  EXPECT_FALSE(wrong.Open(server.host, server.user, password, schema, server.port));
  EXPECT_FALSE(CommitSQL(&wrong, {SqlStatement("SELECT 1")}));
  std::string text = log.Text();
  EXPECT_NE(text.find("INSERT INTO no_such_table VALUES (?)"), std::string::npos) << text;
  EXPECT_NE(text.find("INSERT INTO ? VALUES (1)"), std::string::npos) << text;
  EXPECT_NE(text.find("[1146] Table '?' doesn't exist"), std::string::npos) << text;
  EXPECT_EQ(text.find(value), std::string::npos) << text;
  EXPECT_EQ(text.find(server.password), std::string::npos) << text;
  EXPECT_EQ(wrong.LastError().find(password), std::string::npos);
}

TEST_F(DbConnectTest, RefusedValuesNeverReachTheLogOnlyTheirErrorNumbers)
{
  Exec("CREATE TABLE t (name VARCHAR(32) PRIMARY KEY, at DATETIME)");
  const std::string name = "BC-secret-7731";
  const std::string badTime = "2020-99-99 10:00:00";
  ASSERT_TRUE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t (name) VALUES (?)").Text(name)));
  dbtest::LogCapture log;
  // Values inlined as escaped literals and values bound to a prepared statement.
  for (bool prepared : {false, true}) {
    SqlStatement duplicate = SqlStatement("INSERT INTO t (name) VALUES (?)").Text(name);
    SqlStatement datetime =
        SqlStatement("INSERT INTO t (name, at) VALUES ('other', ?)").Text(badTime);
    if (prepared) {
      duplicate.UsePrepared();
      datetime.UsePrepared();
    }
    EXPECT_FALSE(ExeSQLNoRs(&conn, duplicate));
    EXPECT_FALSE(ExeSQLNoRs(&conn, datetime));
  }
  std::string text = log.Text();
  EXPECT_EQ(text.find(name), std::string::npos) << text;
  EXPECT_EQ(text.find("2020-99-99"), std::string::npos) << text;
  EXPECT_NE(text.find("SQL: INSERT INTO t (name) VALUES (?), 错误提示: [1062] Duplicate entry '?'"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[1292] Incorrect datetime value: '?'"), std::string::npos) << text;
}

TEST_F(DbConnectTest, HostThreadsShareTheMainConnectionStatementByStatement)
{
  Exec("CREATE TABLE t (thread INT, n INT)");
  constexpr int kThreads = 4;
  constexpr int kRows = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int n = 0; n < kRows; ++n) {
        EXPECT_TRUE(ExeSQLNoRs(
            &conn,
            SqlStatement("INSERT INTO t VALUES (?, ?)").Value(int64_t{t}).Value(int64_t{n})));
        CRecordSet rs;
        EXPECT_TRUE(ExeSQL(
            &conn, SqlStatement("SELECT COUNT(*) FROM t WHERE thread = ?").Value(int64_t{t}), rs));
        EXPECT_TRUE(rs.FetchRow() && rs.GetUInt(0) == static_cast<uint64_t>(n + 1));
      }
    });
  }
  for (std::thread& th : threads)
    th.join();
  EXPECT_EQ(Count("t"), kThreads * kRows);
}

TEST_F(DbConnectTest, SessionIsLatin1AndEveryResultIsDrained)
{
  CRecordSet rs;
  ASSERT_TRUE(ExeSQL(&conn,
                     SqlStatement("SELECT @@character_set_client, "
                                  "@@character_set_connection, @@character_set_results"),
                     rs));
  ASSERT_TRUE(rs.FetchRow());
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_STREQ(rs.GetText(i), "latin1");
  // A procedure answers with several results; each call reads them all, so the next statement
  // finds the connection in order.
  Exec("CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END");
  EXPECT_TRUE(ExeSQLNoRs(&conn, SqlStatement("CALL p()")));
  ASSERT_TRUE(ExeSQL(&conn, SqlStatement("CALL p()"), rs));
  ASSERT_TRUE(rs.FetchRow());
  EXPECT_EQ(rs.GetInt(0), 1);
  ASSERT_TRUE(ExeSQL(&conn, SqlStatement("SELECT 3"), rs));
  ASSERT_TRUE(rs.FetchRow());
  EXPECT_EQ(rs.GetInt(0), 3);
  EXPECT_TRUE(conn.ExePrepared(SqlStatement("CALL p()"), false)) << conn.LastError();
  EXPECT_TRUE(ExeSQLNoRs(&conn, SqlStatement("DO 1")));
}

TEST_F(DbConnectTest, EverySessionIsStrictAlsoAfterReopen)
{
  Exec("CREATE TABLE t (name CHAR(4), n TINYINT UNSIGNED)");
  for (int pass = 0; pass < 2; ++pass) {
    CRecordSet rs;
    ASSERT_TRUE(ExeSQL(&conn, SqlStatement("SELECT @@SESSION.sql_mode"), rs));
    ASSERT_TRUE(rs.FetchRow());
    EXPECT_NE(std::string(rs.GetText(0)).find("STRICT_ALL_TABLES"), std::string::npos);
    // A value that does not fit its column fails the statement; nothing is cut or clamped.
    EXPECT_FALSE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES (?, 1)").Text("12345")));
    EXPECT_FALSE(ExeSQLNoRs(&conn, SqlStatement("INSERT INTO t VALUES ('a', ?)").Value(256u)));
    EXPECT_EQ(Count("t"), 0);
    ASSERT_TRUE(conn.Reopen());
  }
}

TEST_F(DbConnectTest, AClosedConnectionFailsAtOnceAndSaysSo)
{
  dbtest::LogCapture log;
  conn.Close();
  CRecordSet rs;
  EXPECT_FALSE(ExeSQL(&conn, SqlStatement("SELECT 1"), rs));
  EXPECT_NE(
      log.Text().find("CDovrel::ExeSQL: 执行 SQL 失败, SQL:SELECT 1, 错误提示: not connected"),
      std::string::npos)
      << log.Text();
  EXPECT_TRUE(CheckConnect(&conn));  // the stored parameters open it again
  EXPECT_TRUE(ExeSQL(&conn, SqlStatement("SELECT 1"), rs));
}

// The server is reached at its host and port whatever the host's name: "localhost" and an empty
// host (this machine) go to the port over TCP, as every other name does, not to a local socket of
// the client library's choosing, which may belong to another server or to none.
TEST_F(DbConnectTest, ThisMachineIsReachedAtTheGivenPort)
{
  for (const char* host : {"localhost", "LocalHost", ""}) {
    SCOPED_TRACE(std::string("host '") + host + "'");
    CMainConnect c;
    ASSERT_TRUE(c.Open(host, server.user, server.password, schema, server.port)) << c.LastError();
    CRecordSet rs;
    ASSERT_TRUE(ExeSQL(&c, SqlStatement("SELECT @@port"), rs));
    ASSERT_TRUE(rs.FetchRow());
    EXPECT_EQ(rs.GetUInt(0), server.port);
    c.Close();
  }
}

// Records the authentication list each handle is given, and can hand the client library another
// list in its place to show that the one given is what the client enforces.
struct AuthRecorder {
  static inline std::mutex lock;
  static inline std::map<MYSQL*, std::string> lists;
  static inline const char* replacement = nullptr;

  static int Set(MYSQL* handle, enum mysql_option option, const void* value)
  {
    if (option == MARIADB_OPT_RESTRICTED_AUTH) {
      std::lock_guard<std::mutex> guard(lock);
      lists[handle] = static_cast<const char*>(value);
      if (replacement)
        value = replacement;
    }
    return mysql_optionsv(handle, option, value);
  }

  template <class Conn>
  static std::string ListOf(Conn& conn)
  {
    MYSQL* handle = conn.LockHandle();
    conn.UnlockHandle();
    std::lock_guard<std::mutex> guard(lock);
    auto found = lists.find(handle);
    return handle && found != lists.end() ? found->second : "(none)";
  }

  AuthRecorder() { SetClientOptionSetter(&Set); }
  ~AuthRecorder()
  {
    SetClientOptionSetter(nullptr);
    std::lock_guard<std::mutex> guard(lock);
    lists.clear();
    replacement = nullptr;
  }
};

TEST_F(DbConnectTest, EveryConnectionAllowsOnlyChallengeResponseLogins)
{
  AuthRecorder recorder;
  const std::string allowed = kAllowedAuthPlugins;
  EXPECT_EQ(allowed.find("clear"), std::string::npos);
  EXPECT_EQ(allowed.find("dialog"), std::string::npos);
  // Open, Reopen, a worker's second session of the same login and CheckConnect's reopen.
  CMainConnect main;
  ASSERT_TRUE(OpenOther(main)) << main.LastError();
  EXPECT_EQ(AuthRecorder::ListOf(main), allowed);
  ASSERT_TRUE(main.Reopen()) << main.LastError();
  EXPECT_EQ(AuthRecorder::ListOf(main), allowed);
  CWorkerConnect first;
  ASSERT_TRUE(first.Open(server.host, server.user, server.password, schema, server.port))
      << first.LastError();
  EXPECT_EQ(AuthRecorder::ListOf(first), allowed);
  CWorkerConnect worker;
  worker.CopySettings(first);
  ASSERT_TRUE(worker.Reopen()) << worker.LastError();
  EXPECT_EQ(AuthRecorder::ListOf(worker), allowed);
  EXPECT_TRUE(ExeSQLNoRs(&worker, SqlStatement("DO 1")));
  main.Close();
  ASSERT_TRUE(CheckConnect(&main));
  EXPECT_EQ(AuthRecorder::ListOf(main), allowed);
  CRecordSet rs;
  EXPECT_TRUE(ExeSQL(&main, SqlStatement("SELECT 1"), rs));
  // The list is what the client enforces: without the test user's method the login is refused.
  AuthRecorder::replacement = "client_ed25519";
  CMainConnect refused;
  EXPECT_FALSE(OpenOther(refused));
  EXPECT_FALSE(refused.IsConnected());
  EXPECT_EQ(refused.LastErrno(), unsigned{CR_PLUGIN_NOT_ALLOWED}) << refused.LastError();
  // The server asked for mysql_native_password, which is on the library's own list: as far as
  // the library knows the refusal cannot be about that method, and it names none rather than a
  // wrong one.
  const DBFailure why = refused.LastFailure();
  EXPECT_EQ(LoginFailureText(why),
            "[5010] Authentication plugin '?' couldn't be found in restricted_auth plugin list.");
}

TEST_F(DbConnectTest, ARefusedLoginSaysWhyWithoutItsValues)
{
  struct Case {
    const char* what;
    std::string host, password;
    uint32_t port;
    const char* says;  // the start of the log text
  } cases[] = {
      {"wrong password", server.host, "pw-wrong-3371", server.port,
       "[1045] Access denied for user '?' (using password: YES)"},
      {"nobody listens", "127.0.0.1", server.password, 1, "[2002] Can't connect to server on '?'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMainConnect refused;
    EXPECT_FALSE(refused.Open(c.host, server.user, c.password, schema, c.port));
    const DBFailure why = refused.LastFailure();
    const std::string text = LoginFailureText(why);
    EXPECT_EQ(text.rfind(c.says, 0), 0u) << text;
    EXPECT_EQ(text.find(server.user), std::string::npos) << text;
    EXPECT_EQ(text.find("认证方式"), std::string::npos) << text;
  }
}

// A server of the test's own that speaks the login of the protocol as far as a client's answer:
// a greeting naming one authentication method and, after the client's login, a request to switch
// to another (or none), then it closes. The switch request goes after a pause, so that the client
// waits for it as it waits for a server that looks up an account.
class SwitchingServer {
public:
  SwitchingServer(std::string greetingMethod, std::string switchTo)
      : m_greetingMethod(std::move(greetingMethod)), m_switchTo(std::move(switchTo))
  {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        listen(m_listen, 1) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &length) != 0)
      return;
    m_port = ntohs(at.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~SwitchingServer()
  {
    if (m_listen >= 0)
      shutdown(m_listen, SHUT_RDWR);
    if (m_thread.joinable())
      m_thread.join();
    if (m_listen >= 0)
      close(m_listen);
  }
  uint16_t Port() const { return m_port; }

private:
  static std::string Packet(uint8_t sequence, const std::string& payload)
  {
    std::string out(4, '\0');
    out[0] = static_cast<char>(payload.size() & 0xFF);
    out[1] = static_cast<char>((payload.size() >> 8) & 0xFF);
    out[2] = static_cast<char>((payload.size() >> 16) & 0xFF);
    out[3] = static_cast<char>(sequence);
    return out + payload;
  }
  // Protocol 10: version, session id, challenge, capabilities (4.1 protocol, secure connection
  // and methods named; no TLS), character set, status, 21 bytes of challenge, the method.
  std::string Greeting() const
  {
    const uint32_t caps = 0x0000'0200u | 0x0000'8000u | 0x0008'0000u | 0x0000'0001u | 0x0000'0004u;
    std::string g = "\x0a" + std::string("10.11.99-switching") + '\0';
    g += std::string("\x07\x00\x00\x00", 4) + "abcdefgh" + '\0';
    g += static_cast<char>(caps & 0xFF);
    g += static_cast<char>((caps >> 8) & 0xFF);
    g += '\x08';
    g += std::string("\x02\x00", 2);
    g += static_cast<char>((caps >> 16) & 0xFF);
    g += static_cast<char>((caps >> 24) & 0xFF);
    g += static_cast<char>(21);
    g += std::string(10, '\0');
    g += std::string("ijklmnopqrst") + '\0';
    g += m_greetingMethod + '\0';
    return Packet(0, g);
  }
  void Serve()
  {
    const int client = accept(m_listen, nullptr, nullptr);
    if (client < 0)
      return;
    // Each packet that names a method is sent only after a pause, so that the client is waiting
    // for it (its wait is where the method is seen) even on a loaded machine.
    const std::string greeting = Greeting();
    char answer[4096];
    std::this_thread::sleep_for(kPauseBeforeMethod);
    if (send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL) > 0 &&
        recv(client, answer, sizeof answer, 0) > 0 && !m_switchTo.empty()) {
      std::this_thread::sleep_for(kPauseBeforeMethod);
      const std::string request = Packet(2, "\xfe" + m_switchTo + '\0' + "Password: ");
      send(client, request.data(), request.size(), MSG_NOSIGNAL);
      recv(client, answer, sizeof answer, 0);  // the client's end
    }
    close(client);
  }

  static constexpr std::chrono::milliseconds kPauseBeforeMethod{1000};
  std::string m_greetingMethod, m_switchTo;
  int m_listen = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
};

// The method named in a refused login is the one the server asked for, in its greeting or in a
// switch request after the client's login; the client's own text is garbled after a switch and
// is not read for it.
TEST(LoginMethod, ARefusedLoginNamesTheMethodTheServerAskedFor)
{
  struct Case {
    const char* greeting;
    const char* switchTo;  // "" for none
    const char* named;     // the method the log names; "" for none
  } cases[] = {
      {"mysql_native_password", "dialog", "dialog"},  // a PAM account
      {"mysql_native_password", "mysql_clear_password", "mysql_clear_password"},
      {"caching_sha2_password", "auth_gssapi_client", "auth_gssapi_client"},
      {"dialog", "", "dialog"},  // refused at the greeting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.greeting) + " -> " + c.switchTo);
    SwitchingServer fake(c.greeting, c.switchTo);
    ASSERT_NE(fake.Port(), 0);
    CMainConnect refused;
    refused.SetConnectTimeout(5);
    EXPECT_FALSE(refused.Open("127.0.0.1", "pam_user", "pw-never-sent-4411", "", fake.Port()));
    const DBFailure why = refused.LastFailure();
    EXPECT_EQ(why.code, unsigned{CR_PLUGIN_NOT_ALLOWED}) << why.text;
    EXPECT_EQ(why.authMethod, c.named);
    const std::string text = LoginFailureText(why);
    EXPECT_NE(text.find(std::string("; 认证方式: ") + c.named), std::string::npos) << text;
    EXPECT_EQ(text.find("pw-never-sent"), std::string::npos) << text;
  }
}

// A server that stops answering without closing its sessions (a stopped process, a hung host;
// here a proxy that passes nothing on): a call on such a session ends after the session's read or
// write time-out with the client's 2013 and a text naming the time-out (a reading statement is not
// sent again: it would wait as long once more); once the server answers again the next call
// reopens the session. A connection told to stop gives such a wait up at once.
TEST_F(DbConnectTest, AServerThatStopsAnsweringFailsTheCallWithItsTimeOut)
{
  constexpr unsigned kIoSeconds = 3;
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  Exec("CREATE TABLE t (id INT PRIMARY KEY, data LONGBLOB)");
  const std::string big(32 << 20, 'x');  // more than the sockets between take on their own
  struct Case {
    const char* what;
    std::function<bool(CMainConnect&)> call;
    unsigned code;  // the client's: lost during the statement, or gone before it was sent whole
    const char* says;
    bool logged;  // a statement operation, which logs its failure
  } cases[] = {
      {"a reading statement",
       [](CMainConnect& c) {
         CRecordSet rs;
         return ExeSQL(&c, SqlStatement("SELECT id FROM t"), rs);
       },
       CR_SERVER_LOST, "the server sent nothing for 3 s (read time-out)", true},
      {"a writing statement",
       [](CMainConnect& c) { return ExeSQLNoRs(&c, SqlStatement("DELETE FROM t")); },
       CR_SERVER_LOST, "the server sent nothing for 3 s (read time-out)", true},
      {"a statement too large for the sockets",
       [&big](CMainConnect& c) {
         return ExeSQLNoRs(&c, SqlStatement("INSERT INTO t VALUES (?, ?)").Value(1).Text(big));
       },
       CR_SERVER_GONE_ERROR, "the server took nothing for 3 s (write time-out)", true},
      // (without reopening on loss: a ping of a connection that does reopens a lost session)
      {"a ping", [](CMainConnect& c) { return c.Ping(); }, CR_SERVER_LOST,
       "the server sent nothing for 3 s (read time-out)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dbtest::LogCapture log;
    CMainConnect hung;
    ASSERT_TRUE(OpenThrough(hung, proxy.Port(), kIoSeconds)) << hung.LastError();
    const bool ping = std::string(c.what) == "a ping";
    hung.SetReopenOnLoss(!ping);
    proxy.SetSilent(true);
    EXPECT_FALSE(c.call(hung));
    const DBFailure why = hung.LastFailure();
    EXPECT_EQ(why.code, c.code) << why.text;
    EXPECT_NE(why.text.find(c.says), std::string::npos) << why.text;
    EXPECT_FALSE(hung.IsConnected());
    if (c.logged) {
      EXPECT_NE(log.Text().find("[" + std::to_string(c.code) + "] " + c.says), std::string::npos);
    }
    proxy.SetSilent(false);
    hung.SetReopenOnLoss(true);
    CRecordSet rs;
    EXPECT_TRUE(ExeSQL(&hung, SqlStatement("SELECT COUNT(*) FROM t"), rs)) << hung.LastError();
  }
  EXPECT_EQ(Count("t"), 0);

  // A stop: the wait ends at once, whatever the time-out.
  CMainConnect stopped;
  ASSERT_TRUE(stopped.Open("127.0.0.1", server.user, server.password, schema, proxy.Port()))
      << stopped.LastError();
  proxy.SetSilent(true);
  stopped.StopConnecting();
  CRecordSet rs;
  EXPECT_FALSE(stopped.ExeQuery(SqlStatement("SELECT id FROM t"), rs));
  EXPECT_EQ(stopped.LastErrno(), unsigned{CR_SERVER_LOST});
  EXPECT_NE(stopped.LastError().find("the wait for the server was given up"), std::string::npos)
      << stopped.LastError();
}

// A stand-in for the name server of the connections' lookups: "ketrin-db.test" gives ::1 (where
// the test server does not listen) and then the test server's address; "missing.test" is not
// known; "silent.test" gets no answer until the test lets the lookups go (at most a minute).
class StandInNames {
public:
  explicit StandInNames(const std::string& serverAddress)
  {
    s_address = serverAddress;
    SetHostResolver(&Resolve);
  }
  ~StandInNames()
  {
    {
      std::lock_guard<std::mutex> lock(s_mutex);
      s_released = true;
    }
    s_release.notify_all();
    std::unique_lock<std::mutex> lock(s_mutex);
    s_release.wait_for(lock, std::chrono::minutes(1), [] { return s_waiting == 0; });
    SetHostResolver(nullptr);
    s_released = false;
  }
  StandInNames(const StandInNames&) = delete;
  StandInNames& operator=(const StandInNames&) = delete;
  static int Waiting()
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_waiting;
  }

private:
  static int Numeric(const std::string& address, addrinfo** out)
  {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    return getaddrinfo(address.c_str(), nullptr, &hints, out);
  }
  static int Resolve(const char* host, const char*, const addrinfo*, addrinfo** out)
  {
    const std::string name = host;
    if (name == "silent.test") {
      std::unique_lock<std::mutex> lock(s_mutex);
      ++s_waiting;
      s_release.wait_for(lock, std::chrono::minutes(1), [] { return s_released; });
      --s_waiting;
      s_release.notify_all();
      return EAI_AGAIN;
    }
    if (name != "ketrin-db.test")
      return EAI_NONAME;
    addrinfo* none = nullptr;
    addrinfo* server = nullptr;
    if (Numeric("::1", &none) != 0 || Numeric(s_address, &server) != 0)
      return EAI_FAIL;
    addrinfo* last = none;
    while (last->ai_next)
      last = last->ai_next;
    last->ai_next = server;  // freeaddrinfo frees the list entry by entry
    *out = none;
    return 0;
  }
  static inline std::mutex s_mutex;
  static inline std::condition_variable s_release;
  static inline bool s_released = false;
  static inline int s_waiting = 0;
  static inline std::string s_address;
};

// The connect time-out bounds the lookup of the server's name as well: a name server that does not
// answer fails the open after the time-out, saying so, and a stop ends the wait; a name's
// addresses are tried in their order until one takes the connection.
TEST_F(DbConnectTest, TheConnectTimeOutBoundsTheLookupOfTheServersName)
{
  StandInNames names(server.host);
  CMainConnect byName;
  ASSERT_TRUE(byName.Open("ketrin-db.test", server.user, server.password, schema, server.port))
      << byName.LastError();
  CRecordSet rs;
  EXPECT_TRUE(ExeSQL(&byName, SqlStatement("SELECT 1"), rs));

  CMainConnect missing;
  EXPECT_FALSE(missing.Open("missing.test", server.user, server.password, schema, server.port));
  EXPECT_EQ(missing.LastErrno(), unsigned{CR_UNKNOWN_HOST});
  EXPECT_NE(missing.LastError().find("Unknown server host 'missing.test'"), std::string::npos)
      << missing.LastError();

  CMainConnect silent;
  silent.SetConnectTimeout(1);
  EXPECT_FALSE(silent.Open("silent.test", server.user, server.password, schema, server.port));
  EXPECT_EQ(silent.LastErrno(), unsigned{CR_UNKNOWN_HOST});
  EXPECT_NE(silent.LastError().find("within 1 s (connect time-out)"), std::string::npos)
      << silent.LastError();
  EXPECT_EQ(StandInNames::Waiting(), 1);  // its lookup still waits for the name server

  CMainConnect stopping;  // the default time-out of 30 s
  std::thread stop([&stopping] {
    while (StandInNames::Waiting() < 2)
      std::this_thread::yield();
    stopping.StopConnecting();
  });
  EXPECT_FALSE(stopping.Open("silent.test", server.user, server.password, schema, server.port));
  stop.join();
  EXPECT_NE(stopping.LastError().find("the service stops"), std::string::npos)
      << stopping.LastError();
  EXPECT_EQ(StandInNames::Waiting(), 2);
}

// A server that stops answering part way through a statement list (here its answer to the second
// statement, which waited for a table another session held, is held back): that statement fails
// with the session's time-out, one more attempt to connect fails, and the statements after it are
// not sent, where each would have waited for a connection of its own. They are reported as not
// reached and go on a later call, once the server answers again.
TEST_F(DbConnectTest, CommitSqlSendsNoMoreOnceTheServerCannotBeReached)
{
  constexpr unsigned kSeconds = 2;
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  Exec("CREATE TABLE u (id INT PRIMARY KEY)");
  Exec("CREATE TABLE t (id INT PRIMARY KEY)");
  std::vector<SqlStatement> list;
  list.push_back(SqlStatement("INSERT INTO u VALUES (?)").Value(int64_t{1}));
  for (int64_t id = 2; id <= 8; ++id)
    list.push_back(SqlStatement("INSERT INTO t VALUES (?)").Value(id));
  dbtest::LogCapture log;
  CMainConnect hung;
  ASSERT_TRUE(OpenThrough(hung, proxy.Port(), kSeconds)) << hung.LastError();
  hung.SetReopenOnLoss(true);
  CMainConnect locker;
  ASSERT_TRUE(OpenOther(locker));
  ASSERT_TRUE(locker.ExeNoRs(SqlStatement("LOCK TABLES t WRITE"), false)) << locker.LastError();
  std::vector<bool> unreached;
  bool committed = true;
  std::atomic<bool> done{false};
  std::thread commit([&] {
    committed = CommitSQL(&hung, list, &unreached);
    done = true;
  });
  const std::string waiting =
      "SELECT COUNT(*) FROM information_schema.processlist WHERE db=DATABASE() AND state LIKE "
      "'Waiting for table%' AND info LIKE 'INSERT INTO t %'";
  while (!done && dbtest::QueryRows(conn, waiting) != std::vector<std::string>{"1"})
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  proxy.SetSilent(true);
  ASSERT_TRUE(locker.ExeNoRs(SqlStatement("UNLOCK TABLES"), false)) << locker.LastError();
  commit.join();
  EXPECT_FALSE(committed);
  EXPECT_EQ(unreached, (std::vector<bool>{false, true, true, true, true, true, true, true}));
  const std::string text = log.Text();
  size_t failed = 0;
  for (size_t at = text.find("CDovrel::CommitSQL: 执行 SQL 失败"); at != std::string::npos;
       at = text.find("CDovrel::CommitSQL: 执行 SQL 失败", at + 1))
    ++failed;
  EXPECT_EQ(failed, 1u) << text;
  EXPECT_NE(text.find("CDovrel::CommitSQL: 无法连接数据库, 其余 6 条语句未执行"), std::string::npos)
      << text;
  EXPECT_EQ(Count("u"), 1);
  EXPECT_EQ(Count("t"), 1);  // the second statement ran; only its answer was lost

  // Sent again, the statements meet a server that answers: the session opened for them has the
  // ordinary time-out, so that an insert slowed by a busy machine past the two seconds above is not
  // taken for a server gone away (its row stored, its statement reported failed).
  hung.SetIoTimeout(kIoTimeoutSeconds);
  proxy.SetSilent(false);
  EXPECT_TRUE(CommitSQL(&hung, std::vector<SqlStatement>(list.begin() + 2, list.end())))
      << hung.LastError();
  EXPECT_EQ(Count("t"), 7);
}

// Two host threads whose statements fail on the main connection at the same time: each log line
// names its own statement's error (the failure is read in the hold of the lock that ran it).
TEST_F(DbConnectTest, ThreadsFailingTogetherEachLogTheirOwnError)
{
  Exec("CREATE TABLE t (k INT PRIMARY KEY)");
  Exec("INSERT INTO t VALUES (1)");
  constexpr int kRounds = 60;
  dbtest::LogCapture log;
  auto fail = [this](const char* template_) {
    for (int n = 0; n < kRounds; ++n)
      EXPECT_FALSE(ExeSQLNoRs(&conn, SqlStatement(template_)));
  };
  std::thread a(fail, "INSERT INTO t VALUES (1)");          // 1062
  std::thread b(fail, "INSERT INTO no_such_t VALUES (1)");  // 1146
  a.join();
  b.join();
  const std::string text = log.Text();
  size_t lines = 0;
  for (size_t at = text.find("SQL: INSERT INTO"); at != std::string::npos;
       at = text.find("SQL: INSERT INTO", at + 1)) {
    const std::string line = text.substr(at, text.find('\n', at) - at);
    const bool dup = line.find("INSERT INTO t VALUES") != std::string::npos;
    EXPECT_NE(line.find(dup ? "[1062] Duplicate entry" : "[1146] Table"), std::string::npos)
        << line;
    ++lines;
  }
  EXPECT_EQ(lines, size_t{2 * kRounds});
}

// The journal of kept detail data lies in the program folder whatever its name: the folder the
// file system knows, not its narrow path.
TEST(DovrelJournal, TheJournalFolderIsTheProgramFoldersOwn)
{
  DovrelContext context;
  const std::string folder = reinterpret_cast<const char*>(u8"/opt/程序 Größe 시험😀/");
  context.SetProgramDir(platform::FsPathToGbkPath(folder));
  EXPECT_EQ(context.JournalDir(), folder + "df_journal/");
}

TEST(SrvcExitStatus, StatusBelowOneLetsTheServiceStart)
{
  char tmpl[] = "/tmp/ketrin_srvc_XXXXXX";
  std::string dir = std::string(mkdtemp(tmpl)) + "/";
  EXPECT_TRUE(ReadSrvcExitStatusIn(dir));  // no file
  struct Case {
    const char* content;
    bool mayStart;
  } cases[] = {
      {"[ExitStatus]\r\nstatus=0\r\n", true}, {"[ExitStatus]\r\nstatus=1\r\n", false},
      {"[exitstatus]\nSTATUS = 3\n", false},  {"[ExitStatus]\nother=1\n", true},
      {"[Other]\nstatus=1\n", true},          {"[ExitStatus]\nstatus=abc\n", true},
      {"[ExitStatus]\nstatus=-2\n", true},    {"[ExitStatus]\nstatus=2", false},
  };
  for (const Case& c : cases) {
    std::ofstream(dir + "SrvcStatus.ini", std::ios::binary) << c.content;
    EXPECT_EQ(ReadSrvcExitStatusIn(dir), c.mayStart) << c.content;
  }
  // A program folder named in Chinese or in characters code page 936 has not, as its narrow
  // path names it.
  for (const char8_t* name : {u8"程序", u8"Größe 시험😀"}) {
    const std::string folder = dir + reinterpret_cast<const char*>(name) + "/";
    fs::create_directory(folder);
    std::ofstream(folder + "SrvcStatus.ini", std::ios::binary) << "[ExitStatus]\nstatus=1\n";
    EXPECT_FALSE(ReadSrvcExitStatusIn(platform::FsPathToGbkPath(folder)))
        << reinterpret_cast<const char*>(name);
  }
  // A pipe at the path (no writer ever opens it) reads as no file, at once.
  fs::remove(dir + "SrvcStatus.ini");
  ASSERT_EQ(::mkfifo((dir + "SrvcStatus.ini").c_str(), 0600), 0);
  EXPECT_TRUE(ReadSrvcExitStatusIn(dir));
  fs::remove_all(dir);
}

}  // namespace
