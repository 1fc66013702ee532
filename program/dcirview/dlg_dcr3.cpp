/*
 * Runs the window that computes DCIR rows from the grid's data, lists and plots them, and lets the
 * user copy, delete and report them. The list's text source, the plot and the report read the same
 * m_rows, so ShowRows has to follow a change of it. Long computations go through RunPass: a
 * background task works with a reader of its own, and its result is dropped if the displayed
 * cycles changed meanwhile. Step, pulse and delete commands also hand the matching marks to the
 * grid. A new computation first calls StopWork so that an older one cannot overwrite it.
 */
#include "program/dcirview/dlg_dcr3.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "platform/base/codepage.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"
#include "platform/qt/status_progress.h"
#include "program/data/data_statistics.h"
#include "program/dcir/dcir_log.h"
#include "program/dcir/dcir_rows.h"
#include "program/dcir/dcir_settings.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dcirview/dcr_plot.h"
#include "program/dcirview/dlg_dcr_report.h"
#include "program/dcirview/dlg_dcr_step.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_row_rules.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/wnd/list_ctrl_ex_style.h"

namespace dcirview {

namespace {

using platform::ColumnAlign;

struct ColumnShape {
  int width;
  ColumnAlign align;
};
// The widths are lower bounds: FitColumns widens a column whose heading or cells need more.
constexpr ColumnShape kColumns[dcir::kDcirColumnCount] = {
    {40, ColumnAlign::kCenter},  {60, ColumnAlign::kCenter}, {100, ColumnAlign::kCenter},
    {100, ColumnAlign::kCenter}, {80, ColumnAlign::kRight},  {80, ColumnAlign::kRight},
    {70, ColumnAlign::kRight}};

struct ButtonText {
  unsigned id;
  const wchar_t* zh;
  const wchar_t* en;
};
// Build makes one button per entry in this order, and SetTexts finds it again by id. A new entry
// also needs a case in OnCommand unless the base dialog handles its id.
constexpr ButtonText kButtonTexts[] = {
    {CDlgDcr3::kIdStepDcir, L"工步DCIR", L"Step DCIR"},
    {CDlgDcr3::kIdPulseDcir, L"脉冲DCIR", L"Pulse DCIR"},
    {CDlgDcr3::kIdCopy, L"复制数据", L"Copy Data"},
    {CDlgDcr3::kIdRefresh, L"刷新", L"Refresh"},
    {CDlgDcr3::kIdDelete, L"删除", L"Delete"},
    {CDlgDcr3::kIdDeleteAll, L"删除全部", L"Delete All"},
    {CDlgDcr3::kIdReportSetting, L"报表设置", L"Report Setting"},
    {CDlgDcr3::kIdReport, L"生成报表", L"Generate Report"},
    {CDlgDcr3::kIdLine, L"线", L"Line"},
    {CDlgDcr3::kIdPoints, L"点", L"Points"},
    {CDlgDcr3::kIdPointsAndLine, L"点线", L"Points+Line"},
    {platform::kIdOk, L"确定", L"OK"},
    {platform::kIdCancel, L"取消", L"Cancel"},
};

// Why a button or list menu item that acts on the list is disabled: its tip then.
constexpr ButtonText kDisabledReasons[] = {
    {CDlgDcr3::kIdDelete, L"先在列表中选中要删除的行", L"Select the rows to delete in the list"},
    {CDlgDcr3::kIdCopy, L"先在列表中选中要复制的行", L"Select the rows to copy in the list"},
    {CDlgDcr3::kIdDeleteAll, L"列表中没有可删除的行", L"The list has no rows to delete"},
    {CDlgDcr3::kIdCopyColumn, L"先在要复制的列上点击右键或点击其列头",
     L"Right-click in the column to copy, or click its heading"},
};

// The commands a running pass holds: they would compute, change or write the rows.
constexpr unsigned kHeldWhileWorking[] = {
    CDlgDcr3::kIdStepDcir, CDlgDcr3::kIdPulseDcir, CDlgDcr3::kIdRefresh,
    CDlgDcr3::kIdDelete,   CDlgDcr3::kIdDeleteAll, CDlgDcr3::kIdCopy,
    CDlgDcr3::kIdReport,   CDlgDcr3::kIdReportSetting};

bool HeldWhileWorking(unsigned id)
{
  return std::find(std::begin(kHeldWhileWorking), std::end(kHeldWhileWorking), id) !=
         std::end(kHeldWhileWorking);
}

std::wstring WorkingTip(int lang)
{
  return Tr(lang, L"正在计算DCIR：结束或停止（Esc）后可用",
            L"The DCIR is being worked out: available once it ends or is stopped (Esc)");
}

std::wstring DroppedNote(int lang)
{
  return Tr(lang, L"计算期间显示的循环已改变，DCIR的结果未采用，请重新计算",
            L"The displayed cycles changed while the DCIR was worked out: its result was "
            L"dropped, run it again");
}

// The tip of a command's button or item: why it is disabled, empty while it is enabled.
std::wstring DisabledTip(unsigned id, bool enabled, int lang)
{
  if (enabled)
    return std::wstring();
  for (const ButtonText& r : kDisabledReasons)
    if (r.id == id)
      return Tr(lang, r.zh, r.en);
  return std::wstring();
}

// The curve styles of the three style buttons.
constexpr int kStyleLine = 2;
constexpr int kStylePoints = 1;
constexpr int kStylePointsAndLine = 3;

}  // namespace

CDlgDcr3::CDlgDcr3(gridview::CGridView& grid) : platform::Dialog(&grid), m_grid(grid)
{
  // Qt::Window makes this a window of its own although the grid is its parent.
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
  m_work = std::make_unique<platform::BackgroundTask>(this);
  m_work->SetOnCancel([this] { ShowWorking(); });
  // The step, pulse and report-setting dialogs are opened through this function; DoModal is its
  // default.
  m_runModal = [](platform::Dialog& dialog) { return dialog.DoModal(); };
  Build();
  // The grid reports changed data with this message, and the texts, list, plot and statistics are
  // then refreshed from the rows at hand without a new computation.
  OnMessage(gridview::Id(gridview::GridMessage::kDataChanged),
            [this](platform::WParam, platform::LParam) {
              OnDataChanged();
              return platform::LResult{0};
            });
}

CDlgDcr3::~CDlgDcr3()
{
  // A running pass is stopped and joined before anything it was started from goes.
  m_work.reset();
}

std::unique_ptr<QWidget> CDlgDcr3::CreateHidden(gridview::CGridView& grid)
{
  // OnInitDialog is called directly, so the dialog has its texts, curve settings and button states
  // although it has not been shown.
  auto dialog = std::make_unique<CDlgDcr3>(grid);
  dialog->OnInitDialog();
  return dialog;
}

void CDlgDcr3::Build()
{
  auto* top = new QVBoxLayout(this);
  auto* middle = new QHBoxLayout;
  m_list = new CListCtrlExStyle(this);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  for (int c = 0; c < dcir::kDcirColumnCount; ++c) {
    m_list->InsertColumn(c, L"", kColumns[c].width, kColumns[c].align);
    // Kept apart from the live widths, so that a column widened for long texts can shrink back to
    // its starting width later.
    m_columnWidths.push_back(kColumns[c].width);
  }
  // The list asks for the texts of the rows it shows; it keeps none of its own.
  m_list->SetTextSource([this](int row, int column) { return CellTextOf(row, column); });
  connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { OnSelectionChanged(); });
  connect(m_list, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { OnDblClkList(index.row()); });
  // columnAt gives -1 beside the columns, which OnRClickList takes as "keep the column chosen
  // before".
  connect(m_list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { OnRClickList(m_list->columnAt(at.x())); });
  connect(m_list->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { m_column = column; });
  middle->addWidget(m_list, 0);  // as wide as its columns (FitColumns); the plot takes the rest
  const CUnitScheme* units = m_grid.Document().units;
  // The plot's data source keeps the address of m_rows, so new results have to be put into this
  // same vector and not into another one.
  m_plot = new CDcrPlotArea(this, &m_rows, &(units ? *units : m_defaultUnits).m_nTimeType);
  middle->addWidget(m_plot, 1);
  top->addLayout(middle, 1);

  auto* labels = m_labelsRow = new QHBoxLayout;
  m_max = new QLabel(this);
  m_min = new QLabel(this);
  m_offset = new QLabel(this);
  m_unit = new QLabel(this);
  for (QLabel* l : {m_max, m_min, m_offset, m_unit})
    labels->addWidget(l);
  // The colour button is not entered in m_buttons: it shows a swatch instead of a caption, and
  // Button does not find it.
  m_colourButton = new QPushButton(this);
  m_colourButton->setFixedSize(24, 20);
  platform::BindCommand(m_colourButton, this, kIdColour);
  labels->addWidget(m_colourButton);
  labels->addStretch();
  m_workNote = new QLabel(this);
  labels->addWidget(m_workNote);
  m_progress = new platform::StatusProgress(this);
  labels->addWidget(m_progress);
  top->addLayout(labels);

  auto* buttons = new QHBoxLayout;
  for (const ButtonText& b : kButtonTexts) {
    auto* button = new QPushButton(this);
    platform::BindCommand(button, this, b.id);
    m_buttons.emplace_back(b.id, button);
    buttons->addWidget(button);
  }
  top->addLayout(buttons);
  resize(1000, 520);
}

// Gives null for an id without a button, such as the menu's kIdCopyRows; callers that pass ids
// from outside kButtonTexts have to check.
QPushButton* CDlgDcr3::Button(unsigned id) const
{
  for (const auto& [bid, button] : m_buttons)
    if (bid == id)
      return button;
  return nullptr;
}

// Collects the grid's present pointers and the language anew on each call. RunPass relies on this
// when it compares the document at the end of a pass with the one it started from.
DcirDocument CDlgDcr3::Document() const
{
  const gridview::GridDocument& g = m_grid.Document();
  DcirDocument doc;
  doc.cache = g.cache;
  doc.statistics = g.statistics;
  doc.channelInfo = g.channelInfo;
  doc.profile = {g.param, g.profile};
  doc.language = gridview::SharedGridState().language;
  return doc;
}

dcir::DcirUnits CDlgDcr3::Units() const
{
  const CUnitScheme& scheme = m_grid.Document().units ? *m_grid.Document().units : m_defaultUnits;
  return dcir::UnitsOf(scheme, gridview::SharedGridState().language, 130);
}

// The stored style and colour are set before OnDataChanged loads the curve. The three buttons are
// entered in m_wanted first, so that SetTexts already finds them and gives them their tips.
void CDlgDcr3::OnInitDialog()
{
  const dcir::CurveSettings curve = dcir::LoadCurveSettings(Document().profile);
  if (CDcrCurve* c = m_plot->Curve()) {
    c->SetStyle(curve.kind);
    c->SetColour(curve.color);
  }
  m_colour = curve.color;
  ShowColour();
  EnableWithReason(kIdDelete, false);
  EnableWithReason(kIdDeleteAll, false);
  EnableWithReason(kIdCopy, false);
  OnDataChanged();
}

void CDlgDcr3::SetTexts()
{
  const int lang = gridview::SharedGridState().language;
  setWindowTitle(QStringLiteral("DCIR"));
  const auto titles = dcir::ColumnTitles(Units());
  for (int c = 0; c < dcir::kDcirColumnCount; ++c)
    m_list->SetColumnTitle(c, titles[static_cast<size_t>(c)]);
  for (const ButtonText& b : kButtonTexts)
    Button(b.id)->setText(Q(Tr(lang, b.zh, b.en)));
  // The tips depend on the language, so they are set again here. ApplyEnabled reads m_wanted
  // without changing it, which keeps this loop valid.
  for (const auto& [id, wanted] : m_wanted)
    ApplyEnabled(id);
  ShowWorking();
  m_progress->SetCancelText(Q(Tr(lang, L"取消", L"Cancel")));
  // The note holds either nothing or the dropped-result text, so a note on show can simply be
  // written again in the current language.
  if (!m_workNote->text().isEmpty())
    m_workNote->setText(Q(DroppedNote(lang)));
  FitColumns();
}

void CDlgDcr3::FitColumns()
{
  const QHeaderView* header = m_list->header();
  // sizeHintForColumn is public in QAbstractItemView but protected in Qt's tree and table views,
  // hence the base-class pointer.
  const QAbstractItemView* view = m_list;
  int total = 0;
  for (int c = 0; c < m_list->GetColumnCount(); ++c) {
    const int own = c < static_cast<int>(m_columnWidths.size()) ? m_columnWidths[c] : 0;
    // The largest of three needs wins: a starting width of 60, a heading that needs 72 and cells
    // that need 65 give 72.
    const int width = std::max({own, header->sectionSizeHint(c), view->sizeHintForColumn(c)});
    m_list->setColumnWidth(c, width);
    total += width;
  }
  const int frame = 2 * m_list->frameWidth();
  const int scrollBar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Room for the scroll bar is reserved even while none is shown, so that its appearance does not
  // cover part of the last column.
  m_list->setMinimumWidth(total + frame + scrollBar);
}

// The headings come first and the list second, as both FillList and SetTexts fit the columns to
// what is there at that moment. m_rows itself is left as it is.
void CDlgDcr3::OnDataChanged()
{
  SetTexts();
  FillList();
  UpdateStats();
}

bool CDlgDcr3::OnCommand(unsigned id)
{
  if (Working() && HeldWhileWorking(id))
    return true;  // disabled meanwhile, and its tip says why
  switch (id) {
    case kIdRefresh: OnRefresh(); return true;
    case kIdReport: OnReport(); return true;
    case kIdReportSetting: OnReportSetting(); return true;
    case kIdStepDcir: OnStepDcir(); return true;
    case kIdPulseDcir: OnPulseDcir(); return true;
    case kIdDelete: OnDeleteSelected(); return true;
    case kIdDeleteAll: OnDeleteAll(); return true;
    case kIdCopy:
    case kIdCopyRows: OnCopy(); return true;
    case kIdCopyColumn: OnCopyColumns(); return true;
    case kIdLine: OnCurveKind(kStyleLine); return true;
    case kIdPoints: OnCurveKind(kStylePoints); return true;
    case kIdPointsAndLine: OnCurveKind(kStylePointsAndLine); return true;
    case kIdColour:
      if (const auto chosen = ChooseColour(this, m_colour))
        SetCurveColour(*chosen);
      return true;
    // OK and Cancel have buttons but no case above, so the base dialog handles them.
    default: return platform::Dialog::OnCommand(id);
  }
}

void CDlgDcr3::CalcDcir()
{
  // The grid's marks asked for now: a pass still running would replace their rows.
  StopWork();
  OnDataChanged();
  // The worker reads copies: the grid's marks and the rows' own entries may change meanwhile.
  std::vector<dcir::RowPath> entries;
  // The entries of the present rows are copied before the pass starts, because the worker must not
  // read m_rows while the window's thread may replace it.
  entries.reserve(m_rows.size());
  for (const dcir::DcirRow& row : m_rows)
    entries.push_back(row.selection);
  const bool started = RunPass(
      L"DCIR",
      [marks = m_grid.DcirMarks(), entries = std::move(entries)](
          dcir::DcirRecordReader& reader, const dcir::GridCycles& cycles,
          const dcir::PassProgress& progress) mutable {
        // The sort is skipped for marks already in path order. The lambda is mutable because it
        // sorts and moves its own copy of the marks.
        if (!std::is_sorted(marks.begin(), marks.end(), gridview::PathLess))
          std::sort(marks.begin(), marks.end(), gridview::PathLess);
        marks = dcir::EntriesInRowOrder(entries, std::move(marks));
        // The result's marks stay unset: this pass reads the grid's marks and gives none back, so
        // RunPass has nothing to sort.
        PassResult result;
        result.rows = dcir::RowsFromSelection(reader, cycles, marks, progress);
        return result;
      },
      [this](PassResult& result) {
        m_rows = std::move(result.rows);
        ShowRows();
      });
  // When no pass could start, for instance without an index or data access, the old rows are
  // removed so that the list does not show results of an earlier run.
  if (!started) {
    m_rows.clear();
    ShowRows();
  }
}

void CDlgDcr3::OnStepDcir()
{
  const DcirDocument doc = Document();
  CDlgDcrStep dialog(this, doc.profile, doc.language);
  if (m_runModal(dialog) != platform::kIdOk)
    return;
  const CGridDataAccess* access = m_grid.DataAccess();
  if (!doc.statistics || !doc.statistics->Index() || !access)
    return;
  dcir::StepPairChoices choices;
  // The dialog holds a count and a time for each side, and the kind decides which one is used:
  // with count 5 and 100 ms, an Nth choice carries 5 and another kind carries 100.
  const auto side = [](int32_t stored, int32_t count, int32_t ms) {
    const dcir::DcrRecordKind kind = dcir::KindOf(stored);
    return dcir::RecordChoice{kind, kind == dcir::DcrRecordKind::Nth ? count : ms};
  };
  choices.first = side(dialog.m_FirstKind, dialog.m_Count1, dialog.m_Ms1);
  choices.second = side(dialog.m_SecondKind, dialog.m_Count2, dialog.m_Ms2);
  choices.mode = static_cast<dcir::StepPairingMode>(dialog.m_StepMode);
  choices.typePairs = dialog.m_StepTypePairs;
  // A pass still running would replace the rows of this one.
  StopWork();
  // The return value is not needed here: if no pass starts, the present rows and marks stay,
  // unlike in CalcDcir.
  RunPass(
      Tr(doc.language, L"工步DCIR", L"Step DCIR"),
      [choices](dcir::DcirRecordReader& reader, const dcir::GridCycles& cycles,
                const dcir::PassProgress& progress) {
        PassResult made;
        // The two stages share one progress display: pairing the steps fills its first half,
        // reading the rows its second.
        made.marks = dcir::StepPairSelection(reader, cycles, choices, Half(progress, false));
        // The grid keeps its marks sorted, which can put a step's side-1 record before its
        // side-2 record: the rows are read from the pairs in their own order.
        if (made.marks)
          made.rows = dcir::RowsFromSelection(reader, cycles, *made.marks, Half(progress, true));
        return made;
      },
      [this](PassResult& made) {
        if (!made.marks) {
          m_grid.SetDcirMarks({});
          return;
        }
        // The texts in the units of now; the list and the curve follow with the new rows.
        SetTexts();
        m_rows = std::move(made.rows);
        // Handed over, not copied: a test of millions of steps has millions of marks.
        m_grid.SetDcirMarks(std::move(*made.marks));
        ShowRows();
      });
}

// Maps the progress of one stage onto half of a scale of 1000: 30 of 120 becomes 125 in the first
// half and 625 in the second. A total of 0 stands at the start of its half instead of dividing by
// zero. The returned function refers to `progress`, so it must not outlive it.
dcir::PassProgress CDlgDcr3::Half(const dcir::PassProgress& progress, bool second)
{
  return [&progress, second](uint64_t done, uint64_t total) {
    constexpr uint64_t kHalf = 500;
    return progress((second ? kHalf : 0) + (total ? done * kHalf / total : 0), 2 * kHalf);
  };
}

// Starts `pass` on the background task and later gives its result to `take`. False means that
// nothing was started and `take` will not run; the caller decides what becomes of the present
// rows. A true result does not promise that `take` runs, since a finished result can still be
// dropped.
bool CDlgDcr3::RunPass(const std::wstring& text, Pass pass, std::function<void(PassResult&)> take)
{
  const DcirDocument doc = Document();
  const CGridDataAccess* access = m_grid.DataAccess();
  if (!doc.statistics || !doc.statistics->Index() || !access)
    return false;
  // The worker keeps the index and the record region alive itself and reads through a reader of
  // its own: the document's cache has no lock.
  std::shared_ptr<const StepIndex> index = doc.statistics->Index();
  // cycles holds a bare pointer to the index, so both lambdas below capture the shared pointer
  // along with it.
  const dcir::GridCycles cycles{index.get(), access->FirstCycle(), access->LastCycle()};
  auto reader = std::make_shared<dcir::DcirRecordReader>(
      dcir::DcirRecordReader::OwnOf(doc.cache, doc.statistics->GetValueScale()));
  // The worker's lambda fills this object and the finishing lambda reads it; sharing it spares a
  // copy of the rows and marks.
  auto made = std::make_shared<PassResult>();
  m_workNote->clear();
  const bool started = m_work->Start(
      Q(text),
      [pass = std::move(pass), reader, index, cycles, made](platform::TaskControl& control) {
        *made = pass(*reader, cycles, [&control](uint64_t done, uint64_t total) {
          return control.Progress(done, total);
        });
        // The grid keeps its marks in its row order: sorted here, a test of millions of steps
        // costs the window's thread no sort of millions of paths.
        if (made->marks && !control.Stopped())
          std::sort(made->marks->begin(), made->marks->end(), gridview::PathLess);
      },
      [this, made, index, cycles, take = std::move(take)] {
        // The buttons are updated before the result is checked, so this also happens when the
        // result is dropped.
        ShowWorking();
        const DcirDocument now = Document();
        const CGridDataAccess* shown = m_grid.DataAccess();
        // The rows fit the index and the cycle range the pass began with. If the range was 1 to 50
        // and is now 1 to 80, they no longer describe what is shown. Comparing pointers is enough
        // for the index: the old one is still held here, so a new one cannot have its address.
        if (!now.statistics || now.statistics->Index() != index || !shown ||
            shown->FirstCycle() != cycles.firstCycle || shown->LastCycle() != cycles.lastCycle) {
          m_workNote->setText(Q(DroppedNote(gridview::SharedGridState().language)));
          return;
        }
        take(*made);
      });
  // Disables the held commands at once and gives them the tip that explains why.
  if (started)
    ShowWorking();
  return started;
}

// Has no effect while nothing runs, so callers can use it without a check before they replace the
// rows.
void CDlgDcr3::StopWork()
{
  if (!Working())
    return;
  m_work->Cancel();
}

void CDlgDcr3::OnPulseDcir()
{
  const DcirDocument doc = Document();
  CDlgDcrPulse dialog(this, doc);
  if (m_runModal(dialog) != platform::kIdOk)
    return;
  // Just the chosen steps are passed on; TakePulseRows asks for the document again after the
  // dialog has closed.
  TakePulseRows(dialog.m_PulseSteps);
}

void CDlgDcr3::TakePulseRows(const std::vector<dcir::DcrPulseStep>& steps)
{
  // A pass still running would replace these rows.
  StopWork();
  const DcirDocument doc = Document();
  m_rows.clear();
  const CGridDataAccess* access = m_grid.DataAccess();
  dcir::PulseRows made;
  // Without statistics, an index or data access `made` stays empty, and the steps below then clear
  // the list and the grid's marks together.
  if (doc.statistics && doc.statistics->Index() && access)
    made = dcir::RowsFromPulses(
        steps, {doc.statistics->Index().get(), access->FirstCycle(), access->LastCycle()});
  m_rows = std::move(made.rows);
  // The rows are adjusted before ShowRows, so the list, the curve and the statistics show the
  // adjusted values.
  AdjustRows(m_rows);
  ApplyMarks(std::move(made.selection));
  ShowRows();
}

// Replaces the grid's whole set of marks and repaints it; an empty vector removes the marks.
void CDlgDcr3::ApplyMarks(std::vector<NS_ZEQ_LIST::FoldPath> marks)
{
  m_grid.SetDcirMarks(std::move(marks));
  m_grid.Invalidate();
}

// Brings the window in line with m_rows and has to be called after the rows were replaced or
// removed. The highlight is an index into the old points, so it is reset before UpdateStats
// reloads the plot.
void CDlgDcr3::ShowRows()
{
  FillList();
  EnableWithReason(kIdDeleteAll, !m_rows.empty());
  EnableWithReason(kIdDelete, false);
  if (CDcrCurve* c = m_plot->Curve())
    c->m_highlight = -1;
  UpdateStats();
}

void CDlgDcr3::FillList()
{
  // CellTextOf uses this copy, so the cells keep the units of the last fill until the list is
  // filled again.
  m_listUnits = Units();
  // The list counts in int, so the size is capped before the cast; a larger value would not fit.
  m_list->SetItemCount(static_cast<int>(std::min<size_t>(m_rows.size(), INT_MAX)));
  FitColumns();
}

std::wstring CDlgDcr3::CellTextOf(int row, int column) const
{
  // Between a change of m_rows and the next FillList the list still has its old item count, so a
  // row past the end gets an empty text.
  if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
    return std::wstring();
  return dcir::CellText(m_rows, static_cast<size_t>(row), column, m_listUnits);
}

void CDlgDcr3::UpdateStats()
{
  const dcir::DcirUnits units = Units();
  // The factor is set before the reload, so that the new ranges are labelled in the current unit.
  m_plot->SetResistanceFactor(units.ResistanceFactor());
  m_plot->Reload();
  const auto points = dcir::DcirPoints(m_rows);
  double max = 0;
  double min = 0;
  // minmax_element gives the end iterator for an empty range, which must not be read; without
  // points both values stay 0. Resistances of 20, 35 and 28 give min 20 and max 35.
  if (!points.empty()) {
    const auto [lo, hi] =
        std::minmax_element(points.begin(), points.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; });
    min = lo->second;
    max = hi->second;
  }
  const dcir::StatsLabels labels = LabelsOf(max, min, units);
  m_max->setText(Q(labels.max));
  m_min->setText(Q(labels.min));
  m_offset->setText(Q(labels.offset));
  m_unit->setText(Q(labels.unit));
}

std::vector<int> CDlgDcr3::SelectedItems() const
{
  return m_list->GetSelectedRows();
}

void CDlgDcr3::SelectItems(const std::vector<int>& items)
{
  m_list->SelectRows(items);
}

// Delete and Copy follow the selection, whereas Delete All follows the number of rows and is set
// in ShowRows.
void CDlgDcr3::OnSelectionChanged()
{
  const bool any = !SelectedItems().empty();
  EnableWithReason(kIdDelete, any);
  EnableWithReason(kIdCopy, any);
}

// Stores what the list's state asks for, apart from whether a pass is running. A selection made
// during a pass is thus remembered, and ApplyEnabled can restore the right state once the pass
// ends.
void CDlgDcr3::EnableWithReason(unsigned id, bool enabled)
{
  const auto it = std::find_if(m_wanted.begin(), m_wanted.end(),
                               [id](const auto& w) { return w.first == id; });
  if (it == m_wanted.end())
    m_wanted.emplace_back(id, enabled);
  else
    it->second = enabled;
  ApplyEnabled(id);
}

void CDlgDcr3::ApplyEnabled(unsigned id)
{
  QPushButton* button = Button(id);
  if (!button)
    return;
  const auto it = std::find_if(m_wanted.begin(), m_wanted.end(),
                               [id](const auto& w) { return w.first == id; });
  // An id without an entry counts as wanted, so a button such as Refresh is enabled unless a pass
  // holds it.
  const bool wanted = it == m_wanted.end() || it->second;
  const int lang = gridview::SharedGridState().language;
  // The destructor resets m_work, so the pointer is tested before the task is asked about.
  const bool held = m_work && Working() && HeldWhileWorking(id);
  button->setEnabled(wanted && !held);
  // The hold takes precedence in the tip: Delete with rows selected during a pass is disabled with
  // the working tip, and afterwards it is enabled with an empty one.
  button->setToolTip(Q(held ? WorkingTip(lang) : DisabledTip(id, wanted, lang)));
}

void CDlgDcr3::ShowWorking()
{
  for (unsigned id : kHeldWhileWorking)
    ApplyEnabled(id);
}

bool CDlgDcr3::Ask(const wchar_t* zh, const wchar_t* en)
{
  const int lang = gridview::SharedGridState().language;
  return platform::MessageBox(this, Tr(lang, zh, en), Tr(lang, L"询问", L"Question"),
                              platform::kMbOkCancel | platform::kMbIconQuestion) == platform::kIdOk;
}

void CDlgDcr3::OnDeleteSelected()
{
  const std::vector<int> items = SelectedItems();
  if (items.empty() || !Ask(L"是否确定删除所选项?", L"Are you sure deleting them!"))
    return;
  // Logged after the confirmation, so a declined question leaves no entry.
  dcir::LogDeleteSelected(LogCode());
  // This is a copy: DeleteRows works on the rows and the marks together, and the changed marks
  // then replace the grid's set.
  std::vector<NS_ZEQ_LIST::FoldPath> marks = m_grid.DcirMarks();
  dcir::DeleteRows(m_rows, marks, dcir::RowsOfItems(items, m_rows.size()));
  ApplyMarks(std::move(marks));
  ShowRows();
  EnableWithReason(kIdDeleteAll, !m_rows.empty());
}

void CDlgDcr3::OnDeleteAll()
{
  if (!Ask(L"是否确定删除全部?", L"Are you sure deleting all!"))
    return;
  dcir::LogDeleteAll(LogCode());
  m_rows.clear();
  ApplyMarks({});
  ShowRows();
}

void CDlgDcr3::OnCopy()
{
  const std::vector<int> items = SelectedItems();
  if (items.empty())
    return;
  // A clipboard failure is written to the log and not shown to the user.
  if (!platform::SetClipboardGbkText(
          platform::WideToGbk(dcir::CopyRowsText(m_rows, items, Units()))))
    dcir::LogClipboardFailure();
}

void CDlgDcr3::OnCopyColumns()
{
  // Negative means that no column has been picked yet by a heading click or a right click.
  if (m_column < 0)
    return;
  if (!platform::SetClipboardGbkText(
          platform::WideToGbk(dcir::CopyColumnText(m_rows, m_column, Units()))))
    dcir::LogClipboardFailure();
}

void CDlgDcr3::OnRClickList(int column)
{
  // A click beside the columns leaves the earlier choice in place, so Copy Column stays available
  // for it.
  if (column >= 0)
    m_column = column;
  const int lang = gridview::SharedGridState().language;
  platform::PopupMenu menu;
  menu.AppendItem(kIdCopyRows, Tr(lang, L"复制行", L"Copy Rows"));
  const bool columnChosen = m_column >= 0;
  menu.AppendItem(kIdCopyColumn, Tr(lang, L"复制列", L"Copy Column"), false, columnChosen);
  menu.SetItemTip(kIdCopyColumn, DisabledTip(kIdCopyColumn, columnChosen, lang));
  menu.Track(this, platform::Point{QCursor::pos().x(), QCursor::pos().y()});
}

void CDlgDcr3::OnDblClkList(int item)
{
  CDcrCurve* curve = m_plot->Curve();
  if (!curve || item < 0)
    return;
  // List rows and curve points are counted differently, because a row without a resistance has no
  // point. A negative result leaves the present highlight as it is.
  const int highlight = dcir::HighlightOfItem(m_rows, item);
  if (highlight < 0)
    return;
  curve->m_highlight = highlight;
  m_plot->Panel().Invalidate();
}

int CDlgDcr3::Highlight() const
{
  return m_plot->Curve() ? m_plot->Curve()->m_highlight : -1;
}

void CDlgDcr3::OnCurveKind(int style)
{
  if (CDcrCurve* c = m_plot->Curve())
    c->SetStyle(style);
  m_plot->Panel().Invalidate();
  dcir::SaveCurveKind(Document().profile, style);
}

void CDlgDcr3::SetCurveColour(COLORREF colour)
{
  // Stored first, because ShowColour paints the button from m_colour and the next colour dialog
  // starts from it.
  m_colour = colour;
  if (CDcrCurve* c = m_plot->Curve())
    c->SetColour(colour);
  m_plot->Panel().Invalidate();
  dcir::SaveCurveColor(Document().profile, colour);
  ShowColour();
}

void CDlgDcr3::ShowColour()
{
  ShowSwatch(*m_colourButton, m_colour);
}

std::optional<COLORREF> ChooseColour(QWidget* parent, COLORREF colour)
{
  // A COLORREF has red in its lowest byte: 0x804020 is red 0x20, green 0x40, blue 0x80.
  const QColor initial(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF);
  const QColor chosen = QColorDialog::getColor(initial, parent);
  // Qt returns an invalid colour when the dialog is cancelled; the caller then keeps the old one.
  if (!chosen.isValid())
    return std::nullopt;
  return RGB(chosen.red(), chosen.green(), chosen.blue());
}

void ShowSwatch(QPushButton& button, COLORREF colour)
{
  // A style sheet wants red first, so red and blue change places: 0x804020 becomes #204080. The
  // padding to six digits matters for a colour such as pure blue, which would otherwise be written
  // as "ff".
  const unsigned rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  button.setStyleSheet(
      QString("background-color: #%1; border: 1px solid #646464").arg(rgb, 6, 16, QChar('0')));
}

dcir::DcirReportRequest CDlgDcr3::ReportRequest(size_t items, const std::wstring& places) const
{
  const DcirDocument doc = Document();
  const std::wstring dataPath = doc.cache ? doc.cache->GetPath() : std::wstring();
  dcir::DcirReportRequest r;
  // The request points at m_rows and does not copy them, so it has to be used before the rows
  // change and while the dialog exists.
  r.rows = &m_rows;
  r.units = Units();
  r.places = dcir::ParseReportPlaces(places, items);
  // A setting that does not name a workbook file leaves templatePath empty, and OnReport then asks
  // where to save.
  if (doc.profile.param && dcir::IsWorkbookFile(doc.profile.param->GetDcrReportTemplate()))
    r.templatePath = doc.profile.param->GetDcrReportTemplate();
  if (doc.channelInfo)
    r.channelBlock = dcir::ChannelBlockText(dataPath, *doc.channelInfo);
  r.picturePng = ReportPicturePng(*m_plot);
  return r;
}

void CDlgDcr3::OnReport()
{
  const DcirDocument doc = Document();
  CKetrinParameter* param = doc.profile.param;
  const std::wstring dataPath = doc.cache ? doc.cache->GetPath() : std::wstring();
  dcir::DcirReportRequest r =
      ReportRequest(dcir::kReportItemsDcir, param ? param->GetDcrReportParam() : std::wstring());
  // ReportRequest fills templatePath only when there is a parameter object, so param is not null
  // in this branch.
  if (!r.templatePath.empty()) {
    r.outputPath = dcir::ReportOutputPath(param->GetDcrReportDir(), dataPath);
  } else {
    // The proposed name is the data file's path without its extension; a cancelled dialog ends the
    // command before anything is written.
    const auto chosen = platform::GetSaveFileName(this, L"", L"Excel Files(*.xlsx)|*.xlsx||",
                                                  dcir::WithoutExtension(dataPath), L"xlsx");
    if (!chosen)
      return;
    r.outputPath = *chosen;
  }
  CReportPrompt prompt(this);
  ShowReportResult(this, dcir::WriteDcirReport(r, &prompt), doc.language, "CDlgDcr3::OnReport",
                   r.outputPath);
}

void CDlgDcr3::OnReportSetting()
{
  CDlgDcrReport dialog(this, Document(), &m_rows, Units());
  m_runModal(dialog);
}

}  // namespace dcirview
