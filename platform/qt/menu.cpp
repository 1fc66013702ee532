/*
 * Wraps a QMenu so that each command item carries its id as a property on the QAction, which is
 * how later calls find the item and how Track learns what was picked. Submenus are wrappers of the
 * same kind, so a pick inside one yields its id in the same way. Track takes the answer from an
 * installed responder or from the real menu, and both paths then share the hand-over to the owner.
 */
#include "platform/qt/menu.h"

#include "platform/qt/modal.h"
#include "platform/qt/window.h"

namespace platform {

namespace {
constexpr char kIdProperty[] = "ketrinCommandId";
constexpr char kTipProperty[] = "ketrinItemTip";
}

PopupMenu::PopupMenu() = default;
PopupMenu::~PopupMenu() = default;

// Track reads id 0 as no pick and never dispatches it, so a command needs a nonzero id.
void PopupMenu::AppendItem(unsigned id, const std::wstring& text, bool checked, bool enabled)
{
  QAction* action = menu_.addAction(QString::fromStdWString(text));
  action->setProperty(kIdProperty, id);
  action->setCheckable(checked);
  action->setChecked(checked);
  action->setEnabled(enabled);
}

void PopupMenu::AppendSeparator()
{
  menu_.addSeparator();
}

PopupMenu& PopupMenu::AppendSubMenu(const std::wstring& text)
{
  // Held by pointer so that the sub-menu stays at its address when the vector grows: both the
  // returned reference and menu_ refer to it.
  subMenus_.push_back(std::make_unique<PopupMenu>());
  PopupMenu& sub = *subMenus_.back();
  sub.menu_.setTitle(QString::fromStdWString(text));
  menu_.addMenu(&sub.menu_);
  return sub;
}

QAction* PopupMenu::Find(unsigned id) const
{
  // Searches this menu only; items of a submenu are reached through the reference AppendSubMenu
  // returned. Separators and submenus carry no id and would read as 0, so they are skipped.
  for (QAction* a : menu_.actions())
    if (!a->isSeparator() && !a->menu() && a->property(kIdProperty).toUInt() == id)
      return a;
  return nullptr;
}

void PopupMenu::CheckItem(unsigned id, bool checked)
{
  if (QAction* a = Find(id)) {
    // Clearing the mark of a plain item leaves it plain, so a pick does not toggle it.
    a->setCheckable(a->isCheckable() || checked);
    a->setChecked(checked);
  }
}

void PopupMenu::SetItemText(unsigned id, const std::wstring& text)
{
  if (QAction* a = Find(id))
    a->setText(QString::fromStdWString(text));
}

void PopupMenu::EnableItem(unsigned id, bool enabled)
{
  if (QAction* a = Find(id))
    a->setEnabled(enabled);
}

void PopupMenu::SetItemTip(unsigned id, const std::wstring& tip)
{
  QAction* a = Find(id);
  if (a == nullptr)
    return;
  // Without a tip of its own an action's tip is its text: the item's own is kept beside it.
  a->setToolTip(tip.empty() ? QString() : QString::fromStdWString(tip));
  a->setProperty(kTipProperty, QString::fromStdWString(tip));
  if (!tip.empty())
    menu_.setToolTipsVisible(true);
}

std::wstring PopupMenu::GetItemTip(unsigned id) const
{
  const QAction* a = Find(id);
  // Read from the property, since toolTip() would give the item's text when no tip is set.
  return a != nullptr ? a->property(kTipProperty).toString().toStdWString() : std::wstring();
}

bool PopupMenu::IsChecked(unsigned id) const
{
  const QAction* a = Find(id);
  return a && a->isChecked();
}

bool PopupMenu::IsEnabled(unsigned id) const
{
  const QAction* a = Find(id);
  return a && a->isEnabled();
}

int PopupMenu::GetItemCount() const
{
  return static_cast<int>(menu_.actions().size());
}

unsigned PopupMenu::GetItemId(int index) const
{
  const QList<QAction*> actions = menu_.actions();
  if (index < 0 || index >= actions.size() || actions[index]->isSeparator() ||
      actions[index]->menu())
    return 0;
  return actions[index]->property(kIdProperty).toUInt();
}

std::wstring PopupMenu::GetItemText(int index) const
{
  const QList<QAction*> actions = menu_.actions();
  if (index < 0 || index >= actions.size())
    return {};
  return actions[index]->text().toStdWString();
}

void PopupMenu::RemoveAll()
{
  // References that AppendSubMenu returned are invalid once subMenus_ is cleared.
  menu_.clear();
  subMenus_.clear();
}

unsigned PopupMenu::Track(Window* owner, Point screen, unsigned flags)
{
  unsigned id = 0;
  if (const ModalResponder* responder = detail::CurrentResponder()) {
    ModalRequest request;
    request.kind = ModalKind::kMenu;
    request.menu = this;
    request.at = screen;
    id = static_cast<unsigned>((*responder)(request).code);
  } else {
    QPoint at(screen.x, screen.y);
    // Moves the left edge back by the menu's width: 120 wide at x 500 opens at 380.
    if (flags & kAlignRight)
      at.rx() -= menu_.sizeHint().width();
    if (QAction* picked = menu_.exec(at)) {
      id = picked->property(kIdProperty).toUInt();
      // Qt flipped the mark of a checkable item as it was picked: put it back.
      if (picked->isCheckable())
        picked->setChecked(!picked->isChecked());
    }
  }
  if (owner)
    owner->LeaveIfPointerGone();
  if (id != 0 && owner && !(flags & kReturnCommand))
    owner->DispatchCommand(id);
  return id;
}

}  // namespace platform
