/*
 * Connects the curve pane of the comparison window with its two children, the curve window and the
 * tab strip. The constructor only registers message handlers; Attach makes the children, and until
 * then the handlers find null pointers and draw nothing. Changes of tab, of settings or of the
 * file list end in ShowGroup, which hands a curve group to the curve window, while messages about
 * single files pass through Relay. The strip points at this view's m_layout, so that member has to
 * be refilled in place and detached before it is destroyed.
 */
#include "program/comparisonview/contrast_panes.h"

#include <algorithm>
#include <memory>

#include "platform/qt/splitter.h"
#include "program/comparison/contrast_groups.h"
#include "program/comparison/contrast_param.h"
#include "program/comparison/contrast_step_setting.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_wnd.h"
#include "program/curves/curve_menus.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_tab_ctrl.h"
#include "program/curveview/graph_view.h"
#include "program/settings/curve_group.h"
#include "toolkit/controls/tab_ctrl_base.h"
#include "toolkit/xml_profile.h"

CContrastView::CContrastView(QWidget* parent) : platform::Window(parent)
{
  // The layout is taken first, so that the strip offers the columns of the files as they now
  // stand. The group comes from the curve window rather than the strip, and the local copy stays
  // alive while the window rebuilds from its address.
  OnMessage(contrastview::WM_CONTRAST_REBUILD, [this](platform::WParam, platform::LParam) {
    ++m_rebuilds;
    TakeRecordLayout();
    if (m_wnd != nullptr) {
      const CurveGroup group = m_wnd->GetCurveGroup();
      ShowGroup(&group);
    }
    return platform::LResult{0};
  });
  OnMessage(contrastview::WM_CONTRAST_COLOUR_CHANGED,
            [this](platform::WParam row, platform::LParam l) {
              ++m_colourChanges;
              m_lastColourRow = static_cast<int>(row);
              return Relay(contrastview::WM_CONTRAST_COLOUR_CHANGED, row, l);
            });
  // The message is captured by value: the loop variable is gone by the time a handler runs.
  for (unsigned message :
       {contrastview::WM_CONTRAST_SELECT, contrastview::WM_CONTRAST_SHOW, WM_SET_PANEL_COLOR})
    OnMessage(message, [this, message](platform::WParam w, platform::LParam l) {
      Relay(message, w, l);
      return platform::LResult{0};
    });
  // The curve window forwards its own menu commands here as the same message. The result is 1 for
  // a command handled and 0 for an unknown id.
  OnMessage(WM_CURVE_COMMAND, [this](platform::WParam id, platform::LParam) {
    switch (id) {
      case kCmdGraphSetting: OnGraphSetting(); return platform::LResult{1};
      case kCmdCycleStepSetting: OnStepSetting(); return platform::LResult{1};
      case kCmdExportCycleData: OnExportCycleData(); return platform::LResult{1};
      case kCmdFilePrint:
        platform::PrintWithDialog(this, MakePrintout());
        return platform::LResult{1};
      case kCmdFilePrintPreview:
        platform::ShowPrintPreview(this, MakePrintout());
        return platform::LResult{1};
      default: return platform::LResult{0};
    }
  });
  OnMessage(contrastview::WM_CONTRAST_CYCLE_EXPORT, [this](platform::WParam, platform::LParam) {
    OnExportCycleData();
    return platform::LResult{0};
  });
  // The language changed: the tabs' names and the curve window's ruler titles and legends.
  OnMessage(contrastview::WM_CONTRAST_LANGUAGE, [this](platform::WParam, platform::LParam) {
    if (m_tabs != nullptr)
      m_tabs->SendMessage(curveview::CJqGraphTabCtrl::kMsgRefreshTexts, 0, 0);
    // WM_DATA_CHANGED makes the curve window rewrite its titles, legends and unit scales without
    // loading the points again.
    return Relay(WM_DATA_CHANGED, 0, 0);
  });
}

CContrastView::~CContrastView()
{
  // The strip, a Qt child, goes after this view's members.
  if (m_tabs != nullptr)
    m_tabs->SetRecordLayout(nullptr);
}

void CContrastView::TakeRecordLayout()
{
  if (m_tabs == nullptr || m_param == nullptr)
    return;
  const VYK90::VarInfoTable* table = FirstComparedLayout(*m_param);
  // The strip keeps the address of m_layout, so the contents are replaced in place. Without a
  // loaded file it gets null, not the address of an empty table.
  m_layout = table != nullptr ? *table : VYK90::VarInfoTable{};
  m_tabs->SetRecordLayout(table != nullptr ? &m_layout : nullptr);
}

void CContrastView::Attach(CContrastParam* param, bool* existsFlag, ContrastWndServices services)
{
  const platform::Rect client = GetClientRect();
  m_param = param;
  m_wnd = new CContrastWnd();
  // Parameters, flag and services go in before Create, which already reads the services for the
  // panel's background and the rulers' grid lines.
  m_wnd->SetParam(param);
  m_wnd->SetExistsFlag(existsFlag);
  m_wnd->SetServices(services);
  m_wnd->Create(this, {client.left, kTabHeight + kTabGap, client.right, client.bottom});
  m_tabs = new curveview::CJqGraphTabCtrl();
  m_tabs->SetComparison(true);
  m_tabs->CreateChild(this, client, kTabCtrlId);
  m_tabs->SetProfile(services.profile, services.param);
  // Without a profile the stored text is empty, and ContrastStartGroups then supplies the default
  // group.
  const std::wstring stored =
      services.profile != nullptr
          ? services.profile->GetString(curveview::CJqGraphTabCtrl::kSection,
                                        curveview::CJqGraphTabCtrl::kContrastKey, L"")
          : std::wstring();
  m_tabs->LoadCurveGroups(ContrastStartGroups(stored));
  // The strip was created over the whole client area; this cuts it to its 25 pixels, so that it
  // does not cover the curve window.
  OnSize(client.Width(), client.Height());
  ShowGroup(m_tabs->GetGroup(m_tabs->GetCurSel()));
}

bool CContrastView::OnCommand(unsigned id)
{
  // The test relies on the tool ids being consecutive. The command goes straight to the panel;
  // without a curve window it counts as not handled.
  if (id >= kCmdToolHand && id <= kCmdToolCopy)
    return m_wnd != nullptr && m_wnd->Panel().OnCommand(id);
  return platform::Window::OnCommand(id);
}

bool CContrastView::OnMouseWheel(unsigned flags, int delta, platform::Point p)
{
  if (m_wnd == nullptr)
    return false;
  CContrastPanel& panel = m_wnd->Panel();
  // Two conversions are needed: the layout's panel rectangle is in the curve window's coordinates,
  // while the panel expects the point in its own.
  const platform::Point at = m_wnd->ScreenToClient(ClientToScreen(p));
  if (!m_wnd->Layout().panel.Contains(at))
    return false;
  return panel.OnMouseWheel(flags, delta, panel.ScreenToClient(ClientToScreen(p)));
}

void CContrastView::OnGraphSetting()
{
  TakeRecordLayout();
  if (m_tabs != nullptr && m_tabs->EditCurveGroups(false))
    ShowGroup(m_tabs->GetGroup(m_tabs->GetCurSel()));
}

void CContrastView::OnStepSetting()
{
  if (m_wnd == nullptr || m_tabs == nullptr || m_param == nullptr)
    return;
  const std::vector<ContrastFileItem*> files = StepSettingFiles(*m_param);
  // Entry i of the lists belongs to files[i]; both are filled in the same order and must stay
  // parallel for ApplyStepSetting.
  auto lists = std::make_shared<curveview::StepChoiceLists>();
  for (const ContrastFileItem* file : files)
    lists->push_back(StepSettingEntries(*file));
  if (!m_tabs->EditStepSetting(files, lists))
    return;
  if (const std::shared_ptr<curveview::StepChoiceLists>& edited = m_tabs->StepChoices())
    ApplyStepSetting(files, *edited);
  // The dialog chooses the files' cycles too: the table below lists them anew, before the
  // curves are drawn for them.
  if (auto* panes = qobject_cast<platform::Splitter*>(parentWidget()))
    if (auto* table = dynamic_cast<platform::Window*>(panes->GetPane(1)))
      table->SendMessage(contrastview::WM_CONTRAST_REBUILD, 0, 0);
  // The group is unchanged, but the curve window reads the files' cycles and steps again through
  // the shared parameters, so a rebuild with the same group shows the new choice.
  const CurveGroup group = m_wnd->GetCurveGroup();
  ShowGroup(&group);
}

void CContrastView::DrawPrintout(platform::DrawContext& dc, const platform::Rect& page, int dpiX,
                                 int dpiY)
{
  if (m_wnd == nullptr)
    return;
  curveview::PrintPanePicture(dc, GetClientRect(), page, dpiX, dpiY,
                              [this](platform::DrawContext& memory, const platform::Rect& client) {
                                m_wnd->DrawAll(memory, client);
                              });
}

platform::Printout CContrastView::MakePrintout()
{
  platform::Printout printout;
  printout.title = L"Ketrin";
  // The lambda holds this view's pointer, so the printout must not outlive the view. The page
  // number is ignored, and one resolution serves both directions.
  printout.drawPage = [this](platform::DrawContext& dc, int, const platform::Rect& page, int dpi) {
    DrawPrintout(dc, page, dpi, dpi);
  };
  return printout;
}

void CContrastView::OnSize(int cx, int cy)
{
  if (m_tabs != nullptr)
    m_tabs->MoveWindow({0, 0, cx, kTabHeight});
  // The bottom never rises above the top: a height of 10 gives a bottom of 30 and an empty window,
  // not a negative height.
  if (m_wnd != nullptr)
    m_wnd->MoveWindow({0, kTabHeight + kTabGap, cx, std::max(cy, kTabHeight + kTabGap)});
}

platform::LResult CContrastView::OnNotify(const platform::NotifyHeader& header)
{
  if (m_tabs != nullptr && header.id == kTabCtrlId &&
      header.code == NS_ZEQ_WND::NS_ZEQ_WND_TAB::kTabNotifySelChange) {
    ShowGroup(m_tabs->GetGroup(m_tabs->GetCurSel()));
    return 0;
  }
  return platform::Window::OnNotify(header);
}

void CContrastView::ShowGroup(const CurveGroup* group)
{
  if (m_wnd == nullptr || group == nullptr)
    return;
  // The pointer travels as the message's parameter; the curve window copies the group before it
  // builds, so the caller's object need only last for the call.
  m_wnd->SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(group));
  m_wnd->Invalidate();
}

void CContrastView::OnExportCycleData()
{
  // Counted even when no export entry is installed or no parameters are attached.
  ++m_cycleExports;
  if (ContrastCycleExportEntry() && m_param != nullptr)
    ContrastCycleExportEntry()(this, *m_param);
}

platform::LResult CContrastView::Relay(unsigned message, platform::WParam w, platform::LParam l)
{
  return m_wnd != nullptr ? m_wnd->SendMessage(message, w, l) : 0;
}
