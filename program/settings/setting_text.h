// Number and list texts of the settings stores, read the way the stored texts were written:
// integers as "%d" reads them, decimal numbers as "%lf" reads them (in every locale), lists split
// at a separator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace setting_text {

// Leading blanks, a sign, digits; reading stops at the first other character. 0 when no digit
// comes first; clamped to the 32-bit range.
int32_t ReadInt(const std::wstring& text);

// Leading blanks, a sign, a decimal number; reading stops at the first character that cannot
// continue it. 0 when no number comes first.
double ReadDouble(const char* text);
double ReadDouble(const std::wstring& text);

// The pieces between the separators, empty pieces kept (n separators give n + 1 pieces); the
// empty text gives no pieces.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator);

}  // namespace setting_text
