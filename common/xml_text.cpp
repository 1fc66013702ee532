#include "common/xml_text.h"

std::string XmlTextToParse(std::string_view text, bool normaliseLineEnds)
{
  std::string out;
  out.reserve(text.size() + kXmlParsePadding);
  if (!normaliseLineEnds) {
    out.append(text);
  } else {
    for (size_t at = 0; at < text.size(); ++at) {
      if (text[at] != '\r') {
        out.push_back(text[at]);
        continue;
      }
      out.push_back('\n');
      if (at + 1 < text.size() && text[at + 1] == '\n')
        ++at;
    }
  }
  out.append(kXmlParsePadding, '\0');
  return out;
}
