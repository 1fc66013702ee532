// CContrastCheckBoxListCtrl: the comparison window's file list, a check list whose rows show the
// file's four curve colours (swatches) between the check box and the text. It shows the rows of
// a ContrastFileList and hands the user's row actions (load, delete, options) to it; the check
// box clicks go to the left pane as the check list's notifications. A click on a row's swatches
// opens the colour dialog over its file and the row menu's "配置" the choice dialog of the
// comparison's mode over the selected files; each tells the left pane (notifications 1000 and
// 1001) when it ended with OK.
//
// Row layout: the check box (14 x 14, 2 pixels from the row's left edge, centred); four swatches
// of 6 pixels from 4 to 28 pixels right of the box, 1 pixel above and below it, Y1 to Y4; the
// text from 28 pixels right of the box.
//
// Ownership: the rows' data are the list's items (ContrastFileItem, not owned here: the file
// list owns them and outlives this control). User-interface thread only.
#pragma once

#include "platform/qt/menu.h"
#include "program/comparison/contrast_file_list.h"
#include "toolkit/controls/list_check.h"

class CContrastCheckBoxListCtrl : public NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox {
public:
  static constexpr int kSwatchGap = 4;    // from the box's right edge to the first swatch
  static constexpr int kSwatchWidth = 6;  // each of the four
  static constexpr int kTextIndent = 28;  // from the box's right edge to the text

  // files: the list shown (not owned; outlives the control).
  explicit CContrastCheckBoxListCtrl(ContrastFileList* files, QWidget* parent = nullptr);

  // Makes the control a visible child of parent at rect with the control id and the font.
  void Create(const platform::Rect& rect, QWidget* parent, unsigned id, const platform::Font& font);

  // Shows row `row` of the file list: appended, changed (text, check, enabled) or removed.
  void ShowAddedRow(int row);
  void ShowRow(int row);
  void RemoveRow(int row);

  // The swatch of an axis (0 to 3) of a row, in client coordinates.
  platform::Rect GetSwatchRect(int row, int axis) const;
  platform::Rect GetTextRect(int index) const override;

  // The rows the row menu acts on (the selected ones, in rising order).
  std::vector<int> SelectedRows() const;
  void OnLoad();
  void OnDelete();
  // The colour dialog over a row's file; the choice dialog of the mode over the selected files
  // (all loaded, at least one).
  void OnSwatchClicked(int row);
  void OnOptions();

protected:
  void DrawItem(platform::DrawContext& dc, NS_ZEQ_WND::NS_ZEQ_WND_LIST::ListBoxItem* item) override;
  // The file list removed the row and told the panes; the control only stops showing it.
  void NotifyItemDeleting(int) override {}
  void NotifyItemDeleted(int) override {}
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnRButtonDown(unsigned flags, platform::Point p) override;
  void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
  bool OnCommand(unsigned id) override;

private:
  void BuildMenus();

  ContrastFileList* m_files;
  platform::PopupMenu m_menuCh;
  platform::PopupMenu m_menuEn;
};
