// CReportCustom: the PDF form of the custom report. Each section draws on the running page of the
// PDF page object (CPdfPage), breaking pages through it; the line count carries from section to
// section. Table rows are staggered (CPdfPage::StaggeredRow) and take two lines each.
#include <algorithm>
#include <cstdio>

#include "platform/base/codepage.h"
#include "program/curves/curve_group_rules.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/value_formatters.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/custom_report.h"
#include "program/reports/report_texts.h"
#include "common/title_catalogues.h"
#include "common/win_format.h"

namespace reports {
namespace {

// Font sizes of the sections' parts. The tables give them to CPdfTable, which sets its size again
// for each row.
constexpr float kSectionSize = 14;
constexpr float kPlanHeadingSize = 12;
constexpr float kBodySize = 10;
constexpr float kPictureTitleSize = 7;
constexpr float kStepPlanSize = 5;
constexpr float kCycleTableSize = 4;
constexpr float kLayerTableSize = 7;
constexpr float kLine = CPdfPage::kLineHeight;
constexpr int kRowLines = 2;
constexpr int kPdfItemsPerRow = 3;
// Divides the usable width in ExportPdfUnitScheme, so it has to match the number of texts in the
// unit scheme's rows.
constexpr int kUnitColumns = 9;
constexpr int kUnitTemperatureColumn = 7;
constexpr float kUnitMargin = 100;
constexpr int kStepPlanColumns = 22;
constexpr int kRecordLeadTexts = 2;  // cycle and step numbers before the record's texts
constexpr uint32_t kCycleNumberId = 0x0D400003;  // the cycle layer's cycle number
constexpr size_t kStepIdTitle = 1;               // the step layer's step id ("工步 ID")
// Turns the side of a curve picture into lines of the page, rounded down: a side of 495 takes 495
// / 20 = 24 lines.
constexpr int kPictureLineHeight = 20;

// Every language but English gets the Chinese text.
const wchar_t* PdfPick(int language, const wchar_t* zh, const wchar_t* en)
{
  return language == kLanguageEnglish ? en : zh;
}

// The texts that are left close up, so a text's position in the result can differ from its
// position in the input.
std::vector<std::wstring> NonEmpty(const std::vector<std::wstring>& texts)
{
  std::vector<std::wstring> out;
  for (const std::wstring& t : texts)
    if (!t.empty())
      out.push_back(t);
  return out;
}

// The texts whose switch is on, in order.
template <class Switches>
std::vector<std::wstring> Chosen(const std::vector<std::wstring>& texts, const Switches& on,
                                 size_t offset = 0)
{
  // The loop ends with the shorter of the two lists: a text without a switch is left out, and a
  // switch without a text adds nothing.
  std::vector<std::wstring> out;
  for (size_t k = 0; k + offset < texts.size() && k < on.size(); ++k)
    if (on[k])
      out.push_back(texts[k + offset]);
  return out;
}

}  // namespace

// Runs the sections one after the other on the same page object. They share m_pdf.m_nPdfLine, the
// lines already used on the running page: a section takes its top from SectionTop(), draws
// downwards by subtracting from y, and adds the lines it used before it returns. A section that
// leaves out this last step would have the next one drawn over it.
bool CReportCustom::ReportPdf()
{
  const CReportSetting& s = *m_pSetting;
  if (!(s.m_bReportUnit || s.m_bReportTest || s.m_bReportCycle || s.m_bReportStep ||
        s.m_bReportRecord || s.m_bReportCurve || s.m_bReportAux))
    return false;
  // A failed section shows its box and the later ones go on; after a stop (whose section shows
  // its box) the later sections are skipped without theirs. Records the file lost end the
  // report (DoReport says so) without a section's box.
  const auto section = [this](bool on, bool (CReportCustom::*run)(), const wchar_t* failed) {
    // m_gone is read twice: before the call to skip the section, and after it because the section
    // itself may have found a record missing, which must not show a box here.
    if (on && !Stopped() && !m_gone.Gone() && !(this->*run)() && !m_gone.Gone()) {
      ShowError(m_hOwnerWnd, failed, L"Error");
      if (!Stopped())
        NotePartMissing();
    }
  };
  section(true, &CReportCustom::ExportPdfBasicInfo, L"导出基本信息失败");
  section(s.m_bReportUnit, &CReportCustom::ExportPdfUnitScheme, L"导出单位方案失败");
  section(s.m_bReportTest, &CReportCustom::ExportPdfTestInfo, L"导出测试信息失败");
  section(s.m_bReportCycle, &CReportCustom::ExportPdfCycleLayer, L"导出循环层数据失败");
  section(s.m_bReportStep, &CReportCustom::ExportPdfStepLayer, L"导出工步层数据失败");
  section(s.m_bReportRecord, &CReportCustom::ExportPdfRecordLayer, L"导出记录层数据失败");
  section(s.m_bReportCurve, &CReportCustom::ExportPdfCurves, L"导出曲线失败");
  // A section that failed for another reason does not make the result false; it was noted by
  // NotePartMissing.
  return !Stopped() && !m_gone.Gone();
}

bool CReportCustom::ExportPdfBasicInfo()
{
  CDataCache* cache = m_pDataAccess->Cache();
  CDataChlInfo channel(cache);
  channel.Initialize();
  PdfBasicInfo info;
  info.deviceId = channel.DeviceNumber();
  info.channel = channel.ChannelNumber();
  info.startTime = platform::GbkToWide(channel.GetStartTimeText());
  info.endTime = platform::GbkToWide(channel.GetEndTimeText());
  info.dataFile = cache->GetPath();
  // The stop is read after the drawing, so one that arrives while the page is being made still
  // makes the section fail.
  return m_pdf.ExportPdfBasicInfo(m_strFolder, m_strFileName, m_strFileName, info, m_nLanguage,
                                  PdfDeviceId::kHashLower) &&
         !Stopped();
}

bool CReportCustom::ExportPdfUnitScheme()
{
  const int l = m_nLanguage;
  const float y = m_pdf.SectionTop();
  m_pdf.SetFontSize(kSectionSize);
  m_pdf.CentredText(y, PdfPick(l, L"单位方案清单", L"Unit project"));
  m_pdf.SetFontSize(kBodySize);
  const float column = (m_pdf.m_fPageWidth - kUnitMargin) / kUnitColumns;
  const auto row = [&](const std::vector<std::wstring>& texts, float at) {
    for (size_t i = 0; i < texts.size(); ++i) {
      // The two rows share this grid: text i starts i columns right of the body's left edge, so a
      // unit stands under its title. The English temperature column is moved left by a third of a
      // column in both rows alike.
      float x = CPdfPage::kBodyX + static_cast<float>(i) * column;
      if (l == kLanguageEnglish && i == kUnitTemperatureColumn)
        x -= column / 3;
      m_pdf.TextOut(x, at, texts[i]);
    }
  };
  row(UnitSchemeTitles(TitleSource{l, m_pDataAccess->Table()}), y - kLine);
  row(UnitSchemeTexts(m_units, l), y - 2 * kLine);
  // Three lines: the heading, the titles and the units.
  m_pdf.m_nPdfLine += 3;
  return !Stopped();
}

bool CReportCustom::ExportPdfTestInfo()
{
  CDataChlInfo channel(m_pDataAccess->Cache());
  channel.Initialize();
  if (!channel.IsLoaded())
    return false;
  const int l = m_nLanguage;
  float y = m_pdf.SectionTop();
  m_pdf.SetFontSize(kSectionSize);
  m_pdf.CentredText(y, PdfPick(l, L"测试信息", L"Test Information"));
  m_pdf.SetFontSize(kBodySize);
  const auto gbk = [](const std::string& text) { return platform::GbkToWide(text); };
  const std::wstring batch = gbk(channel.GetBatchText());
  // A negative range is shown as 0.
  const float volts = std::max(channel.GetMaxVoltageRange(), 0.0f);
  const float milliAmps = std::max(channel.GetMaxCurrentRange(), 0.0f);
  struct Item {
    int which;
    const wchar_t* zh;
    const wchar_t* en;
    std::wstring value;
  };
  // The items in drawing order; `which` is the index of an item's switch in m_bTestInfo. The
  // voltage and current ranges share one switch, so they appear or vanish together. A batch of
  // just "t" and the cycle count are shown as "-".
  const Item items[] = {
      {kInfoStartStep, L"起始工步", L"Start StepID",
       std::to_wstring(channel.Test().startfirstStepID)},
      {kInfoBatch, L"电池批号", L"P/N", batch == L"t" ? L"-" : batch},
      {kInfoCycleCount, L"循环总数", L"Cycle counts", L"-"},
      {kInfoCreator, L"创建者", L"Creator", gbk(channel.GetCreatorText())},
      {kInfoRemark, L"备注信息", L"Remark Information", gbk(channel.GetRemarkText())},
      {kInfoDeviceRange, L"电压量程", L"Aux Voltage Range",
       NS_ZEQ::FormatW(L"%.2fV", double{volts})},
      {kInfoDeviceRange, L"电流量程", L"Current Range",
       NS_ZEQ::FormatW(L"+%.3f/-%.3fmA", double{milliAmps}, double{milliAmps})},
  };
  int drawn = 0;
  int r = 1;
  for (const Item& item : items) {
    if (!m_pSetting->m_bTestInfo[static_cast<size_t>(item.which)])
      continue;
    // With seven items shown, r becomes 2 at the fourth (drawn = 3) and 3 at the seventh (drawn =
    // 6). Without the test for drawn > 0 the first item would already move down a row.
    if (drawn > 0 && drawn % kPdfItemsPerRow == 0)
      ++r;
    const std::wstring label = std::wstring(PdfPick(l, item.zh, item.en)) + L"：";
    const float column = m_pdf.m_fRightLimit / kPdfItemsPerRow;
    const float x = CPdfPage::kBodyX + static_cast<float>(drawn % kPdfItemsPerRow) * column;
    const float at = y - kLine * static_cast<float>(r);
    m_pdf.TextOut(x, at, label);
    // A long value (a batch that fills its field) is drawn smaller, whole, before the next item.
    const float valueX = x + m_pdf.TextWidth(label);
    // The value must end kCellGap before the next item of its row. The third item has no neighbour
    // on its right, so the page width bounds it instead.
    const bool last = drawn % kPdfItemsPerRow == kPdfItemsPerRow - 1;
    const float room = last ? m_pdf.m_fPageWidth : x + column - CPdfPage::kCellGap - valueX;
    m_pdf.FitTextOut(valueX, at, item.value, m_pdf.CellWidth(valueX, room), true);
    ++drawn;
  }
  // The rows and the heading: three rows of items use four lines. This has to come before the step
  // plan, which takes its own top from the page.
  m_pdf.m_nPdfLine += r + 1;
  if (m_pSetting->m_bTestInfo[kInfoStepPlan])
    ExportPdfStepPlan(channel);
  return !Stopped();
}

// Draws the heading, a title row and one row per program step. `used` counts the lines below y
// that are not yet in m_nPdfLine, so the checks for a full page add the two.
void CReportCustom::ExportPdfStepPlan(const CDataChlInfo& channel)
{
  float y = m_pdf.SectionTop();
  m_pdf.SetFontSize(kPlanHeadingSize);
  m_pdf.CentredText(y, PdfPick(m_nLanguage, L"工步方案", L"Step setting scheme"));
  m_pdf.SetFontSize(kStepPlanSize);
  std::array<std::wstring, CDataChlInfo::kStepColumns> titles;
  if (m_pSetting->m_bHasUnit)
    BuildStepTableTitlesWithUnits(titles);
  else
    BuildStepTableTitles(titles);
  const float column = m_pdf.m_fRightLimit / kStepPlanColumns;
  m_pdf.StaggeredRow(NonEmpty({titles.begin(), titles.end()}), y - kLine, column);
  int used = kRowLines;
  CDataChlInfo::StepRow texts;
  for (size_t i = 0; i < channel.StepProgram().steps.size(); ++i) {
    // The array is reused for all steps; clearing it keeps a text of the previous step from
    // showing in this one.
    texts.fill(std::wstring());
    channel.FormatStep(i, texts);
    m_pdf.StaggeredRow(NonEmpty({texts.begin(), texts.end()}), y - kLine * static_cast<float>(used),
                       column);
    used += 1;
    if (m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + 1 + used)) {
      // On the new page the rows start from its top, with no lines used yet.
      y = m_pdf.PageTop();
      used = 0;
    }
  }
  // Lines are added only while the page stays the same; after a break they belong to the page left
  // behind.
  if (!m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + 1 + used))
    m_pdf.m_nPdfLine += used;
}

// The rows of a layer table: each takes two lines on the running page, a full page starting the
// next one at its top.
class CReportCustom::CPdfTable {
public:
  // Keeps a reference to the page, which must outlive the table. The head is not drawn here:
  // PdfLayerHead does that, and StartBody then sets the place of the first row.
  CPdfTable(CPdfPage& pdf, float size, float column) : m_pdf(pdf), m_size(size), m_column(column)
  {
    m_y = pdf.SectionTop();
  }
  // The first row of the body goes to the top of the next line.
  void StartBody()
  {
    // Read again here because the head's lines must be in m_nPdfLine by now; otherwise the first
    // row would cover the head.
    m_y = m_pdf.SectionTop();
    m_q = 0;
    if (m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + 1))
      m_y = m_pdf.PageTop();
  }
  // m_nPdfLine stands still while rows are added on a page and m_q grows by two per row, so their
  // sum is the line reached. The third row of a page is drawn four lines below m_y.
  void Row(const std::vector<std::wstring>& texts)
  {
    if (m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + m_q + 1)) {
      m_q = 0;
      m_y = m_pdf.PageTop();
    }
    // Set for each row, so that a row does not depend on the font size left by earlier drawing.
    m_pdf.SetFontSize(m_size);
    m_pdf.StaggeredRow(texts, m_y - kLine * static_cast<float>(m_q), m_column);
    m_q += kRowLines;
  }
  // Must be called after the last row, or the next section starts on top of the table. The layer
  // sections skip it when they return early on a stop or a lost record, after which ReportPdf runs
  // no further section.
  void End() { m_pdf.m_nPdfLine += m_q; }

private:
  CPdfPage& m_pdf;
  float m_size;
  float m_column;
  // The height of the first row on the running page.
  float m_y = 0;
  // Lines used below m_y that m_nPdfLine does not hold until End().
  int m_q = 0;
};

// A layer section's heading and head row, after a page break when they and the first row of the
// table (the line after them) would not fit: a head never stands apart from its rows at the foot
// of a page.
void CReportCustom::PdfLayerHead(const wchar_t* zh, const wchar_t* en,
                                 const std::vector<std::wstring>& titles, float size, float column)
{
  constexpr int kHeadAndFirstRowLines = 4;  // heading, the head row's two lines, the first row
  if (m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + kHeadAndFirstRowLines))
    m_pdf.m_nPdfLine = 0;
  const float y = m_pdf.SectionTop();
  m_pdf.SetFontSize(kSectionSize);
  m_pdf.CentredText(y, PdfPick(m_nLanguage, zh, en));
  m_pdf.SetFontSize(size);
  m_pdf.StaggeredRow(titles, y - kLine, column);
  // One line for the heading and two for the staggered head row; CPdfTable::StartBody continues
  // below them.
  m_pdf.m_nPdfLine += 3;
}

bool CReportCustom::ExportPdfCycleLayer()
{
  m_Progress.Reset();
  // The whole cycle table counts as one step of progress, taken after its last row.
  m_Progress.m_nTotal += 1;
  const std::vector<std::wstring> titles = Chosen(m_pDataAccess->GetLayerTitles(kCycleLayer),
                                                  m_pSetting->m_bCycleCols);
  // At least 1, so that a table without chosen columns does not divide by zero.
  const float column = m_pdf.m_fRightLimit / static_cast<float>(std::max<size_t>(titles.size(), 1));
  PdfLayerHead(L"循环层数据", L"Cycle Data", titles, kCycleTableSize, column);
  CPdfTable table(m_pdf, kCycleTableSize, column);
  table.StartBody();
  const StepIndex& index = *m_source->index;
  // The settings count from 1, the range from 0: cycles 2 to 9 of a test with 4 give 1..3. From 5
  // gives 4..3, an empty range, and the table is just its head.
  const IndexRange range = CycleSheetRange(m_pSetting->m_bAllCycle, m_pSetting->m_nFromCycle,
                                           m_pSetting->m_nToCycle,
                                           static_cast<uint32_t>(index.Cycles().size()));
  std::vector<std::wstring> texts;
  for (int64_t c = range.first; c <= range.last; ++c) {
    if (Stopped())
      return false;
    // Emptied to full width before each read, so no text of the previous cycle remains.
    texts.assign(kCustomCycleColumns, std::wstring());
    m_reader->ReadCycleLayerData(static_cast<unsigned>(c), texts, *m_layout, m_options);
    table.Row(Chosen(texts, m_pSetting->m_bCycleCols));
  }
  m_Progress.Step();
  table.End();
  return !Stopped();
}

bool CReportCustom::ExportPdfStepLayer()
{
  const CReportSetting& s = *m_pSetting;
  const std::vector<std::wstring> titles =
      NonEmpty(Chosen(m_pDataAccess->GetLayerTitles(kStepLayer), s.m_vStepCols));
  const int n = static_cast<int>(std::count(s.m_vStepCols.begin(), s.m_vStepCols.end(), true));
  // One more than the chosen columns, which also keeps the divisor above zero when none is chosen.
  const float column = m_pdf.m_fRightLimit / static_cast<float>(n + 1);
  PdfLayerHead(L"工步层数据", L"Step Data", titles, kLayerTableSize, column);
  const StepIndex& index = *m_source->index;
  const auto& steps = index.Steps();
  const IndexRange range =
      StepSheetRange(s.m_bAllStep, s.m_nFromStep, s.m_nToStep, static_cast<uint32_t>(steps.size()));
  // A step needs both the number range and the kind. The same test counts the progress total and
  // picks the rows, so the two have to stay in agreement.
  const auto matches = [&](uint64_t st) {
    return static_cast<int64_t>(st) >= range.first && static_cast<int64_t>(st) <= range.last &&
           StepQualifies(steps[st].type, s.m_bAllStepKind, s.m_bChargeStep, s.m_bDischargeStep);
  };
  m_Progress.Reset();
  for (uint64_t st = 0; st < steps.size(); ++st)
    m_Progress.m_nTotal += matches(st) ? 1 : 0;
  CPdfTable table(m_pdf, kLayerTableSize, column);
  table.StartBody();
  std::vector<std::wstring> texts;
  for (const CycleStatRecord& cycle : index.Cycles()) {
    // lastStep is inclusive; the second condition guards the list when a cycle names a step beyond
    // its end.
    for (uint64_t st = cycle.firstStep; st <= cycle.lastStep && st < steps.size(); ++st) {
      if (Stopped())
        return false;
      if (!matches(st))
        continue;
      texts.assign(RowColumnCount(kStepLayer, m_source->table), std::wstring());
      m_reader->ReadStepLayerData(static_cast<unsigned>(st), texts, *m_layout, m_options);
      table.Row(Chosen(texts, s.m_vStepCols));
      m_Progress.Step();
    }
  }
  table.End();
  return !Stopped();
}

bool CReportCustom::ExportPdfRecordLayer()
{
  const CReportSetting& s = *m_pSetting;
  // The titles over their values: the cycle number's and the step id's, then those of the chosen
  // record columns (the row's texts 2 and later are the record's chosen texts).
  const std::vector<std::wstring> all = m_pDataAccess->GetLayerTitles(kRecordLayer);
  const std::vector<std::wstring> stepTitles = m_pDataAccess->GetLayerTitles(kStepLayer);
  // Find can give null when the catalogue has no such title; the column then has an empty title
  // but keeps its place.
  const wchar_t* cycleTitle = g_CycleColumnTitles.Find(m_nLanguage, kCycleNumberId);
  std::vector<std::wstring> titles = {
      cycleTitle ? cycleTitle : L"",
      kStepIdTitle < stepTitles.size() ? stepTitles[kStepIdTitle] : std::wstring()};
  for (const std::wstring& t : Chosen(all, s.m_vRecordCols))
    titles.push_back(t);
  // The two lead columns are part of the width, and they keep the divisor at 2 or more.
  const int n = static_cast<int>(std::count(s.m_vRecordCols.begin(), s.m_vRecordCols.end(), true)) +
                kRecordLeadTexts;
  const float column = m_pdf.m_fRightLimit / static_cast<float>(n);
  PdfLayerHead(L"记录层数据", L"Record Data", titles, kLayerTableSize, column);
  const StepIndex& index = *m_source->index;
  const auto& steps = index.Steps();
  const RecordSelection chosen = RecordSelectionOf(s, index);
  const IndexRange cycles = chosen.cycles;
  const auto inSteps = [&](uint64_t st) { return chosen.HasStep(st); };
  m_Progress.Reset();
  for (uint64_t st = 0; st < steps.size(); ++st)
    m_Progress.m_nTotal += inSteps(st) ? static_cast<int>(steps[st].RecordCount()) : 0;
  CPdfTable table(m_pdf, kLayerTableSize, column);
  table.StartBody();
  std::vector<std::wstring> texts(RowColumnCount(kRecordLayer, m_source->table));
  // The lower bound of 0 matters because c is turned into an unsigned index below.
  for (int64_t c = std::max<int64_t>(cycles.first, 0); c <= cycles.last; ++c) {
    const CycleStatRecord& cycle = index.Cycles()[static_cast<size_t>(c)];
    for (uint64_t st = cycle.firstStep; st <= cycle.lastStep && st < steps.size(); ++st) {
      const StepStatRecord& step = steps[st];
      if (!inSteps(st) || !StepQualifies(step.type, s.m_bRecAllStepKind, s.m_bRecChargeStep,
                                         s.m_bRecDischargeStep))
        continue;
      // endPos is inclusive: a step from 15 to 17 gives three rows.
      for (uint64_t pos = step.startPos; pos <= step.endPos; ++pos) {
        if (Stopped())
          return false;
        // ReadRecordRow has noted the loss in m_gone, so ReportPdf ends the report without a box
        // for this section.
        if (!ReadRecordRow(pos, texts))
          return false;
        // Numbers are shown from 1, and the step's counts through the whole test, not within its
        // cycle: c = 1 and st = 3 show as "2" and "4".
        std::vector<std::wstring> row = {std::to_wstring(c + 1), std::to_wstring(st + 1)};
        for (const std::wstring& t : Chosen(texts, s.m_vRecordCols))
          row.push_back(t);
        table.Row(row);
        m_Progress.Step();
      }
    }
  }
  table.End();
  return !Stopped();
}

// Draws each chosen group's name with its square picture below, as wide as the page between equal
// margins. Without a group it returns false, which ReportPdf shows as a failed section.
bool CReportCustom::ExportPdfCurves()
{
  std::vector<CurveGroup> groups;
  tarvox_ConvertToCurveGroups(m_pSetting->m_strGroupsName, groups);
  if (groups.empty())
    return false;
  const float side = m_pdf.m_fPageWidth - 2 * CPdfPage::kBodyX;
  const int pictureLines = static_cast<int>(side) / kPictureLineHeight;
  // The heading goes with the first picture and its title: never alone at the foot of a page.
  if (m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + 1 + pictureLines + 1))
    m_pdf.m_nPdfLine = 0;
  float y = m_pdf.SectionTop();
  m_pdf.SetFontSize(kSectionSize);
  m_pdf.CentredText(y, PdfPick(m_nLanguage, L"视图", L"Curve"));
  m_Progress.m_nTotal += static_cast<int>(groups.size());
  const TitleSource titles{m_nLanguage, m_pDataAccess->Table()};
  // Lines used below y; 1 because the heading has the first.
  int q = 1;
  bool missing = false;  // a group's picture could not be drawn
  for (const CurveGroup& group : groups) {
    if (Stopped())
      return false;
    ChartPicture picture;
    // Without a picture source the names are still drawn and the section ends as failed.
    const bool drawn = m_pPictures != nullptr &&
                       m_pPictures->DrawGroup(group, kCurvePictureSide, kCurvePictureSide,
                                              m_bStop, picture);
    // A name and its picture move to the next page together. For the first group this is the same
    // sum as in the check before the heading (pictureLines + 2), so the heading is not parted from
    // it.
    if (m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + pictureLines + q + 1)) {
      q = 0;
      y = m_pdf.PageTop();
    }
    m_pdf.SetFontSize(kPictureTitleSize);
    m_pdf.CentredText(y - kLine * static_cast<float>(q), curvegroups::DisplayText(group, titles));
    ++q;
    // The picture hangs below its name: its top is at line q, and subtracting the side gives the
    // bottom edge.
    if (!drawn ||
        !m_pdf.DrawPngImage(picture.png, CPdfPage::kBodyX, y - kLine * static_cast<float>(q) - side,
                            side, side))
      missing = true;
    // The space is used up even when the picture is missing, so the later groups keep their
    // places.
    q += pictureLines;
    m_Progress.Step();
  }
  m_pdf.m_nPdfLine += q;
  // One missing picture fails the section, though the groups after it were still drawn.
  return !Stopped() && !missing;
}

}  // namespace reports
