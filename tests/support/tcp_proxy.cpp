/*
 * Relays bytes between accepted clients and a target, and lets a test disturb that relay on
 * purpose. Start opens the listening socket and the accepting thread, which connects to the target
 * for a client and starts a pump thread for the pair. The switches are atomics that these threads
 * read between polls, while m_mutex guards the list of links and their descriptors. A finished
 * link stays listed until a later accepted connection or the destructor joins its thread.
 */
#include "tests/support/tcp_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

namespace {

constexpr int kPollMs = 200;
constexpr int kQuietPollMs = 20;  // how soon a pump sees that the proxy fell silent
constexpr size_t kChunk = 64 * 1024;

// Writes all bytes; false when the peer is gone.
bool SendAll(int fd, const char* data, size_t size)
{
  while (size > 0) {
    // send may take only part of the chunk, hence the loop. MSG_NOSIGNAL makes a gone peer an
    // error instead of a SIGPIPE, which by default would end the test process.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TcpProxy::TcpProxy(std::string targetHost, uint16_t targetPort)
    : m_host(std::move(targetHost)), m_targetPort(targetPort)
{
}

// The order matters: once the acceptor is joined no new link can appear, and CutAll then ends the
// pumps' waits. The links are moved out so that the joins run without m_mutex, which a pump needs
// to finish; splice keeps the nodes in place, so the pumps' Link pointers stay valid.
TcpProxy::~TcpProxy()
{
  m_stop = true;
  if (m_wake[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(m_wake[1], &byte, 1);
  }
  if (m_acceptor.joinable())
    m_acceptor.join();
  CutAll();
  std::list<Link> links;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    links.splice(links.end(), m_links);
  }
  for (Link& link : links)
    if (link.pump.joinable())
      link.pump.join();
  for (int fd : m_held)
    close(fd);
  for (int fd : {m_listen, m_wake[0], m_wake[1]})
    if (fd >= 0)
      close(fd);
}

bool TcpProxy::Start()
{
  if (pipe(m_wake) != 0)
    return false;
  m_listen = socket(AF_INET, SOCK_STREAM, 0);
  if (m_listen < 0)
    return false;
  const int on = 1;
  setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back for Port().
  addr.sin_port = 0;
  if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listen, 64) != 0)
    return false;
  socklen_t len = sizeof addr;
  if (getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return false;
  m_port = ntohs(addr.sin_port);
  m_acceptor = std::thread([this] { AcceptLoop(); });
  return true;
}

// Tries the resolved addresses in turn until one connects; on -1 AcceptLoop closes the client, as
// if refusing.
int TcpProxy::ConnectTarget() const
{
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(m_targetPort);
  if (getaddrinfo(m_host.c_str(), port.c_str(), &hints, &found) != 0)
    return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

void TcpProxy::AcceptLoop()
{
  while (!m_stop) {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(fds, 2, kPollMs) <= 0)
      continue;
    if (fds[1].revents)
      break;
    const int client = accept(m_listen, nullptr, nullptr);
    if (client < 0)
      continue;
    ReapFinished();
    if (m_silent) {
      m_held.push_back(client);
      continue;
    }
    // After RefuseAfter(2) the third connection is refused, as m_forwarded is then 2. Only links
    // that reached the target count.
    const bool refuse = m_refusing || m_forwarded.load() >= m_refuseFrom.load();
    const int server = refuse ? -1 : ConnectTarget();
    if (server < 0) {
      close(client);
      continue;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    Link& link = m_links.emplace_back();
    link.client = client;
    link.server = server;
    link.pump = std::thread([this, &link] { Pump(&link); });
    ++m_forwarded;
  }
}

void TcpProxy::Pump(Link* link)
{
  char buffer[kChunk];
  bool open = true;
  while (open && !m_stop) {
    if (m_silent) {  // no byte moves, and a peer's close is not passed on either
      link->quietSince = m_silence.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(kQuietPollMs));
      continue;
    }
    pollfd fds[2] = {{link->client, POLLIN, 0}, {link->server, POLLIN, 0}};
    const int ready = poll(fds, 2, kQuietPollMs);
    if (ready < 0)
      break;
    if (m_silent)  // fell silent while it waited: what arrived waits too
      continue;
    for (int side = 0; side < 2 && open; ++side) {
      if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      // The end of either side's stream, or an error, ends the link in both directions.
      const ssize_t n = recv(fds[side].fd, buffer, sizeof buffer, 0);
      open = n > 0 && SendAll(fds[1 - side].fd, buffer, static_cast<size_t>(n));
    }
  }
  // Closing and setting -1 under the lock keeps CutAll from shutting down a descriptor number that
  // the system has since given to something else.
  std::lock_guard<std::mutex> guard(m_mutex);
  shutdown(link->client, SHUT_RDWR);
  shutdown(link->server, SHUT_RDWR);
  close(link->client);
  close(link->server);
  link->client = link->server = -1;
  link->done = true;
}

void TcpProxy::SetSilent(bool silent)
{
  if (!silent) {
    m_silent = false;
    return;
  }
  // The number tells this silence from earlier ones: in the second, a pump whose quietSince is
  // still 1 may be moving bytes and is waited for until it stores 2. Counting up before m_silent
  // is set means that a pump seeing the flag also sees the new number.
  const uint64_t silence = ++m_silence;
  m_silent = true;
  for (;;) {
    bool quiet = true;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      for (const Link& link : m_links)
        quiet = quiet && (link.done || link.quietSince.load() == silence);
    }
    if (quiet)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TcpProxy::CutAll()
{
  std::lock_guard<std::mutex> guard(m_mutex);
  for (Link& link : m_links) {
    // Only shutdown here: it wakes the pump, which does the closing itself.
    if (link.client >= 0)
      shutdown(link.client, SHUT_RDWR);
    if (link.server >= 0)
      shutdown(link.server, SHUT_RDWR);
  }
}

void TcpProxy::ReapFinished()
{
  std::list<Link> finished;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto it = m_links.begin(); it != m_links.end();) {
      auto next = std::next(it);
      if (it->done)
        finished.splice(finished.end(), m_links, it);
      it = next;
    }
  }
  for (Link& link : finished)
    link.pump.join();
}

}  // namespace testsupport
