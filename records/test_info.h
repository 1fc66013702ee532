// The information of one test run of one channel (385 bytes; the packed form is the memory image).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace VYK90 {

#pragma pack(push, 1)
struct TestInfo {
  static constexpr uint32_t kSize = 385;
  // Records of versions below 8 are 381 bytes: they lack ng_code, and their last byte sits at 380.
  static constexpr uint32_t kOldSize = 381;
  static constexpr uint16_t kFirstNgCodeVersion = 8;

  uint16_t VerSWJ;            // record version, 12 when written by this system
  uint16_t Len;               // length word, copied through
  uint32_t startfirstStepID;  // step id at which the run started
  char creator[32];           // texts: code page 936, not terminated when they fill the field
  char batch[32];
  char description[32];  // test name of file-name templates
  char filename[64];     // step file
  char stepname[64];     // step plan
  char battery_model[32];
  char server_addr[64];  // server that recorded the test; empty = local host
  uint32_t test_id;
  uint32_t test_datasn;  // data serial number reached by the run
  uint64_t bgn_time;     // microseconds since 1970 UTC
  uint64_t end_time;
  uint32_t reserved352;
  uint32_t reserved356;
  uint32_t mid_dev_id;
  uint32_t mid_nuid;
  uint32_t unit_nuid;
  uint8_t mid_type;
  uint8_t unit_id;
  uint8_t chl_phyid;
  uint8_t chl_idrow;
  uint8_t chl_idcol;
  uint8_t uploadserver;
  uint8_t reserved378;
  uint8_t test_result;
  uint32_t ng_code;  // from record version 8 on
  uint8_t last_byte;

  TestInfo() { Reset(); }
  // Version 12, every other byte 0.
  void Reset();
  // Writes the 385-byte packed form to buf. Returns 385, or 0 with a message when len is below
  // 385 (buf untouched).
  uint32_t Encode(uint8_t* buf, uint64_t len, std::string& message) const;
  // Reads a packed record from the start of buf: 385 bytes for versions 8 and above, 381 for the
  // older form (ng_code then keeps its value). Returns the bytes consumed, or 0 with a message
  // when buf is too short for the form its version names (record untouched).
  uint32_t Decode(const uint8_t* buf, uint64_t len, std::string& message);
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(TestInfo) == TestInfo::kSize);
static_assert(std::is_trivially_copyable_v<TestInfo>);
static_assert(offsetof(TestInfo, Len) == 2);
static_assert(offsetof(TestInfo, startfirstStepID) == 4);
static_assert(offsetof(TestInfo, creator) == 8);
static_assert(offsetof(TestInfo, batch) == 40);
static_assert(offsetof(TestInfo, description) == 72);
static_assert(offsetof(TestInfo, filename) == 104);
static_assert(offsetof(TestInfo, stepname) == 168);
static_assert(offsetof(TestInfo, battery_model) == 232);
static_assert(offsetof(TestInfo, server_addr) == 264);
static_assert(offsetof(TestInfo, test_id) == 328);
static_assert(offsetof(TestInfo, test_datasn) == 332);
static_assert(offsetof(TestInfo, bgn_time) == 336);
static_assert(offsetof(TestInfo, end_time) == 344);
static_assert(offsetof(TestInfo, reserved352) == 352);
static_assert(offsetof(TestInfo, reserved356) == 356);
static_assert(offsetof(TestInfo, mid_dev_id) == 360);
static_assert(offsetof(TestInfo, mid_nuid) == 364);
static_assert(offsetof(TestInfo, unit_nuid) == 368);
static_assert(offsetof(TestInfo, mid_type) == 372);
static_assert(offsetof(TestInfo, unit_id) == 373);
static_assert(offsetof(TestInfo, chl_phyid) == 374);
static_assert(offsetof(TestInfo, chl_idrow) == 375);
static_assert(offsetof(TestInfo, chl_idcol) == 376);
static_assert(offsetof(TestInfo, uploadserver) == 377);
static_assert(offsetof(TestInfo, reserved378) == 378);
static_assert(offsetof(TestInfo, test_result) == 379);
static_assert(offsetof(TestInfo, ng_code) == 380);
static_assert(offsetof(TestInfo, last_byte) == 384);

}  // namespace VYK90
