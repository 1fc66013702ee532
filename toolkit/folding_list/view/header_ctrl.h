// A column header control: a row of items (text and width) side by side from x = 0, drawn by the
// derived class (DrawItem), resized by dragging the divider at an item's right edge. It tells its
// parent window through notifications: kHdnItemChanged (an item's width changed, record
// HeaderItemNotify) and kNmRClick (a right click). The platform layer has no header control yet;
// this is the small one the folding list's headers stand on.
// User-interface thread only; the parent owns the control.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/window.h"

namespace NS_ZEQ_LIST {

// Notification codes, with the window system's numbers.
inline constexpr int kHdnItemChanged = -321;
inline constexpr int kNmRClick = -5;

// The record of kHdnItemChanged.
struct HeaderItemNotify {
  platform::NotifyHeader hdr;
  int item = -1;
};

class CHeaderCtrl : public platform::Window {
  Q_OBJECT
public:
  // Pixels either side of a divider where a press starts a resize.
  static constexpr int kDividerGrip = 4;

  explicit CHeaderCtrl(QWidget* parent = nullptr);

  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  // Inserts an item before index (appends when index is past the end); returns its index.
  int InsertItem(int index, const std::wstring& text, int width);
  bool DeleteItem(int index);
  void DeleteAllItems();
  // The item's rectangle in client coordinates; empty outside the items.
  platform::Rect GetItemRect(int index) const;
  int GetItemWidth(int index) const;
  std::wstring GetItemText(int index) const;
  // Sets the width (not below 0) and notifies kHdnItemChanged when it changed.
  void SetItemWidth(int index, int width);
  void SetItemText(int index, const std::wstring& text);
  // The sum of all items' widths.
  int GetTotalWidth() const;
  // The item whose divider (right edge) lies within kDividerGrip of x; -1 for none.
  int DividerFromPoint(platform::Point p) const;
  // Width of a text in the control's font.
  int MeasureText(const std::wstring& text) const;

protected:
  // Draws one item into its rectangle; the base draws its text centred.
  virtual void DrawItem(platform::DrawContext& dc, int index, const platform::Rect& rect,
                        const std::wstring& text);

  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnPaint(platform::DrawContext& dc) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonUp(unsigned flags, platform::Point p) override;
  void OnMouseMove(unsigned flags, platform::Point p) override;
  void OnRButtonUp(unsigned flags, platform::Point p) override;

private:
  struct Item {
    std::wstring text;
    int width = 0;
  };
  bool Exists(int index) const { return index >= 0 && index < GetItemCount(); }

  std::vector<Item> m_items;
  int m_resizing = -1;   // the item whose divider is being dragged
  int m_resizeGrab = 0;  // x offset of the press from the divider
};

}  // namespace NS_ZEQ_LIST
