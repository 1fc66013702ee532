#include "platform/qt/printing.h"

#include <QGuiApplication>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/qt/message_box.h"
#include "platform/qt/modal.h"
#include "platform/qt/qt_path.h"

namespace platform {

namespace {

constexpr int kHeadingPoints = 10;
// The resolution of a printout that an answered print dialog sends to a PDF file (tests).
constexpr int kResponderDpi = 300;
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

// The pieces of a heading line that fit `width` each: broken after the last space that fits,
// else after the last character that fits (a long file name has no space), at least one
// character a piece.
std::vector<std::wstring> FitHeadingLine(DrawContext& dc, const std::wstring& line, int width)
{
  std::vector<std::wstring> pieces;
  std::wstring rest = line;
  while (dc.GetTextExtent(rest).cx > width && rest.size() > 1) {
    size_t fits = 1;  // the longest prefix within the width, found by halving
    size_t over = rest.size();
    while (over - fits > 1) {
      const size_t mid = fits + (over - fits) / 2;
      if (dc.GetTextExtent(std::wstring_view(rest).substr(0, mid)).cx <= width)
        fits = mid;
      else
        over = mid;
    }
    const size_t space = rest.rfind(L' ', fits - 1);
    const size_t cut = space != std::wstring::npos && space > 0 ? space + 1 : fits;
    pieces.push_back(rest.substr(0, cut));
    rest.erase(0, cut);
  }
  pieces.push_back(std::move(rest));
  return pieces;
}

// The heading's lines in a 10-point font, a sixth of a line apart, each broken over as many
// lines as it takes within `width`; its height in device pixels (with a gap of one line below
// it), 0 without lines.
int DrawHeading(DrawContext& dc, const std::vector<std::wstring>& lines, int dpi, int width)
{
  if (lines.empty())
    return 0;
  const int lineHeight = dpi * kHeadingPoints / kPointsPerInch;
  dc.SetFont(Font{L"SimSun", -lineHeight});
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetBkMode(BkMode::kTransparent);
  int y = 0;
  for (const std::wstring& line : lines) {
    for (const std::wstring& piece : FitHeadingLine(dc, line, width)) {
      dc.TextOut(0, y, piece);
      y += lineHeight + lineHeight / 6;
    }
  }
  return y + lineHeight;
}

// The pages of `pageCount` in the order they go onto the sheets for `copies` copies: collated,
// each copy whole after the other; else each page that many times over.
std::vector<int> SheetPages(int pageCount, int copies, bool collate)
{
  std::vector<int> sheets;
  const int outer = collate ? copies : pageCount;
  const int inner = collate ? pageCount : copies;
  for (int i = 0; i < outer; ++i) {
    for (int j = 0; j < inner; ++j)
      sheets.push_back(collate ? j : i);
  }
  return sheets;
}

// The grey of a colour, a brush, a pen and a picture, as a printer in grey mode prints them: the
// colour's grey level, its transparency kept.
QColor GreyOf(const QColor& color)
{
  const int grey = qGray(color.rgb());
  return QColor(grey, grey, grey, color.alpha());
}

QBrush GreyOf(QBrush brush)
{
  if (brush.style() == Qt::TexturePattern)
    brush.setTextureImage(brush.textureImage().convertToFormat(QImage::Format_Grayscale8));
  else
    brush.setColor(GreyOf(brush.color()));
  return brush;
}

QPen GreyOf(QPen pen)
{
  pen.setBrush(GreyOf(pen.brush()));
  return pen;
}

QImage GreyOf(const QImage& image)
{
  if (!image.hasAlphaChannel())
    return image.convertToFormat(QImage::Format_Grayscale8);
  QImage grey = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      const int level = qGray(line[x]);
      line[x] = qRgba(level, level, level, qAlpha(line[x]));
    }
  }
  return grey;
}

// The engine of a GreyCanvas: everything painted on it is painted again by `target` in grey.
// The painter hands it its state untransformed (it claims every feature), so that the target
// draws at the same place, with the same clip and texts still texts.
class GreyEngine : public QPaintEngine {
public:
  explicit GreyEngine(QPainter& target) : QPaintEngine(AllFeatures), target_(target) {}
  bool begin(QPaintDevice*) override { return target_.isActive(); }
  bool end() override { return true; }
  Type type() const override { return User; }

  void updateState(const QPaintEngineState& state) override
  {
    const DirtyFlags dirty = state.state();
    if (dirty & DirtyTransform)
      target_.setTransform(state.transform());
    if (dirty & DirtyPen)
      target_.setPen(GreyOf(state.pen()));
    if (dirty & DirtyBrush)
      target_.setBrush(GreyOf(state.brush()));
    if (dirty & DirtyBrushOrigin)
      target_.setBrushOrigin(state.brushOrigin());
    if (dirty & DirtyBackground)
      target_.setBackground(GreyOf(state.backgroundBrush()));
    if (dirty & DirtyBackgroundMode)
      target_.setBackgroundMode(state.backgroundMode());
    if (dirty & DirtyFont)
      target_.setFont(state.font());
    if (dirty & DirtyClipRegion)
      target_.setClipRegion(state.clipRegion(), state.clipOperation());
    if (dirty & DirtyClipPath)
      target_.setClipPath(state.clipPath(), state.clipOperation());
    if (dirty & DirtyClipEnabled)
      target_.setClipping(state.isClipEnabled());
    if (dirty & DirtyHints)
      target_.setRenderHints(state.renderHints());
    if (dirty & DirtyOpacity)
      target_.setOpacity(state.opacity());
  }

  void drawPath(const QPainterPath& path) override { target_.drawPath(path); }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
  {
    if (mode == PolylineMode)
      target_.drawPolyline(points, count);
    else
      target_.drawPolygon(points, count, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
  }
  void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override
  {
    target_.drawImage(r, GreyOf(pixmap.toImage()), source);
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                 Qt::ImageConversionFlags flags) override
  {
    target_.drawImage(r, GreyOf(image), source, flags);
  }
  void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& offset) override
  {
    target_.drawTiledPixmap(r, QPixmap::fromImage(GreyOf(pixmap.toImage())), offset);
  }
  void drawTextItem(const QPointF& at, const QTextItem& item) override
  {
    target_.save();
    target_.setFont(item.font());
    target_.drawText(at, item.text());
    target_.restore();
  }

private:
  QPainter& target_;
};

// A device of the size and resolution of `pages` whose painting goes onto it in grey, as a
// printer in grey mode prints: a PDF writer has no such mode. `pages` is painted through a
// painter of its own, active while the canvas lives.
class GreyCanvas : public QPaintDevice {
public:
  explicit GreyCanvas(QPagedPaintDevice& pages) : pages_(pages), target_(&pages), engine_(target_)
  {
  }
  QPaintEngine* paintEngine() const override { return &engine_; }
  // Ends the painting on the pages, once the canvas's own painter has ended; false when it failed.
  bool End() { return target_.end(); }

protected:
  int metric(PaintDeviceMetric metric) const override
  {
    switch (metric) {
      case PdmWidth: return pages_.width();
      case PdmHeight: return pages_.height();
      case PdmWidthMM: return pages_.widthMM();
      case PdmHeightMM: return pages_.heightMM();
      case PdmNumColors: return pages_.colorCount();
      case PdmDepth: return pages_.depth();
      case PdmDpiX: return pages_.logicalDpiX();
      case PdmDpiY: return pages_.logicalDpiY();
      case PdmPhysicalDpiX: return pages_.physicalDpiX();
      case PdmPhysicalDpiY: return pages_.physicalDpiY();
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

private:
  QPagedPaintDevice& pages_;
  QPainter target_;
  mutable GreyEngine engine_;
};

// Draws the pages on `device` (a printer or a PDF writer) at its `dpi`, `copies` times over (a
// printer makes its copies itself; a PDF writer makes none), in grey when `grey` (a printer
// prints in the colour mode of its settings itself).
bool RenderPages(QPagedPaintDevice& device, int dpi, const Printout& printout, int copies = 1,
                 bool collate = true, bool grey = false)
{
  std::optional<GreyCanvas> greyCanvas;
  if (grey)
    greyCanvas.emplace(device);
  QPainter painter;
  if (!painter.begin(greyCanvas ? static_cast<QPaintDevice*>(&*greyCanvas) : &device))
    return false;
  const QRect paint = device.pageLayout().paintRectPixels(dpi);
  const std::vector<int> sheets = SheetPages(printout.pageCount, std::max(1, copies), collate);
  for (size_t sheet = 0; sheet < sheets.size(); ++sheet) {
    const int page = sheets[sheet];
    if (sheet > 0 && !device.newPage())
      return false;
    painter.save();
    int top = 0;
    {
      DrawContext heading(painter);
      top = DrawHeading(heading, printout.heading, dpi, paint.width());
    }
    painter.translate(0, top);
    DrawContext dc(painter);
    const Rect area{0, 0, paint.width(), std::max(0, paint.height() - top)};
    if (printout.drawPage)
      printout.drawPage(dc, page, area, dpi);
    painter.restore();
  }
  const bool ended = painter.end();
  return greyCanvas ? greyCanvas->End() && ended : ended;
}

bool RenderPages(QPrinter& printer, const Printout& printout)
{
  return RenderPages(printer, printer.resolution(), printout);
}

// The device a PDF file is written through: every write goes to the file whole, and the first
// failure stays, so that a printout that could not be written whole is known as such. (A QFile
// hands a write larger than its buffer to the system in one call and takes a short count, a disk
// that filled up half-way, for the write's result without an error; the PDF writer looks at
// neither.)
class WholeWrites : public QIODevice {
public:
  explicit WholeWrites(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  // The system's error of the first write that failed; 0 while every write went out whole.
  int Failure() const { return failure_; }
  bool seek(qint64 pos) override
  {
    if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) {
      failure_ = failure_ ? failure_ : errno;
      return false;
    }
    return QIODevice::seek(pos);
  }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 length) override
  {
    if (failure_ != 0)
      return -1;
    qint64 done = 0;
    while (done < length) {
      const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(length - done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        failure_ = n < 0 ? errno : EIO;
        setErrorString(QString::fromLocal8Bit(std::strerror(failure_)));
        return -1;
      }
      done += n;
    }
    return length;
  }

private:
  int fd_;
  int failure_ = 0;
};

// Prints the pages into the PDF file at `path` (its names' bytes kept, platform::FsPathToWide) in
// the page layout, at the resolution and in the copies and colour mode of `settings`, whole or not
// at all: they are written into a temporary file beside it that takes the name only once every byte
// is on the disk, so that a failed write (a full disk) leaves no part of a printout under the name
// and a file there as it was. The file takes the mode of the one it replaces, else that of any new
// file. False with the system's error number in `reason` when the file could not be written.
bool PrintPdfFile(const QPrinter& settings, const Printout& printout, const std::wstring& path,
                  int& reason)
{
  const std::string target = WideToUtf8(path);
  std::string temp = HiddenTempPathBeside(target, ".XXXXXX");
  const int fd = temp.empty() ? -1 : ::mkstemp(temp.data());
  if (fd < 0) {
    reason = errno ? errno : EIO;
    return false;
  }
  // mkstemp makes the file private; a printout gets the mode of any new file.
  bool ok = ::fchmod(fd, ModeOfNewFile()) == 0;
  int error = ok ? 0 : errno;
  if (ok) {
    WholeWrites file(fd);
    QPdfWriter writer(&file);
    writer.setTitle(settings.docName());
    writer.setResolution(settings.resolution());
    writer.setPageLayout(settings.pageLayout());
    ok = RenderPages(writer, writer.resolution(), printout, settings.copyCount(),
                     settings.collateCopies(), settings.colorMode() == QPrinter::GrayScale);
    error = file.Failure();
    ok = ok && error == 0;
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && PosixFiles().Rename(temp, target))
    return true;
  if (ok)
    error = errno;
  ::unlink(temp.c_str());
  reason = error ? error : EIO;
  return false;
}

// PrintPdfFile, and when it fails a message that names the file and the reason.
bool PrintPdfFileOrSay(QWidget* parent, const QPrinter& settings, const Printout& printout,
                       const std::wstring& path)
{
  int reason = 0;
  if (PrintPdfFile(settings, printout, path, reason))
    return true;
  const MessageBoxTexts& texts = GetMessageBoxTexts();
  const std::wstring words = texts.errorReason
                                 ? texts.errorReason(reason)
                                 : QString::fromLocal8Bit(std::strerror(reason)).toStdWString();
  MessageBox(parent, texts.printFailed + path + L"\r\n" + words, std::wstring(),
             kMbOk | kMbIconError);
  return false;
}

// The PDF file the printer's dialog chose to print into; empty for a printer.
QString PdfOutputOf(const QPrinter& printer)
{
  return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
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

namespace {

// The settings PrintToPdf prints with: A4 at dpi, in the print setup's layout where one was chosen.
// Taken as a PDF printer's, so that a machine's own printer does not bend the resolution or the
// page to what it supports.
void PrepareA4(QPrinter& printer, const Printout& printout, int dpi)
{
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(dpi);
  printer.setPageSize(QPageSize(QPageSize::A4));
  Prepare(printer, printout);
}

}  // namespace

bool PrintToPdf(const Printout& printout, const std::wstring& path, int dpi)
{
  QPrinter printer(QPrinter::HighResolution);
  PrepareA4(printer, printout, dpi);
  int reason = 0;
  return PrintPdfFile(printer, printout, path, reason);
}

bool PrintWithDialog(QWidget* parent, const Printout& printout)
{
  bool accepted = false;
  std::wstring pdf;
  if (AskResponder(ModalKind::kPrint, printout.title, accepted, &pdf)) {
    if (!accepted || pdf.empty())
      return accepted;
    QPrinter printer(QPrinter::HighResolution);
    PrepareA4(printer, printout, kResponderDpi);
    return PrintPdfFileOrSay(parent, printer, printout, pdf);
  }
  QPrinter printer(QPrinter::HighResolution);
  Prepare(printer, printout);
  QPrintDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  const QString pdfFile = PdfOutputOf(printer);
  if (!pdfFile.isEmpty())
    return PrintPdfFileOrSay(parent, printer, printout, WideOfChosenPath(pdfFile));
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
  // The preview's pages, and what its print command prints: into a PDF file whole or not at all
  // as PrintWithDialog does, when its print dialog chose one.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                   [&printout, &preview](QPrinter* p) {
                     const QString pdfFile = PdfOutputOf(*p);
                     if (pdfFile.isEmpty())
                       RenderPages(*p, printout);
                     else
                       PrintPdfFileOrSay(&preview, *p, printout, WideOfChosenPath(pdfFile));
                   });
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
