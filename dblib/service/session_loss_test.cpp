// A session that the server ended: a killed session, a restarted server, a server killed at once
// and started again, and a session that the server closed after its idle time. On a server of the
// test's own (the shared server of the test command must stay up), a service-mode and a client-mode
// object each answer their next reader and their next writer without help, and the connection test
// says connected again; the service's timer upkeep reopens the lost session of an idle service.
#include <arpa/inet.h>
#include <errmsg.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "dblib/core/table_schema.h"
#include "dblib/core/test_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/service/dovrel.h"
#include "dblib/support/records.h"
#include "tests/support/private_db_server.h"
#include "tests/support/soon.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kLossRecordLength = 36;
constexpr uint32_t kLossDataSn = 5000;
constexpr uint32_t kLossTestId = 7;
constexpr const char* kLossSchema = "ketrin_session_loss";
constexpr uint32_t kServiceMode = 1;
constexpr uint32_t kClientMode = 2;
constexpr uint32_t kDbVersion = 3;
constexpr uint8_t kKindPlatformCapacity = 'V';
using testsupport::kSoon;
using testsupport::Soon;

class SessionLossTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_suite.Begin(dbtest::ServerSettings::FromEnv().Present());
    s_server = s_suite.Server();
  }
  static void TearDownTestSuite() { s_suite.End(); }

  void SetUp() override
  {
    if (!s_server)
      GTEST_SKIP() << "no test database or no MariaDB server programs";
    ASSERT_TRUE(s_suite.Started()) << s_server->Error();
    ASSERT_TRUE(s_server->Start()) << s_server->Error();
    ASSERT_TRUE(Admin("DROP DATABASE IF EXISTS `" + std::string(kLossSchema) + "`"));
    ASSERT_TRUE(Admin("CREATE DATABASE `" + std::string(kLossSchema) + "`"));
    VYK90::SetChl(m_chl, 0x81, 9, 0x01020304, 0x0a0b0c0d, 1, 3, 0, 0, 0);
    const std::string table = DovrelQuery::ChlTable(m_chl, DovrelSchema::kTestInfo);
    CMainConnect conn;
    ASSERT_TRUE(Open(conn, kLossSchema));
    ASSERT_TRUE(conn.ExeNoRs(DovrelSchema::CreateTableStatement(
                                 *DovrelSchema::FindTable(DovrelSchema::kTestInfo), table),
                             false))
        << conn.LastError();
    SqlStatement row(
        "insert into {}(chl_phyid, test_id, split_count, data_type, test_datasn) "
        "values (?, ?, 0, 0, ?)");
    row.Name(table).Value(uint32_t{3}).Value(kLossTestId).Value(kLossDataSn);
    ASSERT_TRUE(conn.ExeNoRs(row, false)) << conn.LastError();
    ASSERT_TRUE(conn.ExeNoRs(DovrelSchema::CreateTableStatement(
                                 *DovrelSchema::FindTable(DovrelSchema::kDBVer), DovrelSchema::kDBVer),
                             false))
        << conn.LastError();
    const std::string composite = DovrelQuery::ChlTable(m_chl, DovrelSchema::kDataComprehensive);
    ASSERT_TRUE(conn.ExeNoRs(DovrelSchema::CreateTableStatement(
                                 *DovrelSchema::FindTable(DovrelSchema::kDataComprehensive),
                                 composite),
                             false))
        << conn.LastError();
    ASSERT_TRUE(m_dir.Made());
  }

public:
  // Used by the cases of the table.
  bool Open(CMainConnect& conn, const std::string& schema)
  {
    return conn.Open(s_server->Host(), s_server->User(), s_server->Password(), schema,
                     s_server->Port());
  }
  bool Admin(const std::string& sql)
  {
    CMainConnect conn;
    return Open(conn, "") && conn.ExeNoRs(SqlStatement(sql), false);
  }
  std::unique_ptr<CDovrel> Object(uint32_t mode)
  {
    auto d = std::make_unique<CDovrel>();
    d->Context().SetProgramDir(m_dir.Path());
    EXPECT_EQ(
        d->Init(DovrelContext::kVersionText, s_server->Host().c_str(), s_server->User().c_str(),
                s_server->Password().c_str(), kLossSchema, s_server->Port(), mode),
        1);
    return d;
  }
  // A write of the main connection: the service's row of the version table (the service makes the
  // table; a client makes it here).
  bool Write(CDovrel& d, uint32_t nuid)
  {
    return d.UpdateSrvcDBVer(kDbVersion, "_" + std::to_string(nuid), nuid);
  }
  // The ids of the sessions on the test's schema (the object's main connection, its workers' and
  // its saver's); false when the server could not be asked.
  bool Sessions(std::vector<uint32_t>& ids)
  {
    CMainConnect conn;
    CRecordSet rs;
    if (!Open(conn, "") ||
        !conn.ExeQuery(SqlStatement("select id from information_schema.processlist "
                                    "where db=? and id<>connection_id()")
                           .Text(kLossSchema),
                       rs))
      return false;
    ids.clear();
    for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow())
      ids.push_back(rs.GetUInt(0));
    return true;
  }
  // KILL CONNECTION of every session on the test's schema.
  void KillEverySession()
  {
    std::vector<uint32_t> ids;
    ASSERT_TRUE(Sessions(ids));
    CMainConnect conn;
    ASSERT_TRUE(Open(conn, ""));
    int killed = 0;
    for (uint32_t id : ids)
      killed += conn.ExeNoRs(SqlStatement("KILL CONNECTION ?").Value(id), false);
    EXPECT_GT(killed, 0);
  }
  // Waits (up to kSoon) until the server has ended every one of `ids`.
  bool SessionsEnded(const std::vector<uint32_t>& ids)
  {
    return Soon([&] {
      std::vector<uint32_t> now;
      return Sessions(now) && std::none_of(ids.begin(), ids.end(), [&](uint32_t id) {
               return std::find(now.begin(), now.end(), id) != now.end();
             });
    });
  }
  // A composite record through the live-data path: a worker stores it on its own connection.
  void SaveComposite(CDovrel& d, uint32_t sn)
  {
    VYK90::ChlDFList list;
    list.DevType = m_chl.DevType;
    list.UnitID = m_chl.UnitID;
    list.PhyChlID = m_chl.PhyChlID;
    list.MidDevID = m_chl.MidDevID;
    list.MidNuid = m_chl.MidNuid;
    list.UnitNuid = m_chl.UnitNuid;
    VYK90::ChlDFBuf r;
    std::memset(&r, 0, sizeof r);
    r.fixed.Kind = kKindPlatformCapacity;
    r.fixed.TestID = kLossTestId;
    r.fixed.DataSN = sn;
    r.fixed.Words[0] = 1700000000 + sn;
    r.block.length = 8;
    list.items.push_back(r);
    EXPECT_TRUE(d.SaveDF(list, 0, false));
  }
  bool CompositeStoredSoon(uint32_t sn)
  {
    return Soon([&] {
      CMainConnect conn;
      CRecordSet rs;
      return Open(conn, kLossSchema) &&
             conn.ExeQuery(SqlStatement("select count(*) from {} where test_datasn=?")
                               .Name(DovrelQuery::ChlTable(m_chl, DovrelSchema::kDataComprehensive))
                               .Value(sn),
                           rs) &&
             rs.FetchRow() && rs.GetUInt(0) > 0;
    });
  }
  bool Stored(uint32_t nuid)
  {
    CMainConnect conn;
    CRecordSet rs;
    return Open(conn, kLossSchema) &&
           conn.ExeQuery(SqlStatement("select srvc_nuid from vyk902_dbver"), rs) && rs.FetchRow() &&
           rs.GetUInt(0) == nuid;
  }
  // The finished test's data length, as the program's refresh asks for it.
  bool Read(CDovrel& d)
  {
    uint64_t length = kLossRecordLength;
    return d.GetDataLen_DF(m_chl, kLossTestId, length) &&
           length == uint64_t{kLossDataSn} * kLossRecordLength;
  }

protected:
  static testsupport::SuiteDbServer s_suite;
  static testsupport::PrivateDbServer* s_server;
  VYK90::ChlTestIdS m_chl;
  testsupport::TempDir m_dir{"session_loss"};
};

testsupport::SuiteDbServer SessionLossTest::s_suite;
testsupport::PrivateDbServer* SessionLossTest::s_server = nullptr;

TEST_F(SessionLossTest, TheNextReaderAndWriterAfterALostSessionAnswer)
{
  struct Case {
    const char* name;
    const char* globalBefore;  // a global setting while the object connects
    void (*lose)(SessionLossTest& t, CDovrel& d);
  } cases[] = {
      {"every session killed", nullptr,
       [](SessionLossTest& t, CDovrel&) { t.KillEverySession(); }},
      {"restarted server", nullptr,
       [](SessionLossTest& t, CDovrel& d) {
         s_server->Stop();
         // While the server is down the reader fails and the connection test says so.
         EXPECT_FALSE(t.Read(d));
         EXPECT_FALSE(d.IsDBConnected());
         ASSERT_TRUE(s_server->Start()) << s_server->Error();
       }},
      {"server killed and started again", nullptr,
       [](SessionLossTest&, CDovrel&) {
         s_server->Kill();
         ASSERT_TRUE(s_server->Start()) << s_server->Error();
       }},
      {"idle past wait_timeout", "SET GLOBAL wait_timeout=2",
       [](SessionLossTest& t, CDovrel&) {
         // The object's sessions, all opened under the short idle time, end after two idle
         // seconds; the server's own time, however long the machine takes.
         std::vector<uint32_t> ids;
         ASSERT_TRUE(t.Sessions(ids));
         EXPECT_FALSE(ids.empty());
         EXPECT_TRUE(t.Admin("SET GLOBAL wait_timeout=28800"));
         EXPECT_TRUE(t.SessionsEnded(ids));
       }},
  };
  uint32_t nuid = 100;
  for (uint32_t mode : {kServiceMode, kClientMode}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == kServiceMode ? ", service" : ", client"));
      if (c.globalBefore) {
        ASSERT_TRUE(Admin(c.globalBefore));
      }
      std::unique_ptr<CDovrel> d = Object(mode);
      ASSERT_TRUE(Read(*d));
      ASSERT_TRUE(Write(*d, ++nuid));
      if (mode == kServiceMode) {
        SaveComposite(*d, nuid);
        EXPECT_TRUE(CompositeStoredSoon(nuid));
      }
      const unsigned long before = d->GetDBConnect()->ThreadId();
      c.lose(*this, *d);
      if (mode == kServiceMode) {
        // The host's timer finds the lost session of the idle service and opens a new one.
        d->OnTimer();
        EXPECT_TRUE(d->GetDBConnect()->IsConnected());
      }
      // The first write after the loss is stored: nothing was sent on the lost session.
      EXPECT_TRUE(Write(*d, ++nuid));
      EXPECT_TRUE(Stored(nuid));
      EXPECT_TRUE(Read(*d));
      EXPECT_TRUE(d->IsDBConnected());
      EXPECT_NE(d->GetDBConnect()->ThreadId(), before);
      if (mode == kServiceMode) {
        // The worker's own session was lost too; it opens a new one for the record.
        SaveComposite(*d, nuid);
        EXPECT_TRUE(CompositeStoredSoon(nuid));
      }
      EXPECT_TRUE(d->UnInit());
    }
  }
}

// A server that stops answering (its process stopped) without closing the sessions: the reads of
// the program's refresh and the connection test end after the session's read time-out (here 3 s)
// and say why, the lost session is not read again on a fresh one; once the server goes on, the
// same object answers again.
TEST_F(SessionLossTest, AStoppedServerEndsTheRefreshReadsWithTheTimeOut)
{
  dbtest::ShortTimeouts timeouts(3);
  std::unique_ptr<CDovrel> d = Object(kClientMode);
  ASSERT_TRUE(Read(*d));
  {
    struct Paused {
      Paused() { s_server->Pause(); }
      ~Paused() { s_server->Resume(); }
    } paused;
    EXPECT_FALSE(Read(*d));
    const DBFailure why = d->GetDBConnect()->LastFailure();
    EXPECT_EQ(why.code, unsigned{CR_SERVER_LOST}) << why.text;
    EXPECT_NE(why.text.find("the server sent nothing for 3 s (read time-out)"), std::string::npos)
        << why.text;
    EXPECT_FALSE(d->IsDBConnected());
  }
  EXPECT_TRUE(Read(*d));
  EXPECT_TRUE(d->IsDBConnected());
  EXPECT_TRUE(d->UnInit());
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() + "log")) {
    std::ifstream in(e.path(), std::ios::binary);
    log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(log.find("[2013] the server sent nothing for 3 s (read time-out)"), std::string::npos)
      << log;
}

// While a private server is down (between a stop and the next start, and before its first start
// listens) its port is no one else's: a socket bound there meanwhile, as a client's connection
// elsewhere may take it for its own end or another test's listener may pick it, would keep the
// server from listening again. The server then starts on it as before.
TEST(PrivateDbServerPort, NoOtherSocketTakesThePortWhileTheServerIsDown)
{
  if (!dbtest::ServerSettings::FromEnv().Present() || !testsupport::PrivateDbServer::ToolsPresent())
    GTEST_SKIP() << "no test database or no MariaDB server programs";
  testsupport::PrivateDbServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  server.Stop();
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(other, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<uint16_t>(server.Port()));
  const int bound = ::bind(other, reinterpret_cast<sockaddr*>(&at), sizeof at);
  const int why = errno;
  ::close(other);
  EXPECT_TRUE(bound != 0 && why == EADDRINUSE) << "another socket took port " << server.Port();
  EXPECT_TRUE(server.Start()) << server.Error();
}

}  // namespace
