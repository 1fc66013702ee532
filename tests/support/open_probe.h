// What opening a test-data file comes to as the program's data layer sees it, for the
// end-to-end tests: measured in the test's own process, or in the probe program
// (tests/tools/open_probe.cpp) run as another user, which prints it as one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "program/data/open_result.h"

namespace testsupport {

struct OpenOutcome {
  bool opened = false;
  OpenResult result;     // why it did not open (kOk when it did)
  OpenDamage damage;     // what a damaged file keeps
  uint64_t records = 0;  // whole records the reader counts
  uint64_t read = 0;     // records a cursor walked through, first to last
  size_t steps = 0;      // steps of the index built over them
};

// Opens the file through a data cache, walks every record and builds the index.
OpenOutcome ProbeOpen(const std::wstring& path);

// The outcome as one line of numbers, and back; false for a line that is not one.
std::string OutcomeLine(const OpenOutcome& outcome);
bool ParseOutcomeLine(const std::string& line, OpenOutcome& outcome);

}  // namespace testsupport
