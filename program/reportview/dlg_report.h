// CDlgReport: the export dialog of a test (the grid's command 45035). The user picks one of five
// report kinds and one of three formats; the dialog checks the folder and file name
// (reports::CheckExportTarget), makes the kind's writer (MakeReportWriter), takes the writer's
// snapshot of the test on the window thread and runs the writer's DoReport on a thread of its
// own, the report export thread, while the progress bar moves. CDlgReportTips is the size warning
// that comes first for large files.
//
// The export thread touches no widget: the writer's progress, questions and error boxes reach the
// dialog as messages through a WindowRef (progress posted; a question posted while the thread
// waits for its answer), and the thread posts its end. The window thread then shows "导出完毕" /
// "导出失败", deletes the writer, restores the controls and joins the thread. The writers use no
// clipboard, so the dialog shows no clipboard warning. Exit during an export asks, then sets the
// writer's atomic stop flag; the writer ends at its next check.
//
// Ownership: the context's objects (data access, grid, curve pane, channel information,
// profile, parameters) are the caller's and outlive the dialog, or the caller calls
// OnTestClosing before the test's objects go. The dialog owns its custom panel, the current task
// (with its writer, until the export ends) and the thread. The dialog refuses to close while an
// export runs. Stopping without asking (the destructor, OnTestClosing) sets the writer's stop
// flag, answers No to a question the thread waits on and to any later one, then joins the
// thread, so the window thread never waits on a thread that waits on it.
// Window thread only, except ReportExportThreadProc.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/reports/export_rules.h"
#include "program/reports/report_base.h"
#include "program/reports/report_setting.h"
#include "program/reportview/report_writers.h"

class CDataChlInfo;
class CGridDataAccess;
class CKetrinParameter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
namespace NS_ZEQ {
class CXmlProfile;
}

namespace reportview {

class CDlgReportCustom;

// Messages of the dialog: the main window's data filter (posted by the size warning's "过滤数据")
// and the dialog's own.
inline constexpr unsigned WM_RUN_DATA_FILTER = 10116;
inline constexpr unsigned kMsgCloseRequest = 2662;   // closes the dialog as by Cancel
inline constexpr unsigned kMsgExportEnded = 0x0A70;  // posted by the thread: wParam the result
inline constexpr unsigned kMsgExportProgress = 0x0A71;  // posted: position, range
inline constexpr unsigned kMsgExportPrompt = 0x0A72;    // sent: lParam an ExportPromptRequest*

// What the dialog works on; every pointer is the caller's and outlives the dialog.
struct ReportDialogContext {
  CGridDataAccess* access = nullptr;          // the grid's; null: nothing can be exported
  void* gridView = nullptr;                   // the visual report's grid view
  void* curvePane = nullptr;                  // the test's curve pane, handed to the writers
  const CDataChlInfo* channelInfo = nullptr;  // the default file name; null: none
  NS_ZEQ::CXmlProfile* profile = nullptr;     // "ExportKind", "ExportFmt", the custom settings
  CKetrinParameter* param = nullptr;          // the export folder
  std::wstring homeFolder;                    // where the default folder lies (empty: home)
  std::function<uint64_t()> dataLength;       // the test-data file's data length
  std::function<void()> runDataFilter;        // posts the main window's data filter (10116)
  ReportWriterServices writerServices;        // curve pictures, the grid's snapshot
  // The grid's states of a layer's columns (1 shown), one per column of the layer's list, from
  // which the custom report takes its columns; empty: every column counts as shown.
  std::function<std::vector<uint8_t>(int layer)> shownColumns;
  int language = 0;                           // 0 Chinese, 1 English
};

// The record the dialog hands to the export thread: a snapshot taken on the window thread.
// Owned by the dialog; replaced at each export. The writer is deleted by the window thread once
// the thread has ended.
struct ReportExportTask {
  CGridDataAccess* pDataAccess = nullptr;
  void* pGridView = nullptr;   // the visual report's grid view; null otherwise
  void* pGraphView = nullptr;  // the curve pane
  // The writer's curve pictures (may be null); declared before the writer, which points to it.
  std::unique_ptr<reports::IChartPictureSource> pPictures;
  std::unique_ptr<reports::CReportBase> pReport;
  reports::CReportSetting customSetting;  // the custom report's settings at the export's start
  platform::WindowRef pOwner;             // the dialog
  int32_t nKind = 0;
};

// The folder under which the default export folder lies: the given one, or the user's home.
std::wstring ExportHomeFolder(const std::wstring& given);

// The export thread's procedure: the writer's DoReport, then the result posted to the owner as
// kMsgExportEnded. Returns 0.
int ReportExportThreadProc(ReportExportTask* task);

// A question or an error box of a writer, asked on the window thread.
struct ExportPromptRequest {
  std::wstring text;
  std::wstring caption;
  bool question = false;
  bool answer = false;
};

// The size warning. m_nResult: 0 cancel, 1 go on with the export, 2 filter the data first.
class CDlgReportTips : public platform::Dialog {
public:
  static constexpr unsigned kIdContinue = 1640;
  static constexpr unsigned kIdFilter = 3;

  explicit CDlgReportTips(int language, QWidget* parent = nullptr);

  void OnContinueExport();
  void OnFilterData();
  QPushButton* Button(unsigned id) const;

  int m_nResult = 0;

protected:
  void OnInitDialog() override;
  bool OnCommand(unsigned id) override;

private:
  int m_language;
  QLabel* m_text = nullptr;
  QPushButton* m_continue = nullptr;
  QPushButton* m_filter = nullptr;
  QPushButton* m_cancel = nullptr;
};

class CDlgReport : public platform::Dialog {
public:
  // Control ids of the template.
  enum Control : unsigned {
    kIdVisual = 1184,
    kIdLayered = 1186,
    kIdFormation = 1188,
    kIdGeneral = 1190,
    kIdCustom = 1056,
    kIdFolder = 861,
    kIdBrowse = 1128,
    kIdName = 859,
    kIdOpenLocation = 1638,
    kIdText = 1197,
    kIdExcel = 1199,
    kIdPdf = 1201,
    kIdDetail = 1755,
    kIdExit = 2,
  };

  explicit CDlgReport(ReportDialogContext context, QWidget* parent = nullptr);
  ~CDlgReport() override;

  void OnCustomReport();
  void OnVisualOrGeneralReport();
  void OnLayerOrFormationReport();
  void UpdateDetailCheck();
  void OnFormatExcel();
  void OnFormatPdf();
  void OnBrowsePath();
  void OnOpenFileLocation();
  void OnExport();
  void OnExit();
  // The test under the dialog is closing while the dialog shows (its window closed through a
  // hand-over): a running export stops without asking and its thread ends before this returns;
  // the dialog forgets the test's objects, starts no export any more and ends as by Cancel.
  void OnTestClosing();

  // Shows a file (selected) or a folder in the desktop's file manager; false when no file manager
  // or opener of the desktop took it (the dialog then says so). Tests replace it.
  std::function<bool(const std::wstring& path, bool select)> m_showInFileManager;

  // For tests.
  QRadioButton* Radio(unsigned id) const;
  QCheckBox* Detail() const { return m_detail; }
  QLineEdit* FolderEdit() const { return m_folder; }
  QLineEdit* NameEdit() const { return m_name; }
  QPushButton* ExportButton() const { return m_export; }
  QPushButton* ExitButton() const { return m_exit; }
  QProgressBar* Progress() const { return m_progress; }
  CDlgReportCustom* CustomPanel() const { return m_dlgCustom.get(); }
  bool Exporting() const { return m_pThread != nullptr; }

protected:
  void OnInitDialog() override;
  bool OnCommand(unsigned id) override;
  void OnOK() override { OnExport(); }
  void OnCancel() override { OnExit(); }
  void moveEvent(QMoveEvent* e) override;

private:
  class QueuedSink;
  class QueuedPrompt;
  // What the controls say about an export.
  struct ExportTarget {
    int kind = 0;
    bool detail = false;
    std::wstring folder;
    std::wstring name;  // without extension
    std::wstring title;
    int format = 0;
  };

  void BuildControls();
  void BuildFileBox();
  void BuildProgressAndButtons();
  void HandleMessages();
  void CreateCustomPanel();
  void ApplyStoredKindAndFormat();
  void SetFormatRadios(const reports::ExportKindState& state);
  void PlaceCustomPanel();
  void HideCustomPanel();
  int CheckedKind() const;
  int CheckedFormat() const;
  ExportTarget ReadTarget() const;
  // The target checks with their messages; stores the folder, then the format and the kind.
  bool AcceptTarget(const ExportTarget& target);
  // The task of an export: the writer given its owner, paths, format and progress.
  std::unique_ptr<ReportExportTask> MakeTask(std::unique_ptr<reports::CReportBase> writer,
                                             const ExportTarget& target);
  void Message(const std::wstring& text, const std::wstring& caption);
  // Runs the size warning when the kind calls for it; false when the export must not start.
  bool PassSizeWarning(int kind);
  void StartThread();
  // Stops a running export without asking and joins its thread; the writer is deleted.
  void StopExportAndWait();
  void OnExportEnded(bool ok);
  // Runs a box (or a dialog) of the dialog's own. A question of the export thread and the end of
  // the export that come while it shows are taken up once it has closed, never over it: no box
  // stands beside the stop question.
  void RunOwnBox(const std::function<void()>& show);
  // The thread's waiting question, asked; answered No without asking once a stop was asked for.
  void AnswerPrompt();
  void OnPrompt(ExportPromptRequest& request);

  ReportDialogContext m_ctx;
  std::unique_ptr<CDlgReportCustom> m_dlgCustom;
  std::unique_ptr<ReportExportTask> m_pTask;
  std::unique_ptr<std::thread> m_pThread;
  std::unique_ptr<QueuedSink> m_sink;
  std::unique_ptr<QueuedPrompt> m_prompt;
  int m_width = 0;                    // the dialog's width, as its texts need
  int m_ownBoxes = 0;                 // the dialog's own boxes now showing, nested
  std::optional<bool> m_endedUnseen;  // the end of the export, held while a box shows
  bool m_promptUnseen = false;        // a question of the thread, held while a box shows

  QRadioButton* m_kinds[5] = {};  // by kind number
  QRadioButton* m_text = nullptr;
  QRadioButton* m_excel = nullptr;
  QRadioButton* m_pdf = nullptr;
  QCheckBox* m_detail = nullptr;
  QLineEdit* m_folder = nullptr;
  QLineEdit* m_name = nullptr;
  QLineEdit* m_title = nullptr;
  QProgressBar* m_progress = nullptr;
  QPushButton* m_export = nullptr;
  QPushButton* m_exit = nullptr;
};

}  // namespace reportview
