// Variable ids, the column table of version-9022 data records and the reading of one value.
//
// Variable id (32 bits): bits 24..31 kind (0 = takes no room and no place in the table;
// 1 record-data column; 2, 3 described by the step list's VarDesc244; 4 by its VarDesc608),
// bits 20..23 value-type code, bits 0..19 index. The values of a record's variable part lie in
// the order of the step list's ids, each taking the size of its code, without gaps; the
// variable part is kVarPartSize bytes.
//
// Value-type codes: see var_value.h, whose reader ReadValue uses.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "records/data_record.h"
#include "records/var_value.h"

namespace VYK90 {

struct NewStepInfo;

// Group roles of a VarInfo.
enum VarRole : uint8_t {
  kVarRolePlain = 1,
  kVarRoleAuxVoltage = 3,
  kVarRoleAuxTemperature = 4,
};

struct VarInfo {
  uint32_t varId = 0;
  uint8_t code = 0;  // value-type code
  uint8_t kind = 0;
  uint32_t offset = 0;  // of the value in the record's variable part
  uint32_t size = 0;
  uint32_t word = 0;
  uint8_t descCode = 0;  // second-lowest byte of the description's first word (kinds 2, 3)
  uint8_t byte = 0;
  uint8_t role = 0;      // VarRole
  uint8_t descByte = 0;  // the description's byte after its texts (kinds 2, 3)
  uint8_t count = 0;     // from the description's flag word (kinds 2, 3)
  std::array<uint8_t, 3> reserved{};
  std::array<char, 16> unit{};  // zero-terminated, blanks removed
  std::array<char, 16> name{};  // zero-terminated
  std::array<uint8_t, 16> tail{};

  // Set when any of id, code, kind, offset or size is non-zero.
  bool IsSet() const { return varId != 0 || code != 0 || kind != 0 || offset != 0 || size != 0; }
  std::string Name() const { return std::string(name.data(), strnlen(name.data(), name.size())); }
  std::string Unit() const { return std::string(unit.data(), strnlen(unit.data(), unit.size())); }

  // The value at `offset` of a record's variable part (kVarPartSize bytes), read by `code`
  // (ReadVarValue). Codes that are not read, a value that would pass the end of the variable
  // part, and a record that names no variable part give 0.0.
  static double ReadValue(const st_NEWDFDATA_9022& record, uint32_t offset, uint32_t code)
  {
    return ReadValue(record.VarData, offset, code);
  }
  static double ReadValue(const uint8_t* varPart, uint32_t offset, uint32_t code)
  {
    return ReadVarValue(varPart, offset, code);
  }

  // This VarInfo's value in a record; an empty slot gives 0.0 without reading.
  double ValueOf(const st_NEWDFDATA_9022& record) const
  {
    return IsSet() ? ReadValue(record.VarData, offset, code) : 0.0;
  }
};

struct VarInfoEntry {
  uint32_t varId = 0;
  VarInfo info;
};

// An auxiliary channel: slot 0 stays empty, slot 1 the temperature, slot 2 the voltage.
struct AuxVarGroup {
  static constexpr size_t kTemperatureSlot = 1;
  static constexpr size_t kVoltageSlot = 2;
  uint32_t groupNo = 0;  // 1-based
  std::array<VarInfo, 3> slots{};
};

struct VarInfoTable {
  std::vector<VarInfoEntry> columns;  // plain columns
  std::vector<AuxVarGroup> groups;    // auxiliary groups in the order first met
  uint32_t columnCount = 0;
  uint32_t memberCount = 0;
  uint32_t voltageCount = 0;
  uint32_t temperatureCount = 0;
  uint32_t otherCount = 0;  // stays 0

  size_t ColumnCount() const { return columns.size(); }
  size_t GroupCount() const { return groups.size(); }
};

// Name and unit of a record-data (kind 1) id, as narrow code page 936 texts.
struct RecordColumnTexts {
  std::string (*name)(uint32_t varId) = nullptr;
  std::string (*unit)(uint32_t varId) = nullptr;
};

// Fills `table` (expected empty) from the step list's variable ids. Names and units of kind-1
// ids come from `kind1Texts` (empty texts where a function is missing). Fails when the values
// would pass the end of the variable part (kVarPartSize); the table then holds the ids before.
bool MakeVarInfoFromVarIds(VarInfoTable& table, const NewStepInfo& stepInfo,
                           const RecordColumnTexts& kind1Texts);
// The same with the record-column names and units of this build.
bool MakeVarInfoFromVarIds(VarInfoTable& table, const NewStepInfo& stepInfo);

// Names the record-data (kind 1) variables of a table, the auxiliary channels' included, again
// with `kind1Texts.name` (a table is named when its file is read, in the language of that moment).
// Only names change; ids, offsets, sizes and units stay, so readers of values are not disturbed.
void RenameRecordVariables(VarInfoTable& table, const RecordColumnTexts& kind1Texts);
// The same with the record-column names of this build.
void RenameRecordVariables(VarInfoTable& table);

}  // namespace VYK90
