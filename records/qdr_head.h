// The 1,024-byte heads of test-data files and their directory entries.
//
// Both heads are byte-packed; their memory image is the stored head (little-endian host): a reader
// copies the file's first 1,024 bytes over a head and a writer stores the head's bytes at offset 0.
//
// Common start: 0 magic "TARVOX" (no terminator) | 6 time stamp, 8 digits (no terminator) |
// 14 format code u16 (19/129: st_QDR_HeadInfo, 130: st_QDR_HeadInfo_9022) | 16 version u16 |
// 18 fifteen directory entries of 16 bytes. The entries at 98..162 differ between the heads.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace VYK90 {

constexpr size_t kQdrHeadSize = 1024;

#pragma pack(push, 1)

// Where one section of a test-data file lies.
struct SegInfo {
  uint64_t Pos = 0;  // byte offset from the start of the file
  uint64_t Len = 0;  // length in bytes

  std::string ToStr() const;
  bool operator==(const SegInfo&) const = default;
};

// Head of the older formats (codes 19 and 129), also the head of each segment of a file that was
// downloaded in segments.
struct st_QDR_HeadInfo {
  char Magic[6];
  char TimeStamp[8];
  uint16_t QdrVer;  // format code
  uint16_t VerSWJ;  // version of the upper-computer software that wrote the file
  SegInfo DevInfoSeg;
  SegInfo TestInfoSeg;
  SegInfo StepInfoSeg;
  SegInfo RealInfoSeg;
  SegInfo RecordDataSeg;
  SegInfo AuxRecordDataSeg;
  SegInfo LogInfoSeg;
  SegInfo StepEndDataSeg;
  SegInfo StepEndVoltSeg;
  SegInfo OpenVoltSeg;
  SegInfo DcrInfoSeg;
  SegInfo AuxDcrInfoSeg;
  SegInfo PicInfoSeg;
  SegInfo SegPosSeg;
  SegInfo ExtLogInfoSeg;
  uint8_t Reserved[762];
  uint32_t HeadScale;  // scale factor x 1000, 0 = not set

  // All zero except the version (12) and the position of the record data (1,024).
  st_QDR_HeadInfo();
  std::string ToStr() const;
};

// Head of format 130.
struct st_QDR_HeadInfo_9022 {
  char Magic[6];
  char TimeStamp[8];
  uint16_t QdrVer;
  uint16_t VerSWJ;
  SegInfo DevInfoSeg;
  SegInfo TestInfoSeg;
  SegInfo StepInfoSeg;
  SegInfo RealInfoSeg;
  SegInfo RecordDataSeg;
  SegInfo LogInfoSeg;
  SegInfo StepEndDataSeg;
  SegInfo StepEndVoltSeg;
  SegInfo OpenVoltSeg;
  SegInfo ChlImageSeg;  // present only when its length is above 1,024
  SegInfo DcrInfoSeg;
  SegInfo AuxDcrInfoSeg;
  SegInfo PicInfoSeg;
  SegInfo SegPosSeg;
  SegInfo ExtLogInfoSeg;
  char HeadText[64];        // zero-padded; not terminated when it fills the field
  uint32_t DevEntryCount;   // device entries the file counts, as its writer set it
  uint32_t DevEntryCount2;  // second copy
  uint32_t HeadScale;       // scale factor x 1000, 0 = not set
  uint8_t Reserved334;
  uint64_t RecNoCorrection;  // kept here by the file reader
  SegInfo ReservedSeg;       // carried through unchanged
  SegInfo ViewLayoutSeg;     // view layout stored by the document
  uint8_t HeadFlag;          // carried through unchanged
  uint8_t Reserved[648];

  // Magic "TARVOX", time stamp "20210916", format 130, version 12, record data at 1,024; the
  // other bytes zero.
  st_QDR_HeadInfo_9022();
  std::string ToStr() const;
};

#pragma pack(pop)

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(SegInfo) == 16);
static_assert(offsetof(SegInfo, Len) == 8);

static_assert(sizeof(st_QDR_HeadInfo) == kQdrHeadSize);
static_assert(std::is_trivially_copyable_v<st_QDR_HeadInfo>);
static_assert(offsetof(st_QDR_HeadInfo, TimeStamp) == 6);
static_assert(offsetof(st_QDR_HeadInfo, QdrVer) == 14);
static_assert(offsetof(st_QDR_HeadInfo, VerSWJ) == 16);
static_assert(offsetof(st_QDR_HeadInfo, DevInfoSeg) == 18);
static_assert(offsetof(st_QDR_HeadInfo, TestInfoSeg) == 34);
static_assert(offsetof(st_QDR_HeadInfo, StepInfoSeg) == 50);
static_assert(offsetof(st_QDR_HeadInfo, RealInfoSeg) == 66);
static_assert(offsetof(st_QDR_HeadInfo, RecordDataSeg) == 82);
static_assert(offsetof(st_QDR_HeadInfo, AuxRecordDataSeg) == 98);
static_assert(offsetof(st_QDR_HeadInfo, LogInfoSeg) == 114);
static_assert(offsetof(st_QDR_HeadInfo, StepEndDataSeg) == 130);
static_assert(offsetof(st_QDR_HeadInfo, StepEndVoltSeg) == 146);
static_assert(offsetof(st_QDR_HeadInfo, OpenVoltSeg) == 162);
static_assert(offsetof(st_QDR_HeadInfo, DcrInfoSeg) == 178);
static_assert(offsetof(st_QDR_HeadInfo, AuxDcrInfoSeg) == 194);
static_assert(offsetof(st_QDR_HeadInfo, PicInfoSeg) == 210);
static_assert(offsetof(st_QDR_HeadInfo, SegPosSeg) == 226);
static_assert(offsetof(st_QDR_HeadInfo, ExtLogInfoSeg) == 242);
static_assert(offsetof(st_QDR_HeadInfo, Reserved) == 258);
static_assert(offsetof(st_QDR_HeadInfo, HeadScale) == 1020);

static_assert(sizeof(st_QDR_HeadInfo_9022) == kQdrHeadSize);
static_assert(std::is_trivially_copyable_v<st_QDR_HeadInfo_9022>);
static_assert(offsetof(st_QDR_HeadInfo_9022, TimeStamp) == 6);
static_assert(offsetof(st_QDR_HeadInfo_9022, QdrVer) == 14);
static_assert(offsetof(st_QDR_HeadInfo_9022, VerSWJ) == 16);
static_assert(offsetof(st_QDR_HeadInfo_9022, DevInfoSeg) == 18);
static_assert(offsetof(st_QDR_HeadInfo_9022, TestInfoSeg) == 34);
static_assert(offsetof(st_QDR_HeadInfo_9022, StepInfoSeg) == 50);
static_assert(offsetof(st_QDR_HeadInfo_9022, RealInfoSeg) == 66);
static_assert(offsetof(st_QDR_HeadInfo_9022, RecordDataSeg) == 82);
static_assert(offsetof(st_QDR_HeadInfo_9022, LogInfoSeg) == 98);
static_assert(offsetof(st_QDR_HeadInfo_9022, StepEndDataSeg) == 114);
static_assert(offsetof(st_QDR_HeadInfo_9022, StepEndVoltSeg) == 130);
static_assert(offsetof(st_QDR_HeadInfo_9022, OpenVoltSeg) == 146);
static_assert(offsetof(st_QDR_HeadInfo_9022, ChlImageSeg) == 162);
static_assert(offsetof(st_QDR_HeadInfo_9022, DcrInfoSeg) == 178);
static_assert(offsetof(st_QDR_HeadInfo_9022, AuxDcrInfoSeg) == 194);
static_assert(offsetof(st_QDR_HeadInfo_9022, PicInfoSeg) == 210);
static_assert(offsetof(st_QDR_HeadInfo_9022, SegPosSeg) == 226);
static_assert(offsetof(st_QDR_HeadInfo_9022, ExtLogInfoSeg) == 242);
static_assert(offsetof(st_QDR_HeadInfo_9022, HeadText) == 258);
static_assert(offsetof(st_QDR_HeadInfo_9022, DevEntryCount) == 322);
static_assert(offsetof(st_QDR_HeadInfo_9022, DevEntryCount2) == 326);
static_assert(offsetof(st_QDR_HeadInfo_9022, HeadScale) == 330);
static_assert(offsetof(st_QDR_HeadInfo_9022, Reserved334) == 334);
static_assert(offsetof(st_QDR_HeadInfo_9022, RecNoCorrection) == 335);
static_assert(offsetof(st_QDR_HeadInfo_9022, ReservedSeg) == 343);
static_assert(offsetof(st_QDR_HeadInfo_9022, ViewLayoutSeg) == 359);
static_assert(offsetof(st_QDR_HeadInfo_9022, HeadFlag) == 375);
static_assert(offsetof(st_QDR_HeadInfo_9022, Reserved) == 376);

}  // namespace VYK90
