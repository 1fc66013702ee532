// The folding list view: a virtual, owner-drawn list of a fold tree's visible rows for very long
// lists (the record grid's cycles, steps and records). It never holds the list; for the rows on
// its page it asks the fold tree which items are visible and the data access which texts they
// show. Every layer (level of the tree) has its own columns, its own draggable header and its own
// column menu (command ids from 2100 upward, counting on across the layers; the base leaves their
// handling to derived views and the parent).
//
// The state without windows (columns, page, scrolling, selection) is a CFoldingListModel, which
// tests also drive alone; this class adds the headers, the scroll bars (ids 1001, 1002), the
// menus, the drawing through a memory bitmap and the input. Derived views (the record grid)
// override the virtual operations below, not the message handlers.
//
// Messages: 11025 binds a data access (wParam the IFoldingDataAccess*, lParam the mode) and
// returns SetDataAccess's result; 11027 sets the extra-column count (wParam).
//
// Ownership: the data access and its fold tree are borrowed (their owner binds another access or
// destroys the view before freeing them); the headers, scroll bars and menus are the view's.
// User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/qt/draw_context.h"
#include "platform/qt/menu.h"
#include "platform/qt/scroll_bar.h"
#include "platform/qt/window.h"
#include "toolkit/folding_list/folding_list_model.h"
#include "toolkit/folding_list/view/head_ctrl_enable_drag.h"

namespace NS_ZEQ_LIST {

// Window messages of the view.
inline constexpr unsigned kMsgBindDataAccess = 11025;
inline constexpr unsigned kMsgSetExtraColumns = 11027;
// Control ids.
inline constexpr unsigned kVScrollId = 1001;
inline constexpr unsigned kHScrollId = 1002;
inline constexpr unsigned kFirstHeaderId = 1010;
inline constexpr unsigned kLastHeaderId = 2010;

// Colours of one layer (0x00BBGGRR).
struct LayerColors {
  COLORREF background = 0xFFFFFF;
  COLORREF text = 0x000000;  // not used by the base drawing
  COLORREF frame = 0xC8C8C8;
  COLORREF mark = 0xC8C8C8;
};

class CFoldingListView : public platform::Window {
  Q_OBJECT
public:
  explicit CFoldingListView(QWidget* parent = nullptr);
  ~CFoldingListView() override;

  // Binds a data access and rebuilds columns, headers, menus and rows: 0 when bound (also when
  // it stopped at a column without a title), -1 on failure. mode is for derived views.
  virtual int SetDataAccess(IFoldingDataAccess* access, int mode);

  int FindColumn(int layer, ColumnKey key) const { return m_model.FindColumn(layer, key); }
  void SelectRow(int row, bool toggle);
  void UpdateScrollBar();
  void CalcHeaderWidth();
  void LayoutHeaders();
  void RecalcLayout();
  void MoveScrollBars();
  int RowFromPoint(int x, int y) const;
  int FoldGlyphFromPoint(int x, int y) const;
  int ToggleFoldAtPoint(int x, int y);
  // Sum of the item widths of the layer's visible header; 0 for a layer that does not exist.
  int GetHeaderWidth(int layer) const;

  CFoldingListModel& Model() { return m_model; }
  const CFoldingListModel& Model() const { return m_model; }
  const FoldingAreas& Areas() const { return m_areas; }
  // The margins and the headers' indent; a derived view sets its own before it is shown (the
  // layout and the headers' indent items follow at once).
  void SetMetrics(const FoldingMetrics& metrics);
  const FoldingMetrics& Metrics() const { return m_metrics; }
  int GetShownLayer() const { return m_shownLayer; }
  // The layer's visible header (with the indent item on layers above 0) and its hidden twin.
  CHeadCtrlEnableDrag* GetHeader(int layer) const;
  CHeadCtrlEnableDrag* GetHeaderTwin(int layer) const;
  platform::PopupMenu* GetColumnMenu(int layer) const;
  // A copy of the layer's shown states, one per column of its default list (on = shown); the copy
  // is the caller's and independent of the view. Empty for a layer that does not exist.
  NS_ZEQ::CStatusManageMul GetLayerColumnStatus(int layer) const;
  platform::ScrollBar* GetVScrollBar() const { return m_vbar.get(); }
  platform::ScrollBar* GetHScrollBar() const { return m_hbar.get(); }
  // Draws the whole view into a bitmap of the client size (what a paint copies to the screen).
  void DrawView(platform::Bitmap& bitmap);
  // The same into any context (a printer page), over an area of width x height from (0, 0).
  void DrawView(platform::DrawContext& dc, int width, int height);

  // The list font: Arial, height 14, normal weight.
  static platform::Font ListFont();

protected:
  // --- the virtual operations of the view ---
  virtual void InitColumnWidths() {}
  virtual void OnColumnListsLoaded() {}
  virtual void ShowLayerHeader(int layer);
  virtual void ResetLayers();
  virtual int GetColumnWidth(int layer, int position);
  virtual void RefreshVisibleRows(int unused = 0);
  virtual void InitColors();
  virtual void DrawRows(platform::DrawContext& dc);
  virtual void DrawLeftStrip(platform::DrawContext& dc);
  virtual void DrawRightStrip(platform::DrawContext& dc);
  virtual void DrawBottomStrip(platform::DrawContext& dc);
  virtual void DrawRow(platform::DrawContext& dc, int index, int row);
  virtual void DrawFoldGlyph(platform::DrawContext& dc, const platform::Rect& box, int state);
  virtual void DrawSelection(platform::DrawContext& dc);
  virtual void OnHeaderItemChanged(unsigned id, const platform::NotifyHeader& notify);
  virtual void OnHeaderColumnMoved(unsigned id, const platform::NotifyHeader& notify);
  virtual void OnHeaderRightClick(unsigned id, const platform::NotifyHeader& notify);
  // A plain click on a header item (the notification is a HeaderItemNotify); the base does
  // nothing.
  virtual void OnHeaderItemClicked(unsigned /*id*/, const platform::NotifyHeader& /*notify*/) {}
  virtual void OnKeyLeft() {}
  virtual void OnKeyRight() {}
  virtual void OnKeyUp();
  virtual void OnKeyDown();
  virtual void OnLayerColumnsChanged(int /*layer*/, int) {}

  // --- window handlers ---
  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnPaint(platform::DrawContext& dc) override;
  void OnSize(int cx, int cy) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point p) override;
  void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
  void OnVScroll(unsigned code, int pos, platform::ScrollBar* bar) override;
  void OnHScroll(unsigned code, int pos, platform::ScrollBar* bar) override;
  platform::LResult OnNotify(const platform::NotifyHeader& header) override;

  std::vector<LayerColors> m_layerColors;
  COLORREF m_leftStripColor = 0xD2D2D2;
  COLORREF m_rightStripColor = 0xD2D2D2;
  COLORREF m_bottomStripColor = 0xDCDCDC;
  std::vector<platform::Font> m_layerFonts;

private:
  void OnInitialUpdate();
  // Mirrors the model's scroll states into the bars.
  void SyncVScrollBar();
  void SyncHScrollBar();
  void DestroyHeaders();
  // Builds both headers of every layer; false when a key has no title (binding stops there).
  bool BuildHeaders();
  void BuildMenus();
  void InvalidateRowsAndStrips();
  bool HasIndentItem(int layer) const { return layer > 0; }

  CFoldingListModel m_model;
  FoldingAreas m_areas;
  FoldingMetrics m_metrics;
  std::unique_ptr<platform::ScrollBar> m_vbar;
  std::unique_ptr<platform::ScrollBar> m_hbar;
  std::vector<std::unique_ptr<CHeadCtrlEnableDrag>> m_headers;
  std::vector<std::unique_ptr<CHeadCtrlEnableDrag>> m_headerTwins;
  std::vector<std::unique_ptr<platform::PopupMenu>> m_menus;
  int m_shownLayer = -1;
};

}  // namespace NS_ZEQ_LIST
