/*
 * Builds the closing button row of a dialog. The row has no parent until the caller adds it to a
 * layout, while the buttons belong to the dialog from the start.
 */
#include "program/dialogs/dialog_parts.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "platform/qt/dialog.h"

QHBoxLayout* MakeOkCancelRow(platform::Dialog* dialog, const QString& okText,
                             const QString& cancelText, QPushButton** ok, QPushButton** cancel)
{
  auto* row = new QHBoxLayout;
  auto* okButton = new QPushButton(okText, dialog);
  auto* cancelButton = new QPushButton(cancelText, dialog);
  platform::BindCommand(okButton, dialog, platform::kIdOk);
  platform::BindCommand(cancelButton, dialog, platform::kIdCancel);
  row->addStretch(1);
  row->addWidget(okButton);
  row->addWidget(cancelButton);
  // Either pointer may be null when the caller needs no later access.
  if (ok)
    *ok = okButton;
  if (cancel)
    *cancel = cancelButton;
  return row;
}
