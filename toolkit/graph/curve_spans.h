// A curve's line cut into the pieces it is drawn in: sparse stretches as a line through their
// points, dense stretches (several points in each pixel column) as the pixel rows the line covers
// in each column. Drawn as one line, a dense stretch would be stroked pixel by pixel down every
// column of a picture that is stored row by row; its column spans fill row by row instead.
//
// The spans of a one-pixel line are exactly the pixels the line's segments cover, as the
// platform's line drawing sets them, each segment with both its ends: a segment adds its start
// pixel and, when it climbs or falls by two rows or more, the rows up to the one before its end,
// all in the column of its start, so each column holds one run of rows. The end of the whole line
// is left out, as a line leaves it out, unless the last segment climbs steeply (then the platform
// draws it). A wider pen gives each segment its width with round ends: a column gets the rows whose
// centres lie within half the width of the segment.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/column_span.h"
#include "toolkit/graph/graph_types.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

using stColumnSpan = platform::ColumnSpan;

// A dense stretch covers at least this many pixel columns, with at least kSpanPointsPerColumn
// points per column on average; its points step to the right by no more than one column.
constexpr int kSpanMinColumns = 8;
constexpr size_t kSpanPointsPerColumn = 2;

// The points first .. last of a line (neighbouring pieces share their end point).
struct stLinePiece {
  size_t first = 0;
  size_t last = 0;
  bool dense = false;

  friend bool operator==(const stLinePiece&, const stLinePiece&) = default;
};

// The pieces of the line through p[0 .. count): the dense stretches and the sparse pieces
// between them, in order; none for fewer than two points.
std::vector<stLinePiece> SplitLine(const stScreenPoint* p, size_t count);

// The spans of the one-pixel line through p[first .. last] (a dense piece; endsLine when p[last]
// is the end of the whole line): out[i] is the column p[first].x + i.
void LineColumnSpans(const stScreenPoint* p, size_t first, size_t last, bool endsLine,
                     std::vector<stColumnSpan>& out);

// The spans of the same line drawn `width` pixels wide (2 or more) with round ends; out[i] is the
// column left + i.
void WideLineColumnSpans(const stScreenPoint* p, size_t first, size_t last, int width, int& left,
                         std::vector<stColumnSpan>& out);

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
