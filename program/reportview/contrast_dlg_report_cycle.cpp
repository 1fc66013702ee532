/*
 * Lets the user choose the content, place and format of a cycle report over a comparison, then has
 * a report writer produce it on the window thread. The list of curve groups is backed by two
 * vectors whose joint order must match the rows, because the check marks are turned back into
 * groups by row position. An export first checks the input, then stores the choices, and lends a
 * local writer to the dialog through m_running for the length of the run. Progress calls from that
 * writer serve window events, so commands can arrive in the middle of an export, and m_running
 * tells the handlers which state they are in.
 */
#include "program/reportview/contrast_dlg_report_cycle.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/qt/file_dialog.h"
#include "platform/qt/qt_path.h"
#include "program/comparison/contrast_groups.h"
#include "program/curves/curve_group_rules.h"
#include "program/curveview/graph_tab_ctrl.h"
#include "program/curveview/graph_set_dlg.h"
#include "program/reportview/text_fit.h"
#include "program/reports/export_rules.h"
#include "program/reports/layer_report.h"
#include "program/reportview/dlg_report.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/controls/list_check.h"
#include "toolkit/xml_profile.h"

namespace reportview {

namespace {

using NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox;

constexpr const wchar_t* kAppCaption = L"Ketrin";
constexpr const wchar_t* kGroupsKey = L"strContrastGroupsName";
constexpr int kCycleWidth = 520;
constexpr int kCycleHeight = 400;
constexpr int kCycleRow = 22;

// Loading and saving both build the section path here, so the stored groups are read back from
// where they were written.
std::wstring CurveSection()
{
  return std::wstring(reports::kCustomReportSection) + L"\\CustomCurve";
}

QString Pick(int language, const wchar_t* chinese, const wchar_t* english)
{
  return QString::fromWCharArray(language == reports::kLanguageEnglish ? english : chinese);
}

}  // namespace

// The progress bar of the dialog as the writer's progress sink (window thread): a change of the
// bar is painted and the waiting events are served, so that the dialog answers while it exports.
class CContrastDlgReportCycle::ProgressSink : public reports::IReportProgressSink {
public:
  explicit ProgressSink(QProgressBar* bar) : m_bar(bar) {}
  // A call that changes nothing returns before events are served, so a click on Cancel waits for
  // the next real change of the bar. Serving events can re-enter OnExport and OnCancel while the
  // writer is still on the stack below.
  void OnProgress(int position, int range) override
  {
    if (m_bar->maximum() == range && m_bar->value() == position)
      return;
    // The range goes first because QProgressBar ignores a value outside its current range: with a
    // bar still at 0 to 10, position 50 of 100 would be dropped if it were set before the range.
    m_bar->setRange(0, range);
    m_bar->setValue(position);
    QCoreApplication::processEvents();
  }

private:
  // Not owned: the bar is a child widget of the dialog.
  QProgressBar* m_bar;
};

// The writer's questions and error boxes, owned by the dialog (window thread: the export runs
// within the command).
class CContrastDlgReportCycle::OwnerPrompt : public NS_ZEQ::IExcelPrompt {
public:
  explicit OwnerPrompt(QWidget* owner) : m_owner(owner) {}
  bool AskYesNo(const std::wstring& text, const std::wstring& caption) override
  {
    // Any answer other than Yes counts as no, a closed box included.
    return platform::MessageBox(m_owner, text, caption, platform::kMbYesNo) == platform::kIdYes;
  }
  void ShowError(const std::wstring& text, const std::wstring& caption) override
  {
    platform::MessageBox(m_owner, text, caption, platform::kMbOk | platform::kMbIconError);
  }

private:
  QWidget* m_owner;
};

// m_param is built from m_ctx.profile, since the argument has already been moved from; this relies
// on m_ctx being declared before m_param in the class.
CContrastDlgReportCycle::CContrastDlgReportCycle(ContrastReportContext context, QWidget* parent)
    : platform::Dialog(parent),
      m_ctx(std::move(context)),
      m_param(std::make_unique<CKetrinParameter>(m_ctx.profile, nullptr))
{
  BuildControls();
  // BuildControls must have run by now, as the sink keeps the pointer to the progress bar made
  // there.
  m_sink = std::make_unique<ProgressSink>(m_progress);
  m_prompt = std::make_unique<OwnerPrompt>(this);
  m_editGroups = [this](const std::wstring& groups) -> std::optional<std::wstring> {
    // The report flag: the settings open with one new group, so that a fresh profile (whose
    // default text gives no group) gets a group to check.
    CurveGroupDialogArgs args;
    args.groups = groups;
    args.addNew = true;
    args.contrast = true;
    args.profile = m_ctx.profile;
    CurveGroupDialogResult result;
    if (!RunCurveGroupDialog(this, args, result))
      return std::nullopt;
    return result.groups;
  };
}

CContrastDlgReportCycle::~CContrastDlgReportCycle() = default;

void CContrastDlgReportCycle::BuildControls()
{
  const int lang = m_ctx.language;
  resize(kCycleWidth, kCycleHeight);
  SetWindowText(Pick(lang, L"报表", L"Report").toStdWString());
  auto* kind = new QGroupBox(Pick(lang, L"导出类型", L"Export kind"), this);
  kind->setGeometry(10, 8, kCycleWidth - 20, 160);
  // Qt makes radio buttons with the same parent exclude one another, so the cycle choice sits in
  // this group box and the format choice in the file box; under a shared parent the two choices
  // would clear each other.
  m_select = new QRadioButton(Pick(lang, L"选择循环", L"Select cycle"), kind);
  m_select->setGeometry(12, 22, 120, kCycleRow);
  m_all = new QRadioButton(Pick(lang, L"所有循环", L"All cycle"), kind);
  m_all->setGeometry(12, 50, 120, kCycleRow);
  auto* add = new QPushButton(Pick(lang, L"添加曲线", L"Adding curve"), kind);
  add->setGeometry(12, 84, 120, 26);
  platform::BindCommand(add, this, kIdAddCurve);
  m_addOpened = new QCheckBox(Pick(lang, L"增加打开曲线", L"Add Open Curve"), kind);
  m_addOpened->setGeometry(12, 118, 130, kCycleRow);
  for (QWidget* control : std::initializer_list<QWidget*>{m_select, m_all, m_addOpened})
    FitText(control);
  platform::BindCommand(m_addOpened, this, kIdAddOpened);
  m_list = new CListCheckBox(kind);  // at the place of the hidden static 1203
  m_list->CreateChild(kind, {150, 20, kCycleWidth - 32, 150}, kIdList);
  m_list->SetOptions(NS_ZEQ_WND::NS_ZEQ_WND_LIST::kClickAnywhere);
  BuildFileBox();
}

void CContrastDlgReportCycle::BuildFileBox()
{
  const int lang = m_ctx.language;
  auto* file = new QGroupBox(Pick(lang, L"导出文件", L"Export file"), this);
  file->setGeometry(10, 174, kCycleWidth - 20, 128);
  // The labels' column is as wide as its widest text needs; the edits and the format buttons
  // start after it.
  const std::pair<const wchar_t*, const wchar_t*> labels[] = {
      {L"标题", L"Caption"}, {L"路径", L"Path"}, {L"文件名", L"File name"},
      {L"导出格式", L"Export format"}};
  std::vector<QLabel*> made;
  // The column is at least 88 wide and grows with the widest label, so the edits start at 12 + 88
  // + 2 = 102 or further right.
  int column = 88;
  for (const auto& [zh, en] : labels) {
    made.push_back(new QLabel(Pick(lang, zh, en), file));
    column = std::max(column, made.back()->sizeHint().width());
  }
  const int x = 12 + column + 2;
  // Places label k and makes the edit beside it, so k must follow the order of the labels array.
  // The edit's right end stays at kCycleWidth - 68 = 452 whatever the column width, just left of
  // the browse button at 458; at x = 102 the edit is 350 wide.
  auto row = [&](size_t k, int y) {
    made[k]->setGeometry(12, y, column, kCycleRow);
    auto* edit = new QLineEdit(file);
    edit->setGeometry(x, y, kCycleWidth - 68 - x, kCycleRow);
    return edit;
  };
  m_title = row(0, 20);
  m_folder = row(1, 46);
  auto* browse = new QPushButton("...", file);
  browse->setGeometry(kCycleWidth - 62, 46, 36, kCycleRow);
  platform::BindCommand(browse, this, kIdBrowse);
  m_name = row(2, 72);
  // The fourth label has radio buttons instead of an edit, so it is placed without the row helper.
  made[3]->setGeometry(12, 98, column, kCycleRow);
  m_text = new QRadioButton("TXT", file);
  m_excel = new QRadioButton("EXCEL", file);
  m_pdf = new QRadioButton("PDF", file);
  int left = x;
  for (QRadioButton* radio : {m_text, m_excel, m_pdf}) {
    radio->setGeometry(left, 98, 80, kCycleRow);
    FitText(radio);
    // The width is read after FitText: a button still 80 wide moves the next one by 90, while one
    // of 95 moves it by 105 and so keeps a gap of 10.
    left += std::max(90, radio->width() + 10);
  }
  m_progress = new QProgressBar(this);
  m_progress->setGeometry(10, 312, kCycleWidth - 20, 16);
  m_progress->setTextVisible(false);
  auto* exportButton = new QPushButton(Pick(lang, L"导出", L"Export"), this);
  exportButton->setGeometry(kCycleWidth - 200, kCycleHeight - 40, 90, 28);
  exportButton->setDefault(true);
  // The button carries the OK id, which OnCommand leaves to the base class; OnOK is overridden to
  // start the export, so the dialog closes only after a successful one.
  platform::BindCommand(exportButton, this, platform::kIdOk);
  auto* cancel = new QPushButton(Pick(lang, L"取消", L"Cancel"), this);
  cancel->setGeometry(kCycleWidth - 100, kCycleHeight - 40, 90, 28);
  platform::BindCommand(cancel, this, platform::kIdCancel);
}

void CContrastDlgReportCycle::OnInitDialog()
{
  LoadCurveList();
  m_folder->setText(QString::fromStdWString(
      reports::ShownExportFolder(m_param->GetExportPath(), ExportHomeFolder(m_ctx.homeFolder))));
  // This blocks the user's click only: a stored text format still checks the button below.
  m_text->setEnabled(false);
  const int stored = m_ctx.profile != nullptr
                         ? m_ctx.profile->GetInt(L"KetrinParameter\\Export", L"ExportFmt", 0)
                         : 0;
  // Excel is the fallback for a missing profile, a missing entry and an unknown number. A stored 1
  // checks PDF and a stored 2 checks TXT.
  QRadioButton* checked = stored == reports::kFormatPdf    ? m_pdf
                          : stored == reports::kFormatText ? m_text
                                                           : m_excel;
  checked->setChecked(true);
  m_select->setChecked(true);
}

bool CContrastDlgReportCycle::OnCommand(unsigned id)
{
  switch (id) {
    case kIdAddCurve: OnAddCurve(); return true;
    case kIdAddOpened: OnAddOpenedCurve(); return true;
    case kIdBrowse: OnBrowsePath(); return true;
    default: return platform::Dialog::OnCommand(id);
  }
}

// Every id not listed gives the Excel button, kIdExcel among them.
QRadioButton* CContrastDlgReportCycle::Radio(unsigned id) const
{
  switch (id) {
    case kIdSelectCycle: return m_select;
    case kIdAllCycle: return m_all;
    case kIdText: return m_text;
    case kIdPdf: return m_pdf;
    default: return m_excel;
  }
}

// The new row goes to the end, hence the index GetCount() - 1 for its check mark. The caller must
// hold the group at the matching place in m_groups or m_openedGroups, or SaveCurveList would pick
// the wrong group for the row.
void CContrastDlgReportCycle::AddRow(const CurveGroup& group)
{
  m_list->AddItem(curvegroups::DisplayText(group, nullptr).c_str(), 0, 0);
  m_list->SetCheckAndNotify(m_list->GetCount() - 1, true);
}

// Rebuilds the list from the settings string. The opened groups are cleared together with the
// rows, because a leftover entry would shift the mapping from rows to groups; rows added by
// OnAddOpenedCurve are therefore dropped here.
void CContrastDlgReportCycle::FillFromGroups()
{
  tarvox_ConvertToCurveGroups(m_setting.m_strGroupsName, m_groups);
  m_openedGroups.clear();
  m_list->DeleteAllItems();
  for (const CurveGroup& group : m_groups)
    AddRow(group);
}

void CContrastDlgReportCycle::LoadCurveList()
{
  const std::wstring fallback = m_param->FormatCurveGroup();
  m_setting.m_strGroupsName =
      m_ctx.profile != nullptr
          ? m_ctx.profile->GetString(CurveSection().c_str(), kGroupsKey, fallback.c_str())
          : fallback;
  FillFromGroups();
}

// Reduces the list to its checked groups. The setting is replaced even without a profile, because
// OnExport hands that string to the writer.
void CContrastDlgReportCycle::SaveCurveList()
{
  std::vector<CurveGroup> checked;
  for (int row = 0; row < m_list->GetCount(); ++row) {
    if (!m_list->GetCheck(row))
      continue;
    const size_t i = static_cast<size_t>(row);
    // Rows past m_groups belong to m_openedGroups: with 2 groups and 1 opened one, row 2 gives
    // index 2 - 2 = 0 there.
    checked.push_back(i < m_groups.size() ? m_groups[i] : m_openedGroups[i - m_groups.size()]);
  }
  m_setting.m_strGroupsName = CurveGroupsToString(checked);
  if (m_ctx.profile != nullptr)
    m_ctx.profile->WriteString(CurveSection().c_str(), kGroupsKey, m_setting.m_strGroupsName.c_str());
}

// The editor gets all of m_groups whatever their check marks, but not the opened groups. An
// accepted edit refills the list with every row checked; a cancelled one leaves the rows and their
// marks alone.
void CContrastDlgReportCycle::OnAddCurve()
{
  const std::optional<std::wstring> edited = m_editGroups(CurveGroupsToString(m_groups));
  if (!edited)
    return;
  m_setting.m_strGroupsName = *edited;
  FillFromGroups();
}

void CContrastDlgReportCycle::OnAddOpenedCurve()
{
  if (!m_addOpened->isChecked())
    return;
  // The default curve-group text, else (it names no group as the formats stand) the groups the
  // comparison's curve window has open.
  std::vector<CurveGroup> opened;
  tarvox_ConvertToCurveGroups(m_param->FormatCurveGroup(), opened);
  if (opened.empty()) {
    const std::wstring stored =
        m_ctx.profile != nullptr
            ? m_ctx.profile->GetString(curveview::CJqGraphTabCtrl::kSection,
                                       curveview::CJqGraphTabCtrl::kContrastKey, L"")
            : std::wstring();
    tarvox_ConvertToCurveGroups(ContrastStartGroups(stored), opened);
  }
  for (const CurveGroup& group : opened) {
    // The group is appended in the same step as its row, which keeps the two orders equal.
    m_openedGroups.push_back(group);
    AddRow(group);
  }
}

void CContrastDlgReportCycle::OnBrowsePath()
{
  const auto folder =
      platform::BrowseForFolder(this, L"Opening", platform::WideOfQt(m_folder->text()));
  if (!folder)
    return;
  m_folder->setText(QString::fromStdWString(*folder));
  // A browsed folder is stored at once, even if no export follows; a typed one is stored only by
  // OnExport.
  m_param->SetExportPath(*folder);
}

void CContrastDlgReportCycle::Message(const std::wstring& chinese, const std::wstring& english)
{
  platform::MessageBox(this, m_ctx.language == reports::kLanguageEnglish ? english : chinese,
                       kAppCaption, platform::kMbOk);
}

// With no export running this closes the dialog. Otherwise it only raises the writer's stop flag:
// the dialog stays open, and OnExport reports the failure once DoContrastReport has returned.
void CContrastDlgReportCycle::OnCancel()
{
  if (m_running == nullptr) {
    platform::Dialog::OnCancel();
    return;
  }
  const bool english = m_ctx.language == reports::kLanguageEnglish;
  if (platform::MessageBox(this,
                           english ? L"Exporting Now，Would you like to Terminate？"
                                   : L"尚有报表在导出，要终止导出吗？",
                           L"", platform::kMbOkCancel) == platform::kIdOk &&
      m_running != nullptr)
    m_running->m_bStop = true;
}

void CContrastDlgReportCycle::OnExport()
{
  // Reached when a click on Export is served from within OnProgress; a second run would overwrite
  // m_running and leave Cancel without the first writer.
  if (m_running != nullptr) {
    Message(L"尚有报表在导出，请等候!", L"Exporting Now，Please Waitting!");
    return;
  }
  // 1 stands for the selected cycles and 0 for all of them; with neither button checked the
  // selected cycles are taken.
  const int cycleKind = m_select->isChecked() ? 1 : (m_all->isChecked() ? 0 : 1);
  const std::wstring folder = platform::WideOfQt(m_folder->text());
  const std::wstring name = platform::WideOfQt(m_name->text());
  const std::wstring title = m_title->text().toStdWString();
  // Returns before anything is stored, so rejected input leaves the profile as it was.
  if (folder.empty() || name.empty()) {
    Message(L"路径和文件名称不能为空", L"Path and file-name can't be empty!");
    return;
  }
  m_param->SetExportPath(folder);
  // A folder that is missing (the default one, at first) is made, as the export dialog makes
  // it; one that cannot be made fails the writer's save.
  reports::MakeExportFolder(folder);
  const int format = m_pdf->isChecked()    ? reports::kFormatPdf
                     : m_text->isChecked() ? reports::kFormatText
                                           : reports::kFormatWorkbook;
  m_param->SetExportFmt(format);
  m_param->SetExportCycleKind(cycleKind);

  reports::CReportLayer writer;
  writer.SetOwnerWnd(m_prompt.get());
  writer.m_nFormat = format;
  writer.m_nLanguage = m_ctx.language;
  // The extension is added to whatever was typed: "written" as a workbook becomes "written.xlsx".
  writer.SetPaths(title, folder, name + reports::FormatExtension(format));
  writer.m_Progress.m_pCtrl = m_sink.get();
  writer.m_pProgressWnd = m_sink.get();
  if (m_ctx.profile != nullptr) {
    writer.m_units.SetProfile(m_ctx.profile);
    writer.m_units.Load();
  }
  // Must come before the groups are handed over below, since it rebuilds m_strGroupsName from the
  // rows checked now.
  SaveCurveList();
  writer.m_contrast.cycleKind = cycleKind;
  writer.m_contrast.groups = m_setting.m_strGroupsName;
  std::unique_ptr<reports::IContrastPictureSource> pictures;
  if (m_ctx.makePictures)
    pictures = m_ctx.makePictures();
  // The writer gets a bare pointer, so the source is held in this scope until the run is over; it
  // is null when the context has no factory or the factory made nothing.
  writer.m_contrast.pictures = pictures.get();
  // Set just around the run: from here on a nested Export is refused and a nested Cancel asks
  // about stopping.
  m_running = &writer;
  const bool written = writer.DoContrastReport(m_ctx.contrast, parentWidget(), nullptr);
  // Cleared before the message boxes below, which serve events too: the writer has finished, so
  // there is nothing left to stop.
  m_running = nullptr;
  if (written) {
    Message(L"导出完毕", L"Complete!");
    EndDialog(platform::kIdOk);
    return;
  }
  // A failure and a stop by the user both end here, with the dialog left open for another try.
  Message(L"导出失败！", L"Exporting unsuccessful!");
}

// Returns only when the dialog has closed. The dialog works on its own copy of the context, but
// the profile and comparison it points to must stay alive until then.
void RunContrastCycleExport(QWidget* parent, const ContrastReportContext& context)
{
  CContrastDlgReportCycle dialog(context, parent);
  dialog.DoModal();
}

}  // namespace reportview
