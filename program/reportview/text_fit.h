// Placing the report windows' controls whose texts differ in length between the two languages.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include <string>
#include <vector>

namespace reportview {

// Widens a control to the width its text needs when its place is narrower (a longer text of the
// other language); a wider place stays as it is.
inline void FitText(QWidget* control)
{
  if (control->width() < control->sizeHint().width())
    control->resize(control->sizeHint().width(), control->height());
}

// The texts of the labels, check boxes and radio buttons under `window` (shown or not) whose
// places are narrower than the texts need: what the window shows cut.
inline std::vector<std::string> CutTexts(const QWidget& window)
{
  std::vector<std::string> cut;
  auto check = [&cut](const QWidget* control, const QString& text) {
    if (control->width() < control->sizeHint().width())
      cut.push_back(text.toStdString());
  };
  for (const QLabel* label : window.findChildren<QLabel*>())
    check(label, label->text());
  for (const QCheckBox* box : window.findChildren<QCheckBox*>())
    check(box, box->text());
  for (const QRadioButton* radio : window.findChildren<QRadioButton*>())
    check(radio, radio->text());
  return cut;
}

}  // namespace reportview
