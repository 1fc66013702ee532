// The curve windows' rulers: the toolkit ruler with an axis title, the column type of its axis
// and a context menu (scale, unit, show and hide the axis's curves) whose commands go to the
// parent window as WM_CURVE_COMMAND with the ruler's control id. CRulerCtrlExX is the X ruler
// below the plot, which also draws its title and the letter "X"; CRulerCtrlExY is a Y ruler.
//
// Ownership: the ruler owns its menu. User-interface thread only.
#pragma once

#include <string>

#include "platform/qt/menu.h"
#include "program/curves/curve_menus.h"
#include "toolkit/graph/ui/ruler_ctrl.h"

// The position of each Y ruler of a curve window: Y1 and Y3 face left, Y2 and Y4 right.
inline constexpr int kYRulerPositions[4] = {
    NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, NS_ZEQ::NS_ZEQ_GRAPH::kRulerRight,
    NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, NS_ZEQ::NS_ZEQ_GRAPH::kRulerRight};

class CRulerCtrlExY;
class CRulerManagerEx;
// The rulers' "show curves" and "hide curves": for the X ruler every shown Y ruler, else the Y
// ruler `sender`, is set shown or hidden in the manager (which shows or hides its curves) while
// the ruler itself stays on screen. `yRulers` holds the four Y rulers.
void ShowCurvesOfRulers(CRulerManagerEx& manager, CRulerCtrlExY* yRulers, unsigned sender,
                        bool show);

namespace NS_ZEQ::NS_ZEQ_GRAPH {
class CCurveManager;
}
class CRulerCtrlExX;
// Hands a curve window's rulers to its ruler manager: first the curve manager whose curves they
// scale, then the X ruler and the four Y rulers (`yRulers`) in order.
void AttachRulers(CRulerManagerEx& manager, NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager& curves,
                  CRulerCtrlExX& xRuler, CRulerCtrlExY* yRulers);

// Fills `menu` (emptied first) with the items in the current display language.
void FillCurveMenu(platform::PopupMenu& menu, std::span<const CurveMenuItem> items);

class CRulerCtrlEx : public NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl {
  Q_OBJECT
public:
  explicit CRulerCtrlEx(QWidget* parent = nullptr);
  ~CRulerCtrlEx() override;

  // The toolkit ruler's creation, then the context menu in the current language.
  bool Create(QWidget* parent, const platform::Rect& rect, int position, unsigned id);

  const platform::PopupMenu& GetMenu() const { return m_menu; }

  std::wstring m_strTitle;
  int32_t m_nColumnType = 0;

protected:
  // Shows the menu (texts of the current language) at the pointer.
  void OnRButtonDown(unsigned flags, platform::Point p) override;
  // The menu's commands go to the parent with the ruler's control id.
  bool OnCommand(unsigned id) override;

private:
  void FillMenu();

  platform::PopupMenu m_menu;
};

class CRulerCtrlExX : public CRulerCtrlEx {
  Q_OBJECT
public:
  using CRulerCtrlEx::CRulerCtrlEx;

protected:
  // The toolkit picture, then the title centred below the labels and "X" left of the middle.
  void DrawBackground(platform::DrawContext& dc) override;
};

class CRulerCtrlExY : public CRulerCtrlEx {
  Q_OBJECT
public:
  using CRulerCtrlEx::CRulerCtrlEx;

protected:
  void DrawBackground(platform::DrawContext& dc) override;
};
