/*
 * Edits the grid's columns in three layers (0 cycle, 1 step, 2 record) together with the profile's
 * cycle division, platform voltage and capacity options. OnInitDialog copies the layout's columns
 * into m_working and FillList shows one layer of them. While a layer is shown its list cells hold
 * the newest values, and CollectList must read them back before a tab change or OK. The cell
 * editors float over the list and write only to its cells. OnOK ends an open edit, applies the
 * columns and capacity options, and then runs SaveCycleParam, which may refuse its input and keep
 * the dialog open. The layout and the stored widths are written after that.
 */
#include "program/gridview/grid_dlg_set_vision.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/list_ctrl.h"
#include "platform/qt/qt_text.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"
#include "program/dialogs/dialog_parts.h"
#include "program/grid/cell_format.h"
#include "program/grid/grid_column_layout.h"
#include "program/grid/grid_settings_rules.h"
#include "program/grid/grid_units.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/settings/ketrin_parameter.h"

namespace gridview {
namespace {

constexpr unsigned kCheckAll = 11025;
constexpr unsigned kUncheckAll = 11026;
// The cycle layer uses at most this many columns from the front of its catalogue; the other layers
// use their whole catalogue.
constexpr int kCycleEntries = 24;

int Language()
{
  return SharedGridState().language;
}

std::wstring Text(const QLineEdit* edit)
{
  return edit->text().toStdWString();
}

// The statistics' settings for a division (the start step counted from 1).
void SetDivision(CDataStatistics& statistics, const CycleParams& typed)
{
  // The present settings are copied first, so that the fields not set here go back unchanged.
  StatisticsSettings settings = statistics.Settings();
  settings.cycleType = typed.mode;
  // The settings count the start step from 1 but CreateCycles counts it from 0, so its callers
  // subtract 1.
  settings.cycleStart = static_cast<uint32_t>(typed.startStep);
  settings.cycleLength = static_cast<uint32_t>(typed.stepCount);
  statistics.SetSettings(settings);
}

// The platform voltage and step that the next division of `statistics` works its figures with.
void SetPlatform(CDataStatistics& statistics, const CycleParams& typed)
{
  StatisticsSettings settings = statistics.Settings();
  settings.platformVoltage = typed.platformVoltage;
  settings.platformKind = typed.platformKind;
  statistics.SetSettings(settings);
}

}  // namespace

// The owner is both the Qt parent and the grid being edited. m_grid is used without a null test,
// so a grid view must be given.
CGridDlgSetVision::CGridDlgSetVision(CGridView* owner) : platform::Dialog(owner), m_grid(owner)
{
  setWindowFlag(Qt::Window);
  BuildControls();
}

CGridDlgSetVision::~CGridDlgSetVision() = default;

// Gives null for a mode without a radio button; FillParameters then leaves the division radios
// alone.
QRadioButton* CGridDlgSetVision::ModeRadio(int mode) const
{
  switch (mode) {
    case kCycleStepDefault: return m_modeStep;
    case kCycleChargeFirst: return m_modeCharge;
    case kCycleDischargeFirst: return m_modeDischarge;
    case kCycleFromStartStep: return m_modeStart;
    default: return nullptr;
  }
}

// Messages go to the say hook when one is set, and then no modal box waits for a user.
void CGridDlgSetVision::Say(const std::wstring& text, const std::wstring& caption)
{
  if (say)
    say(text, caption);
  else
    platform::MessageBox(this, text, caption, platform::kMbOk);
}

// --- controls ---

void CGridDlgSetVision::BuildControls()
{
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  m_tabs = new QTabBar(this);
  m_list = new platform::ListCtrl(this);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  m_list->setMinimumWidth(560);
  left->addWidget(m_tabs);
  left->addWidget(m_list, 1);
  root->addLayout(left, 1);

  // Both editors are children of the list's viewport, so PlaceOverCell can place them in viewport
  // coordinates and they are clipped to the list's visible area. The event filter reports when
  // they lose the focus.
  m_cellEdit = new QLineEdit(m_list->viewport());
  m_cellCombo = new QComboBox(m_list->viewport());
  m_cellEdit->installEventFilter(this);
  m_cellCombo->installEventFilter(this);
  m_cellEdit->hide();
  m_cellCombo->hide();

  // A tab bar reports -1 when it has no tab left. A tab equal to m_tab is already shown and needs
  // no collecting or filling.
  QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
    if (tab != m_tab && tab >= 0)
      OnTabChanged(tab);
  });
  QObject::connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int c) {
    OnListClick(m_list->indexOfTopLevelItem(item), c);
  });
  // Moving to another row by the keyboard ends the edit of the row left.
  QObject::connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // m_editRow is -1 while no cell is edited, so a change of the current item during a rebuild of
    // the list is ignored. A null item has index -1 and counts as another row.
    if (m_editRow >= 0 && m_list->indexOfTopLevelItem(item) != m_editRow)
      EndCellEdit();
  });
  QObject::connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu is made for each request, so its texts follow the language in use at that moment.
    QMenu menu(this);
    const int language = Language();
    menu.addAction(QPick(language, L"全选", L"Check All"), [this] { OnCommand(kCheckAll); });
    menu.addAction(QPick(language, L"全不选", L"Uncheck All"), [this] { OnCommand(kUncheckAll); });
    // The position in the signal is relative to the viewport, because the list is a scroll area,
    // and is mapped to the screen from there.
    menu.exec(m_list->viewport()->mapToGlobal(at));
  });

  auto* panel = new QWidget(this);
  panel->setMaximumWidth(420);
  auto* right = new QVBoxLayout(panel);
  right->setContentsMargins(0, 0, 0, 0);
  m_modeGroup = new QGroupBox(this);
  auto* mode = new QGridLayout(m_modeGroup);
  m_modeCharge = new QRadioButton(m_modeGroup);
  m_modeDischarge = new QRadioButton(m_modeGroup);
  m_modeStep = new QRadioButton(m_modeGroup);
  m_modeStart = new QRadioButton(m_modeGroup);
  m_startStep = new QLineEdit(m_modeGroup);
  m_stepCountLabel = new QLabel(m_modeGroup);
  m_stepCount = new QLineEdit(m_modeGroup);
  mode->addWidget(m_modeCharge, 0, 0, 1, 2);
  mode->addWidget(m_modeDischarge, 0, 2, 1, 2);
  mode->addWidget(m_modeStep, 1, 0, 1, 2);
  mode->addWidget(m_modeStart, 2, 0);
  mode->addWidget(m_startStep, 2, 1);
  mode->addWidget(m_stepCountLabel, 2, 2);
  mode->addWidget(m_stepCount, 2, 3);
  right->addWidget(m_modeGroup);

  auto* values = new QGridLayout;
  m_capLabel = new QLabel(this);
  m_capLow = new QLineEdit(this);
  m_capHigh = new QLineEdit(this);
  m_platLabel = new QLabel(this);
  m_platVol = new QLineEdit(this);
  m_tolerance = new QLineEdit(this);
  values->addWidget(m_capLabel, 0, 0);
  values->addWidget(m_capLow, 0, 1);
  values->addWidget(m_capHigh, 0, 2);
  values->addWidget(m_platLabel, 1, 0);
  values->addWidget(m_platVol, 1, 1);
  values->addWidget(m_tolerance, 1, 2);
  right->addLayout(values);
  // The loop variable is a reference to the pointer, so each new button is stored in m_platform
  // itself.
  for (QRadioButton*& radio : m_platform) {
    radio = new QRadioButton(this);
    right->addWidget(radio);
  }
  // The platform radios are a group of their own, apart from the division radios.
  auto* platformGroup = new QButtonGroup(this);
  for (QRadioButton* radio : m_platform)
    platformGroup->addButton(radio);

  m_showAll = new QCheckBox(this);
  right->addWidget(m_showAll);
  auto* last = new QHBoxLayout;
  m_showLast = new QLabel(this);
  m_count = new QLineEdit(this);
  m_cycles = new QLabel(this);
  last->addWidget(m_showLast);
  last->addWidget(m_count);
  last->addWidget(m_cycles);
  right->addLayout(last);
  QObject::connect(m_showAll, &QCheckBox::clicked, this, [this] { OnShowAllClicked(); });

  m_absCapacity = new QCheckBox(this);
  m_absEnergy = new QCheckBox(this);
  m_singleStep = new QCheckBox(this);
  m_overlay = new QCheckBox(this);
  for (QCheckBox* box : {m_absCapacity, m_absEnergy, m_singleStep, m_overlay})
    right->addWidget(box);
  right->addStretch(1);
  // The buttons get no text here, because SetTexts names them when the dialog opens.
  right->addLayout(MakeOkCancelRow(this, QString(), QString(), &m_ok, &m_cancel));
  root->addWidget(panel);
  resize(1120, 560);
}

void CGridDlgSetVision::SetTexts()
{
  const int l = Language();
  setWindowTitle(QPick(l, L"参数设置", L"Parameter Setting"));
  m_ok->setText(QPick(l, L"确定", L"OK"));
  m_cancel->setText(QPick(l, L"取消", L"Cancel"));
  m_modeGroup->setTitle(QPick(l, L"循环统计方式", L"Cycle Mode"));
  m_modeCharge->setText(QPick(l, L"先充电后放电", L"Charge Firstly"));
  m_modeDischarge->setText(QPick(l, L"先放电后充电", L"Discharge Firstly"));
  m_modeStep->setText(QPick(l, L"工步默认方式", L"Step Default"));
  m_modeStart->setText(QPick(l, L"起始工步", L"Starting Step"));
  m_stepCountLabel->setText(QPick(l, L"工步个数", L"Steps Count"));
  m_capLabel->setText(QPick(l, L"超级电容电压范围", L"Super-Capacitance voltage's range "));
  m_platLabel->setText(QPick(l, L"平台电压", L"Platform Voltage"));
  m_platform[0]->setText(QPick(l, L"循环的第一个放电工步", L"Cycle's first discharge step "));
  m_platform[1]->setText(QPick(l, L"循环的第二个放电工步", L"Cycle's second discharge step "));
  m_platform[2]->setText(QPick(l, L"循环的最后一个放电工步", L"Cycle's Last discharge step "));
  m_showAll->setText(
      QPick(l, L"打开文件时显示所有循环", L"Showing all cycle when the file is opened"));
  m_showLast->setText(QPick(l, L"显示最后的", L"Show the last"));
  m_cycles->setText(QPick(l, L"个循环", L"cycles"));
  m_absCapacity->setText(QPick(l, L"绝对容量", L"ABS Capacity"));
  m_absEnergy->setText(QPick(l, L"绝对能量", L"ABS Energy"));
  m_singleStep->setText(QPick(l, L"单工步", L"Single Step"));
  m_overlay->setText(
      QPick(l, L"连续充电或者放电容量/能量叠加", L"Charge Or DisCharge Cap/Eng Add"));
}

// --- opening ---

void CGridDlgSetVision::OnInitDialog()
{
  SetTexts();
  const int l = Language();
  while (m_tabs->count() > 0)
    m_tabs->removeTab(0);
  // The first tab added becomes current and would emit currentChanged; OnTabChanged would then
  // collect from a list that is not filled yet.
  m_tabs->blockSignals(true);
  m_tabs->addTab(QPick(l, L"循环层", L"Cycle"));
  m_tabs->addTab(QPick(l, L"工步层", L"Step"));
  m_tabs->addTab(QPick(l, L"记录层", L"Record"));
  m_tabs->setCurrentIndex(2);
  m_tabs->blockSignals(false);

  // The dialog works on copies, and OnOK assigns them back to the layout only after SaveCycleParam
  // has accepted the input. Without a layout the layers that are still empty are built from the
  // grid below.
  if (const ViewLayout* layout = m_grid->Document().layout) {
    m_working[0] = layout->cycleColumns;
    m_working[1] = layout->stepColumns;
    m_working[2] = layout->recordColumns;
  }
  // The list shows each layer's columns in the catalogue's order, whatever order the layout
  // keeps them in (its shown columns come first, as the grid shows them).
  for (int layer = 0; layer < kLayers; ++layer) {
    SortByCatalogue(m_grid->LayerCatalogue(layer), m_working[layer]);
    if (m_working[layer].empty())
      BuildLayerFromGrid(layer);
  }

  m_list->clear();
  m_list->setColumnCount(0);
  m_list->InsertColumn(kName, QPick(l, L"名称", L"Name").toStdWString(), 220);
  m_list->InsertColumn(kDataType, QPick(l, L"数据类型", L"DataType").toStdWString(), 100);
  m_list->InsertColumn(kUnit, QPick(l, L"单位", L"Unit").toStdWString(), 100);
  m_list->InsertColumn(kSignificance, QPick(l, L"有效位", L"Significance").toStdWString(), 180);
  m_list->InsertColumn(kWidth, QPick(l, L"列宽", L"LayerWidth").toStdWString(), 80);
  // m_tab tells the handlers whose entries the list shows, so it must agree with the tab selected
  // above and with the layer filled in next.
  m_tab = 2;
  FillList(m_tab);
  FillParameters();
  m_cellEdit->hide();
  m_cellCombo->hide();
}

// The cycle layer's count is fixed and does not look at the catalogue. Callers therefore bound it
// themselves: BuildLayerFromGrid takes the smaller number, and ApplyColumnsToGrid tests for both
// ends.
int CGridDlgSetVision::LayerColumnCount(int layer) const
{
  if (layer == 0)
    return kCycleEntries;
  return static_cast<int>(m_grid->LayerCatalogue(layer).size());
}

// Makes one entry for each column in catalogue order, hidden ones included. Unit and decimals
// start from the defaults and are replaced by the layout's values where it has the column;
// visibility comes from the grid's present state. Entries are appended, so the layer must be
// empty, as OnInitDialog makes sure before it calls this.
void CGridDlgSetVision::BuildLayerFromGrid(int layer)
{
  const Catalogue& catalogue = m_grid->LayerCatalogue(layer);
  const NS_ZEQ::CStatusManageMul states = m_grid->GetLayerColumnStatus(layer);
  const ViewLayout* layout = m_grid->Document().layout;
  const int count = std::min<int>(LayerColumnCount(layer), static_cast<int>(catalogue.size()));
  std::vector<ColumnSetting>& entries = m_working[layer];
  for (int k = 0; k < count; ++k) {
    ColumnSetting s;
    s.dwVarID = catalogue[static_cast<size_t>(k)];
    s.btUnit = kDefaultUnitChoice;
    s.btSign = kDefaultDecimals;
    if (layout) {
      const ColumnSetting stored = layer == 0   ? layout->FindCycleColumn(s.dwVarID)
                                   : layer == 1 ? layout->FindStepColumn(s.dwVarID)
                                                : layout->FindRecordColumn(s.dwVarID);
      // The id tells whether the lookup found this column. With any other id the defaults set
      // above stay.
      if (stored.dwVarID == s.dwVarID) {
        s.btUnit = stored.btUnit;
        s.btSign = stored.btSign;
      }
    }
    s.bShow = states.IsSet(k) ? 1 : 0;
    // The width of a shown column is found by its id (its display position may differ).
    s.dwWidth = s.bShow ? static_cast<uint32_t>(DrawnColumnWidth(m_grid->Widths(layer), s.dwVarID))
                        : kStoredDefaultWidth;
    entries.push_back(s);
  }
}

// Each layer has a title function of its own, and a layer other than 0 or 1 is titled as the
// record layer. Without a data access the source carries a null table.
std::wstring CGridDlgSetVision::ColumnTitle(int layer, uint32_t id) const
{
  const CGridDataAccess* access = m_grid->DataAccess();
  const TitleSource source{Language(), access ? access->Table() : nullptr};
  switch (layer) {
    case 0: return GetColumnTitleShort(id, source);
    case 1: return GetRangeColumnTitle(id, source);
    default: return GetColumnTitle(id, source);
  }
}

// Replaces the rows with the entries of one layer. Row k stands for entry k of m_working[layer];
// CollectList and OnListClick rely on this, so the rows must not be sorted or moved. The caller
// sets m_tab to match.
void CGridDlgSetVision::FillList(int layer)
{
  m_list->DeleteAllItems();
  const CGridDataAccess* access = m_grid->DataAccess();
  const VYK90::VarInfoTable* table = access ? access->Table() : nullptr;
  for (const ColumnSetting& s : m_working[layer]) {
    const int row = m_list->InsertItem(m_list->GetItemCount(), ColumnTitle(layer, s.dwVarID));
    m_list->SetItemText(row, kDataType,
                        GetDataTypeName(GetColumnDataType(s.dwVarID, layer, table)));
    m_list->SetItemText(row, kUnit,
                        access ? access->GetColumnUnitText(s.dwVarID, layer, s.btUnit) : L"");
    m_list->SetItemText(row, kSignificance, DecimalsText(layer, s));
    m_list->SetItemText(row, kWidth, std::to_wstring(s.dwWidth));
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The check mark on the name cell stands for bShow, and CollectList reads it from there.
    item->setCheckState(kName, s.bShow ? Qt::Checked : Qt::Unchecked);
  }
}

// A column whose data type is not editable gets the marker kDefaultDecimals itself; an editable
// one gets its own default index.
int CGridDlgSetVision::DefaultDecimals(int layer, uint32_t id) const
{
  const CGridDataAccess* access = m_grid->DataAccess();
  const VYK90::VarInfoTable* table = access ? access->Table() : nullptr;
  if (!IsEditableDataType(GetColumnDataType(id, layer, table)))
    return kDefaultDecimals;
  return DefaultDecimalsOf(id, layer, table);
}

// kDefaultDecimals is a marker, not a pattern to show, so it is first resolved to the column's
// default. If that default is 3, a column on the marker and a column set to 3 show the same text;
// CollectList tells them apart by the btSign the entry still holds.
std::wstring CGridDlgSetVision::DecimalsText(int layer, const ColumnSetting& s) const
{
  const int decimals = s.btSign;
  if (decimals == kDefaultDecimals)
    return DecimalsIndexToPattern(DefaultDecimals(layer, s.dwVarID));
  return DecimalsIndexToPattern(decimals);
}

// Turns a unit cell's text back into a stored choice. The comparison with the entry's present unit
// must come first: the same text may also stand in the offered list, and taking its place there
// would turn a column without a choice into one with a fixed unit.
uint8_t CGridDlgSetVision::CollectedUnitChoice(int layer, uint32_t id, uint8_t current,
                                               const std::wstring& text) const
{
  // A cell that still shows the entry's own unit keeps its choice: a column without a choice
  // shows the unit it is printed in, which is no choice of the user's (a time column's "(ms)").
  const CGridDataAccess* access = m_grid->DataAccess();
  if (access && text == access->GetColumnUnitText(id, layer, current))
    return current;
  // A unit the list offers is its place in the list, so that each offered unit (Fahrenheit among
  // them, which the unit texts' own reading does not know) is kept as chosen.
  const std::vector<std::wstring> units =
      UnitTextsOfKind(access ? access->GetColumnUnitKind(id, layer) : 0);
  const auto at = std::find(units.begin(), units.end(), text);
  // The choice is the place counted from 0, so the third unit offered gives 2.
  if (at != units.end())
    return static_cast<uint8_t>(at - units.begin());
  // This is reached only by a text that is neither the entry's present unit nor one of those
  // offered.
  return UnitChoiceFromText(text);
}

// Reads the visible rows back into m_working. layer must be the layer the list was filled for,
// because rows and entries are matched by position alone; the smaller count guards the access if
// the two differ in length.
void CGridDlgSetVision::CollectList(int layer)
{
  std::vector<ColumnSetting>& entries = m_working[layer];
  const int rows = std::min<int>(m_list->GetItemCount(), static_cast<int>(entries.size()));
  for (int k = 0; k < rows; ++k) {
    ColumnSetting& s = entries[static_cast<size_t>(k)];
    s.bShow = m_list->topLevelItem(k)->checkState(kName) == Qt::Checked ? 1 : 0;
    s.btUnit = CollectedUnitChoice(layer, s.dwVarID, s.btUnit, m_list->GetItemText(k, kUnit));
    // Take an entry on the default marker whose default index is 3. An untouched cell reads back
    // as 3 and the marker stays; after another pattern is picked, say index 2, btSign becomes 2.
    // Picking the default's own pattern by hand also keeps the marker.
    const int decimals = DecimalsPatternToIndex(m_list->GetItemText(k, kSignificance));
    // The default's own pattern, shown for it, keeps the default.
    if (!(s.btSign == kDefaultDecimals && decimals >= 0 &&
          decimals == DefaultDecimals(layer, s.dwVarID)))
      s.btSign = decimals;
    const std::wstring width = m_list->GetItemText(k, kWidth);
    // An empty cell stands for the stored default width. No range is applied here;
    // ApplyColumnsToGrid clamps the width that reaches the grid.
    s.dwWidth = width.empty() ? kStoredDefaultWidth : static_cast<uint32_t>(LeadingInt(width));
  }
}

// Shows the profile's values; without a profile the controls stay as they are and SaveCycleParam
// stores nothing either. The single-step and overlay boxes are disabled, so they inform but cannot
// be changed by the user.
void CGridDlgSetVision::FillParameters()
{
  CKetrinParameter* param = m_grid->Document().param;
  if (!param)
    return;
  m_singleStep->setChecked(param->GetGSTType() == kGstSingleStep);
  m_singleStep->setEnabled(false);
  m_overlay->setEnabled(false);
  m_absCapacity->setChecked(param->m_bABSCapacity);
  m_absEnergy->setChecked(param->m_bABSEnergy);
  if (QRadioButton* radio = ModeRadio(param->m_nCycleType))
    radio->setChecked(true);
  // The start step and step count belong to this mode only, so in the other modes the two edits
  // are not filled.
  if (param->m_nCycleType == kCycleFromStartStep) {
    m_startStep->setText(QString::number(param->m_nCycleStart));
    m_stepCount->setText(QString::number(param->m_nCycleLen));
  }
  m_capLow->setText(Q(VoltageText(param->m_dSupperCapLow)));
  m_capHigh->setText(Q(VoltageText(param->m_dSupperCapHigh)));
  m_platVol->setText(Q(VoltageText(param->m_dPlatVol)));
  m_tolerance->setText(Q(ToleranceText(param->m_dPlatVolRange)));
  // The stored kind is used as an index, so a value outside 0 to 2 checks no radio.
  if (param->m_nPlatformKind >= 0 && param->m_nPlatformKind <= 2)
    m_platform[param->m_nPlatformKind]->setChecked(true);
  int showAll = 0;
  int count = 0;
  param->GetCycleShowCount(showAll, count);
  m_showAll->setChecked(showAll != 0);
  m_count->setText(QString::number(count));
  // setChecked does not emit clicked, so the handler is called by hand to bring the count's
  // enabled state in line with the box.
  OnShowAllClicked();
}

// A count of last cycles applies only when not all cycles are shown, so its edit and both labels
// are enabled together in that case.
void CGridDlgSetVision::OnShowAllClicked()
{
  const bool enable = !m_showAll->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_showLast, m_count, m_cycles})
    w->setEnabled(enable);
}

// --- list ---

void CGridDlgSetVision::OnTabChanged(int tab)
{
  if (tab < 0 || tab >= kLayers)
    return;
  // The order matters. The open edit writes its cell first, then the cells are collected for the
  // old layer, and only then are the rows replaced. m_tab must still name the old layer during the
  // first two steps, or the values would land in the wrong entries.
  EndCellEdit();
  CollectList(m_tab);
  FillList(tab);
  m_tab = tab;
  // When this is called directly and not by the tab bar, the bar is moved along with its signal
  // blocked.
  if (m_tabs->currentIndex() != tab) {
    m_tabs->blockSignals(true);
    m_tabs->setCurrentIndex(tab);
    m_tabs->blockSignals(false);
  }
}

// Puts an editor exactly over a cell and records which cell it edits. The header's viewport
// position and the item's visual rectangle both allow for scrolling. A row lower than 20 pixels
// still gets an editor 20 pixels high.
void CGridDlgSetVision::PlaceOverCell(QWidget* editor, int row, int column)
{
  const QRect rowRect = m_list->visualItemRect(m_list->topLevelItem(row));
  const QHeaderView* header = m_list->header();
  editor->setGeometry(header->sectionViewportPosition(column), rowRect.top(),
                      header->sectionSize(column), std::max(rowRect.height(), 20));
  editor->show();
  editor->raise();
  editor->setFocus();
  // The tab is recorded with the row and column, so that a late loss of focus cannot write into
  // the same cell of another layer.
  m_editTab = m_tab;
  m_editRow = row;
  m_editColumn = column;
}

// Tells whether an editor is open on this very cell of the layer now shown. The row is also tested
// against the list's length, because the rows may have been replaced since the editor opened.
// isVisible is true only while the dialog itself is on screen.
bool CGridDlgSetVision::Editing(int row, int column) const
{
  return m_editRow >= 0 && m_editTab == m_tab && m_editRow == row && m_editColumn == column &&
         m_editRow < m_list->GetItemCount() &&
         (m_cellCombo->isVisible() || m_cellEdit->isVisible());
}

// Ends whichever editor is open before the row, the tab or the edited cell changes. A list choice
// is taken through OnKillFocusCombo. A width is handled here and not by OnKillFocusWidthEdit,
// which would report a bad value and keep the editor open while the list moves on.
void CGridDlgSetVision::EndCellEdit()
{
  if (m_cellCombo->isVisible())
    OnKillFocusCombo();
  if (m_cellEdit->isVisible()) {
    // Leaving the cell keeps a width in range; any other text is dropped without a message.
    const WidthEdit edit = CheckWidthText(Text(m_cellEdit));
    if (edit.outcome == EWidthEdit::kAccepted && Editing(m_editRow, m_editColumn))
      m_list->SetItemText(m_editRow, m_editColumn, std::to_wstring(edit.width));
    ForgetCellEdit();
  }
}

void CGridDlgSetVision::ForgetCellEdit()
{
  // The cell is forgotten before the editors hide: hiding a focused editor reports a loss of
  // focus, which then writes nowhere.
  m_editTab = -1;
  m_editRow = -1;
  m_editColumn = -1;
  m_cellCombo->hide();
  m_cellEdit->hide();
}

// Repeats the lists that OnListClick offers, for the entries of the tab shown now. Only the unit
// and significance columns have such a list; for any other column, or a row without an entry, the
// answer is false.
bool CGridDlgSetVision::OffersText(int row, int column, const std::wstring& text) const
{
  const std::vector<ColumnSetting>& entries = m_working[m_tab];
  if (row < 0 || row >= static_cast<int>(entries.size()))
    return false;
  if (column == kSignificance) {
    const std::vector<std::wstring> choices = DecimalsChoices();
    return std::find(choices.begin(), choices.end(), text) != choices.end();
  }
  if (column != kUnit)
    return false;
  const CGridDataAccess* access = m_grid->DataAccess();
  const uint32_t id = entries[static_cast<size_t>(row)].dwVarID;
  const std::vector<std::wstring> units =
      UnitTextsOfKind(access ? access->GetColumnUnitKind(id, m_tab) : 0);
  return std::find(units.begin(), units.end(), text) != units.end();
}

// Opens the editor that suits the clicked cell. A column whose data type is not editable gets no
// editor, not even for its width. The unit and significance cells share one drop-down list,
// refilled at each click, and the width cell uses the line edit.
void CGridDlgSetVision::OnListClick(int row, int column)
{
  const std::vector<ColumnSetting>& entries = m_working[m_tab];
  if (row < 0 || row >= m_list->GetItemCount() || row >= static_cast<int>(entries.size()))
    return;
  if (Editing(row, column))
    return;       // a click on the cell being edited keeps its editor
  EndCellEdit();  // the editor stays on its own row: another click ends it first
  const CGridDataAccess* access = m_grid->DataAccess();
  const uint32_t id = entries[static_cast<size_t>(row)].dwVarID;
  if (!IsEditableDataType(GetColumnDataType(id, m_tab, access ? access->Table() : nullptr)))
    return;
  const std::wstring cell = m_list->GetItemText(row, column);
  auto offer = [&](const std::vector<std::wstring>& texts) {
    m_cellCombo->clear();
    int chosen = -1;
    for (size_t i = 0; i < texts.size(); ++i) {
      m_cellCombo->addItem(Q(texts[i]));
      // The first text that begins with the cell's text is preselected, so the cell may hold a
      // shortened form of it. Without a match the index stays -1 and no entry is selected.
      if (chosen < 0 && texts[i].starts_with(cell))
        chosen = static_cast<int>(i);
    }
    m_cellCombo->setCurrentIndex(chosen);
    PlaceOverCell(m_cellCombo, row, column);
  };
  switch (column) {
    case kUnit: {
      const std::vector<std::wstring> texts =
          UnitTextsOfKind(access ? access->GetColumnUnitKind(id, m_tab) : 0);
      // A kind without units opens no list, and the cell stays as it is.
      if (!texts.empty())
        offer(texts);
      break;
    }
    case kSignificance: offer(DecimalsChoices()); break;
    case kWidth:
      m_cellEdit->setText(Q(cell));
      PlaceOverCell(m_cellEdit, row, column);
      break;
    default: break;
  }
}

// Takes the chosen text into the cell and closes the list. A negative m_editRow means the edit has
// already been ended, for instance when ForgetCellEdit hides the list and the focus goes with it;
// then there is nothing to write.
void CGridDlgSetVision::OnKillFocusCombo()
{
  if (m_editRow < 0) {
    m_cellCombo->hide();
    return;
  }
  // Only the cell the list was opened for, on its own tab, takes a text its column offers.
  const std::wstring text = m_cellCombo->currentText().toStdWString();
  if (Editing(m_editRow, m_editColumn) && OffersText(m_editRow, m_editColumn, text))
    m_list->SetItemText(m_editRow, m_editColumn, text);
  ForgetCellEdit();
}

// Has three outcomes. A refused width is reported and the editor stays open with its text, which
// OnOK recognises by the editor still being visible. An accepted width is written to the cell.
// Anything else closes the editor and leaves the cell as it was.
void CGridDlgSetVision::OnKillFocusWidthEdit()
{
  if (!m_cellEdit->isVisible() || m_editRow < 0)
    return;
  const WidthEdit edit = CheckWidthText(Text(m_cellEdit));
  if (edit.outcome == EWidthEdit::kRefused) {
    Say(kWidthRangeMessage, kErrorCaption);
    return;
  }
  if (edit.outcome == EWidthEdit::kAccepted && Editing(m_editRow, m_editColumn))
    m_list->SetItemText(m_editRow, m_editColumn, std::to_wstring(edit.width));
  ForgetCellEdit();
}

// Opening the drop-down takes the focus from the combo box to its own popup, so a loss of focus
// while that view is visible does not end the edit. The event is passed on in every case, because
// the editors need it for their own focus handling.
bool CGridDlgSetVision::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::FocusOut) {
    if (watched == m_cellEdit)
      OnKillFocusWidthEdit();
    else if (watched == m_cellCombo && !m_cellCombo->view()->isVisible())
      OnKillFocusCombo();
  }
  return platform::Dialog::eventFilter(watched, event);
}

// Changes the marks of the visible layer only; m_working receives them at the next CollectList.
void CGridDlgSetVision::CheckAllRows(bool check)
{
  for (int row = 0; row < m_list->GetItemCount(); ++row)
    m_list->topLevelItem(row)->setCheckState(kName, check ? Qt::Checked : Qt::Unchecked);
}

// The context menu's two commands end here; other ids go to the base dialog.
bool CGridDlgSetVision::OnCommand(unsigned id)
{
  if (id == kCheckAll || id == kUncheckAll) {
    CheckAllRows(id == kCheckAll);
    return true;
  }
  return platform::Dialog::OnCommand(id);
}

// --- OK ---

void CGridDlgSetVision::ApplyColumnsToGrid()
{
  for (int layer = 0; layer < kLayers; ++layer) {
    const Catalogue& catalogue = m_grid->LayerCatalogue(layer);
    const int count = LayerColumnCount(layer);
    NS_ZEQ::CStatusManageMul states;
    states.SetCount(count, 1);
    // This is a reference into the grid's model, so widths set below take effect there directly.
    WidthTable& widths = m_grid->Model().WidthMap(layer);
    for (const ColumnSetting& s : m_working[layer]) {
      // Entries are matched to the grid's columns by id; ids the layer lacks are ignored.
      const uint32_t id = s.dwVarID;  // read by value: the entry is byte-packed
      const auto at = std::find(catalogue.begin(), catalogue.end(), id);
      // For an id that is missing this equals the catalogue's size; the test below drops it before
      // it is used. A cycle column beyond the layer's count is dropped as well.
      const int position = static_cast<int>(at - catalogue.begin());
      if (at == catalogue.end() || position >= count)
        continue;
      if (s.bShow)
        states.Set(position);
      if (s.bShow && widths.contains(id))
        widths[id] =
            std::clamp(static_cast<int>(s.dwWidth), kMinColumnWidth, kMaxColumnWidth);
    }
    m_grid->ApplyLayerColumnStatus(layer, states);
  }
}

// Returns 1 on every path, as these options cannot be refused. Without a profile, or when nothing
// differs from it, no value is stored and no window is redrawn.
int CGridDlgSetVision::SaveCapacityOptions()
{
  CKetrinParameter* param = m_grid->Document().param;
  if (!param)
    return 1;
  const CapacityOptions typed{m_singleStep->isChecked(), m_absCapacity->isChecked(),
                              m_absEnergy->isChecked()};
  if (!CapacityOptionsChanged(typed, param->GetGSTType(), param->m_bABSCapacity,
                              param->m_bABSEnergy))
    return 1;
  // Each absolute option goes through its setter and into the public member as well.
  // FillParameters and the comparison above read the members, so the two must be given the same
  // value.
  param->SetGSTType(typed.singleStep ? kGstSingleStep : kGstOther);
  param->SetABSCapacity(typed.absCapacity);
  param->SetABSEnergy(typed.absEnergy);
  param->m_bABSCapacity = typed.absCapacity;
  param->m_bABSEnergy = typed.absEnergy;
  // A change of any of these options also puts the active substance back to 1.0, again through the
  // setter and in the member.
  param->SetActiveSubstrate(1.0);
  param->m_dActiveSubstance = 1.0;
  const GridSettingsEntries& entries = SettingsEntries();
  // The hooks are optional, and an empty std::function would throw when called, so each is tested
  // first.
  if (entries.saveUnitScheme)
    entries.saveUnitScheme();
  if (entries.redrawAllWindows)
    entries.redrawAllWindows();
  return 1;
}

// Returns 0 only when an input is refused, which happens before anything here is stored; OnOK then
// keeps the dialog open. Having no profile or nothing to change counts as success. Otherwise the
// statistics are divided anew where needed, then the shown cycle range is set and the profile
// updated.
int CGridDlgSetVision::SaveCycleParam()
{
  CKetrinParameter* param = m_grid->Document().param;
  if (!param)
    return 1;
  CycleParamForm form;
  form.showAll = m_showAll->isChecked();
  form.count = Text(m_count);
  form.chargeFirst = m_modeCharge->isChecked();
  form.dischargeFirst = m_modeDischarge->isChecked();
  form.stepDefault = m_modeStep->isChecked();
  form.fromStartStep = m_modeStart->isChecked();
  form.startStep = Text(m_startStep);
  form.stepCount = Text(m_stepCount);
  form.superCapLow = Text(m_capLow);
  form.superCapHigh = Text(m_capHigh);
  form.platformVoltage = Text(m_platVol);
  form.toleranceMv = Text(m_tolerance);
  // With no platform radio checked, platformRadio keeps the value the form was created with.
  for (int kind = 0; kind < 3; ++kind)
    if (m_platform[kind]->isChecked())
      form.platformRadio = kind;

  const CycleParamRead read = ReadCycleParams(form);
  if (read.refused != ECycleInput::kNone) {
    Say(CycleParamMessage(read.refused, Language()));
    // Only the four voltage inputs get the focus back with their text selected; for any other
    // refusal the message has to suffice.
    QLineEdit* voltageEdit = read.refused == ECycleInput::kSuperCapLow       ? m_capLow
                             : read.refused == ECycleInput::kSuperCapHigh    ? m_capHigh
                             : read.refused == ECycleInput::kPlatformVoltage ? m_platVol
                             : read.refused == ECycleInput::kTolerance       ? m_tolerance
                                                                             : nullptr;
    if (voltageEdit) {
      voltageEdit->setFocus();
      voltageEdit->selectAll();
    }
    return 0;
  }
  const CycleParams& typed = read.values;
  CycleParams stored;
  stored.mode = param->m_nCycleType;
  stored.startStep = param->m_nCycleStart;
  stored.stepCount = param->m_nCycleLen;
  int showAll = 0;
  param->GetCycleShowCount(showAll, stored.count);
  stored.showAll = showAll != 0;
  stored.superCapLow = param->m_dSupperCapLow;
  stored.superCapHigh = param->m_dSupperCapHigh;
  stored.platformVoltage = param->m_dPlatVol;
  stored.tolerance = param->m_dPlatVolRange;
  stored.platformKind = param->m_nPlatformKind;
  // The division and platform this window's test has: another test window's dialog may have
  // stored others since this test was divided, and confirming them here divides this one too.
  // What is stored follows the stored values; what is divided anew follows this test's.
  CDataStatistics* statistics = m_grid->Document().statistics;
  // Starts as a copy of the stored values, so that the fields the statistics do not supply, such
  // as the tolerance and the shown count, are still compared with the profile.
  CycleParams divided = stored;
  if (statistics) {
    const StatisticsSettings& now = statistics->Settings();
    divided.mode = now.cycleType;
    divided.startStep = static_cast<int>(now.cycleStart);
    divided.stepCount = static_cast<int>(now.cycleLength);
    divided.platformVoltage = now.platformVoltage;
    divided.platformKind = now.platformKind;
  }
  const CycleParamChanges changed = CompareCycleParams(typed, divided);
  // Both comparisons must find nothing before the work is skipped. If the profile already holds
  // the typed division but this test was divided another way, the code goes on and divides it.
  if (!changed.Any() && !CompareCycleParams(typed, stored).Any())
    return 1;

  const GridSettingsEntries& entries = SettingsEntries();
  CGridDataAccess* access = m_grid->DataAccess();
  // The settings must be in place before CreateCycles runs, because it works out the platform
  // figures with them.
  if (statistics && (changed.mode || changed.platform)) {
    SetDivision(*statistics, typed);
    SetPlatform(*statistics, typed);
  }
  if (changed.mode) {
    if (access)
      access->SetCycleRedivided(true);
    // Curve loading is stopped before any cycles are replaced and the curves are reloaded after
    // both sets are done; keep this pair around the CreateCycles calls.
    if (entries.stopCurveLoading)
      entries.stopCurveLoading(*m_grid);
    // A typed start step of 3 with 2 steps becomes first = 2 and length = 2.
    const unsigned first = static_cast<unsigned>(typed.startStep - 1);
    const unsigned length = static_cast<unsigned>(typed.stepCount);
    if (statistics)
      statistics->CreateCycles(typed.mode, first, length);
    // The curves may have statistics of their own, which need the same division as the grid's.
    // Without the hook, or when it gives null, this is only logged.
    CDataStatistics* curves = entries.curveStatistics ? entries.curveStatistics(*m_grid) : nullptr;
    if (curves) {
      // The curves' cycles are made anew too, so their platform figures follow the platform
      // stored now (also one stored earlier, while only the grid's figures were worked again).
      SetDivision(*curves, typed);
      SetPlatform(*curves, typed);
      curves->CreateCycles(typed.mode, first, length);
    } else {
      LogCycleModeWithoutCurves();
    }
    if (entries.reloadCurves)
      entries.reloadCurves(*m_grid);
  } else {
    if (access)
      access->SetCycleRedivided(false);
    if (changed.platform && statistics) {
      // A new index with the new platform settings: every cycle's platform figures are worked
      // out again; the division stays as it was.
      const StatisticsSettings& s = statistics->Settings();
      // The division comes from the statistics' own settings, with the start step again brought
      // from counting from 1 to counting from 0.
      statistics->CreateCycles(s.cycleType, s.cycleStart - 1, s.cycleLength);
    }
  }
  // The super-capacitor figures are kept per voltage pair: a new range computes them anew.
  param->SetSupperCap(typed.superCapLow, typed.superCapHigh);
  param->SetPlatformKind(typed.platformKind);
  param->SetPlatVol(typed.platformVoltage);
  param->SetPlatVolRange(typed.tolerance);
  // The members repeat what the setters were given, because FillParameters and the comparison
  // above read the members.
  param->m_dSupperCapLow = typed.superCapLow;
  param->m_dSupperCapHigh = typed.superCapHigh;
  param->m_nPlatformKind = typed.platformKind;
  param->m_dPlatVol = typed.platformVoltage;
  param->m_dPlatVolRange = typed.tolerance;

  // The cycles are counted after the division, so the shown range fits the new number of cycles.
  // Without statistics the total is 0.
  const int total = statistics ? static_cast<int>(statistics->Cycles().size()) : 0;
  const ShownCycles shown = ShownCycleRange(total, typed.showAll, typed.count);
  if (entries.setCycleRange)
    entries.setCycleRange(*m_grid, shown.first, shown.count);

  param->SetCycleType(typed.mode);
  param->m_nCycleType = typed.mode;
  // In the other modes the start step and count stored earlier are left as they are.
  if (typed.mode == kCycleFromStartStep) {
    param->SetCycleTypeRange(typed.startStep, typed.stepCount);
    param->m_nCycleStart = typed.startStep;
    param->m_nCycleLen = typed.stepCount;
  }
  param->SetCycleShowCount(typed.showAll ? 1 : 0, typed.count);
  return 1;
}

void CGridDlgSetVision::OnOK()
{
  // OK taken while a cell is being edited (Enter in its list or edit) takes the cell as leaving
  // it would: a width out of range is said and keeps the dialog open.
  if (m_cellEdit->isVisible() && m_editRow >= 0) {
    OnKillFocusWidthEdit();
    // An editor that is still visible means the width was refused and the message has been shown.
    if (m_cellEdit->isVisible())
      return;
  }
  if (m_cellCombo->isVisible())
    OnKillFocusCombo();
  // The cells are read only now that no editor is open, so a value typed last is included. The
  // next two calls act before the cycle parameters are checked: after a refusal the dialog stays
  // open with the columns and capacity options already applied.
  CollectList(m_tab);
  ApplyColumnsToGrid();
  SaveCapacityOptions();
  if (!SaveCycleParam())
    return;
  // All three layers are written back, whichever tabs were opened, since m_working holds each of
  // them.
  if (ViewLayout* layout = m_grid->Document().layout) {
    layout->cycleColumns = m_working[0];
    layout->stepColumns = m_working[1];
    layout->recordColumns = m_working[2];
    // The records list the columns as the grid now shows them, so that the file brings them back
    // in that order.
    for (int layer = 0; layer < kLayers; ++layer)
      m_grid->OnColumnsChanged(layer);
  }
  if (CKetrinParameter* param = m_grid->Document().param) {
    // The profile keeps plain lists of widths without ids, one per layer in the order of m_working
    // and with hidden columns included.
    std::vector<int> widths[kLayers];
    for (int layer = 0; layer < kLayers; ++layer)
      for (const ColumnSetting& s : m_working[layer])
        widths[layer].push_back(static_cast<int>(s.dwWidth));
    param->SetCycleLayerWidth(widths[0]);
    param->SetStepLayerWidth(widths[1]);
    param->SetRecordLayerWidth(widths[2]);
  }
  // The hook redraws all windows, as the profile's values may concern more than this grid; without
  // it only this grid is told to redraw.
  if (SettingsEntries().redrawAllWindows)
    SettingsEntries().redrawAllWindows();
  else
    m_grid->OnPaneMessage(Id(GridMessage::kRedraw), 0, 0);
  EndDialog(platform::kIdOk);
}

}  // namespace gridview
