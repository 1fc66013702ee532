/*
 * Shows a flat list of rows with a check box in column 0, a box in the header that follows them,
 * per-cell colours, one in-place editor and sorting by header click. m_rows runs parallel to the
 * top-level items, so code that inserts, clears or reorders items must do the same to it, and a
 * column change resizes the colour lists in each entry. The cell being edited is held as a row and
 * column index, so an open edit is ended before rows or columns move. Box clicks, committed edits
 * and sorts are reported to the nearest platform::Window above.
 */
#include "toolkit/controls/check_report_ctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "toolkit/controls/report_sort.h"

namespace NS_ZEQ_WND::NS_ZEQ_WND_REPORT {

namespace {

// The width at the left of a column-0 cell that counts as its check box.
constexpr int kCheckBoxWidth = 20;

// The header images: nothing, an unchecked box, a checked box.
QIcon HeadIcon(int image)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  if (image != kHeadNone) {
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // With the one-pixel pen the box covers pixels 1 to 14 both ways, which leaves a transparent
    // border in the 16 by 16 image.
    p.drawRect(1, 1, 13, 13);
    if (image == kHeadChecked) {
      p.setPen(QPen(QColor(0, 0xB0, 0), 2));
      p.drawLine(4, 8, 7, 11);
      p.drawLine(7, 11, 12, 4);
    }
  }
  return QIcon(pixmap);
}

// Buttons other than the right and middle ones, side buttons included, are reported as the left
// one.
unsigned MouseMessage(Qt::MouseButton button, bool doubleClick)
{
  switch (button) {
    case Qt::RightButton: return doubleClick ? kWmRButtonDblClk : kWmRButtonDown;
    case Qt::MiddleButton: return doubleClick ? kWmMButtonDblClk : kWmMButtonDown;
    default: return doubleClick ? kWmLButtonDblClk : kWmLButtonDown;
  }
}

}  // namespace

// ---------------------------------------------------------------- CCheckHeadCtrl

CCheckHeadCtrl::CCheckHeadCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
  setSectionsClickable(true);
  setStretchLastSection(false);
}

void CCheckHeadCtrl::SetCheckImage(int image)
{
  // Kept even while there is no column to show it on; InsertColumn applies it again when
  // m_checkHeader is set.
  m_image = image;
  if (model() && model()->columnCount() > 0)
    model()->setHeaderData(0, Qt::Horizontal, HeadIcon(image), Qt::DecorationRole);
}

// ---------------------------------------------------------------- CCheckReportCtrl

CCheckReportCtrl::CCheckReportCtrl(QWidget* parent) : platform::ListCtrl(parent)
{
  m_head = new CCheckHeadCtrl(this);
  setHeader(m_head);
  m_head->setSectionsClickable(true);
  // Qt's own cell editors stay off; StartEdit lays m_editor over the cell instead.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  // As a child of the viewport the editor takes cell rectangles in viewport coordinates without
  // conversion.
  m_editor = new QLineEdit(viewport());
  m_editor->hide();
  m_editor->installEventFilter(this);
  connect(m_head, &QHeaderView::sectionClicked, this, &CCheckReportCtrl::OnHeaderClicked);
  // A change of text or check state in column 0 recomputes the header box, so SetCheck need not do
  // it itself.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    if (column == 0)
      FollowRows();
  });
}

CCheckReportCtrl::~CCheckReportCtrl() = default;

// Climbs the parent chain and stops at the first platform::Window; without one the message is
// dropped.
void CCheckReportCtrl::SendToParent(unsigned message, platform::WParam w, platform::LParam l)
{
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    if (auto* window = qobject_cast<platform::Window*>(p)) {
      window->SendMessage(message, w, l);
      return;
    }
  }
}

bool CCheckReportCtrl::SetTwoColumns(const std::wstring& first, const std::wstring& second)
{
  // Rows go first, so that DeleteColumn has no cell texts to shift.
  DeleteAllItems();
  DeleteAllColumns();
  InsertColumn(0, first, 50);
  InsertColumn(1, second, 280);
  m_checkHeader = true;
  m_head->SetCheckImage(kHeadUnchecked);
  FollowRows();
  return true;
}

int CCheckReportCtrl::InsertColumn(int column, const std::wstring& title, int width,
                                   platform::ColumnAlign align)
{
  EndEdit(true);
  const int at = platform::ListCtrl::InsertColumn(column, title, width, align);
  // Uses the index the base class returned, so that the colour lists grow at the place where the
  // column really went.
  InsertColumnColors(at, true);
  m_head->setSectionsClickable(true);
  if (m_checkHeader)
    m_head->SetCheckImage(m_head->GetCheckImage());
  return at;
}

bool CCheckReportCtrl::DeleteColumn(int column)
{
  EndEdit(true);
  const int count = columnCount();
  if (column < 0 || column >= count)
    return false;
  QStringList titles;
  for (int c = 0; c < count; ++c) {
    if (c != column)
      titles << headerItem()->text(c);
  }
  // Moves the texts right of the column one place left before the last column is cut off. Deleting
  // column 1 of 4 copies 2 to 1 and 3 to 2, then drops 3. Check states are not moved; they stay in
  // column 0.
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = topLevelItem(r);
    for (int c = column; c + 1 < count; ++c)
      item->setText(c, item->text(c + 1));
  }
  setColumnCount(count - 1);
  setHeaderLabels(titles);
  InsertColumnColors(column, false);
  return true;
}

void CCheckReportCtrl::DeleteAllColumns()
{
  while (columnCount() > 0)
    DeleteColumn(0);
}

// Keeps each row's two colour lists as long as the column count. An inserted column starts in the
// default window colours; erasing past the end of the list does nothing.
void CCheckReportCtrl::InsertColumnColors(int column, bool insert)
{
  for (auto& row : m_rows) {
    if (insert) {
      row->textColors.insert(row->textColors.begin() + column, platform::kColorWindowText);
      row->backColors.insert(row->backColors.begin() + column, platform::kColorWindow);
    } else if (column < static_cast<int>(row->textColors.size())) {
      row->textColors.erase(row->textColors.begin() + column);
      row->backColors.erase(row->backColors.begin() + column);
    }
  }
}

// Must run after the columns exist and right after the item is inserted at the same row, since the
// colour lists take their length from columnCount().
void CCheckReportCtrl::AllocItemData(int row)
{
  auto info = std::make_unique<CheckReportRowInfo>();
  info->textColors.assign(static_cast<size_t>(columnCount()), platform::kColorWindowText);
  info->backColors.assign(static_cast<size_t>(columnCount()), platform::kColorWindow);
  m_rows.insert(m_rows.begin() + row, std::move(info));
}

int CCheckReportCtrl::InsertItem(int row, const std::wstring& text)
{
  EndEdit(true);
  // A new row breaks the sorted order, so the next click on a header sorts ascending again.
  m_sortColumn = -1;
  m_sortAscending = true;
  const int at = platform::ListCtrl::InsertItem(row, text);
  AllocItemData(at);
  QTreeWidgetItem* item = topLevelItem(at);
  // Qt must not toggle the box by itself; mousePressEvent does it and reports the change.
  item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  return at;
}

int CCheckReportCtrl::DeleteAllItems()
{
  // The typed text is discarded, as its row is about to go; no message is sent.
  EndEdit(false);
  const int count = topLevelItemCount();
  m_rows.clear();
  clear();
  // Clearing raises no itemChanged, so the header box is recomputed here.
  FollowRows();
  return count;
}

void CCheckReportCtrl::EnforceSingleCheck(int) {}

bool CCheckReportCtrl::GetCheck(int row) const
{
  // A row out of range gives a null item and so false; mousePressEvent relies on this when it
  // passes -1 for a click on empty space.
  const QTreeWidgetItem* item = topLevelItem(row);
  return item && item->checkState(0) == Qt::Checked;
}

void CCheckReportCtrl::SetCheck(int row, bool check)
{
  if (QTreeWidgetItem* item = topLevelItem(row))
    item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
}

void CCheckReportCtrl::SetItemData(int row, std::uintptr_t data)
{
  if (row >= 0 && row < static_cast<int>(m_rows.size()))
    m_rows[static_cast<size_t>(row)]->data = data;
}

std::uintptr_t CCheckReportCtrl::GetItemData(int row) const
{
  return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)]->data
                                                           : 0;
}

void CCheckReportCtrl::SetCellColors(int row, int column, COLORREF text, COLORREF back)
{
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= columnCount())
    return;
  m_rows[static_cast<size_t>(row)]->textColors[static_cast<size_t>(column)] = text;
  m_rows[static_cast<size_t>(row)]->backColors[static_cast<size_t>(column)] = back;
  viewport()->update();
}

void CCheckReportCtrl::OnCustomDraw(int row, int column, CellColors& colors) const
{
  // Cells without an entry keep the colours the caller put in.
  if (row < 0 || row >= static_cast<int>(m_rows.size()))
    return;
  const CheckReportRowInfo& info = *m_rows[static_cast<size_t>(row)];
  if (column >= 0 && column < static_cast<int>(info.textColors.size())) {
    colors.text = info.textColors[static_cast<size_t>(column)];
    colors.background = info.backColors[static_cast<size_t>(column)];
  }
}

void CCheckReportCtrl::FollowRows()
{
  // While m_followingRows is set, rows are being changed in bulk and the header is left alone.
  if (!m_checkHeader || m_followingRows)
    return;
  // One unchecked row is enough to uncheck the header; an empty list counts as all checked.
  bool allChecked = true;
  for (int r = 0; r < topLevelItemCount() && allChecked; ++r)
    allChecked = GetCheck(r);
  m_head->SetCheckImage(allChecked ? kHeadChecked : kHeadUnchecked);
}

void CCheckReportCtrl::OnHeaderClicked(int column)
{
  if (column == 0 && m_checkHeader) {
    const int image = m_head->GetCheckImage() == kHeadUnchecked ? kHeadChecked : kHeadUnchecked;
    m_head->SetCheckImage(image);
    // Without the flag, checking the first of three unchecked rows would find the other two
    // unchecked and switch the header back, with a new scan for each row.
    m_followingRows = true;
    for (int r = 0; r < topLevelItemCount(); ++r)
      SetCheck(r, image == kHeadChecked);
    m_followingRows = false;
    return;
  }
  // Repeated clicks on one column give ascending, descending, ascending; another column starts
  // ascending.
  const bool ascending = column != m_sortColumn || !m_sortAscending;
  SortItems(column, ascending);
}

void CCheckReportCtrl::SelectOnly(int row)
{
  clearSelection();
  if (QTreeWidgetItem* item = topLevelItem(row)) {
    setCurrentItem(item);
    item->setSelected(true);
  }
}

// ---------------------------------------------------------------- mouse and keys

void CCheckReportCtrl::mousePressEvent(QMouseEvent* e)
{
  const QPoint pos = e->position().toPoint();
  const QModelIndex index = indexAt(pos);
  const int row = index.isValid() ? index.row() : -1;
  const int column = index.isValid() ? index.column() : -1;
  // The check state, open edit and selection are read before EndEdit and the base handler can
  // change them.
  const bool checkBefore = GetCheck(row);
  const bool editWasOpen = IsEditing();
  QTreeWidgetItem* item = topLevelItem(row);
  const bool wasSelectedFocused = item && item->isSelected() && currentItem() == item;
  EndEdit(true);
  const bool doubleClick = e->type() == QEvent::MouseButtonDblClick;
  if (doubleClick)
    platform::ListCtrl::mouseDoubleClickEvent(e);
  else
    platform::ListCtrl::mousePressEvent(e);
  // Sets the opposite of the state before the press. A double click passes here twice, once as a
  // press and once as a double click, so it toggles the box twice and sends two messages.
  if (item && column == 0 && pos.x() - visualRect(index).left() < kCheckBoxWidth &&
      e->button() == Qt::LeftButton)
    SetCheck(row, !checkBefore);
  const bool changed = item && GetCheck(row) != checkBefore;
  if (changed) {
    SelectOnly(row);
    SendToParent(kMsgCheckChanged, static_cast<platform::WParam>(row),
                 MouseMessage(e->button(), doubleClick));
  }
  // The first click on a row selects it and a second one on a cell opens the editor. A click that
  // closes an open edit or toggles a box opens none, and column 0 cannot be opened by mouse.
  if (e->button() == Qt::LeftButton && !doubleClick && m_editable && !changed && !editWasOpen &&
      wasSelectedFocused && column != 0)
    StartEdit(row, column);
}

void CCheckReportCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
  mousePressEvent(e);
}

void CCheckReportCtrl::keyPressEvent(QKeyEvent* e)
{
  if (!IsEditing() && e->key() == Qt::Key_Space)
    return;  // the keyboard never toggles a check box
  platform::ListCtrl::keyPressEvent(e);
}

bool CCheckReportCtrl::eventFilter(QObject* watched, QEvent* e)
{
  // The filter sees a key before the line edit does; returning true keeps it from the line edit,
  // false lets it be typed.
  if (watched == m_editor && e->type() == QEvent::KeyPress && IsEditing())
    return EditKey(static_cast<QKeyEvent*>(e)->key());
  return platform::ListCtrl::eventFilter(watched, e);
}

bool CCheckReportCtrl::EditKey(int key)
{
  // Copied because EndEdit resets both members to -1 before StartEdit needs them.
  const int row = m_editRow;
  const int column = m_editColumn;
  switch (key) {
    case Qt::Key_Tab:
      EndEdit(true);
      // Tab in the last column wraps to column 0 of the same row.
      StartEdit(row, column + 1 < columnCount() ? column + 1 : 0);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: EndEdit(true); return true;
    case Qt::Key_Escape: EndEdit(false); return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int next = key == Qt::Key_Up ? row - 1 : row + 1;
      // Past the first or last row the key goes to the list and the editor stays open.
      if (next < 0 || next >= topLevelItemCount()) {
        QKeyEvent forwarded(QEvent::KeyPress, key, Qt::NoModifier);
        platform::ListCtrl::keyPressEvent(&forwarded);
        return true;
      }
      EndEdit(true);
      StartEdit(next, column);
      scrollToItem(topLevelItem(next));
      return true;
    }
    default: return false;
  }
}

// ---------------------------------------------------------------- editing

bool CCheckReportCtrl::StartEdit(int row, int column)
{
  if (!m_editable || row < 0 || row >= topLevelItemCount() || column < 0 || column >= columnCount())
    return false;
  // The cell is already open; starting again would overwrite the typed text with the stored one.
  if (row == m_editRow && column == m_editColumn)
    return true;
  EndEdit(true);
  m_editRow = row;
  m_editColumn = column;
  SelectOnly(row);
  const Qt::Alignment headAlign = Qt::Alignment(headerItem()->textAlignment(column));
  const Qt::Alignment align = (headAlign & Qt::AlignHCenter) ? Qt::AlignHCenter
                              : (headAlign & Qt::AlignRight) ? Qt::AlignRight
                                                             : Qt::AlignLeft;
  m_editor->setAlignment(align | Qt::AlignVCenter);
  m_editor->setFont(font());
  QTreeWidgetItem* item = topLevelItem(row);
  // The row's rectangle spans all columns; cutting it with the column's strip leaves the cell.
  m_editor->setGeometry(visualItemRect(item).intersected(
      QRect(columnViewportPosition(column), 0, columnWidth(column), viewport()->height())));
  m_editor->setText(item->text(column));
  m_editor->show();
  m_editor->selectAll();
  m_editor->setFocus();
  return true;
}

// Closes the editor and returns true only when a commit changed the text; unchanged text sends no
// message.
bool CCheckReportCtrl::EndEdit(bool commit)
{
  if (!IsEditing() || !topLevelItem(m_editRow) || m_editColumn >= columnCount()) {
    m_editRow = m_editColumn = -1;
    m_editor->hide();
    return false;
  }
  const int row = m_editRow;
  const int column = m_editColumn;
  // Reset before anything else happens, so that a nested call, such as from the window handling
  // kMsgCellEdited, takes the early exit above instead of committing twice.
  m_editRow = m_editColumn = -1;
  const QString text = m_editor->text();
  bool changed = false;
  QTreeWidgetItem* item = topLevelItem(row);
  if (commit && text != item->text(column)) {
    item->setText(column, text);
    // The edited text may no longer fit the order, so the sort is forgotten.
    m_sortColumn = -1;
    m_sortAscending = true;
    changed = true;
  }
  m_editor->hide();
  setFocus();
  if (changed)
    SendToParent(kMsgCellEdited, static_cast<platform::WParam>(row), column);
  return changed;
}

// ---------------------------------------------------------------- sorting

void CCheckReportCtrl::SortItems(int column, bool ascending)
{
  // Committed first, so that the new text takes part in the sort and its message carries the row
  // number from before it.
  EndEdit(true);
  if (column < 0 || column >= columnCount() || !HasHeader() || !m_head->sectionsClickable())
    return;
  m_sortColumn = column;
  m_sortAscending = ascending;
  const int count = topLevelItemCount();
  if (count >= 2) {
    std::vector<std::wstring> texts;
    for (int r = 0; r < count; ++r)
      texts.push_back(GetItemText(r, column));
    // Each entry is the old index of the row that goes to that position: 2, 0, 1 puts old row 2
    // first. Every old index must occur exactly once, or a taken item would not return to the
    // list.
    const std::vector<int> order = SortReportRows(texts, ascending);
    QTreeWidgetItem* current = currentItem();
    std::vector<QTreeWidgetItem*> items;
    std::vector<bool> selected;
    for (int r = 0; r < count; ++r) {
      items.push_back(topLevelItem(r));
      selected.push_back(topLevelItem(r)->isSelected());
    }
    m_followingRows = true;
    // Taking an item hands it over without deleting it; items holds it until it is added again.
    // Its selection is lost on the way, hence the saved flags.
    while (topLevelItemCount() > 0)
      takeTopLevelItem(0);
    std::vector<std::unique_ptr<CheckReportRowInfo>> rows;
    for (int r : order) {
      addTopLevelItem(items[static_cast<size_t>(r)]);
      // Colours and data move with their item, which keeps m_rows parallel.
      rows.push_back(std::move(m_rows[static_cast<size_t>(r)]));
    }
    m_rows = std::move(rows);
    for (int r : order)
      items[static_cast<size_t>(r)]->setSelected(selected[static_cast<size_t>(r)]);
    // NoUpdate moves the focus back without disturbing the selection just restored.
    if (current)
      setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    m_followingRows = false;
  }
  // Sent even with fewer than two rows, where there was nothing to reorder.
  SendToParent(kMsgSorted, static_cast<platform::WParam>(column), ascending ? 1 : 0);
}

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_REPORT
