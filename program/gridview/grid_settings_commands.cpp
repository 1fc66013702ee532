/*
 * Carries out the grid's settings commands: the display settings dialog, the device log and the
 * choice of auxiliary columns. InstallGridSettingsCommands enters the handlers in the grid's hook
 * table under their command ids. What has to last between commands sits in one state object per
 * grid, which StateOf finds or makes. The log command fills that state and starts a timer, whose
 * ticks move the grid to the record of the entry chosen in the log window. The auxiliary commands
 * first read the record layer's shown columns into channel maps, then change the choice and let
 * ApplyAuxColumns bring the columns into line.
 */
#include "program/gridview/grid_settings_commands.h"

#include <QObject>
#include <QTimer>

#include "platform/qt/message_box.h"
#include "records/test_info.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/qdr_file.h"
#include "program/dialogs/log_mod_dlg.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_navigation.h"
#include "program/grid/grid_search.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_dlg_aux_data_show.h"
#include "program/gridview/grid_dlg_set_vision.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"

namespace gridview {
namespace {

// The constructor sets this name and StateOf searches by it; if the two differed, each call would
// make a fresh state and lose the old one.
constexpr const char* kStateName = "gridSettingsState";

// What the commands keep per grid; a child of the grid, so it dies with it.
class GridSettingsState : public QObject {
public:
  explicit GridSettingsState(CGridView& grid) : QObject(&grid), m_grid(grid)
  {
    setObjectName(kStateName);
    // Only the period is set here; the timer runs from OnMenuData_Log until FollowLogOnce finds
    // the log window gone or hidden.
    m_follow.setInterval(kLogFollowPeriodMs);
    QObject::connect(&m_follow, &QTimer::timeout, this, [this] { FollowLogOnce(m_grid); });
  }

  GridAuxChoice aux;
  std::vector<DeviceLogRecord> logRecords;  // as the log window lists them
  // Position in logRecords of the entry last followed; -1 when none has been.
  int lastFollowed = -1;
  QTimer& Follow() { return m_follow; }

private:
  CGridView& m_grid;
  QTimer m_follow;
};

GridSettingsState& StateOf(CGridView& grid)
{
  // Looks at direct children only, so the state of a grid nested deeper is not picked up. The
  // object made below is owned by the grid through its parent, and the reference is good for the
  // grid's life.
  QObject* child = grid.findChild<QObject*>(kStateName, Qt::FindDirectChildrenOnly);
  if (auto* state = dynamic_cast<GridSettingsState*>(child))
    return *state;
  return *new GridSettingsState(grid);
}

const VYK90::VarInfoTable* TableOf(CGridView& grid)
{
  // Null without data access; the callers then leave the columns alone.
  return grid.DataAccess() ? grid.DataAccess()->Table() : nullptr;
}

int PositionOf(const Catalogue& catalogue, uint32_t id)
{
  for (size_t i = 0; i < catalogue.size(); ++i)
    if (catalogue[i] == id)
      return static_cast<int>(i);
  return -1;
}

bool IsShown(CGridView& grid, int layer, int position)
{
  const auto& layers = grid.Model().Layers();
  // A layer the model does not list counts as not shown.
  return layer < static_cast<int>(layers.size()) &&
         layers[static_cast<size_t>(layer)].shown.IsSet(position);
}

std::vector<DeviceLogRecord> ReadFileLog(CGridView& grid)
{
  // Stays empty when the cache, its adapter or the reader is absent, so the log window then opens
  // with an empty list.
  std::vector<DeviceLogRecord> records;
  CDataCache* cache = grid.Document().cache;
  CDataAdapter* adapter = cache ? cache->Adapter() : nullptr;
  IQdrFile* reader = adapter ? adapter->GetQdrFile() : nullptr;
  if (reader)
    reader->GetLogExInfo(records);
  return records;
}

}  // namespace

GridSettingsEntries& SettingsEntries()
{
  static GridSettingsEntries entries;
  return entries;
}

void InstallGridSettingsCommands()
{
  auto& hooks = GridCommandHooks();
  hooks[Id(GridCommand::kParameterSetting)] = OnParameterSetting;
  hooks[Id(GridCommand::kLog)] = OnMenuData_Log;
  hooks[static_cast<unsigned>(GridSettingsCommand::kAuxDataShow)] = OnAuxDataShow;
  // Relies on the ids from the first to the last switch being consecutive. Each hook captures its
  // own id by value, because one handler serves them all.
  for (unsigned id = static_cast<unsigned>(GridSettingsCommand::kTemperatureFirstValue);
       id <= static_cast<unsigned>(GridSettingsCommand::kVoltageSecondValue); ++id)
    hooks[id] = [id](CGridView& grid) { OnAuxColumnRange(grid, id); };
}

// --- display settings ---

void OnParameterSetting(CGridView& grid)
{
  CGridDlgSetVision dialog(&grid);
  dialog.DoModal();
  // Whatever the result: the states applied before a refusal stay, so the grid redraws.
  grid.RefreshAll();
}

// --- device log and its follow ---

void OnMenuData_Log(CGridView& grid)
{
  CLogModDlg* dialog = grid.LogDialog();
  if (!dialog)
    return;
  dialog->EnableQueryControls();
  GridSettingsState& state = StateOf(grid);
  // The chosen position from the window is used as an index into this list, so the window must be
  // given the same records in the same order.
  state.logRecords = OrderLogRecords(ReadFileLog(grid));
  // Old positions mean nothing in the new list; without the reset, an entry at the position
  // followed before would be ignored.
  state.lastFollowed = -1;
  if (!state.logRecords.empty() && grid.Document().channelInfo) {
    const VYK90::TestInfo& test = grid.Document().channelInfo->Test();
    dialog->SetQueryChannel(test.mid_dev_id, test.unit_id, test.chl_phyid);
  }
  dialog->SetLogRecords(state.logRecords);
  // Set before the timer starts, since a tick that finds the flag clear ends the follow.
  dialog->SetShownFlag(true);
  state.Follow().start();
  dialog->ShowModeless();
}

// One timer tick. False means that the window is gone or hidden and the timer was stopped; true
// means that the follow goes on, even when this tick moved nothing.
bool FollowLogOnce(CGridView& grid)
{
  GridSettingsState& state = StateOf(grid);
  CLogModDlg* dialog = grid.LogDialog();
  if (!dialog || !dialog->IsShownFlag()) {
    state.Follow().stop();
    return false;
  }
  const int chosen = dialog->ChosenPosition();
  // An unchanged choice is left alone, otherwise every tick would pull the grid back to the logged
  // record while the user scrolls elsewhere.
  if (chosen < 0 || chosen == state.lastFollowed ||
      chosen >= static_cast<int>(state.logRecords.size()))
    return true;
  // The log names its record by the record's sequence number, which runs ahead of the record's
  // position in the file by the records lost before it.
  const uint32_t seq = state.logRecords[static_cast<size_t>(chosen)].RecordNo;
  // Noted before the checks below, so an entry that cannot be located is tried once and its
  // message is not repeated at the next tick.
  state.lastFollowed = chosen;
  CDataStatistics* statistics = grid.Document().statistics;
  // An entry may name a record the file does not hold (after its last step's end): the search
  // would give the file's last record, which is not the one logged.
  if (statistics && statistics->Index() && !statistics->Steps().empty() &&
      seq > statistics->Steps().back().endSeq) {
    // With a last step ending at sequence number 500, an entry naming 520 ends up here and the
    // grid stays where it is.
    platform::MessageBox(&grid, InvalidPositionText(SharedGridState().language), std::wstring(),
                         platform::kMbOk);
    return true;
  }
  const std::optional<uint32_t> position =
      statistics ? PositionOfSeq(*statistics, seq) : std::nullopt;
  if (!position)
    return true;
  // The message has two parameters, so the 64-bit time travels in halves: 5000000000 microseconds
  // go as 705032704 in the low part and 1 in the high part.
  if (const std::optional<uint64_t> time = grid.RecordTimeUs(*position)) {
    grid.SendMessage(Id(GridMessage::kLocateRecord),
                     static_cast<platform::WParam>(*time & 0xFFFFFFFFu),
                     static_cast<platform::LParam>(*time >> 32));
    grid.SetFollowClick();
  }
  return true;
}

bool IsLogFollowRunning(CGridView& grid)
{
  // Asking a grid that has no state yet makes one, whose timer is not running.
  return StateOf(grid).Follow().isActive();
}

// --- auxiliary channels ---

GridAuxChoice& AuxChoiceOf(CGridView& grid)
{
  return StateOf(grid).aux;
}

void FillAuxMapsFromRecordLayer(CGridView& grid)
{
  // Rebuilds both maps from what the record layer shows now: channel to 1 when its column is
  // shown, to 0 when not. Without a table they are left empty. The switches are not touched.
  GridAuxChoice& choice = AuxChoiceOf(grid);
  choice.temperature.clear();
  choice.voltage.clear();
  const VYK90::VarInfoTable* table = TableOf(grid);
  if (!table)
    return;
  const Catalogue& catalogue = grid.LayerCatalogue(kRecordLayer);
  for (const AuxColumn& c : AuxColumnsOf(*table, kRecordLayer, catalogue)) {
    const int shown = IsShown(grid, kRecordLayer, PositionOf(catalogue, c.id)) ? 1 : 0;
    (c.voltage ? choice.voltage : choice.temperature)[c.channel] = shown;
  }
}

void OnAuxDataShow(CGridView& grid)
{
  FillAuxMapsFromRecordLayer(grid);
  GridAuxChoice& choice = AuxChoiceOf(grid);
  CGridDlgAuxDataShow dialog(&grid, grid.Document().param);
  // The shared count serves only while the grid has no table; otherwise the number of the table's
  // groups replaces it.
  dialog.m_nAuxChlCount = SharedGridState().auxCount;
  if (const VYK90::VarInfoTable* table = TableOf(grid))
    dialog.m_nAuxChlCount = static_cast<int>(table->groups.size());
  // The dialog works on copies, so a cancel changes neither the choice nor the columns.
  dialog.m_mapVolChl = choice.voltage;
  dialog.m_mapTmpChl = choice.temperature;
  if (dialog.DoModal() != platform::kIdOk)
    return;
  choice.voltage = dialog.m_mapVolChl;
  choice.temperature = dialog.m_mapTmpChl;
  ApplyAuxColumns(grid);
}

void OnAuxColumnRange(CGridView& grid, unsigned command)
{
  // The switch is found by its distance from the first id: first + 1 flips switches[1]. Ids
  // outside the range are ignored.
  const unsigned first = static_cast<unsigned>(GridSettingsCommand::kTemperatureFirstValue);
  if (command < first || command >= first + kAuxSwitchCount)
    return;
  bool& flag = AuxChoiceOf(grid).switches[command - first];
  flag = !flag;
  // ApplyAuxColumns weighs the maps together with the switches, so they are refreshed first; an
  // older choice would otherwise undo columns changed since.
  FillAuxMapsFromRecordLayer(grid);
  ApplyAuxColumns(grid);
}

void ApplyAuxColumns(CGridView& grid)
{
  const VYK90::VarInfoTable* table = TableOf(grid);
  if (!table)
    return;
  const GridAuxChoice& choice = AuxChoiceOf(grid);
  // The maps come from the record layer alone, but the step layer follows the same choice. Each
  // layer has its own catalogue, so a column's position is looked up anew.
  for (int layer : {kRecordLayer, kStepLayer}) {
    const Catalogue& catalogue = grid.LayerCatalogue(layer);
    for (const AuxColumn& c : AuxColumnsOf(*table, layer, catalogue)) {
      const int position = PositionOf(catalogue, c.id);
      const bool wanted =
          AuxColumnWanted(c, choice.temperature, choice.voltage, choice.switches);
      // Only columns whose state differs from the wanted one are changed, so a second run with the
      // same choice does nothing.
      const bool shown = IsShown(grid, layer, position);
      if (wanted && !shown)
        AppendLayerColumn(grid, position, layer);
      else if (!wanted && shown)
        RemoveLayerColumn(grid, position, layer);
    }
  }
}

void RemoveLayerColumn(CGridView& grid, int position, int layer)
{
  // The position counts in the layer's catalogue, not among the columns on screen.
  grid.SetColumnShown(layer, position, false);
}

void AppendLayerColumn(CGridView& grid, int position, int layer)
{
  grid.SetColumnShown(layer, position, true);
}

}  // namespace gridview
