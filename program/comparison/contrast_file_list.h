// ContrastFileList: the comparison window's list of loaded files without a window: its rows
// (text, item, check and enabled state), the rules of adding, checking, loading and deleting
// them, the settings the panes read (CContrastParam), the colour pool, and the status line.
// The left pane shows it and forwards the user's actions; the panes hear of changes through
// IContrastListHost, which the left pane implements (tests implement it without a window).
//
// Loading a row runs in two halves: LoadItem shows "(正在加载...) " on the row and hands the host
// an IndexBuild, whose work builds the row's index (off the user-interface thread, over the shared
// index of the file when another window already built it); the host calls FinishLoad with the
// build's id and result on the user-interface thread, which sets the row's state, text and status
// line and runs what waited for the load (including the row, refreshing the panes) in that order.
// A row deleted while it loads drops its build's result; what waited for it hears of a failure.
//
// Ownership: the list owns its rows and their items, the settings and the pool; the host is not
// owned and outlives the list. Threads: user-interface thread only, except IndexBuild::work,
// which the host runs on a worker and which reads only what it holds a share of.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program/comparison/contrast_param.h"
#include "program/comparison/train_ticket.h"
#include "program/curves/contrast_file_item.h"

// The work of one index build; `work` returns whether the index was built.
struct IndexBuild {
  uint64_t id = 0;
  std::wstring path;
  std::function<bool()> work;
};

class IContrastListHost {
public:
  virtual ~IContrastListHost() = default;
  // A row was appended at `row` / removed from `row` / changed its text, check or enabled state.
  virtual void RowInserted(int row) = 0;
  virtual void RowRemoved(int row) = 0;
  virtual void RowChanged(int row) = 0;
  // The status line's counts changed.
  virtual void StatusChanged() = 0;
  // The file list, the check marks, the mode or the time flag changed: the table, then the curve
  // view rebuild (message 9126, sent).
  virtual void NotifyPanes() = 0;
  // A message box with an OK button; an empty caption stands for the program's name.
  virtual void ShowMessage(const std::wstring& text, const std::wstring& caption) = 0;
  // Runs build.work off the user-interface thread and then FinishLoad(build.id, result) on it.
  virtual void StartIndexBuild(IndexBuild build) = 0;
};

// The texts of the list: row prefixes, messages and the status line.
namespace contrast_text {
inline constexpr const wchar_t* kAdded = L"(未加载) ";
inline constexpr const wchar_t* kAddedToCheck = L"(加载) ";
inline constexpr const wchar_t* kLoading = L"(正在加载...) ";
inline constexpr const wchar_t* kLoadFailed = L"(加载失败!) ";
inline constexpr const wchar_t* kErrorCaption = L"Error";

// The name a row shows: the path after its last slash or backslash, cut before the last dot
// after it (the whole of that text when it has no dot).
std::wstring DisplayName(const std::wstring& path);
// "打开文件" + path + " 失败", then the reason on a line of its own when there is one.
std::wstring OpenFailureText(const std::wstring& path, const std::wstring& reason);
// "加载\"path\"失败!"
std::wstring LoadFailureText(const std::wstring& path);
// The warning of a damaged file that opened (what the reader kept of it), then the file on a
// paragraph of its own: "\n\n文件: " (English "\n\nFile: ") and the path.
std::wstring DamageWarningText(const std::wstring& path, const std::wstring& damage, bool english);
inline constexpr const wchar_t* kWarningCaption = L"警告";
inline constexpr const wchar_t* kWarningCaptionEn = L"Warning";
// "(Cycles=%d, Steps=%d) " + name
std::wstring LoadedRowText(int cycles, int steps, const std::wstring& name);
// "(total) 加载(loaded) 未加载(unloaded) 失败(failed)" or its English form.
std::wstring StatusText(int total, int loaded, int unloaded, int failed, bool english);
}  // namespace contrast_text

struct ContrastRow {
  uint64_t id = 0;  // never reused within a list
  std::wstring text;
  std::unique_ptr<ContrastFileItem> item;
  bool checked = false;
  bool enabled = true;
  uint64_t loadId = 0;  // the build running for the row; 0 when none
};

class ContrastFileList {
public:
  using LoadDone = std::function<void(bool loaded)>;

  explicit ContrastFileList(IContrastListHost* host);
  virtual ~ContrastFileList();
  ContrastFileList(const ContrastFileList&) = delete;
  ContrastFileList& operator=(const ContrastFileList&) = delete;

  // The settings of the next index builds (those of the test windows, so that a file open in
  // both shares one index).
  void SetStatisticsSettings(const StatisticsSettings& settings) { m_settings = settings; }
  // The language of the typed reasons of the open failures.
  void SetEnglish(bool english) { m_english = english; }

  // --- Adding -----------------------------------------------------------------------------
  // Opens the file and appends an unchecked row "(未加载) " + name; false, after the message
  // "打开文件 ... 失败", when it does not open. A damaged file is added after the warning that
  // says how many of its records it shows. The same path may be added twice.
  bool AddFile(const std::wstring& path);
  // Appends the row "(加载) " + name, unchecks every checked row of another path and checks the
  // new row (which loads it), each with its notification.
  void AddFileAndCheck(const std::wstring& path);
  // Whether a row's path is exactly this one.
  bool IsFileLoaded(const std::wstring& path) const;
  // Unchecks every checked row of another path, then checks the first row of this path.
  void CheckOnlyFile(const std::wstring& path);

  // --- Checking and loading -------------------------------------------------------------------
  // A row's check state set (by the user's click or by code), with its notification: a checked
  // row that is not loaded is loaded first; then the item's `include` follows the check, the
  // status line is updated and the panes refresh. A failed load ends it there.
  void SetCheck(int row, bool check);
  // The user's click on a row's check box: disabled rows do not react.
  void ClickCheck(int row);
  // Loads the row (see the header); `done` hears whether it is loaded afterwards: at once for a
  // loaded or disabled row, else when its build ended.
  void LoadItem(int row, LoadDone done = {});
  // The end of the build `loadId`; unknown ids (a deleted row's) are dropped.
  void FinishLoad(uint64_t loadId, bool built);
  // "全部加载": loads every row; checks, `include` and the panes stay as they are.
  void LoadAll();
  // "全选": checks every row, loads every row not loaded, includes every loaded row and, once
  // every load has ended, refreshes the panes once.
  void CheckAll();
  // "反选": unchecks every row, leaves every file out and refreshes the panes.
  void UncheckAll();

  // --- Deleting -------------------------------------------------------------------------------
  // Gives the row's colours back to the pool, removes it and its item, updates the status line
  // and refreshes the panes. Nothing for an index outside the list.
  void DeleteRow(int row);
  // Deletes the last row until none is left.
  void DeleteAll();

  // --- Settings -------------------------------------------------------------------------------
  // Sets the mode; the panes refresh when it changed.
  void SetMode(uint8_t mode);
  // The check box "相对时间": checked shows relative times; the panes refresh when it changed.
  void SetRelativeTime(bool checked);

  // --- Reading --------------------------------------------------------------------------------
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  const ContrastRow& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }
  bool IsRow(int row) const { return row >= 0 && row < RowCount(); }
  CContrastParam& Param() { return m_param; }
  const CContrastParam& Param() const { return m_param; }
  const NS_ZEQ::CTrainTicket& Pool() const { return m_pool; }
  // Rows loaded, not loaded (enabled) and failed (disabled).
  int LoadedCount() const;
  int UnloadedCount() const;
  int FailedCount() const;
  std::wstring StatusText(bool english) const;
  // Whether every one of the rows is loaded (the option entry of the row menu).
  bool AllLoaded(const std::vector<int>& rows) const;
  // Builds started and not yet ended.
  int LoadsRunning() const { return static_cast<int>(m_loads.size()); }

protected:
  // The statistics (its constructor only) and the channel information of a file over its cache;
  // null when one cannot be made (no memory left), which stops the adding with a log line.
  virtual std::shared_ptr<CDataStatistics> MakeStatistics(CDataCache* cache);
  virtual std::shared_ptr<CDataChlInfo> MakeChannelInfo(CDataCache* cache);

private:
  struct Load {
    uint64_t rowId = 0;
    std::vector<LoadDone> waiting;
  };

  int IndexOfRow(uint64_t rowId) const;
  // Row text, state and status line of a row whose build ended.
  void ApplyLoaded(int row);
  void ApplyFailed(int row);
  // What follows a row's check change once it is loaded (or was not to be loaded).
  void FinishCheckChange(uint64_t rowId);
  // Unchecks, with notification, every checked row whose path is not `path`.
  void UncheckOthers(const std::wstring& path);
  // Opens the file and makes the item's objects; null, after the message or the log line of the
  // failure (naming `operation`), when that fails.
  std::unique_ptr<ContrastFileItem> OpenItem(const std::wstring& path, const char* operation);
  void AppendRow(std::unique_ptr<ContrastFileItem> item, const wchar_t* prefix);

  IContrastListHost* m_host;
  std::vector<ContrastRow> m_rows;
  CContrastParam m_param;
  NS_ZEQ::CTrainTicket m_pool;
  StatisticsSettings m_settings;
  bool m_english = false;
  uint64_t m_nextRowId = 1;
  uint64_t m_nextLoadId = 1;
  std::map<uint64_t, Load> m_loads;
};
