/*
 * Turns small numeric codes into display names and sorts step types into charging and discharging
 * ones. Record kinds and step types are first mapped to a text id, which LangText resolves through
 * the language manager during the call, so a language switch shows in the next result. Version and
 * device names are literals and skip that lookup. An unknown code still gives a text, and apart
 * from device type 0 that text carries the code in hex.
 */
#include "language/type_names.h"

#include <iterator>

#include "common/conversions.h"
#include "common/qdr_codes.h"
#include "language/multi_lang.h"

namespace {

// The version code this build writes into records and file heads.
constexpr uint32_t kCurrentSwjVersion = 12;

std::string LangText(int id)
{
  return MultiLang::MultiLangMng::Instance().GetLangStr(id);
}

// Text ids of the step types 0 to 23.
constexpr int kStepTypeTextIds[] = {295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305, 306,
                                    307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318};
constexpr uint32_t kConditionStepType = VYK90::kStepCondition;
constexpr int kConditionStepTextId = 319;
constexpr int kInvalidStepTextId = 320;

struct KindText {
  uint32_t kind;
  int textId;
};

constexpr KindText kRecordKinds[] = {
    {0x55, 321}, {0x56, 322}, {0x57, 323}, {0x58, 324}, {0x59, 325}, {0x65, 330},
    {0x6A, 334}, {0x6C, 336}, {0x6D, 337}, {0x6E, 338}, {0xAA, 340}, {0xAB, 341},
    {0xAC, 342}, {0xAE, 344}, {0xBB, 339}, {0xCC, 345},
};
constexpr int kInvalidKindTextId = 346;

// The pointer refers into the static table, so it stays valid for the whole run; null means the
// kind is unlisted. DFKindToStr and IsValidDFKind both ask here, which keeps naming and validity
// in step.
const KindText* FindKind(uint32_t code)
{
  for (const KindText& k : kRecordKinds) {
    if (k.kind == code)
      return &k;
  }
  return nullptr;
}

}  // namespace

std::string SwjVerToStr(uint32_t code)
{
  // Needs one entry for each code from 1 to kCurrentSwjVersion, in code order: code 12 reads index
  // 11. Raise the constant and extend this list together, or the lookup runs past its end.
  static const char* const kNames[] = {"9.0.1",   "9.0.2",   "9.0.3",   "9.1.3",
                                       "9.1.3.1", "9.1.3.2", "9.1.3.3", "9.1.4.1",
                                       "9.1.4.2", "9.1.4.3", "9.1.4.4", "9.1.4.5"};
  std::string s;
  if (code >= 1 && code <= kCurrentSwjVersion)
    s = kNames[code - 1];
  else
    s = FormatStr("Invalid SWJ Version(0x%04X)", code & 0xFFFFu);
  if (code == kCurrentSwjVersion)
    s += "(Current)";
  return s;
}

std::string DevTypeToStr(uint32_t code)
{
  const uint32_t type = code & 0xFFu;
  switch (type) {
    case 0x00: return "Invld";
    case 0x81: return "VYK9";
    case 0x82: return "VYK6";
    case 0x83: return "ORM8";
    case 0x84: return "VYK3";
    case 0x85: return "TEVA8";
    case 0x86: return "SMBUS";
    case 0x87: return "DCIR";
    case 0x89: return "SplitTank";
    case 0x8B: return "GPIB";
    default: return FormatStr("Invld(0x%02X)", type);
  }
}

std::string DFKindToStr(uint32_t code)
{
  std::string s;
  if (const KindText* k = FindKind(code))
    s = LangText(k->textId);
  else
    s = LangText(kInvalidKindTextId) + FormatStr("(0x%02X)", code & 0xFFu);
  return s;
}

bool IsValidDFKind(uint32_t code)
{
  return FindKind(code) != nullptr;
}

std::string StepTypeToStr(uint32_t code)
{
  const uint32_t type = code & 0xFFu;
  std::string s;
  // The type itself is the index, so the order of the ids matters: type 1 takes id 296. The
  // condition type lies outside this run and is matched separately.
  if (type < std::size(kStepTypeTextIds))
    s = LangText(kStepTypeTextIds[type]);
  else if (type == kConditionStepType)
    s = LangText(kConditionStepTextId);
  else
    s = LangText(kInvalidStepTextId) + FormatStr("(0x%02X)", type);
  return s;
}

bool IsChargeStep(uint32_t code)
{
  using namespace VYK90;
  switch (code & 0xFFu) {
    case kStepCCChg:
    case kStepCVChg:
    case kStepCCCVChg:
    case kStepChgPower:
    case kStepChgIR:
    case kStepClosedLoopCVChg:
    case kStepClosedLoopCCCVChg:
    case kStepCPCVChg: return true;
    default: return false;
  }
}

bool IsDischargeStep(uint32_t code)
{
  using namespace VYK90;
  switch (code & 0xFFu) {
    case kStepCCDChg:
    case kStepDChgPower:
    case kStepDChgIR:
    case kStepMeaIR:
    case kStepPulseDChg:
    case kStepCVDChg:
    case kStepCCCVDChg:
    case kStepCPCVDChg: return true;
    default: return false;
  }
}
