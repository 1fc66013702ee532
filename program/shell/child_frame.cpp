#include "program/shell/child_frame.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "common/file_utils.h"
#include "config/cnfg_settings.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/data/qdr_file.h"
#include "platform/qt/background_task.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/status_progress.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_view.h"
#include "program/curveview/scope_view.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/reports/report_base.h"
#include "program/reports/report_output.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/ketrin_doc.h"
#include "program/shell/main_frame.h"
#include "program/shell/modal_windows.h"
#include "program/shell/pane_documents.h"
#include "program/shell/print_heading.h"
#include "program/shell/program_settings.h"
#include "program/shell/shell_log.h"
#include "toolkit/wnd/jq_splitter_wnd.h"

namespace {

constexpr int kTopReserve = 60;
constexpr int kScopeMinimum = 60;
// How often a document waiting to be swapped in looks whether the panes are free.
constexpr int kSwapRetryMs = 200;

constexpr const char* kRefreshGroup = "DataRefresh";
constexpr const char* kDownloaderName = "Dastrel";
// The piece of the file a copy moves at a time.
constexpr size_t kCopyChunkBytes = size_t{1} << 20;

// Why the opened file could not be read for a copy, in words.
std::wstring ReadFailureText(int error, int language)
{
  const std::wstring system = platform::Utf8ToWide(std::strerror(error != 0 ? error : EIO));
  const wchar_t* lead =
      language == reports::kLanguageEnglish ? L"Reading the file failed: " : L"读取文件失败：";
  return lead + system;
}

// Copies every byte of `in` into the temporary file of `copy` and makes them durable; false when
// a piece could not be moved: the reason of a failed write is noted in `copy`, that of a failed
// read given in `readError`.
bool CopyInto(platform::File& in, platform::FileSystem& files, reports::ReportOutputFile& copy,
              int& readError, const std::function<bool(uint64_t done)>& go)
{
  int error = 0;
  const std::unique_ptr<platform::File> out =
      files.Open(copy.TempFsPath(), platform::OpenMode::kReadWrite, false, &error);
  if (!out) {
    copy.NoteError(error != 0 ? error : EIO);
    return false;
  }
  std::vector<char> chunk(kCopyChunkBytes);
  for (uint64_t at = 0;;) {
    if (go && !go(at))
      return false;
    size_t got = 0;
    errno = 0;
    if (!in.ReadAt(at, chunk.data(), chunk.size(), got)) {
      readError = errno != 0 ? errno : EIO;
      return false;
    }
    if (got == 0)
      break;
    errno = 0;
    if (!out->WriteAt(at, chunk.data(), got)) {
      copy.NoteError(errno);
      return false;
    }
    at += got;
  }
  // The first failing call's reason is the one told: a close after a failed sync may fail too
  // and give a reason of its own.
  errno = 0;
  const bool synced = out->Sync();
  if (!synced)
    copy.NoteError(errno);
  errno = 0;
  const bool closed = out->Close();
  if (!closed)
    copy.NoteError(errno);
  return synced && closed;
}

}  // namespace

bool CopyOpenedFile(platform::File& in, platform::FileSystem& files, const std::wstring& target,
                    int language, const std::function<bool(uint64_t done)>& go,
                    std::wstring* reason)
{
  reports::ReportOutputFile copy(&files);
  int readError = 0;
  const bool ok = copy.Begin(target) && CopyInto(in, files, copy, readError, go) && copy.Commit();
  const bool stopped = go && !ok && readError == 0 && copy.Error() == 0;
  if (!ok && !stopped) {
    shell_log::CopyFailed(target);
    if (reason)
      *reason = readError != 0 ? ReadFailureText(readError, language)
                               : reports::OutputCauseText(copy.Error(), language);
  }
  return ok;
}

namespace {

CMainFrame* MainFrame()
{
  return dynamic_cast<CMainFrame*>(CKetrinApp::Instance().m_pMainFrame);
}

void ShowFrameMessage(const std::wstring& text, const std::wstring& caption)
{
  if (MainFrame())
    MainFrame()->ShowMessage(text, caption);
}

void ShowStatusText(const std::wstring& text)
{
  if (MainFrame())
    MainFrame()->ShowStatusMessage(text);
}

// The status bar after a refresh or channel switch whose server could not be used (it cannot be
// reached, or the file names another one); false when neither.
bool ShowServerStatus(bool unreachable, bool refused, const std::string& server, uint32_t port)
{
  if (!unreachable && !refused)
    return false;
  const int language = CKetrinApp::Instance().Language();
  ShowStatusText(unreachable ? refresh::UnreachableText(language, server, port)
                             : refresh::RefusedServerText(language, server));
  return true;
}

// How often a test window looks whether its refresh has ended; the busy bar shows from the first
// look that finds it still running.
constexpr int kRefreshPollMs = 50;

// The application's second shared font, which the curve-group tabs take.
platform::Font SharedTabFont()
{
  platform::Font font;
  font.family = L"Arial";
  font.height = 14;
  font.weight = platform::Font::kNormal;
  return font;
}

// What the curve pane uses of the program: the viewer parameters, the unit scheme, the main
// frame's data buttons (disabled while points load), the profile the tabs store their groups in
// and the tabs' font.
curveview::GraphViewServices CurvePaneServices()
{
  CKetrinApp& app = CKetrinApp::Instance();
  curveview::GraphViewServices services;
  services.window.param = app.Parameters();
  services.window.units = &app.Units();
  services.window.enableDataButtons = [](bool enable) {
    if (CMainFrame* frame = MainFrame())
      frame->EnableDataButtons(enable);
  };
  services.profile = &app.Profile();
  services.tabFont = SharedTabFont();
  return services;
}

}  // namespace

CChildFrame::CChildFrame(std::unique_ptr<CKetrinDoc> doc, QSize mainClient, QWidget* parent)
    : QWidget(parent),
      m_doc(std::move(doc)),
      m_link(std::make_shared<refresh::CRefreshLink>()),
      m_saveCopy(std::make_unique<platform::BackgroundTask>(this))
{
  m_refreshPoll = new QTimer(this);
  m_refreshPoll->setInterval(kRefreshPollMs);
  connect(m_refreshPoll, &QTimer::timeout, this, [this] { PollRefreshRun(); });
  CKetrinApp& app = CKetrinApp::Instance();
  const int width = mainClient.width();
  int share = app.Parameters() ? app.Parameters()->GetSplitterOffsetLeftScale() : 50;
  if (share < 0)
    share = 50;
  const int left = CurveWidthFor(share, width);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  BuildPanes(left, width, mainClient.height());
  m_curveShare = width > 0 ? static_cast<double>(left) / width : 0.5;
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  ++app.m_nChildWndCount;
  setWindowTitle(QString::fromStdWString(TitleText()));
}

void CChildFrame::BuildPanes(int left, int width, int height)
{
  CKetrinApp& app = CKetrinApp::Instance();
  const int top = height - kTopReserve;
  m_outer = new CJqSplitterWnd_H(this);
  m_inner = new CJqSplitterWnd(m_outer);
  m_graphDoc = std::make_unique<CGraphViewDocument>(m_doc.get());
  m_curve = new curveview::CJqGraphView(m_graphDoc.get(), m_inner);
  m_cutShortTold = false;
  curveview::GraphViewServices curveServices = CurvePaneServices();
  curveServices.window.recordsLost = [this] { NoticeFileCutShort(); };
  m_curve->SetServices(curveServices);
  gridview::SharedGridState().language = app.Language();
  gridview::GridDocument grid;
  grid.cache = m_doc->m_pDataCache.get();
  grid.statistics = m_doc->m_pDataStatis.get();
  grid.channelInfo = m_doc->m_pDataChlInfo.get();
  grid.layout = &m_doc->m_viewLayout;
  grid.param = app.Parameters();
  grid.profile = &app.Profile();
  grid.units = &app.Units();
  grid.defaultColumns = m_doc->LayoutNeedsDefaultColumns();
  m_grid = new gridview::CGridView(grid, m_inner);
  m_grid->SetOnFileCutShort([this] { NoticeFileCutShort(); });
  m_scope = new curveview::CScopeView(m_outer);
  m_scopeDoc = std::make_unique<CScopeDocument>(m_grid);
  m_scope->SetDocument(m_scopeDoc.get());
  m_inner->AddPane(m_curve);
  m_inner->AddPane(m_grid);
  m_outer->AddPane(m_inner);
  m_outer->AddPane(m_scope);
  m_inner->SetPaneInfo(0, left, 0);
  m_inner->SetPaneInfo(1, width - left, 0);
  m_outer->SetPaneInfo(0, top, kScopeMinimum);
  m_outer->SetPaneInfo(1, kTopReserve, 0);
  layout()->addWidget(m_outer);
  m_outer->RecalcLayout();
  m_inner->RecalcLayout();
  connect(m_inner, &QSplitter::splitterMoved, this, [this] { RememberCurveShare(); });

  // The first updates in the order of the document's views: the curve pane, the grid (bound when
  // it was made), the bar. The bar's changes reach the grid first, then the curve window.
  m_curve->OnInitialUpdate();
  m_scope->OnInitialUpdate();
  std::vector<platform::WindowRef> receivers{m_grid->Ref()};
  if (CGraphWnd* curves = CurveWindow())
    receivers.push_back(curves->Ref());
  m_scope->SetRangeReceivers(std::move(receivers));

  // Both panes print the same heading: the file and its test, in the language of the moment.
  const auto heading = [this] {
    return PrintHeadingOf(*m_doc, TitleText(), CKetrinApp::Instance().Language());
  };
  m_grid->SetPrintHeading(heading);
  m_curve->SetPrintHeading(heading);
}

void CChildFrame::NoticeFileCutShort()
{
  if (m_cutShortTold)
    return;
  m_cutShortTold = true;
  QTimer::singleShot(0, this, [this] {
    if (CMainFrame* frame = MainFrame())
      frame->OnFileCutShort(*this);
  });
}

void CChildFrame::ReplaceDocument(std::unique_ptr<CKetrinDoc> fresh)
{
  // A newer opening replaces one still waiting, which never showed and writes nothing back.
  if (m_pendingDoc)
    m_pendingDoc->Abandon();
  m_pendingDoc = std::move(fresh);
  SwapInPendingDocument();
}

bool CChildFrame::SwapInPendingDocument()
{
  if (!m_pendingDoc)
    return false;
  // A dialog over a pane, or the grid's long work, reads the panes and the document: the swap
  // waits until they are done.
  if (!ModalWindowsOver(*this).empty() || m_grid->LongWorkRunning()) {
    QTimer::singleShot(kSwapRetryMs, this, [this] { SwapInPendingDocument(); });
    return false;
  }
  const GridPosition position = GridPositionNow();
  const int left = static_cast<int>(std::lround(m_curveShare * width()));
  // The panes go first (they borrow the document and leave their curve groups and columns in its
  // layout as they go), then the document they showed, its layout handed on.
  delete m_outer;
  m_outer = nullptr;
  m_graphDoc.reset();
  m_scopeDoc.reset();
  m_doc->HandOverTo(*m_pendingDoc);
  m_doc = std::move(m_pendingDoc);
  BuildPanes(left, width(), height());
  m_outer->show();
  // Once the new panes are laid out, so that the grid knows its page.
  QTimer::singleShot(0, this, [this, position] { RestoreGridPosition(position); });
  setWindowTitle(QString::fromStdWString(TitleText()));
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->setWindowTitle(QString::fromStdWString(TitleText()));
  return true;
}

CChildFrame::GridPosition CChildFrame::GridPositionNow() const
{
  const NS_ZEQ_LIST::CFoldingListModel& model = m_grid->Model();
  return GridPosition{model.FirstVisibleRow(), model.CurrentRow()};
}

void CChildFrame::RestoreGridPosition(const GridPosition& position)
{
  NS_ZEQ_LIST::CFoldingListModel& model = m_grid->Model();
  model.RecountRows();
  if (position.firstRow > 0)
    model.ScrollTo(position.firstRow);
  if (position.currentRow >= 0 && position.currentRow < model.VisibleRowTotal())
    m_grid->SelectRow(position.currentRow, false);
  m_grid->UpdateScrollBar();
  m_grid->RefreshAll();
}

CChildFrame::~CChildFrame()
{
  // A refresh still waiting for the database is stopped and not waited for: its thread lets the
  // binding go when the library's call returns (refresh_run.h).
  if (m_refreshRun) {
    m_refreshRun->Stop();
    // The status bar no longer says that this window waits.
    const std::wstring waiting =
        refresh::WaitingText(CKetrinApp::Instance().Language(), m_runServer);
    if (MainFrame() && MainFrame()->StatusMessage().toStdWString() == waiting)
      ShowStatusText(std::wstring());
  }
  m_refreshRun.reset();
  EndRefreshEntry();
  // A copy being saved reads the file that the document writes its layout into as it closes: the
  // copy stops (its temporary file goes) and its worker is joined first.
  m_saveCopy.reset();
  CKetrinApp& app = CKetrinApp::Instance();
  if (app.Parameters() && MainFrame())
    app.Parameters()->SetSplitterOffsetLeftScale(CurveShare(MainFrame()->ClientSize().width()));
  if (--app.m_nChildWndCount <= 0) {
    app.m_nChildWndCount = 0;
    app.m_nActiveChildKind = 0;
  }
  if (MainFrame())
    MainFrame()->UnregisterChildFrame(this);
  // A window closed while a modal window over a pane ran is freed only after that one ended and
  // its loop returned (modal_windows.h); one that is destroyed without closing ends them here
  // (an export over the grid, which reads the document's data and the grid's, stops) and lets
  // them go. Then the panes, which borrow the document's data.
  ReleaseModalWindowsOver(*this);
  delete m_outer;
  m_outer = nullptr;
  if (m_pendingDoc)
    m_pendingDoc->Abandon();
  m_pendingDoc.reset();
  m_doc.reset();
}

CChildFrame* CChildFrame::OfPane(const QWidget* pane)
{
  for (const QWidget* w = pane; w; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<CChildFrame*>(const_cast<QWidget*>(w)))
      return frame;
  }
  return nullptr;
}

CGraphWnd* CChildFrame::CurveWindow() const
{
  CGraphWnd* curves = m_curve ? m_curve->GetGraphWnd() : nullptr;
  // After a failed first update the pane keeps a curve window object that has no window.
  return curves && curves->parentWidget() == m_curve ? curves : nullptr;
}

bool CChildFrame::TakeSnapshot()
{
  if (!isVisible() || width() < kMinimumWidth || height() < kMinimumHeight)
    return false;
  m_snapshot = grab().toImage();
  return true;
}

void CChildFrame::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  if (width() <= 0)
    return;
  m_inner->SetPaneInfo(0, static_cast<int>(std::lround(m_curveShare * width())), 0);
  m_inner->RecalcLayout();
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
  m_curve->SaveCurveSettings();
  m_doc->HandLayoutToTable();
  QWidget::closeEvent(event);
}

void CChildFrame::RememberCurveShare()
{
  if (width() > 0)
    m_curveShare = static_cast<double>(m_curve->width()) / width();
}

void CChildFrame::ActivateFrame()
{
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (sub && sub->mdiArea())
    sub->mdiArea()->setActiveSubWindow(sub);
}

void CChildFrame::PostClose()
{
  QWidget* window = parentWidget() ? parentWidget() : this;
  QPointer<QWidget> target(window);
  QTimer::singleShot(0, window, [target] {
    if (target)
      target->close();
  });
}

int CChildFrame::CurveWidthFor(int share, int mainWidth)
{
  if (share == 0)
    return 1;
  return static_cast<int>(static_cast<double>(static_cast<float>(mainWidth)) * (share / 100.0));
}

int CChildFrame::CurveShare(int mainWidth) const
{
  if (mainWidth <= 0)
    return 50;
  return static_cast<int>(m_curve->width() * 100.0 / mainWidth + 0.5);
}

std::wstring CChildFrame::TitleText() const
{
  if (!m_doc)
    return std::wstring();
  const std::wstring& path = m_doc->GetPathName();
  const size_t slash = path.find_last_of(L'/');
  return platform::ShownText(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

long CChildFrame::OnRelayToGrid(unsigned message, uintptr_t wParam, intptr_t lParam)
{
  if (message == WM_GRAPH_RESET)
    return static_cast<long>(m_curve->SendMessage(message, 0, 0));
  if (message == WM_GRID_EXPORT || message == WM_GRID_DCIR)
    return m_grid->OnPaneMessage(message, wParam, lParam);
  return m_grid->OnPaneMessage(message, 0, 0);
}

void CChildFrame::OnDataChanged()
{
  m_curve->SendMessage(WM_DATA_CHANGED, 0, 0);
  gridview::SharedGridState().language = CKetrinApp::Instance().Language();
  m_grid->OnPaneMessage(WM_DATA_CHANGED, 0, 0);
}

void CChildFrame::OnGridRedraw()
{
  m_grid->OnPaneMessage(WM_GRID_REDRAW, 0, 0);
  m_curve->SendMessage(WM_GRID_REDRAW, 0, 0);
}

void CChildFrame::SetCycleRange(int first, int count)
{
  const int cycles = m_scopeDoc->StatisticsCycleCount().value_or(0);
  m_scope->SetRange(scope::CycleRange{cycles, first, count});
  m_scope->NotifyRangeChanged();
  m_scope->Invalidate();
}

void CChildFrame::OnSplitterLeft()
{
  MoveSplitter(true);
}

void CChildFrame::OnSplitterRight()
{
  MoveSplitter(false);
}

// Towards the left the curve pane shrinks: to half when it is wider than two thirds, else to
// nothing; towards the right the grid pane does the same.
void CChildFrame::MoveSplitter(bool left)
{
  const int w = width();
  const int half = w / 2;
  const int third = w / 3;
  const int shrinking = left ? m_curve->width() : m_grid->width();
  if (shrinking < 0)
    return;
  const bool wide = shrinking > 2 * third;
  const int small = wide ? half : 0;
  const int large = wide ? half : 2 * half;
  m_inner->SetPaneInfo(0, left ? small : large, 0);
  m_inner->SetPaneInfo(1, left ? large : small, 0);
  m_inner->RecalcLayout();
  RememberCurveShare();
}

std::unique_ptr<platform::File> CChildFrame::OpenForCopy(const std::wstring& target,
                                                         std::wstring* reason) const
{
  if (!m_doc || !m_doc->IsOpened())
    return nullptr;
  // A regular file only: a pipe put at the document's path would block the copy for ever.
  int error = 0;
  std::unique_ptr<platform::File> in = platform::PosixFiles().Open(
      shell::FsPath(m_doc->GetPathName()), platform::OpenMode::kRead, false, &error);
  if (!in) {
    shell_log::CopyFailed(target);
    if (reason)
      *reason = ReadFailureText(error, CKetrinApp::Instance().Language());
  }
  return in;
}

bool CChildFrame::SaveCopyAs(const std::wstring& target, std::wstring* reason)
{
  const std::unique_ptr<platform::File> in = OpenForCopy(target, reason);
  return in && CopyOpenedFile(*in, platform::PosixFiles(), target, CKetrinApp::Instance().Language(), {},
                               reason);
}

namespace {

void ShowCopyFailure(const std::wstring& target, const std::wstring& reason)
{
  if (!CKetrinApp::Instance().m_pMainFrame)
    return;
  const bool english = CKetrinApp::Instance().Language() == 1;
  CKetrinApp::Instance().m_pMainFrame->ShowMessage(
      (english ? L"The copy could not be saved: " : L"文件另存失败: ") + target + L"\r\n" + reason,
      std::wstring());
}

}  // namespace

bool CChildFrame::StartSaveCopy(const std::wstring& target)
{
  if (m_saveCopy->Running())
    return false;
  std::wstring reason;
  std::shared_ptr<platform::File> in = OpenForCopy(target, &reason);
  if (!in) {
    if (!reason.empty())
      ShowCopyFailure(target, reason);
    return false;
  }
  struct Outcome {
    bool ok = false;
    std::wstring reason;
  };
  auto outcome = std::make_shared<Outcome>();
  const std::optional<uint64_t> size = in->Size();
  const uint64_t total = size.value_or(0);
  const int language = CKetrinApp::Instance().Language();
  return m_saveCopy->Start(
      QString::fromStdWString(target),
      [in, target, total, language, outcome](platform::TaskControl& control) {
        outcome->ok = CopyOpenedFile(
            *in, platform::PosixFiles(), target, language,
            [&control, total](uint64_t done) { return control.Progress(done, total); },
            &outcome->reason);
      },
      [target, outcome] {
        if (!outcome->ok)
          ShowCopyFailure(target, outcome->reason);
      });
}

void CChildFrame::OnFileSaveAs()
{
  if (!m_doc || !m_doc->IsOpened())
    return;
  if (m_saveCopy->Running()) {
    const bool english = CKetrinApp::Instance().Language() == 1;
    ShowFrameMessage(english ? L"A copy of this file is still being saved."
                             : L"该文件的另存尚未完成",
                     std::wstring());
    return;
  }
  // It starts in the folder the last copy (or other save) went to, else in the file's own folder.
  std::wstring start = platform::LastSaveFolder();
  if (start.empty()) {
    const std::wstring path = m_doc->GetPathName();
    start = path.substr(0, path.find_last_of(L'/') + 1);
  }
  const auto target = platform::GetSaveFileName(
      this, std::wstring(), L"TARVOX DATA Files(*.qdr)|*.qdr||", start, L"qdr");
  if (target)
    StartSaveCopy(*target);
}

refresh::RefreshSettings LoadRefreshSettings()
{
  refresh::RefreshSettings s;
  // A settings file refused for its kind or size gives the defaults (its opening told the user).
  shell::SettingsRefusal why;
  QByteArray downloader;
  if (const std::unique_ptr<QSettings> opened = shell::OpenProgramSettings(why)) {
    QSettings& settings = *opened;
    settings.beginGroup(kRefreshGroup);
    s.server = settings.value("DBServer").toString().trimmed().toStdString();
    s.user = settings.value("DBUser", QString::fromStdString(s.user)).toString().toStdString();
    s.password = settings.value("DBPassword").toString().toStdString();
    s.schema = settings.value("DBName", QString::fromStdString(s.schema)).toString().toStdString();
    // Missing or empty: the default. Anything but a whole number is kept as 0, which the refresh
    // refuses and says so, rather than going to the default port unasked.
    const QString port = settings.value("DBPort").toString().trimmed();
    if (!port.isEmpty()) {
      bool whole = false;
      const uint value = port.toUInt(&whole);
      s.port = whole ? value : 0;
    }
    downloader = settings.value("Downloader").toByteArray();
  }
  s.downloader = downloader.isEmpty() ? NativePath(GetModuleDirA()) + kDownloaderName
                                      : downloader.toStdString();
  s.taskDir = CKetrinApp::Instance().DataDir();
  s.exportDir = CCnfgSettings::GetInstance().m_strQdrExportDirPath;
  return s;
}

refresh::RefreshSource CChildFrame::RefreshSourceOf() const
{
  refresh::RefreshSource source;
  source.path = m_doc->GetPathName();
  source.folder = refresh::FolderOf(source.path);
  source.openedRegionLength = m_doc->OpenedRecordLength();
  IQdrFile* reader = m_doc->m_pDataCache && m_doc->m_pDataCache->Adapter()
                         ? m_doc->m_pDataCache->Adapter()->GetQdrFile()
                         : nullptr;
  if (reader) {
    VYK90::st_QDR_HeadInfo_9022 head;
    std::memcpy(static_cast<void*>(&head), reader->GetHead(), sizeof head);
    source.openedRegionLength = head.RecordDataSeg.Len;
    source.recordLength = reader->GetRecordLength();
  }
  if (const CDataChlInfo* info = m_doc->m_pDataChlInfo.get()) {
    if (!info->m_tests.empty())
      source.test = info->m_tests.back();
    source.hasStepInfo = !info->m_programs.empty();
  }
  if (m_doc->m_pDataStatis && !m_doc->m_pDataStatis->Steps().empty())
    source.firstDataSn = m_doc->m_pDataStatis->Steps().front().startSeq;
  return source;
}

void CChildFrame::ShowDownloadFailure(refresh::DownloadResult result, const std::string& taskPath,
                                      const std::string& folder,
                                      const refresh::RefreshSettings& s)
{
  const bool english = CKetrinApp::Instance().Language() == 1;
  if (result == refresh::DownloadResult::NoTask) {
    ShowStatusText(refresh::NameOutsideFolderText(CKetrinApp::Instance().Language(), folder));
    return;
  }
  if (result == refresh::DownloadResult::TaskRefused) {
    ShowFrameMessage(english ? L"The data downloader cannot be told the folder or name of this "
                               L"file (the task file holds only code page 936 names): " +
                                   m_doc->GetPathName()
                             : L"任务文件无法写入此文件的文件夹或名称(只能写入代码页936的字符): " +
                                   m_doc->GetPathName(),
                     english ? L"Data Refresh" : L"数据刷新");
    return;
  }
  if (result == refresh::DownloadResult::SaveFailed) {
    // Newer data was found, but the downloader was not started: the cause is in the log.
    ShowFrameMessage((english ? L"The download task could not be written; nothing was downloaded: "
                              : L"无法写入下载任务文件, 未下载: ") +
                         platform::FsPathToWide(taskPath),
                     english ? L"Data Refresh" : L"数据刷新");
    return;
  }
  if (result != refresh::DownloadResult::DownloaderMissing &&
      result != refresh::DownloadResult::StartFailed)
    return;  // the other failures are in the log
  const std::wstring program = platform::FsPathToWide(s.downloader);
  const std::wstring text =
      result == refresh::DownloadResult::DownloaderMissing
          ? (english ? L"The data downloader was not found: " : L"未找到数据下载程序: ") + program
          : (english ? L"The data downloader could not be started: " : L"无法启动数据下载程序: ") +
                program;
  ShowFrameMessage(text, english ? L"Data Refresh" : L"数据刷新");
}

bool CChildFrame::AllowsRefresh() const
{
  VYK90::st_QDR_HeadInfo_9022 head;
  return m_doc && m_doc->IsOpened() && refresh::ReadQdrHead(m_doc->GetPathName(), head) &&
         refresh::HeadAllowsRefresh(head, m_doc->OpenedRecordLength());
}

bool CChildFrame::AllowsChannelSwitch() const
{
  VYK90::st_QDR_HeadInfo_9022 head;
  return m_doc && m_doc->IsOpened() && refresh::ReadQdrHead(m_doc->GetPathName(), head) &&
         refresh::HeadAllowsChannelSwitch(head);
}

void CChildFrame::OnDataRefresh()
{
  if (!m_doc || !m_doc->IsOpened())
    return;
  const refresh::RefreshSettings settings = LoadRefreshSettings();
  StartRefreshRun(settings, [&settings](const refresh::RefreshSource& source,
                                        std::shared_ptr<refresh::CRefreshLink> link) {
    return refresh::RefreshRun::StartRefresh(source, settings, std::move(link));
  });
}

bool CChildFrame::ChangeChlForReFresh(int step)
{
  if (!m_doc || !m_doc->IsOpened())
    return false;
  const refresh::RefreshSettings settings = LoadRefreshSettings();
  const std::string list = NativePath(GetModuleDirA()) + refresh::kChlListFile;
  return StartRefreshRun(settings, [&](const refresh::RefreshSource& source,
                                       std::shared_ptr<refresh::CRefreshLink> link) {
    return refresh::RefreshRun::StartSwitch(step, list, source, settings, std::move(link));
  });
}

bool CChildFrame::StartRefreshRun(
    const refresh::RefreshSettings& settings,
    const std::function<std::shared_ptr<refresh::RefreshRun>(
        const refresh::RefreshSource&, std::shared_ptr<refresh::CRefreshLink>)>& start)
{
  const int language = CKetrinApp::Instance().Language();
  if (m_refreshRun) {
    ShowStatusText(refresh::WaitingText(language, m_runServer));
    return false;
  }
  const refresh::RefreshSource source = RefreshSourceOf();
  m_runServer = source.test ? refresh::ServerOfTest(*source.test) : std::string();
  m_runSettings = settings;
  ShowStatusText(std::wstring());  // the outcome of the refresh before goes
  m_refreshRun = start(source, m_link);
  m_refreshPoll->start();
  return true;
}

void CChildFrame::PollRefreshRun()
{
  if (!m_refreshRun) {
    m_refreshPoll->stop();
    return;
  }
  if (!m_refreshRun->Ended()) {
    if (m_refreshEntry == 0 && (m_refreshProgress = platform::StatusProgress::Of(this))) {
      const std::wstring text =
          refresh::WaitingText(CKetrinApp::Instance().Language(), m_runServer);
      m_refreshEntry = m_refreshProgress->Begin(QString::fromStdWString(text),
                                                [this] { StopRefreshRun(); });
      ShowStatusText(text);
    }
    return;
  }
  const std::shared_ptr<refresh::RefreshRun> run = std::move(m_refreshRun);
  m_refreshRun.reset();
  m_refreshPoll->stop();
  EndRefreshEntry();
  ShowStatusText(std::wstring());
  if (run->IsSwitch()) {
    ShowSwitchOutcome(run->Switch());
  } else {
    m_lastRefresh = run->Refresh();
    ShowRefreshOutcome(m_lastRefresh);
  }
}

void CChildFrame::StopRefreshRun()
{
  m_refreshEntry = 0;  // the status bar ends its entry itself
  if (!m_refreshRun || !m_refreshRun->Stop())
    return;  // it hands its task over already: its outcome follows
  const bool wasSwitch = m_refreshRun->IsSwitch();
  m_refreshRun.reset();
  m_refreshPoll->stop();
  // The stopped run keeps the binding, which may wait for the server minutes yet, and lets it
  // go; the next refresh binds anew.
  m_link = std::make_shared<refresh::CRefreshLink>();
  if (!wasSwitch) {
    m_lastRefresh = refresh::RefreshOutcome();
    m_lastRefresh.result = refresh::RefreshResult::Stopped;
    m_lastRefresh.server = m_runServer;
  }
  ShowStatusText(refresh::StoppedText(CKetrinApp::Instance().Language(), m_runServer));
}

void CChildFrame::EndRefreshEntry()
{
  if (m_refreshProgress && m_refreshEntry != 0)
    m_refreshProgress->End(m_refreshEntry);
  m_refreshEntry = 0;
}

void CChildFrame::ShowRefreshOutcome(const refresh::RefreshOutcome& out)
{
  using refresh::RefreshResult;
  const int language = CKetrinApp::Instance().Language();
  if (ShowServerStatus(out.result == RefreshResult::BindFailed ||
                           out.result == RefreshResult::Unreachable,
                       out.result == RefreshResult::ServerRefused, out.server,
                       m_runSettings.port))
    return;
  if (out.result == RefreshResult::BadPort) {
    ShowStatusText(refresh::BadPortText(language));
  } else if (out.result == RefreshResult::LengthUnknown) {
    ShowStatusText(
        refresh::NotInDatabaseText(language, out.server, m_runSettings.schema, out.chl));
  } else if (out.result == RefreshResult::NoNewData) {
    const std::wstring text = refresh::NoNewDataText(language);
    ShowFrameMessage(text, text);
  } else if (out.result == RefreshResult::DownloadFailed) {
    ShowDownloadFailure(out.download, out.taskPath, out.folder, m_runSettings);
  }
}

void CChildFrame::ShowSwitchOutcome(const refresh::SwitchOutcome& out)
{
  using refresh::SwitchResult;
  if (ShowServerStatus(out.result == SwitchResult::Unreachable,
                       out.result == SwitchResult::ServerRefused, out.server,
                       m_runSettings.port))
    return;
  if (out.result == SwitchResult::BadPort)
    ShowStatusText(refresh::BadPortText(CKetrinApp::Instance().Language()));
  else if (out.result == SwitchResult::NoRecentTest)
    ShowStatusText(refresh::NoRecentTestText(CKetrinApp::Instance().Language(), out.server,
                                             m_runSettings.schema,
                                             out.target));
  else if (out.result == SwitchResult::DownloadFailed)
    ShowDownloadFailure(out.download, out.taskPath, out.folder, m_runSettings);
  else if (out.result == SwitchResult::CloseFrame || out.result == SwitchResult::Downloading)
    PostClose();
}
