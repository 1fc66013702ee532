// One typed setting of the test system's shared configuration file "VYKCnfg.xml".
//
// An item carries its key path ("Unit\Volt": a section word and a key joined by one backslash),
// its group, captions, default and current value as text, the rule the value must satisfy and,
// for selections, its options. The catalogue (CCnfgMng::DefineItems) defines every item with its
// default; the file may replace an item's fields after the item read from it passed Validate;
// the settings record reads the values through the accessors below.
//
// Texts are narrow code page 936 bytes, as the file and the catalogue hold them. Validation
// messages and descriptions take their words from the language manager at the time of the call.
// Items are plain values; nothing here locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

// The type of an item; the names are the texts of the file's "CnfgType" attribute.
enum class CnfgType : uint8_t {
  Invalid = 0,
  Num = 1,
  Str = 2,
  SingleSel = 3,
  MultSel = 4,
  Color = 5,
  FilePath = 6,
  DirPath = 7,
  MacroDirPath = 8,
  Bound = 9,
};

// The name of a type code; "Invalid" for any code above 9.
std::string CnfgTypeToStr(CnfgType type);
// The type whose name equals text exactly (case-sensitive); Invalid for any other text.
CnfgType StrToCnfgType(const std::string& text);

// The entries joined with ";" between them; "" for an empty list.
std::string JoinStrList(const std::vector<std::string>& list);

class CCnfgItem {
public:
  // Fills the item from a "CnfgItem" element of the configuration file, attribute by attribute
  // in a fixed order; the first attribute or option element that is missing ends the reading
  // with false and err replaced by its message. Fields read before stay set; ItemOrder is not
  // touched. pNode may be null.
  bool FromXml(const TiXmlElement* pNode, std::string& err);

  // Checks the key path, the regular expression (whole default and whole value), and the type's
  // own rules. Appends every message to err; true when the item may be stored.
  bool Validate(std::string& err) const;

  // The description of the item that error messages carry.
  std::string ToStr() const;

  // Value accessors; each gives its empty result for an item whose Path is empty.
  std::string GetValueText() const;               // Value unchanged
  double GetNumValue() const;                     // leading number of Value, else of DefaultValue
  uint32_t GetColorValue() const;                 // "0x" + hexadecimal digits; 0 when malformed
  std::vector<std::string> GetListValue() const;  // Value split at ";"

  ::CnfgType CnfgType = ::CnfgType::Invalid;
  std::string GroupStr;   // key of the item's group in an item set
  std::string GroupName;  // caption of the group
  std::string Path;       // key path; names the item
  std::string Name;       // caption; validation messages name the item by it
  std::string Des;        // description
  std::string DefaultValue;
  std::string Value;
  std::string Regex;       // whole default and value must match; empty: no such check
  std::string FileSuffix;  // carried with path items; validation ignores it
  int32_t Decimal = 0;     // digits after the point of the bounds of a "Num" item
  double Max = 0.0;
  double Min = 0.0;
  std::vector<std::string> Options;       // option values of a selection
  std::vector<std::string> OptionsForUI;  // display text of each option, index by index
  uint8_t ShowInUI = 0;
  int32_t ItemOrder = 0;  // 1-based position in its group as defined; 0 for items only the file has
  uint8_t StoreType = 0;
};
