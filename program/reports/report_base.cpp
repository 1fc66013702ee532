/*
 * Drives an export's progress bar and holds the small helpers the report writers share: paths,
 * time text and prompt calls that accept a null prompt. A writer resets the stepper, adds its
 * items to m_nTotal and then steps once per item. The first step fixes range and interval from the
 * total, and later steps only count down from them.
 */
#include "program/reports/report_base.h"

#include <cwchar>

namespace reports {

void CReportProgress::Reset()
{
  m_nTotal = 0;
  m_bFirst = true;
  m_nInterval = 1;
  m_nPos = 0;
  if (m_pCtrl)
    m_pCtrl->OnProgress(m_nPos, m_nRange);
}

// The bar's own step: one up, wrapping round past the end of the range.
void CReportProgress::StepIt()
{
  const int next = m_nPos + 1;
  m_nPos = m_nRange > 0 && next > m_nRange ? next % m_nRange : next;
}

int CReportProgress::Step()
{
  if (!m_pCtrl)
    return 0;
  if (m_bFirst) {
    m_nRemaining = m_nTotal;
    if (m_nTotal > kMaxRange) {
      m_nRange = kMaxRange;
      // Rounded up so that the bar cannot fill early: 250 items give 2 + 1 = 3 items per step, the
      // bar stands at 83 after item 249, and item 250 sets it to 100.
      m_nInterval = m_nTotal / kMaxRange + (m_nTotal % kMaxRange != 0 ? 1 : 0);
    } else {
      m_nRange = m_nTotal;
      m_nInterval = 1;
    }
    m_nCountdown = m_nInterval;
    m_nPos = 0;
    m_bFirst = false;
  }
  if (--m_nRemaining == 0) {
    m_nPos = m_nRange;
  } else if (--m_nCountdown == 0) {
    StepIt();
    m_nCountdown = m_nInterval;
  }
  m_pCtrl->OnProgress(m_nPos, m_nRange);
  return m_nPos;
}

void CReportBase::SetPaths(const std::wstring& title, const std::wstring& folder,
                           const std::wstring& fileName)
{
  m_strTitle = title;
  m_strFolder = folder;
  m_strFileName = fileName;
}

std::wstring FormatReportTime(int64_t seconds)
{
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  if (!localtime_r(&t, &local))
    return {};
  wchar_t text[128];
  const size_t n = std::wcsftime(text, 128, L"%Y-%m-%d %H:%M:%S", &local);
  return std::wstring(text, n);
}

bool AskYesNo(NS_ZEQ::IExcelPrompt* prompt, const std::wstring& text, const std::wstring& caption)
{
  return prompt && prompt->AskYesNo(text, caption);
}

void ShowError(NS_ZEQ::IExcelPrompt* prompt, const std::wstring& text,
               const std::wstring& caption)
{
  if (prompt)
    prompt->ShowError(text, caption);
}

}  // namespace reports
