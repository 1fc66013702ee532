/*
 * Connects the grid's commands and dialog entries to the parts of the program that carry them out:
 * hand-overs to other running programs, the export dialogs and the two DCIR dialogs.
 * InstallGridCommands puts the functions into shared tables, and they run later, when a command or
 * dialog is looked up there, so it has to be called before a grid needs them. Each grid function
 * takes its data from the grid's document at the time of the call and passes on callbacks for what
 * is needed later, such as pictures, column states or the list of programs.
 */
#include "program/shell/grid_commands.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QPointer>

#include "platform/base/codepage.h"
#include "platform/qt/draw_context.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_picture_renderer.h"
#include "program/curveview/chart_picture_renderer.h"
#include "program/curveview/graph_view.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/dcirview/dlg_dcr3.h"
#include "program/dcirview/dlg_dcrp.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_handovers.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/gridview/report_visual_snapshot.h"
#include "program/reportview/contrast_dlg_report_cycle.h"
#include "program/reportview/dlg_report.h"
#include "program/settings/ketrin_parameter.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/main_frame.h"
#include "program/shell/process_manager.h"

// Builds a fresh list on each call from the process ids, keeping those that run as this process's
// effective user and whose executable name can be had; a process with an empty name is left out.
std::vector<handover::RunningProgram> RunningPrograms()
{
  std::vector<handover::RunningProgram> programs;
  const uid_t self = ::geteuid();
  for (pid_t pid : CProcessManager::ProcessIds()) {
    // Another user's sibling cannot read the blocks we write (mode 0600): it takes no task of ours.
    if (!CProcessManager::RunsAs(pid, self))
      continue;
    std::wstring name = CProcessManager::ExactExecutableName(pid);
    if (!name.empty())
      programs.push_back({pid, std::move(name)});
  }
  return programs;
}

namespace {

void HandOverChannel(gridview::CGridView& grid)
{
  const gridview::GridDocument& doc = grid.Document();
  if (!doc.channelInfo)
    return;
  GridHandoverSettings settings = ChannelHandoverSettings();
  // The function itself is handed over, not its result, so the processes are listed when the
  // hand-over asks for them.
  settings.runningPrograms = RunningPrograms;
  OnMenuData_ChlInfo(&grid, *doc.channelInfo, settings);
}

void HandOverReport(gridview::CGridView& grid)
{
  const gridview::GridDocument& doc = grid.Document();
  // The cache is needed as well as the channel info, because the path of the test file comes from
  // it.
  if (!doc.channelInfo || !doc.cache)
    return;
  GridHandoverSettings settings = ReportHandoverSettings();
  settings.runningPrograms = RunningPrograms;
  // Without parameters the password stays as ReportHandoverSettings gave it.
  if (doc.param)
    settings.dbPassword = doc.param->GetDBPassWord();
  OnMenuData_ExportReport(&grid, *doc.channelInfo,
                                    platform::WideToGbkPath(doc.cache->GetPath()), settings);
}

// The curve pictures of an export: drawn as the test's curve window draws them, from a setup
// taken now on the window thread; without a curve window, with the window's defaults over the
// grid's test.
std::unique_ptr<reports::IChartPictureSource> MakeChartPictures(gridview::CGridView& grid)
{
  // The cast gives null both for a missing pane and for one of another type; either way, as with a
  // pane that has no curve window, the setup is built from the document below.
  auto* pane = dynamic_cast<curveview::CJqGraphView*>(grid.CurvePane());
  if (CGraphWnd* wnd = pane != nullptr ? pane->GetGraphWnd() : nullptr)
    return std::make_unique<CChartPictureRenderer>(ChartPictureSetupOf(*wnd));
  const gridview::GridDocument& doc = grid.Document();
  // A null result means there is no data to draw from, so callers must be ready for an export
  // without a picture source.
  if (doc.cache == nullptr || doc.statistics == nullptr)
    return nullptr;
  return std::make_unique<CChartPictureRenderer>(ChartPictureSetupOf(
      doc.cache, doc.statistics, doc.units, platform::FromQFont(QGuiApplication::font())));
}

// The export dialog over the grid's test (command 45035, and the main window's export button).
void RunExportDialog(gridview::CGridView& grid)
{
  const gridview::GridDocument& doc = grid.Document();
  reportview::ReportDialogContext context;
  context.access = grid.DataAccess();
  context.gridView = &grid;
  context.curvePane = grid.CurvePane();
  context.channelInfo = doc.channelInfo;
  context.profile = doc.profile;
  context.param = doc.param;
  CDataCache* cache = doc.cache;
  // The length is looked up at each call through cache, file adapter and reader; a missing link
  // anywhere on that path gives 0.
  context.dataLength = [cache]() -> uint64_t {
    CDataAdapterFile* file = cache ? cache->FileAdapter() : nullptr;
    IQdrFile* reader = file ? file->GetQdrFile() : nullptr;
    return reader ? reader->GetDataLength() : 0;
  };
  // Null when the grid's window is not the main frame, and it turns null by itself if the frame is
  // destroyed, so the filter request then does nothing.
  QPointer<CMainFrame> frame = dynamic_cast<CMainFrame*>(grid.window());
  context.runDataFilter = [frame] {
    // Queued, so the filter starts from the event loop after the dialog's callback has returned;
    // the frame is tested when the call is posted and again when it runs.
    if (frame)
      QMetaObject::invokeMethod(
          frame, [frame] { if (frame) frame->OnDataFilter(); }, Qt::QueuedConnection);
  };
  context.language = gridview::SharedGridState().language;
  // These callbacks hold the grid by reference, which works because the dialog that owns them is
  // local to this function and gone when it returns.
  context.writerServices.makePictures = [&grid] { return MakeChartPictures(grid); };
  context.writerServices.visualSnapshot = [&grid] { return gridview::MakeVisualSnapshot(grid); };
  context.shownColumns = [&grid](int layer) {
    const reports::VisualColumns columns = gridview::VisualColumnsOf(grid);
    // The sign is tested before the cast, since -1 as size_t would be a huge index; a layer
    // outside the list, such as 4 when there are four, gives an empty vector.
    return layer >= 0 && static_cast<size_t>(layer) < columns.size()
               ? columns[static_cast<size_t>(layer)].states
               : std::vector<uint8_t>();
  };
  reportview::CDlgReport dialog(std::move(context), &grid);
  dialog.DoModal();
}

// Takes its profile, language and services from the application, as no grid is involved; param is
// passed on by address, so it must outlive the export.
void RunContrastCycleExport(QWidget* parent, CContrastParam& param)
{
  CKetrinApp& app = CKetrinApp::Instance();
  reportview::ContrastReportContext context;
  context.profile = &app.Profile();
  context.contrast = &param;
  context.language = app.Language();
  // The report's pictures are drawn by a comparison curve window of their own, with the
  // services of the comparison window.
  context.makePictures = [&app]() -> std::unique_ptr<reports::IContrastPictureSource> {
    return std::make_unique<CContrastPictureRenderer>(
        ContrastWndServices{app.Parameters(), &app.Units(), &app.Profile()});
  };
  reportview::RunContrastCycleExport(parent, context);
}

}  // namespace

// Entries are assigned by key, so a second call writes the same ones again.
void InstallGridCommands()
{
  auto& hooks = gridview::GridCommandHooks();
  hooks[static_cast<unsigned>(gridview::GridCommand::kChannelInfo)] = HandOverChannel;
  hooks[static_cast<unsigned>(gridview::GridCommand::kExportReport)] = HandOverReport;
  gridview::InstallGridSettingsCommands();
  gridview::GridDialogEntries& dialogs = gridview::DialogEntries();
  dialogs.dcir = dcirview::CDlgDcr3::CreateHidden;
  dialogs.refreshDcir = [](QWidget& dialog, gridview::CGridView&) {
    // The table passes a plain QWidget, so the type is checked first and a dialog of another class
    // is left alone.
    if (auto* dcir = dynamic_cast<dcirview::CDlgDcr3*>(&dialog))
      dcir->CalcDcir();
  };
  dialogs.exportDialog = RunExportDialog;
  ContrastCycleExportEntry() = RunContrastCycleExport;
  dialogs.dcirP = dcirview::CDlgDcrp::CreateHidden;
  dialogs.refreshDcirP = [](QWidget& dialog, gridview::CGridView&) {
    if (auto* dcirP = dynamic_cast<dcirview::CDlgDcrp*>(&dialog))
      dcirP->RefreshCurve();
  };
}
