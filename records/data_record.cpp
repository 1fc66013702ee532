/*
 * Copies and clears the fixed part of the in-memory data record, and checks the leading fields of
 * two records read from files. Each check stops at the first bad field, replaces message with a
 * text that ends in the rejected value and returns false. When a check passes, message keeps its
 * content.
 */
#include "records/data_record.h"

#include <cstring>

#include "common/conversions.h"
#include "records/device_types.h"
#include "records/record_text.h"

namespace VYK90 {

namespace rd = records_detail;

uint32_t st_NEWDFDATA_9022::CopyFixed(const uint8_t* src, uint64_t len)
{
  if (!src || len < kFixedSize)
    return 0;
  std::memcpy(static_cast<void*>(&Fixed), src, kFixedSize);
  return kFixedSize;
}

void st_NEWDFDATA_9022::Clear()
{
  std::memset(static_cast<void*>(&Fixed), 0, sizeof Fixed);
  // Only the reference is dropped; the buffer is neither freed nor zeroed.
  VarData = nullptr;
}

bool DfHead::CheckKind(std::string& message) const
{
  if (!rd::IsValidDataKind(Kind)) {
    message = rd::LangText(1112) + FormatStr("0x%02X", Kind);
    return false;
  }
  if (Kind != 170 && TestNo == 0) {
    message = rd::LangText(1117) + rd::Dec(TestNo);
    return false;
  }
  return true;
}

bool CycleStackS::CheckKind(std::string& message) const
{
  if (Kind != 108) {
    message = rd::LangText(1112) + FormatStr("0x%02X", Kind);
    return false;
  }
  if (!IsChannelDevType(DevType)) {
    message = rd::LangText(1113) + FormatStr("0x%02X", DevType);
    return false;
  }
  if (MidNuid == 0) {
    message = rd::LangText(1114) + FormatStr("0x%08X", static_cast<unsigned>(MidNuid));
    return false;
  }
  // Both limits are valid ids, so 0 and 251 to 255 are rejected.
  if (UnitID < 1 || UnitID > 250) {
    message = rd::LangText(1115) + rd::Dec(UnitID);
    return false;
  }
  if (PhyChlID < 1 || PhyChlID > 16) {
    message = rd::LangText(1116) + rd::Dec(PhyChlID);
    return false;
  }
  return true;
}

}  // namespace VYK90
