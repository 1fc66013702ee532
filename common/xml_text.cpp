/*
 * Turns outside XML, from memory or from a file, into a TinyXML tree or a refusal. LoadXmlFile
 * opens and reads the file and hands the bytes to ParseXmlBounded, which checks the size,
 * normalises line ends where asked and leaves the parsing to BuildXmlTree. Both empty the document
 * before anything can fail, so a refused load leaves no earlier tree behind.
 */
#include "common/xml_text.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "common/xml_tree_builder.h"
#include "platform/base/file_io.h"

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
    case XmlRefusal::kTooManyNodes: return "节点过多";
    case XmlRefusal::kTreeTooLarge: return "文档占用内存过多";
    case XmlRefusal::kDeclaresEntities: return "文档声明了实体";
    case XmlRefusal::kNotXml: return "不是有效的 XML";
  }
  return "?";
}

std::string XmlTextToParse(std::string_view text, bool normaliseLineEnds)
{
  std::string out;
  // Normalising never lengthens the text, so this one allocation is enough.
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
      // Steps over one byte for a lone CR and two for a pair: "\r\r\n" gives two line feeds, one
      // for each CR.
      at = cr + (cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1);
    }
  }
  out.append(kXmlParsePadding, '\0');
  return out;
}

XmlRefusal ParseXmlBounded(std::string_view bytes, const XmlBounds& bounds, TiXmlEncoding encoding,
                           bool normaliseLineEnds, TiXmlDocument& doc)
{
  doc.Clear();
  doc.ClearError();
  if (bytes.size() > bounds.maxBytes)
    return XmlRefusal::kTooLarge;
  // Without a CR the copy would equal the input, so the bytes go on as they are.
  if (!normaliseLineEnds || bytes.find('\r') == std::string_view::npos)
    return BuildXmlTree(bytes, bounds, encoding, doc);
  // The builder reads through a view, so this copy has to live until BuildXmlTree returns.
  const std::string text = XmlTextToParse(bytes, true);
  return BuildXmlTree(std::string_view(text.data(), text.size() - kXmlParsePadding), bounds,
                      encoding, doc);
}

XmlRefusal LoadXmlFile(const std::string& path, const XmlBounds& bounds, TiXmlEncoding encoding,
                       TiXmlDocument& doc, bool normaliseLineEnds, platform::FileSystem* files)
{
  doc.Clear();
  int error = 0;
  platform::FileSystem& fs = files != nullptr ? *files : platform::PosixFiles();
  std::unique_ptr<platform::File> file = fs.Open(path, platform::OpenMode::kRead, false, &error);
  if (!file) {
    // ENOTDIR means that a part of the path is not a folder, so no file can be there.
    if (error == ENOENT || error == ENOTDIR)
      return XmlRefusal::kMissing;
    if (error == EISDIR || error == platform::kNotRegularFile)
      return XmlRefusal::kNotRegular;
    return XmlRefusal::kUnreadable;
  }
  const std::optional<uint64_t> size = file->Size();
  if (!size)
    return XmlRefusal::kUnreadable;
  // Checked before the buffer is made, so an oversized file costs no memory.
  if (*size > bounds.maxBytes)
    return XmlRefusal::kTooLarge;
  std::string bytes(static_cast<size_t>(*size), '\0');
  size_t got = 0;
  if (!file->ReadAt(0, bytes.data(), bytes.size(), got))
    return XmlRefusal::kUnreadable;
  // Drops the zeros left in the buffer when fewer bytes were read than the size promised.
  bytes.resize(got);
  return ParseXmlBounded(bytes, bounds, encoding, normaliseLineEnds, doc);
}

// Goes down through first children and climbs back by parent pointers, with `depth` counting the
// levels. The start node itself is not counted.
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
      // Has to come before the decrement: back at the start node `depth` is 0 and would wrap, and
      // a step to that node's sibling would leave its subtree.
      if (at == &node || at == nullptr)
        return deepest;
      --depth;
    }
    if (at != nullptr)
      at = at->NextSibling();
  }
  // Reached only when the node has no children.
  return deepest;
}
