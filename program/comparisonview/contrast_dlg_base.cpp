/*
 * Turns a table of dialog items into Qt controls and keeps them in a map by id, through which the
 * derived dialogs reach them. The choice layer on top holds working copies of the files and shows
 * one at a time. Data runs from SetFileRecords into the copies, from OnInitDialog into the file
 * box, and from there to the derived ShowFile, first for file 0 and later for each new selection.
 * SetFileRecords has to come before the dialog is initialised, or the file box stays empty.
 */
#include "program/comparisonview/contrast_dlg_base.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "program/comparisonview/contrast_ids.h"

namespace contrastview {
namespace {

// Pixels per four horizontal and per eight vertical dialog units: the dialogs' font is a little
// larger than the 8-point font the units were laid out for, so that Chinese texts fit.
constexpr int kPixelsPer4X = 7;
constexpr int kPixelsPer8Y = 15;
// A drop-down list's own height; its resource height includes the opened list.
constexpr int kDropListRows = 14;
constexpr int kDialogPointSize = 9;

}  // namespace

// Sizes are scaled apart from the position, so equal units give equal pixels wherever a control
// lies. For x 77 and cx 20, left is 539 / 4 = 134 and the width 140 / 4 = 35, so right is 169.
platform::Rect DluToPixels(int x, int y, int cx, int cy)
{
  const int left = x * kPixelsPer4X / 4;
  const int top = y * kPixelsPer8Y / 8;
  return {left, top, left + cx * kPixelsPer4X / 4, top + cy * kPixelsPer8Y / 8};
}

}  // namespace contrastview

using contrastview::DlgControl;
using contrastview::DlgItem;

CContrastDlgBase::CContrastDlgBase(QWidget* parent, const wchar_t* caption, int cx, int cy)
    : platform::Dialog(parent)
{
  SetWindowText(caption);
  QFont f = font();
  f.setPointSize(contrastview::kDialogPointSize);
  setFont(f);
  const platform::Rect size = contrastview::DluToPixels(0, 0, cx, cy);
  setFixedSize(size.Width(), size.Height());
}

void CContrastDlgBase::AddControls(std::span<const DlgItem> items)
{
  for (const DlgItem& item : items) {
    const bool dropList = item.kind == DlgControl::kDropList;
    const platform::Rect r = contrastview::DluToPixels(
        item.x, item.y, item.cx, dropList ? contrastview::kDropListRows : item.cy);
    QWidget* w = nullptr;
    switch (item.kind) {
      case DlgControl::kDefaultButton:
      case DlgControl::kButton: {
        auto* b = new QPushButton(Q(item.text), this);
        b->setDefault(item.kind == DlgControl::kDefaultButton);
        // Qt makes push buttons in a QDialog auto-default, which would let a focused button take
        // Enter from the default one.
        b->setAutoDefault(false);
        platform::BindCommand(b, this, item.id);
        w = b;
        break;
      }
      case DlgControl::kCheckBox: {
        auto* b = new QCheckBox(Q(item.text), this);
        platform::BindCommand(b, this, item.id);
        w = b;
        break;
      }
      case DlgControl::kLabel: w = new QLabel(Q(item.text), this); break;
      case DlgControl::kDropList: {
        auto* combo = new QComboBox(this);
        // Copied because the lambda outlives the loop's reference to the item.
        const unsigned id = item.id;
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, id](int index) { OnComboChanged(id, index); });
        w = combo;
        break;
      }
      case DlgControl::kEtchedLine: {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        w = line;
        break;
      }
      case DlgControl::kPlaceHolder:
        w = new QWidget(this);
        w->hide();
        break;
      case DlgControl::kGroupBox:
        w = new QGroupBox(Q(item.text), this);
        // Placed under its siblings, so the controls inside its frame stay visible and can be
        // clicked.
        w->lower();
        break;
    }
    // An etched line of one unit comes out at 15 / 8 = 1 pixel; a sunken line needs two to show
    // both its shades.
    w->setGeometry(r.left, r.top, r.Width(), std::max(r.Height(), 2));
    // Id 0 is shared by controls nobody looks up, so they stay out of the map.
    if (item.id != 0)
      m_controls[item.id] = w;
  }
}

QWidget* CContrastDlgBase::Control(unsigned id) const
{
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

QComboBox* CContrastDlgBase::Combo(unsigned id) const
{
  // Null both for an unknown id and for a control of another kind.
  return qobject_cast<QComboBox*>(Control(id));
}

QAbstractButton* CContrastDlgBase::ButtonOf(unsigned id) const
{
  return qobject_cast<QAbstractButton*>(Control(id));
}

platform::Rect CContrastDlgBase::TakePlaceHolder(unsigned id)
{
  QWidget* holder = Control(id);
  holder->hide();
  const QRect g = holder->geometry();
  // QRect's right and bottom are the last pixels inside, while platform::Rect's edges lie one past
  // them.
  return {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}

void CContrastDlgBase::FillCombo(unsigned id, const std::vector<std::wstring>& texts, int select)
{
  QComboBox* combo = Combo(id);
  // Without the blocker, clearing and adding entries would report index changes and run
  // OnComboChanged on a half-filled box.
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const std::wstring& text : texts)
    combo->addItem(Q(text));
  // An index past the end selects nothing, which also covers an empty list with select 0.
  combo->setCurrentIndex(select < static_cast<int>(texts.size()) ? select : -1);
}

// ------------------------------------------------------------------------ CContrastChoiceDlg

void CContrastChoiceDlg::SetFileRecords(const std::vector<ContrastFileItem*>& items)
{
  m_copies.Reset(items);
  // No file is on screen yet, so the first ShowFile has no earlier choice to save.
  m_shown = -1;
}

void CContrastChoiceDlg::OnInitDialog()
{
  std::vector<std::wstring> names;
  for (size_t i = 0; i < m_copies.Size(); ++i)
    names.push_back(platform::ShownText(m_copies.Copy(i).name));
  // The fill sends no notification, so the first file has to be shown explicitly below.
  FillCombo(contrastview::kIdFileBox, names, 0);
  if (!m_copies.Empty())
    ShowFile(0);
}

void CContrastChoiceDlg::OnComboChanged(unsigned id, int index)
{
  // Clearing the selection gives -1, and picking the file already shown needs no reload.
  if (id == contrastview::kIdFileBox && index >= 0 && index != m_shown)
    ShowFile(index);
}

void CContrastChoiceDlg::Say(const std::wstring& text, const std::wstring& caption, unsigned icon)
{
  platform::MessageBox(this, text, caption.empty() ? contrastview::kProgramCaption : caption,
                       platform::kMbOk | icon);
}
