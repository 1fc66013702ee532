/*
 * Writes a small text report when a fatal signal arrives, then lets that signal end the process.
 * Install does the work that is not fit for a signal handler beforehand: it creates the folder,
 * copies the strings, takes the time offset and sets up a separate stack. OnFatalSignal later
 * reads those globals and formats into buffers on its stack, because the heap may be damaged by
 * then. Install must therefore fill the globals before it registers the handler.
 */
#include "program/shell/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/base/fs.h"

namespace crash_report {
namespace {

constexpr size_t kPathMax = 1024;
constexpr int kMaxFrames = 64;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

char g_folder[kPathMax];
char g_version[64];
long g_utcOffsetSeconds = 0;  // local time - UTC, taken at installation

// A tiny bounded writer into a character buffer (no allocation, no locale).
struct Out {
  char* p;
  size_t left;  // room for characters, the terminator not counted

  // Text that does not fit is cut silently. The buffer needs one byte beyond `left` for the
  // terminator, and p stays on that terminator, so p minus the start is the length.
  void Str(const char* s)
  {
    while (*s && left) {
      *p++ = *s++;
      --left;
    }
    *p = '\0';
  }
  void Num(unsigned long v, int width, int base = 10)
  {
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse. The loop runs at least once, so
    // 0 gives "0"; width pads with zeros but never cuts, so 7 at width 2 is "07" and 123 stays
    // "123".
    do {
      digits[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v && n < 24);
    while (n < width && n < 24)
      digits[n++] = '0';
    while (n && left) {
      *p++ = digits[--n];
      --left;
    }
    *p = '\0';
  }
};

void WriteAll(int fd, const char* s, size_t n)
{
  while (n) {
    const ssize_t w = ::write(fd, s, n);
    // A short write continues with the rest; an error or zero ends the loop, so it cannot spin.
    if (w <= 0)
      return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void CivilFromDays(long z, int& y, int& m, int& d)
{
  // Counts from 1 March of year 0, which puts the leap day at the end of a year. For z = 0 this
  // gives era 4, yoe 369, doy 306 and mp 10, hence 1 January, and the year 1969 + 1 = 1970.
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

const char* SignalName(int sig)
{
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void OnFatalSignal(int sig, siginfo_t* info, void*)
{
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Adding the stored offset avoids localtime_r, which may take locks and is not allowed in a
  // signal handler.
  const long local = static_cast<long>(now.tv_sec) + g_utcOffsetSeconds;
  int year = 0, month = 0, day = 0;
  // Rounds down for times before 1970 too: local = -1 gives day -1, and the next line gives second
  // 86399 of it.
  CivilFromDays(local >= 0 ? local / 86400 : (local - 86399) / 86400, year, month, day);
  const long secs = ((local % 86400) + 86400) % 86400;
  char name[kPathMax + 128];
  Out path{name, sizeof name - 1};
  path.Str(g_folder);
  // Appends the name right after the folder with no separator, so the folder must end in "/". The
  // last part is the low two digits of the microseconds: 123456789 ns gives 123 and 56.
  FormatReportName(path.p, path.left + 1, g_version, year, month, day, int(secs / 3600),
                   int(secs / 60 % 60), int(secs % 60), int(now.tv_nsec / 1000000),
                   int((now.tv_nsec / 1000) % 100));
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    char text[256];
    Out line{text, sizeof text - 1};
    line.Str("KETRIN ");
    line.Str(g_version);
    line.Str("\nsignal ");
    line.Num(static_cast<unsigned long>(sig), 1);
    line.Str(" ");
    line.Str(SignalName(sig));
    line.Str("\naddress 0x");
    line.Num(reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr), 16, 16);
    line.Str("\nbacktrace:\n");
    // The header is written before the stack is walked, so it is kept even if the backtrace fails.
    WriteAll(fd, text, static_cast<size_t>(line.p - text));
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  // Let the process end with the signal as it would have without us.
  struct sigaction dfl {};
  // The signal is blocked while its handler runs, so the one raised below stays pending and ends
  // the process when the handler returns.
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

}  // namespace

void FormatReportName(char* out, size_t size, const char* version, int year, int month, int day,
                      int hour, int minute, int second, int millisecond, int random)
{
  // With size 0 the subtraction below would wrap to a huge room.
  if (size == 0)
    return;
  Out o{out, size - 1};
  *out = '\0';
  o.Str("KETRIN");
  o.Str(version);
  o.Str("_");
  const int parts[] = {month, day, hour, minute, second, millisecond, random};
  o.Num(static_cast<unsigned long>(year), 4);
  for (int part : parts) {
    o.Str("-");
    o.Num(static_cast<unsigned long>(part), 2);
  }
  o.Str(".dmp");
}

bool Install(const std::string& folder, const std::string& version)
{
  // The limits leave room for the terminators copied below. On false no handler has been
  // registered.
  if (folder.size() >= kPathMax || version.size() >= sizeof g_version ||
      !platform::CreateDirs(folder))
    return false;
  std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
  std::memcpy(g_version, version.c_str(), version.size() + 1);
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  g_utcOffsetSeconds = local.tm_gmtoff;
  // backtrace loads its unwinder on first use; do that now, not inside the handler.
  void* warm[2];
  ::backtrace(warm, 2);
  // Static because the handler uses it long after Install returns. A stack overflow leaves no room
  // on the normal stack; this one serves only the thread that calls Install.
  static char alternateStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alternateStack;
  ss.ss_size = sizeof alternateStack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = OnFatalSignal;
  // SA_RESETHAND restores the default action on entry, so the handler is not entered again for the
  // same signal.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  ::sigemptyset(&sa.sa_mask);
  for (int sig : kSignals)
    ::sigaction(sig, &sa, nullptr);
  return true;
}

}  // namespace crash_report
