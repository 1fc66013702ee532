// Tips of texts that come from outside the program (file names, paths).
#pragma once

#include <QString>
#include <QTextDocument>

namespace platform {

// A tip that shows a text as written. A tip takes a text that looks like markup for rich text
// (a file named "<i>x.qdr" would show in italics, "a<br>b" on two lines): such a text is
// handed over as rich text that spells it out, on one line as a plain tip is.
inline QString PlainTip(const QString& text)
{
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

}  // namespace platform
