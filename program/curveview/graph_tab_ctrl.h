// The strip of curve-group tabs above the curves: one tab per curve group, in the toolkit's tab
// strip. The strip owns its groups: it reads them from a curve-group text, lets the user edit them
// in the curve-group settings dialog, delete one or pick one from the list button's menu, and
// stores them in the parameter profile ("KetrinParameter\Graph", key "CurveGroups", or
// "ContrastCurveGroups" for the comparison window) when one is deleted and when the strip goes.
//
// A group whose display text holds "&&&" names a Y column this file lacks: it gets no tab but is
// kept, hidden, and stored with the others, so files that have the column still show it.
//
// The parent hears the base's selection notice (TabNotify, code 1) whenever the current tab
// changes, and WM_SET_PANEL_COLOR after an edit ended with OK. Tab i's item data is the
// CurveGroup* of that tab, owned by the strip; a dragged tab takes its group along.
//
// The curve-group settings dialog and the file and step choice dialog are reached through the
// process-wide entry points below, which the program sets; until then the strip says that the
// settings are not available and changes nothing.
//
// User-interface thread only. The profile and the parameters are the caller's and outlive the
// strip.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/settings/curve_group.h"
#include "toolkit/controls/tab_ctrl_base.h"

namespace NS_ZEQ {
class CXmlProfile;
}
class CKetrinParameter;
namespace VYK90 {
struct VarInfoTable;
}
// The comparison window's file records and the step choice dialog's choices; the strip only
// keeps them for its host.
struct ContrastFileItem;
struct GraphStepChoice;

namespace curveview {

class CJqGraphTabCtrl;

// What the curve-group settings dialog is given, and what it gives back on OK.
struct CurveGroupEditRequest {
  bool comparison = false;
  bool addNew = false;
  std::wstring groups;  // the text form of the strip's shown groups, in tab order
  int current = -1;     // the current tab
  const VYK90::VarInfoTable* table = nullptr;  // the strip's file's column table (not owned)
};
struct CurveGroupEditResult {
  std::wstring groups;      // the groups the user left checked, in their text form
  uint32_t panelColor = 0;  // the panel background the user chose
};
// Runs the dialog modally over the strip; nothing when it ended with anything but OK.
using CurveGroupEditor = std::function<std::optional<CurveGroupEditResult>(
    CJqGraphTabCtrl& strip, const CurveGroupEditRequest& request)>;
CurveGroupEditor& CurveGroupEditorEntry();

// Per chosen file, its list of step choices.
using StepChoiceLists = std::vector<std::vector<GraphStepChoice>>;
struct StepSettingResult {
  std::vector<ContrastFileItem*> files;  // not owned
  std::shared_ptr<StepChoiceLists> choices;
};
// Runs the file, cycle and step choice dialog modally over the strip with the files and the
// current choices; nothing when it ended with anything but OK.
using StepSettingEditor = std::function<std::optional<StepSettingResult>(
    CJqGraphTabCtrl& strip, const std::vector<ContrastFileItem*>& files,
    const std::shared_ptr<const StepChoiceLists>& choices)>;
StepSettingEditor& StepSettingEditorEntry();

// Sent to the parent after an edit: wParam the panel background colour, lParam 0.
inline constexpr unsigned kMsgSetPanelColor = 10102;

class CJqGraphTabCtrl : public NS_ZEQ_WND::NS_ZEQ_WND_TAB::CTabCtrlBase {
public:
  // The strip's message: texts changed (language), set every tab's text anew.
  static constexpr unsigned kMsgRefreshTexts = 10001;
  static constexpr COLORREF kBackground = 0xEEEEEE;
  static constexpr const wchar_t* kSection = L"KetrinParameter\\Graph";
  static constexpr const wchar_t* kKey = L"CurveGroups";
  static constexpr const wchar_t* kContrastKey = L"ContrastCurveGroups";

  explicit CJqGraphTabCtrl(QWidget* parent = nullptr);
  // Stores the groups (ranges cleared unless this is the comparison's strip; nothing when the
  // strip never got a group) and frees them.
  ~CJqGraphTabCtrl() override;

  // Where the groups are stored and where the default groups come from. Without them the strip
  // stores nothing.
  void SetProfile(NS_ZEQ::CXmlProfile* profile, CKetrinParameter* param);
  NS_ZEQ::CXmlProfile* Profile() const { return m_profile; }
  // The column table of the file whose groups the strip shows (not owned; the document's reader
  // keeps it while the strip lives; null: the catalogues alone name the columns, as in the
  // comparison's strip). Tab texts and the settings dialog name that file's columns by it.
  void SetRecordLayout(const VYK90::VarInfoTable* table) { m_layout = table; }
  const VYK90::VarInfoTable* RecordLayout() const { return m_layout; }
  // Set by the comparison view after it loaded the groups: store under "ContrastCurveGroups".
  void SetComparison(bool comparison) { m_comparison = comparison; }
  bool IsComparison() const { return m_comparison; }

  // Reads the groups from their text form and makes their tabs. An unreadable text resets the
  // stored "CurveGroups" to the default groups; when no group can be shown, one fallback tab
  // "time_current_voltage" and an error line.
  void LoadCurveGroups(std::wstring text);
  // Takes the group: a tab at the end, or kept hidden when its display text holds "&&&".
  void AddCurveGroup(std::unique_ptr<CurveGroup> group);
  // Runs the curve-group settings dialog; on OK replaces the groups and keeps the current group
  // current without a notice when it is still there. True when the dialog ended with OK.
  bool EditCurveGroups(bool addNew);
  // Runs the file and step choice dialog; on OK keeps its files and choices. True on OK.
  bool EditStepSetting(std::vector<ContrastFileItem*> files,
                       std::shared_ptr<const StepChoiceLists> choices);
  // Deletes the current tab and its group (never the last tab), then stores the groups.
  void OnDeleteGroup();
  // A list-menu command: 10100 + i selects tab i, up to 10500.
  void OnCurveGroupCommand(unsigned id);
  void OnRefreshTexts();

  // The group of tab index; null outside the tabs.
  CurveGroup* GetGroup(int index) const;
  // Every group the strip keeps, hidden ones included, in stored order.
  std::vector<CurveGroup> StoredGroups() const;
  // Visits every group the strip keeps, hidden ones included, to change it in place.
  void ForEachGroup(const std::function<void(CurveGroup&)>& visit);
  const std::vector<ContrastFileItem*>& ChosenFiles() const { return m_chosenFiles; }
  const std::shared_ptr<StepChoiceLists>& StepChoices() const { return m_stepChoices; }

  void OnListButton() override;
  int OnAddButton(int how) override;

protected:
  void DrawLeftButton(const NS_ZEQ_WND::NS_ZEQ_WND_TAB::TabDrawInfo& info) override;
  void DrawListButton(const NS_ZEQ_WND::NS_ZEQ_WND_TAB::TabDrawInfo& info) override;
  void DrawRightButton(const NS_ZEQ_WND::NS_ZEQ_WND_TAB::TabDrawInfo& info) override;
  void DrawAddButton(const NS_ZEQ_WND::NS_ZEQ_WND_TAB::TabDrawInfo& info) override;
  void DrawTab(const NS_ZEQ_WND::NS_ZEQ_WND_TAB::TabDrawInfo& info) override;
  // The slanted left edge, which the text keeps clear of.
  int TabExtraWidth() const override;
  void OnRButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonUp(unsigned flags, platform::Point p) override;
  bool OnCommand(unsigned id) override;

private:
  struct Entry {
    std::unique_ptr<CurveGroup> group;
    bool shown = false;
  };
  void AddFallbackGroup();
  // The groups in their stored order, ranges cleared when asked.
  void StoreGroups(bool clearRanges);
  // Puts the shown entries in the order of the tabs after the base swapped two of them.
  void FollowTabOrder();
  int TabOfGroup(const CurveGroup* group) const;
  void SayNotAvailable();

  std::vector<ContrastFileItem*> m_chosenFiles;  // not owned
  std::shared_ptr<StepChoiceLists> m_stepChoices;
  bool m_comparison = false;
  std::vector<Entry> m_entries;
  NS_ZEQ::CXmlProfile* m_profile = nullptr;       // not owned
  CKetrinParameter* m_param = nullptr;            // not owned
  const VYK90::VarInfoTable* m_layout = nullptr;  // not owned
};

}  // namespace curveview
