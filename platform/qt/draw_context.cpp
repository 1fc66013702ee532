/*
 * Draws shapes, pictures and text through a QPainter and converts colours and fonts to and from
 * Qt's types. state_ holds the selected attributes: pen and brush go to the painter as soon as
 * they change, while the text and background colours, background mode and current position are
 * read when something is drawn. qfont_ is the Qt form of state_.font and must be rebuilt whenever
 * that changes, since measuring and drawing text both use it. SaveDC and RestoreDC keep a stack of
 * states in step with the painter's own. Bitmap wraps the QImage that a context can paint on.
 */
#include "platform/qt/draw_context.h"
#include "platform/qt/main_window.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

DrawnTextObserver& TextObserver()
{
  static DrawnTextObserver observer;
  return observer;
}

void ObserveText(std::wstring_view text)
{
  if (const DrawnTextObserver& observer = TextObserver())
    observer(text);
}

constexpr int kReferencePixelSize = 100;

COLORREF FromQRgb(QRgb rgb)
{
  return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

QString ToQString(std::wstring_view text)
{
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The em size in pixels of a font whose cell (ascent + descent) is `cell` pixels high.
int PixelSizeForCellHeight(QFont font, int cell)
{
  // The cell grows in proportion to the em size, so one measurement gives the ratio. If the cell
  // is 125 high at 100 pixels, a cell of 20 needs 20 * 100 / 125 = 16.
  font.setPixelSize(kReferencePixelSize);
  const QFontMetricsF fm(font);
  const double full = fm.ascent() + fm.descent();
  if (full <= 0)
    return cell;
  return std::max(1, static_cast<int>(std::lround(cell * kReferencePixelSize / full)));
}

// The right and bottom of a Rect lie just outside it, so the size is passed rather than the
// corners, which QRect would count as inside.
QRect ToQRect(const Rect& r)
{
  return QRect(r.left, r.top, r.Width(), r.Height());
}

// Lines of a text as DrawText lays them out without word wrapping: single-line mode keeps one
// line; otherwise "\r\n", "\n" and "\r" end lines.
// The text as a DrawText without kTextNoPrefix shows it: "&&" is one '&', a single '&' (the
// mark of a menu mnemonic) is not drawn.
QString WithoutPrefixes(const QString& text)
{
  // "&Save && Exit" gives "Save & Exit"; a single '&' at the very end is dropped too.
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
      out += QLatin1Char('&');
      ++i;
    }
  }
  return out;
}

QStringList SplitLines(const QString& text, bool singleLine)
{
  if (singleLine) {
    QString one = text;
    // The pair goes first, or "a\r\nb" would get two spaces instead of one.
    one.replace(QLatin1String("\r\n"), QLatin1String(" "));
    one.replace(QLatin1Char('\n'), QLatin1Char(' '));
    one.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return {one};
  }
  QString norm = text;
  norm.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Empty parts are kept: "" gives one empty line and "a\n" gives two, so blank lines take up
  // height in DrawText.
  return norm.split(QLatin1Char('\n'));
}

// One paragraph broken into lines at word boundaries so that each fits in width pixels (a word
// longer than the width gets a line of its own); trailing spaces do not count.
QStringList WrapLine(const QString& paragraph, const QFont& font, int width)
{
  if (paragraph.isEmpty())
    return {QString()};
  QTextLayout layout(paragraph, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(width, 1));
    QString piece = paragraph.mid(line.textStart(), line.textLength());
    // Trailing spaces would count in the line's advance and shift centred or right-aligned text to
    // the left.
    while (piece.endsWith(QLatin1Char(' ')))
      piece.chop(1);
    lines << piece;
  }
  layout.endLayout();
  return lines;
}

}  // namespace

QColor ToQColor(COLORREF c)
{
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QFont ToQFont(const Font& font)
{
  QFont q = QGuiApplication::font();
  // The named family first, then the program's, for the characters it lacks.
  if (!font.family.empty())
    q.setFamilies(QStringList{QString::fromStdWString(font.family)} + ProgramFamilies());
  // A negative height is the em size itself, a positive one the cell height, and 0 keeps the size
  // of the application's font.
  if (font.height < 0)
    q.setPixelSize(-font.height);
  else if (font.height > 0)
    q.setPixelSize(PixelSizeForCellHeight(q, font.height));
  const int weight = font.weight <= 0 ? Font::kNormal : std::clamp(font.weight, 100, 900);
  q.setWeight(static_cast<QFont::Weight>(weight));
  q.setUnderline(font.underline);
  q.setItalic(font.italic);
  return q;
}

Font FromQFont(const QFont& q)
{
  Font font;
  font.family = q.family().toStdWString();
  // pixelSize() is -1 for a font set in points, so the points are converted: 9 points at 96 dpi
  // are 9 * 96 / 72 = 12 pixels, stored as -12, which ToQFont reads as an em size.
  int px = q.pixelSize();
  if (px <= 0)
    px = static_cast<int>(std::lround(q.pointSizeF() * ScreenDpiY() / 72.0));
  font.height = -px;
  font.weight = static_cast<int>(q.weight());
  font.underline = q.underline();
  font.italic = q.italic();
  return font;
}

int ScreenDpiY()
{
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

// --- Bitmap ---

Bitmap::Bitmap(int width, int height)
    : image_(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32)
{
  // A fresh QImage has undefined pixels. Negative sizes were raised to 0, which gives a null image
  // with nothing to fill.
  if (!image_.isNull())
    image_.fill(Qt::white);
}

Bitmap::Bitmap(QImage image) : image_(std::move(image)) {}

void Bitmap::Fill(COLORREF color)
{
  image_.fill(ToQColor(color));
}

COLORREF Bitmap::GetPixel(int x, int y) const
{
  if (!image_.valid(x, y))
    return kInvalidColor;
  return FromQRgb(image_.pixel(x, y));
}

bool Bitmap::SavePng(const std::string& path) const
{
  return !image_.isNull() && image_.save(QString::fromStdString(path), "PNG");
}

bool Bitmap::EncodePng(std::vector<uint8_t>& out) const
{
  // Cleared first, so that a failure leaves out empty rather than holding an earlier picture.
  out.clear();
  if (image_.isNull())
    return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image_.save(&buffer, "PNG"))
    return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

// --- DrawContext ---

DrawContext::DrawContext(QPainter& painter) : painter_(&painter)
{
  painter_->setRenderHint(QPainter::Antialiasing, false);
  qfont_ = CurrentQFont();
  ApplyPen();
  ApplyBrush();
}

DrawContext::DrawContext(Bitmap& bitmap)
    : ownPainter_(std::make_unique<QPainter>(&bitmap.Image())), painter_(ownPainter_.get())
{
  painter_->setRenderHint(QPainter::Antialiasing, false);
  qfont_ = CurrentQFont();
  ApplyPen();
  ApplyBrush();
}

DrawContext::~DrawContext()
{
  // Only a painter made here for a bitmap is ended; one passed in stays active for its owner.
  if (ownPainter_)
    ownPainter_->end();
}

QFont DrawContext::CurrentQFont() const
{
  return ToQFont(state_.font);
}

void DrawContext::ApplyPen()
{
  const Pen& pen = state_.pen;
  if (pen.style == PenStyle::kNull) {
    painter_->setPen(Qt::NoPen);
    return;
  }
  QPen q(ToQColor(pen.color));
  // A dotted pen is one pixel wide whatever its width says. Being cosmetic, the line keeps that
  // width under a scaling transformation.
  if (pen.width <= 1 || pen.style == PenStyle::kDot) {
    // One-pixel lines leave out their last point, as the program's drawing code expects.
    q.setWidth(1);
    q.setCosmetic(true);
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    if (pen.style == PenStyle::kDot)
      q.setDashPattern({1.0, 1.0});
  } else {
    q.setWidth(pen.width);
    q.setCapStyle(Qt::RoundCap);
    q.setJoinStyle(Qt::RoundJoin);
  }
  painter_->setPen(q);
}

void DrawContext::ApplyBrush()
{
  if (state_.brush.null)
    painter_->setBrush(Qt::NoBrush);
  else
    painter_->setBrush(ToQColor(state_.brush.color));
}

Pen DrawContext::SetPen(const Pen& pen)
{
  Pen old = state_.pen;
  state_.pen = pen;
  ApplyPen();
  return old;
}

Brush DrawContext::SetBrush(const Brush& brush)
{
  Brush old = state_.brush;
  state_.brush = brush;
  ApplyBrush();
  return old;
}

Font DrawContext::SetFont(const Font& font)
{
  Font old = state_.font;
  if (!(font == state_.font)) {
    state_.font = font;
    qfont_ = CurrentQFont();
  }
  return old;
}

COLORREF DrawContext::SetTextColor(COLORREF color)
{
  return std::exchange(state_.textColor, color);
}

COLORREF DrawContext::SetBkColor(COLORREF color)
{
  return std::exchange(state_.bkColor, color);
}

BkMode DrawContext::SetBkMode(BkMode mode)
{
  return std::exchange(state_.bkMode, mode);
}

void DrawContext::SaveDC()
{
  saved_.push_back(state_);
  painter_->save();
}

void DrawContext::RestoreDC()
{
  // A restore without a matching save does nothing, so that saved_ and the painter's own stack
  // stay in step.
  if (saved_.empty())
    return;
  painter_->restore();
  const bool fontChanged = !(saved_.back().font == state_.font);
  state_ = saved_.back();
  saved_.pop_back();
  if (fontChanged)
    qfont_ = CurrentQFont();
  ApplyPen();
  ApplyBrush();
}

void DrawContext::IntersectClipRect(const Rect& rect)
{
  // The first clip replaces, as there is none to intersect with; later ones can only shrink it,
  // until ResetClip or RestoreDC.
  painter_->setClipRect(ToQRect(rect),
                        painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void DrawContext::ResetClip()
{
  painter_->setClipping(false);
}

void DrawContext::FillRect(const Rect& rect, const Brush& brush)
{
  if (!brush.null && !rect.IsEmpty())
    painter_->fillRect(ToQRect(rect), ToQColor(brush.color));
}

void DrawContext::FillSolidRect(const Rect& rect, COLORREF color)
{
  FillRect(rect, Brush::Solid(color));
}

void DrawContext::FrameRect(const Rect& rect, COLORREF color)
{
  if (rect.IsEmpty())
    return;
  const QColor c = ToQColor(color);
  // Right and bottom are exclusive: {0, 0, 10, 5} gets rows 0 and 4 and columns 0 and 9. Filling
  // the four edges makes the frame independent of the selected pen.
  painter_->fillRect(QRect(rect.left, rect.top, rect.Width(), 1), c);
  painter_->fillRect(QRect(rect.left, rect.bottom - 1, rect.Width(), 1), c);
  painter_->fillRect(QRect(rect.left, rect.top, 1, rect.Height()), c);
  painter_->fillRect(QRect(rect.right - 1, rect.top, 1, rect.Height()), c);
}

void DrawContext::Rectangle(const Rect& rect)
{
  if (rect.IsEmpty())
    return;
  if (state_.pen.style == PenStyle::kNull) {
    FillRect(rect, state_.brush);
    return;
  }
  if (state_.pen.width <= 1) {
    // The outline runs on the outermost pixels; the inside is filled with the brush.
    FillRect(rect.Deflated(1, 1), state_.brush);
    if (state_.pen.style == PenStyle::kSolid) {
      FrameRect(rect, state_.pen.color);
      return;
    }
    // The outermost pixels are at right - 1 and bottom - 1. The first corner is repeated to close
    // the outline, as Stroke draws an open line.
    const Point corners[] = {{rect.left, rect.top},
                             {rect.right - 1, rect.top},
                             {rect.right - 1, rect.bottom - 1},
                             {rect.left, rect.bottom - 1},
                             {rect.left, rect.top}};
    Stroke(corners);
    return;
  }
  // A thick pen is centred on its path, so the path is moved in by half the width to keep the
  // outline inside. For a rectangle 10 wide from 0 and w = 2 the path runs from 1 to 9 and the ink
  // covers 0 to 10.
  const int w = state_.pen.width;
  painter_->drawRect(
      QRectF(rect.left + w / 2.0, rect.top + w / 2.0, rect.Width() - w, rect.Height() - w));
}

void DrawContext::Ellipse(const Rect& rect)
{
  if (rect.IsEmpty())
    return;
  // The outline adds the pen's width to the size given here: a rectangle 10 wide passes 9, and a
  // one-pixel pen makes it 10 again.
  painter_->drawEllipse(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void DrawContext::Polygon(std::span<const Point> points)
{
  if (points.size() < 2)
    return;
  QPolygon poly;
  poly.reserve(static_cast<int>(points.size()));
  for (const Point& p : points)
    poly << QPoint(p.x, p.y);
  painter_->drawPolygon(poly);
}

void DrawContext::Stroke(std::span<const Point> points)
{
  if (points.size() < 2 || state_.pen.style == PenStyle::kNull)
    return;
  // One stroke for the whole line (curves have many points): each corner is drawn once and the
  // last point is left out, as with one line after the other.
  QPolygon poly;
  poly.reserve(static_cast<int>(points.size()));
  for (const Point& p : points)
    poly << QPoint(p.x, p.y);
  if (state_.pen.style == PenStyle::kDot && state_.bkMode == BkMode::kOpaque) {
    // The gaps of a dotted line take the background colour.
    QPen gap(ToQColor(state_.bkColor));
    gap.setCosmetic(true);
    gap.setCapStyle(Qt::FlatCap);
    // The solid gap line goes underneath, and restore() brings back the dotted pen for the line
    // drawn over it.
    painter_->save();
    painter_->setPen(gap);
    painter_->drawPolyline(poly);
    painter_->restore();
  }
  painter_->drawPolyline(poly);
}

void DrawContext::Polyline(std::span<const Point> points)
{
  Stroke(points);
}

Point DrawContext::MoveTo(Point p)
{
  return std::exchange(state_.position, p);
}

void DrawContext::LineTo(Point p)
{
  const Point line[] = {state_.position, p};
  Stroke(line);
  state_.position = p;
}

void DrawContext::SetPixel(Point p, COLORREF color)
{
  painter_->fillRect(QRect(p.x, p.y, 1, 1), ToQColor(color));
}

void DrawContext::DrawBitmap(Point dest, const Bitmap& bitmap)
{
  if (!bitmap.IsNull())
    painter_->drawImage(QPoint(dest.x, dest.y), bitmap.Image());
}

void DrawContext::DrawBitmap(Point dest, const Bitmap& bitmap, const Rect& src)
{
  if (!bitmap.IsNull() && !src.IsEmpty())
    painter_->drawImage(QPoint(dest.x, dest.y), bitmap.Image(), ToQRect(src));
}

// --- text ---

Size DrawContext::GetTextExtent(std::wstring_view text) const
{
  // The height is that of the font's line whatever the text, so an empty text measures 0 wide but
  // a full line high.
  const QFontMetrics fm(qfont_);
  return {fm.horizontalAdvance(ToQString(text)), fm.height()};
}

TextMetrics DrawContext::GetTextMetrics() const
{
  const QFontMetrics fm(qfont_);
  TextMetrics m;
  m.height = fm.height();
  m.ascent = fm.ascent();
  m.descent = fm.descent();
  m.averageCharWidth = fm.averageCharWidth();
  m.externalLeading = fm.leading();
  return m;
}

DrawnTextObserver SetDrawnTextObserver(DrawnTextObserver observer)
{
  // The previous observer is handed back so that the caller can reinstate it; an empty one
  // switches observing off.
  return std::exchange(TextObserver(), std::move(observer));
}

void DrawContext::TextOut(int x, int y, std::wstring_view text)
{
  ObserveText(text);
  const QString s = ToQString(text);
  const QFontMetrics fm(qfont_);
  if (state_.bkMode == BkMode::kOpaque)
    painter_->fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), ToQColor(state_.bkColor));
  painter_->setFont(qfont_);
  painter_->save();
  painter_->setPen(ToQColor(state_.textColor));
  painter_->drawText(QPoint(x, y + fm.ascent()), s);
  painter_->restore();
}

int DrawContext::DrawText(std::wstring_view text, const Rect& rect, unsigned flags)
{
  Rect r = rect;
  return DrawText(text, r, flags & ~kTextCalcRect);
}

int DrawContext::DrawText(std::wstring_view text, Rect& rect, unsigned flags)
{
  const QFontMetrics fm(qfont_);
  const bool singleLine = (flags & kTextSingleLine) != 0;
  const bool wrap = !singleLine && (flags & kTextWordBreak) != 0;
  const int width = std::max(rect.Width(), 0);

  QStringList lines;
  // Prefix marks go before anything is measured, so that widths, wrapping and ellipses count only
  // what is shown.
  const QString shown = (flags & kTextNoPrefix) ? ToQString(text) : WithoutPrefixes(ToQString(text));
  for (const QString& line : SplitLines(shown, singleLine)) {
    if (wrap)
      lines << WrapLine(line, qfont_, width);
    else
      lines << ((flags & kTextEndEllipsis) ? fm.elidedText(line, Qt::ElideRight, width) : line);
  }
  const int lineHeight = fm.height();
  const int height = static_cast<int>(lines.size()) * lineHeight;

  if (flags & kTextCalcRect) {
    // Measuring ends in this branch, before the observer and the painter are reached. Wrapped text
    // keeps the given width and only bottom changes; otherwise right moves to fit the widest line.
    // Three lines of 16 pixels at top 10 give bottom 58 and return 48.
    if (!wrap) {
      int widest = 0;
      for (const QString& line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
      rect.right = rect.left + widest;
    }
    rect.bottom = rect.top + height;
    return height;
  }

  ObserveText(text);
  int y = rect.top;
  if (singleLine && (flags & kTextBottom))
    y = rect.bottom - lineHeight;
  else if (singleLine && (flags & kTextVCenter))
    y = rect.top + (rect.Height() - lineHeight) / 2;

  painter_->save();
  if (!(flags & kTextNoClip))
    painter_->setClipRect(ToQRect(rect),
                          painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter_->setFont(qfont_);
  painter_->setPen(ToQColor(state_.textColor));
  for (const QString& line : lines) {
    const int advance = fm.horizontalAdvance(line);
    // Each line is aligned by its own advance, and right wins over centre. Centred text wider than
    // the rectangle reaches out on both sides: 60 pixels in 40 start at left - 10.
    int x = rect.left;
    if (flags & kTextRight)
      x = rect.right - advance;
    else if (flags & kTextCenter)
      x = rect.left + (rect.Width() - advance) / 2;
    if (state_.bkMode == BkMode::kOpaque)
      painter_->fillRect(QRect(x, y, advance, lineHeight), ToQColor(state_.bkColor));
    painter_->drawText(QPoint(x, y + fm.ascent()), line);
    y += lineHeight;
  }
  painter_->restore();
  return height;
}

}  // namespace platform
