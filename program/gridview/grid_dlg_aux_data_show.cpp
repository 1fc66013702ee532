/*
 * Edits paged copies of two channel maps, one for auxiliary voltage and one for temperature. The
 * constructor builds the controls of both kinds in one loop; OnInitDialog then cuts the caller's
 * maps into m_pages and shows page 1. Clicks on the boxes, the all and none radios and an accepted
 * range write to m_pages, while the check boxes mirror only the page named in m_shownPage. OnOK
 * checks the ranges, stores the all-or-none choices and flattens the pages back into the maps, so
 * the caller's maps stay untouched until everything is accepted.
 */
#include "program/gridview/grid_dlg_aux_data_show.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "program/dialogs/dialog_parts.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/settings/ketrin_parameter.h"

namespace gridview {
namespace {

QString Pick(bool english, const wchar_t* zh, const wchar_t* en)
{
  return QString::fromWCharArray(english ? en : zh);
}

}  // namespace

// The maps and the channel count are filled by the caller after construction, so only empty
// controls are made here and OnInitDialog does the rest. param may be null; OnOK then stores
// nothing in the profile.
CGridDlgAuxDataShow::CGridDlgAuxDataShow(QWidget* parent, CKetrinParameter* param)
    : platform::Dialog(parent), m_param(param)
{
  setWindowFlag(Qt::Window);
  BuildControls();
}

CGridDlgAuxDataShow::~CGridDlgAuxDataShow() = default;

void CGridDlgAuxDataShow::BuildControls()
{
  auto* root = new QVBoxLayout(this);
  auto* kinds = new QHBoxLayout;
  for (int kind : {kVoltage, kTemperature}) {
    m_group[kind] = new QGroupBox(this);
    auto* layout = new QGridLayout(m_group[kind]);
    m_all[kind] = new QRadioButton(m_group[kind]);
    m_none[kind] = new QRadioButton(m_group[kind]);
    m_range[kind] = new QRadioButton(m_group[kind]);
    m_fromLabel[kind] = new QLabel(m_group[kind]);
    m_toLabel[kind] = new QLabel(m_group[kind]);
    m_from[kind] = new QLineEdit(m_group[kind]);
    m_to[kind] = new QLineEdit(m_group[kind]);
    // The pattern admits digits and also the empty text. Whether the two numbers form a usable
    // range is decided later, in CheckRange.
    for (QLineEdit* edit : {m_from[kind], m_to[kind]})
      edit->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    layout->addWidget(m_all[kind], 0, 0);
    layout->addWidget(m_none[kind], 0, 1);
    layout->addWidget(m_range[kind], 1, 0);
    layout->addWidget(m_fromLabel[kind], 1, 1);
    layout->addWidget(m_from[kind], 1, 2);
    layout->addWidget(m_toLabel[kind], 1, 3);
    layout->addWidget(m_to[kind], 1, 4);

    m_boxGroup[kind] = new QGroupBox(m_group[kind]);
    auto* boxes = new QGridLayout(m_boxGroup[kind]);
    // Slots count from 1 and the arrays from 0: slot 6 is m_boxes[kind][5] and lies in row 1,
    // column 1 of the grid.
    for (int slot = 1; slot <= kAuxChannelsPerPage; ++slot) {
      QCheckBox* box = new QCheckBox(QString::number(slot), m_boxGroup[kind]);
      m_boxes[kind][slot - 1] = box;
      boxes->addWidget(box, (slot - 1) / 4, (slot - 1) % 4);
      QObject::connect(box, &QCheckBox::clicked, this,
                       [this, kind, slot](bool checked) { OnChannelBox(kind, slot, checked); });
    }
    m_page[kind] = new QSpinBox(m_boxGroup[kind]);
    boxes->addWidget(m_page[kind], 0, 4, 2, 1);
    layout->addWidget(m_boxGroup[kind], 2, 0, 1, 5);
    kinds->addWidget(m_group[kind]);

    QObject::connect(m_all[kind], &QRadioButton::clicked, this,
                     [this, kind] { OnAllOrNone(kind, true); });
    QObject::connect(m_none[kind], &QRadioButton::clicked, this,
                     [this, kind] { OnAllOrNone(kind, false); });
    // The signal is toggled, not clicked, so the handler also runs when another radio takes the
    // choice away and the range edits must be disabled.
    QObject::connect(m_range[kind], &QRadioButton::toggled, this,
                     [this, kind] { OnRangeRadio(kind); });
    // The test against m_shownPage spares a second drawing of the page already on screen.
    QObject::connect(m_page[kind], &QSpinBox::valueChanged, this, [this, kind](int page) {
      if (page >= 1 && page <= m_pageCount && page != m_shownPage[kind])
        ShowPage(kind, page);
    });
  }
  root->addLayout(kinds);
  root->addLayout(MakeOkCancelRow(this, QStringLiteral("确认"), QStringLiteral("退出"), &m_ok,
                                  &m_cancel));
}

void CGridDlgAuxDataShow::SetTexts()
{
  const bool en = SharedGridState().language == 1;
  setWindowTitle(Pick(en, L"单体温度/电压设置", L"Single CHL SETTING"));
  if (en) {
    m_ok->setText(QStringLiteral("OK"));
    m_cancel->setText(QStringLiteral("CANCLE"));
  }
  m_group[kVoltage]->setTitle(Pick(en, L"单体电压", L"SINGLE CHL VOL"));
  m_group[kTemperature]->setTitle(Pick(en, L"单体温度", L"SINGLE CHL TEMP"));
  // The boxes' group titles: Chinese words in Chinese, the dialog's own names in English.
  m_boxGroup[kVoltage]->setTitle(Pick(en, L"电压", L"Vol1"));
  m_boxGroup[kTemperature]->setTitle(Pick(en, L"温度", L"Temp1"));
  for (int kind : {kVoltage, kTemperature}) {
    m_all[kind]->setText(Pick(en, L"全选", L"SELECT ALL"));
    m_none[kind]->setText(Pick(en, L"全不选", L"ALL UnSELECT"));
    m_range[kind]->setText(Pick(en, L"设置:", L"Setting"));
    m_fromLabel[kind]->setText(Pick(en, L"从", L"FROM"));
    m_toLabel[kind]->setText(Pick(en, L"到", L"TO"));
  }
}

void CGridDlgAuxDataShow::OnInitDialog()
{
  SetTexts();
  for (auto& kindBoxes : m_boxes)
    for (QCheckBox* box : kindBoxes)
      box->hide();
  m_pageCount = AuxPageCount(m_nAuxChlCount);
  m_pages[kVoltage] = BuildAuxPages(m_mapVolChl);
  m_pages[kTemperature] = BuildAuxPages(m_mapTmpChl);
  for (int kind : {kVoltage, kTemperature}) {
    // Setting the range and value would emit valueChanged; with signals blocked the first page is
    // shown once, by the call below. Without channels the control is held at 0.
    m_page[kind]->blockSignals(true);
    m_page[kind]->setRange(m_pageCount == 0 ? 0 : 1, m_pageCount);
    m_page[kind]->setValue(m_pageCount == 0 ? 0 : 1);
    m_page[kind]->blockSignals(false);
    // 0 means that no page is shown; CheckRange tests for it before it redraws.
    m_shownPage[kind] = 0;
    if (m_pageCount > 0)
      ShowPage(kind, 1);
    // No choice at first: "全选" cleared and the range edits disabled.
    m_all[kind]->setChecked(false);
    m_from[kind]->setEnabled(false);
    m_to[kind]->setEnabled(false);
  }
}

// Draws one page from m_pages. All boxes are hidden first, so a page with fewer than eight
// channels keeps none of the previous page's boxes. The lookup uses find, because operator[] would
// add an empty page just by looking.
void CGridDlgAuxDataShow::ShowPage(int kind, int page)
{
  m_shownPage[kind] = page;
  for (QCheckBox* box : m_boxes[kind])
    box->hide();
  const auto found = m_pages[kind].find(page);
  if (found == m_pages[kind].end())
    return;
  for (const auto& [channel, state] : found->second) {
    QCheckBox* box = m_boxes[kind][AuxSlotOfChannel(channel) - 1];
    // The text is also the way back to the channel: OnChannelBox reads the number from it, so it
    // must stay a bare number.
    box->setText(QString::number(channel));
    box->setChecked(state != 0);
    box->show();
  }
}

void CGridDlgAuxDataShow::OnChannelBox(int kind, int slot, bool checked)
{
  QCheckBox* box = m_boxes[kind][slot - 1];
  // A user's click has already set the mark; this serves direct calls of the handler. setChecked
  // emits no clicked signal, so it does not come back here.
  box->setChecked(checked);
  const int channel = box->text().toInt();
  m_pages[kind][m_shownPage[kind]][channel] = checked ? 1 : 0;
}

void CGridDlgAuxDataShow::OnPageChange(int kind, int delta)
{
  // On page 3 of 3 a delta of 1 gives 4: the control stays at 3 and the test below skips ShowPage.
  const int page = m_page[kind]->value() + delta;
  m_page[kind]->setValue(page);  // the control moves within its range
  if (page >= 1 && page <= m_pageCount)
    ShowPage(kind, page);
}

void CGridDlgAuxDataShow::OnAllOrNone(int kind, bool all)
{
  (all ? m_all : m_none)[kind]->setChecked(true);
  const int state = all ? 1 : 0;
  // The state goes into the page set as well as onto the visible boxes, since turning the page
  // redraws the boxes from m_pages.
  SetAllAuxChannels(m_pages[kind], state);
  for (QCheckBox* box : m_boxes[kind])
    box->setChecked(all);
  m_from[kind]->setEnabled(false);
  m_to[kind]->setEnabled(false);
}

void CGridDlgAuxDataShow::OnRangeRadio(int kind)
{
  const bool chosen = m_range[kind]->isChecked();
  m_from[kind]->setEnabled(chosen);
  m_to[kind]->setEnabled(chosen);
}

// Returns false after telling the user why the range is refused, with the pages unchanged. An
// accepted range is written into the pages, and the visible page is redrawn to show it.
bool CGridDlgAuxDataShow::CheckRange(int kind)
{
  const int first = LeadingInt(m_from[kind]->text().toStdWString());
  const int last = LeadingInt(m_to[kind]->text().toStdWString());
  const EAuxRange check = CheckAuxRange(first, last, m_nAuxChlCount);
  if (check != EAuxRange::kOk) {
    const std::wstring text =
        AuxRangeMessage(check, kind == kTemperature, SharedGridState().language);
    if (say)
      say(text);
    else
      platform::MessageBox(this, text, std::wstring(), platform::kMbOk);
    return false;
  }
  ApplyAuxRange(m_pages[kind], first, last);
  if (m_shownPage[kind] > 0)
    ShowPage(kind, m_shownPage[kind]);
  return true;
}

void CGridDlgAuxDataShow::OnOK()
{
  // A refused range keeps the dialog open. A voltage range accepted before a refused temperature
  // range is already in m_pages, but the caller's maps are still as they were.
  for (int kind : {kVoltage, kTemperature})
    if (m_range[kind]->isChecked() && !CheckRange(kind))
      return;
  if (m_param) {
    // With neither radio checked, as after a range or single clicks, the stored all-or-none value
    // is left alone.
    if (m_all[kVoltage]->isChecked() || m_none[kVoltage]->isChecked())
      m_param->SetAuxChlVolCheck(m_all[kVoltage]->isChecked() ? 1 : 0);
    if (m_all[kTemperature]->isChecked() || m_none[kTemperature]->isChecked())
      m_param->SetAuxChlTmpCheck(m_all[kTemperature]->isChecked() ? 1 : 0);
  }
  m_mapVolChl = FlattenAuxPages(m_pages[kVoltage]);
  m_mapTmpChl = FlattenAuxPages(m_pages[kTemperature]);
  EndDialog(platform::kIdOk);
}

}  // namespace gridview
