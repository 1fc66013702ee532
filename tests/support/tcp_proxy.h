// A loopback TCP proxy for tests of connection loss: it listens on 127.0.0.1 at a free port and
// forwards every connection it accepts to a target (the test database server). A test can cut
// every forwarded connection at once, and refuse new ones (they are accepted and closed at once,
// so a client fails fast instead of waiting for a time-out) until it restores them. It can also
// fall silent, as a server does that stops answering without closing its connections (a stopped
// process, a hung host): nothing is passed on in either direction and new connections are
// accepted and held without a word, until it speaks again.
//
// Threads: one thread accepts, one thread per connection pumps both directions. Every member may
// be called from any thread; the destructor cuts everything and joins the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class TcpProxy {
public:
  TcpProxy(std::string targetHost, uint16_t targetPort);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  // Starts listening; false when no port could be bound.
  bool Start();
  uint16_t Port() const { return m_port; }

  // Closes every forwarded connection (both sides).
  void CutAll();
  // While set, new connections are closed as soon as they are accepted. Clearing it also ends
  // RefuseAfter.
  void SetRefusing(bool refusing)
  {
    m_refusing = refusing;
    if (!refusing)
      m_refuseFrom = UINT64_MAX;
  }
  // Forwards connections until `count` have been forwarded in all, then refuses new ones.
  void RefuseAfter(uint64_t count) { m_refuseFrom = count; }
  // While set, no byte is passed on in either direction (each side's bytes wait in its socket)
  // and new connections are accepted and held open, unanswered; clearing it passes on what
  // waited. Connections held while silent stay unanswered until the proxy ends. Falling silent
  // returns once no forwarded connection moves a byte any more (a chunk on its way is passed on
  // first), so what either side sends from then on waits.
  void SetSilent(bool silent);
  // Connections accepted and forwarded so far.
  uint64_t ForwardedCount() const { return m_forwarded.load(); }

private:
  struct Link {
    int client = -1;
    int server = -1;
    std::thread pump;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> quietSince{0};  // the silence its pump last stopped for
  };

  void AcceptLoop();
  void Pump(Link* link);
  int ConnectTarget() const;
  void ReapFinished();

  std::string m_host;
  uint16_t m_targetPort;
  uint16_t m_port = 0;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_refusing{false};
  std::atomic<bool> m_silent{false};
  std::atomic<uint64_t> m_silence{0};  // counts the times the proxy fell silent
  std::atomic<uint64_t> m_refuseFrom{UINT64_MAX};
  std::atomic<uint64_t> m_forwarded{0};
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::list<Link> m_links;
  std::list<int> m_held;  // connections accepted while silent (the acceptor's only)
};

}  // namespace testsupport
