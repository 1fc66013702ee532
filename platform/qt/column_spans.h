// Filling the pixel rows of many neighbouring pixel columns at once: the fast way to draw a line
// that runs up and down within each column (a dense curve), which as a line would be stroked one
// pixel after the other down each column of a picture stored row by row.
#pragma once

#include <span>

#include "platform/base/column_span.h"
#include "platform/qt/draw_context.h"

namespace platform {

// Fills spans[i] in column left + i with the colour, through the context's painter (its clip and
// transformation apply; a span that is empty draws nothing). The parts outside the painter's
// device and clip are cut off before any work, so spans may reach far beyond the picture. The
// pixels are written row by row in blocks of neighbouring columns.
void FillColumnSpans(DrawContext& dc, int left, std::span<const ColumnSpan> spans, COLORREF color);

}  // namespace platform
