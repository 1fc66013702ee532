// Waiting in a test for what threads, timers, a server or another process do in their own time.
// Header only. It takes the clocks from <thread>, not <chrono>: the latter's unit texts do not
// compile where narrow literals are code page 936.
#pragma once

#include <functional>
#include <thread>

namespace testsupport {

// The bound of such a wait: it only limits how long a failing test hangs, and never decides
// whether a test that does not fail passes.
inline constexpr std::chrono::seconds kSoon{60};

// Polls `done` every `poll` until it holds or kSoon passed; returns whether it held.
inline bool Soon(const std::function<bool()>& done,
                 std::chrono::milliseconds poll = std::chrono::milliseconds(10))
{
  const auto until = std::chrono::steady_clock::now() + kSoon;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace testsupport
