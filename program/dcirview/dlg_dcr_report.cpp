/*
 * Lets the user edit where each item of a DCIR report goes in a workbook, stores that, and reports
 * how an export ended. The dialog is built empty; its initialisation sets the texts and loads the
 * stored paths and positions into the controls. OK runs the way back: check the paths, read the
 * positions, store both, close, then call the virtual hook that writes the report. The DCIR-P
 * variant reuses all of this with ten items instead of nine, its own stored text and a hook that
 * does nothing. The free functions for the picture and the result message hold no state.
 */
#include "program/dcirview/dlg_dcr_report.h"

#include <algorithm>

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/win_format.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_path.h"
#include "program/data/data_cache.h"
#include "program/dcir/dcir_log.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dcirview/dcr_plot.h"
#include "program/dialogs/dialog_parts.h"
#include "program/reports/report_output.h"
#include "program/settings/ketrin_parameter.h"

namespace dcirview {

namespace {

// One text in both languages. kItemLabels is read by position and kStaticTexts is searched by id.
struct ItemLabel {
  unsigned id;  // control id; 0 for a fixed text
  const wchar_t* zh;
  const wchar_t* en;
};
// Row i labels item i, the same index that m_combos and the parsed places use, so the order here
// must follow dcir::ReportItem. The DCIR dialog shows only the first nine rows, which is why the
// power item has to stay last.
constexpr ItemLabel kItemLabels[dcir::kReportItemsDcirP] = {
    {1494, L"工步1: ", L"Step 1: "},
    {1504, L"工步2: ", L"Step 2: "},
    {0, L"V1:", L"V1:"},
    {0, L"V2:", L"V2:"},
    {0, L"I1:", L"I1:"},
    {0, L"I2:", L"I2:"},
    {0, L"DCIR:", L"DCIR:"},
    {1496, L"图形", L"Graph"},
    {1498, L"通道信息", L"Channel Infomation"},
    {0, L"P:", L"P:"},
};

// Every id handed to the label helper in Build needs a row here, because SetTexts looks it up and
// reads the row found.
constexpr ItemLabel kStaticTexts[] = {
    {1489, L"本报表导出格式为Excel", L"the form of the report is Excel"},
    {1500, L"模板: ", L"Template"},
    {1502, L"报表", L"Report"},
    {1492, L"注: 如果不提供模板，那么程序会按照默认格式导出",
     L"ps: If no template, It will use the default form "},
};
constexpr unsigned kIdFormNote = 1489;
constexpr unsigned kIdTemplateLabel = 1500;
constexpr unsigned kIdReportLabel = 1502;
constexpr unsigned kIdDefaultNote = 1492;

constexpr int kBrowseWidth = 32;
constexpr wchar_t kTemplateFilter[] = L"Excel(.xlsx)|*.xlsx||";
constexpr wchar_t kFolderTitle[] = L"Opening";
constexpr wchar_t kErrorCaption[] = L"Error";
constexpr char kOkOperation[] = "CDlgDcrReport::OnOK";

// Selects list item `number` (1-based) of an editable combo box, or, for a number past the list
// (one a user typed), shows its text.
void Show(QComboBox* combo, int32_t number, const QString& text)
{
  // With rows 1 to 50 in the list, 7 selects index 6, while 60 has no entry and is put into the
  // edit field as "60".
  if (number <= combo->count())
    combo->setCurrentIndex(number - 1);
  else
    combo->setEditText(text);
}

}  // namespace

bool CReportPrompt::AskYesNo(const std::wstring& text, const std::wstring& caption)
{
  // Any answer other than Yes counts as no.
  return platform::MessageBox(m_parent, text, caption,
                              platform::kMbYesNo | platform::kMbIconQuestion) == platform::kIdYes;
}

void CReportPrompt::ShowError(const std::wstring& text, const std::wstring& caption)
{
  platform::MessageBox(m_parent, text, caption, platform::kMbOk | platform::kMbIconError);
}

// Grabs the widgets one by one and paints them side by side. The X ruler is placed at the Y
// ruler's height while the image is sized by the panel's height, so the two must be equally tall
// for the ruler to fit exactly.
std::vector<uint8_t> ReportPicturePng(CDcrPlotArea& plot)
{
  QWidget& y = plot.YRuler();
  QWidget& panel = plot.Panel();
  QWidget& x = plot.XRuler();
  // Null when no power curve is shown; the picture is then narrower by that ruler's width.
  QWidget* power = plot.PowerCurve() ? &plot.PowerRuler() : nullptr;
  // The extra pixel column stays white at the right edge.
  QImage image(y.width() + panel.width() + (power ? power->width() : 0) + 1,
               panel.height() + x.height(), QImage::Format_RGB32);
  if (image.isNull())
    return {};
  // A new QImage has undefined pixels, and the corner under the Y ruler is not painted by any
  // grab.
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the image is encoded.
    QPainter painter(&image);
    painter.drawPixmap(0, 0, y.grab());
    painter.drawPixmap(y.width(), 0, panel.grab());
    painter.drawPixmap(y.width(), y.height(), x.grab());
    if (power)
      painter.drawPixmap(y.width() + panel.width(), 0, power->grab());
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
    return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ShowReportResult(QWidget* parent, const dcir::ReportResult& result, int language,
                      const char* operation, const std::wstring& outputPath, int logCode)
{
  const auto show = [&](const std::wstring& text, unsigned icon) {
    platform::MessageBox(parent, text, Tr(language, L"提示", L"Tip"), platform::kMbOk | icon);
  };
  switch (result.status) {
    case dcir::ReportStatus::kOk:
      // Rows may have been cut although the save succeeded, so the warning comes first and the
      // success message still follows.
      if (result.cut)
        show(dcir::ReportCutText(language), platform::kMbIconWarning);
      show(dcir::kTextExported, platform::kMbIconInformation);
      return;
    case dcir::ReportStatus::kSaveFailed: {
      // The system's reason (a full disk, a read-only folder, ...) on a line of its own.
      const auto cause = [&](int lang) {
        // An error of 0 means there is no system reason to add, and the message stays on one line.
        return result.error != 0 ? L"\r\n" + reports::OutputCauseText(result.error, lang)
                                 : std::wstring();
      };
      // The log line is always built with language 0, whatever language the user sees, and leaves
      // out the output path.
      dcir::LogReportError(operation, dcir::ReportFailedText(0) + cause(0), logCode);
      show(dcir::ReportFailedText(language, outputPath) + cause(language), platform::kMbIconError);
      return;
    }
    case dcir::ReportStatus::kTemplateUnreadable:
      dcir::LogReportError(operation, dcir::kTextTemplateOpenFailed, logCode);
      show(dcir::kTextTemplateOpenFailed, platform::kMbIconError);
      return;
    case dcir::ReportStatus::kDeclined: return;
  }
}

CDlgDcrReport::CDlgDcrReport(QWidget* owner, const DcirDocument& doc,
                             const std::vector<dcir::DcirRow>* rows, const dcir::DcirUnits& units)
    : CDlgDcrReport(owner, doc, dcir::kReportItemsDcir)
{
  // Only the pointer is kept, so the rows must live until AfterSave has run. The protected
  // constructor leaves it null, which means no report.
  m_rows = rows;
  m_units = units;
}

// Creates the controls only. The stored values wait for OnInitDialog because StoredPlaces is
// virtual, and a call from this constructor would not reach a derived class's override.
CDlgDcrReport::CDlgDcrReport(QWidget* owner, const DcirDocument& doc, size_t items)
    : platform::Dialog(owner), m_doc(doc), m_items(items)
{
  Build();
}

void CDlgDcrReport::Build()
{
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  auto* top = new QVBoxLayout(this);
  // Makes an empty label and remembers it under its id, so that SetTexts can fill it in the
  // document's language.
  const auto label = [this](unsigned id) {
    auto* l = new QLabel(this);
    m_labels.emplace_back(id, l);
    return l;
  };
  top->addWidget(label(kIdFormNote));
  auto* paths = new QGridLayout;
  m_template = new QLineEdit(this);
  m_report = new QLineEdit(this);
  const struct {
    unsigned labelId;
    QLineEdit* edit;
    unsigned browseId;
  } pathRows[] = {{kIdTemplateLabel, m_template, kIdBrowseTemplate},
                  {kIdReportLabel, m_report, kIdBrowseReportDir}};
  for (int r = 0; r < 2; ++r) {
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setFixedWidth(kBrowseWidth);
    // OnCommand switches on this same id.
    platform::BindCommand(browse, this, pathRows[r].browseId);
    paths->addWidget(label(pathRows[r].labelId), r, 0);
    paths->addWidget(pathRows[r].edit, r, 1);
    paths->addWidget(browse, r, 2);
  }
  top->addLayout(paths);

  auto* items = new QGridLayout;
  m_combos.resize(m_items);
  for (size_t i = 0; i < m_items; ++i) {
    const int r = static_cast<int>(i);
    m_itemLabels.push_back(new QLabel(this));
    items->addWidget(m_itemLabels.back(), r, 0);
    for (int part = kSheet; part <= kColumn; ++part) {
      auto* combo = new QComboBox(this);
      // Sheets can only be chosen from the list; rows and columns can also be typed, which allows
      // values past the lists.
      combo->setEditable(part != kSheet);
      items->addWidget(combo, r, part + 1);
      m_combos[i][static_cast<size_t>(part)] = combo;
    }
  }
  top->addLayout(items);
  top->addWidget(label(kIdDefaultNote));
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  top->addLayout(MakeOkCancelRow(this, QString(), QString(), &ok, &cancel));
  // SetTexts finds the two buttons by these object names, so both places must change together.
  ok->setObjectName(QStringLiteral("save"));
  cancel->setObjectName(QStringLiteral("cancel"));
}

void CDlgDcrReport::SetTexts()
{
  const int lang = m_doc.language;
  setWindowTitle(QStringLiteral("DCIR Report"));
  for (const auto& [id, l] : m_labels) {
    const auto text = std::find_if(std::begin(kStaticTexts), std::end(kStaticTexts),
                                   [id = id](const ItemLabel& t) { return t.id == id; });
    l->setText(Q(Tr(lang, text->zh, text->en)));
  }
  for (size_t i = 0; i < m_items; ++i)
    m_itemLabels[i]->setText(Q(Tr(lang, kItemLabels[i].zh, kItemLabels[i].en)));
  findChild<QPushButton*>(QStringLiteral("save"))->setText(Q(Tr(lang, L"保存", L"Save")));
  findChild<QPushButton*>(QStringLiteral("cancel"))->setText(Q(Tr(lang, L"取消", L"Cancel")));
}

void CDlgDcrReport::OnInitDialog()
{
  SetTexts();
  CKetrinParameter* param = m_doc.profile.param;
  m_template->setText(Q(param ? param->GetDcrReportTemplate() : std::wstring()));
  m_report->setText(Q(param ? param->GetDcrReportDir() : std::wstring()));
  // Positions count from 1 for sheet, row and column, while combo indexes count from 0.
  const std::vector<dcir::ReportPlace> places = dcir::ParseReportPlaces(StoredPlaces(), m_items);
  for (size_t i = 0; i < m_items; ++i) {
    const dcir::ReportPlace shown = dcir::DialogPlace(places[i]);
    std::array<QComboBox*, 3>& c = m_combos[i];
    // Clearing first keeps a repeated initialisation from doubling the entries.
    c[kSheet]->clear();
    c[kRow]->clear();
    c[kColumn]->clear();
    for (int s = 1; s <= dcir::kDialogSheets; ++s)
      c[kSheet]->addItem(Q(NS_ZEQ::FormatW(L"sheet %d", s)));
    for (int r = 1; r <= dcir::kDialogRows; ++r)
      c[kRow]->addItem(QString::number(r));
    for (int col = 1; col <= dcir::kDialogColumns; ++col)
      c[kColumn]->addItem(Q(dcir::LettersOfColumn(col)));
    c[kSheet]->setCurrentIndex(shown.sheet - 1);
    Show(c[kRow], shown.row, QString::number(shown.row));
    // Column 28 lies past Z, so it appears as the text "AB" (1 * 26 + 2).
    Show(c[kColumn], shown.col, Q(dcir::LettersOfColumn(shown.col)));
  }
}

bool CDlgDcrReport::OnCommand(unsigned id)
{
  switch (id) {
    case kIdBrowseTemplate: OnBrowseTemplate(); return true;
    case kIdBrowseReportDir: OnBrowseReportDir(); return true;
    default: return platform::Dialog::OnCommand(id);
  }
}

void CDlgDcrReport::OnBrowseTemplate()
{
  // Without a returned path the edit keeps its text.
  if (const auto path = platform::GetOpenFileName(this, L"", kTemplateFilter,
                                                  platform::WideOfQt(m_template->text())))
    m_template->setText(Q(*path));
}

void CDlgDcrReport::OnBrowseReportDir()
{
  if (const auto folder =
          platform::BrowseForFolder(this, kFolderTitle, platform::WideOfQt(m_report->text())))
    m_report->setText(Q(*folder));
}

void CDlgDcrReport::ShowError(const std::wstring& text)
{
  platform::MessageBox(this, text, kErrorCaption, platform::kMbOk | platform::kMbIconError);
}

void CDlgDcrReport::Refuse(QComboBox* combo, const wchar_t* text)
{
  ShowError(text);
  combo->setFocus();
  // Selecting the text lets the next keystroke replace the refused value.
  if (QLineEdit* edit = combo->lineEdit())
    edit->selectAll();
}

// Stops at the first refused item, row before column, so the user gets one message at a time. On
// false the places are only partly filled and must not be stored.
bool CDlgDcrReport::ReadPlaces(std::vector<dcir::ReportPlace>& places)
{
  places.assign(m_items, dcir::ReportPlace{});
  for (size_t i = 0; i < m_items; ++i) {
    const std::array<QComboBox*, 3>& c = m_combos[i];
    // A combo box without a selection has index -1, which becomes sheet 1.
    places[i].sheet = std::max(c[kSheet]->currentIndex() + 1, 1);
    places[i].row = dcir::RowOfText(c[kRow]->currentText().toStdWString());
    // 0 marks a refused text, as valid rows start at 1; "0" and "65537" both end here.
    if (places[i].row == 0) {
      Refuse(c[kRow], dcir::kTextBadRow);
      return false;
    }
    places[i].col = dcir::ColumnOfLetters(c[kColumn]->currentText().toStdWString());
    // "IV" is 9 * 26 + 22 = 256 and is accepted, while "IW" would be 257 and is refused.
    if (places[i].col == 0) {
      Refuse(c[kColumn], dcir::kTextBadColumn);
      return false;
    }
  }
  return true;
}

// The order matters: a bad path returns before anything is stored, and the dialog closes only once
// every position has been read.
void CDlgDcrReport::OnOK()
{
  const std::wstring templatePath = platform::WideOfQt(m_template->text());
  const std::wstring reportPath = platform::WideOfQt(m_report->text());
  std::string why;
  const dcir::ReportSettingsError error =
      dcir::CheckReportSettings(templatePath, reportPath, &why);
  if (error != dcir::ReportSettingsError::kNone) {
    ShowError(dcir::ReportSettingsErrorText(error, m_doc.language, why));
    // Logged with language 0, while the message above uses the document's language.
    dcir::LogReportError(kOkOperation, dcir::ReportSettingsErrorText(error, 0, why));
    return;
  }
  // The paths are stored before the positions are read, so they stay stored even when a row or
  // column is then refused.
  if (CKetrinParameter* param = m_doc.profile.param) {
    param->SetDcrReportTemplate(templatePath);
    param->SetDcrReportDir(reportPath);
  }
  std::vector<dcir::ReportPlace> places;
  if (!ReadPlaces(places))
    return;
  // Sheet 2, row 3, column AB for the first item becomes the triple "2-3-28", followed by the
  // other items after commas.
  StorePlaces(dcir::ReportPlacesText(places));
  // Ending comes before AfterSave, whose message boxes therefore belong to the owner window and
  // not to this dialog.
  EndDialog(platform::kIdOk);
  AfterSave();
}

std::wstring CDlgDcrReport::StoredPlaces() const
{
  return m_doc.profile.param ? m_doc.profile.param->GetDcrReportParam() : std::wstring();
}

// Returns false without a parameter object, and nothing is stored.
bool CDlgDcrReport::StorePlaces(const std::wstring& text)
{
  return m_doc.profile.param && m_doc.profile.param->SetDcrReportParam(text);
}

// Still reads the edits after the dialog has ended, so the object must outlive this call.
void CDlgDcrReport::AfterSave()
{
  if (!m_rows || !m_doc.cache)
    return;
  dcir::DcirReportRequest r;
  r.form = dcir::ReportForm::kSettings;
  r.rows = m_rows;
  r.units = m_units;
  // The units come from the constructor's caller; their language is replaced so that the report
  // matches the dialog.
  r.units.language = m_doc.language;
  // Read back from the store through the virtual getter, not from the combos.
  r.places = dcir::ParseReportPlaces(StoredPlaces(), m_items);
  r.templatePath = platform::WideOfQt(m_template->text());
  r.outputPath =
      dcir::ReportOutputPath(platform::WideOfQt(m_report->text()), m_doc.cache->GetPath());
  r.askOverwrite = r.templatePath.empty();  // a template's copy replaces the file
  CReportPrompt prompt(parentWidget());
  ShowReportResult(parentWidget(), dcir::WriteDcirReport(r, &prompt), m_doc.language, kOkOperation,
                   r.outputPath);
}

// Goes through the protected constructor, so there are ten items and no rows.
CDlgDcrPReport::CDlgDcrPReport(QWidget* owner, const DcirDocument& doc)
    : CDlgDcrReport(owner, doc, dcir::kReportItemsDcirP)
{
}

// Kept apart from the DCIR text, since nine stored triples cannot fill ten items and saving one
// dialog must not alter the other's positions.
std::wstring CDlgDcrPReport::StoredPlaces() const
{
  return m_doc.profile.param ? m_doc.profile.param->GetDcrReportParam10() : std::wstring();
}

bool CDlgDcrPReport::StorePlaces(const std::wstring& text)
{
  return m_doc.profile.param && m_doc.profile.param->SetDcrReportParam10(text);
}

}  // namespace dcirview
