#include "toolkit/xml_profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "common/win_format.h"
#include "common/xml_text.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"

namespace NS_ZEQ {

namespace {

constexpr int kProfileLogKey = 250;

// XML 1.0 name rules, kept to what a profile needs: a letter, '_' or ':' first (any byte of a
// multi-byte UTF-8 character counts as a letter), then also digits, '.' and '-'.
bool IsXmlName(const std::string& name)
{
  if (name.empty())
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool letter =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    const bool other = (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!(letter || (i > 0 && other)))
      return false;
  }
  return true;
}

// The first child element of parent with that name.
TiXmlElement* ChildElement(TiXmlNode* parent, const std::string& name)
{
  for (TiXmlNode* n = parent->FirstChild(); n != nullptr; n = n->NextSibling()) {
    TiXmlElement* e = n->ToElement();
    if (e != nullptr && e->ValueStr() == name)
      return e;
  }
  return nullptr;
}

// "%d" reading of a narrow text: blanks, a sign, digits; stops at the first other character.
int ParseInt(const char* text)
{
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = (*p++ == '-');
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > static_cast<long long>(INT_MAX) + 1)
      value = static_cast<long long>(INT_MAX) + 1;  // saturate; clamped below
  }
  if (negative)
    value = -value;
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

void AppendEscaped(const std::string& text, std::string& out)
{
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c < 32 && c != '\t' && c != '\n' && c != '\r') {
          // XML has no way to carry the other control characters, not even as references:
          // a file holding one would not be read again.
        } else if (c < 32) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "&#x%02X;", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

// Blanks per level, and the deepest level that still indents further: below it every line keeps
// that indentation, so that a deep document is not written back many times its size.
constexpr size_t kIndentBlanks = 4;
constexpr int kDeepestIndent = 8;

// Whether the text is laid out on lines indented by level, or written without a blank between
// the markup (for a document that would not fit under the reader's cap otherwise).
struct Layout {
  bool indented = true;
};

void Indent(int depth, const Layout& layout, std::string& out)
{
  if (layout.indented)
    out.append(static_cast<size_t>(std::min(depth, kDeepestIndent)) * kIndentBlanks, ' ');
}

void LineBreak(const Layout& layout, std::string& out)
{
  if (layout.indented)
    out += "\n";
}

void PrintNode(const TiXmlNode* node, int depth, const Layout& layout, std::string& out)
{
  switch (node->Type()) {
    case TiXmlNode::TINYXML_DECLARATION: {
      const TiXmlDeclaration* d = node->ToDeclaration();
      out += "<?xml ";
      if (*d->Version())
        out += std::string("version=\"") + d->Version() + "\" ";
      if (*d->Encoding())
        out += std::string("encoding=\"") + d->Encoding() + "\" ";
      if (*d->Standalone())
        out += std::string("standalone=\"") + d->Standalone() + "\" ";
      out += "?>";
      break;
    }
    case TiXmlNode::TINYXML_COMMENT: {
      // "--" may not stand inside a comment; it cannot come from a parsed file either.
      std::string text = node->ValueStr();
      for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at))
        text.replace(at, 2, "- -");
      Indent(depth, layout, out);
      out += "<!--" + text + "-->";
      break;
    }
    case TiXmlNode::TINYXML_UNKNOWN:
      Indent(depth, layout, out);
      out += "<" + node->ValueStr() + ">";
      break;
    case TiXmlNode::TINYXML_TEXT: {
      const TiXmlText* t = node->ToText();
      if (t->CDATA() && t->ValueStr().find("]]>") == std::string::npos) {
        LineBreak(layout, out);
        Indent(depth, layout, out);
        out += "<![CDATA[" + t->ValueStr() + "]]>";
        LineBreak(layout, out);
      } else {
        AppendEscaped(t->ValueStr(), out);
      }
      break;
    }
    case TiXmlNode::TINYXML_ELEMENT: {
      const TiXmlElement* e = node->ToElement();
      Indent(depth, layout, out);
      out += "<" + e->ValueStr();
      for (const TiXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
        out += " " + a->NameTStr() + "=\"";
        AppendEscaped(a->ValueStr(), out);
        out += "\"";
      }
      const TiXmlNode* first = e->FirstChild();
      if (first == nullptr) {
        out += " />";
      } else if (first == e->LastChild() && first->ToText() != nullptr) {
        out += ">";
        PrintNode(first, depth + 1, layout, out);
        out += "</" + e->ValueStr() + ">";
      } else {
        out += ">";
        for (const TiXmlNode* c = first; c != nullptr; c = c->NextSibling()) {
          if (c->ToText() == nullptr)
            LineBreak(layout, out);
          PrintNode(c, depth + 1, layout, out);
        }
        LineBreak(layout, out);
        Indent(depth, layout, out);
        out += "</" + e->ValueStr() + ">";
      }
      break;
    }
    default: break;
  }
}

// The element at the path of pieces below root, creating missing elements as last children when
// create is set (each must have a name XML allows); null when it is missing or cannot be made.
TiXmlElement* WalkPieces(TiXmlElement* root, const std::vector<std::string>& pieces, bool create)
{
  TiXmlElement* current = root;
  for (const std::string& piece : pieces) {
    TiXmlElement* next = ChildElement(current, piece);
    if (next == nullptr) {
      if (!create || !IsXmlName(piece))
        return nullptr;
      TiXmlNode* linked = current->LinkEndChild(new TiXmlElement(piece));
      if (linked == nullptr)
        return nullptr;
      next = linked->ToElement();
    }
    current = next;
  }
  return current;
}

// A file-system byte that is no UTF-8 (the unit U+DC00 + byte of platform::FsPathToWide, as in a
// folder named in code page 936) has no character XML may hold: in a value it stands as the
// noncharacter U+FDD0 and the byte's two upper-case hexadecimal digits, and a U+FDD0 of the text
// itself as U+FDD0 "00", so that every text reads back as it was written. A U+FDD0 followed by
// anything else reads as it stands.
constexpr wchar_t kByteMark = 0xFDD0;
constexpr wchar_t kFsByteBase = 0xDC00;

bool IsFsByteUnit(wchar_t c)
{
  return c >= kFsByteBase + 0x80 && c <= kFsByteBase + 0xFF;
}

std::string StoredText(std::wstring_view text)
{
  if (std::none_of(text.begin(), text.end(),
                   [](wchar_t c) { return c == kByteMark || IsFsByteUnit(c); }))
    return platform::WideToUtf8(text);
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  for (const wchar_t c : text) {
    if (c != kByteMark && !IsFsByteUnit(c)) {
      out.push_back(c);
      continue;
    }
    const unsigned byte = c == kByteMark ? 0 : static_cast<unsigned>(c - kFsByteBase);
    out += {kByteMark, kHex[byte >> 4], kHex[byte & 0xF]};
  }
  return platform::WideToUtf8(out);
}

int HexDigit(wchar_t c)
{
  if (c >= L'0' && c <= L'9')
    return c - L'0';
  return c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
}

std::wstring TextOfStored(const char* value)
{
  std::wstring text = platform::Utf8ToWide(value);
  if (text.find(kByteMark) == std::wstring::npos)
    return text;
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    int byte = -1;
    if (text[i] == kByteMark && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0)
        byte = high * 16 + low;
    }
    if (byte != 0 && byte < 0x80) {  // no escape
      out.push_back(text[i]);
      continue;
    }
    out.push_back(byte == 0 ? kByteMark : static_cast<wchar_t>(kFsByteBase + byte));
    i += 2;
  }
  return out;
}

}  // namespace

CXmlProfile::CXmlProfile() = default;

CXmlProfile::~CXmlProfile()
{
  Close();
}

void CXmlProfile::Discard()
{
  m_doc.Clear();
  m_root = nullptr;
  m_open = false;
  m_changes.clear();
}

bool CXmlProfile::Open(const std::wstring& path)
{
  if (m_open)
    Discard();
  m_doc.Clear();
  m_root = nullptr;
  m_changes.clear();
  const std::string file = platform::WideToUtf8(path);
  const XmlRefusal why = LoadXmlFile(file, XmlBounds{}, TIXML_ENCODING_UTF8, m_doc);
  m_lastRefusal = why;
  if (why != XmlRefusal::kNone) {
    if (why != XmlRefusal::kMissing)  // no profile yet: the caller creates one
      CLogFile::GetInstance().WriteLog(
          logging::kWarn, kProfileLogKey, "%s: XML 配置文件未读取: %s (%s)",
          "NS_ZEQ::CXmlProfile::Open", platform::Utf8ToGbk(file).c_str(), XmlRefusalText(why));
    return false;
  }
  m_path = file;
  m_open = true;
  m_root = m_doc.FirstChildElement("params");
  return m_root != nullptr;
}

bool CXmlProfile::Load(const std::wstring& path, platform::FileSystem& files)
{
  if (m_open)
    Discard();
  m_doc.Clear();
  m_doc.Parse(kDefaultDocument, nullptr, TIXML_ENCODING_UTF8);
  const std::string file = platform::WideToUtf8(path);

  // Keep what stood there: a profile that did not open may still hold settings worth having.
  std::error_code ec;
  m_keptBackup = false;
  if (std::filesystem::is_regular_file(file, ec)) {
    // Copied beside it first and renamed once whole: a disk that fills meanwhile leaves the
    // backup an earlier start kept as it was.
    const std::string backup = file + ".bak";
    const std::string temp = backup + ".tmp";
    std::filesystem::copy_file(file, temp, std::filesystem::copy_options::overwrite_existing, ec);
    // The copy is on the disk before it is called the backup: the profile is replaced next, and
    // a power cut then must not leave an empty backup as all that is left of it.
    if (!ec) {
      if (const int error = platform::SyncFileAt(files, temp); error != 0)
        ec = std::error_code(error, std::generic_category());
    }
    if (!ec)
      std::filesystem::rename(temp, backup, ec);
    if (ec) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
    }
    m_keptBackup = !ec;
    if (ec)
      CLogFile::GetInstance().WriteLog(logging::kError, kProfileLogKey, "%s: 备份配置文件失败: %s",
                                       "NS_ZEQ::CXmlProfile::Load",
                                       platform::Utf8ToGbk(file).c_str());
  }

  if (!SaveDocument(m_doc, file, files))
    return false;  // the default stays in memory; the profile is not open
  m_doc.Clear();
  return Open(path);
}

bool CXmlProfile::Close()
{
  if (!m_open)
    return true;
  m_open = false;
  return WriteBack("NS_ZEQ::CXmlProfile::Close");
}

bool CXmlProfile::Save()
{
  if (!m_open || m_changes.empty())
    return true;
  return WriteBack("NS_ZEQ::CXmlProfile::Save");
}

bool CXmlProfile::WriteBack(const char* caller)
{
  if (IsReadOnlyFile(m_path)) {
    CLogFile::GetInstance().WriteLog(logging::kError, kProfileLogKey,
                                     "%s: 配置文件只读, 本次改动的设置未保存: %s", caller,
                                     platform::Utf8ToGbk(m_path).c_str());
    return false;
  }
  // Another run of a program may have written the file since it was opened here (one per user,
  // each its own process): its settings are kept, and the writes of this one laid over them. A
  // file that no longer reads is replaced by this profile's document.
  TiXmlDocument current;
  const TiXmlDocument* written = &m_doc;
  if (LoadXmlFile(m_path, XmlBounds{}, TIXML_ENCODING_UTF8, current) == XmlRefusal::kNone) {
    if (TiXmlElement* root = current.FirstChildElement("params")) {
      for (const Change& change : m_changes)
        Replay(root, change);
      written = &current;
    }
  }
  if (SaveDocument(*written, m_path)) {
    // The file holds them now: a later save lays only what changes after this over the file, so
    // that another run's value written meanwhile is not undone by a write of this one it already
    // has.
    m_changes.clear();
    return true;
  }
  CLogFile::GetInstance().WriteLog(logging::kError, kProfileLogKey, "%s: 保存 XML 配置文件失败: %s",
                                   caller, platform::Utf8ToGbk(m_path).c_str());
  return false;
}

std::vector<std::string> CXmlProfile::Pieces(const wchar_t* section, const wchar_t* key)
{
  std::wstring path(section);
  while (!path.empty() && path.back() == L'\\')
    path.pop_back();

  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = path.find(L'\\', start);
    pieces.push_back(platform::WideToUtf8(std::wstring_view(path).substr(start, at - start)));
    if (at == std::wstring::npos)
      break;
    start = at + 1;
  }
  pieces.push_back(platform::WideToUtf8(key));
  return pieces;
}

TiXmlElement* CXmlProfile::Walk(const wchar_t* section, const wchar_t* key, bool create)
{
  if (m_root == nullptr || section == nullptr || key == nullptr)
    return nullptr;
  return WalkPieces(m_root, Pieces(section, key), create);
}

void CXmlProfile::Remember(const wchar_t* section, const wchar_t* key,
                           std::optional<std::string> value)
{
  // A key written again keeps its first place, so that new elements are made in the order of
  // their first writes, as in the document.
  std::vector<std::string> pieces = Pieces(section, key);
  for (Change& c : m_changes) {
    if (c.pieces == pieces) {
      c.value = std::move(value);
      return;
    }
  }
  m_changes.push_back(Change{std::move(pieces), std::move(value)});
}

void CXmlProfile::Replay(TiXmlElement* root, const Change& change)
{
  TiXmlElement* e = WalkPieces(root, change.pieces, change.value.has_value());
  if (e == nullptr)
    return;
  if (change.value) {
    e->SetAttribute("value", change.value->c_str());
  } else if (TiXmlNode* parent = e->Parent()) {
    parent->RemoveChild(e);
  }
}

TiXmlElement* CXmlProfile::FindNode(const wchar_t* section, const wchar_t* key)
{
  return Walk(section, key, false);
}

TiXmlElement* CXmlProfile::FindOrCreateNode(const wchar_t* section, const wchar_t* key)
{
  return Walk(section, key, true);
}

int CXmlProfile::GetInt(const wchar_t* section, const wchar_t* key, int defaultValue)
{
  const TiXmlElement* e = FindNode(section, key);
  if (e == nullptr)
    return defaultValue;
  const char* value = e->Attribute("value");
  return value == nullptr ? 0 : ParseInt(value);
}

std::wstring CXmlProfile::GetString(const wchar_t* section, const wchar_t* key,
                                    const wchar_t* defaultValue)
{
  const TiXmlElement* e = FindNode(section, key);
  const char* value = e != nullptr ? e->Attribute("value") : nullptr;
  if (value == nullptr)
    return defaultValue != nullptr ? std::wstring(defaultValue) : std::wstring();
  return TextOfStored(value);
}

bool CXmlProfile::WriteInt(const wchar_t* section, const wchar_t* key, int value)
{
  return SetValue(section, key, std::to_string(value));
}

bool CXmlProfile::SetValue(const wchar_t* section, const wchar_t* key, const std::string& value)
{
  const TiXmlElement* found = FindNode(section, key);
  const char* old = found != nullptr ? found->Attribute("value") : nullptr;
  // A write that leaves the value as it stood is no change of this run: at Close it does not
  // replace what another run wrote meanwhile (the settings saved whole at exit, for one).
  const bool unchanged = old != nullptr && value == old;
  TiXmlElement* e = FindOrCreateNode(section, key);
  if (e == nullptr)
    return false;
  e->SetAttribute("value", value.c_str());
  if (!unchanged)
    Remember(section, key, value);
  return true;
}

bool CXmlProfile::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* text)
{
  if (text != nullptr)
    return SetValue(section, key, StoredText(text));
  const bool existed = FindNode(section, key) != nullptr;
  TiXmlElement* e = FindOrCreateNode(section, key);
  if (e == nullptr)
    return false;
  TiXmlNode* parent = e->Parent();
  if (parent != nullptr)
    parent->RemoveChild(e);
  if (existed)
    Remember(section, key, std::nullopt);
  return true;
}

uint32_t CXmlProfile::GetColor(const std::wstring& text)
{
  uint32_t parts[3] = {0, 0, 0};
  size_t i = 0;
  for (int found = 0; found < 3; ++found) {
    while (i < text.size() && !(text[i] >= L'0' && text[i] <= L'9'))
      ++i;
    if (i >= text.size())
      break;
    uint32_t value = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
      value = value * 10 + static_cast<uint32_t>(text[i++] - L'0');  // wraps; low 8 bits kept
    parts[found] = value & 0xFF;
  }
  return parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

std::wstring CXmlProfile::WriteColor(uint32_t color)
{
  return FormatW(L"RGB(%d, %d, %d)", static_cast<int>(color & 0xFF),
                 static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
}

std::string CXmlProfile::DocumentText(const TiXmlDocument& doc, bool indented)
{
  const Layout layout{indented};
  std::string out;
  for (const TiXmlNode* n = doc.FirstChild(); n != nullptr; n = n->NextSibling()) {
    PrintNode(n, 0, layout, out);
    out += "\n";
  }
  return out;
}

bool CXmlProfile::IsReadOnlyFile(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool CXmlProfile::SaveDocument(const TiXmlDocument& doc, const std::string& path,
                               platform::FileSystem& files)
{
  if (path.empty())
    return false;
  // What is written must be read again: a document too large for the reader in its usual layout
  // is written without blanks, and one too large even so is not written at all.
  std::string text = DocumentText(doc);
  if (text.size() > kXmlSettingsFileCap)
    text = DocumentText(doc, false);
  if (text.size() > kXmlSettingsFileCap)
    return false;
  const std::string temp = path + ".tmp";
  std::unique_ptr<platform::File> f = files.Open(temp, platform::OpenMode::kCreate);
  if (!f)
    return false;
  bool ok = f->WriteAt(0, text.data(), text.size());
  ok = ok && f->Sync();
  ok = f->Close() && ok;
  ok = ok && files.Rename(temp, path);
  if (!ok)
    files.Remove(temp);
  return ok;
}

}  // namespace NS_ZEQ
