/*
 * Runs the two hand-overs from record to program start. Each one fills a channel record, packs it,
 * writes it to a shared block and then starts the other program through Start. Steps run in an
 * order that puts checks before writes and writes before the start, and the first failure is
 * logged and returned as its own result. Program start, process list and user messages come from
 * HandoverEnv, while the mapping stays with the caller in `keep`.
 */
#include "program/grid/handover_commands.h"

#include <tinyxml.h>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace handover {

namespace {

constexpr char kChannelOperation[] = "CGridView::OnMenuData_ChlInfo";
constexpr char kReportOperation[] = "CGridView::OnMenuData_ExportReport";
constexpr int kEnglish = 1;

// Arguments go to the format unchanged, so strings must be passed as c_str() pointers, never as
// std::string objects.
template <typename... Args>
void Log(int level, const char* format, Args... args)
{
  CLogFile::GetInstance().WriteLog(level, kLogCode, format, args...);
}

void TellUser(const HandoverEnv& env, const wchar_t* chinese, const wchar_t* english,
              const std::string& gbkPath)
{
  // English is used for language 1 only; every other number gets the Chinese text. Without a
  // callback the message is dropped.
  if (env.tellUser)
    env.tellUser((env.language == kEnglish ? english : chinese) + platform::GbkPathToWide(gbkPath));
}

HandoverResult Start(const char* operation, const char* programName,
                     const std::vector<std::string>& arguments, const std::string& workingDir,
                     const HandoverEnv& env)
{
  // The name is appended directly, so programDir has to end in a separator.
  const std::string program = env.programDir + programName;
  // An environment without a starter counts as a failed start, which reports the error instead of
  // throwing on an empty function.
  const StartResult result =
      env.start ? env.start(NativePath(program), arguments, workingDir) : StartResult::kFailed;
  if (result == StartResult::kStarted)
    return HandoverResult::kStarted;
  if (result == StartResult::kMissing) {
    Log(logging::kError, "%s: 找不到程序: %s", operation, program.c_str());
    TellUser(env, L"找不到程序: ", L"Program not found: ", program);
  } else {
    Log(logging::kError, "%s: 启动程序失败: %s", operation, program.c_str());
    TellUser(env, L"无法启动程序: ", L"Cannot start the program: ", program);
  }
  return HandoverResult::kStartFailed;
}

}  // namespace

HandoverResult HandOverChannel(const ChannelSource& source, const HandoverEnv& env,
                               platform::SharedBlock& keep)
{
  VYK90::ChlInfoS record;
  VYK90::ChlMapInfoS summary;
  FillChannelRecord(source, kChannelRecordFlags, record);
  FillChannelSummary(source, summary);
  // Checked before packing, so a record without steps touches no block and starts nothing.
  if (record.step_info.steps.empty()) {
    Log(logging::kError, "%s: 无测试信息，pChlInfoS.m_StepS.m_vcStep.size = 0 ", kChannelOperation);
    return HandoverResult::kNoSteps;
  }
  std::vector<uint8_t> data;
  std::string message;
  if (!BuildChannelData(record, summary, data, message)) {
    Log(logging::kError, "%s: 打包通道信息失败: %s", kChannelOperation, message.c_str());
    TellUser(env, L"打包通道信息失败: ", L"Cannot pack the channel information: ", message);
    return HandoverResult::kBlockFailed;
  }
  // The writer has already logged the exact cause under its own operation name; this adds the
  // command's line and the message to the user.
  if (WriteChannelBlock(kChannelBlockOperation, env.channelBlock, data, keep) != BlockResult::kOk) {
    Log(logging::kError, "%s: 创建共享内存失败", kChannelOperation);
    TellUser(env, L"创建共享内存失败: ", L"Cannot create the shared memory block: ",
             env.channelBlock);
    return HandoverResult::kBlockFailed;
  }
  // The start comes last because the program receives the block's name as an argument and may open
  // it at once.
  return Start(kChannelOperation, kBrennowProgram,
               BrennowArguments(env.windowId, env.language, env.channelBlock),
               NativePath(env.programDir), env);
}

HandoverResult HandOverReport(const ChannelSource& source, const std::string& dataPath,
                              const ReportTaskInput& input, const HandoverEnv& env,
                              platform::SharedBlock& keep)
{
  VYK90::ChlInfoS record;
  FillChannelRecord(source, kReportRecordFlags, record);
  TasksS tasks;
  if (FillReportTasks(record, input, tasks) != ExportNameResult::kOk) {
    Log(logging::kError, "%s: 报表文件路径超出报表目录, 拒绝: %s", kReportOperation,
        input.pattern.c_str());
    TellUser(env, L"报表文件路径超出报表目录, 拒绝: ",
             L"The report path leaves its folder, refused: ", input.pattern);
    return HandoverResult::kBadName;
  }
  TiXmlDocument doc;
  std::string error;
  if (!BuildTaskDocument(tasks, doc, error)) {
    Log(logging::kError, "%s: 生成任务 XML 错误: %s", kReportOperation, error.c_str());
    TellUser(env, L"生成任务 XML 错误: ", L"Cannot build the task file: ", error);
    return HandoverResult::kXmlFailed;
  }
  // front() relies on FillReportTasks having left at least one task when it reports kOk.
  const TaskS& task = tasks.TaskList.front();
  const std::string taskPath = TaskFileFolder(task, env.programDir) + TaskFileName(task);
  // The task path stands first because it is needed in every case. Both checks come before the
  // save, so a refused path leaves no task file behind.
  for (const std::string* path : {&taskPath, &dataPath}) {
    // Compares addresses, not text: it asks whether the loop has reached the data path, even if
    // both strings were equal.
    if (path == &dataPath && record.step_info.steps.empty())
      break;  // no block: the data path is not handed over
    if (!IsTaskFileText(*path)) {
      Log(logging::kError, "%s: 路径含代码页936以外的字符, 拒绝: %s", kReportOperation,
          path->c_str());
      TellUser(env, L"路径含代码页936无法表示的字符, 无法交给报表程序: ",
               L"The path holds characters that code page 936 cannot hold, refused: ", *path);
      return HandoverResult::kBadPath;
    }
  }
  // The file is saved before the block is written, because the block's mark announces a task whose
  // file path a running program may follow immediately.
  if (!SaveTaskFile(doc, taskPath, error)) {
    Log(logging::kError, "%s: 保存 XML 失败: %s (%s)", kReportOperation, taskPath.c_str(),
        error.c_str());
    TellUser(env, L"保存 XML 失败: ", L"Cannot save the task file: ", taskPath);
    return HandoverResult::kSaveFailed;
  }
  // Unlike the channel command, a record without steps is no failure here: the block and the look
  // for a running program are skipped, and the program is started with the task file alone.
  if (!record.step_info.steps.empty()) {
    std::vector<uint8_t> data;
    if (!BuildReportData(record, data, error)) {
      Log(logging::kError, "%s: 打包通道信息失败: %s", kReportOperation, error.c_str());
      TellUser(env, L"打包通道信息失败: ", L"Cannot pack the channel information: ", error);
      return HandoverResult::kBlockFailed;
    }
    // Looked up before the block is written; the answer decides after a successful write between
    // kRefreshed and a new start. Without a lister it is false and the program is started.
    const bool running = FindProcessId(kSorvaneProcessName, env.runningPrograms) != 0;
    if (WriteReportBlock(kReportBlockOperation, env.reportBlock, data, dataPath, taskPath, keep) !=
        BlockResult::kOk) {
      Log(logging::kError, "%s: 写入共享内存错误， XML : %s", kReportOperation, taskPath.c_str());
      TellUser(env, L"写入共享内存错误: ", L"Cannot write the shared memory block: ",
               env.reportBlock);
      return HandoverResult::kBlockFailed;
    }
    if (running) {
      Log(logging::kError, "%s: 写入共享内存成功，报表程序已经存在，无需再次启动， XML : %s",
          kReportOperation, taskPath.c_str());
      return HandoverResult::kRefreshed;
    }
  }
  std::vector<std::string> arguments = SorvaneArguments(taskPath, env.language);
  Log(logging::kError, "%s: 保存 XML : %s, 调用参数 : %s", kReportOperation, taskPath.c_str(),
      ArgumentsText(arguments).c_str());
  // Replaced only after the log line above, so the log shows the task path in the same form as the
  // other messages while the starter gets the native one.
  arguments.front() = NativePath(taskPath);
  return Start(kReportOperation, kSorvaneProgram, arguments, std::string(), env);
}

ReportTaskInput ReportTaskInputNow(const std::string& pattern, const std::string& password)
{
  ReportTaskInput input;
  input.pattern = pattern;
  input.password = password;
  input.now = GetLocalTimeStr();
  input.nowUs = GetNowUs();
  return input;
}

}  // namespace handover
