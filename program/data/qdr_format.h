// Constants of the Qdr test-data files and the pure steps of working out their record length.
//
// A file of format code 130 is a 1,024-byte head (records/qdr_head.h) with a directory of
// sections, a region of fixed-length records and further sections. A record is a 36-byte fixed
// part (kind byte 0x55 in the record region, the test number at 4, the sequence number at 8)
// followed by a variable part holding the values of the layout's variable ids in file order,
// each of the size its value-type code gives (bits 20..23 of the id). The variable part is held
// in a 768-byte buffer, so records longer than 804 bytes are refused.
#pragma once

#include <cstdint>
#include <vector>

#include "common/qdr_codes.h"
#include "records/qdr_head.h"
#include "records/var_value.h"

namespace qdr {

constexpr uint16_t kFormat9022 = VYK90::kQdrFormat9022;
constexpr uint16_t kFormat9021 = VYK90::kQdrFormat9021;
constexpr uint16_t kFormat9011 = VYK90::kQdrFormat9011;

constexpr uint8_t kRecordKind = VYK90::kDataRecordKind;
constexpr uint32_t kFixedPartSize = VYK90::kMinRecordLength;
constexpr uint32_t kVarBufferSize = VYK90::kVarPartSize;
constexpr uint32_t kMaxRecordLength = kFixedPartSize + kVarBufferSize;  // 804
constexpr uint32_t kDeviceLogSize = 451;
constexpr uint64_t kLengthSearchBytes = 5120;
constexpr uint32_t kCheckedRecords = 5;

// Kinds of sections asked of the shared-memory block.
constexpr int kBlockDevice = 1;
constexpr int kBlockTest = 2;
constexpr int kBlockStep = 3;
constexpr int kBlockStepEnd = 6;
constexpr int kBlockOpenVolt = 8;
constexpr int kBlockExtLog = 12;

// 36 + the value sizes of the ids (size codes 13..15 add nothing). 64-bit, never wraps.
uint64_t RecordLengthOfIds(const std::vector<uint32_t>& varIds);

// True when the first byte of `bytes` and the byte at every multiple of `recordLength` below
// `count` are the record kind 0x55 (count above 0).
bool RecordStartsAgree(const uint8_t* bytes, uint64_t count, uint64_t recordLength);

// The record length found in the first bytes of a record region: the distance between records
// that start with 0x55 and carry the first record's test number at 4, confirmed three times in
// a row. 0 when the bytes do not start with 0x55 or no distance was found.
uint64_t SearchRecordLength(const uint8_t* bytes, uint64_t count);

// Why a record region is shorter than its head says.
enum class RegionCut : uint8_t {
  kNone,
  kFileEnd,  // the head's length reaches past the end of the file
  kSection,  // the head's length reaches into another section of the file
};

// The bytes of a record region that really hold records: from the region's offset (head 82) for
// the length at head 90 (0: to the end of the file), cut at the end of the file and at the first
// other section (directory entry or view-layout block) that starts inside it. Only sections that
// lie in the file count: with the sections in shared memory, the DC internal resistance sections
// and the view-layout block. A region that starts at or past the end of the file holds 0 bytes.
struct RegionExtent {
  uint64_t bytes = 0;
  RegionCut cut = RegionCut::kNone;
};
RegionExtent RegionInFile(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t fileSize);

// The sections the readers take from the file that reach past its end (a file cut short after
// its records, or a head that points beyond it): bit n for directory entry n, of the device,
// test and step information, the step-end and open-circuit records, the two DC internal
// resistance sections and the extended log. Absent sections (length 0) never count; with the
// sections in shared memory only the two DC internal resistance sections lie in the file.
uint16_t SectionsPastEnd(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t fileSize);

}  // namespace qdr
