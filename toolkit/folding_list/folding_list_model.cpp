/*
 * Holds the folding list's state without drawing: the bound data access, the column records per
 * layer, the scroll positions, the rows on the page and the selection. After Attach,
 * ClearSelectionAndLayers sizes the layer records, ResetLayers fills them, Rewind counts the rows,
 * and RefreshVisibleRows fetches the page. Folding and scrolling change m_first, m_total or
 * m_rowsOnPage first and fetch afterwards, because the fetch reads its range from them.
 */
#include "toolkit/folding_list/folding_list_model.h"

#include <algorithm>

namespace NS_ZEQ_LIST {

int CFoldingListModel::Attach(IFoldingDataAccess* access)
{
  m_rows.clear();
  if (!access)
    return -1;
  m_access = access;
  // Dropped before the rebuild, so that a failed build leaves no pointer to the earlier fold
  // tree's layer.
  m_layer = nullptr;
  if (!access->BuildFoldingTree())
    return -1;
  if (!access->GetRootLayer(&m_layer) || !m_layer) {
    m_layer = nullptr;
    return -1;
  }
  m_columnCounts.clear();
  if (!access->GetLayerColumnCounts(m_columnCounts))
    return -1;
  m_defaults.clear();
  // Comes after the column counts because the call needs the layer count.
  if (!access->GetDefaultColumnIds(m_defaults, LayerCount()))
    return -1;
  return 0;
}

void CFoldingListModel::ClearSelectionAndLayers()
{
  m_current = -1;
  m_selectedPaths.clear();
  m_selectedRows.clear();
  // Gives each layer a blank record. ResetLayers fills only records that exist, so this has to run
  // before it when the layer count changes.
  m_layers.assign(static_cast<size_t>(LayerCount()), LayerColumns{});
}

void CFoldingListModel::ResetLayers()
{
  for (int layer = 0; layer < LayerCount() && layer < static_cast<int>(m_layers.size()); ++layer) {
    LayerColumns& columns = m_layers[static_cast<size_t>(layer)];
    const int count = m_columnCounts[static_cast<size_t>(layer)];
    columns.shown.SetCount(count, 1);
    for (int k = 0; k < count; ++k)
      columns.shown.Set(k);
    const auto found = m_defaults.find(layer);
    columns.keys.clear();
    for (int k = 0; k < count; ++k) {
      const bool listed = found != m_defaults.end() && k < static_cast<int>(found->second.size());
      // A default list shorter than the column count is filled up with indexes: defaults {7, 9}
      // and count 4 give the keys 7, 9, 2, 3.
      columns.keys.push_back(listed ? found->second[static_cast<size_t>(k)]
                                    : static_cast<ColumnKey>(k));
    }
    columns.marks.SetCount(count, 1);
    ColumnTitles titles;
    if (m_access)
      m_access->GetColumnTitles(layer, titles, count);
    // Replaces the whole map, so titles from an earlier fill do not linger.
    columns.titles = std::move(titles);
  }
}

void CFoldingListModel::Rewind()
{
  m_first = 0;
  m_total = m_layer ? m_layer->GetVisibleRowCount() : 0;
  UpdateScrollBar();
  if (m_vbar.enabled)
    m_vbar.pos = 0;
  // m_hbar.pos is not touched here; CalcHeaderWidth copies the offset into the bar.
  m_hOffset = 0;
}

std::vector<std::vector<ColumnMenuItem>> CFoldingListModel::BuildColumnMenus()
{
  std::vector<std::vector<ColumnMenuItem>> menus;
  m_menuKeys.clear();
  // Ids run on from layer to layer. With 3 and 2 columns the second layer starts at
  // kFirstColumnMenuId + 3, so an id alone tells MenuCommandKey the layer.
  unsigned id = kFirstColumnMenuId;
  for (int layer = 0; layer < LayerCount(); ++layer) {
    const auto found = m_defaults.find(layer);
    const LayerColumns* columns =
        layer < static_cast<int>(m_layers.size()) ? &m_layers[static_cast<size_t>(layer)] : nullptr;
    std::vector<ColumnMenuItem> menu;
    std::map<unsigned, ColumnKey> keys;
    for (int k = 0; k < m_columnCounts[static_cast<size_t>(layer)]; ++k) {
      // A position past a shorter default list has no key of its own in the menu; it takes its
      // index, as the layer's keys do.
      const bool listed = found != m_defaults.end() && k < static_cast<int>(found->second.size());
      const ColumnKey key =
          listed ? found->second[static_cast<size_t>(k)] : static_cast<ColumnKey>(k);
      ColumnMenuItem item;
      item.id = id++;
      if (columns) {
        const auto title = columns->titles.find(key);
        if (title != columns->titles.end())
          item.title = title->second;
        // Looked up by default-list position, not by key, so SwapKeys does not disturb the menu
        // checks.
        item.checked = columns->shown.IsSet(k);
      }
      keys[item.id] = key;
      menu.push_back(std::move(item));
    }
    menus.push_back(std::move(menu));
    // Pushed even for a layer without columns, because MenuCommandKey takes the index in this
    // vector as the layer.
    m_menuKeys.push_back(std::move(keys));
  }
  return menus;
}

int CFoldingListModel::GetColumnWidth(int layer, int position) const
{
  if (layer < 0 || layer > 3 || layer >= static_cast<int>(m_layers.size()))
    return kDefaultColumnWidth;
  const std::vector<ColumnKey>& keys = m_layers[static_cast<size_t>(layer)].keys;
  if (position < 0 || position >= static_cast<int>(keys.size()))
    return kDefaultColumnWidth;
  // Widths are stored by key, so a column keeps its width when SwapKeys moves it. Layers 2 and 3
  // share the third map.
  const std::map<ColumnKey, int>& widths = m_widths[std::min(layer, 2)];
  const auto found = widths.find(keys[static_cast<size_t>(position)]);
  return found == widths.end() ? kDefaultColumnWidth : found->second;
}

std::map<ColumnKey, int>& CFoldingListModel::WidthMap(int layer)
{
  return m_widths[std::clamp(layer, 0, 2)];
}

// Gives the position in the default list, which is the index used by the shown states, and not the
// current display position. Returns -1 for an unknown layer or key.
int CFoldingListModel::FindColumn(int layer, ColumnKey key) const
{
  const auto found = m_defaults.find(layer);
  if (found == m_defaults.end())
    return -1;
  const auto& list = found->second;
  const auto at = std::find(list.begin(), list.end(), key);
  return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

// Resolves ids of the latest BuildColumnMenus call. On false, layer and key keep the caller's
// values.
bool CFoldingListModel::MenuCommandKey(unsigned id, int& layer, ColumnKey& key) const
{
  for (size_t i = 0; i < m_menuKeys.size(); ++i) {
    const auto found = m_menuKeys[i].find(id);
    if (found != m_menuKeys[i].end()) {
      layer = static_cast<int>(i);
      key = found->second;
      return true;
    }
  }
  return false;
}

bool CFoldingListModel::SwapKeys(int layer, int a, int b)
{
  if (layer < 0 || layer >= static_cast<int>(m_layers.size()))
    return false;
  std::vector<ColumnKey>& keys = m_layers[static_cast<size_t>(layer)].keys;
  const int n = static_cast<int>(keys.size());
  if (a < 0 || b < 0 || a >= n || b >= n)
    return false;
  // Changes only the display order; titles, widths and menu checks are not indexed by it.
  std::swap(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
  return true;
}

void CFoldingListModel::ClearMarks(int layer)
{
  if (layer >= 0 && layer < static_cast<int>(m_layers.size()))
    m_layers[static_cast<size_t>(layer)].marks.ResetAll();
}

void CFoldingListModel::RefreshVisibleRows()
{
  if (!IsBound())
    return;
  m_rows.clear();
  // Both ends are inclusive: first row 30 with 20 rows on the page asks for 30 .. 49.
  m_layer->GetRowsInfo(m_first, m_first + m_rowsOnPage - 1, m_rows);
  const size_t described = static_cast<size_t>(DescribedRows());
  for (size_t i = 0; i < described; ++i) {
    FoldRowInfo& row = m_rows[i];
    const bool known = row.layer >= 0 && row.layer < LayerCount();
    const int columns = known ? m_columnCounts[static_cast<size_t>(row.layer)] : 0;
    // The data access expects texts already sized to the layer's column count. A row with an
    // unknown layer gets none.
    row.texts.assign(static_cast<size_t>(std::max(columns, 0)), std::wstring());
  }
  m_access->GetRowTexts(m_first, m_rows);
}

int CFoldingListModel::DescribedRows() const
{
  return std::min(m_rowsOnPage, static_cast<int>(m_rows.size()));
}

// Recomputes the page from m_total and m_rowsAreaHeight, so both must be current. It fetches no
// rows; callers that show the result call RefreshVisibleRows afterwards.
void CFoldingListModel::UpdateScrollBar()
{
  const int page = std::max(0, m_rowsAreaHeight / kRowHeight);
  if (m_total <= page) {
    m_vbar.enabled = false;
    m_vActive = false;
    m_rowsOnPage = m_total;
    m_first = 0;
  } else {
    m_vbar.enabled = true;
    m_vActive = true;
    if (m_first + page > m_total)
      m_first = m_total - page;
    m_vbar.min = 0;
    m_vbar.max = m_total - 1;
    m_vbar.page = page;
    m_vbar.pos = m_first;
    m_rowsOnPage = page;
  }
  RemapSelection();
}

void CFoldingListModel::RemapSelection()
{
  if (!m_layer)
    return;
  // The paths identify the selected nodes, while row numbers shift with folding and are derived
  // again. The two vectors run in parallel, index by index.
  for (size_t i = 0; i < m_selectedPaths.size(); ++i)
    m_selectedRows[i] = m_layer->PathToRow(m_selectedPaths[i]);
}

bool CFoldingListModel::MoveFirst(int row)
{
  m_vbar.pos = m_vbar.Clamp(row);
  // An unchanged position skips the fetch, and false tells the caller that nothing moved.
  if (m_vbar.pos == m_first)
    return false;
  m_first = m_vbar.pos;
  RefreshVisibleRows();
  return true;
}

bool CFoldingListModel::ScrollTo(int row)
{
  return m_vActive && MoveFirst(row);
}

bool CFoldingListModel::OnVScroll(unsigned code, int trackPos)
{
  if (!m_vbar.enabled)
    return false;
  return MoveFirst(VerticalScrollTarget(m_vbar, code, trackPos));
}

bool CFoldingListModel::OnWheel(int delta)
{
  if (!m_vActive || delta == 0)
    return false;
  int first = m_first;
  if (delta < 0) {
    // The first row of the last full page. With 50 rows and 20 on the page it is 30, so a step
    // from 29 stops at 30 instead of 31.
    const int last = m_total - m_rowsOnPage;
    if (first >= last)
      return false;
    first = std::min(first + kWheelRows, last);
  } else {
    if (first <= 0)
      return false;
    first = std::max(first - kWheelRows, 0);
  }
  return MoveFirst(first);
}

bool CFoldingListModel::ToggleFold(int pageRow)
{
  if (!IsBound() || pageRow < 0 || pageRow >= static_cast<int>(m_rows.size()))
    return false;
  FoldRowInfo& info = m_rows[static_cast<size_t>(pageRow)];
  // State -1 marks a row that cannot be toggled.
  if (info.state == -1)
    return false;
  const int folded = info.state == 1 ? 0 : 1;
  // The tree counts visible rows from the top of the list, hence the added m_first. The fold must
  // be set before the recount, and the scroll bar updated before the fetch. The info reference
  // ends with RefreshVisibleRows, which clears m_rows.
  m_layer->SetRowFolded(m_first + pageRow, folded);
  info.state = folded;
  m_total = m_layer->GetVisibleRowCount();
  UpdateScrollBar();
  RefreshVisibleRows();
  return true;
}

// Leaves m_rows as they were, so a page already fetched needs RefreshVisibleRows afterwards.
void CFoldingListModel::RecountRows()
{
  m_total = m_layer ? m_layer->GetVisibleRowCount() : 0;
  UpdateScrollBar();
}

void CFoldingListModel::CalcHeaderWidth(int widest, int rowsAreaWidth)
{
  m_hbar = HorizontalBarFor(widest, rowsAreaWidth);
  if (!m_hbar.enabled)
    m_hOffset = 0;
  // HorizontalBarFor returns a bar at position 0, so the old offset is put back as far as it fits:
  // offset 650 with widest 700 over width 300 becomes 400.
  m_hbar.pos = m_hbar.enabled ? m_hbar.Clamp(m_hOffset) : 0;
  m_hOffset = m_hbar.pos;
}

bool CFoldingListModel::OnHScroll(unsigned code, int trackPos)
{
  if (!m_hbar.enabled)
    return false;
  const int pos = HorizontalScrollTarget(m_hbar, code, trackPos);
  m_hbar.pos = pos;
  // True only when the offset changed. The row texts do not depend on it, so nothing is fetched.
  if (pos == m_hOffset)
    return false;
  m_hOffset = pos;
  return true;
}

// Without toggle the row replaces the whole selection and becomes current. With toggle it is added
// or removed and m_current stays.
void CFoldingListModel::SelectRow(int row, bool toggle)
{
  FoldPath path;
  if (m_layer)
    m_layer->RowToPath(row, path);
  if (!toggle) {
    m_selectedPaths.assign(1, path);
    m_selectedRows.assign(1, row);
    m_current = row;
    return;
  }
  const auto found = std::find(m_selectedPaths.begin(), m_selectedPaths.end(), path);
  if (found == m_selectedPaths.end()) {
    m_selectedPaths.push_back(path);
    // Toggling off the only selected row does nothing, so a toggle cannot empty the selection.
    m_selectedRows.push_back(row);
  } else if (m_selectedPaths.size() > 1) {
    // Taken before the erase, which invalidates the iterator; the same index then keeps both
    // vectors in step.
    const auto index = found - m_selectedPaths.begin();
    m_selectedPaths.erase(found);
    m_selectedRows.erase(m_selectedRows.begin() + index);
  }
}

bool CFoldingListModel::OnKeyUp()
{
  // Refuses when no row is current (-1), at row 0, and when the current row lies above the page.
  if (m_current <= 0 || m_current < m_first)
    return false;
  const bool atTop = m_current == m_first;
  m_current -= 1;
  if (atTop) {
    // Moving up from the page's top row scrolls by one: first and current row 5 both become 4.
    m_first -= 1;
    SelectRow(m_current, false);
    m_vbar.pos = m_first;
    RefreshVisibleRows();
  } else {
    SelectRow(m_current, false);
  }
  return true;
}

bool CFoldingListModel::OnKeyDown()
{
  const int lastOnPage = m_first + m_rowsOnPage - 1;
  // A current row of -1 passes, so the first key press on a list with rows selects row 0.
  if (m_rowsOnPage <= 0 || m_current >= m_total - 1 || m_current > lastOnPage ||
      lastOnPage > m_total - 1)
    return false;
  const bool atBottom = m_current == lastOnPage;
  m_current += 1;
  if (atBottom) {
    // Cannot pass the last full page: the current row was the page's last and, by the check above,
    // not the list's last.
    m_first += 1;
    m_vbar.pos = m_first;
    RefreshVisibleRows();
  }
  SelectRow(m_current, false);
  return true;
}

}  // namespace NS_ZEQ_LIST
