// Fixtures of the refresh tests: the channel list file "ChlNameBuf.Tmp", a schema of the test
// database seeded with the channel of the library's reader tests (device type 0x81, middle
// machine 0x01020304 with device id 9, unit 0x0a0b0c0d id 1, physical channel 3, test 7 whose
// running-test serial number is 5000; seeded by tests/tools/refresh_seed), test-data files of that
// channel, the refresh settings of the test database and small file helpers. Used by unit tests
// only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "program/refresh/data_refresh.h"
#include "tests/support/qdr_file_writer.h"

namespace testrefresh {

inline constexpr uint64_t kShortRecords = 20;
inline constexpr uint64_t kLongRecords = 40;
inline constexpr uint32_t kRecordLength = 36;  // the fixed part only
inline constexpr uint64_t kBgnTime = 1700000000000000ull;

// The bytes of a channel list: the count as written, the entries (packed identity and one byte),
// the folder text with its zero byte.
inline std::vector<uint8_t> ChlListBytes(uint32_t count, const std::vector<VYK90::ChlIdentity>& ids,
                                         const std::string& folder)
{
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &count, 4);
  for (const VYK90::ChlIdentity& id : ids) {
    uint8_t entry[refresh::kChlListEntryBytes] = {};
    id.ToPacked(entry);
    bytes.insert(bytes.end(), entry, entry + sizeof entry);
  }
  bytes.insert(bytes.end(), folder.begin(), folder.end());
  bytes.push_back(0);
  return bytes;
}

inline void WriteChlList(const std::string& path, const std::vector<VYK90::ChlIdentity>& ids,
                         const std::string& folder)
{
  const std::vector<uint8_t> bytes =
      ChlListBytes(static_cast<uint32_t>(ids.size()), ids, folder);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline VYK90::TestInfo ChannelTest(const std::string& server, uint8_t chl)
{
  VYK90::TestInfo test = testsupport::MakeTestInfo(7);
  test.mid_type = 0x81;
  test.mid_dev_id = 9;
  test.mid_nuid = 0x01020304;
  test.unit_nuid = 0x0a0b0c0d;
  test.unit_id = 1;
  test.chl_phyid = chl;
  test.chl_idrow = 2;
  test.chl_idcol = 4;
  test.bgn_time = kBgnTime;
  test.end_time = kBgnTime + 1000000;
  testsupport::SetField(test.server_addr, server);
  return test;
}

// Channel `chl` of the seeded unit (row 2, column 4), as the channel list names it.
inline VYK90::ChlIdentity SeededUnitChannel(uint8_t chl)
{
  return refresh::ChlRecordFromTest(ChannelTest(std::string(), chl), 0).id;
}

// A file of format code 130 and software version 12 with `records` records of one charge step.
inline bool WriteChannelFile(const std::string& path, uint64_t records, const std::string& server,
                             uint8_t chl = 3)
{
  testsupport::Qdr9022FileDesc desc;
  desc.head.HeadScale = 1000;
  desc.head.DevEntryCount = 1;
  desc.head.DevEntryCount2 = 1;
  desc.recordCount = records;
  desc.makeRecord = [](uint64_t index, uint8_t* record) {
    testsupport::Qdr9022Fixed fixed;
    fixed.seq = static_cast<uint32_t>(index + 1);
    fixed.timeSec = static_cast<uint32_t>(index);
    fixed.current = 1.0f;
    fixed.voltage = 3.0f + 0.01f * static_cast<float>(index);
    fixed.capacity = static_cast<float>(index);
    testsupport::PutQdr9022Fixed(record, fixed);
  };
  desc.tests = {ChannelTest(server, chl)};
  return testsupport::WriteQdr9022File(path, desc);
}

inline refresh::RefreshSource SourceOf(const std::string& path, uint64_t records,
                                       const std::string& server, uint8_t chl = 3)
{
  refresh::RefreshSource source;
  source.path = platform::FsPathToWide(path);
  source.folder = refresh::FolderOf(platform::FsPathToWide(path));
  source.openedRegionLength = records * kRecordLength;
  source.recordLength = kRecordLength;
  source.test = ChannelTest(server, chl);
  source.hasStepInfo = true;
  return source;
}

// The test database of the test command, from the environment.
struct Server {
  std::string host, user, password;
  uint32_t port = 0;
  Server()
  {
    auto env = [](const char* name) {
      const char* v = std::getenv(name);
      return std::string(v ? v : "");
    };
    host = env("KETRIN_TEST_DB_HOST");
    user = env("KETRIN_TEST_DB_USER");
    password = env("KETRIN_TEST_DB_PASSWORD");
    port = static_cast<uint32_t>(std::atoi(env("KETRIN_TEST_DB_PORT").c_str()));
  }
  Server(std::string h, std::string u, std::string p, uint32_t n)
      : host(std::move(h)), user(std::move(u)), password(std::move(p)), port(n)
  {
  }
  bool Present() const { return !host.empty() && port != 0; }
};

// A seeded schema, dropped with the object.
class SeededDb {
public:
  enum class State { Seeded, NoDatabase, Failed };
  // On the test database of the test command, or on `on`.
  SeededDb() : SeededDb(Server()) {}
  explicit SeededDb(const Server& on) : server(on)
  {
    if (!server.Present()) {
      state = State::NoDatabase;
      return;
    }
    // The seeding tool reads the server from its environment (fixed texts of the test).
    const std::string command = "KETRIN_TEST_DB_HOST=" + server.host +
                                " KETRIN_TEST_DB_PORT=" + std::to_string(server.port) +
                                " KETRIN_TEST_DB_USER=" + server.user +
                                " KETRIN_TEST_DB_PASSWORD=" + server.password + " " +
                                KETRIN_REFRESH_SEED;
    FILE* out = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[256];
    while (out && std::fgets(buffer, sizeof buffer, out))
      text += buffer;
    const int rc = out ? ::pclose(out) : -1;
    std::istringstream lines(text);
    std::getline(lines, schema);
    std::getline(lines, testTable);
    std::getline(lines, memTable);
    state = rc == 0 && !memTable.empty() ? State::Seeded : State::Failed;
  }
  ~SeededDb()
  {
    if (!schema.empty())
      Run("DROP DATABASE IF EXISTS `" + schema + "`");
  }
  SeededDb(const SeededDb&) = delete;
  SeededDb& operator=(const SeededDb&) = delete;

  // Runs a statement of the test on the schema (fixed text of the test only).
  bool Run(const std::string& sql) const
  {
    MYSQL* h = ::mysql_init(nullptr);
    const bool ok = ::mysql_real_connect(h, server.host.c_str(), server.user.c_str(),
                                         server.password.c_str(), schema.c_str(), server.port,
                                         nullptr, 0) != nullptr &&
                    ::mysql_query(h, sql.c_str()) == 0;
    ::mysql_close(h);
    return ok;
  }
  // The first field of the first row of a query of the test on the schema; empty when none.
  std::string Value(const std::string& sql) const
  {
    MYSQL* h = ::mysql_init(nullptr);
    std::string value;
    if (::mysql_real_connect(h, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                             schema.c_str(), server.port, nullptr, 0) != nullptr &&
        ::mysql_query(h, sql.c_str()) == 0) {
      if (MYSQL_RES* rs = ::mysql_store_result(h)) {
        MYSQL_ROW row = ::mysql_fetch_row(rs);
        if (row && row[0])
          value = row[0];
        ::mysql_free_result(rs);
      }
    }
    ::mysql_close(h);
    return value;
  }
  // The running test's serial number (its data length is the serial x the record length).
  bool SetRunningSerial(uint64_t sn) const
  {
    return Run("update `" + memTable + "` set test_datasn=" + std::to_string(sn));
  }
  // The finished test's serial number, which counts when the running test has no row.
  bool SetFinishedSerial(uint64_t sn) const
  {
    return Run("update `" + testTable + "` set test_datasn=" + std::to_string(sn) +
               " where data_type=0");
  }

  Server server;
  State state = State::Failed;
  std::string schema, testTable, memTable;
};

inline refresh::RefreshSettings Settings(const Server& server, const std::string& schema,
                                         const std::string& dir)
{
  refresh::RefreshSettings s;
  s.user = server.user;
  s.password = server.password;
  s.schema = schema;
  s.port = server.port;
  s.downloader = KETRIN_STUB_DOWNLOADER;
  s.taskDir = dir;
  return s;
}

inline std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// How long a test waits for the stub downloader's files or for their end: the bound only limits
// how long a failing test hangs.
inline constexpr std::chrono::seconds kFileWait{60};

// Waits for the file to exist (the stub downloader puts every file in place whole).
inline bool WaitForFile(const std::string& path)
{
  const auto until = std::chrono::steady_clock::now() + kFileWait;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Waits for the file to be gone.
inline bool WaitForNoFile(const std::string& path)
{
  const auto until = std::chrono::steady_clock::now() + kFileWait;
  while (std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The task file as the stub downloader was given it (its copy beside the task file, which the
// program removes once the downloader has ended); empty when the stub left none.
inline std::string SeenTask(const std::string& taskPath)
{
  const std::string seen = taskPath + ".seen";
  return WaitForFile(seen) ? ReadText(seen) : std::string();
}

// A port of the loopback address that nothing listens on.
inline uint32_t ClosedPort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Rewrites the upper-computer software version of a file's head (u16 at 16).
inline void SetSoftwareVersion(const std::string& path, uint16_t version)
{
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(16);
  file.write(reinterpret_cast<const char*>(&version), 2);
}

}  // namespace testrefresh
