/*
 * Turns the step list's variable ids into a table that says where each value lies in a record and
 * what it is called. MakeVarInfo works out one id's size, texts and role; MakeVarInfoFromVarIds
 * walks the ids in order, adds the running offset and files the result as a plain column or in a
 * slot of an auxiliary group. An offset is the sum of the sizes before it, so the ids must be
 * walked in their stored order. RenameRecordVariables works later on a filled table and rewrites
 * names alone.
 */
#include "records/var_info.h"

#include <algorithm>

#include "common/column_ids.h"
#include "platform/base/codepage.h"
#include "records/step_info.h"
#include "language/column_names.h"

namespace VYK90 {
namespace {

// Copies a narrow code page 936 text into a 16-byte field: at most 15 bytes, never splitting a
// double-byte character, zero-terminated.
void StoreText16(std::array<char, 16>& field, const std::string& text)
{
  field.fill('\0');
  size_t n = 0;
  while (n < text.size()) {
    // A lead byte that ends the text has no partner, so it counts as a single byte and text[n + 1]
    // is not needed.
    const bool pair =
        platform::IsGbkLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < text.size();
    const size_t step = pair ? 2 : 1;
    // With 14 bytes taken, a pair would make 16 and is left out whole, while a single byte still
    // fits as the 15th.
    if (n + step > field.size() - 1)
      break;
    n += step;
  }
  std::copy_n(text.data(), n, field.data());
}

std::string FieldText(const std::array<char, 16>& field)
{
  // A text that fills all 16 bytes has no terminator, so the length is bounded by the field.
  return std::string(field.data(), strnlen(field.data(), field.size()));
}

std::string WithoutBlanks(std::string s)
{
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// The result points into `info` and is good only while its descs244 stays unchanged. The first
// match wins; null means the id has no description.
const VarDesc244* FindDesc244(const NewStepInfo& info, uint32_t varId)
{
  for (const VarDesc244& d : info.descs244) {
    if (d.varId == varId)
      return &d;
  }
  return nullptr;
}

const VarDesc608* FindDesc608(const NewStepInfo& info, uint32_t varId)
{
  for (const VarDesc608& d : info.descs608) {
    if (d.varId == varId)
      return &d;
  }
  return nullptr;
}

VarInfo MakeVarInfo(uint32_t varId, const NewStepInfo& stepInfo, const RecordColumnTexts& texts)
{
  VarInfo v;
  v.varId = varId;
  v.code = static_cast<uint8_t>(ColumnIdTypeCode(varId));
  v.kind = static_cast<uint8_t>(ColumnIdKind(varId));
  v.size = VarValueSize(v.code);
  std::string name;
  std::string unit;
  if (v.kind == 1) {
    if (texts.name)
      name = texts.name(varId);
    if (texts.unit)
      unit = texts.unit(varId);
  } else if (v.kind == 2 || v.kind == 3) {
    if (const VarDesc244* d = FindDesc244(stepInfo, varId)) {
      name = FieldText(d->Name());
      unit = FieldText(d->Unit());
      v.descCode = d->Code();
      v.descByte = d->byteAfterTexts;
      v.count = d->FlagCount();
    }
  } else if (v.kind == 4) {
    if (const VarDesc608* d = FindDesc608(stepInfo, varId)) {
      name = FieldText(d->Name());
      unit = FieldText(d->Unit());
    }
  }
  StoreText16(v.name, name);
  StoreText16(v.unit, WithoutBlanks(unit));
  // The role comes from the id itself, not from its kind or description.
  if (const auto aux = AuxChannelOfColumnId(varId)) {
    v.role = aux->slot == AuxSlot::kVoltage ? kVarRoleAuxVoltage : kVarRoleAuxTemperature;
  } else {
    v.role = kVarRolePlain;
  }
  return v;
}

}  // namespace

bool MakeVarInfoFromVarIds(VarInfoTable& table, const NewStepInfo& stepInfo,
                           const RecordColumnTexts& kind1Texts)
{
  // Summed in 64 bits and checked after each value, so the sum cannot wrap before it is compared.
  uint64_t offset = 0;
  for (const VarIdEntry& entry : stepInfo.varIds) {
    const uint32_t varId = entry.varId;
    if (ColumnIdKind(varId) == 0)
      continue;
    VarInfo v = MakeVarInfo(varId, stepInfo, kind1Texts);
    v.offset = static_cast<uint32_t>(offset);
    offset += v.size;
    // Leaves before the value that does not fit is filed, so the table keeps just the earlier ids.
    if (offset > kVarPartSize)
      return false;

    if (v.role == kVarRolePlain) {
      const bool known = std::any_of(table.columns.begin(), table.columns.end(),
                                     [varId](const VarInfoEntry& e) { return e.varId == varId; });
      // A repeated id keeps the offset of its first occurrence; the repeat has already moved
      // `offset` on.
      if (!known) {
        table.columns.push_back(VarInfoEntry{varId, v});
        ++table.columnCount;
      }
      continue;
    }
    // Holds a value here: a role other than plain was set from this same lookup.
    const auto aux = AuxChannelOfColumnId(varId);
    const uint32_t groupNo = static_cast<uint32_t>(aux->channel);
    auto group = std::find_if(table.groups.begin(), table.groups.end(),
                              [groupNo](const AuxVarGroup& g) { return g.groupNo == groupNo; });
    if (group == table.groups.end()) {
      table.groups.push_back(AuxVarGroup{});
      table.groups.back().groupNo = groupNo;
      // push_back may move the groups, so the iterator is taken anew.
      group = table.groups.end() - 1;
    }
    const bool voltage = v.role == kVarRoleAuxVoltage;
    VarInfo& slot =
        group->slots[voltage ? AuxVarGroup::kVoltageSlot : AuxVarGroup::kTemperatureSlot];
    // An empty slot has varId 0, which cannot match, since ids of kind 0 were skipped above. A
    // repeated id keeps its first offset and is not counted twice.
    if (slot.varId != varId) {
      slot = v;
      ++(voltage ? table.voltageCount : table.temperatureCount);
    }
    table.memberCount = table.voltageCount + table.temperatureCount;
  }
  return true;
}

bool MakeVarInfoFromVarIds(VarInfoTable& table, const NewStepInfo& stepInfo)
{
  return MakeVarInfoFromVarIds(table, stepInfo, RecordColumnTexts{&VarIdToName, &VarIdToUnit});
}

void RenameRecordVariables(VarInfoTable& table, const RecordColumnTexts& kind1Texts)
{
  if (!kind1Texts.name)
    return;
  auto rename = [&kind1Texts](VarInfo& v) {
    // Empty slots have no id to name, and the other kinds keep the texts of their descriptions.
    if (v.IsSet() && v.kind == 1)
      StoreText16(v.name, kind1Texts.name(v.varId));
  };
  for (VarInfoEntry& e : table.columns)
    rename(e.info);
  for (AuxVarGroup& g : table.groups)
    for (VarInfo& v : g.slots)
      rename(v);
}

void RenameRecordVariables(VarInfoTable& table)
{
  RenameRecordVariables(table, RecordColumnTexts{&VarIdToName, &VarIdToUnit});
}

}  // namespace VYK90
