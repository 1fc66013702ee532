// Writes the sample test-data file of a plausible cell test to the path given on the command
// line; the README's run command opens it when it is given no file.
//
//   ketrin_make_sample [--] FILE.qdr        ketrin_make_sample --help
//
// The file is written beside its final name under a hidden temporary one and takes the final
// name only once every byte is on the disk, so that a failure (a full disk, a missing or
// read-only folder) leaves no partial file there and a file already there as it was. Exit code 0
// when written, 1 when it could not be (the cause is printed), 2 for wrong arguments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/file_io.h"
#include "tests/support/sample_cell_test_writer.h"

namespace {

constexpr const char* kUsage = "usage: %s [--] FILE.qdr\n"
                               "Writes the sample test-data file of a cell test to FILE.qdr.\n";

// Writes the sample to `path` through a temporary file beside it; 0 or the system's error number.
int WriteWhole(const std::string& path, testsupport::SampleCellSummary& summary)
{
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string temp = folder + "." + path.substr(folder.size()) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0)
    return errno;
  int error = ::fchmod(fd, platform::ModeOfNewFile()) == 0 ? 0 : errno;
  ::close(fd);
  if (error == 0) {
    errno = 0;
    if (!testsupport::WriteSampleCellTest(temp, &summary))
      error = errno != 0 ? errno : EIO;
  }
  if (error == 0) {
    const int written = ::open(temp.c_str(), O_RDONLY);
    if (written < 0 || ::fsync(written) != 0)
      error = errno;
    if (written >= 0)
      ::close(written);
  }
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
    error = errno;
  if (error != 0)
    ::unlink(temp.c_str());
  return error;
}

}  // namespace

int main(int argc, char** argv)
{
  std::string path;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options && (a == "--help" || a == "-h")) {
      std::printf(kUsage, argv[0]);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options && a == "--") {
      options = false;
    } else if (options && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "%s: %s: no such option (a file of that name: ./%s)\n", argv[0],
                   a.c_str(), a.c_str());
      std::fprintf(stderr, kUsage, argv[0]);
      return 2;
    } else if (!path.empty() || a.empty()) {
      std::fprintf(stderr, "%s: %s\n", argv[0], a.empty() ? "an empty FILE" : "more than one FILE");
      std::fprintf(stderr, kUsage, argv[0]);
      return 2;
    } else {
      path = a;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "%s: no FILE\n", argv[0]);
    std::fprintf(stderr, kUsage, argv[0]);
    return 2;
  }
  testsupport::SampleCellSummary summary;
  if (const int error = WriteWhole(path, summary); error != 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], path.c_str(), std::strerror(error));
    return 1;
  }
  std::printf("%s: %u cycles, %llu records\n", path.c_str(), summary.cycles,
              static_cast<unsigned long long>(summary.records));
  return 0;
}
