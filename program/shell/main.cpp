// Ketrin, the data-analysis station: process entry.
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/ending_signals.h"
#include "platform/base/fs.h"
#include "platform/qt/main_window.h"
#include "platform/qt/message_box.h"
#include "program/refresh/refresh_run.h"
#include "program/shell/command_line.h"
#include "program/shell/crash_report.h"
#include "program/shell/handover_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/main_frame.h"
#include "program/shell/shell_log.h"
#include "program/shell/single_instance.h"
#include "program/shell/toolbar_icons.h"

namespace {

// How long a start that met an ending program waits for it to end (a message box it shows as it
// ends, the settings it writes) before it gives up.
constexpr int kEndingWaitMs = 120000;

// How often an ending asked for by a signal looks again whether dialogs are still in its way.
constexpr int kEndingLookMs = 50;

// Ends the program as its own close does, once a signal asked for it: a menu or a dialog that
// waits for an answer is dismissed as by Esc (a dialog's answer is Cancel), then the main window
// closes (its test windows write their layouts) and the event loop ends, so that ExitInstance
// writes the settings. Looked at again while dialogs are still in the way (one dismissed may
// lead to another); the alarm of the ending signals bounds the whole.
void EndAsAClose(CMainFrame* const& frame)
{
  QWidget* waiting = QApplication::activePopupWidget();
  if (waiting == nullptr)
    waiting = QApplication::activeModalWidget();
  if (waiting != nullptr) {
    if (auto* dialog = qobject_cast<QDialog*>(waiting))
      dialog->reject();
    else
      waiting->close();
    QTimer::singleShot(kEndingLookMs, [&frame] { EndAsAClose(frame); });
    return;
  }
  if (frame != nullptr)
    frame->close();
  QCoreApplication::quit();
}

// The frames that hand this start's arguments to the running instance.
std::vector<handover::Frame> HandOverFrames(const std::vector<std::wstring>& args)
{
  std::vector<handover::Frame> frames;
  if (args.size() > 1) {
    // Arguments too many for one frame go in several, each a hand-over of its own.
    frames = handover::ArgumentFrames({args.begin() + 1, args.end()});
    CLogFile::GetInstance().WriteLog(4, 0, "cmd count=%d", static_cast<int>(args.size()));
    for (const handover::Frame& frame : frames)
      CLogFile::GetInstance().WriteLog(4, 0, "cmd=%s", platform::WideToGbk(frame.text).c_str());
  } else {
    frames.push_back({handover::kKindNothing, std::wstring()});
  }
  return frames;
}

// The exit code of a start whose hand-over did not end in the running program taking it.
int HandOverFailed(single_instance::HandOverResult result)
{
  // A running program that is busy may take the arguments after the wait: this start cannot
  // tell, and says so rather than that they were refused.
  std::fputs(result == single_instance::HandOverResult::NoAnswer
                 ? "Ketrin: the running program has not answered yet; it may still take the "
                   "arguments\n"
             : result == single_instance::HandOverResult::StillEnding
                 ? "Ketrin: the running program is ending and has not ended yet; start Ketrin "
                   "again once it has\n"
                 : "Ketrin: the running program did not take the arguments\n",
             stderr);
  return 1;
}

// This start's working folder; empty when it cannot be told (a folder removed meanwhile).
std::string WorkingDir()
{
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec);
  return ec ? std::string() : dir.string();
}

// The program from its command line to its last window; its exit code.
int RunProgram(int argc, char** argv)
{
  const shell::CommandLine line = shell::ParseCommandLine(argc, argv);
  if (line.help || line.version) {
    std::fputs((line.help ? shell::HelpText() : shell::VersionText()).c_str(), stdout);
    return 0;
  }
  // Before anything reads a file: a file that crashes its reader still leaves a report.
  crash_report::Install(platform::WritableDataDir() + shell::kCrashDumpFolder,
                        shell::kProgramVersion);
  CLogFile::GetInstance().SetCountingRule(CLogFile::CountingRule::Program);
  std::vector<std::wstring> files;
  for (const std::string& file : line.files)
    files.push_back(platform::FsPathToWide(file));
  // Files named relative to this start's folder: the running program, which may take them over,
  // works in a folder of its own.
  const std::string workingDir = WorkingDir();
  if (!workingDir.empty())
    files = shell::WithAbsoluteFiles(files, workingDir);
  std::vector<std::wstring> args{L"Ketrin"};
  args.insert(args.end(), files.begin(), files.end());

  std::vector<std::string> qtArguments = line.qtArguments;
  std::vector<char*> qtArgv;
  for (std::string& a : qtArguments)
    qtArgv.push_back(a.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArguments.size());
  QApplication qtApp(qtArgc, qtArgv.data());
  CMainFrame* frame = nullptr;
  // SIGTERM (a desktop session that ends, `kill`) and SIGHUP end the program as its own close
  // does, from the first moment the event loop can hear of them.
  std::unique_ptr<QSocketNotifier> endingNotifier;
  const auto endOnSignal = [&frame, &endingNotifier] {
    if (endingNotifier)
      endingNotifier->setEnabled(false);
    shell_log::EndingSignalArrived(platform::EndingSignal());
    EndAsAClose(frame);
  };
  if (const int endingSignals = platform::InstallEndingSignals(); endingSignals >= 0) {
    endingNotifier = std::make_unique<QSocketNotifier>(endingSignals, QSocketNotifier::Read);
    QObject::connect(endingNotifier.get(), &QSocketNotifier::activated, endOnSignal);
  }
  // Windows without an owner (a box before the main window stands) show the program's icon too.
  QApplication::setWindowIcon(toolbar_icons::ProgramIcon());
  platform::InstallFontSubstitutes();

  CKetrinApp& app = CKetrinApp::Instance();
  if (!app.InitInstance(args)) {
    if (!app.StartFailure().empty())
      platform::MessageBox(nullptr, app.StartFailure(), L"KETRIN", platform::kMbOk);
    return 1;
  }
  ApplyWindowSystemLanguage(app.Language());

  // Before the main window is made and from its closing on, this program takes no frames: a
  // start that sends one waits for it to end and runs in its place.
  single_instance::CInstanceServer server(
      [&frame](const handover::Frame& f) { return frame->AcceptFrame(f); },
      [&frame] { return frame == nullptr || frame->Closing(); });
  const std::string runtimeDir = single_instance::RuntimeDir();
  // A running program takes the arguments; without one (a folder where no socket can be made)
  // this start runs on its own, as when there is no safe folder.
  if (!runtimeDir.empty() && !server.Listen(runtimeDir) && server.AnotherInstanceRuns()) {
    const single_instance::HandOverResult result =
        single_instance::HandOver(runtimeDir, HandOverFrames(args), kEndingWaitMs);
    if (result == single_instance::HandOverResult::Accepted)
      return 0;
    if (result != single_instance::HandOverResult::Ended)
      return HandOverFailed(result);
    if (platform::EndingSignal() != 0)
      return 1;  // asked to end meanwhile: not started anew
    // The program this start met has ended, its settings and layouts written: this start begins
    // anew, so that it reads them as they are now, and runs in its place (or hands its files to
    // a start that came first).
    std::fflush(nullptr);
    ::execv("/proc/self/exe", argv);
    std::fprintf(stderr, "Ketrin: the program could not start again: %s\n", std::strerror(errno));
    return 1;
  }

  CMainFrame mainFrame;
  frame = &mainFrame;
  mainFrame.SetTitleText(L"KETRIN " + platform::Utf8ToWide(shell::kProgramVersion));
  mainFrame.resize(1200, 800);
  if (!app.OpenStartFiles(args))
    return 1;
  mainFrame.show();
  // A signal that came before the loop ran (while the start waited for an answer) ends it here.
  int code = 0;
  if (platform::EndingSignal() == 0)
    code = qtApp.exec();
  else
    endOnSignal();
  frame = nullptr;
  app.ExitInstance();
  return code;
}

}  // namespace

int main(int argc, char** argv)
{
  // The windows are gone and the settings written; a Data Refresh still waiting for its server
  // ends with the process, before the static objects it uses are destroyed (refresh_run.h).
  refresh::RefreshRun::ExitProcess(RunProgram(argc, argv));
}
