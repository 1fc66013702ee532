// The record-choice area of the DCIR-P parameter dialogs: per side the number of choices (1 to
// 7), first record, a list of N-th records, a list of records at N ms and last record, then the
// two options "计算DCIR值" and "计算P值" (one of them stays checked) and the buttons that save and
// load the choices in a parameter file.
//
// CDcrSlotEdit is a list edit: digits from the keyboard, Enter and the comma key go to the next
// slot, and a key that would add or remove a comma is undone (dcir::SlotEdit).
//
// Children of their dialog; user-interface thread only.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include <array>
#include <functional>

#include "program/dcir/multi_choice.h"
#include "program/dcir/param_file.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace dcirview {

class CDcrSlotEdit : public QLineEdit {
public:
  explicit CDcrSlotEdit(QWidget* parent);
  // Writes the text as the dialog's own (its slots are not checked).
  void SetOwnText(const std::wstring& text);

protected:
  void keyPressEvent(QKeyEvent* e) override;

private:
  void Apply(const dcir::SlotEffect& effect);

  dcir::SlotEdit m_slots;
  bool m_own = false;  // the dialog is writing the text
};

class CDcrMultiChoiceBox : public QWidget {
public:
  static constexpr unsigned kIdSave = 1517;
  static constexpr unsigned kIdLoad = 1542;

  CDcrMultiChoiceBox(QWidget* parent, int language);

  // The controls' state; the lists are filled by Check.
  dcir::ChoiceControls Controls() const;
  // Fills `choices` from the controls and checks them; the message of the first failed check.
  std::wstring Check(dcir::MultiChoices& choices) const;
  // Applies what a file's choice sections hold (the count items, the boxes, the texts).
  void Apply(const dcir::ParamSections& s);
  // What the save button writes and what a loaded file does (the pulse dialog's defaults: the
  // choice sections of Controls(), Apply).
  using SectionsToSave = std::function<dcir::ParamSections()>;
  using ApplyLoaded = std::function<void(const dcir::ParamSections&)>;
  void SetFileSections(SectionsToSave save, ApplyLoaded apply);
  // The buttons: a file chosen from the home folder; a saved file says "保存完毕" only when it was
  // written, a loaded one "读取完毕", a refused one "非工步配置文件!".
  void OnSaveSettingFile();
  void OnLoadSettingFile();
  // The count list of a side changed: both list edits of that side get the count's slots.
  void OnCountChange(int side);

  QGroupBox* SideBox(int side) const { return m_sides[side].box; }
  QComboBox* Count(int side) const { return m_sides[side].count; }
  QCheckBox* First(int side) const { return m_sides[side].first; }
  QCheckBox* Last(int side) const { return m_sides[side].last; }
  QCheckBox* UseNth(int side) const { return m_sides[side].useNth; }
  QCheckBox* UseMs(int side) const { return m_sides[side].useMs; }
  CDcrSlotEdit* NthEdit(int side) const { return m_sides[side].nth; }
  CDcrSlotEdit* MsEdit(int side) const { return m_sides[side].ms; }
  QCheckBox* ComputeDcir() const { return m_dcir; }
  QCheckBox* ComputeP() const { return m_p; }
  QPushButton* SaveButton() const { return m_save; }
  QPushButton* LoadButton() const { return m_load; }

private:
  struct Side {
    QGroupBox* box = nullptr;
    QComboBox* count = nullptr;
    QCheckBox* first = nullptr;
    QCheckBox* useNth = nullptr;
    CDcrSlotEdit* nth = nullptr;
    QCheckBox* useMs = nullptr;
    CDcrSlotEdit* ms = nullptr;
    QCheckBox* last = nullptr;
  };
  void BuildSide(Side& s, int language, const wchar_t* zh, const wchar_t* en);

  std::array<Side, 2> m_sides;
  int m_language = 0;
  SectionsToSave m_sectionsToSave;
  ApplyLoaded m_applyLoaded;
  QCheckBox* m_dcir = nullptr;
  QCheckBox* m_p = nullptr;
  QPushButton* m_save = nullptr;
  QPushButton* m_load = nullptr;
};

// The message of a parameter file that was not saved: "保存失败" ("Save failed") and, on a line of its
// own, the system's reason `error` (errno) in words (a full disk, a read-only folder, ...).
std::wstring ParamSaveFailedText(int language, int error);

}  // namespace dcirview
