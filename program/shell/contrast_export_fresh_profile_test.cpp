// The comparison's export dialog on a fresh profile, as a person uses it: "添加曲线" opens the
// curve settings with one new group, OK lists it checked; "增加打开曲线" adds the group the
// comparison window has open; the workbook then holds one picture per checked group, drawn by
// the comparison's curve window in the files' colours. Screenshots of the dialog and the
// pictures are written for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_left_view.h"
#include "program/comparisonview/contrast_list_view.h"
#include "program/curves/curve_column_type.h"
#include "program/curveview/graph_set_dlg.h"
#include "program/reportview/contrast_dlg_report_cycle.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/main_frame.h"
#include "program/shell/test_window_support.h"
#include "tests/support/run_command.h"
#include "tests/support/three_cycle_cell_writer.h"
#include "toolkit/controls/list_check.h"

namespace fresh_export_test {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::uitest;
constexpr int kLoadTimeoutMs = 60000;

// The new group's Y1 column, chosen in its list as a person clicks it.
void ChooseY1(CGraphSetDlg& dlg, int32_t type)
{
  CGraphSetListCheckRadioCtrl* list = dlg.ColumnList(1);
  for (int row = 0; row < static_cast<int>(list->Rows().size()); ++row)
    if (list->Rows()[row].type == type) {
      list->ChooseRow(row);
      dlg.OnColumnListSelChange(1);
      return;
    }
  ADD_FAILURE() << "no Y1 row for " << type;
}

TEST(ContrastExportFreshProfile, AddedAndOpenedGroupsEachGetTheirPicture)
{
  const fs::path root =
      fs::temp_directory_path() / ("ketrin_contrast_fresh_" + std::to_string(::getpid()));
  fs::remove_all(root);
  ASSERT_TRUE(testwindow::StartAppForTest(testwindow::TestFolder(root.string() + "/")));
  std::vector<std::wstring> boxes;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        if (request.kind == platform::ModalKind::kMessageBox)
          boxes.push_back(request.text);
        return platform::ModalAnswer{platform::kIdOk, {}};
      });
  {
    CMainFrame frame;
    ui::ShowWidget(frame, 1000, 700);
    frame.OnCommand(ID_CURVE_CONTRAST);
    CContrastChildFrame* contrast = frame.ContrastFrame();
    ASSERT_NE(contrast, nullptr);
    ContrastFileList& files = contrast->LeftView()->Files();
    for (int i = 0; i < 4; ++i) {
      const std::string path = (root / ("cell" + std::to_string(i) + ".qdr")).string();
      ASSERT_TRUE(testsupport::WriteCycledCell(path, 2 + i));  // each curve a cycle longer
      ASSERT_TRUE(files.AddFile(platform::FsPathToWide(path)));
      files.SetCheck(i, true);
    }
    ASSERT_TRUE(ui::WaitUntil([&] { return files.LoadsRunning() == 0; }, kLoadTimeoutMs));
    files.SetMode(kContrastCycles);
    ui::ProcessEvents(50);

    int rowsAfterAdd = -1, rowsAfterOpened = -1;
    bool newGroupShown = false;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dlg = dynamic_cast<reportview::CContrastDlgReportCycle*>(w);
        if (dlg == nullptr || !dlg->isVisible())
          continue;
        // The curve settings: OK once they are open (with their new group).
        auto* pressOk = new QTimer(dlg);
        QObject::connect(pressOk, &QTimer::timeout, [&, pressOk] {
          for (QWidget* g : QApplication::topLevelWidgets())
            if (auto* set = dynamic_cast<CGraphSetDlg*>(g); set && set->isVisible()) {
              newGroupShown = set->m_bAddNew != 0;
              ChooseY1(*set, static_cast<int32_t>(curve_columns::kCurrent));
              set->DispatchCommand(platform::kIdOk);
              pressOk->stop();
            }
        });
        pressOk->start(50);
        dlg->DispatchCommand(reportview::CContrastDlgReportCycle::kIdAddCurve);
        rowsAfterAdd = dlg->List()->GetCount();
        dlg->AddOpened()->click();
        rowsAfterOpened = dlg->List()->GetCount();
        ui::SaveScreenshot(ui::Grab(*dlg), "contrast_export_fresh_profile");
        dlg->FolderEdit()->setText(QString::fromStdString(root.string()));
        dlg->NameEdit()->setText("fresh");
        dlg->Radio(reportview::CContrastDlgReportCycle::kIdExcel)->setChecked(true);
        dlg->OnExport();
      }
    });
    EXPECT_TRUE(contrast->Table()->DispatchCommand(contrastview::kCmdExportCycleRecords));
    EXPECT_TRUE(newGroupShown) << "the curve settings open with the report flag";
    EXPECT_EQ(rowsAfterAdd, 1);
    EXPECT_EQ(rowsAfterOpened, 2);
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"导出完毕"});
  }
  // One picture per checked group on the Curve sheet (the same group twice: the same picture,
// which the package keeps once); each is kept for a look.
  const std::string shots = ui::SaveScreenshot(QImage(1, 1, QImage::Format_RGB32), "unused");
  const std::string folder = fs::path(shots).parent_path().string();
  fs::remove(shots);
  const std::string listed = testsupport::RunCommand(
      "/usr/bin/python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
      "m=[n for n in z.namelist() if n.startswith('xl/media/')]; "
      "print(sum(z.read(n).count(b'<xdr:pic>') for n in z.namelist() if n.startswith('xl/drawings/d'))); "
      "[open(sys.argv[2]+'/contrast_export_fresh_picture%d.png' % (i+1),'wb').write(z.read(n)) "
      "for i,n in enumerate(sorted(m))]\" '" +
      (root / "fresh.xlsx").string() + "' '" + folder + "' 2>&1");
  EXPECT_EQ(listed, "2\n");
  platform::SetModalResponder(previous);
  fs::remove_all(root);
}

}  // namespace
}  // namespace fresh_export_test
