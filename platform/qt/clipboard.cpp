#include "platform/qt/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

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

bool SetClipboardGbkText(std::string_view gbk)
{
  const size_t end = gbk.find('\0');
  return SetClipboardText(GbkToWide(gbk.substr(0, end)));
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
