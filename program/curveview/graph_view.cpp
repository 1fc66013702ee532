/*
 * Joins a strip of curve group tabs to the graph window below it and keeps the groups in step with
 * the document. On the first update it reads the file's column table, fills the strip from the
 * stored layout or the parameters, and sends the current group to the graph window, which builds
 * curves and then loads points. Selection, axis ranges, units and grid requests travel as messages
 * through this view, which relays them between graph and grid. The groups belong to the strip;
 * ranges set in the plot or dialog are written into the current one, and saving copies the tabs'
 * groups into the document's layout.
 */
#include "program/curveview/graph_view.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>

#include <algorithm>
#include <array>

#include "records/var_info.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/curves/curve_group_rules.h"
#include "program/curves/curve_menus.h"
#include "program/curves/graph_format.h"
#include "program/curves/ruler_units.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_range_dlg.h"
#include "program/data/data_cache.h"
#include "program/data/qdr_file.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/view_layout.h"

namespace curveview {

using platform::LParam;
using platform::LResult;
using platform::Rect;
using platform::WParam;

namespace {

constexpr int kScreenDpi = 96;
// The part of the record length that is not variable; TakeVarInfo subtracts it to size the rest.
constexpr uint32_t kFixedRecordPart = 36;
// Kept as UTF-8 and converted where it is used: to GBK for the log, to wide text for the status
// bar.
constexpr const char* kRepairedText = "图形配置无法正常加载,已重置!";
// The status bar's words for it in English; the log keeps the line above.
constexpr const wchar_t* kRepairedEnglish =
    L"The curve settings could not be loaded as stored and were reset.";
// The X type a group gets when its own is not offered by the file.
constexpr uint32_t kDefaultXType = 0x01500012;

// Record columns every file offers, as X or Y.
constexpr std::array<uint32_t, 8> kRecordColumns = {0x01400006, 0x01400007, 0x0140000A,
                                                    0x01500012, 0x01700023, 0x01700024,
                                                    0x0170002F, 0x01700032};
constexpr uint32_t kTestTimeX = 1;
constexpr uint32_t kCycleNumberX = 0x0D400003;
// Cycle columns offered on a Y axis: inclusive ranges.
constexpr std::array<std::pair<uint32_t, uint32_t>, 3> kCycleColumnRanges = {
    {{0x0D400000, 0x0D400009}, {0x0D400017, 0x0D400020}, {0x0D400022, 0x0D400025}}};
constexpr uint32_t kFirstCurveType = 1;
constexpr uint32_t kLastCurveType = 23;
constexpr std::array<uint32_t, 2> kRecordStatisticsColumns = {0x0F400010, 0x0F400011};

bool IsRecordColumn(uint32_t id)
{
  return std::find(kRecordColumns.begin(), kRecordColumns.end(), id) != kRecordColumns.end();
}

// Searches the file's own column table, so the answer can differ from one file to another, unlike
// the fixed lists above.
bool IsMainVariable(const VYK90::VarInfoTable& table, uint32_t id)
{
  return std::any_of(table.columns.begin(), table.columns.end(),
                     [id](const VYK90::VarInfoEntry& e) { return e.varId == id; });
}

bool IsAuxiliaryColumn(const VYK90::VarInfoTable& table, uint32_t id)
{
  // Auxiliary columns sit one level deeper than the main ones, in the slots of each group, so both
  // levels are searched.
  for (const VYK90::AuxVarGroup& g : table.groups) {
    for (const VYK90::VarInfo& v : g.slots) {
      if (v.varId == id)
        return true;
    }
  }
  return false;
}

// The group dialog offers the record's capacity and energy (every file has them) as X: they are
// kept like the other record columns, so that a "容量--电压" group keeps its X on every file.
bool IsAcceptedX(const VYK90::VarInfoTable& table, uint32_t x)
{
  const bool statistics =
      std::find(kRecordStatisticsColumns.begin(), kRecordStatisticsColumns.end(), x) !=
      kRecordStatisticsColumns.end();
  return x == kTestTimeX || x == kCycleNumberX || IsRecordColumn(x) || statistics ||
         IsMainVariable(table, x);
}

// Accepts more than the X check: whole ranges of cycle columns, the small curve type numbers 1 to
// 23 and auxiliary columns. 0x0D400009 passes as the end of the first range, while 0x0D400010 lies
// between two ranges and passes only if the file's table names it. Zero, an unused axis, is left
// to the caller.
bool IsAcceptedY(const VYK90::VarInfoTable& table, uint32_t y)
{
  const bool cycle = std::any_of(kCycleColumnRanges.begin(), kCycleColumnRanges.end(),
                                 [y](const auto& r) { return y >= r.first && y <= r.second; });
  const bool statistics = std::find(kRecordStatisticsColumns.begin(),
                                    kRecordStatisticsColumns.end(),
                                    y) != kRecordStatisticsColumns.end();
  return IsRecordColumn(y) || cycle || (y >= kFirstCurveType && y <= kLastCurveType) ||
         statistics || IsMainVariable(table, y) || IsAuxiliaryColumn(table, y);
}

// Walks from cache to adapter to reader and gives null as soon as a step is missing, so callers
// test one pointer. The reader stays owned by the cache's side.
IQdrFile* ReaderOf(CDataCache* cache)
{
  CDataAdapter* adapter = cache != nullptr ? cache->Adapter() : nullptr;
  return adapter != nullptr ? adapter->GetQdrFile() : nullptr;
}

// One stored setting of a group.
CurveSetting SettingOf(const CurveGroup& group)
{
  // Flattens a group into the numbered fields of the stored form; GroupOf does the reverse. Of
  // each axis's curves just the first one's colour is stored, so further curves on an axis do not
  // survive the trip.
  CurveSetting s;
  s.strName = platform::WideToGbk(group.name);
  s.dwVarX = static_cast<uint32_t>(group.xType);
  // These tables of pointers let one loop fill the numbered fields; entry k has to name the same
  // axis in all five.
  uint32_t* types[4] = {&s.dwVarY1, &s.dwVarY2, &s.dwVarY3, &s.dwVarY4};
  uint32_t* colours[4] = {&s.nColorY1, &s.nColorY2, &s.nColorY3, &s.nColorY4};
  uint8_t* shown[4] = {&s.bShowY1, &s.bShowY2, &s.bShowY3, &s.bShowY4};
  double* starts[4] = {&s.dStartY1, &s.dStartY2, &s.dStartY3, &s.dStartY4};
  double* ends[4] = {&s.dEndY1, &s.dEndY2, &s.dEndY3, &s.dEndY4};
  // Colours are copied when the first axis has a curve. If Y1 is empty, a colour on Y3 is not
  // taken either and the setting keeps the colours it was constructed with.
  const bool coloured = !group.items[0].empty();
  for (int k = 0; k < 4; ++k) {
    *types[k] = static_cast<uint32_t>(group.yTypes[k]);
    if (coloured && !group.items[k].empty())
      *colours[k] = group.items[k].front().color;
    *starts[k] = group.yRanges[k].start;
    *ends[k] = group.yRanges[k].end;
    *shown[k] = group.yTypes[k] != 0 ? 1 : 0;
  }
  s.dStartX = group.xRange.start;
  s.dEndX = group.xRange.end;
  return s;
}

// The group a stored setting gives: its types and ranges, one curve per axis.
std::unique_ptr<CurveGroup> GroupOf(const CurveSetting& s)
{
  // Every axis receives one curve, even one whose type is 0, so the first axis is never empty and
  // a later SettingOf copies the colours back. The caller owns the result and hands it on to the
  // strip.
  auto group = std::make_unique<CurveGroup>();
  group->name = platform::GbkToWide(s.strName);
  group->xType = static_cast<int32_t>(s.dwVarX);
  const uint32_t types[4] = {s.dwVarY1, s.dwVarY2, s.dwVarY3, s.dwVarY4};
  const uint32_t colours[4] = {s.nColorY1, s.nColorY2, s.nColorY3, s.nColorY4};
  const uint8_t shown[4] = {s.bShowY1, s.bShowY2, s.bShowY3, s.bShowY4};
  const double starts[4] = {s.dStartY1, s.dStartY2, s.dStartY3, s.dStartY4};
  const double ends[4] = {s.dEndY1, s.dEndY2, s.dEndY3, s.dEndY4};
  for (int k = 0; k < 4; ++k) {
    group->yTypes[k] = static_cast<int32_t>(types[k]);
    group->yRanges[k] = {starts[k], ends[k]};
    CurveGroupItem item;
    item.color = colours[k];
    // Any nonzero stored byte becomes 1, so groups that differ just in that byte compare alike.
    item.shown = shown[k] != 0 ? 1 : 0;
    item.subChannel = -1;
    group->items[k].push_back(std::move(item));
  }
  group->xRange = {s.dStartX, s.dEndX};
  return group;
}

}  // namespace

// Scales a screen size from 96 dpi to the printer's resolution and adds a tenth. 800 pixels at 600
// dpi give 800 * 600 / 96 = 5000, then 5500. The product is formed in 64 bits because a large pane
// at a high resolution could overflow an int, and both steps round down.
platform::Size PrintViewportExtent(platform::Size client, int dpiX, int dpiY)
{
  const auto axis = [](int size, int dpi) {
    const int64_t scaled = static_cast<int64_t>(size) * dpi / kScreenDpi;
    return static_cast<int>(static_cast<double>(scaled) * 1.1);
  };
  return {axis(client.cx, dpiX), axis(client.cy, dpiY)};
}

// Shrinks the picture to the page with its proportions kept and leaves a picture that already fits
// at its size. A viewport of 5500 by 3300 on a page of 4400 by 6600 is bound by its width and
// becomes 4400 by 3300 * 4400 / 5500 = 2640. A page without area gives an empty size.
platform::Size FitPrintViewport(platform::Size viewport, platform::Size page)
{
  if (page.cx <= 0 || page.cy <= 0)
    return {0, 0};
  if (viewport.cx <= page.cx && viewport.cy <= page.cy)
    return viewport;
  // The smaller of the two shares, compared as cross products so that no rounding picks the side.
  const bool widthBinds = static_cast<int64_t>(page.cx) * viewport.cy <=
                          static_cast<int64_t>(page.cy) * viewport.cx;
  // The divisor cannot be zero here: one side is larger than a positive page side, and the
  // comparison picks the side that binds.
  if (widthBinds)
    return {page.cx, static_cast<int>(static_cast<int64_t>(viewport.cy) * page.cx / viewport.cx)};
  return {static_cast<int>(static_cast<int64_t>(viewport.cx) * page.cy / viewport.cy), page.cy};
}

// Draws the pane at screen size into a bitmap and then stretches that bitmap onto the page, so the
// drawing code needs no knowledge of printer resolutions. A pane without area prints nothing.
void PrintPanePicture(platform::DrawContext& dc, const Rect& client, const Rect& page, int dpiX,
                      int dpiY,
                      const std::function<void(platform::DrawContext&, const Rect&)>& draw)
{
  if (client.Width() <= 0 || client.Height() <= 0)
    return;
  platform::Bitmap image(client.Width(), client.Height());
  {
    // The inner block ends this context before the bitmap is read, so the drawing is finished when
    // the image goes to the page.
    platform::DrawContext memory(image);
    draw(memory, client);
  }
  const platform::Size viewport = FitPrintViewport(
      PrintViewportExtent({client.Width(), client.Height()}, dpiX, dpiY),
      {page.Width(), page.Height()});
  dc.Painter().drawImage(QRect(0, 0, viewport.cx, viewport.cy), image.Image());
}

CJqGraphView::CJqGraphView(IGraphViewDocument* document, QWidget* parent)
    : platform::Window(parent), m_document(document)
{
  // Just the message handlers are set up here. The graph window and the tab strip's own widget
  // come with OnInitialUpdate, which is why other methods check for them first.
  RegisterMessages();
}

CJqGraphView::~CJqGraphView()
{
  // Saving reads the groups from the strip and writes to the document, so both must still be alive
  // here; a document has to outlive its view.
  SaveCurveSettings();
  m_pGraphWnd.reset();
  m_strGroupTitle.clear();
}

// --- the document ---------------------------------------------------------------------------

bool CJqGraphView::TakeVarInfo(CDataCache* cache)
{
  // Takes the column table and record size from the file behind the cache. On failure it returns
  // before anything is assigned, so the layout from an earlier success stays in use.
  IQdrFile* reader = ReaderOf(cache);
  if (reader == nullptr)
    return false;
  const VYK90::VarInfoTable* table = nullptr;
  if (!reader->GetVarInfo(table) || table == nullptr)
    return false;
  // A head with a record length below the fixed part gives no variable part, never a negative
  // one.
  const uint32_t length = reader->GetRecordLength();
  // A length of 60 gives 24, while 36 or less gives 0. The comparison comes before the subtraction
  // because both are unsigned and a shorter length would wrap to a huge number.
  const int32_t varPart =
      length > kFixedRecordPart ? static_cast<int32_t>(length - kFixedRecordPart) : 0;
  // The layout holds a pointer to the reader's table, not a copy, which is why both the view and
  // the strip are given the table again after each reload.
  m_layout = PaneRecordLayout{table, varPart};
  m_tabCtrl.SetRecordLayout(table);
  return true;
}

bool CJqGraphView::ReadVarInfo()
{
  return m_document != nullptr && TakeVarInfo(m_document->CurveCache());
}

bool CJqGraphView::ReloadVarInfo()
{
  // Opens the file again before taking the table, so that the head is read as it is now.
  // ReadVarInfo, in contrast, uses the reader as it already stands.
  if (m_document == nullptr)
    return false;
  CDataCache* cache = m_document->CurveCache();
  IQdrFile* reader = ReaderOf(cache);
  if (reader == nullptr || !reader->OpenFile(cache->GetPath()))
    return false;
  return TakeVarInfo(cache);
}

void CJqGraphView::SaveCurveSettings()
{
  // A pane whose first update failed never read the stored groups: it must not wipe them.
  if (m_document == nullptr || m_tabCtrl.GetItemCount() == 0)
    return;
  // The stored form holds bare numbers without a unit, so the ranges are brought to the units in
  // force before they are copied.
  MoveRangesToCurrentUnits();
  std::vector<CurveSetting> settings;
  // Walks the tabs from left to right, so the stored order is the one the user sees, including an
  // order made by dragging.
  for (int i = 0; i < m_tabCtrl.GetItemCount(); ++i) {
    if (const CurveGroup* group = m_tabCtrl.GetGroup(i))
      settings.push_back(SettingOf(*group));
  }
  // Replaces the whole stored list, so a group whose tab was deleted disappears from the layout as
  // well.
  m_document->Layout().curves = std::move(settings);
}

bool CJqGraphView::ValidateCurveGroups()
{
  // Checks the groups against the first cache's file and repairs them in place. The result is
  // false when something was replaced and also when no table could be read, in which case the
  // groups are left untouched.
  IQdrFile* reader = m_document != nullptr ? ReaderOf(m_document->FirstCache()) : nullptr;
  const VYK90::VarInfoTable* table = nullptr;
  if (reader == nullptr || !reader->GetVarInfo(table) || table == nullptr)
    return false;
  bool intact = true;
  for (int i = 0; i < m_tabCtrl.GetItemCount(); ++i) {
    CurveGroup* group = m_tabCtrl.GetGroup(i);
    if (group == nullptr)
      continue;
    if (!IsAcceptedX(*table, static_cast<uint32_t>(group->xType))) {
      group->xType = static_cast<int32_t>(kDefaultXType);
      intact = false;
    }
    // Taken by reference, so clearing y switches that axis off in the strip's own group. A type of
    // 0 already means an unused axis and does not count as a repair.
    for (int32_t& y : group->yTypes) {
      if (y != 0 && !IsAcceptedY(*table, static_cast<uint32_t>(y))) {
        y = 0;
        intact = false;
      }
    }
  }
  return intact;
}

// --- first update ---------------------------------------------------------------------------

void CJqGraphView::OnInitialUpdate()
{
  // The order matters: the window gets its services and data source before it is created, the
  // column table is read before the strip is filled, and the children exist before groups arrive.
  // Without a document or a readable table it stops early; the strip then has no tabs, which
  // SaveCurveSettings takes as a sign to leave the stored groups alone.
  m_pGraphWnd = std::make_unique<CGraphWnd>();
  // A copy, so that filling in the shared profile does not change the services this view was
  // given.
  GraphWndServices window = m_services.window;
  if (window.profile == nullptr)
    window.profile = m_services.profile;
  m_pGraphWnd->SetServices(window);
  if (m_document == nullptr)
    return;
  m_pGraphWnd->SetDataSource(m_document->CurveCache(), m_document->CurveStatistics());
  if (!ReadVarInfo())
    return;
  CreateChildren();
  LoadStoredGroups();
  // Remembers which units the freshly loaded ranges are in; MoveRangesToCurrentUnits converts from
  // these when the settings change.
  if (m_services.window.units != nullptr)
    m_rangeUnits = *m_services.window.units;
  if (CurveGroup* group = m_tabCtrl.GetGroup(m_tabCtrl.GetCurSel()))
    m_pGraphWnd->SendMessage(WM_BUILD_CURVES, reinterpret_cast<WParam>(group), 0);
  if (!ValidateCurveGroups()) {
    CLogFile::GetInstance().WriteLog(kLogLevel, kLogCode, "%s",
                                     platform::Utf8ToGbk(kRepairedText).c_str());
    TellRepaired();
  }
  // Posted, not sent, so the points are loaded after this update has returned to the message loop.
  m_pGraphWnd->PostMessage(WM_LOAD_POINTS, 0, 0);
}

void CJqGraphView::TellRepaired()
{
  // Uses the status callback if one was given. Otherwise it looks for a main window, first the one
  // this view lives in, and without any the message appears in the log alone.
  const std::wstring text = CurveDisplayLanguage() == 1 ? std::wstring(kRepairedEnglish)
                                                        : platform::Utf8ToWide(kRepairedText);
  if (m_services.showStatus) {
    m_services.showStatus(text);
    return;
  }
  QMainWindow* frame = qobject_cast<QMainWindow*>(window());
  // The test inside the loop keeps the first main window found, or the view's own if it had one.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (frame == nullptr)
      frame = qobject_cast<QMainWindow*>(top);
  if (frame != nullptr)
    frame->statusBar()->showMessage(QString::fromStdWString(text));
}

void CJqGraphView::CreateChildren()
{
  // The graph window takes what is left below the tab row and a small gap, while the strip spans
  // the full width at the top. Both take ids from this view, and OnNotify recognises the strip by
  // its id.
  Rect graph = GetClientRect();
  graph.top += m_nTabHeight + kTabGap;
  m_pGraphWnd->Create(this, graph, kGraphWndId);
  if (!m_services.loadingPicture.isEmpty())
    m_pGraphWnd->SetLoadingPicture(m_services.loadingPicture);
  const Rect client = GetClientRect();
  m_tabCtrl.CreateChild(this, Rect{client.left, 0, client.right, m_nTabHeight}, kTabCtrlId);
  if (m_services.tabFont)
    m_tabCtrl.SetTabFont(*m_services.tabFont);
  m_tabCtrl.SetProfile(m_services.profile, m_services.window.param);
}

void CJqGraphView::LoadStoredGroups()
{
  // Groups stored with the document win over the parameter's text, which is used when the document
  // has none. The caller has already checked that there is a document.
  const std::vector<CurveSetting> settings = m_document->Layout().curves;
  if (settings.empty()) {
    const std::wstring text =
        m_services.window.param != nullptr ? m_services.window.param->GetCurveGroups() : L"";
    m_tabCtrl.LoadCurveGroups(text);
    return;
  }
  // GroupOf makes a new group for each setting, and its ownership passes to the strip.
  for (const CurveSetting& s : settings)
    m_tabCtrl.AddCurveGroup(GroupOf(s));
}

bool CJqGraphView::HasGraphWindow() const
{
  // The object exists from the start of OnInitialUpdate, but it becomes a child when it is
  // created. Checking the parent tells a usable window from one that was prepared and never
  // created.
  return m_pGraphWnd != nullptr && m_pGraphWnd->parentWidget() == this;
}

// --- tabs -----------------------------------------------------------------------------------

void CJqGraphView::MoveRangesToCurrentUnits()
{
  // Ranges are plain numbers, so they must be converted when the user changes units. It is called
  // before ranges are stored, shown or redrawn; without a unit scheme they stay as they are.
  const CUnitScheme* units = m_services.window.units;
  if (units == nullptr)
    return;
  m_tabCtrl.ForEachGroup(
      [&](CurveGroup& group) { MoveGroupRangesToUnits(group, m_rangeUnits, *units); });
  // Must follow the conversion: with the old units still remembered, the next call would convert
  // the same numbers a second time.
  m_rangeUnits = *units;
}

void CJqGraphView::OnTabSelChange()
{
  // Sets the title even when there is no group or window to show, so it follows the strip. With no
  // tab selected the title is made from an empty text.
  const int current = m_tabCtrl.GetCurSel();
  m_strGroupTitle =
      curvegroups::TitleFromTabText(current >= 0 ? m_tabCtrl.GetItemText(current) : L"");
  CurveGroup* group = m_tabCtrl.GetGroup(current);
  if (group == nullptr || !HasGraphWindow())
    return;
  // The curves are built with the group's ranges, so these have to be in the current units first.
  MoveRangesToCurrentUnits();
  // Sent, so the window handles it before this line returns. It receives the group itself and the
  // address of the title member, not copies.
  m_pGraphWnd->SendMessage(WM_BUILD_CURVES, reinterpret_cast<WParam>(group),
                           reinterpret_cast<LParam>(&m_strGroupTitle));
  m_pGraphWnd->PostMessage(WM_LOAD_POINTS, 0, 0);
}

LResult CJqGraphView::OnNotify(const platform::NotifyHeader& header)
{
  // The id is checked along with the code, since another child could send a notice with the same
  // number.
  if (header.id == kTabCtrlId && header.code == NS_ZEQ_WND::NS_ZEQ_WND_TAB::kTabNotifySelChange) {
    OnTabSelChange();
    return 0;
  }
  return platform::Window::OnNotify(header);
}

LResult CJqGraphView::OnSetPanelColor(WParam wParam, LParam lParam)
{
  // The strip sends this to its parent after an accepted group dialog; the view just passes it on
  // to the window that draws the panel.
  return RelayToGraphWnd(WM_SET_PANEL_COLOR, wParam, lParam);
}

// --- messages -------------------------------------------------------------------------------

void CJqGraphView::RegisterMessages()
{
  OnMessage(WM_SET_PANEL_COLOR, [this](WParam w, LParam l) { return OnSetPanelColor(w, l); });
  OnMessage(WM_DATA_CHANGED, [this](WParam, LParam) { return OnDataChanged(); });
  // The grid's settings reach the curves; a unit the curves took themselves reaches the grid.
  OnMessage(WM_GRID_REDRAW, [this](WParam w, LParam) {
    // Runs before either relay, so whoever redraws finds the groups already in the new units.
    MoveRangesToCurrentUnits();
    return w == kGridRedrawFromCurves ? RelayToGrid(WM_GRID_REDRAW, kGridRedrawFromCurves, 0)
                                      : RelayToGraphWnd(WM_GRID_REDRAW, 0, 0);
  });
  // The lambda captures m by value, because the loop variable is gone when a message arrives.
  for (unsigned m : {WM_LOCATE_RECORD, WM_LOCATE_CYCLE})
    OnMessage(m, [this, m](WParam w, LParam l) { return RelayToGrid(m, w, l); });
  for (unsigned m : {WM_LOCATE_TIME, WM_CURVE_LOCATE_CYCLE, WM_GRAPH_RESET})
    OnMessage(m, [this, m](WParam w, LParam l) { return RelayToGraphWnd(m, w, l); });
  // Needs the X and the four Y range messages to be numbered in a row; OnAxisRange works out the
  // axis from the same order.
  for (unsigned m = WM_GRAPH_XRANGE; m <= WM_GRAPH_Y4RANGE; ++m) {
    OnMessage(m, [this, m](WParam w, LParam l) {
      return OnAxisRange(m, reinterpret_cast<const double*>(w), reinterpret_cast<const double*>(l));
    });
  }
  OnMessage(WM_CURVE_COMMAND,
            [this](WParam w, LParam) { return OnCurveCommand(static_cast<unsigned>(w)); });
}

LResult CJqGraphView::RelayToGraphWnd(unsigned message, WParam w, LParam l)
{
  // Messages can arrive before the graph window is created; they are then answered with 0 and
  // dropped.
  return HasGraphWindow() ? m_pGraphWnd->SendMessage(message, w, l) : 0;
}

platform::Window* CJqGraphView::GridPane() const
{
  // The grid is found by its place as the splitter's second widget. Null comes back when the view
  // is not in a splitter, stands there alone, or is itself the second widget, which keeps a
  // relayed message from returning to its sender.
  const auto* splitter = dynamic_cast<const QSplitter*>(parentWidget());
  if (splitter == nullptr || splitter->count() < 2)
    return nullptr;
  auto* grid = dynamic_cast<platform::Window*>(splitter->widget(1));
  return grid == this ? nullptr : grid;
}

LResult CJqGraphView::RelayToGrid(unsigned message, WParam w, LParam l)
{
  platform::Window* grid = GridPane();
  return grid != nullptr ? grid->SendMessage(message, w, l) : 0;
}

LResult CJqGraphView::OnDataChanged()
{
  // The column table is renewed first, so that the strip and the curves work with the new one. If
  // the file cannot be reopened, neither is told and both stay as they were.
  if (!ReloadVarInfo())
    return 0;
  // The strip is a member and exists even before its widget is created, so its parent shows
  // whether it is ready for messages.
  if (m_tabCtrl.parentWidget() == this)
    m_tabCtrl.SendMessage(WM_DATA_CHANGED, 0, 0);
  RelayToGraphWnd(WM_DATA_CHANGED, 0, 0);
  return 0;
}

LResult CJqGraphView::OnAxisRange(unsigned message, const double* min, const double* max)
{
  // Writes a range shown by the plot into the current group. The two values are copied at once, so
  // the sender's pointers need to last just for the call.
  CurveGroup* group = m_tabCtrl.GetGroup(m_tabCtrl.GetCurSel());
  if (group == nullptr || min == nullptr || max == nullptr)
    return 0;
  // The X message gives 0 and the Y messages give 1 to 4, so the message for Y3 ends up in
  // yRanges[2].
  const int axis = static_cast<int>(message - WM_GRAPH_XRANGE);
  CurveGroup::Range& range = axis == 0 ? group->xRange : group->yRanges[axis - 1];
  range = {*min, *max};
  return 0;
}

bool CJqGraphView::OnMouseWheel(unsigned flags, int delta, platform::Point p)
{
  if (!HasGraphWindow())
    return platform::Window::OnMouseWheel(flags, delta, p);
  CGraphPanel& panel = m_pGraphWnd->Panel();
  // The point comes in this view's coordinates and goes through screen coordinates into the
  // panel's, so that the panel acts at the place under the mouse.
  return panel.OnMouseWheel(flags, delta, panel.ScreenToClient(ClientToScreen(p)));
}

void CJqGraphView::OnSize(int cx, int cy)
{
  platform::Window::OnSize(cx, cy);
  const Rect client = GetClientRect();
  if (HasGraphWindow()) {
    // In a view lower than the tab row the bottom would lie above the top; taking the larger value
    // gives a height of 0 instead of a negative one.
    m_pGraphWnd->MoveWindow(Rect{client.left, client.top + kResizedTop, client.right,
                                 std::max(client.top + kResizedTop, client.bottom)});
    m_pGraphWnd->Invalidate();
  }
  if (m_tabCtrl.parentWidget() == this) {
    m_tabCtrl.MoveWindow(Rect{client.left, client.top, client.right, client.top + m_nTabHeight});
    m_tabCtrl.Invalidate();
  }
}

// --- commands -------------------------------------------------------------------------------

bool CJqGraphView::OnCmdMsg(unsigned id)
{
  if (id < kFirstToolCommand || id > kLastToolCommand)
    return false;
  // A tool command counts as handled even when there is no graph window, so it is not offered
  // elsewhere.
  if (HasGraphWindow())
    m_pGraphWnd->Panel().OnCommand(id);
  return true;
}

LResult CJqGraphView::OnCurveCommand(unsigned id)
{
  // Commands from the curves are tried here first and then handed to the parent window. The 1 or 0
  // tells the sender whether somebody took it.
  if (OnCommand(id))
    return 1;
  platform::Window* parent = GetParentWindow();
  return parent != nullptr && parent->DispatchCommand(id) ? 1 : 0;
}

bool CJqGraphView::OnCommand(unsigned id)
{
  switch (id) {
    case kCmdGraphSetting:
      // The strip returns nonzero when the dialog was accepted, so a cancelled dialog leaves the
      // stored layout unchanged. The command counts as handled either way.
      if (m_tabCtrl.OnAddButton(0) != 0)
        SaveCurveSettings();
      return true;
    case kCmdGraphRange: OnGraphRange(); return true;
    case kCmdFilePrint: OnFilePrint(); return true;
    case kCmdFilePrintPreview: OnFilePrintPreview(); return true;
    default: return OnCmdMsg(id);
  }
}

bool CJqGraphView::RunGraphRangeDialog(GraphRangeDlg& dialog)
{
  return dialog.DoModal() == platform::kIdOk;
}

namespace {

// From a ruler's values to the numbers its labels show (a capacity in Ah over points in mAh, a
// voltage in mV over points in V, a temperature in Fahrenheit over points in Celsius); none for a
// time or a cycle number.
struct LabelMap {
  // With a scale of 1.8 and an offset of 32, a value of 25 is labelled 77, and (77 - 32) / 1.8
  // leads back to 25. FromLabel divides, so the scale must not be 0; LabelMapOf sees to that.
  double scale = 1.0;
  double offset = 0.0;
  double ToLabel(double value) const { return value * scale + offset; }
  double FromLabel(double label) const { return (label - offset) / scale; }
};

LabelMap LabelMapOf(const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis* axis)
{
  const auto* number =
      axis != nullptr ? dynamic_cast<const CJqGraphFormatFloat*>(axis->GetFormatter()) : nullptr;
  // Written as a negated comparison so that a scale that is not a number is turned away together
  // with zero and negative ones; the axis then shows its plain values.
  if (number == nullptr || !(number->m_dScale > 0.0))
    return {};
  return {number->m_dScale, number->m_dOffset};
}

}  // namespace

void CJqGraphView::OnGraphRange()
{
  // Fills the dialog from the rulers, converts the accepted numbers back to ruler values and
  // stores what each ruler then shows. Cancel leaves the rulers and the group as they were.
  if (!HasGraphWindow())
    return;
  CGraphWnd& wnd = *m_pGraphWnd;
  CRulerManagerEx& rulers = wnd.Rulers();
  GraphRangeDlg::Range y[GraphRangeDlg::kYAxes];
  bool used[GraphRangeDlg::kYAxes] = {};
  std::wstring titles[GraphRangeDlg::kYAxes];
  // An axis without a ruler keeps no limit, as the loop sets one just for the rulers that exist.
  double limits[GraphRangeDlg::kYAxes] = {GraphRangeDlg::kNoLimit, GraphRangeDlg::kNoLimit,
                                          GraphRangeDlg::kNoLimit, GraphRangeDlg::kNoLimit};
  // Keeps the indexes within both the rulers and the dialog's fixed arrays.
  const int count = std::min(rulers.GetRulerCount(), GraphRangeDlg::kYAxes);
  for (int k = 0; k < GraphRangeDlg::kYAxes; ++k) {
    titles[k] = wnd.YRuler(k).m_strTitle;
    used[k] = wnd.YRuler(k).m_nColumnType != 0;
    // The dialog shows and takes each range in the unit of its axis's labels.
    if (k < count) {
      const LabelMap map = LabelMapOf(rulers.GetRuler(k));
      y[k] = {map.ToLabel(rulers.GetRuler(k)->GetMin()), map.ToLabel(rulers.GetRuler(k)->GetMax())};
      limits[k] = rulers.GetRuler(k)->GetValueLimit() * map.scale;
    }
  }
  const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis* xAxis = rulers.GetXRuler();
  const LabelMap xMap = LabelMapOf(xAxis);
  const GraphRangeDlg::Range x =
      xAxis != nullptr
          ? GraphRangeDlg::Range{xMap.ToLabel(xAxis->GetMin()), xMap.ToLabel(xAxis->GetMax())}
          : GraphRangeDlg::Range{};
  GraphRangeDlg dialog(this);
  dialog.SetRanges(y, x, used, titles, wnd.XRuler().m_strTitle);
  // A range the rulers would refuse is refused in the dialog, which says so.
  dialog.SetLimits(limits, xAxis != nullptr ? xAxis->GetValueLimit() * xMap.scale
                                            : GraphRangeDlg::kNoLimit);
  // Only a time axis is typed as hours, minutes and seconds; a capacity or cycle axis takes the
  // numbers its ruler shows.
  dialog.SetTimeX(wnd.IsTimeX());
  if (!RunGraphRangeDialog(dialog))
    return;
  // Each axis set goes into the current group as well, as a zoom of the plot's does, so that the
  // group is stored with the range it shows.
  const auto apply = [this](NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis* axis, double min, double max,
                            unsigned rangeMessage) {
    auto* ruler = dynamic_cast<NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl*>(axis);
    // Skips an axis that is no ruler control and a range that is empty, reversed or not a number;
    // that axis keeps its present range.
    if (ruler == nullptr || !(max > min))
      return;
    const LabelMap map = LabelMapOf(axis);
    // An end typed at the limit may come back a rounding past it.
    const double limit = axis->GetValueLimit();
    // Labels go back to ruler values before the clamp, because the limit is in the ruler's own
    // unit. At a scale of 1000 a typed 3000 becomes 3.
    min = std::clamp(map.FromLabel(min), -limit, limit);
    max = std::clamp(map.FromLabel(max), -limit, limit);
    // This message takes the maximum first and the minimum second, the other way round from the
    // range messages of this view. It is sent, so the addresses of the locals stay valid while it
    // is handled.
    ruler->SendMessage(NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl::kMsgSetRange,
                       reinterpret_cast<WParam>(&max), reinterpret_cast<LParam>(&min));
    // Read back from the ruler, so the group stores the range that is really shown even if the
    // ruler settled on other values than those typed.
    const double shownMin = axis->GetMin();
    const double shownMax = axis->GetMax();
    OnAxisRange(rangeMessage, &shownMin, &shownMax);
  };
  // The Y range messages follow one another, so adding k names the message for that axis.
  for (int k = 0; k < count; ++k)
    apply(rulers.GetRuler(k), dialog.m_dYMin[k], dialog.m_dYMax[k],
          WM_GRAPH_Y1RANGE + static_cast<unsigned>(k));
  apply(rulers.GetXRuler(), dialog.m_dXMin, dialog.m_dXMax, WM_GRAPH_XRANGE);
}

// --- printing -------------------------------------------------------------------------------

void CJqGraphView::OnDraw(platform::DrawContext& dc, const Rect& page, int dpiX, int dpiY)
{
  if (!HasGraphWindow())
    return;
  // The picture is drawn at the size the pane has now, so a print shows the same detail as the
  // screen, enlarged.
  PrintPanePicture(dc, GetClientRect(), page, dpiX, dpiY,
                   [this](platform::DrawContext& memory, const Rect& client) {
                     m_pGraphWnd->DrawAll(memory, client);
                   });
}

platform::Printout CJqGraphView::MakePrintout()
{
  platform::Printout printout;
  printout.title = L"Ketrin";
  if (m_printHeading)
    printout.heading = m_printHeading();
  // The callback keeps a pointer to this view, so the printout must not be used after the view is
  // gone. It ignores the page number, and the single resolution serves for both directions.
  printout.drawPage = [this](platform::DrawContext& dc, int, const Rect& page, int dpi) {
    OnDraw(dc, page, dpi, dpi);
  };
  return printout;
}

void CJqGraphView::OnFilePrint()
{
  // Printing and preview each make a new printout from the same function, so both draw the same
  // page and ask for the heading anew.
  platform::PrintWithDialog(this, MakePrintout());
}

void CJqGraphView::OnFilePrintPreview()
{
  platform::ShowPrintPreview(this, MakePrintout());
}

}  // namespace curveview
