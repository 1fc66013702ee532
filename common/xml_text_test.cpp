#include "common/xml_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/repeat_text.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::Repeat;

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

namespace {

// Texts built to make a byte scan lose track of TinyXML: markup inside comments, CDATA,
// declarations, unknown nodes and quoted values. For each, the scan passes the text only when
// TinyXML's tree nests no deeper than the bound, so the parser's recursion stays bounded.
TEST(XmlShape, NestingIsNeverCountedBelowWhatTinyXmlBuilds)
{
  const std::string deep = Repeat("<a>", 400);
  const struct {
    std::string text;
    bool passes;  // the scan lets it through (as code page 936)
  } cases[] = {
      {"<root><a/><b></b></root>", true},
      {"<a><!-- </a></a> --><b><c/></b></a>", true},
      {"<a v=\"</a></a>\"><b><c/></b></a>", true},
      {"<a v='/>'><b/></a>", true},
      {"<a><?pi v=\"</a></a>\"?><b><c/></b></a>", true},
      {"<a><![CDATA[</a></a>]]><b/></a>", true},
      {"<a><!DOCTYPE x \"></a>\">" + deep, false},
      {"<a><?x \">\" " + deep + "?>", false},
      {"<a><1 \">" + deep + "\" >", false},
      {"<a><!-->" + deep + "-->", true},  // all one comment, for TinyXML too
      {"<a><![cdata[" + deep + "]]>", false},
      {"<?xml version=\"a>b\"?><r>" + deep, false},
      {"<a b=\"\xE0\"><!--\"\x3E" + deep + "-->", true},  // as UTF-8: refused
      {"<a>" + Repeat("</x>", 300) + deep, false},
      {"<a b=x/>" + deep, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckXmlShape(c.text, XmlBounds{}, TIXML_ENCODING_LEGACY) == XmlRefusal::kNone,
              c.passes)
        << c.text.substr(0, 80);
    for (TiXmlEncoding encoding : {TIXML_ENCODING_LEGACY, TIXML_ENCODING_UTF8}) {
      if (CheckXmlShape(c.text, XmlBounds{}, encoding) != XmlRefusal::kNone)
        continue;  // refused: TinyXML never sees it
      TiXmlDocument doc;
      doc.Parse(XmlTextToParse(c.text, false).c_str(), nullptr, encoding);
      EXPECT_LE(XmlTreeDepth(doc), kXmlMaxDepth) << c.text.substr(0, 80);
    }
  }
  // The tree depth itself, against documents whose depth is known.
  TiXmlDocument doc;
  doc.Parse("<a><b><c/></b><d/></a><e/>");
  EXPECT_EQ(XmlTreeDepth(doc), 3u);
}

TEST(XmlShape, EachKindOfHostileTextGetsItsOwnRefusal)
{
  struct Case {
    std::string name;
    std::string text;
    XmlRefusal expected;
  };
  const Case cases[] = {
      {"settings file", "<root><a v=\"1\"/><b><c/></b></root>", XmlRefusal::kNone},
      {"just deep enough", Repeat("<a>", kXmlMaxDepth) + Repeat("</a>", kXmlMaxDepth),
       XmlRefusal::kNone},
      {"100,000 deep", Repeat("<a>", 100000), XmlRefusal::kTooDeep},
      {"deep self-closed", Repeat("<a>", kXmlMaxDepth) + "<b/>", XmlRefusal::kTooDeep},
      {"50,000 attributes", "<a " + Repeat("x=\"1\" ", 50000) + "/>",
       XmlRefusal::kTooManyAttributes},
      {"quoted '=' is no attribute", "<a x=\"" + std::string(1000, '=') + "\"/>",
       XmlRefusal::kNone},
      {"wide, not deep", "<r>" + Repeat("<a/>", 100000) + "</r>", XmlRefusal::kNone},
      {"too large", "<r>" + std::string(kXmlSettingsFileCap, 'x') + "</r>", XmlRefusal::kTooLarge},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckXmlShape(c.text, XmlBounds{}, TIXML_ENCODING_LEGACY), c.expected) << c.name;

  // A lead byte that would swallow a quote: refused when read as UTF-8 only.
  const std::string cut = "<a b=\"\xE0\">x</a>";
  EXPECT_EQ(CheckXmlShape(cut, XmlBounds{}, TIXML_ENCODING_UTF8), XmlRefusal::kBrokenCharacter);
  EXPECT_EQ(CheckXmlShape(cut, XmlBounds{}, TIXML_ENCODING_LEGACY), XmlRefusal::kNone);
  EXPECT_EQ(CheckXmlShape("<a b=\"\xE4\xB8\xAD\"/>", XmlBounds{}, TIXML_ENCODING_UTF8),
            XmlRefusal::kNone);
}

TEST(XmlShape, ParseRefusesBeforeParsingAndLeavesTheDocumentEmpty)
{
  TiXmlDocument doc;
  ASSERT_EQ(ParseXmlBounded("<r><a/></r>", XmlBounds{}, TIXML_ENCODING_LEGACY, true, doc),
            XmlRefusal::kNone);
  EXPECT_NE(doc.FirstChildElement("r"), nullptr);
  EXPECT_EQ(ParseXmlBounded(Repeat("<a>", 100000), XmlBounds{}, TIXML_ENCODING_LEGACY, true, doc),
            XmlRefusal::kTooDeep);
  EXPECT_EQ(doc.FirstChild(), nullptr);
  EXPECT_EQ(ParseXmlBounded("<r><a></r>", XmlBounds{}, TIXML_ENCODING_LEGACY, true, doc),
            XmlRefusal::kNotXml);
  EXPECT_EQ(doc.FirstChild(), nullptr);
  const XmlBounds small{.maxBytes = 8};
  EXPECT_EQ(ParseXmlBounded("<r>12345</r>", small, TIXML_ENCODING_LEGACY, true, doc),
            XmlRefusal::kTooLarge);
}

TEST(XmlFile, OnlyARegularFileWithinTheCapIsRead)
{
  const testsupport::TempDir temp("xml_text");
  ASSERT_TRUE(temp.Made());
  const std::string dir = temp.Path();
  TiXmlDocument doc;
  const std::string fifo = dir + "/pipe.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer ever opens the pipe: a blocking open would never return.
  EXPECT_EQ(LoadXmlFile(fifo, XmlBounds{}, TIXML_ENCODING_LEGACY, doc), XmlRefusal::kNotRegular);
  EXPECT_EQ(LoadXmlFile(dir, XmlBounds{}, TIXML_ENCODING_LEGACY, doc), XmlRefusal::kNotRegular);
  EXPECT_EQ(LoadXmlFile(dir + "/none.xml", XmlBounds{}, TIXML_ENCODING_LEGACY, doc),
            XmlRefusal::kMissing);

  const std::string big = dir + "/big.xml";
  std::ofstream(big) << "<r>";
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kXmlSettingsFileCap + 1)), 0);
  EXPECT_EQ(LoadXmlFile(big, XmlBounds{}, TIXML_ENCODING_LEGACY, doc), XmlRefusal::kTooLarge);

  const std::string good = dir + "/good.xml";
  std::ofstream(good) << "<r>\r\n<a v=\"1\"/></r>";
  ASSERT_EQ(LoadXmlFile(good, XmlBounds{}, TIXML_ENCODING_LEGACY, doc), XmlRefusal::kNone);
  EXPECT_STREQ(doc.FirstChildElement("r")->FirstChildElement("a")->Attribute("v"), "1");
}

}  // namespace
