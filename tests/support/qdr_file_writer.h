// Writers of file heads and test-information sections for fixtures. The program itself only
// reads these; tests build small test-data files in memory (or on disk) with them.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/qdr_codes.h"
#include "records/qdr_head.h"
#include "records/step_info.h"
#include "records/test_info.h"

namespace testsupport {

// The 1,024 stored bytes of a head.
std::vector<uint8_t> HeadBytes(const VYK90::st_QDR_HeadInfo& head);
std::vector<uint8_t> HeadBytes(const VYK90::st_QDR_HeadInfo_9022& head);

// A test-information record that the database library counts as valid: NUIDs, unit, channel
// and first step above 0, with the given test id and texts.
VYK90::TestInfo MakeTestInfo(uint32_t testId, const std::string& creator = "tester",
                             const std::string& batch = "B01");

// A test-information section: the records back to back in their 385-byte form.
std::vector<uint8_t> TestSectionBytes(const std::vector<VYK90::TestInfo>& records);
// The 381-byte older form of a record (no ng_code); the record's version must be below 8.
std::vector<uint8_t> OldTestInfoBytes(const VYK90::TestInfo& record);

// Copies text into a fixed field: cut to the width, zero-padded, no terminator when it fills it.
template <size_t N>
void SetField(char (&field)[N], const std::string& text)
{
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// Writes bytes to a file; false when the file cannot be written.
bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Damages a version-9022 file in place: its head's record region (the u64 length at byte 90) is
// made `extra` bytes longer than the records it holds, so that it reaches past them. False when
// the file cannot be read or written.
bool LengthenRecordRegion(const std::string& path, uint64_t extra);

// A test-data file in memory: the head, then sections appended in order, each pointed at by a
// directory entry of the head.
//   QdrFileImage<VYK90::st_QDR_HeadInfo_9022> file;
//   file.AddSection(&VYK90::st_QDR_HeadInfo_9022::TestInfoSeg, TestSectionBytes({info}));
template <typename Head>
class QdrFileImage {
public:
  Head head;

  // Appends bytes after what was added so far and points the entry at them.
  void AddSection(VYK90::SegInfo Head::*entry, const std::vector<uint8_t>& bytes)
  {
    VYK90::SegInfo seg{VYK90::kQdrHeadSize + body_.size(), bytes.size()};
    head.*entry = seg;
    body_.insert(body_.end(), bytes.begin(), bytes.end());
  }
  // Head image followed by the sections.
  std::vector<uint8_t> Bytes() const
  {
    std::vector<uint8_t> out = HeadBytes(head);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

private:
  std::vector<uint8_t> body_;
};

// --- Complete version-9022 files --------------------------------------------------------------

// The fixed part of one record of format code 130 (36 bytes); the variable part follows it.
struct Qdr9022Fixed {
  uint8_t kind = VYK90::kDataRecordKind;
  uint8_t stepNo = 1;
  uint8_t stepType = 1;
  uint32_t testNo = 7;
  uint32_t seq = 0;
  uint32_t timeSec = 0;
  uint32_t timeNsec = 0;
  float current = 0;
  float voltage = 0;
  float capacity = 0;
  float energy = 0;
};

// Record values of a plausible cell, in the units the records store: current in mA, capacity
// in mA·s and energy in mW·s, with the file's capacity scale (a head scale of 1000 gives the
// factor 1, so the values stand as written). Every writer here charges and discharges at
// 1,000 mA: one second of it is 1,000 mA·s.
inline constexpr uint32_t kUnitHeadScale = 1000;
inline constexpr double kCellCurrentMa = 1000.0;
inline constexpr double kMasPerAh = 3600.0 * 1000.0;  // also mW·s per Wh
inline constexpr double kMasPerMah = 3600.0;          // also mW·s per mWh

// The head fields of a cell test's file: capacity scale 1 and one device entry (every step keeps
// its own records).
void SetCellTestHead(VYK90::st_QDR_HeadInfo_9022& head);

// The current (mA) of a step type at the cell's rate: +1,000 charging, -1,000 discharging (the
// step-type names' charge and discharge types), 0 otherwise (rests, pauses, the cycle marks).
double CellCurrentMa(uint8_t stepType);
// Sets current, voltage, capacity and energy of a record `seconds` into its step at a constant
// voltage: capacity |current| x seconds (mA·s), energy capacity x voltage (mW·s).
void PutCellValues(Qdr9022Fixed& fixed, double seconds, double voltage);

// The record length of a layout: 36 + the value sizes of the ids.
uint32_t Qdr9022RecordLength(const std::vector<uint32_t>& varIds);
// Writes a record's fixed part at rec[0..35] (rec holds at least 36 bytes).
void PutQdr9022Fixed(uint8_t* rec, const Qdr9022Fixed& fixed);
// Offset of a variable id's value in the variable part (the ids before it, by size); -1 when the
// layout does not hold it.
int64_t Qdr9022VarOffset(const std::vector<uint32_t>& varIds, uint32_t varId);
// A whole record: the fixed part and the variable part, with the given float values written at
// the offsets of their ids (other values zero).
std::vector<uint8_t> Qdr9022Record(const std::vector<uint32_t>& varIds, const Qdr9022Fixed& fixed,
                                   const std::vector<std::pair<uint32_t, float>>& values = {});

// Appends a step's open-circuit entry, made of the step's first record, to a list of them. A
// tester numbers the entry with the sequence number of the record before the step (the test's
// first step with 1), and the index opens the step at the record after it.
void AppendOpenCircuitEntry(std::vector<uint8_t>& list, const std::vector<uint8_t>& firstRecord);

// A step section of one or more step blocks (each a u32 byte count and a step section written
// by WriteStepSection) whose step list holds the steps and the layout's variable ids.
std::vector<uint8_t> Qdr9022StepSection(const std::vector<uint32_t>& varIds,
                                        const std::vector<std::pair<uint8_t, uint8_t>>& steps,
                                        int blocks = 1);
// The same of steps defined whole (their parameters as well).
std::vector<uint8_t> Qdr9022StepSection(const std::vector<uint32_t>& varIds,
                                        const std::vector<VYK90::StepS>& steps, int blocks = 1);

// What goes into a version-9022 file. Directory entries of the head are filled by the writer;
// other head fields (scale, flag, ...) are taken as set.
struct Qdr9022FileDesc {
  VYK90::st_QDR_HeadInfo_9022 head;
  std::vector<uint32_t> varIds;                            // the record layout
  std::vector<std::pair<uint8_t, uint8_t>> steps{{1, 1}};  // (step number, step type)
  int stepBlocks = 1;
  std::vector<uint8_t> stepSection;  // when not empty, written instead of the generated one
  bool omitStepSection = false;
  // Records of the record region: either given bytes, or `recordCount` records made by
  // `makeRecord` (index, record buffer of the record length) written in chunks.
  std::vector<uint8_t> records;
  uint64_t recordCount = 0;
  std::function<void(uint64_t index, uint8_t* record)> makeRecord;
  // Region length stored at head 90: the written length unless set (0 = "to the end").
  std::optional<uint64_t> storedRegionLength;
  // Offset of the record region; 0 puts it directly after the head, otherwise it lies after
  // the sections at this offset (the gap stays a hole of a sparse file).
  uint64_t regionOffset = 0;
  std::vector<uint8_t> device;
  std::vector<VYK90::TestInfo> tests;
  std::vector<uint8_t> openVolt;
  std::vector<uint8_t> stepEnd;
  std::vector<uint8_t> dcr;
  std::vector<uint8_t> auxDcr;
  std::vector<uint8_t> extLog;  // 451-byte device-log records back to back
  std::vector<uint8_t> layoutBlock;
};

// Writes the file; false when it cannot be written.
bool WriteQdr9022File(const std::string& path, const Qdr9022FileDesc& fileDesc);

// One packed device-information entry without a unit block and without barcodes: device type
// 0x81, unit 3, channel 4, the given version numbers opening the middle- and lower-machine
// version blocks, and a channel key.
std::vector<uint8_t> DeviceEntryBytes(uint16_t middleVersion, uint16_t lowerVersion);
// The same entry with one barcode record whose block and single scanned entry both hold
// `barcode` (code page 936, at most 32 bytes), as a tester writes a scanned cell.
std::vector<uint8_t> DeviceEntryBytes(uint16_t middleVersion, uint16_t lowerVersion,
                                      const std::string& barcode);

// Gives an entry made by DeviceEntryBytes the device id, unit and channel of another channel (in
// the entry and in its channel key).
void SetDeviceEntryNumbers(std::vector<uint8_t>& entry, uint16_t device, uint8_t unit,
                           uint8_t channel);

// A head of format code 129 or 19 followed by `bodyBytes` zero bytes, for the refusal paths.
std::vector<uint8_t> OldQdrFileBytes(uint16_t formatCode, uint64_t deviceOffset,
                                     uint64_t bodyBytes);

}  // namespace testsupport
