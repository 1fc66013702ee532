// CGridView's commands and private messages: folding, show modes, time formats, the cycle range,
// locating records and cycles, show end, the DCIR, DCIR-P and step-process dialogs, the DCIR
// marks, copy, export and search. The rules live in program/grid; this file applies them.
#include <memory>
#include <new>

#include "platform/qt/clipboard.h"
#include "platform/qt/message_box.h"
#include "platform/qt/splitter.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/qdr_file.h"
#include "program/dialogs/step_process.h"
#include "program/grid/grid_copy.h"
#include "program/grid/grid_menu_texts.h"
#include "program/grid/grid_row_rules.h"
#include "program/grid/grid_row_texts.h"
#include "program/grid/grid_search.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_dlg_search_line.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"

namespace gridview {

using NS_ZEQ_LIST::FoldPath;

namespace {

constexpr const wchar_t* kDefaultConfig = L"DEFAULT";

// A relayed message has two parameters, so a 64-bit time travels as two 32-bit halves: Low for the
// first, High for the second. The time 0x100000005 goes out as 5 and 1, and Join makes 0x100000005
// of them again.
platform::WParam Low(uint64_t value)
{
  return static_cast<platform::WParam>(value & 0xFFFFFFFFu);
}
platform::LParam High(uint64_t value)
{
  return static_cast<platform::LParam>(value >> 32);
}
uint64_t Join(platform::WParam w, platform::LParam l)
{
  // The mask drops whatever stands above bit 31 of the first half, such as a sign extension; in
  // the second half the shift pushes those bits out.
  return (static_cast<uint64_t>(w) & 0xFFFFFFFFu) | (static_cast<uint64_t>(l) << 32);
}

// The command a relayed message of the child frame stands for; 0 for none.
unsigned RelayedCommand(unsigned message)
{
  // OnPaneMessage also uses the 0 as its test for "not a relayed command", so no command listed
  // here may have the id 0.
  switch (static_cast<GridMessage>(message)) {
    case GridMessage::kExport: return Id(GridCommand::kExport);
    case GridMessage::kDcir: return Id(GridCommand::kDcir);
    case GridMessage::kSearch: return Id(GridCommand::kSearch);
    case GridMessage::kJumpBegin: return Id(GridCommand::kResetView);
    case GridMessage::kJumpEnd: return Id(GridCommand::kShowEnd);
    default: return 0;
  }
}

// Centres a dialog over a window.
void CentreOver(QWidget& dialog, const QWidget* over)
{
  // Without a window to centre over, the dialog stays where it is.
  if (!over)
    return;
  // The centre is taken in screen coordinates. For a dialog 401 wide the integer half is 200, so
  // its left edge lands 200 pixels left of that centre.
  const QPoint centre = over->mapToGlobal(over->rect().center());
  dialog.move(centre - QPoint(dialog.width() / 2, dialog.height() / 2));
}

}  // namespace

// Ties the private messages to their handlers. Messages that carry a time are joined back to 64
// bits here, those that carry cycles are narrowed to signed 32 bits, and the handler's result
// becomes the sender's answer.
void CGridView::RegisterMessages()
{
  OnMessage(Id(GridMessage::kLocateRecord), [this](platform::WParam w, platform::LParam l) {
    return static_cast<platform::LResult>(OnLocateRow(Join(w, l)));
  });
  OnMessage(Id(GridMessage::kLocateCycle), [this](platform::WParam w, platform::LParam) {
    return static_cast<platform::LResult>(OnLocateCycle(static_cast<int32_t>(w)));
  });
  OnMessage(Id(GridMessage::kCycleRange), [this](platform::WParam w, platform::LParam l) {
    return static_cast<platform::LResult>(
        OnCycleRange(static_cast<int32_t>(w), static_cast<int32_t>(l)));
  });
  // OnPaneMessage does the work for this message itself and does not send it on to the grid, so
  // calling it from the handler does not loop.
  OnMessage(Id(GridMessage::kDataChanged), [this](platform::WParam, platform::LParam) {
    return static_cast<platform::LResult>(OnPaneMessage(Id(GridMessage::kDataChanged), 0, 0));
  });
  OnMessage(Id(GridMessage::kRedraw), [this](platform::WParam w, platform::LParam) {
    // Only this one parameter value asks for all windows, and only when the entry is set; the
    // answer is then 1. In every other case this grid alone is refreshed.
    if (w == kRedrawEveryWindow && SettingsEntries().redrawAllWindows) {
      SettingsEntries().redrawAllWindows();
      return platform::LResult{1};
    }
    return static_cast<platform::LResult>(OnPaneMessage(Id(GridMessage::kRedraw), 0, 0));
  });
  for (GridMessage relay : {GridMessage::kExport, GridMessage::kDcir, GridMessage::kSearch,
                            GridMessage::kJumpBegin, GridMessage::kJumpEnd}) {
    // The lambda keeps its own copy of relay, because it runs long after the loop variable is
    // gone.
    OnMessage(Id(relay), [this, relay](platform::WParam, platform::LParam) {
      OnCommand(RelayedCommand(Id(relay)));
      return platform::LResult{0};
    });
  }
}

// Data changed and redraw are carried out here; the relayed commands and the locate and range
// messages go to the handlers set in RegisterMessages, whose answer is returned. Any other message
// only causes a repaint.
long CGridView::OnPaneMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
  if (message == Id(GridMessage::kDataChanged) || message == Id(GridMessage::kRedraw)) {
    // The rows, titles and log lights follow the program's settings as they are now (a new
    // language too).
    Context();
    // The light switches, and for a data change the variable names, are renewed before RefreshAll,
    // so that the refresh already works with the new ones.
    OnReloadLogLights();
    if (message == Id(GridMessage::kDataChanged))
      RenameFileVariables();
    RefreshAll();
    if (message == Id(GridMessage::kDataChanged)) {
      if (m_logDlg)
        m_logDlg->InitDialogAgain();
      if (m_stepProcess)
        m_stepProcess->SetLanguage(SharedGridState().language);
      // A dialog that was not made is null, and the cast then gives null as well, so it is skipped
      // like one that is not a platform window.
      for (QWidget* dialog : {m_dcirDlg.get(), m_dcirPDlg.get()})
        if (auto* window = dynamic_cast<platform::Window*>(dialog))
          window->SendMessage(Id(GridMessage::kDataChanged));
    }
    return 0;
  }
  if (RelayedCommand(message) != 0 || message == Id(GridMessage::kCycleRange) ||
      message == Id(GridMessage::kLocateRecord) || message == Id(GridMessage::kLocateCycle))
    return static_cast<long>(SendMessage(message, wParam, lParam));
  Invalidate();
  return 0;
}

void CGridView::RenameFileVariables()
{
  // Each link from the cache to the file reader may be missing; the names then stay as they are.
  CDataAdapter* adapter = m_doc.cache ? m_doc.cache->Adapter() : nullptr;
  if (IQdrFile* reader = adapter ? adapter->GetQdrFile() : nullptr)
    reader->RenameVarInfo();
}

// Tries the command groups in turn: one fold level, the fold toggles, the show modes, the time
// formats, then the single commands. True means the id belongs to the grid, even when its handler
// found nothing to do; false leaves it to the caller.
bool CGridView::RunGridCommand(unsigned id)
{
  if (const auto fold = FoldMenuLevel(id)) {
    ApplyLevelFolds({*fold});
    return true;
  }
  if (std::vector<LevelFold> folds = ToggleFoldLevels(id, m_toggles); !folds.empty()) {
    ApplyLevelFolds(folds);
    return true;
  }
  // The test by range needs the show-mode ids to stay consecutive, as the time-format ids below
  // must. An id put between the two ends would be taken for a show mode.
  if ((id >= Id(GridCommand::kShowCycleOnly) && id <= Id(GridCommand::kShowAll)) ||
      id == Id(GridCommand::kResetView)) {
    OnShowMode(id);
    return true;
  }
  if (id >= Id(GridCommand::kTimeAuto) && id <= Id(GridCommand::kTimeMicrosecond)) {
    OnTimeFormat(id);
    return true;
  }
  switch (static_cast<GridCommand>(id)) {
    case GridCommand::kFoldUp: OnFoldUp(); return true;
    case GridCommand::kShowEnd: OnShowEnd(); return true;
    case GridCommand::kDcir: OnDcir(false); return true;
    case GridCommand::kDcirP: OnDcir(true); return true;
    case GridCommand::kStepProcess: OnStepProcess(); return true;
    case GridCommand::kMarkDcir:
    case GridCommand::kMarkDcirKey: OnMarkDcir(); return true;
    case GridCommand::kReloadLogLights: OnReloadLogLights(); return true;
    case GridCommand::kCopy:
    case GridCommand::kCopyKey: OnCopy(); return true;
    case GridCommand::kExport: OnExport(); return true;
    case GridCommand::kSearch: OnSearchLine(); return true;
    default: return false;
  }
}

int CGridView::ShowMessage(const std::wstring& text, const std::wstring& caption)
{
  return platform::MessageBox(this, text, caption, platform::kMbOk);
}

void CGridView::NotYetAvailable(unsigned command)
{
  ShowMessage(NotYetAvailableText(command, SharedGridState().language));
}

// On true the user has already been told, so the caller just returns.
bool CGridView::RefuseWhileLongWork()
{
  if (!m_work->Running())
    return false;
  ShowMessage(LongWorkBusyText(SharedGridState().language));
  return true;
}

platform::Window* CGridView::CurvePane() const
{
  const auto* splitter = dynamic_cast<const platform::Splitter*>(parentWidget());
  if (!splitter || splitter->GetPaneCount() < 1)
    return nullptr;
  auto* pane = dynamic_cast<platform::Window*>(splitter->GetPane(0));
  // When the grid itself is pane 0 there is no curve pane; otherwise the grid would post the
  // curve's messages to itself.
  return pane == this ? nullptr : pane;
}

void CGridView::PostToCurvePane(unsigned message, uint64_t value)
{
  // The message is posted, not sent, so the caller goes on before the curve pane handles it.
  // Without a pane it is dropped.
  if (platform::Window* pane = CurvePane())
    pane->PostMessage(message, Low(value), High(value));
}

// --- folding ---

void CGridView::Refold()
{
  // Folding whole levels renumbers the rows, so the old current row and scroll position would
  // point at other rows. The count is renewed first, then both are reset, and the scroll bar and
  // visible rows follow from the new state.
  Model().RecountRows();
  Model().ClearCurrentRow();
  Model().ScrollTo(0);
  UpdateScrollBar();
  RefreshVisibleRows(1);
  Invalidate();
}

void CGridView::ApplyLevelFolds(const std::vector<LevelFold>& folds)
{
  NS_ZEQ_LIST::IFoldingLayer* layer = Model().Layer();
  if (!layer)
    return;
  // All levels are set before the single Refold, so a command that changes several levels recounts
  // and redraws once.
  for (const LevelFold& fold : folds)
    layer->SetLevelFolded(fold.level, fold.folded ? 1 : 0);
  Refold();
}

void CGridView::OnFoldUp()
{
  NS_ZEQ_LIST::IFoldingLayer* layer = Model().Layer();
  // The row the menu was opened on; the current row when the menu came without a right click.
  const int current = m_contextRow.value_or(Model().CurrentRow());
  if (!layer || current < 0)
    return;
  // The layer folds the parent and answers with its row, or with a negative number when there is
  // nothing to fold. The folded rows are gone after that, hence the new count below.
  const int parent = layer->FoldParentOfRow(current);
  if (parent < 0)
    return;
  Model().RecountRows();
  // The view moves only when the parent lies above its top. With row 50 at the top and the parent
  // at row 20, it scrolls to 20, or to 19 when the parent is a step's middle part.
  if (parent < Model().FirstVisibleRow()) {
    // A step's middle part is a node of the record-fold level: its step stays in sight.
    const bool middlePart = layer->GetRowLevel(parent) == kInnerRecordLayer;
    Model().ScrollTo(middlePart ? parent - 1 : parent);
  }
  UpdateScrollBar();
  RefreshVisibleRows(1);
  SelectRow(parent, false);
  Invalidate();
}

void CGridView::OnShowMode(unsigned id)
{
  GridSharedState& shared = SharedGridState();
  const std::optional<ShowModeChange> change = ShowModeCommandChange(id, shared.showMode);
  // No change means that nothing is touched: folds, scroll position and current row stay.
  if (!change)
    return;
  m_toggles = change->toggles;
  Model().ScrollTo(0);
  Model().ClearCurrentRow();
  // The mode must be stored before the rebind message, because SendMessage runs the handler before
  // it returns. The mode is shared by the grids, not kept in this view.
  shared.showMode = change->showMode;
  SendMessage(Id(GridMessage::kRebind), 0, 0);
  BuildContextMenus();  // checks the new mode's item
  RefreshVisibleRows(1);
  Invalidate();
}

void CGridView::OnTimeFormat(unsigned id)
{
  GridSharedState& shared = SharedGridState();
  const std::optional<int> format = TimeFormatChange(id, TimeType());
  if (!format)
    return;
  // TimeType falls back on this shared value when there is no unit scheme, so it is set in both
  // cases.
  shared.timeType = *format;
  // The scheme's time type is what the curves, the reports and the next start read: it changes
  // here, and the profile keeps it.
  if (m_doc.units) {
    m_doc.units->m_nTimeType = *format;
    m_doc.units->SetTimeType(*format, kDefaultConfig);
  }
  Context();
  RefreshVisibleRows(1);
  Invalidate();
  RebuildHeaders();
  BuildContextMenus();
  // Every test window shows the new format, this one's curves too.
  if (SettingsEntries().redrawAllWindows)
    SettingsEntries().redrawAllWindows();
  else
    PostToCurvePane(Id(GridMessage::kRedraw), 0);
}

// --- range and locating ---

int CGridView::OnCycleRange(int32_t first, int32_t last)
{
  if (!m_access || !m_doc.statistics)
    return 0;
  const std::shared_ptr<const StepIndex> index = m_doc.statistics->Index();
  // The index is compared as well as the range: after the statistics got a new index, the same
  // cycles must be bound again. When all three match, the call ends here and the grid keeps its
  // state.
  if (first == m_access->FirstCycle() && last == m_access->LastCycle() && index == m_rangeIndex)
    return 0;
  const std::optional<CycleRange> range =
      LimitCycleRange(first, last, m_doc.statistics->Cycles().size());
  if (!range)
    return 0;
  m_access->SetCycleRange(range->first, range->last);
  SendMessage(Id(GridMessage::kRebind), 0, 0);
  // Keeps the index alive and remembers it for the comparison at the next call.
  m_rangeIndex = index;
  return 1;
}

void CGridView::ShowLocated(int row, const FoldPath& path)
{
  // The caller may just have unfolded rows, so the count is renewed before the first row is worked
  // out from it.
  Model().RecountRows();
  const int first = CentredFirstRow(Areas().rows.Height(), NS_ZEQ_LIST::kRowHeight,
                                    Model().VisibleRowTotal(), row);
  Model().ScrollTo(first);
  // The row number holds only for the present folds; the path is kept with it, so that the row can
  // be found again after folds change.
  m_locatedRow = row;
  m_locatedPath = path;
  SelectRow(row, false);
  UpdateScrollBar();
  RefreshVisibleRows(1);
  Invalidate();
}

// Turns the time into a place in the index within the bound cycles, fits it to the show mode,
// opens the folds that lead to it, and only then asks for its row.
int CGridView::OnLocateRow(uint64_t timeUs)
{
  NS_ZEQ_LIST::IFoldingLayer* layer = Model().Layer();
  if (!m_access || !m_doc.statistics || !m_doc.cache || !layer)
    return -1;
  const int language = SharedGridState().language;
  const RecordLocation at = ShownLocation(
      LocateRecordByTime(*m_doc.statistics->Index(), timeUs, m_access->FirstCycle(),
                         m_access->LastCycle(), RecordTimesOf(m_doc.cache->GetRecordFile())),
      SharedGridState().showMode);
  // A record that cannot be read because the file lost it is said so by the window's handler,
  // not as a wrong position.
  if (at.status == LocateStatus::kInvalidPosition && NoticeLostRecords())
    return -1;
  switch (at.status) {
    case LocateStatus::kInvalidPosition: ShowMessage(InvalidPositionText(language)); return -1;
    case LocateStatus::kOutsideRange: ShowMessage(OutsideRangeText(language)); return -1;
    // This case returns -1 without a message, unlike the two above.
    case LocateStatus::kOutsideStep: return -1;
    case LocateStatus::kFound: break;
  }
  if (at.inMiddlePart)
    ShowLayerHeader(kRecordLayer);
  // Must come before PathToRow, since a record inside a folded parent has no row and would be
  // reported as an invalid position.
  layer->SetFoldedAlongPath(at.unfold, 0);
  const int row = layer->PathToRow(at.path);
  if (row < 0) {
    ShowMessage(InvalidPositionText(language));
    return -1;
  }
  ShowLocated(row, at.path);
  return 0;
}

int CGridView::OnLocateCycle(int32_t cycle)
{
  NS_ZEQ_LIST::IFoldingLayer* layer = Model().Layer();
  // Both ends of the range belong to it. A cycle outside it gives -1 without a message; the
  // message below is for a cycle inside the range that has no row.
  if (!m_access || !layer || cycle < m_access->FirstCycle() || cycle > m_access->LastCycle())
    return -1;
  // Paths count from the first bound cycle, not from the start of the test. With cycles 10 to 19
  // bound, cycle 12 has the path {2}.
  const FoldPath path{cycle - m_access->FirstCycle()};
  const int row = layer->PathToRow(path);
  if (row < 0) {
    ShowMessage(InvalidPositionText(SharedGridState().language));
    return -1;
  }
  ShowLocated(row, path);
  return 0;
}

void CGridView::LocateTime(uint64_t timeUs)
{
  // The curve pane's message waits in the queue while the grid's own is handled at once, so the
  // curve does not hold up the grid.
  PostToCurvePane(Id(GridMessage::kLocateTime), timeUs);
  SendMessage(Id(GridMessage::kLocateRecord), Low(timeUs), High(timeUs));
}

void CGridView::OnShowEnd()
{
  if (!m_access || !m_doc.statistics || !m_doc.cache)
    return;
  // The bar's range, which the grid follows; the grid's own without a bar.
  const GridSettingsEntries& entries = SettingsEntries();
  // Both a missing entry and an empty answer from it lead to the grid's own last cycle below.
  const std::optional<int> barLast =
      entries.barLastCycle ? entries.barLastCycle(*this) : std::nullopt;
  const std::optional<uint32_t> position =
      ShowEndPosition(*m_doc.statistics->Index(), barLast.value_or(m_access->LastCycle()));
  if (!position)
    return;
  const std::optional<uint64_t> time = RecordTimesOf(m_doc.cache->GetRecordFile())(*position);
  // A failed read is first checked against records the file lost; in that case the locating is
  // given up. Any other failed read goes on with time 0.
  if (!time && NoticeLostRecords())
    return;
  LocateTime(time.value_or(0));
}

// --- dialogs ---

void CGridView::OnDcir(bool pulse)
{
  // Asked before the dialog is looked up, so that no dialog is filled from a file that has lost
  // records.
  if (NoticeLostRecords())
    return;
  QWidget* dialog = pulse ? m_dcirPDlg.get() : m_dcirDlg.get();
  if (!dialog) {
    NotYetAvailable(Id(pulse ? GridCommand::kDcirP : GridCommand::kDcir));
    return;
  }
  const GridDialogRefresh& refresh =
      pulse ? DialogEntries().refreshDcirP : DialogEntries().refreshDcir;
  dialog->show();
  if (refresh)
    refresh(*dialog, *this);
  // The grid's grandparent is the preferred window, then its parent. Centring comes after the
  // refresh and so uses the size the dialog has by then.
  const QWidget* over = parentWidget() ? parentWidget()->parentWidget() : nullptr;
  CentreOver(*dialog, over ? over : parentWidget());
}

void CGridView::OnStepProcess()
{
  if (m_stepProcess)
    m_stepProcess->ShowForCurrentStep();
}

void CGridView::OnMarkDcir()
{
  // The repaint below follows in every case; only too few selected rows bring up the message.
  if (MarkDcir(m_dcirMarks, Model().SelectedPaths()) == MarkDcirResult::kTooFew)
    ShowMessage(TooFewDcirRowsText(SharedGridState().language));
  Invalidate();
}

void CGridView::OnReloadLogLights()
{
  // Without parameters the switches keep their present values.
  if (m_doc.param)
    SetLogLightSwitches(m_doc.param->GetLogLightTip(), m_doc.param->GetLogLightWarn(),
                        m_doc.param->GetLogLightError());
}

void CGridView::OnExport()
{
  if (NoticeLostRecords())
    return;
  if (DialogEntries().exportDialog)
    DialogEntries().exportDialog(*this);
  else
    NotYetAvailable(Id(GridCommand::kExport));
}

// --- copy ---

std::optional<GridCopyJob> CGridView::MakeCopyJob()
{
  // Collects all that the copy needs into one job, so that RunCopyJob can work on it without
  // asking the view. Empty without a data access or statistics, for a shown layer outside the
  // grid's, or when no row source can be had.
  const int shown = GetShownLayer();
  if (!m_access || !m_doc.statistics || shown < 0 || shown >= kGridLayerCount)
    return std::nullopt;
  GridCopyJob job;
  job.source = RowSourceOf(*m_access);
  if (!job.source)
    return std::nullopt;
  job.layout = LayoutSettings(m_doc.layout ? *m_doc.layout : ViewLayout{});
  job.options = RowOptionsOf(m_doc.param);
  // Set after the options were read from the parameters, so that the copy shows times in the same
  // format as the grid.
  job.options.timeType = TimeType();
  job.firstCycle = m_access->FirstCycle();
  job.lastCycle = m_access->LastCycle();
  job.maxBytes = m_copyLimit;

  // Header columns of the three layers, and the marked ones of the shown layer.
  const auto& layers = Model().Layers();
  // The second bound covers a model that holds fewer than three layers; the columns of the others
  // stay empty.
  for (int layer = kCycleLayer; layer <= kRecordLayer && layer < static_cast<int>(layers.size());
       ++layer) {
    const NS_ZEQ_LIST::LayerColumns& lc = layers[static_cast<size_t>(layer)];
    for (NS_ZEQ_LIST::ColumnKey key : lc.keys) {
      const auto title = lc.titles.find(key);
      const int position = CataloguePosition(layer, key);
      CopyColumn column{title == lc.titles.end() ? std::wstring() : title->second, position};
      // Marks count only in the layer whose header is on screen, and a key without a catalogue
      // position cannot be marked. The column is copied into the marked list here because the next
      // line moves it away.
      if (layer == HeaderLayerOf(shown) && position >= 0 && lc.marks.IsSet(position))
        job.marked.push_back(column);
      job.columns[static_cast<size_t>(layer)].push_back(std::move(column));
    }
  }
  // Column mode over the shown layer (the records folded inside a step copy nothing); row mode
  // over the selected rows.
  job.layer = shown;
  // One marked column is enough for column mode; the paths then stay empty and the row selection
  // plays no part.
  if (job.marked.empty())
    job.paths = Model().SelectedPaths();
  return job;
}

std::wstring CGridView::CopyText()
{
  // Runs the whole job on the calling thread, without progress or cancel, unlike OnCopy.
  const std::optional<GridCopyJob> job = MakeCopyJob();
  return job ? CopyJobText(*job) : std::wstring();
}

void CGridView::OnCopy()
{
  if (RefuseWhileLongWork() || NoticeLostRecords())
    return;
  std::optional<GridCopyJob> job = MakeCopyJob();
  if (!job)
    return;
  // The worker makes the clipboard's text of the code page 936 bytes too; the window's thread
  // only hands it over. A stopped or empty copy leaves the clipboard alone; so does one that met
  // records the file lost meanwhile, which the window then says and reloads the file, and one
  // too large for the clipboard or for the memory left, which the window says.
  auto ready = std::make_shared<QString>();
  auto tooLarge = std::make_shared<bool>(false);
  // The worker and the closing function share the two results through shared pointers, since
  // OnCopy has returned by the time either runs. The job is moved into the worker, which then owns
  // it.
  m_work->Start(
      QString(),
      [job = std::move(*job), ready, tooLarge](platform::TaskControl& control) {
        // Running out of memory is caught inside the worker and reported like a text that is too
        // large; a half-made text is thrown away.
        try {
          const std::optional<std::string> gbk = RunCopyJob(
              job,
              [&control](uint64_t done, uint64_t total) { return control.Progress(done, total); },
              tooLarge.get());
          if (gbk && !control.Stopped())
            *ready = platform::ClipboardTextOfGbk(*gbk);
        } catch (const std::bad_alloc&) {
          *ready = QString();
          *tooLarge = true;
        }
      },
      [this, ready, tooLarge] {
        // The size message comes first. An empty text means a stopped copy, one with nothing in
        // it, or one that met lost records, and NoticeLostRecords tells the last case apart.
        if (*tooLarge)
          ShowMessage(CopyTooLargeText(SharedGridState().language));
        else if (!ready->isEmpty())
          platform::SetClipboardQText(*ready);
        else
          NoticeLostRecords();
      });
}

// --- search ---

void CGridView::OnSearchLine()
{
  if (!m_doc.cache || !m_doc.statistics || !m_doc.cache->Adapter() || RefuseWhileLongWork())
    return;
  const IQdrFile* file = m_doc.cache->Adapter()->GetQdrFile();
  // The file's head is needed to tell a filtered copy, which is turned away before the dialog
  // opens.
  const uint8_t* head = file ? file->GetHead() : nullptr;
  if (!head)
    return;
  if (IsFilteredCopy(head)) {
    ShowMessage(FilteredSearchText(), FilteredSearchCaption());
    return;
  }
  GridDlgSearchLine dialog(*m_doc.statistics, SharedGridState().language, this);
  // Confirming alone is not enough: the dialog must also hold a chosen request, which is read
  // below without another test.
  if (dialog.DoModal() != platform::kIdOk || !dialog.Chosen())
    return;
  // The worker reads through statistics of its own over the same index and file.
  auto statistics = std::make_shared<CDataStatistics>(m_doc.cache);
  // Sharing the index spares the worker building one and makes the positions it finds fit the
  // grid's.
  statistics->ShareIndex(m_doc.statistics->Index());
  auto time = std::make_shared<std::optional<uint64_t>>();
  // The request is copied into the worker because the dialog ends with this function. The time is
  // an optional behind a shared pointer, filled by the worker and read by the closing function.
  m_work->Start(
      QString(),
      [statistics, request = *dialog.Chosen(), records = m_doc.cache->GetRecordFile(),
       time](platform::TaskControl&) {
        if (const std::optional<uint32_t> position = FindSearchPosition(*statistics, request))
          *time = RecordTimesOf(records)(*position).value_or(0);
      },
      [this, time] {
        // Still empty when the search found nothing; grid and curve then stay where they are.
        if (*time)
          LocateTime(**time);
      });
}

}  // namespace gridview
