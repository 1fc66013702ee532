// Printing, print preview and printing to PDF. A printout is a page count, the heading lines every
// page starts with, and a function that draws one page; each page is drawn with a DrawContext in
// device pixels, with (0, 0) at the top left of the printable area below the heading.
// With a modal responder installed (tests) the print and preview dialogs are answered by it: an
// accepted answer that names a path prints the pages into that PDF file, as a person printing to
// a file would. User-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/qt/draw_context.h"

class QWidget;

namespace platform {

struct Printout {
  std::wstring title;  // the document's name in the print queue
  int pageCount = 1;
  // Landscape (true) or portrait (false) whatever the print setup chose; none: the orientation
  // the print setup chose (portrait before it was used).
  std::optional<bool> landscape;
  // Texts drawn one per line at the top of every page, above what drawPage draws (none: the page
  // is drawPage's alone).
  std::vector<std::wstring> heading;
  // Draws page `page` (0-based) into `area` (the printable area less the heading) at `dpi` pixels
  // per inch.
  std::function<void(DrawContext& dc, int page, const Rect& area, int dpi)> drawPage;
};

// Prints to a PDF file (A4) at dpi pixels per inch; false when nothing could be written.
bool PrintToPdf(const Printout& printout, const std::wstring& path, int dpi = 300);
// Asks for a printer and prints; false when the user cancelled or printing failed.
bool PrintWithDialog(QWidget* parent, const Printout& printout);
// Shows the pages in a preview window, from which the user may print them.
void ShowPrintPreview(QWidget* parent, const Printout& printout);
// The print setup: the printer, paper, orientation and margins that later printing and previews
// start from (a printout that names its own orientation keeps it). False when the user cancelled.
bool ShowPrintSetup(QWidget* parent);

}  // namespace platform
