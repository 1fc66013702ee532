// Paths at Qt's boundary. A wide path keeps a byte of a file name that is no UTF-8 as the unit
// U+DC00 + byte (platform::FsPathToWide). A QString made of such a path (QString::fromStdWString)
// keeps that unit, so a control holds the path whole; QString::toStdWString and Qt's own file
// names give U+FFFD in its place instead.
#pragma once

#include <QString>
#include <QUrl>
#include <string>

namespace platform {

// The wide text of a QString, its lone surrogates kept as the units they are (so a wide path put
// into a control comes back whole) and its surrogate pairs joined into their characters.
std::wstring WideOfQt(const QString& text);

// The path a Qt file dialog chose, with the bytes of its names. Qt reads a name that is no UTF-8
// with U+FFFD in place of its bytes: each such name is looked up in its folder and taken with
// the bytes of the one entry there that Qt reads so; where none or several do, it stays as Qt
// gives it.
std::wstring WideOfChosenPath(const QString& path);

// The path of a local file's URL (as a drop of files gives it), with the bytes its encoded form
// names: a file manager writes a byte of a name that is no UTF-8 as its %XX, which
// QUrl::toLocalFile would read as U+FFFD.
std::wstring WideOfLocalFileUrl(const QUrl& url);

}  // namespace platform
