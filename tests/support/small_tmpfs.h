// Runs a part of a test in a child process that sees a small tmpfs of its own at a folder of
// the test, with TMPDIR pointing there: the way to a temporary folder that runs full. The child
// gets a mount namespace of its own (and a user namespace first when the test does not run as
// root), so nothing is mounted for anyone else and the mount goes with the child.
//
// A child that cannot make its tmpfs exits with kNoSmallTmpfs and says why on stderr: the test
// then fails with that reason (it is never skipped). Header only.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace testsupport {

inline constexpr int kNoSmallTmpfs = 99;

namespace small_tmpfs_internal {

inline bool WriteProcFile(const char* path, const std::string& text)
{
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

inline bool EnterOwnMounts()
{
  if (::geteuid() == 0)
    return ::unshare(CLONE_NEWNS) == 0;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
         WriteProcFile("/proc/self/setgroups", "deny") &&
         WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace small_tmpfs_internal

// Runs `body` in a child with a tmpfs of `bytes` mounted at `folder` (an existing empty folder)
// and TMPDIR set to it; the child's exit code (128 + the signal's number when one ended it).
inline int RunWithSmallTmpfs(const std::string& folder, size_t bytes,
                             const std::function<int()>& body)
{
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0)
    return kNoSmallTmpfs;
  if (pid == 0) {
    const std::string options = "size=" + std::to_string(bytes);
    if (!small_tmpfs_internal::EnterOwnMounts() ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      std::fprintf(stderr, "no tmpfs of our own at %s: %s\n", folder.c_str(), std::strerror(errno));
      ::_exit(kNoSmallTmpfs);
    }
    ::setenv("TMPDIR", folder.c_str(), 1);
    const int code = body();
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Fills a folder's file system up: one file written until the disk is full. True when it
// ended full (ENOSPC).
inline bool FillFolder(const std::string& folder)
{
  const std::string path = folder + "/filler";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  static const std::string block(4096, 'x');
  int error = 0;
  for (;;) {
    if (::write(fd, block.data(), block.size()) < 0) {
      error = errno;
      break;
    }
  }
  ::close(fd);
  return error == ENOSPC;
}

// A small folder that takes no file: one whose disk is full, or a read-only one.
enum class RefusingFolder { kFull, kReadOnly };
inline constexpr int kFolderNotPrepared = 98;

// Runs `body` in a child (RunWithSmallTmpfs) whose `folder` is a small tmpfs that `prepare` first
// writes into and that is then filled up or made read-only; TMPDIR stays the test's, so that the
// writers' own temporary files keep off the small folder. The child's exit code, or
// kFolderNotPrepared when the folder could not be filled or made read-only.
inline int RunWithRefusingFolder(const std::string& folder, RefusingFolder kind,
                                 const std::function<void()>& prepare,
                                 const std::function<int()>& body)
{
  constexpr size_t kSmallFolder = 256 * 1024;
  const char* tmp = std::getenv("TMPDIR");
  const std::string spool = tmp != nullptr ? tmp : "/tmp";
  return RunWithSmallTmpfs(folder, kSmallFolder, [&] {
    ::setenv("TMPDIR", spool.c_str(), 1);
    if (prepare)
      prepare();
    const bool prepared =
        kind == RefusingFolder::kFull
            ? FillFolder(folder)
            : ::mount("none", folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    return prepared ? body() : kFolderNotPrepared;
  });
}

}  // namespace testsupport
