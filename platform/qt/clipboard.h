// The system clipboard: text and pictures. The program's single-byte clipboard texts (code page
// 936, tab-separated blocks) become Unicode text there, and come back as code page 936 bytes.
// User-interface thread only, but for ClipboardTextOfGbk: a long text is made ready on a worker
// and handed over on the user-interface thread with SetClipboardQText.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/qt/draw_context.h"

namespace platform {

bool SetClipboardText(std::wstring_view text);
// Empty when the clipboard holds no text.
std::wstring GetClipboardText();
// Code page 936 bytes, up to the first zero byte if there is one.
bool SetClipboardGbkText(std::string_view gbk);
// The clipboard's text of code page 936 bytes (up to the first zero byte); any thread.
QString ClipboardTextOfGbk(std::string_view gbk);
bool SetClipboardQText(const QString& text);
std::string GetClipboardGbkText();
bool SetClipboardBitmap(const Bitmap& bitmap);
// A null bitmap when the clipboard holds no picture.
Bitmap GetClipboardBitmap();

}  // namespace platform
