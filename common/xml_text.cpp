#include "common/xml_text.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "platform/base/file_io.h"

namespace {

// The bytes TinyXML takes as one character from a lead byte when it reads UTF-8 (its table gives
// some invalid leads 1; counting them longer only refuses more).
size_t Utf8StepOf(unsigned char lead)
{
  if (lead < 0xC0)
    return 1;
  if (lead < 0xE0)
    return 2;
  if (lead < 0xF0)
    return 3;
  return 4;
}

bool IsMarkup(char c)
{
  return c == '<' || c == '>' || c == '"' || c == '\'' || c == '/' || c == '-' || c == ']';
}

// True when some multi-byte character would swallow markup.
bool SwallowsMarkup(std::string_view text)
{
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t step = Utf8StepOf(static_cast<unsigned char>(text[i]));
    for (size_t k = 1; k < step && i + k < text.size(); ++k) {
      if (IsMarkup(text[i + k]))
        return true;
    }
  }
  return false;
}

// TinyXML starts an element at '<' followed by an ASCII letter, '_' or any byte from 127 up.
bool StartsElement(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 127;
}

// Walks the markup of a text, counting levels and attributes.
class ShapeScan {
public:
  ShapeScan(std::string_view text, const XmlBounds& bounds) : m_text(text), m_bounds(bounds) {}

  XmlRefusal Run()
  {
    while (m_at < m_text.size() && m_result == XmlRefusal::kNone) {
      const size_t open = m_text.find('<', m_at);
      if (open == std::string_view::npos)
        break;
      m_at = open;
      Markup();
    }
    return m_result;
  }

private:
  bool At(std::string_view what) const { return m_text.substr(m_at, what.size()) == what; }

  // Moves behind the first `end` from `from`; to the end of the text when there is none (where
  // TinyXML stops with an error).
  void SkipPast(std::string_view end, size_t from)
  {
    const size_t at = m_text.find(end, from);
    m_at = at == std::string_view::npos ? m_text.size() : at + end.size();
  }

  void Markup()
  {
    const unsigned char next =
        m_at + 1 < m_text.size() ? static_cast<unsigned char>(m_text[m_at + 1]) : 0;
    if (At("<!--")) {
      SkipPast("-->", m_at + 4);
    } else if (At("<![CDATA[")) {
      SkipPast("]]>", m_at + 9);
    } else if (next == '/') {
      if (m_depth > 0)
        --m_depth;
      SkipPast(">", m_at + 2);
    } else if (StartsElement(next)) {
      Element();
    } else {
      // Declarations, "<!..." and whatever else TinyXML keeps as an unknown node: it reads them
      // to the first '>' (a declaration honours quotes and so ends there or later).
      SkipPast(">", m_at + 1);
    }
  }

  // An opening tag at m_at: its end outside quoted values, its attributes by their '='.
  void Element()
  {
    if (++m_depth > m_bounds.maxDepth) {
      m_result = XmlRefusal::kTooDeep;
      return;
    }
    size_t attributes = 0;
    char quote = 0;
    for (size_t j = m_at + 1; j < m_text.size(); ++j) {
      const char c = m_text[j];
      if (quote != 0) {
        if (c == quote)
          quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '=') {
        if (++attributes > m_bounds.maxAttributes) {
          m_result = XmlRefusal::kTooManyAttributes;
          return;
        }
      } else if (c == '>') {
        if (m_text[j - 1] == '/')
          --m_depth;  // closed at once: it held no level below
        m_at = j + 1;
        return;
      }
    }
    m_at = m_text.size();  // unterminated: TinyXML stops there
  }

  std::string_view m_text;
  const XmlBounds& m_bounds;
  size_t m_at = 0;
  size_t m_depth = 0;
  XmlRefusal m_result = XmlRefusal::kNone;
};

}  // namespace

const char* XmlRefusalText(XmlRefusal refusal)
{
  switch (refusal) {
    case XmlRefusal::kNone: return "已读取";
    case XmlRefusal::kMissing: return "文件不存在";
    case XmlRefusal::kNotRegular: return "不是普通文件";
    case XmlRefusal::kUnreadable: return "无法读取";
    case XmlRefusal::kTooLarge: return "文件过大";
    case XmlRefusal::kTooDeep: return "元素嵌套过深";
    case XmlRefusal::kTooManyAttributes: return "元素属性过多";
    case XmlRefusal::kBrokenCharacter: return "UTF-8 字符不完整";
    case XmlRefusal::kNotXml: return "不是有效的 XML";
  }
  return "?";
}

std::string XmlTextToParse(std::string_view text, bool normaliseLineEnds)
{
  std::string out;
  out.reserve(text.size() + kXmlParsePadding);
  if (!normaliseLineEnds) {
    out.append(text);
  } else {
    // Runs without a CR are copied whole; a CR (with the LF after it) becomes one LF.
    for (size_t at = 0; at < text.size();) {
      const size_t cr = std::min(text.find('\r', at), text.size());
      out.append(text.substr(at, cr - at));
      if (cr == text.size())
        break;
      out.push_back('\n');
      at = cr + (cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1);
    }
  }
  out.append(kXmlParsePadding, '\0');
  return out;
}

XmlRefusal CheckXmlShape(std::string_view text, const XmlBounds& bounds, TiXmlEncoding encoding)
{
  if (text.size() > bounds.maxBytes)
    return XmlRefusal::kTooLarge;
  if (encoding != TIXML_ENCODING_LEGACY && SwallowsMarkup(text))
    return XmlRefusal::kBrokenCharacter;
  return ShapeScan(text, bounds).Run();
}

XmlRefusal ParseXmlBounded(std::string_view bytes, const XmlBounds& bounds, TiXmlEncoding encoding,
                           bool normaliseLineEnds, TiXmlDocument& doc)
{
  doc.Clear();
  doc.ClearError();
  if (bytes.size() > bounds.maxBytes)
    return XmlRefusal::kTooLarge;
  const std::string text = XmlTextToParse(bytes, normaliseLineEnds);
  const std::string_view parsed(text.data(), text.size() - kXmlParsePadding);
  const XmlRefusal shape = CheckXmlShape(parsed, bounds, encoding);
  if (shape != XmlRefusal::kNone)
    return shape;
  doc.Parse(text.c_str(), nullptr, encoding);
  if (!doc.Error())
    return XmlRefusal::kNone;
  doc.Clear();
  return XmlRefusal::kNotXml;
}

XmlRefusal LoadXmlFile(const std::string& path, const XmlBounds& bounds, TiXmlEncoding encoding,
                       TiXmlDocument& doc, bool normaliseLineEnds, platform::FileSystem* files)
{
  doc.Clear();
  int error = 0;
  platform::FileSystem& fs = files != nullptr ? *files : platform::PosixFiles();
  std::unique_ptr<platform::File> file = fs.Open(path, platform::OpenMode::kRead, false, &error);
  if (!file) {
    if (error == ENOENT || error == ENOTDIR)
      return XmlRefusal::kMissing;
    if (error == EISDIR || error == platform::kNotRegularFile)
      return XmlRefusal::kNotRegular;
    return XmlRefusal::kUnreadable;
  }
  const std::optional<uint64_t> size = file->Size();
  if (!size)
    return XmlRefusal::kUnreadable;
  if (*size > bounds.maxBytes)
    return XmlRefusal::kTooLarge;
  std::string bytes(static_cast<size_t>(*size), '\0');
  size_t got = 0;
  if (!file->ReadAt(0, bytes.data(), bytes.size(), got))
    return XmlRefusal::kUnreadable;
  bytes.resize(got);
  return ParseXmlBounded(bytes, bounds, encoding, normaliseLineEnds, doc);
}

size_t XmlTreeDepth(const TiXmlNode& node)
{
  size_t deepest = 0;
  size_t depth = 0;  // levels of elements above `at`
  const TiXmlNode* at = node.FirstChild();
  while (at != nullptr) {
    if (at->ToElement() != nullptr && depth + 1 > deepest)
      deepest = depth + 1;
    if (at->FirstChild() != nullptr && at->ToElement() != nullptr) {
      ++depth;
      at = at->FirstChild();
      continue;
    }
    while (at != nullptr && at->NextSibling() == nullptr) {
      at = at->Parent();
      if (at == &node || at == nullptr)
        return deepest;
      --depth;
    }
    if (at != nullptr)
      at = at->NextSibling();
  }
  return deepest;
}
