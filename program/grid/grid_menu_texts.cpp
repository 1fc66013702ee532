/*
 * Holds the record grid's context menus as constant tables and answers questions about them by
 * linear search. The accessors hand out views of the tables, while SubMenuLabel and GridMenuText
 * look up one label by kind or by command id. MenuStateFor turns the click and the selection into
 * flags, and DisabledItemTip turns those flags back into the reason an item is greyed, so a caller
 * computes the state first and passes it on. Nothing here changes after compilation.
 */
#include "program/grid/grid_menu_texts.h"

namespace gridview {

namespace {

using E = GridMenuEntry;

// Constexpr, so that the tables can store plain unsigned ids and still be compile-time constants.
constexpr unsigned C(GridCommand c)
{
  return static_cast<unsigned>(c);
}

// The fold items join a sign and a layer name; the table holds the joined texts.
constexpr GridMenuEntry kFold[] = {
    {E::kItem, C(GridCommand::kFoldCycle), L"+循环层", L"+Cycle Layer"},
    {E::kItem, C(GridCommand::kFoldStep), L"+工步层", L"+Step Layer"},
    {E::kItem, C(GridCommand::kFoldRecord), L"+记录层", L"+Record Layer"},
    {E::kSeparator},
    {E::kItem, C(GridCommand::kUnfoldCycle), L"-循环层", L"-Cycle Layer"},
    {E::kItem, C(GridCommand::kUnfoldStep), L"-工步层", L"-Step Layer"},
    {E::kItem, C(GridCommand::kUnfoldRecord), L"-记录层", L"-Record Layer"},
};

// TimeFormatCommand finds a command by adding an index to kTimeAuto, so it depends on the numeric
// order of the ids, not on the order of these rows.
constexpr GridMenuEntry kTime[] = {
    {E::kItem, C(GridCommand::kTimeAuto), L"自动", L"Auto"},
    {E::kItem, C(GridCommand::kTimeDay), L"天", L"Day"},
    {E::kItem, C(GridCommand::kTimeHour), L"小时", L"Hour"},
    {E::kItem, C(GridCommand::kTimeMinute), L"分钟", L"Minute"},
    {E::kItem, C(GridCommand::kTimeSecond), L"秒", L"Second"},
    {E::kItem, C(GridCommand::kTimeMillisecond), L"毫秒", L"millisecond"},
    {E::kItem, C(GridCommand::kTimeMicrosecond), L"微秒", L"microsecond"},
};

constexpr GridMenuEntry kShow[] = {
    {E::kItem, C(GridCommand::kShowCycleOnly), L"只看循环层", L"Cycle Only"},
    {E::kItem, C(GridCommand::kShowStepOnly), L"只看工步层", L"Step Only"},
    {E::kItem, C(GridCommand::kShowRecordOnly), L"只看记录层", L"Record Only"},
    {E::kItem, C(GridCommand::kShowAll), L"显示全部", L"Show All"},
};

// Submenu rows carry id 0 and are told apart by their kind alone. Shortcut hints are part of the
// label, so GridMenuText returns them with it.
constexpr GridMenuEntry kMain[] = {
    {E::kFoldMenu, 0, L"折叠/展开", L"Folding/Unfolding"},
    {E::kItem, C(GridCommand::kFoldUp), L"向上折叠", L"Folding Up"},
    {E::kSeparator},
    {E::kTimeMenu, 0, L"时间方案", L"Time Format"},
    {E::kSeparator},
    {E::kItem, C(GridCommand::kParameterSetting), L"参数设置", L"Parameter Setting"},
    {E::kShowMenu, 0, L"显示模式", L"Show Mode"},
    {E::kItem, C(GridCommand::kResetView), L"视图恢复 Ctrl+Home", L"Reset View Ctrl+Home"},
    {E::kItem, C(GridCommand::kShowEnd), L"显示末尾 Ctrl+End", L"Show End Ctrl+End"},
    {E::kSeparator},
    {E::kItem, C(GridCommand::kCopy), L"复制   Ctrl+C", L"Copy   Ctrl+C"},
    {E::kSeparator},
    {E::kItem, C(GridCommand::kChannelInfo), L"通道信息", L"Channel Infomation"},
    {E::kItem, C(GridCommand::kLog), L"日志", L"Log"},
    {E::kSeparator},
    {E::kItem, C(GridCommand::kMarkDcir), L"标记为DCIR(Ctrl+D)", L"Marking DCIR(Ctrl+D)"},
    {E::kItem, C(GridCommand::kDcir), L"DCIR", L"DCIR"},
    {E::kItem, C(GridCommand::kDcirP), L"DCIR-P", L"DCIR-P"},
    {E::kItem, C(GridCommand::kStepProcess), L"工步过程", L"Step Process"},
    {E::kSeparator},
    {E::kItem, C(GridCommand::kExport), L"导出", L"Export"},
    {E::kSeparator},
    {E::kItem, C(GridCommand::kPrint), L"打印   Ctrl+P", L"Print  Ctrl+P"},
    {E::kItem, C(GridCommand::kPrintPreview), L"打印预览", L"Print Preview"},
    {E::kSeparator},
    {E::kItem, C(GridCommand::kSearch), L"搜索    Ctrl+F", L"Search  Ctrl+F"},
};

}  // namespace

// The span points into static storage, so it stays valid for the whole run and callers need not
// copy the entries.
std::span<const GridMenuEntry> MainMenuEntries()
{
  return kMain;
}
std::span<const GridMenuEntry> FoldMenuEntries()
{
  return kFold;
}
std::span<const GridMenuEntry> TimeMenuEntries()
{
  return kTime;
}
std::span<const GridMenuEntry> ShowMenuEntries()
{
  return kShow;
}

// Returns the first entry of the kind, which is exact only for the submenu kinds because each
// occurs once in kMain. With kItem it would return the label of kFoldUp, the first plain item.
std::wstring SubMenuLabel(GridMenuEntry::Kind kind, int language)
{
  for (const GridMenuEntry& e : kMain)
    if (e.kind == kind)
      return e.Text(language);
  return {};
}

std::wstring GridMenuText(unsigned id, int language)
{
  // The kind test keeps id 0 from matching a submenu row or a separator, which both hold 0.
  for (std::span<const GridMenuEntry> menu :
       {MainMenuEntries(), FoldMenuEntries(), TimeMenuEntries(), ShowMenuEntries()})
    for (const GridMenuEntry& e : menu)
      if (e.kind == GridMenuEntry::kItem && e.id == id)
        return e.Text(language);
  return {};
}

GridMenuState MenuStateFor(int clickedLayer, int selectedRows, int highlightedColumns,
                           int processStep, bool hasStepProgram)
{
  GridMenuState state;
  // Layer 0 (a cycle row) and -1 (no row) both leave this false.
  state.foldUp = clickedLayer > 0;
  state.markDcir = selectedRows >= 2;
  state.copy = highlightedColumns > 0 || selectedRows > 0;
  // Kept apart from stepProcess so that DisabledItemTip can tell a file without a program from a
  // click on the wrong row.
  state.stepProgramMissing = !hasStepProgram;
  // Step 0 is a valid step; only negative values mean none.
  state.stepProcess = processStep >= 0 && hasStepProgram;
  return state;
}

std::wstring DisabledItemTip(unsigned id, const GridMenuState& state, int language)
{
  const bool english = language == 1;
  if (id == C(GridCommand::kFoldUp) && !state.foldUp)
    return english ? L"Right-click a step or record row to fold up to it"
                   : L"在工步行或记录行上右击才能向上折叠";
  if (id == C(GridCommand::kMarkDcir) && !state.markDcir)
    return english ? L"Select at least two rows to mark them for the DCIR"
                   : L"至少选中两行才能标记为DCIR";
  if (id == C(GridCommand::kCopy) && !state.copy)
    return english ? L"Select rows or columns to copy" : L"先选中要复制的行或列";
  // Must come before the next test: without a step program no other row would help, so advice to
  // click one would mislead.
  if (id == C(GridCommand::kStepProcess) && !state.stepProcess && state.stepProgramMissing)
    return english ? L"The file holds no step information: there is no step process to show"
                   : L"该文件没有工步信息, 无法查看工步过程";
  if (id == C(GridCommand::kStepProcess) && !state.stepProcess)
    return english ? L"Right-click a step or record row to see its step process"
                   : L"在工步行或记录行上右击才能查看工步过程";
  // Reached for enabled items and for ids that no flag governs.
  return std::wstring();
}

}  // namespace gridview
