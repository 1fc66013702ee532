#include "tests/support/private_db_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* kInstallTool = "mariadb-install-db";
constexpr const char* kServerTool = "mariadbd";
constexpr int kGreetingWaitMs = 60000;
constexpr int kStopWaitMs = 30000;
constexpr int kServerPollMs = 100;
constexpr uint8_t kProtocolVersion = 10;  // the first byte of the server's greeting

bool OnPath(const std::string& tool)
{
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t at = 0; at <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + tool;
    if (::access(candidate.c_str(), X_OK) == 0)
      return true;
    at = end + 1;
  }
  // Debian puts mariadbd into /usr/sbin, which a plain user's PATH may lack.
  return ::access(("/usr/sbin/" + tool).c_str(), X_OK) == 0;
}

std::string ToolPath(const std::string& tool)
{
  const std::string sbin = "/usr/sbin/" + tool;
  return ::access(sbin.c_str(), X_OK) == 0 ? sbin : tool;
}

// As root the server runs as root; as anyone else it runs as that user (mariadbd takes --user only
// from root, and mariadb-install-db would try to give its folder to that user).
std::vector<std::string> RunAs()
{
  return ::geteuid() == 0 ? std::vector<std::string>{"--user=root"} : std::vector<std::string>{};
}

std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail)
{
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Starts argv[0] (looked up on the PATH) with its output appended to `log`; 0 on failure.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log)
{
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// A free port of the loopback address, kept by `hold`: a socket bound to it with SO_REUSEADDR
// that never listens. mariadbd binds its port with SO_REUSEADDR too and listens beside it, while
// no other socket gets the port (neither a connection's own end nor a listener on a port the
// system picks) and a connection to it is refused, as by any stopped server. 0 on failure.
uint32_t HeldFreePort(int& hold)
{
  hold = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool ok = hold >= 0 &&
                  ::setsockopt(hold, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                  ::bind(hold, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::getsockname(hold, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (!ok && hold >= 0) {
    ::close(hold);
    hold = -1;
  }
  return ok ? ntohs(address.sin_port) : 0;
}

// True when a server on the port sends the first bytes of its greeting.
bool Greets(uint32_t port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  uint8_t head[5] = {};
  size_t got = 0;
  while (ok && got < sizeof head) {
    pollfd p{fd, POLLIN, 0};
    ok = ::poll(&p, 1, kServerPollMs * 10) == 1;
    const ssize_t n = ok ? ::read(fd, head + got, sizeof head - got) : -1;
    ok = n > 0;
    got += ok ? static_cast<size_t>(n) : 0;
  }
  ::close(fd);
  return ok && head[4] == kProtocolVersion;
}

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

PrivateDbServer::~PrivateDbServer()
{
  Stop();
  if (m_portHold >= 0)
    ::close(m_portHold);
  if (!m_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
}

bool PrivateDbServer::ToolsPresent()
{
  return OnPath(kInstallTool) && OnPath(kServerTool);
}

bool PrivateDbServer::MakeDataFolder()
{
  char pattern[] = "/tmp/ketrin_pdb.XXXXXX";
  if (!::mkdtemp(pattern)) {
    m_error = "no temporary folder";
    return false;
  }
  m_dir = pattern;
  // The server's temporary tables live in a folder of its own, not in /tmp, where the servers of
  // tests running side by side (and whatever else cleans /tmp) would meet them.
  if (::mkdir((m_dir + "/tmp").c_str(), 0700) != 0) {
    m_error = "cannot make " + m_dir + "/tmp: " + std::strerror(errno);
    return false;
  }
  const pid_t pid =
      Spawn(Joined({ToolPath(kInstallTool), "--no-defaults", "--datadir=" + m_dir + "/data",
                    "--auth-root-authentication-method=socket", "--skip-test-db", "--force",
                    "--tmpdir=" + m_dir + "/tmp"},
                   RunAs()),
            m_dir + "/install.log");
  int status = 0;
  if (pid == 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    m_error = "mariadb-install-db failed: " + ReadAll(m_dir + "/install.log");
    return false;
  }
  std::ofstream(m_dir + "/init.sql")
      << "CREATE USER IF NOT EXISTS '" << m_user << "'@'127.0.0.1' IDENTIFIED BY '" << m_password
      << "';\nGRANT ALL PRIVILEGES ON *.* TO '" << m_user << "'@'127.0.0.1';\n";
  // The port is held from here to the object's end: between a stop and the next start, and
  // before the first start listens, a free port could be taken by any other socket meanwhile.
  m_port = HeldFreePort(m_portHold);
  if (m_port == 0) {
    m_error = "no free port";
    return false;
  }
  return true;
}

bool PrivateDbServer::Start()
{
  if (m_pid > 0)
    return true;
  if (m_dir.empty() && !MakeDataFolder())
    return false;
  m_pid = Spawn(Joined({ToolPath(kServerTool), "--no-defaults", "--datadir=" + m_dir + "/data",
                        "--bind-address=127.0.0.1", "--port=" + std::to_string(m_port),
                        "--socket=" + m_dir + "/sock", "--pid-file=" + m_dir + "/pid",
                        "--skip-log-bin", "--character-set-server=utf8mb4",
                        "--innodb-buffer-pool-size=16M", "--tmpdir=" + m_dir + "/tmp",
                        "--init-file=" + m_dir + "/init.sql"},
                       RunAs()),
                m_dir + "/server.log");
  if (m_pid == 0) {
    m_error = "mariadbd could not be started";
    return false;
  }
  return WaitForGreeting();
}

bool PrivateDbServer::WaitForGreeting()
{
  for (int waited = 0; waited < kGreetingWaitMs; waited += kServerPollMs) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = 0;
      m_error = "mariadbd ended: " + ReadAll(m_dir + "/server.log");
      return false;
    }
    if (Greets(m_port))
      return true;
    ::usleep(kServerPollMs * 1000);
  }
  m_error = "mariadbd did not answer: " + ReadAll(m_dir + "/server.log");
  Stop();
  return false;
}

void PrivateDbServer::Stop()
{
  if (m_pid <= 0)
    return;
  Resume();  // a stopped process takes no SIGTERM
  ::kill(m_pid, SIGTERM);
  int status = 0;
  for (int waited = 0; ::waitpid(m_pid, &status, WNOHANG) != m_pid; waited += kServerPollMs) {
    if (waited >= kStopWaitMs) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
      break;
    }
    ::usleep(kServerPollMs * 1000);
  }
  m_pid = 0;
}

void PrivateDbServer::Pause()
{
  if (m_pid <= 0)
    return;
  ::kill(m_pid, SIGSTOP);
  // The signal stops the server's threads one by one: it answers nothing once all have stopped.
  int status = 0;
  while (::waitpid(m_pid, &status, WUNTRACED) < 0 && errno == EINTR) {}
}

void PrivateDbServer::Resume()
{
  if (m_pid > 0)
    ::kill(m_pid, SIGCONT);
}

void PrivateDbServer::Kill()
{
  if (m_pid <= 0)
    return;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = 0;
}

}  // namespace testsupport
