// The cycle-range bar across the bottom of a test window, below the curves and the record grid: a
// scale of all cycles of the test and over it a window that covers the cycles both show. The user
// drags the window, steps it one cycle with the end buttons, or types the first and last cycle in
// the range dialog (CScopeDlgSet: a double click, or two releases within 1000 ms, outside the end
// buttons). Every change is announced as WM_CYCLE_RANGE (wParam the first, lParam the last shown
// cycle index, both 0-based and inclusive), sent to the receivers in order: the record grid
// first, then the curve window. An empty test shows neither window nor scale and announces
// nothing. The arithmetic is program/curves/scope_arithmetic.h.
//
// User-interface thread only. The document and the receivers are the caller's; the document
// outlives the bar, a receiver that is gone is skipped.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "program/curves/scope_arithmetic.h"

namespace curveview {

// First and last shown cycle index, sent by the bar.
inline constexpr unsigned kMsgCycleRange = 10103;

// What the bar reads of its test.
class IScopeDocument {
public:
  virtual ~IScopeDocument() = default;
  // Cycle entries of the test's statistics; nothing without statistics.
  virtual std::optional<int> StatisticsCycleCount() const = 0;
  // The first and last cycle index (0-based) the record grid's data access shows; nothing
  // without a data access.
  virtual std::optional<std::pair<int, int>> GridCycleRange() const = 0;
};

class CScopeView;

// The first and last cycle dialog over the bar.
class CScopeDlgSet : public platform::Dialog {
  Q_OBJECT
public:
  // bar: the bar whose range the dialog shows and sets; null shows "0" in both fields.
  explicit CScopeDlgSet(CScopeView* bar, QWidget* parent = nullptr);

  // The five texts in order: title, "from" label, "to" label, OK, Cancel; empty for a language
  // other than 0 (Chinese) and 1 (English), which keeps the texts of the last opening.
  static std::vector<std::wstring> Texts(int language);

  QRadioButton* m_radio = nullptr;
  QLabel* m_fromLabel = nullptr;
  QLabel* m_toLabel = nullptr;
  QComboBox* m_from = nullptr;
  QComboBox* m_to = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  std::optional<int> ReadField(QComboBox* box);

  CScopeView* m_bar;
};

class CScopeView : public platform::Window {
  Q_OBJECT
public:
  static constexpr COLORREF kBackColor = 0xAAAAAA;
  static constexpr COLORREF kBarColor = 0x888888;
  static constexpr COLORREF kTickColor = 0x999999;
  static constexpr uint32_t kTwoReleaseMs = 1000;

  explicit CScopeView(QWidget* parent = nullptr);
  ~CScopeView() override;

  void SetDocument(const IScopeDocument* document) { m_document = document; }
  // The windows that hear WM_CYCLE_RANGE, in order (the record grid, then the curve window).
  void SetRangeReceivers(std::vector<platform::WindowRef> receivers);
  // The millisecond tick counter of the two-release rule (tests give their own).
  void SetTickSource(std::function<uint32_t()> ticks) { m_ticks = std::move(ticks); }

  // The first update: the layout, and the range from the grid's data access.
  void OnInitialUpdate();
  // Announces the current range (the shown count cut to the statistics first).
  void NotifyRangeChanged();

  // The range as set from outside (all cycles, or the last c); the caller then announces it and
  // repaints the bar.
  void SetRange(const scope::CycleRange& range) { m_range = range; }
  const scope::CycleRange& GetRange() const { return m_range; }
  int MinCycle() const { return m_nMinCycle; }
  // The layout of the last paint.
  platform::Rect BarRect() const { return m_rcBar; }
  platform::Rect WindowRect() const { return m_rcWindow; }

protected:
  // Runs the range dialog modally over the bar.
  virtual void RunRangeDialog();

  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnPaint(platform::DrawContext& dc) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonUp(unsigned flags, platform::Point p) override;
  void OnLButtonDblClk(unsigned flags, platform::Point p) override;
  void OnMouseMove(unsigned flags, platform::Point p) override;
  void OnMouseLeave() override;

private:
  void InitLayout();
  void UpdateLayout();
  void DrawWindow(platform::DrawContext& dc);
  void DrawScale(platform::DrawContext& dc);
  bool OverEndButton(platform::Point p) const;

  const int m_nMinCycle = 1;
  scope::CycleRange m_range;
  bool m_laidOut = false;
  platform::Rect m_rcClient;
  platform::Rect m_rcBar;
  platform::Rect m_rcWindow;
  platform::Rect m_rcLeftButton;
  platform::Rect m_rcRightButton;
  scope::ScaleStep m_scale;
  platform::Font m_font;
  int m_nDragLeft = 0;
  platform::Point m_ptDrag;
  bool m_bDragArmed = false;
  int m_nDragShift = 0;
  bool m_bDragging = false;
  int m_nClickCount = 0;
  uint32_t m_dwFirstUp = 0;
  uint32_t m_dwSecondUp = 0;
  platform::Point m_ptLast;
  bool m_bButtonDown = false;
  const IScopeDocument* m_document = nullptr;  // not owned
  std::vector<platform::WindowRef> m_receivers;
  std::function<uint32_t()> m_ticks;
};

}  // namespace curveview
