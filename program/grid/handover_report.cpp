/*
 * Turns one channel record into a single report task and the texts around it: the report path, the
 * task file's name and folder, and the argument lists of two sibling programs. FillReportTasks
 * copies the record into a TaskS and then has BuildExportFileName expand the settings' pattern
 * from that task, so the identity fields must be set before that call. The expansion appends a
 * default name if needed, replaces the keys, shortens long names and then checks that the path
 * stays in its base folder; folders for the report are created after that check has passed. Paths
 * are split through LastSeparatorAt, which steps over two-byte characters.
 */
#include "program/grid/handover_report.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "language/type_names.h"
#include "program/grid/handover_blocks.h"

namespace handover {

namespace {

constexpr char kReplacement = '_';
constexpr char kSpreadsheetMark[] = ".xls";
constexpr char kReservedInNames[] = "/\\<>:\"|?*";
constexpr size_t kKeyTextSize = 32;  // creator, batch, test name, step name, model
constexpr size_t kStepNameAt = 104;  // the step-name text of the test information
constexpr uint64_t kUsPerSecond = 1000000;

bool IsGbkLead(uint8_t c)
{
  return c >= 0x81 && c <= 0xFE;
}
bool IsGbkTrail(uint8_t c)
{
  return c >= 0x40 && c <= 0xFE && c != 0x7F;
}
bool IsSeparator(char c)
{
  return c == '\\' || c == '/';
}

// Offset of the last '\' or '/' that is a character of its own; npos when there is none.
size_t LastSeparatorAt(const std::string& gbk)
{
  // Scans forward because a byte 0x5C met from the back could be the second half of a character.
  // In the bytes 81 5C 2F the pair is stepped over and the '/' at offset 2 is returned.
  size_t last = std::string::npos;
  for (size_t i = 0; i < gbk.size(); ++i) {
    const auto c = static_cast<uint8_t>(gbk[i]);
    if (IsGbkLead(c) && i + 1 < gbk.size() && IsGbkTrail(static_cast<uint8_t>(gbk[i + 1])))
      ++i;
    else if (IsSeparator(gbk[i]))
      last = i;
  }
  return last;
}

bool EndsInSeparator(const std::string& gbk)
{
  // The empty test matters: for "" LastSeparatorAt gives npos and size() - 1 wraps to the same
  // value, so the comparison alone would say true.
  return !gbk.empty() && LastSeparatorAt(gbk) == gbk.size() - 1;
}

// The text of a fixed field up to its first zero byte.
std::string FieldText(const char* field, size_t size)
{
  // strnlen stops at the field's size, so a field filled completely, without a zero byte, is not
  // read past its end.
  return std::string(field, strnlen(field, size));
}

std::string TextOrWord(const char* field, size_t size, const char* word)
{
  const std::string text = FieldText(field, size);
  return text.empty() ? std::string(word) : CleanKeyValue(text);
}

// The four bytes of a value in their stored (little-endian) order, as upper-case hex digits.
std::string StoredBytesHex(uint32_t value)
{
  std::string text;
  // Lowest byte first: 0x01020304 gives "04030201".
  for (int i = 0; i < 4; ++i)
    text += FormatStr("%02X", (value >> (8 * i)) & 0xFFu);
  return text;
}

void ReplaceAll(std::string& text, const std::string& key, const std::string& value)
{
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), value);
    // Steps past the inserted value, so a value that holds its own key cannot be expanded again
    // without end.
    at += value.size();
  }
}

std::filesystem::path NormalPath(const std::string& gbk)
{
  std::filesystem::path p = std::filesystem::path(NativePath(gbk)).lexically_normal();
  // An empty base, from a pattern without a folder, stands for the current folder.
  return p.empty() ? std::filesystem::path(".") : p;
}

bool IsInside(const std::string& path, const std::string& base)
{
  const std::filesystem::path normal = NormalPath(path);
  const std::filesystem::path folder = NormalPath(base);
  if (normal.is_absolute() != folder.is_absolute())
    return false;
  const std::filesystem::path relative = normal.lexically_relative(folder);
  // Works on the texts and does not resolve links. For base /base/r/ and path
  // /base/r/Model/../../../x.xls the normal form is /x.xls, whose relative form starts with "..",
  // so it is refused. A plain "." is refused too, because it is the folder itself and names no
  // file.
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

std::string CleanKeyValue(const std::string& gbk)
{
  std::string clean;
  clean.reserve(gbk.size());
  for (size_t i = 0; i < gbk.size(); ++i) {
    const auto c = static_cast<uint8_t>(gbk[i]);
    // Whole characters must be taken first, since a lead byte looked at alone is above 0x7F and
    // would be replaced by the next test.
    if (IsGbkLead(c) && i + 1 < gbk.size() && IsGbkTrail(static_cast<uint8_t>(gbk[i + 1]))) {
      clean += gbk[i];
      clean += gbk[++i];
    } else if (c < 0x20 || c >= 0x7F || std::strchr(kReservedInNames, gbk[i]) != nullptr) {
      clean += kReplacement;
    } else if (c == '.' && i + 1 < gbk.size() && gbk[i + 1] == '.') {
      // One '_' stands for both dots, so "..." gives "_." and no ".." is left.
      clean += kReplacement;
      ++i;
    } else {
      clean += gbk[i];
    }
  }
  return clean;
}

std::vector<std::pair<std::string, std::string>> ReportPathKeys(const VYK90::TestInfo& test,
                                                                const TaskS& task)
{
  const auto* bytes = reinterpret_cast<const char*>(&test);
  std::string date = "Date", time = "Time";
  const auto seconds = static_cast<time_t>(test.bgn_time / kUsPerSecond);
  struct tm local {};
  // The words Date and Time stay when the conversion fails. Otherwise the values are in the
  // machine's local time zone.
  if (localtime_r(&seconds, &local) != nullptr) {
    date = FormatStr("%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    time = FormatStr("%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
  }
  std::vector<std::pair<std::string, std::string>> keys = {
      {"%User%", TextOrWord(test.creator, kKeyTextSize, "User")},
      {"%StepName%", TextOrWord(bytes + kStepNameAt, kKeyTextSize, "StepName")},
      {"%Batch%", TextOrWord(test.batch, kKeyTextSize, "Batch")},
      {"%Barcode%", "Barcode"},
      {"%TaryBarcode%", "TaryBarcode"},
      {"%DevId%", FormatStr("%d", static_cast<int>(task.MidDevID))},
      {"%UnitId%", FormatStr("%d", static_cast<int>(task.UnitID))},
      {"%Chl%", FormatStr("%02d", static_cast<int>(task.PhyChlID))},
      {"%TestId%", FormatStr("%d", task.TestID)},
      {"%TestName%", TextOrWord(test.description, kKeyTextSize, "TestName")},
      {"%Model%", TextOrWord(test.battery_model, kKeyTextSize, "Model")},
      {"%Date%", date},
      {"%Time%", time},
      {"%MidNuid%", StoredBytesHex(task.MidNuid)},
      {"%UnitNuid%", StoredBytesHex(task.UnitNuid)},
  };
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string PatternBaseFolder(const std::string& pattern)
{
  // For "/base/rep-%User%.xls" the head is "/base/rep-" and the base is "/base/", because "rep-"
  // is only the start of a name.
  const std::string head = pattern.substr(0, pattern.find('%'));
  const size_t separator = LastSeparatorAt(head);
  return separator == std::string::npos ? std::string() : head.substr(0, separator + 1);
}

ExportNameResult ExpandExportPattern(const VYK90::TestInfo& test, const std::string& pattern,
                                     const TaskS& task, std::string& path)
{
  path = pattern;
  if (path.find(kSpreadsheetMark) == std::string::npos) {
    if (!path.empty() && !EndsInSeparator(path))
      path += '\\';
    path += kDefaultReportName;
  }
  // Taken before the keys are replaced: afterwards the '%' that ends the fixed part may be gone,
  // and the base would follow the very values it has to limit.
  const std::string base = PatternBaseFolder(path);
  for (const auto& [key, value] : ReportPathKeys(test, task))
    ReplaceAll(path, key, value);
  path = FitNameComponents(path);  // the test's texts may make a name longer than a file takes
  return IsInside(path, base) ? ExportNameResult::kOk : ExportNameResult::kOutsideBase;
}

ExportNameResult BuildExportFileName(const VYK90::TestInfo& test, const std::string& pattern,
                                     const TaskS& task, std::string& path)
{
  const ExportNameResult result = ExpandExportPattern(test, pattern, task, path);
  // A refused name creates no folder, though path still holds the expanded text.
  if (result == ExportNameResult::kOk)
    CreateMultiDir(SplitAtLastSeparator(path).first);
  return result;
}

std::pair<std::string, std::string> SplitAtLastSeparator(const std::string& gbkPath)
{
  const size_t at = LastSeparatorAt(gbkPath);
  if (at == std::string::npos)
    return {std::string(), gbkPath};
  return {gbkPath.substr(0, at + 1), gbkPath.substr(at + 1)};
}

ExportNameResult FillReportTasks(const VYK90::ChlInfoS& record, const ReportTaskInput& input,
                                 TasksS& tasks)
{
  tasks = TasksS();
  const VYK90::TestInfo& test = record.test_info;
  tasks.User.clear();
  tasks.Time = input.now;
  tasks.Dir = input.pattern;
  tasks.DBServerAddr = FieldText(test.server_addr, sizeof test.server_addr);
  if (tasks.DBServerAddr.empty())
    tasks.DBServerAddr = kLoopbackAddress;
  tasks.DBUser = kTaskDBUser;
  tasks.DBPassWord = input.password;
  tasks.DBPort = kTaskDBPort;
  tasks.DBName = kTaskDBName;
  tasks.Hwnd = 0;
  tasks.CmdFrProc = 0;

  TaskS task;
  task.DevType = record.DevType;
  task.MidDevID = record.MidDevID;
  task.MidNuid = record.MidNuid;
  task.UnitNuid = record.UnitNuid;
  task.UnitID = record.UnitID;
  task.PhyChlID = record.PhyChlID;
  task.ChlIDAuxChlIndex = record.ChlIDAuxChlIndex;
  task.ChlIDRow = test.chl_idrow;
  task.ChlIDCol = test.chl_idcol;
  task.TestID = static_cast<int32_t>(test.test_id);
  task.BgnTestTime = test.bgn_time;
  // An end time of zero marks a test without an end, and the current time takes its place.
  task.EndTestTime = test.end_time != 0 ? test.end_time : input.nowUs;
  std::string path;
  const ExportNameResult result = BuildExportFileName(test, input.pattern, task, path);
  if (result != ExportNameResult::kOk)
    return result;
  std::tie(task.SaveAs, task.Name) = SplitAtLastSeparator(path);
  tasks.TaskList.push_back(std::move(task));
  return result;
}

std::string TaskFileName(const TaskS& task)
{
  // TestID is held signed; the cast back to unsigned prints -1 as 4294967295.
  return FormatStr("%s-%u-%d-%d", DevTypeToStr(task.DevType).c_str(), task.MidNuid,
                   static_cast<int>(task.UnitID), static_cast<int>(task.PhyChlID)) +
         "_" + FormatStr("%u", static_cast<uint32_t>(task.TestID)) + ".xml";
}

std::string TaskFileFolder(const TaskS& task, const std::string& programDir)
{
  if (task.SaveAs.empty())
    return programDir;
  std::string folder = task.SaveAs;
  if (!EndsInSeparator(folder))
    folder += '\\';
  CreateMultiDir(folder);
  // Judges by whether the folder exists and not by the creating call, so a folder that cannot be
  // made leads to the program folder.
  return IsFileExist(folder) ? folder : programDir;
}

std::string WindowIdText(uint64_t windowId)
{
  // Cuts to 32 bits first and then reads the top bit as a sign: 0x80000001 gives -2147483647,
  // while 65536 stays 65536.
  return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(windowId)));
}

std::vector<std::string> BrennowArguments(uint64_t windowId, int language,
                                          const std::string& blockName)
{
  return {"-HWND", WindowIdText(windowId),  "-MapName", blockName, "-ShowMode", "2", "-Mode", "3",
          "-Lang", std::to_string(language)};
}

std::vector<std::string> SorvaneArguments(const std::string& taskPath, int language)
{
  return {taskPath, "-Mode", "1", "-Lang", std::to_string(language)};
}

std::string ArgumentsText(const std::vector<std::string>& arguments)
{
  std::string text;
  for (const std::string& argument : arguments) {
    const bool quote = argument.find(' ') != std::string::npos;
    // Each argument brings its own leading blank, so the line can follow a program name directly.
    text += ' ';
    text += quote ? "\"" + argument + "\"" : argument;
  }
  return text;
}

}  // namespace handover
