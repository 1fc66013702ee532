#include "program/reports/workbook_continuation.h"

#include <cstdio>
#include <cwctype>

#include "platform/base/codepage.h"
#include "program/reports/report_output.h"

namespace reports {
namespace {

constexpr wchar_t kQuestionZh[] =
    L"可用资源不足，是否自动生成副本xlsx文件来保存没有导出的数据?\r\n 本消息不再提示！";
constexpr wchar_t kCaptionZh[] = L"提示";
constexpr wchar_t kQuestionEn[] =
    L"Lack of Resource! If Generate Another .xlsx File for Continuing Export?\r\n This Massage "
    L"Will not Tip Again！";
constexpr wchar_t kCaptionEn[] = L"Tip";
constexpr wchar_t kNoteZh[] = L"可用资源不足, 数据不能完全显示，请查看文件";
constexpr wchar_t kNoteEn[] = L"Lack of Resource! Cannot Show the Whole Data,Please Check the File ";
constexpr uint32_t kContinuedHeightRow = 4;
constexpr char kSaveOperation[] = "CContinuedExcel::SaveReport";

std::string FileSystemPath(const std::wstring& path)
{
  std::wstring p = path;
  for (wchar_t& c : p) {
    if (c == L'\\')
      c = L'/';
  }
  return platform::WideToUtf8(p);
}

// Start of the file name: after the last separator.
size_t FileNameStart(const std::wstring& path)
{
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? 0 : sep + 1;
}

}  // namespace

std::wstring ContinuationPath(const std::wstring& path)
{
  std::wstring stem = path;
  const size_t nameStart = FileNameStart(stem);
  const size_t dot = stem.rfind(L'.');
  if (dot != std::wstring::npos && dot >= nameStart)
    stem.resize(dot);
  unsigned long number = 0;
  const size_t us = stem.rfind(L'_');
  if (us != std::wstring::npos && us >= nameStart) {
    for (size_t i = us + 1; i < stem.size() && std::iswdigit(stem[i]); ++i)
      number = number * 10 + static_cast<unsigned long>(stem[i] - L'0');
    stem.resize(us);
  }
  return stem + L"_" + std::to_wstring(number + 1) + L".xlsx";
}

void CContinuedExcel::MakeRoomForRows(uint32_t rows)
{
  if (uint64_t{GetRowsWritten()} + GetRowsInBlock() + rows <= m_nSheetRows)
    return;
  FlushBlock();
  SetRowHeight(GetActiveSheet(), kContinuedHeightRow, kContinuedHeightRow, kNewSheetRow4Height);
  AddNewSheet(nullptr);
}

CContinuedExcel::CContinuedExcel()
{
  // A report workbook is saved once and closed: its spool gives its room back as it is saved.
  m_saveOptions.releaseSpool = true;
  // A file a workbook replaces stays aside until the export stands (DiscardExport puts it back).
  m_saveOptions.keepReplaced = true;
}

CContinuedExcel::~CContinuedExcel()
{
  DiscardExport();
}

bool CContinuedExcel::CheckFolder(const char* operation, uint64_t cells)
{
  m_bExportSaved = false;  // a new export begins
  return CheckOutputFolder(m_strPath, m_pPrompt, m_nLanguage, operation) &&
         CheckTempFolderRoom(cells, m_strPath, m_pPrompt, m_nLanguage, operation);
}

bool CContinuedExcel::SaveReport()
{
  FlushBlock();
  BeforeSave(false);
  if (SaveReportWorkbook(*this, m_strPath, kSaveOperation))
    NoteSaved();  // the last one stands, but the export is whole only without an earlier failure
  else
    m_bSaveFailed = true;
  if (m_bSaveFailed) {
    DiscardExport();
    return false;
  }
  m_bExportSaved = true;
  for (const SavedWorkbook& saved : m_saved) {
    if (!saved.kept.empty())
      std::remove(saved.kept.c_str());
  }
  m_saved.clear();
  return true;
}

void CContinuedExcel::NoteSaved()
{
  m_saved.push_back({SavedPath(), LastSaveInfo().kept});
}

void CContinuedExcel::DiscardExport()
{
  if (m_bExportSaved)
    return;
  for (const SavedWorkbook& saved : m_saved) {
    const std::string path = FileSystemPath(saved.path);
    // The file the workbook replaced takes its name back; where it cannot, it stays where it
    // was kept rather than being lost.
    if (saved.kept.empty() || std::rename(saved.kept.c_str(), path.c_str()) != 0)
      std::remove(path.c_str());
  }
  m_saved.clear();
  m_bSaveFailed = false;
}

bool CContinuedExcel::Answer()
{
  ContinuationAnswer& answer = m_pAnswer ? *m_pAnswer : m_ownAnswer;
  if (!answer.asked) {
    const bool english = m_nLanguage == kLanguageEnglish;
    NS_ZEQ::IExcelPrompt* prompt = m_pPrompt;
    answer.yes = prompt && prompt->AskYesNo(english ? kQuestionEn : kQuestionZh,
                                            english ? kCaptionEn : kCaptionZh);
    answer.asked = true;
  }
  return answer.yes;
}

void CContinuedExcel::AddNewSheet(const wchar_t* name)
{
  CExcelExport::AddNewSheet(name);
  AppendSheetHead();
  const bool asks = GetSheetCount() % kSheetsPerWorkbook == 0;
  // A sheet that stays in this workbook gets its head's formats now; at a multiple of 11 only
  // once the answer is known (Yes: the head goes to the new workbook instead).
  if (!asks)
    FormatSheetHead();
  FlushBlock();
  if (!asks)
    return;
  if (!Answer()) {
    FormatSheetHead();
    FlushBlock();
    return;
  }
  NS_ZEQ::CWorksheet* sheet = GetActiveSheet();
  ContinueInNewWorkbook(sheet ? sheet->Name() : std::wstring());
}

void CContinuedExcel::ContinueInNewWorkbook(const std::wstring& sheetName)
{
  const std::wstring next = ContinuationPath(m_strPath);
  const std::wstring note =
      (m_nLanguage == kLanguageEnglish ? kNoteEn : kNoteZh) + next + L"\t\n";
  AddRow(platform::WideToGbk(note).c_str());
  FlushBlock();
  BeforeSave(true);
  // The workbook stands where the save put it: under another name where the user kept the file
  // the name held.
  if (SaveReportWorkbook(*this, m_strPath, kSaveOperation))
    NoteSaved();
  else
    m_bSaveFailed = true;
  CloseBook();
  m_strPath = next;
  CreateOneBlankBook(sheetName.c_str());
  SyncRowCount();
  AppendSheetHead();
  FormatSheetHead();
  m_bContinued = true;
}

}  // namespace reports
