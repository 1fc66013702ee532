#include "program/shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "logging/log_file.h"

namespace single_instance {
namespace {

constexpr const char* kSocketName = "ketrin.sock";
constexpr const char* kLockName = "ketrin.lock";
constexpr mode_t kPrivateMode = 0700;
// How long a start that finds the lock held and no socket waits for the lock to go.
constexpr int kGoneSocketWaitMs = 1000;

// True when dir is a folder of ours that nobody else may enter; creates it when missing.
bool MakePrivateDir(const std::string& dir)
{
  if (::mkdir(dir.c_str(), kPrivateMode) != 0 && errno != EEXIST)
    return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  return (st.st_mode & 077) == 0;
}

}  // namespace

std::string RuntimeDir()
{
  std::string dir;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg && xdg[0] == '/')
    dir = std::string(xdg) + "/ketrin";
  else
    dir = "/tmp/ketrin-" + std::to_string(::getuid());
  return MakePrivateDir(dir) ? dir + "/" : std::string();
}

std::string SocketPath(const std::string& dir)
{
  return dir + kSocketName;
}

bool PeerHasUid(int fd, uid_t uid)
{
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return false;
  return cred.uid == uid;
}

CInstanceServer::CInstanceServer(Handler handler, EndingTest ending)
    : m_handler(std::move(handler)), m_ending(std::move(ending)), m_uid(::getuid())
{
}

CInstanceServer::~CInstanceServer()
{
  if (m_server)
    m_server->close();
  if (m_lockFd >= 0)
    ::close(m_lockFd);
}

bool CInstanceServer::Listen(const std::string& dir)
{
  m_anotherInstance = false;
  if (dir.empty())
    return false;
  // The lock goes with the process that holds it, however that ends; the file's content means
  // nothing.
  const int fd = ::open((dir + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    m_anotherInstance = errno == EWOULDBLOCK;
    ::close(fd);
    return false;
  }
  m_lockFd = fd;
  m_path = SocketPath(dir);
  ::unlink(m_path.c_str());  // a socket file left by a crashed instance; we hold the lock
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(QString::fromStdString(m_path))) {
    CLogFile::GetInstance().WriteLog(2, 0, "%s: listen failed: %s", "CInstanceServer::Listen",
                                     m_server->errorString().toLocal8Bit().constData());
    m_server.reset();
    ::close(m_lockFd);
    m_lockFd = -1;
    return false;
  }
  QObject::connect(m_server.get(), &QLocalServer::newConnection, [this] { OnConnection(); });
  return true;
}

void CInstanceServer::OnConnection()
{
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerHasUid(static_cast<int>(socket->socketDescriptor()), m_uid)) {
      CLogFile::GetInstance().WriteLog(2, 0, "%s: peer of another user refused",
                                       "CInstanceServer::OnConnection");
      const char refused = static_cast<char>(handover::kAckRefused);
      socket->write(&refused, 1);
      socket->flush();
      socket->disconnectFromServer();
      continue;
    }
    auto reader = std::make_shared<handover::FrameReader>();
    QObject::connect(socket, &QLocalSocket::readyRead,
                     [this, socket, reader] { OnReadable(socket, reader); });
    if (socket->bytesAvailable() > 0)
      OnReadable(socket, reader);
  }
}

void CInstanceServer::OnReadable(QLocalSocket* socket,
                                 const std::shared_ptr<handover::FrameReader>& reader)
{
  const QByteArray bytes = socket->readAll();
  reader->Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
  handover::Frame frame;
  for (;;) {
    const auto status = reader->Next(frame);
    if (status == handover::FrameReader::Status::NeedMore)
      return;
    uint8_t answer = handover::kAckRefused;
    if (status != handover::FrameReader::Status::Ready)
      CLogFile::GetInstance().WriteLog(2, 0, "%s: bad frame refused",
                                       "CInstanceServer::OnReadable");
    else if (m_ending && m_ending())
      answer = handover::kAckEnding;  // the sender waits for this program to end
    else if (m_handler && m_handler(frame))
      answer = handover::kAckAccepted;
    const char ack = static_cast<char>(answer);
    socket->write(&ack, 1);
    socket->flush();
    if (status == handover::FrameReader::Status::Refused) {
      socket->disconnectFromServer();
      return;
    }
  }
}

SendResult SendFrame(const std::string& path, const handover::Frame& frame, int timeoutMs)
{
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(timeoutMs))
    return SendResult::NoInstance;
  const std::vector<uint8_t> bytes = handover::Encode(frame);
  socket.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  socket.flush();
  while (socket.bytesAvailable() < 1) {
    // Every frame read is answered before the connection closes: one closed unanswered is that
    // of a program that ended (or crashed) with the frame untaken.
    if (!socket.waitForReadyRead(timeoutMs))
      return socket.error() == QLocalSocket::SocketTimeoutError ? SendResult::NoAnswer
                                                                : SendResult::Ending;
  }
  char ack = 0;
  socket.read(&ack, 1);
  socket.disconnectFromServer();
  if (ack == static_cast<char>(handover::kAckAccepted))
    return SendResult::Accepted;
  return ack == static_cast<char>(handover::kAckEnding) ? SendResult::Ending : SendResult::Refused;
}

bool WaitForInstanceEnd(const std::string& dir, int waitMs)
{
  const int fd = ::open((dir + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  constexpr int kPollMs = 50;
  bool free = false;
  for (int waited = 0;; waited += kPollMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      free = true;
      break;
    }
    if (errno != EWOULDBLOCK || waited >= waitMs)
      break;
    ::usleep(kPollMs * 1000);
  }
  ::close(fd);  // the lock, when taken, goes with it: the start listens and takes it again
  return free;
}

HandOverResult HandOver(const std::string& dir, const std::vector<handover::Frame>& frames,
                        int endingWaitMs)
{
  if (frames.empty())
    return HandOverResult::Refused;
  for (const handover::Frame& frame : frames) {
    switch (SendFrame(SocketPath(dir), frame)) {
      case SendResult::Accepted:
        continue;
      case SendResult::NoAnswer:
        return HandOverResult::NoAnswer;
      case SendResult::Ending:
        return WaitForInstanceEnd(dir, endingWaitMs) ? HandOverResult::Ended
                                                     : HandOverResult::StillEnding;
      case SendResult::NoInstance:
        // The holder of the lock has no socket: one that closed it as it ended lets the lock go
        // at once; one whose socket file someone removed runs on and takes nothing.
        return WaitForInstanceEnd(dir, kGoneSocketWaitMs) ? HandOverResult::Ended
                                                          : HandOverResult::Refused;
      case SendResult::Refused:
        return HandOverResult::Refused;
    }
  }
  return HandOverResult::Accepted;
}

}  // namespace single_instance
