/*
 * Checks the XML entry points against TinyXML's own parser and against each bound. For the
 * comparison, both parsers' trees are written out as one line of text by Describe, with the word
 * "refused" standing for a failure, so a plain string comparison covers structure, values and
 * refusals together. Other tests feed texts built to pass one bound, or files of the wrong kind or
 * size, and look at the refusal and at the document left behind. The comparison with stored files
 * needs the source tree at run time.
 */
#include "common/xml_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/repeat_text.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::Repeat;

TEST(XmlText, CopyEndsInZerosAndLineEndsBecomeLineFeeds)
{
  // The expected texts below leave the padding out; it is added once in the comparison. In the
  // third case "\r\r\n\r" holds a lone CR, a pair and a lone CR, hence three line feeds. The text
  // with a zero inside is given its length, because construction from a plain literal would stop
  // at that zero.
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

namespace fs = std::filesystem;

// A tree in words: each node's kind and bytes, an element's attributes in order, a declaration's
// parts, and a text's CDATA flag.
void Describe(const TiXmlNode& node, std::string& out)
{
  // The brackets make empty values and blanks at either end visible in a failure message.
  out += std::to_string(node.Type()) + "[" + node.ValueStr() + "]";
  if (const TiXmlElement* e = node.ToElement()) {
    for (const TiXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
      out += " " + a->NameTStr() + "=[" + a->ValueStr() + "]";
  }
  if (const TiXmlDeclaration* d = node.ToDeclaration())
    out += std::string(" v=") + d->Version() + " e=" + d->Encoding() + " s=" + d->Standalone();
  if (const TiXmlText* t = node.ToText(); t != nullptr && t->CDATA())
    out += " cdata";
  // The braces hold the children, so nesting shows: b inside a reads 1[a]{1[b]{}}, while b behind
  // a reads 1[a]{}1[b]{}.
  out += "{";
  // Recurses once per level, so this is for shallow trees only.
  for (const TiXmlNode* c = node.FirstChild(); c != nullptr; c = c->NextSibling())
    Describe(*c, out);
  out += "}";
}

std::string Described(const TiXmlNode& node)
{
  std::string out;
  Describe(node, out);
  return out;
}

// The tree TinyXML's own parser makes of a text (for texts of a known, shallow shape only).
std::string TinyXmlTree(const std::string& text, TiXmlEncoding encoding, bool normalise)
{
  TiXmlDocument doc;
  // The padded copy is a temporary that lives until Parse returns. That is long enough, since the
  // nodes hold their own strings. Passing c_str() also means that TinyXML sees nothing behind a
  // zero inside the text.
  doc.Parse(XmlTextToParse(text, normalise).c_str(), nullptr, encoding);
  return doc.Error() ? "refused" : Described(doc);
}

std::string BuiltTree(const std::string& text, TiXmlEncoding encoding, bool normalise)
{
  TiXmlDocument doc;
  const XmlRefusal why = ParseXmlBounded(text, XmlBounds{}, encoding, normalise, doc);
  // Uses the same word as TinyXmlTree, so a text both sides refuse compares equal. The cause is
  // lost here; tests that need it call ParseXmlBounded themselves.
  return why != XmlRefusal::kNone ? "refused" : Described(doc);
}

std::string ReadBytes(const fs::path& path)
{
  // A file that cannot be opened gives an empty string, which the caller has to check for.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A text TinyXML's printer wrote: every byte XML allows in a value and in a text, the
// characters XML escapes, runs of blanks, a comment and a declaration naming code page 936.
std::string PrinterText(const char* encoding)
{
  TiXmlDocument doc;
  // LinkEndChild takes ownership of the node, so nothing here is deleted by hand. The raw pointers
  // kept below stay valid as long as `doc` does.
  doc.LinkEndChild(new TiXmlDeclaration("1.0", encoding, ""));
  doc.LinkEndChild(new TiXmlComment(" written by the program "));
  auto* root = new TiXmlElement("root");
  doc.LinkEndChild(root);
  std::string bytes;
  // Starts at 1 because a text ends at its first zero. Of the control characters below the blank
  // only tab, LF and CR pass, which leaves 224 + 3 = 227 bytes.
  for (int b = 1; b < 256; ++b) {
    if (b >= ' ' || b == '\t' || b == '\n' || b == '\r')
      bytes.push_back(static_cast<char>(b));
  }
  auto* item = new TiXmlElement("item");
  item->SetAttribute("all", bytes);
  item->SetAttribute("marks", "a<b>&\"c\"'d'  two  blanks\t\n");
  item->LinkEndChild(new TiXmlText(bytes));
  root->LinkEndChild(item);
  auto* name = new TiXmlElement("\xB5\xA5\xCE\xBB");  // an element named in code page 936
  // These are UTF-8 bytes inside an element named in code page 936, so one text holds both
  // encodings and neither may be altered on the way.
  name->SetAttribute("\xE4\xB8\xAD", "\xE4\xB8\xAD\xE6\x96\x87");
  name->LinkEndChild(new TiXmlText("  leading and   inner   blanks  "));
  root->LinkEndChild(name);
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return printer.Str();
}

// What the program and its peers write reads into the tree TinyXML's parser made of it: the
// files of the program's tests and fuzz seeds, as each reader reads them, and texts of TinyXML's
// printer holding every byte.
TEST(XmlTree, WhatTheProgramWritesReadsIntoTheTreeTinyXmlMade)
{
  // Two steps up from this source file lead from common/ to the top of the source tree. The path
  // comes from the compiler, so if it is relative the test has to run from the directory it is
  // relative to.
  const fs::path root = fs::path(__FILE__).parent_path().parent_path();
  struct Case {
    fs::path file;
    TiXmlEncoding encoding;
    bool normalise;
  };
  const Case files[] = {
      {"program/settings/testdata/ketrin_param.r5.xml", TIXML_ENCODING_UTF8, true},
      {"program/settings/testdata/task_file_two_channels.xml", TIXML_ENCODING_LEGACY, true},
      {"program/settings/testdata/KETRIN_CUSTOMCFG.xml", TIXML_ENCODING_LEGACY, true},
      {"language/VYKLang.xml", TIXML_ENCODING_LEGACY, true},  // the shipped language file
      {"language/testdata/lang/ch_en.xml", TIXML_ENCODING_LEGACY, true},
      {"fuzz/corpus/lang_pack_fuzz/generated_escapes.xml", TIXML_ENCODING_LEGACY, true},
      {"fuzz/corpus/config_fuzz/full.xml", TIXML_ENCODING_LEGACY, true},
      {"fuzz/corpus/config_fuzz/counts.xml", TIXML_ENCODING_LEGACY, true},
      {"fuzz/corpus/config_fuzz/options.xml", TIXML_ENCODING_LEGACY, true},
      {"fuzz/corpus/custom_report_setting_fuzz/profile.xml", TIXML_ENCODING_UTF8, true},
      {"fuzz/corpus/dcir_param_file_fuzz/param1.xml", TIXML_ENCODING_LEGACY, false},
      {"fuzz/corpus/dcir_param_file_fuzz/version2.xml", TIXML_ENCODING_LEGACY, false},
      {"fuzz/corpus/layout_file_fuzz/layout.xml", TIXML_ENCODING_LEGACY, true},
      {"fuzz/corpus/xml_profile_fuzz/profile.xml", TIXML_ENCODING_UTF8, true},
      {"fuzz/corpus/xml_profile_fuzz/crlf.xml", TIXML_ENCODING_UTF8, true},
      {"fuzz/corpus/xlsx_template_fuzz/workbook.xml", TIXML_ENCODING_UTF8, false},
      {"fuzz/corpus/xlsx_template_fuzz/rels.xml", TIXML_ENCODING_UTF8, false},
      {"fuzz/corpus/xlsx_template_fuzz/sheet.xml", TIXML_ENCODING_UTF8, false},
      {"fuzz/corpus/xlsx_template_fuzz/strings.xml", TIXML_ENCODING_UTF8, false},
      {"fuzz/corpus/xlsx_template_fuzz/styles.xml", TIXML_ENCODING_UTF8, false},
  };
  for (const Case& c : files) {
    std::string text = ReadBytes(root / c.file);
    // Catches a missing file, which ReadBytes reports as empty.
    ASSERT_FALSE(text.empty()) << c.file;
    if (text[0] < ' ')
      text.erase(0, 1);  // the template target's seeds begin with the byte that names the part
    const std::string old = TinyXmlTree(text, c.encoding, c.normalise);
    // Without this, two refusals would compare equal and the file would prove nothing.
    ASSERT_NE(old, "refused") << c.file;
    EXPECT_EQ(BuiltTree(text, c.encoding, c.normalise), old) << c.file;
  }
  // Three declared encodings, three reading modes and both line end settings give 18 comparisons.
  // The declared name matters only for the unknown mode, where the declaration decides whether
  // references become UTF-8 or single bytes.
  for (const char* declared : {"GBK", "utf-8", ""}) {
    const std::string text = PrinterText(declared);
    for (TiXmlEncoding encoding :
         {TIXML_ENCODING_LEGACY, TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN}) {
      for (bool normalise : {true, false})
        EXPECT_EQ(BuiltTree(text, encoding, normalise), TinyXmlTree(text, encoding, normalise))
            << declared << " " << encoding << " " << normalise;
    }
  }
}

// Texts whose bytes and references TinyXML reads in ways of its own: each reads into the same
// tree, or, where XML refuses what TinyXML took, is refused.
TEST(XmlTree, BytesAndReferencesReachTheTreeAsTinyXmlHandedThemOver)
{
  const std::string bom = "\xEF\xBB\xBF";
  // The encoding shows in the references: &#xE9; becomes the byte E9 when read byte by byte and C3
  // A9 as UTF-8, and &#x4E2D; becomes its low byte 2D or E4 B8 AD. A case marked the same may also
  // be refused by both sides, as the text with the byte order mark is in the legacy mode. The text
  // with a zero inside is given its length of 8, so that the unfinished tag behind the zero is
  // really part of the input.
  const struct {
    std::string text;
    bool same;  // false: refused, where TinyXML read it
  } cases[] = {
      {"<r a=\"&#x4E2D;&#20013;&#xE9;&lt;\">&#x4E2D;x&#233;&amp;&#x20;</r>", true},
      {"<r>  a \t\n b  <b/>  c\r\nd  </r>", true},
      {"<r>&#x20;&#x20;<b/>&#x0A;</r>", true},
      {"<r><![CDATA[ <x> &amp; \r\n ]]>t<!-- <y> \r -->u</r>", true},
      {"<r a='1\t2\n3\r4'/>", true},
      {"<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\n<r>&#xE9;</r>", true},
      {"<?xml version=\"1.0\"?><r>&#xE9;</r>", true},
      {"<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", true},
      {"<r><?pi some data?></r>", true},
      {bom + "<r>\xE4\xB8\xAD</r>", true},
      {"<r>\x81\x40\xFE\xFE\x7F</r>", true},
      {std::string("<r/>\0<a>", 8), true},
      {"<r>&unknown;</r>", false},
      {"<r a=b/>", false},
      {"<a/><b x='1'/><!--c--><?p?>\n<c>t</c> text after", true},
      {"<a/><b/></c>", false},
  };
  for (const auto& c : cases) {
    for (TiXmlEncoding encoding :
         {TIXML_ENCODING_LEGACY, TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN}) {
      // Line ends are not normalised here, so the CRs in the texts reach both parsers.
      const std::string old = TinyXmlTree(c.text, encoding, false);
      const std::string built = BuiltTree(c.text, encoding, false);
      if (c.same)
        EXPECT_EQ(built, old) << c.text << " as " << encoding;
      else
        EXPECT_EQ(built, "refused") << c.text << " as " << encoding;
    }
  }
}

// The forms that walked around a check made beside the parser (a reference whose ';' lies far
// ahead; a declaration, DOCTYPE or processing instruction holding a '>'; comments and CDATA
// hiding markup), each before 100,000 levels and before an element of 100,000 attributes: all
// refused, and the document left empty.
TEST(XmlTree, DeepAndWideDocumentsAreRefusedWhateverStandsBeforeThem)
{
  const std::string deep = Repeat("<a>", 100000) + Repeat("</a>", 100000);
  // One element with 100,001 attributes: x and then a0 to a99999. The names all differ, so the
  // count is what is wrong with it and not a duplicate.
  const std::string wide = "<w " + Repeat("x=\"1\" ", 1) + [] {
    std::string attributes;
    for (int i = 0; i < 100000; ++i)
      attributes += "a" + std::to_string(i) + "=\"1\" ";
    return attributes;
  }() + "/>";
  // Each form is a text to put before the body and one to close it, so that the body lands right
  // behind the construct, or inside it where the construct is left open.
  const struct {
    std::string name;
    std::string before;
    std::string after;
  } forms[] = {
      {"plain", "<r>", "</r>"},
      {"reference, ';' far ahead", "<r>&#x", ";</r>"},
      {"reference in a value, ';' far ahead", "<r v=\"&#x", ";\"></r>"},
      {"declaration, quoted '>'", "<?xml version=\"1.0\" encoding=\"a>b\"?><r>", "</r>"},
      {"declaration, bare '>'", "<?xml version=\"1.0\" > ?><r>", "</r>"},
      {"DOCTYPE, quoted '>'", "<!DOCTYPE r SYSTEM \"a>b\"><r>", "</r>"},
      {"instruction, quoted '>'", "<r><?pi v=\">\" ?>", "</r>"},
      {"instruction, bare '>'", "<r><?pi > ?>", "</r>"},
      {"comment hiding markup", "<r><!-- <x> \"' -->", "</r>"},
      {"CDATA hiding markup", "<r><![CDATA[ <x> \"' ]]>", "</r>"},
      {"quoted value holding '>'", "<r v='>' w=\"/>\">", "</r>"},
  };
  for (const auto& form : forms) {
    for (const std::string* body : {&deep, &wide}) {
      TiXmlDocument doc;
      // A node from before the call, so that the check for an empty document also shows that the
      // old content was removed.
      doc.LinkEndChild(new TiXmlElement("left"));
      const XmlRefusal why = ParseXmlBounded(form.before + *body + form.after, XmlBounds{},
                                             TIXML_ENCODING_UTF8, true, doc);
      // The exact cause is left open, because some forms are not well-formed and may be refused
      // for that before a bound is reached.
      EXPECT_NE(why, XmlRefusal::kNone) << form.name;
      EXPECT_EQ(doc.FirstChild(), nullptr) << form.name;
    }
  }
  // Where the text is well-formed, the bound is what refuses it.
  TiXmlDocument doc;
  // r is the first level, so the 256th <a> opens level 257 and passes the bound of 256. The <x> in
  // the comment does not count.
  EXPECT_EQ(ParseXmlBounded("<r><!-- <x> -->" + deep + "</r>", XmlBounds{}, TIXML_ENCODING_LEGACY,
                            true, doc),
            XmlRefusal::kTooDeep);
  EXPECT_EQ(ParseXmlBounded("<r><![CDATA[<x>]]>" + wide + "</r>", XmlBounds{},
                            TIXML_ENCODING_LEGACY, true, doc),
            XmlRefusal::kTooManyAttributes);
}

TEST(XmlTree, EachBoundRefusesAtItsEdge)
{
  struct Case {
    std::string name;
    std::string text;
    XmlBounds bounds;
    XmlRefusal expected;
  };
  // Designated initialisers change one bound and leave the others at their defaults, so a refusal
  // can be traced to the bound named. Five nodes are r, a, the text, the comment and b; the
  // attribute x is the sixth thing counted.
  const XmlBounds fewNodes{.maxNodes = 5};
  // With 1,001 elements in the wide tree, any cost above about 65 bytes for each passes these
  // 65,536 bytes.
  const XmlBounds smallTree{.maxTreeBytes = 64u << 10};
  const Case cases[] = {
      {"settings file", "<root><a v=\"1\"/><b><c/></b></root>", {}, XmlRefusal::kNone},
      {"just deep enough", Repeat("<a>", kXmlMaxDepth) + Repeat("</a>", kXmlMaxDepth), {},
       XmlRefusal::kNone},
      {"one level more", Repeat("<a>", kXmlMaxDepth) + "<b/>" + Repeat("</a>", kXmlMaxDepth), {},
       XmlRefusal::kTooDeep},
      {"just wide enough", "<a" + [] {
         std::string s;
         // Writes a0 to a255, exactly the 256 allowed.
         for (size_t i = 0; i < kXmlMaxAttributes; ++i)
           s += " a" + std::to_string(i) + "='1'";
         return s;
       }() + "/>",
       {}, XmlRefusal::kNone},
      {"one attribute more", "<a" + [] {
         std::string s;
         // The <= adds a256, the 257th attribute.
         for (size_t i = 0; i <= kXmlMaxAttributes; ++i)
           s += " a" + std::to_string(i) + "='1'";
         return s;
       }() + "/>",
       {}, XmlRefusal::kTooManyAttributes},
      {"five nodes", "<r><a/>t<!--c--><b/></r>", fewNodes, XmlRefusal::kNone},
      {"an attribute more", "<r><a/>t<!--c--><b x='1'/></r>", fewNodes,
       XmlRefusal::kTooManyNodes},
      {"a wide tree", "<r>" + Repeat("<a/>", 1000) + "</r>", smallTree, XmlRefusal::kTreeTooLarge},
      {"too large", "<r>" + std::string(kXmlSettingsFileCap, 'x') + "</r>", {},
       XmlRefusal::kTooLarge},
      {"an entity", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", {},
       XmlRefusal::kDeclaresEntities},
      {"nested entities", "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r>&b;</r>",
       {}, XmlRefusal::kDeclaresEntities},
      {"an attribute default", "<!DOCTYPE r [<!ATTLIST r a CDATA \"1\">]><r/>", {},
       XmlRefusal::kDeclaresEntities},
      {"a DOCTYPE without them", "<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", {}, XmlRefusal::kNone},
      {"not well-formed", "<r><a></r>", {}, XmlRefusal::kNotXml},
  };
  for (const Case& c : cases) {
    TiXmlDocument doc;
    EXPECT_EQ(ParseXmlBounded(c.text, c.bounds, TIXML_ENCODING_LEGACY, true, doc), c.expected)
        << c.name;
    // A bound may be passed in the middle of the text, when part of the tree is already linked, so
    // the document has to be looked at and not only the result.
    if (c.expected != XmlRefusal::kNone)
      EXPECT_EQ(doc.FirstChild(), nullptr) << c.name;
    else
      EXPECT_LE(XmlTreeDepth(doc), kXmlMaxDepth) << c.name;
  }
  TiXmlDocument doc;
  // Parsed by TinyXML directly, as the text is known and shallow. The deepest path is a, b, c; the
  // walk then has to climb twice to reach d and e without counting them deeper than they are.
  doc.Parse("<a><b><c/></b><d/></a><e/>");
  EXPECT_EQ(XmlTreeDepth(doc), 3u);
}

TEST(XmlFile, OnlyARegularFileWithinTheCapIsRead)
{
  const testsupport::TempDir temp("xml_text");
  ASSERT_TRUE(temp.Made());
  const std::string dir = temp.Path();
  // Shared by all the loads below, since LoadXmlFile empties it first.
  TiXmlDocument doc;
  const std::string fifo = dir + "/pipe.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer ever opens the pipe: a blocking open would never return.
  EXPECT_EQ(LoadXmlFile(fifo, XmlBounds{}, TIXML_ENCODING_LEGACY, doc), XmlRefusal::kNotRegular);
  EXPECT_EQ(LoadXmlFile(dir, XmlBounds{}, TIXML_ENCODING_LEGACY, doc), XmlRefusal::kNotRegular);
  EXPECT_EQ(LoadXmlFile(dir + "/none.xml", XmlBounds{}, TIXML_ENCODING_LEGACY, doc),
            XmlRefusal::kMissing);

  const std::string big = dir + "/big.xml";
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // truncate changes its size.
  std::ofstream(big) << "<r>";
  // Extends the file to one byte above the cap without writing the content; the size alone must be
  // enough for the refusal.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kXmlSettingsFileCap + 1)), 0);
  EXPECT_EQ(LoadXmlFile(big, XmlBounds{}, TIXML_ENCODING_LEGACY, doc), XmlRefusal::kTooLarge);

  const std::string good = dir + "/good.xml";
  std::ofstream(good) << "<r>\r\n<a v=\"1\"/></r>";
  // An assertion rather than an expectation, because the next line follows pointers that are null
  // when the tree was not built.
  ASSERT_EQ(LoadXmlFile(good, XmlBounds{}, TIXML_ENCODING_LEGACY, doc), XmlRefusal::kNone);
  EXPECT_STREQ(doc.FirstChildElement("r")->FirstChildElement("a")->Attribute("v"), "1");
}

}  // namespace
