// The curve-group settings dialog: the user edits a list of curve groups (X column, up to four Y
// columns, name, each curve's colour and visibility, fixed axis ranges), adds, renames and
// deletes groups, ticks the groups the dialog returns and picks the curve panel's background.
//
// Use: RunCurveGroupDialog, or construct, SetCurveGroups, set the add-new flag, the comparison
// flag and the current index, DoModal, and after kIdOk read GetCurveGroups and m_panelColor.
// Every edit changes the shown group in place; Cancel discards them all. OK stores the panel
// colour and, while "save current setting" is ticked, the text of all groups in the profile.
// The rules behind the controls are plain functions (program/curves/curve_group_choices.h).
//
// User-interface thread only. The dialog owns its groups and controls; the variable-information
// table and the profile are the caller's and must outlive the dialog.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/list_ctrl.h"
#include "program/curves/curve_group_choices.h"
#include "toolkit/controls/list_check.h"

namespace NS_ZEQ {
class CXmlProfile;
}

// Picks a colour starting at `color` (0x00BBGGRR); true with the choice in `color` on OK. Tests
// install their own; the default asks the person with the platform's colour dialog.
using CurveColorChooser = std::function<bool(QWidget* parent, uint32_t& color)>;
CurveColorChooser SetCurveColorChooser(CurveColorChooser chooser);
bool ChooseCurveColor(QWidget* parent, uint32_t& color);

// The panel background under "KetrinParameter\Graph" / "PanelBk" (white when missing or without
// a profile) and the stores the dialog's OK makes.
uint32_t ReadPanelColor(NS_ZEQ::CXmlProfile* profile);
void StorePanelColor(NS_ZEQ::CXmlProfile* profile, uint32_t color);
void StoreCurveGroupsText(NS_ZEQ::CXmlProfile* profile, bool contrast, const std::wstring& text);

// One of the five column lists: one radio row per column, the row's value its type.
class CGraphSetListCheckRadioCtrl : public NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckRadioCtrl {
public:
  void Fill(const std::vector<ColumnRow>& rows);
  const std::vector<ColumnRow>& Rows() const { return m_rows; }
  // The chosen row, -1 when none.
  int GetChosenRow() const;
  // Chooses a row without a notice; -1 chooses none.
  void ChooseRow(int row);
  // The type of the chosen row (0 when none).
  int32_t ChosenType() const;

private:
  std::vector<ColumnRow> m_rows;
};

// The curves of the shown group: number, shown box, colour, name, X and the four Y columns. A
// click on the shown box or the colour changes that curve of the group.
class CGraphSetListCtrl : public platform::ListCtrl {
  Q_OBJECT
public:
  static constexpr int kColShown = 1;
  static constexpr int kColColor = 2;
  static constexpr COLORREF kSelectedBack = 0xE2B598;
  static constexpr COLORREF kFocusBack = 0xE6E6E6;

  struct Row {
    int shown = 1;
    std::wstring text;
    int axis = 0;
    uint32_t color = 0;
    int index = 0;  // the curve's place in its axis list
  };

  explicit CGraphSetListCtrl(QWidget* parent = nullptr);
  // Shows the group's curves (null: none); the group is the dialog's and is changed in place.
  void SetGroup(CurveGroup* group, const VYK90::VarInfoTable* table);
  const std::vector<Row>& Rows() const { return m_rows; }
  // A click on a cell: column 1 toggles the shown flag, column 2 chooses the colour.
  void OnClick(int row, int column);
  // The cell's rectangle in the list's viewport.
  QRect GetCellRect(int row, int column) const;

protected:
  void mousePressEvent(QMouseEvent* e) override;

private:
  friend class GraphSetListDelegate;
  CurveGroup* m_group = nullptr;
  std::vector<Row> m_rows;
};

// Asks for a group's new name; names with a separator of the stored text are refused.
class CGraphSetDlgRename : public platform::Dialog {
  Q_OBJECT
public:
  static constexpr unsigned kEditName = 856;
  explicit CGraphSetDlgRename(QWidget* parent = nullptr);
  QLineEdit* Edit() const { return m_edit; }
  std::wstring m_strName;

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  QLineEdit* m_edit = nullptr;
};

class CGraphSetDlg : public platform::Dialog {
  Q_OBJECT
public:
  // Control ids.
  static constexpr unsigned kListX = 10001;  // 10001 X, 10002..10005 Y1..Y4
  static constexpr unsigned kGroupList = 10006;
  static constexpr unsigned kCmdDeleteGroup = 10007;
  static constexpr unsigned kCmdRenameGroup = 10008;
  static constexpr unsigned kCurveList = 773;
  static constexpr unsigned kEditNewName = 859;
  static constexpr unsigned kAddGroup = 1000;
  static constexpr unsigned kColorSample = 1147;
  static constexpr unsigned kResetZoom = 1675;
  static constexpr unsigned kSaveSetting = 759;
  // The range edits: minimum and maximum of X, Y1..Y4 (index 0 X, 1..4 Y).
  static constexpr unsigned kEditMin[5] = {857, 858, 860, 861, 862};
  static constexpr unsigned kEditMax[5] = {1670, 1671, 1672, 1673, 1674};

  // Reads the panel colour from the profile (may be null: white, nothing is stored); the table
  // is the file's variable-information table (null: the catalogues alone name the columns).
  CGraphSetDlg(QWidget* parent, NS_ZEQ::CXmlProfile* profile, const VYK90::VarInfoTable* table);
  ~CGraphSetDlg() override;

  // Replaces the groups by those the text holds (those read before an unreadable piece).
  void SetCurveGroups(const std::wstring& text);
  // The text of the groups whose row is ticked, in list order; "" when none is.
  void GetCurveGroups(std::wstring& text) const;

  uint8_t m_bAddNew = 0;
  int m_nCurIndex = -1;
  uint8_t m_bContrast = 0;
  uint32_t m_panelColor = 0xFFFFFF;

  // The handlers (public for the tests).
  void OnAddGroup();
  void OnGroupListSelChange();
  void OnGroupListRClick(int row);
  void OnDeleteGroup();
  void OnRenameGroup();
  // A row chosen in list 0 (X) .. 4 (Y4).
  void OnColumnListSelChange(int list);
  void OnRangeChange(unsigned editId);
  void OnResetZoom();
  void OnPanelColor();

  // Controls and state for the tests.
  CGraphSetListCheckRadioCtrl* ColumnList(int list) const { return m_lists[list]; }
  NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* GroupList() const { return m_groupList; }
  CGraphSetListCtrl* CurveList() const { return m_curveList; }
  QLineEdit* Edit(unsigned id) const;
  QCheckBox* SaveCheck() const { return m_save; }
  QWidget* ColorSample() const { return m_sample; }
  const std::vector<std::unique_ptr<CurveGroup>>& Groups() const { return m_groups; }
  CurveGroup* CurrentGroup() const { return m_pCurGroup; }

protected:
  void OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(unsigned id) override;
  platform::LResult OnNotify(const platform::NotifyHeader& header) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  void SetTexts();
  void InitControls();
  void FillXList();
  void RefillYLists(int32_t xType);
  void ShowGroup(CurveGroup* group, bool withRanges);
  void ShowRanges(const CurveGroup& group);
  void AppendGroupRow(std::unique_ptr<CurveGroup> group, const std::wstring& text);
  int IndexOf(const CurveGroup* group) const;
  void PaintSample();
  double* RangeField(unsigned editId);

  NS_ZEQ::CXmlProfile* m_profile;
  const VYK90::VarInfoTable* m_table;
  std::vector<std::unique_ptr<CurveGroup>> m_groups;
  CurveGroup* m_pCurGroup = nullptr;
  uint8_t m_bReady = 0;
  int m_language = 0;

  CGraphSetListCheckRadioCtrl* m_lists[5] = {};
  NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* m_groupList = nullptr;
  CGraphSetListCtrl* m_curveList = nullptr;
  QLineEdit* m_newName = nullptr;
  QCheckBox* m_save = nullptr;
  QLabel* m_sample = nullptr;
  std::map<unsigned, QLineEdit*> m_edits;
  std::map<unsigned, QWidget*> m_texts;  // controls whose text follows the language
};

// What the curve-group tab strip hands the dialog and gets back.
struct CurveGroupDialogArgs {
  std::wstring groups;  // the strip's groups as curve-group text
  int current = -1;     // the strip's current tab
  bool addNew = false;
  bool contrast = false;  // store under "ContrastCurveGroups"
  const VYK90::VarInfoTable* table = nullptr;
  NS_ZEQ::CXmlProfile* profile = nullptr;
};
struct CurveGroupDialogResult {
  std::wstring groups;  // the text of the groups left ticked
  uint32_t panelColor = 0xFFFFFF;
};
// Runs the dialog modally; true (with the result filled) when it ended with OK.
bool RunCurveGroupDialog(QWidget* parent, const CurveGroupDialogArgs& args,
                         CurveGroupDialogResult& result);
