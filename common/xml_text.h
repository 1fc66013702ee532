// Texts given to TinyXML, the XML reader of the profiles, the settings files and the workbook
// templates, and the one bounded entry every reader of outside XML goes through.
//
// TinyXML recurses once per element level while it parses (and again while it frees a
// document), and it finds an attribute's duplicate by a linear search, so a deep or wide document
// exhausts the stack or takes quadratic time. ParseXmlBounded and LoadXmlFile therefore look at
// the text first and refuse it before the parser sees it when it is larger than the caller's cap,
// nests deeper than kXmlMaxDepth or carries more than kXmlMaxAttributes attributes on one element.
// A refusal is a value the reader treats as it treats a file it cannot read; it logs the file
// and XmlRefusalText of the cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tinyxml.h>

// Zeros put behind a text for TinyXML: more than the longest step it takes at once.
inline constexpr size_t kXmlParsePadding = 8;

// Element levels a document may nest (a self-closed element counts as a level). The deepest file
// of the program nests about ten.
inline constexpr size_t kXmlMaxDepth = 256;
// Attributes one element may carry.
inline constexpr size_t kXmlMaxAttributes = 256;
// Bytes a settings file may hold: the profiles, the layout file, the language file and the
// configuration (each a few hundred KiB at most; the DCIR parameter file and the template parts
// have caps of their own). TinyXML takes up to about forty times a file's size in memory.
inline constexpr uint64_t kXmlSettingsFileCap = 4ull << 20;

// The bounds of one kind of file.
struct XmlBounds {
  uint64_t maxBytes = kXmlSettingsFileCap;
  size_t maxDepth = kXmlMaxDepth;
  size_t maxAttributes = kXmlMaxAttributes;
};

// Why a document was not parsed.
enum class XmlRefusal {
  kNone,               // parsed
  kMissing,            // no file at the path
  kNotRegular,         // a folder, pipe, device or socket
  kUnreadable,         // could not be opened or read
  kTooLarge,           // more bytes than the cap
  kTooDeep,            // nests deeper than the bound
  kTooManyAttributes,  // an element with more attributes than the bound
  kBrokenCharacter,    // UTF-8: a multi-byte character cut short by markup
  kNotXml,             // the parser found an error
};

// The cause in words, for the log (code page 936).
const char* XmlRefusalText(XmlRefusal refusal);

// The copy of `text` to hand to TinyXML. Reading UTF-8, TinyXML steps over a multi-byte sequence
// by the length its first byte announces without looking for the end of the text, so a text that
// ends in such a byte (a damaged file) has it step over the closing zero and read on past the
// buffer; the zeros behind the copy stop it there. With `normaliseLineEnds`, a "\r\n" pair and a
// lone "\r" become "\n", as TinyXML's own loading of a file makes them.
std::string XmlTextToParse(std::string_view text, bool normaliseLineEnds);

// The shape check alone, on the text exactly as TinyXML will see it. Its nesting count never
// falls below TinyXML's: comments, CDATA sections, declarations and quoted values are skipped no
// further than TinyXML skips them. With a UTF-8 (or undecided) encoding, a multi-byte lead byte
// whose announced length would swallow markup ('<', '>', a quote, '/', '-', ']') is refused:
// TinyXML would step over that markup and read the text differently from the check.
XmlRefusal CheckXmlShape(std::string_view text, const XmlBounds& bounds, TiXmlEncoding encoding);

// Empties `doc`, checks `bytes` and parses them into it. kNone when parsed.
XmlRefusal ParseXmlBounded(std::string_view bytes, const XmlBounds& bounds, TiXmlEncoding encoding,
                           bool normaliseLineEnds, TiXmlDocument& doc);

namespace platform {
class FileSystem;
}

// Reads a file (a regular file only, never more than the cap) and parses it, by default as
// TinyXML's LoadFile does (line ends normalised). `path` is a native (UTF-8) path; `files` is
// the real file system unless given.
XmlRefusal LoadXmlFile(const std::string& path, const XmlBounds& bounds, TiXmlEncoding encoding,
                       TiXmlDocument& doc, bool normaliseLineEnds = true,
                       platform::FileSystem* files = nullptr);

// The deepest element level of a parsed document (0 for none), walked without recursion.
size_t XmlTreeDepth(const TiXmlNode& node);
