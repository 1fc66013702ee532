// A report-style list with a check box in front of every row (CCheckReportCtrl), a header whose
// first column carries a check box for all rows (CCheckHeadCtrl), cells that can be edited in
// place, per-cell colours, and sorting by a click on a column header (report_sort.h).
//
// The parent window (the nearest platform::Window above the list) hears, by SendMessage:
//  - kMsgCheckChanged (wParam row, lParam the mouse message that caused it) when a click
//    changed a row's check box;
//  - kMsgSorted (wParam column, lParam 1 ascending / 0 descending) after a sort;
//  - kMsgCellEdited (wParam row, lParam column) when an in-place edit changed a cell's text.
// User-interface thread only. The list owns its row records and its editor.
#pragma once

#include <QHeaderView>
#include <QLineEdit>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/list_ctrl.h"
#include "platform/qt/window.h"

namespace NS_ZEQ_WND::NS_ZEQ_WND_REPORT {

inline constexpr unsigned kMsgCheckChanged = 0x8000 + 10000;
inline constexpr unsigned kMsgSorted = 0x8000 + 10001;
inline constexpr unsigned kMsgCellEdited = 0x8000 + 10002;
// The mouse messages named in kMsgCheckChanged.
inline constexpr unsigned kWmLButtonDown = 513;
inline constexpr unsigned kWmLButtonDblClk = 515;
inline constexpr unsigned kWmRButtonDown = 516;
inline constexpr unsigned kWmRButtonDblClk = 518;
inline constexpr unsigned kWmMButtonDown = 519;
inline constexpr unsigned kWmMButtonDblClk = 521;

// Header images of column 0.
enum HeadImage : int { kHeadNone = 0, kHeadUnchecked = 1, kHeadChecked = 2 };

// The list's header: column 0 may show a check box for all rows (as its image).
class CCheckHeadCtrl : public QHeaderView {
  Q_OBJECT
public:
  explicit CCheckHeadCtrl(QWidget* parent = nullptr);
  int GetCheckImage() const { return m_image; }
  void SetCheckImage(int image);

private:
  int m_image = kHeadNone;
};

struct CheckReportRowInfo {
  std::uintptr_t data = 0;           // the owner's item data
  std::vector<COLORREF> textColors;  // one per column
  std::vector<COLORREF> backColors;
};

class CCheckReportCtrl : public platform::ListCtrl {
  Q_OBJECT
public:
  explicit CCheckReportCtrl(QWidget* parent = nullptr);
  ~CCheckReportCtrl() override;

  // Clears rows and columns and sets up the two columns (widths 50 and 280) and the check header.
  bool SetTwoColumns(const std::wstring& first, const std::wstring& second);
  int InsertColumn(int column, const std::wstring& title, int width = 100,
                   platform::ColumnAlign align = platform::ColumnAlign::kLeft);
  bool DeleteColumn(int column);
  void DeleteAllColumns();
  int InsertItem(int row, const std::wstring& text);
  // Returns the former row count; an open edit is discarded.
  int DeleteAllItems();
  void EnforceSingleCheck(int row);

  bool GetCheck(int row) const;
  void SetCheck(int row, bool check);
  void SetItemData(int row, std::uintptr_t data);
  std::uintptr_t GetItemData(int row) const;
  void SetCellColors(int row, int column, COLORREF text, COLORREF back);
  CCheckHeadCtrl* GetHeadCtrl() const { return m_head; }

  void SetEditable(bool editable) { m_editable = editable; }
  bool StartEdit(int row, int column);
  bool EndEdit(bool commit);
  bool IsEditing() const { return m_editRow >= 0 && m_editColumn >= 0; }
  QLineEdit* GetEditor() const { return m_editor; }

  void SortItems(int column, bool ascending);
  int GetSortColumn() const { return m_sortColumn; }
  bool IsSortAscending() const { return m_sortAscending; }

protected:
  void OnCustomDraw(int row, int column, CellColors& colors) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void OnHeaderClicked(int column);
  void FollowRows();
  void InsertColumnColors(int column, bool insert);
  void AllocItemData(int row);
  void SendToParent(unsigned message, platform::WParam w, platform::LParam l);
  void SelectOnly(int row);
  // Moves an open edit by a key; true when the key was used.
  bool EditKey(int key);

  CCheckHeadCtrl* m_head = nullptr;
  bool m_checkHeader = false;
  QLineEdit* m_editor = nullptr;
  bool m_editable = false;
  int m_editRow = -1;
  int m_editColumn = -1;
  int m_sortColumn = -1;
  bool m_sortAscending = true;
  bool m_followingRows = false;
  std::vector<std::unique_ptr<CheckReportRowInfo>> m_rows;
};

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_REPORT
