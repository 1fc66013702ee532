/*
 * Moves text and pictures between the program and Qt's clipboard. Each setter and getter first
 * asks for the board and, with no application object, reports false or returns an empty value.
 * Code page 936 bytes are decoded to a QString before they are handed over, and on the way back
 * the text passes through its wide form.
 */
#include "platform/qt/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>

#include "platform/base/codepage.h"

namespace platform {

namespace {

QClipboard* Board()
{
  return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

bool SetClipboardText(std::wstring_view text)
{
  QClipboard* board = Board();
  if (!board)
    return false;
  board->setText(QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size())));
  return true;
}

std::wstring GetClipboardText()
{
  QClipboard* board = Board();
  return board ? board->text().toStdWString() : std::wstring();
}

QString ClipboardTextOfGbk(std::string_view gbk)
{
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  gbk = gbk.substr(0, gbk.find('\0'));
  // ASCII runs go straight into the UTF-16 text; only the runs of two-byte characters (a lead
  // byte above 0x7F and its trail byte) are decoded.
  QString text;
  text.reserve(static_cast<qsizetype>(gbk.size()));
  size_t i = 0;
  while (i < gbk.size()) {
    size_t j = i;
    while (j < gbk.size() && static_cast<unsigned char>(gbk[j]) < 0x80)
      ++j;
    text.append(QLatin1String(gbk.data() + i, static_cast<qsizetype>(j - i)));
    size_t k = j;
    // Stepping by pairs keeps a trail byte below 0x80 inside its character: D5 5C is one pair, not
    // a character and a backslash.
    while (k < gbk.size() && static_cast<unsigned char>(gbk[k]) >= 0x80)
      k += 2;
    // A lead byte cut off at the end carries k one past the text.
    k = std::min(k, gbk.size());
    if (k > j)
      text.append(QString::fromStdWString(GbkToWide(gbk.substr(j, k - j))));
    i = k;
  }
  return text;
}

bool SetClipboardQText(const QString& text)
{
  QClipboard* board = Board();
  if (!board)
    return false;
  board->setText(text);
  return true;
}

bool SetClipboardGbkText(std::string_view gbk)
{
  return SetClipboardQText(ClipboardTextOfGbk(gbk));
}

std::string GetClipboardGbkText()
{
  return WideToGbk(GetClipboardText());
}

bool SetClipboardBitmap(const Bitmap& bitmap)
{
  QClipboard* board = Board();
  if (!board || bitmap.IsNull())
    return false;
  board->setImage(bitmap.Image());
  return true;
}

Bitmap GetClipboardBitmap()
{
  QClipboard* board = Board();
  if (!board)
    return {};
  const QImage image = board->image();
  return image.isNull() ? Bitmap() : Bitmap(image.convertToFormat(QImage::Format_RGB32));
}

}  // namespace platform
