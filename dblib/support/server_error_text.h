// The server's error texts as the database library logs them. The server quotes the values it
// refused ("Duplicate entry 'abc' for key 'PRIMARY'", "Incorrect datetime value: '2020-99-99'"),
// and a value may be a name, a barcode, a path or a password; every quoted part is cut out before
// a text reaches the log. Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace VYK90 {

// What stands in the log for a quoted part of a server text.
inline constexpr std::string_view kCutValue = "'?'";

// `text` with every '...' and "..." part replaced by kCutValue; a quote after a letter or digit
// is an apostrophe ("doesn't") and opens nothing. Inside a quote a backslash takes
// the next byte with it and a doubled quote stays inside; a quote closes only before the end,
// a space or punctuation, so a value holding a bare quote is cut whole; an unterminated quote is
// cut to the end. A syntax error's "near '<statement text>' at line N" is cut as one part
// (opened by either quote, up to the last "' at line" or "\" at line").
// Backquoted names (tables, columns) stay.
std::string CutQuotedValues(std::string_view text);

// "[<code>] <text with its values cut>", or the cut text alone when `code` is 0 (the library's
// own texts such as "not connected"). The texts of an unknown column (1054) and of a packet over
// the server's limit (1153) quote only names and are kept whole.
std::string ServerErrorText(unsigned code, std::string_view text);

}  // namespace VYK90
