// CReportBase: the base of the report writers, with the progress stepper CReportProgress, the stop
// flag and the reports' time-stamp text.
//
// The export dialog makes one writer per export, hands it its paths, format, progress sink and
// prompt, and runs DoReport on the report export thread. The writer moves the dialog's progress
// through the sink and asks its questions through the prompt; both belong to the caller, who
// serves them on the window thread, and must outlive the export. The window thread stops an
// export by setting m_bStop; the writer reads it between rows and then ends with false.
//
// Threads: a writer and its progress stepper belong to the export thread; only m_bStop is written
// by another thread (an atomic flag, no lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

#include "toolkit/workbook/excel.h"

class CGridDataAccess;

namespace reports {

// Display languages of the report texts.
inline constexpr int kLanguageChinese = 0;
inline constexpr int kLanguageEnglish = 1;

// The head rows of the report workbooks: height (points), font and size; and the log code of
// the writers' failure lines.
inline constexpr float kHeadRowHeight = 20.25f;
inline constexpr float kHeadFontSize = 11;
inline constexpr wchar_t kHeadFont[] = L"宋体";
inline constexpr int kLogLineCode = 656;

// Where the progress of an export goes (the export dialog's progress bar). Called on the export
// thread once for every item done: position and range of the bar after that item. A sink that
// draws should pass on only changes.
class IReportProgressSink {
public:
  virtual ~IReportProgressSink() = default;
  virtual void OnProgress(int position, int range) = 0;
};

// The progress stepper: `m_nTotal` items map onto a bar of at most 100 steps. The range and the
// items per bar step are fixed by the first Step of an export; the last item sets the bar to its
// end; steps after the end wrap the bar round.
class CReportProgress {
public:
  static constexpr int kMaxRange = 100;

  // Total 0, first step pending, interval 1, bar position 0 (told to the sink).
  void Reset();
  // One item done; the bar's position after it (0 without a sink).
  int Step();

  int m_nTotal = 0;                       // the writer adds its items before the first Step
  IReportProgressSink* m_pCtrl = nullptr;  // not owned; null: no progress
  int m_nRange = 0;
  int m_nInterval = 1;
  int m_nCountdown = 0;
  bool m_bFirst = true;
  int m_nRemaining = 0;

private:
  void StepIt();
  int m_nPos = 0;  // the bar's position
};

// Output forms of an export.
enum ReportFormat : int32_t {
  kFormatWorkbook = 0,
  kFormatPdf = 1,
  kFormatText = 2,
};

class CReportBase {
public:
  CReportBase() = default;
  virtual ~CReportBase() = default;
  CReportBase(const CReportBase&) = delete;
  CReportBase& operator=(const CReportBase&) = delete;

  // The comparison report over a comparison's settings; false for a writer that writes none
  // (only the layered writer writes one, contrast_report.h).
  virtual bool DoContrastReport(void* /*first*/, void* /*second*/, void* /*third*/) { return false; }
  // The export of the writer over a test's grid data access; `second` is the writer's own
  // argument (null for most writers) and `pane` the test's curve pane (may be null).
  virtual bool DoReport(CGridDataAccess* access, void* second, void* pane) = 0;
  // The prompt of the writer's questions and message boxes (in place of the owner window).
  virtual void SetOwnerWnd(NS_ZEQ::IExcelPrompt* prompt) { m_hOwnerWnd = prompt; }

  void SetPaths(const std::wstring& title, const std::wstring& folder,
                const std::wstring& fileName);
  bool Stopped() const { return m_bStop.load(std::memory_order_relaxed); }
  // A part of the report that could not be drawn (a curve picture, a section): shown on the
  // prompt by the writer; the report is written without it and says so here.
  void NotePartMissing() { m_bPartMissing = true; }
  bool PartMissing() const { return m_bPartMissing; }

  CReportProgress m_Progress;
  IReportProgressSink* m_pProgressWnd = nullptr;  // the same sink as m_Progress.m_pCtrl
  NS_ZEQ::IExcelPrompt* m_hOwnerWnd = nullptr;    // not owned; null: nobody to ask
  std::wstring m_strFolder;
  std::wstring m_strFileName;  // with its extension
  std::wstring m_strTitle;
  int32_t m_nFormat = kFormatWorkbook;
  int m_nLanguage = kLanguageChinese;
  std::atomic<bool> m_bStop{false};

private:
  bool m_bPartMissing = false;
};

// The local time of a time value (seconds since 1970) as "%Y-%m-%d %H:%M:%S"; empty when the
// value has no local time.
std::wstring FormatReportTime(int64_t seconds);

// Asks the prompt a Yes/No question; false without a prompt.
bool AskYesNo(NS_ZEQ::IExcelPrompt* prompt, const std::wstring& text, const std::wstring& caption);
// Shows an error box on the prompt; nothing without one.
void ShowError(NS_ZEQ::IExcelPrompt* prompt, const std::wstring& text,
               const std::wstring& caption);

}  // namespace reports
