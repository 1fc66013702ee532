// CQdrFile9022: the reader of version-9022 test-data files (format code 130), the only reader
// that opens a file for use. After the base's opening checks it reads the step blocks, takes the
// record layout (variable ids) from the first block, works out the record length L and checks
// it against the record region; when they disagree, or the step blocks cannot be read, it finds
// L from the records themselves. Records longer than 804 bytes (or shorter than their 36-byte
// fixed part) are refused at open.
//
// A record region whose recorded length reaches past the end of the file or into the sections
// after it is cut at the first of them, and a file that ends inside a record keeps its whole
// records: the file opens, and GetDamage says it is damaged and how many records it keeps.
//
// Sections come from the file, or from the shared-memory block "AssistInfoMap_<base name>" when
// the head says so (qdr_shared_memory.h); the DC internal resistance sections always come from
// the file.
//
// Threads: the object belongs to one thread. GetStepSections reads long step sections on
// threads of its own, which read the file with pread only, and returns once they are done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/var_info.h"
#include "program/data/qdr_base.h"
#include "program/data/qdr_format.h"

class SectionChoice;

class CQdrFile9022 : public CQdrBase<VYK90::st_QDR_HeadInfo_9022> {
public:
  CQdrFile9022();
  ~CQdrFile9022() override;

  bool OpenFile(const std::wstring& path) override;
  bool GetDevInfo(std::vector<VYK90::st_DeviceInfo>& records, std::string& error) override;
  bool GetDevInfo(VYK90::st_DeviceInfo& record, std::string& error) override;
  bool GetTestInfo(VYK90::TestInfo& record, std::string& error) override;
  bool GetTestInfo(std::vector<VYK90::TestInfo>& records, std::string& error) override;
  bool GetStepsInfo(std::vector<VYK90::NewStepInfo>& blocks) override;
  bool GetStepsInfo(std::unique_ptr<VYK90::NewStepInfo>& block, uint32_t& stepCount) override;
  bool GetImagesExists() override;
  bool GetLogExInfo(std::vector<DeviceLogRecord>& records) override;
  bool GetStepsOpenVoltInfo(std::vector<VYK90::ChlPos>& records, int unused) override;
  bool GetStepsEndInfo(std::vector<VYK90::ChlPos>& records, int unused) override;
  bool GetStepSections(IndexRecordList& open, IndexRecordList& end, VarPartArena& arena) override;
  bool ReadFirstRecord(VYK90::ChlPos& record) override;
  bool GetDcrInfo(std::vector<VYK90::ChlPos>& records) override;
  bool GetAuxDcrInfo(std::vector<VYK90::ChlPos>& records) override;
  void GetZwjAndXwjVersion(std::string& middle, std::string& lower) override;
  uint8_t GetHeadFlag() const override { return m_head.HeadFlag; }
  uint32_t GetRecordLength() const override { return m_recordLength; }
  uint64_t GetVarPartLength() const override;
  uint32_t GetVarInfoCount() const override;
  // The record region's bytes in the file (cut at the end of the file and at the first section
  // inside it). A region recorded as running to the end gets that length in the head copy once its
  // last whole record passes the kind check (until then the copy keeps 0).
  uint64_t GetDataLength() override;
  uint64_t GetLostRecordCount() override;
  bool GetVarInfo(const VYK90::VarInfoTable*& table) override;
  void RenameVarInfo() override { VYK90::RenameRecordVariables(m_varInfo); }
  bool GetDataFrMap(std::vector<uint8_t>& buffer, uint64_t& length, int kind) override;

  // The variable ids of the record layout, in file order.
  const std::vector<uint32_t>& VarIds() const { return m_varIds; }

  // Decodes the step blocks of a step section: each a u32 byte count B and B bytes of a step
  // section; the next block starts 4 + the bytes decoded after the current one. True when every
  // block decodes and together they cover all `length` bytes. With firstOnly only the first
  // block is decoded (and the rest is not looked at).
  static bool DecodeStepBlocks(const uint8_t* data, uint64_t length,
                               std::vector<VYK90::NewStepInfo>& blocks, bool firstOnly);

protected:
  const char* ClassName() const override { return "CQdrFile9022"; }

private:
  enum class SectionStatus { kOk, kTooLong, kSeekFailed, kNoMemory, kNoBytes, kShort };

  // Second half of the opening: record layout, column table and record length.
  bool MakeAllVarInfoFromVarID();
  // The record-length check of L against the first records of the region.
  bool RecordLengthAgrees(uint64_t length);
  // The record length found in the first 5,120 bytes of the region; false when the search
  // cannot run.
  bool SearchRecordLength(uint64_t& found);
  // Accepts a record length for reading, or writes why not.
  bool AcceptRecordLength(uint64_t length, const char* op);
  // Bytes of the record region that lie in the file, before any other section.
  uint64_t RegionLength() const;
  // Records what a region cut short or ending inside a record keeps, and logs it.
  void NoteDamage();
  // Reads a section from shared memory (block kind) or from the file (directory entry).
  SectionStatus ReadSection(int kind, const VYK90::SegInfo& seg, std::vector<uint8_t>& out,
                            bool& fromMap, uint64_t& got);
  // Reads the step section whole, writing the line of a failure.
  bool ReadStepSection(std::vector<uint8_t>& bytes, const std::string& op);
  // Reads the device or test section whole (shared memory first, then the raw file reader).
  bool ReadInfoSection(int kind, const VYK90::SegInfo& seg, bool device, std::vector<uint8_t>& out,
                       std::string& error);
  // Open-circuit-voltage (stepEnd false) or step-end records, one per step.
  // Their variable parts go to the arena at the file's variable length.
  // Two may run at once on different lists and arenas: they read the head and, with ReadAt
  // (pread), the file, and change nothing of the object. The records name the slots of their
  // parts counted from slotBase (SectionChoice).
  void CollectStepRecords(int kind, const VYK90::SegInfo& seg, bool stepEnd,
                          IndexRecordList& records, VarPartArena& arena, uint32_t slotBase = 0);
  // Hands the whole records of a step section to the choice; false when the section cannot be
  // read (from the file only when the file holds it whole).
  bool ChooseSectionRecords(int kind, const VYK90::SegInfo& seg, SectionChoice& choice,
                            IndexRecordList& records);
  // Pieces small enough to be taken while the processor's cache still holds what the read put
  // there.
  static constexpr uint64_t kSectionPieceBytes = uint64_t{1} << 18;
  // A section is shared out in stretches of at least this many bytes.
  static constexpr uint64_t kSectionStretchBytes = uint64_t{1} << 20;
  // Threads a long step section read from the file is shared out among, a stretch each.
  static constexpr size_t kSectionStretches = 4;
  // Step sections at least this long (both of them) are read side by side (GetStepSections).
  static constexpr uint64_t kSideBySideSectionBytes = uint64_t{1} << 20;
  // The compact records as ChlPos, each with a zeroed variable-part buffer holding its bytes,
  // in blocks the records share.
  static void AttachVarParts(const IndexRecordList& compact, const VarPartArena& arena,
                             std::vector<VYK90::ChlPos>& records);
  // The records of a DC internal resistance section that pass the kind check.
  bool ReadDcrSection(const VYK90::SegInfo& seg, std::vector<VYK90::ChlPos>& records);
  // The 36-byte fixed part at an offset.
  bool ReadFixed(uint64_t offset, VYK90::DfFixed9022& fixed);

  uint32_t m_stepReadCount = 0;
  std::vector<uint32_t> m_varIds;
  VYK90::VarInfoTable m_varInfo;
  uint32_t m_recordLength = 0;
  qdr::RegionExtent m_region;
  // The head names a step section, but it did not decode: the length came from the records.
  bool m_stepsUnreadable = false;
};
