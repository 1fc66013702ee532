// Message boxes with the buttons the program asks for, labelled in the program's language.
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

// Buttons and icon of a message box, combined with |.
enum MessageBoxType : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};

// The button a message box was closed with.
enum DialogResult : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdRetry = 4,
  kIdYes = 6,
  kIdNo = 7,
};

// Labels of the buttons, and the words the platform's own messages start with; Chinese until the
// program's language sets others.
struct MessageBoxTexts {
  std::wstring ok = L"确定";
  std::wstring cancel = L"取消";
  std::wstring yes = L"是";
  std::wstring no = L"否";
  std::wstring retry = L"重试";
  std::wstring printFailed = L"打印到文件失败：";  // before the file's path and the reason
  // The reason of a system error number (errno) in the program's words; none: the system's own.
  std::function<std::wstring(int error)> errorReason = nullptr;
};
void SetMessageBoxTexts(const MessageBoxTexts& texts);
const MessageBoxTexts& GetMessageBoxTexts();

// Shows the message and waits for a button; returns its DialogResult. Closing the box without a
// button counts as Cancel (or as No for Yes/No, as OK for a lone OK).
int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption,
               unsigned type = kMbOk);

}  // namespace platform
