// The one bounded entry every reader of outside XML goes through (the profiles, the settings
// files, the DCIR parameter file and the workbook templates), and the texts given to TinyXML.
//
// TinyXML recurses once per element level while it parses, and finds an attribute's duplicate
// by a linear search, so a deep or wide document would exhaust its stack or take quadratic time.
// Outside text therefore never reaches TinyXML's parser: ParseXmlBounded and LoadXmlFile have
// libexpat read it and build TinyXML's tree from its events (common/xml_tree_builder.h), and the
// builder keeps the bounds (levels, attributes of one element, nodes and bytes of the tree) as it
// builds, stopping at the first one passed. TinyXML stays for the tree and for what the program
// writes. A refusal is a value the reader treats as it treats a file it cannot read; it logs the
// file and XmlRefusalText of the cause.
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
// Nodes (elements, texts, comments and the like) and attributes one document may hold.
inline constexpr size_t kXmlMaxNodes = 1u << 20;
// Bytes TinyXML's tree of one document may take, counted node by node as it is built. A tree
// takes up to about forty times the bytes of its text.
inline constexpr uint64_t kXmlMaxTreeBytes = 128ull << 20;
// Bytes a settings file may hold: the profiles, the layout file, the language file and the
// configuration (each a few hundred KiB at most; the DCIR parameter file and the template parts
// have caps of their own).
inline constexpr uint64_t kXmlSettingsFileCap = 4ull << 20;

// The bounds of one kind of file.
struct XmlBounds {
  uint64_t maxBytes = kXmlSettingsFileCap;
  size_t maxDepth = kXmlMaxDepth;
  size_t maxAttributes = kXmlMaxAttributes;
  size_t maxNodes = kXmlMaxNodes;
  uint64_t maxTreeBytes = kXmlMaxTreeBytes;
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
  kTooManyNodes,       // more nodes and attributes than the bound
  kTreeTooLarge,       // a tree larger than the bound
  kDeclaresEntities,   // declares entities (or attribute defaults), which would grow the text
  kNotXml,             // not well-formed
};

// The cause in words, for the log (code page 936).
const char* XmlRefusalText(XmlRefusal refusal);

// The copy of `text` to hand to TinyXML's own parser (for texts the program wrote itself): the
// zeros behind it stop TinyXML where it would step over the end of a damaged text. With
// `normaliseLineEnds`, a "\r\n" pair and a lone "\r" become "\n", as TinyXML's own loading of a
// file makes them.
std::string XmlTextToParse(std::string_view text, bool normaliseLineEnds);

// Empties `doc` and builds the tree of `bytes` into it within the bounds (the line ends
// normalised first when asked). `encoding` is how TinyXML would have read the text: it decides
// only what a character reference becomes. kNone when built; otherwise `doc` is empty.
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
