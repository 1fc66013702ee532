// The comparison's choice and colour dialogs share two layers:
//  - CContrastDlgBase: a dialog laid out from a resource table (ids, kinds, texts and places in
//    dialog units), with its controls found by id;
//  - CContrastChoiceDlg: the file box (1280), the copy button (1278) and the working copies of
//    the files the dialog was given, shown one at a time (contrast_choice.h holds the rules).
// The dialogs are made, run modally and destroyed by the comparison's file list; they change the
// given files only on OK.
//
// Ownership: a dialog owns its controls (Qt children) and its working copies; the given items
// are the file list's rows, which outlive the dialog. User-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QComboBox>

#include <map>
#include <span>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/comparison/contrast_choice.h"

namespace contrastview {

// The kinds of control of the dialogs' resource tables.
enum class DlgControl {
  kDefaultButton,
  kButton,
  kLabel,
  kDropList,  // a drop-down list, not sorted
  kEtchedLine,
  kPlaceHolder,  // hidden; marks where a control made at run time goes
  kCheckBox,     // an automatic check box
  kGroupBox,
};

// One control of a dialog resource: id (0 for none), kind, text and place in dialog units.
struct DlgItem {
  unsigned id;
  DlgControl kind;
  const wchar_t* text;
  int x;
  int y;
  int cx;
  int cy;
};

// Controls shared by the choice dialogs.
inline constexpr unsigned kIdFileBox = 1280;
inline constexpr unsigned kIdCopyToOthers = 1278;
inline constexpr unsigned kIdListHolder = 1272;
inline constexpr unsigned kIdRangeFrom = 1276;
inline constexpr unsigned kIdRangeTo = 1022;

// A place in dialog units as pixels of the dialogs' font.
platform::Rect DluToPixels(int x, int y, int cx, int cy);

}  // namespace contrastview

class CContrastDlgBase : public platform::Dialog {
  Q_OBJECT
public:
  // The control of an id, or null; typed forms for the combo boxes and buttons.
  QWidget* Control(unsigned id) const;
  QComboBox* Combo(unsigned id) const;
  QAbstractButton* ButtonOf(unsigned id) const;

protected:
  // A dialog of cx x cy dialog units with the caption.
  CContrastDlgBase(QWidget* parent, const wchar_t* caption, int cx, int cy);
  void AddControls(std::span<const contrastview::DlgItem> items);
  // Hides the place holder of a control made at run time and returns its place.
  platform::Rect TakePlaceHolder(unsigned id);
  // A combo box's entries replaced by `texts`, without selection-change notifications.
  void FillCombo(unsigned id, const std::vector<std::wstring>& texts, int select);
  // Selection changes of a combo box made by the user or by code after it was filled.
  virtual void OnComboChanged(unsigned /*id*/, int /*index*/) {}

private:
  std::map<unsigned, QWidget*> m_controls;
};

class CContrastChoiceDlg : public CContrastDlgBase {
  Q_OBJECT
public:
  // Makes one working copy of each item (at least one, all loaded) and keeps the list as the
  // given items. Called before the dialog is shown.
  void SetFileRecords(const std::vector<ContrastFileItem*>& items);

  const contrast_choice::WorkingCopies& Copies() const { return m_copies; }
  int ShownFile() const { return m_shown; }

protected:
  using CContrastDlgBase::CContrastDlgBase;

  // Fills the file box with the copies' names, selects the first and shows it.
  void OnInitDialog() override;
  void OnComboChanged(unsigned id, int index) override;
  virtual void ShowFile(int index) = 0;
  // A message box with an OK button over the dialog.
  void Say(const std::wstring& text, const std::wstring& caption = L"", unsigned icon = 0);

  contrast_choice::WorkingCopies m_copies;
  int m_shown = -1;
};
