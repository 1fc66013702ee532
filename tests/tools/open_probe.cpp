// Opens the test-data file given on the command line the way the program does and prints the
// outcome as one line (tests/support/open_probe.h). The end-to-end tests run it as an
// unprivileged user.
#include <cstdio>

#include "platform/base/codepage.h"
#include "tests/support/open_probe.h"

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.qdr\n", argv[0]);
    return 2;
  }
  const testsupport::OpenOutcome outcome = testsupport::ProbeOpen(platform::FsPathToWide(argv[1]));
  std::printf("%s\n", testsupport::OutcomeLine(outcome).c_str());
  return 0;
}
