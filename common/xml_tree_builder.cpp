#include "common/xml_tree_builder.h"

#include <expat.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The single-byte encoding expat reads every text in: the bytes below 0x7F are themselves, and
// each byte from 0x7F up is a character of its own that XML takes as a letter (as TinyXML takes
// such bytes), so that names, values and texts in code page 936 or UTF-8 alike pass byte for
// byte. The builder takes every literal run from the text's own bytes, never from expat's
// conversion.
constexpr char kByteEncodingName[] = "x-ketrin-bytes";
constexpr int kFirstHighByte = 0x7F;
constexpr int kHighByteBase = 0x4E00;  // a block of ideographs: letters to XML

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr size_t kUtf8BomBytes = 3;
constexpr char kDoctypeOpen[] = "<!DOCTYPE";
constexpr size_t kCommentOpenBytes = 4;   // "<!--"
constexpr size_t kCommentMarkBytes = 7;   // "<!--" and "-->"
constexpr size_t kMarkupBracketBytes = 2; // '<' and '>'

// What one node or attribute of TinyXML's tree costs beside its texts: the allocator's share of
// each block, and a text longer than the strings keep in place costs a block of its own.
constexpr size_t kBlockOverhead = 16;
constexpr size_t kInPlaceText = 15;

int XMLCALL ByteEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
  if (std::strcmp(name, kByteEncodingName) != 0)
    return XML_STATUS_ERROR;
  for (int b = 0; b < 256; ++b)
    info->map[b] = b < kFirstHighByte ? b : kHighByteBase + b;
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

bool IsTinyXmlSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsBlank(const std::string& text)
{
  for (char c : text) {
    if (!IsTinyXmlSpace(c))
      return false;
  }
  return true;
}

size_t TextCost(size_t bytes)
{
  return bytes > kInPlaceText ? bytes + 1 + kBlockOverhead : 0;
}

// The code point of expat's UTF-8 output for one character reference.
uint32_t DecodeUtf8(std::string_view s)
{
  if (s.empty())
    return 0;
  const auto b = [&](size_t i) { return i < s.size() ? static_cast<uint32_t>(s[i]) & 0x3F : 0; };
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80)
    return lead;
  if (lead < 0xE0)
    return ((lead & 0x1Fu) << 6) | b(1);
  if (lead < 0xF0)
    return ((lead & 0x0Fu) << 12) | (b(1) << 6) | b(2);
  return ((lead & 0x07u) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
}

// What TinyXML puts in the tree for a character reference: its UTF-8 bytes when it reads the
// document as UTF-8, otherwise the low byte of its value.
void AppendReference(uint32_t ucs, bool utf8, std::string& out)
{
  if (!utf8) {
    out.push_back(static_cast<char>(ucs & 0xFF));
    return;
  }
  if (ucs < 0x80) {
    out.push_back(static_cast<char>(ucs));
  } else if (ucs < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ucs >> 6)));
    out.push_back(static_cast<char>(0x80 | (ucs & 0x3F)));
  } else if (ucs < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ucs >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ucs >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ucs & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ucs >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ucs >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ucs >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ucs & 0x3F)));
  }
}

// The value of one reference's name (between '&' and ';'); false for an entity XML does not
// predefine.
bool ReferenceValue(std::string_view name, uint32_t& ucs)
{
  static const std::pair<std::string_view, char> kPredefined[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [entity, c] : kPredefined) {
    if (name == entity) {
      ucs = static_cast<unsigned char>(c);
      return true;
    }
  }
  if (name.size() < 2 || name[0] != '#')
    return false;
  const bool hex = name[1] == 'x';
  ucs = 0;
  for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
    const char c = name[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return false;
    ucs = ucs * (hex ? 16 : 10) + digit;
    if (ucs > 0x10FFFF)
      return false;  // expat has refused such a reference already
  }
  return true;
}

// An attribute value as it stands between its quotes, with its references resolved.
bool DecodeValue(std::string_view raw, bool utf8, std::string& out)
{
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out.push_back(raw[i]);
      continue;
    }
    const size_t end = raw.find(';', i);
    uint32_t ucs = 0;
    if (end == std::string_view::npos || !ReferenceValue(raw.substr(i + 1, end - i - 1), ucs))
      return false;
    AppendReference(ucs, utf8, out);
    i = end;
  }
  return true;
}

bool IsXmlSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The name and attributes of a start tag that expat has read whole and found well-formed, from
// the tag's own bytes (so values keep their blanks and line ends as TinyXML kept them).
struct RawTag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
};

bool ReadRawTag(std::string_view tag, bool utf8, RawTag& out)
{
  size_t i = 1;  // behind '<'
  while (i < tag.size() && !IsXmlSpace(tag[i]) && tag[i] != '/' && tag[i] != '>')
    ++i;
  out.name.assign(tag.substr(1, i - 1));
  for (;;) {
    while (i < tag.size() && IsXmlSpace(tag[i]))
      ++i;
    if (i >= tag.size() || tag[i] == '/' || tag[i] == '>')
      return true;
    const size_t nameStart = i;
    while (i < tag.size() && tag[i] != '=' && !IsXmlSpace(tag[i]))
      ++i;
    std::string name(tag.substr(nameStart, i - nameStart));
    while (i < tag.size() && tag[i] != '=')
      ++i;
    ++i;
    while (i < tag.size() && IsXmlSpace(tag[i]))
      ++i;
    if (i >= tag.size())
      return false;
    const char quote = tag[i++];
    const size_t end = tag.find(quote, i);
    if (end == std::string_view::npos)
      return false;
    std::string value;
    if (!DecodeValue(tag.substr(i, end - i), utf8, value))
      return false;
    out.attributes.emplace_back(std::move(name), std::move(value));
    i = end + 1;
  }
}

// Turns expat's events into TinyXML's nodes, within the bounds. One per document.
class TreeBuilder {
public:
  TreeBuilder(std::string_view text, const XmlBounds& bounds, bool utf8, bool resolveEncoding,
              TiXmlDocument& doc)
      : m_text(text),
        m_bounds(bounds),
        m_utf8(utf8),
        m_resolveEncoding(resolveEncoding),
        m_condense(TiXmlBase::IsWhiteSpaceCondensed()),
        m_parent(&doc)
  {
  }

  XmlRefusal Refusal() const { return m_refusal; }
  size_t Depth() const { return m_depth; }

  // Starts a document of the text at `origin` (TinyXML read one document element after another)
  // in `parser`, which has been made or reset for it.
  void Restart(size_t origin, XML_Parser parser)
  {
    m_origin = origin;
    m_parser = parser;
    XML_SetUserData(parser, this);
    Install(parser);
  }

private:
  static void Install(XML_Parser p)
  {
    XML_SetXmlDeclHandler(p, &OnDeclaration);
    XML_SetElementHandler(p, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(p, &OnCharacters);
    XML_SetCommentHandler(p, &OnComment);
    XML_SetProcessingInstructionHandler(p, &OnInstruction);
    XML_SetCdataSectionHandler(p, &OnCdataStart, &OnCdataEnd);
    XML_SetDoctypeDeclHandler(p, &OnDoctypeStart, &OnDoctypeEnd);
    XML_SetEntityDeclHandler(p, &OnEntity);
    XML_SetAttlistDeclHandler(p, &OnAttlist);
    XML_SetSkippedEntityHandler(p, &OnSkippedEntity);
  }

  static TreeBuilder& Of(void* data) { return *static_cast<TreeBuilder*>(data); }

  bool Stopped() const { return m_refusal != XmlRefusal::kNone; }

  void Stop(XmlRefusal why)
  {
    if (Stopped())
      return;
    m_refusal = why;
    XML_StopParser(m_parser, XML_FALSE);
  }

  // The bytes of the event expat reports now.
  std::string_view Raw() const
  {
    const XML_Index at = XML_GetCurrentByteIndex(m_parser);
    const int count = XML_GetCurrentByteCount(m_parser);
    if (at < 0 || count <= 0 || m_origin + static_cast<size_t>(at) > m_text.size())
      return {};
    return m_text.substr(m_origin + static_cast<size_t>(at), static_cast<size_t>(count));
  }

  // Counts a node (or an attribute) of `size` bytes with texts of `textBytes`; false (and
  // stopped) past a bound.
  bool Charge(size_t size, size_t textBytes)
  {
    if (++m_nodes > m_bounds.maxNodes) {
      Stop(XmlRefusal::kTooManyNodes);
      return false;
    }
    m_bytes += size + kBlockOverhead + TextCost(textBytes);
    if (m_bytes > m_bounds.maxTreeBytes) {
      Stop(XmlRefusal::kTreeTooLarge);
      return false;
    }
    return true;
  }

  // Links a node that Charge accepted.
  void Link(TiXmlNode* node) { m_parent->LinkEndChild(node); }

  // The text run so far, condensed as TinyXML condenses it.
  void AddLiteral(std::string_view bytes)
  {
    for (char c : bytes) {
      if (!m_condense) {
        m_run.push_back(c);
      } else if (IsTinyXmlSpace(c)) {
        m_pendingBlank = !m_run.empty();
      } else {
        AddKept(c);
      }
    }
  }

  void AddKept(char c)
  {
    if (m_pendingBlank)
      m_run.push_back(' ');
    m_pendingBlank = false;
    m_run.push_back(c);
  }

  void AddReference(std::string_view utf8Char)
  {
    std::string bytes;
    AppendReference(DecodeUtf8(utf8Char), m_utf8, bytes);
    for (char c : bytes) {
      if (m_condense)
        AddKept(c);
      else
        m_run.push_back(c);
    }
  }

  // Ends the text run before markup: TinyXML keeps a run that is not all blanks.
  void Flush()
  {
    m_pendingBlank = false;
    if (m_run.empty())
      return;
    std::string run;
    run.swap(m_run);
    if (IsBlank(run) || m_parent->ToDocument() != nullptr)
      return;
    if (Charge(sizeof(TiXmlText), run.size()))
      Link(new TiXmlText(run));
  }

  static void XMLCALL OnDeclaration(void* data, const XML_Char* version, const XML_Char* encoding,
                                    int standalone)
  {
    TreeBuilder& b = Of(data);
    if (b.Stopped())
      return;
    const std::string v = version != nullptr ? version : "";
    const std::string e = encoding != nullptr ? encoding : "";
    const std::string s = standalone == 1 ? "yes" : standalone == 0 ? "no" : "";
    if (b.m_resolveEncoding) {
      // TinyXML reads a document that does not say its encoding as UTF-8 once it has a
      // declaration, and one that names another encoding byte by byte.
      b.m_utf8 = e.empty() || strncasecmp(e.c_str(), "UTF-8", 5) == 0 ||
                 strncasecmp(e.c_str(), "UTF8", 4) == 0;
      b.m_resolveEncoding = false;
    }
    if (b.Charge(sizeof(TiXmlDeclaration), v.size() + e.size() + s.size()))
      b.Link(new TiXmlDeclaration(v, e, s));
  }

  static void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char** atts)
  {
    TreeBuilder& b = Of(data);
    if (b.Stopped())
      return;
    b.Flush();
    if (b.Stopped())
      return;
    if (++b.m_depth > b.m_bounds.maxDepth) {
      b.Stop(XmlRefusal::kTooDeep);
      return;
    }
    size_t count = 0;
    while (atts[2 * count] != nullptr)
      ++count;
    if (count > b.m_bounds.maxAttributes) {
      b.Stop(XmlRefusal::kTooManyAttributes);
      return;
    }
    RawTag tag;
    if (!ReadRawTag(b.Raw(), b.m_utf8, tag) || tag.attributes.size() != count) {
      b.Stop(XmlRefusal::kNotXml);
      return;
    }
    if (!b.Charge(sizeof(TiXmlElement), tag.name.size()))
      return;
    auto element = std::make_unique<TiXmlElement>(tag.name);
    for (const auto& [name, value] : tag.attributes) {
      if (!b.Charge(sizeof(TiXmlAttribute), name.size() + value.size()))
        return;  // the element is freed with what it holds
      element->SetAttribute(name, value);
    }
    b.Link(element.get());
    b.m_parent = element.release();
  }

  static void XMLCALL OnEnd(void* data, const XML_Char*)
  {
    TreeBuilder& b = Of(data);
    if (b.Stopped())
      return;
    b.Flush();
    --b.m_depth;
    if (b.m_parent->Parent() != nullptr)
      b.m_parent = b.m_parent->Parent();
  }

  static void XMLCALL OnCharacters(void* data, const XML_Char* s, int len)
  {
    TreeBuilder& b = Of(data);
    if (b.Stopped() || b.m_inCdata)
      return;
    const std::string_view raw = b.Raw();
    if (!raw.empty() && raw[0] == '&')
      b.AddReference(std::string_view(s, static_cast<size_t>(len)));
    else
      b.AddLiteral(raw);
  }

  static void XMLCALL OnComment(void* data, const XML_Char*)
  {
    TreeBuilder& b = Of(data);
    if (b.Stopped())
      return;
    b.Flush();
    const std::string_view raw = b.Raw();
    if (b.Stopped() || raw.size() < kCommentMarkBytes)
      return;
    const std::string value(raw.substr(kCommentOpenBytes, raw.size() - kCommentMarkBytes));
    if (b.Charge(sizeof(TiXmlComment), value.size())) {
      auto* comment = new TiXmlComment();
      comment->SetValue(value);
      b.Link(comment);
    }
  }

  // TinyXML keeps what stands between '<' and '>' of markup it does not know.
  void AddUnknown(std::string_view markup)
  {
    if (markup.size() < kMarkupBracketBytes)
      return;
    const std::string value(markup.substr(1, markup.size() - kMarkupBracketBytes));
    if (Charge(sizeof(TiXmlUnknown), value.size())) {
      auto* unknown = new TiXmlUnknown();
      unknown->SetValue(value);
      Link(unknown);
    }
  }

  static void XMLCALL OnInstruction(void* data, const XML_Char*, const XML_Char*)
  {
    TreeBuilder& b = Of(data);
    if (b.Stopped())
      return;
    b.Flush();
    if (!b.Stopped())
      b.AddUnknown(b.Raw());
  }

  static void XMLCALL OnCdataStart(void* data)
  {
    TreeBuilder& b = Of(data);
    if (b.Stopped())
      return;
    b.Flush();
    const std::string_view raw = b.Raw();
    b.m_inCdata = true;
    b.m_cdataStart = static_cast<size_t>(raw.data() - b.m_text.data()) + raw.size();
  }

  static void XMLCALL OnCdataEnd(void* data)
  {
    TreeBuilder& b = Of(data);
    b.m_inCdata = false;
    if (b.Stopped())
      return;
    const std::string_view raw = b.Raw();
    const size_t end = static_cast<size_t>(raw.data() - b.m_text.data());
    if (end < b.m_cdataStart) {
      b.Stop(XmlRefusal::kNotXml);
      return;
    }
    const std::string value(b.m_text.substr(b.m_cdataStart, end - b.m_cdataStart));
    if (b.Charge(sizeof(TiXmlText), value.size())) {
      auto* text = new TiXmlText(value);
      text->SetCDATA(true);
      b.Link(text);
    }
  }

  static void XMLCALL OnDoctypeStart(void* data, const XML_Char*, const XML_Char*,
                                     const XML_Char*, int)
  {
    TreeBuilder& b = Of(data);
    const std::string_view raw = b.Raw();
    const size_t at = static_cast<size_t>(raw.data() - b.m_text.data());
    b.m_doctypeStart = b.m_text.rfind(kDoctypeOpen, at);
  }

  static void XMLCALL OnDoctypeEnd(void* data)
  {
    TreeBuilder& b = Of(data);
    if (b.Stopped() || b.m_doctypeStart == std::string_view::npos)
      return;
    const std::string_view raw = b.Raw();
    const size_t end = static_cast<size_t>(raw.data() - b.m_text.data()) + raw.size();
    if (end > b.m_doctypeStart)
      b.AddUnknown(b.m_text.substr(b.m_doctypeStart, end - b.m_doctypeStart));
  }

  static void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int,
                               const XML_Char*, const XML_Char*, const XML_Char*,
                               const XML_Char*)
  {
    Of(data).Stop(XmlRefusal::kDeclaresEntities);
  }

  static void XMLCALL OnAttlist(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                const XML_Char* dflt, int)
  {
    if (dflt != nullptr)  // expat would add the attribute to elements that lack it
      Of(data).Stop(XmlRefusal::kDeclaresEntities);
  }

  static void XMLCALL OnSkippedEntity(void* data, const XML_Char*, int)
  {
    Of(data).Stop(XmlRefusal::kNotXml);
  }

  std::string_view m_text;
  size_t m_origin = 0;  // where the document expat reads now begins in m_text
  const XmlBounds& m_bounds;
  bool m_utf8;
  bool m_resolveEncoding;  // the encoding is TinyXML's "unknown": the declaration decides
  const bool m_condense;
  XML_Parser m_parser = nullptr;
  TiXmlNode* m_parent;  // the document or the innermost open element
  size_t m_depth = 0;
  size_t m_nodes = 0;
  uint64_t m_bytes = 0;
  std::string m_run;  // the text since the last markup
  bool m_pendingBlank = false;
  bool m_inCdata = false;
  size_t m_cdataStart = 0;
  size_t m_doctypeStart = std::string_view::npos;
  XmlRefusal m_refusal = XmlRefusal::kNone;
};

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserFree>;

// The bytes given to expat at once: few at the start of each document element, so that a text
// of many small ones costs no more than its length, then more and more.
constexpr size_t kFirstFeed = 256;
constexpr size_t kLargestFeed = 1u << 20;

// Parses the document at `origin`. kNone when it reached the end; otherwise the refusal, with
// `next` at a further document element behind this one when that is what stopped it.
XmlRefusal ParseDocumentAt(std::string_view text, size_t origin, XML_Parser parser,
                           TreeBuilder& builder, size_t& next)
{
  next = std::string_view::npos;
  builder.Restart(origin, parser);
  size_t fed = origin;
  size_t feed = kFirstFeed;
  for (;;) {
    const size_t n = std::min(feed, text.size() - fed);
    const bool last = fed + n == text.size();
    const XML_Status status =
        XML_Parse(parser, text.data() + fed, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    if (builder.Refusal() != XmlRefusal::kNone)
      return builder.Refusal();
    if (status != XML_STATUS_OK) {
      const XML_Index at = XML_GetCurrentByteIndex(parser);
      if (XML_GetErrorCode(parser) == XML_ERROR_JUNK_AFTER_DOC_ELEMENT && at > 0 &&
          builder.Depth() == 0) {
        next = origin + static_cast<size_t>(at);
      }
      return XmlRefusal::kNotXml;
    }
    fed += n;
    if (last)
      return XmlRefusal::kNone;
    feed = std::min(feed * 2, kLargestFeed);
  }
}

}  // namespace

XmlRefusal BuildXmlTree(std::string_view text, const XmlBounds& bounds, TiXmlEncoding encoding,
                        TiXmlDocument& doc)
{
  doc.Clear();
  doc.ClearError();
  if (text.size() > bounds.maxBytes || text.size() > static_cast<size_t>(INT_MAX))
    return XmlRefusal::kTooLarge;
  // TinyXML reads a text up to its first zero.
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  bool utf8 = encoding == TIXML_ENCODING_UTF8;
  bool resolve = encoding == TIXML_ENCODING_UNKNOWN;
  if (text.substr(0, kUtf8BomBytes) == kUtf8Bom) {
    // TinyXML steps over the mark when it reads UTF-8 (the mark makes an undecided text UTF-8);
    // reading byte by byte it finds no document.
    if (encoding == TIXML_ENCODING_LEGACY)
      return XmlRefusal::kNotXml;
    text.remove_prefix(kUtf8BomBytes);
    utf8 = true;
    resolve = false;
  }
  const Parser parser(XML_ParserCreate(kByteEncodingName));
  if (!parser)
    return XmlRefusal::kUnreadable;
  TreeBuilder builder(text, bounds, utf8, resolve, doc);
  XmlRefusal result = XmlRefusal::kNone;
  size_t origin = 0;
  for (bool first = true;; first = false) {
    // TinyXML took one document element after another, and stopped without complaint at text
    // behind them; expat reads one document each time.
    if (!first)
      XML_ParserReset(parser.get(), kByteEncodingName);
    XML_SetUnknownEncodingHandler(parser.get(), &ByteEncoding, nullptr);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    size_t next = 0;
    result = ParseDocumentAt(text, origin, parser.get(), builder, next);
    if (result != XmlRefusal::kNotXml || next == std::string_view::npos)
      break;
    if (text[next] != '<') {
      result = XmlRefusal::kNone;
      break;
    }
    origin = next;
  }
  if (result != XmlRefusal::kNone)
    doc.Clear();
  return result;
}
