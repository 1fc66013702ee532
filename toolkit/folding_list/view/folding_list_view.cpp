/*
 * Shows a folding list: it turns window messages into calls on the model, copies the model's
 * scroll states into two scroll bars and paints the rows the model describes. Binding resets the
 * model, builds a header pair and a column menu per layer, then loads the first page. The headers
 * supply the cells' horizontal geometry, so widths changed there reach the rows at the next paint.
 * Fold glyph boxes go the other way: painting stores them in the rows and mouse clicks are tested
 * against them.
 */
#include "toolkit/folding_list/view/folding_list_view.h"

#include <algorithm>

namespace NS_ZEQ_LIST {

using platform::DrawContext;
using platform::Point;
using platform::Rect;

namespace {

// Height a header control is created with, before the first layout.
constexpr Rect kNewHeaderRect{0, 0, 200, kHeaderHeight};

}  // namespace

CFoldingListView::CFoldingListView(QWidget* parent) : platform::Window(parent)
{
  setFocusPolicy(Qt::StrongFocus);
  // Every paint fills the whole view (OnPaint): no background is filled before it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetFont(ListFont());
  // The first message word carries the access pointer itself, and the sender gets SetDataAccess's
  // 0 or -1 back.
  OnMessage(kMsgBindDataAccess, [this](platform::WParam w, platform::LParam l) {
    return static_cast<platform::LResult>(
        SetDataAccess(reinterpret_cast<IFoldingDataAccess*>(w), static_cast<int>(l)));
  });
  OnMessage(kMsgSetExtraColumns, [this](platform::WParam w, platform::LParam) {
    m_model.SetExtraColumns(static_cast<int>(w));
    return platform::LResult{0};
  });
  // Not inside a frame: the view runs its initial update itself.
  OnInitialUpdate();
}

CFoldingListView::~CFoldingListView()
{
  // The view owns these child controls through smart pointers. They go here, before the QWidget
  // base destroys the children it still has, so none is deleted twice.
  DestroyHeaders();
  m_menus.clear();
  m_hbar.reset();
  m_vbar.reset();
}

platform::Font CFoldingListView::ListFont()
{
  platform::Font font;
  font.family = L"Arial";
  font.height = 14;
  font.weight = platform::Font::kNormal;
  return font;
}

void CFoldingListView::OnInitialUpdate()
{
  // The bars do not exist yet, so this first pass computes just the areas; MoveScrollBars below
  // then places the new bars in them.
  RecalcLayout();
  m_vbar = std::make_unique<platform::ScrollBar>(Qt::Vertical, this, kVScrollId);
  m_hbar = std::make_unique<platform::ScrollBar>(Qt::Horizontal, this, kHScrollId);
  m_vbar->show();
  m_hbar->show();
  MoveScrollBars();
}

// --- binding ---

int CFoldingListView::SetDataAccess(IFoldingDataAccess* access, int)
{
  if (m_model.Attach(access) != 0)
    return -1;
  OnColumnListsLoaded();
  // This makes the empty column records that ResetLayers fills, so the two cannot change places.
  m_model.ClearSelectionAndLayers();
  ResetLayers();
  DestroyHeaders();
  // Without this, rebinding while layer 0 was shown would make ShowLayerHeader(0) return early and
  // leave the new header hidden.
  m_shownLayer = -1;
  // A missing title ends the binding early but still returns 0, because the model itself is bound;
  // the menus, fonts and rows below are then not set up.
  if (!BuildHeaders()) {
    Invalidate();
    return 0;
  }
  ShowLayerHeader(0);
  // Rewind sets the page from the new tree's row total, so it must run before RefreshVisibleRows
  // describes that page.
  m_model.Rewind();
  LayoutHeaders();
  SyncVScrollBar();
  CalcHeaderWidth();
  // DrawRow indexes fonts and colors by layer and skips a layer that has no entry, so both vectors
  // are sized to the new layer count.
  m_layerFonts.assign(static_cast<size_t>(m_model.LayerCount()), ListFont());
  BuildMenus();
  RefreshVisibleRows();
  InitColors();
  Invalidate();
  return 0;
}

void CFoldingListView::DestroyHeaders()
{
  // Header and twin of a layer share one index, so the two vectors are emptied and filled
  // together.
  m_headers.clear();
  m_headerTwins.clear();
}

// Creates two hidden headers per layer with the same columns; only the first gets the indent item.
// Returns false at the first column whose key has no title. The pair of that layer is still
// stored, with the columns before the gap, and later layers get none.
bool CFoldingListView::BuildHeaders()
{
  for (int layer = 0; layer < m_model.LayerCount(); ++layer) {
    // OnNotify's handlers recover the layer by subtracting kFirstHeaderId from this id.
    const unsigned id = kFirstHeaderId + static_cast<unsigned>(layer);
    auto header = std::make_unique<CHeadCtrlEnableDrag>();
    auto twin = std::make_unique<CHeadCtrlEnableDrag>();
    header->CreateChild(this, kNewHeaderRect, id);
    twin->CreateChild(this, kNewHeaderRect, id);
    header->hide();
    twin->hide();
    header->SetFont(ListFont());
    twin->SetFont(ListFont());
    const int indent = HasIndentItem(layer) ? 1 : 0;
    if (indent) {
      // The indent grows with the layer: at 16 per layer, layer 2 starts 32 to the right.
      header->InsertItem(0, std::wstring(), m_metrics.indentPerLayer * layer);
      header->SetItemFixed(0, true);
    }
    const LayerColumns& columns = m_model.Layers()[static_cast<size_t>(layer)];
    bool complete = true;
    for (size_t i = 0; i < columns.keys.size(); ++i) {
      const int width = GetColumnWidth(layer, static_cast<int>(i));
      // Titles are looked up by key, not by position, as the keys can stand in any order.
      const auto title = columns.titles.find(columns.keys[i]);
      if (title == columns.titles.end()) {
        complete = false;
        break;
      }
      // With an indent item, position 2 becomes item 3 here but stays item 2 in the twin. Code
      // that maps header items to key positions has to subtract the indent again.
      header->InsertItem(static_cast<int>(i) + indent, title->second, width);
      twin->InsertItem(static_cast<int>(i), title->second, width);
    }
    m_headers.push_back(std::move(header));
    m_headerTwins.push_back(std::move(twin));
    if (!complete)
      return false;
  }
  return true;
}

void CFoldingListView::BuildMenus()
{
  // Menus stay in layer order so GetColumnMenu can index them. The command ids come from the
  // model, which keeps the map from id back to key.
  m_menus.clear();
  for (const auto& items : m_model.BuildColumnMenus()) {
    auto menu = std::make_unique<platform::PopupMenu>();
    for (const ColumnMenuItem& item : items)
      menu->AppendItem(item.id, item.title, item.checked);
    m_menus.push_back(std::move(menu));
  }
}

void CFoldingListView::ResetLayers()
{
  m_model.ResetLayers();
}

int CFoldingListView::GetColumnWidth(int layer, int position)
{
  return m_model.GetColumnWidth(layer, position);
}

void CFoldingListView::RefreshVisibleRows(int)
{
  m_model.RefreshVisibleRows();
}

void CFoldingListView::InitColors()
{
  // Layers take LayerColors' default values; the strip colors have equal channels, so they are
  // grays.
  m_layerColors.assign(static_cast<size_t>(m_model.LayerCount()), LayerColors{});
  m_leftStripColor = 0xD2D2D2;
  m_rightStripColor = 0xD2D2D2;
  m_bottomStripColor = 0xDCDCDC;
}

// Returns null for a layer without a header, including the -1 that m_shownLayer holds before any
// is shown. The pointer is borrowed and ends with the next DestroyHeaders.
CHeadCtrlEnableDrag* CFoldingListView::GetHeader(int layer) const
{
  return layer >= 0 && layer < static_cast<int>(m_headers.size())
             ? m_headers[static_cast<size_t>(layer)].get()
             : nullptr;
}

CHeadCtrlEnableDrag* CFoldingListView::GetHeaderTwin(int layer) const
{
  return layer >= 0 && layer < static_cast<int>(m_headerTwins.size())
             ? m_headerTwins[static_cast<size_t>(layer)].get()
             : nullptr;
}

platform::PopupMenu* CFoldingListView::GetColumnMenu(int layer) const
{
  return layer >= 0 && layer < static_cast<int>(m_menus.size())
             ? m_menus[static_cast<size_t>(layer)].get()
             : nullptr;
}

NS_ZEQ::CStatusManageMul CFoldingListView::GetLayerColumnStatus(int layer) const
{
  const auto& layers = m_model.Layers();
  if (layer < 0 || layer >= static_cast<int>(layers.size()))
    return {};
  return layers[static_cast<size_t>(layer)].shown;
}

// Keeps at most one header visible. Leaving a layer clears its column marks, so the rows area is
// repainted even though no row moved.
void CFoldingListView::ShowLayerHeader(int layer)
{
  if (layer == m_shownLayer)
    return;
  if (CHeadCtrlEnableDrag* old = GetHeader(m_shownLayer)) {
    m_model.ClearMarks(m_shownLayer);
    InvalidateRect(m_areas.rows);
    old->hide();
  }
  if (CHeadCtrlEnableDrag* header = GetHeader(layer))
    header->show();
  m_shownLayer = layer;
  LayoutHeaders();
}

// --- layout and scrolling ---

void CFoldingListView::SetMetrics(const FoldingMetrics& metrics)
{
  m_metrics = metrics;
  // Indent items got their widths when the headers were built, so a changed indentPerLayer has to
  // be written into them again.
  for (size_t layer = 0; layer < m_headers.size(); ++layer) {
    if (HasIndentItem(static_cast<int>(layer)))
      m_headers[layer]->SetItemWidth(0, m_metrics.indentPerLayer * static_cast<int>(layer));
  }
  RecalcLayout();
  update();
}

void CFoldingListView::RecalcLayout()
{
  // When no areas can be computed, the model's height and the bars are left as they are.
  if (!RecalcAreas(GetClientRect(), m_areas, m_metrics))
    return;
  // The height goes in before MoveScrollBars, whose UpdateScrollBar derives the number of rows on
  // the page from it.
  m_model.SetRowsAreaHeight(m_areas.rows.Height());
  if (m_vbar && m_hbar)
    MoveScrollBars();
}

void CFoldingListView::MoveScrollBars()
{
  m_vbar->setGeometry(m_areas.vscroll.left, m_areas.vscroll.top, m_areas.vscroll.Width(),
                      m_areas.vscroll.Height());
  m_hbar->setGeometry(m_areas.hscroll.left, m_areas.hscroll.top, m_areas.hscroll.Width(),
                      m_areas.hscroll.Height());
  // New areas also change both scroll ranges, so placing the bars goes on to recompute the page
  // and the horizontal state.
  LayoutHeaders();
  UpdateScrollBar();
  CalcHeaderWidth();
}

void CFoldingListView::LayoutHeaders()
{
  // The headers shift with the cells: a left margin of 20 and an offset of 300 put them at x =
  // -280. The right edge stays at the header area's, so the window grows wider by the offset and
  // still reaches it.
  const int x = m_metrics.leftMargin - m_model.HorizontalOffset();
  const Rect rect{x, m_areas.header.top, m_areas.header.right, m_areas.header.bottom};
  for (size_t i = 0; i < m_headers.size(); ++i) {
    m_headers[i]->MoveWindow(rect);
    m_headerTwins[i]->MoveWindow(rect);
  }
}

void CFoldingListView::UpdateScrollBar()
{
  m_model.UpdateScrollBar();
  SyncVScrollBar();
}

void CFoldingListView::SyncVScrollBar()
{
  if (!m_vbar)
    return;
  const ScrollBarState& bar = m_model.VBar();
  m_vbar->setEnabled(bar.enabled);
  if (bar.enabled)
    m_vbar->SetScrollInfo(bar.min, bar.max, bar.page, bar.pos);
}

void CFoldingListView::SyncHScrollBar()
{
  if (!m_hbar)
    return;
  const ScrollBarState& bar = m_model.HBar();
  m_hbar->setEnabled(bar.enabled);
  // A disabled bar is put back to 0, the offset the model takes when everything fits, as with a
  // 500 wide header over a 600 wide area.
  if (bar.enabled)
    m_hbar->SetScrollInfo(bar.min, bar.max, bar.page, bar.pos);
  else
    m_hbar->SetScrollPos(0);
}

int CFoldingListView::GetHeaderWidth(int layer) const
{
  const CHeadCtrlEnableDrag* header = GetHeader(layer);
  return header ? header->GetTotalWidth() : 0;
}

void CFoldingListView::CalcHeaderWidth()
{
  int widest = 0;
  // The range covers the widest header of all layers, not just the shown one, because rows of
  // every layer can be on the page together.
  for (int layer = 0; layer < static_cast<int>(m_headers.size()); ++layer)
    widest = std::max(widest, GetHeaderWidth(layer));
  // The model may change the offset to fit the new range, for example from 300 to 0 once all
  // columns fit. The headers then have to move along.
  const int offset = m_model.HorizontalOffset();
  m_model.CalcHeaderWidth(widest, m_areas.rows.Width());
  SyncHScrollBar();
  if (offset != m_model.HorizontalOffset())
    LayoutHeaders();
}

void CFoldingListView::OnSize(int, int)
{
  // The layout sets the new number of rows on the page, so it runs before the rows are described;
  // a taller view would otherwise lack its last rows.
  RecalcLayout();
  RefreshVisibleRows();
}

void CFoldingListView::OnVScroll(unsigned code, int pos, platform::ScrollBar*)
{
  // The thumb's tracking position comes with the action; the others start from the bar's.
  if (m_model.OnVScroll(code, pos)) {
    InvalidateRect(m_areas.leftStrip);
    InvalidateRect(m_areas.rightStrip);
    InvalidateRect(m_areas.rows);
  }
  // Runs even when the page did not move, so that the bar shows the model's position again and not
  // one the thumb was left at.
  SyncVScrollBar();
}

void CFoldingListView::OnHScroll(unsigned code, int pos, platform::ScrollBar*)
{
  m_model.OnHScroll(code, pos);
  SyncHScrollBar();
  // Headers and cells both take their x from the model's offset, so they are moved and repainted
  // together.
  LayoutHeaders();
  InvalidateRect(m_areas.rows);
}

bool CFoldingListView::OnMouseWheel(unsigned, int delta, Point)
{
  if (m_model.OnWheel(delta)) {
    SyncVScrollBar();
    InvalidateRect(m_areas.rows);
    InvalidateRect(m_areas.leftStrip);
    InvalidateRect(m_areas.rightStrip);
  }
  // Also true at either end of the list, where the page does not move.
  return true;
}

// --- rows, selection and folding ---

int CFoldingListView::RowFromPoint(int x, int y) const
{
  // The namespace is spelled out because this member hides the free function of the same name.
  return NS_ZEQ_LIST::RowFromPoint(m_areas, m_model.RowsOnPage(), {x, y});
}

// Tests against the glyph boxes DrawRow stored, so the answer fits the rows as last painted. The
// result is a page row, or -1 when no foldable row's glyph is hit.
int CFoldingListView::FoldGlyphFromPoint(int x, int y) const
{
  const auto& rows = m_model.Rows();
  for (int i = 0; i < m_model.DescribedRows(); ++i) {
    const FoldRowInfo& row = rows[static_cast<size_t>(i)];
    if (row.state != -1 && row.glyph.Contains({x, y}))
      return i;
  }
  return -1;
}

int CFoldingListView::ToggleFoldAtPoint(int x, int y)
{
  const int pageRow = FoldGlyphFromPoint(x, y);
  if (pageRow < 0 || !m_model.ToggleFold(pageRow))
    return -1;
  // A fold changes the visible-row total, and with it the vertical bar's range and perhaps its
  // position.
  SyncVScrollBar();
  InvalidateRect(m_areas.rows);
  InvalidateRect(m_areas.leftStrip);
  return pageRow;
}

// Takes a visible row of the tree, not a page row; callers add the first visible row.
void CFoldingListView::SelectRow(int row, bool toggle)
{
  m_model.SelectRow(row, toggle);
  InvalidateRect(m_areas.rows);
}

void CFoldingListView::OnLButtonDown(unsigned flags, Point p)
{
  platform::Window::OnLButtonDown(flags, p);
  setFocus();
  const int row = RowFromPoint(p.x, p.y);
  if (row < 0)
    return;
  // In a list shorter than the page, a click can fall on a page row that has no description; it
  // selects nothing.
  if (row < m_model.DescribedRows()) {
    ShowLayerHeader(m_model.Rows()[static_cast<size_t>(row)].layer);
    // The flags must match exactly: with Shift held as well, Ctrl+click counts as a plain click.
    const bool toggle = flags == (platform::kMkLButton | platform::kMkControl);
    SelectRow(m_model.FirstVisibleRow() + row, toggle);
  }
  // Folding comes last because it changes the rows: the layer and row number used above belong to
  // the list as it was clicked. The model then maps the new selection through the fold.
  ToggleFoldAtPoint(p.x, p.y);
}

void CFoldingListView::InvalidateRowsAndStrips()
{
  InvalidateRect(m_areas.rows);
  InvalidateRect(m_areas.leftStrip);
  InvalidateRect(m_areas.rightStrip);
  InvalidateRect(m_areas.bottomStrip);
}

void CFoldingListView::OnKeyUp()
{
  if (m_model.OnKeyUp()) {
    SyncVScrollBar();
    InvalidateRowsAndStrips();
  }
}

void CFoldingListView::OnKeyDown()
{
  if (m_model.OnKeyDown()) {
    SyncVScrollBar();
    InvalidateRowsAndStrips();
  }
}

// Up and Down go to the overloads without arguments, so OnKeyUp() here means the up arrow and not
// a key release. The base class receives every key afterwards, the handled ones too.
void CFoldingListView::OnKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
  switch (key) {
    case platform::kVkLeft: OnKeyLeft(); break;
    case platform::kVkUp: OnKeyUp(); break;
    case platform::kVkRight: OnKeyRight(); break;
    case platform::kVkDown: OnKeyDown(); break;
    default: break;
  }
  platform::Window::OnKeyDown(key, repeat, flags);
}

// --- header notifications ---

platform::LResult CFoldingListView::OnNotify(const platform::NotifyHeader& header)
{
  // Only the headers' id range is handled here; other senders and unknown codes go to the base
  // class.
  if (header.id < kFirstHeaderId || header.id > kLastHeaderId)
    return platform::Window::OnNotify(header);
  switch (header.code) {
    case kHdnItemChanged: OnHeaderItemChanged(header.id, header); break;
    case kHdnColumnSwapped: OnHeaderColumnMoved(header.id, header); break;
    case kNmRClick: OnHeaderRightClick(header.id, header); break;
    case kHdnItemClick: OnHeaderItemClicked(header.id, header); break;
    default: return platform::Window::OnNotify(header);
  }
  return 0;
}

void CFoldingListView::OnHeaderItemChanged(unsigned, const platform::NotifyHeader&)
{
  // A changed item can alter the widest header, and the cells take their widths from the header
  // items.
  CalcHeaderWidth();
  InvalidateRect(m_areas.rows);
}

void CFoldingListView::OnHeaderColumnMoved(unsigned id, const platform::NotifyHeader& notify)
{
  // The notification is the first part of the header's swap record.
  const auto& swap = reinterpret_cast<const HeaderSwapNotify&>(notify);
  const int layer = static_cast<int>(id - kFirstHeaderId);
  const int indent = HasIndentItem(layer) ? 1 : 0;
  // Header items count the indent, key positions do not: with an indent, swapping items 2 and 3
  // exchanges the keys at positions 1 and 2. The model refuses a position that does not exist,
  // such as the -1 of the indent item. Row texts are indexed by key, so they need no reload.
  m_model.SwapKeys(layer, swap.item - indent, swap.target - indent);
  InvalidateRect(m_areas.rows);
}

void CFoldingListView::OnHeaderRightClick(unsigned id, const platform::NotifyHeader&)
{
  if (platform::PopupMenu* menu = GetColumnMenu(static_cast<int>(id - kFirstHeaderId))) {
    const Point screen = ClientToScreen(GetCursorPos());
    menu->Track(this, screen, platform::PopupMenu::kAlignLeft);
  }
}

// --- drawing ---

bool CFoldingListView::OnEraseBkgnd(DrawContext&)
{
  return true;
}

void CFoldingListView::OnPaint(DrawContext& dc)
{
  if (!m_model.IsBound()) {
    dc.FillSolidRect(GetClientRect(), platform::kColorWindow);
    return;
  }
  // The window's backing store buffers the paint already: the view is drawn straight onto it.
  DrawView(dc, width(), height());
}

// Paints the view into a bitmap. The bitmap's size sets just the background fill; rows and strips
// keep the places of the view's own layout.
void CFoldingListView::DrawView(platform::Bitmap& bitmap)
{
  DrawContext dc(bitmap);
  DrawView(dc, bitmap.Width(), bitmap.Height());
}

void CFoldingListView::DrawView(DrawContext& dc, int width, int height)
{
  dc.FillSolidRect({0, 0, width, height}, platform::kColorWindow);
  if (!m_model.IsBound())
    return;
  dc.SetBkMode(platform::BkMode::kTransparent);
  // The order matters: selection frames lie over the row backgrounds, and the strips come last so
  // that they cover any part of a cell that runs into them.
  DrawRows(dc);
  DrawSelection(dc);
  DrawLeftStrip(dc);
  DrawRightStrip(dc);
  DrawBottomStrip(dc);
}

void CFoldingListView::DrawRows(DrawContext& dc)
{
  const int first = m_model.FirstVisibleRow();
  for (int i = 0; i < m_model.DescribedRows(); ++i)
    DrawRow(dc, i, first + i);
}

void CFoldingListView::DrawRow(DrawContext& dc, int index, int)
{
  // Not const, since drawing stores the fold glyph's box in the row for later hit tests.
  FoldRowInfo& row = m_model.Rows()[static_cast<size_t>(index)];
  const int layer = row.layer;
  const CHeadCtrlEnableDrag* header = GetHeader(layer);
  // A row whose layer lacks a header, color or font is left as plain background.
  if (!header || layer >= static_cast<int>(m_layerColors.size()) ||
      layer >= static_cast<int>(m_layerFonts.size()))
    return;
  const LayerColors& colors = m_layerColors[static_cast<size_t>(layer)];
  const platform::Font previous = dc.SetFont(m_layerFonts[static_cast<size_t>(layer)]);
  dc.FillSolidRect(RowBand(m_areas, index), colors.background);
  const LayerColumns& columns = m_model.Layers()[static_cast<size_t>(layer)];
  const int indent = HasIndentItem(layer) ? 1 : 0;
  const bool lastLayer = layer == m_model.LayerCount() - 1;
  for (size_t c = 0; c < columns.keys.size(); ++c) {
    const ColumnKey key = columns.keys[c];
    const Rect item = header->GetItemRect(static_cast<int>(c) + indent);
    const Rect cell = CellRect(m_model.HorizontalOffset(), index, item, m_metrics.leftMargin);
    // The glyph belongs to the first position, not to a key, so it stays at the left when columns
    // are swapped. The last layer has no glyph.
    if (c == 0 && !lastLayer) {
      row.glyph = FoldGlyphBox(cell, layer);
      DrawFoldGlyph(dc, row.glyph, row.state);
    }
    if (columns.marks.IsSet(static_cast<int>(key)))
      dc.FillSolidRect(cell, colors.mark);
    // Texts are indexed by key: with keys {2, 0, 1}, the first cell draws texts[2]. A key past the
    // row's texts leaves its cell empty.
    if (key < row.texts.size())
      dc.DrawText(row.texts[key], cell,
                  platform::kTextRight | platform::kTextVCenter | platform::kTextSingleLine);
    // Cells run from left to right, so once one reaches the vertical bar the rest would lie out of
    // sight.
    if (cell.right >= m_areas.vscroll.left)
      break;
  }
  dc.SetFont(previous);
}

// Draws a boxed minus for an open row; the vertical stroke makes it a plus when state is 1, which
// means folded.
void CFoldingListView::DrawFoldGlyph(DrawContext& dc, const Rect& box, int state)
{
  dc.SetPen(platform::Pen::Solid(0x000000));
  dc.Rectangle(box);
  const int midY = (box.top + box.bottom) / 2;
  dc.MoveTo({box.left + 2, midY});
  dc.LineTo({box.right - 2, midY});
  if (state == 1) {
    const int midX = (box.left + box.right) / 2;
    dc.MoveTo({midX, box.top + 2});
    dc.LineTo({midX, box.bottom - 2});
  }
}

void CFoldingListView::DrawSelection(DrawContext& dc)
{
  const int first = m_model.FirstVisibleRow();
  for (int row : m_model.SelectedRows()) {
    // Selected rows are rows of the whole tree and may be off the page: with the first visible row
    // at 10, row 7 gives -3 and is skipped.
    const int pageRow = row - first;
    if (pageRow < 0 || pageRow >= m_model.DescribedRows())
      continue;
    const int layer = m_model.Rows()[static_cast<size_t>(pageRow)].layer;
    if (layer < 0 || layer >= static_cast<int>(m_layerColors.size()))
      continue;
    dc.FrameRect(SelectionFrame(m_areas, pageRow), m_layerColors[static_cast<size_t>(layer)].frame);
  }
}

void CFoldingListView::DrawLeftStrip(DrawContext& dc)
{
  dc.FillSolidRect(m_areas.leftStrip, m_leftStripColor);
}

void CFoldingListView::DrawRightStrip(DrawContext& dc)
{
  dc.FillSolidRect(m_areas.rightStrip, m_rightStripColor);
}

void CFoldingListView::DrawBottomStrip(DrawContext& dc)
{
  dc.FillSolidRect(m_areas.bottomStrip, m_bottomStripColor);
}

}  // namespace NS_ZEQ_LIST
