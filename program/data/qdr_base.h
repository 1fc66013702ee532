// CQdrBase: what the readers of the three file versions share: the file (NS_ZEQ::CFileRW, opened
// for reading and writing, else read-only), the in-memory copy of the 1,024-byte head, the
// segment heads of the older formats, the opening checks, raw reads and writes, and the scale
// value. Its answers to the section operations are those of the older readers, which take part
// only in opening and refusing a file; CQdrFile9022 overrides them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/qdr_head.h"
#include "program/data/qdr_file.h"
#include "toolkit/file_rw.h"

template <typename Head>
class CQdrBase : public IQdrFile {
public:
  using HeadBytes = std::array<uint8_t, VYK90::kQdrHeadSize>;

  CQdrBase();
  ~CQdrBase() override;
  CQdrBase(const CQdrBase&) = delete;
  CQdrBase& operator=(const CQdrBase&) = delete;

  bool OpenFile(const std::wstring& path) override;
  uint16_t GetVersion() const override { return m_head.QdrVer; }
  bool ReadDevInfoRaw(uint8_t* buffer, uint64_t capacity, uint64_t& length) override;
  bool GetDevInfo(std::vector<VYK90::st_DeviceInfo>& records, std::string& error) override;
  bool GetDevInfo(VYK90::st_DeviceInfo& record, std::string& error) override;
  bool GetTestInfo(VYK90::TestInfo& record, std::string& error) override;
  bool GetTestInfo(std::vector<VYK90::TestInfo>& records, std::string& error) override;
  bool ReadTestInfoRaw(uint8_t* buffer, uint64_t capacity, uint64_t& length) override;
  bool GetStepsInfo(std::vector<VYK90::NewStepInfo>& blocks) override;
  bool GetStepsInfo(std::unique_ptr<VYK90::NewStepInfo>& block, uint32_t& stepCount) override;
  bool GetImagesExists() override { return false; }
  bool GetLogExInfo(std::vector<DeviceLogRecord>& records) override;
  bool GetStepsOpenVoltInfo(std::vector<VYK90::ChlPos>& records, int unused) override;
  bool GetStepsEndInfo(std::vector<VYK90::ChlPos>& records, int unused) override;
  bool GetStepSections(IndexRecordList& open, IndexRecordList& end, VarPartArena& arena) override;
  bool ReadFirstRecord(VYK90::ChlPos& record) override;
  bool GetDcrInfo(std::vector<VYK90::ChlPos>& records) override;
  bool GetAuxDcrInfo(std::vector<VYK90::ChlPos>& records) override;
  bool GetReservedPair(uint64_t& a, uint64_t& b) override;
  void GetZwjAndXwjVersion(std::string& middle, std::string& lower) override;
  uint8_t GetHeadFlag() const override { return 0; }
  double GetHeadScale() override;
  void SetHeadScale(double scale) override;
  uint64_t GetDataStart() const override { return m_head.RecordDataSeg.Pos; }
  uint32_t GetRecordLength() const override { return 0; }
  uint64_t GetVarPartLength() const override { return 0; }
  uint64_t GetAuxRecordCount() const override { return 0; }
  uint64_t GetAuxDataStart() const override { return 0; }
  uint64_t GetReservedValue() const override { return 0; }
  const uint8_t* GetHead() const override { return reinterpret_cast<const uint8_t*>(&m_head); }
  std::vector<VYK90::SegInfo> GetSegmentMainRanges() override { return {}; }
  std::vector<VYK90::SegInfo> GetSegmentAuxRanges() override { return {}; }
  uint32_t GetVarInfoCount() const override { return 0; }
  uint64_t GetDataLength() override { return m_head.RecordDataSeg.Len; }
  uint64_t GetLostRecordCount() override { return 0; }
  bool GetVarInfo(const VYK90::VarInfoTable*& table) override;

  // The file's size; false when it cannot be taken or is 0.
  virtual bool GetFileSize(uint64_t& size);
  // Writes at an offset, overwriting (NS_ZEQ::CFileRW::kOverwrite) or inserting (kInsert).
  virtual bool WriteRaw(const void* data, uint64_t offset, uint64_t length, int how);
  // Writes through a write open of its own (the reader's file is read-only); true when the bytes
  // reached the file and it closed cleanly.
  bool WriteThroughOwnOpen(const void* data, uint64_t offset, uint64_t length, int how);
  // Reads exactly count bytes at an offset into a buffer of capacity bytes.
  virtual bool ReadRawEx(void* buffer, uint64_t offset, uint64_t capacity, uint64_t count);
  // Reads the segment heads of the older formats; false in the version-130 reader.
  virtual bool ReadSegHead();
  // One section from the shared-memory block of the file (version 130 only).
  virtual bool GetDataFrMap(std::vector<uint8_t>& buffer, uint64_t& length, int kind);
  virtual uint64_t GetStepInfoOffset() const { return m_head.StepInfoSeg.Pos; }
  virtual uint64_t GetStepInfoLength() const { return m_head.StepInfoSeg.Len; }
  virtual uint64_t GetLogExOffset() const { return m_head.ExtLogInfoSeg.Pos; }
  virtual uint64_t GetLogExLength() const { return m_head.ExtLogInfoSeg.Len; }

  const Head& HeadInfo() const { return m_head; }
  OpenResult GetOpenResult() const override { return m_openResult; }
  OpenDamage GetDamage() const override { return m_damage; }
  void SetReporter(FileReporter* reporter) override { m_reporter = reporter; }
  const std::vector<HeadBytes>& SegmentHeads() const { return m_segHeads; }

protected:
  // Class name for the log lines ("CQdrFile9022", ...).
  virtual const char* ClassName() const = 0;
  // "Class::op" for the first argument of a log line.
  std::string Op(const char* op) const { return std::string(ClassName()) + "::" + op; }
  // The path as code page 936 text for log lines.
  const char* PathText() const { return m_pathText.c_str(); }
  // Reads exactly count bytes at offset; false on a failed or short read.
  bool ReadExact(uint64_t offset, void* buffer, uint64_t count);
  // Reads up to count bytes at offset; the number read, -1 on failure.
  int64_t ReadSome(uint64_t offset, void* buffer, uint64_t count);
  // A raw section read (device / test) with its own failure texts.
  bool ReadRawSection(const VYK90::SegInfo& seg, uint64_t expectSize, uint8_t* buffer,
                      uint64_t capacity, uint64_t& length, const char* seekText,
                      const char* capacityText, const char* sizeText, const char* shortText,
                      const char* op);

  NS_ZEQ::CFileRW m_file;
  Head m_head;
  OpenResult m_openResult;
  OpenDamage m_damage;
  FileReporter* m_reporter = nullptr;
  std::vector<HeadBytes> m_segHeads;
  std::wstring m_path;
  std::string m_pathText;
};

extern template class CQdrBase<VYK90::st_QDR_HeadInfo_9022>;
extern template class CQdrBase<VYK90::st_QDR_HeadInfo>;

namespace qdr {

// Variable-part buffers of record lists (ChlPos) come in zeroed blocks of this many buffers of
// ChlPos::kVarBufferSize bytes; the records of a list share their blocks (aliasing pointers).
inline constexpr size_t kVarBlockSlots = 1024;
// A zeroed block; throws std::bad_alloc. A block freed with its last record is kept (up to about
// 64 MB of blocks in all) and zeroed again for the next list, so that building an index again,
// as a growing file asks for, does not fault fresh memory in for every buffer. Any thread.
std::shared_ptr<uint8_t[]> NewVarBlock();

}  // namespace qdr
