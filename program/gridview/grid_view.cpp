/*
 * Shows cycles, steps and records as a foldable grid and keeps its columns, menus, row marks and
 * printouts in step with one document. Construction registers the message handlers, then creates
 * the data access and binds it; the binding fills the column catalogues, which the later steps use
 * to turn column ids into positions. Column changes made by the user reach the model first, then
 * the layout's records and the header controls. Painting works on the rows the model describes for
 * the current page, and printing runs the same drawing again. Show mode and language come from a
 * state obtained through SharedGridState(), so they are read again at each use rather than kept.
 */
#include "program/gridview/grid_view.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "program/dialogs/log_mod_dlg.h"
#include "program/dialogs/step_process.h"
#include "program/grid/grid_menu_texts.h"
#include "program/grid/grid_navigation.h"
#include "program/grid/grid_row_rules.h"
#include "program/grid/grid_row_texts.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/wnd/grid_tip_wnd.h"

namespace gridview {

using NS_ZEQ_LIST::CHeadCtrlEnableDrag;
using NS_ZEQ_LIST::FoldPath;
using NS_ZEQ_LIST::LayerColumns;
using platform::DrawContext;
using platform::Point;
using platform::Rect;

namespace {

// The printed header: the lines between and below its items, and its titles' top inset.
constexpr COLORREF kPrintedHeaderLine = RGB(128, 128, 128);
constexpr int kPrintedHeaderInset = 3;

// The model has four layers but only the first three have columns of their own in the layout and
// the profile. Layer 3, a record inside a fold, copies its columns from layer 2.
constexpr int kLayers = 4;
constexpr int kStoredLayers = 3;

// Colours of the grid, per layer: cycle, step, record, record inside a fold.
constexpr COLORREF kCycleBackground = RGB(133, 187, 242);
constexpr COLORREF kRowBackground = RGB(255, 255, 255);
constexpr COLORREF kTextColor = RGB(0, 0, 0);
constexpr COLORREF kHighlightFill = RGB(0, 0, 0);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kCycleFrame = RGB(255, 0, 0);
constexpr COLORREF kRowFrame = RGB(237, 223, 56);
constexpr COLORREF kMarkColumn = RGB(210, 210, 210);

// The images the grid draws itself: fold buttons, log lights, the located-row arrow, DCIR marks.
constexpr COLORREF kDarkButtonFrame = RGB(0, 0, 96);
constexpr COLORREF kLightButtonFrame = RGB(128, 128, 128);
// Indexed by log level: 1 hint, 2 warning, 3 error. Entry 0 is the grey light DrawCorner puts in
// the corner.
constexpr COLORREF kLightColors[4] = {RGB(120, 120, 120), RGB(0, 160, 0), RGB(255, 200, 0),
                                      RGB(230, 0, 0)};
constexpr COLORREF kArrowColor = RGB(0, 0, 255);
constexpr COLORREF kDcirMarkColor = RGB(160, 0, 160);
constexpr int kButtonImageSize = 13;
// The grid's own metrics: a mark column of 20, headers indented 30 a layer, no strips beside the
// scroll bars.
constexpr NS_ZEQ_LIST::FoldingMetrics kGridMetrics{20, 0, 0, 30};

}  // namespace

// The handlers are registered before OnInitialUpdate, because binding already sends messages to
// this window, such as the auxiliary channel count.
CGridView::CGridView(const GridDocument& document, QWidget* parent)
    : CFoldingListView(parent), m_doc(document), m_work(std::make_unique<platform::BackgroundTask>(this))
{
  if (m_doc.param)
    SetLogLightSwitches(m_doc.param->GetLogLightTip(), m_doc.param->GetLogLightWarn(),
                        m_doc.param->GetLogLightError());
  // The access is read when the message arrives, since m_access is still null here and
  // OnInitialUpdate creates it later. The LPARAM carries the binding mode.
  OnMessage(Id(GridMessage::kRebind), [this](platform::WParam, platform::LParam l) {
    return static_cast<platform::LResult>(SetDataAccess(m_access.get(), static_cast<int>(l)));
  });
  RegisterMessages();
  OnInitialUpdate();
}

// The resets fix the order of destruction, which would otherwise follow the declarations in
// reverse. The background task goes first, while the menu and the dialogs still exist.
CGridView::~CGridView()
{
  // Messages still queued for this window die with it; nothing is dispatched here.
  m_work.reset();
  m_menu.reset();
  m_stepProcess.reset();
  m_logDlg.reset();
  m_dcirDlg.reset();
  m_dcirPDlg.reset();
}

// Refreshes one member and returns a reference to it. The address handed to the data access
// therefore stays valid for the grid's lifetime, and calling this again updates the values behind
// that address.
GridContext& CGridView::Context()
{
  const GridSharedState& shared = SharedGridState();
  m_context.showMode = shared.showMode;
  m_context.language = shared.language;
  m_context.timeType = TimeType();
  m_context.layout = m_doc.layout;
  return m_context;
}

// The document's own unit scheme wins over the shared setting, which serves only documents without
// one.
int CGridView::TimeType() const
{
  return m_doc.units != nullptr ? m_doc.units->m_nTimeType : SharedGridState().timeType;
}

// Returns true on each call while the file has lost records or was cut short, but schedules the
// callback once per grid. The flag is set before the timer fires, so several reads within one
// paint queue a single notice. The callback is looked up when the timer fires, so it may be set
// after this call.
bool CGridView::NoticeLostRecords()
{
  const std::shared_ptr<const RecordFile> file =
      m_doc.cache ? m_doc.cache->GetRecordFile() : nullptr;
  if (!file || (!file->LostRecords() && !file->CutShort()))
    return false;
  if (!m_cutShortNoticed) {
    m_cutShortNoticed = true;
    QTimer::singleShot(0, this, [this] {
      if (m_onFileCutShort)
        m_onFileCutShort();
    });
  }
  return true;
}

void CGridView::OnInitialUpdate()
{
  SetMetrics(kGridMetrics);
  // Without a cache and without statistics the grid stays unbound: no access, menus or dialogs are
  // created, and OnPaint leaves the drawing to the base class.
  if (!m_doc.cache && !m_doc.statistics)
    return;
  m_access = std::make_unique<CGridDataAccess>(m_doc.cache, m_doc.statistics, &Context());
  // The switches and voltages of the display settings, read at every request.
  AttachRowReaders(*m_access, [this] { return RowOptionsOf(m_doc.param); });
  // Found while the rows of a page are read (inside a paint or a fold): handled from the loop.
  m_access->SetOnRecordsLost([this] { NoticeLostRecords(); });
  // The test opens on the cycles the viewer parameters choose (the last 20 by default), as the
  // curve window does; the cycle-range bar takes them from here.
  if (m_doc.statistics) {
    // The range is set before the binding below, so the first rows already belong to the chosen
    // cycles.
    const InitialCycles shown =
        OpeningCycleRange(m_doc.param, static_cast<uint32_t>(m_doc.statistics->Cycles().size()));
    m_access->SetCycleRange(static_cast<int32_t>(shown.first), static_cast<int32_t>(shown.last));
    m_rangeIndex = m_doc.statistics->Index();
  }
  // Has to come before the binding, because ResetLayers builds the shown columns from the layout's
  // records.
  if (m_doc.defaultColumns)
    FillOpeningLayout();
  // m_bound turns true in InitColumnWidths, once the column lists are loaded, so a grid that has
  // already been through that is not bound a second time here.
  if (!m_bound)
    SetDataAccess(m_access.get(), 0);
  BuildContextMenus();
  CreateDialogs();
  LocateStoredPosition();
}

// Fills the layout's column records from the access's default ids combined with the profile's
// shown flags. Does nothing without a layout or when the access reports no defaults.
void CGridView::FillOpeningLayout()
{
  NS_ZEQ_LIST::ColumnLists defaults;
  if (!m_doc.layout || !m_access->GetDefaultColumnIds(defaults, kGridLayerCount))
    return;
  // StoredColumns can be dereferenced below without a test: the layout was checked above, and
  // layers 0 to 2 each have a list.
  for (int layer = 0; layer < kStoredLayers; ++layer) {
    const auto found = defaults.find(layer);
    if (found != defaults.end())
      FillOpeningColumns(layer, found->second, ProfileOf(layer).shown, *StoredColumns(layer));
  }
}

// Goes from the stored record index to that record's time, then to a location within the current
// cycle range. An index of 0 means that no position was stored.
void CGridView::LocateStoredPosition()
{
  if (!m_doc.layout || m_doc.layout->LocateSN == 0)
    return;
  const std::optional<uint64_t> time = RecordTimeUs(static_cast<uint32_t>(m_doc.layout->LocateSN));
  if (!time || !m_access || !m_doc.statistics || !m_doc.cache)
    return;
  const uint64_t timeUs = *time;
  // The stored position is where the user last looked; a file that grew since may open on later
  // cycles that no longer hold it, and then the grid opens where the cycles put it, with no word
  // (a box here would stand over a window not drawn yet, about nothing the user asked for).
  const RecordLocation at =
      LocateRecordByTime(*m_doc.statistics->Index(), timeUs, m_access->FirstCycle(),
                         m_access->LastCycle(), RecordTimesOf(m_doc.cache->GetRecordFile()));
  if (at.status != LocateStatus::kFound)
    return;
  // The 64-bit time travels as two 32-bit halves, the low one in WPARAM and the high one in
  // LPARAM. A time of 5,000,000,000 is sent as 705,032,704 and 1, as 4,294,967,296 + 705,032,704
  // gives it back.
  SendMessage(Id(GridMessage::kLocateRecord), static_cast<platform::WParam>(timeUs & 0xFFFFFFFFu),
              static_cast<platform::LParam>(timeUs >> 32));
}

std::optional<uint64_t> CGridView::RecordTimeUs(uint32_t index) const
{
  if (!m_doc.cache)
    return std::nullopt;
  return RecordTimesOf(m_doc.cache->GetRecordFile())(index);
}

// Creates the dialog on the first call that finds a data access, and hidden; before that the
// result is null. The grid keeps ownership, so callers must not delete it.
CLogModDlg* CGridView::LogDialog()
{
  if (!m_logDlg && m_access) {
    m_logDlg = std::make_unique<CLogModDlg>(this);
    m_logDlg->hide();
  }
  return m_logDlg.get();
}

// The two DCIR dialogs come from factories that may be absent, and the step dialog needs both
// channel information and statistics. Each of these pointers can thus stay null, which is why
// OnContextMenu tests m_stepProcess.
void CGridView::CreateDialogs()
{
  if (DialogEntries().dcir)
    m_dcirDlg = DialogEntries().dcir(*this);
  if (DialogEntries().dcirP)
    m_dcirPDlg = DialogEntries().dcirP(*this);
  m_tip = std::make_unique<CGridTipWnd>();
  m_tip->Create(this);
  if (m_doc.channelInfo && m_doc.statistics) {
    m_stepProcess = std::make_unique<CStepProcess>(
        StepProcessDataOf(*m_doc.channelInfo, *m_doc.statistics), SharedGridState().language, this);
    m_stepProcess->hide();
  }
}

// --- binding ---

int CGridView::SetDataAccess(NS_ZEQ_LIST::IFoldingDataAccess* access, int mode)
{
  // The located path and the DCIR marks address rows of the previous binding, so they are dropped
  // even when the new binding fails.
  m_locatedPath.reset();
  m_locatedRow = -1;
  m_dcirMarks.clear();
  GridSharedState& shared = SharedGridState();
  // The channel counts are published before the base class binds, so code that runs during the
  // binding already sees the new ones. With 3 auxiliary channels auxCount is 3 and auxCount2 is 6.
  if (m_doc.statistics && m_doc.statistics->Index()) {
    const int aux = m_doc.statistics->GetAuxChannelCount();
    if (aux != 0)
      SendMessage(Id(GridMessage::kAuxCount), static_cast<platform::WParam>(aux));
    shared.auxCount = aux;
    shared.auxCount2 = 2 * aux;
    if (m_doc.param)
      m_doc.param->m_nAuxCount = aux;
  }
  // Called for its side effect: it refreshes m_context, whose address the grid's own access was
  // given. Another access did not get that address from here, so it is left out.
  if (m_access && access == m_access.get())
    Context();
  if (CFoldingListView::SetDataAccess(access, mode) != 0)
    return -1;
  // The binding offers the cycle header, which the step and record modes refuse: their own
  // layer's header stands above the rows instead.
  const int showMode = SharedGridState().showMode;
  // A negative shown layer means no header was accepted. The show mode is passed on as the layer
  // number, so the values of kShowSteps and kShowRecords have to match their layers.
  if (GetShownLayer() < 0 && (showMode == kShowSteps || showMode == kShowRecords))
    ShowLayerHeader(showMode);
  GreyKeyColumns();
  return 0;
}

// Keeps each layer's column ids in catalogue order, together with the reverse map from id to
// position. Ids 7, 4, 9 give 7→0, 4→1 and 9→2. A layer absent from the lists keeps an empty
// catalogue, so lookups in it return -1.
void CGridView::OnColumnListsLoaded()
{
  const NS_ZEQ_LIST::ColumnLists& lists = Model().DefaultLists();
  m_catalogues.assign(kLayers, {});
  m_positions.assign(kLayers, {});
  for (int layer = 0; layer < kLayers; ++layer) {
    const auto found = lists.find(layer);
    if (found == lists.end())
      continue;
    m_catalogues[static_cast<size_t>(layer)] = found->second;
    // emplace leaves an existing entry alone, so an id listed twice keeps its first position.
    for (size_t i = 0; i < found->second.size(); ++i)
      m_positions[static_cast<size_t>(layer)].emplace(found->second[i], static_cast<int>(i));
  }
  InitColumnWidths();
}

// Fills each stored layer's width table, first with the defaults and then with widths for further
// catalogue columns. It runs when the column lists arrive and marks the grid as bound.
void CGridView::InitColumnWidths()
{
  for (int layer = 0; layer < kStoredLayers; ++layer) {
    WidthTable& table = Model().WidthMap(layer);
    FillDefaultWidths(layer, table);
    AddFurtherWidths(layer, CatalogueOf(layer), table);
  }
  m_widthsReset = true;
  m_bound = true;
}

// An unknown layer yields a shared empty catalogue, so callers can loop over the result without a
// test. The reference into m_catalogues lasts only until the next OnColumnListsLoaded replaces the
// lists.
const Catalogue& CGridView::CatalogueOf(int layer) const
{
  static const Catalogue kNone;
  return layer >= 0 && layer < static_cast<int>(m_catalogues.size())
             ? m_catalogues[static_cast<size_t>(layer)]
             : kNone;
}

// Position of a column in the layer's full catalogue, not among the shown columns; -1 for an
// unknown layer or id. Row texts, marks, shown flags and menu commands are addressed by this
// position.
int CGridView::CataloguePosition(int layer, ColumnKey id) const
{
  if (layer < 0 || layer >= static_cast<int>(m_positions.size()))
    return -1;
  const auto& map = m_positions[static_cast<size_t>(layer)];
  const auto found = map.find(id);
  return found == map.end() ? -1 : found->second;
}

// Points into the document's layout, so writing through the result changes the layout itself. Null
// without a layout, and for layer 3, which has no records of its own.
std::vector<ColumnSetting>* CGridView::StoredColumns(int layer) const
{
  if (!m_doc.layout)
    return nullptr;
  switch (layer) {
    case 0: return &m_doc.layout->cycleColumns;
    case 1: return &m_doc.layout->stepColumns;
    case 2: return &m_doc.layout->recordColumns;
    default: return nullptr;
  }
}

// Reads the user's shown flags and widths for one layer. Anything but 0 and 1 is treated as the
// record layer, and without parameters the profile comes back as constructed.
ProfileLayer CGridView::ProfileOf(int layer) const
{
  ProfileLayer profile;
  if (!m_doc.param)
    return profile;
  switch (layer) {
    case 0:
      m_doc.param->GetCycleLayerStatus(profile.shown);
      m_doc.param->GetCycleLayerWidth(profile.widths);
      break;
    case 1:
      m_doc.param->GetStepLayerStatus(profile.shown, GridFileLayout::Of(m_doc.cache).table);
      m_doc.param->GetStepLayerWidth(profile.widths);
      break;
    default:
      m_doc.param->GetRecordLayerStatus(profile.shown);
      m_doc.param->GetRecordLayerWidth(profile.widths);
      break;
  }
  return profile;
}

// The base class sets up the layers first; then each stored layer takes its columns from the
// layout or the profile, writes them back to the layout, and fetches its titles. Titles come last
// because their units depend on the layout as restored.
void CGridView::ResetLayers()
{
  CFoldingListView::ResetLayers();
  std::vector<LayerColumns>& layers = Model().Layers();
  for (int layer = 0; layer < kStoredLayers && layer < static_cast<int>(layers.size()); ++layer) {
    // Stands in for the records when the document has no layout, so that the restoring code still
    // has a list to work on; its content is then dropped.
    std::vector<ColumnSetting> scratch;
    std::vector<ColumnSetting>* stored = StoredColumns(layer);
    const auto shown = RestoreLayerLayout(layer, CatalogueOf(layer), stored ? *stored : scratch,
                                          ProfileOf(layer), Model().WidthMap(layer));
    ApplyShownIds(layers[static_cast<size_t>(layer)], CatalogueOf(layer), shown);
    if (stored)  // the records as the layer now shows them (a layout made from the profile too)
      StoreShownColumns(layers[static_cast<size_t>(layer)], Model().WidthMap(layer), *stored);
    // The titles carry the units of the layout just restored (or just made from the profile).
    if (m_access) {
      NS_ZEQ_LIST::ColumnTitles titles;
      m_access->GetColumnTitles(layer, titles, static_cast<int>(CatalogueOf(layer).size()));
      layers[static_cast<size_t>(layer)].titles = std::move(titles);
    }
  }
  // Rows inside a fold show the record layer's columns. OnColumnsChanged and
  // ApplyLayerColumnStatus make the same copy, and new code that changes layer 2 must do so too,
  // or the two kinds of record row drift apart.
  if (layers.size() > 3) {
    layers[3].keys = layers[2].keys;
    layers[3].shown = layers[2].shown;
  }
}

// The position counts the shown columns from the left, not the catalogue. Layers above 3 are
// answered first with a fixed width, as the model need not hold an entry for them; other values
// out of range give kUnknownColumnWidth.
int CGridView::GetColumnWidth(int layer, int position)
{
  if (layer > 3)
    return kHighLayerColumnWidth;
  const auto& layers = Model().Layers();
  if (layer < 0 || layer >= static_cast<int>(layers.size()))
    return kUnknownColumnWidth;
  const auto& keys = layers[static_cast<size_t>(layer)].keys;
  if (position < 0 || position >= static_cast<int>(keys.size()))
    return kUnknownColumnWidth;
  return DrawnColumnWidth(Model().WidthMap(layer), keys[static_cast<size_t>(position)]);
}

// Disables the menu item of each layer's key column. ToggleColumnFromMenu refuses disabled items,
// so this is what keeps the menu from hiding that column.
void CGridView::GreyKeyColumns()
{
  for (int layer = 0; layer < kStoredLayers; ++layer) {
    platform::PopupMenu* menu = GetColumnMenu(layer);
    const int position = CataloguePosition(layer, KeyColumnOf(layer));
    if (menu && position >= 0)
      menu->EnableItem(ColumnCommandId(layer, position, Model().ColumnCounts()), false);
  }
}

// --- header switch and rows ---

void CGridView::ShowLayerHeader(int layer)
{
  // The layer is mapped to the one whose header it uses before the show mode is asked. A header
  // the mode does not allow is ignored, and the one on display stays.
  const int headerLayer = HeaderLayerOf(layer);
  if (!MayShowLayerHeader(SharedGridState().showMode, headerLayer))
    return;
  CFoldingListView::ShowLayerHeader(headerLayer);
}

// Takes one log level per described row, indexed by page row. The list is first filled with
// kLogNone, so its length matches the page even without statistics and no light is drawn then.
void CGridView::UpdateRowLevels()
{
  const int described = Model().DescribedRows();
  m_rowLevels.assign(static_cast<size_t>(described), kLogNone);
  if (!m_doc.statistics || !m_doc.statistics->Index())
    return;
  const StatisticsEventLevels events(*m_doc.statistics);
  for (int i = 0; i < described; ++i)
    m_rowLevels[static_cast<size_t>(i)] =
        gridview::GetRowLogLevel(Model().Rows()[static_cast<size_t>(i)], events);
}

// With updateLocate set, the position of the last described row goes into the layout, where
// LocateStoredPosition finds it at the next opening. A row that yields no position leaves the
// stored one as it was.
void CGridView::RefreshVisibleRows(int updateLocate)
{
  CFoldingListView::RefreshVisibleRows(updateLocate);
  UpdateRowLevels();
  const int described = Model().DescribedRows();
  if (updateLocate && described > 0 && m_doc.layout) {
    if (const auto position = LocatePositionOf(Model().Rows()[static_cast<size_t>(described - 1)]))
      m_doc.layout->LocateSN = *position;
  }
}

// Answers from the levels of the last UpdateRowLevels; rows outside that page count as having no
// log.
int CGridView::GetRowLogLevel(int pageRow) const
{
  return pageRow >= 0 && pageRow < static_cast<int>(m_rowLevels.size())
             ? m_rowLevels[static_cast<size_t>(pageRow)]
             : kLogNone;
}

// The array is indexed by log level, so entry 0 is not touched; DrawLeftStrip reads only the
// entries from hint to error.
void CGridView::SetLogLightSwitches(bool hint, bool warning, bool error)
{
  m_logLights[1] = hint;
  m_logLights[2] = warning;
  m_logLights[3] = error;
  Invalidate();
}

// An empty path removes the arrow. The row number is only reset here; DrawLeftStrip works it out
// from the path at the next paint.
void CGridView::SetLocatedPath(const FoldPath& path)
{
  if (path.empty())
    m_locatedPath.reset();
  else
    m_locatedPath = path;
  m_locatedRow = -1;
  Invalidate();
}

// The marks must be in PathLess order, because DrawLeftStrip stops at the first one that reaches
// the end of the page. An already sorted list is taken as it is.
void CGridView::SetDcirMarks(std::vector<FoldPath> marks)
{
  if (!std::is_sorted(marks.begin(), marks.end(), PathLess))
    std::sort(marks.begin(), marks.end(), PathLess);
  m_dcirMarks = std::move(marks);
  Invalidate();
}

// --- colours and drawing ---

void CGridView::InitColors()
{
  m_layerColors.assign(kLayers, NS_ZEQ_LIST::LayerColors{});
  for (int layer = 0; layer < kLayers; ++layer) {
    NS_ZEQ_LIST::LayerColors& c = m_layerColors[static_cast<size_t>(layer)];
    c.background = layer == 0 ? kCycleBackground : kRowBackground;
    c.text = kTextColor;
    c.mark = kHighlightFill;
    c.frame = layer == 0 ? kCycleFrame : kRowFrame;
  }
  m_leftStripColor = kMarkColumn;
  // Only missing entries are filled with the list font, so fonts already set for a layer are kept.
  if (static_cast<int>(m_layerFonts.size()) < kLayers)
    m_layerFonts.resize(kLayers, ListFont());
}

// Colours and font follow the row's own layer, while columns and cell positions follow the layer
// whose header it uses. Cells run in shown order but texts are stored in catalogue order: with
// catalogue 7, 4, 9 and shown columns 9, 7, the first cell takes text 2 and the second text 0.
void CGridView::DrawRow(DrawContext& dc, int index, int)
{
  FoldRowInfo& row = Model().Rows()[static_cast<size_t>(index)];
  const int layer = row.layer;
  if (layer < 0 || layer >= kLayers || !IsRowDrawn(SharedGridState().showMode, layer))
    return;
  const int headerLayer = HeaderLayerOf(layer);
  const CHeadCtrlEnableDrag* header = GetHeader(headerLayer);
  if (!header)
    return;
  if (m_layerColors.size() < kLayers)
    InitColors();
  const NS_ZEQ_LIST::LayerColors& colors = m_layerColors[static_cast<size_t>(layer)];
  const platform::Font previous = dc.SetFont(m_layerFonts[static_cast<size_t>(layer)]);
  // The fill is one pixel smaller on each side, so it leaves the edges of the row's band
  // uncovered.
  Rect band = NS_ZEQ_LIST::RowBand(Areas(), index);
  band.left += 1;
  band.right -= 1;
  band.top += 1;
  band.bottom -= 1;
  dc.FillSolidRect(band, colors.background);
  const LayerColumns& columns = Model().Layers()[static_cast<size_t>(headerLayer)];
  // Headers below the cycle layer begin with an item that is no column. There, column 0 lies under
  // header item 1.
  const int indent = headerLayer > 0 ? 1 : 0;
  for (size_t c = 0; c < columns.keys.size(); ++c) {
    const Rect item = header->GetItemRect(static_cast<int>(c) + indent);
    const Rect cell =
        NS_ZEQ_LIST::CellRect(Model().HorizontalOffset(), index, item, Metrics().leftMargin);
    // A state of -1 means the row cannot be folded and gets no button. For other rows the button's
    // box is kept in the row as well as drawn.
    if (c == 0 && row.state != -1) {
      row.glyph = NS_ZEQ_LIST::FoldGlyphBox(cell, headerLayer);
      DrawFoldButton(dc, row.glyph, row.state, layer);
    }
    Rect text = cell;
    text.right -= kTextRightInset;
    // Cells run from left to right, so the first whose text area reaches the scroll bar ends the
    // row. That column is left out whole instead of being cut.
    if (text.right >= Areas().vscroll.left)
      break;
    const int position = CataloguePosition(headerLayer, columns.keys[c]);
    const bool highlighted = position >= 0 && columns.marks.IsSet(position);
    if (highlighted)
      dc.FillSolidRect(cell, kHighlightFill);
    dc.SetTextColor(highlighted ? kHighlightText : colors.text);
    if (position >= 0 && static_cast<size_t>(position) < row.texts.size())
      DrawCellText(dc, row.texts[static_cast<size_t>(position)], text);
  }
  // The same drawing context goes on to other drawing, so its earlier font is put back.
  dc.SetFont(previous);
}

// Shortens the text to the cell's width before drawing it right-aligned. Widths are measured in
// the context's current font, so the caller must select the row's font first.
void CGridView::DrawCellText(DrawContext& dc, const std::wstring& text, const Rect& area)
{
  if (text.empty())
    return;
  const auto measure = [&dc](std::wstring_view t) { return dc.GetTextExtent(t).cx; };
  dc.DrawText(CutCellText(text, area.Width(), measure), area,
              platform::kTextRight | platform::kTextVCenter | platform::kTextSingleLine);
}

// No row layer is known here, so layer 1 is passed to get the light frame used below the cycle
// layer.
void CGridView::DrawFoldGlyph(DrawContext& dc, const Rect& box, int state)
{
  DrawFoldButton(dc, box, state, 1);
}

void CGridView::DrawFoldButton(DrawContext& dc, const Rect& box, int state, int layer)
{
  // The 13 by 13 image, its background left as the row draws it.
  const Rect image{box.left, box.top, box.left + kButtonImageSize, box.top + kButtonImageSize};
  const COLORREF frame = layer == 0 ? kDarkButtonFrame : kLightButtonFrame;
  dc.FillSolidRect({image.left + 1, image.top + 1, image.right - 1, image.bottom - 1},
                   kRowBackground);
  dc.FrameRect(image, frame);
  // For a box starting at 10 the image covers pixels 10 to 22 and the middle is 33 / 2 = 16. The
  // bar fills 13 to 19, leaving three pixels on each side.
  const int midX = (image.left + image.right) / 2;
  const int midY = (image.top + image.bottom) / 2;
  dc.FillSolidRect({image.left + 3, midY, image.right - 3, midY + 1}, kTextColor);
  // State 1 adds the upright bar and makes a plus; other states keep the single bar, a minus.
  if (state == 1)
    dc.FillSolidRect({midX, image.top + 3, midX + 1, image.bottom - 3}, kTextColor);
}

// The log light, the located-row arrow, the DCIR mark and the follow click all use this box, so
// they stay aligned. The row is not checked against the page; callers do that.
Rect CGridView::GetMarkRect(int pageRow) const
{
  const Rect strip = Areas().leftStrip;
  const int left = strip.left + (strip.Width() - kLogLightSize) / 2;
  const int top = Areas().rows.top + pageRow * NS_ZEQ_LIST::kRowHeight +
                  (NS_ZEQ_LIST::kRowHeight - kLogLightSize) / 2;
  return {left, top, left + kLogLightSize, top + kLogLightSize};
}

// The level indexes kLightColors and must lie between 0 and 3. The square is filled first, so
// nothing drawn earlier shows around the circle.
void CGridView::DrawLogLight(DrawContext& dc, const Rect& box, int level)
{
  dc.FillSolidRect(box, kMarkColumn);
  dc.SetPen(platform::Pen::Solid(RGB(64, 64, 64)));
  dc.SetBrush(platform::Brush::Solid(kLightColors[level]));
  dc.Ellipse({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1});
}

// Draws in layers: log lights first, then the located-row arrow, then the DCIR marks, so a later
// one covers an earlier one on the same row.
void CGridView::DrawLeftStrip(DrawContext& dc)
{
  dc.FillSolidRect(Areas().leftStrip, m_leftStripColor);
  const int described = Model().DescribedRows();
  for (int i = 0; i < described && i < static_cast<int>(m_rowLevels.size()); ++i) {
    const int level = m_rowLevels[static_cast<size_t>(i)];
    if (level >= kLogHint && level <= kLogError && m_logLights[level])
      DrawLogLight(dc, GetMarkRect(i), level);
  }
  NS_ZEQ_LIST::IFoldingLayer* fold = Model().Layer();
  if (!fold)
    return;
  const int first = Model().FirstVisibleRow();
  // The path is turned into a row at each paint, because folding shifts row numbers while the path
  // stays the same. The result is kept in m_locatedRow for ClickFollowedRow.
  if (m_locatedPath) {
    m_locatedRow = fold->PathToRow(*m_locatedPath);
    const int pageRow = m_locatedRow - first;
    if (m_locatedRow >= 0 && pageRow >= 0 && pageRow < described) {
      const Rect box = GetMarkRect(pageRow);
      const int midY = (box.top + box.bottom) / 2;
      const Point arrow[] = {
          {box.left + 2, box.top + 2}, {box.right - 2, midY}, {box.left + 2, box.bottom - 2}};
      dc.SetPen(platform::Pen::Solid(kArrowColor));
      dc.SetBrush(platform::Brush::Solid(kArrowColor));
      dc.Polygon(arrow);
    }
  }
  if (m_dcirMarks.empty() || described == 0)
    return;
  // The paths of the first and last rows on the page bound the search through the sorted marks. Of
  // three marks before, on and after the page, the first is skipped without a row look-up, the
  // second is drawn and the third ends the loop.
  FoldPath firstPath, lastPath;
  fold->RowToPath(first, firstPath);
  fold->RowToPath(first + described - 1, lastPath);
  for (const FoldPath& mark : m_dcirMarks) {
    if (PathLess(mark, firstPath))
      continue;
    const int pageRow = fold->PathToRow(mark) - first;
    // A mark within the page's path range may still have no row on it, so the row number is tested
    // before drawing.
    if (pageRow >= 0 && pageRow < described) {
      const Rect box = GetMarkRect(pageRow);
      const int inset = (kLogLightSize - kDcirMarkSize) / 2;
      dc.FillSolidRect({box.left + inset, box.top + inset, box.right - inset, box.bottom - inset},
                       kDcirMarkColor);
    }
    if (!PathLess(mark, lastPath))
      break;
  }
}

void CGridView::DrawCorner(DrawContext& dc)
{
  const int size = NS_ZEQ_LIST::kRowHeight;
  // With a left margin of 20 the corner runs from 1 to 21. The light's side is the smaller of
  // width and height less 2, so at most 18, and it is centred in the corner.
  const Rect corner{1, 2, Metrics().leftMargin + 1, size + 2};
  const int side = std::min(corner.Width(), corner.Height()) - 2;
  const int left = corner.left + (corner.Width() - side) / 2;
  const int top = corner.top + (corner.Height() - side) / 2;
  dc.FillSolidRect(corner, kMarkColumn);
  DrawLogLight(dc, {left, top, left + side, top + side}, 0);
}

void CGridView::RenderView(platform::Bitmap& bitmap)
{
  DrawContext dc(bitmap);
  DrawPage(dc);
}

// Painting, RenderView and printing share this, so they give the same page. The follow click stays
// in OnPaint, so drawing a bitmap or a print never triggers it.
void CGridView::DrawPage(DrawContext& dc)
{
  // The page may have moved or folded since the last refresh (scrolling and folding refresh the
  // rows without it): the page's levels are taken again, one look-up per row.
  UpdateRowLevels();
  DrawView(dc, width(), height());
  if (Model().IsBound())
    DrawCorner(dc);
}

void CGridView::OnPaint(DrawContext& dc)
{
  if (!Model().IsBound()) {
    CFoldingListView::OnPaint(dc);
    return;
  }
  // The window's backing store buffers the paint already: the page is drawn straight onto it.
  DrawPage(dc);
  // Comes after the page is drawn, because DrawLeftStrip has just brought m_locatedRow up to date.
  ClickFollowedRow();
}

// Only notes the request and asks for a repaint. The click waits for that paint, which first has
// to find the row of the located path.
void CGridView::SetFollowClick()
{
  m_followClick = true;
  InvalidateRect(Areas().leftStrip);
}

void CGridView::ClickFollowedRow()
{
  if (!m_followClick)
    return;
  // Cleared before the row is tested, so a located row that is not on the page uses up the request
  // instead of clicking at some later paint.
  m_followClick = false;
  const int pageRow = m_locatedRow - Model().FirstVisibleRow();
  if (m_locatedRow < 0 || pageRow < 0 || pageRow >= Model().DescribedRows())
    return;
  const Rect box = GetMarkRect(pageRow);
  // The middle of the box in which DrawLeftStrip puts the arrow.
  const Point at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  // Out of the paint: the click redraws the mark column and posts to the curve pane.
  QPointer<CGridView> self(this);
  QTimer::singleShot(0, this, [self, at] {
    if (self)
      self->OnLButtonDblClk(0, at);
  });
}

void CGridView::PrintHeader(QPainter& painter, const NS_ZEQ_LIST::CHeaderCtrl& header)
{
  // Drawn item by item rather than through the header's own painting, which a printer would
  // only take as a picture: the titles stay texts, each cut to its item.
  painter.save();
  // Moves the origin to the header's place in the grid, so the item rectangles can be used as the
  // header reports them.
  painter.translate(header.pos());
  DrawContext dc(painter);
  dc.FillSolidRect({0, 0, header.width(), header.height()}, platform::kColorButtonFace);
  dc.SetFont(header.GetFont());
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetPen(platform::Pen::Solid(kPrintedHeaderLine));
  for (int i = 0; i < header.GetItemCount(); ++i) {
    const Rect r = header.GetItemRect(i);
    dc.MoveTo({r.right - 1, r.top});
    dc.LineTo({r.right - 1, r.bottom});
    // Each item's clip is undone before the next line is drawn. Intersecting keeps the page's clip
    // in force, so a title cannot run past the printable area either.
    painter.save();
    painter.setClipRect(QRect(r.left, r.top, r.Width(), r.Height()), Qt::IntersectClip);
    const std::wstring text = header.GetItemText(i);
    const int textWidth = dc.GetTextExtent(text).cx;
    // Centres the title, but never starts it left of its item: in an item 50 wide a title of 30
    // starts at 10, while one of 70 starts at 0 and loses its end to the clip.
    dc.TextOut(r.left + std::max(0, (r.Width() - textWidth) / 2), r.top + kPrintedHeaderInset,
               text);
    painter.restore();
  }
  dc.MoveTo({0, header.height() - 1});
  dc.LineTo({header.width(), header.height() - 1});
  painter.restore();
}

// The heading is taken now, but the page is drawn from the live grid each time drawPage runs. The
// function holds a plain pointer to the grid, so the printout must not outlive it.
platform::Printout CGridView::MakePrintout()
{
  platform::Printout printout;
  printout.title = L"Grid";
  if (m_printHeading)
    printout.heading = m_printHeading();
  printout.drawPage = [this](DrawContext& dc, int, const Rect& area, int dpi) {
    // The screen's page drawn again at the printer's resolution, 1.1 times larger, cut to the
    // printable area; the header shown above the rows goes with it. Texts stay texts.
    const double scale = dpi / 96.0 * 1.1;
    QPainter& painter = dc.Painter();
    painter.save();
    painter.translate(area.left, area.top);
    painter.scale(scale, scale);
    // The clip is set after scaling and so counts in grid pixels. At 600 dpi the scale is 600 / 96
    // × 1.1 = 6.875; an area 4800 wide then holds 698 grid pixels, and a grid 900 wide is cut
    // there.
    const QRect page(0, 0, std::min(width(), static_cast<int>(area.Width() / scale)),
                     std::min(height(), static_cast<int>(area.Height() / scale)));
    painter.setClipRect(page);
    {
      // The block ends this context before PrintHeader opens its own on the same painter.
      DrawContext view(painter);
      DrawPage(view);
    }
    // The headers are child windows that DrawPage does not paint. isVisibleTo asks whether a
    // header would show inside the grid, so the answer holds even while the grid itself is hidden.
    for (const NS_ZEQ_LIST::CHeadCtrlEnableDrag* header :
         findChildren<NS_ZEQ_LIST::CHeadCtrlEnableDrag*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (header->isVisibleTo(this))
        PrintHeader(painter, *header);
    }
    painter.restore();
  };
  return printout;
}

// --- columns ---

void CGridView::GetLayerSelection(std::vector<uint32_t>& ids, int layer) const
{
  // Cleared first, so a layer without columns of its own returns an empty list. Otherwise the
  // shown column ids are returned in display order.
  ids.clear();
  const auto& layers = Model().Layers();
  if (layer >= 0 && layer < kStoredLayers && layer < static_cast<int>(layers.size()))
    ids.assign(layers[static_cast<size_t>(layer)].keys.begin(),
               layers[static_cast<size_t>(layer)].keys.end());
}

// Copies the layer's shown columns and widths from the model to the layout, so the model must be
// up to date before the call. Headers and menus are not touched; callers that need that also call
// RefillHeader.
void CGridView::OnColumnsChanged(int layer)
{
  if (std::vector<ColumnSetting>* stored = StoredColumns(layer))
    StoreShownColumns(Model().Layers()[static_cast<size_t>(layer)], Model().WidthMap(layer),
                      *stored);
  if (layer == 2 && Model().Layers().size() > 3) {
    Model().Layers()[3].keys = Model().Layers()[2].keys;
    Model().Layers()[3].shown = Model().Layers()[2].shown;
  }
}

void CGridView::RefillHeader(int layer)
{
  const int indent = layer > 0 ? 1 : 0;
  const LayerColumns& columns = Model().Layers()[static_cast<size_t>(layer)];
  // A layer may have a second header, its twin. Only the layer's own header carries the leading
  // item that is no column, so its first `own` items are kept and the twin is emptied completely.
  for (CHeadCtrlEnableDrag* header : {GetHeader(layer), GetHeaderTwin(layer)}) {
    if (!header)
      continue;
    const int own = header == GetHeader(layer) ? indent : 0;
    // Items are removed from the end, so the leading item keeps index 0.
    while (header->GetItemCount() > own)
      header->DeleteItem(header->GetItemCount() - 1);
    for (size_t i = 0; i < columns.keys.size(); ++i) {
      const auto title = columns.titles.find(columns.keys[i]);
      header->InsertItem(static_cast<int>(i) + own,
                         title == columns.titles.end() ? std::wstring() : title->second,
                         GetColumnWidth(layer, static_cast<int>(i)));
    }
  }
  CalcHeaderWidth();
  Invalidate();
}

// Sets a whole layer at once from flags indexed by catalogue position. Model, menu marks and
// headers change here; the layout's records are written by OnColumnsChanged, which this does not
// call.
void CGridView::ApplyLayerColumnStatus(int layer, const NS_ZEQ::CStatusManage& flags)
{
  if (layer < 0 || layer >= kStoredLayers || layer >= Model().LayerCount())
    return;
  LayerColumns& columns = Model().Layers()[static_cast<size_t>(layer)];
  ApplyShownStates(columns, CatalogueOf(layer), flags);
  if (platform::PopupMenu* menu = GetColumnMenu(layer))
    for (size_t i = 0; i < CatalogueOf(layer).size(); ++i)
      menu->CheckItem(ColumnCommandId(layer, static_cast<int>(i), Model().ColumnCounts()),
                      flags.IsSet(static_cast<int>(i)));
  if (layer == 2 && Model().Layers().size() > 3) {
    Model().Layers()[3].keys = columns.keys;
    Model().Layers()[3].shown = columns.shown;
  }
  RefillHeader(layer);
}

void CGridView::ToggleColumnFromMenu(unsigned id)
{
  const auto command = FindColumnCommand(id, Model().ColumnCounts());
  platform::PopupMenu* menu = command ? GetColumnMenu(command->layer) : nullptr;
  // An id that is no column command also leaves the menu null, so command is used only once it is
  // known to hold a value. The test for a disabled item protects the key columns.
  if (!menu || !menu->IsEnabled(id) || command->layer >= kStoredLayers)
    return;
  const bool checked = menu->IsChecked(id);
  menu->CheckItem(id, !checked);
  SetColumnShown(command->layer, command->position, !checked);
}

// Changes the model first, since the layout and the header are both refilled from it. Returns
// false when the layer is out of range or the column does not change, and then nothing is stored
// or redrawn.
bool CGridView::SetColumnShown(int layer, int position, bool shown)
{
  if (layer < 0 || layer >= kStoredLayers || layer >= Model().LayerCount())
    return false;
  LayerColumns& columns = Model().Layers()[static_cast<size_t>(layer)];
  const bool changed = shown ? ShowColumn(columns, layer, CatalogueOf(layer), position)
                             : HideColumn(columns, layer, CatalogueOf(layer), position).has_value();
  if (!changed)
    return false;
  if (platform::PopupMenu* menu = GetColumnMenu(layer))
    menu->CheckItem(ColumnCommandId(layer, position, Model().ColumnCounts()), shown);
  OnColumnsChanged(layer);
  RefillHeader(layer);
  return true;
}

void CGridView::OnHeaderItemClick(unsigned headerId, int item)
{
  // The three header ids follow one another, so the distance from the cycle header's id is the
  // layer.
  const int layer = static_cast<int>(headerId) - static_cast<int>(Id(GridControl::kCycleHeader));
  if (layer < 0 || layer >= kStoredLayers)
    return;
  // Skips the leading item of the lower layers: item 3 of the step header is shown column 2, and
  // item 0 becomes -1 and is ignored.
  const int position = item - (layer > 0 ? 1 : 0);
  if (position < 0)
    return;
  if (ToggleColumnMark(Model().Layers()[static_cast<size_t>(layer)], CatalogueOf(layer), position))
    Invalidate();
}

void CGridView::OnHeaderItemClicked(unsigned id, const platform::NotifyHeader& notify)
{
  // The notification is the first part of the header's item record.
  OnHeaderItemClick(id, reinterpret_cast<const NS_ZEQ_LIST::HeaderItemNotify&>(notify).item);
}

void CGridView::StoreProfileWidths(int layer)
{
  if (!m_doc.param)
    return;
  // Built from the catalogue rather than the shown columns, so the profile's list follows
  // catalogue order however the user has arranged the grid.
  const std::vector<int> widths =
      CatalogueWidths(layer, CatalogueOf(layer), Model().WidthMap(layer));
  switch (layer) {
    case 0: m_doc.param->SetCycleLayerWidth(widths); break;
    case 1: m_doc.param->SetStepLayerWidth(widths); break;
    default: m_doc.param->SetRecordLayerWidth(widths); break;
  }
}

void CGridView::OnHeaderItemChanged(unsigned id, const platform::NotifyHeader& notify)
{
  CFoldingListView::OnHeaderItemChanged(id, notify);
  const int layer = static_cast<int>(id) - static_cast<int>(Id(GridControl::kCycleHeader));
  const CHeadCtrlEnableDrag* header = GetHeader(layer);
  if (layer < 0 || layer >= kStoredLayers || !header)
    return;
  const int indent = layer > 0 ? 1 : 0;
  const LayerColumns& columns = Model().Layers()[static_cast<size_t>(layer)];
  WidthTable& table = Model().WidthMap(layer);
  // Reads the widths of all shown columns back from the header, not just the one reported. The
  // table has to be filled before the two calls below, as both the profile and the layout are
  // written from it.
  for (size_t i = 0; i < columns.keys.size(); ++i)
    table[columns.keys[i]] = header->GetItemRect(static_cast<int>(i) + indent).Width();
  StoreProfileWidths(layer);
  // The file keeps its own widths too: its layout's records, which a binding restores first.
  OnColumnsChanged(layer);
}

void CGridView::OnHeaderColumnMoved(unsigned id, const platform::NotifyHeader& notify)
{
  // The base class handles the move first; only then is the column order written to the layout.
  CFoldingListView::OnHeaderColumnMoved(id, notify);
  const int layer = static_cast<int>(id) - static_cast<int>(Id(GridControl::kCycleHeader));
  if (layer >= 0 && layer < kStoredLayers)
    OnColumnsChanged(layer);
}

// Fetches the titles again, refills the headers and brings the column menus in line with the
// model. The titles come first, because RefillHeader and the menu items both read them.
void CGridView::RebuildHeaders()
{
  std::vector<LayerColumns>& layers = Model().Layers();
  for (int layer = 0; layer < kStoredLayers && layer < static_cast<int>(layers.size()); ++layer) {
    LayerColumns& columns = layers[static_cast<size_t>(layer)];
    if (m_access) {
      NS_ZEQ_LIST::ColumnTitles titles;  // the access adds to a map: start from an empty one
      m_access->GetColumnTitles(layer, titles, static_cast<int>(CatalogueOf(layer).size()));
      columns.titles = std::move(titles);
    }
    RefillHeader(layer);
    platform::PopupMenu* menu = GetColumnMenu(layer);
    if (!menu)
      continue;
    // Each item takes its column's title again (the language may have changed) and its mark.
    const Catalogue& catalogue = CatalogueOf(layer);
    for (size_t i = 0; i < catalogue.size(); ++i) {
      const unsigned id = ColumnCommandId(layer, static_cast<int>(i), Model().ColumnCounts());
      if (const auto title = columns.titles.find(catalogue[i]); title != columns.titles.end())
        menu->SetItemText(id, title->second);
      menu->CheckItem(id, columns.shown.IsSet(static_cast<int>(i)));
    }
  }
  // The headers are laid out last, when each of them has its new items.
  GreyKeyColumns();
  LayoutHeaders();
}

// --- menus ---

void CGridView::BuildContextMenus()
{
  // Replaces the whole menu, so pointers to the old one or its submenus are no longer valid after
  // this call.
  const int language = SharedGridState().language;
  m_menu = std::make_unique<platform::PopupMenu>();
  auto fill = [language](platform::PopupMenu& menu, std::span<const GridMenuEntry> entries) {
    for (const GridMenuEntry& e : entries) {
      if (e.kind == GridMenuEntry::kSeparator)
        menu.AppendSeparator();
      else
        menu.AppendItem(e.id, e.Text(language));
    }
  };
  for (const GridMenuEntry& e : MainMenuEntries()) {
    switch (e.kind) {
      case GridMenuEntry::kSeparator: m_menu->AppendSeparator(); break;
      case GridMenuEntry::kItem: m_menu->AppendItem(e.id, e.Text(language)); break;
      case GridMenuEntry::kFoldMenu:
        fill(m_menu->AppendSubMenu(e.Text(language)), FoldMenuEntries());
        break;
      case GridMenuEntry::kTimeMenu: {
        platform::PopupMenu& sub = m_menu->AppendSubMenu(e.Text(language));
        fill(sub, TimeMenuEntries());
        // The submenu is new and has no mark yet, so checking the current format is enough and no
        // earlier one needs clearing.
        sub.CheckItem(TimeFormatCommand(TimeType()), true);
        break;
      }
      case GridMenuEntry::kShowMenu: {
        platform::PopupMenu& sub = m_menu->AppendSubMenu(e.Text(language));
        fill(sub, ShowMenuEntries());
        sub.CheckItem(ShowModeCommand(SharedGridState().showMode), true);
        break;
      }
    }
  }
}

void CGridView::RefreshMenuTexts()
{
  // The menus are small: labelling them again is building them again in the current language.
  BuildContextMenus();
}

void CGridView::OnContextMenu(Point screen)
{
  // Built again at each opening, so the language and the checked time format and show mode are
  // those in force now.
  BuildContextMenus();
  int highlighted = 0;
  const int shown = GetShownLayer();
  // Counts the highlighted columns of the layer whose header is shown; each state other than 0
  // adds one.
  if (shown >= 0 && shown < static_cast<int>(Model().Layers().size()))
    for (uint8_t s : Model().Layers()[static_cast<size_t>(shown)].marks.States())
      highlighted += s != 0;
  // The layer of the row "向上折叠" acts on: the right-clicked one, or the current row of a menu
  // the keyboard opened.
  int foldLayer = m_clickedLayer;
  if (!m_contextRow) {
    // A cycle row's path has one index, a step row's two, a record row's three or four.
    NS_ZEQ_LIST::IFoldingLayer* layer = Model().Layer();
    const int current = Model().CurrentRow();
    NS_ZEQ_LIST::FoldPath path;
    if (layer && current >= 0)
      layer->RowToPath(current, path);
    // Path lengths 1, 2, 3 and 4 give layers 0, 1, 2 and 3, and with no current row the empty path
    // gives -1. The cast comes before the subtraction, since an unsigned 0 less 1 would wrap
    // round.
    foldLayer = static_cast<int>(path.size()) - 1;
  }
  const GridMenuState state =
      MenuStateFor(foldLayer, static_cast<int>(Model().SelectedRows().size()), highlighted,
                   m_stepProcess ? m_stepProcess->GetCurrentStep() : -1,
                   m_stepProcess && m_stepProcess->HasStepProgram());
  m_menu->EnableItem(Id(GridCommand::kFoldUp), state.foldUp);
  m_menu->EnableItem(Id(GridCommand::kMarkDcir), state.markDcir);
  m_menu->EnableItem(Id(GridCommand::kCopy), state.copy);
  m_menu->EnableItem(Id(GridCommand::kStepProcess), state.stepProcess);
  for (GridCommand item : {GridCommand::kFoldUp, GridCommand::kMarkDcir, GridCommand::kCopy,
                           GridCommand::kStepProcess})
    m_menu->SetItemTip(Id(item), DisabledItemTip(Id(item), state, SharedGridState().language));
  // The row's tip would stand over the menu's first items.
  DismissTip();
  m_menu->Track(this, screen);
  // Cleared once the menu is done, so a menu later opened from the keyboard uses the current row
  // and not this one.
  m_contextRow.reset();
}

// The order decides who gets a command: column items, then registered hooks, the grid's own
// commands, printing, and last the base class. A hook therefore replaces a built-in command with
// the same id, while an empty hook lets it through. Column ids end here even when the toggle is
// refused.
bool CGridView::OnCommand(unsigned id)
{
  if (FindColumnCommand(id, Model().ColumnCounts())) {
    ToggleColumnFromMenu(id);
    return true;
  }
  auto& hooks = GridCommandHooks();
  if (const auto hook = hooks.find(id); hook != hooks.end() && hook->second) {
    hook->second(*this);
    return true;
  }
  if (RunGridCommand(id))
    return true;
  if (id == Id(GridCommand::kFilePrint) || id == Id(GridCommand::kPrint)) {
    platform::PrintWithDialog(this, MakePrintout());
    return true;
  }
  if (id == Id(GridCommand::kFilePrintPreview) || id == Id(GridCommand::kPrintPreview)) {
    platform::ShowPrintPreview(this, MakePrintout());
    return true;
  }
  return CFoldingListView::OnCommand(id);
}

// --- refresh cycle ---

void CGridView::RefreshAll()
{
  // The argument 1 also stores the last described row as the position to open on next time.
  RefreshVisibleRows(1);
  Invalidate();
  RebuildHeaders();
  BuildContextMenus();
  RefreshMenuTexts();
}

}  // namespace gridview
