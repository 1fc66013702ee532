/*
 * Overwrites each row-breaking character with one blank in place, so a text keeps its length; one
 * template serves narrow and wide text.
 */
#include "common/pasted_field.h"

#include "platform/base/codepage.h"

namespace {

template <typename Char>
bool BreaksRow(Char c)
{
  return c == Char('\t') || c == Char('\n') || c == Char('\r');
}

template <typename Text>
void Blank(Text& text, size_t from)
{
  for (size_t k = from; k < text.size(); ++k) {
    if (BreaksRow(text[k]))
      text[k] = typename Text::value_type(' ');
  }
}

}  // namespace

std::string PastedField(std::string text)
{
  Blank(text, 0);
  return text;
}

// The result refers to one of the two arguments, so both must outlive its use.
const std::wstring& PastedField(const std::wstring& text, std::wstring& scratch)
{
  const size_t first = text.find_first_of(L"\t\n\r");
  if (first == std::wstring::npos)
    return text;
  scratch = text;
  Blank(scratch, first);
  return scratch;
}

std::string PastedPathField(const std::wstring& path)
{
  return PastedField(platform::WideToGbkPath(path));
}
