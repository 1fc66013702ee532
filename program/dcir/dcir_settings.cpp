/*
 * Turns the DCIR choices into profile keys and back, including their packed-number and text forms.
 * A load starts from a settings struct's own defaults and overwrites what the parameter object and
 * the profile supply, so a null pointer simply leaves its part untouched. Pulse sides are read
 * through the parameter object but written straight to the profile, so both pointers must stand
 * over the same profile for a save to be seen by the next load. Step sides go through the
 * parameter object both ways. The parsing and packing helpers lower down are used by these loads
 * and saves and can also be called alone.
 */
#include "program/dcir/dcir_settings.h"

#include <string_view>

#include "common/win_format.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/setting_text.h"
#include "toolkit/xml_profile.h"

namespace dcir {

namespace {

// Each backslash goes one element deeper, so kCurve is the Curve element inside DCR inside
// KetrinParameter.
constexpr const wchar_t* kDcr = L"KetrinParameter\\DCR";
constexpr const wchar_t* kCurve = L"KetrinParameter\\DCR\\Curve";
constexpr const wchar_t* kPowerCurve = L"KetrinParameter\\DCR\\Curve2";
// These two sections must stay the ones that GetDcrFirstKind and GetDcrSecondKind read, because
// SavePulseSettings writes them without going through the parameter object.
constexpr const wchar_t* kPulseFirst = L"KetrinParameter\\DCR\\FirstKind";
constexpr const wchar_t* kPulseSecond = L"KetrinParameter\\DCR\\SecondKind";
constexpr int32_t kSectionShift = 65536;

using KindGetter = int (CKetrinParameter::*)(int*);

// The getter returns the stored kind and puts that kind's number in n. Only the field belonging to
// the kind is replaced; the other keeps its default (count 2, ms 200). A stored 9 becomes First
// and takes no number.
SideSetting ReadSide(CKetrinParameter* param, KindGetter getter)
{
  SideSetting side;
  if (!param)
    return side;
  int n = 0;
  const int kind = (param->*getter)(&n);
  side.kind = KindOf(kind);
  if (kind == static_cast<int>(DcrRecordKind::Nth))
    side.count = n;
  else if (kind == static_cast<int>(DcrRecordKind::AtMs))
    side.ms = n;
  return side;
}

// Writes the number of the current kind only, so a RecordMs stored earlier survives a save with
// kind Nth.
void WriteSide(NS_ZEQ::CXmlProfile* profile, const wchar_t* section, const SideSetting& side)
{
  if (!profile)
    return;
  profile->WriteInt(section, L"kind", static_cast<int>(side.kind));
  if (side.kind == DcrRecordKind::Nth)
    profile->WriteInt(section, L"RecordCount", side.count);
  else if (side.kind == DcrRecordKind::AtMs)
    profile->WriteInt(section, L"RecordMs", side.ms);
}

// itemFormat must take exactly two ints and bring its own separator. The text therefore ends with
// a separator, which ParseCodePairs accepts, and no pairs give an empty text.
std::wstring PairsText(const std::vector<CodePair>& pairs, const wchar_t* itemFormat)
{
  std::wstring text;
  for (const CodePair& p : pairs)
    text += NS_ZEQ::FormatW(itemFormat, int{p.first}, int{p.second});
  return text;
}

}  // namespace

// First and Last carry 0 whatever the two edits hold, so a leftover count or time never travels
// with them.
RecordChoice SideSetting::Choice() const
{
  switch (kind) {
    case DcrRecordKind::Nth: return {kind, count};
    case DcrRecordKind::AtMs: return {kind, ms};
    default: return {kind, 0};
  }
}

// The range is checked before the cast, so the result is one of the known kinds even for a
// negative number.
DcrRecordKind KindOf(int32_t stored)
{
  return stored >= 0 && stored < kRecordKindCount ? static_cast<DcrRecordKind>(stored)
                                                  : DcrRecordKind::First;
}

PulseSettings LoadPulseSettings(const DcirProfile& where)
{
  PulseSettings s;
  s.first = ReadSide(where.param, &CKetrinParameter::GetDcrFirstKind);
  s.second = ReadSide(where.param, &CKetrinParameter::GetDcrSecondKind);
  if (where.param) {
    // Replaces the default pair list even when the parsed one is empty.
    s.classPairs = ParseCodePairs(where.param->GetPulseGroup());
    s.filterEnabled = where.param->GetPulsePrecisionFilterEnable() != 0;
    s.filterRange = where.param->GetPulsePrecisionFilterRange();
  }
  if (NS_ZEQ::CXmlProfile* p = where.profile) {
    s.mode = static_cast<PulsePairingMode>(p->GetInt(kDcr, L"PulseSectionKind", 0));
    // The fallback 1 unpacks to u = 1 and v = 2, the same as the defaults of PulseSettings.
    SectionNumbers(p->GetInt(kDcr, L"PulseSectionParam", 1), s.u, s.v);
    s.steps = static_cast<PulseStepChoice>(p->GetInt(kDcr, L"PulseStep", 1));
  }
  return s;
}

void SavePulseSettings(const DcirProfile& where, const PulseSettings& s)
{
  NS_ZEQ::CXmlProfile* p = where.profile;
  if (!p)
    return;
  WriteSide(p, kPulseFirst, s.first);
  WriteSide(p, kPulseSecond, s.second);
  p->WriteString(kDcr, L"PulseGroup", PulseGroupText(s.classPairs).c_str());
  p->WriteInt(kDcr, L"PulseStep", static_cast<int>(s.steps));
  p->WriteInt(kDcr, L"PulsePrecisionFilterEnable", s.filterEnabled ? 1 : 0);
  p->WriteString(kDcr, L"PulsePrecisionFilterRange", FilterRangeText(s.filterRange).c_str());
  p->WriteInt(kDcr, L"PulseSectionKind", static_cast<int>(s.mode));
  p->WriteInt(kDcr, L"PulseSectionParam", SectionParam(s.u, s.v));
}

StepSettings LoadStepSettings(const DcirProfile& where)
{
  StepSettings s;
  s.first = ReadSide(where.param, &CKetrinParameter::GetDcrStepFirstKind);
  s.second = ReadSide(where.param, &CKetrinParameter::GetDcrStepSecondKind);
  if (where.param)
    s.typePairs = ParseCodePairs(where.param->GetStepGroup());
  // Any stored number but 0 selects the type pairs, not just the one SaveStepSettings writes.
  if (where.profile && where.profile->GetInt(kDcr, L"DcrStepKind", 0) != 0)
    s.mode = StepPairingMode::StepTypePairs;
  return s;
}

void SaveStepSettings(const DcirProfile& where, const StepSettings& s)
{
  if (where.param) {
    // The setters take the number by address, hence the locals; for First and Last it is 0.
    const int first = s.first.Choice().n;
    const int second = s.second.Choice().n;
    where.param->SetDcrStepFirstKind(static_cast<int>(s.first.kind), &first);
    where.param->SetDcrStepSecondKind(static_cast<int>(s.second.kind), &second);
  }
  if (NS_ZEQ::CXmlProfile* p = where.profile) {
    p->WriteInt(kDcr, L"DcrStepKind", static_cast<int>(s.mode));
    p->WriteString(kDcr, L"StepGroup", StepGroupText(s.typePairs).c_str());
  }
}

CurveSettings LoadCurveSettings(const DcirProfile& where)
{
  CurveSettings s;
  if (NS_ZEQ::CXmlProfile* p = where.profile) {
    s.kind = p->GetInt(kCurve, L"kind", 3);
    // The colour is kept as a signed int in the profile; casting back restores the same 32 bits.
    s.color = static_cast<uint32_t>(p->GetInt(kCurve, L"color", 0));
  }
  return s;
}

void SaveCurveKind(const DcirProfile& where, int32_t kind)
{
  if (where.profile)
    where.profile->WriteInt(kCurve, L"kind", kind);
}

void SaveCurveColor(const DcirProfile& where, uint32_t color)
{
  if (where.profile)
    where.profile->WriteInt(kCurve, L"color", static_cast<int>(color));
}

uint32_t LoadPowerColor(const DcirProfile& where)
{
  if (where.profile == nullptr)
    return kDefaultPowerColor;
  return static_cast<uint32_t>(
      where.profile->GetInt(kPowerCurve, L"color", static_cast<int>(kDefaultPowerColor)));
}

void SavePowerColor(const DcirProfile& where, uint32_t color)
{
  if (where.profile)
    where.profile->WriteInt(kPowerCurve, L"color", static_cast<int>(color));
}

namespace {

// Whether the text holds an item "a-b" anywhere: a '-' between two digits. Looked for by hand: a
// regular-expression search recurses once a character over a run of digits, and a profile's
// long run exhausts the stack.
bool HasCodeItem(std::wstring_view text)
{
  const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  // Written as i + 1 < size because size() - 1 would wrap round on an empty text.
  for (size_t i = 1; i + 1 < text.size(); ++i)
    if (text[i] == L'-' && digit(text[i - 1]) && digit(text[i + 1]))
      return true;
  return false;
}

}  // namespace

std::vector<CodePair> ParseCodePairs(const std::wstring& stored)
{
  std::wstring text = stored;
  // Only commas at the very end go. The pulse form "2-0, 1-2, " ends in a blank and keeps its last
  // comma.
  while (!text.empty() && text.back() == L',')
    text.pop_back();
  std::vector<CodePair> pairs;
  // Without this test a text such as "abc" or "1-" would go on to be split and read as numbers.
  if (!HasCodeItem(text))
    return pairs;
  std::vector<int32_t> numbers;
  for (const std::wstring& item : setting_text::Split(text, L','))
    for (const std::wstring& field : setting_text::Split(item, L'-'))
      numbers.push_back(setting_text::ReadInt(field));
  // Pairs are taken from one flat run of numbers, not item by item, and a last number without a
  // partner is dropped, such as one from the blank after a final comma. The casts keep the low 8
  // bits: 300 becomes 44.
  for (size_t i = 0; i + 1 < numbers.size(); i += 2)
    pairs.emplace_back(static_cast<uint8_t>(numbers[i]), static_cast<uint8_t>(numbers[i + 1]));
  return pairs;
}

std::wstring PulseGroupText(const std::vector<CodePair>& pairs)
{
  return PairsText(pairs, L"%d-%d, ");
}

std::wstring StepGroupText(const std::vector<CodePair>& pairs)
{
  return PairsText(pairs, L"%d-%d,");
}

// Each number is stored zero-based, with 0 treated like 1: u = 3, v = 4 gives 2 x 65536 + 3 =
// 131075, while u = 0, v = 3 gives 2. The sum is done unsigned so that a large u wraps instead of
// overflowing a signed int.
int32_t SectionParam(int32_t u, int32_t v)
{
  const uint32_t high = static_cast<uint32_t>(u - (u != 0));
  const uint32_t low = static_cast<uint32_t>(v - (v != 0));
  return static_cast<int32_t>(high * static_cast<uint32_t>(kSectionShift) + low);
}

// For a param of 0 or more this undoes SectionParam: 131075 gives u = 2 + 1 and v = 3 + 1. A
// section 0 comes back as 1.
void SectionNumbers(int32_t param, int32_t& u, int32_t& v)
{
  u = (param >> 16) + 1;
  v = param % kSectionShift + 1;
}

double FilterRangeOf(const std::wstring& typed)
{
  return setting_text::ReadDouble(typed);
}

// Six decimals are kept, so a range below 0.0000005 is stored as zero and loads as 0.
std::wstring FilterRangeText(double range)
{
  return NS_ZEQ::FormatW(L"%f", range);
}

}  // namespace dcir
