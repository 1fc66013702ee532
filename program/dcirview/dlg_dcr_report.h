// The report settings of the DCIR windows, and what the windows' report commands share.
//   - CDlgDcrReport ("DCIR Report"): the template workbook, the report folder and, per item of
//     the DCIR report, its sheet, row and column. Save checks the two paths and every row and
//     column (a refused one keeps the dialog open with the offending control focused), stores
//     them ("KetrinParameter\DCR\Report": Template, ReportDir, Param) and then writes a report of
//     the DCIR window's rows into the report folder (the data file's name with ".xlsx").
//   - CDlgDcrPReport: the same for the DCIR-P report's ten items (stored in Param10); its Save
//     writes no report.
//   - CReportPrompt: the writer's overwrite question as a message box.
//   - ReportPicturePng: the report's curve picture as PNG bytes.
//
// The dialogs are the DCIR window's (owner), run modally by it; the document's objects outlive
// them. User-interface thread only.
#pragma once

#include <QComboBox>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/dcir/dcir_log.h"
#include "program/dcir/dcir_report.h"
#include "program/dcirview/dlg_dcr_pulse.h"
#include "toolkit/workbook/excel.h"

class QLabel;
class QLineEdit;

namespace dcirview {

class CDcrPlotArea;

class CReportPrompt : public NS_ZEQ::IExcelPrompt {
public:
  explicit CReportPrompt(QWidget* parent) : m_parent(parent) {}
  bool AskYesNo(const std::wstring& text, const std::wstring& caption) override;
  void ShowError(const std::wstring& text, const std::wstring& caption) override;

private:
  QWidget* m_parent;
};

// The resistance ruler, the panel, the X ruler under the panel and, when there is one, the power
// ruler right of it, as they are on screen, on white; PNG bytes (empty when it cannot be made).
std::vector<uint8_t> ReportPicturePng(CDcrPlotArea& plot);

// The end of an export: "导出成功!" (after the note of cut rows), or the failure's message with its
// log line under the operation's name (a failed save names the system's reason, and says what the
// report path must be when the output's folder is no folder); nothing when the user kept an
// existing file. `logCode`: the window's code of the log line.
void ShowReportResult(QWidget* parent, const dcir::ReportResult& result, int language,
                      const char* operation, const std::wstring& outputPath,
                      int logCode = dcir::kDcirLogCode);

class CDlgDcrReport : public platform::Dialog {
public:
  static constexpr unsigned kIdBrowseTemplate = 1392;
  static constexpr unsigned kIdTemplate = 1395;
  static constexpr unsigned kIdReportPath = 1397;
  static constexpr unsigned kIdBrowseReportDir = 1399;
  enum ComboPart { kSheet, kRow, kColumn };

  // rows: the DCIR window's rows for the report after Save; null for none.
  CDlgDcrReport(QWidget* owner, const DcirDocument& doc, const std::vector<dcir::DcirRow>* rows,
                const dcir::DcirUnits& units);

  void OnInitDialog() override;
  void OnOK() override;
  void OnBrowseTemplate();
  void OnBrowseReportDir();

  QLineEdit* TemplateEdit() const { return m_template; }
  QLineEdit* ReportEdit() const { return m_report; }
  QComboBox* Combo(size_t item, ComboPart part) const { return m_combos[item][part]; }
  size_t ItemCount() const { return m_items; }

protected:
  CDlgDcrReport(QWidget* owner, const DcirDocument& doc, size_t items);
  bool OnCommand(unsigned id) override;
  virtual std::wstring StoredPlaces() const;
  virtual bool StorePlaces(const std::wstring& text);
  // After the settings were stored and the dialog closed.
  virtual void AfterSave();

  DcirDocument m_doc;

private:
  void Build();
  void SetTexts();
  // The positions as typed; false (after the message, with the offending combo focused) when a
  // row or column is refused.
  bool ReadPlaces(std::vector<dcir::ReportPlace>& places);
  void Refuse(QComboBox* combo, const wchar_t* text);
  void ShowError(const std::wstring& text);

  const size_t m_items;
  const std::vector<dcir::DcirRow>* m_rows = nullptr;
  dcir::DcirUnits m_units;
  QLineEdit* m_template = nullptr;
  QLineEdit* m_report = nullptr;
  std::vector<std::array<QComboBox*, 3>> m_combos;
  std::vector<std::pair<unsigned, QLabel*>> m_labels;  // the static texts by control id
  std::vector<QLabel*> m_itemLabels;
};

class CDlgDcrPReport : public CDlgDcrReport {
public:
  CDlgDcrPReport(QWidget* owner, const DcirDocument& doc);

protected:
  std::wstring StoredPlaces() const override;
  bool StorePlaces(const std::wstring& text) override;
  void AfterSave() override {}
};

}  // namespace dcirview
