// A turn of a wait loop that does not sleep: tells the processor that the thread waits, so that it
// spends less on it (and gives its core's other thread the turn). Any thread.
#pragma once

namespace platform {

inline void WaitPause()
{
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace platform
