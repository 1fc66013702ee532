/*
 * Reads and writes the program's settings in an XML profile and keeps part of them in members.
 * LoadAllParameters needs a non-zero m_nVersion; it fills the members from the default
 * configuration, replaces certain invalid values in memory and in the profile, then loads the unit
 * scheme and the view layouts. Many setters write the profile alone, so the matching member
 * follows only at the next load, while many getters read the profile afresh at each call. Named
 * and Plain build the section names that both sides must share. The layout table is reached under
 * its own lock.
 */
#include "program/settings/ketrin_parameter.h"

#include <algorithm>
#include <cmath>

#include "common/conversions.h"
#include "common/my_string.h"
#include "records/var_info.h"
#include "common/win_format.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/fs.h"
#include "program/settings/setting_text.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/xml_profile.h"

namespace {

using setting_text::ReadDouble;
using setting_text::ReadInt;
using setting_text::Split;

constexpr int kParameterLogKey = 653;

// Null and the default configuration's name both give an empty suffix, so for them Named and Plain
// reach the same section. Named(nullptr, L"Cycle") gives "KetrinParameter\Cycle", while a
// configuration "Lab" gives "KetrinParameterLab\Cycle".
std::wstring ConfigName(const wchar_t* config)
{
  std::wstring name = config != nullptr ? config : L"";
  return name == CKetrinParameter::kDefaultConfig ? std::wstring() : name;
}

// "KetrinParameter" + N + "\" + group.
std::wstring Named(const wchar_t* config, const wchar_t* group)
{
  return L"KetrinParameter" + ConfigName(config) + L"\\" + group;
}

std::wstring Plain(const wchar_t* group)
{
  return std::wstring(L"KetrinParameter\\") + group;
}

// Ids are written as signed decimals, the form the layer getters read back through ReadInt and a
// cast: 0x0D400003 becomes "222298115".
std::wstring JoinIds(const std::vector<uint32_t>& ids)
{
  std::wstring out;
  for (uint32_t id : ids)
    out += (out.empty() ? L"" : L",") + std::to_wstring(static_cast<int32_t>(id));
  return out;
}

bool Contains(const std::vector<uint32_t>& ids, uint32_t id)
{
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

const std::vector<uint32_t> kCycleDefault = {0x0D400003, 0x0D400004, 0x0D400005,
                                             0x0D400009, 0x0D400017, 0x0D400018};
const std::vector<uint32_t> kStepDefault = {0x0E400001, 0x0E000002, 0x0E400007, 0x0E400008,
                                            0x0E40000A, 0x0E400005, 0x0E400006};
// Serves twice in GetRecordLayerStatus: as the text used when nothing is stored, and as the list
// used when no stored id is accepted.
const std::vector<uint32_t> kRecordDefault = {0x0140000A, 0x01500012, 0x01700023, 0x01700024};

const wchar_t* const kRulerDefault =
    L"[13421772-13421772-1-0],[13421772-13421772-0-0],[13421772-13421772-1-0],"
    L"[13421772-13421772-0-0],[13421772-13421772-0-0]";
// Nine triples, as DcrParamPattern(8) asks; the list below has ten for DcrParamPattern(9). A
// default that did not fit its pattern would be handed out by the getter but refused by the
// setter.
const wchar_t* const kDcrParamDefault = L"2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1";
const wchar_t* const kDcrParam10Default =
    L"2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1,2-2-8";

// Every triple's column may have several digits (an item in column 12 is kept like any other).
std::wstring DcrParamPattern(int repeats)
{
  // The count is of the triples after the first, so 8 asks for nine triples in all.
  return NS_ZEQ::FormatW(L"\\d+-\\d+-\\d+(,\\d+-\\d+-\\d+){%d}", repeats);
}

bool WholeMatch(const std::wstring& text, const std::wstring& pattern)
{
  return NS_ZEQ::CMyStringW(text).RegexCount(pattern.c_str());
}

// The valid modes have a gap at 4, so a plain range test from 1 to 5 would not do.
bool IsDivisionMode(int mode)
{
  return mode == 1 || mode == 2 || mode == 3 || mode == 5;
}

}  // namespace

// A value that no setting takes (a profile edited by hand) is replaced by the default, in memory
// and in the profile, and the log names the key, the value found and the value used.
int CKetrinParameter::Corrected(const std::wstring& section, const wchar_t* key, int value,
                                bool valid, int def)
{
  if (valid)
    return value;
  CLogFile::GetInstance().WriteLog(
      logging::kWarn, kParameterLogKey, "%s: 参数 %s\\%s 的值 %d 无效, 改用 %d",
      "CKetrinParameter::LoadAllParameters", platform::WideToGbk(section).c_str(),
      platform::WideToGbk(key).c_str(), value, def);
  // Storing the default means the next load finds a valid value and does not log again. A
  // PlatformKind of 7, for example, is logged, stored as 2 and returned as 2.
  PutInt(section, key, def);
  return def;
}

// Only logs and stores the default text. The caller sets its own member, so the number it assigns
// and the text passed as def must stand for the same value.
void CKetrinParameter::CorrectedText(const std::wstring& section, const wchar_t* key,
                                     const std::wstring& value, const wchar_t* def,
                                     const char* where)
{
  CLogFile::GetInstance().WriteLog(
      logging::kWarn, kParameterLogKey, "%s: 参数 %s\\%s 的值 %s 无效, 改用 %s", where,
      platform::WideToGbk(section).c_str(),
      platform::WideToGbk(key).c_str(), platform::WideToGbk(value).c_str(),
      platform::WideToGbk(def).c_str());
  PutStr(section, key, def);
}

// Both pointers are kept as given and may be null, so the objects behind them must live as long as
// this one uses them. Nothing is read here; the members get their stored values in
// LoadAllParameters.
CKetrinParameter::CKetrinParameter(NS_ZEQ::CXmlProfile* profile, CUnitScheme* units,
                                   std::string customCfgPath)
    : m_profile(profile), m_units(units), m_customCfgPath(std::move(customCfgPath))
{
  if (m_customCfgPath.empty())
    m_customCfgPath = platform::WritableDataDir() + kCustomCfgFile;
}

// ---- profile access that tolerates a missing profile ----

int CKetrinParameter::Int(const std::wstring& section, const wchar_t* key, int def) const
{
  return m_profile != nullptr ? m_profile->GetInt(section.c_str(), key, def) : def;
}

std::wstring CKetrinParameter::Str(const std::wstring& section, const wchar_t* key,
                                   const wchar_t* def) const
{
  return m_profile != nullptr ? m_profile->GetString(section.c_str(), key, def) : std::wstring(def);
}

// Without a profile nothing is stored and the answer is false, which the setters that return this
// result pass on to their caller.
bool CKetrinParameter::PutInt(const std::wstring& section, const wchar_t* key, int value)
{
  return m_profile != nullptr && m_profile->WriteInt(section.c_str(), key, value);
}

bool CKetrinParameter::PutStr(const std::wstring& section, const wchar_t* key,
                              const std::wstring& value)
{
  return m_profile != nullptr && m_profile->WriteString(section.c_str(), key, value.c_str());
}

// With version 0 it returns before touching a member, so earlier values stay and neither the unit
// scheme nor the layouts are loaded. The configuration sections read here are those of the default
// configuration; values stored under another one do not reach the members.
bool CKetrinParameter::LoadAllParameters()
{
  if (m_nVersion == 0) {
    CLogFile::GetInstance().WriteLog(logging::kError, kParameterLogKey, "%s: 无效版本: %d",
                                     "CKetrinParameter::LoadAllParameters", m_nVersion);
    return false;
  }
  m_dActiveSubstance =
      static_cast<float>(ReadDouble(Str(Plain(L"ActiveSubstrate"), L"AS", L"1.0")));
  m_nLanguageType = Int(Plain(L"LanguageParam"), L"LanguageType", 0);
  m_nDcrKind = Int(Plain(L"DCR"), L"DCR_Kind", 2);
  m_nCurveSelectedColor = static_cast<uint32_t>(Int(Plain(L"Graph"), L"CurveSelectedColor", 255));

  const std::wstring capSection = Named(kDefaultConfig, L"Cycle");
  const std::wstring cap = Str(capSection, L"SupperCap", L"2.0-5.0");
  // The low bound is read from the front of the whole text and the high one from behind the first
  // dash, so "2.0-5.0" gives 2 and 5. A text without a dash gives the same number for both.
  m_dSupperCapLow = ReadDouble(cap);
  const size_t dash = cap.find(L'-');
  m_dSupperCapHigh = ReadDouble(dash == std::wstring::npos ? cap : cap.substr(dash + 1));
  // The two bounds share one text, so one bad number replaces both. The default is spelled with
  // six decimals, as SetSupperCap writes it.
  if (!std::isfinite(m_dSupperCapLow) || !std::isfinite(m_dSupperCapHigh)) {
    CorrectedText(capSection, L"SupperCap", cap, L"2.000000-5.000000");
    m_dSupperCapLow = 2.0;
    m_dSupperCapHigh = 5.0;
  }

  const std::wstring platform = Named(kDefaultConfig, L"PlatVolParam");
  const int kind = Int(platform, L"PlatformKind", 2);
  m_nPlatformKind = Corrected(platform, L"PlatformKind", kind, kind >= 0 && kind <= 2, 2);
  // The platform voltage and its tolerance the settings dialog stored (volts).
  const std::wstring platVol = Str(platform, L"PlatVol", L"3.5");
  m_dPlatVol = ReadDouble(platVol);
  if (!std::isfinite(m_dPlatVol)) {
    CorrectedText(platform, L"PlatVol", platVol, L"3.500000");
    m_dPlatVol = 3.5;
  }
  const std::wstring platRange = Str(platform, L"PlatVolRange", L"0.0");
  m_dPlatVolRange = ReadDouble(platRange);
  if (!std::isfinite(m_dPlatVolRange)) {
    CorrectedText(platform, L"PlatVolRange", platRange, L"0.000000");
    m_dPlatVolRange = 0.0;
  }
  // This value stands directly in the root section, not in a group below it;
  // SetSplitterOffsetLeftScale writes the same place.
  m_nSplitterOffsetLeftScale =
      Int(std::wstring(L"KetrinParameter"), L"SplitterOffsetLeftScale", 50);
  m_bABSCapacity = Int(Named(kDefaultConfig, L"CalcABS"), L"ABSCapacity", 0) != 0;
  m_bABSEnergy = Int(Named(kDefaultConfig, L"CalcABS"), L"ABSEnergy", 0) != 0;

  // Cleared first, since the loop below appends and a second load would otherwise double the
  // labels.
  m_tableLabelKeys.clear();
  m_tableLabels.clear();
  const std::wstring labels = Plain(L"TableLabelParam");
  // The stored total is capped at kMaxTableLabels, so a huge number in the profile cannot make the
  // loop run on. The entries have the keys "0", "1" and so on, and a missing one reads as "0".
  const int total = std::min(Int(labels, L"ParamTotal", 0), kMaxTableLabels);
  if (total > 0) {
    for (int j = 0; j < total; ++j) {
      const std::wstring key = std::to_wstring(j);
      m_tableLabelKeys.push_back(key);
      m_tableLabels.push_back(Str(labels, key.c_str(), L"0"));
    }
  } else {
    // A total of zero or less gives these four built-in labels, in memory only; the profile is not
    // changed.
    m_tableLabelKeys = {L"0", L"1", L"2", L"3"};
    m_tableLabels = {L"循环层\n|7,11,9|1", L"记录层\n|3,2,1|1", L"电压--容量\n|4,2,0|0",
                     L"时间--电压 && 电流\n|3,2,1|0"};
  }

  const std::wstring cycle = Named(kDefaultConfig, L"CycleType");
  // A division mode the statistics do not know would give the test no cycle at all.
  const int type = Int(cycle, L"type", 2);
  // Mode, start and length are checked one by one, so one bad value does not reset the other two.
  m_nCycleType = Corrected(cycle, L"type", type, IsDivisionMode(type), 2);
  const int start = Int(cycle, L"StartID", 1);
  m_nCycleStart = Corrected(cycle, L"StartID", start, start >= 1, 1);
  const int length = Int(cycle, L"Len", 2);
  m_nCycleLen = Corrected(cycle, L"Len", length, length >= 1, 2);

  if (m_units != nullptr)
    m_units->Load();
  LoadCustomCfg();
  return true;
}

// Changes the member and the profile together, so the new value holds at once. The member keeps it
// even when the profile cannot be written.
void CKetrinParameter::SetSplitterOffsetLeftScale(int percent)
{
  m_nSplitterOffsetLeftScale = percent;
  PutInt(std::wstring(L"KetrinParameter"), L"SplitterOffsetLeftScale", percent);
}

// Needs a version of at least 1, as otherwise the member may not have been loaded; -1 tells the
// caller so.
int CKetrinParameter::GetSplitterOffsetLeftScale()
{
  if (m_nVersion >= 1)
    return m_nSplitterOffsetLeftScale;
  CLogFile::GetInstance().WriteLog(logging::kError, kParameterLogKey, "%s: 无效版本: %d",
                                   "CKetrinParameter::GetSplitterOffsetLeftScale", m_nVersion);
  return -1;
}

void CKetrinParameter::SetLanguageType(int language)
{
  m_nLanguageType = language;
  PutInt(Plain(L"LanguageParam"), L"LanguageType", language);
}

void CKetrinParameter::SetGSTType(int value)
{
  m_nGSTType = value;
  PutInt(Plain(L"GST_TypeParam"), L"GST_Type", value);
}

// Asks the profile and not m_nGSTType. The default -1 marks a missing value, and then 1 is stored
// and returned; a stored -1 is treated the same way.
int CKetrinParameter::GetGSTType()
{
  int value = Int(Plain(L"GST_TypeParam"), L"GST_Type", -1);
  if (value == -1) {
    PutInt(Plain(L"GST_TypeParam"), L"GST_Type", 1);
    value = 1;
  }
  return value;
}

// Writes the profile alone: m_bABSCapacity keeps its value until LoadAllParameters runs again, and
// follows then only if the default configuration was written. The other setters with a config
// argument below leave their members alone in the same way.
bool CKetrinParameter::SetABSCapacity(bool flag, const wchar_t* config)
{
  return PutInt(Named(config, L"CalcABS"), L"ABSCapacity", flag ? 1 : 0);
}

bool CKetrinParameter::SetABSEnergy(bool flag, const wchar_t* config)
{
  return PutInt(Named(config, L"CalcABS"), L"ABSEnergy", flag ? 1 : 0);
}

// Stored as text with six decimals, so 3.1234567 is kept as 3.123457.
bool CKetrinParameter::SetPlatVol(double value, const wchar_t* config)
{
  return PutStr(Named(config, L"PlatVolParam"), L"PlatVol", NS_ZEQ::FormatW(L"%f", value));
}

bool CKetrinParameter::SetPlatVolRange(double value, const wchar_t* config)
{
  return PutStr(Named(config, L"PlatVolParam"), L"PlatVolRange", NS_ZEQ::FormatW(L"%f", value));
}

bool CKetrinParameter::SetActiveSubstrate(double value, const wchar_t* config)
{
  return PutStr(Named(config, L"ActiveSubstrate"), L"AS", NS_ZEQ::FormatW(L"%f", value));
}

bool CKetrinParameter::SetCycleType(int type, const wchar_t* config)
{
  return PutInt(Named(config, L"CycleType"), L"type", type);
}

bool CKetrinParameter::SetCycleTypeRange(int start, int length, const wchar_t* config)
{
  PutInt(Named(config, L"CycleType"), L"StartID", start);
  PutInt(Named(config, L"CycleType"), L"Len", length);
  return true;
}

// Both bounds go into one text, 2 and 5 as "2.000000-5.000000". LoadAllParameters parts them at
// the first dash, so the low bound must not be negative.
bool CKetrinParameter::SetSupperCap(double low, double high, const wchar_t* config)
{
  return PutStr(Named(config, L"Cycle"), L"SupperCap", NS_ZEQ::FormatW(L"%f-%f", low, high));
}

bool CKetrinParameter::SetPlatformKind(int kind, const wchar_t* config)
{
  return PutInt(Named(config, L"PlatVolParam"), L"PlatformKind", kind);
}

std::wstring CKetrinParameter::GetExportPath()
{
  return Str(Plain(L"ExportPath"), L"ExportPath", L"D:\\Tarvox\\Report\\");
}

bool CKetrinParameter::SetExportPath(const std::wstring& path)
{
  return PutStr(Plain(L"ExportPath"), L"ExportPath", path);
}

std::wstring CKetrinParameter::GetFilterSavePath()
{
  return Str(Plain(L"FilterSave"), L"FilterSavePath", L"");
}

bool CKetrinParameter::SetFilterSavePath(const std::wstring& path)
{
  return PutStr(Plain(L"FilterSave"), L"FilterSavePath", path);
}

bool CKetrinParameter::SetExportKind(int value)
{
  return PutInt(Plain(L"Export"), L"ExportKind", value);
}

bool CKetrinParameter::SetExportCycleKind(int value)
{
  return PutInt(Plain(L"Export"), L"ExportCycleKind", value);
}

bool CKetrinParameter::SetExportFmt(int value)
{
  return PutInt(Plain(L"Export"), L"ExportFmt", value);
}

uint32_t CKetrinParameter::GetPanelBk()
{
  return NS_ZEQ::CXmlProfile::GetColor(Str(Plain(L"Graph"), L"PanelBk", L"RGB(255, 255, 255"));
}

// An empty stored text counts as none. The default is one group with an empty name in the
// eight-part form of curve_group.h: the first Y axis has type 0x01700024 and colour 255, the third
// type 0x01700023 and colour 16711680, and the second and fourth have type 0.
std::wstring CKetrinParameter::GetCurveGroups()
{
  std::wstring text = Str(Plain(L"Graph"), L"CurveGroups", L"");
  if (text.empty())
    text = NS_ZEQ::FormatW(
        L"_%d_0_0_[{%d}:{255}:{1}:{-1}:{0}:{0}]_[{%d}:{0}:{0}:{-1}:{0}:{0}]_"
        L"[{%d}:{16711680}:{1}:{-1}:{0}:{0}]_[{%d}:{0}:{0}:{-1}:{0}:{0}]",
        1, 0x01700024, 0, 0x01700023, 0);
  return text;
}

bool CKetrinParameter::SetCurveGroups(const std::wstring& text)
{
  return PutStr(Plain(L"Graph"), L"CurveGroups", text);
}

std::wstring CKetrinParameter::FormatCurveGroup()
{
  return NS_ZEQ::FormatW(
      L"_%d_[{%d}:{4352}:{1}:{-1}]_[{%d}:{0}:{1}:{-1}]_[{%d}:{0}:{1}:{-1}]_"
      L"[{%d}:{0}:{0}:{-1}]",
      1, 0x01700024, 0, 0, 0);
}

// The first bracket fills a to d and each further one adds one entry to every list. The lists are
// not cleared, so the caller passes them empty; a to d need a value beforehand, since an empty
// stored text leaves them untouched.
void CKetrinParameter::GetRulerScaleLine(int& a, int& b, int& c, int& d, std::vector<int>& list1,
                                         std::vector<int>& list2, std::vector<int>& list3,
                                         std::vector<int>& list4)
{
  const std::wstring text = Str(Plain(L"Graph"), L"RulerScaleLine", kRulerDefault);
  const std::vector<std::wstring> items = Split(text, L',');
  for (size_t i = 0; i < items.size(); ++i) {
    std::wstring item = items[i];
    if (!item.empty() && item.front() == L'[')
      item.erase(0, 1);
    if (!item.empty() && item.back() == L']')
      item.pop_back();
    const std::vector<std::wstring> parts = Split(item, L'-');
    // Numbers missing from a bracket stay 0, so the four lists keep equal length: "[5-6]" gives 5,
    // 6, 0, 0.
    int v[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < 4 && k < parts.size(); ++k)
      v[k] = ReadInt(parts[k]);
    if (i == 0) {
      a = v[0], b = v[1], c = v[2], d = v[3];
    } else {
      list1.push_back(v[0]);
      list2.push_back(v[1]);
      list3.push_back(v[2]);
      list4.push_back(v[3]);
    }
  }
}

bool CKetrinParameter::SetRulerScaleLine(int a, int b, int c, int d, const std::vector<int>& list1,
                                         const std::vector<int>& list2,
                                         const std::vector<int>& list3,
                                         const std::vector<int>& list4)
{
  // The length of list1 sets how many brackets are written. A shorter list is filled up with 0,
  // and entries of the others beyond that length are not stored.
  auto at = [](const std::vector<int>& list, size_t i) { return i < list.size() ? list[i] : 0; };
  std::wstring text = NS_ZEQ::FormatW(L"[%d-%d-%d-%d]", a, b, c, d);
  for (size_t i = 0; i < list1.size(); ++i)
    text += NS_ZEQ::FormatW(L",[%d-%d-%d-%d]", list1[i], at(list2, i), at(list3, i), at(list4, i));
  return PutStr(Plain(L"Graph"), L"RulerScaleLine", text);
}

int CKetrinParameter::GetAddLostAuxDataState()
{
  return ReadInt(Str(Plain(L"AuxData"), L"AddLostAuxDataState", L"1"));
}

void CKetrinParameter::GetCycleLayerStatus(std::vector<uint32_t>& ids, const wchar_t* config)
{
  ids.clear();
  static const std::wstring kDefault = JoinIds(kCycleDefault);
  const std::wstring text = Str(Named(config, L"Status"), L"CycleLayer", kDefault.c_str());
  for (const std::wstring& piece : Split(text, L','))
    ids.push_back(static_cast<uint32_t>(ReadInt(piece)));
  if (ids.empty())
    ids.push_back(0x0D400003);
  // This overwrites the first stored id instead of inserting before it, so the list keeps its
  // length.
  ids.front() = 0x0D400003;  // the cycle-number column stands first
}

// Keeps the stored order and drops repeated and unknown ids. What counts as known depends on the
// table: without one, only the fixed step columns pass.
void CKetrinParameter::GetStepLayerStatus(std::vector<uint32_t>& ids,
                                          const VYK90::VarInfoTable* table, const wchar_t* config)
{
  ids.clear();
  static const std::wstring kDefault = JoinIds(kStepDefault);
  const std::wstring text = Str(Named(config, L"Status"), L"StepLayer", kDefault.c_str());
  const uint32_t auxCount = table != nullptr ? static_cast<uint32_t>(table->GroupCount()) : 0;
  for (const std::wstring& piece : Split(text, L',')) {
    const uint32_t id = static_cast<uint32_t>(ReadInt(piece));
    if (Contains(ids, id))
      continue;
    // The fixed columns are the range 0x0E400000 to 0x0E40001F, with 0x0E000002 taken in place of
    // 0x0E400002.
    bool accepted = id == 0x0E000002 || (id >= 0x0E400000 && id <= 0x0E40001F && id != 0x0E400002);
    if (!accepted && table != nullptr) {
      for (const VYK90::VarInfoEntry& column : table->columns)
        accepted = accepted || column.varId == id;
    }
    // Two ids per group of the table, counted from 31: three groups accept 31 to 36, and no group
    // accepts none. The 64-bit product cannot overflow for a large count.
    accepted = accepted || (id >= 31 && id <= 30 + 2 * static_cast<uint64_t>(auxCount));
    if (accepted)
      ids.push_back(id);
  }
  // Reached when no stored id is accepted; this fallback is shorter than the default used for a
  // missing entry.
  if (ids.empty())
    ids = {0x0E400001, 0x0E000002};
}

// Only the eight ids in kAccepted pass, each once and in the stored order. The table of the open
// test plays no part here, unlike in the step layer.
void CKetrinParameter::GetRecordLayerStatus(std::vector<uint32_t>& ids, const wchar_t* config)
{
  ids.clear();
  static const std::wstring kDefault = JoinIds(kRecordDefault);
  static const std::vector<uint32_t> kAccepted = {0x0140000A, 0x01400007, 0x01700023, 0x01700024,
                                                  0x01400006, 0x01500012, 0x0F400010, 0x0F400011};
  const std::wstring text = Str(Named(config, L"Status"), L"RecordLayer", kDefault.c_str());
  for (const std::wstring& piece : Split(text, L',')) {
    const uint32_t id = static_cast<uint32_t>(ReadInt(piece));
    if (Contains(kAccepted, id) && !Contains(ids, id))
      ids.push_back(id);
  }
  if (ids.empty())
    ids = kRecordDefault;
}

namespace {

// The widths of a stored list: trailing blanks and commas dropped, then split at ",".
std::vector<int> ParseWidths(std::wstring text)
{
  // A separator left at the end would split off one more, empty piece, and that would count as a
  // further column width. "80,90, " gives 80 and 90.
  while (!text.empty() && (text.back() == L' ' || text.back() == L','))
    text.pop_back();
  std::vector<int> widths;
  for (const std::wstring& piece : Split(text, L','))
    widths.push_back(ReadInt(piece));
  return widths;
}

// Each width is limited to 20 to 200 when it is stored, so 5 is written as 20 and 500 as 200.
// ParseWidths applies no limits, so a value edited by hand is returned as it stands.
std::wstring JoinWidths(const std::vector<int>& widths)
{
  std::wstring out;
  for (int w : widths)
    out += (out.empty() ? L"" : L",") + std::to_wstring(std::clamp(w, 20, 200));
  return out;
}

}  // namespace

void CKetrinParameter::GetCycleLayerWidth(std::vector<int>& widths, const wchar_t* config)
{
  const std::wstring key = L"CycleLayer" + ConfigName(config);
  widths = ParseWidths(Str(Plain(L"Width"), key.c_str(), L""));
  const int last = widths.empty() ? 0 : widths.back();
  // Missing columns take the last stored width: "80,90" gives 80 and then 23 times 90. With
  // nothing stored all 24 are 0.
  if (widths.size() < 24)
    widths.resize(24, last);
}

void CKetrinParameter::GetStepLayerWidth(std::vector<int>& widths, const wchar_t* config)
{
  const std::wstring key = L"StepLayer" + ConfigName(config);
  widths = ParseWidths(Str(Plain(L"Width"), key.c_str(), L""));
}

void CKetrinParameter::GetRecordLayerWidth(std::vector<int>& widths, const wchar_t* config)
{
  const std::wstring key = L"RecordLayer" + ConfigName(config);
  widths = ParseWidths(Str(Plain(L"Width"), key.c_str(), L""));
  // Fourteen columns and two more per auxiliary channel, so an m_nAuxCount of 3 asks for 20
  // widths; a negative count is taken as 0. Columns without a stored width get 100, and surplus
  // stored widths are kept.
  const size_t wanted = 14 + 2 * static_cast<size_t>(std::max(m_nAuxCount, 0));
  if (widths.size() < wanted)
    widths.resize(wanted, 100);
}

bool CKetrinParameter::SetCycleLayerWidth(const std::vector<int>& widths, const wchar_t*)
{
  return PutStr(Plain(L"Width"), L"CycleLayer", JoinWidths(widths));
}

bool CKetrinParameter::SetStepLayerWidth(const std::vector<int>& widths, const wchar_t*)
{
  return PutStr(Plain(L"Width"), L"StepLayer", JoinWidths(widths));
}

bool CKetrinParameter::SetRecordLayerWidth(const std::vector<int>& widths, const wchar_t*)
{
  return PutStr(Plain(L"Width"), L"RecordLayer", JoinWidths(widths));
}

// A stored count below 1 is answered with 20, without correcting the profile, so callers can rely
// on a positive count.
void CKetrinParameter::GetCycleShowCount(int& showAll, int& count, const wchar_t* config)
{
  const std::wstring section = Named(config, L"CycleShow");
  showAll = Int(section, L"ShowAllCycle", 0);
  count = Int(section, L"CycleCount", 20);
  if (count < 1)
    count = 20;
}

bool CKetrinParameter::SetCycleShowCount(int showAll, int count, const wchar_t* config)
{
  if (count <= 0) {
    CLogFile::GetInstance().WriteLog(logging::kError, kParameterLogKey, "%s: 循环个数不能为 0",
                                     "CKetrinParameter::SetCycleShowCount");
    return false;
  }
  const std::wstring section = Named(config, L"CycleShow");
  // Both values are written before the results are joined, so a failure of the first does not keep
  // the second from being stored.
  const bool a = PutInt(section, L"ShowAllCycle", showAll);
  const bool b = PutInt(section, L"CycleCount", count);
  return a && b;
}

int CKetrinParameter::GetCapOverlay()
{
  return Int(Plain(L"CycleCapOverlay"), L"bCapOverlay", 1);
}

namespace {

// The kind decides what value means: a record count for 1 (default 2), milliseconds for 2 (default
// 200). For any other kind, or without a profile, value is left as it was, so the caller must set
// it beforehand.
int GetDcrKind(NS_ZEQ::CXmlProfile* profile, const wchar_t* group, int* value)
{
  if (profile == nullptr)
    return 0;
  const std::wstring section = std::wstring(L"KetrinParameter\\DCR\\") + group;
  const int kind = profile->GetInt(section.c_str(), L"kind", 0);
  if (value != nullptr && kind == 1)
    *value = profile->GetInt(section.c_str(), L"RecordCount", 2);
  else if (value != nullptr && kind == 2)
    *value = profile->GetInt(section.c_str(), L"RecordMs", 200);
  return kind;
}

// Mirrors GetDcrKind and must use the same keys. A kind above 3 changes nothing. The number stored
// for the other kind stays in the profile, so switching from 1 to 2 and back finds the old record
// count again.
void SetDcrKind(NS_ZEQ::CXmlProfile* profile, const wchar_t* group, int kind, const int* value)
{
  if (profile == nullptr || kind > 3)
    return;
  const std::wstring section = std::wstring(L"KetrinParameter\\DCR\\") + group;
  profile->WriteInt(section.c_str(), L"kind", kind);
  if (value != nullptr && kind == 1)
    profile->WriteInt(section.c_str(), L"RecordCount", *value);
  else if (value != nullptr && kind == 2)
    profile->WriteInt(section.c_str(), L"RecordMs", *value);
}

}  // namespace

int CKetrinParameter::GetDcrFirstKind(int* value)
{
  return GetDcrKind(m_profile, L"FirstKind", value);
}

int CKetrinParameter::GetDcrSecondKind(int* value)
{
  return GetDcrKind(m_profile, L"SecondKind", value);
}

int CKetrinParameter::GetDcrStepFirstKind(int* value)
{
  return GetDcrKind(m_profile, L"StepFirstKind", value);
}

int CKetrinParameter::GetDcrStepSecondKind(int* value)
{
  return GetDcrKind(m_profile, L"StepSecondKind", value);
}

void CKetrinParameter::SetDcrStepFirstKind(int kind, const int* value)
{
  SetDcrKind(m_profile, L"StepFirstKind", kind, value);
}

void CKetrinParameter::SetDcrStepSecondKind(int kind, const int* value)
{
  SetDcrKind(m_profile, L"StepSecondKind", kind, value);
}

std::wstring CKetrinParameter::GetPulseGroup()
{
  return Str(Plain(L"DCR"), L"PulseGroup", L"2-2");
}

std::wstring CKetrinParameter::GetStepGroup()
{
  return Str(Plain(L"DCR"), L"StepGroup", L"1-1,2-2");
}

std::wstring CKetrinParameter::GetDcrReportTemplate()
{
  return Str(Plain(L"DCR\\Report"), L"Template", L"");
}

std::wstring CKetrinParameter::GetDcrReportDir()
{
  return Str(Plain(L"DCR\\Report"), L"ReportDir", L"");
}

int CKetrinParameter::GetPulsePrecisionFilterEnable()
{
  return Int(Plain(L"DCR"), L"PulsePrecisionFilterEnable", 1);
}

float CKetrinParameter::GetPulsePrecisionFilterRange()
{
  const std::wstring section = Plain(L"DCR");
  const std::wstring text = Str(section, L"PulsePrecisionFilterRange", L"0.002");
  const float range = static_cast<float>(ReadDouble(text));
  // A range that is no finite number would make the pulse search find no pulse at all.
  if (std::isfinite(range))
    return range;
  // The bad text is replaced in the profile as well, so this getter may write. It passes its own
  // name because the log line would otherwise not show where the value was read.
  CorrectedText(section, L"PulsePrecisionFilterRange", text, L"0.002",
                "CKetrinParameter::GetPulsePrecisionFilterRange");
  return 0.002f;
}

// A stored text that does not match the nine-triple pattern is answered with the default, and the
// profile keeps it unchanged.
std::wstring CKetrinParameter::GetDcrReportParam()
{
  const std::wstring text = Str(Plain(L"DCR\\Report"), L"Param", kDcrParamDefault);
  return WholeMatch(text, DcrParamPattern(8)) ? text : std::wstring(kDcrParamDefault);
}

std::wstring CKetrinParameter::GetDcrReportParam10()
{
  const std::wstring section = Plain(L"DCR\\Report");
  // Without an entry of its own the ten-triple list falls back to Param. The pattern still asks
  // for ten triples, so a Param of nine gives the ten-triple default.
  const bool own = m_profile != nullptr && m_profile->FindNode(section.c_str(), L"Param10");
  const std::wstring text = Str(section, own ? L"Param10" : L"Param", kDcrParam10Default);
  return WholeMatch(text, DcrParamPattern(9)) ? text : std::wstring(kDcrParam10Default);
}

namespace {

std::wstring WithoutTrailingCommas(std::wstring text)
{
  while (!text.empty() && text.back() == L',')
    text.pop_back();
  return text;
}

}  // namespace

bool CKetrinParameter::SetDcrReportParam(const std::wstring& text)
{
  // Trailing commas go before the check, since the pattern ends on a triple. A text that still
  // does not match is refused and the stored one stays.
  const std::wstring value = WithoutTrailingCommas(text);
  if (!WholeMatch(value, DcrParamPattern(8)))
    return false;
  return PutStr(Plain(L"DCR\\Report"), L"Param", value);
}

bool CKetrinParameter::SetDcrReportParam10(const std::wstring& text)
{
  const std::wstring value = WithoutTrailingCommas(text);
  if (!WholeMatch(value, DcrParamPattern(9)))
    return false;
  return PutStr(Plain(L"DCR\\Report"), L"Param10", value);
}

bool CKetrinParameter::SetDcrReportTemplate(const std::wstring& path)
{
  return PutStr(Plain(L"DCR\\Report"), L"Template", path);
}

bool CKetrinParameter::SetDcrReportDir(const std::wstring& folder)
{
  return PutStr(Plain(L"DCR\\Report"), L"ReportDir", folder);
}

int CKetrinParameter::GetAuxChlTmpCheck()
{
  return ReadInt(Str(Plain(L"AuxChlTmp"), L"Check", L"1"));
}

int CKetrinParameter::GetAuxChlVolCheck()
{
  return ReadInt(Str(Plain(L"AuxChlVol"), L"Check", L"1"));
}

bool CKetrinParameter::SetAuxChlTmpCheck(uint32_t value)
{
  return PutStr(Plain(L"AuxChlTmp"), L"Check", std::to_wstring(value));
}

bool CKetrinParameter::SetAuxChlVolCheck(uint32_t value)
{
  return PutStr(Plain(L"AuxChlVol"), L"Check", std::to_wstring(value));
}

bool CKetrinParameter::GetLogLightTip()
{
  return Int(Plain(L"LogLightSetting"), L"LogLightTip", 0) != 0;
}

bool CKetrinParameter::GetLogLightWarn()
{
  return Int(Plain(L"LogLightSetting"), L"LogLightWarn", 0) != 0;
}

bool CKetrinParameter::GetLogLightError()
{
  return Int(Plain(L"LogLightSetting"), L"LogLightError", 0) != 0;
}

void CKetrinParameter::GetConfigParam(std::vector<std::wstring>& names)
{
  names.clear();
  static const std::wstring kDefault = kDefaultConfig;
  std::wstring text = Str(std::wstring(L"KetrinParameter"), L"ConfigParam", kDefault.c_str());
  // The names must be word characters joined by single commas. One bad name rejects the whole
  // list, so "A,,B" gives the default configuration alone.
  if (text.empty() || !WholeMatch(text, L"\\w+(,\\w+)*"))
    text = kDefault;
  names = Split(text, L',');
  // Callers can count on at least one entry.
  if (names.empty())
    names.push_back(std::wstring());
}

// Returns the password in code page 936.
std::string CKetrinParameter::GetDBPassWord()
{
  const std::wstring stored = Str(Plain(L"Database"), L"DBPassWord", L"");
  std::string gbk = platform::WideToGbk(stored);
  // Converting back shows whether a character was lost. A password altered by the conversion would
  // be a different one, so the empty string is returned and the log tells why.
  if (platform::GbkToWide(gbk) == stored)
    return gbk;
  CLogFile::GetInstance().WriteLog(2, kParameterLogKey,
                                   "%s: 数据库密码含有代码页 936 无法表示的字符",
                                   "CKetrinParameter::GetDBPassWord");
  return std::string();
}

void CKetrinParameter::LoadCustomCfg()
{
  // The same lock guards loading, finding and saving, so a lookup never meets a table that is half
  // loaded. FindCustomCfg returns the layout by value, so the caller holds no reference into the
  // table once the lock is released.
  const std::lock_guard<std::mutex> hold(m_layoutLock);
  m_layoutTable.Load(m_customCfgPath);
}

ViewLayout CKetrinParameter::FindCustomCfg(int32_t key) const
{
  const std::lock_guard<std::mutex> hold(m_layoutLock);
  return m_layoutTable.Find(key);
}

bool CKetrinParameter::SaveCustomCfg(int32_t key, uint64_t timeStamp, const ViewLayout& layout)
{
  const std::lock_guard<std::mutex> hold(m_layoutLock);
  return m_layoutTable.Save(m_customCfgPath, key, timeStamp, layout, GetNowUs());
}

// Gives the zero-based first and last cycle to show, both included. With 50 cycles and a count of
// 20 the last is 49 and the first 30. With no cycles the result keeps the defaults of
// InitialCycles, and the early return also keeps cycles - 1 from wrapping round.
InitialCycles InitialShownCycles(bool showAll, int count, uint32_t cycles)
{
  InitialCycles s;
  if (cycles == 0)
    return s;
  s.last = cycles - 1;
  // The count is known to be positive by the time it is cast, and the 64-bit comparison avoids
  // mixing signed and unsigned numbers. A count above the number of cycles shows them all.
  if (showAll || count <= 0 || static_cast<uint64_t>(count) > cycles)
    s.first = 0;
  else
    s.first = s.last - static_cast<uint32_t>(count) + 1;
  return s;
}

InitialCycles OpeningCycleRange(CKetrinParameter* param, uint32_t cycles)
{
  // These starting values hold when there are no settings: every cycle is shown. Otherwise
  // GetCycleShowCount overwrites both.
  int showAll = 1;
  int count = 0;
  if (param != nullptr)
    param->GetCycleShowCount(showAll, count);
  return InitialShownCycles(showAll != 0, count, cycles);
}
