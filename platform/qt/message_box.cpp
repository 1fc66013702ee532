/*
 * Builds a message box from a type value that packs buttons and icon together, and reports the
 * button as a DialogResult. ButtonsOf gives the one list that both the responder path and the real
 * box work from, so either way the result is a button the box has. Labels come from a single
 * shared set of texts, read anew for each box.
 */
#include "platform/qt/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include <vector>

#include "platform/qt/modal.h"

namespace platform {

namespace {

// The low four bits choose the buttons, the next four the icon: kMbYesNo | kMbIconQuestion is
// 0x24, which splits into 0x4 and 0x20.
constexpr unsigned kButtonMask = 0xF;
constexpr unsigned kIconMask = 0xF0;

MessageBoxTexts& Texts()
{
  static MessageBoxTexts texts;
  return texts;
}

struct Button {
  int result;
  // Points into the static Texts(), so it outlives the list.
  const std::wstring* label;
  QMessageBox::ButtonRole role;
};

std::vector<Button> ButtonsOf(unsigned type)
{
  const MessageBoxTexts& t = Texts();
  switch (type & kButtonMask) {
    case kMbOkCancel:
      return {{kIdOk, &t.ok, QMessageBox::AcceptRole},
              {kIdCancel, &t.cancel, QMessageBox::RejectRole}};
    case kMbYesNoCancel:
      return {{kIdYes, &t.yes, QMessageBox::YesRole},
              {kIdNo, &t.no, QMessageBox::NoRole},
              {kIdCancel, &t.cancel, QMessageBox::RejectRole}};
    case kMbYesNo:
      return {{kIdYes, &t.yes, QMessageBox::YesRole}, {kIdNo, &t.no, QMessageBox::NoRole}};
    case kMbRetryCancel:
      return {{kIdRetry, &t.retry, QMessageBox::AcceptRole},
              {kIdCancel, &t.cancel, QMessageBox::RejectRole}};
    // Takes kMbOk and unknown values, so the list is never empty, which EscapeResult relies on.
    default: return {{kIdOk, &t.ok, QMessageBox::AcceptRole}};
  }
}

QMessageBox::Icon IconOf(unsigned type)
{
  switch (type & kIconMask) {
    case kMbIconError: return QMessageBox::Critical;
    case kMbIconQuestion: return QMessageBox::Question;
    case kMbIconWarning: return QMessageBox::Warning;
    case kMbIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The result of closing the box without pressing a button.
int EscapeResult(const std::vector<Button>& buttons)
{
  // Cancel wins where there is one; otherwise the last button does, so Yes/No gives kIdNo and a
  // lone OK gives kIdOk.
  for (const Button& b : buttons)
    if (b.result == kIdCancel)
      return kIdCancel;
  return buttons.back().result;
}

}  // namespace

void SetMessageBoxTexts(const MessageBoxTexts& texts)
{
  Texts() = texts;
}

const MessageBoxTexts& GetMessageBoxTexts()
{
  return Texts();
}

int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption,
               unsigned type)
{
  const std::vector<Button> buttons = ButtonsOf(type);
  if (const ModalResponder* responder = detail::CurrentResponder()) {
    ModalRequest request;
    request.kind = ModalKind::kMessageBox;
    request.caption = caption;
    request.text = text;
    request.style = type;
    const int answer = (*responder)(request).code;
    // An answer the box has no button for counts as closing it: kIdCancel to a Yes/No box returns
    // kIdNo.
    for (const Button& b : buttons)
      if (b.result == answer)
        return answer;
    return EscapeResult(buttons);
  }
  QMessageBox box(IconOf(type), QString::fromStdWString(caption), QString::fromStdWString(text),
                  QMessageBox::NoButton, parent);
  // The texts name files and quote what files hold: none of it is markup.
  box.setTextFormat(Qt::PlainText);
  // Buttons with custom labels have no standard code for exec() to return, so each is paired with
  // its result and compared with clickedButton().
  std::vector<std::pair<QAbstractButton*, int>> made;
  for (const Button& b : buttons)
    made.emplace_back(box.addButton(QString::fromStdWString(*b.label), b.role), b.result);
  box.exec();
  for (const auto& [button, result] : made)
    if (box.clickedButton() == button)
      return result;
  return EscapeResult(buttons);
}

}  // namespace platform
