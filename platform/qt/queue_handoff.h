// The hand-off of work through Qt's event queue from one thread to another, made visible to
// ThreadSanitizer.
//
// Qt's queue is locked with Qt's own futex-based mutexes, which ThreadSanitizer cannot see when
// Qt itself is not built with it (Debian's is not): an event or a queued call that a worker
// fills and the user-interface thread then reads would look raced although the queue orders
// them. Whoever posts marks the hand-off (QueueHandOff) just before it posts, and whoever runs
// or drops a posted event or call marks the take-over (QueueTakeOver) before it reads a byte of
// it, so that the posting thread's writes happen before the reads, as the queue ensures. Both
// act on one token for the whole queue, the way the queue's lock orders every poster before the
// thread that empties it. Without ThreadSanitizer they compile to nothing.
//
// CallReceiver and PostCall queue a call to the receiver's thread with both marks in place, for
// a worker whose result the user-interface thread takes.
//
// Threads: any thread may call QueueHandOff, QueueTakeOver and PostCall; a CallReceiver lives on
// the thread that runs its calls.
#pragma once

#include <QObject>

#include <functional>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace detail {
inline char queueToken;
}

inline void QueueHandOff()
{
#if defined(__SANITIZE_THREAD__)
  __tsan_release(&detail::queueToken);
#endif
}

inline void QueueTakeOver()
{
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(&detail::queueToken);
#endif
}

// Runs the calls posted to it on its own thread, in posting order; calls still queued when it is
// destroyed are dropped with it, unrun.
class CallReceiver : public QObject {
public:
  bool event(QEvent* e) override;
};

// Queues `call` to run on the receiver's thread. The call is made whole before the hand-off.
void PostCall(CallReceiver* receiver, std::function<void()> call);

}  // namespace platform
