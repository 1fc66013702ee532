// For window tests that run a ruler dialog modally: the next shown dialog of a type is answered
// from the event loop while its DoModal waits.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

namespace curveviewtest {

// Queues `act` to run on the first visible top-level dialog of type T (which then ends it).
template <class T>
void AnswerNextDialog(std::function<void(T&)> act)
{
  QTimer::singleShot(0, [act = std::move(act)] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<T*>(w); dlg != nullptr && dlg->isVisible()) {
        act(*dlg);
        return;
      }
  });
}

}  // namespace curveviewtest
