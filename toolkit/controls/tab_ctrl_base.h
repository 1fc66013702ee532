// The toolkit's own tab strip: a row of text tabs between a "<" button on the left and a list
// button, a ">" button and a "+" button on the right. It shows as many tabs as fit (the current
// tab always among them, tab_layout.h), lets the user reorder tabs by dragging one onto another,
// and tells its parent (TabNotify, code 1) when the current tab changes. Double-buffered; a
// derived strip replaces the drawing and the list and "+" buttons.
// User-interface thread only. The strip owns its tab records; a tab's data belongs to the owner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/window.h"
#include "toolkit/controls/tab_layout.h"

namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB {

inline constexpr int kTabNotifySelChange = 1;

// What the parent hears when the current tab changes.
struct TabNotify {
  platform::NotifyHeader hdr;  // code kTabNotifySelChange
  int one = 1;
  int newCurrent = -1;
  int oldCurrent = -1;
};

enum TabButtonState : int { kTbNormal = 0, kTbHover = 1, kTbDisabled = 2, kTbPressed = 3 };

// Handed to the drawing operations. For a tab, state 0 means current and 1 not.
struct TabDrawInfo {
  int state = 0;
  int index = -1;
  platform::Rect rect;
  platform::DrawContext* dc = nullptr;
};

class CTabCtrlBase : public platform::Window {
public:
  static constexpr COLORREF kCurrentTabFill = 0xEAB77D;
  static constexpr COLORREF kTabFill = 0xD68123;
  static constexpr COLORREF kDragFrame = 0x80FFFF;
  static constexpr COLORREF kDisabledGlyph = 0xBCBCBC;

  explicit CTabCtrlBase(QWidget* parent = nullptr);

  // Nothing for an index below -1. size: the tab's rectangle (only its width counts), or null
  // to measure the text. -1, or the last index or beyond, appends.
  void InsertItem(const std::wstring& text, const platform::Rect* size, std::uintptr_t data,
                  int index);
  // Removes the tab and returns its data (0 outside the tabs).
  std::uintptr_t DeleteItem(int index);
  void SetCurSel(int index);
  // For an owner that rebuilds its tabs under a view that already shows the right page: removes
  // every tab, and makes a tab current, without telling the parent.
  void DeleteAllItemsQuietly();
  void SetCurSelQuietly(int index);
  int GetCurSel() const { return m_layout.current; }
  int GetItemCount() const { return static_cast<int>(m_tabs.size()); }
  std::wstring GetItemText(int index) const;
  // The width a tab takes on the strip (0 outside the tabs).
  int GetItemWidth(int index) const;
  void SetItemText(int index, const std::wstring& text);
  std::uintptr_t GetItemData(int index) const;
  int HitTest(int x, int y) const;
  void Layout();
  virtual void UpdateButtons();
  // Whether the "+" button shows and reacts (shown unless said): a strip whose owner adds no tabs
  // hides it rather than offer a button that does nothing.
  void ShowAddButton(bool shown);
  bool IsAddButtonShown() const { return m_addShown; }
  virtual void SetTabFont(const platform::Font& font);
  virtual platform::Font GetTabFont() const;

  const TabLayout& GetLayout() const { return m_layout; }
  int GetButtonState(int button) const { return m_buttonState[button]; }
  // A pressed tab is being dragged: from the hover after the pointer moved off the press point
  // (the hover comes from a timer) until the release or the pointer's leaving.
  bool IsDragging() const { return m_dragging; }
  enum Button : int { kLeft = 0, kList = 1, kRight = 2, kAdd = 3 };
  // The command of tab i in the list button's menu is kFirstListCommand + i.
  static constexpr unsigned kFirstListCommand = 1;

  virtual void OnLeftButton();
  virtual void OnRightButton();
  // The list button: a menu of the tabs (the current one checked) whose pick becomes current.
  virtual void OnListButton();
  virtual int OnAddButton(int how);

protected:
  virtual void DrawLeftButton(const TabDrawInfo& info);
  virtual void DrawListButton(const TabDrawInfo& info);
  virtual void DrawRightButton(const TabDrawInfo& info);
  virtual void DrawAddButton(const TabDrawInfo& info);
  virtual void DrawTab(const TabDrawInfo& info);

  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnPaint(platform::DrawContext& dc) override;
  void OnSize(int cx, int cy) override;
  void OnMouseMove(unsigned flags, platform::Point p) override;
  void OnMouseHover(unsigned flags, platform::Point p) override;
  void OnMouseLeave() override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonUp(unsigned flags, platform::Point p) override;

  // Tells the parent that the current tab changed (TabNotify).
  void NotifyChange(int newCurrent, int oldCurrent);
  // Pixels a measured tab takes beyond its text and padding (a derived strip's own decoration).
  virtual int TabExtraWidth() const { return 0; }

  COLORREF m_crBackground = platform::kColorButtonFace;

private:
  struct Tab {
    std::wstring text;
    int width = 0;
    std::uintptr_t data = 0;
  };
  int MeasureText(const std::wstring& text) const;
  std::vector<int> Widths() const;
  platform::Rect ButtonRect(int button) const;
  void DrawGlyphText(const TabDrawInfo& info, const wchar_t* glyph);

  std::vector<Tab> m_tabs;
  TabLayout m_layout;
  int m_buttonState[4] = {kTbNormal, kTbNormal, kTbNormal, kTbNormal};
  platform::Point m_pressPoint;
  int m_pressedTab = -1;
  int m_dragTarget = -1;
  bool m_dragging = false;
  platform::Font m_font;
  bool m_hasFont = false;
  bool m_addShown = true;
};

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB
