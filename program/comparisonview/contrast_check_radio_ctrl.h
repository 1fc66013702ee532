// CContrastCheckRadioCtrl: the step tree of the comparison's step choice dialog, a grouped check
// list (one group per cycle, one row per step) that draws its radio cells and fold glyphs as
// pictures of its own: the radio picture, 16 x 16, at the cell's left edge and centred in its
// height; the fold glyph, 12 x 14, two pixels right of the cell's left edge at its top (a
// triangle pointing right while the group is folded, down while it is open). Check boxes are
// drawn as the base draws them.
//
// Ownership: the control owns its rows and their group records (the base's). User-interface
// thread only.
#pragma once

#include "toolkit/controls/list_check.h"

class CContrastCheckRadioCtrl : public NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckRadioCtrl {
public:
  static constexpr int kRadioPicture = 16;
  static constexpr int kGlyphWidth = 12;
  static constexpr int kGlyphHeight = 14;

protected:
  void DrawRadio(platform::DrawContext& dc, const platform::Rect& box, COLORREF color,
                 bool selected, bool enabled) override;
  void DrawArrow(platform::DrawContext& dc, const platform::Rect& box, bool up,
                 COLORREF color) override;
};
