// CRulerDlgUnit: the unit dialog of a ruler (command 21102 of the rulers' menu): the display unit
// of the quantity the ruler shows, chosen from the entries of the column's unit kind
// (RulerUnitEntries, program/curves/ruler_units.h) with the stored one selected. OK stores the
// choice into the unit scheme, which every view uses, and saves the scheme to the profile; a
// column without a unit shows an empty list and OK changes nothing. Cancel changes nothing.
//
// Use: construct on the stack over the application's unit scheme (not owned; it outlives the
// dialog), set m_nColumnType, DoModal; the caller reads no result. Texts are Chinese or English by
// the display language when the dialog is built. User-interface thread only.
#pragma once

#include <QComboBox>

#include <cstdint>

#include "platform/qt/dialog.h"

class CUnitScheme;
struct CurveGroup;

// The column type a ruler shows: the group's X column for kRulerIdX, the Y column of axis n for
// kRulerIdX + n; 0 for another id.
int32_t RulerColumnType(const CurveGroup& group, unsigned rulerId);

class CRulerDlgUnit : public platform::Dialog {
  Q_OBJECT
public:
  static constexpr unsigned kStaticDataType = 1153;
  static constexpr unsigned kStaticUnit = 1354;
  static constexpr unsigned kComboUnit = 1157;

  explicit CRulerDlgUnit(CUnitScheme* units, QWidget* parent = nullptr);

  QComboBox* Combo() const { return m_combo; }

  int32_t m_nColumnType = 0;  // the ruler's column type

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  CUnitScheme* m_units;          // the application's, not owned
  QComboBox* m_combo = nullptr;  // a Qt child of the dialog
};
