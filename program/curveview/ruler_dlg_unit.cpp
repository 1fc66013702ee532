/*
 * Lets the user pick the display unit for the quantity on a ruler and stores it in the shared unit
 * scheme. The column type set by the caller is mapped to a unit kind, once to fill the list and
 * again on OK, so it must not change while the dialog is open. RulerColumnType supplies such a
 * column type from a curve group and a ruler id.
 */
#include "program/curveview/ruler_dlg_unit.h"

#include <QLabel>
#include <QPushButton>

#include "program/curves/curve_menus.h"
#include "program/curves/ruler_units.h"
#include "program/curveview/curve_messages.h"
#include "program/settings/curve_group.h"
#include "program/settings/unit_scheme.h"

namespace {

constexpr int kUnitDlgWidth = 280;
constexpr int kUnitDlgHeight = 130;
constexpr int kUnitLabelLeft = 20;
constexpr int kUnitLabelWidth = 80;
constexpr int kUnitComboLeft = 110;
constexpr int kUnitComboWidth = 150;
constexpr int kUnitRowHeight = 24;
constexpr int kUnitRowY[2] = {18, 52};
constexpr int kUnitButtonY = 90;
constexpr int kUnitButtonWidth = 90;
constexpr int kUnitButtonHeight = 28;

const wchar_t* UnitDlgText(const wchar_t* chinese, const wchar_t* english)
{
  return CurveDisplayLanguage() == 1 ? english : chinese;
}

constexpr int kUnitYRulers = 4;

}  // namespace

int32_t RulerColumnType(const CurveGroup& group, unsigned rulerId)
{
  if (rulerId == kRulerIdX)
    return group.xType;
  // The range test keeps the index below within 0 to 3; both bounds matter because the id is
  // unsigned and a smaller one would wrap to a huge index.
  if (rulerId >= kRulerIdY1 && rulerId < kRulerIdY1 + kUnitYRulers)
    return group.yTypes[rulerId - kRulerIdY1];
  return 0;
}

CRulerDlgUnit::CRulerDlgUnit(CUnitScheme* units, QWidget* parent)
    : platform::Dialog(parent), m_units(units)
{
  SetWindowText(UnitDlgText(L"单位设置", L"Setting Unit"));
  setFixedSize(kUnitDlgWidth, kUnitDlgHeight);
  auto* type = new QLabel(QString::fromWCharArray(UnitDlgText(L"数据类型", L"DataType")), this);
  type->setGeometry(kUnitLabelLeft, kUnitRowY[0], kUnitLabelWidth, kUnitRowHeight);
  auto* unit = new QLabel(QString::fromWCharArray(UnitDlgText(L"单位", L"Unit")), this);
  unit->setGeometry(kUnitLabelLeft, kUnitRowY[1], kUnitLabelWidth, kUnitRowHeight);
  m_combo = new QComboBox(this);
  m_combo->setGeometry(kUnitComboLeft, kUnitRowY[1], kUnitComboWidth, kUnitRowHeight);
  auto* ok = new QPushButton(QString::fromWCharArray(UnitDlgText(L"确定", L"OK")), this);
  ok->setGeometry(kUnitDlgWidth / 2 - kUnitButtonWidth - 10, kUnitButtonY, kUnitButtonWidth,
                  kUnitButtonHeight);
  platform::BindCommand(ok, this, platform::kIdOk);
  auto* cancel = new QPushButton(QString::fromWCharArray(UnitDlgText(L"取消", L"Cancel")), this);
  cancel->setGeometry(kUnitDlgWidth / 2 + 10, kUnitButtonY, kUnitButtonWidth, kUnitButtonHeight);
  platform::BindCommand(cancel, this, platform::kIdCancel);
}

void CRulerDlgUnit::OnInitDialog()
{
  // Emptied first, so that another initialisation does not append the entries a second time.
  m_combo->clear();
  if (m_units == nullptr)
    return;
  const int kind = CurveColumnUnitKind(static_cast<uint32_t>(m_nColumnType));
  const std::vector<const wchar_t*>& entries = RulerUnitEntries(kind);
  // The item data records the entry's position, which is the value the scheme stores for the kind.
  for (size_t i = 0; i < entries.size(); ++i)
    m_combo->addItem(QString::fromWCharArray(entries[i]), static_cast<int>(i));
  // The stored choice is looked up by data; if no entry carries it, findData returns -1 and
  // nothing is selected.
  m_combo->setCurrentIndex(m_combo->findData(RulerUnitChoice(*m_units, kind)));
}

void CRulerDlgUnit::OnOK()
{
  const int kind = CurveColumnUnitKind(static_cast<uint32_t>(m_nColumnType));
  // The tests run from left to right: the null test guards the dereference, the index test rejects
  // an empty list, and the profile is saved only if StoreRulerUnit returns true.
  if (m_units != nullptr && m_combo->currentIndex() >= 0 &&
      StoreRulerUnit(*m_units, kind, m_combo->currentData().toInt()))
    m_units->Save();
  // Reached in all cases, so OK closes the dialog even when nothing was stored.
  platform::Dialog::OnOK();
}
