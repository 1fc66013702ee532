// RecordColumn: one curve column read straight from a version-9022 record's bytes, for the point
// walks that read many records of one file and need only their time and one value. The columns of
// the record's fixed part (current, voltage, capacity, energy, power) are decoded in place with
// the arithmetic of CDataSource::GetValue; any other column goes through a CDataRecord over a
// copy of the record, so every column gives exactly what GetValue gives for the same record.
//
// Ownership: refers to the source, which must outlive it. Threads: a column belongs to one walk
// (one thread); the general path writes a scratch record of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "records/data_record.h"
#include "program/data/data_record.h"

class CDataSource;

class RecordColumn {
public:
  static constexpr double kMicrosecondsPerHour = 3600000000.0;

  // The column `key` (a curve column type or a column id) of the source's records.
  RecordColumn(const CDataSource& source, uint32_t key);
  RecordColumn(const RecordColumn&) = delete;
  RecordColumn& operator=(const RecordColumn&) = delete;

  // Calls f with a reader of this column: a callable (record, length) -> double that gives what
  // Value gives, of a type of its own for each way the column is decoded, so that a loop over
  // many records inside f does not choose the decoding again at every record. f's result is
  // returned; the reader is valid while the column is.
  template <class F>
  decltype(auto) WithReader(F&& f)
  {
    switch (m_form) {
      case Form::kWord: return f(WordReader{m_word});
      case Form::kScaledWord: return f(ScaledWordReader{m_word, m_divisor});
      case Form::kPower: return f(PowerReader{m_divisor});
      case Form::kRecord: break;
    }
    return f(GeneralReader{this});
  }
  // The value of a record of `length` bytes (at least the fixed part).
  double Value(const uint8_t* record, uint32_t length)
  {
    return WithReader([&](auto read) { return read(record, length); });
  }
  // The record's test time in microseconds.
  static uint64_t Microseconds(const uint8_t* record)
  {
    return uint64_t{Unsigned(record, kSecondsWord)} * 1000000u +
           Unsigned(record, kNanosecondsWord) / 1000u;
  }
  // A test time in hours; it never decreases as `us` grows.
  static double Hours(uint64_t us) { return static_cast<double>(us) / kMicrosecondsPerHour; }
  // The record's test time in hours (CurveRecordReader::Hours of the same record).
  static double Hours(const uint8_t* record) { return Hours(Microseconds(record)); }
  // The record's data serial number.
  static uint32_t Serial(const uint8_t* record)
  {
    uint32_t serial;
    std::memcpy(&serial, record + offsetof(VYK90::DfFixed9022, DataSN), sizeof serial);
    return serial;
  }

private:
  enum class Form { kWord, kScaledWord, kPower, kRecord };
  // Words of the fixed part after the serial number.
  static constexpr int kSecondsWord = 0;
  static constexpr int kNanosecondsWord = 1;
  static constexpr int kCurrentWord = 2;
  static constexpr int kVoltageWord = 3;
  static constexpr int kCapacityWord = 4;
  static constexpr int kEnergyWord = 5;

  static uint32_t Unsigned(const uint8_t* record, int word)
  {
    uint32_t w;
    std::memcpy(&w, record + offsetof(VYK90::DfFixed9022, Words) + 4 * word, sizeof w);
    return w;
  }
  static double Word(const uint8_t* record, int word)
  {
    float f;
    std::memcpy(&f, record + offsetof(VYK90::DfFixed9022, Words) + 4 * word, sizeof f);
    return f;
  }
  double General(const uint8_t* record, uint32_t length);

  // The readers of WithReader, one for each form.
  struct WordReader {
    int word;
    double operator()(const uint8_t* record, uint32_t) const { return Word(record, word); }
  };
  struct ScaledWordReader {
    int word;
    double divisor;
    double operator()(const uint8_t* record, uint32_t) const
    {
      return Word(record, word) / divisor;
    }
  };
  struct PowerReader {
    double divisor;
    double operator()(const uint8_t* record, uint32_t) const
    {
      return Word(record, kCurrentWord) / divisor * Word(record, kVoltageWord);
    }
  };
  struct GeneralReader {
    RecordColumn* column;
    double operator()(const uint8_t* record, uint32_t length) const
    {
      return column->General(record, length);
    }
  };

  const CDataSource& m_source;
  uint32_t m_key;
  Form m_form = Form::kRecord;
  int m_word = 0;
  double m_divisor = 1.0;
  // The general path's copy of the record and the view over it.
  VYK90::st_NEWDFDATA_9022 m_raw;
  std::vector<uint8_t> m_var;
  CDataRecord m_record;
};
