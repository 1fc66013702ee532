// CDataRecord: the one view through which the program reads a data record of a test, whatever
// the file version it came from. It points at a raw record (it owns none) and answers the
// record's values as doubles; a missing record, variable part, layout or column gives 0. Values
// are read by their type code through the shared decoder (records/var_value.h) and never
// past the file's variable-part length (SetVarLength).
//
// Raw records by kind: 130 a VYK90::st_NEWDFDATA_9022 (fixed part and a pointer to its 768-byte
// variable part), 129 the 40-byte VYK90::DFDATA, 19 the 88-byte VYK90::DFDATA_9011 (both given
// as bytes). The record's owner (the data adapter) repoints it on every cursor move; a caller that
// needs a record beyond that copies it with CopyTo.
#pragma once

#include <cstdint>
#include <cstring>

#include "records/data_record.h"
#include "records/var_info.h"

class CDataRecord {
public:
  static constexpr int16_t kNone = -1;
  static constexpr int16_t kKind9011 = 19;
  static constexpr int16_t kKind9021 = 129;
  static constexpr int16_t kKind9022 = 130;
  static constexpr uint32_t kSize9021 = 40;
  static constexpr uint32_t kSize9011 = 88;
  static constexpr uint32_t kWorkAreaSize = 2088;
  static constexpr uint32_t kRealTimeColumn = 0x01500014;
  static constexpr uint32_t kAcResistanceColumn = 0x01700027;
  static constexpr uint32_t kDcResistanceColumn = 0x01700026;
  static constexpr uint32_t kTemperatureColumn = 0x01700028;

  CDataRecord();
  CDataRecord(const CDataRecord&) = delete;
  CDataRecord& operator=(const CDataRecord&) = delete;
  virtual ~CDataRecord();

  // Stores kind and auxiliary count and, for kinds 19, 129 and 130, the raw pointer of that kind
  // (a VYK90::st_NEWDFDATA_9022 for 130, the record's bytes otherwise).
  void Set(int16_t kind, const void* raw, int32_t auxCount)
  {
    m_kind = kind;
    m_auxCount = auxCount;
    if (kind == kKind9022)
      m_raw130 = static_cast<const VYK90::st_NEWDFDATA_9022*>(raw);
    else if (kind == kKind9021)
      m_raw129 = static_cast<const uint8_t*>(raw);
    else if (kind == kKind9011)
      m_raw19 = static_cast<const uint8_t*>(raw);
  }
  // The layout of kind-130 records (not owned).
  void SetLayout(const VYK90::VarInfoTable* layout) { m_layout = layout; }
  const VYK90::VarInfoTable* GetLayout() const { return m_layout; }
  // Bytes of the file's variable part (record length - 36): no value is read past them. The
  // whole 768-byte area until set.
  void SetVarLength(uint32_t length) { m_varLength = length; }
  uint32_t VarLength() const
  {
    return m_varLength < VYK90::kVarPartSize ? m_varLength : VYK90::kVarPartSize;
  }
  int32_t GetAuxCount() const { return m_auxCount; }

  // Where a value lies in a layout's variable part; found is false where the layout has none.
  struct ColumnAt {
    uint32_t offset = 0;
    uint32_t code = 0;
    bool found = false;
  };

  // A column of the kind-130 variable part; an auxiliary sub-record with the id wins.
  double GetFieldValue(uint32_t columnId) const;
  // Where GetFieldValue finds a column in a layout: the last auxiliary sub-record (voltage,
  // temperature or pressure) that names it, else the first column that does. For a reader of
  // many records of one layout, which finds it once (ReadField).
  static ColumnAt FieldColumn(const VYK90::VarInfoTable* layout, uint32_t columnId);
  // The value at `at` in a variable part of varLength bytes, as GetFieldValue reads it; 0 when
  // not found. Inline where the column holds what a file's records mostly hold there (a float),
  // for readers of every record or step; any other code is read by ReadFieldOfAnyCode.
  static double ReadField(const ColumnAt& at, const uint8_t* var, uint32_t varLength)
  {
    if (at.found && var && at.code == VYK90::kVarCodeFloat &&
        Within(at.offset, sizeof(float), varLength)) {
      float v;
      std::memcpy(&v, var + at.offset, sizeof v);
      return v;
    }
    return ReadFieldOfAnyCode(at, var, varLength);
  }
  // ReadField for a column of any code (the one rule of both).
  static double ReadFieldOfAnyCode(const ColumnAt& at, const uint8_t* var, uint32_t varLength);
  // A value of a variable part of varLength bytes by its value-type code, as GetFieldValue reads
  // it; a code above 8 or a value past the variable part gives 0.
  static double ReadColumnValue(const uint8_t* var, uint32_t varLength, uint32_t offset,
                                uint32_t code);
  // The real-time-clock column 0x1500014 as a signed 64-bit integer.
  int64_t GetVarInt64() const;
  // Where a layout puts the real-time clock: the last auxiliary sub-record that names it, else
  // the first column that does (what GetVarInt64 reads).
  static ColumnAt RealTimeColumn(const VYK90::VarInfoTable* layout);
  // The clock at `at` in a variable part of varLength bytes, as GetVarInt64 reads it; 0 when not
  // found or past the variable part. Inline where the column holds the clock as a 64-bit count or
  // as a pair of seconds and nanoseconds (read as microseconds); any other code is read by
  // ReadRealTimeOfAnyCode.
  static int64_t ReadRealTime(const ColumnAt& at, const uint8_t* var, uint32_t varLength)
  {
    if (at.found && var && at.code == VYK90::kVarCodeInt64 &&
        Within(at.offset, sizeof(int64_t), varLength)) {
      int64_t v;
      std::memcpy(&v, var + at.offset, sizeof v);
      return v;
    }
    if (at.found && var && at.code == VYK90::kVarCodeTimePair &&
        Within(at.offset, 2 * sizeof(uint32_t), varLength)) {
      return TimePairAt(var + at.offset);
    }
    return ReadRealTimeOfAnyCode(at, var, varLength);
  }
  // The clock kept as a pair of seconds and nanoseconds at `bytes`, as microseconds.
  static int64_t TimePairAt(const uint8_t* bytes)
  {
    uint32_t pair[2];
    std::memcpy(pair, bytes, sizeof pair);
    return static_cast<int64_t>(uint64_t{pair[0]} * kMicrosecondsPerSecond +
                                pair[1] / kNanosecondsPerMicrosecond);
  }
  // Whether `size` bytes at `offset` lie inside a variable part of `length` bytes and inside its
  // 768-byte area (the bounds every read of a value keeps).
  static bool Within(uint32_t offset, uint32_t size, uint32_t length)
  {
    const uint32_t bound = length < VYK90::kVarPartSize ? length : VYK90::kVarPartSize;
    return offset <= bound && size <= bound - offset;
  }
  // ReadRealTime for a column of any code (the one rule of both).
  static int64_t ReadRealTimeOfAnyCode(const ColumnAt& at, const uint8_t* var, uint32_t varLength);
  // Clears target, then copies the fixed part and the variable-part pointer of a kind-130 record.
  void CopyKind130Fields(VYK90::st_NEWDFDATA_9022& target) const;

  virtual int16_t GetKind() const;
  virtual uint8_t GetRecordType() const;
  virtual uint32_t GetRecordId() const;
  virtual bool IsValid() const;
  virtual int GetStepId() const;
  virtual uint8_t GetStepType() const;
  virtual uint32_t GetDfSerial() const;
  virtual uint64_t GetTestTimeUs() const;
  virtual uint32_t GetTimeSec() const;
  virtual uint32_t GetTimeNsec() const;
  virtual double GetVoltage() const;
  virtual double GetCurrent() const;
  virtual double GetAcResistance() const;
  virtual double GetDcResistance() const;
  virtual double GetTemperature() const;
  virtual double GetCapacity() const;
  virtual double GetEnergy() const;
  virtual int64_t GetRealTime() const;
  // Values of auxiliary channel n: the n-th auxiliary entry of the layout (0-based).
  virtual double GetAuxVoltage(int n) const;
  virtual double GetAuxTemperature(int n) const;
  virtual double GetAuxPressure(int n) const;
  // Copies length bytes of the kind-130 variable part; true only when both buffers exist and the
  // length is at most 768 (the whole area, which a record of 804 bytes fills).
  virtual bool CopyVarPart(void* out, uint32_t length) const;
  virtual uint8_t GetAuxChannelNo() const;
  // Kind, auxiliary count and variable-part length; kind 130 shares the raw pointer, 129 and 19
  // copy the raw record into the target's work area. The target's layout is unchanged.
  virtual void CopyTo(CDataRecord& target) const;

  // The variable part of a kind-130 record (null for other kinds), VarLength() bytes of it read.
  const uint8_t* VarPart() const;

private:
  static constexpr uint64_t kMicrosecondsPerSecond = 1000000;
  static constexpr uint32_t kNanosecondsPerMicrosecond = 1000;

  // The raw bytes of the current kind-19/129 record, or null.
  const uint8_t* Raw() const;
  double AuxValue(int n, size_t slot) const;

  int16_t m_kind = kNone;
  int32_t m_auxCount = 0;
  const VYK90::st_NEWDFDATA_9022* m_raw130 = nullptr;
  const uint8_t* m_raw129 = nullptr;
  const uint8_t* m_raw19 = nullptr;
  uint8_t m_work[kWorkAreaSize] = {};
  const VYK90::VarInfoTable* m_layout = nullptr;
  uint32_t m_varLength = VYK90::kVarPartSize;
};
