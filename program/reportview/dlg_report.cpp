/*
 * Drives the report export dialog and the size warning it may show first. The controls' choices
 * become a target, the target and a matching writer become a task, and a worker thread runs that
 * task. The thread never touches a widget: progress, questions and the end of the export are
 * posted to the window thread as messages. While one of the dialog's own boxes is open, a question
 * or the end is remembered and taken up when the box closes. The task, the writer, the sink and
 * the prompt are shared with the thread through plain pointers, so the thread must be joined
 * before any of them goes away.
 */
#include "program/reportview/dlg_report.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qt_path.h"
#include "program/curveview/graph_set_dlg.h"
#include "program/data/data_chl_info.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/report_output.h"
#include "program/reportview/dlg_report_custom.h"
#include "program/reportview/report_writers.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/xml_profile.h"

namespace reportview {

namespace {

using reports::ExportText;
using reports::ExportTextOf;

constexpr const wchar_t* kExportSection = L"KetrinParameter\\Export";
// Used when the profile has no stored kind, or when there is no profile at all.
constexpr int kMissingKind = reports::kExportLayered;
constexpr int kReportWidth = 470;
constexpr int kReportHeight = 330;
constexpr int kReportRow = 22;
constexpr int kBoxInset = 12;     // left and right inset of a group box's controls
constexpr int kFieldColumn = 102;  // the fields right of the labels, at the least
constexpr int kLabelGap = 4;

// The texts of a control: Chinese, English.
struct TextPair {
  const wchar_t* chinese;
  const wchar_t* english;
};

QString TextOf(const TextPair& pair, int language)
{
  return QString::fromWCharArray(language == reports::kLanguageEnglish ? pair.english
                                                                       : pair.chinese);
}

// Kind radios by kind number, with their ids and texts.
struct KindRadio {
  unsigned id;
  TextPair text;
};
// The position of a row is its kind number: BuildControls and Radio use the same index here and in
// m_kinds, while other methods index m_kinds with the reports::kExport constants. The rows must
// therefore keep the order of those constants.
constexpr KindRadio kKindRadios[] = {
    {CDlgReport::kIdCustom, {L"自定义报表", L"Customize Report"}},
    {CDlgReport::kIdGeneral, {L"常规报表", L"General Report"}},
    {CDlgReport::kIdLayered, {L"分层", L"Layer Report"}},
    {CDlgReport::kIdVisual, {L"所见即所得报表", L"Visible Report"}},
    {CDlgReport::kIdFormation, {L"化成报表", L"Formation Report"}},
};

// True when the desktop took the request: its file manager answered on the session bus, or its
// opener started. A desktop without either leaves nothing shown, and the caller says so.
bool ShowWithFileManager(const std::wstring& path, bool select)
{
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(reports::ReportFsPath(path)));
  if (!select)
    return QDesktopServices::openUrl(url);
  // ShowItems takes a list of URIs and a startup id, which is left empty here. The call blocks the
  // window thread until the file manager replies or the call times out.
  QDBusMessage call = QDBusMessage::createMethodCall(
      "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{url.toString()} << QString();
  if (QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage)
    return true;
  // No file manager replied, so the folder that holds the file is opened instead, without a
  // selection.
  const std::filesystem::path native(reports::ReportFsPath(path));
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(QString::fromStdString(native.parent_path().string())));
}

bool PathExists(const std::wstring& path)
{
  // With the error_code overload a failing lookup, such as a folder without access rights, counts
  // as "does not exist" instead of throwing.
  std::error_code error;
  return std::filesystem::exists(reports::ReportFsPath(path), error);
}

}  // namespace

// The writer's progress, posted to the dialog only when the bar changes.
class CDlgReport::QueuedSink : public reports::IReportProgressSink {
public:
  explicit QueuedSink(platform::WindowRef owner) : m_owner(std::move(owner)) {}
  void OnProgress(int position, int range) override
  {
    // Runs on the export thread. Repeated reports of an unchanged position are dropped here, so
    // that a writer reporting often does not flood the window thread's queue.
    if (position == m_position && range == m_range)
      return;
    m_position = position;
    m_range = range;
    m_owner.PostMessage(kMsgExportProgress, static_cast<platform::WParam>(position), range);
  }

private:
  platform::WindowRef m_owner;
  // Starting at -1 makes a first report of position 0 differ from the stored value, so it is
  // posted too.
  int m_position = -1;
  int m_range = -1;
};

// The writer's questions and error boxes, asked on the window thread while the export thread
// waits for the answer. A question waits here until the window thread answers it (at
// kMsgExportPrompt) or the dialog stops the export (Cancel), which answers No to it and to every
// later one: a thread that the window thread joins never waits on the window thread. A dialog
// that is gone answers No.
class CDlgReport::QueuedPrompt : public NS_ZEQ::IExcelPrompt {
public:
  explicit QueuedPrompt(platform::WindowRef owner) : m_owner(std::move(owner)) {}
  bool AskYesNo(const std::wstring& text, const std::wstring& caption) override
  {
    return Ask({text, caption, true, false});
  }
  void ShowError(const std::wstring& text, const std::wstring& caption) override
  {
    // An error box blocks the export thread just as a question does; its answer is ignored.
    Ask({text, caption, false, false});
  }

  // Window thread: the waiting question, if any, is asked through ask; its answer goes back.
  void AnswerWaiting(const std::function<void(ExportPromptRequest&)>& ask)
  {
    // The lock is held only to fetch the question and not while ask runs. ask shows a modal box,
    // and the window thread may call Cancel from inside it; with m_mutex still held, that call
    // would lock up on its own thread.
    std::shared_ptr<Waiting> waiting;
    {
      std::lock_guard lock(m_mutex);
      if (m_cancelled || !m_waiting)
        return;
      waiting = m_waiting;
    }
    // ask works on a copy, so the shared request is only written under the lock, together with
    // answered.
    ExportPromptRequest request = waiting->request;
    ask(request);
    {
      std::lock_guard lock(m_mutex);
      waiting->request.answer = request.answer;
      waiting->answered = true;
    }
    m_answered.notify_all();
  }

  // No to the waiting question and to every later one.
  void Cancel()
  {
    {
      std::lock_guard lock(m_mutex);
      m_cancelled = true;
    }
    m_answered.notify_all();
  }

private:
  // Shared by both threads: after Cancel the export thread may drop its question while the window
  // thread still has the box open, and the late answer then lands in an object that is still
  // alive.
  struct Waiting {
    ExportPromptRequest request;
    bool answered = false;
  };

  // Export thread: publishes the question, posts kMsgExportPrompt and sleeps until it is answered
  // or cancelled. The question is published before the message is posted, so AnswerWaiting finds
  // it however soon the message is handled.
  bool Ask(ExportPromptRequest request)
  {
    auto waiting = std::make_shared<Waiting>();
    waiting->request = std::move(request);
    std::unique_lock lock(m_mutex);
    if (m_cancelled)
      return false;
    m_waiting = waiting;
    lock.unlock();
    const bool posted = m_owner.PostMessage(kMsgExportPrompt);
    lock.lock();
    // A failed post means that nobody will answer, so there is no wait and the result is No. The
    // predicate also covers an answer that arrived between the post and this wait: the wait then
    // ends at once.
    if (posted)
      m_answered.wait(lock, [&] { return waiting->answered || m_cancelled; });
    m_waiting.reset();
    // After a cancel without an answer, answered is still false and the result is No.
    return waiting->answered && waiting->request.answer;
  }

  platform::WindowRef m_owner;
  std::mutex m_mutex;
  std::condition_variable m_answered;
  std::shared_ptr<Waiting> m_waiting;  // the question the thread waits on
  bool m_cancelled = false;
};

std::wstring ExportHomeFolder(const std::wstring& given)
{
  return given.empty() ? QDir::homePath().toStdWString() : given;
}

// Body of the export thread. The second argument of DoReport depends on the kind: the address of
// the task's own custom setting for a custom report, otherwise the grid view, which MakeTask sets
// only for the visual kind. The end message is posted last, so a join made on receiving it hardly
// waits.
int ReportExportThreadProc(ReportExportTask* task)
{
  void* second = task->nKind == reports::kExportCustom ? static_cast<void*>(&task->customSetting)
                                                        : task->pGridView;
  const bool ok = task->pReport->DoReport(task->pDataAccess, second, task->pGraphView);
  task->pOwner.PostMessage(kMsgExportEnded, ok ? 1 : 0, 0);
  return 0;
}

// --- the size warning ---

CDlgReportTips::CDlgReportTips(int language, QWidget* parent)
    : platform::Dialog(parent), m_language(language)
{
  resize(360, 130);
  m_text = new QLabel(QString::fromWCharArray(L"文件过大, 建议过滤数据后再尝试导出报表!!!"), this);
  m_text->setGeometry(20, 20, 320, 40);
  m_text->setWordWrap(true);
  m_continue = new QPushButton(QString::fromWCharArray(L"继续导出"), this);
  m_filter = new QPushButton(QString::fromWCharArray(L"过滤数据"), this);
  m_cancel = new QPushButton(QString::fromWCharArray(L"取消"), this);
  const std::pair<QPushButton*, unsigned> buttons[] = {
      {m_continue, kIdContinue}, {m_filter, kIdFilter}, {m_cancel, platform::kIdCancel}};
  // Three buttons 100 wide at x = 20, 130 and 240; the last ends at 340, which leaves the same
  // margin of 20 in the width of 360.
  int x = 20;
  for (auto [button, id] : buttons) {
    button->setGeometry(x, 80, 100, 28);
    platform::BindCommand(button, this, id);
    x += 110;
  }
  m_filter->setDefault(true);
  SetWindowText(L"提示");
}

// The constructor sets the Chinese texts; this replaces them when the language is English.
void CDlgReportTips::OnInitDialog()
{
  if (m_language != reports::kLanguageEnglish)
    return;
  SetWindowText(L"Tips");
  m_text->setText("Warning: This file is beyond the size!");
  m_continue->setText("Export");
  m_filter->setText("Go Filter");
  m_cancel->setText("Cancel");
}

bool CDlgReportTips::OnCommand(unsigned id)
{
  if (id == kIdContinue) {
    OnContinueExport();
    return true;
  }
  if (id == kIdFilter) {
    OnFilterData();
    return true;
  }
  return platform::Dialog::OnCommand(id);
}

// Both this and OnFilterData end the dialog with kIdOk, so callers must tell them apart by
// m_nResult: 1 continues the export, 2 goes to the data filter.
void CDlgReportTips::OnContinueExport()
{
  m_nResult = 1;
  EndDialog(platform::kIdOk);
}

void CDlgReportTips::OnFilterData()
{
  m_nResult = 2;
  EndDialog(platform::kIdOk);
}

QPushButton* CDlgReportTips::Button(unsigned id) const
{
  // Any id other than continue or filter yields the cancel button.
  if (id == kIdContinue)
    return m_continue;
  return id == kIdFilter ? m_filter : m_cancel;
}

// --- the export dialog ---

CDlgReport::CDlgReport(ReportDialogContext context, QWidget* parent)
    : platform::Dialog(parent),
      m_ctx(std::move(context)),
      m_sink(std::make_unique<QueuedSink>(Ref())),
      m_prompt(std::make_unique<QueuedPrompt>(Ref()))
{
  BuildControls();
  HandleMessages();
}

CDlgReport::~CDlgReport()
{
  // Only reached with a running export when the owner destroys the dialog without closing it.
  StopExportAndWait();
}

// Ends a running export from the window thread, and does nothing without one. The order matters:
// the stop flag first, then Cancel, then the join. The export thread may be asleep in a question
// that only this thread could answer, so a join before Cancel would wait forever. Cancel is
// permanent for m_prompt, which suits the callers here, as both are ending the dialog.
void CDlgReport::StopExportAndWait()
{
  if (!m_pThread)
    return;
  if (m_pTask && m_pTask->pReport)
    m_pTask->pReport->m_bStop = true;
  m_prompt->Cancel();
  if (m_pThread->joinable())  // joined already while the end box shows
    m_pThread->join();
  // With m_pThread empty, OnExportEnded ignores an end message that is still in the queue.
  m_pThread.reset();
  // The writer is destroyed only after the join, since the thread runs inside it until then.
  m_pTask->pReport.reset();
  // Forgets what was put off, so that an own box closing later does not act on an export that is
  // gone.
  m_endedUnseen.reset();
  m_promptUnseen = false;
}

// The thread is stopped before the pointers are cleared, because it reads the data through its
// task. Code that resumes afterwards, such as OnExport behind the size warning or the curve-group
// callback, checks m_ctx.access for null to notice that the test has closed.
void CDlgReport::OnTestClosing()
{
  StopExportAndWait();
  m_ctx.access = nullptr;
  m_ctx.gridView = nullptr;
  m_ctx.curvePane = nullptr;
  m_ctx.channelInfo = nullptr;
  m_ctx.dataLength = nullptr;
  m_ctx.writerServices = {};
  HideCustomPanel();
  m_export->setEnabled(false);
  EndDialog(platform::kIdCancel);
}

void CDlgReport::BuildControls()
{
  const int lang = m_ctx.language;
  auto* kinds = new QGroupBox(TextOf({L"导出类型", L"Export kind"}, lang), this);
  for (int kind = 0; kind < 5; ++kind) {
    const KindRadio& radio = kKindRadios[kind];
    m_kinds[kind] = new QRadioButton(TextOf(radio.text, lang), kinds);
    platform::BindCommand(m_kinds[kind], this, radio.id);
  }
  // Template order: visual, layered, formation in the first row; general, custom below.
  const int order[] = {reports::kExportVisual, reports::kExportLayered, reports::kExportFormation,
                       reports::kExportGeneral, reports::kExportCustom};
  // Three radios to a row, 148 apart. The fifth, custom, has i = 4 and so lands in column 1, row
  // 1: x = 14 + 148 = 162, y = 22 + 28 = 50.
  for (int i = 0; i < 5; ++i)
    m_kinds[order[i]]->setGeometry(14 + (i % 3) * 148, 22 + (i / 3) * 28, 144, kReportRow);

  m_title = new QLineEdit(this);  // the report title: hidden, stays empty
  m_title->hide();
  // Must come before the geometry below, because it computes m_width from the text widths.
  BuildFileBox();
  kinds->setGeometry(10, 8, m_width - 20, 84);
  resize(m_width, kReportHeight);
  BuildProgressAndButtons();
  SetWindowText(lang == reports::kLanguageEnglish ? L"Report" : L"报表");
}

void CDlgReport::BuildFileBox()
{
  const int lang = m_ctx.language;
  auto* file = new QGroupBox(TextOf({L"导出文件", L"Export file"}, lang), this);
  // The labels' column is as wide as their longest text, the dialog as wide as the detail
  // check's text: no text of either language is cut or runs under its neighbour.
  QLabel* labels[3] = {};
  const TextPair labelTexts[3] = {{L"路径", L"Path"}, {L"文件名", L"File name"},
                                  {L"导出格式", L"Export format"}};
  int column = kFieldColumn;
  for (int i = 0; i < 3; ++i) {
    labels[i] = new QLabel(TextOf(labelTexts[i], lang), file);
    // A label hint of 80 needs 12 + 80 + 4 = 96, so the column stays at 102; a hint of 100 moves
    // it to 116.
    column = std::max(column, kBoxInset + labels[i]->sizeHint().width() + kLabelGap);
  }
  m_detail = new QCheckBox(
      TextOf({L"导出详细数据, 警告: 当测试数据文件较大, 导出详细数据需要较长时间",
              L"Export Detail Data. WARN: It May Need Much More Time!"},
             lang),
      file);
  // With a short text the check is 470 - 44 = 426 wide, the box 450 and the dialog 470, which is
  // kReportWidth. A text that needs 500 gives a box of 524 and a dialog of 544.
  const int detailWidth = std::max(kReportWidth - 44, m_detail->sizeHint().width());
  const int boxWidth = std::max(kReportWidth - 20, 2 * kBoxInset + detailWidth);
  m_width = boxWidth + 20;
  file->setGeometry(10, 98, boxWidth, 142);
  for (int i = 0; i < 3; ++i)
    labels[i]->setGeometry(kBoxInset, 22 + 28 * i, column - kBoxInset - 2, kReportRow);

  auto* browse = new QPushButton("...", file);
  browse->setGeometry(boxWidth - 48, 22, 36, kReportRow);
  platform::BindCommand(browse, this, kIdBrowse);
  m_folder = new QLineEdit(file);
  // The field fills the space between the label column and the browse button with a gap of 6. In a
  // box of 450 the button is at 402, so the field is 402 - 6 - 102 = 294 wide.
  m_folder->setGeometry(column, 22, browse->x() - 6 - column, kReportRow);
  m_folder->setReadOnly(true);
  auto* open = new QPushButton(TextOf({L"打开文件位置", L"Open Path"}, lang), file);
  open->setGeometry(boxWidth - 128, 50, 116, kReportRow);
  platform::BindCommand(open, this, kIdOpenLocation);
  m_name = new QLineEdit(file);
  m_name->setGeometry(column, 50, open->x() - 6 - column, kReportRow);
  // Qt makes radio buttons with the same parent exclusive. As children of this box the formats
  // form a group of their own, apart from the kind radios in the other box.
  m_text = new QRadioButton("TXT", file);
  m_excel = new QRadioButton("EXCEL", file);
  m_pdf = new QRadioButton("PDF", file);
  int x = column;
  for (auto [radio, id] : {std::pair{m_text, kIdText}, std::pair{m_excel, kIdExcel},
                           std::pair{m_pdf, kIdPdf}}) {
    radio->setGeometry(x, 78, 80, kReportRow);
    platform::BindCommand(radio, this, id);
    x += 90;
  }
  m_detail->setGeometry(kBoxInset, 106, detailWidth, kReportRow);
}

void CDlgReport::BuildProgressAndButtons()
{
  const int lang = m_ctx.language;
  m_progress = new QProgressBar(this);
  m_progress->setGeometry(10, 248, m_width - 20, 16);
  m_progress->setTextVisible(false);
  m_progress->setRange(0, reports::CReportProgress::kMaxRange);
  m_progress->setValue(0);
  m_export = new QPushButton(TextOf({L"导出", L"Export"}, lang), this);
  m_export->setGeometry(m_width - 200, kReportHeight - 36, 90, 28);
  m_export->setDefault(true);
  platform::BindCommand(m_export, this, platform::kIdOk);
  // One button serves as both Cancel and Exit: StartThread and OnExportEnded change its text,
  // while OnExit decides by m_pThread what a click does.
  m_exit = new QPushButton(QString::fromStdWString(ExportTextOf(ExportText::kCancel, lang)), this);
  m_exit->setGeometry(m_width - 100, kReportHeight - 36, 90, 28);
  platform::BindCommand(m_exit, this, kIdExit);
}

void CDlgReport::HandleMessages()
{
  OnMessage(kMsgCloseRequest, [this](platform::WParam, platform::LParam) {
    OnExit();
    return platform::LResult{0};
  });
  OnMessage(kMsgExportProgress, [this](platform::WParam position, platform::LParam range) {
    // The range goes first, because QProgressBar ignores a value outside its current range.
    m_progress->setRange(0, static_cast<int>(range));
    m_progress->setValue(static_cast<int>(position));
    return platform::LResult{0};
  });
  OnMessage(kMsgExportPrompt, [this](platform::WParam, platform::LParam) {
    // Another box is already up, so the question is only noted; RunOwnBox asks it when the
    // outermost box closes. The export thread stays asleep in the meantime.
    if (m_ownBoxes > 0)
      m_promptUnseen = true;
    else
      AnswerPrompt();
    return platform::LResult{0};
  });
  OnMessage(kMsgExportEnded, [this](platform::WParam ok, platform::LParam) {
    // Keeps the result as well as the fact that the export ended, for RunOwnBox to pass on.
    if (m_ownBoxes > 0)
      m_endedUnseen = ok != 0;
    else
      OnExportEnded(ok != 0);
    return platform::LResult{0};
  });
}

void CDlgReport::OnInitDialog()
{
  // Without a profile or data there is no panel, and OnExport then refuses the custom kind.
  if (m_ctx.profile != nullptr && m_ctx.access != nullptr)
    CreateCustomPanel();
  if (m_ctx.param != nullptr)
    m_folder->setText(QString::fromStdWString(reports::ShownExportFolder(
        m_ctx.param->GetExportPath(), ExportHomeFolder(m_ctx.homeFolder))));
  if (m_ctx.channelInfo != nullptr) {
    const auto& device = m_ctx.channelInfo->Device();
    m_name->setText(QString::fromStdWString(reports::DefaultExportName(
        device.DevID, device.UnitID, device.ChlID, m_ctx.channelInfo->Test().test_id)));
  }
  // Runs last, because a stored custom kind shows the panel created above.
  ApplyStoredKindAndFormat();
}

// The custom panel over the grid's shown columns (every column of the access without the grid's
// states), hidden; its "add curve" runs the curve-group settings dialog.
void CDlgReport::CreateCustomPanel()
{
  reports::ReportSettingSource source;
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer) {
    std::vector<uint8_t>& states = layer == kCycleLayer  ? source.cycleStates
                                   : layer == kStepLayer ? source.stepStates
                                                         : source.recordStates;
    const size_t columns = m_ctx.access->GetLayerTitles(layer).size();
    if (m_ctx.shownColumns) {
      states = m_ctx.shownColumns(layer);
      // Fits the flags to the layer's column count: three flags for five columns become five with
      // the last two off, and surplus flags are cut.
      states.resize(columns, 0);
    } else {
      states.assign(columns, 1);
    }
  }
  if (m_ctx.param != nullptr)
    source.curveGroups = m_ctx.param->GetCurveGroups();
  // The panel has both a Qt parent and this owner. The member is destroyed before the QWidget base
  // deletes its children, and the panel then leaves its parent's child list, so it is deleted
  // once.
  m_dlgCustom = std::make_unique<CDlgReportCustom>(
      *m_ctx.profile, source, ListTextsOf(*m_ctx.access, source.curveGroups), m_ctx.language, this);
  m_dlgCustom->setWindowFlags(Qt::Tool);
  // An empty optional tells the panel that there is no new list: either the test has closed or the
  // settings dialog was left without an edit.
  m_dlgCustom->m_editGroups = [this](const std::wstring& groups) -> std::optional<std::wstring> {
    if (m_ctx.access == nullptr)
      return std::nullopt;
    CurveGroupDialogArgs args;
    args.groups = groups;
    args.table = m_ctx.access->Table();
    args.profile = m_ctx.profile;
    CurveGroupDialogResult result;
    bool edited = false;
    // Counted as an own box, so a question or the end of a running export waits until this dialog
    // closes.
    RunOwnBox([&] { edited = RunCurveGroupDialog(m_dlgCustom.get(), args, result); });
    if (!edited)
      return std::nullopt;
    return result.groups;
  };
  m_dlgCustom->ShowModeless();
  // OnCustomReport toggles the panel, so it has to start hidden for a stored custom kind to bring
  // it up.
  m_dlgCustom->hide();
}

// The stored kind checked with its handler run; a stored PDF or text format checked with the
// detail and record-layer checks disabled.
void CDlgReport::ApplyStoredKindAndFormat()
{
  int kind = kMissingKind;
  int format = reports::kFormatWorkbook;
  if (m_ctx.profile != nullptr) {
    kind = reports::StoredExportKind(
        m_ctx.profile->GetInt(kExportSection, L"ExportKind", kMissingKind));
    format = m_ctx.profile->GetInt(kExportSection, L"ExportFmt", reports::kFormatWorkbook);
  }
  m_kinds[kind]->setChecked(true);
  if (kind == reports::kExportCustom)
    OnCustomReport();
  else if (kind == reports::kExportGeneral || kind == reports::kExportVisual)
    OnVisualOrGeneralReport();
  else
    OnLayerOrFormationReport();
  // The kind handler above has already checked EXCEL through SetFormatRadios, so the stored format
  // must be applied after it. A workbook or an unknown number simply keeps EXCEL.
  if (format != reports::kFormatPdf && format != reports::kFormatText)
    return;
  (format == reports::kFormatPdf ? m_pdf : m_text)->setChecked(true);
  m_detail->setEnabled(false);
  if (m_dlgCustom)
    m_dlgCustom->SheetSwitch(kRecordPage)->setEnabled(false);
}

// Ids not listed here, such as the export button's kIdOk, go on to the base dialog.
bool CDlgReport::OnCommand(unsigned id)
{
  switch (id) {
    case kIdCustom: OnCustomReport(); return true;
    case kIdVisual:
    case kIdGeneral: OnVisualOrGeneralReport(); return true;
    case kIdLayered:
    case kIdFormation: OnLayerOrFormationReport(); return true;
    case kIdExcel: OnFormatExcel(); return true;
    case kIdPdf: OnFormatPdf(); return true;
    case kIdBrowse: OnBrowsePath(); return true;
    case kIdOpenLocation: OnOpenFileLocation(); return true;
    case kIdExit: OnExit(); return true;
    default: return platform::Dialog::OnCommand(id);
  }
}

// An id that matches no kind, text or PDF yields the EXCEL radio.
QRadioButton* CDlgReport::Radio(unsigned id) const
{
  for (int kind = 0; kind < 5; ++kind)
    if (kKindRadios[kind].id == id)
      return m_kinds[kind];
  if (id == kIdText)
    return m_text;
  return id == kIdPdf ? m_pdf : m_excel;
}

void CDlgReport::SetFormatRadios(const reports::ExportKindState& state)
{
  m_pdf->setEnabled(state.pdfEnabled);
  m_excel->setEnabled(state.excelEnabled);
  m_text->setEnabled(state.textEnabled);
  // Each change of kind returns the format to EXCEL. The detail check is updated afterwards
  // because its state depends on whether PDF is checked.
  m_excel->setChecked(true);
  UpdateDetailCheck();
}

void CDlgReport::PlaceCustomPanel()
{
  // The panel stands right of the dialog. Where the screen that holds the dialog leaves no room
  // for it there, the dialog moves left first (as far as the screen allows); the panel stays on
  // the screen either way. Moving the dialog comes back here through its move event.
  static bool placing = false;
  // The callers make sure that m_dlgCustom exists.
  if (placing)
    return;
  placing = true;
  const QScreen* screen = platform::ScreenHolding(this);
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // QRect::right() is the last pixel inside, hence the +1 and -1. On an area 0 to 1919, a dialog
    // at 1000 and 600 wide has its right at 1599; a panel of 500 overflows by 1599 + 1 + 500 -
    // 1919 - 1 = 180. The dialog moves to 820 and the panel fills 1420 to 1919.
    const int overflow = frame.right() + 1 + m_dlgCustom->frameGeometry().width() - area.right() - 1;
    // Limits the move so that the dialog's left edge stays on the screen. If the panel fits, the
    // overflow is zero or negative and nothing moves.
    const int shift = std::min(overflow, frame.left() - area.left());
    if (shift > 0)
      move(frame.left() - shift, frame.top());
  }
  // Read again, since the dialog may just have moved.
  const QRect frame = frameGeometry();
  m_dlgCustom->move(frame.right() + 1, frame.top());
  platform::KeepWithinScreen(*m_dlgCustom, screen);
  m_dlgCustom->show();
  placing = false;
}

void CDlgReport::HideCustomPanel()
{
  if (m_dlgCustom)
    m_dlgCustom->hide();
}

// Choosing custom again while the panel is visible hides it, so the radio also works as a switch
// for the panel.
void CDlgReport::OnCustomReport()
{
  if (m_dlgCustom) {
    if (m_dlgCustom->isVisible())
      m_dlgCustom->hide();
    else
      PlaceCustomPanel();
  }
  SetFormatRadios(reports::KindState(reports::kExportCustom, false));
  // SetFormatRadios has just checked EXCEL, so the record switch comes out enabled;
  // ApplyStoredKindAndFormat disables it afterwards for a stored PDF or text format.
  if (m_dlgCustom)
    m_dlgCustom->SheetSwitch(kRecordPage)->setEnabled(!m_pdf->isChecked());
}

void CDlgReport::OnVisualOrGeneralReport()
{
  HideCustomPanel();
  SetFormatRadios(reports::KindState(reports::kExportGeneral, false));
}

void CDlgReport::OnLayerOrFormationReport()
{
  HideCustomPanel();
  // Formation shares the layered format radios but not its detail check: UpdateDetailCheck looks
  // at the layered radio itself.
  SetFormatRadios(reports::KindState(reports::kExportLayered, false));
}

// Only the layered kind keeps a tick in the detail check; every other kind uses the general state
// and loses it. For layered with PDF the tick survives, and ReadTarget ignores it while the check
// is disabled.
void CDlgReport::UpdateDetailCheck()
{
  const bool layered = m_kinds[reports::kExportLayered]->isChecked();
  const bool enabled = reports::KindState(layered ? reports::kExportLayered : reports::kExportGeneral,
                                          m_pdf->isChecked())
                           .detailEnabled;
  m_detail->setEnabled(enabled);
  if (!layered)
    m_detail->setChecked(false);
}

void CDlgReport::OnFormatPdf()
{
  if (m_kinds[reports::kExportLayered]->isChecked()) {
    UpdateDetailCheck();
  } else if (m_kinds[reports::kExportCustom]->isChecked() && m_dlgCustom) {
    // Unlike the detail check, the record switch loses its tick here. OnFormatExcel enables it
    // again but does not restore the tick.
    m_dlgCustom->SheetSwitch(kRecordPage)->setChecked(false);
    m_dlgCustom->SheetSwitch(kRecordPage)->setEnabled(false);
  }
}

void CDlgReport::OnFormatExcel()
{
  if (m_kinds[reports::kExportLayered]->isChecked())
    UpdateDetailCheck();
  else if (m_kinds[reports::kExportCustom]->isChecked() && m_dlgCustom)
    m_dlgCustom->SheetSwitch(kRecordPage)->setEnabled(true);
}

// Keeps the visible panel beside the dialog while the dialog is moved.
void CDlgReport::moveEvent(QMoveEvent* e)
{
  platform::Dialog::moveEvent(e);
  if (m_dlgCustom && m_dlgCustom->isVisible())
    PlaceCustomPanel();
}

void CDlgReport::OnBrowsePath()
{
  const bool english = m_ctx.language == reports::kLanguageEnglish;
  std::optional<std::wstring> folder;
  RunOwnBox([&] {
    folder = platform::BrowseForFolder(this, english ? L"Opening" : L"正在打开",
                                       platform::WideOfQt(m_folder->text()));
  });
  // A cancelled choice leaves the folder as it was. The new one goes to the parameters only during
  // an export, through AcceptTarget.
  if (folder)
    m_folder->setText(QString::fromStdWString(*folder));
}

// General is the fallback, so it is also the answer if no kind is checked.
int CDlgReport::CheckedKind() const
{
  for (int kind : {reports::kExportCustom, reports::kExportVisual, reports::kExportFormation,
                   reports::kExportLayered})
    if (m_kinds[kind]->isChecked())
      return kind;
  return reports::kExportGeneral;
}

int CDlgReport::CheckedFormat() const
{
  if (m_excel->isChecked())
    return reports::kFormatWorkbook;
  if (m_pdf->isChecked())
    return reports::kFormatPdf;
  return m_text->isChecked() ? reports::kFormatText : reports::kFormatWorkbook;
}

// If the report file exists, it is shown selected in its folder; if only the folder exists, that
// is opened; if neither does, a message says so. The path is built from the current name and
// format, so changing the format can change which case applies.
void CDlgReport::OnOpenFileLocation()
{
  const std::wstring folder = platform::WideOfQt(m_folder->text());
  const std::wstring path = reports::JoinExportPath(
      folder, platform::WideOfQt(m_name->text()) + reports::FormatExtension(CheckedFormat()));
  // A function set in m_showInFileManager takes the place of the desktop call.
  auto show = m_showInFileManager ? m_showInFileManager : ShowWithFileManager;
  const bool file = PathExists(path);
  if (!file && (folder.empty() || !PathExists(folder))) {
    Message(ExportTextOf(ExportText::kNoPath, m_ctx.language), L"");
    return;
  }
  const std::wstring shown = file ? path : folder;
  if (!show(shown, file)) {
    const QString text = TextOf({L"无法打开文件位置：\n", L"Cannot open the file location:\n"},
                                m_ctx.language);
    Message(text.toStdWString() + shown, L"");
  }
}

// Every box of this dialog that can overlap an export runs through here. m_ownBoxes counts the
// nesting; only when the outermost box closes are a postponed question and then a postponed end
// taken up.
void CDlgReport::RunOwnBox(const std::function<void()>& show)
{
  ++m_ownBoxes;
  show();
  if (--m_ownBoxes > 0)
    return;
  if (m_promptUnseen) {
    m_promptUnseen = false;
    AnswerPrompt();
  }
  if (!m_endedUnseen)
    return;
  // The result is copied and cleared first, because OnExportEnded shows a box through RunOwnBox,
  // which would otherwise find it again and report the end twice.
  const bool ok = *m_endedUnseen;
  m_endedUnseen.reset();
  OnExportEnded(ok);
}

void CDlgReport::AnswerPrompt()
{
  m_prompt->AnswerWaiting([this](ExportPromptRequest& request) {
    // Once a stop was asked for, further questions get No without a box; error messages are still
    // shown.
    const bool stopping = m_pTask && m_pTask->pReport && m_pTask->pReport->Stopped();
    if (request.question && stopping)
      request.answer = false;
    else
      OnPrompt(request);
  });
}

void CDlgReport::Message(const std::wstring& text, const std::wstring& caption)
{
  RunOwnBox([&] { platform::MessageBox(this, text, caption, platform::kMbOk); });
}

void CDlgReport::OnPrompt(ExportPromptRequest& request)
{
  const unsigned type = request.question ? platform::kMbYesNo | platform::kMbIconQuestion
                                         : platform::kMbOk | platform::kMbIconError;
  RunOwnBox([&] {
    // An error box has no Yes button, so its answer comes out false.
    request.answer =
        platform::MessageBox(this, request.text, request.caption, type) == platform::kIdYes;
  });
}

// Takes the choices once, so that the checks, the writer and the task all work from the same
// values.
CDlgReport::ExportTarget CDlgReport::ReadTarget() const
{
  ExportTarget target;
  target.kind = CheckedKind();
  // A detail check that the format greys (PDF) keeps its tick for EXCEL but does not act.
  target.detail =
      target.kind == reports::kExportLayered && m_detail->isEnabled() && m_detail->isChecked();
  target.folder = platform::WideOfQt(m_folder->text());
  target.name = platform::WideOfQt(m_name->text());
  target.title = m_title->text().toStdWString();
  target.format = CheckedFormat();
  return target;
}

bool CDlgReport::AcceptTarget(const ExportTarget& target)
{
  const std::wstring extension = reports::FormatExtension(target.format);
  const reports::ExportRefusal refusal =
      reports::CheckExportTarget(target.folder, target.name, extension, [&] {
        if (m_ctx.param != nullptr)
          m_ctx.param->SetExportPath(target.folder);
      });
  if (refusal != reports::ExportRefusal::kNone) {
    const reports::ExportMessage message = reports::RefusalMessage(
        refusal, m_ctx.language, reports::JoinExportPath(target.folder, target.name + extension));
    Message(message.text, message.caption);
    return false;
  }
  if (m_ctx.param != nullptr) {
    m_ctx.param->SetExportFmt(target.format);
    m_ctx.param->SetExportKind(target.kind);
  }
  return true;
}

std::unique_ptr<ReportExportTask> CDlgReport::MakeTask(std::unique_ptr<reports::CReportBase> writer,
                                                       const ExportTarget& target)
{
  // The writer gets plain pointers to the prompt and the sink, which belong to this dialog. The
  // destructor joins the thread in its body, before those members are destroyed.
  writer->SetOwnerWnd(m_prompt.get());
  writer->m_nFormat = target.format;
  writer->m_nLanguage = m_ctx.language;
  writer->SetPaths(target.title, target.folder,
                   target.name + reports::FormatExtension(target.format));
  writer->m_Progress.m_pCtrl = m_sink.get();
  writer->m_pProgressWnd = m_sink.get();
  auto task = std::make_unique<ReportExportTask>();
  task->pDataAccess = m_ctx.access;
  task->pGridView = target.kind == reports::kExportVisual ? m_ctx.gridView : nullptr;
  task->pGraphView = m_ctx.curvePane;
  task->pReport = std::move(writer);
  // Needs the panel, which OnExport has checked for this kind. The thread reads the task's setting
  // object, not the panel's widgets.
  if (target.kind == reports::kExportCustom)
    task->customSetting = m_dlgCustom->Setting();
  task->pOwner = Ref();
  task->nKind = target.kind;
  return task;
}

void CDlgReport::OnExport()
{
  // Reachable during an export, because OnExit enables the button again when the user declines to
  // stop.
  if (m_pThread) {
    Message(ExportTextOf(ExportText::kStillExporting, m_ctx.language), L"");
    return;
  }
  const ExportTarget target = ReadTarget();
  if (!AcceptTarget(target))
    return;
  ReportWriter made =
      MakeReportWriter(target.kind, target.detail, m_ctx.profile, m_ctx.writerServices);
  if (!made.writer || m_ctx.access == nullptr ||
      (target.kind == reports::kExportCustom && !m_dlgCustom)) {
    Message(ExportTextOf(ExportText::kNotYet, m_ctx.language), L"");
    return;
  }
  if (target.kind == reports::kExportCustom)
    m_dlgCustom->SaveSettings();
  // Built before the size warning, because PassSizeWarning reads the custom setting from m_pTask.
  m_pTask = MakeTask(std::move(made.writer), target);
  m_pTask->pPictures = std::move(made.pictures);
  // The test may have closed while the size warning showed: then nothing starts.
  if (!PassSizeWarning(target.kind) || m_ctx.access == nullptr) {
    m_pTask->pReport.reset();
    return;
  }
  // Runs on the window thread, before the export thread exists to use the data.
  if (made.prepare)
    made.prepare(*m_ctx.access);
  StartThread();
}

// True lets the export go on. Without a length callback the length counts as 0.
bool CDlgReport::PassSizeWarning(int kind)
{
  const bool recordSheet = kind == reports::kExportCustom && m_pTask->customSetting.m_bReportRecord;
  const uint64_t length = m_ctx.dataLength ? m_ctx.dataLength() : 0;
  if (!reports::NeedsSizeWarning(kind, length, recordSheet))
    return true;
  CDlgReportTips tips(m_ctx.language);
  tips.DoModal();
  if (tips.m_nResult == 2) {
    if (m_ctx.runDataFilter)
      m_ctx.runDataFilter();
    // Posted rather than called, so the dialog closes through OnExit after OnExport has returned.
    // The false result below keeps the export from starting.
    PostMessage(kMsgCloseRequest);
  }
  return tips.m_nResult == 1;
}

void CDlgReport::StartThread()
{
  m_export->setEnabled(false);
  m_exit->setText(QString::fromStdWString(ExportTextOf(ExportText::kCancel, m_ctx.language)));
  try {
    // The thread gets a plain pointer, so m_pTask must neither be replaced nor freed before the
    // join; the m_pThread check in OnExport ensures that for a second export.
    m_pThread = std::make_unique<std::thread>(ReportExportThreadProc, m_pTask.get());
  } catch (const std::system_error&) {
    // No thread: nothing was exported; the dialog is ready for another try.
    m_pTask->pReport.reset();
    Message(ExportTextOf(ExportText::kFailed, m_ctx.language), L"");
    m_export->setEnabled(true);
  }
}

void CDlgReport::OnExportEnded(bool ok)
{
  // The export was already stopped and joined by StopExportAndWait while this message was on its
  // way.
  if (!m_pThread)
    return;
  m_pThread->join();
  // m_pThread stays set but is no longer joinable while this box shows, so if the test closes
  // meanwhile, StopExportAndWait skips the second join.
  Message(ExportTextOf(ok ? ExportText::kComplete : ExportText::kFailed, m_ctx.language), L"");
  m_pTask->pReport.reset();
  m_pThread.reset();
  m_export->setEnabled(true);
  m_exit->setText(QString::fromStdWString(ExportTextOf(ExportText::kExit, m_ctx.language)));
}

// Closes the dialog when nothing is running. Otherwise it asks whether to stop, and the dialog
// stays open even after OK: the writer sees the flag, the thread ends and OnExportEnded follows as
// usual.
void CDlgReport::OnExit()
{
  if (!m_pThread) {
    m_export->setEnabled(true);
    EndDialog(platform::kIdCancel);
    return;
  }
  // The stop is asked for as the question closes, before a question of the thread or the end of
  // the export that came meanwhile is taken up: that end comes after the question, and then the
  // answer no longer matters.
  bool declined = true;
  RunOwnBox([&] {
    declined = platform::MessageBox(this, ExportTextOf(ExportText::kAskStop, m_ctx.language), L"",
                                    platform::kMbOkCancel) != platform::kIdOk;
    // Checked again after the box, since the test may have closed while it was open and taken the
    // thread and the writer with it.
    if (!declined && m_pThread && m_pTask && m_pTask->pReport)
      m_pTask->pReport->m_bStop = true;
  });
  // The end may have been handled as the box closed; m_pThread is then empty and OnExportEnded has
  // already set the buttons.
  if (declined && m_pThread)
    m_export->setEnabled(true);
}

}  // namespace reportview
