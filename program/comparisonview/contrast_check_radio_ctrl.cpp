/*
 * Paints a radio button and a group's arrow from ellipses and polygons in fixed colours; the
 * colour passed to either method is not used. Neither method keeps any state: position and look
 * follow from the box and the flags of the call. Each sets the pen and brush it needs and leaves
 * them set on the draw context.
 */
#include "program/comparisonview/contrast_check_radio_ctrl.h"

using platform::Point;
using platform::Rect;

namespace {

constexpr COLORREF kRadioFace = RGB(255, 255, 255);
constexpr COLORREF kRadioDisabledFace = RGB(235, 235, 235);
constexpr COLORREF kRadioRim = RGB(90, 90, 90);
constexpr COLORREF kRadioDisabledRim = RGB(160, 160, 160);
constexpr COLORREF kRadioDot = RGB(0, 150, 0);
constexpr COLORREF kRadioDisabledDot = RGB(150, 150, 150);
constexpr COLORREF kGlyphColour = RGB(60, 60, 60);
constexpr int kRadioInset = 2;
constexpr int kDotInset = 5;
constexpr int kGlyphLeft = 2;

}  // namespace

void CContrastCheckRadioCtrl::DrawRadio(platform::DrawContext& dc, const Rect& box, COLORREF,
                                        bool selected, bool enabled)
{
  // Centred in the box's height but flush with its left edge; if the box is taller by an odd
  // number of pixels, the spare one falls below.
  const int top = box.top + (box.Height() - kRadioPicture) / 2;
  const Rect picture{box.left, top, box.left + kRadioPicture, top + kRadioPicture};
  const Rect rim{picture.left + kRadioInset, picture.top + kRadioInset, picture.right - kRadioInset,
                 picture.bottom - kRadioInset};
  dc.SetPen(platform::Pen::Solid(enabled ? kRadioRim : kRadioDisabledRim));
  dc.SetBrush(platform::Brush::Solid(enabled ? kRadioFace : kRadioDisabledFace));
  dc.Ellipse(rim);
  if (!selected)
    return;
  const COLORREF dot = enabled ? kRadioDot : kRadioDisabledDot;
  // Pen and brush share one colour, so the dot has no visible outline. It starts 3 pixels inside
  // the rim (5 - 2), which leaves a ring of the face colour around it.
  dc.SetPen(platform::Pen::Solid(dot));
  dc.SetBrush(platform::Brush::Solid(dot));
  dc.Ellipse({picture.left + kDotInset, picture.top + kDotInset, picture.right - kDotInset,
              picture.bottom - kDotInset});
}

void CContrastCheckRadioCtrl::DrawArrow(platform::DrawContext& dc, const Rect& box, bool up,
                                        COLORREF)
{
  // `up` is the base's word for an open group.
  const int left = box.left + kGlyphLeft;
  const int top = box.top;
  dc.SetPen(platform::Pen::Solid(kGlyphColour));
  dc.SetBrush(platform::Brush::Solid(kGlyphColour));
  // An open group's triangle points down, from top + 4 to its tip at top + 10; a closed group's
  // points right, from left + 3 to left + 9.
  if (up) {
    const Point down[] = {
        {left + 1, top + 4}, {left + kGlyphWidth - 1, top + 4}, {left + kGlyphWidth / 2, top + 10}};
    dc.Polygon(down);
  } else {
    const Point right[] = {{left + 3, top + 2},
                           {left + 3, top + kGlyphHeight - 2},
                           {left + 9, top + kGlyphHeight / 2}};
    dc.Polygon(right);
  }
}
