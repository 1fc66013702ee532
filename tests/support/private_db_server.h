// A MariaDB server of a test's own, for tests that stop or restart the server under a client (the
// shared server of the test command serves other tests at the same time and must stay up). It
// makes a data folder with mariadb-install-db in a temporary folder, runs mariadbd on a free port
// of 127.0.0.1 (held for the object's life) with the options of scripts/test_db.sh (utf8mb4 server
// default) and a test login, and removes everything when it is destroyed.
//
// Processes are started from argument vectors (no shell); the server's output goes to a file in
// its folder. One thread owns an object; the server lives from Start to Stop or destruction.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

class PrivateDbServer {
public:
  PrivateDbServer() = default;
  // Stops the server and removes its folder.
  ~PrivateDbServer();
  PrivateDbServer(const PrivateDbServer&) = delete;
  PrivateDbServer& operator=(const PrivateDbServer&) = delete;

  // True when mariadb-install-db and mariadbd are found on the PATH.
  static bool ToolsPresent();

  // The first call makes the data folder and picks the port; every call starts the server on
  // them and waits (up to 60 s) until it greets a client. False with Error() on failure.
  bool Start();
  // Stops the server (SIGTERM, then SIGKILL after 30 s) and waits for its end; the data stays.
  void Stop();
  // Ends the server at once (SIGKILL, as a crash would) and waits for its end; the data stays.
  void Kill();
  // Stops the server's process (SIGSTOP) without closing anything, as a hung server host: its
  // system still takes connections and bytes, and nothing answers (Pause returns once every thread
  // of it has stopped); Resume (SIGCONT) goes on.
  void Pause();
  void Resume();
  bool Running() const { return m_pid > 0; }

  const std::string& Host() const { return m_host; }
  uint32_t Port() const { return m_port; }
  const std::string& User() const { return m_user; }
  const std::string& Password() const { return m_password; }
  const std::string& Error() const { return m_error; }

private:
  bool MakeDataFolder();
  bool WaitForGreeting();

  std::string m_dir;
  std::string m_host = "127.0.0.1";
  std::string m_user = "ketrin_private";
  std::string m_password = "ketrin-private-pw";
  uint32_t m_port = 0;
  int m_portHold = -1;  // keeps m_port the server's while it is down
  pid_t m_pid = 0;
  std::string m_error;
};

// The private server of a test suite: SetUpTestSuite calls Begin (which starts nothing when the
// server is not wanted, e.g. without a test database, or its programs are missing) and
// TearDownTestSuite calls End. Server() is null when nothing was started.
class SuiteDbServer {
public:
  void Begin(bool wanted)
  {
    if (!wanted || !PrivateDbServer::ToolsPresent())
      return;
    m_server = std::make_unique<PrivateDbServer>();
    m_started = m_server->Start();
  }
  void End() { m_server.reset(); }
  PrivateDbServer* Server() const { return m_server.get(); }
  // Whether the first start succeeded (Server()->Error() says why not).
  bool Started() const { return m_started; }

private:
  std::unique_ptr<PrivateDbServer> m_server;
  bool m_started = false;
};

}  // namespace testsupport
