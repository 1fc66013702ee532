#include "platform/qt/printing.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <algorithm>

#include "platform/qt/modal.h"

namespace platform {

namespace {

constexpr int kHeadingPoints = 10;
constexpr int kPointsPerInch = 72;

// The preview opens at this share of the window it belongs to (of the screen without one), and
// never smaller than the minimum: at its own preferred size it is a strip of toolbar.
constexpr int kPreviewShareNumerator = 4;
constexpr int kPreviewShareDenominator = 5;
constexpr int kPreviewMinWidth = 720;
constexpr int kPreviewMinHeight = 540;

QSize PreviewSize(const QWidget* parent)
{
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  const QSize available = screen != nullptr ? screen->availableGeometry().size() : QSize();
  const QSize base = parent != nullptr ? parent->window()->size() : available;
  QSize size(base.width() * kPreviewShareNumerator / kPreviewShareDenominator,
             base.height() * kPreviewShareNumerator / kPreviewShareDenominator);
  size = size.expandedTo(QSize(kPreviewMinWidth, kPreviewMinHeight));
  return available.isValid() ? size.boundedTo(available) : size;
}

// The printer settings the print setup chose; printing starts from them once chosen. Made on
// first use and never destroyed (a printer must not outlive the application object's end in a
// static destructor). UI thread only.
struct PrintSetup {
  QPrinter printer{QPrinter::HighResolution};
  bool chosen = false;
};

PrintSetup& CurrentPrintSetup()
{
  static PrintSetup* setup = new PrintSetup;
  return *setup;
}

void Prepare(QPrinter& printer, const Printout& printout)
{
  const PrintSetup& setup = CurrentPrintSetup();
  if (setup.chosen) {
    printer.setPrinterName(setup.printer.printerName());
    printer.setPageLayout(setup.printer.pageLayout());
  }
  printer.setDocName(QString::fromStdWString(printout.title));
  if (printout.landscape)
    printer.setPageOrientation(*printout.landscape ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
}

// The heading's lines in a 10-point font, a sixth of a line apart; its height in device pixels
// (with a gap of one line below it), 0 without lines.
int DrawHeading(DrawContext& dc, const std::vector<std::wstring>& lines, int dpi)
{
  if (lines.empty())
    return 0;
  const int lineHeight = dpi * kHeadingPoints / kPointsPerInch;
  dc.SetFont(Font{L"SimSun", -lineHeight});
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetBkMode(BkMode::kTransparent);
  int y = 0;
  for (const std::wstring& line : lines) {
    dc.TextOut(0, y, line);
    y += lineHeight + lineHeight / 6;
  }
  return y + lineHeight;
}

bool RenderPages(QPrinter& printer, const Printout& printout)
{
  QPainter painter;
  if (!painter.begin(&printer))
    return false;
  const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
  for (int page = 0; page < printout.pageCount; ++page) {
    if (page > 0 && !printer.newPage())
      return false;
    painter.save();
    int top = 0;
    {
      DrawContext heading(painter);
      top = DrawHeading(heading, printout.heading, printer.resolution());
    }
    painter.translate(0, top);
    DrawContext dc(painter);
    const Rect area{0, 0, paint.width(), std::max(0, paint.height() - top)};
    if (printout.drawPage)
      printout.drawPage(dc, page, area, printer.resolution());
    painter.restore();
  }
  return painter.end();
}

// Asks the responder, when one is installed (false otherwise); an accepted answer's first path is
// the PDF file the pages go to.
bool AskResponder(ModalKind kind, const std::wstring& caption, bool& accepted,
                  std::wstring* pdf = nullptr)
{
  const ModalResponder* responder = detail::CurrentResponder();
  if (!responder)
    return false;
  ModalRequest request;
  request.kind = kind;
  request.caption = caption;
  const ModalAnswer answer = (*responder)(request);
  accepted = answer.code != 0;
  if (pdf != nullptr && accepted && !answer.paths.empty())
    *pdf = answer.paths.front();
  return true;
}

}  // namespace

bool PrintToPdf(const Printout& printout, const std::wstring& path, int dpi)
{
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdWString(path));
  printer.setResolution(dpi);
  printer.setPageSize(QPageSize(QPageSize::A4));
  Prepare(printer, printout);
  return RenderPages(printer, printout);
}

bool PrintWithDialog(QWidget* parent, const Printout& printout)
{
  bool accepted = false;
  std::wstring pdf;
  if (AskResponder(ModalKind::kPrint, printout.title, accepted, &pdf))
    return accepted && (pdf.empty() || PrintToPdf(printout, pdf));
  QPrinter printer(QPrinter::HighResolution);
  Prepare(printer, printout);
  QPrintDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  return RenderPages(printer, printout);
}

void ShowPrintPreview(QWidget* parent, const Printout& printout)
{
  bool accepted = false;
  std::wstring pdf;
  if (AskResponder(ModalKind::kPrintPreview, printout.title, accepted, &pdf)) {
    if (!pdf.empty())
      PrintToPdf(printout, pdf);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  Prepare(printer, printout);
  QPrintPreviewDialog preview(&printer, parent);
  preview.resize(PreviewSize(parent));
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                   [&printout](QPrinter* p) { RenderPages(*p, printout); });
  preview.exec();
}

bool ShowPrintSetup(QWidget* parent)
{
  bool accepted = false;
  if (AskResponder(ModalKind::kPrintSetup, std::wstring(), accepted))
    return accepted;
  PrintSetup& setup = CurrentPrintSetup();
  QPageSetupDialog dialog(&setup.printer, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  setup.chosen = true;
  return true;
}

}  // namespace platform
