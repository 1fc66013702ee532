// Helpers of the language-file loader (MultiLangMng::LoadLangPack in lang_pack.cpp).
//
// The language file "VYKLang.xml" is outside input: code page 936 XML whose item values become
// texts that are later used as format texts. These functions are the loader's checks, kept apart
// so that tests can call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace MultiLang {

// The arguments that the format text takes, as the Windows-style formatter (common/win_format.h)
// reads it: one token per argument, separated by ',' ("*" width and precision take an int).
// Integer conversions of 32 bits or less read "d", 64-bit ones "I64d", pointer-sized ones "Id";
// floating conversions read "f"; strings and characters keep their width marks ("s", "S", "hs",
// "ls", "c", "C", "hc", "lc"); "p" and "n" stand for themselves. "%%" and texts that are no
// conversion take no argument and add nothing.
std::string FormatArgSignature(std::string_view format);

// True when a translated text takes the same arguments as the text it replaces.
bool SameFormatArgs(std::string_view original, std::string_view translated);

// A decimal integer read leniently: leading white space, an optional sign, then digits up to the
// first other character; no digits give 0. Values beyond 32 bits are clamped.
int32_t LenientInt(const char* text);

}  // namespace MultiLang
