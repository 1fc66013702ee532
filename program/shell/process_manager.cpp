/*
 * Reads process ids, owners and executable names from a /proc tree and searches running programs
 * by name. Both searches take a fresh id list at each call and then look up the names one by one,
 * so a process may end between the two steps; its name then cannot be read and matches no wanted
 * program.
 */
#include "program/shell/process_manager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <fstream>

#include "platform/base/codepage.h"

namespace {

std::vector<pid_t> ListProcesses(const std::string& procRoot)
{
  std::vector<pid_t> ids;
  DIR* dir = ::opendir(procRoot.c_str());
  if (!dir)
    return ids;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Process folders have all-digit names; this passes over entries such as "self", "meminfo" and
    // "..".
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit))
      ids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  ::closedir(dir);
  // readdir promises no order. Sorting the numbers, not the names, puts 9 before 10.
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string BaseName(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when the process's memory could be read by us (what opening it for query and read asks).
bool CanExamine(pid_t pid, const std::string& procRoot)
{
  // access only asks about the permission, for the real user id, and opens nothing.
  return ::access((procRoot + "/" + std::to_string(pid) + "/mem").c_str(), R_OK) == 0;
}

}  // namespace

std::vector<pid_t> CProcessManager::ProcessIds(const std::string& procRoot)
{
  return ListProcesses(procRoot);
}

bool CProcessManager::RunsAs(pid_t pid, uid_t uid, const std::string& procRoot)
{
  struct stat st {};
  return ::stat((procRoot + "/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == uid;
}

std::wstring CProcessManager::ExecutableName(pid_t pid, const std::string& procRoot)
{
  std::wstring wide = ExactExecutableName(pid, procRoot);
  for (wchar_t& c : wide)
    c = static_cast<wchar_t>(std::towupper(c));
  return wide;
}

std::wstring CProcessManager::ExactExecutableName(pid_t pid, const std::string& procRoot)
{
  const std::string base = procRoot + "/" + std::to_string(pid);
  std::string name;
  char link[4096];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  const ssize_t n = ::readlink((base + "/exe").c_str(), link, sizeof link - 1);
  if (n > 0) {
    std::string target(link, static_cast<size_t>(n));
    // Linux adds this suffix to the link once the running program's file is removed or replaced:
    // "/opt/app (deleted)" must still give "app".
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
      target.erase(target.size() - deleted.size());
    name = BaseName(target);
  } else {
    std::ifstream cmdline(base + "/cmdline", std::ios::binary);
    std::string first;
    // Arguments in cmdline are separated by zero bytes, so reading up to the first one gives the
    // program's own word. An empty cmdline gives an empty name.
    std::getline(cmdline, first, '\0');
    name = BaseName(first);
  }
  return platform::FsPathToWide(name);
}

int CProcessManager::FindProcessByName(const std::wstring& name, std::vector<pid_t>& ids) const
{
  ids.clear();
  for (pid_t pid : ListProcesses("/proc")) {
    // Checked before adding, so the list stops at kMaxIds entries, those with the lowest ids.
    if (ids.size() >= kMaxIds)
      break;
    if (ExecutableName(pid) == name)
      ids.push_back(pid);
  }
  return static_cast<int>(ids.size());
}

WindowHandle CProcessManager::GetWindowOfProcess(pid_t) const
{
  return 0;
}

WindowHandle CProcessManager::FindWindowsOfProcesses(const std::vector<std::wstring>& names,
                                                     std::vector<WindowHandle>& known,
                                                     WindowHandle& out) const
{
  for (pid_t pid : ListProcesses("/proc")) {
    const std::wstring exe = ExecutableName(pid);
    if (std::find(names.begin(), names.end(), exe) == names.end() || !CanExamine(pid, "/proc"))
      continue;
    const WindowHandle window = GetWindowOfProcess(pid);
    // GetWindowOfProcess gives 0 for every process, so the first match adds 0 to `known` and
    // returns it, leaving `out` untouched. With 0 already known, each match only sets `out` and
    // the loop runs to its end. The return value is 0 both ways; the growth of `known` tells them
    // apart.
    if (std::find(known.begin(), known.end(), window) == known.end()) {
      known.push_back(window);
      return window;
    }
    out = window;
  }
  return 0;
}
