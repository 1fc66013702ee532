#include "platform/qt/status_progress.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>

#include "platform/qt/plain_tip.h"

namespace platform {

namespace {

constexpr int kStatusBarWidth = 220;
constexpr const char* kPercentFormat = "%p%";
// Room the bar's frame and chunk take beside its text.
constexpr int kBarTextMargins = 16;

// The bar's text: the entry's text, cut in its middle to leave room for the percentage (a long
// file name would otherwise hide it), then the percentage.
QString BarFormat(const QProgressBar& bar, const QString& text)
{
  const QString percent = QString::fromLatin1(kPercentFormat);
  if (text.isEmpty())
    return percent;
  const QFontMetrics metrics(bar.font());
  const int room = kStatusBarWidth - metrics.horizontalAdvance(QStringLiteral(" 100%")) -
                   kBarTextMargins;
  return metrics.elidedText(text, Qt::ElideMiddle, std::max(room, 0)) + QLatin1Char(' ') + percent;
}

}  // namespace

StatusProgress::StatusProgress(QWidget* parent) : QWidget(parent)
{
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  m_bar = new QProgressBar(this);
  m_bar->setFixedWidth(kStatusBarWidth);
  m_bar->setTextVisible(true);
  m_cancel = new QToolButton(this);
  m_cancel->setText(QStringLiteral("Cancel"));
  row->addWidget(m_bar);
  row->addWidget(m_cancel);
  m_bar->hide();
  m_cancel->hide();
  connect(m_cancel, &QToolButton::clicked, this, [this] { CancelShown(); });
  // Esc anywhere in the window, while the shown entry can be stopped.
  m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  m_escape->setContext(Qt::WindowShortcut);
  m_escape->setEnabled(false);
  connect(m_escape, &QShortcut::activated, this, [this] { CancelShown(); });
}

StatusProgress::~StatusProgress() = default;

StatusProgress* StatusProgress::Of(const QWidget* widget)
{
  const QWidget* top = widget ? widget->window() : nullptr;
  if (!top)
    return nullptr;
  if (auto* own = qobject_cast<StatusProgress*>(const_cast<QWidget*>(top)))
    return own;
  // The window's own bar: a window opened from it (a dialog with a bar of its own) is among its
  // children too, and its bar is not this window's.
  for (StatusProgress* progress : top->findChildren<StatusProgress*>())
    if (progress->window() == top)
      return progress;
  return nullptr;
}

StatusProgress::Item* StatusProgress::Find(Entry entry)
{
  const auto it = std::find_if(m_items.begin(), m_items.end(),
                               [entry](const Item& item) { return item.id == entry; });
  return it == m_items.end() ? nullptr : &*it;
}

StatusProgress::Entry StatusProgress::Begin(const QString& text, Cancel cancel)
{
  Item item;
  item.id = m_next++;
  item.text = text;
  item.cancel = std::move(cancel);
  m_items.push_back(std::move(item));
  ShowNewest();
  return m_items.back().id;
}

void StatusProgress::Set(Entry entry, uint64_t done, uint64_t total)
{
  Item* item = Find(entry);
  if (!item)
    return;
  item->done = std::min(done, total);
  item->total = total;
  if (item == &m_items.back())
    ShowNewest();
}

void StatusProgress::SetText(Entry entry, const QString& text)
{
  Item* item = Find(entry);
  if (!item)
    return;
  item->text = text;
  if (item == &m_items.back())
    ShowNewest();
}

void StatusProgress::End(Entry entry)
{
  const auto it = std::find_if(m_items.begin(), m_items.end(),
                               [entry](const Item& item) { return item.id == entry; });
  if (it == m_items.end())
    return;
  m_items.erase(it);
  ShowNewest();
}

void StatusProgress::CancelShown()
{
  if (m_items.empty() || !m_items.back().cancel)
    return;
  const Entry shown = m_items.back().id;
  // The cancel function may end the entry itself, or open another.
  const Cancel cancel = m_items.back().cancel;
  cancel();
  End(shown);
}

void StatusProgress::SetCancelText(const QString& text)
{
  m_cancel->setText(text);
}

void StatusProgress::ShowNewest()
{
  if (m_items.empty()) {
    m_bar->hide();
    m_cancel->hide();
    m_escape->setEnabled(false);
    return;
  }
  const Item& item = m_items.back();
  if (item.total == 0) {
    m_bar->setRange(0, 0);
  } else {
    m_bar->setRange(0, kBarRange);
    m_bar->setValue(static_cast<int>(item.done * kBarRange / item.total));
  }
  m_bar->setFormat(BarFormat(*m_bar, item.text));
  m_bar->setToolTip(PlainTip(item.text));
  m_bar->show();
  m_cancel->setVisible(static_cast<bool>(item.cancel));
  m_escape->setEnabled(static_cast<bool>(item.cancel));
}

}  // namespace platform
