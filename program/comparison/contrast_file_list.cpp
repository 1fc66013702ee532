/*
 * Keeps the rows of compared files and takes each one from opening through index building to
 * inclusion in the comparison. Adding a file makes its objects, then appends the row to m_rows and
 * its item pointer to m_param.items at the same position, so the two lists have to change
 * together. Checking a row either finishes at once or goes through LoadItem, which hands a build
 * to the host and parks the continuation in m_loads until FinishLoad arrives with the same id.
 * Continuations carry row ids instead of indexes, since rows can go while a build runs, and
 * IndexOfRow turns them back into positions.
 */
#include "program/comparison/contrast_file_list.h"

#include <algorithm>
#include <new>
#include <utility>

#include "common/win_format.h"
#include "program/comparison/contrast_log.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/open_result.h"

namespace contrast_text {

std::wstring DisplayName(const std::wstring& path)
{
  const size_t slash = path.find_last_of(L"\\/");
  const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = path.rfind(L'.');
  // A dot left of the name belongs to a folder: in "/data/run.1/cell" the last dot is at 9 and the
  // name starts at 12, so nothing is cut. A name whose only dot comes first, such as ".qdr", ends
  // up empty.
  const size_t end = dot == std::wstring::npos || dot < start ? path.size() : dot;
  return path.substr(start, end - start);
}

std::wstring OpenFailureText(const std::wstring& path, const std::wstring& reason)
{
  std::wstring text = L"打开文件" + path + L" 失败";
  if (!reason.empty())
    text += L"\n" + reason;
  return text;
}

std::wstring LoadFailureText(const std::wstring& path)
{
  return L"加载\"" + path + L"\"失败!";
}

std::wstring DamageWarningText(const std::wstring& path, const std::wstring& damage, bool english)
{
  return damage + (english ? L"\n\nFile: " : L"\n\n文件: ") + path;
}

std::wstring LoadedRowText(int cycles, int steps, const std::wstring& name)
{
  // The name is joined on after formatting, so a percent sign in a file name is not read as a
  // conversion.
  return NS_ZEQ::FormatW(L"(Cycles=%d, Steps=%d) ", cycles, steps) + name;
}

std::wstring StatusText(int total, int loaded, int unloaded, int failed, bool english)
{
  // Both formats take the same four numbers in the same order; a changed text must keep that
  // order.
  return NS_ZEQ::FormatW(
      english ? L"(%d) Loaded(%d) Unloaded(%d) failing(%d)" : L"(%d) 加载(%d) 未加载(%d) 失败(%d)",
      total, loaded, unloaded, failed);
}

}  // namespace contrast_text

namespace {

// The channel information releases its lists before it goes.
void FreeChannelInfo(CDataChlInfo* info)
{
  if (info)
    info->Release();
  delete info;
}

// A list 0 .. count - 1.
std::vector<uint32_t> AllIndexes(size_t count)
{
  std::vector<uint32_t> list(count);
  for (size_t i = 0; i < count; ++i)
    list[i] = static_cast<uint32_t>(i);
  return list;
}

// The log lines carry these names word for word and the tests search for them, so they do not
// follow the class name used here.
constexpr const char* kAddFileName = "CContrastLeftView::AddFile";
constexpr const char* kAddFileAndCheckName = "CContrastLeftView::AddFileAndCheck";

}  // namespace

ContrastFileList::ContrastFileList(IContrastListHost* host) : m_host(host) {}

ContrastFileList::~ContrastFileList() = default;

// ------------------------------------------------------------------------------------ adding

std::shared_ptr<CDataStatistics> ContrastFileList::MakeStatistics(CDataCache* cache)
{
  // Only a lack of memory becomes null; another exception from the constructor passes on to the
  // caller.
  try {
    return std::make_shared<CDataStatistics>(cache);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::shared_ptr<CDataChlInfo> ContrastFileList::MakeChannelInfo(CDataCache* cache)
{
  try {
    // If the shared_ptr cannot allocate its control block, it calls FreeChannelInfo on the new
    // object before it throws, so the catch below has nothing left to free.
    return std::shared_ptr<CDataChlInfo>(new CDataChlInfo(cache), FreeChannelInfo);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<ContrastFileItem> ContrastFileList::OpenItem(const std::wstring& path,
                                                             const char* operation)
{
  auto item = std::make_unique<ContrastFileItem>();
  item->cache = std::make_shared<CDataCache>();
  if (!item->cache->Open(path)) {
    const std::wstring reason = OpenResultText(item->cache->GetOpenResult(), m_english);
    m_host->ShowMessage(contrast_text::OpenFailureText(path, reason), std::wstring());
    return nullptr;
  }
  item->statistics = MakeStatistics(item->cache.get());
  if (!item->statistics) {
    contrast_log::LogStatisticsNotMade(operation);
    return nullptr;
  }
  item->channelInfo = MakeChannelInfo(item->cache.get());
  if (!item->channelInfo) {
    contrast_log::LogChannelInfoNotMade(operation);
    return nullptr;
  }
  item->channelInfo->Initialize();
  item->path = path;
  item->name = contrast_text::DisplayName(path);
  // Colours are taken last, when nothing after them can make the adding fail with a null return. A
  // file turned away above therefore leaves the pool as it was.
  for (int axis = 0; axis < ContrastFileItem::kAxes; ++axis) {
    // Take leaves the colour alone when the pool is empty, so the preset fallback stays. The
    // twelve colours serve three files of four axes; a fourth file gets the fallback on each axis.
    NS_ZEQ::CTrainTicket::Value colour = NS_ZEQ::CTrainTicket::kFallback;
    item->tickets[axis] = m_pool.Take(&colour);
    item->colours[axis] = colour;
  }
  return item;
}

void ContrastFileList::AppendRow(std::unique_ptr<ContrastFileItem> item, const wchar_t* prefix)
{
  ContrastRow row;
  row.id = m_nextRowId++;
  row.text = prefix + item->name;
  // Stored before the move below empties `item`. The object itself does not move, so this pointer
  // stays good until DeleteRow erases both entries.
  m_param.items.push_back(item.get());
  row.item = std::move(item);
  m_rows.push_back(std::move(row));
  // The host hears of the row only once both lists hold it, so it can read the new row back from
  // inside this call.
  m_host->RowInserted(RowCount() - 1);
  m_host->StatusChanged();
}

bool ContrastFileList::AddFile(const std::wstring& path)
{
  std::unique_ptr<ContrastFileItem> item = OpenItem(path, kAddFileName);
  if (!item)
    return false;
  // Copied out first, because AppendRow takes the item and the cache cannot be reached through it
  // afterwards.
  const OpenDamage damage = item->cache->GetDamage();
  AppendRow(std::move(item), contrast_text::kAdded);
  // The file is compared with the records it keeps, and the user learns that the rest is missing.
  if (damage.Damaged())
    m_host->ShowMessage(
        contrast_text::DamageWarningText(path, OpenDamageText(damage, m_english), m_english),
        m_english ? contrast_text::kWarningCaptionEn : contrast_text::kWarningCaption);
  return true;
}

void ContrastFileList::AddFileAndCheck(const std::wstring& path)
{
  std::unique_ptr<ContrastFileItem> item = OpenItem(path, kAddFileAndCheckName);
  if (!item)
    return;
  AppendRow(std::move(item), contrast_text::kAddedToCheck);
  // Kept as an id, because the notifications of UncheckOthers may shift or remove the new row.
  const uint64_t added = m_rows.back().id;
  UncheckOthers(path);
  const int row = IndexOfRow(added);
  if (row >= 0)
    SetCheck(row, true);
}

bool ContrastFileList::IsFileLoaded(const std::wstring& path) const
{
  return std::any_of(m_rows.begin(), m_rows.end(),
                     [&](const ContrastRow& r) { return r.item->path == path; });
}

void ContrastFileList::CheckOnlyFile(const std::wstring& path)
{
  UncheckOthers(path);
  for (int row = 0; row < RowCount(); ++row) {
    if (m_rows[row].item->path == path) {
      if (!m_rows[row].checked)
        SetCheck(row, true);
      // Only the first row of this path is handled. Later duplicates keep the check they had,
      // since UncheckOthers passes over them too.
      return;
    }
  }
}

void ContrastFileList::UncheckOthers(const std::wstring& path)
{
  // By row id: what each uncheck notifies may change the rows meanwhile.
  std::vector<uint64_t> others;
  for (const ContrastRow& r : m_rows) {
    if (r.checked && r.item->path != path)
      others.push_back(r.id);
  }
  for (uint64_t id : others) {
    const int row = IndexOfRow(id);
    if (row >= 0)
      SetCheck(row, false);
  }
}

// ------------------------------------------------------------------------ checking, loading

int ContrastFileList::IndexOfRow(uint64_t rowId) const
{
  for (int row = 0; row < RowCount(); ++row) {
    if (m_rows[row].id == rowId)
      return row;
  }
  return -1;
}

void ContrastFileList::SetCheck(int row, bool check)
{
  if (!IsRow(row))
    return;
  m_rows[row].checked = check;
  m_host->RowChanged(row);
  const uint64_t id = m_rows[row].id;
  if (check && !m_rows[row].item->loaded) {
    LoadItem(row, [this, id](bool loaded) {
      // When a build fails, ApplyFailed has already cleared the check and updated the status line,
      // and the panes have no new file to show.
      if (loaded)
        FinishCheckChange(id);
    });
    return;
  }
  FinishCheckChange(id);
}

void ContrastFileList::FinishCheckChange(uint64_t rowId)
{
  const int row = IndexOfRow(rowId);
  if (row < 0)
    return;
  // Reads the check as it is now, not as it was when the load began: a row checked and then
  // unchecked while it loads ends with `include` 0.
  m_rows[row].item->include = m_rows[row].checked ? 1 : 0;
  m_host->StatusChanged();
  m_host->NotifyPanes();
}

void ContrastFileList::ClickCheck(int row)
{
  if (IsRow(row) && m_rows[row].enabled)
    SetCheck(row, !m_rows[row].checked);
}

void ContrastFileList::LoadItem(int row, LoadDone done)
{
  if (!IsRow(row) || !m_rows[row].enabled) {
    if (done)
      done(false);
    return;
  }
  ContrastRow& r = m_rows[row];
  if (r.item->loaded) {
    if (done)
      done(true);
    return;
  }
  if (r.loadId != 0) {  // already loading: wait for that build
    if (done)
      m_loads[r.loadId].waiting.push_back(std::move(done));
    return;
  }
  // The counter starts at 1, which keeps 0 free to mark a row without a build.
  const uint64_t loadId = m_nextLoadId++;
  r.loadId = loadId;
  Load& load = m_loads[loadId];
  load.rowId = r.id;
  if (done)
    load.waiting.push_back(std::move(done));
  r.text = contrast_text::kLoading;
  m_host->RowChanged(row);
  // The build holds shares of the cache and the statistics: a row deleted meanwhile frees them
  // when the build lets go.
  IndexBuild build;
  build.id = loadId;
  build.path = r.item->path;
  // `cache` is captured although the body does not name it, because the statistics were made over
  // its raw pointer. The settings are copied, so a later SetStatisticsSettings does not reach a
  // build already handed out.
  build.work = [cache = r.item->cache, statistics = r.item->statistics, settings = m_settings]() {
    return statistics->Create(settings) != 0;
  };
  // Comes last: the row's loadId and the m_loads entry must exist before the host can call
  // FinishLoad, or the result would be dropped as unknown.
  m_host->StartIndexBuild(std::move(build));
}

void ContrastFileList::FinishLoad(uint64_t loadId, bool built)
{
  auto it = m_loads.find(loadId);
  if (it == m_loads.end())
    return;
  // Taken out of the map before anything is called, since the waiting functions may start loads or
  // delete rows and so change m_loads. A second call with the same id finds nothing.
  Load load = std::move(it->second);
  m_loads.erase(it);
  const int row = IndexOfRow(load.rowId);
  if (row >= 0) {
    m_rows[row].loadId = 0;
    built ? ApplyLoaded(row) : ApplyFailed(row);
  }
  const bool loaded = row >= 0 && built;
  // Run after the row's state is set, because FinishCheckChange and the end of CheckAll read the
  // flags that ApplyLoaded and ApplyFailed write.
  for (LoadDone& done : load.waiting)
    done(loaded);
}

void ContrastFileList::ApplyLoaded(int row)
{
  ContrastRow& r = m_rows[row];
  ContrastFileItem& item = *r.item;
  item.loaded = 1;
  item.cycleCount = static_cast<int32_t>(item.statistics->Cycles().size());
  item.firstCycle = 0;
  // An inclusive index: 3 cycles give 0 to 2, and an index without cycles gives -1.
  item.lastCycle = item.cycleCount - 1;
  item.cycles = AllIndexes(item.statistics->Cycles().size());
  item.steps = AllIndexes(item.statistics->Steps().size());
  r.text =
      contrast_text::LoadedRowText(item.cycleCount, static_cast<int>(item.steps.size()), item.name);
  m_host->RowChanged(row);
  m_host->StatusChanged();
}

void ContrastFileList::ApplyFailed(int row)
{
  const uint64_t id = m_rows[row].id;
  m_host->ShowMessage(contrast_text::LoadFailureText(m_rows[row].item->path),
                      contrast_text::kErrorCaption);
  // The message box may have run events: find the row again.
  const int at = IndexOfRow(id);
  if (at < 0)
    return;
  ContrastRow& failed = m_rows[at];
  failed.text = contrast_text::kLoadFailed + failed.item->name;
  failed.checked = false;
  // This lasts as long as the row: nothing sets `enabled` back, and LoadItem and ClickCheck both
  // turn such a row away.
  failed.enabled = false;
  m_host->RowChanged(at);
  m_host->StatusChanged();
}

void ContrastFileList::LoadAll()
{
  for (int row = 0; row < RowCount(); ++row)
    LoadItem(row);
}

void ContrastFileList::CheckAll()
{
  for (int row = 0; row < RowCount(); ++row) {
    m_rows[row].checked = true;
    m_host->RowChanged(row);
  }
  // Every row not loaded is loaded; once the last load has ended, every loaded row is included
  // and the panes refresh, once.
  auto pending = std::make_shared<int>(1);
  auto finish = [this, pending](bool) {
    // The result is ignored on purpose: a load that failed or whose row was deleted has ended too
    // and must be counted.
    if (--*pending != 0)
      return;
    for (ContrastRow& r : m_rows) {
      if (r.item->loaded)
        r.item->include = 1;
    }
    m_host->StatusChanged();
    m_host->NotifyPanes();
  };
  std::vector<uint64_t> toLoad;
  for (const ContrastRow& r : m_rows) {
    if (!r.item->loaded)
      toLoad.push_back(r.id);
  }
  for (uint64_t id : toLoad) {
    const int row = IndexOfRow(id);
    if (row < 0)
      continue;
    ++*pending;
    LoadItem(row, finish);
  }
  finish(true);
}

void ContrastFileList::UncheckAll()
{
  for (int row = 0; row < RowCount(); ++row) {
    m_rows[row].checked = false;
    m_rows[row].item->include = 0;
    m_host->RowChanged(row);
  }
  m_host->StatusChanged();
  m_host->NotifyPanes();
}

// ---------------------------------------------------------------------------------- deleting

void ContrastFileList::DeleteRow(int row)
{
  if (!IsRow(row))
    return;
  // Moved out before the erase, so the tickets and the load id can still be read and the item
  // lives until the host and the waiting functions have been told.
  ContrastRow gone = std::move(m_rows[row]);
  for (int position : gone.item->tickets)
    m_pool.Release(position);
  m_rows.erase(m_rows.begin() + row);
  m_param.items.erase(m_param.items.begin() + row);
  std::vector<LoadDone> waiting;
  if (gone.loadId != 0) {
    auto it = m_loads.find(gone.loadId);
    if (it != m_loads.end()) {
      // With the entry gone, a FinishLoad that comes later for this build finds no id and returns;
      // the build itself is not stopped.
      waiting = std::move(it->second.waiting);
      m_loads.erase(it);
    }
  }
  m_host->RowRemoved(row);
  m_host->StatusChanged();
  m_host->NotifyPanes();
  // Told last, when the row is gone from both lists. A CheckAll that waited for this load still
  // counts it and can reach its refresh.
  for (LoadDone& done : waiting)
    done(false);
}

void ContrastFileList::DeleteAll()
{
  while (!m_rows.empty())
    DeleteRow(RowCount() - 1);
}

// ---------------------------------------------------------------------------------- settings

void ContrastFileList::SetMode(uint8_t mode)
{
  if (m_param.mode == mode)
    return;
  m_param.mode = mode;
  m_host->NotifyPanes();
}

void ContrastFileList::SetRelativeTime(bool checked)
{
  // The box asks for relative time but the field holds the absolute flag, so a checked box stores
  // 0.
  const uint8_t absolute = checked ? 0 : 1;
  if (m_param.absoluteTime == absolute)
    return;
  m_param.absoluteTime = absolute;
  m_host->NotifyPanes();
}

// ----------------------------------------------------------------------------------- reading

int ContrastFileList::LoadedCount() const
{
  return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const ContrastRow& r) {
    return r.enabled && r.item->loaded;
  }));
}

int ContrastFileList::UnloadedCount() const
{
  // A row still loading counts here. Each row falls under exactly one of the three counts, so they
  // add up to the total.
  return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const ContrastRow& r) {
    return r.enabled && !r.item->loaded;
  }));
}

int ContrastFileList::FailedCount() const
{
  return static_cast<int>(
      std::count_if(m_rows.begin(), m_rows.end(), [](const ContrastRow& r) { return !r.enabled; }));
}

std::wstring ContrastFileList::StatusText(bool english) const
{
  return contrast_text::StatusText(RowCount(), LoadedCount(), UnloadedCount(), FailedCount(),
                                   english);
}

bool ContrastFileList::AllLoaded(const std::vector<int>& rows) const
{
  // An empty selection gives true; an index outside the list gives false.
  return std::all_of(rows.begin(), rows.end(),
                     [this](int row) { return IsRow(row) && m_rows[row].item->loaded; });
}
