// The report task of the report hand-over: the report file name that the settings' path pattern
// gives for one test, the task list written as the task file, the task file's name and folder,
// and the command lines of both sibling programs.
//
// Texts are narrow code page 936; paths use '\' or '/' (either, mixed) as NativePath reads them.
// Values taken from the test information come from the data file and are cleaned before they
// enter a path (CleanKeyValue), and an expanded name that would still leave the pattern's base
// folder is refused. The functions keep no state and may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/chl_info.h"
#include "program/settings/task_file.h"

namespace handover {

// The report file name appended to a pattern that names no spreadsheet file.
inline constexpr char kDefaultReportName[] = "%TestName%-%DevId%-%UnitId%%Chl%-%TestId%.xls";

// A text of the test information made safe for one component of a path: '/', '\', the
// characters Windows reserves in names (< > : " | ? *), control bytes and bytes that are not
// code page 936 become '_', and so does each ".." pair. Two-byte code page 936 characters stay
// whole (their second byte may be 0x5C or 0x7C without being a separator).
std::string CleanKeyValue(const std::string& gbk);

// The 15 keys of a report path pattern with their values for a test and its task, in ascending
// byte order of the key text. Text values are cleaned; empty ones give their fallback word.
std::vector<std::pair<std::string, std::string>> ReportPathKeys(const VYK90::TestInfo& test,
                                                                const TaskS& task);

// The pattern's base folder: its text up to and including the last separator in front of the
// first '%' (the whole pattern's folder when it holds no '%').
std::string PatternBaseFolder(const std::string& pattern);

enum class ExportNameResult {
  kOk,
  kOutsideBase,  // the expanded path leaves the pattern's base folder
};

// Expands the pattern for one task: a pattern that holds ".xls" nowhere gets a separator (unless
// it ends in one) and kDefaultReportName appended; then every key is replaced, key by key in
// ascending order, searching on after each inserted value. Does not touch the file system.
ExportNameResult ExpandExportPattern(const VYK90::TestInfo& test, const std::string& pattern,
                                     const TaskS& task, std::string& path);

// ExpandExportPattern, then the folder part of the path is created with all missing levels.
ExportNameResult BuildExportFileName(const VYK90::TestInfo& test, const std::string& pattern,
                                     const TaskS& task, std::string& path);

// Splits a path after its last '\' or '/' (a code page 936 trail byte 0x5C is no separator):
// the folder with its separator, and the rest.
std::pair<std::string, std::string> SplitAtLastSeparator(const std::string& gbkPath);

// What a report task needs besides the channel record.
struct ReportTaskInput {
  std::string pattern;   // report export path pattern of the settings
  std::string password;  // database password setting; never logged
  std::string now;       // the local time text of the task list
  uint64_t nowUs = 0;    // the current time in microseconds (for an unfinished test)
};

// The task list of the report hand-over for a filled channel record: one task with the record's
// identity and test, its SaveAs and Name from BuildExportFileName. kOutsideBase leaves `tasks`
// without a task.
ExportNameResult FillReportTasks(const VYK90::ChlInfoS& record, const ReportTaskInput& input,
                                 TasksS& tasks);

// "<device type name>-<MidNuid>-<UnitID>-<PhyChlID>_<TestID>.xml".
std::string TaskFileName(const TaskS& task);

// The folder of the task file: SaveAs with a separator after it, created with all missing
// levels; the program folder when it still does not exist.
std::string TaskFileFolder(const TaskS& task, const std::string& programDir);

// The window handle as the siblings read it: the signed decimal text of its low 32 bits.
std::string WindowIdText(uint64_t windowId);

// The program file names of the siblings, in the program folder.
inline constexpr char kBrennowProgram[] = "Brennow.exe";
inline constexpr char kSorvaneProgram[] = "Sorvane.exe";
// The executable name under which a running report-setting program is looked for.
inline constexpr wchar_t kSorvaneProcessName[] = L"Sorvane.exe";

// Arguments of the test-building program:
//   -HWND <id> -MapName <block> -ShowMode 2 -Mode 3 -Lang <language>
// (the block is "Brennow_Map_FromDA" but where tests keep theirs apart).
std::vector<std::string> BrennowArguments(uint64_t windowId, int language,
                                          const std::string& blockName);

// Arguments of the report-setting program: <task file> -Mode 1 -Lang <language>
std::vector<std::string> SorvaneArguments(const std::string& taskPath, int language);

// The arguments as one line for the log, each one that holds a blank in double quotes.
std::string ArgumentsText(const std::vector<std::string>& arguments);

}  // namespace handover
