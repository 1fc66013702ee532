// The axis range dialog: the minimum and maximum of the four Y axes and of the X axis, the X row
// entered as hours, minutes and seconds when the X axis is a time.
//
// Use: construct on the stack, SetRanges (and SetTimeX), DoModal; after kIdOk read the ten
// members. Empty, inverted or equal ranges are passed on and the caller decides; a value that is
// not a finite number ("inf", "nan") or lies beyond its axis's limit (SetLimits) is refused with
// a message, and the dialog stays open with that field selected. Its texts are Chinese or English by the display language when it is built.
// User-interface thread only; the dialog owns its controls.
#pragma once

#include <QLabel>
#include <QLineEdit>

#include <limits>
#include <map>
#include <string>

#include "platform/qt/dialog.h"

class GraphRangeDlg : public platform::Dialog {
  Q_OBJECT
public:
  static constexpr int kYAxes = 4;
  static constexpr double kNoLimit = std::numeric_limits<double>::max();

  // Control ids: the minimum and maximum edits of Y1..Y4 and X, the hour, minute and second edits
  // of the X start and end, and the labels of the rows.
  static constexpr unsigned kEditYMin[kYAxes] = {1653, 858, 859, 860};
  static constexpr unsigned kEditYMax[kYAxes] = {857, 862, 863, 864};
  static constexpr unsigned kEditXMin = 861;
  static constexpr unsigned kEditXMax = 865;
  static constexpr unsigned kEditStart[3] = {866, 867, 868};
  static constexpr unsigned kEditEnd[3] = {869, 870, 871};
  static constexpr unsigned kLabelY[kYAxes] = {1665, 1666, 1667, 1668};
  static constexpr unsigned kLabelX = 1669;
  static constexpr unsigned kStaticXDash = 1664;
  static constexpr unsigned kStaticStart = 1662;
  static constexpr unsigned kStaticEnd = 1663;
  static constexpr unsigned kStaticColons[4] = {1658, 1659, 1660, 1661};

  struct Range {
    double min = 0.0;
    double max = 0.0;
  };

  explicit GraphRangeDlg(QWidget* parent = nullptr);

  // Copies the ranges, the rows' edit flags and the titles; the time flag stays.
  void SetRanges(const Range (&y)[kYAxes], const Range& x, const bool (&yUsed)[kYAxes],
                 const std::wstring (&yTitles)[kYAxes], const std::wstring& xTitle);
  // The furthest value each row takes in magnitude, in the row's units (a row of no limit takes
  // any finite number).
  void SetLimits(const double (&y)[kYAxes], double x);
  // The X row as start and end times (set) or as plain numbers (clear); set at construction.
  void SetTimeX(bool timeX) { m_bTimeX = timeX ? 1 : 0; }

  // The control with the id, or null.
  QWidget* Control(unsigned id) const;
  QLineEdit* Edit(unsigned id) const;

  double m_dYMax[kYAxes] = {};
  double m_dXMax = 0.0;
  double m_dYMin[kYAxes] = {};
  double m_dXMin = 0.0;
  uint8_t m_bTimeX = 1;
  uint8_t m_bYUsed[kYAxes] = {1, 1, 1, 1};
  std::wstring m_strYTitle[kYAxes];
  std::wstring m_strXTitle;

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  QLineEdit* AddEdit(unsigned id, int x, int y, int width);
  QLabel* AddLabel(unsigned id, const wchar_t* text, int x, int y, int width);
  void SetText(unsigned id, const std::wstring& text);
  std::wstring Text(unsigned id) const;
  void ShowTimeRow(bool time);
  // Whether a row's edits still hold the texts they were given for `range`.
  bool ShowsAsGiven(unsigned minId, unsigned maxId, const Range& range) const;
  bool TimeShowsAsGiven() const;
  // True when `value`, read from edit `id`, is one the row takes; else says so and selects the
  // edit.
  bool Takes(double value, double limit, unsigned id);

  std::map<unsigned, QWidget*> m_controls;
  double m_yLimit[kYAxes] = {kNoLimit, kNoLimit, kNoLimit, kNoLimit};
  double m_xLimit = kNoLimit;
};
