// IQdrFile: the reader of one Qdr test-data file version. A reader opens the file, keeps its
// 1,024-byte head in memory and hands out the file's sections as records.
//
// Order of use: create, OpenFile, then any other operation, then delete through the virtual
// destructor. A reader has no lock; it belongs to the thread that uses its data adapter.
// Sizes and offsets are 64-bit. Every failure writes an error line (log code 654) and gives a
// false or empty result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/qdr_head.h"
#include "records/step_info.h"
#include "records/test_info.h"
#include "records/var_info.h"
#include "program/data/chl_pos.h"
#include "program/data/data_notify.h"
#include "program/data/device_log_record.h"
#include "program/data/index_record.h"
#include "program/data/open_result.h"

namespace VYK90 {
struct st_DeviceInfo;
}

struct IQdrFile {
  virtual bool OpenFile(const std::wstring& path) = 0;
  // Where the reader's message boxes go (not owned; null: the log).
  virtual void SetReporter(FileReporter* reporter) = 0;
  // Why the last OpenFile failed (kOk after a success).
  virtual OpenResult GetOpenResult() const = 0;
  // After a successful OpenFile: whether the file is damaged and how many records it keeps.
  virtual OpenDamage GetDamage() const = 0;
  // Format code from the head (byte 14).
  virtual uint16_t GetVersion() const = 0;
  // Raw bytes of the device section, read from the file; length receives their number.
  virtual bool ReadDevInfoRaw(uint8_t* buffer, uint64_t capacity, uint64_t& length) = 0;
  // All device records; the head keeps the file's own device count (bytes 322 and 326).
  virtual bool GetDevInfo(std::vector<VYK90::st_DeviceInfo>& records, std::string& error) = 0;
  // The first device record.
  virtual bool GetDevInfo(VYK90::st_DeviceInfo& record, std::string& error) = 0;
  // The first test record.
  virtual bool GetTestInfo(VYK90::TestInfo& record, std::string& error) = 0;
  // All complete test records.
  virtual bool GetTestInfo(std::vector<VYK90::TestInfo>& records, std::string& error) = 0;
  virtual bool ReadTestInfoRaw(uint8_t* buffer, uint64_t capacity, uint64_t& length) = 0;
  // One object per step block.
  virtual bool GetStepsInfo(std::vector<VYK90::NewStepInfo>& blocks) = 0;
  // The first step block as a new object owned by the caller, and its number of steps.
  virtual bool GetStepsInfo(std::unique_ptr<VYK90::NewStepInfo>& block, uint32_t& stepCount) = 0;
  virtual bool GetImagesExists() = 0;
  // The extended log, newest first.
  virtual bool GetLogExInfo(std::vector<DeviceLogRecord>& records) = 0;
  // Open-circuit-voltage records and step-end records, one per step.
  virtual bool GetStepsOpenVoltInfo(std::vector<VYK90::ChlPos>& records, int unused) = 0;
  virtual bool GetStepsEndInfo(std::vector<VYK90::ChlPos>& records, int unused) = 0;
  // Both lists at once in compact form, variable parts at the file's variable length in the
  // arena (the step index's form of them).
  virtual bool GetStepSections(IndexRecordList& open, IndexRecordList& end,
                               VarPartArena& arena) = 0;
  virtual bool ReadFirstRecord(VYK90::ChlPos& record) = 0;
  virtual bool GetDcrInfo(std::vector<VYK90::ChlPos>& records) = 0;
  virtual bool GetAuxDcrInfo(std::vector<VYK90::ChlPos>& records) = 0;
  virtual bool GetReservedPair(uint64_t& a, uint64_t& b) = 0;
  // Middle- and lower-computer version numbers of the first device record, as decimal texts.
  virtual void GetZwjAndXwjVersion(std::string& middle, std::string& lower) = 0;
  virtual uint8_t GetHeadFlag() const = 0;
  virtual double GetHeadScale() = 0;
  // Stores the scale value x 1,000 in the head and rewrites the file's head.
  virtual void SetHeadScale(double scale) = 0;
  virtual uint64_t GetDataStart() const = 0;
  virtual uint32_t GetRecordLength() const = 0;
  virtual uint64_t GetVarPartLength() const = 0;
  virtual uint64_t GetAuxRecordCount() const = 0;
  virtual uint64_t GetAuxDataStart() const = 0;
  virtual uint64_t GetReservedValue() const = 0;
  // The in-memory head, 1,024 bytes.
  virtual const uint8_t* GetHead() const = 0;
  virtual ~IQdrFile() = default;
  virtual std::vector<VYK90::SegInfo> GetSegmentMainRanges() = 0;
  virtual std::vector<VYK90::SegInfo> GetSegmentAuxRanges() = 0;
  // Number of auxiliary channels of the column table.
  virtual uint32_t GetVarInfoCount() const = 0;
  virtual uint64_t GetDataLength() = 0;
  virtual uint64_t GetLostRecordCount() = 0;
  // The column table (owned by the reader); false from readers that have none.
  virtual bool GetVarInfo(const VYK90::VarInfoTable*& table) = 0;
  // Names the record-data variables of the column table again in the language now current (the
  // table stays where it is). User-interface thread; names are read on that thread only.
  virtual void RenameVarInfo() {}
};
