// Modal windows over a window of the main window's area (a test window or the comparison): a
// dialog, message box or menu whose parent is one of its panes (or a dialog of theirs), shown by
// a handler of that pane and running its own event loop until it ends. Such a window is an
// object of the handler's stack frame and a Qt child of the pane at once.
//
// The window may close while one runs (the downloader's hand-over, the window list's close box, a
// queued command from the main window). Freed then, the pane would destroy the dialog as its
// child and the handler's stack frame destroy it again, and the handler would go on in a freed
// pane. So the close ends the modal windows over the window (the export dialog stops its export
// first) and the window closes at once (hidden, out of the main window's lists), but it is freed
// only after their event loops, and the loop the close came from, have returned.
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

class QMdiSubWindow;

// The modal windows now shown over owner (its descendants that are visible modal windows or
// menus), outer ones first.
std::vector<QPointer<QWidget>> ModalWindowsOver(const QWidget& owner);

// Ends every modal window over owner as its Cancel or Escape would, without asking: the export
// dialog stops its running export and forgets the test first (its thread has ended on return).
// Their event loops return once control is back in them. Returns the windows ended.
std::vector<QPointer<QWidget>> EndModalWindowsOver(const QWidget& owner);

// The owner is being destroyed while modal windows over it still run (not through a close): they
// end, and leave owner as their parent, so that its destruction does not destroy them as its
// children; the stack frames that show them destroy them.
void ReleaseModalWindowsOver(const QWidget& owner);

// Makes the closing of window (deleted on close) safe while modal windows over it run, as above.
// The guard is a child of window and goes with it.
void GuardCloseDuringModalWindows(QMdiSubWindow& window);
