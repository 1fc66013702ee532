#include "platform/qt/printing.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/qt/modal.h"

namespace platform {

namespace {

void Prepare(QPrinter& printer, const Printout& printout)
{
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

bool AskResponder(ModalKind kind, const Printout& printout, bool& accepted)
{
  const ModalResponder* responder = detail::CurrentResponder();
  if (!responder)
    return false;
  ModalRequest request;
  request.kind = kind;
  request.caption = printout.title;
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
  if (AskResponder(ModalKind::kPrint, printout, accepted))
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
  if (AskResponder(ModalKind::kPrintPreview, printout, accepted))
    return;
  QPrinter printer(QPrinter::HighResolution);
  Prepare(printer, printout);
  QPrintPreviewDialog preview(&printer, parent);
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                   [&printout](QPrinter* p) { RenderPages(*p, printout); });
  preview.exec();
}

}  // namespace platform
