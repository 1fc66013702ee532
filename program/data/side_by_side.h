// Two pieces of work of one build done at once: one on a thread of its own, one on the caller's.
#pragma once

#include <exception>
#include <system_error>
#include <thread>

// Runs beside() on a thread of its own and here() on the calling thread, and returns when both
// are done. When `apart` is false or no thread can be had, beside() runs here after here().
// What here() throws propagates once the thread has been joined; else what beside() threw is
// thrown here. The two must share nothing that either writes.
template <typename Beside, typename Here>
void RunSideBySide(bool apart, Beside&& beside, Here&& here)
{
  std::exception_ptr failure;
  {
    std::jthread thread;
    if (apart) {
      try {
        thread = std::jthread([&] {
          try {
            beside();
          } catch (...) {
            failure = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
      }
    }
    const bool threadRuns = thread.joinable();
    here();
    if (!threadRuns)
      beside();
  }  // the thread is joined here, also when here() threw
  if (failure)
    std::rethrow_exception(failure);
}
