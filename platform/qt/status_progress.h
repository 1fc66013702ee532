// StatusProgress: the progress bar of a main window's status bar with its Cancel button, shared
// by the window's long pieces of work (a file that opens, a grid's copy or search).
//
// Each piece of work holds an entry while it runs: a text shown in the bar (a file's name; empty:
// the percentage alone), its progress (done of total; a total of 0 shows a busy bar, which draws
// no text) and, when it can be stopped, what stopping it does. The bar shows the newest entry
// still open. The Cancel button, and Esc anywhere in the window while the shown entry can be
// stopped, stop that entry (its cancel function runs, then the entry ends). Without entries the
// bar and the button are hidden; the widget itself stays in the status bar.
//
// Ownership: the main window's status bar owns the widget; works find it from any widget of that
// window with Of() and must not keep the pointer past their entry (QPointer). User-interface
// thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QProgressBar;
class QShortcut;
class QToolButton;

namespace platform {

class StatusProgress : public QWidget {
  Q_OBJECT
public:
  using Entry = int;
  using Cancel = std::function<void()>;
  // The bar's range of a determinate entry.
  static constexpr int kBarRange = 1000;

  explicit StatusProgress(QWidget* parent = nullptr);
  ~StatusProgress() override;

  // The status progress of the top-level window that holds `widget` (not one of a window opened
  // from it); null when it has none.
  static StatusProgress* Of(const QWidget* widget);

  // Opens an entry (shown at once, busy until its first Set); `cancel` empty: Cancel and Esc do
  // nothing for it.
  Entry Begin(const QString& text, Cancel cancel = {});
  void Set(Entry entry, uint64_t done, uint64_t total);
  void SetText(Entry entry, const QString& text);
  // Closes an entry (an unknown or closed one: nothing).
  void End(Entry entry);
  // Stops the shown entry: what the Cancel button and Esc do.
  void CancelShown();
  // The button's text, in the program's language.
  void SetCancelText(const QString& text);

  bool HasEntries() const { return !m_items.empty(); }
  QProgressBar* Bar() const { return m_bar; }
  QToolButton* CancelButton() const { return m_cancel; }

private:
  struct Item {
    Entry id = 0;
    QString text;
    uint64_t done = 0;
    uint64_t total = 0;
    Cancel cancel;
  };
  Item* Find(Entry entry);
  void ShowNewest();

  std::vector<Item> m_items;  // oldest first
  Entry m_next = 1;
  QProgressBar* m_bar = nullptr;
  QToolButton* m_cancel = nullptr;
  QShortcut* m_escape = nullptr;
};

}  // namespace platform
