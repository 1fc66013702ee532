// A run of pixel rows in one pixel column: what a line drawn through many points per column
// covers there. Headless: a plain value.
#pragma once

namespace platform {

// The pixel rows top .. bottom (both included) of one pixel column; empty when top > bottom.
struct ColumnSpan {
  int top = 0;
  int bottom = -1;

  bool IsEmpty() const { return top > bottom; }
  friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

}  // namespace platform
