/*
 * Lets the user choose cycles and steps for several files through one pair of check lists that
 * show one file at a time. Whatever leaves the lists is first stored under the index of the file
 * they were filled from: cycles in m_work, steps in m_stepChoices. Those two indexes, m_nCycleFile
 * and m_nStepFile, may therefore move only after the old checks are saved. OK stores the visible
 * checks once more and then copies the cycles from the work records to the caller's.
 */
#include "program/curveview/dlg_graph_step_setting.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "common/win_format.h"
#include "platform/qt/qt_text.h"
#include "program/curves/curve_menus.h"

using NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox;
using NS_ZEQ_WND::NS_ZEQ_WND_REPORT::CCheckReportCtrl;

namespace {

// The controls whose text the display language sets: id, Chinese, English.
struct ControlText {
  unsigned id;
  const wchar_t* chinese;
  const wchar_t* english;
};
constexpr unsigned kFileLabel = 1662;
constexpr unsigned kCycleFrame = 1664;
constexpr unsigned kFromLabel = 1666;
constexpr unsigned kToLabel = 1668;
constexpr unsigned kStepFrame = 1670;
constexpr ControlText kTexts[] = {
    {kFileLabel, L"文件选择：", L"FILE OF CHOICE"},
    {kCycleFrame, L"循环选择", L"CYCLE OF YOUR CHOICE"},
    {kFromLabel, L"从:", L"FROM: "},
    {kToLabel, L"到:", L"TO: "},
    {CDlgGraphStepSetting::kApply, L"应用", L"Apply"},
    {CDlgGraphStepSetting::kSelectAll, L"全选", L"Select ALl"},
    {CDlgGraphStepSetting::kReverse, L"反选", L"Reverse Select"},
    {kStepFrame, L"工步选择", L"STEP OF YOUR CHOICE"},
    {CDlgGraphStepSetting::kCopyToOthers, L"复制当前参数给其它通道", L"COPY PARAMS TO OTHER CHL"},
    {platform::kIdOk, L"确定", L"OK"},
    {platform::kIdCancel, L"取消", L"CANCLE"},
};
// The first index is the language (0 Chinese, 1 English), the second the column.
constexpr const wchar_t* kStepColumns[2][2] = {{L"工步号", L"工步名称"},
                                               {L"Step Index", L"Step Name"}};
constexpr int kStepColumnWidths[2] = {100, 280};

// Pixel layout.
constexpr int kStepDlgWidth = 720;
constexpr int kStepDlgHeight = 480;
constexpr int kRow = 24;
constexpr int kCycleLeft = 10;
constexpr int kCycleWidth = 290;
constexpr int kStepLeft = 310;
constexpr int kStepWidth = 400;
constexpr int kFrameTop = 44;
constexpr int kFrameHeight = 380;
constexpr int kStepDlgButtonTop = 440;

}  // namespace

CDlgGraphStepSetting::CDlgGraphStepSetting(QWidget* parent) : platform::Dialog(parent)
{
  SetWindowText(L"显示工步设置");
  BuildControls();
}

void CDlgGraphStepSetting::BuildControls()
{
  resize(kStepDlgWidth, kStepDlgHeight);
  auto place = [this](QWidget* w, unsigned id, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
    // Id 0 marks a control without translated text; the others are found again by SetTexts through
    // this map.
    if (id != 0)
      m_texts[id] = w;
  };
  auto button = [this, &place](unsigned id, int x, int y, int width) {
    auto* b = new QPushButton(this);
    place(b, id, x, y, width, 28);
    platform::BindCommand(b, this, id);
  };
  place(new QLabel(this), kFileLabel, kCycleLeft, 12, 110, kRow);
  m_fileCombo = new QComboBox(this);
  place(m_fileCombo, 0, kCycleLeft + 114, 10, kStepDlgWidth - kCycleLeft - 124, kRow + 2);
  connect(m_fileCombo, &QComboBox::activated, this, [this] { OnFileChange(); });

  // The frame is a sibling of the controls drawn inside it, not their parent. Qt stacks later
  // siblings on top, so it has to be created before them or it would cover them and take their
  // clicks.
  place(new QGroupBox(this), kCycleFrame, kCycleLeft, kFrameTop, kCycleWidth, kFrameHeight);
  m_cycleList = new CListCheckBox(this);
  m_cycleList->CreateChild(this,
                           {kCycleLeft + 10, kFrameTop + 24, kCycleLeft + kCycleWidth - 10,
                            kFrameTop + 264},
                           kCycleList);
  m_cycleList->SetOptions(NS_ZEQ_WND::NS_ZEQ_WND_LIST::kClickAnywhere);
  const int rangeTop = kFrameTop + 274;
  place(new QLabel(this), kFromLabel, kCycleLeft + 10, rangeTop, 40, kRow);
  m_fromCombo = new QComboBox(this);
  place(m_fromCombo, 0, kCycleLeft + 56, rangeTop, 80, kRow);
  place(new QLabel(this), kToLabel, kCycleLeft + 146, rangeTop, 40, kRow);
  m_toCombo = new QComboBox(this);
  place(m_toCombo, 0, kCycleLeft + 190, rangeTop, 80, kRow);
  button(kApply, kCycleLeft + 10, rangeTop + 34, 76);
  button(kSelectAll, kCycleLeft + 92, rangeTop + 34, 80);
  button(kReverse, kCycleLeft + 178, rangeTop + 34, 102);

  place(new QGroupBox(this), kStepFrame, kStepLeft, kFrameTop, kStepWidth, kFrameHeight);
  m_stepList = new CCheckReportCtrl(this);
  place(m_stepList, 0, kStepLeft + 10, kFrameTop + 24, kStepWidth - 20, 300);
  button(kCopyToOthers, kStepLeft + 10, kFrameTop + 334, kStepWidth - 20);
  button(platform::kIdOk, kStepDlgWidth - 220, kStepDlgButtonTop, 96);
  button(platform::kIdCancel, kStepDlgWidth - 112, kStepDlgButtonTop, 96);
  // Gives the controls a first text; OnInitDialog sets them again by the display language.
  SetTexts(0);
}

void CDlgGraphStepSetting::SetTexts(int language)
{
  for (const ControlText& t : kTexts) {
    const QString text = Q(language == MultiLang::kLangEn ? t.english : t.chinese);
    // Each kind of control takes its text through a different setter, so the widget's class is
    // tested at run time. A null widget fails all three casts and is passed over.
    QWidget* w = m_texts[t.id];
    if (auto* label = qobject_cast<QLabel*>(w))
      label->setText(text);
    else if (auto* frame = qobject_cast<QGroupBox*>(w))
      frame->setTitle(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->setText(text);
  }
}

QComboBox* CDlgGraphStepSetting::Combo(unsigned id) const
{
  switch (id) {
    case kFileCombo: return m_fileCombo;
    case kFromCombo: return m_fromCombo;
    case kToCombo: return m_toCombo;
    default: return nullptr;
  }
}

void CDlgGraphStepSetting::SetFiles(const std::vector<ContrastFileItem*>& files)
{
  // The pointers are dereferenced here and again on OK, so none may be null. m_files and m_work
  // match index by index.
  m_files = files;
  m_work.clear();
  for (const ContrastFileItem* file : files)
    m_work.push_back(*file);
}

void CDlgGraphStepSetting::OnInitDialog()
{
  const int language = CurveDisplayLanguage();
  m_stepList->DeleteAllColumns();
  for (int c = 0; c < 2; ++c)
    m_stepList->InsertColumn(c, kStepColumns[language == MultiLang::kLangEn ? 1 : 0][c],
                             kStepColumnWidths[c]);
  SetTexts(language);
  for (const ContrastFileItem& file : m_work)
    m_fileCombo->addItem(Q(StepChoiceFileText(file)));
  if (!m_work.empty()) {
    // A programmatic index change does not emit activated, so OnFileChange does not run and the
    // first file has to be shown explicitly. m_nCycleFile is still -1 here, which keeps
    // ShowFileCycles from storing the empty list as somebody's choice.
    m_fileCombo->setCurrentIndex(0);
    ShowFileCycles(0);
    m_nStepFile = 0;
  }
  if (!m_stepChoices.empty())
    FillStepList(m_stepChoices[0]);
}

void CDlgGraphStepSetting::FillStepList(const GraphStepChoices& choices)
{
  m_stepList->DeleteAllItems();
  for (size_t h = 0; h < choices.size(); ++h) {
    const int row = m_stepList->InsertItem(static_cast<int>(h), std::to_wstring(h + 1));
    m_stepList->SetItemText(row, 1, choices[h].name);
    m_stepList->SetCheck(row, choices[h].chosen != 0);
    m_stepList->SetItemData(row, h);  // the row it was filled into, which a sort moves
  }
}

std::vector<bool> CDlgGraphStepSetting::CycleChecks() const
{
  std::vector<bool> checks(static_cast<size_t>(m_cycleList->GetCount()));
  for (size_t i = 0; i < checks.size(); ++i)
    checks[i] = m_cycleList->GetCheck(static_cast<int>(i));
  return checks;
}

void CDlgGraphStepSetting::SetCycleChecks(const std::vector<bool>& checks)
{
  // Only rows that differ are set, so an unchanged row sends no notification. The vector must not
  // be longer than the list.
  for (size_t i = 0; i < checks.size(); ++i)
    if (m_cycleList->GetCheck(static_cast<int>(i)) != checks[i])
      m_cycleList->SetCheckAndNotify(static_cast<int>(i), checks[i]);
}

std::vector<bool> CDlgGraphStepSetting::StepChecks() const
{
  // By the rows as filled: a click on a column header sorts the list.
  std::vector<bool> checks(static_cast<size_t>(m_stepList->GetItemCount()));
  for (int row = 0; row < m_stepList->GetItemCount(); ++row) {
    const std::uintptr_t filled = m_stepList->GetItemData(row);
    // Example: step 2 was filled as row 1 and a sort moved it to row 2. Its item data is still 1,
    // so its check lands in checks[1].
    if (filled < checks.size())
      checks[filled] = m_stepList->GetCheck(row);
  }
  return checks;
}

void CDlgGraphStepSetting::StoreCycleChecks()
{
  // The stored cycles are zero-based rows: a check on the row shown as 8 is stored as 7. At -1,
  // before any file has been shown, nothing is stored.
  if (m_nCycleFile >= 0 && m_nCycleFile < static_cast<int>(m_work.size()))
    m_work[m_nCycleFile].cycles = CheckedRows(CycleChecks());
}

void CDlgGraphStepSetting::StoreStepChecks()
{
  // The global qualifier is needed: inside the class the member of the same name hides the free
  // function.
  if (m_nStepFile >= 0 && m_nStepFile < static_cast<int>(m_stepChoices.size()))
    ::StoreStepChecks(m_stepChoices[m_nStepFile], StepChecks());
}

void CDlgGraphStepSetting::ShowFileCycles(int file)
{
  // Must come before the list is emptied, while the rows and m_nCycleFile still belong to the
  // previous file.
  StoreCycleChecks();
  m_cycleList->DeleteAllItems();
  m_fromCombo->clear();
  m_toCombo->clear();
  if (file < 0 || file >= static_cast<int>(m_work.size()))
    return;
  const size_t count = m_work[file].CycleListSize();
  // The texts count from 1 while rows and combo indexes count from 0, so cycle 1 is row 0 in all
  // three controls.
  for (size_t i = 1; i <= count; ++i) {
    const std::wstring text = NS_ZEQ::FormatW(L" %d", static_cast<int>(i));
    m_cycleList->AddItem(text.c_str(), 0, 0);
    m_fromCombo->addItem(Q(text));
    m_toCombo->addItem(Q(text));
  }
  m_fromCombo->setCurrentIndex(0);
  // Preselects the whole range, for 100 cycles index 0 to 99. With no cycles this is -1, no
  // selection.
  m_toCombo->setCurrentIndex(static_cast<int>(count) - 1);
  SetCycleChecks(ChecksOfChosen(m_work[file].cycles, count));
  // From here on the rows belong to this file, and the next StoreCycleChecks writes to it.
  m_nCycleFile = file;
}

void CDlgGraphStepSetting::OnFileChange()
{
  // Saved first, because FillStepList deletes the rows and m_nStepFile still names the file they
  // came from. The cycle checks need no call here, as ShowFileCycles stores them itself.
  StoreStepChecks();
  const int file = m_fileCombo->currentIndex();
  if (file >= 0 && file < static_cast<int>(m_stepChoices.size()))
    FillStepList(m_stepChoices[file]);
  m_nStepFile = file;
  ShowFileCycles(file);
}

void CDlgGraphStepSetting::OnSelectAll()
{
  std::vector<bool> checks = CycleChecks();
  CheckAllRows(checks);
  SetCycleChecks(checks);
}

void CDlgGraphStepSetting::OnReverseSelect()
{
  std::vector<bool> checks = CycleChecks();
  ReverseRows(checks);
  SetCycleChecks(checks);
}

void CDlgGraphStepSetting::OnApplyRange()
{
  const int first = m_fromCombo->currentIndex();
  const int last = m_toCombo->currentIndex();
  // Equal ends are allowed and mean a single cycle. With no file both indexes are -1, so the
  // message does not appear.
  if (last < first) {
    platform::MessageBox(this, L"起始循环不能大于结束循环", L"", platform::kMbOk);
    return;
  }
  std::vector<bool> checks = CycleChecks();
  if (ApplyCycleRange(checks, first, last))
    SetCycleChecks(checks);
}

void CDlgGraphStepSetting::OnCopyToOthers()
{
  // The visible checks may be newer than the work record, so they are stored before the record
  // serves as the source.
  StoreCycleChecks();
  if (m_nCycleFile >= 0 && m_nCycleFile < static_cast<int>(m_work.size())) {
    const std::vector<uint32_t> chosen = m_work[m_nCycleFile].cycles;
    for (size_t k = 0; k < m_work.size(); ++k)
      if (static_cast<int>(k) != m_nCycleFile)
        m_work[k].cycles = CyclesWithin(chosen, m_work[k].cycleCount);
  }
  // Steps go by position: check 0 goes to the first step of each file, whatever its name. The loop
  // includes the shown file, so its own choice is stored too.
  const std::vector<bool> steps = StepChecks();
  for (GraphStepChoices& choices : m_stepChoices)
    ::StoreStepChecks(choices, steps);
}

void CDlgGraphStepSetting::OnOK()
{
  // Checks made since the last file change exist only in the list controls, so both lists are
  // stored before anything is copied out.
  StoreStepChecks();
  StoreCycleChecks();
  for (size_t i = 0; i < m_files.size() && i < m_work.size(); ++i)
    m_files[i]->cycles = m_work[i].cycles;
  // Called last, so the records are complete when the dialog ends.
  platform::Dialog::OnOK();
}

bool CDlgGraphStepSetting::OnCommand(unsigned id)
{
  switch (id) {
    case kApply: OnApplyRange(); return true;
    case kSelectAll: OnSelectAll(); return true;
    case kReverse: OnReverseSelect(); return true;
    case kCopyToOthers: OnCopyToOthers(); return true;
    // OK and Cancel are left to the base class.
    default: return platform::Dialog::OnCommand(id);
  }
}

bool RunStepSettingDialog(QWidget* parent, const std::vector<ContrastFileItem*>& files,
                          std::vector<GraphStepChoices>& stepChoices)
{
  CDlgGraphStepSetting dlg(parent);
  dlg.SetFiles(files);
  // Has to be set before DoModal, since OnInitDialog fills the step list from it. It is a copy, so
  // a cancel leaves the caller's vector as it was.
  dlg.m_stepChoices = stepChoices;
  if (dlg.DoModal() != platform::kIdOk)
    return false;
  stepChoices = dlg.m_stepChoices;
  return true;
}
