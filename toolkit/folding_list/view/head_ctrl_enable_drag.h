// The column header of each layer of the folding list view: draws its own items with a hover
// highlight, reorders columns when one item is dragged onto another (one swap with each
// neighbour on the way, each reported to the parent), widens an item to its text on a double
// click, and keeps pinned ("fixed") items in place.
//
// Every swap step sends the parent the notification kHdnColumnSwapped with the record
// HeaderSwapNotify: the item that moved and the item it changed places with. Points are client
// coordinates. A press and release within 2 pixels of each other is a plain click: on an item
// (not on a divider) it sends kHdnItemClick with the record HeaderItemNotify of the item.
// User-interface thread only; the parent owns the control.
#pragma once

#include <cstdint>
#include <map>

#include "toolkit/folding_list/view/header_ctrl.h"

namespace NS_ZEQ_LIST {

inline constexpr int kHdnColumnSwapped = 10001;
inline constexpr int kHdnItemClick = -322;

// The record of kHdnColumnSwapped.
struct HeaderSwapNotify {
  platform::NotifyHeader hdr;
  int32_t item = -1;    // the item that moved
  int32_t target = -1;  // the item it changed places with
};

class CHeadCtrlEnableDrag : public CHeaderCtrl {
  Q_OBJECT
public:
  // Pixels of an item's left and right edges (and 1 at top and bottom) that belong to no item
  // when dropping, so the dividers stay free for resizing.
  static constexpr int kDropMarginX = 9;
  static constexpr int kDropMarginY = 1;
  // Item colours (0x00BBGGRR).
  static constexpr COLORREF kEdgeLight = 0xF6F6F6;
  static constexpr COLORREF kEdgeShadow = 0xA1B4B9;
  static constexpr COLORREF kEdgeDark = 0x646F71;
  static constexpr COLORREF kHotFill = 0xFFFFFF;
  static constexpr COLORREF kHotLine = 0x00A9F9;

  explicit CHeadCtrlEnableDrag(QWidget* parent = nullptr);

  // The item whose narrowed rectangle holds the point; -1 otherwise.
  int ItemFromPoint(int x, int y) const;
  bool IsItemFixed(int item) const;
  // Pins (or frees) an item: a pinned item never changes places.
  void SetItemFixed(int item, bool fixed) { m_fixed[item] = fixed; }
  int GetHotItem() const { return m_hot; }
  bool IsDragging() const { return m_idle == 0; }
  bool IsDragCursorShown() const { return m_dragCursor; }

  // During a drag: the items under the start and the current point; OnDragOver when both exist,
  // else the current item (-1).
  virtual int OnDragMove(int startX, int startY, int x, int y);
  // At the release: walks the item under the start point to the item under the end point (a
  // fixed item is not walked).
  virtual void OnDragEnd(int startX, int startY, int x, int y);
  // Shows the drag cursor.
  virtual int OnDragOver(int item, int targetItem);
  // Exchanges width and text of two items (not when equal or either is fixed) and notifies.
  virtual void SwapItems(int a, int b);

protected:
  void DrawItem(platform::DrawContext& dc, int index, const platform::Rect& rect,
                const std::wstring& text) override;

  void OnMouseMove(unsigned flags, platform::Point p) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonUp(unsigned flags, platform::Point p) override;
  void OnLButtonDblClk(unsigned flags, platform::Point p) override;
  void OnMouseHover(unsigned flags, platform::Point p) override;
  void OnMouseLeave() override;

private:
  // The item whose whole rectangle holds the point; -1 otherwise.
  int ItemAt(platform::Point p) const;

  platform::Point m_start;
  int m_idle = 1;
  bool m_dragCursor = false;
  std::map<int, bool> m_fixed;
  int m_hot = -1;
};

}  // namespace NS_ZEQ_LIST
