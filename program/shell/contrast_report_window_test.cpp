// The comparison window's command "导出循环的记录数据" (the table's 32790) over three files, run as
// the program runs it: the export dialog writes the comparison report, which a standard workbook
// reader and pdftotext read back: the table's cells equal the window's table, the record sheets
// hold the files' records of the chosen cycles, and each checked curve group has its picture.
// And the grid's export command: the custom report's columns are those the grid shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_left_view.h"
#include "program/comparisonview/contrast_list_view.h"
#include "program/comparisonview/contrast_table_model.h"
#include "program/curves/curve_column_type.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_view.h"
#include "program/reportview/contrast_dlg_report_cycle.h"
#include "program/reportview/dlg_report.h"
#include "program/reportview/dlg_report_custom.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/main_frame.h"
#include "program/shell/test_window_support.h"
#include "tests/support/report_read_back.h"
#include "tests/support/run_command.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/three_cycle_cell_writer.h"
#include "toolkit/xml_profile.h"

namespace {

namespace fs = std::filesystem;
namespace ui = platform::uitest;
constexpr int kLoadTimeoutMs = 60000;

class ContrastReportWindow : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_root = fs::temp_directory_path() / ("ketrin_contrast_report_" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    ASSERT_TRUE(testwindow::StartAppForTest(testwindow::TestFolder(m_root.string() + "/")));
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      if (request.kind == platform::ModalKind::kMessageBox)
        m_boxes.push_back(request.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
    m_frame = std::make_unique<CMainFrame>();
    ui::ShowWidget(*m_frame, 1000, 700);
  }
  void TearDown() override
  {
    m_frame.reset();
    platform::SetModalResponder(m_previous);
    fs::remove_all(m_root);
  }

  // The comparison window over three cells, compared by cycle, with the chosen cycles.
  CContrastChildFrame* OpenComparison()
  {
    m_frame->OnCommand(ID_CURVE_CONTRAST);
    CContrastChildFrame* contrast = m_frame->ContrastFrame();
    if (contrast == nullptr)
      return nullptr;
    ContrastFileList& files = contrast->LeftView()->Files();
    for (int i = 0; i < 3; ++i) {
      const std::string path = (m_root / ("cell" + std::to_string(i) + ".qdr")).string();
      if (!testsupport::WriteCycledCell(path, 3 + i) ||
          !files.AddFile(platform::FsPathToWide(path)))
        return nullptr;
      files.SetCheck(i, true);
    }
    if (!ui::WaitUntil([&] { return files.LoadsRunning() == 0; }, kLoadTimeoutMs))
      return nullptr;
    files.Row(0).item->cycles = {1, 2};
    files.Row(1).item->cycles = {0};
    files.Row(2).item->cycles = {4};
    files.SetMode(kContrastCycles);  // the table and the curves rebuild
    ui::ProcessEvents(50);
    return contrast;
  }

  // Runs the table's command; the dialog that opens exports in `format` to "three".
  void ExportFromTheTable(CContrastChildFrame& contrast, unsigned format)
  {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = dynamic_cast<reportview::CContrastDlgReportCycle*>(w);
            dlg && dlg->isVisible()) {
          seen = true;
          dlg->FolderEdit()->setText(QString::fromStdString(m_root.string()));
          dlg->NameEdit()->setText("three");
          dlg->Radio(format)->setChecked(true);
          dlg->OnExport();
        }
    });
    m_boxes.clear();
    EXPECT_TRUE(contrast.Table()->DispatchCommand(contrastview::kCmdExportCycleRecords));
    EXPECT_TRUE(seen);
    EXPECT_EQ(m_boxes, std::vector<std::wstring>{L"导出完毕"});
  }

  std::string Read(const char* script, const std::string& file)
  {
    const fs::path path = m_root / "read.py";
    FILE* out = std::fopen(path.c_str(), "w");
    std::fputs(script, out);
    std::fclose(out);
    return testsupport::RunCommand("/usr/bin/python3 " + path.string() + " '" +
                                   (m_root / file).string() + "' 2>&1");
  }
  static std::vector<std::string> SheetRows(const std::string& dump, const std::string& prefix)
  {
    return testsupport::DumpedSheetRows(dump, prefix);
  }
  // A table row of the window as the sheet holds it: the cells joined by tabs.
  static std::string Joined(const std::vector<std::wstring>& cells)
  {
    std::wstring row;
    for (const std::wstring& cell : cells)
      row += cell + L"\t";
    while (!row.empty() && row.back() == L'\t')
      row.pop_back();
    return platform::WideToUtf8(row);
  }

  fs::path m_root;
  std::unique_ptr<CMainFrame> m_frame;
  platform::ModalResponder m_previous;
  std::vector<std::wstring> m_boxes;
};

TEST_F(ContrastReportWindow, TheTablesCommandWritesTheComparisonReport)
{
  CContrastChildFrame* contrast = OpenComparison();
  ASSERT_NE(contrast, nullptr);
  // Two checked curve groups for the pictures.
  CurveGroup voltage, current;
  voltage.xType = current.xType = kCurveTestTime;
  voltage.yTypes[0] = static_cast<int32_t>(curve_columns::kVoltage);
  voltage.items[0].push_back({0x000000FF, 1, L"", -1});
  current.yTypes[0] = static_cast<int32_t>(curve_columns::kCurrent);
  current.items[0].push_back({0x00FF0000, 1, L"", -1});
  CKetrinApp::Instance().Profile().WriteString(
      L"KetrinParameter\\Report\\CustomReport\\CustomCurve", L"strContrastGroupsName",
      CurveGroupsToString({voltage, current}).c_str());

  ExportFromTheTable(*contrast, reportview::CContrastDlgReportCycle::kIdExcel);
  const std::string dump = Read(testsupport::kWorkbookDumpScript, "three.xlsx");
  const ContrastTable& table = contrast->Table()->Model().Table();
  ASSERT_EQ(table.rows.size(), 3u + 2 + 1 + 1);
  const std::vector<std::string> rows = SheetRows(dump, "Contrast");
  ASSERT_EQ(rows.size(), table.rows.size() + 1) << dump.substr(0, 2000);
  for (size_t r = 0; r < table.rows.size(); ++r)
    EXPECT_EQ(rows[r + 1], Joined(table.rows[r].cells)) << r;
  EXPECT_EQ(SheetRows(dump, "Info").size(), 4u);
  EXPECT_NE(dump.find("#media 2"), std::string::npos) << "a picture per checked group";
  // The records of the chosen cycles: each file's listed cycle numbers, 141 records a cycle.
  const ContrastFileList& files = contrast->LeftView()->Files();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> sheet = SheetRows(dump, "Record" + std::to_string(i + 1) + "_");
    ASSERT_FALSE(sheet.empty());
    std::vector<std::string> cycles;
    for (size_t k = 1; k < sheet.size(); ++k) {
      std::istringstream cells(sheet[k]);
      std::string id, name, jump, cycle;
      std::getline(cells, id, '\t');
      std::getline(cells, name, '\t');
      std::getline(cells, jump, '\t');
      std::getline(cells, cycle, '\t');
      if (cycles.empty() || cycles.back() != cycle)
        cycles.push_back(cycle);
    }
    std::vector<std::string> chosen;
    for (uint32_t c : files.Row(i).item->cycles)
      if (c < static_cast<uint32_t>(files.Row(i).item->cycleCount))
        chosen.push_back(std::to_string(c + 1));
    EXPECT_EQ(cycles, chosen);
    EXPECT_EQ(sheet.size() - 1, 141u * chosen.size());
  }
  EXPECT_EQ(
      CKetrinApp::Instance().Profile().GetInt(L"KetrinParameter\\Export", L"ExportCycleKind", -1),
      1);

  // The PDF form of the same command: the window's table in reading order.
  ExportFromTheTable(*contrast, reportview::CContrastDlgReportCycle::kIdPdf);
  const std::string text = Read(testsupport::kPdfTextScript, "three.pdf");
  size_t at = text.find("对比表");
  ASSERT_NE(at, std::string::npos) << text.substr(0, 500);
  for (const ContrastTableRow& row : table.rows)
    for (const std::wstring& cell : row.cells) {
      if (cell.empty())
        continue;
      const size_t found = text.find(platform::WideToUtf8(cell), at);
      EXPECT_NE(found, std::string::npos) << platform::WideToUtf8(cell);
      at = found == std::string::npos ? at : found;
    }
  for (const char* section : {"记录_cell0", "记录_cell1", "记录_cell2"})
    EXPECT_NE(text.find(section), std::string::npos) << section;
}

// Two step columns hidden in a test window's grid are unchecked in the custom report's columns
// of the export dialog that the grid's command opens.
TEST_F(ContrastReportWindow, TheCustomReportTakesTheColumnsTheGridShows)
{
  const std::string path = (m_root / "sample.qdr").string();
  ASSERT_TRUE(testsupport::WriteSampleCellTest(path));
  ASSERT_TRUE(CKetrinApp::Instance().OpenDocumentFile(platform::FsPathToWide(path)));
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return m_frame->ChildFrames().size() == 1 && m_frame->OpeningCount() == 0; },
      kLoadTimeoutMs));
  gridview::CGridView* grid = m_frame->ChildFrames().front()->GridPane();
  ASSERT_NE(grid, nullptr);
  // Two shown columns after the key columns, the column after the first of them shown too.
  const auto shownAt = [&](int k) { return grid->Model().Layers()[kStepLayer].shown.IsSet(k); };
  int kHiddenA = 2;
  while (kHiddenA < 40 && !(shownAt(kHiddenA) && shownAt(kHiddenA + 1)))
    ++kHiddenA;
  int kHiddenB = kHiddenA + 2;
  while (kHiddenB < 40 && !shownAt(kHiddenB))
    ++kHiddenB;
  ASSERT_TRUE(grid->SetColumnShown(kStepLayer, kHiddenA, false));
  ASSERT_TRUE(grid->SetColumnShown(kStepLayer, kHiddenB, false));
  std::vector<bool> steps;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = dynamic_cast<reportview::CDlgReport*>(w); dlg && dlg->isVisible()) {
        dlg->Radio(reportview::CDlgReport::kIdCustom)->click();
        if (dlg->CustomPanel() != nullptr)
          steps = dlg->CustomPanel()->Setting().m_vStepCols;
        dlg->EndDialog(platform::kIdCancel);
      }
  });
  EXPECT_TRUE(grid->OnCommand(static_cast<unsigned>(gridview::GridCommand::kExport)));
  ASSERT_EQ(steps.size(), grid->LayerCatalogue(kStepLayer).size()) << "a column per grid column";
  for (size_t k = 0; k < steps.size(); ++k)
    EXPECT_EQ(steps[k], shownAt(static_cast<int>(k))) << k;
  EXPECT_FALSE(steps[static_cast<size_t>(kHiddenA)]);
  EXPECT_FALSE(steps[static_cast<size_t>(kHiddenB)]);
  EXPECT_TRUE(steps[static_cast<size_t>(kHiddenA) + 1]);
}

}  // namespace
