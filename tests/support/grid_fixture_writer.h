// Small version-9022 test-data files for the record grid, the curves and the reports: every kind
// of column, step and list that the grid's layers show, in as few records as can hold them.
//
// The main file (WriteGridFixture):
//   - 3 cycles, each of the steps CC charge (type 1), CV charge (3), rest (4), CC discharge (2),
//     a pulse step (16) and a type-17 step, numbered 1 to 6 in the test program (whose list also
//     holds a cycle step 7 and an end step 8); one record a second.
//   - Steps of 1, 2, 3 and 100 records: the first CC charge is written with 100, every pulse step
//     1, every rest and type-17 step 2, every other step 3 (139 readable records in all).
//   - Main variables: one step-declared variable (kind 0x02) of every value type code 0 to 12
//     (kGridFixtureTypedVars, named "T0" ... "T12"), whose descriptions carry the display modes
//     0 decimal, 1 hexadecimal and 2 bit text (in the description code, bits 8-15 of its first
//     word) and a width (in its byte after the texts); the real-time clock 0x01500014; the floats
//     0x0170002C to 0x01700034.
//   - Auxiliary channels: 1 voltage and temperature, 2 temperature only, 3 pressure (the
//     pressure id 0x0140004D; the file reader takes such an id as a main variable).
//   - Lists: open-circuit and step-end records (first and last record of every step; an
//     open-circuit record after the first carries the sequence number of the record before it, as
//     the tester writes them), a DCIR list
//     of the two records around the first pulse step, test information, and device-log records
//     of every kind (hardware, client, server) and every mark class (none, hint, warning, error),
//     two of which are equal in time, record number, step time and event code.
//   - Faults: record 20 (0-based) carries a time 5 seconds before record 19's. (A region that
//     ends in half a record makes a damaged file, which the program warns about; the bad-input
//     table of tests/end_to_end has such files.)
// The third file (WriteGridFixtureLostRecords) is the main file with every 50th record number
// lost: its records carry the numbers 1 to 49, 51 to 99, 101 ..., their times running on over
// the lost ones (record number k at k - 1 seconds), and its log names records by these numbers,
// with one more hint event on the record before the last.
// The second file (WriteGridFixtureOtherAux) is the same test with another auxiliary layout:
// channel 1 temperature only, channels 2 and 3 voltage and temperature.
//
// Values: voltage 3.0 to 4.2 V, current +-1000 mA (0 at rest), capacity and energy growing within
// a step; every typed variable holds its record index in its own type. The writers return false
// when the file cannot be written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/var_info.h"

namespace testsupport {

// The typed variables, index = value type code.
extern const std::array<uint32_t, 13> kGridFixtureTypedVars;
inline constexpr uint32_t kGridFixtureClock = 0x01500014;
inline constexpr uint32_t kGridFixtureFirstFloat = 0x0170002C;
inline constexpr uint32_t kGridFixtureLastFloat = 0x01700034;
inline constexpr uint32_t kGridFixturePressure = 0x0140004D;

// What a test may compare against.
struct GridFixtureFacts {
  uint32_t cycles = 0;
  uint64_t readableRecords = 0;                    // whole records of the region
  std::vector<std::vector<uint32_t>> stepRecords;  // per cycle, records written per step
  std::vector<uint32_t> varIds;                    // the record layout, in file order
  uint64_t backwardRecord = 0;                     // index of the record whose time runs backwards
  uint32_t deviceLogRecords = 0;
  std::vector<uint32_t> seqs;     // per record, the record number it carries
  std::vector<uint32_t> seconds;  // per record, its test time in whole seconds
};

bool WriteGridFixture(const std::string& path, GridFixtureFacts* facts = nullptr);
bool WriteGridFixtureOtherAux(const std::string& path, GridFixtureFacts* facts = nullptr);
inline constexpr uint32_t kGridFixtureLoseEvery = 50;
bool WriteGridFixtureLostRecords(const std::string& path, GridFixtureFacts* facts = nullptr);

// A variable descriptor for tables made in memory: the id, the value type code and kind the id
// carries, a name and a unit text (code page 936, cut to 15 bytes).
VYK90::VarInfo FixtureVarInfo(uint32_t id, const std::string& name, const std::string& unit = "");

}  // namespace testsupport
