#include "dblib/support/server_error_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr std::string_view kSyntaxQuote = "near ";
// The server quotes the statement text with single quotes; both quotes count here, so that a
// cut value ('?') never makes a mark or an opening that a second cut would read otherwise.
constexpr std::string_view kSyntaxEnds[] = {"' at line", "\" at line"};
constexpr const char* kClosingFollowers = ",.;:)]}";

// A quote opens a part unless it follows a letter or digit: the apostrophe of "doesn't" stays.
bool OpensAt(std::string_view text, size_t at)
{
  if (text[at] != '\'' && text[at] != '"')
    return false;
  return at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
}

// True when a quote just before `after` can close a quoted part.
bool ClosesAt(std::string_view text, size_t after)
{
  if (after >= text.size())
    return true;
  char next = text[after];
  return next == ' ' || next == '\t' || next == '\n' || std::strchr(kClosingFollowers, next);
}

// The statement text that a syntax error quotes holds quotes of its own; the part opened at
// `open` (a quote) runs to the last "' at line" (or its double-quoted form) after it.
size_t SyntaxQuoteEnd(std::string_view text, size_t open)
{
  if (open < kSyntaxQuote.size() ||
      text.substr(open - kSyntaxQuote.size(), kSyntaxQuote.size()) != kSyntaxQuote)
    return std::string_view::npos;
  size_t end = 0;
  for (std::string_view mark : kSyntaxEnds)
    if (const size_t at = text.rfind(mark); at != std::string_view::npos)
      end = std::max(end, at);
  return end > open ? end + 1 : std::string_view::npos;
}

// Index just after the quote that closes the part opened at `open`; text.size() when none does.
size_t QuoteEnd(std::string_view text, size_t open)
{
  if (size_t syntax = SyntaxQuoteEnd(text, open); syntax != std::string_view::npos)
    return syntax;
  const char quote = text[open];
  size_t at = open + 1;
  while (at < text.size()) {
    if (text[at] == '\\') {
      at += 2;
      continue;
    }
    if (text[at] == quote) {
      if (at + 1 < text.size() && text[at + 1] == quote) {
        at += 2;
        continue;
      }
      if (ClosesAt(text, at + 1))
        return at + 1;
    }
    ++at;
  }
  return text.size();
}

}  // namespace

namespace VYK90 {

std::string CutQuotedValues(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    if (!OpensAt(text, at)) {
      out += text[at++];
      continue;
    }
    out += kCutValue;
    at = QuoteEnd(text, at);
  }
  return out;
}

std::string ServerErrorText(unsigned code, std::string_view text)
{
  // An unknown column ("Unknown column 'c' in 'field list'") quotes a column name and a clause
  // of the library's own statement, and a packet over the limit quotes the server's setting
  // ('max_allowed_packet'): names, never values, and the cause an operator needs to read.
  constexpr unsigned kUnknownColumn = 1054;
  constexpr unsigned kPacketTooLarge = 1153;
  if (code == kUnknownColumn || code == kPacketTooLarge)
    return "[" + std::to_string(code) + "] " + std::string(text);
  std::string cut = CutQuotedValues(text);
  if (code == 0)
    return cut;
  return "[" + std::to_string(code) + "] " + cut;
}

}  // namespace VYK90
