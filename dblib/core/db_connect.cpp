#include "dblib/core/db_connect.h"

#include <arpa/inet.h>
#include <errmsg.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

#include "dblib/support/log_keys.h"
#include "dblib/support/login_packets.h"
#include "dblib/support/server_error_text.h"
#include "logging/log_file.h"

namespace {

constexpr int kCodeNullConnRs = 0x1000012;
constexpr int kCodeNullWorkerConn = 0x1000011;
constexpr int kCodeReconnectFailed = 0x1000018;
constexpr int kCodeCommitNoConnection = 0x100000c;
// MariaDB's answer to a statement on a session that KILL CONNECTION ended.
constexpr unsigned kErConnectionKilled = 1927;
constexpr const char* kNotConnected = "not connected";
constexpr const char* kServerClosedIdle = "the server closed the session while it was idle";
// The statements that only read, which may run again on a fresh session.
constexpr std::string_view kReadingVerbs[] = {"select", "show"};
constexpr size_t kLongDataChunk = 1 << 20;
// Bytes of a packet that arrived that the login watch looks at (a greeting or a switch request
// is far shorter).
constexpr size_t kLoginPeekBytes = 1024;
// Every session is strict: a value that does not fit its column fails the statement instead of
// being cut or changed silently by the server.
constexpr const char* kSetSqlMode =
    "SET SESSION sql_mode='STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION'";

// The authentication method the server named last while this thread's connection logs in (its
// greeting, then any switch request). Set by OpenLocked around the client library's connect, which
// runs on the calling thread; null at every other time.
struct LoginWatch {
  std::string method;
  bool greetingSeen = false;
  const std::atomic<bool>* stop = nullptr;  // the connection's StopConnecting
};
thread_local LoginWatch* loginWatch = nullptr;

// The stop flag of the connection whose call runs on this thread (set by WatchCall for the span
// of the call), so that a wait for its server ends soon after StopConnecting.
thread_local const std::atomic<bool>* callStop = nullptr;

// How this thread's last wait for a server ended without an answer: its time-out passed (read or
// write), or the connection was told to stop. Set by WaitForSocket; taken by TakeWaitFailure.
struct WaitEnd {
  enum Kind { kNone, kTimedOut, kStopped } kind = kNone;
  bool read = true;
  int timeoutMs = 0;
};
thread_local WaitEnd lastWaitEnd;

// A statement marked MayRunLong that a connection runs on this thread now (set for the span of
// the client library's call that sends it and waits for its answer): the connection's login and
// the server's id of its session, for the look at the server when that wait times out.
struct LongWait {
  std::string host;
  std::string user;
  std::string password;
  uint32_t port = 0;
  unsigned connectTimeout = 0;
  unsigned long session = 0;
};
thread_local const LongWait* longWait = nullptr;

// Whether the server still runs a statement on the session of `wait`, asked over a session of
// its own (the process list shows a user its own sessions). False when that cannot be told within
// the connection's connect time-out (for the login and for the answer): a server that does not
// answer is not waited for.
bool ServerStillRuns(const LongWait& wait);

class WatchLong {
public:
  explicit WatchLong(const LongWait* wait) : m_before(longWait) { longWait = wait; }
  ~WatchLong() { longWait = m_before; }
  WatchLong(const WatchLong&) = delete;
  WatchLong& operator=(const WatchLong&) = delete;

private:
  const LongWait* m_before;
};

class WatchCall {
public:
  explicit WatchCall(const std::atomic<bool>& stop) : m_before(callStop)
  {
    callStop = &stop;
    lastWaitEnd = WaitEnd{};
  }
  ~WatchCall() { callStop = m_before; }
  WatchCall(const WatchCall&) = delete;
  WatchCall& operator=(const WatchCall&) = delete;

private:
  const std::atomic<bool>* m_before;
};

class WatchLogin {
public:
  explicit WatchLogin(LoginWatch& watch) : m_before(loginWatch) { loginWatch = &watch; }
  ~WatchLogin() { loginWatch = m_before; }
  WatchLogin(const WatchLogin&) = delete;
  WatchLogin& operator=(const WatchLogin&) = delete;

private:
  LoginWatch* m_before;
};

// Looks at the bytes waiting on the socket without taking them (the client library reads them
// next) and notes a method the packet there names.
void PeekLoginPacket(my_socket socket, LoginWatch& watch)
{
  char bytes[kLoginPeekBytes];
  const ssize_t n = recv(socket, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
  if (n <= 0)
    return;
  const VYK90::LoginMethod found =
      VYK90::LoginMethodOfPacket(std::string_view(bytes, static_cast<size_t>(n)));
  if (found.packet == VYK90::ELoginPacket::kOther)
    return;
  if (found.packet == VYK90::ELoginPacket::kGreeting)
    watch.greetingSeen = true;
  watch.method = found.method;
}

// The events that are ready on the socket (0 after the wait, -1 on failure). A wait with `stop`
// looks at it every kConnectStopSliceMs and ends as timed out once it is set.
int PollSocket(my_socket socket, short events, int timeoutMs, short& revents,
               const std::atomic<bool>* stop = nullptr)
{
  constexpr int kSlice = CMainConnect::kConnectStopSliceMs;
  pollfd p{socket, events, 0};
  int ready = 0;
  int left = timeoutMs;
  for (;;) {
    if (stop && stop->load()) {
      ready = 0;
      break;
    }
    const bool sliced = stop && (left < 0 || left > kSlice);
    const int wait = sliced ? kSlice : left;
    ready = poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready == 0 && sliced) {
      if (left > 0)
        left -= wait;
      continue;
    }
    break;
  }
  revents = ready > 0 ? p.revents : 0;
  return ready;
}

// Bytes have arrived, and the socket holds no error that a look would take from the library.
bool BytesWaiting(short revents)
{
  return (revents & POLLIN) && !(revents & POLLERR);
}

// The client library's wait for its socket (MARIADB_OPT_IO_WAIT): a plain poll, and while a login
// is watched, a look at each packet that arrives before the library reads it. The library waits
// only for bytes that have not arrived yet; the greeting, which the server sends as soon as the
// socket connects, is waited for at the connect's own wait so that it is seen too.
int WaitForSocket(my_socket socket, my_bool isRead, int timeoutMs)
{
  short revents = 0;
  LoginWatch* watch = loginWatch;
  const std::atomic<bool>* stop = watch ? watch->stop : callStop;
  int ready = PollSocket(socket, isRead ? POLLIN : POLLOUT, timeoutMs, revents, stop);
  // A statement that may run long is waited for once more, time-out by time-out, while the server
  // shows its session still running it; the time-out then counts from the look.
  while (ready == 0 && !watch && isRead && longWait && !(stop && stop->load()) &&
         ServerStillRuns(*longWait))
    ready = PollSocket(socket, POLLIN, timeoutMs, revents, stop);
  if (ready == 0 && !watch) {
    const bool stopped = stop && stop->load();
    lastWaitEnd = WaitEnd{stopped ? WaitEnd::kStopped : WaitEnd::kTimedOut, isRead != 0, timeoutMs};
    errno = ETIMEDOUT;
  }
  if (ready <= 0 || !watch)
    return ready;
  // A server that takes the connection and sends no greeting within the connect time-out fails
  // the connect now (the library would wait as long again for the greeting).
  if (!isRead && !watch->greetingSeen && !(revents & (POLLERR | POLLHUP)) &&
      PollSocket(socket, POLLIN, timeoutMs, revents, stop) == 0) {
    errno = ETIMEDOUT;
    return 0;
  }
  if (BytesWaiting(revents))
    PeekLoginPacket(socket, *watch);
  return ready;
}

// Whether `method` is one of kAllowedAuthPlugins.
bool AllowedMethod(const std::string& method)
{
  std::string_view list = kAllowedAuthPlugins;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (list.substr(0, comma) == method)
      return true;
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
  }
  return false;
}

// The method a refused login is named by: the one the server asked for last, when the failure is
// about it (refused by the client's list: a method not on it; not loadable: one on it). A method
// that does not fit the failure was not the last the server asked for (a packet the library read
// before the watch saw it): none is named then.
std::string RefusedMethod(unsigned code, const LoginWatch& watch)
{
  if (watch.method.empty())
    return "";
  if (code == CR_PLUGIN_NOT_ALLOWED && !AllowedMethod(watch.method))
    return watch.method;
  if (code == CR_AUTH_PLUGIN_CANNOT_LOAD && AllowedMethod(watch.method))
    return watch.method;
  return "";
}

int CallMysqlOptionsv(MYSQL* handle, enum mysql_option option, const void* value)
{
  return mysql_optionsv(handle, option, value);
}

std::atomic<ClientOptionSetter> clientOptionSetter{&CallMysqlOptionsv};
std::atomic<HostResolver> hostResolver{&getaddrinfo};

// Whether the client library takes `host` without a name lookup: empty or "localhost" (this
// machine, reached over TCP at the port) or a numeric address.
bool NeedsNoLookup(const std::string& host)
{
  unsigned char address[sizeof(in6_addr)];
  return host.empty() || strcasecmp(host.c_str(), "localhost") == 0 ||
         inet_pton(AF_INET, host.c_str(), address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// One name lookup on a thread of its own, which the caller waits for no longer than its connect
// time-out: a name server that does not answer keeps the lookup itself waiting for as long as the
// system's resolver tries (every server and search domain, several times), and nothing ends it.
// The thread holds the state with the caller, so that a lookup that ends after the caller gave up
// finds it still there.
struct HostLookup {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int result = 0;
  std::vector<std::string> addresses;  // numeric, in the resolver's order, each once
};

enum class LookupEnd { kFound, kFailed, kTimedOut, kStopped, kNoThread };

LookupEnd LookUpHost(const std::string& host, unsigned timeoutSeconds,
                     const std::atomic<bool>& stop, std::vector<std::string>& addresses,
                     int& result)
{
  auto lookup = std::make_shared<HostLookup>();
  const HostResolver resolve = hostResolver.load();
  try {
    std::thread([lookup, host, resolve] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_protocol = IPPROTO_TCP;
      addrinfo* found = nullptr;
      const int rc = resolve(host.c_str(), nullptr, &hints, &found);
      std::vector<std::string> numeric;
      for (const addrinfo* a = rc == 0 ? found : nullptr; a; a = a->ai_next) {
        char text[NI_MAXHOST] = {};
        const int shown =
            getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
        if (shown == 0 && std::find(numeric.begin(), numeric.end(), text) == numeric.end())
          numeric.emplace_back(text);
      }
      if (found)
        freeaddrinfo(found);
      std::lock_guard<std::mutex> guard(lookup->mutex);
      lookup->result = rc;
      lookup->addresses = std::move(numeric);
      lookup->done = true;
      lookup->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return LookupEnd::kNoThread;
  }
  // A time-out of 0 is none, as the client library takes it.
  const auto deadline =
      timeoutSeconds == 0 ? std::chrono::steady_clock::time_point::max()
                          : std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::unique_lock<std::mutex> lock(lookup->mutex);
  while (!lookup->done) {
    if (stop.load())
      return LookupEnd::kStopped;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return LookupEnd::kTimedOut;
    const auto slice =
        now + std::chrono::milliseconds(TDBConnect<TARVOX::CNoneMutex>::kConnectStopSliceMs);
    lookup->ended.wait_until(lock, std::min(deadline, slice));
  }
  result = lookup->result;
  if (result != 0 || lookup->addresses.empty())
    return LookupEnd::kFailed;
  addresses = lookup->addresses;
  return LookupEnd::kFound;
}

template <class T>
T ParseNumber(const char* text, T fallback)
{
  if (!text)
    return fallback;
  T v{};
  const char* end = text + std::strlen(text);
  auto res = std::from_chars(text, end, v);
  return res.ec == std::errc() ? v : fallback;
}

// The caller holds the connection's lock since the statement ran, so the failure read here is
// that statement's; it is returned (no error number for a statement that was never valid).
template <class Conn>
DBFailure LogFailure(const char* op, const char* format, Conn* conn, const SqlStatement& sql)
{
  // The server's text may quote the statement's values; they never reach the log.
  DBFailure failure;
  std::string error;
  if (sql.Valid()) {
    failure = conn->LastFailure();
    error = VYK90::ServerErrorText(failure.code, failure.text);
  } else {
    error = VYK90::CutQuotedValues(sql.Problem());
  }
  CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, format, op,
                                   sql.Template().c_str(), error.c_str());
  return failure;
}

}  // namespace

std::string TakeWaitFailure()
{
  const WaitEnd end = lastWaitEnd;
  lastWaitEnd = WaitEnd{};
  switch (end.kind) {
    case WaitEnd::kTimedOut:
      return std::string(end.read ? "the server sent nothing for "
                                  : "the server took nothing for ") +
             std::to_string(end.timeoutMs / 1000) +
             (end.read ? " s (read time-out): the session is closed"
                       : " s (write time-out): the session is closed");
    case WaitEnd::kStopped: return "the service stops: the wait for the server was given up";
    case WaitEnd::kNone: break;
  }
  return "";
}

// ---- CRecordSet ---------------------------------------------------------------------------

CRecordSet::~CRecordSet()
{
  Free();
}

void CRecordSet::Attach(MYSQL_RES* result)
{
  Free();
  m_result = result;
  m_rowCount = result ? static_cast<uint32_t>(mysql_num_rows(result)) : 0;
}

void CRecordSet::Free()
{
  if (m_result)
    mysql_free_result(m_result);
  m_result = nullptr;
  m_row = nullptr;
  m_lengths = nullptr;
  m_rowCount = 0;
}

MYSQL_ROW CRecordSet::FetchRow()
{
  if (!m_result)
    return nullptr;
  mysql_data_seek(m_result, 0);
  return NextRow();
}

MYSQL_ROW CRecordSet::NextRow()
{
  if (!m_result)
    return nullptr;
  m_row = mysql_fetch_row(m_result);
  m_lengths = m_row ? mysql_fetch_lengths(m_result) : nullptr;
  return m_row;
}

unsigned long* CRecordSet::GetFieldLengths()
{
  if (!m_result || !mysql_fetch_row(m_result))
    return nullptr;
  return mysql_fetch_lengths(m_result);
}

unsigned CRecordSet::FieldCount() const
{
  return m_result ? mysql_num_fields(m_result) : 0;
}

const char* CRecordSet::GetText(unsigned field) const
{
  if (!m_row || field >= FieldCount())
    return nullptr;
  return m_row[field];
}

unsigned long CRecordSet::GetLength(unsigned field) const
{
  if (!m_row || !m_lengths || field >= FieldCount())
    return 0;
  return m_lengths[field];
}

int32_t CRecordSet::GetInt(unsigned field) const
{
  return static_cast<int32_t>(static_cast<uint64_t>(GetUInt(field)));
}

uint64_t CRecordSet::GetUInt(unsigned field) const
{
  const char* text = GetText(field);
  if (!text)
    return 0;
  if (*text == '-')
    return static_cast<uint64_t>(ParseNumber<int64_t>(text, 0));
  return ParseNumber<uint64_t>(text, 0);
}

double CRecordSet::GetDouble(unsigned field) const
{
  return ParseNumber<double>(GetText(field), 0.0);
}

// ---- TDBConnect ---------------------------------------------------------------------------

template <class Lock>
TDBConnect<Lock>::~TDBConnect()
{
  CloseLocked();
}

template <class Lock>
bool TDBConnect<Lock>::Open(const std::string& host, const std::string& user,
                            const std::string& password, const std::string& database, uint32_t port)
{
  CAutoLock<Lock> guard(m_lock);
  WatchCall watching(m_stopConnecting);
  m_host = host;
  m_user = user;
  m_password = password;
  m_database = database;
  m_port = port;
  return OpenLocked();
}

template <class Lock>
bool TDBConnect<Lock>::Reopen()
{
  CAutoLock<Lock> guard(m_lock);
  WatchCall watching(m_stopConnecting);
  return OpenLocked();
}

template <class Lock>
void TDBConnect<Lock>::CopySettings(const TDBConnect& other)
{
  if (&other == this)
    return;
  CAutoLock<Lock> theirs(other.m_lock);
  CAutoLock<Lock> guard(m_lock);
  m_host = other.m_host;
  m_user = other.m_user;
  m_password = other.m_password;
  m_database = other.m_database;
  m_port = other.m_port;
  m_connectTimeout = other.m_connectTimeout;
  m_ioTimeout = other.m_ioTimeout;
}

template <class Lock>
bool TDBConnect<Lock>::OpenLocked()
{
  CloseLocked();
  if (m_stopConnecting) {
    NoteError(CR_CONNECTION_ERROR, "the service stops: no new connection");
    return false;
  }
  std::vector<std::string> targets;
  if (!TargetsLocked(targets))
    return false;
  // One statement per call: CLIENT_MULTI_STATEMENTS is not given. CLIENT_MULTI_RESULTS lets a
  // stored procedure answer; its results are drained. The addresses of a name are tried in
  // their order while none can be reached, as the client library tries them.
  LoginWatch watch;
  watch.stop = &m_stopConnecting;
  bool connected = false;
  for (const std::string& target : targets) {
    if (m_handle) {
      mysql_close(m_handle);
      m_handle = nullptr;
    }
    m_handle = mysql_init(nullptr);
    if (!m_handle) {
      NoteError(CR_OUT_OF_MEMORY, "mysql_init failed");
      return false;
    }
    if (!SetOptionsLocked()) {
      mysql_close(m_handle);
      m_handle = nullptr;
      return false;
    }
    watch = LoginWatch{};
    watch.stop = &m_stopConnecting;
    WatchLogin watching(watch);
    connected = mysql_real_connect(m_handle, target.c_str(), m_user.c_str(), m_password.c_str(),
                                   m_database.empty() ? nullptr : m_database.c_str(), m_port,
                                   nullptr, CLIENT_MULTI_RESULTS) != nullptr;
    if (connected || m_stopConnecting || !IsServerUnreached(mysql_errno(m_handle)))
      break;
  }
  if (!connected) {
    NoteErrorLocked();
    m_lastAuthMethod = RefusedMethod(m_lastErrno, watch);
    mysql_close(m_handle);
    m_handle = nullptr;
    return false;
  }
  if (mysql_set_character_set(m_handle, kCharacterSet) != 0 ||
      mysql_query(m_handle, kSetSqlMode) != 0) {
    NoteErrorLocked();
    mysql_close(m_handle);
    m_handle = nullptr;
    return false;
  }
  m_connected = true;
  NoteError(0, "");
  return true;
}

template <class Lock>
bool TDBConnect<Lock>::TargetsLocked(std::vector<std::string>& targets)
{
  if (NeedsNoLookup(m_host)) {
    targets = {m_host};
    return true;
  }
  int result = 0;
  switch (LookUpHost(m_host, m_connectTimeout, m_stopConnecting, targets, result)) {
    case LookupEnd::kFound: return true;
    case LookupEnd::kNoThread:  // the client library looks the name up itself
      targets = {m_host};
      return true;
    case LookupEnd::kFailed:
      NoteError(CR_UNKNOWN_HOST,
                "Unknown server host '" + m_host + "' (" + gai_strerror(result) + ")");
      return false;
    case LookupEnd::kTimedOut:
      NoteError(CR_UNKNOWN_HOST, "the name server gave no address for the server's host within " +
                                     std::to_string(m_connectTimeout) + " s (connect time-out)");
      return false;
    case LookupEnd::kStopped: break;
  }
  NoteError(CR_CONNECTION_ERROR, "the service stops: no new connection");
  return false;
}

template <class Lock>
bool TDBConnect<Lock>::SetOptionsLocked()
{
  ClientOptionSetter set = clientOptionSetter.load();
  my_bool reconnect = 0;
  unsigned timeout = m_connectTimeout;
  unsigned ioTimeout = m_ioTimeout;
  // Every server is reached at its host and port: "localhost" and an empty host too, which the
  // client library would otherwise send to its own local socket, whatever the port.
  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  set(m_handle, MYSQL_OPT_RECONNECT, &reconnect);
  set(m_handle, MYSQL_OPT_PROTOCOL, &protocol);
  set(m_handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  set(m_handle, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
  set(m_handle, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
  set(m_handle, MARIADB_OPT_IO_WAIT, reinterpret_cast<const void*>(&WaitForSocket));
  set(m_handle, MYSQL_SET_CHARSET_NAME, kCharacterSet);
  if (set(m_handle, MARIADB_OPT_RESTRICTED_AUTH, kAllowedAuthPlugins) != 0) {
    NoteError(CR_UNKNOWN_ERROR, "the client library cannot restrict the authentication methods");
    return false;
  }
  return true;
}

template <class Lock>
bool TDBConnect<Lock>::Ping()
{
  CAutoLock<Lock> guard(m_lock);
  WatchCall watching(m_stopConnecting);
  bool ok = m_handle && !PeerClosedLocked() && mysql_ping(m_handle) == 0;
  if (!ok && m_handle)
    NoteErrorLocked();
  if (!ok && !m_handle && m_reopenOnLoss)
    ok = OpenLocked();
  m_connected = ok;
  return ok;
}

template <class Lock>
bool TDBConnect<Lock>::KeepAlive()
{
  CAutoLock<Lock> guard(m_lock);
  WatchCall watching(m_stopConnecting);
  if (m_connected && m_handle && !PeerClosedLocked())
    return true;
  return m_reopenOnLoss && OpenLocked();
}

template <class Lock>
void TDBConnect<Lock>::Close()
{
  CAutoLock<Lock> guard(m_lock);
  m_reopenOnLoss = false;
  CloseLocked();
}

template <class Lock>
void TDBConnect<Lock>::CloseLocked()
{
  if (m_handle)
    mysql_close(m_handle);
  m_handle = nullptr;
  m_connected = false;
}

template <class Lock>
void TDBConnect<Lock>::NoteError(unsigned code, const std::string& text)
{
  m_lastErrno = code;
  m_lastError = text;
  m_lastAuthMethod.clear();
  m_lastWaitFailed = false;
}

template <class Lock>
void TDBConnect<Lock>::NoteWaitLocked()
{
  std::string why = TakeWaitFailure();
  if (why.empty())
    return;
  m_lastError = std::move(why);
  m_lastWaitFailed = true;
}

template <class Lock>
void TDBConnect<Lock>::NoteErrorLocked()
{
  NoteError(mysql_errno(m_handle), mysql_error(m_handle));
  NoteWaitLocked();
  if (IsConnectionLost(m_lastErrno)) {
    mysql_close(m_handle);
    m_handle = nullptr;
    m_connected = false;
  }
}

template <class Lock>
DBFailure TDBConnect<Lock>::LastFailure() const
{
  CAutoLock<Lock> guard(m_lock);
  return Failure{m_lastErrno, m_lastError, m_lastAuthMethod};
}

template <class Lock>
std::string TDBConnect<Lock>::LastError() const
{
  CAutoLock<Lock> guard(m_lock);
  return m_lastError;
}

template <class Lock>
unsigned TDBConnect<Lock>::LastErrno() const
{
  CAutoLock<Lock> guard(m_lock);
  return m_lastErrno;
}

template <class Lock>
unsigned long TDBConnect<Lock>::ThreadId()
{
  CAutoLock<Lock> guard(m_lock);
  return m_handle ? mysql_thread_id(m_handle) : 0;
}

template <class Lock>
MYSQL* TDBConnect<Lock>::LockHandle()
{
  m_lock.Lock();
  if (m_handleDepth++ == 0) {
    m_callBeforeHandle = callStop;
    callStop = &m_stopConnecting;
    lastWaitEnd = WaitEnd{};
  }
  ReadyLocked();
  return m_handle;
}

template <class Lock>
void TDBConnect<Lock>::UnlockHandle()
{
  if (--m_handleDepth == 0)
    callStop = m_callBeforeHandle;
  m_lock.Unlock();
}

template <class Lock>
bool TDBConnect<Lock>::ReadyLocked(bool* reopened)
{
  bool closedNow = false;  // the server closed the session: PeerClosedLocked noted why
  if (m_connected && m_handle) {
    if (!PeerClosedLocked())
      return true;
    closedNow = true;
  }
  if (m_reopenOnLoss) {
    if (reopened)
      *reopened = true;
    return OpenLocked();
  }
  if (!closedNow)
    NoteError(0, kNotConnected);
  return false;
}

template <class Lock>
bool TDBConnect<Lock>::PeerClosedLocked()
{
  const my_socket fd = mysql_get_socket(m_handle);
  if (fd < 0)
    return false;  // not known here: the statement finds out
  char byte = 0;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return false;
  // 0: the server closed the session; more: it spoke unasked, which it does only to end one.
  CloseLocked();
  NoteError(CR_SERVER_GONE_ERROR, kServerClosedIdle);
  return true;
}

template <class Lock>
bool TDBConnect<Lock>::MayRunAgainLocked(const SqlStatement& sql, bool reopened,
                                         bool beforeExecute) const
{
  // A statement whose server did not answer in time is not sent again: it would wait as long once
  // more.
  if (reopened || !m_reopenOnLoss || m_handle || !IsConnectionLost(m_lastErrno) || m_lastWaitFailed)
    return false;
  return m_lastErrno == CR_SERVER_GONE_ERROR || beforeExecute || IsReadingStatement(sql);
}

template <class Lock>
std::string TDBConnect<Lock>::EscapeLocked(const std::string& bytes)
{
  std::string out(bytes.size() * 2 + 1, '\0');
  unsigned long n = mysql_real_escape_string(m_handle, out.data(), bytes.data(),
                                             static_cast<unsigned long>(bytes.size()));
  out.resize(n);
  return out;
}

template <class Lock>
void TDBConnect<Lock>::DrainLocked()
{
  for (;;) {
    if (mysql_field_count(m_handle) > 0) {
      MYSQL_RES* extra = mysql_store_result(m_handle);
      if (extra)
        mysql_free_result(extra);
    }
    if (!mysql_more_results(m_handle) || mysql_next_result(m_handle) != 0)
      break;
  }
}

template <class Lock>
bool TDBConnect<Lock>::RunLocked(const std::string& text)
{
  if (mysql_real_query(m_handle, text.data(), static_cast<unsigned long>(text.size())) != 0) {
    NoteErrorLocked();
    return false;
  }
  return true;
}

template <class Lock>
bool TDBConnect<Lock>::RunStatementLocked(const SqlStatement& sql, bool* reopened)
{
  if (!sql.Valid() || !ReadyLocked(reopened))
    return false;
  const std::string text = sql.Expand([this](const std::string& b) { return EscapeLocked(b); });
  if (!sql.RunsLong())
    return RunLocked(text);
  LongWait wait{m_host, m_user, m_password};
  wait.port = m_port;
  wait.connectTimeout = m_connectTimeout;
  wait.session = mysql_thread_id(m_handle);
  WatchLong watching(&wait);
  return RunLocked(text);
}

template <class Lock>
bool TDBConnect<Lock>::ExeQuery(const SqlStatement& sql, CRecordSet& rs)
{
  rs.Free();
  CAutoLock<Lock> guard(m_lock);
  WatchCall watching(m_stopConnecting);
  return WithOneReopenLocked(sql,
                             [&](bool& reopened, bool&) { return QueryLocked(sql, rs, reopened); });
}

template <class Lock>
template <class Try>
bool TDBConnect<Lock>::WithOneReopenLocked(const SqlStatement& sql, Try&& once)
{
  bool reopened = false;
  bool beforeExecute = false;
  if (once(reopened, beforeExecute))
    return true;
  // One reopen per call, and a second run only of what cannot have run twice.
  if (!MayRunAgainLocked(sql, reopened, beforeExecute))
    return false;
  reopened = true;
  return OpenLocked() && once(reopened, beforeExecute);
}

template <class Lock>
bool TDBConnect<Lock>::QueryLocked(const SqlStatement& sql, CRecordSet& rs, bool& reopened)
{
  if (!RunStatementLocked(sql, &reopened))
    return false;
  MYSQL_RES* result = mysql_store_result(m_handle);
  if (!result) {
    if (mysql_errno(m_handle))
      NoteErrorLocked();
    else
      NoteError(0, "the statement returned no result set");
    if (m_handle)
      DrainLocked();
    return false;
  }
  DrainLocked();
  rs.Attach(result);
  return true;
}

template <class Lock>
bool TDBConnect<Lock>::ExeNoRs(const SqlStatement& sql, bool keepAffectedRows)
{
  if (sql.WantsPrepared())
    return ExePrepared(sql, keepAffectedRows);
  CAutoLock<Lock> guard(m_lock);
  WatchCall watching(m_stopConnecting);
  return WithOneReopenLocked(
      sql, [&](bool& reopened, bool&) { return NoRsLocked(sql, keepAffectedRows, reopened); });
}

template <class Lock>
bool TDBConnect<Lock>::NoRsLocked(const SqlStatement& sql, bool keepAffectedRows, bool& reopened)
{
  if (!RunStatementLocked(sql, &reopened))
    return false;
  uint64_t affected = mysql_affected_rows(m_handle);
  DrainLocked();
  if (keepAffectedRows)
    m_affectedRows = affected;
  return true;
}

template <class Lock>
bool TDBConnect<Lock>::ExePrepared(const SqlStatement& sql, bool keepAffectedRows)
{
  CAutoLock<Lock> guard(m_lock);
  WatchCall watching(m_stopConnecting);
  return WithOneReopenLocked(sql, [&](bool& reopened, bool& beforeExecute) {
    return PreparedLocked(sql, keepAffectedRows, reopened, beforeExecute);
  });
}

template <class Lock>
bool TDBConnect<Lock>::PreparedLocked(const SqlStatement& sql, bool keepAffectedRows,
                                      bool& reopened, bool& beforeExecute)
{
  beforeExecute = true;
  if (!sql.Valid() || !ReadyLocked(&reopened))
    return false;
  MYSQL_STMT* stmt = mysql_stmt_init(m_handle);
  if (!stmt) {
    NoteErrorLocked();
    return false;
  }
  const std::vector<SqlStatement::Param>& params = sql.Params();
  std::vector<MYSQL_BIND> binds(params.size());
  std::vector<unsigned long> lengths(params.size());
  auto fail = [&](const char* call) {
    NoteError(mysql_stmt_errno(stmt), std::string(call) + " fail, " + mysql_stmt_error(stmt));
    NoteWaitLocked();
    mysql_stmt_close(stmt);
    if (IsConnectionLost(m_lastErrno)) {
      mysql_close(m_handle);
      m_handle = nullptr;
      m_connected = false;
    }
    return false;
  };
  const std::string& text = sql.Template();
  if (mysql_stmt_prepare(stmt, text.data(), static_cast<unsigned long>(text.size())) != 0)
    return fail("mysql_stmt_prepare()");
  for (size_t i = 0; i < params.size(); ++i) {
    const SqlStatement::Param& p = params[i];
    MYSQL_BIND& b = binds[i];
    switch (p.kind) {
      case SqlStatement::Kind::Null: b.buffer_type = MYSQL_TYPE_NULL; break;
      case SqlStatement::Kind::Signed:
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = const_cast<int64_t*>(&p.i);
        break;
      case SqlStatement::Kind::Unsigned:
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = const_cast<uint64_t*>(&p.u);
        b.is_unsigned = 1;
        break;
      case SqlStatement::Kind::Double:
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = const_cast<double*>(&p.d);
        break;
      case SqlStatement::Kind::Text:
        lengths[i] = static_cast<unsigned long>(p.bytes.size());
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = const_cast<char*>(p.bytes.data());
        b.buffer_length = lengths[i];
        b.length = &lengths[i];
        break;
      case SqlStatement::Kind::Blob:
        b.buffer_type = MYSQL_TYPE_BLOB;  // its bytes go as long data below
        break;
    }
  }
  if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0)
    return fail("mysql_stmt_bind_param()");
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].kind != SqlStatement::Kind::Blob)
      continue;
    const std::string& bytes = params[i].bytes;
    // An empty blob still sends one empty piece so that the parameter is '' and not NULL.
    size_t at = 0;
    do {
      size_t n = std::min(kLongDataChunk, bytes.size() - at);
      if (mysql_stmt_send_long_data(stmt, static_cast<unsigned>(i), bytes.data() + at,
                                    static_cast<unsigned long>(n)) != 0)
        return fail("mysql_stmt_send_long_data()");
      at += n;
    } while (at < bytes.size());
  }
  beforeExecute = false;
  if (mysql_stmt_execute(stmt) != 0)
    return fail("mysql_stmt_execute()");
  uint64_t affected = mysql_stmt_affected_rows(stmt);
  if (mysql_stmt_field_count(stmt) > 0)
    mysql_stmt_store_result(stmt);
  mysql_stmt_free_result(stmt);
  while (mysql_stmt_more_results(stmt) && mysql_stmt_next_result(stmt) == 0)
    mysql_stmt_free_result(stmt);
  mysql_stmt_close(stmt);
  if (keepAffectedRows)
    m_affectedRows = affected;
  return true;
}

std::string LoginFailureText(const DBFailure& failure)
{
  std::string out = VYK90::ServerErrorText(failure.code, failure.text);
  if (!failure.authMethod.empty())
    out += "; 认证方式: " + failure.authMethod;
  return out;
}

bool IsServerUnreached(unsigned code)
{
  // The client's errors of a server it could not reach: no socket, no connection, no host.
  return code >= CR_SOCKET_CREATE_ERROR && code <= CR_UNKNOWN_HOST;
}

bool IsConnectionLost(unsigned code)
{
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST ||
         code == CR_SERVER_LOST_EXTENDED || code == CR_CONNECTION_ERROR ||
         code == CR_COMMANDS_OUT_OF_SYNC || code == kErConnectionKilled;
}

bool IsReadingStatement(const SqlStatement& sql)
{
  const std::string& text = sql.Template();
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
  for (std::string_view verb : kReadingVerbs) {
    if (text.size() - at <= verb.size())
      continue;
    bool same = true;
    for (size_t i = 0; i < verb.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(text[at + i])) == verb[i];
    if (same && !std::isalnum(static_cast<unsigned char>(text[at + verb.size()])))
      return true;
  }
  return false;
}

void SetHostResolver(HostResolver resolver)
{
  hostResolver.store(resolver ? resolver : &getaddrinfo);
}

void SetClientOptionSetter(ClientOptionSetter setter)
{
  clientOptionSetter.store(setter ? setter : &CallMysqlOptionsv);
}

template class TDBConnect<TARVOX::CCriticalSection>;
template class TDBConnect<TARVOX::CNoneMutex>;

namespace {

bool ServerStillRuns(const LongWait& wait)
{
  // The look's own waits are plain ones, and the wait that asks keeps its own account of how it
  // ended.
  const WaitEnd asking = lastWaitEnd;
  WatchLong plain(nullptr);
  CWorkerConnect look;
  look.SetConnectTimeout(wait.connectTimeout);
  look.SetIoTimeout(wait.connectTimeout);
  SqlStatement sql("SELECT COMMAND FROM information_schema.PROCESSLIST WHERE ID = ?");
  sql.Value(static_cast<uint64_t>(wait.session));
  CRecordSet rs;
  const bool running = look.Open(wait.host, wait.user, wait.password, "", wait.port) &&
                       look.ExeQuery(sql, rs) && rs.FetchRow() && rs.GetText(0) &&
                       strcasecmp(rs.GetText(0), "Query") == 0;
  look.Close();
  lastWaitEnd = asking;
  return running;
}

}  // namespace

// ---- statement operations -----------------------------------------------------------------

bool ExeSQL(CMainConnect* conn, const SqlStatement& sql, CRecordSet& rs)
{
  if (!conn) {
    CLogFile::GetInstance().WriteCode(kCodeNullConnRs);
    return false;
  }
  CAutoLock<TARVOX::CCriticalSection> hold(conn->GetLock());
  if (conn->ExeQuery(sql, rs))
    return true;
  LogFailure("CDovrel::ExeSQL", "%s: 执行 SQL 失败, SQL:%s, 错误提示: %s", conn, sql);
  return false;
}

namespace {

template <class Conn>
bool RunNoRs(Conn* conn, const SqlStatement& sql, DBFailure* failure = nullptr)
{
  CAutoLock<std::remove_reference_t<decltype(conn->GetLock())>> hold(conn->GetLock());
  if (conn->ExeNoRs(sql, true))
    return true;
  const DBFailure own =
      LogFailure("CDovrel::ExeSQLNoRs", "%s: 执行 SQL 失败, SQL: %s, 错误提示: %s", conn, sql);
  if (failure)
    *failure = own;
  return false;
}

}  // namespace

bool ExeSQLNoRs(CMainConnect* conn, const SqlStatement& sql)
{
  DBFailure unused;
  return ExeSQLNoRs(conn, sql, unused);
}

bool ExeSQLNoRs(CMainConnect* conn, const SqlStatement& sql, DBFailure& failure)
{
  failure = DBFailure{};
  if (!conn) {
    CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: mysql 句柄无效",
                                     "CDovrel::ExeSQLNoRs");
    return false;
  }
  return RunNoRs(conn, sql, &failure);
}

bool ExeSQLNoRs(CWorkerConnect* conn, const SqlStatement& sql)
{
  if (!conn) {
    CLogFile::GetInstance().WriteCode(kCodeNullWorkerConn);
    return false;
  }
  return RunNoRs(conn, sql);
}

bool CheckConnect(CMainConnect* conn)
{
  if (!conn)
    return false;
  // A connection that reopens on loss has tried that in its ping already.
  if (conn->Ping() || (!conn->ReopensOnLoss() && conn->Reopen()))
    return true;
  CLogFile::GetInstance().WriteCode(kCodeReconnectFailed);
  return false;
}

bool CommitSQL(CMainConnect* conn, const std::vector<SqlStatement>& statements,
               std::vector<bool>* unreached)
{
  if (unreached)
    unreached->assign(statements.size(), false);
  if (!CheckConnect(conn)) {
    CLogFile::GetInstance().WriteCode(kCodeCommitNoConnection);
    if (unreached)
      for (size_t i = 0; i < statements.size(); ++i)
        (*unreached)[i] = statements[i].Valid();
    return false;
  }
  bool all = true;
  for (size_t i = 0; i < statements.size(); ++i) {
    const SqlStatement& sql = statements[i];
    DBFailure failure;
    if (ExeSQLNoRs(conn, sql, failure))
      continue;
    const bool noServer = sql.Valid() && (failure.code == 0 || IsServerUnreached(failure.code) ||
                                          IsConnectionLost(failure.code));
    if (unreached)
      (*unreached)[i] = noServer;
    CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                     "%s: 执行 SQL 失败, SQL: %s", "CDovrel::CommitSQL",
                                     sql.Template().c_str());
    all = false;
    // A server that is gone takes none of the rest, and each of them would wait for a connection
    // of its own (up to the connect time-out against a server that stopped answering): once one
    // more attempt to reach it fails (or the connection does not reopen at all), the rest is not
    // sent.
    if (!noServer || conn->IsConnected() || (conn->ReopensOnLoss() && conn->KeepAlive()))
      continue;
    size_t rest = 0;
    for (size_t k = i + 1; k < statements.size(); ++k) {
      ++rest;
      if (unreached)
        (*unreached)[k] = statements[k].Valid();
    }
    if (rest != 0)
      CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                       "%s: 无法连接数据库, 其余 %zu 条语句未执行",
                                       "CDovrel::CommitSQL", rest);
    break;
  }
  return all;
}
