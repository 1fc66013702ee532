/*
 * Collects a source, a target and filter settings, then runs the filter on a worker while the
 * window stays responsive. OK checks the request, prepares the filter, copies the page values and
 * starts the worker. The worker touches no control: it stores its result in a shared atomic and
 * posts progress and end messages, which the dialog handles on its own thread. m_state decides
 * what is allowed: browsing and OK act only while editing, and the posted messages count only
 * while running. The run's folder and name are kept apart from the edits, so that the end and
 * Cancel work on the same target.
 */
#include "program/shell/dialogs/data_filter_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "platform/base/codepage.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_path.h"
#include "platform/qt/qt_text.h"
#include "program/dialogs/dialog_parts.h"
#include "program/reports/report_output.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/xml_profile.h"

namespace {

constexpr int kEnglish = 1;
constexpr unsigned kIdBrowseSource = 1783;
constexpr unsigned kIdBrowseFolder = 1784;
constexpr const wchar_t* kFilterSaveSection = L"KetrinParameter\\FilterSave";

// A field's text, a path in it byte for byte (platform::WideOfQt).
std::wstring W(const QString& text)
{
  return platform::WideOfQt(text);
}

// The parent given to a widget deletes it, which is why nothing in these windows is deleted by
// hand.
QLabel* Label(QWidget* parent, const wchar_t* text)
{
  return new QLabel(Q(text), parent);
}

// Keeps the edit at least wide enough to show `sample` whole: the text, the edit's margin of 2
// pixels a side, a pixel for the cursor and the frame its style draws. Without it the grid gives
// the edits what the labels beside them leave, and the longer English labels left too little.
void FitEditTo(QLineEdit* edit, const QString& sample)
{
  QStyleOptionFrame option;
  option.initFrom(edit);
  // initFrom does not fill in the frame width, so it is set here; at 0 the style would not know of
  // the frame it has to leave room for.
  option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
  const QMargins margins = edit->textMargins();
  // This is the size inside the frame. A sample 56 pixels wide in an edit without text margins
  // gives 56 + 4 + 1 = 61, and the style then adds its frame to that.
  const QSize text(edit->fontMetrics().horizontalAdvance(sample) + 2 * 2 + 1 + margins.left() +
                       margins.right(),
                   edit->sizeHint().height());
  edit->setMinimumWidth(
      edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width());
}

}  // namespace

// ---- plain helpers ---------------------------------------------------------------------------

EFilterMessage PrepareMessageOf(EFilterPrepare result)
{
  switch (result) {
    case EFilterPrepare::kSourceMissing: return EFilterMessage::kSourceMissing;
    case EFilterPrepare::kSavePathInvalid: return EFilterMessage::kSavePathInvalid;
    case EFilterPrepare::kSameFile: return EFilterMessage::kSameFile;
    case EFilterPrepare::kTargetNotCreated: return EFilterMessage::kTargetNotCreated;
    // OnOK gets here only when the open result names no cause; otherwise it shows that cause in
    // place of this general text.
    case EFilterPrepare::kSourceNotOpened: return EFilterMessage::kSourceMissing;
    case EFilterPrepare::kIndexFailed:
    case EFilterPrepare::kOk: break;
  }
  return EFilterMessage::kFailed;
}

std::wstring FilterEndText(const FilterOutcome& outcome, int language)
{
  // The text is built in order: the message itself, then what became of the output, then the
  // damage warning, which can follow a failure as well as a success.
  const EFilterMessage message = FinishMessageOf(outcome);
  std::wstring text = GetFilterMessageText(message, language);
  if (message == EFilterMessage::kFailed) {
    text += Pick(language, L": 读取源文件或写入保存文件出错, 未保存任何文件",
                 L": the source could not be read or the new file could not be written; nothing "
                 L"was saved");
    // A write error of 0 means that no cause was recorded, so no cause line is added.
    if (outcome.writeError != 0)
      text += L"\n" + reports::OutputCauseText(outcome.writeError, language);
  }
  else if (message == EFilterMessage::kFinishedNoData)
    text += Pick(language, L"\n未保存文件", L"\nNo file was saved");
  // A damaged source gave only the records it kept: the end does not say that all went well.
  if (outcome.sourceDamage.Damaged())
    text += L"\n" + OpenDamageText(outcome.sourceDamage, language == kEnglish);
  return text;
}

bool ReadFilterOpenNew(NS_ZEQ::CXmlProfile* profile)
{
  // Without a profile, or with the key not yet written, the option reads as off.
  return profile != nullptr && profile->GetInt(kFilterSaveSection, L"FilterOpenNew", 0) != 0;
}

void WriteFilterOpenNew(NS_ZEQ::CXmlProfile* profile, bool open)
{
  if (profile != nullptr)
    profile->WriteInt(kFilterSaveSection, L"FilterOpenNew", open ? 1 : 0);
}

// ---- stage page ------------------------------------------------------------------------------

CDataFilterLDPage::CDataFilterLDPage(int language, QWidget* parent) : platform::Window(parent)
{
  const int lang = language;
  auto* grid = new QGridLayout(this);
  grid->addWidget(Label(this, Pick(lang, L"按以下时间段对每一个过程/工步的数据进行过滤",
                                   L"Filtering the data by the following time for each "
                                   L"procedure/step")),
                  0, 0, 1, 7);
  m_stage1End = new QLineEdit(this);
  m_stage2End = new QLineEdit(this);
  m_dV1 = new QLineEdit(this);
  m_dT = new QLineEdit(this);
  m_dV3 = new QLineEdit(this);
  m_stage2Start = new QLabel(QStringLiteral("0"), this);
  m_stage3Start = new QLabel(QStringLiteral("0"), this);
  // Room for a time of the presets' form and for a step of five digits.
  for (QLineEdit* time : {m_stage1End, m_stage2End})
    FitEditTo(time, QStringLiteral("00:00:00"));
  // The step edits take shorter texts than the time edits, so they get a smaller minimum. It
  // bounds the width only, and longer numbers can still be typed.
  for (QLineEdit* step : {m_dV1, m_dT, m_dV3})
    FitEditTo(step, QStringLiteral("00000"));

  // A stage row: name, start, "--", end edit, the step's label and edit, the unit.
  auto addStage = [&](int row, const wchar_t* name, QLabel* start, QLineEdit* end,
                      const wchar_t* step, QLineEdit* value, const wchar_t* unit) {
    grid->addWidget(Label(this, name), row, 0);
    grid->addWidget(start, row, 1);
    grid->addWidget(Label(this, L"--"), row, 2);
    grid->addWidget(end, row, 3);
    grid->addWidget(Label(this, step), row, 4);
    grid->addWidget(value, row, 5);
    grid->addWidget(Label(this, unit), row, 6);
  };
  // The first stage starts at a fixed 0. Its label is not kept in a member because nothing changes
  // it later.
  addStage(1, Pick(lang, L"第一段：", L"FirstStage:"), new QLabel(QStringLiteral("0"), this),
           m_stage1End, Pick(lang, L"Sec. ,  当 dV≥", L"Sec. , when dV≥"), m_dV1,
           Pick(lang, L"mV 抽取一个数据;", L"mV Extract one data;"));
  addStage(2, Pick(lang, L"第二段：", L"SecondStage:"), m_stage2Start, m_stage2End,
           Pick(lang, L"Sec. ,  当 dT≥", L"Sec. ,  when dT≥"), m_dT,
           Pick(lang, L"ms 抽取一个数据;", L"mT Extract one data;"));

  // The last stage has no end, so it does not fit addStage: its text spans columns 2 to 4, which
  // keeps the value in column 5 and the unit in column 6, in line with the rows above.
  grid->addWidget(Label(this, Pick(lang, L"第三段：", L"ThirdStage:")), 3, 0);
  grid->addWidget(m_stage3Start, 3, 1);
  grid->addWidget(Label(this, Pick(lang, L"Sec.以后 ,  当 dV≥", L"Sec.then , when dV≥")), 3, 2, 1,
                  3);
  grid->addWidget(m_dV3, 3, 5);
  grid->addWidget(Label(this, Pick(lang, L"mV 抽取一个数据;", L"mV Extract one data;")), 3, 6);

  auto* c1 = new QPushButton(Q(Pick(lang, L"C1率", L"C1")), this);
  auto* c2 = new QPushButton(Q(Pick(lang, L"C2率", L"C2")), this);
  QObject::connect(c1, &QPushButton::clicked, this, [this] { OnPresetC1(); });
  QObject::connect(c2, &QPushButton::clicked, this, [this] { OnPresetC2(); });
  auto* presets = new QHBoxLayout;
  presets->addStretch(1);
  presets->addWidget(c1);
  presets->addWidget(c2);
  grid->addLayout(presets, 4, 0, 1, 7);
  grid->setRowStretch(5, 1);

  // The end of a stage is the start of the next.
  QObject::connect(m_stage1End, &QLineEdit::textChanged, m_stage2Start, &QLabel::setText);
  QObject::connect(m_stage2End, &QLineEdit::textChanged, m_stage3Start, &QLabel::setText);
  // This comes after the two connections on purpose: setting the end edits emits textChanged,
  // which copies the preset's times into the start labels. Called earlier, it would leave both
  // labels at "0".
  OnPresetC1();
}

void CDataFilterLDPage::SetTexts(const CDataFilterLD::Texts& texts)
{
  m_stage1End->setText(Q(texts.stage1End));
  m_stage2End->setText(Q(texts.stage2End));
  m_dV1->setText(Q(texts.dV1));
  m_dT->setText(Q(texts.dT));
  m_dV3->setText(Q(texts.dV3));
}

CDataFilterLD::Texts CDataFilterLDPage::GetTexts() const
{
  // The values are matched to the fields of Texts by position, so this order must stay that of the
  // struct.
  return {W(m_stage1End->text()), W(m_stage2End->text()), W(m_dV1->text()), W(m_dT->text()),
          W(m_dV3->text())};
}

const CDataFilterLD& CDataFilterLDPage::ReadValues()
{
  // m_values outlives the call, which is how a number that cannot be read falls back to the one
  // read before. The caller gets a reference to it and must copy what it wants to keep.
  m_values.ReadValues(GetTexts());
  return m_values;
}

QString CDataFilterLDPage::StartLabel(int stage) const
{
  // Any stage other than 2 gives the label of stage 3.
  return stage == 2 ? m_stage2Start->text() : m_stage3Start->text();
}

// ---- condition page --------------------------------------------------------------------------

CDataFilterMCPage::CDataFilterMCPage(int language, QWidget* parent) : platform::Window(parent)
{
  auto* column = new QVBoxLayout(this);
  // The loop below indexes these captions by row up to kRows. More rows would also need captions
  // here, a wider clamp in Row() and further OR members.
  const wchar_t* groups[3][2] = {{L"条件1", L"Filter Parameter 1"},
                                 {L"条件2", L"Filter Parameter 2"},
                                 {L"条件3", L"Filter Parameter 3"}};
  for (int row = 0; row < CDataFilterMC::kRows; ++row) {
    auto* box = new QGroupBox(Q(Pick(language, groups[row][0], groups[row][1])), this);
    auto* grid = new QGridLayout(box);
    RowControls& rc = m_rows[row];
    rc.field = new QComboBox(box);
    rc.op = new QComboBox(box);
    rc.value = new QLineEdit(box);
    rc.unit = new QLabel(box);
    rc.unit->setMinimumWidth(30);
    // Fields are added in the order of their numbers, so the combo index is the field number.
    // OnFieldChanged and ReadConditions rely on that.
    for (int f = 0; f < kFieldCount; ++f)
      rc.field->addItem(Q(GetFieldText(f, language)));
    // A combo box selects its first item when items are added to an empty list; -1 takes that
    // back, so that an untouched row has no field.
    rc.field->setCurrentIndex(-1);
    // Until a field is chosen the row offers these three operators with none selected.
    FillOperators(row, {kOpGe, kOpLe, kOpEq}, kOpNone);
    auto* clear = new QPushButton(Q(Pick(language, L"清除", L"Clear")), box);
    grid->addWidget(Label(box, Pick(language, L"参数类型", L"Filed")), 0, 0);
    grid->addWidget(Label(box, Pick(language, L"符号", L"OP")), 0, 1);
    grid->addWidget(Label(box, Pick(language, L"值", L"Value")), 0, 2);
    grid->addWidget(rc.field, 1, 0);
    grid->addWidget(rc.op, 1, 1);
    grid->addWidget(rc.value, 1, 2);
    grid->addWidget(rc.unit, 1, 3);
    grid->addWidget(clear, 1, 4);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(2, 2);
    // activated is emitted for a choice by the user, not for setCurrentIndex. Clearing a row
    // therefore does not run OnFieldChanged, and its operator list stays.
    QObject::connect(rc.field, &QComboBox::activated, this,
                     [this, row](int) { OnFieldChanged(row); });
    QObject::connect(clear, &QPushButton::clicked, this, [this, row] { OnClearRow(row); });
    column->addWidget(box);
    if (row == CDataFilterMC::kRows - 1)
      break;
    // The join between this row (or the result so far) and the next.
    auto* joinRow = new QHBoxLayout;
    // Only the OR button is remembered. The two exclude each other, so an OR that is not checked
    // means AND.
    auto* orRadio = new QRadioButton(QStringLiteral("OR"), this);
    auto* andRadio = new QRadioButton(QStringLiteral("AND"), this);
    // Both pairs of radios have the page as parent, and Qt would treat all four as one exclusive
    // set. A group for each join keeps the two choices independent.
    auto* group = new QButtonGroup(this);
    group->addButton(orRadio);
    group->addButton(andRadio);
    andRadio->setChecked(true);
    joinRow->addStretch(1);
    joinRow->addWidget(orRadio);
    joinRow->addWidget(andRadio);
    joinRow->addStretch(1);
    column->addLayout(joinRow);
    (row == 0 ? m_or1 : m_or2) = orRadio;
  }
  column->addStretch(1);
}

void CDataFilterMCPage::FillOperators(int row, const std::vector<int>& ops, int selected)
{
  QComboBox* combo = m_rows[Row(row)].op;
  // The old list goes together with its selection, so an operator chosen for the former field is
  // not carried over to the new one.
  combo->clear();
  for (int op : ops)
    combo->addItem(Q(GetOperatorText(op)), op);
  // The operator code is kept as item data because the position of an operator depends on the
  // list. With the list kOpGe, kOpLe, kOpEq and kOpEq selected, findData gives 2. A code that is
  // not in the list gives -1, no selection.
  combo->setCurrentIndex(selected == kOpNone ? -1 : combo->findData(selected));
}

void CDataFilterMCPage::OnFieldChanged(int row)
{
  RowControls& rc = m_rows[Row(row)];
  const int field = rc.field->currentIndex();
  rc.unit->setText(Q(GetUnitText(field)));
  // Starts as kOpNone so that nothing is preselected unless GetOperatorsForField names an
  // operator. The value typed in the row is left alone.
  int selected = kOpNone;
  const std::vector<int> ops = GetOperatorsForField(field, selected);
  FillOperators(row, ops, selected);
}

void CDataFilterMCPage::OnClearRow(int row)
{
  RowControls& rc = m_rows[Row(row)];
  // ReadConditions turns the index -1 into kFieldNone and kOpNone, so a cleared row reaches the
  // model as a row without field and operator.
  rc.field->setCurrentIndex(-1);
  rc.op->setCurrentIndex(-1);
  rc.value->clear();
}

const CDataFilterMC& CDataFilterMCPage::ReadConditions()
{
  std::array<std::wstring, CDataFilterMC::kRows> texts;
  for (int row = 0; row < CDataFilterMC::kRows; ++row) {
    const RowControls& rc = m_rows[row];
    // The field is taken from the index, the operator from the item data; the two must not be
    // mixed up, since operator lists differ in content.
    m_model.SetField(row, rc.field->currentIndex() < 0 ? kFieldNone : rc.field->currentIndex());
    m_model.SetOperator(row, rc.op->currentIndex() < 0 ? kOpNone : rc.op->currentData().toInt());
    texts[row] = W(rc.value->text());
  }
  m_model.ReadValues(texts);
  // Each flag is true for OR and false for AND: the first stands between rows 0 and 1, the second
  // between that result and row 2.
  m_model.ReadJoins(m_or1->isChecked(), m_or2->isChecked());
  return m_model;
}

// ---- same-file prompt ------------------------------------------------------------------------

CDlgExistSameFileTip::CDlgExistSameFileTip(int language, QWidget* parent) : platform::Dialog(parent)
{
  SetWindowText(Pick(language, L"提示", L"Tip"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(Label(this, Pick(language, L"文件已经存在，要替换吗？",
                                     L"Same File has existed, need to cover it?")));
  column->addLayout(MakeOkCancelRow(this, Q(Pick(language, L"确认", L"OK")),
                                    Q(Pick(language, L"取消", L"Cancel"))));
  resize(300, 110);
}

// ---- the dialog ------------------------------------------------------------------------------

CDataFilterDlg::CDataFilterDlg(Context context, QWidget* parent)
    : platform::Dialog(parent), m_ctx(std::move(context))
{
  // The argument has been moved into m_ctx, so the constructor reads the context from the member
  // only.
  const int lang = m_ctx.language;
  auto* column = new QVBoxLayout(this);
  auto* files = new QGridLayout;
  m_source = new QLineEdit(this);
  m_folder = new QLineEdit(this);
  m_name = new QLineEdit(this);
  auto* browseSource = new QPushButton(Q(Pick(lang, L"浏览..", L"Open..")), this);
  auto* browseFolder = new QPushButton(Q(Pick(lang, L"浏览..", L"Open..")), this);
  // The browse buttons arrive in OnCommand under these ids, while the radios call SelectMethod
  // directly.
  platform::BindCommand(browseSource, this, kIdBrowseSource);
  platform::BindCommand(browseFolder, this, kIdBrowseFolder);
  files->addWidget(Label(this, Pick(lang, L"数据文件", L"QDR File")), 0, 0);
  files->addWidget(m_source, 0, 1, 1, 2);
  files->addWidget(browseSource, 0, 3);
  files->addWidget(Label(this, Pick(lang, L"保存路径", L"SavePath")), 1, 0);
  files->addWidget(m_folder, 1, 1, 1, 2);
  files->addWidget(browseFolder, 1, 3);
  files->addWidget(Label(this, Pick(lang, L"文件名", L"FileName")), 2, 0);
  files->addWidget(m_name, 2, 1);
  files->addWidget(Label(this, L".qdr"), 2, 2);
  files->setColumnStretch(1, 1);
  column->addLayout(files);

  auto* methods = new QHBoxLayout;
  m_method1 = new QRadioButton(Q(Pick(lang, L"方式一", L"FilterMethod1")), this);
  m_method2 = new QRadioButton(Q(Pick(lang, L"方式二", L"FilterMethod2")), this);
  // clicked is emitted for the user's clicks but not for setChecked, so the setChecked calls in
  // SelectMethod do not lead back here.
  QObject::connect(m_method1, &QRadioButton::clicked, this, [this] { SelectMethod(0); });
  QObject::connect(m_method2, &QRadioButton::clicked, this, [this] { SelectMethod(1); });
  methods->addWidget(m_method1);
  methods->addWidget(m_method2);
  methods->addStretch(1);
  column->addLayout(methods);

  m_pageFrame = new QFrame(this);
  m_pageFrame->setFrameShape(QFrame::StyledPanel);
  // Given the frame as parent, this becomes the frame's layout. SelectMethod fetches it from there
  // and casts it, so the frame must keep a QStackedLayout.
  auto* pages = new QStackedLayout(m_pageFrame);
  pages->setContentsMargins(20, 10, 20, 20);
  m_stagePage = new CDataFilterLDPage(lang, m_pageFrame);
  m_conditionPage = new CDataFilterMCPage(lang, m_pageFrame);
  pages->addWidget(m_stagePage);
  pages->addWidget(m_conditionPage);
  column->addWidget(m_pageFrame, 1);

  m_openNew = new QCheckBox(
      Q(Pick(lang, L"过滤完后立即打开QDR文件", L"Open File when Finishing Filtered")), this);
  column->addWidget(m_openNew);
  m_progress = new QProgressBar(this);
  // A range of 0 to 0 would make QProgressBar show its busy animation; 0 to 1 with the value 0
  // shows an empty bar before the first run.
  m_progress->setRange(0, 1);
  m_progress->setValue(0);
  column->addWidget(m_progress);
  column->addLayout(MakeOkCancelRow(this, Q(Pick(lang, L"确定", L"OK")),
                                    Q(Pick(lang, L"取消", L"Cancel")), &m_ok, &m_cancel));

  OnMessage(WM_FILTER_PROGRESS, [this](platform::WParam position, platform::LParam total) {
    // Progress still queued when a run ends is dropped here; otherwise it would fill the bar again
    // after the failure path has reset it.
    if (m_state == State::kRunning) {
      // The bar counts in int, so a total of 3000000000 is capped at 2147483647. The range goes
      // first because setValue ignores a value outside the current range.
      m_progress->setRange(0, static_cast<int>(std::min<platform::LParam>(total, INT32_MAX)));
      m_progress->setValue(static_cast<int>(std::min<platform::WParam>(position, INT32_MAX)));
    }
    return 0;
  });
  OnMessage(WM_FILTER_FINISHED,
            [this](platform::WParam w, platform::LParam l) { return OnFilterFinished(w, l); });
  resize(560, 520);
}

CDataFilterDlg::~CDataFilterDlg()
{
  // Ends a run that is still going when the dialog is destroyed without OnCancel or
  // OnFilterFinished having dealt with it.
  if (m_filter)
    m_filter->Stop();
}

void CDataFilterDlg::OnInitDialog()
{
  const int lang = m_ctx.language;
  SetWindowText(Pick(lang, L"数据过滤", L"Data Filter"));
  // The preset is read here and nowhere later, so SetSourceFile has to be called before the dialog
  // is initialised to have an effect. The proposed file name is derived from the same path.
  m_source->setText(Q(m_presetSource));
  m_folder->setText(m_ctx.param ? Q(m_ctx.param->GetFilterSavePath()) : QString());
  m_name->setText(Q(DefaultFilterFileName(m_presetSource)));
  SelectMethod(FilterSettings::kMethodConditions);
  m_openNew->setChecked(ReadFilterOpenNew(m_ctx.profile));
}

void CDataFilterDlg::SelectMethod(int method)
{
  // Any value other than kMethodStages selects the conditions, so m_method holds one of the two
  // methods. Radios and page are then set from m_method and cannot disagree with it.
  m_method = method == FilterSettings::kMethodStages ? FilterSettings::kMethodStages
                                                     : FilterSettings::kMethodConditions;
  m_method1->setChecked(m_method == FilterSettings::kMethodStages);
  m_method2->setChecked(m_method == FilterSettings::kMethodConditions);
  auto* pages = static_cast<QStackedLayout*>(m_pageFrame->layout());
  pages->setCurrentWidget(m_method == FilterSettings::kMethodStages
                              ? static_cast<QWidget*>(m_stagePage)
                              : static_cast<QWidget*>(m_conditionPage));
}

bool CDataFilterDlg::OnCommand(unsigned id)
{
  if (id == kIdBrowseSource) {
    OnBrowseSource();
    return true;
  }
  if (id == kIdBrowseFolder) {
    OnBrowseFolder();
    return true;
  }
  return platform::Dialog::OnCommand(id);
}

void CDataFilterDlg::OnBrowseSource()
{
  // SetRunning does not disable the browse buttons, so this test is what keeps the paths unchanged
  // during a run.
  if (m_state != State::kEditing)
    return;
  // The filter string alternates a label and its pattern and ends with two bars. When the user
  // cancels, no path comes back and the edit keeps its text.
  if (auto path = platform::GetOpenFileName(this, Pick(m_ctx.language, L"打开", L"Open"),
                                            L"qdr files(*.qdr)|*.qdr|All Files(*.*)|*.*||",
                                            W(m_source->text())))
    m_source->setText(Q(*path));
}

void CDataFilterDlg::OnBrowseFolder()
{
  if (m_state != State::kEditing)
    return;
  if (auto folder = platform::BrowseForFolder(this, L"Opening", W(m_folder->text())))
    m_folder->setText(Q(*folder));
}

void CDataFilterDlg::Refuse(EFilterMessage message, bool withCaption)
{
  const int lang = m_ctx.language;
  // Refusals by the request check carry a caption; those found later, while the filter is prepared
  // or started, pass false and show an empty one.
  const std::wstring caption = withCaption ? GetFilterMessageCaption(message, lang) : L"";
  platform::MessageBox(this, GetFilterMessageText(message, lang), caption,
                       platform::kMbOk | platform::kMbIconError);
}

bool CDataFilterDlg::AskReplace()
{
  CDlgExistSameFileTip tip(m_ctx.language, this);
  // Any answer but OK counts as no, closing the prompt included.
  return tip.DoModal() == platform::kIdOk;
}

void CDataFilterDlg::SetRunning(bool running)
{
  // Switches between editing and running only; kEnded is set where the dialog closes. Cancel stays
  // enabled to stop the run, and so does the open-when-finished box, which is read only at the
  // end.
  m_state = running ? State::kRunning : State::kEditing;
  m_ok->setEnabled(!running);
  // The run works on a snapshot of the values; the pages are closed until it ends.
  for (QWidget* w : std::initializer_list<QWidget*>{m_source, m_folder, m_name, m_method1,
                                                    m_method2, m_stagePage, m_conditionPage})
    w->setEnabled(!running);
}

void CDataFilterDlg::OnOK()
{
  // Also keeps a second run from starting while one is going or after the dialog has ended.
  if (m_state != State::kEditing)
    return;
  const std::wstring source = W(m_source->text());
  const std::wstring folder = W(m_folder->text());
  const std::wstring name = W(m_name->text());
  // Only a starting value: CheckFilterRequest reports its own reason through it when it returns
  // false.
  EFilterMessage refusal = EFilterMessage::kFailed;
  if (!CheckFilterRequest(source, folder, name, refusal)) {
    Refuse(refusal, true);
    return;
  }
  // A target that is the source is refused before anyone is asked to replace it.
  if (IsSameFile(source, MakeTargetPath(folder, name))) {
    Refuse(EFilterMessage::kSameFile, false);
    return;
  }
  if (FilterTargetExists(folder, name) && !AskReplace())
    return;
  // The folder is remembered as soon as the request is accepted, so it is kept even if the
  // preparation below fails or the run is cancelled.
  if (m_ctx.param)
    m_ctx.param->SetFilterSavePath(folder);

  // Both pages are read whichever method is chosen, and settings.method tells the filter which
  // part applies. Later changes to the pages do not reach these copies.
  FilterSettings settings;
  settings.method = m_method;
  settings.stages = m_stagePage->ReadValues();
  settings.conditions = m_conditionPage->ReadConditions();

  m_filter = std::make_unique<CDataFilter>();
  // The open document's index is passed on only if its path equals the source text exactly.
  // Another spelling of the same path gives null, and the filter is prepared without it.
  const CDataStatistics* documentIndex =
      !m_ctx.documentPath.empty() && m_ctx.documentPath == source ? m_ctx.documentIndex : nullptr;
  const EFilterPrepare prepared = m_filter->PrepareFile(source, folder, name, documentIndex);
  if (prepared != EFilterPrepare::kOk) {
    // Both reasons are held by the filter, so they are fetched before the reset destroys it.
    const OpenResult why = m_filter->GetSourceOpenResult();
    const int writeError = m_filter->GetWriteError();
    m_filter.reset();
    // A source that is there but is no test-data file this program opens says why.
    if (prepared == EFilterPrepare::kSourceNotOpened && !why.Ok())
      platform::MessageBox(this, OpenResultText(why, m_ctx.language == 1), L"",
                           platform::kMbOk | platform::kMbIconError);
    // A copy that cannot be made beside the target says why (a read-only or full disk).
    else if (prepared == EFilterPrepare::kTargetNotCreated && writeError != 0)
      platform::MessageBox(this,
                           GetFilterMessageText(EFilterMessage::kTargetNotCreated, m_ctx.language) +
                               L"\n" + reports::OutputCauseText(writeError, m_ctx.language),
                           L"", platform::kMbOk | platform::kMbIconError);
    else
      Refuse(PrepareMessageOf(prepared), false);
    return;
  }
  // OnFilterFinished and OnCancel build the target path from these two, not from the edits.
  m_runFolder = folder;
  m_runName = name;
  m_progress->setRange(0,
                       static_cast<int>(std::min<uint32_t>(m_filter->GetCycleCount(), INT32_MAX)));
  m_progress->setValue(0);
  // The handlers ignore messages in any other state, so the dialog must count as running before
  // the worker can report.
  SetRunning(true);
  // The callbacks capture this reference and the shared result instead of the dialog itself,
  // because they are called from the worker.
  const platform::WindowRef self = Ref();
  // A new atomic for each run: a callback left over from an earlier run would still write to its
  // own and not to this one.
  m_workerResult = std::make_shared<std::atomic<int>>(-1);
  const auto result = m_workerResult;
  const bool started = m_filter->Start(
      settings,
      [self](uint32_t position, uint32_t total) {
        self.PostMessage(WM_FILTER_PROGRESS, position, static_cast<platform::LParam>(total));
      },
      [self, result](const FilterOutcome& outcome) {
        // Stored before the message is posted, so that OnCancel can learn of a finished run whose
        // message is still waiting in the queue.
        result->store(static_cast<int>(outcome.result));
        self.PostMessage(WM_FILTER_FINISHED, static_cast<platform::WParam>(outcome.result),
                         static_cast<platform::LParam>(outcome.recordBytes));
      });
  // No worker runs, so no end message will come; the dialog has to return to editing by itself.
  if (!started) {
    m_filter.reset();
    SetRunning(false);
    Refuse(EFilterMessage::kFailed, false);
  }
}

platform::LResult CDataFilterDlg::OnFilterFinished(platform::WParam wParam, platform::LParam lParam)
{
  if (m_state != State::kRunning)
    return 0;  // a stop by Cancel already ended the dialog
  // The message carries only the result and the byte count. The source damage and the write error
  // are fetched from the filter, after the worker has been joined.
  m_outcome.result = static_cast<EFilterResult>(wParam);
  m_outcome.recordBytes = static_cast<uint64_t>(lParam);
  if (m_filter) {
    m_filter->Stop();  // the worker has reported; join it
    m_outcome.sourceDamage = m_filter->GetSourceDamage();
  }
  const int lang = m_ctx.language;
  const std::wstring target = MakeTargetPath(m_runFolder, m_runName);
  // A failure is the one end that leaves the dialog open, so the user can change the request and
  // press OK again. The write error is read before the filter is destroyed.
  if (m_outcome.result == EFilterResult::kFailed) {
    m_outcome.writeError = m_filter ? m_filter->GetWriteError() : 0;
    m_filter.reset();
    SetRunning(false);
    m_progress->setValue(0);
    platform::MessageBox(this, FilterEndText(m_outcome, lang), L"",
                         platform::kMbOk | platform::kMbIconError);
    return 0;
  }
  if (m_outcome.result == EFilterResult::kStopped) {
    // A run that reports itself stopped closes the dialog like Cancel, without a message.
    m_state = State::kEnded;
    EndDialog(platform::kIdCancel);
    return 0;
  }
  // A run that keeps no record writes no copy (the filter removed its temporary file) and so
  // replaces nothing: a file already at the target stays as it was.
  const bool noData = m_outcome.result == EFilterResult::kNothingMatched;
  // Set before the message box, which processes events while it is open: OK and the browse buttons
  // then do nothing.
  m_state = State::kEnded;
  platform::MessageBox(this, FilterEndText(m_outcome, lang), L"", platform::kMbOk);
  const bool open = m_openNew->isChecked();
  // Needs a file from this run, so nothing is opened when no record matched, even if an older file
  // lies at the target. The opener may also have supplied no function.
  if (open && !noData && m_ctx.openDocument)
    m_ctx.openDocument(target);
  if (m_ctx.param)
    m_ctx.param->SetFilterSavePath(m_runFolder);
  // The choice is saved after a finished run and after one without matches, but not after a
  // failure or Cancel.
  WriteFilterOpenNew(m_ctx.profile, open);
  EndDialog(platform::kIdOk);
  return 0;
}

void CDataFilterDlg::OnCancel()
{
  // While no run is going, Cancel only closes the dialog; files and m_outcome stay as they are.
  if (m_filter && m_state == State::kRunning) {
    // The worker stops at its next test of the flag and removes what it wrote.
    m_filter->Stop();
    // A run that ended just before the stop was asked for has saved its copy: Cancel keeps none.
    if (m_workerResult && m_workerResult->load() == static_cast<int>(EFilterResult::kFinished)) {
      // With an error code, remove does not throw when the file is missing or cannot be deleted,
      // and the dialog closes in either case.
      std::error_code ec;
      std::filesystem::remove(platform::WideToUtf8(MakeTargetPath(m_runFolder, m_runName)), ec);
    }
    m_outcome.result = EFilterResult::kStopped;
    m_filter.reset();
  }
  // An end message still in the queue finds this state and is ignored by OnFilterFinished, so the
  // dialog is not ended twice.
  m_state = State::kEnded;
  EndDialog(platform::kIdCancel);
}
