/*
 * Passes a channel's test or report task from the grid to sibling programs through shared blocks.
 * The menu commands take either channel info, which they first convert to a channel source, or a
 * ready source; EnvFor then turns the settings into the environment the handover functions work
 * with. The two OnMap functions, OnBrennowMapReadOrWrite and OnMapReadWrite, write the same two
 * process-wide blocks without a view or a program start. StableWindowId reads and sets widget
 * properties and counts without a lock, so menu commands belong on the user-interface thread.
 */
#include "program/gridview/grid_handovers.h"

#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "common/file_utils.h"
#include "config/cnfg_settings.h"
#include "language/multi_lang.h"
#include "platform/qt/message_box.h"
#include "program/data/data_chl_info.h"

namespace {

constexpr char kWindowIdProperty[] = "ketrinHandoverWindowId";
// Ids count up from 65536, which keeps them apart from the 0 that stands for no view.
constexpr uint64_t kFirstWindowId = 0x10000;
constexpr wchar_t kMessageCaption[] = L"Ketrin";
constexpr int kEnglish = 1;

// The mappings of the blocks, kept for the station's run so a sibling started later still finds
// them mapped by their writer.
platform::SharedBlock& ChannelBlockHolder()
{
  static platform::SharedBlock block;
  return block;
}
platform::SharedBlock& ReportBlockHolder()
{
  static platform::SharedBlock block;
  return block;
}

handover::HandoverEnv EnvFor(QWidget* view, const GridHandoverSettings& settings)
{
  handover::HandoverEnv env;
  env.programDir = settings.programDir;
  env.windowId = StableWindowId(view);
  env.language = settings.language;
  env.runningPrograms = settings.runningPrograms;
  env.start = &StartProgramDetached;
  env.tellUser = settings.tellUser;
  // A callback from the settings replaces the message box, so tellUser is set in either case. The
  // fallback holds the bare view pointer and must not be called once the view is gone.
  if (!env.tellUser)
    env.tellUser = [view](const std::wstring& text) {
      platform::MessageBox(view, text, kMessageCaption, platform::kMbOk | platform::kMbIconError);
    };
  env.channelBlock = settings.channelBlock;
  env.reportBlock = settings.reportBlock;
  return env;
}

}  // namespace

// Language 1 gives the English text; every other value gives the Chinese one.
std::wstring NoStepsToHandOverText(int language)
{
  return language == kEnglish
             ? L"The file holds no step information: there is no test of this channel to hand "
               L"to the test-building program."
             : L"该文件没有工步信息, 无法将该通道的测试交给建测试程序。";
}

// The language comes from the stored configuration here, but from the language manager in
// ReportHandoverSettings. reportPattern keeps its default, as the channel path does not read it.
GridHandoverSettings ChannelHandoverSettings()
{
  GridHandoverSettings settings;
  settings.programDir = GetModuleDirA();
  settings.language = CCnfgSettings::GetInstance().m_nLanguage;
  return settings;
}

GridHandoverSettings ReportHandoverSettings()
{
  GridHandoverSettings settings;
  settings.programDir = GetModuleDirA();
  settings.language = MultiLang::MultiLangMng::Instance().GetCurLangType();
  settings.reportPattern = CCnfgSettings::GetInstance().m_strReportExportDirPath;
  return settings;
}

// The id is kept on the widget itself: the first view gets 65536, the second 65537, and asking for
// the first again still gives 65536. The counter never steps back, so a destroyed view's id is not
// handed to a later one.
uint64_t StableWindowId(QWidget* view)
{
  static uint64_t next = kFirstWindowId;
  if (view == nullptr)
    return 0;
  // An unset property reads as an invalid QVariant, which marks a view that has no id yet.
  const QVariant kept = view->property(kWindowIdProperty);
  if (kept.isValid())
    return kept.toULongLong();
  const uint64_t id = next++;
  view->setProperty(kWindowIdProperty, QVariant::fromValue<qulonglong>(id));
  return id;
}

handover::HandoverResult OnMenuData_ChlInfo(QWidget* view, const CDataChlInfo& info,
                                            const GridHandoverSettings& settings)
{
  return OnMenuData_ChlInfo(view, handover::ChannelSourceOf(info), settings);
}

handover::HandoverResult OnMenuData_ChlInfo(QWidget* view, const handover::ChannelSource& source,
                                            const GridHandoverSettings& settings)
{
  // Kept in a local because tellUser is needed again after the hand-over returns.
  const handover::HandoverEnv env = EnvFor(view, settings);
  const handover::HandoverResult result =
      handover::HandOverChannel(source, env, ChannelBlockHolder());
  // The hand-over only logs a test without steps (a file cut short before its step section):
  // the user who chose the command is told why no test-building program comes up.
  if (result == handover::HandoverResult::kNoSteps && env.tellUser)
    env.tellUser(NoStepsToHandOverText(settings.language));
  return result;
}

handover::HandoverResult OnMenuData_ExportReport(QWidget* view, const CDataChlInfo& info,
                                                 const std::string& dataPath,
                                                 const GridHandoverSettings& settings)
{
  return OnMenuData_ExportReport(view, handover::ChannelSourceOf(info), dataPath, settings);
}

handover::HandoverResult OnMenuData_ExportReport(QWidget* view,
                                                 const handover::ChannelSource& source,
                                                 const std::string& dataPath,
                                                 const GridHandoverSettings& settings)
{
  const handover::ReportTaskInput input =
      handover::ReportTaskInputNow(settings.reportPattern, settings.dbPassword);
  return handover::HandOverReport(source, dataPath, input, EnvFor(view, settings),
                                  ReportBlockHolder());
}

// Returns true only for kOk; the other block results all become false.
bool OnBrennowMapReadOrWrite(const std::vector<uint8_t>& data, const std::string& name)
{
  return handover::WriteChannelBlock(handover::kChannelBlockOperation, name, data,
                                     ChannelBlockHolder()) == handover::BlockResult::kOk;
}

bool OnMapReadWrite(const std::string& name, const std::vector<uint8_t>& data, bool& running,
                    const std::string& dataPath, const std::string& taskPath,
                    const handover::ProgramLister& runningPrograms)
{
  // Set before the write and independent of it: the caller can get running as true together with a
  // false return. A process id of 0 means not found.
  running = handover::FindProcessId(handover::kSorvaneProcessName, runningPrograms) != 0;
  return handover::WriteReportBlock(handover::kReportBlockOperation, name, data, dataPath, taskPath,
                                    ReportBlockHolder()) == handover::BlockResult::kOk;
}

handover::StartResult StartProgramDetached(const std::string& program,
                                           const std::vector<std::string>& arguments,
                                           const std::string& workingDir)
{
  // Tested first to tell kMissing from kFailed. A file without execute permission also counts as
  // missing, and a bare name is not searched for in PATH.
  if (::access(program.c_str(), X_OK) != 0)
    return handover::StartResult::kMissing;
  QStringList list;
  // Each argument stays a separate list entry and no shell splits it, so a path with spaces
  // arrives whole.
  for (const std::string& argument : arguments)
    list << QString::fromStdString(argument);
  // The program runs on independently of this one; true says that it was started, not that it did
  // its work.
  const bool started = QProcess::startDetached(QString::fromStdString(program), list,
                                               QString::fromStdString(workingDir));
  return started ? handover::StartResult::kStarted : handover::StartResult::kFailed;
}
