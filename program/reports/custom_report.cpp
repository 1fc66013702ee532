/*
 * Writes the parts of one test data file that a setting switches on into a workbook, or passes the
 * run to the PDF side. DoReport takes the data access and the setting, makes the row reading
 * through Prepare unless a caller already did, and picks the format. ReportExcel then runs the
 * parts in a fixed order, and the first that fails ends the rest, except the curves. The m_excel
 * member holds the state these parts share: the sheet kind, the head row and the counts of rows
 * still to come. Rows are TAB-separated GBK text, gathered in a block and flushed before
 * formatting that relies on the written row count.
 */
#include "program/reports/custom_report.h"

#include <algorithm>
#include <cwchar>
#include <functional>

#include "common/pasted_field.h"
#include "common/title_catalogues.h"
#include "common/win_format.h"
#include "language/type_names.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/curves/curve_group_rules.h"
#include "program/data/aux_channel_iter.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/value_formatters.h"
#include "program/grid/cell_format.h"
#include "program/grid/grid_columns.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_units.h"
#include "program/reports/report_rows.h"
#include "program/reports/report_texts.h"
#include "program/settings/view_layout.h"
#include "toolkit/workbook/png_size.h"

namespace reports {
namespace {

constexpr uint32_t kHeadFill = 0xFFFFC8;
constexpr wchar_t kBlankSheetName[] = L"Sheet1";
constexpr float kLayerColumnWidth = 12;
constexpr int kColumnD = 4;
constexpr int kColumnE = 5;
constexpr float kStepColumnDWidth = 25;
constexpr float kRecordColumnEWidth = 20;
constexpr int kAlignLeft = 1;
constexpr int kAlignCentre = 2;
constexpr int kFreezeCol = 1;
constexpr int kFreezeRow = 2;
constexpr uint32_t kCycleNumberColumn = 0x0D400003;
// Passed as the last row when a layer sheet is aligned, so that in practice the rows really
// written set the limit.
constexpr uint32_t kMaxSheetRows = NS_ZEQ::CExcelExport::kSheetRows;
// What the row reader takes for a column its layout does not set: default decimals, width 100.
constexpr int32_t kReaderDefaultDecimals = -1;
constexpr uint32_t kReaderDefaultWidth = 100;

// Sets the unit choice of the first setting of column `id` (the one the rows read), adding a
// setting with the reader's defaults when the layout has none; a choice below 0 changes nothing.
void SetUnitChoice(std::vector<ColumnSetting>& columns, uint32_t id, int choice)
{
  if (choice < 0)
    return;
  auto it = std::find_if(columns.begin(), columns.end(),
                         [id](const ColumnSetting& c) { return uint32_t{c.dwVarID} == id; });
  if (it == columns.end()) {
    ColumnSetting added;
    added.dwVarID = id;
    added.btSign = kReaderDefaultDecimals;
    added.dwWidth = kReaderDefaultWidth;
    // The insert may move the vector's storage, so the iterator it returns is taken over. The unit
    // below is then set in the stored setting, not in the local copy.
    it = columns.insert(columns.end(), added);
  }
  it->btUnit = static_cast<uint8_t>(choice);
}

// The document's layout with every column that carries a unit of the unit list (the fixed
// columns of the three layers, the file's variables on the step and record rows, the auxiliary
// values) set to the unit `units` names: the layer sheets then hold their values in the units
// the Unit sheet lists. Decimals stay the document's.
ViewLayout LayoutInSchemeUnits(ViewLayout layout, const CUnitScheme& units,
                               const VYK90::VarInfoTable* table)
{
  // The pointers lead into the by-value parameter, so the changes land in this function's own copy
  // and the layout the caller passed stays as it was.
  const std::pair<int, std::vector<ColumnSetting>*> layers[] = {
      {kCycleLayer, &layout.cycleColumns},
      {kStepLayer, &layout.stepColumns},
      {kRecordLayer, &layout.recordColumns}};
  for (const auto& [layer, columns] : layers)
    for (uint32_t id : FixedColumnIds(layer))
      SetUnitChoice(*columns, id, SchemeUnitChoice(units, FixedColumnUnitKind(id, layer)));
  // Without a variable table only the fixed columns can be matched to a unit; the columns that
  // come from the file keep the document's choice.
  if (!table)
    return layout;
  // The file's variables on the record rows and on the step rows, whose columns choose their
  // units apart.
  for (const VYK90::VarInfoEntry& e : table->columns) {
    // The unit is found from the text the file stores with the variable, which is GBK and must be
    // widened first. A negative result leaves both columns untouched, as SetUnitChoice ignores it.
    const int choice =
        SchemeUnitChoice(units, UnitKindFromText(platform::GbkToWide(e.info.Unit())));
    SetUnitChoice(layout.recordColumns, e.varId, choice);
    SetUnitChoice(layout.stepColumns, e.varId, choice);
  }
  // Auxiliary values: their record columns, and the step layer's start and end columns (ids
  // from kFirstRangeColumnId, a pair per present value in table order).
  uint32_t rangeId = kFirstRangeColumnId;
  for (const VYK90::AuxVarGroup& g : table->groups) {
    for (AuxValueKind kind : kAuxValueKinds) {
      const VYK90::VarInfo& v = g.slots[AuxSlotOf(kind)];
      // An unset slot must be passed over before rangeId moves, because only present values own a
      // pair of range ids. If a group has its first and third kinds set, the first takes base and
      // base+1, the third base+2 and base+3; counting the empty slot would shift the units of the
      // columns after it.
      if (!v.IsSet())
        continue;
      const int choice = SchemeUnitChoice(units, kind == AuxValueKind::kVoltage ? kUnitVoltage
                                                 : kind == AuxValueKind::kTemperature
                                                     ? kUnitTemperature
                                                     : kUnitNone);
      SetUnitChoice(layout.recordColumns, v.varId, choice);
      // One id for the start column and one for the end column of the same value, so both get the
      // same unit.
      SetUnitChoice(layout.stepColumns, rangeId++, choice);
      SetUnitChoice(layout.stepColumns, rangeId++, choice);
    }
  }
  return layout;
}

// The cells of the Unit and test sheets.
constexpr int kColumnB = 2, kColumnC = 3, kColumnK = 11, kColumnV = 22;
constexpr float kUnitColumnBWidth = 15, kUnitColumnAWidth = 12.13f, kTestColumnCWidth = 20;
constexpr int kUnitAlignedCells = 40, kTestAlignedColumns = 26, kTestAlignedRows = 100;
constexpr int kItemsPerRow = 3;
// The test sheet's items start on its third row (an empty row and the title before them); an
// item takes three columns, its value the second.
constexpr int kFirstItemRow = 3;
constexpr int kItemColumns = 3;
// The cycle text that is a barcode (column id 0x0D400000).
constexpr size_t kCycleBarcodeText = 1;
// A batch or a barcode is a code, not a number: its cell is text, so that leading zeros stay.
constexpr wchar_t kCodeTextFormat[] = L"@";

// The auxiliary sheets: the group label's font colour (Excel colour value, red), font and size;
// column B's width, the height of rows 1 and 2, where the panes freeze, the columns before the
// channels.
constexpr uint32_t kAuxGroupColour = 255;
constexpr float kAuxFontSize = 10;
constexpr float kAuxColumnBWidth = 28;
constexpr float kAuxHeadRowHeight = 25.5f;
constexpr int kAuxFreezeRow = 3;
constexpr int kAuxFirstChannelColumn = 3;
constexpr uint32_t kAuxTimeTitleKey = 11;
// FormatTimeByType without the sub-millisecond part.
constexpr int kNoMicroseconds = 0;

bool English(int language)
{
  return language == kLanguageEnglish;
}

// Any language value other than English gives the Chinese text.
const wchar_t* Pick(int language, const wchar_t* zh, const wchar_t* en)
{
  return English(language) ? en : zh;
}

// The row strings are built in GBK bytes throughout, so wide text has to pass here, or through
// Cell, before it is appended.
std::string Gbk(std::wstring_view text)
{
  return platform::WideToGbk(text);
}

// Appends a cell and its TAB.
void Cell(std::string& row, std::wstring_view text)
{
  // The TAB added below is the only thing that ends a cell, so a TAB left inside the text would
  // push the rest of the row one column to the right.
  row += PastedField(Gbk(text));  // a TAB or line break of a file's text does not end the cell
  row += '\t';
}

// The chosen texts of a row, each followed by a TAB.
template <class Switches>
void ChosenCells(std::string& row, const std::vector<std::wstring>& texts, const Switches& on)
{
  // Stops at the shorter of the two lists, so a switch without a text adds no cell. With the
  // switches on, off, on and the texts a, b, c the row gains "a TAB c TAB"; the head uses the same
  // switches, which keeps titles and values in the same columns.
  for (size_t k = 0; k < std::min<size_t>(on.size(), texts.size()); ++k)
    if (on[k])
      Cell(row, texts[k]);
}

int CountOn(const std::vector<bool>& bits)
{
  return static_cast<int>(std::count(bits.begin(), bits.end(), true));
}

}  // namespace

// --- Ranges -------------------------------------------------------------------------------------

IndexRange CycleSheetRange(bool all, int32_t from, int32_t to, uint32_t n)
{
  // Turns a one-based choice into zero-based inclusive indices: of 10 cycles, 3 to 5 gives {2, 4}.
  // No cycles gives {0, -1}, over which the callers' loops do not run.
  IndexRange r{0, int64_t{n} - 1};
  if (all || n == 0)
    return r;
  // A start of 0 or 1 both mean the first cycle. A negative start becomes a huge unsigned number
  // and is set back to 0 by the check below.
  uint32_t first = static_cast<uint32_t>(from >= 1 ? from - 1 : from);
  if (first > n)
    first = 0;
  // An end before the start gives the whole range, not a swapped one: 5 to 3 of 10 returns {0, 9}.
  // An end past the count is cut to the last cycle.
  const uint32_t last = static_cast<uint32_t>(to >= 1 ? to - 1 : to);
  if (last < first)
    return r;
  return {first, std::min<int64_t>(last, int64_t{n} - 1)};
}

IndexRange StepSheetRange(bool all, int32_t from, int32_t to, uint32_t m)
{
  if (all || m == 0)
    return {0, int64_t{m} - 1};
  // Differs from the cycle rule: reversed ends are swapped and both are then clamped to 1..m. Of 8
  // steps, 6 to 2 becomes 2 to 6 and gives {1, 5}. The clamp needs m to be at least 1, which the
  // early return ensures.
  uint32_t a = static_cast<uint32_t>(from), b = static_cast<uint32_t>(to);
  if (b < a)
    std::swap(a, b);
  a = std::clamp<uint32_t>(a, 1, m);
  b = std::clamp<uint32_t>(b, 1, m);
  return {int64_t{a} - 1, int64_t{b} - 1};
}

IndexRange RecordSheetRange(bool all, int32_t from, int32_t to, uint32_t n)
{
  const IndexRange whole{0, int64_t{n} - 1};
  if (all)
    return whole;
  // The subtraction is done unsigned, so 0 wraps to the largest value. An end of 0 therefore
  // exceeds the count and selects everything, while a start of 0 exceeds an ordinary end and falls
  // back to the first item.
  const uint32_t f = static_cast<uint32_t>(from) - 1u;
  const uint32_t t = static_cast<uint32_t>(to) - 1u;
  // A start after the end counts as the first item while the end is kept: of 10 items, 5 to 3
  // gives {0, 2}. An end more than one past the count selects the whole, so 12 of 10 gives {0, 9}.
  const uint32_t first = f <= t ? f : 0;
  if (t > n || first > n)
    return whole;
  // A last item at the count reaches one past the end: it is the last item.
  return {first, std::min<int64_t>(t, int64_t{n} - 1)};
}

RecordSelection RecordSelectionOf(const CReportSetting& s, const StepIndex& index)
{
  // The step range counts steps over the whole file, not within a cycle. Both WorkbookCells and
  // ExportExcelRecord take their choice from here, so the room estimated and the rows exported
  // follow the same rules.
  return {RecordSheetRange(s.m_bRecAllCycle, s.m_nRecFromCycle, s.m_nRecToCycle,
                           static_cast<uint32_t>(index.Cycles().size())),
          RecordSheetRange(s.m_bRecAllStep, s.m_nRecFromStep, s.m_nRecToStep,
                           static_cast<uint32_t>(index.Steps().size()))};
}

// --- Head writers
// ---------------------------------------------------------------------------------

int CReportCustom::CCustomExcel::HeadColumns(int32_t kind) const
{
  // The extra column is the cycle number that stands before the chosen record columns and has no
  // switch of its own.
  if (kind == kCustomRecordSheet)
    return CountOn(m_pSetting->m_vRecordCols) + 1;
  if (kind == kCustomStepSheet)
    return CountOn(m_pSetting->m_vStepCols);
  return static_cast<int>(
      std::count(m_pSetting->m_bCycleCols.begin(), m_pSetting->m_bCycleCols.end(), true));
}

// The cycle head (kind -1) or the step or record head, ended by its row break.
std::string CReportCustom::CCustomExcel::HeadText(int32_t kind) const
{
  std::string row;
  const int language = m_nLanguage;
  if (kind == kCustomStepSheet || kind == kCustomRecordSheet) {
    const int layer = kind == kCustomStepSheet ? kStepLayer : kRecordLayer;
    const std::vector<std::wstring> titles = m_pDataAccess->GetLayerTitles(layer);
    if (kind == kCustomRecordSheet) {
      // This title must stay first and be added even when none is found: ExportExcelRecord begins
      // each row with the cycle number, and a missing cell here would shift the titles against the
      // values.
      const wchar_t* t = g_CycleColumnTitles.Find(language, kCycleNumberColumn);
      Cell(row, t ? t : L"");
    }
    ChosenCells(row, titles,
                kind == kCustomStepSheet ? m_pSetting->m_vStepCols : m_pSetting->m_vRecordCols);
  } else {
    const auto ids = m_mapLayerColumns.find(kCycleLayer);
    for (size_t k = 0; k < kCustomCycleColumns; ++k) {
      if (!m_pSetting->m_bCycleCols[k])
        continue;
      // The default ids may be absent or fewer than the switches; such a column still gets an
      // empty title cell, so that the later titles stay over their values.
      const bool known = ids != m_mapLayerColumns.end() && k < ids->second.size();
      const wchar_t* t =
          known ? g_CycleColumnTitles.Find(language, static_cast<int32_t>(ids->second[k]))
                : nullptr;
      Cell(row, t ? t : L"");
    }
  }
  return row + '\n';
}

void CReportCustom::CCustomExcel::FormatHead(int columns, int32_t kind)
{
  NS_ZEQ::CWorksheet* sheet = GetActiveSheet();
  const int row = static_cast<int>(m_nHeadRow);
  // With no column chosen the range would end before column 1, so at least one cell is formatted.
  // m_nHeadRow must already hold the row of the head, as it is read here and not worked out.
  const int last = std::max(columns, 1);
  SetInteriorColour(sheet, 1, row, last, row, kHeadFill);
  SetFont(sheet, 1, row, last, row, 0, kHeadFont, kHeadFontSize, true, false);
  SetRowHeight(sheet, row, row, kHeadRowHeight);
  if (columns > 0)
    SetColumnWidth(sheet, 1, columns, kLayerColumnWidth);
  if (kind == kCustomStepSheet)
    SetColumnWidth(sheet, kColumnD, kColumnD, kStepColumnDWidth);
  else if (kind == kCustomRecordSheet)
    SetColumnWidth(sheet, kColumnE, kColumnE, kRecordColumnEWidth);
  FreezePanesAt(sheet, kFreezeCol, kFreezeRow);
}

void CReportCustom::CCustomExcel::AlignWrittenRows(uint32_t firstRow, int columns, uint32_t lastRow)
{
  // Counts only rows already flushed to the sheet, not those still in the block, so callers flush
  // first or the last rows stay unaligned. The smaller of this count and lastRow ends the range;
  // when that is before firstRow nothing is done.
  const uint32_t written = std::min(GetRowsWritten(), lastRow);
  if (columns <= 0 || written < firstRow)
    return;
  SetAlignment(
      GetRange(GetActiveSheet(), 1, static_cast<int>(firstRow), columns, static_cast<int>(written)),
      kAlignLeft, kAlignCentre);
}

void CReportCustom::CCustomExcel::WriteCycleHead()
{
  // The number the next added row will get, so it has to be taken before AddRow: with 3 rows
  // written and 2 in the block the head is row 6.
  m_nHeadRow = GetRowsWritten() + GetRowsInBlock() + 1;
  const int columns = HeadColumns(kCustomCycleSheet);
  FormatHead(columns, kCustomCycleSheet);
  AddRow(HeadText(kCustomCycleSheet).c_str());
}

void CReportCustom::CCustomExcel::WriteStepHead()
{
  m_nHeadRow = GetRowsWritten() + GetRowsInBlock() + 1;
  FormatHead(HeadColumns(kCustomStepSheet), kCustomStepSheet);
  AddRow(HeadText(kCustomStepSheet).c_str());
  FlushBlock();
}

void CReportCustom::CCustomExcel::WriteRecordHead()
{
  if (GetRowsWritten() + GetRowsInBlock() > 1)
    AddRow("\n");
  // Taken after the separating empty row, so that row counts. A sheet with 4 rows gets the empty
  // row 5 and its head in row 6; a sheet with none gets the head in row 1.
  m_nHeadRow = GetRowsWritten() + GetRowsInBlock() + 1;
  FormatHead(HeadColumns(kCustomRecordSheet), kCustomRecordSheet);
  AddRow(HeadText(kCustomRecordSheet).c_str());
  FlushBlock();
}

void CReportCustom::CCustomExcel::WriteAuxVolHead()
{
  WriteAuxHead(kCustomAuxVolSheet);
}

void CReportCustom::CCustomExcel::WriteAuxTempHead()
{
  WriteAuxHead(kCustomAuxTempSheet);
}

// Writes two rows, the group label over the channels and then the column titles, together with
// their formatting. It serves both the first sheet of a kind and, through AppendSheetHead, a
// further one, so it reads the channel count and the rows still to come from the members. With no
// channels, or both auxiliary switches off, it writes nothing.
void CReportCustom::CCustomExcel::WriteAuxHead(int32_t kind)
{
  const int n = m_nAuxChannels;
  if (n <= 0 || !(m_pSetting->m_bAuxVol || m_pSetting->m_bAuxTemp))
    return;
  const bool vol = kind == kCustomAuxVolSheet;
  const bool on = vol ? m_pSetting->m_bAuxVol : m_pSetting->m_bAuxTemp;
  const int l = m_nLanguage;
  if (GetRowsWritten() + GetRowsInBlock() > 1)
    AddRow("\n");
  // The values are written in volts (degrees): the label names that unit.
  std::string group = "\t\t";
  // A sheet whose own switch is off while the other is on still gets the two rows, but without the
  // label, channel titles and spread title.
  if (on) {
    group += Gbk(vol ? Pick(l, L"单体电压(V)", L"Aux Vol(V)") : Pick(l, L"单体温度(°C)", L"Aux T(°C)"));
    group.append(static_cast<size_t>(n), '\t');
  }
  AddRow((group + '\n').c_str());
  FlushBlock();
  NS_ZEQ::CWorksheet* sheet = GetActiveSheet();
  // Valid as the group row's number only because the block was just flushed; that row is now the
  // last one written.
  const int r = static_cast<int>(GetRowsWritten());
  // The channels start in column 3, so 4 channels fill columns 3 to 6 and the spread stands in
  // column 7, which is lastColumn.
  const int lastChannel = n + kAuxFirstChannelColumn - 1;
  const int lastColumn = lastChannel + 1;
  SetColumnWidth(sheet, kColumnB, kColumnB, kAuxColumnBWidth);
  // The head row (r + 1), then a row for each record to come.
  const uint64_t last = std::min<uint64_t>(uint64_t(r) + 1 + m_nAuxRowsLeft, m_nSheetRows);
  // Aligns the rows before they are filled. With the group row at 1 and 1000 records left the
  // range runs from row 2 to row 1002, or to the sheet's row limit if that is lower.
  if (last > uint64_t(r))
    SetAlignment(GetRange(sheet, 1, r + 1, lastColumn, static_cast<int>(last)), kAlignLeft,
                 kAlignCentre);
  // The bold head rows first: on a new sheet the group row is row 1 and keeps its red label.
  SetFont(sheet, 1, 1, lastColumn, 2, 0, kHeadFont, kAuxFontSize, true, false);
  SetRowHeight(sheet, 1, 2, kAuxHeadRowHeight);
  const NS_ZEQ::CExcelRange label = GetRange(sheet, kAuxFirstChannelColumn, r, lastChannel, r);
  MergeRange(label);
  SetAlignment(label, kAlignCentre, kAlignCentre);
  SetFont(sheet, kAuxFirstChannelColumn, r, lastChannel, r, kAuxGroupColour, kHeadFont,
          kAuxFontSize, false, false);
  FreezePanesAt(sheet, 1, kAuxFreezeRow);
  std::string head;
  Cell(head, Pick(l, L"记录序号", L"Record NO"));
  // The table lets the time title come from the file's own variables; without a data access the
  // title is looked up with a null table.
  const VYK90::VarInfoTable* table = m_pDataAccess != nullptr ? m_pDataAccess->Table() : nullptr;
  Cell(head, GetColumnTitle(kAuxTimeTitleKey, TitleSource{l, table}));
  if (on) {
    for (int k = 1; k <= n; ++k)
      Cell(head, NS_ZEQ::FormatW(vol ? L"U%d" : L"T%d", k));
    Cell(head, vol ? Pick(l, L"通道压差", L"CHL VOl GAP") : Pick(l, L"通道温差", L"CHL TEMP GAP"));
  }
  AddRow((head + '\n').c_str());
  FlushBlock();
}

// Adds the head that suits the current sheet kind. The auxiliary kinds write text and format in
// one go; the three layer kinds only add the text and note m_nHeadRow, which FormatSheetHead reads
// afterwards, so the two must run in that order. A kind outside these five gets no head.
void CReportCustom::CCustomExcel::AppendSheetHead()
{
  if (m_nSheetKind == kCustomAuxVolSheet || m_nSheetKind == kCustomAuxTempSheet) {
    WriteAuxHead(m_nSheetKind);
    return;
  }
  if (m_nSheetKind != kCustomCycleSheet && m_nSheetKind != kCustomStepSheet &&
      m_nSheetKind != kCustomRecordSheet)
    return;
  m_nHeadRow = GetRowsWritten() + GetRowsInBlock() + 1;
  AddRow(HeadText(m_nSheetKind).c_str());
}

void CReportCustom::CCustomExcel::AddNewSheet(const wchar_t* name)
{
  // The alignment works on the active sheet, so the rows of the sheet being left must be aligned
  // before the base class adds the next one.
  if (m_nSheetKind == kCustomCycleSheet || m_nSheetKind == kCustomStepSheet ||
      m_nSheetKind == kCustomRecordSheet)
    AlignWrittenRows(m_nHeadRow, HeadColumns(m_nSheetKind), kMaxSheetRows);
  CContinuedExcel::AddNewSheet(name);
}

void CReportCustom::CCustomExcel::FormatSheetHead()
{
  // The auxiliary kinds are left out because WriteAuxHead has already formatted their rows.
  if (m_nSheetKind == kCustomCycleSheet || m_nSheetKind == kCustomStepSheet ||
      m_nSheetKind == kCustomRecordSheet)
    FormatHead(HeadColumns(m_nSheetKind), m_nSheetKind);
}

void CReportCustom::CCustomExcel::BeforeSave(bool continuing)
{
  if (continuing)
    ActivateSheetByIndex(1);
}

// --- The writer
// -----------------------------------------------------------------------------------

CReportCustom::CReportCustom() = default;
CReportCustom::~CReportCustom() = default;

void CReportCustom::Prepare(CGridDataAccess& access)
{
  if (MakeRowReading(access, m_source, m_reader, m_layout, m_options))
    ReadInSchemeUnits(access);
}

// Reads the rows from a source the caller supplies, while the options still come from the access.
void CReportCustom::Prepare(CGridDataAccess& access, std::shared_ptr<const GridRowSource> source)
{
  if (!MakeRowReading(access, m_source, m_reader, m_layout, m_options) || !source)
    return;
  m_source = std::move(source);
  // The reader made by MakeRowReading is bound to the source made with it, so replacing the source
  // alone would leave the rows coming from the old one.
  m_reader = std::make_unique<CGridRowReader>(m_source);
  ReadInSchemeUnits(access);
}

void CReportCustom::ReadInSchemeUnits(CGridDataAccess& access)
{
  const ViewLayout* shown = access.Context().layout;
  // Builds a layout of its own from a copy of the shown one, or from a default layout if none is
  // shown, so the export's units do not alter the view. m_source must be set, since its table is
  // read here.
  m_layout = std::make_unique<LayoutSettings>(
      LayoutInSchemeUnits(shown ? *shown : ViewLayout(), m_units, m_source->table));
  m_options.timeType = m_units.m_nTimeType;
}

bool CReportCustom::DoReport(CGridDataAccess* access, void* setting, void* /*pane*/)
{
  if (!access || !setting)
    return false;
  m_pDataAccess = access;
  m_pSetting = static_cast<const CReportSetting*>(setting);
  std::vector<int> counts;  // the access's layer column counts
  if (access->GetLayerColumnCounts(counts) == 0 || counts.empty())
    return false;
  m_mapLayerColumns.clear();
  access->GetDefaultColumnIds(m_mapLayerColumns, static_cast<int>(counts.size()));
  // A reading made by an earlier Prepare is kept, which is how a source given by the caller takes
  // effect. If Prepare cannot make one, m_source stays empty and the report ends with false.
  if (!m_source)
    Prepare(*access);
  if (!m_source)
    return false;
  if (m_nFormat == kFormatPdf) {
    if (!m_pdf.BeginPdf(PdfHeader::kTime, m_nLanguage, std::time(nullptr)))
      return false;
    const bool reported = ReportPdf();
    // Nothing drawn (no part on): no output path, nothing saved.
    const bool saved =
        !m_pdf.Path().empty() && m_pdf.EndPdf(reported, Stopped() || m_gone.Gone(), m_hOwnerWnd);
    ReportRecordsGone();
    return reported && saved;
  }
  // Only the workbook and PDF formats are served; another format returns false without writing.
  return m_nFormat == kFormatWorkbook && ReportExcel();
}

bool CReportCustom::InsertPart(int& position, const wchar_t* name)
{
  // The first part takes the place of the blank sheet the workbook was made with; every later
  // one goes after the last sheet, behind the continued sheets of the parts before it.
  if (position == 1) {
    // The new sheet goes in before the blank one is removed, because a workbook must hold at least
    // one sheet. Inserted at place 1, it pushes the blank sheet to the end, which is why the last
    // sheet is the one deleted.
    m_excel.InsertSheet(1, name, 1);
    m_excel.DeleteSheet(m_excel.GetSheetCount());
    m_excel.ActivateSheetByName(name);
  } else {
    m_excel.AddSheet(name);
  }
  ++position;
  m_excel.CloseClipboardPane();
  return true;
}

bool CReportCustom::ActivatePart(const std::wstring& name)
{
  // The names asked for here come from the setting, while ReportExcel creates the sheets under
  // fixed names; a change to one has to be matched in the other.
  m_excel.ActivateSheetByName(name.c_str());
  return true;
}

bool CReportCustom::ReportExcel()
{
  const CReportSetting& s = *m_pSetting;
  // With no part chosen the export ends before any workbook is made.
  if (!(s.m_bReportUnit || s.m_bReportTest || s.m_bReportCycle || s.m_bReportStep ||
        s.m_bReportRecord || s.m_bReportCurve || s.m_bReportAux))
    return false;
  if (Stopped())
    return false;
  std::wstring folder = m_strFolder;
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
    folder += L'/';
  m_excel.m_strPath = folder + m_strFileName;
  m_excel.m_nLanguage = m_nLanguage;
  m_excel.m_pPrompt = m_hOwnerWnd;
  m_excel.m_pAnswer = m_pContinuation;
  m_excel.m_nSheetRows = m_nSheetRows;
  m_excel.m_pSetting = m_pSetting;
  m_excel.m_pDataAccess = m_pDataAccess;
  m_excel.m_mapLayerColumns = m_mapLayerColumns;
  // These two counts must be set before CheckFolder is called, since WorkbookCells reads them from
  // m_excel to estimate the auxiliary sheets.
  m_excel.m_nAuxChannels = m_source->index->GetAuxChannelCount();
  m_excel.m_nFileRecords = m_source->records ? m_source->records->RecordCount() : 0;
  m_excel.SetStopFlag(&m_bStop);
  if (!m_excel.CheckFolder("CReportCustom::ReportExcel", WorkbookCells()))
    return false;
  if (!m_excel.CreateOneBlankBook(kBlankSheetName)) {
    ShowError(m_hOwnerWnd, Pick(m_nLanguage, L"创建excel工作薄失败", L"Create book error"),
              Pick(m_nLanguage, L"错误", L"error"));
    CLogFile::GetInstance().WriteLog(logging::kError, kLogLineCode,
                                     Gbk(L"%s: 创建工作薄失败").c_str(),
                                     "CReportCustom::ReportExcel");
    return false;
  }
  int position = 1;
  // Once a part returns false the later ones are skipped and the workbook is discarded, so a saved
  // workbook comes only from a run in which no checked part failed.
  bool ok = true;
  if (ok && s.m_bReportUnit) {
    InsertPart(position, L"Unit");
    ok = ExportExcelBasicInfo() && (!s.m_bUnitProj || ExportExcelUnitScheme());
  }
  if (ok && s.m_bReportTest) {
    InsertPart(position, L"test");
    ok = ExportExcelTestInfo();
  }
  // The sheet kind decides which head a further sheet gets and whether AddNewSheet aligns the rows
  // behind it, so it is set before the first row of its part.
  m_excel.m_nSheetKind = kCustomCycleSheet;
  if (ok && s.m_bReportCycle) {
    InsertPart(position, L"cycle");
    ok = ExportExcelCycle();
  }
  m_excel.m_nSheetKind = kCustomStepSheet;
  if (ok && s.m_bReportStep) {
    InsertPart(position, L"step");
    ok = ExportExcelStep();
  }
  m_excel.m_nSheetKind = kCustomRecordSheet;
  if (ok && s.m_bReportRecord) {
    InsertPart(position, L"record");
    ok = ExportExcelRecord();
  }
  // Each auxiliary sheet is added when its rows come, so that the voltage sheets (continued
  // ones too) stand together before the temperature sheets.
  if (ok && s.m_bReportAux) {
    InsertPart(position, L"AuxVol");
    ok = ExportExcelAuxVol();
    if (ok) {
      InsertPart(position, L"AuxTemp");
      ok = ExportExcelAuxTemp();
    }
  }
  if (ok && s.m_bReportCurve) {
    InsertPart(position, L"curve");
    // A curve that cannot be drawn (or no group chosen) does not fail the export: it is shown
    // and the workbook written without it; a stop is read below.
    if (!ExportCurveSheet() && !Stopped()) {
      ShowError(m_hOwnerWnd, Pick(m_nLanguage, L"导出曲线失败", L"Exporting the curves failed"),
                L"Error");
      NotePartMissing();
    }
  }
  m_excel.ActivateSheetByIndex(1);
  m_excel.m_nLanguage = m_nLanguage;
  // A stopped or failed export saves nothing: no half workbook under the output path.
  const bool saved = ok && !Stopped() && m_excel.SaveReport();
  // Runs for a failed part, a stop and a failed save alike, and before the book is closed.
  if (!saved)
    m_excel.DiscardExport();
  m_excel.CloseBook();
  ReportRecordsGone();
  return ok && saved && !Stopped();
}

bool CReportCustom::ReadRecordRow(uint64_t position, std::vector<std::wstring>& texts)
{
  uint32_t readAt = 0;
  const uint64_t records = m_source->records ? m_source->records->RecordCount() : 0;
  // A read that fails beyond the file's record count is not an error, as the index may name such a
  // position. Only a failure inside the count taken for this export means that the record has gone
  // since, and that ends the export.
  if (m_reader->ReadRecordLayerData(static_cast<uint32_t>(position), 0, texts, *m_layout, m_options,
                                    &readAt) ||
      position >= records)
    return true;
  m_gone.Note(static_cast<uint32_t>(position));  // cut away since the snapshot
  return false;
}

void CReportCustom::ReportRecordsGone() const
{
  // Called at the end of either format and not where the gap is met, so the user is told after the
  // document has been closed and only once in a run.
  m_gone.Show(m_hOwnerWnd, m_nLanguage, "CReportCustom", m_pDataAccess->Cache()->GetPath());
}

uint64_t CReportCustom::WorkbookCells() const
{
  const CReportSetting& s = *m_pSetting;
  const StepIndex& index = *m_source->index;
  const auto& steps = index.Steps();
  uint64_t cells = 0;
  // The Unit and test sheets: the cells their alignment covers, the step plan within the margin
  // of the room's estimate.
  if (s.m_bReportUnit)
    cells += uint64_t{kUnitAlignedCells} * kUnitAlignedCells;
  if (s.m_bReportTest)
    cells += uint64_t{kTestAlignedColumns} * kTestAlignedRows;
  if (s.m_bReportCycle) {
    const auto on = std::count(s.m_bCycleCols.begin(), s.m_bCycleCols.end(), true);
    // One row more than the cycles, for the head: 100 cycles with 5 chosen columns count as 505
    // cells. At least one column is counted, so a sheet with none chosen still weighs its rows.
    cells += (index.Cycles().size() + 1) * static_cast<uint64_t>(std::max<int64_t>(on, 1));
  }
  if (s.m_bReportStep)
    cells += (steps.size() + 1) * static_cast<uint64_t>(std::max(CountOn(s.m_vStepCols), 1));
  if (s.m_bReportRecord) {
    // The records of the chosen cycles and steps, each a row of the cycle number and the chosen
    // columns.
    const RecordSelection chosen = RecordSelectionOf(s, index);
    // Starts at 1 for the head row. A step whose end lies before its start counts as one record,
    // as it does in ExportExcelRecord.
    uint64_t rows = 1;
    for (int64_t c = std::max<int64_t>(chosen.cycles.first, 0); c <= chosen.cycles.last; ++c) {
      const CycleStatRecord& cycle = index.Cycles()[static_cast<size_t>(c)];
      for (uint64_t st = cycle.firstStep; st <= cycle.lastStep && st < steps.size(); ++st)
        if (chosen.HasStep(st))
          rows += steps[st].endPos >= steps[st].startPos
                      ? uint64_t{steps[st].endPos} - steps[st].startPos + 1
                      : 1;
    }
    cells += rows * (static_cast<uint64_t>(CountOn(s.m_vRecordCols)) + 1);
  }
  if (s.m_bReportAux && m_excel.m_nAuxChannels > 0) {
    // Two sheets of every record: number, time, the channels and the spread, under two head
    // rows on each sheet they continue on.
    const uint64_t sheets = m_excel.m_nFileRecords / (std::max<uint64_t>(m_nSheetRows, 3) - 2) + 1;
    // With 1000 records, 200 rows a sheet and 4 channels: 1000 / 198 + 1 gives 6 sheets, so 1012
    // rows of 7 columns, twice, make 14168 cells. Raising the sheet size to at least 3 keeps the
    // divisor above zero.
    cells += 2 * (m_excel.m_nFileRecords + 2 * sheets) *
             (static_cast<uint64_t>(m_excel.m_nAuxChannels) + 3);
  }
  return cells;
}

// --- Unit and test sheets
// ---------------------------------------------------------------------------

bool CReportCustom::ExportExcelBasicInfo()
{
  ActivatePart(m_pSetting->m_strSheetName_Unit);
  m_excel.SetColumnWidth(m_excel.GetActiveSheet(), kColumnB, kColumnB, kUnitColumnBWidth);
  CDataCache* cache = m_pDataAccess->Cache();
  CDataChlInfo channel(cache);
  channel.Initialize();
  const int l = m_nLanguage;
  std::string rows;
  // File names and paths go through PastedPathField and not Cell, because Cell converts to GBK
  // first and that code page cannot hold every character a path may contain.
  rows += PastedPathField(m_strFileName) + '\t';
  rows += "\n\n";
  Cell(rows, Pick(l, L"设备", L"Device"));
  Cell(rows, NS_ZEQ::FormatW(L"#%08x", channel.DeviceNumber()));
  Cell(rows, Pick(l, L"通道", L"Channel"));
  Cell(rows, std::to_wstring(channel.ChannelNumber()));
  rows += '\n';
  Cell(rows, Pick(l, L"开始测试时间", L"Start Test Time"));
  rows += channel.GetStartTimeText() + '\t';
  Cell(rows, Pick(l, L"结束测试时间", L"End Test Time"));
  rows += channel.GetEndTimeText() + "\t\n";
  Cell(rows, Pick(l, L"Qdr文件路径", L"qdr file path"));
  rows += PastedPathField(cache->GetPath()) + '\t';
  rows += '\n';
  m_excel.AddRow(rows.c_str());
  m_excel.FlushBlock();
  return !Stopped();
}

bool CReportCustom::ExportExcelUnitScheme()
{
  ActivatePart(m_pSetting->m_strSheetName_Unit);
  NS_ZEQ::CWorksheet* sheet = m_excel.GetActiveSheet();
  m_excel.SetColumnWidth(sheet, 1, 1, kUnitColumnAWidth);
  const int l = m_nLanguage;
  const TitleSource titles{l, m_pDataAccess->Table()};
  // Starts with an empty row, because this list goes on the same sheet below the basic
  // information.
  std::string rows = "\n";
  Cell(rows, Pick(l, L"单位方案清单", L"Unit project"));
  rows += '\n';
  for (const std::wstring& title : UnitSchemeTitles(titles))
    Cell(rows, title);
  rows += '\n';
  for (const std::wstring& text : UnitSchemeTexts(m_units, l))
    Cell(rows, text);
  rows += '\n';
  m_excel.AddRow(rows.c_str());
  m_excel.FlushBlock();
  m_excel.SetRowHeight(sheet, 1, 1, kHeadRowHeight);
  // Starts at row 1, so the basic information written before is aligned too. The square of 40 by
  // 40 cells is what WorkbookCells counts for this sheet.
  m_excel.AlignWrittenRows(1, kUnitAlignedCells, kUnitAlignedCells);
  return !Stopped();
}

bool CReportCustom::ExportExcelTestInfo()
{
  CDataCache* cache = m_pDataAccess->Cache();
  CDataChlInfo channel(cache);
  channel.Initialize();
  // Test information that cannot be loaded fails the whole export, unlike a curve that cannot be
  // drawn.
  if (!channel.IsLoaded())
    return false;
  ActivatePart(m_pSetting->m_strSheetName_Test);
  NS_ZEQ::CWorksheet* sheet = m_excel.GetActiveSheet();
  m_excel.SetColumnWidth(sheet, kColumnC, kColumnC, kTestColumnCWidth);
  m_excel.SetColumnWidth(sheet, kColumnK, kColumnV, kLayerColumnWidth);
  const int l = m_nLanguage;
  std::string rows = "\n";
  Cell(rows, Pick(l, L"测试信息", L"Test Information"));
  rows += '\n';
  int items = 0;
  const int firstItemRow =
      static_cast<int>(m_excel.GetRowsWritten() + m_excel.GetRowsInBlock()) + kFirstItemRow;
  auto item = [&](int which, const wchar_t* zh, const wchar_t* en, const std::string& gbkValue,
                  bool code = false) {
    // An item switched off returns before the counter moves, so the following items close up and
    // leave no gap.
    if (!m_pSetting->m_bTestInfo[static_cast<size_t>(which)])
      return;
    if (code) {
      // The place must match where the text below will land. For the fifth item, items is 4: row
      // firstItemRow + 1 and column 1 * 3 + 2 = 5, its title being in column 4. The format is set
      // before the text arrives, as a code such as 00123 would otherwise already have been read as
      // a number.
      const int row = firstItemRow + items / kItemsPerRow;
      const int col = (items % kItemsPerRow) * kItemColumns + kColumnB;
      m_excel.SetNumberFormat(m_excel.GetRange(sheet, col, row, col, row), kCodeTextFormat);
    }
    Cell(rows, Pick(l, zh, en));
    // The first TAB ends the value and the second leaves the item's third column empty, which
    // makes up the three columns an item takes.
    rows += PastedField(gbkValue) + "\t\t";
    if (++items % kItemsPerRow == 0)
      rows += '\n';
  };
  auto orDash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
  // A negative range is shown as 0. The voltage and current ranges below share one switch, so they
  // appear or vanish together.
  const float volts = std::max(channel.GetMaxVoltageRange(), 0.0f);
  const float milliAmps = std::max(channel.GetMaxCurrentRange(), 0.0f);
  item(kInfoStartStep, L"起始工步", L"Start StepID",
       std::to_string(channel.Test().startfirstStepID));
  item(kInfoBatch, L"电池批号", L"P/N", orDash(channel.GetBatchText()), true);
  item(kInfoCycleCount, L"循环总数", L"Cycle counts", "-");
  item(kInfoCreator, L"创建者", L"Creator", orDash(channel.GetCreatorText()));
  item(kInfoRemark, L"备注信息", L"Remark Information", channel.GetRemarkText());
  item(kInfoDeviceRange, L"电压量程", L"Aux Voltage Range",
       Gbk(NS_ZEQ::FormatW(L"%.2fV", double{volts})));
  item(kInfoDeviceRange, L"电流量程", L"Current Range",
       Gbk(NS_ZEQ::FormatW(L"+%.3f/-%.3fmA", double{milliAmps}, double{milliAmps})));
  item(kInfoStartTime, L"启动时间", L"Start Time", channel.GetStartTimeText());
  item(kInfoBarcode, L"电池条码 ", L"Code of Battery", channel.GetBarcodeText(), true);
  rows += '\n';
  if (m_pSetting->m_bTestInfo[kInfoStepPlan]) {
    rows += '\n';
    Cell(rows, Pick(l, L"工步方案", L"Step setting scheme"));
    rows += '\n';
    // The header and the step lines are added whole and not through Cell, which would replace any
    // TAB in them and so merge their columns.
    rows += Gbk(m_pSetting->m_bHasUnit ? GetStepTableHeaderWithUnits() : GetStepTableHeader());
    rows += '\n';
    std::wstring step;
    for (size_t i = 0; i < channel.StepProgram().steps.size(); ++i) {
      step.clear();
      channel.GetStepName(step, i);
      rows += Gbk(step) + '\n';
    }
  }
  m_excel.AddRow(rows.c_str());
  m_excel.FlushBlock();
  m_excel.SetRowHeight(sheet, 1, 1, kHeadRowHeight);
  m_excel.AlignWrittenRows(1, kTestAlignedColumns, kTestAlignedRows);
  return !Stopped();
}

// --- Layer sheets
// -------------------------------------------------------------------------------------

bool CReportCustom::StepQualifies(uint8_t type, bool all, bool charge, bool discharge) const
{
  // A step that is neither a charge nor a discharge step passes only when all kinds are wanted.
  return all || (charge && IsChargeStep(type)) || (discharge && IsDischargeStep(type));
}

bool CReportCustom::ExportExcelCycle()
{
  m_Progress.Reset();
  // The whole cycle sheet counts as a single step of progress, taken after its last row.
  m_Progress.m_nTotal += 1;
  ActivatePart(m_pSetting->m_strSheetName_Cycle);
  if (m_excel.GetRowsWritten() + m_excel.GetRowsInBlock() > 1)
    m_excel.AddRow("\n");
  m_excel.WriteCycleHead();
  const StepIndex& index = *m_source->index;
  const uint32_t n = static_cast<uint32_t>(index.Cycles().size());
  const IndexRange range =
      CycleSheetRange(m_pSetting->m_bAllCycle, m_pSetting->m_nFromCycle, m_pSetting->m_nToCycle, n);
  const auto& chosen = m_pSetting->m_bCycleCols;
  // The barcode's column: 1 + the chosen texts before it; 0 when it is not chosen.
  const auto before = std::count(chosen.begin(), chosen.begin() + kCycleBarcodeText, true);
  const int barcodeColumn = chosen[kCycleBarcodeText] ? static_cast<int>(before) + 1 : 0;
  std::vector<std::wstring> texts;
  std::string row;
  for (int64_t i = range.first; i <= range.last; ++i) {
    if (Stopped())
      return false;
    // Cleared for each cycle, so that a text the reader leaves unset does not show the value of
    // the cycle before.
    texts.assign(kCustomCycleColumns, std::wstring());
    m_reader->ReadCycleLayerData(static_cast<unsigned>(i), texts, *m_layout, m_options);
    row.clear();
    ChosenCells(row, texts, chosen);
    row += '\n';
    // Must come before the row number and the active sheet are read below: making room may start a
    // new sheet, and the format would then be put on the old one. It also has to precede AddRow,
    // so that the barcode is pasted into a cell that is already text.
    m_excel.MakeRoomForRows(1);
    if (barcodeColumn > 0) {
      const int at = static_cast<int>(m_excel.GetRowsWritten() + m_excel.GetRowsInBlock()) + 1;
      m_excel.SetNumberFormat(
          m_excel.GetRange(m_excel.GetActiveSheet(), barcodeColumn, at, barcodeColumn, at),
          kCodeTextFormat);
    }
    m_excel.AddRow(row.c_str());
  }
  m_excel.FlushBlock();
  m_excel.AlignWrittenRows(m_excel.m_nHeadRow,
                           static_cast<int>(std::count(m_pSetting->m_bCycleCols.begin(),
                                                       m_pSetting->m_bCycleCols.end(), true)),
                           kMaxSheetRows);
  m_excel.FreezePanesAt(m_excel.GetActiveSheet(), kFreezeCol, kFreezeRow);
  m_Progress.Step();
  return !Stopped();
}

bool CReportCustom::ExportExcelStep()
{
  const CReportSetting& s = *m_pSetting;
  const StepIndex& index = *m_source->index;
  const IndexRange range = StepSheetRange(s.m_bAllStep, s.m_nFromStep, s.m_nToStep,
                                          static_cast<uint32_t>(index.Steps().size()));
  auto qualifies = [&](uint64_t step) {
    return static_cast<int64_t>(step) >= range.first && static_cast<int64_t>(step) <= range.last &&
           StepQualifies(index.Steps()[step].type, s.m_bAllStepKind, s.m_bChargeStep,
                         s.m_bDischargeStep);
  };
  // Walks the steps through their cycles and stops as soon as visit returns false. It is used once
  // to count and once to write, so the progress total equals the rows written. The check against
  // the step count guards against a cycle that names more steps than the index holds.
  auto forEachStep = [&](const std::function<bool(uint64_t)>& visit) {
    for (const CycleStatRecord& cycle : index.Cycles())
      for (uint64_t st = cycle.firstStep; st <= cycle.lastStep && st < index.Steps().size(); ++st)
        if (qualifies(st) && !visit(st))
          return false;
    return true;
  };
  m_Progress.Reset();
  forEachStep([&](uint64_t) {
    ++m_Progress.m_nTotal;
    return true;
  });
  ActivatePart(s.m_strSheetName_Step);
  if (m_excel.GetRowsWritten() + m_excel.GetRowsInBlock() > 1)
    m_excel.AddRow("\n");
  m_excel.WriteStepHead();
  std::vector<std::wstring> texts;
  std::string row;
  const bool walked = forEachStep([&](uint64_t st) {
    if (Stopped())
      return false;
    // Sized by the columns the layer can have, not by those chosen, because the switches pick from
    // this list by index.
    texts.assign(RowColumnCount(kStepLayer, m_source->table), std::wstring());
    m_reader->ReadStepLayerData(static_cast<unsigned>(st), texts, *m_layout, m_options);
    row.clear();
    ChosenCells(row, texts, s.m_vStepCols);
    row += '\n';
    m_excel.MakeRoomForRows(1);
    m_excel.AddRow(row.c_str());
    m_Progress.Step();
    return true;
  });
  if (!walked)
    return false;
  m_excel.FlushBlock();
  m_excel.AlignWrittenRows(m_excel.m_nHeadRow, CountOn(s.m_vStepCols), kMaxSheetRows);
  m_excel.FreezePanesAt(m_excel.GetActiveSheet(), kFreezeCol, kFreezeRow);
  return !Stopped();
}

bool CReportCustom::ExportExcelRecord()
{
  const CReportSetting& s = *m_pSetting;
  const StepIndex& index = *m_source->index;
  const auto& steps = index.Steps();
  const RecordSelection chosen = RecordSelectionOf(s, index);
  const IndexRange cycles = chosen.cycles;
  auto inSteps = [&](uint64_t st) { return chosen.HasStep(st); };
  // A step whose end lies before its start still counts as one record, the one at its start; the
  // plain subtraction would wrap to a huge count.
  auto records = [&](const StepStatRecord& step) {
    return step.endPos >= step.startPos ? uint64_t{step.endPos} - step.startPos + 1 : 1;
  };
  m_Progress.Reset();
  for (const CycleStatRecord& cycle : index.Cycles())
    for (uint64_t st = cycle.firstStep; st <= cycle.lastStep && st < steps.size(); ++st)
      if (inSteps(st))
        m_Progress.m_nTotal += static_cast<int>(steps[st].RecordCount());
  ActivatePart(s.m_strSheetName_Record);
  m_excel.WriteRecordHead();  // after an empty row on a sheet that holds rows

  std::vector<std::wstring> texts(RowColumnCount(kRecordLayer, m_source->table));
  // The highest record number seen so far. Rows are written only for rising numbers, so records
  // numbered 5, 6, 6, 4, 7 give rows for 5, 6 and 7.
  long largest = 0;
  std::string row;
  for (int64_t c = std::max<int64_t>(cycles.first, 0); c <= cycles.last; ++c) {
    const CycleStatRecord& cycle = index.Cycles()[static_cast<size_t>(c)];
    for (uint64_t st = cycle.firstStep; st <= cycle.lastStep && st < steps.size(); ++st) {
      if (!inSteps(st))
        continue;
      const StepStatRecord& step = steps[st];
      const bool kind =
          StepQualifies(step.type, s.m_bRecAllStepKind, s.m_bRecChargeStep, s.m_bRecDischargeStep);
      // The index counts cycles from 0 and the sheet from 1. The cell is the same for all records
      // of the step, so it is built once.
      const std::string cycleCell =
          std::to_string(index.FindCycleOfStep(static_cast<unsigned>(st)) + 1) + '\t';
      for (uint64_t k = 0; k < records(step); ++k) {
        if (Stopped())
          return false;
        // False means that a record has been cut away from the file; the export ends here instead
        // of writing a sheet with a gap.
        if (!ReadRecordRow(step.startPos + k, texts))
          return false;
        // The first text is taken as the record number. One without digits gives 0 and the row is
        // skipped, as largest starts at 0.
        const long number = texts.empty() ? 0 : std::wcstol(texts[0].c_str(), nullptr, 10);
        m_Progress.Step();
        if (number <= largest)
          continue;
        // Raised before the step kind is tested, so records of an unwanted kind also move the
        // mark, and a later record that repeats one of their numbers is not written.
        largest = number;
        if (!kind)
          continue;
        row = cycleCell;
        ChosenCells(row, texts, s.m_vRecordCols);
        row += '\n';
        m_excel.MakeRoomForRows(1);
        m_excel.AddRow(row.c_str());
      }
    }
  }
  m_excel.FlushBlock();
  m_excel.AlignWrittenRows(m_excel.m_nHeadRow, CountOn(s.m_vRecordCols) + 1, kMaxSheetRows);
  m_excel.FreezePanesAt(m_excel.GetActiveSheet(), kFreezeCol, kFreezeRow);
  return !Stopped();
}

// --- Auxiliary sheets
// ---------------------------------------------------------------------------------

bool CReportCustom::ExportExcelAuxVol()
{
  return ExportExcelAux(kCustomAuxVolSheet);
}

bool CReportCustom::ExportExcelAuxTemp()
{
  return ExportExcelAux(kCustomAuxTempSheet);
}

bool CReportCustom::ExportExcelAux(int32_t kind)
{
  // A file without auxiliary channels is no failure: the sheets already inserted stay empty and
  // the export goes on.
  if (m_excel.m_nAuxChannels <= 0)
    return true;
  const CReportSetting& s = *m_pSetting;
  ActivatePart(s.m_strSheetName_Aux + (kind == kCustomAuxVolSheet ? L"Vol" : L"Temp"));
  m_excel.m_nSheetKind = kind;
  // Set before the head is written, because the head aligns as many rows as are still to come.
  m_excel.m_nAuxRowsLeft = m_excel.m_nFileRecords;
  if (kind == kCustomAuxVolSheet)
    m_excel.WriteAuxVolHead();
  else
    m_excel.WriteAuxTempHead();
  const StepIndex& index = *m_source->index;
  const auto& steps = index.Steps();
  m_Progress.Reset();
  for (const CycleStatRecord& cycle : index.Cycles()) {
    // One step of progress for the cycle, one for each of its steps and one for each record,
    // matching the three Step calls in the loop below.
    ++m_Progress.m_nTotal;
    for (uint64_t st = cycle.firstStep; st <= cycle.lastStep && st < steps.size(); ++st)
      m_Progress.m_nTotal += 1 + static_cast<int>(steps[st].RecordCount());
  }
  for (const CycleStatRecord& cycle : index.Cycles()) {
    m_Progress.Step();
    for (uint64_t st = cycle.firstStep; st <= cycle.lastStep && st < steps.size(); ++st) {
      m_Progress.Step();
      const StepStatRecord& step = steps[st];
      bool stepLoaded = false;
      // The auxiliary sheets go over all cycles and steps of the index; the cycle, step and kind
      // choices of the record sheet do not apply here.
      for (uint64_t pos = step.startPos; pos <= step.endPos; ++pos) {
        if (Stopped())
          return false;
        const CDataRecord* record = m_reader->RecordAt(static_cast<uint32_t>(pos));
        if (record == nullptr && pos < m_excel.m_nFileRecords) {
          m_gone.Note(static_cast<uint32_t>(pos));  // cut away since the snapshot
          return false;
        }
        if (record == nullptr)
          continue;  // no record there: no row
        const std::string row =
            AuxRow(*record, kind, step, static_cast<uint32_t>(pos), stepLoaded);
        m_excel.MakeRoomForRows(1);
        m_excel.AddRow(row.c_str());
        // Lowered only after the row is added: if making room started a new sheet, its head still
        // had to count this record. The check keeps the count from wrapping when the index names
        // more positions than the file has records.
        if (m_excel.m_nAuxRowsLeft > 0)
          --m_excel.m_nAuxRowsLeft;
        m_Progress.Step();
      }
    }
  }
  // The panes stay frozen below the two head rows (A3), where the head put them.
  m_excel.FlushBlock();
  return !Stopped();
}

namespace {

// The values in the six-digit form, each with its TAB, then the spread between the largest and
// the smallest (nothing for no value).
void ValueCells(std::string& row, const std::vector<double>& values)
{
  // Without values the row ends after its number and time, with no spread cell.
  if (values.empty())
    return;
  for (double v : values)
    Cell(row, SixDigitText(v));
  // For 3.30, 3.35 and 3.32 the spread is 0.05; a single value gives 0. The list must not be
  // empty, since both iterators are read.
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  Cell(row, SixDigitText(*high - *low));
}

}  // namespace

std::string CReportCustom::AuxRow(const CDataRecord& record, int32_t kind,
                                  const StepStatRecord& step, uint32_t position, bool& stepLoaded)
{
  const bool vol = kind == kCustomAuxVolSheet;
  // Records of this kind hold their auxiliary values and test time themselves. For the others the
  // time is written as 0 and the values are looked up by record number through the iterator.
  const bool carried = m_source->recordKind == CDataRecord::kKind9022;
  std::string row = std::to_string(record.GetRecordId()) + '\t';
  std::wstring time;
  FormatTimeByType(time, m_units.m_nTimeType, carried ? record.GetTestTimeUs() : 0,
                   kNoMicroseconds);
  Cell(row, time);
  std::vector<double> values;
  if (carried) {
    for (int i = 0; i < m_excel.m_nAuxChannels; ++i)
      values.push_back(vol ? record.GetAuxVoltage(i) : record.GetAuxTemperature(i));
  } else {
    std::vector<double> voltages, temperatures;
    // When nothing is found the values stay empty, and the row holds only the record number and
    // the time.
    if (AuxValuesOfIterator(record.GetRecordId(), step, position, stepLoaded, voltages,
                            temperatures))
      values = vol ? voltages : temperatures;
  }
  ValueCells(row, values);
  return row + '\n';
}

bool CReportCustom::AuxValuesOfIterator(uint32_t number, const StepStatRecord& step,
                                        uint32_t position, bool& stepLoaded,
                                        std::vector<double>& voltages,
                                        std::vector<double>& temperatures)
{
  CDataAuxIterateHelper* aux = m_pAuxIterator;
  if (aux == nullptr || aux->ChannelCount() == 0)
    return false;
  uint64_t time = 0;
  int count = 0;
  if (aux->GetAuxValuesAt(&time, number, voltages, temperatures, &count))
    return true;
  if (aux->MoveTo(number) && aux->GetAuxValuesAt(&time, number, voltages, temperatures, &count))
    return true;
  if (!stepLoaded) {
    // Set before the load and kept by the caller for the whole step, so a step is loaded at most
    // once even when the load does not bring the wanted record.
    stepLoaded = true;
    aux->LoadStepAuxValues(step, position);
    if (aux->GetAuxValuesAt(&time, number, voltages, temperatures, &count))
      return true;
  }
  if (aux->MoveTo(number) && aux->GetAuxRow(&time, number, voltages, temperatures, &count))
    return true;
  return aux->GetLastAuxValues(&time, voltages, temperatures, &count);
}

// --- Curve sheet
// -------------------------------------------------------------------------------------

bool CReportCustom::ExportCurveSheet()
{
  ActivatePart(m_pSetting->m_strSheetName_Curve);
  std::vector<CurveGroup> groups;
  tarvox_ConvertToCurveGroups(m_pSetting->m_strGroupsName, groups);
  // No group chosen returns false, which ReportExcel shows as a message while still saving the
  // other parts.
  if (groups.empty())
    return false;
  m_Progress.Reset();
  m_Progress.m_nTotal += static_cast<int>(groups.size());
  const TitleSource titles{m_nLanguage, m_pDataAccess->Table()};
  bool missing = false;  // a group's picture could not be drawn
  for (const CurveGroup& group : groups) {
    if (Stopped())
      break;
    std::string row;
    Cell(row, curvegroups::DisplayText(group, titles));
    m_excel.AddRow((row + '\n').c_str());
    // The title row must be on the sheet before its picture is pasted, so it is flushed for each
    // group and not left in the block.
    m_excel.FlushBlock();
    ChartPicture picture;
    NS_ZEQ::CSheetPicture sheetPicture;
    // The tests run from left to right, so the picture data is moved out only after it was drawn.
    // Without a picture source, or when a step fails, the group's title stays, the next groups are
    // still drawn, and the method returns false at the end.
    if (m_pPictures != nullptr &&
        m_pPictures->DrawGroup(group, kCurvePictureSide, kCurvePictureSide, m_bStop, picture) &&
        NS_ZEQ::MakeSheetPicture(std::move(picture.png), sheetPicture))
      m_excel.PastePicture(sheetPicture, 0, 0);
    else
      missing = true;
    m_Progress.Step();
  }
  return !Stopped() && !missing;
}

}  // namespace reports
