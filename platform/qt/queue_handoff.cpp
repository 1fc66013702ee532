/*
 * Carries a callable to another thread as a custom event that PostCall queues and
 * CallReceiver::event runs.
 */
#include "platform/qt/queue_handoff.h"

#include <QCoreApplication>
#include <QEvent>

namespace platform {

namespace {

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CallEvent : public QEvent {
public:
  explicit CallEvent(std::function<void()> call) : QEvent(kCallEvent), call(std::move(call)) {}
  // Run or dropped, it goes on the receiver's thread after the hand-off.
  ~CallEvent() override { QueueTakeOver(); }

  std::function<void()> call;
};

}  // namespace

bool CallReceiver::event(QEvent* e)
{
  // Comes before the type is read, since that read already touches the poster's memory.
  QueueTakeOver();
  if (e->type() != kCallEvent)
    return QObject::event(e);
  auto* posted = static_cast<CallEvent*>(e);
  if (posted->call)
    posted->call();
  return true;
}

void PostCall(CallReceiver* receiver, std::function<void()> call)
{
  auto* event = new CallEvent(std::move(call));
  QueueHandOff();
  // The queue owns the event from here and deletes it, so don't touch it afterwards.
  QCoreApplication::postEvent(receiver, event);
}

}  // namespace platform
