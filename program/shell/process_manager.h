// CProcessManager: finds running programs by the name of their executable file, over /proc.
//
// A process's executable name is the last component of its /proc/<pid>/exe link; for a process
// whose link cannot be read (another user's), the first word of its command line. Names are
// compared after the process's name is upper-cased, so wanted names are given in upper case.
//
// Windows: this platform has no list of top-level windows that belongs to processes, so
// GetWindowOfProcess finds none and FindWindowsOfProcesses stands for a process by its first
// window (none); programs of the test system reach the running program through its local socket.
// Stateless; any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

using WindowHandle = uintptr_t;

class CProcessManager {
public:
  static constexpr size_t kMaxIds = 32;

  virtual ~CProcessManager() = default;

  // Ids of the processes whose upper-cased executable name equals name, in ascending id order
  // (the order /proc lists them), at most kMaxIds. Returns their count.
  int FindProcessByName(const std::wstring& name, std::vector<pid_t>& ids) const;
  // The first top-level window of the process; 0 (none) here.
  WindowHandle GetWindowOfProcess(pid_t pid) const;
  // For the first process of a listed name that can be examined and whose window is not yet in
  // `known`: appends that window to known and returns it. Otherwise 0, `out` the last window seen.
  WindowHandle FindWindowsOfProcesses(const std::vector<std::wstring>& names,
                                      std::vector<WindowHandle>& known, WindowHandle& out) const;

  // The upper-cased executable name of a process; empty when it cannot be read. procRoot is the
  // /proc folder (tests may point elsewhere).
  static std::wstring ExecutableName(pid_t pid, const std::string& procRoot = "/proc");
  // The executable name as spelled (for exact, case-sensitive comparisons).
  static std::wstring ExactExecutableName(pid_t pid, const std::string& procRoot = "/proc");
  // Every process id, ascending.
  static std::vector<pid_t> ProcessIds(const std::string& procRoot = "/proc");
  // True when the process runs as the user `uid` (the owner of its /proc folder, its effective
  // user); false when it cannot be told (the process is gone).
  static bool RunsAs(pid_t pid, uid_t uid, const std::string& procRoot = "/proc");
};
