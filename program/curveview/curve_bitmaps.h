// The small images of the curve-group tab strip and of the cycle-range bar, by the numbers their
// drawing code names them with. Drawn once on first use; transparent where the picture has no
// ink (the magenta key of a button picture). User-interface thread only.
#pragma once

#include "platform/qt/draw_context.h"

namespace curveview {

enum CurveBitmapId : int {
  kBmpTabPattern = 233,     // pattern of the tabs that are not current
  kBmpAdd = 238,            // "+" button, normal
  kBmpList = 269,           // list button, normal
  kBmpWindowPattern = 273,  // the bar's window over the shown cycles (4 x 20)
  kBmpScopeLeft = 275,      // the bar's left end button (12 x 20)
  kBmpScopeRight = 277,     // the bar's right end button (12 x 20)
  kBmpAddHot = 281,
  kBmpListHot = 283,
  kBmpPrev = 288,
  kBmpPrevHot = 291,
  kBmpNext = 295,
  kBmpNextHot = 297,
  kBmpPrevOff = 302,
  kBmpNextOff = 305,
};

// The image of the id; a null bitmap for an id not listed above.
const platform::Bitmap& CurveBitmap(int id);

}  // namespace curveview
