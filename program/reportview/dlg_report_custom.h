// CDlgReportCustom: the custom report's settings, shown beside the report dialog when the custom
// report is chosen: which sheets to write and their names (left), and seven pages behind a tab
// strip (unit scheme, test items, cycle, step and record layers, curve groups, auxiliary
// tables).
//
// The dialog owns the settings record (CReportSetting) and its seven pages; every page holds a
// pointer to the record. On open the record takes its defaults from the grid and then the
// profile; the pages show it. The pages only push their controls into the record, and only when
// SaveSettings runs (the report dialog calls it before a custom export), which then writes the
// record into the profile and saves the profile's file at once.
//
// The curve page's add command asks the owner's `m_editGroups` (the curve-group settings dialog
// of the curve view) for a new curve-group string.
//
// User-interface thread only. The profile is the caller's and must outlive the dialog.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/reports/report_setting.h"

class CGridDataAccess;
class QCheckBox;
class QLineEdit;
namespace NS_ZEQ {
class CXmlProfile;
}
namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB {
class CTabCtrlBase;
}
namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST {
class CListCheckBox;
}

namespace reportview {

class CustomPage;

// The item texts of the three column lists: cycle (24), step (one per step text) and record
// (item 0 the cycle number, then one per record text); and the opened curve groups' string.
struct CustomListTexts {
  std::vector<std::wstring> cycle;
  std::vector<std::wstring> step;
  std::vector<std::wstring> record;
  std::wstring openedGroups;
};

// The list texts of an opened test: the cycle columns' short titles, the step and record titles
// of the grid (item 0 of the record list the cycle number), in the language of the access.
CustomListTexts ListTextsOf(CGridDataAccess& access, std::wstring openedGroups);

// Pages in tab order.
enum CustomPageIndex : int {
  kUnitPage = 0,
  kTestPage,
  kCyclePage,
  kStepPage,
  kRecordPage,
  kCurvePage,
  kAuxPage,
  kCustomPages,
};

class CDlgReportCustom : public platform::Dialog {
public:
  static constexpr unsigned kTabId = 1192;

  CDlgReportCustom(NS_ZEQ::CXmlProfile& profile, reports::ReportSettingSource grid,
                   CustomListTexts lists, int language, QWidget* parent = nullptr);
  ~CDlgReportCustom() override;

  // The record with its defaults, then the profile's values.
  void SetDefaults();
  void LoadSettings();
  // Pages and the dialog's own controls into the record, then the record into the profile.
  void SaveSettings();
  // Shows the page of a tab and hides the others.
  void ShowPage(int page);

  const reports::CReportSetting& Setting() const { return m_setting; }
  CustomPage* Page(int page) const { return m_pages[static_cast<size_t>(page)]; }
  NS_ZEQ_WND::NS_ZEQ_WND_TAB::CTabCtrlBase* Tabs() const { return m_tabs; }
  QCheckBox* SheetSwitch(int page) const { return m_switches[static_cast<size_t>(page)]; }
  QLineEdit* SheetName(int page) const { return m_names[static_cast<size_t>(page)]; }

  // Asks for a new curve-group string from the current one; none when the user cancels.
  std::function<std::optional<std::wstring>(const std::wstring&)> m_editGroups;

protected:
  void OnInitDialog() override;
  platform::LResult OnNotify(const platform::NotifyHeader& header) override;

private:
  void BuildControls();
  // Widens the tab strip, and the window with it, until every page tab shows.
  void FitTabStrip();
  void ShowSwitches();

  NS_ZEQ::CXmlProfile& m_profile;
  reports::ReportSettingSource m_grid;
  CustomListTexts m_lists;
  int m_language = 0;
  reports::CReportSetting m_setting;
  NS_ZEQ_WND::NS_ZEQ_WND_TAB::CTabCtrlBase* m_tabs = nullptr;
  std::array<CustomPage*, kCustomPages> m_pages{};
  std::array<QCheckBox*, kCustomPages> m_switches{};
  std::array<QLineEdit*, kCustomPages> m_names{};
};

// A page: shows the record (Fill) and writes its controls into it (SaveToSetting).
class CustomPage : public QWidget {
public:
  CustomPage(reports::CReportSetting* setting, QWidget* parent)
      : QWidget(parent), m_pSetting(setting)
  {
  }
  virtual void Fill() = 0;
  virtual void SaveToSetting() = 0;
  // The page's check list (null for pages without one) and its All / None commands.
  virtual NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* List() const { return nullptr; }
  virtual void OnSelectAll() {}
  virtual void OnSelectNone() {}

protected:
  reports::CReportSetting* m_pSetting;
};

}  // namespace reportview
