/*
 * Adds power to the resistance window: one more list column, a second curve with its own ruler and
 * colour, and two options that say which of the quantities are shown. OK in a parameter dialog
 * sets the options and brings new rows; AdjustRows applies the options to rows, and the base
 * class's UpdateStats hook leads to RefreshCurve, which applies them to the curves. Clicks on the
 * Y rulers come back from the observer as a posted message and end in OnSetRange.
 */
#include "program/dcirview/dlg_dcrp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "platform/base/codepage.h"
#include "platform/base/fs.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"
#include "program/data/data_statistics.h"
#include "program/dcir/dcir_log.h"
#include "program/dcir/dcir_rows.h"
#include "program/dcir/dcir_settings.h"
#include "program/dcir/multi_choice.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dcirview/dcr_plot.h"
#include "program/dcirview/dlg_dcr_ppulse.h"
#include "program/dcirview/dlg_dcr_pstep.h"
#include "program/dcirview/dlg_dcr_report.h"
#include "program/grid/grid_data_access.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/wnd/list_ctrl_ex_style.h"

namespace dcirview {

namespace {

constexpr int kPowerColumnWidth = 70;

}  // namespace

CDlgDcrp::CDlgDcrp(gridview::CGridView& grid) : CDlgDcr3(grid)
{
  m_list->InsertColumn(dcir::kPowerColumn, dcir::kPowerTitle, kPowerColumnWidth,
                       platform::ColumnAlign::kCenter);
  // Keeps the recorded widths in step with the column just inserted.
  m_columnWidths.push_back(kPowerColumnWidth);
  const dcir::DcirProfile profile = Document().profile;
  m_powerColour = dcir::LoadPowerColor(profile);
  m_plot->EnablePower(m_powerColour);
  m_powerColourButton = new QPushButton(this);
  m_powerColourButton->setFixedSize(24, 20);
  platform::BindCommand(m_powerColourButton, this, kIdPowerColour);
  m_labelsRow->insertWidget(m_labelsRow->count() - 1, m_powerColourButton);  // before the stretch
  ShowSwatch(*m_powerColourButton, m_powerColour);
  if (CDcrCurve* power = m_plot->PowerCurve())
    power->SetStyle(dcir::LoadCurveSettings(profile).kind);
  Button(platform::kIdOk)->hide();
  // The default path. The step dialog is given m_paramFile each time it opens, so a later
  // SetParamFile counts from the next opening.
  m_paramFile = platform::WritableDataDir() + dcir::kParamFileName;
  m_observer = std::make_unique<CCObserver>(*this);
  m_observer->Observe(m_plot->YRuler());
  m_observer->Observe(m_plot->PowerRuler());
  OnMessage(kMsgSetRange, [this](platform::WParam, platform::LParam ruler) {
    // The ruler travels as an integer in the LParam, so this cast has to name the same pointer
    // type that CCObserver::Notify cast from.
    OnSetRange(reinterpret_cast<NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl*>(ruler));
    return platform::LResult{0};
  });
}

std::unique_ptr<QWidget> CDlgDcrp::CreateHidden(gridview::CGridView& grid)
{
  auto dialog = std::make_unique<CDlgDcrp>(grid);
  // OnInitDialog is called by hand because nothing opens the dialog here; the caller receives a
  // window that is set up, and owns it.
  dialog->OnInitDialog();
  return dialog;
}

void CDlgDcrp::SetTexts()
{
  // The base goes first, so that the title set below is the one that stays.
  CDlgDcr3::SetTexts();
  setWindowTitle(QStringLiteral("DCIR-P"));
  m_list->SetColumnTitle(dcir::kPowerColumn, dcir::kPowerTitle);
  FitColumns();
}

std::wstring CDlgDcrp::CellTextOf(int row, int column) const
{
  if (column != dcir::kPowerColumn)
    return CDlgDcr3::CellTextOf(row, column);
  // The negative test must come before the cast, which would turn -1 into a huge index. A row
  // outside the list gives an empty cell.
  if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
    return std::wstring();
  return dcir::PowerCellText(m_rows[static_cast<size_t>(row)]);
}

bool CDlgDcrp::OnCommand(unsigned id)
{
  if (id != kIdPowerColour)
    return CDlgDcr3::OnCommand(id);
  // Without a chosen colour nothing is changed or stored, yet the command still counts as handled.
  if (const auto chosen = ChooseColour(this, m_powerColour))
    SetPowerColour(*chosen);
  return true;
}

void CDlgDcrp::OnRClickList(int)
{
  platform::PopupMenu menu;
  menu.AppendItem(kIdCopyRows, L"复制");
  menu.Track(this, platform::Point{QCursor::pos().x(), QCursor::pos().y()});
}

void CDlgDcrp::SetPowerColour(COLORREF colour)
{
  m_powerColour = colour;
  if (CDcrCurve* power = m_plot->PowerCurve())
    power->SetColour(colour);
  m_plot->Panel().Invalidate();
  dcir::SavePowerColor(Document().profile, colour);
  ShowSwatch(*m_powerColourButton, colour);
}

void CDlgDcrp::OnCurveKind(int style)
{
  if (CDcrCurve* power = m_plot->PowerCurve())
    power->SetStyle(style);
  CDlgDcr3::OnCurveKind(style);
}

void CDlgDcrp::OnRefresh()
{
  OnDataChanged();
  ShowRows();
}

void CDlgDcrp::OnStepDcir()
{
  const DcirDocument doc = Document();
  CDlgDcrPstep dialog(this, doc.profile, doc.language, m_paramFile);
  if (m_runModal(dialog) != platform::kIdOk)
    return;
  // Copied out of the dialog, which is destroyed when this method returns, while the pass may
  // deliver its rows later.
  const bool computeDcir = dialog.m_Choices.computeDcir;
  const bool computeP = dialog.m_Choices.computeP;
  // The rows of the pairs, shown with the options of the dialog just closed.
  const auto take = [this, computeDcir, computeP](PassResult& made) {
    // The options change only together with the rows, so rows still on show keep the options they
    // were made with. They must be set before AdjustRows, which reads them.
    m_computeDcir = computeDcir;
    m_computeP = computeP;
    m_rows = std::move(made.rows);
    AdjustRows(m_rows);
    // A result without marks clears the earlier selection instead of leaving marks that belong to
    // other rows.
    ApplyMarks(std::move(made.marks).value_or(dcir::SelectionList{}));
    ShowRows();
  };
  dcir::StepPairChoices mode;
  mode.mode = static_cast<dcir::StepPairingMode>(dialog.m_StepMode);
  mode.typePairs = dialog.m_StepTypePairs;
  // A pass still running would replace the rows of this one.
  StopWork();
  const bool started = RunPass(
      Tr(doc.language, L"工步DCIR", L"Step DCIR"),
      [mode, side1 = dialog.m_Choices.side1.Ordered(), side2 = dialog.m_Choices.side2.Ordered()](
          dcir::DcirRecordReader& reader, const dcir::GridCycles& cycles,
          const dcir::PassProgress& progress) {
        // Choosing the pairs reports as the first half of the progress and building the rows as
        // the second. A selection that yields nothing becomes an empty list, so made.marks holds a
        // value when it is dereferenced for the rows.
        PassResult made;
        made.marks =
            dcir::StepPairSelection(reader, cycles, mode, side1, side2, Half(progress, false))
                .value_or(dcir::SelectionList{});
        made.rows = dcir::RowsFromEntryPairs(reader, cycles, *made.marks, Half(progress, true));
        return made;
      },
      take);
  if (!started) {
    // When no pass starts, an empty result takes the same path: rows and marks are cleared and the
    // new options still apply.
    PassResult none;
    take(none);
  }
}

void CDlgDcrp::OnPulseDcir()
{
  CDlgDcrPPulse dialog(this, Document());
  if (m_runModal(dialog) != platform::kIdOk)
    return;
  // Set before the rows are taken, because AdjustRows and RefreshCurve read these members and not
  // the dialog.
  m_computeDcir = dialog.m_ComputeDcir;
  m_computeP = dialog.m_ComputeP;
  TakePulseRows(dialog.m_PulseSteps);
}

void CDlgDcrp::AdjustRows(std::vector<dcir::DcirRow>& rows)
{
  dcir::ApplyRowOptions(rows, m_computeDcir, m_computeP);
}

void CDlgDcrp::RefreshCurve()
{
  // The base version has to be named: UpdateStats of this class calls RefreshCurve, so a plain
  // virtual call would recurse without end.
  CDlgDcr3::UpdateStats();
  m_plot->ShowCurves(m_computeDcir, m_computeP);
}

void CDlgDcrp::OnSetRange(NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl* ruler)
{
  // The pointer is compared with the two known rulers before it is used; any other value is
  // ignored.
  const bool resistance = ruler == &m_plot->YRuler();
  if (!resistance && ruler != &m_plot->PowerRuler())
    return;
  const int lang = gridview::SharedGridState().language;
  CDlgSetRange dialog(this, lang);
  if (m_runModal(dialog) != platform::kIdOk)
    return;
  double lo = 0;
  double hi = 0;
  const dcir::RangeCheck check = dcir::CheckRange(dialog.m_Start, dialog.m_End, lo, hi);
  if (check != dcir::RangeCheck::Ok) {
    platform::MessageBox(this, dcir::RangeMessage(check, lang == 1), L"");
    return;
  }
  // The resistance ruler holds mΩ and shows them in the list's unit.
  const double factor = resistance ? Units().ResistanceFactor() : 1.0;
  // Dividing undoes the display factor. If the factor were 0.001, an entered end of 0.05 would
  // become 50 mΩ; watts pass unchanged.
  double max = hi / factor;
  double min = lo / factor;
  // The ruler refuses an end past its value limit without a word: such an end is a typing error.
  const double limit = ruler->GetValueLimit();
  // Phrased as a negated "within the limit" so that NaN, for which both comparisons are false, is
  // refused too. With a limit of 100, a start of -120 is refused.
  if (!(std::fabs(min) <= limit && std::fabs(max) <= limit)) {
    platform::MessageBox(this, dcir::RangeMessage(dcir::RangeCheck::InputError, lang == 1), L"");
    return;
  }
  // The maximum goes first and the minimum second, both as addresses of locals. That works only
  // because a sent message is handled before the call returns; a posted one would find them gone.
  ruler->SendMessage(NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl::kMsgSetRange,
                     reinterpret_cast<platform::WParam>(&max),
                     reinterpret_cast<platform::LParam>(&min));
  // Both curves are rebuilt whichever ruler changed, and before the repaint, which would otherwise
  // draw points placed for the old range.
  for (CDcrCurve* c : {m_plot->Curve(), m_plot->PowerCurve()})
    if (c)
      c->RebuildScreenPoints();
  m_plot->Panel().Invalidate();
}

void CDlgDcrp::OnCopy()
{
  const std::vector<int> items = SelectedItems();
  if (items.empty())
    return;
  const std::wstring text = dcir::CopyRowsTextP(m_rows, items, Units());
  // The message that copying is done appears only after the clipboard took the text; a failure
  // goes to the log instead.
  if (!platform::SetClipboardGbkText(platform::WideToGbk(text))) {
    dcir::LogClipboardFailure(dcir::kDcirPLogCode);
    return;
  }
  platform::MessageBox(this, L"数据复制完毕！", L"");
}

void CDlgDcrp::OnReport()
{
  const DcirDocument doc = Document();
  CKetrinParameter* param = doc.profile.param;
  dcir::DcirReportRequest r =
      ReportRequest(dcir::kReportItemsDcirP, param ? param->GetDcrReportParam10() : std::wstring());
  // The path needs both the report folder and the test's own path; if either source is null, the
  // request keeps the path it came with.
  if (param && doc.cache)
    r.outputPath = dcir::ReportOutputPath(param->GetDcrReportDir(), doc.cache->GetPath());
  CReportPrompt prompt(this);
  const dcir::ReportResult result = dcir::WriteDcirReport(r, &prompt);
  ShowReportResult(this, result, doc.language, "CDlgDcrp::OnReport", r.outputPath,
                   dcir::kDcirPLogCode);
  // A report that could not be written (its reason said above) opens the settings to mend them.
  if (result.status == dcir::ReportStatus::kSaveFailed ||
      result.status == dcir::ReportStatus::kTemplateUnreadable)
    OnReportSetting();
}

void CDlgDcrp::OnReportSetting()
{
  CDlgDcrPReport dialog(this, Document());
  m_runModal(dialog);
}

}  // namespace dcirview
