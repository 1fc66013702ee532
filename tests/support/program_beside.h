// The built program started from a test folder of its own, for tests of what it does with the
// files it finds beside itself: the program and the database library are linked (or copied) into
// the folder, the program runs there off screen with its own runtime and configuration folders,
// and the test waits until the program's log shows what it looks for, then ends it from outside.
// Tests only; one program at a time per folder.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/codepage.h"

namespace testsupport {

inline std::string ReadFileBytes(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every log file in a "log" folder under `folder` (with its trailing '/'), as UTF-8. The program
// runs meanwhile and makes and removes files of its own there (a temporary copy renamed once
// whole): a walk that meets an entry gone since it was listed starts again, a few times at most.
inline std::string ProgramLogText(const std::string& folder)
{
  namespace fs = std::filesystem;
  constexpr int kWalks = 10;
  std::string text;
  for (int walk = 0; walk < kWalks; ++walk) {
    text.clear();
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code kind;
      if (it->is_regular_file(kind) && it->path().parent_path().filename() == "log")
        text += platform::GbkToUtf8(ReadFileBytes(it->path()));
    }
    if (!ec)
      break;
  }
  return text;
}

// Links `builtProgram` and the database library beside it into `folder` (copies them where a
// link cannot be made) and makes the program's runtime folder there.
inline void PlaceProgram(const std::string& builtProgram, const std::string& folder)
{
  namespace fs = std::filesystem;
  const fs::path built(builtProgram);
  for (const char* name : {"Ketrin", "libDovrel.so"}) {
    std::error_code ec;
    fs::create_hard_link(built.parent_path() / name, folder + name, ec);
    if (ec)
      fs::copy_file(built.parent_path() / name, folder + name);
  }
  fs::create_directories(folder + "run");
  fs::permissions(folder + "run", fs::perms::owner_all);
}

// How a start beside `folder` ended.
struct ProgramRun {
  bool started = false;
  bool endedByItself = false;  // before `done` held or the wait ran out
  int status = 0;              // its wait status when it ended by itself
  int endStatus = 0;           // its wait status after the signal that ended it
};

// Starts the program placed in `folder` with `args` (after its name), off screen, and waits up to
// 60 s for `done` to hold; then ends it with `endSignal` unless it ended by itself first.
inline ProgramRun RunProgramUntil(const std::string& folder, const std::vector<std::string>& args,
                                  const std::function<bool()>& done, int endSignal = SIGTERM)
{
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + folder + "run");
  env.push_back("XDG_CONFIG_HOME=" + folder + "config");
  env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{folder + "Ketrin"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  ProgramRun run;
  pid_t pid = 0;
  run.started = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
  if (!run.started)
    return run;
  // The program is ended whatever the wait meets: one left running would hold the test's output
  // open, and the test runner would wait for it to its time-out.
  const auto end = [&] {
    if (!run.endedByItself) {
      ::kill(pid, endSignal);
      ::waitpid(pid, &run.endStatus, 0);
    }
  };
  constexpr int kPolls = 600;  // of 100 ms
  try {
    for (int waited = 0; waited < kPolls && !done() && !run.endedByItself; ++waited) {
      run.endedByItself = ::waitpid(pid, &run.status, WNOHANG) == pid;
      ::usleep(100000);
    }
  } catch (...) {
    end();
    throw;
  }
  end();
  return run;
}

}  // namespace testsupport
