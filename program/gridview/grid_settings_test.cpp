// The grid's settings commands over the grid fixture, off screen: the display settings dialog
// (column editor, OK order, analysis parameters with the curve and bar entries), the auxiliary
// channel dialog, the auxiliary columns and the log follow. Screenshots of both dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <regex>

#include "platform/base/codepage.h"
#include "platform/qt/list_ctrl.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/qdr_file.h"
#include "program/dialogs/log_light_setting_dlg.h"
#include "program/dialogs/log_mod_dlg.h"
#include "program/grid/cell_format.h"
#include "program/grid/grid_row_texts.h"
#include "program/grid/grid_search.h"
#include "program/grid/grid_settings_rules.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_dlg_aux_data_show.h"
#include "program/gridview/grid_dlg_set_vision.h"
#include "program/gridview/grid_page_test_support.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/super_cap_test_writer.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace gridview {
namespace {

namespace ui = platform::uitest;
using Dlg = CGridDlgSetVision;


class GridSettingsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void SetUp() override
  {
    SharedGridState() = GridSharedState{};
    SettingsEntries() = GridSettingsEntries{};
    InstallGridSettingsCommands();
    ASSERT_TRUE(m_profile.Load(Wide(m_dir.Path() + "param.xml")));
    m_param = std::make_unique<CKetrinParameter>(&m_profile, &m_units,
                                                 m_dir.Path() + "KETRIN_CUSTOMCFG.xml");
    m_param->m_nVersion = 1;
    ASSERT_TRUE(m_param->LoadAllParameters());
  }
  void TearDown() override
  {
    SharedGridState() = GridSharedState{};
    SettingsEntries() = GridSettingsEntries{};
  }

  static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

  // Opens a fixture (the other auxiliary layout on request) and makes its grid.
  std::unique_ptr<CGridView> MakeGrid(bool otherAux = false)
  {
    const std::string path = m_dir.Path() + (otherAux ? "other.qdr" : "grid.qdr");
    EXPECT_TRUE(otherAux ? testsupport::WriteGridFixtureOtherAux(path, &m_facts)
                         : testsupport::WriteGridFixture(path, &m_facts));
    return MakeGridOf(path);
  }
  // The grid of a file that `write` writes into the test's folder, in a show mode.
  std::unique_ptr<CGridView> MakeGridWritten(int showMode, const std::string& name,
                                             const std::function<bool(const std::string&)>& write)
  {
    SharedGridState().showMode = showMode;
    const std::string path = m_dir.Path() + name;
    EXPECT_TRUE(write(path));
    return MakeGridOf(path);
  }
  // The grid of a file written already.
  std::unique_ptr<CGridView> MakeGridOf(const std::string& path)
  {
    EXPECT_TRUE(m_cache.Open(Wide(path)));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    EXPECT_EQ(m_stats->Create(), 1);
    GridDocument doc;
    doc.cache = &m_cache;
    doc.statistics = m_stats.get();
    doc.layout = &m_layout;
    doc.param = m_param.get();
    doc.profile = &m_profile;
    doc.units = m_docUnits;
    auto grid = std::make_unique<CGridView>(doc);
    ui::ShowWidget(*grid, 900, 500);
    ui::ProcessEvents();
    return grid;
  }

  // A second test window over the file MakeGrid wrote: a cache, an index and a layout of its own,
  // with the fixture's parameters, profile and grids' unit scheme.
  struct SecondWindow {
    CDataCache cache;
    CDataStatistics stats{&cache};
    ViewLayout layout;
    std::unique_ptr<CGridView> grid;
  };
  std::unique_ptr<SecondWindow> MakeSecondWindow()
  {
    auto w = std::make_unique<SecondWindow>();
    EXPECT_TRUE(w->cache.Open(Wide(m_dir.Path() + "grid.qdr")));
    EXPECT_EQ(w->stats.Create(), 1);
    GridDocument doc;
    doc.cache = &w->cache;
    doc.statistics = &w->stats;
    doc.layout = &w->layout;
    doc.param = m_param.get();
    doc.profile = &m_profile;
    doc.units = m_docUnits;
    w->grid = std::make_unique<CGridView>(doc);
    return w;
  }

  // A dialog opened as DoModal opens it, without the modal loop.
  std::unique_ptr<Dlg> OpenDialog(CGridView& grid)
  {
    auto dlg = std::make_unique<Dlg>(&grid);
    dlg->say = [this](const std::wstring& text, const std::wstring& caption) {
      m_messages.push_back(caption.empty() ? text : caption + L"|" + text);
    };
    dlg->ShowModeless();
    ui::ProcessEvents();
    return dlg;
  }

  // The voltage of auxiliary channel 1: a floating-point record column in volts.
  static uint32_t AuxVoltage(CGridView& grid)
  {
    return grid.DataAccess()->Table()->groups[0].slots[VYK90::AuxVarGroup::kVoltageSlot].varId;
  }

  // The non-empty texts of a record column in the grid's record rows, in row order.
  static std::vector<std::wstring> RecordCells(CGridView& grid, uint32_t id)
  {
    const Catalogue& catalogue = grid.LayerCatalogue(2);
    const size_t position = static_cast<size_t>(
        std::find(catalogue.begin(), catalogue.end(), id) - catalogue.begin());
    std::vector<std::wstring> cells;
    for (const FoldRowInfo& row : grid.Model().Rows())
      if (row.layer >= 2 && position < row.texts.size() && !row.texts[position].empty())
        cells.push_back(row.texts[position]);
    return cells;
  }

  // The non-empty texts of a column in the grid's rows of one layer (0 cycle, 1 step), in order.
  static std::vector<std::wstring> LayerCells(CGridView& grid, int layer, uint32_t id)
  {
    const Catalogue& catalogue = grid.LayerCatalogue(layer);
    const size_t position = static_cast<size_t>(
        std::find(catalogue.begin(), catalogue.end(), id) - catalogue.begin());
    std::vector<std::wstring> cells;
    for (const FoldRowInfo& row : grid.Model().Rows())
      if (row.layer == layer && position < row.texts.size() && !row.texts[position].empty())
        cells.push_back(row.texts[position]);
    return cells;
  }

  static int RowOf(const Dlg& dlg, uint32_t id)
  {
    const auto& entries = dlg.Working(dlg.CurrentTab());
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].dwVarID == id)
        return static_cast<int>(i);
    return -1;
  }

  testsupport::TempDir m_dir{"grid_settings"};
  NS_ZEQ::CXmlProfile m_profile;
  CUnitScheme m_units{&m_profile};
  std::unique_ptr<CKetrinParameter> m_param;
  CUnitScheme* m_docUnits = nullptr;  // the grids' unit scheme; none unless a test sets it
  testsupport::GridFixtureFacts m_facts;
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  ViewLayout m_layout;
  std::vector<std::wstring> m_messages;
};

// --- display settings: the column editor ---

TEST_F(GridSettingsTest, ColumnsBuiltFromTheGridWhenTheLayoutHasNone)
{
  auto grid = MakeGrid();
  m_layout.recordColumns.clear();
  auto dlg = OpenDialog(*grid);
  EXPECT_EQ(dlg->CurrentTab(), 2);
  const Catalogue& catalogue = grid->LayerCatalogue(2);
  ASSERT_EQ(dlg->List()->GetItemCount(), static_cast<int>(catalogue.size()));
  const auto states = grid->GetLayerColumnStatus(2);
  for (int k = 0; k < dlg->List()->GetItemCount(); ++k) {
    const ColumnSetting& s = dlg->Working(2)[static_cast<size_t>(k)];
    EXPECT_EQ(+s.dwVarID, catalogue[static_cast<size_t>(k)]);
    EXPECT_EQ(s.bShow != 0, states.IsSet(k)) << k;
    EXPECT_EQ(dlg->List()->topLevelItem(k)->checkState(0) == Qt::Checked, states.IsSet(k));
    const int expected = states.IsSet(k) ? DrawnColumnWidth(grid->Widths(2), s.dwVarID) : 100;
    EXPECT_EQ(dlg->List()->GetItemText(k, Dlg::kWidth), std::to_wstring(expected)) << k;
    // A number column without decimals of its own shows the six it is printed with; others
    // show nothing.
    const bool number =
        IsEditableDataType(GetColumnDataType(s.dwVarID, 2, grid->DataAccess()->Table()));
    EXPECT_EQ(dlg->List()->GetItemText(k, Dlg::kSignificance), number ? L"XXX.000000" : L"") << k;
    EXPECT_EQ(dlg->List()->GetItemText(k, Dlg::kUnit),
              grid->DataAccess()->GetColumnUnitText(s.dwVarID, 2, 0xFF));
  }
}

TEST_F(GridSettingsTest, InPlaceEditorsOfTheColumnList)
{
  SharedGridState().showMode = kShowRecords;  // record rows on the first page
  auto grid = MakeGrid();
  auto dlg = OpenDialog(*grid);
  const uint32_t kVoltageColumn = AuxVoltage(*grid);
  const int voltage = RowOf(*dlg, kVoltageColumn);
  ASSERT_GE(voltage, 0);
  ui::SaveScreenshot(ui::Grab(*dlg), "grid_settings_dialog");

  // Width: 250 refused with the editor left open; 150 kept; an empty text keeps the old width.
  const struct {
    const wchar_t* typed;
    const wchar_t* cell;
    bool editorOpen;
    size_t messages;
  } typedWidths[] = {{L"250", nullptr, true, 1}, {L"150", L"150", false, 1}, {L"", L"150", false, 1}};
  for (const auto& w : typedWidths) {
    if (!dlg->CellEdit()->isVisible())
      dlg->OnListClick(voltage, Dlg::kWidth);
    ASSERT_TRUE(dlg->CellEdit()->isVisible());
    dlg->CellEdit()->setText(QString::fromWCharArray(w.typed));
    dlg->OnKillFocusWidthEdit();
    EXPECT_EQ(dlg->CellEdit()->isVisible(), w.editorOpen) << w.typed;
    if (w.cell) {
      EXPECT_EQ(dlg->List()->GetItemText(voltage, Dlg::kWidth), w.cell) << w.typed;
    }
    EXPECT_EQ(m_messages.size(), w.messages) << w.typed;
  }
  EXPECT_EQ(m_messages.front(), L"错误|列宽范围在20~200之间!");

  // Units: an integer column opens nothing; the voltage offers mV and V.
  int integerRow = -1;
  for (int k = 0; k < dlg->List()->GetItemCount() && integerRow < 0; ++k)
    if (GetColumnDataType(dlg->Working(2)[static_cast<size_t>(k)].dwVarID, 2,
                          grid->DataAccess()->Table()) < 7)
      integerRow = k;
  ASSERT_GE(integerRow, 0);
  dlg->OnListClick(integerRow, Dlg::kUnit);
  EXPECT_FALSE(dlg->CellCombo()->isVisible());
  dlg->OnListClick(voltage, Dlg::kUnit);
  ASSERT_TRUE(dlg->CellCombo()->isVisible());
  ASSERT_EQ(dlg->CellCombo()->count(), 2);
  EXPECT_EQ(dlg->CellCombo()->itemText(0), "mV");
  EXPECT_EQ(dlg->CellCombo()->itemText(1), "V");
  EXPECT_EQ(dlg->CellCombo()->currentText(), "V") << "the cell's unit is chosen";
  dlg->OnKillFocusCombo();

  // Decimals: "XXX.000" chosen.
  dlg->OnListClick(voltage, Dlg::kSignificance);
  ASSERT_EQ(dlg->CellCombo()->count(), 10);
  dlg->CellCombo()->setCurrentIndex(4);
  dlg->OnKillFocusCombo();
  EXPECT_EQ(dlg->List()->GetItemText(voltage, Dlg::kSignificance), L"XXX.000");
  EXPECT_FALSE(dlg->CellCombo()->isVisible());
  ui::SaveScreenshot(ui::Grab(*dlg), "grid_settings_dialog_edited");

  // The default's shown pattern reads back as the default: a tab switch keeps -1.
  const int defaultRow = RowOf(*dlg, 0x01700023);  // the current, untouched
  ASSERT_GE(defaultRow, 0);
  EXPECT_EQ(dlg->List()->GetItemText(defaultRow, Dlg::kSignificance), L"XXX.000000");

  // Tab switches keep the ticks.
  dlg->List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  dlg->OnTabChanged(0);
  EXPECT_EQ(dlg->List()->GetItemCount(), 24);
  dlg->OnTabChanged(2);
  EXPECT_EQ(dlg->List()->topLevelItem(1)->checkState(0), Qt::Unchecked);
  dlg->CheckAllRows(true);
  EXPECT_EQ(dlg->List()->topLevelItem(1)->checkState(0), Qt::Checked);
  dlg->List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  dlg->List()->topLevelItem(voltage)->setCheckState(0, Qt::Checked);

  // OK with the parameters unchanged: the layout, the profile's widths and the grid take it all.
  const uint32_t unticked = dlg->Working(2)[1].dwVarID;
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dlg->IsEnded());
  EXPECT_EQ(dlg->GetResult(), platform::kIdOk);
  EXPECT_EQ(+m_layout.FindRecordColumn(kVoltageColumn).btSign, 3);
  EXPECT_EQ(+m_layout.FindRecordColumn(0x01700023).btSign, -1);
  EXPECT_EQ(+m_layout.FindRecordColumn(kVoltageColumn).dwWidth, 150u);
  EXPECT_EQ(+m_layout.FindRecordColumn(unticked).bShow, 0);
  std::vector<int> widths;
  m_param->GetRecordLayerWidth(widths);
  ASSERT_EQ(widths.size(), m_layout.recordColumns.size());
  EXPECT_EQ(widths[static_cast<size_t>(voltage)], 150);
  m_param->GetCycleLayerWidth(widths);
  EXPECT_EQ(widths.size(), m_layout.cycleColumns.size());
  EXPECT_EQ(grid->Widths(2).at(kVoltageColumn), 150);
  std::vector<uint32_t> shown;
  grid->GetLayerSelection(shown, 2);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), unticked), 0);
  // The layout lists the shown columns first, as the grid shows them.
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(+m_layout.recordColumns[i].dwVarID, shown[i]) << i;

  // The grid's voltage cells now show three decimals.
  const std::vector<std::wstring> voltages = RecordCells(*grid, kVoltageColumn);
  EXPECT_FALSE(voltages.empty());
  for (const std::wstring& text : voltages)
    EXPECT_TRUE(std::regex_match(text, std::wregex(L"-?\\d+\\.\\d{3}"))) << text;
}

// Enter in a cell's open list or width edit confirms the dialog with that cell as chosen, as
// leaving the cell would; a width out of range is said and keeps the dialog and its editor open.
TEST_F(GridSettingsTest, EnterInAnOpenCellEditorConfirmsWhatItShows)
{
  constexpr uint32_t kRecordVoltage = 0x01700024;
  const struct {
    const char* what;
    int column;
    const char* typed;  // the list entry chosen or the width typed
    bool ended;
  } cases[] = {
      {"unit list", Dlg::kUnit, "mV", true},
      {"decimals list", Dlg::kSignificance, "XXX.000", true},
      {"width edit", Dlg::kWidth, "150", true},
      {"width out of range", Dlg::kWidth, "250", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_layout = ViewLayout{};
    m_messages.clear();
    auto grid = MakeGrid();
    const ColumnSetting before = m_layout.FindRecordColumn(kRecordVoltage);
    auto dlg = OpenDialog(*grid);
    const int row = RowOf(*dlg, kRecordVoltage);
    ASSERT_GE(row, 0);
    dlg->OnListClick(row, c.column);
    QWidget* editor = c.column == Dlg::kWidth ? static_cast<QWidget*>(dlg->CellEdit())
                                              : static_cast<QWidget*>(dlg->CellCombo());
    ASSERT_TRUE(editor->isVisible());
    if (c.column == Dlg::kWidth)
      dlg->CellEdit()->setText(c.typed);
    else
      dlg->CellCombo()->setCurrentIndex(dlg->CellCombo()->findText(c.typed));
    ui::KeyClick(*editor, Qt::Key_Return);
    ui::ProcessEvents();
    EXPECT_EQ(dlg->IsEnded(), c.ended);
    if (!c.ended) {
      EXPECT_TRUE(editor->isVisible());
      ASSERT_EQ(m_messages.size(), 1u);
      EXPECT_EQ(m_messages.front(), L"错误|列宽范围在20~200之间!");
      EXPECT_EQ(+m_layout.FindRecordColumn(kRecordVoltage).dwWidth, +before.dwWidth);
      continue;
    }
    EXPECT_TRUE(m_messages.empty());
    const ColumnSetting stored = m_layout.FindRecordColumn(kRecordVoltage);
    if (c.column == Dlg::kUnit)
      EXPECT_EQ(+stored.btUnit, 0);  // mV
    else if (c.column == Dlg::kSignificance)
      EXPECT_EQ(+stored.btSign, 3);
    else
      EXPECT_EQ(+stored.dwWidth, 150u);
  }
}

// OK on a dialog whose tabs were looked at, and where a column was only ticked, leaves every
// heading and unit choice as it was:
// a unit cell shows a column's unit also where the layout chooses none (a time column shows
// "(ms)"), and taking that text back would make the platform time read "(ms)" over cells in the
// time format.
TEST_F(GridSettingsTest, ConfirmingUnchangedColumnsKeepsTheirHeadingsAndUnits)
{
  auto grid = MakeGrid();
  const auto titles = [&grid] {
    std::vector<NS_ZEQ_LIST::ColumnTitles> all;
    for (int layer = 0; layer < 3; ++layer)
      all.push_back(grid->Model().Layers()[static_cast<size_t>(layer)].titles);
    return all;
  };
  const auto before = titles();
  ASSERT_EQ(before[0].count(0x0D400025), 1u);
  EXPECT_EQ(before[0].at(0x0D400025).find(L"(ms)"), std::wstring::npos);
  const std::vector<ColumnSetting> cycleBefore = m_layout.cycleColumns;
  auto dlg = OpenDialog(*grid);
  for (int tab : {0, 1, 2})  // each tab looked at
    dlg->OnTabChanged(tab);
  dlg->OnTabChanged(0);  // the platform time shown, its unit left as the cell shows it
  dlg->List()->topLevelItem(RowOf(*dlg, 0x0D400025))->setCheckState(Dlg::kName, Qt::Checked);
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dlg->IsEnded());
  ui::ProcessEvents();
  const auto after = titles();
  for (size_t layer = 0; layer < before.size(); ++layer)
    for (const auto& [id, title] : before[layer])
      EXPECT_EQ(after[layer].at(id), title) << layer << " " << std::hex << id;
  for (const ColumnSetting& s : cycleBefore)
    EXPECT_EQ(+m_layout.FindCycleColumn(s.dwVarID).btUnit, +s.btUnit) << std::hex << s.dwVarID;
}

// The dialog's OK keeps the order the columns were dragged into (which the file keeps too): the
// columns it leaves shown stay where they stood, and those it shows come after them.
TEST_F(GridSettingsTest, ConfirmingTheDialogKeepsTheDraggedOrder)
{
  auto grid = MakeGrid();
  NS_ZEQ_LIST::CHeadCtrlEnableDrag* header = grid->GetHeader(0);
  const platform::Rect first = header->GetItemRect(1);
  const platform::Rect third = header->GetItemRect(3);
  ui::MousePress(*header, {(first.left + first.right) / 2, 10});
  ui::MouseMove(*header, {(third.left + third.right) / 2, 10}, Qt::LeftButton);
  ui::MouseRelease(*header, {(third.left + third.right) / 2, 10});
  std::vector<uint32_t> dragged;
  grid->GetLayerSelection(dragged, 0);
  ASSERT_GE(dragged.size(), 4u);
  std::vector<uint32_t> sorted = dragged;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_NE(dragged, sorted) << "the drag leaves the catalogue's order";

  auto dlg = OpenDialog(*grid);
  dlg->OnTabChanged(0);
  const int added = RowOf(*dlg, 0x0D400006);  // the constant-current share, hidden so far
  ASSERT_GE(added, 0);
  ASSERT_EQ(std::count(dragged.begin(), dragged.end(), 0x0D400006u), 0);
  dlg->List()->topLevelItem(added)->setCheckState(Dlg::kName, Qt::Checked);
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dlg->IsEnded());
  ui::ProcessEvents();
  std::vector<uint32_t> shown;
  grid->GetLayerSelection(shown, 0);
  std::vector<uint32_t> expected = dragged;
  expected.push_back(0x0D400006);
  EXPECT_EQ(shown, expected);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(+m_layout.cycleColumns[i].dwVarID, expected[i]) << i;
}

// Decimals chosen for the constant-current share of a cycle and the capacity retention of a
// discharge step are those their cells show; without a choice both print two, as the dialog says.
TEST_F(GridSettingsTest, ChosenDecimalsReachThePercentColumns)
{
  auto grid = MakeGrid();
  const struct {
    int layer;
    uint32_t id;
  } columns[] = {{0, 0x0D400006}, {1, 0x0E40001E}};
  std::vector<std::wstring> before[2];
  for (size_t k = 0; k < std::size(columns); ++k) {
    before[k] = LayerCells(*grid, columns[k].layer, columns[k].id);
    ASSERT_FALSE(before[k].empty()) << k;
    for (const std::wstring& text : before[k])
      EXPECT_TRUE(std::regex_match(text, std::wregex(L"-?\\d+\\.\\d{2}"))) << text;
  }
  auto dlg = OpenDialog(*grid);
  for (const auto& c : columns) {
    dlg->OnTabChanged(c.layer);
    const int row = RowOf(*dlg, c.id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(dlg->List()->GetItemText(row, Dlg::kSignificance), L"XXX.00") << row;
    dlg->OnListClick(row, Dlg::kSignificance);
    ASSERT_TRUE(dlg->CellCombo()->isVisible());
    dlg->CellCombo()->setCurrentText("XXX.0");
    dlg->OnKillFocusCombo();
  }
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dlg->IsEnded());
  ui::ProcessEvents();
  for (size_t k = 0; k < std::size(columns); ++k) {
    const std::vector<std::wstring> after = LayerCells(*grid, columns[k].layer, columns[k].id);
    ASSERT_EQ(after.size(), before[k].size()) << k;
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_TRUE(std::regex_match(after[i], std::wregex(L"-?\\d+\\.\\d"))) << after[i];
      EXPECT_NEAR(std::stod(after[i]), std::stod(before[k][i]), 0.05) << after[i];
    }
  }
}

// Every unit the list offers for a column is stored as its place in that list: Fahrenheit chosen
// for an auxiliary temperature (the fixture's records hold 25 ℃ in the first cycle) shows 77 in
// the grid and is offered as the column's unit when the dialog opens again.
TEST_F(GridSettingsTest, EveryOfferedUnitIsKeptAndShown)
{
  SharedGridState().showMode = kShowRecords;
  auto grid = MakeGrid();
  const uint32_t temperature =
      grid->DataAccess()->Table()->groups[0].slots[VYK90::AuxVarGroup::kTemperatureSlot].varId;
  auto dlg = OpenDialog(*grid);
  const int row = RowOf(*dlg, temperature);
  ASSERT_GE(row, 0);
  dlg->List()->topLevelItem(row)->setCheckState(Dlg::kName, Qt::Checked);
  dlg->OnListClick(row, Dlg::kUnit);
  ASSERT_TRUE(dlg->CellCombo()->isVisible());
  ASSERT_EQ(dlg->CellCombo()->count(), 2);
  EXPECT_EQ(dlg->CellCombo()->itemText(0), QString::fromStdWString(L"℃"));
  dlg->CellCombo()->setCurrentIndex(1);
  dlg->OnKillFocusCombo();
  EXPECT_EQ(dlg->List()->GetItemText(row, Dlg::kUnit), L"℉");
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dlg->IsEnded());
  ui::ProcessEvents();
  EXPECT_EQ(+m_layout.FindRecordColumn(temperature).btUnit, 1);

  // The first rows are the first cycle's records.
  const std::vector<std::wstring> temperatures = RecordCells(*grid, temperature);
  ASSERT_FALSE(temperatures.empty());
  EXPECT_EQ(temperatures.front(), L"77.000000");

  auto again = OpenDialog(*grid);
  const int rowAgain = RowOf(*again, temperature);
  ASSERT_GE(rowAgain, 0);
  EXPECT_EQ(again->List()->GetItemText(rowAgain, Dlg::kUnit), L"℉");
}

// The in-place editor belongs to one cell of one tab: leaving the row or the tab ends the edit
// (a choice is kept in its own cell) and no other cell of either tab takes its text.
TEST_F(GridSettingsTest, TheCellEditorEndsWithItsRowOrTab)
{
  auto grid = MakeGrid();
  auto dlg = OpenDialog(*grid);
  constexpr uint32_t kRecordVoltage = 0x01700024;
  constexpr uint32_t kRecordCurrent = 0x01700023;
  const int voltage = RowOf(*dlg, kRecordVoltage);
  const int current = RowOf(*dlg, kRecordCurrent);
  ASSERT_GE(voltage, 0);
  ASSERT_GE(current, 0);
  auto column = [&](int c) {
    std::vector<std::wstring> texts;
    for (int k = 0; k < dlg->List()->GetItemCount(); ++k)
      texts.push_back(dlg->List()->GetItemText(k, c));
    return texts;
  };
  // A first visit writes the unit texts the cycle list shows back as unit choices (0xFF becomes
  // the choice of the text shown for it); later visits change nothing by themselves.
  dlg->OnTabChanged(0);
  dlg->OnTabChanged(2);
  const std::vector<ColumnSetting> cycleBefore = dlg->Working(0);
  const struct {
    const char* leave;
    std::function<void()> act;
  } leaves[] = {
      {"another tab and back",
       [&] {
         dlg->OnTabChanged(0);
         EXPECT_FALSE(dlg->CellCombo()->isVisible());
         dlg->OnTabChanged(2);
       }},
      {"a click on another row", [&] { dlg->OnListClick(current, Dlg::kName); }},
      {"another row by the keyboard",
       [&] { dlg->List()->setCurrentItem(dlg->List()->topLevelItem(current)); }},
      {"a click on another row's width",
       [&] {
         dlg->OnListClick(current, Dlg::kWidth);
         EXPECT_TRUE(dlg->CellEdit()->isVisible());
         dlg->CellEdit()->setText("999");  // refused, and dropped when the tab changes
         dlg->OnTabChanged(1);
         EXPECT_FALSE(dlg->CellEdit()->isVisible());
         dlg->OnTabChanged(2);
       }},
  };
  for (const auto& l : leaves) {
    SCOPED_TRACE(l.leave);
    dlg->List()->SetItemText(voltage, Dlg::kUnit, L"V");
    dlg->List()->setCurrentItem(dlg->List()->topLevelItem(voltage));
    std::vector<std::wstring> units = column(Dlg::kUnit);
    const std::vector<std::wstring> widths = column(Dlg::kWidth);
    dlg->OnListClick(voltage, Dlg::kUnit);
    ASSERT_TRUE(dlg->CellCombo()->isVisible());
    dlg->CellCombo()->setCurrentIndex(0);  // "mV"
    l.act();
    EXPECT_FALSE(dlg->CellCombo()->isVisible());
    EXPECT_FALSE(dlg->CellEdit()->isVisible());
    units[static_cast<size_t>(voltage)] = L"mV";
    EXPECT_EQ(column(Dlg::kUnit), units);
    EXPECT_EQ(column(Dlg::kWidth), widths);
    EXPECT_EQ(dlg->Working(0), cycleBefore);
  }
  EXPECT_TRUE(m_messages.empty());

  // A row whose unit kind has no units opens no list and keeps its text; a capacity row's list,
  // left open when the tab changes, writes nothing into it.
  dlg->OnTabChanged(1);
  const int percent = RowOf(*dlg, 0x0E40001E);
  const int capacity = RowOf(*dlg, 0x0E400008);
  ASSERT_GE(percent, 0);
  ASSERT_GE(capacity, 0);
  EXPECT_EQ(dlg->List()->GetItemText(percent, Dlg::kUnit), L"%");
  dlg->OnListClick(percent, Dlg::kUnit);
  EXPECT_FALSE(dlg->CellCombo()->isVisible());
  dlg->OnListClick(capacity, Dlg::kUnit);
  ASSERT_TRUE(dlg->CellCombo()->isVisible());
  EXPECT_EQ(dlg->CellCombo()->itemText(0), "mAh");
  dlg->CellCombo()->setCurrentIndex(0);
  dlg->OnListClick(percent, Dlg::kUnit);
  EXPECT_FALSE(dlg->CellCombo()->isVisible());
  EXPECT_EQ(dlg->List()->GetItemText(percent, Dlg::kUnit), L"%");
  EXPECT_EQ(dlg->List()->GetItemText(capacity, Dlg::kUnit), L"mAh");
  dlg->OnTabChanged(2);
  EXPECT_EQ(+dlg->Working(1)[static_cast<size_t>(percent)].btUnit, 0xFF);
  EXPECT_EQ(+dlg->Working(1)[static_cast<size_t>(capacity)].btUnit, 0);
}

// The texts at a catalogue position of the grid's rows of a layer, in row order.
std::vector<std::wstring> RowTexts(CGridView& grid, int layer, size_t position)
{
  std::vector<std::wstring> texts;
  for (const FoldRowInfo& row : grid.Model().Rows())
    if (row.layer == layer && position < row.texts.size())
      texts.push_back(row.texts[position]);
  return texts;
}

// On a file whose discharge capacities are negative, ticking "绝对容量" in the dialog takes the
// sign off the grid's discharge capacity texts (and only theirs); unticking puts it back.
TEST_F(GridSettingsTest, TheAbsoluteCapacitySwitchReachesTheGrid)
{
  auto grid = MakeGridWritten(kShowCycles, "supercap.qdr", [](const std::string& p) {
    return testsupport::WriteSuperCapTest(p);
  });
  constexpr size_t kDischargeCapacity = 8;  // 0x0D400008
  constexpr size_t kDischargeEnergy = 11;   // 0x0D400018
  const std::vector<std::wstring> signedTexts = RowTexts(*grid, 0, kDischargeCapacity);
  const std::vector<std::wstring> energies = RowTexts(*grid, 0, kDischargeEnergy);
  ASSERT_EQ(signedTexts.size(), 2u);
  std::vector<std::wstring> unsignedTexts;
  for (const std::wstring& t : signedTexts) {
    ASSERT_TRUE(t.starts_with(L"-")) << platform::WideToUtf8(t);
    unsignedTexts.push_back(t.substr(1));
  }
  for (bool tick : {true, false}) {
    SCOPED_TRACE(tick ? "ticked" : "unticked");
    auto dlg = OpenDialog(*grid);
    EXPECT_EQ(dlg->AbsCapacityBox()->isChecked(), !tick);
    dlg->AbsCapacityBox()->setChecked(tick);
    dlg->DispatchCommand(platform::kIdOk);
    ASSERT_TRUE(dlg->IsEnded());
    ui::ProcessEvents();
    EXPECT_EQ(RowTexts(*grid, 0, kDischargeCapacity), tick ? unsignedTexts : signedTexts);
    EXPECT_EQ(RowTexts(*grid, 0, kDischargeEnergy), energies);
  }
  ui::SaveScreenshot(ui::Grab(*grid), "grid_supercap_cycles");
}

// The step layer's capacitance column takes the two super-capacitor voltages of the parameters:
// it shows |Q2 - Q1| / 1000 / |V2 - V1| of the charge step's records nearest to them (10 F for
// this capacitor), and 0 while one of them lies beyond the step.
TEST_F(GridSettingsTest, TheCapacitanceColumnTakesTheParametersVoltages)
{
  testsupport::SuperCapFacts facts;
  auto grid = MakeGridWritten(kShowSteps, "supercap.qdr", [&facts](const std::string& p) {
    return testsupport::WriteSuperCapTest(p, &facts);
  });
  constexpr size_t kCapacitance = 21;  // 0x0E40000C
  constexpr size_t kVoltageCell = 5;
  constexpr size_t kCapacityCell = 6;
  // Voltage and capacity (V, mA·s) of the first step's records, as the record rows print them.
  const std::shared_ptr<const GridRowSource> source = RowSourceOf(*grid->DataAccess());
  ASSERT_TRUE(source);
  CGridRowReader reader(source);
  const StepStatRecord& charge = m_stats->Steps()[0];
  std::vector<std::pair<double, double>> points;
  for (uint64_t p = charge.startPos; p <= charge.endPos; ++p) {
    CGridRowReader::Texts texts(RowColumnCount(2, source->table));
    ASSERT_TRUE(reader.ReadRecordLayerData(static_cast<uint32_t>(p), 0, texts,
                                           LayoutSettings(ViewLayout{}), RowOptions{}, nullptr));
    points.push_back({std::stod(texts[kVoltageCell]), std::stod(texts[kCapacityCell])});
  }
  ASSERT_EQ(points.size(), facts.recordsPerStep);
  auto formula = [&](double va, double vb) {
    auto nearest = [&](double v) -> std::optional<std::pair<double, double>> {
      size_t best = 0;
      for (size_t k = 1; k < points.size(); ++k)
        if (std::fabs(points[k].first - v) < std::fabs(points[best].first - v))
          best = k;
      const bool before = best == 0 && points[best].first > v;
      const bool after = best + 1 == points.size() && points[best].first < v;
      if (before || after)
        return std::nullopt;
      return points[best];
    };
    const auto a = nearest(va);
    const auto b = nearest(vb);
    if (!a || !b || a->second >= b->second || a->first == b->first)
      return 0.0;
    return std::fabs(b->second - a->second) / 1000.0 / std::fabs(b->first - a->first);
  };
  const struct {
    double low, high;
    bool capacitor;  // both voltages within the charge
  } cases[] = {{2.0, 5.0, false}, {1.0, 2.0, true}, {0.5, 2.5, true}, {2.5, 0.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    m_param->m_dSupperCapLow = c.low;
    m_param->m_dSupperCapHigh = c.high;
    grid->OnPaneMessage(Id(GridMessage::kRedraw), 0, 0);
    ui::ProcessEvents();
    const std::vector<std::wstring> texts = RowTexts(*grid, 1, kCapacitance);
    ASSERT_FALSE(texts.empty());
    const double expected = formula(std::min(c.low, c.high), std::max(c.low, c.high));
    EXPECT_NEAR(std::stod(texts[0]), expected, 1e-6) << platform::WideToUtf8(texts[0]);
    EXPECT_NEAR(expected, c.capacitor ? facts.farads : 0.0, 1e-3);
  }
  ui::SaveScreenshot(ui::Grab(*grid), "grid_supercap_steps");
}

// The sample as a user first sees it, with the columns and units the profile gives a new file:
// a 2 Ah cell whose first cycle charges about 2 Ah (constant current and constant voltage) and
// discharges about 7 Wh, at 1,000 mA.
TEST_F(GridSettingsTest, TheSampleShowsATwoAmpereHourCell)
{
  auto grid = MakeGridWritten(kShowAllLayers, "sample.qdr", [](const std::string& p) {
    return testsupport::WriteSampleCellTest(p);
  });
  grid->resize(1100, 500);
  ui::ProcessEvents();
  ui::SaveScreenshot(ui::Grab(*grid), "sample_grid");
  const std::vector<std::wstring> cc = RowTexts(*grid, 0, 4);       // 0x0D400004, Ah
  const std::vector<std::wstring> cv = RowTexts(*grid, 0, 5);       // 0x0D400005, Ah
  const std::vector<std::wstring> energy = RowTexts(*grid, 0, 11);  // 0x0D400018, Wh
  ASSERT_FALSE(cc.empty());
  ASSERT_FALSE(cv.empty());
  ASSERT_FALSE(energy.empty());
  EXPECT_NEAR(std::stod(cc[0]) + std::stod(cv[0]), 2.0, 0.1);
  EXPECT_NEAR(std::stod(energy[0]), 7.4, 0.5);
  // The step rows: the first step's start current (0x0E400010) is the writer's 1,000 mA.
  EXPECT_TRUE(grid->OnCommand(Id(GridCommand::kShowStepOnly)));
  ui::ProcessEvents();
  const std::vector<std::wstring> currents = RowTexts(*grid, 1, 11);
  ASSERT_FALSE(currents.empty());
  EXPECT_EQ(currents[0], L"1000.000000");
  ui::SaveScreenshot(ui::Grab(*grid), "sample_grid_steps");
}

// Two test windows over one file: a division and a platform voltage chosen in the first reach
// the second too when its own dialog is confirmed with them, although they are already the stored
// parameters that this dialog opens with.
TEST_F(GridSettingsTest, ASecondWindowTakesTheDivisionTheFirstStoredWhenItsOwnDialogConfirmsIt)
{
  auto first = MakeGrid();
  const auto window = MakeSecondWindow();
  CDataStatistics& secondStats = window->stats;
  CGridView& second = *window->grid;
  ASSERT_EQ(secondStats.Settings().cycleType, kCycleChargeFirst);

  auto dlg = OpenDialog(*first);
  dlg->ModeRadio(kCycleDischargeFirst)->setChecked(true);
  dlg->PlatformVoltageEdit()->setText("3.9");
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dlg->IsEnded());
  EXPECT_EQ(m_stats->Settings().cycleType, kCycleDischargeFirst);
  EXPECT_EQ(secondStats.Settings().cycleType, kCycleChargeFirst);  // not yet

  auto other = OpenDialog(second);
  EXPECT_TRUE(other->ModeRadio(kCycleDischargeFirst)->isChecked());
  other->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(other->IsEnded());
  EXPECT_EQ(secondStats.Settings().cycleType, kCycleDischargeFirst);
  EXPECT_EQ(secondStats.Settings().platformVoltage, 3.9);
  EXPECT_EQ(secondStats.Cycles().size(), m_stats->Cycles().size());

  // The first window back on charge first; the second then confirms its own discharge first,
  // which it has already: nothing is divided anew there, and the choice is stored.
  auto back = OpenDialog(*first);
  back->ModeRadio(kCycleChargeFirst)->setChecked(true);
  back->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(back->IsEnded());
  EXPECT_EQ(m_stats->Settings().cycleType, kCycleChargeFirst);
  auto own = OpenDialog(second);
  own->ModeRadio(kCycleDischargeFirst)->setChecked(true);
  own->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(own->IsEnded());
  EXPECT_EQ(secondStats.Settings().cycleType, kCycleDischargeFirst);
  EXPECT_EQ(m_param->m_nCycleType, kCycleDischargeFirst);
}

TEST_F(GridSettingsTest, ARefusedParameterKeepsTheAppliedColumnsUntilCancel)
{
  auto grid = MakeGrid();
  const std::vector<ColumnSetting> before = m_layout.recordColumns;
  auto dlg = OpenDialog(*grid);
  const std::vector<ColumnSetting>& listed = dlg->Working(2);  // in the catalogue's order
  int row = 1;
  while (row < static_cast<int>(listed.size()) && !listed[static_cast<size_t>(row)].bShow)
    ++row;
  ASSERT_LT(row, static_cast<int>(listed.size()));
  const uint32_t id = listed[static_cast<size_t>(row)].dwVarID;
  dlg->List()->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
  dlg->CountEdit()->setText("0");
  dlg->ShowAllBox()->setChecked(true);
  dlg->DispatchCommand(platform::kIdOk);
  EXPECT_FALSE(dlg->IsEnded());
  EXPECT_EQ(m_messages, (std::vector<std::wstring>{L"请输入有效的循环个数，例如: 1、2、3、4"}));
  dlg->DispatchCommand(platform::kIdCancel);
  EXPECT_TRUE(dlg->IsEnded());
  std::vector<uint32_t> shown;
  grid->GetLayerSelection(shown, 2);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), id), 0) << "applied before";
  EXPECT_EQ(m_layout.recordColumns, before) << "the layout keeps its settings";
}

// --- display settings: the analysis parameters ---

TEST_F(GridSettingsTest, ANewDivisionStopsTheCurvesFirstAndSetsTheBar)
{
  auto grid = MakeGrid();
  CDataStatistics curveStats(&m_cache);
  m_stats->CopyTo(&curveStats);
  std::vector<std::string> calls;
  int barFirst = 0, barCount = 0;
  GridSettingsEntries& e = SettingsEntries();
  e.stopCurveLoading = [&](CGridView&) { calls.push_back("stop"); };
  e.curveStatistics = [&](CGridView&) {
    calls.push_back("statistics:" + std::to_string(m_stats->Cycles().size()));
    return &curveStats;
  };
  e.reloadCurves = [&](CGridView&) {
    calls.push_back("reload:" + std::to_string(curveStats.Cycles().size()));
  };
  e.setCycleRange = [&](CGridView&, int first, int count) {
    calls.push_back("bar");
    barFirst = first;
    barCount = count;
  };
  ASSERT_EQ(m_stats->Cycles().size(), 3u);

  // Nothing changed: nothing is stored and nothing runs.
  auto dlg = OpenDialog(*grid);
  EXPECT_EQ(dlg->SaveCycleParam(), 1);
  EXPECT_TRUE(calls.empty());

  // From step 1, two steps a cycle: 18 steps give 9 cycles; the last 3 are shown.
  dlg->ModeRadio(kCycleFromStartStep)->setChecked(true);
  dlg->StartStepEdit()->setText("1");
  dlg->StepCountEdit()->setText("2");
  dlg->CountEdit()->setText("3");
  EXPECT_EQ(dlg->SaveCycleParam(), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"stop", "statistics:9", "reload:9", "bar"}));
  EXPECT_EQ(barFirst, 7);
  EXPECT_EQ(barCount, 3);
  EXPECT_TRUE(grid->DataAccess()->IsCycleRedivided());
  EXPECT_EQ(m_param->m_nCycleType, 5);
  EXPECT_EQ(m_param->m_nCycleLen, 2);
  int showAll = -1, count = 0;
  m_param->GetCycleShowCount(showAll, count);
  EXPECT_EQ(showAll, 0);
  EXPECT_EQ(count, 3);

  // Only the platform step: the grid's index is made anew with the same division; the curves
  // and the division are left alone.
  calls.clear();
  const auto index = m_stats->Index();
  const auto curveIndex = curveStats.Index();
  dlg->PlatformRadio(0)->setChecked(true);
  EXPECT_EQ(dlg->SaveCycleParam(), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"bar"}));
  EXPECT_NE(m_stats->Index(), index);
  EXPECT_EQ(m_stats->Cycles().size(), 9u);
  EXPECT_EQ(m_stats->Settings().platformKind, 0);
  EXPECT_EQ(curveStats.Index(), curveIndex);
  EXPECT_FALSE(grid->DataAccess()->IsCycleRedivided());
  EXPECT_EQ(m_param->m_nPlatformKind, 0);

  // Without a curve window the grid is divided all the same.
  e.curveStatistics = nullptr;
  calls.clear();
  dlg->ModeRadio(kCycleChargeFirst)->setChecked(true);
  EXPECT_EQ(dlg->SaveCycleParam(), 1);
  EXPECT_EQ(m_stats->Cycles().size(), 3u);
  EXPECT_EQ(calls, (std::vector<std::string>{"stop", "reload:9", "bar"}));
}

// A platform voltage stored while the division stays leaves the curves' figures alone; the next
// division divides the curves' cycles anew, and their platform figures then follow the voltage
// stored, as the grid's do. The sample's first discharge (step 4, records 153 to 274 at -1,000 mA)
// falls through 3.90 V between record 175 (3.9075 V) and record 176 (3.89875 V, the nearer):
// 1,380,000 mA·s at 10,560 s of the test. Its whole step holds 7,260,000 mA·s.
TEST_F(GridSettingsTest, ACurvePaneDividedAnewTakesThePlatformStoredBefore)
{
  auto grid = MakeGridWritten(kShowCycles, "sample.qdr", [](const std::string& p) {
    return testsupport::WriteSampleCellTest(p);
  });
  CDataStatistics curveStats(&m_cache);
  m_stats->CopyTo(&curveStats);
  GridSettingsEntries& e = SettingsEntries();
  e.curveStatistics = [&](CGridView&) { return &curveStats; };

  auto voltage = OpenDialog(*grid);
  voltage->PlatformVoltageEdit()->setText("3.9");
  voltage->PlatformRadio(0)->setChecked(true);
  ASSERT_EQ(voltage->SaveCycleParam(), 1);
  auto division = OpenDialog(*grid);
  division->ModeRadio(kCycleDischargeFirst)->setChecked(true);
  ASSERT_EQ(division->SaveCycleParam(), 1);

  // Discharge first: the second cycle opens at step 4, the first discharge of the test.
  for (CDataStatistics* stats : {m_stats.get(), &curveStats}) {
    const CycleStatRecord* cycle = stats->GetCycle(1);
    ASSERT_NE(cycle, nullptr);
    ASSERT_EQ(cycle->firstStep, 3u);
    const PlatformFigures p = stats->GetCyclePlatform(1);
    EXPECT_DOUBLE_EQ(p.capacity, 1380000.0) << (stats == &curveStats ? "curves" : "grid");
    EXPECT_DOUBLE_EQ(p.stepCapacity, 7260000.0);
    EXPECT_EQ(p.timeUs, 10560000000u);
  }
}

TEST_F(GridSettingsTest, ParameterInputsAreCheckedAndShownAgain)
{
  auto grid = MakeGrid();
  auto dlg = OpenDialog(*grid);
  ui::SaveScreenshot(ui::Grab(*dlg), "grid_settings_parameters");
  EXPECT_EQ(dlg->ToleranceEdit()->text(), "0.00");
  EXPECT_EQ(dlg->PlatformVoltageEdit()->text(), "3.50000");
  EXPECT_TRUE(dlg->ModeRadio(kCycleChargeFirst)->isChecked());
  EXPECT_FALSE(dlg->CountEdit()->isEnabled() == dlg->ShowAllBox()->isChecked());

  dlg->PlatformVoltageEdit()->setText("abc");
  EXPECT_EQ(dlg->SaveCycleParam(), 0);
  EXPECT_EQ(m_messages.back(), L"请输入有效的电压值，例如：3.5");
  EXPECT_EQ(dlg->PlatformVoltageEdit()->selectedText(), "abc");

  SharedGridState().language = 1;
  dlg->ModeRadio(kCycleFromStartStep)->setChecked(true);
  dlg->StartStepEdit()->setText("");
  EXPECT_EQ(dlg->SaveCycleParam(), 0);
  EXPECT_EQ(m_messages.back(),
            L"Please input the right start-step position, such as 1、2、3、4...");
  SharedGridState().language = 0;
  dlg->ModeRadio(kCycleChargeFirst)->setChecked(true);

  dlg->PlatformVoltageEdit()->setText("1.5V");
  dlg->ToleranceEdit()->setText("5");
  EXPECT_EQ(dlg->SaveCycleParam(), 1);
  EXPECT_DOUBLE_EQ(m_param->m_dPlatVol, 1.5);
  EXPECT_DOUBLE_EQ(m_param->m_dPlatVolRange, 0.005);
  auto again = OpenDialog(*grid);
  EXPECT_EQ(again->ToleranceEdit()->text(), "5.00");
  EXPECT_EQ(again->PlatformVoltageEdit()->text(), "1.50000");

  // The check box enables and disables the count.
  again->ShowAllBox()->click();
  EXPECT_EQ(again->CountEdit()->isEnabled(), !again->ShowAllBox()->isChecked());
}

TEST_F(GridSettingsTest, CapacityOptionsStoreAndRedrawOnlyWhenChanged)
{
  auto grid = MakeGrid();
  int redraws = 0, schemes = 0;
  SettingsEntries().redrawAllWindows = [&] { ++redraws; };
  SettingsEntries().saveUnitScheme = [&] { ++schemes; };
  auto dlg = OpenDialog(*grid);
  m_param->m_dActiveSubstance = 2.5;
  EXPECT_EQ(dlg->SaveCapacityOptions(), 1);
  EXPECT_EQ(redraws, 0);
  EXPECT_TRUE(dlg->SingleStepBox()->isChecked());
  EXPECT_FALSE(dlg->SingleStepBox()->isEnabled());

  dlg->AbsCapacityBox()->setChecked(true);
  EXPECT_EQ(dlg->SaveCapacityOptions(), 1);
  EXPECT_TRUE(m_param->m_bABSCapacity);
  EXPECT_DOUBLE_EQ(m_param->m_dActiveSubstance, 1.0);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(schemes, 1);
  CKetrinParameter reread(&m_profile, &m_units, m_dir.Path() + "KETRIN_CUSTOMCFG.xml");
  reread.m_nVersion = 1;
  ASSERT_TRUE(reread.LoadAllParameters());
  EXPECT_TRUE(reread.m_bABSCapacity);
  EXPECT_DOUBLE_EQ(reread.m_dActiveSubstance, 1.0);
}

// The time format chosen in the grid's menu is the unit scheme's time type: the curves and the
// reports read it at once, the display settings' save of the scheme keeps it, and the next start
// opens its grids with it.
TEST_F(GridSettingsTest, TheTimeFormatIsTheSchemesAndSurvivesARestart)
{
  m_docUnits = &m_units;
  auto grid = MakeGrid();
  const auto stepTimeTitle = [](CGridView& g) {
    return g.Model().Layers()[1].titles.at(0x0E400007);
  };
  ASSERT_TRUE(stepTimeTitle(*grid).ends_with(L"(h:m:s:ms:us)")) << "automatic at first";
  EXPECT_TRUE(grid->OnCommand(Id(GridCommand::kTimeSecond)));
  ui::ProcessEvents();
  EXPECT_EQ(m_units.m_nTimeType, 4);
  EXPECT_EQ(m_units.GetUnitText(1), L"(sec)");
  EXPECT_TRUE(stepTimeTitle(*grid).ends_with(L"(sec)"));
  m_units.Save();  // the display settings' OK
  EXPECT_EQ(m_profile.GetInt(CUnitScheme::kSection, L"TimeType", -1), 4);
  grid.reset();
  ASSERT_TRUE(m_profile.Close());

  // The next start.
  SharedGridState() = GridSharedState{};
  NS_ZEQ::CXmlProfile profile;
  ASSERT_TRUE(profile.Open(Wide(m_dir.Path() + "param.xml")));
  CUnitScheme units{&profile};
  CKetrinParameter param(&profile, &units, m_dir.Path() + "KETRIN_CUSTOMCFG.xml");
  param.m_nVersion = 1;
  ASSERT_TRUE(param.LoadAllParameters());
  EXPECT_EQ(units.m_nTimeType, 4);
  m_docUnits = &units;
  auto again = MakeGridOf(m_dir.Path() + "grid.qdr");
  EXPECT_TRUE(stepTimeTitle(*again).ends_with(L"(sec)"));
  again.reset();
  m_docUnits = nullptr;
}

// The time format and the log lights are the program's: chosen in one test window, every other
// window shows them (the shell redraws them all).
TEST_F(GridSettingsTest, TheTimeFormatAndTheLogLightsReachEveryWindow)
{
  m_docUnits = &m_units;
  m_profile.WriteInt(L"KetrinParameter\\LogLightSetting", L"LogLightTip", 1);
  m_profile.WriteInt(L"KetrinParameter\\LogLightSetting", L"LogLightWarn", 1);
  m_profile.WriteInt(L"KetrinParameter\\LogLightSetting", L"LogLightError", 1);
  auto first = MakeGrid();
  const auto window = MakeSecondWindow();
  CGridView& second = *window->grid;
  ui::ShowWidget(second, 900, 500);
  ui::ProcessEvents();
  SettingsEntries().redrawAllWindows = [&] {
    for (CGridView* g : {first.get(), &second})
      g->OnPaneMessage(Id(GridMessage::kRedraw), 0, 0);
  };
  const auto stepTimeTitle = [](CGridView& g) {
    return g.Model().Layers()[1].titles.at(0x0E400007);
  };

  EXPECT_TRUE(first->OnCommand(Id(GridCommand::kTimeHour)));
  ui::ProcessEvents();
  EXPECT_TRUE(stepTimeTitle(second).ends_with(L"(hour)"))
      << platform::WideToUtf8(stepTimeTitle(second));

  // The log-light settings opened from the first window's corner, the warnings switched off.
  ASSERT_TRUE(second.LogLightSwitch(2));
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = dynamic_cast<CLogLightSettingDlg*>(w); dlg && dlg->isVisible()) {
        dlg->WarnBox()->setChecked(false);
        dlg->DispatchCommand(platform::kIdOk);
      }
  });
  const platform::Rect strip = first->Areas().leftStrip;
  ui::MouseClick(*first, {strip.left + 2, first->Areas().rows.top - 2});
  EXPECT_FALSE(first->LogLightSwitch(2));
  EXPECT_FALSE(second.LogLightSwitch(2));
  EXPECT_TRUE(second.LogLightSwitch(1));
  m_docUnits = nullptr;
}

TEST_F(GridSettingsTest, CommandOpensTheDialogAndTheGridRedrawsAfterwards)
{
  auto grid = MakeGrid();
  bool seen = false;
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = dynamic_cast<Dlg*>(w); dlg && dlg->isVisible()) {
        seen = dlg->windowTitle() == QStringLiteral("参数设置");
        dlg->DispatchCommand(platform::kIdCancel);
      }
  });
  EXPECT_TRUE(grid->OnCommand(Id(GridCommand::kParameterSetting)));
  EXPECT_TRUE(seen);
}

// Cancel leaves the grid as it was: whatever was changed in the dialog (a step column hidden,
// a unit, decimals and a width chosen on every tab), the same headings over the same values.
TEST_F(GridSettingsTest, CancelLeavesTheColumnsAndTheirValuesAsTheyWere)
{
  auto grid = MakeGridWritten(kShowSteps, "steps.qdr", [this](const std::string& p) {
    return testsupport::WriteGridFixture(p, &m_facts);
  });
  const std::vector<ColumnSetting> layoutBefore = m_layout.stepColumns;
  const std::vector<std::wstring> before = pagetest::PageCells(*grid);
  bool changed = false;
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = dynamic_cast<Dlg*>(w); dlg && dlg->isVisible()) {
        for (int tab : {1, 0, 2}) {
          dlg->OnTabChanged(tab);
          platform::ListCtrl& list = *dlg->List();
          for (int row = 1; row < list.GetItemCount(); ++row) {
            const Qt::CheckState flipped = row % 2 ? Qt::Unchecked : Qt::Checked;
            list.topLevelItem(row)->setCheckState(Dlg::kName, flipped);
            list.SetItemText(row, Dlg::kSignificance, L"0.0");
            list.SetItemText(row, Dlg::kWidth, L"40");
          }
        }
        dlg->OnTabChanged(1);
        changed = true;
        dlg->DispatchCommand(platform::kIdCancel);
      }
  });
  EXPECT_TRUE(grid->OnCommand(Id(GridCommand::kParameterSetting)));
  ui::ProcessEvents();
  ASSERT_TRUE(changed);
  EXPECT_EQ(pagetest::PageCells(*grid), before);
  EXPECT_EQ(m_layout.stepColumns, layoutBefore);
  ui::SaveScreenshot(ui::Grab(*grid), "grid_after_cancelled_settings");
}

// --- auxiliary channel dialog ---

class AuxDialogTest : public GridSettingsTest {
protected:
  std::unique_ptr<CGridDlgAuxDataShow> Open(int channels, int state = 1)
  {
    auto dlg = std::make_unique<CGridDlgAuxDataShow>(nullptr, m_param.get());
    dlg->say = [this](const std::wstring& text) { m_messages.push_back(text); };
    dlg->m_nAuxChlCount = channels;
    for (int c = 1; c <= channels; ++c) {
      dlg->m_mapVolChl[c] = state;
      dlg->m_mapTmpChl[c] = state;
    }
    dlg->ShowModeless();
    ui::ProcessEvents();
    return dlg;
  }
  static int VisibleBoxes(const CGridDlgAuxDataShow& dlg, int kind)
  {
    int n = 0;
    for (int slot = 1; slot <= 8; ++slot)
      n += dlg.ChannelBox(kind, slot)->isVisible();
    return n;
  }
};

TEST_F(AuxDialogTest, PagesOfEight)
{
  const struct {
    int channels;
    int pages;
    int min;
    int max;
    int firstPageBoxes;
  } cases[] = {{20, 3, 1, 3, 8}, {5, 1, 1, 1, 5}, {0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    auto dlg = Open(c.channels);
    EXPECT_EQ(dlg->PageCount(), c.pages) << c.channels;
    EXPECT_EQ(dlg->PageControl(0)->minimum(), c.min) << c.channels;
    EXPECT_EQ(dlg->PageControl(1)->maximum(), c.max) << c.channels;
    EXPECT_EQ(VisibleBoxes(*dlg, 0), c.firstPageBoxes) << c.channels;
    if (c.channels == 20) {
      ui::SaveScreenshot(ui::Grab(*dlg), "grid_aux_dialog");
      dlg->OnPageChange(0, 2);
      EXPECT_EQ(dlg->ShownPage(0), 3);
      EXPECT_EQ(VisibleBoxes(*dlg, 0), 4);
      EXPECT_EQ(dlg->ChannelBox(0, 1)->text(), "17");
      dlg->OnPageChange(0, 1);  // past the last page: nothing changes
      EXPECT_EQ(dlg->ShownPage(0), 3);
    }
    if (c.channels == 0) {
      dlg->DispatchCommand(platform::kIdOk);
      EXPECT_TRUE(dlg->IsEnded());
      EXPECT_TRUE(dlg->m_mapVolChl.empty());
      EXPECT_TRUE(dlg->m_mapTmpChl.empty());
    }
  }
}

TEST_F(AuxDialogTest, TicksSurvivePageSwitches)
{
  auto dlg = Open(12, 0);
  dlg->OnPageChange(0, 1);
  ASSERT_EQ(dlg->ChannelBox(0, 3)->text(), "11");
  dlg->ChannelBox(0, 3)->click();
  dlg->OnPageChange(0, -1);
  EXPECT_EQ(dlg->ChannelBox(0, 3)->text(), "3");
  EXPECT_FALSE(dlg->ChannelBox(0, 3)->isChecked());
  dlg->OnPageChange(0, 1);
  EXPECT_TRUE(dlg->ChannelBox(0, 3)->isChecked());
  dlg->DispatchCommand(platform::kIdOk);
  EXPECT_EQ(dlg->m_mapVolChl.at(11), 1);
  EXPECT_EQ(dlg->m_mapVolChl.at(3), 0);
  EXPECT_EQ(dlg->m_mapTmpChl.at(11), 0);
}

TEST_F(AuxDialogTest, RangesAndAllOrNone)
{
  SharedGridState().language = 1;
  const struct {
    int kind;
    const char* from;
    const char* to;
    const wchar_t* message;
  } refused[] = {
      {0, "0", "5", L"在通道范围输入框输入的值必须大于0"},
      {0, "5", "3", L"在通道范围输入框输入的后一个值必须大于等于前一个值"},
      {0, "2", "12", L"输入的数值不能超过辅助通道总数"},
      {1, "5", "3", L"The value you input in the fist edit must above the value of the Second edit"},
  };
  for (const auto& r : refused) {
    auto dlg = Open(10);
    dlg->RangeRadio(r.kind)->click();
    EXPECT_TRUE(dlg->FromEdit(r.kind)->isEnabled());
    dlg->FromEdit(r.kind)->setText(r.from);
    dlg->ToEdit(r.kind)->setText(r.to);
    dlg->DispatchCommand(platform::kIdOk);
    EXPECT_FALSE(dlg->IsEnded());
    EXPECT_EQ(m_messages.back(), r.message);
  }

  auto dlg = Open(10);
  dlg->RangeRadio(1)->click();
  dlg->FromEdit(1)->setText("3");
  dlg->ToEdit(1)->setText("3");
  m_param->SetAuxChlVolCheck(1);
  dlg->NoneRadio(0)->click();
  EXPECT_FALSE(dlg->ChannelBox(0, 1)->isChecked());
  EXPECT_FALSE(dlg->FromEdit(0)->isEnabled());
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dlg->IsEnded());
  EXPECT_EQ(m_param->GetAuxChlVolCheck(), 0);
  for (const auto& [channel, state] : dlg->m_mapVolChl)
    EXPECT_EQ(state, 0) << channel;
  for (const auto& [channel, state] : dlg->m_mapTmpChl)
    EXPECT_EQ(state, channel == 3 ? 1 : 0) << channel;
  SharedGridState().language = 0;
}

// --- auxiliary columns of the grid ---

TEST_F(GridSettingsTest, AuxiliaryColumnsFollowTheChoiceById)
{
  auto grid = MakeGrid(true);  // channel 1 temperature only, channels 2 and 3 both
  const VYK90::VarInfoTable* table = grid->DataAccess()->Table();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->groups.size(), 3u);
  const uint32_t volt2 = table->groups[1].slots[VYK90::AuxVarGroup::kVoltageSlot].varId;
  const uint32_t volt3 = table->groups[2].slots[VYK90::AuxVarGroup::kVoltageSlot].varId;
  auto shownIds = [&](int layer) {
    std::vector<uint32_t> ids;
    grid->GetLayerSelection(ids, layer);
    return ids;
  };

  GridAuxChoice& choice = AuxChoiceOf(*grid);
  choice.voltage = {{2, 1}, {3, 1}};
  choice.temperature = {{1, 0}, {2, 0}, {3, 0}};
  ApplyAuxColumns(*grid);
  std::vector<uint32_t> ids = shownIds(2);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(std::vector<uint32_t>(ids.end() - 2, ids.end()),
            (std::vector<uint32_t>{volt2, volt3}));
  FillAuxMapsFromRecordLayer(*grid);
  EXPECT_EQ(choice.voltage, (ChannelStates{{2, 1}, {3, 1}}));

  // Hiding voltage channel 2 removes its column; showing it again appends it at the right.
  choice.voltage[2] = 0;
  ApplyAuxColumns(*grid);
  ids = shownIds(2);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), volt2), 0);
  EXPECT_EQ(+m_layout.FindRecordColumn(volt2).bShow, 0) << "written to the layout";
  choice.voltage[2] = 1;
  ApplyAuxColumns(*grid);
  ids = shownIds(2);
  EXPECT_EQ(ids.back(), volt2);
  EXPECT_EQ(grid->GetHeader(2)->GetItemCount(), static_cast<int>(ids.size()) + 1);

  // The step layer: both voltage values of channels 2 and 3 are shown; switching off the
  // second voltage value removes those columns only, and switching it on brings them back.
  auto stepRanges = [&] {
    std::vector<AuxColumn> shown;
    for (const AuxColumn& c : AuxColumnsOf(*table, 1, shownIds(1)))
      shown.push_back(c);
    return shown;
  };
  EXPECT_EQ(stepRanges().size(), 4u);
  EXPECT_TRUE(grid->OnCommand(static_cast<unsigned>(GridSettingsCommand::kVoltageSecondValue)));
  std::vector<AuxColumn> ranges = stepRanges();
  ASSERT_EQ(ranges.size(), 2u);
  for (const AuxColumn& c : ranges)
    EXPECT_EQ(c.valueSwitch, kVoltageFirst);
  grid->OnCommand(static_cast<unsigned>(GridSettingsCommand::kVoltageSecondValue));
  EXPECT_EQ(stepRanges().size(), 4u);

  // The dialog's command: the choice made there reaches the grid on OK.
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = dynamic_cast<CGridDlgAuxDataShow*>(w); dlg && dlg->isVisible()) {
        ui::SaveScreenshot(ui::Grab(*dlg), "grid_aux_dialog_from_grid");
        dlg->OnAllOrNone(CGridDlgAuxDataShow::kVoltage, false);
        dlg->DispatchCommand(platform::kIdOk);
      }
  });
  EXPECT_TRUE(grid->OnCommand(static_cast<unsigned>(GridSettingsCommand::kAuxDataShow)));
  ids = shownIds(2);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), volt2) + std::count(ids.begin(), ids.end(), volt3),
            0);
  EXPECT_EQ(m_param->GetAuxChlVolCheck(), 0);
}

// --- the log and its follow ---

// Keeps the record time of every locate message the grid is sent (in place of locating it).
void KeepLocatedTimes(CGridView& grid, std::vector<uint64_t>& located)
{
  grid.OnMessage(Id(GridMessage::kLocateRecord), [&located](platform::WParam w, platform::LParam l) {
    located.push_back(static_cast<uint64_t>(w) | (static_cast<uint64_t>(l) << 32));
    return platform::LResult{0};
  });
}

TEST_F(GridSettingsTest, LogListAndFollow)
{
  auto grid = MakeGrid();
  std::vector<uint64_t> located;
  KeepLocatedTimes(*grid, located);
  EXPECT_TRUE(grid->OnCommand(Id(GridCommand::kLog)));
  CLogModDlg* log = grid->LogDialog();
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isVisible());
  EXPECT_TRUE(log->IsShownFlag());
  EXPECT_TRUE(IsLogFollowRunning(*grid));
  // The fixture's two equal records are listed once.
  ASSERT_EQ(log->RowCount(), static_cast<int>(m_facts.deviceLogRecords) - 1);
  ui::SaveScreenshot(ui::Grab(*log), "grid_log_follow");

  EXPECT_TRUE(FollowLogOnce(*grid));
  EXPECT_TRUE(located.empty()) << "nothing chosen yet";
  const int row = log->RowCount() / 2;
  log->OnRowDoubleClick(row);
  ASSERT_GE(log->ChosenPosition(), 0);
  // The timer follows on its own.
  ASSERT_TRUE(ui::WaitUntil([&] { return !located.empty(); }));
  // The grid's next paint turns the follow into a double click on the located row.
  EXPECT_TRUE(ui::WaitUntil([&] { return !grid->FollowClickPending(); }));
  EXPECT_EQ(located.size(), 1u);
  // The locate message carries the test time of the record the log entry names.
  std::vector<DeviceLogRecord> records;
  ASSERT_TRUE(m_cache.Adapter()->GetQdrFile()->GetLogExInfo(records));
  records = OrderLogRecords(records);
  const auto position =
      PositionOfSeq(*m_stats, records[static_cast<size_t>(log->ChosenPosition())].RecordNo);
  ASSERT_TRUE(position.has_value());
  const auto expected = grid->RecordTimeUs(*position);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(located[0], *expected);
  FollowLogOnce(*grid);
  EXPECT_EQ(located.size(), 1u) << "the same record is followed once";

  log->DispatchCommand(platform::kIdCancel);
  EXPECT_FALSE(FollowLogOnce(*grid));
  EXPECT_FALSE(IsLogFollowRunning(*grid));
}

// A cell charged and discharged for six minutes each, one record a minute, whose hardware log
// names record 9 and, after a lost connection, a record 5,000 that the file does not hold.
bool WriteCellWithLogBeyond(const std::string& path)
{
  testsupport::Qdr9022FileDesc file;
  file.varIds = {0x01700028};
  file.steps = {{1, 1}, {2, 2}};
  testsupport::SetCellTestHead(file.head);
  for (uint32_t i = 0; i < 12; ++i) {
    testsupport::Qdr9022Fixed f;
    f.stepNo = i < 6 ? 1 : 2;
    f.stepType = i < 6 ? 1 : 2;
    f.seq = i + 1;
    f.timeSec = 60 * i;
    testsupport::PutCellValues(f, 60.0 * (i % 6), 3.6 + (i < 6 ? 0.05 * i : 0.3 - 0.05 * (i - 6)));
    const auto rec = testsupport::Qdr9022Record(file.varIds, f, {{0x01700028, 25.0f}});
    file.records.insert(file.records.end(), rec.begin(), rec.end());
  }
  VYK90::TestInfo test = testsupport::MakeTestInfo(7);
  test.test_datasn = 12;
  file.tests = {test};
  for (uint32_t recordNo : {9u, 5000u}) {
    DeviceLogRecord log;
    log.LogKind = DeviceLogRecord::kHardwareLog;
    log.TestID = 7;
    log.RecordNo = recordNo;
    log.EventCode = 11;
    log.LogTimeUs = test.bgn_time + 60000000ull * std::min<uint32_t>(recordNo, 12);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&log);
    file.extLog.insert(file.extLog.end(), bytes, bytes + DeviceLogRecord::kSize);
  }
  return testsupport::WriteQdr9022File(path, file);
}

TEST_F(GridSettingsTest, TheLogFollowSaysSoOfARecordTheFileDoesNotHold)
{
  std::vector<std::wstring> boxes;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        boxes.push_back(request.text);
        return platform::ModalAnswer{platform::kIdOk, {}};
      });
  auto grid = MakeGridWritten(0, "beyond.qdr", WriteCellWithLogBeyond);
  std::vector<uint64_t> located;
  KeepLocatedTimes(*grid, located);
  ASSERT_TRUE(grid->OnCommand(Id(GridCommand::kLog)));
  CLogModDlg* log = grid->LogDialog();
  ASSERT_EQ(log->RowCount(), 2);
  // The rows: the later entry (record 5,000) first.
  ASSERT_EQ(log->CellText(0, 11), L"5000");
  log->OnRowDoubleClick(0);
  EXPECT_TRUE(FollowLogOnce(*grid));
  EXPECT_TRUE(located.empty()) << "the cursor stays where it was";
  EXPECT_EQ(boxes, (std::vector<std::wstring>{L"定位的记录位置无效"}));

  // Record 9 is followed to its time: eight minutes into the test.
  ASSERT_EQ(log->CellText(1, 11), L"9");
  log->OnRowDoubleClick(1);
  EXPECT_TRUE(FollowLogOnce(*grid));
  ASSERT_EQ(located.size(), 1u);
  EXPECT_EQ(located[0], 8u * 60u * 1000000u);
  EXPECT_EQ(boxes.size(), 1u);
  log->DispatchCommand(platform::kIdCancel);
  platform::SetModalResponder(previous);
}

}  // namespace
}  // namespace gridview
