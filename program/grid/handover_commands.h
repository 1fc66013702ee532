// The two hand-overs of the record grid as whole commands, without windows:
//   - the channel hand-over (command 45030): the channel block for the test-building program
//     (Brennow) and its start;
//   - the report hand-over (command 45040): the report task file, the report block and, unless a
//     running report-setting program (Sorvane) takes the task from the block, its start.
// What needs the window system or the shell comes in through HandoverEnv: the program start, the
// list of running programs and the message to the user. Failures go to the log (code 653, the
// error level; the block trace at the trace level); a sibling that is missing or cannot be
// started is also told to the user. The database password never reaches the log.
//
// User-interface thread: the commands do not wait for the siblings. The SharedBlock passed in
// keeps the block mapped after the command; the caller holds it for the station's run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/shared_memory.h"
#include "program/grid/handover_blocks.h"
#include "program/grid/handover_report.h"

namespace handover {

// The names the block writers log under.
inline constexpr char kChannelBlockOperation[] = "CGridView::OnBrennowMapReadOrWrite";
inline constexpr char kReportBlockOperation[] = "CGridView::OnMapReadWrite";

enum class StartResult {
  kStarted,
  kMissing,  // no executable program file at the path
  kFailed,   // the system could not start it
};

// Starts a program (native path, UTF-8) with an argument vector, never through a shell, in the
// working folder (empty: the caller's), and does not wait for it.
using ProgramStarter =
    std::function<StartResult(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingDir)>;

struct HandoverEnv {
  std::string programDir;  // code page 936, ending in a separator; the siblings lie here
  uint64_t windowId = 0;   // stable id of the grid's window, handed to the test-building program
  int language = 0;        // language number handed to the sibling (0 Chinese, 1 English)
  ProgramLister runningPrograms;  // for the report hand-over's look for a running Sorvane
  ProgramStarter start;
  std::function<void(const std::wstring&)> tellUser;  // may be empty
  std::string channelBlock = kChannelBlockName;
  std::string reportBlock = ReportBlockName();
};

enum class HandoverResult {
  kStarted,      // the block (when there was one to write) is written and the sibling started
  kRefreshed,    // report: the running sibling takes the task from the block; nothing started
  kNoSteps,      // channel: the record holds no step; nothing written, nothing started
  kBadName,      // report: the report path left its base folder
  kBadPath,      // report: a path the block and task file cannot carry in code page 936
  kXmlFailed,    // report: the task list cannot be written as XML
  kSaveFailed,   // report: the task file cannot be saved
  kBlockFailed,  // the block was refused or could not be written
  kStartFailed,  // the sibling is missing or could not be started
};

// The channel hand-over (logged as "CGridView::OnMenuData_ChlInfo").
HandoverResult HandOverChannel(const ChannelSource& source, const HandoverEnv& env,
                               platform::SharedBlock& keep);

// The report hand-over (logged as "CGridView::OnMenuData_ExportReport"). `dataPath` is the open
// test-data file (a narrow path: platform::WideToGbkPath). The block's path fields are code page
// 936: a data or task path that holds a character code page 936 has not is refused (kBadPath)
// before anything is written.
HandoverResult HandOverReport(const ChannelSource& source, const std::string& dataPath,
                              const ReportTaskInput& input, const HandoverEnv& env,
                              platform::SharedBlock& keep);

// The current time of a report task: local clock read once, milliseconds kept.
ReportTaskInput ReportTaskInputNow(const std::string& pattern, const std::string& password);

}  // namespace handover
