// Placing the report windows' controls whose texts differ in length between the two languages.
#pragma once

#include <QWidget>

namespace reportview {

// Widens a control to the width its text needs when its place is narrower (a longer text of the
// other language); a wider place stays as it is.
inline void FitText(QWidget* control)
{
  if (control->width() < control->sizeHint().width())
    control->resize(control->sizeHint().width(), control->height());
}

}  // namespace reportview
