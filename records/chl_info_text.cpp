// The channel record's identity copy and its log texts.
#include <string>

#include "common/conversions.h"
#include "records/chl_info.h"
#include "language/multi_lang.h"

namespace VYK90 {

namespace {

constexpr int kTextMainChannel = 740;
constexpr int kTextAuxChannel = 745;
constexpr int kTextBadChannelType = 749;

// The lookup result is tested before it is dereferenced, so an id without a text gives an empty
// string and callers can append to it unchecked.
std::string Text(int id)
{
  auto text = MultiLang::MultiLangMng::DefaultLangStr(id);
  return text ? std::string(*text) : std::string();
}

}  // namespace

std::string ChlTypeName(uint32_t code)
{
  switch (code) {
    case 1: return Text(kTextMainChannel);
    case 2: return Text(kTextAuxChannel);
    // The full code picks the case but only its low byte is printed: 0x1FF matches neither 1 nor 2
    // and shows as 0xFF.
    default: return Text(kTextBadChannelType) + FormatStr("(0x%02X)", code & 0xFFu);
  }
}

ChlTestIdS& ChlInfoS::GetTestId(ChlTestIdS& out) const
{
  // Resetting first gives the fields not copied below their defaults instead of whatever the
  // caller's object held.
  out = ChlTestIdS();
  out.DevType = DevType;
  out.MidDevID = MidDevID;
  out.MidNuid = MidNuid;
  out.UnitNuid = UnitNuid;
  out.UnitID = UnitID;
  out.PhyChlID = PhyChlID;
  out.ChlIDRow = ChlIDRow;
  out.ChlIDCol = ChlIDCol;
  out.ChlIDAuxChlIndex = ChlIDAuxChlIndex;
  return out;
}

std::string& ChlInfoS::StateToStr(uint32_t state, std::string& out)
{
  // This assignment drops the old content of out; the suffixes after it append, in fixed order,
  // one for each set bit.
  out = (state & kStatusOnline) ? "在线" : "离线";
  if (state & kStatusDisabled)
    out += ", 通道禁用";
  if (state & kStatusRollback)
    out += ", 通道需要回滚";
  if (state & kStatusHistoryAux)
    out += ", 历史辅助通道";
  return out;
}

std::string& ChlInfoS::ToStr(std::string& out) const
{
  std::string state;
  StateToStr(chl_workstatus, state);
  out = FormatStr("%s, PhyChlID: %d, ChlIDRow: %d, ChlIDCol: %d, ChlIDAuxChlIndex: %d, %s",
                  ChlTypeName(chl_type).c_str(), PhyChlID, ChlIDRow, ChlIDCol, ChlIDAuxChlIndex,
                  state.c_str());
  return out;
}

}  // namespace VYK90
