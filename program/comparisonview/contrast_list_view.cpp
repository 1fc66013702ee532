/*
 * Fills a list with the rows of the current comparison and ties those rows to the curves by window
 * messages in both directions. A fill stores table, headers and unit together, and the row
 * lookups, selection and popup then work from that stored table rather than from the live
 * settings. Messages from outside arrive through the handlers set up in the constructor; clicks
 * and popup commands leave through the curve view, looked up anew each time. Until a first fill
 * succeeds, language changes and right clicks do nothing.
 */
#include "program/comparisonview/contrast_list_view.h"

#include <QHeaderView>

#include <algorithm>

#include "language/multi_lang.h"
#include "platform/qt/menu.h"
#include "platform/qt/splitter.h"
#include "program/comparison/contrast_param.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_table_model.h"
#include "program/settings/unit_scheme.h"

namespace {

struct MenuText {
  unsigned id;
  const wchar_t* chinese;
  const wchar_t* english;
};
// Entries appear in the popup in this order. The export id has no case in OnCommand here and goes
// on to the base window.
constexpr MenuText kPopup[] = {
    {contrastview::kCmdHideOtherCurves, L"隐藏其他曲线", L"Hide other Curve"},
    {contrastview::kCmdShowAllCurves, L"显示所有曲线", L"Show all Curve"},
    {contrastview::kCmdExportCycleRecords, L"导出循环的记录数据", L"Excport record data of Cycle"},
};

}  // namespace

CContrastListView::CContrastListView(QWidget* parent) : platform::Window(parent)
{
  m_model = new ContrastTableModel(this);
  m_list = new QTableView(this);
  m_list->setModel(m_model);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setShowGrid(true);
  m_list->setWordWrap(false);
  m_list->verticalHeader()->hide();
  m_list->verticalHeader()->setMinimumSectionSize(kRowHeight);
  m_list->verticalHeader()->setDefaultSectionSize(kRowHeight);
  m_list->horizontalHeader()->setHighlightSections(false);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_list, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { OnClick(index.row()); });
  // Qt reports this position in viewport coordinates for a scroll area, so it is mapped to this
  // window first; OnRightClick then converts from window to screen.
  connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QPoint p = m_list->viewport()->mapTo(this, at);
    OnRightClick({p.x(), p.y()});
  });
  OnMessage(contrastview::WM_CONTRAST_REBUILD, [this](platform::WParam, platform::LParam) {
    // Counts the messages received, so it also rises when OnRefresh returns without filling.
    ++m_rebuilds;
    OnRefresh();
    return platform::LResult{0};
  });
  OnMessage(contrastview::WM_CONTRAST_LANGUAGE, [this](platform::WParam, platform::LParam) {
    ++m_languageChanges;
    OnLanguageChanged();
    return platform::LResult{0};
  });
  OnMessage(contrastview::WM_CONTRAST_CURVE_CLICKED,
            [this](platform::WParam w, platform::LParam l) {
              OnSelectRow(reinterpret_cast<const CDataStatistics*>(w), static_cast<uint32_t>(l));
              return platform::LResult{0};
            });
}

bool CContrastListView::English()
{
  return MultiLang::MultiLangMng::Instance().GetCurLangType() == MultiLang::kLangEn;
}

ContrastTableUnits CContrastListView::Units() const
{
  // Any m_nUnitA other than 1 gives the same unit as having no scheme.
  return {m_units != nullptr && m_units->m_nUnitA == 1};
}

void CContrastListView::OnSize(int cx, int cy)
{
  m_list->setGeometry(0, 0, cx, cy);
}

// Without settings, or when the fill yields no table, the old rows, headers and unit all stay, so
// they keep matching each other.
void CContrastListView::OnRefresh()
{
  if (m_param == nullptr)
    return;
  const ContrastTableUnits units = Units();
  std::optional<ContrastTable> table = FillContrastTable(*m_param, units);
  if (!table)
    return;
  // Copied before the move: the order in which SetTable's arguments are evaluated is unspecified,
  // so the mode must not be read from the table there.
  const uint8_t mode = table->mode;
  m_filledUnits = units;
  m_model->SetTable(std::move(*table), ContrastTableHeaders(mode, English(), m_filledUnits));
  FitColumnWidths();
  m_filled = true;
}

// Takes the largest of three widths per column: an own width of 100, a header needing 120 and
// cells needing 90 give 120. It replaces widths the user has dragged.
void CContrastListView::FitColumnWidths()
{
  const std::vector<ContrastTableColumn>& columns = ContrastTableColumns(m_model->Table().mode);
  const QHeaderView* header = m_list->horizontalHeader();
  // QTableView declares sizeHintForColumn protected, while the base class has it public; the
  // virtual call still reaches the table's version.
  const QAbstractItemView* view = m_list;
  for (size_t c = 0; c < columns.size(); ++c) {
    const int column = static_cast<int>(c);
    m_list->setColumnWidth(column, std::max({columns[c].width, header->sectionSizeHint(column),
                                             view->sizeHintForColumn(column)}));
  }
}

void CContrastListView::OnLanguageChanged()
{
  if (!m_filled)
    return;
  m_model->SetHeaders(ContrastTableHeaders(m_model->Table().mode, English(), m_filledUnits));
  FitColumnWidths();
}

void CContrastListView::OnSelectRow(const CDataStatistics* statistics, uint32_t index)
{
  const int row = ContrastRowOfCurve(m_model->Table(), statistics, index);
  if (row < 0)
    return;
  const QModelIndex at = m_model->index(row, 0);
  // Select without Clear keeps the rows already selected. Selecting through the model does not
  // emit clicked, so no message goes back to the curve view.
  m_list->selectionModel()->setCurrentIndex(
      at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  m_list->scrollTo(at);
}

std::vector<int> CContrastListView::SelectedRows() const
{
  std::vector<int> rows;
  for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
    rows.push_back(index.row());
  // The selection model promises no row order; clicking row 4 and then row 2 still gives 2, 4.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Null when the parent is no splitter or pane 0 is no platform window, so callers check the result
// before sending.
platform::Window* CContrastListView::CurveView() const
{
  auto* panes = qobject_cast<platform::Splitter*>(parentWidget());
  return panes != nullptr ? dynamic_cast<platform::Window*>(panes->GetPane(0)) : nullptr;
}

void CContrastListView::OnClick(int row)
{
  // A row without a target sends nothing. With a file name in row 0 and its cycles below, row 3
  // gives cycle index 2.
  const std::optional<ContrastCurveTarget> target = ContrastRowTarget(m_model->Table(), row);
  platform::Window* curves = CurveView();
  if (target && curves != nullptr)
    curves->SendMessage(contrastview::WM_CONTRAST_SELECT,
                        reinterpret_cast<platform::WParam>(target->item),
                        static_cast<platform::LParam>(target->index));
}

void CContrastListView::OnRightClick(platform::Point client)
{
  if (!m_filled || m_model->Table().mode != kContrastCycles)
    return;
  const bool english = English();
  platform::PopupMenu menu;
  for (const MenuText& item : kPopup)
    menu.AppendItem(item.id, english ? item.english : item.chinese);
  menu.Track(this, ClientToScreen(client));
}

bool CContrastListView::OnCommand(unsigned id)
{
  switch (id) {
    case contrastview::kCmdHideOtherCurves: OnHideOtherCurves(); return true;
    case contrastview::kCmdShowAllCurves: OnShowAllCurves(); return true;
    default: return platform::Window::OnCommand(id);
  }
}

void CContrastListView::OnHideOtherCurves()
{
  platform::Window* curves = CurveView();
  if (curves == nullptr)
    return;
  // The loop variable is a non-const reference so that each step's cycle list can be moved out.
  for (ContrastShowStep& step : HideOtherCurvesPlan(m_model->Table(), SelectedRows())) {
    const auto item = reinterpret_cast<platform::WParam>(step.item);
    // Every step first shows all curves of its file, and a non-empty list then narrows them. With
    // rows 2 and 4 of the first file selected, its list is 1, 3.
    curves->SendMessage(contrastview::WM_CONTRAST_SHOW, item, ContrastCurveTarget::kAllCurves);
    if (step.cycles.empty())
      continue;
    // The message carries only an address, so the list moves into a member that outlives the loop;
    // the next non-empty step overwrites it.
    m_cycles = std::move(step.cycles);
    curves->SendMessage(contrastview::WM_CONTRAST_SHOW, item,
                        reinterpret_cast<platform::LParam>(&m_cycles));
  }
}

void CContrastListView::OnShowAllCurves()
{
  platform::Window* curves = CurveView();
  if (curves == nullptr || m_param == nullptr)
    return;
  // Goes by the settings' items, so neither the selection nor the table's rows matter.
  for (ContrastFileItem* item : m_param->items)
    curves->SendMessage(contrastview::WM_CONTRAST_SHOW, reinterpret_cast<platform::WParam>(item),
                        ContrastCurveTarget::kAllCurves);
}
