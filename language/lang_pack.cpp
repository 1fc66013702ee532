// The language-file loader of the language manager, MultiLangMng::LoadLangPack.
//
// The file "VYKLang.xml" is code page 936 XML read in TinyXML's legacy encoding, so names and
// values stay byte for byte as written (after entity decoding):
//
//   <root><MultiLang>
//     <Lang LangType="En" LangTypeStr="English" IsEnable="1" ItemsCount="2">
//       <Item SysCnfg_DlgClnt="VYK Client"/>      first attribute: key name = new text
//       ...
//
// Every "Lang" element with a known language name and a display name changes that language's
// flag, name and texts; a load that finds the requested language makes it current. The file is
// outside input and its texts become format texts, so a text is taken only when it takes the same
// arguments as the built-in text of its id.
#include "language/lang_pack.h"

#include "common/conversions.h"
#include "common/file_utils.h"
#include "common/xml_text.h"
#include "language/lang_keys.h"
#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "platform/base/file_io.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace MultiLang {
namespace {

constexpr const char* kWho = "MultiLang::MultiLangMng::LoadLangPack";
constexpr int kWarnLevel = logging::kWarn;
constexpr int kLineKey = 0;

// A piece of the file for a log line: at most 64 bytes, control characters shown as '?'.
std::string ForLog(std::string_view text)
{
  std::string out(text.substr(0, 64));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = '?';
  }
  return out;
}

// The warnings of one load, written to the log when the load ends. The file is read again at
// every opening of a test-data file in English, and every line of the program shares one cap of
// lines per log file: so a load writes at most kMaxLines of its warnings and one line that counts
// the rest, and a load whose warnings are those of the load before (the same file read again)
// writes none.
class LoadWarnings {
public:
  static constexpr size_t kMaxLines = 20;

  void Add(std::string line)
  {
    m_signature = m_signature * 1099511628211u + std::hash<std::string>()(line);
    ++m_count;
    if (m_lines.size() < kMaxLines)
      m_lines.push_back(std::move(line));
  }

  void Write(const std::string& path)
  {
    const uint64_t signature = m_signature ^ std::hash<std::string>()(path);
    {
      std::lock_guard<std::mutex> hold(LastLock());
      if (LastSignature() == signature)
        return;
      LastSignature() = signature;
    }
    CLogFile& log = CLogFile::GetInstance();
    for (const std::string& line : m_lines)
      log.WriteLog(kWarnLevel, kLineKey, "%s", line.c_str());
    if (m_count > m_lines.size()) {
      log.WriteLog(kWarnLevel, kLineKey, "%s: 另有 %u 条警告未写入日志, 文件: %s", kWho,
                   static_cast<unsigned>(m_count - m_lines.size()), path.c_str());
    }
  }

private:
  // What the last load warned of (its warnings and the file's path); 0 before any load.
  static uint64_t& LastSignature()
  {
    static uint64_t signature = 0;
    return signature;
  }
  static std::mutex& LastLock()
  {
    static std::mutex lock;
    return lock;
  }

  std::vector<std::string> m_lines;
  size_t m_count = 0;
  uint64_t m_signature = 0;
};

// Parses the file as TinyXML's LoadFile does (line ends CR LF and CR become LF, legacy encoding)
// through the bounded entry; a refused file is warned of with its cause. False on any failure.
// The path is a code page 936 text (the program folder's), opened by its native name.
bool ParseLangFile(const std::string& path, TiXmlDocument& doc, LoadWarnings& warnings)
{
  const XmlRefusal why = LoadXmlFile(NativePath(path), XmlBounds{}, TIXML_ENCODING_LEGACY, doc);
  if (why == XmlRefusal::kNone)
    return true;
  warnings.Add(FormatStr("%s: 语言文件未读取: %s (%s)", "MultiLangMng::LoadLangPack", path.c_str(),
                         XmlRefusalText(why)));
  return false;
}

// Whether every Chinese text of the tables is its built-in text. Texts that share the built-in
// table are; others are walked along the built-in table (both run in ascending id order).
bool ChineseIsBuiltIn(const LangTableMap& tables)
{
  const auto ch = tables.find(kLangCh);
  if (ch == tables.end())
    return false;
  if (ch->second.Texts.Shares(MultiLangMng::BuiltInTexts()))
    return true;
  const std::span<const DefaultLangText> builtin = DefaultLangTexts();
  auto next = builtin.begin();
  for (const auto& [id, text] : ch->second.Texts) {
    while (next != builtin.end() && next->Id < id)
      ++next;
    if (next != builtin.end() && next->Id == id && text != next->Text)
      return false;
  }
  return true;
}

bool IsKnownLangName(const std::string& name)
{
  for (LangType type = 0; type < kLangCount; ++type) {
    if (MultiLangMng::LangTypeToStr(type) == name)
      return true;
  }
  return false;
}

// One argument token of a conversion; appends nothing for "%%" or a text that is no conversion.
// i stands just behind the '%' and is moved behind what was read.
void ReadConversion(std::string_view f, size_t& i, std::vector<std::string>& out)
{
  auto at = [&](size_t k) -> char { return k < f.size() ? f[k] : '\0'; };
  size_t j = i;
  std::vector<std::string> stars;
  while (at(j) == '-' || at(j) == '+' || at(j) == ' ' || at(j) == '#' || at(j) == '0')
    ++j;
  if (at(j) == '*') {
    stars.emplace_back("d");
    ++j;
  } else {
    long long width = 0;
    while (at(j) >= '0' && at(j) <= '9') {
      width = width * 10 + (at(j) - '0');
      if (width > 1000000000)
        return;  // the formatter copies such a text as it stands
      ++j;
    }
  }
  if (at(j) == '.') {
    ++j;
    if (at(j) == '*') {
      stars.emplace_back("d");
      ++j;
    } else {
      long long precision = 0;
      while (at(j) >= '0' && at(j) <= '9') {
        precision = precision * 10 + (at(j) - '0');
        if (precision > 1000000000)
          return;
        ++j;
      }
    }
  }
  // Length: "" (32 bits or less), "I64", "Iz" (pointer-sized), "h" / "l" (character widths).
  std::string size;
  if (at(j) == 'I' && at(j + 1) == '6' && at(j + 2) == '4') {
    size = "I64";
    j += 3;
  } else if (at(j) == 'I' && at(j + 1) == '3' && at(j + 2) == '2') {
    j += 3;
  } else if (at(j) == 'I' || at(j) == 'z' || at(j) == 't') {
    size = "I";
    ++j;
  } else if (at(j) == 'h') {
    size = "h";
    j += at(j + 1) == 'h' ? 2 : 1;
  } else if (at(j) == 'l' && at(j + 1) == 'l') {
    size = "I64";
    j += 2;
  } else if (at(j) == 'l' || at(j) == 'w') {
    size = "l";
    ++j;
  } else if (at(j) == 'j' || at(j) == 'q') {
    size = "I64";
    ++j;
  } else if (at(j) == 'L') {
    ++j;
  }
  const char c = at(j);
  std::string token;
  switch (c) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': token = (size == "I64" ? "I64" : size == "I" ? "I" : "") + std::string("d"); break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A': token = "f"; break;
    case 's':
    case 'S':
    case 'c':
    case 'C': token = (size == "h" || size == "l" ? size : "") + std::string(1, c); break;
    case 'p':
    case 'n': token = std::string(1, c); break;
    default: return;  // not a conversion: copied as it stands, takes no argument
  }
  out.insert(out.end(), stars.begin(), stars.end());
  out.push_back(token);
  i = j + 1;
}

}  // namespace

std::string FormatArgSignature(std::string_view format)
{
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      i += 2;
      continue;
    }
    ++i;
    ReadConversion(format, i, tokens);
  }
  std::string signature;
  for (const std::string& token : tokens) {
    if (!signature.empty())
      signature += ',';
    signature += token;
  }
  return signature;
}

bool SameFormatArgs(std::string_view original, std::string_view translated)
{
  return FormatArgSignature(original) == FormatArgSignature(translated);
}

int32_t LenientInt(const char* text)
{
  if (text == nullptr)
    return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = std::min<long long>(value * 10 + (*p - '0'), 1LL << 32);
    ++p;
  }
  if (negative)
    value = -value;
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool MultiLangMng::LoadLangPack(LangType lang, const std::string& path, std::string& err)
{
  const std::string wanted = LangTypeToStr(lang);
  std::shared_ptr<const LangTableMap> current = LangTables();
  // The tables are copied only once the file is to change them (or the Chinese texts must be
  // brought back): most files that fail, fail before. The copy shares every language's texts
  // with the current snapshot; a language gets texts of its own only when one of them changes.
  LangTableMap tables;
  bool copied = false;
  auto copy_tables = [&]() {
    if (!copied && current)
      tables = *current;
    copied = true;
  };

  // Chinese needs no file: a request for it that the file cannot answer brings back the
  // built-in Chinese texts instead of leaving another language current.
  auto fall_back_to_chinese = [&]() {
    if (lang != kLangCh)
      return;
    if (!copied && current && ChineseIsBuiltIn(*current)) {
      SetCurLangType(kLangCh);  // nothing to bring back
      return;
    }
    copy_tables();
    LangTexts& ch = tables[kLangCh].Texts;
    if (!ChineseIsBuiltIn(tables)) {
      // Only the texts that differ are changed, so unchanged chunks stay shared.
      std::vector<std::pair<int32_t, std::string_view>> restore;
      for (const auto& [id, text] : ch) {
        const auto builtin = DefaultLangStr(id);
        if (builtin && text != *builtin)
          restore.emplace_back(id, *builtin);
      }
      for (const auto& [id, text] : restore)
        ch[id].assign(text);
    }
    PublishLangTables(std::move(tables));
    SetCurLangType(kLangCh);
  };

  LoadWarnings warnings;
  // Written on every way out, once the load has done what it does.
  struct WriteAtEnd {
    LoadWarnings& warnings;
    const std::string& path;
    ~WriteAtEnd() { warnings.Write(path); }
  } write_at_end{warnings, path};

  TiXmlDocument doc;
  if (!ParseLangFile(path, doc, warnings)) {
    err = "打开文件: " + path + " 失败!";
    fall_back_to_chinese();
    return false;
  }
  const TiXmlElement* root = doc.FirstChildElement("root");
  if (root == nullptr) {
    err = "无根结点: root, 文件: " + path;
    fall_back_to_chinese();
    return false;
  }
  const TiXmlElement* multi = root->FirstChildElement("MultiLang");
  if (multi == nullptr) {
    err = "无根结点: MultiLang, 文件: " + path;
    fall_back_to_chinese();
    return false;
  }
  const TiXmlElement* first = multi->FirstChildElement("Lang");
  if (first == nullptr) {
    err = "无根结点: Lang, 文件: " + path;
    fall_back_to_chinese();
    return false;
  }

  copy_tables();
  bool found = false;
  std::set<std::string> refused_keys;  // logged once per load
  for (const TiXmlElement* e = first; e != nullptr; e = e->NextSiblingElement("Lang")) {
    const char* type_name = e->Attribute("LangType");
    if (type_name == nullptr)
      continue;
    const std::string type_str = type_name;
    // Names compare case-sensitively; any other name (lower-case "en" among them) stands for
    // language 0 and changes the Chinese texts, but never answers a request.
    const bool known = IsKnownLangName(type_str);
    if (!known) {
      warnings.Add(FormatStr("%s: 未知的语言类型: %s, 按语言 0 (中文) 读入, 文件: %s", kWho,
                             ForLog(type_str).c_str(), path.c_str()));
    }
    const char* display_name = e->Attribute("LangTypeStr");
    if (display_name == nullptr) {
      warnings.Add(FormatStr("%s: 语言 %s 的节点无 LangTypeStr 属性, 已跳过, 文件: %s", kWho,
                             ForLog(type_str).c_str(), path.c_str()));
      continue;
    }
    if (known && type_str == wanted)
      found = true;

    LangTable& table = tables[StrToLangType(type_str)];
    table.IsEnable = LenientInt(e->Attribute("IsEnable")) != 0;
    table.LangTypeStr = display_name;

    const char* count = e->Attribute("ItemsCount");
    if (count == nullptr) {
      err = "节点无 ItemCount 属性";
      continue;
    }
    if (LenientInt(count) <= 0) {
      err = "Lang 节点 ItemCount 属性不正确";
      continue;
    }
    const TiXmlElement* item = e->FirstChildElement("Item");
    if (item == nullptr) {
      err = "Lang 节点无 Item 子结点";
      continue;
    }
    for (; item != nullptr; item = item->NextSiblingElement("Item")) {
      const TiXmlAttribute* attr = item->FirstAttribute();
      if (attr == nullptr)
        continue;
      const int32_t id = LangKeyToTextId(LangKeyMap(), attr->NameTStr());
      if (id == kUndefinedTextId)
        continue;
      const auto text = table.Texts.find(id);
      if (text == table.Texts.end())
        continue;
      const auto builtin = DefaultLangStr(id);
      if (builtin && !SameFormatArgs(*builtin, attr->ValueStr())) {
        if (refused_keys.insert(attr->NameTStr()).second) {
          warnings.Add(FormatStr("%s: 文本 %s 的格式参数与默认文本不符, 保留原文本, 文件: %s",
                                 kWho, ForLog(attr->NameTStr()).c_str(), path.c_str()));
        }
        continue;
      }
      // A text that stays as it is leaves the language's texts shared.
      if (text->second != attr->ValueStr())
        table.Texts[id] = attr->ValueStr();
    }
  }

  if (found) {
    PublishLangTables(std::move(tables));
    SetLangFilePath(path);
    SetCurLangType(lang);
    return true;
  }
  err = "未到找此类型的语言: " + wanted + ", 文件: " + path;
  if (lang == kLangCh) {
    fall_back_to_chinese();
  } else {
    PublishLangTables(std::move(tables));
  }
  return false;
}

}  // namespace MultiLang
