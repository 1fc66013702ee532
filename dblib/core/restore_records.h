// Records of the backup tool's calls: the reset-step record that comes with a restored test, and
// the start-backup list with which the server asks which of a channel's started tests are gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VYK90 {

#pragma pack(push, 1)

// The reset step of a restored test: a leading word that the restore does not read, then the
// 8-bit reset-step value that the test row keeps.
struct ResetStepRecord {
  uint32_t word = 0;
  uint8_t reset_step = 0;
};

// One started test of a channel (40 bytes): its test id and its state (0 and 1: the test is
// still to be found in the database), the step number and type it stood at, and bytes that the
// checks do not read.
struct StartBackupItem {
  uint32_t test_id = 0;
  uint32_t state = 0;
  uint8_t step_no = 0;
  uint8_t step_type = 0;
  uint8_t reserved[30] = {};
};

#pragma pack(pop)

static_assert(sizeof(ResetStepRecord) == 5);
static_assert(sizeof(StartBackupItem) == 40);
static_assert(offsetof(StartBackupItem, state) == 4);

// A channel and its started tests.
struct StartBackupChlList {
  uint8_t DevType = 0;
  uint8_t UnitID = 0;
  uint8_t PhyChlID = 0;
  uint32_t MidNuid = 0;
  uint32_t UnitNuid = 0;
  std::vector<StartBackupItem> items;
};

}  // namespace VYK90
