// printf-style formatting with the Windows meaning of the format texts, for the C library here.
//
// The format texts of this system were written for the Windows C runtime. These functions give
// them that meaning on every platform and grow the result to fit (there is no length limit):
//
//   %s   a string of the format's own width (narrow in FormatA, wide in FormatW)
//   %S   a string of the other width (wide in FormatA, narrow in FormatW)
//   %hs  always a narrow string, %ls / %ws always a wide string
//   %c   a character of the format's own width, %C the other width; %hc narrow, %lc / %wc wide
//   %d %i %u %o %x %X   32-bit int; with h short, hh char; with l a 32-bit long (as on Windows:
//                        pass int32_t/uint32_t or a value that fits 32 bits); with I64, ll, j
//                        64-bit; with I, z, t the size of a pointer (64-bit here); with I32 32-bit
//   %f %F %e %E %g %G %a %A   double (l and L change nothing: long double is double on Windows)
//   %p   a pointer as 16 upper-case hexadecimal digits
//   %n   is refused: its argument is consumed and nothing is written through it
//   %%   a percent sign
//
// Narrow strings are code page 936 (GBK) bytes: a narrow string handed to a wide format (%S in
// FormatW) is decoded from GBK, a wide string handed to a narrow format (%S in FormatA) is
// encoded to GBK. A null string pointer prints "(null)". Numbers are always formatted in the
// "C" locale (a '.' decimal point), whatever locale the process has set. A conversion that is not
// understood is copied to the output as it stands and takes no argument.
#pragma once

#include <cstdarg>
#include <string>

namespace NS_ZEQ {

std::string VFormatA(const char* fmt, va_list args);
std::string FormatA(const char* fmt, ...);
std::wstring VFormatW(const wchar_t* fmt, va_list args);
std::wstring FormatW(const wchar_t* fmt, ...);

}  // namespace NS_ZEQ
