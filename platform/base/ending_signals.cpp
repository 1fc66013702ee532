#include "platform/base/ending_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

std::atomic<int> g_signal{0};
std::atomic<int> g_writeEnd{-1};
std::atomic<unsigned> g_seconds{kEndingSeconds};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);

void EndsAtOnce(int signal)
{
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);  // taken as the handler returns: the signal is blocked while it runs
}

void OnEndingSignal(int signal)
{
  const int saved = errno;
  int none = 0;
  if (!g_signal.compare_exchange_strong(none, signal)) {
    EndsAtOnce(signal);
  } else {
    alarm(g_seconds.load());
    const unsigned char number = static_cast<unsigned char>(signal);
    const int fd = g_writeEnd.load();
    if (fd < 0 || write(fd, &number, 1) != 1)
      EndsAtOnce(signal);  // nothing would hear of it
  }
  errno = saved;
}

}  // namespace

int InstallEndingSignals(unsigned endingSeconds)
{
  static int readEnd = -1;
  if (readEnd >= 0)
    return readEnd;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return -1;
  g_seconds.store(endingSeconds > 0 ? endingSeconds : 1);
  g_writeEnd.store(ends[1]);
  // The alarm that bounds the ending ends the process; an alarm ignored by the parent would not.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  action.sa_handler = OnEndingSignal;
  for (const int signal : kSignals)
    sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    // A signal the starter chose to ignore (nohup) stays ignored.
    struct sigaction was {};
    if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
      continue;
    if (sigaction(signal, &action, nullptr) != 0) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      for (const int s : kSignals)
        sigaction(s, &dfl, nullptr);
      g_writeEnd.store(-1);
      close(ends[0]);
      close(ends[1]);
      return -1;
    }
  }
  readEnd = ends[0];
  return readEnd;
}

int EndingSignal()
{
  return g_signal.load();
}

}  // namespace platform
