// One running program per user: the first start listens on a local socket in a per-user folder
// (mode 0700, owned by the user); a second start connects, sends its arguments as a frame
// (handover_frame.h), waits for the acknowledgement and ends. A program that is ending answers
// that it is: the start then waits for it to have ended and runs in its place. Sibling programs
// of the test system reach the running program the same way.
//
// The folder is $XDG_RUNTIME_DIR/ketrin/ when that variable names a folder, else
// /tmp/ketrin-<uid>/. A folder that exists with another owner or with rights for others is not
// used. Every connection's peer user id is checked (SO_PEERCRED) against our own before a byte is
// read; frames of another user, of an unknown kind or with a bad length are refused.
// User-interface thread only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/shell/handover_frame.h"

class QLocalServer;
class QLocalSocket;

namespace single_instance {

// The per-user folder (created 0700 when missing), ending in '/'; empty when it cannot be made
// safe.
std::string RuntimeDir();
// The socket file in that folder.
std::string SocketPath(const std::string& dir);

// True when the connected peer on fd runs as `uid`.
bool PeerHasUid(int fd, uid_t uid);

// The listening side. Handler returns whether the frame was accepted.
class CInstanceServer {
public:
  using Handler = std::function<bool(const handover::Frame&)>;
  // True while the program is ending (its main window closed, or not made yet): frames are then
  // answered kAckEnding and reach no handler.
  using EndingTest = std::function<bool()>;

  explicit CInstanceServer(Handler handler, EndingTest ending = {});
  ~CInstanceServer();
  CInstanceServer(const CInstanceServer&) = delete;
  CInstanceServer& operator=(const CInstanceServer&) = delete;

  // Takes the per-user lock in dir and listens. False when another instance holds the lock or
  // the socket cannot be made. The lock is the system's lock on the file "ketrin.lock", which
  // ends with the process that holds it: a lock file a crashed run left, whatever it holds, keeps
  // no later start from listening.
  bool Listen(const std::string& dir);
  // After a Listen that returned false: whether another instance holds the lock (a start then
  // hands its arguments over). False when the socket could not be made (its path too long for
  // the system, say): nothing runs there, and the lock is left free.
  bool AnotherInstanceRuns() const { return m_anotherInstance; }
  std::string Path() const { return m_path; }
  // Peer user id that is accepted (tests only; the default is our own).
  void SetAllowedUid(uid_t uid) { m_uid = uid; }

private:
  void OnConnection();
  void OnReadable(QLocalSocket* socket, const std::shared_ptr<handover::FrameReader>& reader);

  Handler m_handler;
  EndingTest m_ending;
  std::unique_ptr<QLocalServer> m_server;
  int m_lockFd = -1;  // holds the lock while open
  bool m_anotherInstance = false;
  std::string m_path;
  uid_t m_uid;
};

// Sends one frame to the running instance at path and waits (at most timeoutMs) for its answer:
// NoAnswer when none came in that time (a busy instance may still take the frame later); Ending
// when the program is ending (it said so, or closed the connection unanswered: it ended or
// crashed meanwhile) and will not take it.
enum class SendResult { NoInstance, Accepted, Refused, NoAnswer, Ending };
SendResult SendFrame(const std::string& path, const handover::Frame& frame, int timeoutMs = 5000);

// True once no instance holds the lock in dir (an ending program has gone), false when one still
// holds it after waitMs or the lock cannot be opened.
bool WaitForInstanceEnd(const std::string& dir, int waitMs);

// How a start's hand-over to the program running in dir ended.
enum class HandOverResult {
  Accepted,     // every frame was taken: this start is done
  Refused,      // the running program did not take a frame
  NoAnswer,     // it did not answer in time (it may still take the frame)
  Ended,        // it was ending and has ended now: this start is to run in its place
  StillEnding,  // it was ending and had not ended after endingWaitMs
};
// Sends the frames in order to the program running in dir, each once it took the one before;
// one that meets an ending program waits (at most endingWaitMs) for that program to end.
// Needs no event loop of its own.
HandOverResult HandOver(const std::string& dir, const std::vector<handover::Frame>& frames,
                        int endingWaitMs);

}  // namespace single_instance
