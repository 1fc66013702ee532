#include "program/reports/report_visual.h"

#include <algorithm>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/report_texts.h"
#include "toolkit/file_rw.h"

namespace reports {
namespace {

constexpr const char* kClassName = "CReportVisual";
// Before the cells of a text-file row, by layer, and after each cell.
constexpr const char* kTextRowPrefix[3] = {"", " \t", "\t\t"};
constexpr const char* kTextHeadPrefix[3] = {"", "\t", "\t\t"};
constexpr char kTextCellEnd[] = "\t\t";
constexpr char kTextTitleEnd[] = " \t";
constexpr char kLineEnd[] = "\r\n";

// Appends wide text as code page 936 bytes (ASCII as it is).
void AppendGbk(std::string& out, const std::wstring& text)
{
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0 || text[i] >= 0x80) {
      out += platform::WideToGbk(std::wstring_view(text).substr(i));
      return;
    }
    out += static_cast<char>(text[i]);
  }
}

void LogError(const char* operation, const char* what)
{
  CLogFile::GetInstance().WriteLog(logging::kError, kLogLineCode, "%s::%s: %s", kClassName,
                                   operation, what);
}

}  // namespace

ColumnPositions DisplayPositions(const VisualLayerColumns& columns, int layer)
{
  ColumnPositions positions;
  positions.reserve(columns.visible.size());
  for (uint32_t id : columns.visible) {
    const auto found = std::find(columns.list.begin(), columns.list.end(), id);
    if (found == columns.list.end()) {
      CLogFile::GetInstance().WriteLog(logging::kError, kLogLineCode,
                                       "%s: column %08X is not in the list of layer %d",
                                       kClassName, id, layer);
      continue;
    }
    positions.push_back(static_cast<size_t>(found - columns.list.begin()));
  }
  return positions;
}

ColumnPositions StatePositions(const VisualLayerColumns& columns)
{
  ColumnPositions positions;
  for (size_t k = 0; k < columns.states.size() && k < columns.list.size(); ++k)
    if (columns.states[k])
      positions.push_back(k);
  return positions;
}

CReportVisual::CReportVisual()
{
  CLogFile& log = CLogFile::GetInstance();
  if (log.CheckLevel(logging::kTrace))
    log.WriteLog(logging::kTrace, kLogLineCode, "%s", "CReportVisual::CReportVisual");
}

CReportVisual::~CReportVisual() = default;

void CReportVisual::Prepare(std::unique_ptr<VisualSnapshot> snapshot)
{
  m_snapshot = std::move(snapshot);
}

std::wstring CReportVisual::OutputPath() const
{
  std::wstring folder = m_strFolder;
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
    folder += L'/';
  return folder + m_strFileName;
}

void CReportVisual::AddProgressItems()
{
  const uint64_t total =
      uint64_t(std::max(m_Progress.m_nTotal, 0)) + m_snapshot->walk.RowCount();
  m_Progress.m_nTotal = static_cast<int>(std::min<uint64_t>(total, INT32_MAX));
}

const std::wstring& CReportVisual::Cell(const std::vector<std::wstring>& cells, size_t position,
                                        size_t underscore, std::wstring& scratch)
{
  static const std::wstring kNone;
  if (position >= cells.size())
    return kNone;
  if (position != underscore)
    return cells[position];
  scratch = cells[position];
  ReplaceBlanksWithUnderscores(scratch);
  return scratch;
}

void CReportVisual::ReadRow(const VisualRow& row, std::vector<std::wstring>& cells)
{
  VisualSnapshot& s = *m_snapshot;
  cells.assign(RowColumnCount(row.layer, s.source->table), std::wstring());
  switch (row.layer) {
    case kCycleLayer: s.reader->ReadCycleLayerData(row.index, cells, *s.layout, s.options); break;
    case kStepLayer: s.reader->ReadStepLayerData(row.index, cells, *s.layout, s.options); break;
    default: {
      uint32_t readAt = row.index;
      s.reader->ReadRecordLayerData(row.index, 0, cells, *s.layout, s.options, &readAt);
    }
  }
}

// --- Text -------------------------------------------------------------------------------------

bool CReportVisual::ReportText()
{
  platform::FileSystem& files = m_pFiles ? *m_pFiles : platform::PosixFiles();
  std::wstring path = OutputPath();
  TrimTxtExtension(path);
  path += L".txt";
  if (files.IsFile(platform::WideToUtf8(path))) {
    const bool english = m_nLanguage == kLanguageEnglish;
    if (!AskYesNo(m_hOwnerWnd, english ? L"File is exist.Do you cover it?" : L"文件已存在，是否覆盖",
                  english ? L"Tip" : L"提示"))
      return false;
  }
  NS_ZEQ::CFileRW file(files);
  if (!file.Open(path, NS_ZEQ::CFileRW::kCreateAlways, false)) {
    LogError("ReportText", "the file cannot be created");
    return false;
  }
  AddProgressItems();
  std::array<ColumnPositions, 3> shown;
  std::string line;
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer) {
    shown[layer] = StatePositions(m_snapshot->columns[layer]);
    line += kTextHeadPrefix[layer];
    for (size_t p : shown[layer]) {
      if (p < m_snapshot->titles[layer].size())
        AppendGbk(line, m_snapshot->titles[layer][p]);
      line += kTextTitleEnd;
    }
    line += kLineEnd;
  }
  bool written = file.Append(line.data(), line.size());
  std::vector<std::wstring> cells;
  std::wstring scratch;
  const bool walked = m_snapshot->walk.Walk([&](const VisualRow& row) {
    if (!written || Stopped())
      return false;
    ReadRow(row, cells);
    line = kTextRowPrefix[row.layer];
    for (size_t p : shown[row.layer]) {
      AppendGbk(line, Cell(cells, p, SIZE_MAX, scratch));
      line += kTextCellEnd;
    }
    line += kLineEnd;
    written = file.Append(line.data(), line.size());
    m_Progress.Step();
    return written;
  });
  written = file.Close() && written;
  if (!written)
    LogError("ReportText", "the file cannot be written");
  return walked && written && !Stopped();
}

// --- The export -------------------------------------------------------------------------------

bool CReportVisual::DoReport(CGridDataAccess* access, void*, void*)
{
  if (!access)
    return false;
  if (m_nFormat != kFormatWorkbook && m_nFormat != kFormatText && m_nFormat != kFormatPdf)
    return false;
  if (!m_snapshot)
    m_snapshot = TakeVisualSnapshot(*access, AllColumnsOf(*access));
  if (!m_snapshot) {
    LogError("DoReport", "the test has no records or statistics");
    return false;
  }
  m_Progress.m_pCtrl = m_pProgressWnd;
  switch (m_nFormat) {
    case kFormatText: return ReportText();
    default: return false;
  }
}

}  // namespace reports
