// Fuzz target of the bounded XML entry (common/xml_text.h) that every reader of outside XML goes
// through. Each input is checked as code page 936 and as UTF-8 text; a text the check passes is
// parsed, and the document TinyXML builds must nest no deeper than the bound: the check never
// lets the parser's recursion grow with the input. A refused text leaves the document empty.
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
  return bounds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const XmlBounds& bounds : {XmlBounds{}, SmallBounds()}) {
    for (TiXmlEncoding encoding : {TIXML_ENCODING_LEGACY, TIXML_ENCODING_UTF8}) {
      TiXmlDocument doc;
      const XmlRefusal why = ParseXmlBounded(text, bounds, encoding, true, doc);
      if (why != XmlRefusal::kNone && why != XmlRefusal::kNotXml) {
        fuzzsupport::Check(doc.FirstChild() == nullptr);
        continue;
      }
      if (why == XmlRefusal::kNone)
        fuzzsupport::Check(XmlTreeDepth(doc) <= bounds.maxDepth);
      // A text that did not parse may still have been passed: what TinyXML built before its
      // error is gone, and parsing it again must nest no deeper either.
      TiXmlDocument again;
      again.Parse(XmlTextToParse(text, true).c_str(), nullptr, encoding);
      fuzzsupport::Check(XmlTreeDepth(again) <= bounds.maxDepth);
    }
  }
  return 0;
}
