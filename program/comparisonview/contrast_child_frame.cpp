/*
 * Builds the comparison window from two nested splitters and connects its panes. The file list in
 * the left view holds the one parameter object, and the curve view and the table are both given
 * its address, so they work on the same settings. The panes are made and sized before the layouts
 * are recalculated, and the curve window is asked for only after Attach. Export requests leave
 * here by message to the curve view or by command over the table.
 */
#include "program/comparisonview/contrast_child_frame.h"

#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/splitter.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_left_view.h"
#include "program/comparisonview/contrast_panes.h"
#include "program/comparisonview/contrast_wnd.h"

CContrastChildFrame::CContrastChildFrame(QSize mainClient, ContrastWndServices services,
                                         bool* curveWndExists, QWidget* parent)
    : platform::Window(parent)
{
  const int width = mainClient.width();
  const int height = mainClient.height();
  // Integer division rounds the table down and the curves take the rest: a height of 999 gives 199
  // and 800.
  const int table = height * kTablePercent / 100;
  m_outer = new platform::Splitter(Qt::Horizontal, this);
  m_left = new CContrastLeftView(m_outer);
  m_inner = new platform::Splitter(Qt::Vertical, m_outer);
  m_curves = new CContrastView(m_inner);
  m_table = new CContrastListView(m_inner);
  m_outer->AddPane(m_left);
  m_outer->AddPane(m_inner);
  m_inner->AddPane(m_curves);
  m_inner->AddPane(m_table);
  // Wide enough for the file list's status line, whose counts would otherwise be cut.
  const int left = std::max(kLeftWidth, m_left->StatusLineWidth());
  m_outer->SetPaneInfo(0, left, 0);
  m_outer->SetPaneInfo(1, width - left, 0);
  m_inner->SetPaneInfo(0, height - table, 0);
  m_inner->SetPaneInfo(1, table, 0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_outer);
  m_outer->RecalcLayout();
  m_inner->RecalcLayout();
  m_curves->Attach(&m_left->Files().Param(), curveWndExists, services);
  m_curves->CurveWnd()->Panel().SetTableWindow(m_table);
  m_table->SetParam(&m_left->Files().Param());
  m_table->SetUnits(services.units);
  OnMessage(contrastview::WM_CONTRAST_CYCLE_EXPORT,
            [this](platform::WParam wParam, platform::LParam lParam) {
              return m_curves->SendMessage(contrastview::WM_CONTRAST_CYCLE_EXPORT, wParam, lParam);
            });
}

ContrastCycleExport& ContrastCycleExportEntry()
{
  // Made on the first call, so installing the entry does not depend on the order of static
  // initialisation.
  static ContrastCycleExport entry;
  return entry;
}

bool CContrastChildFrame::OnCommand(unsigned id)
{
  if (id != contrastview::kCmdExportCycleRecords)
    return platform::Window::OnCommand(id);
  if (ContrastCycleExportEntry())
    ContrastCycleExportEntry()(m_table, m_left->Files().Param());
  // The command counts as handled even when no entry is installed.
  return true;
}

std::wstring CContrastChildFrame::TitleFor(int language)
{
  return language == 1 ? L"Curve contrast window" : L"曲线对比窗口";
}
