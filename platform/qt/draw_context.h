// The drawing context every window, view and printout draws with: pens, brushes, fonts, shapes
// and text over a QPainter, in the window system's conventions that the program's drawing code is
// written in:
//  - colours are COLORREF values 0x00BBGGRR (platform/base/color.h);
//  - rectangles cover left .. right - 1 and top .. bottom - 1 (platform/base/geometry.h), and a
//    line drawn with LineTo or Polyline leaves out its last point;
//  - a new context has a solid black pen of width 1, a solid white brush, black text on an opaque
//    white background and the application's font; SetBkMode(kTransparent) stops text and the gaps
//    of dotted lines from being filled with the background colour.
// Pens, brushes and fonts are plain values: selecting one replaces the current one and returns the
// previous one, nothing has to be deleted or selected back. SaveDC / RestoreDC keep the whole
// state (pen, brush, font, colours, background mode, clip, current position) on a stack.
//
// Memory bitmaps (Bitmap) hold pictures for double buffering, snapshots, the clipboard and
// printing; a DrawContext made on a bitmap draws into it.
//
// Ownership and threads: a DrawContext borrows its painter or bitmap, which must outlive it; it is
// made on the stack around one drawing pass (a paint handler, a bitmap snapshot, a printed page).
// A context on a window's painter is used only on the user-interface thread; a context on a
// bitmap may be used on any one thread at a time (bitmaps are plain images).
#pragma once

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/geometry.h"

namespace platform {

enum class PenStyle { kSolid, kDot, kNull };

// A pen: solid or dotted (one pixel on, one off, along the line), width in pixels.
struct Pen {
  PenStyle style = PenStyle::kSolid;
  int width = 1;
  COLORREF color = 0;

  static Pen Solid(COLORREF color, int width = 1) { return {PenStyle::kSolid, width, color}; }
  static Pen Dotted(COLORREF color) { return {PenStyle::kDot, 1, color}; }
  static Pen Null() { return {PenStyle::kNull, 0, 0}; }
  friend bool operator==(const Pen&, const Pen&) = default;
};

// A brush: a solid colour or none (shapes are then only outlined).
struct Brush {
  bool null = false;
  COLORREF color = RGB(255, 255, 255);

  static Brush Solid(COLORREF color) { return {false, color}; }
  static Brush Null() { return {true, 0}; }
  friend bool operator==(const Brush&, const Brush&) = default;
};

// A font as the program names it. height follows the window system's rule: negative, the
// character height in pixels; positive, the cell height (ascent + descent) in pixels; 0, the
// application's default size. weight 100 .. 900 (400 normal, 700 bold). An empty family is the
// application's default family; families named by the program (Arial, SimSun, Microsoft YaHei,
// ...) map to installed fonts, and Chinese characters always render in the CJK font.
struct Font {
  std::wstring family;
  int height = 0;
  int weight = 400;
  bool underline = false;
  bool italic = false;

  static constexpr int kNormal = 400;
  static constexpr int kBold = 700;
  friend bool operator==(const Font&, const Font&) = default;
};

// A COLORREF as a QColor (opaque).
QColor ToQColor(COLORREF c);
// The font the program means, as a QFont (for widgets and for the context).
QFont ToQFont(const Font& font);
// The description of a QFont (height as a negative character height in pixels).
Font FromQFont(const QFont& font);
// Pixels per logical inch of the display, vertically (for point sizes: -pt * dpi / 72).
int ScreenDpiY();

enum class BkMode { kTransparent = 1, kOpaque = 2 };

// Flags of DrawText, combined with |. Horizontal: left (0), centre or right; vertical (single
// line only): top (0), centre or bottom. Without kTextSingleLine line breaks start new lines, and
// kTextWordBreak also wraps lines at word boundaries to the rectangle's width.
enum TextFlag : unsigned {
  kTextLeft = 0x0,
  kTextCenter = 0x1,
  kTextRight = 0x2,
  kTextTop = 0x0,
  kTextVCenter = 0x4,
  kTextBottom = 0x8,
  kTextWordBreak = 0x10,
  kTextSingleLine = 0x20,
  kTextNoClip = 0x100,
  kTextCalcRect = 0x400,     // measure only: nothing is drawn, the rectangle is set to the text's
  kTextNoPrefix = 0x800,     // '&' is drawn as it stands (without: "&&" draws one '&', and a
                             // single '&' marks the next character and is not drawn)
  kTextEndEllipsis = 0x8000  // a line that does not fit ends in "..."
};

struct TextMetrics {
  int height = 0;  // ascent + descent
  int ascent = 0;
  int descent = 0;
  int averageCharWidth = 0;
  int externalLeading = 0;
};

// A picture in memory, 32 bits per pixel; a null bitmap has no pixels.
class Bitmap {
public:
  Bitmap() = default;
  Bitmap(int width, int height);
  explicit Bitmap(QImage image);

  bool IsNull() const { return image_.isNull(); }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  Size GetSize() const { return {Width(), Height()}; }

  void Fill(COLORREF color);
  // The colour of a pixel; 0xFFFFFFFF (CLR_INVALID) outside the bitmap.
  COLORREF GetPixel(int x, int y) const;
  // Writes the bitmap as a PNG file (path in UTF-8); false on failure.
  bool SavePng(const std::string& path) const;
  // The bitmap as PNG bytes into `out` (emptied first); false on failure.
  bool EncodePng(std::vector<uint8_t>& out) const;

  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }

private:
  QImage image_;
};

inline constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

// Sees every text that a drawing context draws (TextOut, DrawText without kTextCalcRect), before
// it is drawn. For tests that read what owner-drawn windows show; none is installed normally.
// User-interface thread only. Returns the previous observer; an empty one removes it.
using DrawnTextObserver = std::function<void(std::wstring_view text)>;
DrawnTextObserver SetDrawnTextObserver(DrawnTextObserver observer);

class DrawContext {
public:
  // Draws through a painter the caller has begun (a widget's paint event, a printer page).
  explicit DrawContext(QPainter& painter);
  // Draws into the bitmap (a memory context); the bitmap must not be resized while it lives.
  explicit DrawContext(Bitmap& bitmap);
  ~DrawContext();
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  // --- state ---
  Pen SetPen(const Pen& pen);  // returns the previous pen
  Brush SetBrush(const Brush& brush);
  Font SetFont(const Font& font);
  const Pen& GetPen() const { return state_.pen; }
  const Brush& GetBrush() const { return state_.brush; }
  const Font& GetFont() const { return state_.font; }
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  BkMode SetBkMode(BkMode mode);
  COLORREF GetTextColor() const { return state_.textColor; }
  COLORREF GetBkColor() const { return state_.bkColor; }
  BkMode GetBkMode() const { return state_.bkMode; }
  void SaveDC();
  void RestoreDC();  // nothing when nothing was saved
  // Drawing outside the rectangle is cut off (intersected with any clip already set).
  void IntersectClipRect(const Rect& rect);
  void ResetClip();

  // --- shapes ---
  void FillRect(const Rect& rect, const Brush& brush);
  void FillSolidRect(const Rect& rect, COLORREF color);
  // A frame one pixel wide just inside the rectangle.
  void FrameRect(const Rect& rect, COLORREF color);
  // Outlined with the pen, filled with the brush, inside left .. right - 1, top .. bottom - 1.
  void Rectangle(const Rect& rect);
  void Ellipse(const Rect& rect);
  void Polygon(std::span<const Point> points);
  // Lines from point to point with the pen; the last point itself is not drawn.
  void Polyline(std::span<const Point> points);
  Point MoveTo(Point p);  // returns the previous position
  void LineTo(Point p);   // from the current position, which then moves to p
  Point GetCurrentPosition() const { return state_.position; }
  void SetPixel(Point p, COLORREF color);
  // Copies a bitmap (or the part src of it) with its top-left corner at dest.
  void DrawBitmap(Point dest, const Bitmap& bitmap);
  void DrawBitmap(Point dest, const Bitmap& bitmap, const Rect& src);

  // --- text ---
  // Text with its top-left corner at (x, y) in the text colour (over the background colour when
  // opaque); line breaks are not interpreted.
  void TextOut(int x, int y, std::wstring_view text);
  Size GetTextExtent(std::wstring_view text) const;
  TextMetrics GetTextMetrics() const;
  // Text in a rectangle with kText* flags; returns the height of the text. With kTextCalcRect
  // nothing is drawn: rect keeps its top-left corner and gets the text's size (a single line, or
  // lines without kTextWordBreak, set the width too; word-wrapped text keeps the width).
  int DrawText(std::wstring_view text, Rect& rect, unsigned flags);
  int DrawText(std::wstring_view text, const Rect& rect, unsigned flags);

  QPainter& Painter() { return *painter_; }

private:
  struct State {
    Pen pen;
    Brush brush;
    Font font;
    COLORREF textColor = 0;
    COLORREF bkColor = RGB(255, 255, 255);
    BkMode bkMode = BkMode::kOpaque;
    Point position;
  };
  void ApplyPen();
  void ApplyBrush();
  void Stroke(std::span<const Point> points);
  QFont CurrentQFont() const;

  std::unique_ptr<QPainter> ownPainter_;  // set for a memory context
  QPainter* painter_ = nullptr;
  State state_;
  std::vector<State> saved_;
  QFont qfont_;
};

}  // namespace platform
