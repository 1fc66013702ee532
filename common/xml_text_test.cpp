#include "common/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlText, CopyEndsInZerosAndLineEndsBecomeLineFeeds)
{
  const std::string zeros(kXmlParsePadding, '\0');
  struct Case {
    std::string text;
    bool normalise;
    std::string expected;
  };
  const Case cases[] = {
      {"<a>\r\nb\rc\n\n</a>", true, "<a>\nb\nc\n\n</a>"},
      {"<a>\r\nb\rc\n\n</a>", false, "<a>\r\nb\rc\n\n</a>"},
      {"\r\r\n\r", true, "\n\n\n"},
      {std::string("x\0y", 3), true, std::string("x\0y", 3)},  // the reader stops at a zero
      {"", true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XmlTextToParse(c.text, c.normalise), c.expected + zeros) << c.text;
}

}  // namespace
