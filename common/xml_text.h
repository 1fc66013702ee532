// Texts given to TinyXML, the XML reader of the profiles and the workbook templates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Zeros put behind a text for TinyXML: more than the longest step it takes at once.
inline constexpr size_t kXmlParsePadding = 8;

// The copy of `text` to hand to TinyXML. Reading UTF-8, TinyXML steps over a multi-byte sequence
// by the length its first byte announces without looking for the end of the text, so a text that
// ends in such a byte (a damaged file) has it step over the closing zero and read on past the
// buffer; the zeros behind the copy stop it there. With `normaliseLineEnds`, a "\r\n" pair and a
// lone "\r" become "\n", as TinyXML's own loading of a file makes them.
std::string XmlTextToParse(std::string_view text, bool normaliseLineEnds);
