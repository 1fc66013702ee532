// Small pieces that dialogs share.
#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
namespace platform {
class Dialog;
}

// A row with OK and Cancel at its right end, bound to the dialog's OK and Cancel commands. The
// buttons are children of the dialog; ok and cancel, when given, receive them.
QHBoxLayout* MakeOkCancelRow(platform::Dialog* dialog, const QString& okText,
                             const QString& cancelText, QPushButton** ok = nullptr,
                             QPushButton** cancel = nullptr);
