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

CInstanceServer::CInstanceServer(Handler handler) : m_handler(std::move(handler)), m_uid(::getuid())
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
    bool accepted = false;
    if (status == handover::FrameReader::Status::Ready)
      accepted = m_handler ? m_handler(frame) : false;
    else
      CLogFile::GetInstance().WriteLog(2, 0, "%s: bad frame refused",
                                       "CInstanceServer::OnReadable");
    const char ack = static_cast<char>(accepted ? handover::kAckAccepted : handover::kAckRefused);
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
    if (!socket.waitForReadyRead(timeoutMs))
      return socket.error() == QLocalSocket::SocketTimeoutError ? SendResult::NoAnswer
                                                                : SendResult::Refused;
  }
  char ack = 0;
  socket.read(&ack, 1);
  socket.disconnectFromServer();
  return ack == static_cast<char>(handover::kAckAccepted) ? SendResult::Accepted
                                                          : SendResult::Refused;
}

}  // namespace single_instance
