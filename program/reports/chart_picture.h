// IChartPictureSource: pictures of curve groups for the report writers (the custom report's
// "curve" sheet and PDF section, the formation report's two charts).
//
// A source draws a group of the exported test off-screen, as the test's curve window would draw
// it at the asked size: its own curves over the test's data, its points loaded on the calling
// thread through cursors of its own. It never resizes, messages or stops the user's curve window.
//
// Ownership: the writer holds a non-owning pointer that its caller sets; the source outlives the
// export. Threads: called on the report export thread only, one picture at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "program/settings/curve_group.h"

namespace reports {

// One drawn picture: PNG bytes and their size in pixels.
struct ChartPicture {
  std::vector<uint8_t> png;
  int width = 0;
  int height = 0;
};

class IChartPictureSource {
public:
  virtual ~IChartPictureSource() = default;
  // Draws `group` at width x height pixels into `picture`. False, with `picture` left empty,
  // when `stop` was set while the points were loaded or the drawing failed.
  virtual bool DrawGroup(const CurveGroup& group, int width, int height,
                         const std::atomic<bool>& stop, ChartPicture& picture) = 0;
  // The same group drawn to be read at its printed size: one title per axis, a label at each
  // major tick of the X ruler, the plot over the room that rulers without curves leave. A source
  // without a printed form draws it as DrawGroup does.
  virtual bool DrawPrintedGroup(const CurveGroup& group, int width, int height,
                                const std::atomic<bool>& stop, ChartPicture& picture)
  {
    return DrawGroup(group, width, height, stop, picture);
  }
};

}  // namespace reports
