// CContrastDlgColor (dialog 386, "颜色设置"): the four curve colours (Y1 to Y4) of one file of the
// comparison. A click on a swatch opens the colour picker on black; OK writes the four colours
// into the file's `colours` and nothing else; Cancel leaves the file as it was.
//
// The picker is the curve settings' (ChooseCurveColor), which tests replace. Ownership: the
// dialog owns its controls; the item is the file list's row and outlives the dialog.
// User-interface thread only.
#pragma once

#include <array>

#include "program/comparisonview/contrast_dlg_base.h"

class CContrastDlgColor : public CContrastDlgBase {
  Q_OBJECT
public:
  static constexpr unsigned kSwatchIds[ContrastFileItem::kAxes] = {1289, 1301, 1304, 1307};
  static constexpr unsigned kLabelIds[ContrastFileItem::kAxes] = {1285, 1287, 1291, 1296};

  explicit CContrastDlgColor(QWidget* parent = nullptr);

  // Keeps the item and copies its four colours. Called before the dialog is shown.
  void SetFileRecord(ContrastFileItem* item);
  // The colours shown, Y1 to Y4.
  const std::array<uint32_t, ContrastFileItem::kAxes>& Colours() const { return m_colours; }
  // A click on the swatch of an axis (0 to 3).
  void OnSwatchClicked(int axis);

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  ContrastFileItem* m_item = nullptr;
  std::array<uint32_t, ContrastFileItem::kAxes> m_colours{};
};
