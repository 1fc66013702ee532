// Writes the sample test-data file of a plausible cell test to the path given on the command
// line; the README's run command opens it when it is given no file.
#include <cstdio>

#include "tests/support/sample_cell_test_writer.h"

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.qdr\n", argv[0]);
    return 2;
  }
  testsupport::SampleCellSummary summary;
  if (!testsupport::WriteSampleCellTest(argv[1], &summary)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %u cycles, %llu records\n", argv[1], summary.cycles,
              static_cast<unsigned long long>(summary.records));
  return 0;
}
