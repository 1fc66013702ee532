#include "platform/qt/printing.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/qt/modal.h"

namespace platform {

namespace {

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
  printer.setPageOrientation(printout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool RenderPages(QPrinter& printer, const Printout& printout)
{
  QPainter painter;
  if (!painter.begin(&printer))
    return false;
  const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
  const Rect area{0, 0, paint.width(), paint.height()};
  for (int page = 0; page < printout.pageCount; ++page) {
    if (page > 0 && !printer.newPage())
      return false;
    DrawContext dc(painter);
    if (printout.drawPage)
      printout.drawPage(dc, page, area, printer.resolution());
  }
  return painter.end();
}

bool AskResponder(ModalKind kind, const std::wstring& caption, bool& accepted)
{
  const ModalResponder* responder = detail::CurrentResponder();
  if (!responder)
    return false;
  ModalRequest request;
  request.kind = kind;
  request.caption = caption;
  accepted = (*responder)(request).code != 0;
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
  if (AskResponder(ModalKind::kPrint, printout.title, accepted))
    return accepted;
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
  if (AskResponder(ModalKind::kPrintPreview, printout.title, accepted))
    return;
  QPrinter printer(QPrinter::HighResolution);
  Prepare(printer, printout);
  QPrintPreviewDialog preview(&printer, parent);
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
