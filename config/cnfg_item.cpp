/*
 * Reads one configuration item from an XML element, checks it, describes it as text and converts
 * its stored text to a number, colour or list. FromXml only fills the fields and reports missing
 * attributes; whether the contents make sense is decided separately by Validate, so a loaded item
 * needs both calls. Values stay as text in the item and are converted anew by each getter. Labels
 * and most validation messages come from the language manager by numeric id, while the errors of
 * FromXml are fixed strings.
 */
#include "config/cnfg_item.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "config/cnfg_number.h"
#include "language/multi_lang.h"

namespace {

// Text ids of the words of descriptions and validation messages.
enum : int {
  // The numbers are keys into the language tables, so changing one changes the words shown. They
  // are written out because the range has gaps, for example at 1198 and 1202.
  kTxtGroup = 1178,
  kTxtPath = 1179,
  kTxtType = 1180,
  kTxtName = 1181,
  kTxtDes = 1182,
  kTxtDefault = 1183,
  kTxtValue = 1184,
  kTxtRegex = 1185,
  kTxtShowInUI = 1186,
  kTxtDecimal = 1187,
  kTxtMax = 1188,
  kTxtMin = 1189,
  kTxtOptions = 1190,
  kTxtOptionsForUI = 1191,
  kTxtItem = 1192,
  kTxtBadPath = 1193,
  kTxtBadDefault = 1194,
  kTxtBadValue = 1195,
  kTxtDefaultRange = 1196,
  kTxtValueRange = 1197,
  kTxtFewOptions = 1199,
  kTxtOptionCounts = 1200,
  kTxtEmptyDefault = 1201,
  kTxtNoSuchPath = 1203,
  kTxtInvalidType = 1204,
  kTxtUndefinedType = 1205,
};

// Bound texts never show more digits than this after the point, whatever the item says.
constexpr int32_t kMaxBoundDecimals = 30;

// Asks the manager on each call instead of keeping the text, so messages follow the language
// tables in force at that moment.
std::string T(int id)
{
  return MultiLang::MultiLangMng::Instance().GetLangStr(id);
}

// The position of a name is the numeric code of its CnfgType, so the order must match the enum.
// The same names are read from the XML attribute, so renaming one makes existing files load that
// type as Invalid.
const char* const kTypeNames[] = {"Invalid", "Num",      "Str",     "SingleSel",    "MultSel",
                                  "Color",   "FilePath", "DirPath", "MacroDirPath", "Bound"};
constexpr size_t kTypeCount = sizeof(kTypeNames) / sizeof(kTypeNames[0]);

// The text of a bound of a "Num" item: truncated to an integer when there are no decimals,
// otherwise with that many digits after the point.
std::string BoundText(double bound, int32_t decimals)
{
  if (decimals <= 0)
    return FormatStr("%d", cnfg::TruncToInt32(bound));
  decimals = std::min(decimals, kMaxBoundDecimals);
  // Builds the format at run time: 2 decimals give "%.02f", which prints 2.5 as "2.50".
  const std::string pattern = "%.0" + IntToStr(decimals) + "f";
  return FormatStr(pattern.c_str(), bound);
}

// A server address is refused when its first number, taken modulo 256, is 0 or a multicast or
// reserved number (224 and above).
bool BadServerAddress(const std::string& value)
{
  // An empty address is not refused here; Validate still requires it to match the item's pattern.
  if (value.empty())
    return false;
  // The cast keeps the low 8 bits, so 256 becomes 0 and is refused, while 257 becomes 1; limiting
  // each number to 255 is the job of the pattern.
  const uint8_t first = static_cast<uint8_t>(cnfg::LeadingInt(value));
  return first == 0 || first >= 224;
}

}  // namespace

std::string CnfgTypeToStr(CnfgType type)
{
  // As an unsigned value, a negative code becomes a huge one, so a single comparison covers both
  // ends.
  const size_t code = static_cast<size_t>(type);
  return code < kTypeCount ? kTypeNames[code] : kTypeNames[0];
}

// The match is exact and case-sensitive. An unknown name is no error here: it becomes Invalid,
// which Validate refuses later.
CnfgType StrToCnfgType(const std::string& text)
{
  for (size_t code = 0; code < kTypeCount; ++code) {
    if (text == kTypeNames[code])
      return static_cast<CnfgType>(code);
  }
  return CnfgType::Invalid;
}

// Puts semicolons only between entries: "A" and "mA" give "A;mA", and an empty list gives an empty
// string. An entry that itself contains a semicolon can't be told apart afterwards.
std::string JoinStrList(const std::vector<std::string>& list)
{
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i)
      text += ';';
    text += list[i];
  }
  return text;
}

// On failure the item keeps what was read before the missing attribute, so the caller must not use
// it as a complete item. err is overwritten here, whereas Validate appends to it.
bool CCnfgItem::FromXml(const TiXmlElement* pNode, std::string& err)
{
  if (!pNode) {
    err = "pNode 为空";
    return false;
  }
  // Each attribute is stored once read; the first one missing ends the reading.
  auto text = [&](const char* name, std::string& field, const char* missing) {
    // TinyXML returns null only for an absent attribute; one that is present but empty is accepted
    // as an empty string.
    const char* value = pNode->Attribute(name);
    if (!value) {
      err = missing;
      return false;
    }
    field = value;
    return true;
  };
  std::string scratch;
  // Returns a pointer into the element's own storage, or null with err set. It checks only that
  // the attribute is present, not that it holds a number.
  auto number = [&](const char* name, const char* missing) -> const char* {
    const char* value = pNode->Attribute(name);
    if (!value)
      err = missing;
    return value;
  };

  if (!text("CnfgType", scratch, "pNode 无 CnfgType 属性"))
    return false;
  CnfgType = StrToCnfgType(scratch);
  if (!text("GroupStr", GroupStr, "pNode 无 GroupStr 属性"))
    return false;
  if (!text("GroupName", GroupName, "pNode 无 GroupName 属性"))
    return false;
  if (!text("Path", Path, "pNode 无 Path 属性"))
    return false;
  if (!text("Name", Name, "pNode 无 Name 属性"))
    return false;
  if (!text("Des", Des, "pNode 无 Des 属性"))
    return false;
  if (!text("DefaultValue", DefaultValue, "pNode 无 DefaultValue 属性"))
    return false;
  if (!text("Value", Value, "pNode 无 Value 属性"))
    return false;
  if (!text("Regex", Regex, "pNode 无 Regex 属性"))
    return false;
  if (!text("FileSuffix", FileSuffix, "pNode 无 FileSuffix 属性"))
    return false;

  const char* v = number("Decimal", "pNode 无 Decimal 属性");
  if (!v)
    return false;
  Decimal = cnfg::LeadingInt(v);
  if (!(v = number("Max", "pNode 无 Max 属性")))
    return false;
  Max = cnfg::LeadingDouble(v);
  if (!(v = number("Min", "pNode 无 Min 属性")))
    return false;
  Min = cnfg::LeadingDouble(v);
  if (!(v = number("ShowInUI", "pNode 无 ShowInUI 属性")))
    return false;
  // Only the low 8 bits are kept here and for StoreType, so 256 would be stored as 0.
  ShowInUI = static_cast<uint8_t>(cnfg::LeadingInt(v));
  if (!(v = number("StoreType", "pNode 无 ShowType 属性")))
    return false;
  StoreType = static_cast<uint8_t>(cnfg::LeadingInt(v));
  if (!(v = number("OptionCount", "pNode 无 OptionCount 属性")))
    return false;
  const int32_t count = cnfg::LeadingInt(v);

  // Cleared before the count is examined, so reading into a used item never mixes old options with
  // new ones, and a count of 0 leaves both lists empty.
  Options.clear();
  OptionsForUI.clear();
  if (count < 0) {
    err = "OptionCount 属性无效: " + std::string(v);
    return false;
  }
  if (count == 0)
    return true;

  // The options are read one "Item" element at a time; the count is never used to allocate,
  // so a count larger than the elements present only fails.
  const TiXmlElement* pItem = pNode->FirstChildElement("Item");
  if (!pItem) {
    err = "pNode 无 Item 子节点";
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    const char* option = pItem->Attribute("Option");
    if (!option) {
      err = "pItem 无 Option 属性";
      return false;
    }
    Options.emplace_back(option);
    const char* forUI = pItem->Attribute("OptionForUI");
    if (!forUI) {
      err = "pItem 无 OptionForUI 属性";
      return false;
    }
    OptionsForUI.emplace_back(forUI);
    // Moves on only when another option is due, so the last one needs no sibling. A count of 3
    // with two elements fails after storing both; a count of 2 with three elements succeeds and
    // ignores the third.
    if (i + 1 < count) {
      pItem = pItem->NextSiblingElement("Item");
      if (!pItem) {
        err = "Item 节点个数不正确";
        return false;
      }
    }
  }
  return true;
}

// Appends to err without clearing it. The return value decides whether the item is accepted, as
// text in err can also come from a default that merely fails its pattern.
bool CCnfgItem::Validate(std::string& err) const
{
  const std::string item = T(kTxtItem) + Name;

  // 1. Key path: a section word and a key joined by a backslash.
  if (Path.find('\\') == std::string::npos) {
    err += item + ", " + T(kTxtBadPath) + ", " + T(kTxtPath) + Path;
    return false;
  }

  // 2. Regular expression over the whole default and the whole value.
  if (!Regex.empty()) {
    if (!RegexMatchStr(Regex, DefaultValue)) {
      err += item + ", " + T(kTxtBadDefault) + DefaultValue + "\n";  // reported, not fatal
    }
    const bool serverAddress = Path.find("VYK\\SvrIP") != std::string::npos;
    // The pattern is tried first, so the address rule only sees text that already has the required
    // form.
    if (!RegexMatchStr(Regex, Value) || (serverAddress && BadServerAddress(Value))) {
      if (serverAddress) {
        err += item + ":" + Value + ", " + T(kTxtBadValue) + "." + "\n";
      } else {
        err += item + ", " + T(kTxtBadValue) + Value + "\n";
      }
      return false;
    }
  }

  // 3. The rules of the type.
  bool ok = true;
  // Inside the class the plain name CnfgType means the field, so the enum has to be written with a
  // leading ::.
  switch (CnfgType) {
    case ::CnfgType::Invalid: err += item + ", " + T(kTxtInvalidType); return false;
    case ::CnfgType::Num: {
      const std::string bounds = ", " + T(kTxtMax) + BoundText(Max, Decimal) + ", " + T(kTxtMin) +
                                 BoundText(Min, Decimal) + "\n";
      // Empty texts skip the range check, and both limits are inclusive. A default out of range
      // only clears ok, so a bad value is still reported in the same call.
      if (!DefaultValue.empty()) {
        const double d = cnfg::LeadingDouble(DefaultValue);
        if (d < Min || d > Max) {
          err += item + ", " + T(kTxtDefaultRange) + DefaultValue + bounds;
          ok = false;
        }
      }
      if (!Value.empty()) {
        const double v = cnfg::LeadingDouble(Value);
        if (v < Min || v > Max) {
          err += item + ", " + T(kTxtValueRange) + Value + bounds;
          return false;
        }
      }
      return ok;
    }
    // These types have no rule beyond the path and the pattern. A MacroDirPath can hold
    // placeholders such as %Model%, so there is no finished folder name to look for on disk.
    case ::CnfgType::Str:
    case ::CnfgType::Color:
    case ::CnfgType::MacroDirPath:
    case ::CnfgType::Bound: return true;
    case ::CnfgType::SingleSel:
    case ::CnfgType::MultSel:
      // The problems are collected so that one call reports them together. An empty Value is
      // allowed for MultSel, meaning nothing is selected, but not for SingleSel. Whether Value is
      // one of the options is left to the pattern.
      if (DefaultValue.empty()) {
        err += item + ", " + T(kTxtEmptyDefault);
        ok = false;
      }
      if (CnfgType == ::CnfgType::SingleSel && Value.empty()) {
        err += item + ", " + T(kTxtEmptyDefault);
        ok = false;
      }
      if (Options.size() < 2) {
        err += item + ", " + T(kTxtFewOptions);
        ok = false;
      }
      // The lists are parallel: the entry at one index of OptionsForUI labels the option at the
      // same index.
      if (Options.size() != OptionsForUI.size()) {
        err += item + ", " + T(kTxtOptionCounts);
        return false;
      }
      return ok;
    case ::CnfgType::FilePath:
    case ::CnfgType::DirPath:
      // An empty path counts as not set and passes. The same existence test serves files and
      // folders.
      if (!Value.empty() && !IsFileExist(Value)) {
        err += item + ", " + T(kTxtNoSuchPath) + Value;
        return false;
      }
      return true;
  }
  // Each case above returns, so only a code outside the enum gets here. A new type needs its own
  // case or its items are refused.
  err += item + ", " + T(kTxtUndefinedType);
  return false;
}

std::string CCnfgItem::ToStr() const
{
  // CnfgTypeToStr would print such a code as "Invalid", so it is caught first to keep it distinct
  // from a real Invalid item.
  if (static_cast<size_t>(CnfgType) >= kTypeCount)
    return "逻辑错误, 无效配置类型";
  std::string text = T(kTxtGroup) + GroupName;
  text += ", " + T(kTxtPath) + Path;
  text += ", " + T(kTxtType) + CnfgTypeToStr(CnfgType);
  text += ", " + T(kTxtName) + Name;
  text += ", " + T(kTxtDes) + Des;
  text += ", " + T(kTxtDefault) + DefaultValue;
  text += ", " + T(kTxtValue) + Value;
  text += ", " + T(kTxtRegex) + Regex;
  // Built ahead of the switch because its place varies: after the limits for numbers, after the
  // options for selections, and directly after the pattern for other types, which do not show
  // StoreType.
  const std::string show = ", " + T(kTxtShowInUI) + UIntToStr(ShowInUI);
  switch (CnfgType) {
    case ::CnfgType::Num:
      text += ", " + T(kTxtDecimal) + IntToStr(Decimal);
      text += ", " + T(kTxtMax) + DoubleToStr(Max);
      text += ", " + T(kTxtMin) + DoubleToStr(Min);
      text += show + ", " + UIntToStr(StoreType);
      break;
    case ::CnfgType::SingleSel:
    case ::CnfgType::MultSel:
      text += ", " + T(kTxtOptions) + JoinStrList(Options);
      text += ", " + T(kTxtOptionsForUI) + JoinStrList(OptionsForUI);
      text += show + ", " + UIntToStr(StoreType);
      break;
    default: text += show; break;
  }
  return text;
}

// An empty Path marks an item that does not exist, and all four getters then return an empty
// result or zero. Unlike GetNumValue, this one does not fall back to the default.
std::string CCnfgItem::GetValueText() const
{
  return Path.empty() ? std::string() : Value;
}

double CCnfgItem::GetNumValue() const
{
  if (Path.empty())
    return 0.0;
  // The test is for empty text, not for zero: a Value of "0" yields 0, while an empty Value with
  // the default "2.5" yields 2.5.
  if (!Value.empty())
    return cnfg::LeadingDouble(Value);
  if (!DefaultValue.empty())
    return cnfg::LeadingDouble(DefaultValue);
  return 0.0;
}

// Drops the first two characters, the 0x prefix, without looking at them. "0x102030" becomes the
// bytes 10 20 30, reversed to 30 20 10 with a zero after them, which gives 0x00102030. Text that
// can't be converted gives 0, the same result as black.
uint32_t CCnfgItem::GetColorValue() const
{
  if (Path.empty() || Value.empty())
    return 0;
  const std::string digits = Value.size() > 2 ? Value.substr(2) : std::string();
  // Zeroed so that a short colour leaves the upper bytes 0. The result below reads bytes[3], so
  // the buffer must hold at least four bytes.
  uint8_t bytes[kHexBytesMax] = {};
  uint32_t count = 0;
  if (!HexStrToBytes(digits, bytes, count))
    return 0;
  // Keeps the reversal inside the buffer should the reported count be larger.
  count = std::min(count, kHexBytesMax);
  ReverseBytes(bytes, count);  // least significant byte first; the rest of the buffer stays 0
  // Each byte is widened before shifting, because a plain uint8_t would be promoted to signed int
  // and a high byte shifted by 24 would not fit.
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// Splits at the separator JoinStrList writes, so "+;=;*" gives the three entries "+", "=" and "*".
std::vector<std::string> CCnfgItem::GetListValue() const
{
  std::vector<std::string> list;
  if (!Path.empty())
    SplitStr(Value, ";", list);
  return list;
}
