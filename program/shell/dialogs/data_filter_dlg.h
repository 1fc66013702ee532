// The data filter's windows: CDataFilterDlg (source, save folder, file name, method, progress,
// start and stop), its two pages CDataFilterLDPage (the three-stage method's five values and the
// presets C1 and C2) and CDataFilterMCPage (three condition rows and their joins), and the
// same-file prompt CDlgExistSameFileTip.
//
// The filtering itself is CDataFilter's (program/data/data_filter.h) and the checks are its plain
// functions; the windows collect values, show messages and progress, and start and stop the run.
//
// A run: OK checks the request, asks before an existing target is replaced, prepares the filter and
// starts its worker with a snapshot of the page values; the pages, the method radios and OK are
// disabled while it runs. The worker's progress and its end are posted to the dialog (queued to the
// user-interface thread; the worker never waits for the window). Cancel asks the worker to stop,
// waits for it (bounded, logged) and closes; a stopped run leaves no output. A run that keeps no
// record writes no file either and leaves a file already at the target as it was; the dialog says
// so. A failed run
// says "数据筛选失败" with the reason and returns to editing.
//
// User-interface thread only; the dialog owns its filter, which it stops before it goes.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/dialog.h"
#include "program/data/data_filter.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class CDataStatistics;
class CKetrinParameter;
namespace NS_ZEQ {
class CXmlProfile;
}

// Posted by the filter's worker to the dialog: wParam an EFilterResult value (0 finished, 1
// nothing matched, 2 stopped, 3 failed), lParam the record bytes kept.
inline constexpr unsigned WM_FILTER_FINISHED = 10114;
// Posted by the filter's worker after each cycle: wParam the position (cycles done), lParam the
// number of cycles.
inline constexpr unsigned WM_FILTER_PROGRESS = 10117;

// The message of a failed preparation.
EFilterMessage PrepareMessageOf(EFilterPrepare result);
// What the dialog says when a run ends: the finish message, or "数据筛选失败" and the reason;
// then the warning of a damaged source.
std::wstring FilterEndText(const FilterOutcome& outcome, int language);
// The profile keys of the filter's settings (section "KetrinParameter\FilterSave").
bool ReadFilterOpenNew(NS_ZEQ::CXmlProfile* profile);
void WriteFilterOpenNew(NS_ZEQ::CXmlProfile* profile, bool open);

// The stage page: the five values of the three-stage method.
class CDataFilterLDPage : public platform::Window {
public:
  CDataFilterLDPage(int language, QWidget* parent);

  void OnPresetC1() { SetTexts(CDataFilterLD::PresetC1()); }
  void OnPresetC2() { SetTexts(CDataFilterLD::PresetC2()); }
  void SetTexts(const CDataFilterLD::Texts& texts);
  CDataFilterLD::Texts GetTexts() const;
  // The values of the edits now (an unreadable number keeps the value read before, 0 at first).
  const CDataFilterLD& ReadValues();
  // The start labels of stages 2 and 3 (copies of the end edits of stages 1 and 2).
  QString StartLabel(int stage) const;

private:
  QLineEdit* m_stage1End = nullptr;
  QLineEdit* m_stage2End = nullptr;
  QLineEdit* m_dV1 = nullptr;
  QLineEdit* m_dT = nullptr;
  QLineEdit* m_dV3 = nullptr;
  QLabel* m_stage2Start = nullptr;
  QLabel* m_stage3Start = nullptr;
  CDataFilterLD m_values;
};

// The condition page: three rows (field, operator, value) and two joins.
class CDataFilterMCPage : public platform::Window {
public:
  CDataFilterMCPage(int language, QWidget* parent);

  // A row's field was chosen: its unit label and operator list follow the field.
  void OnFieldChanged(int row);
  // A row's Clear button: no field, no operator, no value; unit label and operators stay.
  void OnClearRow(int row);
  // The conditions now: the selections, the values (an unreadable number keeps the value read
  // before) and the joins.
  const CDataFilterMC& ReadConditions();

  // The controls, for the dialog and for tests.
  QComboBox* FieldCombo(int row) const { return m_rows[Row(row)].field; }
  QComboBox* OperatorCombo(int row) const { return m_rows[Row(row)].op; }
  QLineEdit* ValueEdit(int row) const { return m_rows[Row(row)].value; }
  QLabel* UnitLabel(int row) const { return m_rows[Row(row)].unit; }
  // join 1 or 2: its OR radio.
  QRadioButton* OrRadio(int join) const { return join == 1 ? m_or1 : m_or2; }

private:
  struct RowControls {
    QComboBox* field = nullptr;
    QComboBox* op = nullptr;
    QLineEdit* value = nullptr;
    QLabel* unit = nullptr;
  };
  static int Row(int row) { return row < 0 ? 0 : (row > 2 ? 2 : row); }
  void FillOperators(int row, const std::vector<int>& ops, int selected);

  std::array<RowControls, CDataFilterMC::kRows> m_rows;
  QRadioButton* m_or1 = nullptr;
  QRadioButton* m_or2 = nullptr;
  CDataFilterMC m_model;
};

// "文件已经存在，要替换吗？": OK replaces, Cancel keeps the file.
class CDlgExistSameFileTip : public platform::Dialog {
public:
  CDlgExistSameFileTip(int language, QWidget* parent);
};

class CDataFilterDlg : public platform::Dialog {
public:
  // What the dialog takes from its opener.
  struct Context {
    int language = 0;                                // 0 Chinese, 1 English
    CKetrinParameter* param = nullptr;               // FilterSavePath; may be null
    NS_ZEQ::CXmlProfile* profile = nullptr;          // FilterOpenNew; may be null
    std::wstring documentPath;                       // the active document's file
    const CDataStatistics* documentIndex = nullptr;  // its index, taken when it is the source
    std::function<void(const std::wstring&)> openDocument;  // opens the output when asked
  };

  explicit CDataFilterDlg(Context context, QWidget* parent = nullptr);
  ~CDataFilterDlg() override;

  // The source shown when the dialog opens.
  void SetSourceFile(const std::wstring& path) { m_presetSource = path; }

  enum class State { kEditing, kRunning, kEnded };
  State GetState() const { return m_state; }
  const FilterOutcome& LastOutcome() const { return m_outcome; }

  // Controls, for tests.
  QLineEdit* SourceEdit() const { return m_source; }
  QLineEdit* FolderEdit() const { return m_folder; }
  QLineEdit* NameEdit() const { return m_name; }
  QCheckBox* OpenNewBox() const { return m_openNew; }
  QProgressBar* Progress() const { return m_progress; }
  QPushButton* OkButton() const { return m_ok; }
  CDataFilterLDPage* StagePage() const { return m_stagePage; }
  CDataFilterMCPage* ConditionPage() const { return m_conditionPage; }
  void SelectMethod(int method);
  int GetMethod() const { return m_method; }

protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(unsigned id) override;

private:
  void Refuse(EFilterMessage message, bool withCaption);
  bool AskReplace();
  void SetRunning(bool running);
  void OnBrowseSource();
  void OnBrowseFolder();
  platform::LResult OnFilterFinished(platform::WParam wParam, platform::LParam lParam);

  Context m_ctx;
  std::wstring m_presetSource;
  int m_method = FilterSettings::kMethodConditions;
  State m_state = State::kEditing;
  FilterOutcome m_outcome;
  std::wstring m_runFolder;
  std::wstring m_runName;
  std::unique_ptr<CDataFilter> m_filter;
  // The worker's result as soon as it is known (-1 while it runs), also before its message came.
  std::shared_ptr<std::atomic<int>> m_workerResult;

  QLineEdit* m_source = nullptr;
  QLineEdit* m_folder = nullptr;
  QLineEdit* m_name = nullptr;
  QRadioButton* m_method1 = nullptr;
  QRadioButton* m_method2 = nullptr;
  QFrame* m_pageFrame = nullptr;
  CDataFilterLDPage* m_stagePage = nullptr;
  CDataFilterMCPage* m_conditionPage = nullptr;
  QCheckBox* m_openNew = nullptr;
  QProgressBar* m_progress = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};
