/*
 * Shows device-log records in a window where they can be filtered, sorted, copied and exported.
 * The window owns the records and the list model only refers to them, through two index layers:
 * the positions of the records that pass the kind filter, and the order of the rows on screen. A
 * fill rebuilds both layers, a header click reorders only the second, and a cell's text is made
 * when it is asked for. After a change of the records the list has to be filled again before it is
 * next read.
 */
#include "program/dialogs/log_mod_dlg.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numeric>

#include "common/file_utils.h"
#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "program/reports/report_output.h"

namespace {

constexpr int kTitleTextId = 1624;
constexpr int kTipTitleId = 730;
constexpr int kWarnTitleId = 731;
constexpr int kNoDataId = 1618;
constexpr int kGetDataFailedId = 1620;
constexpr int kSaveTitleId = 1621;
constexpr int kWriteFailedId = 1622;
constexpr int kCreateFailedId = 1623;
constexpr int kCopyTextId = 1635;
constexpr int kExportTextId = 1636;
// The query column at its narrowest: labels of 66 pixels, fields of 126, buttons of 80. Texts of
// the language (the English ones, a language file's) that need more widen it, up to a bound.
constexpr int kGroupWidth = 210;
constexpr int kListGap = 3;
constexpr int kLabelLeft = 8;
constexpr int kLabelWidth = 66;
constexpr int kFieldGap = 2;
constexpr int kFieldWidth = 126;
constexpr int kButtonWidth = 80;
constexpr int kButtonLeft = 60;
// Bounds a label or a field before the column is added up, so the group is at most 16 + 300 + 2 +
// 300 = 618 pixels wide.
constexpr int kMaxPartWidth = 300;
constexpr int kMinLayoutHeight = 450;
constexpr int kMinLayoutWidth = 250;

// Pixels a column keeps beyond its text, against rounding in the text's layout: the list cuts a
// text by its fractional width.
constexpr int kTextSlack = 2;

// An advance of 90.3 pixels gives 91 + 2 = 93; cut down to 90, the text would be elided in its own
// column.
int TextWidth(const QFontMetricsF& metrics, const QString& text)
{
  return static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + kTextSlack;
}

struct KindEntry {
  int textId;
  uint32_t kind;
};
// The kind list: "所有日志", "客户端日志", "服务器日志", "硬件日志".
constexpr KindEntry kKinds[] = {{344, DeviceLogRecord::kAllKinds},
                                {341, DeviceLogRecord::kClientLog},
                                {342, DeviceLogRecord::kServerLog},
                                {340, DeviceLogRecord::kHardwareLog}};

}  // namespace

// The rows of the list: the kept records in display order, their cells made when asked for.
class CLogListModel : public QAbstractTableModel {
public:
  // Keeps a reference, so the vector must outlive the model: CLogModDlg declares m_records before
  // m_model and so destroys it later.
  explicit CLogListModel(const std::vector<DeviceLogRecord>& records) : m_records(records) {}

  void Reset(std::vector<size_t> shown, const LogDisplayCodes& codes)
  {
    beginResetModel();
    m_shown = std::move(shown);
    m_codes = codes;
    // Each kept record goes in at the top: the last stands first.
    m_order.resize(m_shown.size());
    // With three kept records m_order becomes 2, 1, 0: row 0 shows kept index 2, numbered 3 in
    // column 0.
    std::iota(m_order.rbegin(), m_order.rend(), size_t{0});
    endResetModel();
  }
  void SetTitles(std::vector<std::wstring> titles)
  {
    m_titles = std::move(titles);
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kLogColumns - 1);
  }
  void SetSortMark(int column, bool ascending)
  {
    m_markColumn = column;
    m_markAscending = ascending;
    // The whole header is announced because two titles can change: one loses the mark and another
    // gains it.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kLogColumns - 1);
  }
  void Sort(int column, bool ascending)
  {
    // The texts are made once per kept record and indexed by kept index, not by row; the
    // comparison would otherwise format them again and again.
    std::vector<std::wstring> keys(m_shown.size());
    for (size_t k = 0; k < m_shown.size(); ++k)
      keys[k] = Cell(k, column);
    beginResetModel();
    std::stable_sort(m_order.begin(), m_order.end(), [&](size_t a, size_t b) {
      // The kept index plus 1 is the number shown in column 0, which orders rows whose keys are
      // equal.
      return LogRowBefore(column, ascending, keys[a], a + 1, keys[b], b + 1);
    });
    endResetModel();
  }

  std::wstring CellAt(int row, int column) const
  {
    if (row < 0 || static_cast<size_t>(row) >= m_order.size())
      return {};
    return Cell(m_order[static_cast<size_t>(row)], column);
  }
  // The kept index of a shown row.
  size_t KeptOf(int row) const { return m_order[static_cast<size_t>(row)]; }
  const std::vector<size_t>& Shown() const { return m_shown; }
  std::wstring Title(int column) const
  {
    if (column < 0 || static_cast<size_t>(column) >= m_titles.size())
      return {};
    std::wstring title = m_titles[static_cast<size_t>(column)];
    if (column == m_markColumn)
      title += m_markAscending ? L"\u25B2" : L"\u25BC";
    return title;
  }

  int rowCount(const QModelIndex& parent) const override
  {
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
  }
  int columnCount(const QModelIndex& parent) const override
  {
    return parent.isValid() ? 0 : kLogColumns;
  }
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (role != Qt::DisplayRole || !index.isValid())
      return {};
    return Q(CellAt(index.row(), index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override
  {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
      return {};
    return Q(Title(section));
  }

private:
  std::wstring Cell(size_t kept, int column) const
  {
    // Two steps lead to the record: with m_shown {1, 5, 9}, kept index 2 reads m_records[9].
    return LogCellText(m_records[m_shown[kept]], column, kept, m_codes);
  }

  const std::vector<DeviceLogRecord>& m_records;
  std::vector<size_t> m_shown;  // kept index -> position in the records
  std::vector<size_t> m_order;  // shown row -> kept index
  LogDisplayCodes m_codes;
  std::vector<std::wstring> m_titles;
  // -1 matches no column, so titles stay unmarked until the first header click.
  int m_markColumn = -1;
  bool m_markAscending = true;
};

CLogModDlg::CLogModDlg(QWidget* owner) : platform::Dialog(owner)
{
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  m_model = std::make_unique<CLogListModel>(m_records);
  m_group = new QGroupBox(this);
  m_device = new QLineEdit(m_group);
  m_unit = new QLineEdit(m_group);
  m_channel = new QLineEdit(m_group);
  m_begin = new QDateTimeEdit(m_group);
  m_end = new QDateTimeEdit(m_group);
  m_kind = new QComboBox(m_group);
  m_description = new QLineEdit(m_group);
  m_query = new QPushButton(m_group);
  m_reset = new QPushButton(m_group);
  for (int i = 0; i < 7; ++i)
    m_labels.push_back(new QLabel(m_group));
  m_list = new QTreeView(this);
  // The model is set before InitControls runs, because the header has no sections to hide or size
  // without one.
  m_list->setModel(m_model.get());
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setAlternatingRowColors(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  m_list->header()->setSectionsClickable(true);
  m_list->header()->setStretchLastSection(false);
  QObject::connect(m_list->header(), &QHeaderView::sectionClicked, this,
                   [this](int column) { OnColumnClick(column); });
  QObject::connect(m_list, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    OnRowDoubleClick(index.isValid() ? index.row() : -1);
  });
  QObject::connect(m_list, &QTreeView::customContextMenuRequested, this,
                   [this](const QPoint& at) { ShowContextMenu(at); });
  // activated fires for the user's own choice only, so setCurrentIndex in InitControls starts no
  // filtering.
  QObject::connect(m_kind, &QComboBox::activated, this, [this](int) { OnKindChanged(); });
  InitControls();
  EnableQueryControls();
  resize(900, 520);
}

CLogModDlg::~CLogModDlg()
{
  // The list is a child widget and is deleted after the members; it must let go of the model
  // before m_model destroys it.
  m_list->setModel(nullptr);
}

void CLogModDlg::InitControls()
{
  m_kind->clear();
  for (const KindEntry& e : kKinds)
    m_kind->addItem(Q(LangText(e.textId)), static_cast<unsigned>(e.kind));
  m_kind->setCurrentIndex(0);
  const LogDisplayCodes codes = CurrentLogDisplayCodes();
  std::vector<std::wstring> titles;
  for (int c = 0; c < kLogColumns; ++c)
    titles.push_back(LogColumnTitle(c, codes));
  m_model->SetTitles(std::move(titles));
  for (int c = 0; c < kLogColumns; ++c) {
    const int width = LogColumnWidth(c);
    // A column of width 0 is hidden but keeps its texts, which RowsOf still puts into copies and
    // exports.
    m_list->setColumnHidden(c, width == 0);
    if (width > 0)
      m_list->setColumnWidth(c, width);
  }
  setWindowTitle(Q(LangText(kTitleTextId)));
  m_group->setTitle(Q(LangText(1625)));
  // Ids 1626 to 1632 follow the order of QueryFields, because FitQueryColumn pairs a label with a
  // field by index.
  for (int i = 0; i < 7; ++i)
    m_labels[static_cast<size_t>(i)]->setText(Q(LangText(1626 + i)));
  m_query->setText(Q(LangText(1633)));
  m_reset->setText(Q(LangText(1634)));
  // The date fields write dates the way the program's language does.
  const bool english = MultiLang::MultiLangMng::Instance().GetCurLangType() == MultiLang::kLangEn;
  const QLocale dates = english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                : QLocale(QLocale::Chinese, QLocale::China);
  for (QDateTimeEdit* edit : {m_begin, m_end}) {
    edit->setLocale(dates);
    edit->setDisplayFormat(dates.dateTimeFormat(QLocale::ShortFormat));
  }
  FitQueryColumn();
}

QWidget* CLogModDlg::QueryGroup() const
{
  return m_group;
}

std::vector<QWidget*> CLogModDlg::QueryLabels() const
{
  return {m_labels.begin(), m_labels.end()};
}

std::vector<QWidget*> CLogModDlg::QueryFields() const
{
  return {m_device, m_unit, m_channel, m_begin, m_end, m_kind, m_description};
}

std::vector<QWidget*> CLogModDlg::QueryButtons() const
{
  return {m_query, m_reset};
}

void CLogModDlg::FitQueryColumn()
{
  int labelWidth = kLabelWidth;
  for (const QLabel* label : m_labels)
    labelWidth = std::max(labelWidth, label->sizeHint().width());
  const std::vector<QWidget*> fields = QueryFields();
  int fieldWidth = kFieldWidth;
  for (const QWidget* field : fields)
    fieldWidth = std::max(fieldWidth, field->sizeHint().width());
  labelWidth = std::min(labelWidth, kMaxPartWidth);
  fieldWidth = std::min(fieldWidth, kMaxPartWidth);
  const int fieldLeft = kLabelLeft + labelWidth + kFieldGap;
  for (size_t i = 0; i < fields.size(); ++i) {
    const int top = 24 + 34 * static_cast<int>(i);
    m_labels[i]->setGeometry(kLabelLeft, top, labelWidth, 24);
    fields[i]->setGeometry(fieldLeft, top, fieldWidth, 24);
  }
  // At the narrowest this is 16 + 66 + 2 + 126 = 210, exactly kGroupWidth; a label of 100 pixels
  // makes it 244.
  m_groupWidth = std::max(kGroupWidth, 2 * kLabelLeft + labelWidth + kFieldGap + fieldWidth);
  m_buttonWidth = kButtonWidth;
  for (const QPushButton* button : {m_query, m_reset})
    m_buttonWidth = std::max(m_buttonWidth, button->sizeHint().width());
  m_buttonWidth = std::min(m_buttonWidth, m_groupWidth - 2 * kLabelLeft);
  // A new group width moves the list and the buttons while the window keeps its size, so no resize
  // event would place them.
  OnSize(width(), height());
}

// The order matters: InitControls puts the kind list back to its first entry and the columns to
// their set widths, then FilterAndFill reads the one and widens the other. The records stay.
void CLogModDlg::InitDialogAgain()
{
  InitControls();
  FilterAndFill();
  OnInitDialog();
}

void CLogModDlg::OnInitDialog()
{
  EnableQueryControls();
  m_chosen = -1;
}

void CLogModDlg::EnableQueryControls()
{
  for (QWidget* w : std::initializer_list<QWidget*>{m_device, m_unit, m_channel, m_begin, m_end,
                                                    m_description, m_query, m_reset})
    w->setEnabled(false);
  m_kind->setEnabled(true);
  m_list->setEnabled(true);
}

void CLogModDlg::SetQueryChannel(unsigned deviceNo, unsigned unitId, unsigned channel)
{
  m_device->setText(QString::number(deviceNo));
  m_unit->setText(QString::number(unitId));
  m_channel->setText(QString::number(channel));
}

void CLogModDlg::SetLogRecords(const std::vector<DeviceLogRecord>& records)
{
  // The model refers to this vector but still holds positions of the former records: going from 10
  // records to 3 leaves position 9 in it until FilterAndFill runs.
  m_records = records;
  FilterAndFill();
}

void CLogModDlg::FilterAndFill()
{
  const uint32_t kind = m_kind->currentData().toUInt();
  m_model->Reset(FilterLogRecords(m_records, kind), CurrentLogDisplayCodes());
  FitColumns();
}

void CLogModDlg::FitColumns()
{
  // A shown column keeps its set width at least and grows to its title, with room for the sort
  // mark, and, but for the free texts (description, user, host), to the widest cell of the first
  // rows: the English titles and kind names, and the times and values in the list's font, are
  // wider than the set widths. The fonts are the ones the style gives once the list is polished
  // (a desktop theme gives lists and headers fonts of their own), also while the window is
  // hidden, as when its owner fills it before it shows it.
  constexpr int kSampleRows = 64;
  m_list->ensurePolished();
  QHeaderView* header = m_list->header();
  header->ensurePolished();
  // An item view leaves this margin on both sides of a cell's text, so it is counted twice below.
  const int margin = m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
  const int markWidth = header->fontMetrics().horizontalAdvance(QStringLiteral("\u25BC"));
  const QFontMetricsF metrics(m_list->font());
  for (int column = 0; column < kLogColumns; ++column) {
    if (m_list->isColumnHidden(column))
      continue;
    // The hint covers a mark only where the title already carries one; the added width lets the
    // other columns take the mark later without being cut.
    int needed = header->sectionSizeHint(column) + markWidth;
    if (!IsLogFreeTextColumn(column)) {
      // At most 64 rows are measured, so a log of 100,000 records costs no more. With a margin of
      // 3, a text of 93 pixels needs 99.
      for (int row = 0; row < std::min(RowCount(), kSampleRows); ++row)
        needed = std::max(needed, TextWidth(metrics, Q(CellText(row, column))) + 2 * margin);
    }
    // Widths only grow here, so a column the user has widened survives a change of kind.
    if (m_list->columnWidth(column) < needed)
      m_list->setColumnWidth(column, needed);
  }
}

void CLogModDlg::SelectKind(int index)
{
  m_kind->setCurrentIndex(index);
  OnKindChanged();
}

void CLogModDlg::OnKindChanged()
{
  // The unit and channel texts count although their fields are disabled: channel 17 brings a
  // message and leaves the rows as they are, while empty texts pass.
  const ELogQueryCheck check =
      CheckLogQuery(m_unit->text().toStdWString(), m_channel->text().toStdWString());
  if (check != ELogQueryCheck::kOk) {
    Say(LogQueryMessage(check), kTipTitleId, platform::kMbIconInformation);
    return;
  }
  FilterAndFill();
}

void CLogModDlg::OnColumnClick(int column)
{
  if (column < 0 || column >= kLogColumns)
    return;
  // The same column again turns the direction; another column takes over the current one. From the
  // start (column 0, ascending), clicks on 0, 0 and 5 give descending, ascending, ascending.
  if (column == m_sortColumn)
    m_ascending = !m_ascending;
  m_sortColumn = column;
  m_model->Sort(column, m_ascending);
  m_model->SetSortMark(column, m_ascending);
}

void CLogModDlg::OnRowDoubleClick(int row)
{
  // KeptOf indexes without a check, so a row outside the list must stop here.
  if (row < 0 || row >= RowCount())
    return;
  // The choice is stored as a position in m_records, so later sorting and filtering do not change
  // it. Right after a fill with m_shown {1, 5, 9}, row 0 is kept index 2 and gives 9.
  const size_t kept = m_model->KeptOf(row);
  if (kept < m_model->Shown().size())
    m_chosen = static_cast<int>(m_model->Shown()[kept]);
}

int CLogModDlg::RowCount() const
{
  return m_model->rowCount(QModelIndex());
}

std::wstring CLogModDlg::CellText(int row, int column) const
{
  return m_model->CellAt(row, column);
}

std::wstring CLogModDlg::HeaderText(int column) const
{
  return m_model->Title(column);
}

void CLogModDlg::SelectRows(const std::vector<int>& rows)
{
  m_list->clearSelection();
  // Select without Clear adds up the rows, and Rows takes in all their columns, which selectedRows
  // in OnCopy asks for.
  for (int row : rows)
    m_list->selectionModel()->select(m_model->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::vector<LogRowTexts> CLogModDlg::RowsOf(const std::vector<int>& rows) const
{
  std::vector<LogRowTexts> texts;
  texts.reserve(rows.size());
  for (int row : rows) {
    LogRowTexts t;
    for (int c = 0; c < kLogColumns; ++c)
      t[static_cast<size_t>(c)] = CellText(row, c);
    texts.push_back(std::move(t));
  }
  return texts;
}

void CLogModDlg::Say(const std::wstring& text, int titleId, unsigned icon)
{
  platform::MessageBox(this, text, LangText(titleId), platform::kMbOk | icon);
}

void CLogModDlg::OnCopy()
{
  std::vector<int> rows;
  for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
    rows.push_back(index.row());
  // selectedRows need not follow the screen: rows picked as 5, then 2, are put into shown order.
  std::sort(rows.begin(), rows.end());
  if (rows.empty()) {
    Say(LangText(kGetDataFailedId), kWarnTitleId, platform::kMbIconWarning);
    return;
  }
  platform::SetClipboardGbkText(BuildLogRowText(RowsOf(rows), false));
}

void CLogModDlg::OnExport()
{
  if (RowCount() == 0) {
    Say(LangText(kNoDataId), kTipTitleId, platform::kMbIconInformation);
    Say(LangText(kGetDataFailedId), kTipTitleId, platform::kMbIconInformation);
    return;
  }
  std::wstring folder = platform::GbkPathToWide(GetModuleDirA());
  if (!folder.empty() && folder.back() == L'/')
    folder.pop_back();
  const auto path = platform::GetSaveFileName(
      this, LangText(kSaveTitleId), L"Log Files(*.txt)|*.txt|AllFiles(*.*)|*.*||", folder, L"txt");
  if (!path || path->empty())
    return;
  std::vector<int> rows(static_cast<size_t>(RowCount()));
  // Rows 0 to RowCount() - 1: the export takes the whole filtered list, whatever is selected.
  std::iota(rows.begin(), rows.end(), 0);
  // Every row is written; a write that fails says so, and why (a full disk, a read-only folder).
  int error = 0;
  const ELogExport written = WriteLogExport(*path, BuildLogRowText(RowsOf(rows), true), &error);
  if (written == ELogExport::kOk)
    return;
  // The first line tells a file that could not be created from one that could not be written; a
  // known cause follows on its own line. EACCES where no file stands goes to OutputCauseText, and
  // an error of 0 adds nothing.
  std::wstring text =
      LangText(written == ELogExport::kNotCreated ? kCreateFailedId : kWriteFailedId);
  const bool english = MultiLang::MultiLangMng::Instance().GetCurLangType() == MultiLang::kLangEn;
  // A refused file that stands under the name is read-only to this user: the folder is not at
  // fault.
  if (written == ELogExport::kNotCreated && error == EACCES &&
      platform::PosixFiles().IsFile(platform::WideToUtf8(*path)))
    text += english ? L"\r\nThe file is read-only and cannot be replaced"
                    : L"\r\n文件为只读, 不能覆盖";
  else if (error != 0)
    text += L"\r\n" + reports::OutputCauseText(error, english ? 1 : 0);
  Say(text, kTipTitleId, platform::kMbIconInformation);
}

void CLogModDlg::ShowContextMenu(const QPoint& at)
{
  const bool any = m_list->selectionModel()->hasSelection();
  platform::PopupMenu menu;
  menu.AppendItem(kIdCopy, LangText(kCopyTextId), false, any);
  menu.AppendItem(kIdExport, LangText(kExportTextId), false, any);
  // The position is in viewport coordinates, which start below the header; mapped from m_list
  // itself, the menu would open too high.
  const QPoint screen = m_list->viewport()->mapToGlobal(at);
  menu.Track(this, {screen.x(), screen.y()});
}

bool CLogModDlg::OnCommand(unsigned id)
{
  if (id == kIdCopy) {
    OnCopy();
    return true;
  }
  if (id == kIdExport) {
    OnExport();
    return true;
  }
  return platform::Dialog::OnCommand(id);
}

void CLogModDlg::OnCancel()
{
  // The close box hides the window; its owner keeps it.
  m_shown = false;
  // The flag is cleared first, so code that runs from EndDialog already finds IsShownFlag false.
  EndDialog(platform::kIdCancel);
}

void CLogModDlg::keyPressEvent(QKeyEvent* e)
{
  // Key_Return is the main key and Key_Enter the keypad's; both end here, as the base class must
  // not see them.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)
    return;  // neither closes the window
  platform::Dialog::keyPressEvent(e);
}

void CLogModDlg::OnSize(int cx, int cy)
{
  // A smaller window keeps its last layout. At the least height of 450 the query button starts at
  // 359, clear of the last field, which ends at 252.
  if (cy < kMinLayoutHeight || cx < kMinLayoutWidth)
    return;
  m_group->setGeometry(0, 0, m_groupWidth, cy);
  const int listLeft = m_groupWidth + kListGap;
  m_list->setGeometry(listLeft, 0, cx - listLeft, cy);
  // Where the group keeps its narrowest width the buttons stand where they always stood.
  const int buttonLeft = std::max(kLabelLeft, kButtonLeft - (m_buttonWidth - kButtonWidth) / 2 +
                                                  (m_groupWidth - kGroupWidth) / 2);
  // A group of 300 with buttons of 160 gives a left edge of 60 - 40 + 45 = 65; buttons of 194 in a
  // group of 210 would give 3, raised to 8.
  m_query->setGeometry(buttonLeft, cy - 91, m_buttonWidth, 22);
  m_reset->setGeometry(buttonLeft, cy - 47, m_buttonWidth, 22);
}
