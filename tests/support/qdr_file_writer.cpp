/*
 * Builds test-data files and their parts as raw bytes. The smaller functions turn steps, tests,
 * records and device entries into byte vectors, which a test can alter before putting them into a
 * Qdr9022FileDesc. WriteQdr9022File then lays the parts out one after another, notes the place of
 * each in the head and writes the head last. OldQdrFileBytes makes the older head form with an
 * empty body, and WriteBytesFile stores such ready-made bytes.
 */
#include "tests/support/qdr_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "language/type_names.h"
#include "records/barcode.h"
#include "records/var_info.h"
#include "tests/support/step_section_writer.h"

namespace testsupport {

namespace {

// Copies the struct's memory as it stands, so it fits only records whose layout in memory is their
// layout in the file.
template <typename Record>
std::vector<uint8_t> Image(const Record& r)
{
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  return std::vector<uint8_t>(p, p + sizeof r);
}

}  // namespace

std::vector<uint8_t> HeadBytes(const VYK90::st_QDR_HeadInfo& head)
{
  return Image(head);
}
std::vector<uint8_t> HeadBytes(const VYK90::st_QDR_HeadInfo_9022& head)
{
  return Image(head);
}

VYK90::TestInfo MakeTestInfo(uint32_t testId, const std::string& creator, const std::string& batch)
{
  VYK90::TestInfo info;
  info.startfirstStepID = 1;
  SetField(info.creator, creator);
  SetField(info.batch, batch);
  SetField(info.description, "test");
  SetField(info.filename, "steps.xml");
  SetField(info.stepname, "plan");
  SetField(info.battery_model, "18650");
  info.test_id = testId;
  info.test_datasn = 100;
  info.bgn_time = 1600000000000000ull;
  // One hour after bgn_time, in microseconds.
  info.end_time = 1600003600000000ull;
  info.mid_dev_id = 1;
  info.mid_nuid = 0x12345678;
  info.unit_nuid = 0x23456789;
  info.mid_type = 0x81;
  info.unit_id = 1;
  info.chl_phyid = 1;
  info.chl_idrow = 1;
  info.chl_idcol = 1;
  return info;
}

// The records stand back to back with no count before them; an empty list gives an empty section.
std::vector<uint8_t> TestSectionBytes(const std::vector<VYK90::TestInfo>& records)
{
  std::vector<uint8_t> out;
  out.reserve(records.size() * VYK90::TestInfo::kSize);
  for (const VYK90::TestInfo& r : records) {
    std::vector<uint8_t> one = Image(r);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

std::vector<uint8_t> OldTestInfoBytes(const VYK90::TestInfo& record)
{
  std::vector<uint8_t> out = Image(record);
  // The older form has no ng_code: its last byte follows byte 379 directly.
  out[VYK90::TestInfo::kOldSize - 1] = record.last_byte;
  out.resize(VYK90::TestInfo::kOldSize);
  return out;
}

bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f)
    return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The flush brings out a write error that buffering would otherwise hide until the stream is
  // destroyed.
  return static_cast<bool>(f.flush());
}

// Changes only the 64-bit length stored at byte 90; no records are added, so the head then claims
// more than was written. The sum wraps, so an extra of 2^64 - 56 shortens the length by 56. If the
// file is missing or too short to read the length from, the stream stays failed and the result is
// false.
bool LengthenRecordRegion(const std::string& path, uint64_t extra)
{
  std::fstream head(path, std::ios::in | std::ios::out | std::ios::binary);
  uint64_t length = 0;
  head.seekg(90);
  head.read(reinterpret_cast<char*>(&length), sizeof length);
  length += extra;
  // Reading moved the position past the length, so it is set back to overwrite the same eight
  // bytes.
  head.seekp(90);
  head.write(reinterpret_cast<const char*>(&length), sizeof length);
  return static_cast<bool>(head.flush());
}

// --- Complete version-9022 files --------------------------------------------------------------

namespace {

// Bits 20 to 23 of an id give its value type, which decides the size: 0x01700028 has type 7 (4
// bytes), 0x01500014 type 5 (8 bytes).
uint32_t SizeOfId(uint32_t id)
{
  return VYK90::VarValueSize((id >> 20) & 0xFu);
}

// The type of v decides how many bytes are written, so callers name it, as in uint16_t{12}.
// Copying bytes also allows unaligned places, such as byte 6 of a device entry.
template <typename T>
void Put(uint8_t* p, T v)
{
  std::memcpy(p, &v, sizeof v);
}

// Writes all bytes at an offset; false on any failure.
bool PutAt(int fd, uint64_t offset, const uint8_t* data, uint64_t length)
{
  // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. One call is
  // given at most 1 GiB.
  while (length > 0) {
    const ssize_t n = pwrite(fd, data, static_cast<size_t>(std::min<uint64_t>(length, 1u << 30)),
                             static_cast<off_t>(offset));
    if (n <= 0)
      return false;
    data += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

void SetCellTestHead(VYK90::st_QDR_HeadInfo_9022& head)
{
  head.HeadScale = kUnitHeadScale;
  head.DevEntryCount = 1;
  head.DevEntryCount2 = 1;
}

double CellCurrentMa(uint8_t stepType)
{
  if (IsChargeStep(stepType))
    return kCellCurrentMa;
  return IsDischargeStep(stepType) ? -kCellCurrentMa : 0.0;
}

// The step type must be set before, as it gives the sign of the current. Capacity and energy stay
// positive on discharge: 2 s at -1,000 mA and 3.5 V give 2,000 mA·s and 7,000 mW·s.
void PutCellValues(Qdr9022Fixed& fixed, double seconds, double voltage)
{
  const double current = CellCurrentMa(fixed.stepType);
  const double capacity = std::abs(current) * seconds;
  fixed.current = static_cast<float>(current);
  fixed.voltage = static_cast<float>(voltage);
  fixed.capacity = static_cast<float>(capacity);
  fixed.energy = static_cast<float>(capacity * voltage);
}

uint32_t Qdr9022RecordLength(const std::vector<uint32_t>& varIds)
{
  // The fixed part that PutQdr9022Fixed fills takes 36 bytes; the variable values follow in the
  // order of the ids.
  uint32_t length = 36;
  for (uint32_t id : varIds)
    length += SizeOfId(id);
  return length;
}

void PutQdr9022Fixed(uint8_t* rec, const Qdr9022Fixed& f)
{
  rec[0] = f.kind;
  rec[1] = 0;
  rec[2] = f.stepNo;
  rec[3] = f.stepType;
  Put(rec + 4, f.testNo);
  Put(rec + 8, f.seq);
  Put(rec + 12, f.timeSec);
  Put(rec + 16, f.timeNsec);
  Put(rec + 20, f.current);
  Put(rec + 24, f.voltage);
  Put(rec + 28, f.capacity);
  Put(rec + 32, f.energy);
}

// The first record of a step must be at least 12 bytes long, to hold its sequence number. The copy
// gets the number before it, 101 becoming 100, but a 1 stays 1 so that no entry is numbered 0.
void AppendOpenCircuitEntry(std::vector<uint8_t>& list, const std::vector<uint8_t>& firstRecord)
{
  constexpr size_t kSeqOffset = 8;
  const size_t at = list.size();
  list.insert(list.end(), firstRecord.begin(), firstRecord.end());
  uint32_t seq = 0;
  std::memcpy(&seq, list.data() + at + kSeqOffset, sizeof seq);
  if (seq > 1)
    Put(list.data() + at + kSeqOffset, seq - 1);
}

// The offset counts from the end of the 36-byte fixed part, and an id listed twice gives its first
// place. -1 means the record has no such value.
int64_t Qdr9022VarOffset(const std::vector<uint32_t>& varIds, uint32_t varId)
{
  int64_t offset = 0;
  for (uint32_t id : varIds) {
    if (id == varId)
      return offset;
    offset += SizeOfId(id);
  }
  return -1;
}

std::vector<uint8_t> Qdr9022Record(const std::vector<uint32_t>& varIds, const Qdr9022Fixed& fixed,
                                   const std::vector<std::pair<uint32_t, float>>& values)
{
  std::vector<uint8_t> rec(Qdr9022RecordLength(varIds), 0);
  PutQdr9022Fixed(rec.data(), fixed);
  for (const auto& [id, value] : values) {
    const int64_t at = Qdr9022VarOffset(varIds, id);
    // Values with an id the record lacks are dropped silently, and so is a float that would run
    // past the end of the record.
    if (at >= 0 && 36 + static_cast<uint64_t>(at) + 4 <= rec.size())
      Put(rec.data() + 36 + at, value);
  }
  return rec;
}

std::vector<uint8_t> Qdr9022StepSection(const std::vector<uint32_t>& varIds,
                                        const std::vector<std::pair<uint8_t, uint8_t>>& steps,
                                        int blocks)
{
  std::vector<VYK90::StepS> defined;
  for (const auto& [no, type] : steps) {
    VYK90::StepS s;
    s.stepNo = no;
    s.stepType = type;
    defined.push_back(s);
  }
  return Qdr9022StepSection(varIds, defined, blocks);
}

std::vector<uint8_t> Qdr9022StepSection(const std::vector<uint32_t>& varIds,
                                        const std::vector<VYK90::StepS>& steps, int blocks)
{
  StepSectionContent fileDesc;
  fileDesc.stepInfo.steps = steps;
  for (uint32_t id : varIds)
    fileDesc.stepInfo.varIds.push_back({id, {}});
  const std::vector<uint8_t> one = WriteStepSection(fileDesc);
  std::vector<uint8_t> out;
  // Each block is the same step section behind a 4-byte length that does not count itself. With 0
  // blocks the result is empty, which WriteQdr9022File takes as a request to build the section
  // from the step list.
  for (int b = 0; b < blocks; ++b) {
    uint8_t count[4];
    Put(count, static_cast<uint32_t>(one.size()));
    out.insert(out.end(), count, count + 4);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// On failure the file stays on disk, perhaps partly written, and removing it is up to the caller.
bool WriteQdr9022File(const std::string& path, const Qdr9022FileDesc& fileDesc)
{
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0)
    return false;
  VYK90::st_QDR_HeadInfo_9022 head = fileDesc.head;
  const uint32_t length = Qdr9022RecordLength(fileDesc.varIds);
  // With makeRecord set, recordCount decides the size and the ready bytes in records are ignored.
  const uint64_t regionBytes = fileDesc.makeRecord ? fileDesc.recordCount * length
                                                   : static_cast<uint64_t>(fileDesc.records.size());
  bool ok = true;
  uint64_t at = VYK90::kQdrHeadSize;

  auto writeRegion = [&](uint64_t offset) {
    // A storedRegionLength goes into the head only, so a test can make the head disagree with the
    // data; later sections are still placed by the real size.
    head.RecordDataSeg = VYK90::SegInfo{offset, fileDesc.storedRegionLength.value_or(regionBytes)};
    if (!fileDesc.makeRecord)
      return PutAt(fd, offset, fileDesc.records.data(), fileDesc.records.size());
    constexpr uint64_t kChunk = 65536;
    std::vector<uint8_t> chunk(kChunk * length);
    for (uint64_t first = 0; first < fileDesc.recordCount; first += kChunk) {
      const uint64_t n = std::min(kChunk, fileDesc.recordCount - first);
      // makeRecord need not fill a whole record, and bytes of the previous chunk would show
      // through where it does not.
      std::fill(chunk.begin(), chunk.end(), 0);
      for (uint64_t i = 0; i < n; ++i)
        fileDesc.makeRecord(first + i, chunk.data() + i * length);
      if (!PutAt(fd, offset + first * length, chunk.data(), n * length))
        return false;
    }
    return true;
  };
  // Writes one section at the running end of the file and notes it in the head. An empty one is
  // noted as place 0, length 0. After a failure nothing more is written, but the places are still
  // counted on.
  auto section = [&](VYK90::SegInfo& seg, const std::vector<uint8_t>& bytes) {
    seg = VYK90::SegInfo{bytes.empty() ? 0 : at, bytes.size()};
    if (!bytes.empty())
      ok = ok && PutAt(fd, at, bytes.data(), bytes.size());
    at += bytes.size();
  };

  if (fileDesc.regionOffset == 0) {
    ok = writeRegion(at);
    at += regionBytes;
  }
  section(head.DevInfoSeg, fileDesc.device);
  section(head.TestInfoSeg, TestSectionBytes(fileDesc.tests));
  // When omitted, StepInfoSeg keeps what the caller's head holds.
  if (!fileDesc.omitStepSection) {
    section(head.StepInfoSeg,
            fileDesc.stepSection.empty()
                ? Qdr9022StepSection(fileDesc.varIds, fileDesc.steps, fileDesc.stepBlocks)
                : fileDesc.stepSection);
  }
  section(head.StepEndDataSeg, fileDesc.stepEnd);
  section(head.OpenVoltSeg, fileDesc.openVolt);
  section(head.DcrInfoSeg, fileDesc.dcr);
  section(head.AuxDcrInfoSeg, fileDesc.auxDcr);
  section(head.ExtLogInfoSeg, fileDesc.extLog);
  if (fileDesc.regionOffset != 0) {
    // An offset inside the sections already written is raised to their end, so the records cannot
    // overwrite them; a larger one leaves a gap that reads as zeros.
    const uint64_t offset = std::max(fileDesc.regionOffset, at);
    ok = ok && writeRegion(offset);
    at = offset + regionBytes;
  }
  section(head.ViewLayoutSeg, fileDesc.layoutBlock);
  // The head has to come last, since its segment places are filled in while the sections are
  // written.
  ok = ok && PutAt(fd, 0, reinterpret_cast<const uint8_t*>(&head), VYK90::kQdrHeadSize);
  // close stands first so that the descriptor is released even when a write has failed.
  return close(fd) == 0 && ok;
}

// The entry is 295 bytes: a fixed part of 272, a channel key of 19 and a barcode count of 4, left
// at 0. The key repeats the device, unit and channel numbers of the fixed part, so a change must
// reach both places.
std::vector<uint8_t> DeviceEntryBytes(uint16_t middleVersion, uint16_t lowerVersion)
{
  std::vector<uint8_t> out(272 + 19 + 4, 0);
  uint8_t* p = out.data();
  p[0] = 0x81;
  p[2] = 3;
  p[3] = 4;
  Put(p + 4, uint16_t{12});
  Put(p + 6, uint32_t{0x11223344});
  Put(p + 10, uint32_t{0x55667788});
  Put(p + 14, uint16_t{258});
  Put(p + 16, middleVersion);  // middle-machine block; its record version 0 names no unit block
  Put(p + 144, lowerVersion);
  Put(p + 150, uint16_t{3});
  // Channel key (stream form), then an empty barcode list.
  uint8_t* key = p + 272;
  Put(key, uint16_t{258});
  key[2] = 0x81;
  key[3] = 0x5A;
  Put(key + 4, uint16_t{0xFFFF});
  Put(key + 6, uint32_t{0x11223344});
  Put(key + 10, uint32_t{0x55667788});
  const uint8_t tail[5] = {3, 4, 1, 2, 0};
  std::memcpy(key + 14, tail, 5);
  return out;
}

std::vector<uint8_t> DeviceEntryBytes(uint16_t middleVersion, uint16_t lowerVersion,
                                      const std::string& barcode)
{
  std::vector<uint8_t> out = DeviceEntryBytes(middleVersion, lowerVersion);
  VYK90::ChlBarcodeS record;
  // These fields repeat the channel key of the entry built above and must change along with it.
  record.DevType = 0x81;
  record.MidDevID = 258;
  record.MidNuid = 0x11223344;
  record.UnitNuid = 0x55667788;
  record.UnitID = 3;
  record.PhyChlID = 4;
  // Block takes at most half its size from the barcode, while the item below may fill its whole
  // field; longer text is cut.
  std::memcpy(record.Block, barcode.data(), std::min(barcode.size(), sizeof record.Block / 2));
  VYK90::ChlBarcodeItem item;
  item.Number = 1;
  std::memcpy(item.Barcode, barcode.data(), std::min(barcode.size(), sizeof item.Barcode));
  item.ScanTime = 1700000000ull * 1000000;
  record.Items = {item};
  std::vector<uint8_t> packed(record.PackedSize());
  std::string message;
  // A record that does not pack to its full size gives an empty entry, which the caller can tell
  // from a real one.
  if (record.Pack(packed.data(), packed.size(), message) != packed.size())
    return {};
  // The count is the last four bytes only until the packed record is appended, so it is set first.
  Put(out.data() + out.size() - 4, uint32_t{1});  // the barcode list's count
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// Expects the channel key right behind the 272 fixed bytes, so it must run before a unit block is
// inserted there. Entries under 291 bytes are left alone, and an appended barcode record keeps its
// own numbers.
void SetDeviceEntryNumbers(std::vector<uint8_t>& entry, uint16_t device, uint8_t unit,
                           uint8_t channel)
{
  if (entry.size() < 272 + 19)
    return;
  uint8_t* p = entry.data();
  p[2] = unit;
  p[3] = channel;
  Put(p + 14, device);
  uint8_t* key = p + 272;
  Put(key, device);
  key[14] = unit;
  key[15] = channel;
}

std::vector<uint8_t> OldQdrFileBytes(uint16_t formatCode, uint64_t deviceOffset, uint64_t bodyBytes)
{
  VYK90::st_QDR_HeadInfo head;
  std::memcpy(head.Magic, "TARVOX", 6);
  std::memcpy(head.TimeStamp, "20210916", 8);
  head.QdrVer = formatCode;
  head.DevInfoSeg.Pos = deviceOffset;
  std::vector<uint8_t> out = HeadBytes(head);
  out.resize(out.size() + bodyBytes, 0);
  return out;
}

}  // namespace testsupport
