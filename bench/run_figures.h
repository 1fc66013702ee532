// What every benchmark prints of the machine it ran on: the processor cores it was allowed to run
// on (its affinity, as taskset sets it) against those the machine has, and the processor time its
// threads (and the child processes it waited for) took, to set beside its wall-clock times.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace benchsupport {

// The cores this process may run on, as a list of ranges ("0-3", "0,2,4-7"), and their number.
struct CoreSet {
  std::string list;
  int count = 0;
};

inline CoreSet AllowedCores()
{
  CoreSet set;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0)
    return set;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &mask))
      continue;
    int last = c;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &mask))
      ++last;
    if (!set.list.empty())
      set.list += ',';
    set.list += last == c ? std::to_string(c) : std::to_string(c) + "-" + std::to_string(last);
    set.count += last - c + 1;
    c = last;
  }
  return set;
}

// The cores the machine has online.
inline int OnlineCores()
{
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 0;
}

// One line naming the cores, e.g. "cores 0-3 (4 of 15)".
inline std::string CoresText()
{
  const CoreSet set = AllowedCores();
  return "cores " + set.list + " (" + std::to_string(set.count) + " of " +
         std::to_string(OnlineCores()) + ")";
}

// Processor time (user and system) of `who` (RUSAGE_SELF: every thread of this process so far;
// RUSAGE_CHILDREN: the children waited for), in seconds.
inline double ProcessorSeconds(int who = RUSAGE_SELF)
{
  rusage u{};
  if (getrusage(who, &u) != 0)
    return 0;
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Processor time of the calling thread alone, in seconds.
inline double ThreadProcessorSeconds()
{
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
    return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace benchsupport
