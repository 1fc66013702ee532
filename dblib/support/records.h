// The database library's own records: detail-data blocks and packets of the save queue, the
// result records of its readers, the split-table and device-tree caches and the service
// information; and the operations the library adds to the shared records (channel key, channel
// comparison, identity from a channel record, completeness of a test record).
//
// All records are plain values without locks; their owner frees them. Blocks are referenced,
// never owned, by the packets and positions that point to them: the pool that made a block owns
// it, and a block is lent while its use word is not 0. Layouts with a fixed size keep it
// (static_assert below); the packed forms are in list_packing.h.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/chl_identity.h"
#include "records/chl_info.h"
#include "records/data_record.h"
#include "records/test_info.h"
#include "records/unit_info.h"

namespace VYK90 {

#pragma pack(push, 1)

// One detail-data buffer of the pool: 768 data bytes and four 16-bit words.
struct DFBlock {
  static constexpr uint32_t kDataSize = 768;

  uint8_t data[kDataSize];
  uint16_t use;     // 0 = free
  uint16_t length;  // data bytes in use, at most kDataSize
  uint16_t index;   // within its allocation (set by the pool)
  uint16_t alloc;   // allocation number (set by the pool)

  DFBlock& Clear();
  bool IsFree() const { return use == 0; }
  // Frees the block: use and length become 0 in one 32-bit store; the data bytes stay.
  void Release();
};

// One detail record as the caller hands it in: the 36-byte fixed part and a whole block image.
struct ChlDFBuf {
  DfFixed9022 fixed;
  DFBlock block;

  ChlDFBuf& Init();
};

// A channel of a batch search result (16 bytes).
struct BatchChl {
  uint16_t mid_dev_id;
  uint16_t reserved0;
  uint32_t mid_nuid;
  uint32_t unit_nuid;
  uint8_t unit_id;
  uint8_t chl_phyid;
  uint16_t reserved1;
};

// The in-memory channel identity that leads several records (16 bytes).
struct ChlIdent16 {
  uint16_t MidDevID;
  uint32_t MidNuid;
  uint32_t UnitNuid;
  uint8_t DevType;
  uint8_t UnitID;
  uint8_t PhyChlID;
  uint8_t ChlIDRow;
  uint8_t ChlIDCol;
  uint8_t ChlIDAuxChlIndex;
};

// One row of the backup-test table (45 bytes).
struct ChlBackupTestInfo {
  static constexpr uint32_t kPackedSize = 45;

  ChlIdent16 chl;
  uint32_t test_id;
  uint32_t test_datasn_backup;
  uint32_t test_datasn;
  uint64_t bgn_time;
  uint64_t end_time;
  uint8_t test_status;

  ChlBackupTestInfo& Clear();
  // 45 bytes: identity (device id, type, NUIDs, unit, channel, row, column, index), test id,
  // serial numbers, times, status. List form: u16 count, then the rows.
  uint32_t Pack(uint8_t* dest, uint32_t room, std::string& message) const;
  static uint32_t PackList(const std::vector<ChlBackupTestInfo>& list, uint8_t* dest, uint32_t room,
                           std::string& message);
};

// A channel's test as the history and search readers find it (40 bytes).
struct ChlTestRef {
  static constexpr uint32_t kPackedSize = 40;

  ChlIdent16 chl;
  uint32_t test_id;
  uint64_t bgn_time;
  uint64_t end_time;
  uint32_t value;  // filled by the readers; not in the log text

  // 40 bytes: identity as in the backup-test row, test id, times, value. List form: u32 count.
  uint32_t Pack(uint8_t* dest, uint32_t room, std::string& message) const;
  static uint32_t PackList(const std::vector<ChlTestRef>& list, uint8_t* dest, uint32_t room,
                           std::string& message);
  // "<device>-0x<mid NUID>-<unit>-<channel>, <row>-<col>[-<aux>], TestID: n, BgnTime: n,
  // EndTime: n". Replaces the content of `out` and returns it.
  std::string& ToStr(std::string& out) const;
};

// One sub-message definition (364 bytes, table vyk90_sub_msg).
struct SubMsgInfo {
  static constexpr uint32_t kPackedSize = 364;
  static constexpr uint32_t kDefaultUnit = 17;

  uint32_t reserved0;
  uint32_t msg_id;
  uint32_t msg_sub_id;
  uint8_t reserved12[12];
  uint32_t msg_start_bit;
  uint32_t msg_bit_len;
  uint32_t msg_unit;
  uint32_t reserved36;
  uint8_t msg_data_mode;
  uint8_t msg_data_type;
  uint8_t msg_read_write;
  uint8_t reserved43;
  double msg_factor;
  double msg_offset;
  double msg_max;
  double msg_min;
  uint8_t reserved76[24];
  char msg_sub_name[64];
  char msg_comment[200];

  SubMsgInfo& Init();
};

// A user and the user's group in one record (581 bytes in memory).
struct UserInfo {
  static constexpr uint32_t kPackedSize = 581;

  uint32_t user_id;
  char user_email[32];
  char user_remark[200];
  char user_name[32];
  char user_password[32];
  char user_wechat[32];
  uint32_t group_id;
  uint64_t group_popedom;
  char group_name[32];
  char group_remark[200];
  uint32_t group_type;
  uint8_t reserved;

  UserInfo& Init();
  // 581 bytes, wechat right after the e-mail. 0 without a message when `dest` is null or the
  // room is short.
  uint32_t Pack(uint8_t* dest, uint32_t room, std::string& message) const;
};

#pragma pack(pop)

static_assert(sizeof(DFBlock) == 776);
static_assert(sizeof(ChlDFBuf) == 812);
static_assert(sizeof(BatchChl) == 16);
static_assert(sizeof(ChlIdent16) == 16);
static_assert(sizeof(ChlBackupTestInfo) == 45);
static_assert(sizeof(ChlTestRef) == 40);
static_assert(sizeof(SubMsgInfo) == 364);
static_assert(offsetof(SubMsgInfo, msg_unit) == 32);
static_assert(offsetof(SubMsgInfo, msg_factor) == 44);
static_assert(offsetof(SubMsgInfo, msg_sub_name) == 100);
static_assert(sizeof(UserInfo) == 581);

// One item of a packet: the fixed part of a detail record and the block that holds its variable
// bytes (null when it has none; not owned).
struct ChlPos {
  static constexpr uint32_t GetFixedSize() { return sizeof(DfFixed9022); }

  DfFixed9022 fixed{};
  DFBlock* block = nullptr;

  // Writes the fixed part and, when there is a block, its data bytes; returns 36 + length or 36.
  // The caller guarantees room for 36 + DFBlock::kDataSize bytes.
  uint32_t CopyOut(uint8_t* out) const;
};

// The caller's batch of one channel handed to the save operation.
struct ChlDFList {
  uint8_t DevType = 0;
  uint8_t UnitID = 0;
  uint8_t PhyChlID = 0;
  uint16_t MidDevID = 0;
  uint32_t MidNuid = 0;
  uint32_t UnitNuid = 0;
  std::vector<ChlDFBuf> items;
};

// One channel's batch on the save queue.
struct DFPacket {
  uint8_t DevType = 0;
  uint8_t UnitID = 0;
  uint8_t PhyChlID = 0;
  uint8_t reserved[3] = {};
  uint16_t MidDevID = 0;
  uint32_t MidNuid = 0;
  uint32_t UnitNuid = 0;
  uint64_t saveTimeUs = 0;
  std::vector<ChlPos> items;

  // Zeroes the channel fields (not the save time) and empties the items without freeing blocks.
  void Clear();
  // Takes the head and min(batch, free blocks) items: item i gets buffer i's fixed part and the
  // i-th free block, filled with buffer i's data bytes (length clamped to the block). The use
  // words are the pool's business. Returns the item count.
  uint32_t Assign(const ChlDFList& batch, const std::vector<DFBlock*>& freeBlocks);
  // Frees every item's block (use and length 0); returns the item count.
  uint32_t ReleaseBlocks();
};

// Result of the device-by-batch search.
struct BatchDevList {
  static constexpr uint32_t kBatchSize = 20;

  BatchChl row{};  // the row being read
  char batch[kBatchSize] = {};
  std::vector<BatchChl> channels;

  void Clear();
  // Batch text (20), u16 count, 12 bytes per channel.
  uint32_t Pack(uint8_t* dest, uint32_t room, std::string& message) const;
};

// A protocol message definition (table vyk90_msg) with its sub-messages.
struct MsgInfo {
  uint32_t msg_id = 0;
  uint8_t msg_traf_mode = 0;
  uint8_t msg_fram_mode = 0;
  uint8_t msg_data_byte = 0;
  uint8_t msg_interface = 0;
  char msg_name[32] = {};
  char msg_comment[200] = {};
  uint8_t reserved = 0;
  std::vector<SubMsgInfo> subs;

  void Init();
  // 245 bytes of head and count, then 364 bytes per sub-message; 0 without a message when short.
  uint32_t Pack(uint8_t* dest, uint32_t room, std::string& message) const;
};

// A channel identity with a name.
struct ChlIdName {
  ChlIdentity chl;
  uint8_t extra = 0;  // the byte after the identity
  std::string name;

  void Set(uint8_t devType, uint16_t midDevId, uint32_t midNuid, uint32_t unitNuid, uint8_t unitId,
           uint8_t phyChlId, uint8_t row, uint8_t col, uint8_t aux, uint8_t extraByte);
};

// A channel's detail-data split-table state.
struct ChlSplitInfo {
  ChlIdent16 chl{};
  uint32_t test_id = 0;
  uint32_t last_datasn = 0;
  uint64_t last_time_us = 0;
  uint64_t first_time_us = 0;  // set by the writer
  std::string table;
  uint32_t split_count = 0;

  void Init();
};

// The service object's split-table registry: split state per channel key, row count per
// unsuffixed detail-data table, and the tables already created.
struct DevMap {
  std::map<uint64_t, ChlSplitInfo> channels;
  std::map<std::string, uint64_t> tableRows;
  std::set<std::string> createdTables;
};

// One served middle machine in the service information: its record (its units, each with its
// change mark in tail_byte, and their channels, each with the marks store_mark and
// test_info.last_byte) and its own change mark.
struct SrvcDev {
  MidInfoS mid;
  uint8_t changed = 0;
};

// The service information handed to the service object, and its cached copy.
struct SrvcInfo {
  static constexpr uint32_t kBlockSize = 256;

  uint16_t head = 0;  // set by the caller
  uint8_t block[kBlockSize] = {};
  std::vector<uint8_t> owned;  // the owned reference
  uint32_t ownedValue = 0;
  std::map<uint32_t, uint32_t> lookupA;
  std::map<uint32_t, uint32_t> lookupB;
  std::map<uint32_t, SrvcDev> devices;  // by middle-machine NUID
  std::map<uint32_t, uint32_t> second;
  uint8_t changed = 0;
  uint32_t reserved = 0;

  // The first non-zero mark: the changed flag, then per device (key order) its mark, its units'
  // marks and their channels' two marks. 0 when none is set.
  uint8_t IsChanged() const;
  // Clears the changed flag and every mark of devices whose key is not 0.
  void ClearChanged();
  // The device entry of a middle-machine NUID, or null.
  SrvcDev* FindDev(uint32_t midNuid);
};

// ---- operations on the shared records --------------------------------------------------------

// Writes every channel field of the packed identity; version word and reserved bytes stay.
void SetChl(ChlTestIdS& id, uint8_t devType, uint16_t midDevId, uint32_t midNuid, uint32_t unitNuid,
            uint8_t unitId, uint8_t phyChlId, uint8_t row, uint8_t col, uint8_t aux);
// The channel key: aux | phy << 8 | unit << 16 | unitNuid << 24 | devType << 56.
uint64_t ToKey64(const ChlTestIdS& id);
// The query form of an identity: 19 bytes with the head, the 5 address bytes without it.
uint32_t ToQueryChl(const ChlTestIdS& id, bool withHead, uint8_t* dest, uint32_t room,
                    std::string& message);
// Same device type, middle-machine NUID, unit id, physical channel and auxiliary index.
bool IsSameChl(const ChlTestIdS& a, const ChlTestIdS& b);
uint8_t GetPhyChlId(const ChlInfoS& chl);
// Rebuilds the block-flags byte: 0x01 versions, 0x02 sub-record, 0x04 barcodes, 0x08 steps,
// 0x10 test information, 0x20 the 16 raw bytes.
void SetFlags(ChlInfoS& chl, bool versions, bool sub, bool barcodes, bool steps, bool testInfo,
              bool raw);
// True when the test names its channel and first step: middle-machine NUID, unit NUID, unit id,
// physical channel and first step id are all non-zero.
bool IsComplete(const TestInfo& test);

}  // namespace VYK90
