// Connections of the database library and the statement operations that every reader and
// writer goes through.
//
// TDBConnect<Lock> is one MariaDB/MySQL client connection. The main connection of a service
// object is TDBConnect<TARVOX::CCriticalSection> (CMainConnect), shared by every calling thread:
// each operation holds the connection's lock for one statement. A worker's connection is
// TDBConnect<TARVOX::CNoneMutex> (CWorkerConnect), used by its own thread only.
//
// Connection settings: the character set is latin1, set explicitly, so code page 936 bytes pass
// through unchanged in both directions; one statement per call (no multi-statements); no
// automatic reconnection; a strict sql_mode (STRICT_ALL_TABLES, NO_ENGINE_SUBSTITUTION) set on
// every session it opens; a connection that the server dropped (server gone, session lost or
// killed, or a session that the server closed after its idle time) is marked not connected;
// every result of a statement is read to the end before the call returns; the connect timeout is a
// setting (30 s unless set), and it bounds the name lookup of the server's host as well.
//
// Time-outs of a session: a wait for the server's answer (or for it to take the bytes of a
// statement) ends after kIoTimeoutSeconds without a byte moving, as the client library's read
// and write time-out (MariaDB Connector/C waits once per read; it does not repeat the wait). A
// server that stops answering without closing the connection (a stopped process, a hung host)
// so fails the call with the client's 2013, whose text says that the server sent nothing for so
// long; the session is closed as lost and the statement is not sent again on a fresh one (it
// would wait as long once more). The time-out is far longer than a server that answers takes for
// any statement of this system: its largest statements carry at most 1 MiB of blobs (and a
// stalled transfer only, not a slow one, meets the write time-out), and its longest running ones
// (a history deletion) take minutes. An "optimize table" of a large table can take the server
// longer, sending nothing until it is done: a statement marked MayRunLong (sql_statement.h) that
// meets the read time-out has the server asked over a short session of the same login whether its
// session still runs a statement, and is waited for a further time-out while it does; a server
// that does not answer that question within the connect time-out ends the wait as timed out. A
// wait of a call on a connection told to StopConnecting ends within kConnectStopSliceMs as well.
//
// Lost sessions: a connection marked SetReopenOnLoss (the main connection in every mode, the
// workers' own) reopens a lost session once per call with the stored parameters. Before a
// statement is sent the session is looked at without a round trip (its socket shows whether the
// server closed it or said something unasked, as it does when it kills a session or ends an idle
// one); a session found lost, or already marked lost, is reopened before the statement goes. A
// statement that meets the loss itself runs once more on a fresh session only when it cannot have
// run: the client library says the server was gone before it was sent (2006), a prepared statement
// lost before its execute, or a reading statement (SELECT, SHOW), which may run twice. A writing
// statement lost on the way (2013 and the like) is reported and not sent again: the server may have
// run it. Without SetReopenOnLoss only CheckConnect (ping, then reopen) brings it back.
// Prepared statements belong to their session and are prepared afresh on the new one (ExePrepared
// prepares on every call; LockHandle reopens a lost connection before it hands the handle out).
//
// Errors: the number and text of the last failure are kept under the lock. A caller that reports
// a failure holds the connection's lock (GetLock; it is recursive for the main connection) from
// the statement to the report, so that it reports its own statement's error and not one of
// another thread's statement that ran in between (ExeSQL, ExeSQLNoRs and CommitSQL do).
//
// Statements are SqlStatement values (sql_statement.h). A failing statement is logged with its
// template (names filled in, '?' kept), the error's number and the client's error text with
// every quoted part cut out (server_error_text.h); bound values never reach the log, and neither
// does the password. LastError() keeps the whole text for the caller.
//
// CRecordSet holds a whole stored result (store-result, never use-result): its rows can be walked
// after the connection's lock was released. A record set belongs to one thread; readers keep it
// on the stack.
#pragma once

#include <mysql.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dblib/core/sql_statement.h"
#include "logging/locks.h"

class CRecordSet {
public:
  CRecordSet() = default;
  virtual ~CRecordSet();

  CRecordSet(const CRecordSet&) = delete;
  CRecordSet& operator=(const CRecordSet&) = delete;

  // Takes ownership of a stored result (frees the one held before).
  void Attach(MYSQL_RES* result);
  void Free();

  // Moves to the first row and makes it the current row; null when the result has no rows.
  // Called twice it returns the first row both times.
  MYSQL_ROW FetchRow();
  // Makes the next row the current row; null after the last one.
  MYSQL_ROW NextRow();
  // Fetches the next row (the first one on a fresh record set) without making it current and
  // returns the byte lengths of its fields; null when no row is left.
  unsigned long* GetFieldLengths();

  // Fields of the current row, by 0-based index. NULL (and an index outside the row, or no current
  // row) gives 0 / null. Integers are read as 64-bit decimals; GetInt keeps the low 32 bits.
  int32_t GetInt(unsigned field) const;
  uint64_t GetUInt(unsigned field) const;
  double GetDouble(unsigned field) const;
  const char* GetText(unsigned field) const;
  unsigned long GetLength(unsigned field) const;

  uint32_t RowCount() const { return m_rowCount; }
  unsigned FieldCount() const;
  MYSQL_RES* Result() const { return m_result; }

private:
  MYSQL_RES* m_result = nullptr;
  MYSQL_ROW m_row = nullptr;
  uint32_t m_rowCount = 0;
  unsigned long* m_lengths = nullptr;  // lengths of the current row
};

// The authentication methods every connection of the library accepts: challenge-response only,
// so that no server (nor one posing as ours) can ask for the password in the clear
// (mysql_clear_password and dialog are left out). A handle whose client library cannot take the
// restriction is not connected.
inline constexpr const char* kAllowedAuthPlugins =
    "mysql_native_password,caching_sha2_password,client_ed25519";

// How a connection sets a client option on its fresh handle before it connects: mysql_optionsv,
// unless a test put a recorder in its place. Change it only while no connection opens (a test,
// before its first Open); null puts mysql_optionsv back.
using ClientOptionSetter = int (*)(MYSQL* handle, enum mysql_option option, const void* value);
void SetClientOptionSetter(ClientOptionSetter setter);

// How a connection looks up the addresses of its server's host name before it connects:
// getaddrinfo, unless a test put a stand-in in its place (whose result freeaddrinfo frees). Set
// it only while no connection opens; null puts getaddrinfo back. The lookup is waited for no
// longer than the connect time-out (and ends within kConnectStopSliceMs of StopConnecting); an
// empty host, "localhost" and numeric addresses go to the client library as they are.
struct addrinfo;
using HostResolver = int (*)(const char* host, const char* service, const struct addrinfo* hints,
                             struct addrinfo** result);
void SetHostResolver(HostResolver resolver);

// A connection's last failure: the client's (or server's) error number and text, and for a
// login refused over its authentication method, the method the server asked for (in its greeting
// or a switch request; "" otherwise).
// The read and write time-out of every session (seconds): see the head of this file.
inline constexpr unsigned kIoTimeoutSeconds = 600;

// Why this thread's last wait of the client library for a server ended without an answer, for the
// text of the failure that follows it: "" when it did not; the time-out (read or write, with its
// length); or a stop (StopConnecting). Taking it clears it.
std::string TakeWaitFailure();

struct DBFailure {
  unsigned code = 0;
  std::string text;
  std::string authMethod;
};

template <class Lock>
class TDBConnect {
public:
  static constexpr unsigned kDefaultConnectTimeout = 30;  // seconds
  static constexpr const char* kCharacterSet = "latin1";

  TDBConnect() = default;
  // Closes a handle that is still open.
  virtual ~TDBConnect();

  TDBConnect(const TDBConnect&) = delete;
  TDBConnect& operator=(const TDBConnect&) = delete;

  // Under the lock: stores the parameters, closes an open handle and connects. An empty database
  // connects without a default schema. False (not connected) on failure; LastError() says why.
  bool Open(const std::string& host, const std::string& user, const std::string& password,
            const std::string& database, uint32_t port);
  // Opens again with the stored parameters.
  bool Reopen();
  // Takes the parameters of `other` (host, user, password, database, port and connect timeout)
  // without connecting: Reopen then opens a second session of the same login.
  void CopySettings(const TDBConnect& other);
  // Pings under the lock; the connected flag becomes the result. A connection that reopens on loss
  // reopens a lost session first (once), so the result says whether the server can be used now.
  bool Ping();
  // The timer's upkeep of an idle connection: when the session is marked lost or the server closed
  // it, a connection that reopens on loss reopens it; no statement is sent to a live session. True
  // when the connection is usable.
  bool KeepAlive();
  // Closes the handle (when open) and marks the connection not connected; it is not reopened on
  // loss any more until SetReopenOnLoss is given again.
  void Close();
  bool IsConnected() const { return m_connected.load(); }
  // Reopens a lost session once per call (see above). Set after a successful Open.
  void SetReopenOnLoss(bool reopen) { m_reopenOnLoss = reopen; }
  // For a stop while the server cannot be reached: from now on a connect attempt of this
  // connection fails at once, and one in progress on another thread ends within
  // kConnectStopSlice as if it had timed out. Any thread; it cannot be undone.
  void StopConnecting() { m_stopConnecting = true; }
  static constexpr int kConnectStopSliceMs = 100;
  bool ReopensOnLoss() const { return m_reopenOnLoss.load(); }

  // Runs a statement that returns a result set and stores the whole result in `rs`. False when
  // not connected, when the statement is invalid or fails, or when it returns no result set.
  bool ExeQuery(const SqlStatement& sql, CRecordSet& rs);
  // Runs a statement without a result set (values as escaped literals, or bound when the
  // statement wants a prepared statement); with `keepAffectedRows` the affected-row count is
  // kept. A result set that comes back anyway is read and dropped.
  bool ExeNoRs(const SqlStatement& sql, bool keepAffectedRows);
  // The same through a prepared statement whose values are bound parameters (blobs as long data).
  bool ExePrepared(const SqlStatement& sql, bool keepAffectedRows);

  // Enters the lock and returns the client handle (null when not open) for callers that use the
  // client library directly; they leave with UnlockHandle() when done. A connection that reopens
  // on loss reopens a lost session first.
  MYSQL* LockHandle();
  void UnlockHandle();
  Lock& GetLock() { return m_lock; }

  void SetConnectTimeout(unsigned seconds) { m_connectTimeout = seconds; }  // before any Open
  unsigned ConnectTimeout() const { return m_connectTimeout; }
  // The read and write time-out of the sessions opened from now on (kIoTimeoutSeconds unless set).
  void SetIoTimeout(unsigned seconds) { m_ioTimeout = seconds; }
  unsigned IoTimeout() const { return m_ioTimeout; }
  uint64_t AffectedRows() const { return m_affectedRows; }
  // The last failure: the client's (or server's) error number and text, read in one hold of the
  // lock. The text never holds the password.
  using Failure = DBFailure;
  Failure LastFailure() const;
  // The client's error text of the last failure ("" when none).
  std::string LastError() const;
  unsigned LastErrno() const;
  // The server's id of this connection's session (0 when not connected).
  unsigned long ThreadId();

  const std::string& Host() const { return m_host; }
  const std::string& User() const { return m_user; }
  const std::string& Database() const { return m_database; }
  uint32_t Port() const { return m_port; }

private:
  // Each of these expects the lock held.
  bool OpenLocked();
  // True when the session is usable: open, or (reopening on loss) reopened now, which sets
  // `*reopened`.
  bool ReadyLocked(bool* reopened = nullptr);
  // True when the open session's socket shows that the server closed it, or holds bytes nobody
  // asked for (a notice before the server ends a session); the session is then closed and marked
  // lost with CR_SERVER_GONE_ERROR, as nothing was sent on it.
  bool PeerClosedLocked();
  // Whether a statement that failed on this call may run once more on a fresh session.
  bool MayRunAgainLocked(const SqlStatement& sql, bool reopened, bool beforeExecute) const;
  // Runs `once(reopened, beforeExecute)`, one try on the current session; when it failed and
  // MayRunAgainLocked allows it, reopens and runs it once more.
  template <class Try>
  bool WithOneReopenLocked(const SqlStatement& sql, Try&& once);
  // One try of ExeNoRs / ExePrepared on the current session; `beforeExecute` tells whether a
  // prepared statement failed before its execute was sent.
  bool NoRsLocked(const SqlStatement& sql, bool keepAffectedRows, bool& reopened);
  bool PreparedLocked(const SqlStatement& sql, bool keepAffectedRows, bool& reopened,
                      bool& beforeExecute);
  // One try of ExeQuery on the current session.
  bool QueryLocked(const SqlStatement& sql, CRecordSet& rs, bool& reopened);
  // The addresses to connect to: the host as it is when the client library needs no lookup for
  // it, else its addresses looked up within the connect time-out. False (with the error noted)
  // when the lookup fails, does not end in time or the connection was told to stop.
  bool TargetsLocked(std::vector<std::string>& targets);
  bool SetOptionsLocked();
  void CloseLocked();
  bool RunLocked(const std::string& text);
  // Checks the connection and the statement, then runs it with its values as escaped literals.
  bool RunStatementLocked(const SqlStatement& sql, bool* reopened = nullptr);
  void DrainLocked();
  void NoteErrorLocked();
  void NoteError(unsigned code, const std::string& text);
  // After a client call failed: when its wait for the server ended unanswered (a time-out or a
  // stop), the error text says so.
  void NoteWaitLocked();
  std::string EscapeLocked(const std::string& bytes);

  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_reopenOnLoss{false};
  std::atomic<bool> m_stopConnecting{false};
  std::string m_host;
  std::string m_user;
  std::string m_password;
  std::string m_database;
  uint32_t m_port = 0;
  unsigned m_connectTimeout = kDefaultConnectTimeout;
  unsigned m_ioTimeout = kIoTimeoutSeconds;
  MYSQL* m_handle = nullptr;
  uint64_t m_affectedRows = 0;
  std::string m_lastError;
  unsigned m_lastErrno = 0;
  std::string m_lastAuthMethod;
  bool m_lastWaitFailed = false;  // the last failure's wait for the server ended unanswered
  // LockHandle's spans on this connection (under the lock), and the stop flag watched before.
  int m_handleDepth = 0;
  const std::atomic<bool>* m_callBeforeHandle = nullptr;
  mutable Lock m_lock;
};

extern template class TDBConnect<TARVOX::CCriticalSection>;
extern template class TDBConnect<TARVOX::CNoneMutex>;

using CMainConnect = TDBConnect<TARVOX::CCriticalSection>;
using CWorkerConnect = TDBConnect<TARVOX::CNoneMutex>;

// The statement operations. Each logs its own failures (level 2, line key 110, with the
// operation's log name "CDovrel::...") and returns false.

// A statement with a result set. A null connection writes code 0x1000012.
bool ExeSQL(CMainConnect* conn, const SqlStatement& sql, CRecordSet& rs);
// A statement without a result set on the main connection ("%s: mysql 句柄无效" when null) or on
// a worker's connection (code 0x1000011 when null). The affected rows are kept.
bool ExeSQLNoRs(CMainConnect* conn, const SqlStatement& sql);
bool ExeSQLNoRs(CWorkerConnect* conn, const SqlStatement& sql);
// The same on the main connection; on failure `failure` is the statement's own, read in the hold
// of the lock that ran it (another thread's statement cannot come in between). It stays empty on
// success, for a null connection and for a statement that was never valid.
bool ExeSQLNoRs(CMainConnect* conn, const SqlStatement& sql, DBFailure& failure);
// CheckConnect first (code 0x100000c and nothing run when it fails); then every statement in
// order; a failing one is logged and the rest still run, unless it found no server and the
// connection then cannot be opened again: the rest is not sent (one line says how many
// statements were left). True when all succeeded. Adds no
// transaction statements of its own and never rolls back. With `unreached`, it receives one flag
// a statement: true for a valid statement that failed without a live server to take or refuse it
// (the connection check failed, the server could not be reached or the session was lost), which
// may succeed when sent again; false for one that succeeded or that the server refused.
bool CommitSQL(CMainConnect* conn, const std::vector<SqlStatement>& statements,
               std::vector<bool>* unreached = nullptr);
// Pings an open connection; when it is not connected or the ping fails, reopens it with its
// stored parameters (code 0x1000018 when that fails).
bool CheckConnect(CMainConnect* conn);
// The log text of a refused login (Open): "[<code>] <text>" with every quoted value cut out
// (ServerErrorText), and, when the server asked for an authentication method that the client
// refuses or cannot load, "; 认证方式: <method>" (the method as the server named it, never read
// from the client's text; a method's name is not a value of the caller's).
std::string LoginFailureText(const DBFailure& failure);
// True for the client's error numbers of a session that is gone: the server went away, the
// session was lost or killed (also after the server's idle time).
bool IsConnectionLost(unsigned code);
// True for the client library's errors of a server it could not reach (no socket, connection or
// host).
bool IsServerUnreached(unsigned code);
// True for a statement that only reads (its text begins with SELECT or SHOW): one that may run
// again on a fresh session after its session was lost.
bool IsReadingStatement(const SqlStatement& sql);
