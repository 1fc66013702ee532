// Builds the TinyXML tree of an outside document from libexpat's events, keeping the bounds as
// it builds: expat reads the text (iteratively, with no recursion per level), and the builder
// counts element levels, attributes per element, nodes and the tree's bytes and stops at the
// first bound passed. TinyXML's own parser never sees outside text.
//
// The tree is the one TinyXML's parser made of the same text: bytes pass as TinyXML's legacy
// mode hands them over (expat reads every byte above 0x7E as a one-byte character, and each is
// taken back as its byte, so code page 936 and UTF-8 texts alike reach the tree unchanged), text
// runs are condensed as TinyXML condenses them (when TiXmlBase::IsWhiteSpaceCondensed), a
// character reference becomes what TinyXML makes of it for the encoding (UTF-8 bytes when the
// document is read as UTF-8, otherwise the low byte of its value), comments and CDATA sections
// keep their bytes, and a declaration, a processing instruction and a DOCTYPE become the nodes
// TinyXML makes of them. Where XML itself refuses a text that TinyXML took (an unknown entity,
// a second root element, an unquoted value), the text is refused.
//
// A document that declares entities (or defaults of attributes, which expat would add to its
// elements) is refused, so no text grows in the reading.
//
// Threads: none of its own; any thread may build into a document it owns.
#pragma once

#include <string_view>

#include "common/xml_text.h"

// Empties `doc`, then builds the tree of `text` (without the padding zeros TinyXML needs) into
// it. On a refusal `doc` is empty again.
XmlRefusal BuildXmlTree(std::string_view text, const XmlBounds& bounds, TiXmlEncoding encoding,
                        TiXmlDocument& doc);
