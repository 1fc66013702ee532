// Fuzz target of the bounded XML entry (common/xml_text.h) that every reader of outside XML goes
// through. Each input is read as code page 936, as UTF-8 and undecided, with the readers' bounds
// and with small ones: a refused text leaves the document empty, and a tree that was built keeps
// every bound (levels, attributes of one element, nodes) however the text was made.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/xml_text.h"
#include "fuzz/fuzz_support.h"

namespace {

// Small bounds, so that short inputs reach them too.
XmlBounds SmallBounds()
{
  XmlBounds bounds;
  bounds.maxDepth = 16;
  bounds.maxAttributes = 8;
  bounds.maxBytes = 64u << 10;
  bounds.maxNodes = 64;
  bounds.maxTreeBytes = 16u << 10;
  return bounds;
}

// Walks the tree without recursion and checks it against the bounds.
void CheckTree(const TiXmlDocument& doc, const XmlBounds& bounds)
{
  fuzzsupport::Check(XmlTreeDepth(doc) <= bounds.maxDepth);
  size_t nodes = 0;
  const TiXmlNode* at = doc.FirstChild();
  while (at != nullptr) {
    ++nodes;
    if (const TiXmlElement* e = at->ToElement()) {
      size_t attributes = 0;
      for (const TiXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
        ++attributes;
      fuzzsupport::Check(attributes <= bounds.maxAttributes);
      nodes += attributes;
    }
    if (at->FirstChild() != nullptr) {
      at = at->FirstChild();
      continue;
    }
    while (at != nullptr && at->NextSibling() == nullptr) {
      at = at->Parent();
      if (at == &doc)
        at = nullptr;
    }
    if (at != nullptr)
      at = at->NextSibling();
  }
  fuzzsupport::Check(nodes <= bounds.maxNodes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const XmlBounds& bounds : {XmlBounds{}, SmallBounds()}) {
    for (TiXmlEncoding encoding :
         {TIXML_ENCODING_LEGACY, TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN}) {
      for (bool normalise : {true, false}) {
        TiXmlDocument doc;
        const XmlRefusal why = ParseXmlBounded(text, bounds, encoding, normalise, doc);
        if (why != XmlRefusal::kNone)
          fuzzsupport::Check(doc.FirstChild() == nullptr);
        else
          CheckTree(doc, bounds);
      }
    }
  }
  return 0;
}
