// Two control groups the DCIR parameter dialogs share:
//   - CDcrSideBox: which record stands for a side: four radio buttons (first record, N-th record,
//     record at N ms, last record) with the digit-only N edits of the two numbered kinds, each
//     enabled only while its kind is checked.
//   - CDcrPairBox: the combination list: two drop-down lists of codes, Add and Delete buttons and
//     the list of chosen (earlier, later) pairs; Delete is enabled by a chosen line.
// Children of their dialog; user-interface thread only.
#pragma once

#include <QGroupBox>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "program/dcir/dcir_settings.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace dcirview {

inline QString Q(const std::wstring& text)
{
  return QString::fromStdWString(text);
}

// Chinese or English by the display language (1 English).
inline const wchar_t* Tr(int language, const wchar_t* zh, const wchar_t* en)
{
  return language == 1 ? en : zh;
}

class CDcrSideBox : public QGroupBox {
public:
  explicit CDcrSideBox(QWidget* parent);

  void SetTexts(int language, const std::wstring& title);
  // Checks the kind's radio and writes the stored N of a numbered kind into its edit; the other
  // edits keep their presets ("2" and "200").
  void SetSide(const dcir::SideSetting& side);
  // The checked kind with the numbers of both edits (texts that are no number read 0).
  dcir::SideSetting Side() const;
  dcir::DcrRecordKind Kind() const;

  QRadioButton* Radio(dcir::DcrRecordKind kind) const;
  QLineEdit* CountEdit() const { return m_count; }
  QLineEdit* MsEdit() const { return m_ms; }

private:
  void UpdateControls();

  std::array<QRadioButton*, dcir::kRecordKindCount> m_radios{};
  QLineEdit* m_count = nullptr;
  QLineEdit* m_ms = nullptr;
  std::array<QLabel*, 4> m_labels{};  // the texts around the two N edits
};

class CDcrPairBox : public QWidget {
public:
  // An entry of the drop-down lists: its text and code.
  struct Choice {
    std::wstring name;
    uint8_t code = 0;
  };
  using LineOf = std::function<std::wstring(const dcir::CodePair&)>;
  // Called instead of adding a pair that is listed already.
  using OnRepeat = std::function<void()>;

  CDcrPairBox(QWidget* parent, LineOf line, OnRepeat repeat);

  void SetTexts(const std::wstring& earlier, const std::wstring& later, const std::wstring& add,
                const std::wstring& remove);
  void SetChoices(const std::vector<Choice>& choices, int selected);
  // Replaces the pairs; lines made by `line` (or by the box's own line maker when null).
  void SetPairs(const std::vector<dcir::CodePair>& pairs, const LineOf& line = nullptr);
  const std::vector<dcir::CodePair>& Pairs() const { return m_pairs; }
  // Enables the lists and Add (Delete stays off until a line is chosen).
  void EnableChoice(bool on);

  void OnAddPair();
  void OnDeletePair();

  QComboBox* Earlier() const { return m_earlier; }
  QComboBox* Later() const { return m_later; }
  QListWidget* List() const { return m_list; }
  QPushButton* AddButton() const { return m_add; }
  QPushButton* DeleteButton() const { return m_delete; }

private:
  LineOf m_line;
  OnRepeat m_repeat;
  std::vector<dcir::CodePair> m_pairs;
  QLabel* m_earlierLabel = nullptr;
  QLabel* m_laterLabel = nullptr;
  QComboBox* m_earlier = nullptr;
  QComboBox* m_later = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_delete = nullptr;
  QListWidget* m_list = nullptr;
};

// Makes the two sides' boxes side by side as a row of `layout`.
void AddSideBoxes(QBoxLayout& layout, QWidget* parent, CDcrSideBox*& first, CDcrSideBox*& second);

// The integer of an edit's text (0 when it is no number).
int32_t EditNumber(const QLineEdit* edit);

}  // namespace dcirview
