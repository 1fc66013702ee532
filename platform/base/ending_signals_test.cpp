#include "platform/base/ending_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

// Runs `body` in a child process (the handlers are the process's own) and gives its wait status.
// The child says what it found by its exit code.
int InChild(const std::function<int()>& body)
{
  const pid_t pid = ::fork();
  if (pid == 0)
    ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Waits for the byte of the first signal; the signal's number, or -1 when none came.
int ByteOnPipe(int readEnd)
{
  pollfd watched{readEnd, POLLIN, 0};
  unsigned char number = 0;
  if (::poll(&watched, 1, -1) != 1 || ::read(readEnd, &number, 1) != 1)
    return -1;
  return number;
}

// The first signal only tells the pipe (the program ends through its loop); a second one, or an
// ending that does not finish before the alarm, ends the process at once. A signal the starter
// ignored stays ignored.
TEST(EndingSignals, TheFirstSignalIsToldTheNextOrTheAlarmEndsTheProcess)
{
  const struct {
    const char* what;
    int first;
    int second;  // 0: none, the child then waits for ever
    int endedBy;
  } cases[] = {
      {"SIGTERM twice", SIGTERM, SIGTERM, SIGTERM},
      {"SIGHUP, then SIGTERM", SIGHUP, SIGTERM, SIGTERM},
      {"SIGTERM, then an ending that hangs", SIGTERM, 0, SIGALRM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = InChild([&c] {
      const int readEnd = platform::InstallEndingSignals(1);
      if (readEnd < 0 || platform::EndingSignal() != 0)
        return 10;
      ::raise(c.first);
      if (ByteOnPipe(readEnd) != c.first || platform::EndingSignal() != c.first)
        return 11;
      if (c.second != 0)
        ::raise(c.second);
      for (;;)
        ::pause();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.endedBy);
  }

  const int status = InChild([] {
    ::signal(SIGHUP, SIG_IGN);
    if (platform::InstallEndingSignals(1) < 0)
      return 10;
    ::raise(SIGHUP);
    return platform::EndingSignal() == 0 ? 0 : 11;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an ignored SIGHUP stays ignored";
}

}  // namespace
