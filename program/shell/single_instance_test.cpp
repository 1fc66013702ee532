#include "program/shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/qt/testing/widget_driver.h"

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    platform::uitest::EnsureApplication();
    m_root = std::filesystem::temp_directory_path() /
             ("ketrin_si_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root);
    m_dir = m_root.string() + "/";
    ::chmod(m_dir.c_str(), 0700);
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }

  // Sends raw bytes the way a sibling program does (a plain Unix socket, no Qt) on a thread, and
  // returns the one-byte answer, or -1 when none came.
  int SendRaw(const std::string& path, const std::vector<uint8_t>& bytes)
  {
    std::atomic<int> answer{-1};  // the sender's, read while it runs
    std::thread sender([&] {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // A peer refused at once may be answered and closed before its frame is written: the
        // write may then fail, and the answer is read all the same.
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        timeval timeout{60, 0};  // generous: the answer comes at once unless the machine is loaded
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        uint8_t ack = 0;
        if (::read(fd, &ack, 1) == 1)
          answer = ack;
      }
      ::close(fd);
    });
    platform::uitest::WaitUntil([&] { return answer != -1; });
    sender.join();
    return answer.load();
  }

  // A plain Unix socket listening at path (a program that takes connections but answers as the
  // test makes it); -1 when it cannot be made.
  static int RawListener(const std::string& path)
  {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
      ::close(listener);
      return -1;
    }
    return listener;
  }

  std::filesystem::path m_root;
  std::string m_dir;
};

TEST_F(SingleInstanceTest, AcceptsAFrameOfASiblingAndRefusesBadKindsAndOtherUsers)
{
  std::vector<handover::Frame> got;
  single_instance::CInstanceServer server([&](const handover::Frame& f) {
    got.push_back(f);
    return true;
  });
  ASSERT_TRUE(server.Listen(m_dir));
  const std::string path = server.Path();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is for this user only";

  EXPECT_EQ(SendRaw(path, handover::Encode({9524, L"/d/a.qdr< br> hwnd=7"})),
            handover::kAckAccepted);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, L"/d/a.qdr< br> hwnd=7");

  std::vector<uint8_t> badKind = handover::Encode({9524, L"x"});
  badKind[0] = 0x35;  // kind 9525
  EXPECT_EQ(SendRaw(path, badKind), handover::kAckRefused);

  server.SetAllowedUid(::getuid() + 1);  // as if the peer were another user
  EXPECT_EQ(SendRaw(path, handover::Encode({9625, L"/d/b.qdr"})), handover::kAckRefused);
  EXPECT_EQ(got.size(), 1u) << "refused frames never reach the handler";
}

TEST_F(SingleInstanceTest, ASecondListenerInTheSameFolderIsRefusedAndSendsInstead)
{
  int calls = 0;
  single_instance::CInstanceServer first([&](const handover::Frame&) { return ++calls > 0; });
  ASSERT_TRUE(first.Listen(m_dir));
  single_instance::CInstanceServer second(nullptr);
  EXPECT_FALSE(second.Listen(m_dir));
  EXPECT_TRUE(second.AnotherInstanceRuns());
  single_instance::SendResult result = single_instance::SendResult::NoInstance;
  std::thread sender([&] { result = single_instance::SendFrame(first.Path(), {1, L""}, 60000); });
  platform::uitest::WaitUntil([&] { return calls == 1; });
  platform::uitest::ProcessEvents(50);
  sender.join();
  EXPECT_EQ(result, single_instance::SendResult::Accepted);
  EXPECT_EQ(single_instance::SendFrame(m_dir + "none.sock", {1, L""}, 200),
            single_instance::SendResult::NoInstance);
}

// A program that is ending (its main window closed, a last box of it still up) takes no frame and
// says so, as does one that closes a connection unanswered (it ended meanwhile). A start that
// meets it waits until it has ended and then listens in its place, or says it has not ended when
// the wait is over. The test ends that program itself: nothing here waits out a time.
TEST_F(SingleInstanceTest, AStartThatMeetsAnEndingProgramListensInItsPlaceOnceItHasEnded)
{
  int handled = 0;
  bool ending = false;
  int endingAnswers = 0;
  auto running = std::make_unique<single_instance::CInstanceServer>(
      [&](const handover::Frame&) { return ++handled > 0; },
      [&] { return ending && ++endingAnswers > 0; });
  ASSERT_TRUE(running->Listen(m_dir));
  EXPECT_EQ(SendRaw(running->Path(), handover::Encode({9524, L"/d/a.qdr"})),
            handover::kAckAccepted);
  ending = true;
  EXPECT_EQ(SendRaw(running->Path(), handover::Encode({9524, L"/d/b.qdr"})), handover::kAckEnding);

  // A start on a thread of its own (the ending program answers on this one). Of two frames, the
  // first that meets the ending program stops the hand-over.
  std::atomic<bool> done{false};
  auto result = single_instance::HandOverResult::Accepted;
  std::thread giveUp([&] {
    result = single_instance::HandOver(m_dir, {{9524, L"/d/c.qdr"}, {9524, L"/d/d.qdr"}}, 0);
    done = true;
  });
  platform::uitest::WaitUntil([&] { return done.load(); });
  giveUp.join();
  EXPECT_EQ(result, single_instance::HandOverResult::StillEnding);
  EXPECT_EQ(endingAnswers, 2);

  done = false;
  std::thread start([&] {
    result = single_instance::HandOver(m_dir, {{9524, L"/d/e.qdr"}}, 600000);
    done = true;
  });
  platform::uitest::WaitUntil([&] { return endingAnswers == 3; });
  EXPECT_FALSE(done) << "the start waits while the ending program is there";
  running.reset();  // it has ended
  start.join();
  EXPECT_EQ(result, single_instance::HandOverResult::Ended);
  EXPECT_EQ(handled, 1) << "an ending program hands no frame on";
  {
    single_instance::CInstanceServer next(nullptr);
    EXPECT_TRUE(next.Listen(m_dir));
    // A program that runs on after someone removed its socket file is no ending one.
    ::unlink(next.Path().c_str());
    EXPECT_EQ(single_instance::HandOver(m_dir, {{9524, L"/d/f.qdr"}}, 600000),
              single_instance::HandOverResult::Refused);
  }

  // A listener that takes the connection and closes it unanswered.
  const std::string path = m_dir + "gone.sock";
  const int listener = RawListener(path);
  ASSERT_GE(listener, 0);
  std::thread closer([listener] { ::close(::accept(listener, nullptr, nullptr)); });
  EXPECT_EQ(single_instance::SendFrame(path, {1, L""}, 60000), single_instance::SendResult::Ending);
  closer.join();
  ::close(listener);
}

// A lock file that a run left behind (cut off empty by a crash, or naming a process that is gone
// or one that still runs but holds no lock) keeps no start from listening; a listener's lock ends
// with it.
TEST_F(SingleInstanceTest, ALockFileLeftBehindKeepsNoStartFromListening)
{
  const std::string lock = m_dir + "ketrin.lock";
  const std::string left[] = {
      "",
      "999999999\nKetrin\nvm\n",
      std::to_string(::getpid()) + "\nprogram_shell_tests\n" + "localhost\n",
  };
  for (const std::string& content : left) {
    SCOPED_TRACE(content);
    {
      std::FILE* file = std::fopen(lock.c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fputs(content.c_str(), file);
      std::fclose(file);
    }
    single_instance::CInstanceServer server(nullptr);
    EXPECT_TRUE(server.Listen(m_dir));
  }
  {
    single_instance::CInstanceServer first(nullptr);
    ASSERT_TRUE(first.Listen(m_dir));
  }
  single_instance::CInstanceServer after(nullptr);
  EXPECT_TRUE(after.Listen(m_dir)) << "the lock of an instance that ended is free";
}

// A folder whose socket path is too long for the system: no socket, and no other instance either
// (a start then runs on its own); the lock is left free for the next start, which fares the same.
TEST_F(SingleInstanceTest, AFolderWhereNoSocketCanBeMadeIsNoOtherInstance)
{
  const std::string deep = m_dir + std::string(120, 'd') + "/";
  std::filesystem::create_directories(deep);
  ::chmod(deep.c_str(), 0700);
  for (int start = 0; start < 2; ++start) {
    single_instance::CInstanceServer server(nullptr);
    EXPECT_FALSE(server.Listen(deep));
    EXPECT_FALSE(server.AnotherInstanceRuns());
  }
  single_instance::CInstanceServer server(nullptr);
  ASSERT_TRUE(server.Listen(m_dir));
  single_instance::CInstanceServer second(nullptr);
  EXPECT_FALSE(second.Listen(m_dir));
  EXPECT_TRUE(second.AnotherInstanceRuns());
}

// A running program that takes the connection but answers nothing within the wait (busy) has not
// refused the frame: the sender cannot tell whether it will take it.
TEST_F(SingleInstanceTest, AnInstanceThatDoesNotAnswerInTimeIsNoRefusal)
{
  const std::string path = m_dir + "silent.sock";
  const int listener = RawListener(path);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(single_instance::SendFrame(path, {1, L"/d/a.qdr"}, 200),
            single_instance::SendResult::NoAnswer);
  ::close(listener);
}

TEST_F(SingleInstanceTest, PeerUidAndRuntimeFolderChecks)
{
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_TRUE(single_instance::PeerHasUid(fds[0], ::getuid()));
  EXPECT_FALSE(single_instance::PeerHasUid(fds[0], ::getuid() + 1));
  ::close(fds[0]);
  ::close(fds[1]);

  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
  EXPECT_EQ(single_instance::RuntimeDir(), m_dir + "ketrin/");
  struct stat st {};
  ASSERT_EQ(::stat((m_dir + "ketrin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod((m_dir + "ketrin").c_str(), 0755);  // opened up by someone: not used
  EXPECT_EQ(single_instance::RuntimeDir(), "");
  if (old)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
