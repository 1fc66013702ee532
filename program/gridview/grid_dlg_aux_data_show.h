// CGridDlgAuxDataShow: the modal "单体温度/电压设置" / "Single CHL SETTING" dialog that chooses
// which auxiliary voltage and temperature channels the record grid shows. Per kind it shows the
// channels in pages of eight check boxes with an up-down control to turn the page, and offers all
// channels, none, or a range of channel numbers.
//
// The caller fills m_nAuxChlCount, m_mapVolChl and m_mapTmpChl before DoModal and reads the maps
// back after OK; Cancel leaves them as they were. OK stores the all-or-none choices in the
// parameter profile (AuxChlVol Check, AuxChlTmp Check) when a parameter object is given.
// The rules (pages, ranges, messages) are in program/grid/grid_settings_rules.h.
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/qt/dialog.h"
#include "program/grid/grid_settings_rules.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class CKetrinParameter;

namespace gridview {

class CGridDlgAuxDataShow : public platform::Dialog {
public:
  enum Kind : int { kVoltage = 0, kTemperature = 1 };
  static constexpr unsigned kFirstVoltageBox = 50001;
  static constexpr unsigned kFirstTemperatureBox = 50009;

  explicit CGridDlgAuxDataShow(QWidget* parent, CKetrinParameter* param = nullptr);
  ~CGridDlgAuxDataShow() override;

  int m_nAuxChlCount = 0;
  ChannelStates m_mapVolChl;
  ChannelStates m_mapTmpChl;

  // The message box; tests replace it.
  std::function<void(const std::wstring& text)> say;

  // --- handlers, public for the tests ---
  // A click on check box slot (1 to 8) of a kind, with its new check mark.
  void OnChannelBox(int kind, int slot, bool checked);
  // The up-down control of a kind asks to move by delta from its position.
  void OnPageChange(int kind, int delta);
  // Radio "全选" (all) or "全不选" (none) of a kind chosen.
  void OnAllOrNone(int kind, bool all);
  // Radio "设置:" of a kind chosen or left.
  void OnRangeRadio(int kind);
  void OnOK() override;

  // --- what the dialog shows ---
  int PageCount() const { return m_pageCount; }
  int ShownPage(int kind) const { return m_shownPage[kind]; }
  QCheckBox* ChannelBox(int kind, int slot) const { return m_boxes[kind][slot - 1]; }
  QRadioButton* AllRadio(int kind) const { return m_all[kind]; }
  QRadioButton* NoneRadio(int kind) const { return m_none[kind]; }
  QRadioButton* RangeRadio(int kind) const { return m_range[kind]; }
  QLineEdit* FromEdit(int kind) const { return m_from[kind]; }
  QLineEdit* ToEdit(int kind) const { return m_to[kind]; }
  QSpinBox* PageControl(int kind) const { return m_page[kind]; }
  const ChannelPages& Pages(int kind) const { return m_pages[kind]; }

protected:
  void OnInitDialog() override;

private:
  void BuildControls();
  void SetTexts();
  void ShowPage(int kind, int page);
  bool CheckRange(int kind);

  CKetrinParameter* m_param;
  ChannelPages m_pages[2];
  int m_pageCount = 0;
  int m_shownPage[2] = {0, 0};

  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QGroupBox* m_group[2] = {};
  QGroupBox* m_boxGroup[2] = {};
  QRadioButton* m_all[2] = {};
  QRadioButton* m_none[2] = {};
  QRadioButton* m_range[2] = {};
  QLabel* m_fromLabel[2] = {};
  QLabel* m_toLabel[2] = {};
  QLineEdit* m_from[2] = {};
  QLineEdit* m_to[2] = {};
  QCheckBox* m_boxes[2][kAuxChannelsPerPage] = {};
  QSpinBox* m_page[2] = {};
};

}  // namespace gridview
